// The library's own windowed host: the window classes "VelmQuor20W" (wide messages) and
// "VelmQuor20A" (narrow, UTF-8 messages), whose windows each own one `CTxtWinHost`. The host answers
// the host interface with plain Win32 calls on its window, makes an engine through the export,
// forwards the window's messages to it and paints through TxDraw; it adds window styles, margins and
// the formatting rectangle, options, background colour, palette, message filtering to the parent and
// drop-target registration.
#pragma once
#include "richtext/public/text_services.h"
#include "richtext/base/task_alloc.h"

// Registered at library load, unregistered at unload.
void RegisterWindowClasses();
void UnregisterWindowClasses();

// `hostFlags` bits.
enum : DWORD {
  // Each value is a single-bit mask, so several states share one DWORD: HF_BORDER | HF_DIALOGKEYS
  // is 1 + 4 = 5. Bits 1 and 7 have no name here, so the positions are not a running count; a new
  // flag needs a bit that no other enumerator uses.
  HF_BORDER = 1u << 0,
  HF_DIALOGKEYS = 1u << 2,
  HF_AUTOWORDSEL = 1u << 3,
  HF_RESIZEDMINIMIZED = 1u << 4,
  HF_CREATED = 1u << 5,
  HF_CUSTOMBACK = 1u << 6,
  HF_DROPTARGET = 1u << 8,
  HF_VISIBLE = 1u << 9,
  HF_CLIENTRECTPENDING = 1u << 10,
  HF_DISABLED = 1u << 11,
  HF_FILTERKEYS = 1u << 12,
  HF_FILTERMOUSE = 1u << 13,
  HF_FILTERSCROLL = 1u << 14,
  HF_INDIALOG = 1u << 15,
  HF_FORMATRECT = 1u << 16,
  HF_IMEKEYPENDING = 1u << 17,
};

// Lifetime goes by reference count: the count starts at 1 and the destructor is private, so
// outside code can neither delete a host nor put one on the stack, and must give up its reference
// through `Release`.
class CTxtWinHost : public IVelmQuor2, public CQuorAlloc {
 public:
  // Static because Win32 calls a window procedure as a plain function with no `this`; the object
  // has to be found from the window handle first.
  static LRESULT CALLBACK WndProcW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK WndProcA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  static CTxtWinHost* FromWindow(HWND hwnd);

  LRESULT TxWindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  // Hands out the stored pointer without adding a reference, so a caller that keeps it must call
  // AddRef itself. It is null until an engine has been stored.
  IQuorTextServices* GetServices() const { return _pserv; }
  DWORD GetHostFlags() const { return _dwHostFlags; }

  // ---- IUnknown ----
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // ---- IVelmQuor ----
  HDC TxGetDC() override;
  // Takes back a DC obtained from `TxGetDC`; the two calls must be paired.
  INT TxReleaseDC(HDC hdc) override;
  BOOL TxShowScrollBar(INT fnBar, BOOL fShow) override;
  BOOL TxEnableScrollBar(INT fuSBFlags, INT fuArrowflags) override;
  // The override must repeat the interface's mix of LONG and INT exactly. Both are 32 bits wide on
  // Windows, so neither limit loses range.
  BOOL TxSetScrollRange(INT fnBar, LONG nMinPos, INT nMaxPos, BOOL fRedraw) override;
  BOOL TxSetScrollPos(INT fnBar, INT nPos, BOOL fRedraw) override;
  void TxInvalidateRect(LPCRECT prc, BOOL fMode) override;
  void TxViewChange(BOOL fUpdate) override;
  // A Win32 caret starts out hidden, so creating one needs a later `TxShowCaret(TRUE)` before it
  // can be seen.
  BOOL TxCreateCaret(HBITMAP hbmp, INT xWidth, INT yHeight) override;
  BOOL TxShowCaret(BOOL fShow) override;
  BOOL TxSetCaretPos(INT x, INT y) override;
  BOOL TxSetTimer(UINT idTimer, UINT uTimeout) override;
  void TxKillTimer(UINT idTimer) override;
  void TxScrollWindowEx(INT dx, INT dy, LPCRECT lprcScroll, LPCRECT lprcClip, HRGN hrgnUpdate, LPRECT lprcUpdate,
                        UINT fuScroll) override;
  void TxSetCapture(BOOL fCapture) override;
  void TxSetFocus() override;
  void TxSetCursor(HCURSOR hcur, BOOL fText) override;
  // The point is converted in place; a caller that still needs the screen coordinates must copy
  // them first.
  BOOL TxScreenToClient(LPPOINT lppt) override;
  BOOL TxClientToScreen(LPPOINT lppt) override;
  HRESULT TxActivate(LONG*) override { return S_OK; }
  HRESULT TxDeactivate(LONG) override { return S_OK; }
  HRESULT TxGetClientRect(LPRECT prc) override;
  HRESULT TxGetViewInset(LPRECT prc) override;
  // The output pointer is left unwritten, so the caller must test the HRESULT before reading it.
  HRESULT TxGetCharFormat(const CHARFORMATW**) override { return E_NOTIMPL; }
  HRESULT TxGetParaFormat(const PARAFORMAT**) override { return E_NOTIMPL; }
  COLORREF TxGetSysColor(int nIndex) override;
  HRESULT TxGetBackStyle(TXTBACKSTYLE* pstyle) override;
  HRESULT TxGetMaxLength(DWORD*) override { return S_OK; }
  HRESULT TxGetScrollBars(DWORD* pdwScrollBar) override;
  HRESULT TxGetPasswordChar(WCHAR* pch) override;
  HRESULT TxGetAcceleratorPos(LONG* pcp) override;
  HRESULT TxGetExtent(LPSIZEL) override { return E_NOTIMPL; }
  HRESULT OnTxCharFormatChange(const CHARFORMATW*) override { return S_OK; }
  HRESULT OnTxParaFormatChange(const PARAFORMAT*) override { return S_OK; }
  HRESULT TxGetPropertyBits(DWORD dwMask, DWORD* pdwBits) override;
  HRESULT TxNotify(DWORD iNotify, void* pv) override;
  BOOL TxDrawText(BOOL fNarrow, UINT codePage, HDC hdc, INT x, INT y, UINT options, LPCRECT prcClip,
                  const WCHAR* pch, UINT cch, const INT* pdx) override;
  BOOL TxDrawSelectedText(BOOL fNarrow, UINT codePage, HDC hdc, INT x, INT y, UINT options, LPCRECT prcClip,
                          const WCHAR* pch, UINT cch, const INT* pdx) override;
  HIMC TxImmGetContext() override;
  void TxImmReleaseContext(HIMC himc) override;
  HRESULT TxGetSelectionBarWidth(LONG* lSelBarWidth) override;

  // ---- IVelmQuor2 ----
  BOOL TxIsDoubleClickPending() override;
  HRESULT TxGetWindow(HWND* phwnd) override;
  HRESULT TxSetForegroundWindow() override;
  // Null until a palette has been stored in `_hpal`.
  HPALETTE TxGetPalette() override { return _hpal; }

 private:
  CTxtWinHost() = default;
  ~CTxtWinHost() override = default;

  static BOOL Create(HWND hwnd, const CREATESTRUCTW* pcs);
  LRESULT OnCreate(const CREATESTRUCTW* pcs);
  void TearDown();
  void SetDefaultInset();
  void RecomputeBorders();
  LRESULT OnSetRect(const RECT* prc, BOOL fAbsolute);
  LRESULT OnSetOptions(WORD op, DWORD options);
  DWORD CurrentOptions() const;
  void SetReadOnly(BOOL fReadOnly);
  void UpdateDropTarget(BOOL fRegister);
  BOOL AncestorMinimized() const;
  HRESULT PropertyChange(DWORD bit, BOOL fOn);
  // The handled state travels through `pfUnhandled` because zero is a legitimate message result,
  // so the LRESULT alone could not tell the two cases apart.
  LRESULT Forward(UINT msg, WPARAM wparam, LPARAM lparam, BOOL* pfUnhandled);

  HWND _hwnd = nullptr;
  HWND _hwndParent = nullptr;
  IQuorTextServices* _pserv = nullptr;
  // Starts at 1 for the creator's own reference; after one `AddRef` the count is 2 and two
  // `Release` calls are needed.
  ULONG _cRef = 1;
  DWORD _dwStyle = 0;
  DWORD _dwExStyle = 0;
  DWORD _dwHostFlags = 0;
  WCHAR _chPassword = 0;
  // Zero is also the COLORREF for black, so this value alone cannot show whether a colour was
  // chosen; HF_CUSTOMBACK is a separate bit.
  COLORREF _crBackground = 0;
  RECT _rcViewInset = {0, 0, 0, 0};
  HIMC _himcSaved = nullptr;
  DWORD _imeStyle = 0;
  LONG _yBorder = 0;
  LONG _xBorder = 0;
  HPALETTE _hpal = nullptr;
  // Kept in the object because the bytes of one narrow character can arrive in separate messages.
  // Zero can stand for nothing held, since it is never a lead byte.
  WORD _bLeadByte = 0;
};
