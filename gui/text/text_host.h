// The text hosts: the objects that answer the rich-text engine's host interface for a windowless text
// widget. TextElementHost serves ZuTextElement (its owner draws every run and may zoom the text);
// CZuTxtWinHost serves ZuRichEdit (runs drawn with ExtTextOutW, the caret height reported to the
// owner, the input context associated with the window on request). A host uses the native window of
// its owner's root; scroll bars, caret, colours and notifications go to the owner.
//
// The engine is bound once per process: "VelmQuor.dll" (libVelmQuor.so beside the executable) and its
// export "VelmQuor". Tests put an in-process engine in its place with SetVelmQuorExportForTesting.
//
// The engine's timers are the host's own: each id runs a kit timer on the UI loop whose ticks go as
// WM_TIMER to this host's engine only.
#pragma once
#include <cstdint>
#include <map>
#include <memory>

#include "base/timer.h"
#include "richtext/public/text_services.h"
#include "win32.h"

class ZuTextBase;
class ZuTextElement;
class ZuRichEdit;

// Values the hosts exchange with the engine that the engine's public records do not name.
#ifndef IMF_DUALFONT
#define IMF_DUALFONT 0x0080
#endif
#ifndef TXTVIEW_ACTIVE
#define TXTVIEW_ACTIVE 0
#endif

// The engine's export, bound on first use; null when the library or the export is missing.
PVELMQUOR GetVelmQuorExport();
// Loads the engine's library on a thread of its own (once), so that the first text host a layout
// makes finds it loaded.
void PreloadVelmQuorInBackground();
// Replaces the export for the whole process (an in-process engine); null brings the library back.
void SetVelmQuorExportForTesting(PVELMQUOR export_fn);
// Ends the replacement: the library's export (as first bound) answers again.
void ResetVelmQuorExportForTesting();
// Acts as if the library were missing until ResetVelmQuorExportForTesting.
void HideVelmQuorForTesting();

// Default formats of a host. False (nothing filled in) when the font's description cannot be read;
// a null font means the stock SYSTEM_FONT.
bool InitDefaultCharFormat(ZuTextBase* owner, CHARFORMAT2W* format, HFONT font);
void InitDefaultParaFormat(PARAFORMAT2* format);

// The host flags.
enum : uint32_t {
  kHostAutoWordSelect = 0x1,
  kHostWordWrap = 0x2,
  kHostAllowBeep = 0x4,
  kHostRichText = 0x8,
  kHostSaveSelection = 0x10,
  kHostInPlaceActive = 0x20,
  kHostTransparent = 0x40,
};

// What both hosts share; the two classes differ in caret, extent, drawing and input contexts.
class ZuTextHostBase : public IVelmQuor {
 public:
  ZuTextHostBase(const ZuTextHostBase&) = delete;
  ZuTextHostBase& operator=(const ZuTextHostBase&) = delete;

  // ---- Operations the owner calls ----
  IQuorTextServices* GetTextServices() const { return services_; }
  void SetDefaultFont(HFONT font);
  void SetTextColor(uint32_t color);
  void SetRichText(bool on);
  void SetReadOnly(bool on);
  void SetAlignCenter(bool on);
  // Answers the previous character.
  WCHAR SetPasswordChar(WCHAR ch);
  void SetTransparent(bool on);
  void SetClientRect(const RECT& rect);
  // The extent in HIMETRIC without a client rectangle behind it (tests of the zoomed extent).
  void SetExtentForTesting(const SIZEL& extent) { extent_ = extent; }
  HRESULT InPlaceActivate(const RECT* rect);

  // State, for the owner and for tests.
  uint32_t style() const { return style_; }
  uint32_t flags() const { return flags_; }
  int32_t max_length() const { return max_length_; }
  const RECT& client_rect() const { return client_rect_; }
  SIZEL extent() const { return extent_; }
  const CHARFORMAT2W& char_format() const { return char_format_; }
  const PARAFORMAT2& para_format() const { return para_format_; }
  WCHAR password_char() const { return password_char_; }
  ULONG ref_count() const { return ref_count_; }
  HWND window() const { return window_; }
  // The property bits of the host's state, before the engine's mask.
  DWORD PropertyBits() const;
  // Whether the engine has a running timer of that id here.
  bool IsTimerRunning(UINT id) const;

  // ---- IUnknown ----
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // ---- IVelmQuor ----
  HDC TxGetDC() override;
  INT TxReleaseDC(HDC hdc) override;
  BOOL TxShowScrollBar(INT bar, BOOL show) override;
  BOOL TxEnableScrollBar(INT bar, INT arrows) override;
  BOOL TxSetScrollRange(INT bar, LONG min_pos, INT max_pos, BOOL redraw) override;
  BOOL TxSetScrollPos(INT bar, INT pos, BOOL redraw) override;
  void TxInvalidateRect(LPCRECT rect, BOOL mode) override;
  void TxViewChange(BOOL update) override;
  BOOL TxCreateCaret(HBITMAP bitmap, INT width, INT height) override;
  BOOL TxShowCaret(BOOL show) override;
  BOOL TxSetCaretPos(INT x, INT y) override;
  BOOL TxSetTimer(UINT id, UINT timeout) override;
  void TxKillTimer(UINT id) override;
  void TxScrollWindowEx(INT dx, INT dy, LPCRECT scroll, LPCRECT clip, HRGN update_rgn, LPRECT update_rect,
                        UINT flags) override;
  void TxSetCapture(BOOL capture) override;
  void TxSetFocus() override;
  void TxSetCursor(HCURSOR cursor, BOOL text) override;
  BOOL TxScreenToClient(LPPOINT point) override;
  BOOL TxClientToScreen(LPPOINT point) override;
  HRESULT TxActivate(LONG* old_state) override;
  HRESULT TxDeactivate(LONG new_state) override;
  HRESULT TxGetClientRect(LPRECT rect) override;
  HRESULT TxGetViewInset(LPRECT rect) override;
  HRESULT TxGetCharFormat(const CHARFORMATW** format) override;
  HRESULT TxGetParaFormat(const PARAFORMAT** format) override;
  COLORREF TxGetSysColor(int index) override;
  HRESULT TxGetBackStyle(TXTBACKSTYLE* style) override;
  HRESULT TxGetMaxLength(DWORD* length) override;
  HRESULT TxGetScrollBars(DWORD* bars) override;
  HRESULT TxGetPasswordChar(WCHAR* ch) override;
  HRESULT TxGetAcceleratorPos(LONG* cp) override;
  HRESULT TxGetExtent(LPSIZEL extent) override;
  HRESULT OnTxCharFormatChange(const CHARFORMATW* format) override;
  HRESULT OnTxParaFormatChange(const PARAFORMAT* format) override;
  HRESULT TxGetPropertyBits(DWORD mask, DWORD* bits) override;
  HRESULT TxNotify(DWORD code, void* info) override;
  HIMC TxImmGetContext() override;
  void TxImmReleaseContext(HIMC himc) override;
  HRESULT TxGetSelectionBarWidth(LONG* width) override;

 protected:
  ZuTextHostBase();
  // Deactivates and releases the engine when it holds one.
  virtual ~ZuTextHostBase();
  // The creation steps; false when any of them fails.
  bool Init(ZuTextBase* owner, const CREATESTRUCTW* cs);
  ZuTextBase* owner() const { return owner_; }

 private:
  void OnEngineTimer(UINT id);

  ZuTextBase* owner_ = nullptr;  // not owned
  HWND window_ = nullptr;
  ULONG ref_count_ = 0;
  IQuorTextServices* services_ = nullptr;  // one reference
  uint32_t style_ = 0;
  uint32_t flags_ = 0;
  LONG selection_bar_width_ = 0;
  int32_t max_length_ = 0x7FFF;
  RECT client_rect_ = {0, 0, 0, 0};
  SIZEL extent_ = {0, 0};
  CHARFORMAT2W char_format_ = {};
  PARAFORMAT2 para_format_ = {};
  LONG accelerator_pos_ = -1;
  WCHAR password_char_ = 0;
  std::map<UINT, std::unique_ptr<base::RepeatingTimer>> timers_;
};

// The host of a reader page's text element: the owner's controller draws every run and sets the zoom.
class TextElementHost : public ZuTextHostBase {
 public:
  // The host with its engine, or null (the host is destroyed again) when the engine cannot be made.
  static TextElementHost* CreateTextHost(ZuTextElement* owner, const CREATESTRUCTW* cs);

  BOOL TxCreateCaret(HBITMAP bitmap, INT width, INT height) override;
  // The element lies in a widget tree (a reader page, scrolled): its repaints go up the tree, which
  // cuts them to what is shown; the engine's whole view (no rectangle) is the element's frame.
  void TxInvalidateRect(LPCRECT rect, BOOL mode) override;
  void TxViewChange(BOOL update) override;
  HRESULT TxGetExtent(LPSIZEL extent) override;
  BOOL TxDrawText(BOOL narrow, UINT code_page, HDC hdc, INT x, INT y, UINT options, LPCRECT clip, const WCHAR* text,
                  UINT count, const INT* advances) override;
  BOOL TxDrawSelectedText(BOOL narrow, UINT code_page, HDC hdc, INT x, INT y, UINT options, LPCRECT clip,
                          const WCHAR* text, UINT count, const INT* advances) override;

 private:
  TextElementHost() = default;
  // Asks the element's parent to repaint the rectangle (window coordinates), or the element's
  // frame; false when the element is in no tree.
  bool RepaintInTree(const RECT* rect);
  ~TextElementHost() override = default;
};

// The host of the edit box's rich edit.
class CZuTxtWinHost : public ZuTextHostBase {
 public:
  static CZuTxtWinHost* CreateTextHost(ZuRichEdit* owner, const CREATESTRUCTW* cs);

  BOOL TxCreateCaret(HBITMAP bitmap, INT width, INT height) override;
  BOOL TxDrawText(BOOL narrow, UINT code_page, HDC hdc, INT x, INT y, UINT options, LPCRECT clip, const WCHAR* text,
                  UINT count, const INT* advances) override;
  BOOL TxDrawSelectedText(BOOL narrow, UINT code_page, HDC hdc, INT x, INT y, UINT options, LPCRECT clip,
                          const WCHAR* text, UINT count, const INT* advances) override;
  HIMC TxImmGetContext() override;

 private:
  CZuTxtWinHost() = default;
  ~CZuTxtWinHost() override = default;
};
