// A host for engine tests, shared by the tests of every engine area.
//
// Usage:
//   QuorTestHost host;                        // answers IVelmQuor; host.offer2 = true adds IVelmQuor2
//   host.propertyBits = TXTBIT_RICHTEXT | TXTBIT_MULTILINE;   // what TxGetPropertyBits answers
//   ASSERT_TRUE(host.Create());               // VelmQuor(nullptr, &host, ...), text services in host.services
//   host.Activate();                          // OnTxInPlaceActivate with host.clientRect
//   host.Send(EM_SETSEL, 0, -1);              // TxSendMessage; the HRESULT in host.lastHr
//   host.Draw();                              // TxDraw into the host's memory DC; host.Pixel(x, y)
//   base::test::RunFor(clock, ...);           // timers run on the platform's SetTimer (test clock)
// It records the calls the engine makes (host.calls, one line each such as "TxKillTimer 432"), the
// notifications with copies of their records (host.notes), draws every run with ExtTextOutW into its
// memory DC (host.runs keeps their text), and lets a test answer or re-enter from TxNotify
// (host.onNotify). The engine's views come from the test view (test_view.h) unless a test installs
// another factory.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "richtext/engine/text_edit.h"

struct QuorNote {
  DWORD code = 0;
  RECT rc = {};  // EN_REQUESTRESIZE
  CHANGENOTIFY change = {};
  SELCHANGE selchange = {};
  LONG cpProtectedMin = 0, cpProtectedMax = 0;
};

// One run the engine handed to TxDrawText or TxDrawSelectedText.
struct QuorRun {
  std::u16string text;
  int x = 0, y = 0;
  UINT options = 0;
  RECT clip = {};
  bool selected = false;
  COLORREF textColor = 0, backColor = 0;
};

class QuorTestHost : public IVelmQuor2 {
 public:
  enum Views { kTestViews, kEngineViews };
  explicit QuorTestHost(Views views = kTestViews);
  ~QuorTestHost() override;
  QuorTestHost(const QuorTestHost&) = delete;
  QuorTestHost& operator=(const QuorTestHost&) = delete;

  // Creates the engine (with punkOuter when given); false when the export fails (lastHr says why).
  bool Create(IUnknown* punkOuter = nullptr);
  // Releases the engine's identity and text services.
  void Destroy();
  HRESULT Activate();
  LRESULT Send(UINT msg, WPARAM wparam = 0, LPARAM lparam = 0);
  HRESULT Draw(const RECT* prcUpdate = nullptr);
  std::u16string Text();  // WM_GETTEXT-free: the whole store through TxGetText
  CTxtEdit* Engine() const { return static_cast<CTxtEdit*>(services); }
  uint32_t Pixel(int x, int y) const;  // 0x00RRGGBB of the memory DC
  void ClearLog() {
    calls.clear();
    notes.clear();
    runs.clear();
    drawnRuns.clear();
    invalidated.clear();
  }
  // Fills the memory DC (made on first use at the client size).
  void FillDC(COLORREF cr);
  HDC DC() { return MemoryDC(); }
  size_t CountCalls(const std::string& line) const;
  size_t CountNotes(DWORD code) const;

  // ---- what the host answers ----
  bool offer2 = false;
  DWORD propertyBits = TXTBIT_RICHTEXT | TXTBIT_MULTILINE | TXTBIT_WORDWRAP | TXTBIT_ALLOWBEEP;
  HRESULT propertyBitsResult = S_OK;
  const CHARFORMATW* charFormat = nullptr;
  HRESULT charFormatResult = E_NOTIMPL;
  const PARAFORMAT* paraFormat = nullptr;
  HRESULT paraFormatResult = E_NOTIMPL;
  DWORD maxLength = 32767;
  HRESULT maxLengthResult = S_OK;
  RECT clientRect = {0, 0, 200, 100};
  RECT viewInset = {0, 0, 0, 0};  // hundredths of a millimetre
  HRESULT viewInsetResult = S_OK;
  TXTBACKSTYLE backStyle = TXTBACK_OPAQUE;
  DWORD scrollBars = WS_VSCROLL | ES_AUTOVSCROLL;
  LONG selBarWidth = 0;
  bool noDC = false;  // TxGetDC answers null
  std::function<COLORREF(int)> sysColor;  // TxGetSysColor; GetSysColor when empty
  SIZEL extent = {0, 0};                   // TxGetExtent answers it when cy is set
  bool refuseTimers = false;
  HRESULT protectedAnswer = S_OK;  // EN_PROTECTED: S_FALSE refuses
  std::function<HRESULT(DWORD code, void* pv)> onNotify;  // runs after the note is recorded
  HWND imeWindow = nullptr;  // the window whose input context TxImmGetContext answers

  // ---- what the host saw ----
  std::vector<std::string> calls;
  std::vector<QuorNote> notes;
  std::vector<std::u16string> runs;
  std::vector<QuorRun> drawnRuns;
  std::vector<RECT> invalidated;  // TxInvalidateRect rectangles; everything is clientRect
  std::vector<HCURSOR> cursorsAtGetDC;  // the cursor shown when the engine asked for a DC
  std::vector<UINT> timers;  // running timer ids
  IUnknown* identity = nullptr;
  IQuorTextServices* services = nullptr;
  HRESULT lastHr = S_OK;
  HCURSOR lastCursor = nullptr;
  int dcsOut = 0;

  // ---- IUnknown ----
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return ++_cRef; }
  ULONG Release() override { return --_cRef; }

  // ---- IVelmQuor ----
  HDC TxGetDC() override;
  INT TxReleaseDC(HDC hdc) override;
  BOOL TxShowScrollBar(INT fnBar, BOOL fShow) override;
  BOOL TxEnableScrollBar(INT fuSBFlags, INT fuArrowflags) override;
  BOOL TxSetScrollRange(INT fnBar, LONG nMinPos, INT nMaxPos, BOOL fRedraw) override;
  BOOL TxSetScrollPos(INT fnBar, INT nPos, BOOL fRedraw) override;
  void TxInvalidateRect(LPCRECT prc, BOOL fMode) override;
  void TxViewChange(BOOL fUpdate) override;
  BOOL TxCreateCaret(HBITMAP hbmp, INT xWidth, INT yHeight) override;
  BOOL TxShowCaret(BOOL fShow) override;
  BOOL TxSetCaretPos(INT x, INT y) override;
  BOOL TxSetTimer(UINT idTimer, UINT uTimeout) override;
  void TxKillTimer(UINT idTimer) override;
  void TxScrollWindowEx(INT dx, INT dy, LPCRECT, LPCRECT, HRGN, LPRECT, UINT) override;
  void TxSetCapture(BOOL fCapture) override;
  void TxSetFocus() override;
  void TxSetCursor(HCURSOR hcur, BOOL fText) override;
  BOOL TxScreenToClient(LPPOINT) override { return TRUE; }
  BOOL TxClientToScreen(LPPOINT) override { return TRUE; }
  HRESULT TxActivate(LONG*) override { return S_OK; }
  HRESULT TxDeactivate(LONG) override { return S_OK; }
  HRESULT TxGetClientRect(LPRECT prc) override;
  HRESULT TxGetViewInset(LPRECT prc) override;
  HRESULT TxGetCharFormat(const CHARFORMATW** ppCF) override;
  HRESULT TxGetParaFormat(const PARAFORMAT** ppPF) override;
  COLORREF TxGetSysColor(int nIndex) override { return sysColor ? sysColor(nIndex) : GetSysColor(nIndex); }
  HRESULT TxGetBackStyle(TXTBACKSTYLE* pstyle) override;
  HRESULT TxGetMaxLength(DWORD* plength) override;
  HRESULT TxGetScrollBars(DWORD* pdwScrollBar) override;
  HRESULT TxGetPasswordChar(WCHAR* pch) override;
  HRESULT TxGetAcceleratorPos(LONG* pcp) override;
  HRESULT TxGetExtent(LPSIZEL psize) override {
    if (!extent.cy) return E_NOTIMPL;
    *psize = extent;
    return S_OK;
  }
  HRESULT OnTxCharFormatChange(const CHARFORMATW*) override { return S_OK; }
  HRESULT OnTxParaFormatChange(const PARAFORMAT*) override { return S_OK; }
  HRESULT TxGetPropertyBits(DWORD dwMask, DWORD* pdwBits) override;
  HRESULT TxNotify(DWORD iNotify, void* pv) override;
  BOOL TxDrawText(BOOL fNarrow, UINT codePage, HDC hdc, INT x, INT y, UINT options, LPCRECT prcClip,
                  const WCHAR* pch, UINT cch, const INT* pdx) override;
  BOOL TxDrawSelectedText(BOOL fNarrow, UINT codePage, HDC hdc, INT x, INT y, UINT options, LPCRECT prcClip,
                          const WCHAR* pch, UINT cch, const INT* pdx) override;
  HIMC TxImmGetContext() override { return imeWindow ? ImmGetContext(imeWindow) : nullptr; }
  void TxImmReleaseContext(HIMC himc) override {
    if (imeWindow) ImmReleaseContext(imeWindow, himc);
  }
  HRESULT TxGetSelectionBarWidth(LONG* lSelBarWidth) override;

  // ---- IVelmQuor2 ----
  BOOL TxIsDoubleClickPending() override { return FALSE; }
  HRESULT TxGetWindow(HWND* phwnd) override;
  HRESULT TxSetForegroundWindow() override { return S_OK; }
  HPALETTE TxGetPalette() override { return nullptr; }

  HWND TimerWindow() const { return _hwndTimers; }

 private:
  void Log(std::string line) { calls.push_back(std::move(line)); }
  HDC MemoryDC();
  BOOL RecordRun(bool selected, HDC hdc, INT x, INT y, UINT options, LPCRECT prcClip, const WCHAR* pch, UINT cch,
                 const INT* pdx);

  ULONG _cRef = 1;
  HDC _hdc = nullptr;
  HBITMAP _hbmp = nullptr;
  HGDIOBJ _hbmpOld = nullptr;
  uint32_t* _bits = nullptr;
  int _w = 0, _h = 0;
  HWND _hwndTimers = nullptr;
};

// UTF-8 for test messages.
std::string Utf8(const std::u16string& s);
