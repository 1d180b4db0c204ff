/*
 * Plays the host for an engine under test: Create makes the engine with this object as its host,
 * and Activate, Send, Draw and Text drive it through the text services. The engine's Tx callbacks
 * come back here, where they answer from fields the test sets and many record the call for later
 * checks. Drawing lands in a memory bitmap the size of the client area, which Pixel reads. Timers
 * run on a message-only window that passes each tick back to the engine. Create must succeed
 * before the driving methods are used, as they call through services directly.
 */
#include "richtext/support/test_host.h"

#include <algorithm>
#include <cstring>

#include "base/utf_string_conversions.h"
#include "richtext/display/view_factory.h"
#include "richtext/support/test_view.h"

namespace {

// A tick carries the timer id in wparam and goes to the host stored in the window's user data. It
// is dropped when no host is stored yet or when Destroy has already cleared services.
LRESULT CALLBACK TimerProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_TIMER) {
    auto* host = reinterpret_cast<QuorTestHost*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (host && host->services) host->services->TxSendMessage(WM_TIMER, wparam, 0, nullptr);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

void EnsureTimerClass() {
  // The static initialiser runs once per process, so the class is registered once however many
  // hosts are made.
  static bool registered = [] {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = TimerProc;
    wc.lpszClassName = u"QuorTestHostTimers";
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
}

}  // namespace

std::string Utf8(const std::u16string& s) { return base::UTF16ToUTF8(s); }

QuorTestHost::QuorTestHost(Views views) {
  // The view factory is set outside this object, so the host constructed last decides it; it must
  // be in place before Create builds the engine.
  if (views == kTestViews) InstallTestViews(); else SetViewFactory(nullptr);
  EnsureTimerClass();
  // A message-only window never shows, and its timers fire only while the test pumps messages.
  _hwndTimers = CreateWindowExW(0, u"QuorTestHostTimers", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  SetWindowLongPtrW(_hwndTimers, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

// The engine goes first, so callbacks it makes while being released still find the timer window
// and the DC.
QuorTestHost::~QuorTestHost() {
  Destroy();
  if (_hwndTimers) DestroyWindow(_hwndTimers);
  if (_hdc) {
    // A bitmap cannot be deleted properly while selected into a DC, so the old one goes back
    // first.
    SelectObject(_hdc, _hbmpOld);
    DeleteObject(_hbmp);
    DeleteDC(_hdc);
  }
}

bool QuorTestHost::Create(IUnknown* punkOuter) {
  IUnknown* punk = nullptr;
  lastHr = VelmQuor(punkOuter, this, &punk);
  if (lastHr != S_OK) return false;
  // Stored before the query below, so Destroy releases the engine even if that query fails.
  identity = punk;
  if (punkOuter) {
    // Aggregated: the inner identity hands out the text services; their IUnknown goes to the outer.
    lastHr = punk->QueryInterface(IID_IQuorTextServices, reinterpret_cast<void**>(&services));
  } else {
    lastHr = punk->QueryInterface(IID_IQuorTextServices, reinterpret_cast<void**>(&services));
  }
  return lastHr == S_OK;
}

// Both members are cleared before the releases, so a tick or callback arriving meanwhile sees no
// services, and a second call does nothing. The identity is released last.
void QuorTestHost::Destroy() {
  IQuorTextServices* pserv = services;
  IUnknown* punk = identity;
  services = nullptr;
  identity = nullptr;
  if (pserv) pserv->Release();
  if (punk) punk->Release();
}

HRESULT QuorTestHost::Activate() {
  lastHr = services->OnTxInPlaceActivate(&clientRect);
  return lastHr;
}

LRESULT QuorTestHost::Send(UINT msg, WPARAM wparam, LPARAM lparam) {
  // Stays 0 if the engine writes no result; the HRESULT is kept apart in lastHr.
  LRESULT lres = 0;
  lastHr = services->TxSendMessage(msg, wparam, lparam, &lres);
  return lres;
}

// A null prcUpdate stands for the whole client rectangle. The last argument of TxDraw names the
// view, 0 for the active one and -1 for an inactive one, so it follows the engine's state at the
// time of the call.
HRESULT QuorTestHost::Draw(const RECT* prcUpdate) {
  HDC hdc = MemoryDC();
  RECTL bounds = {clientRect.left, clientRect.top, clientRect.right, clientRect.bottom};
  RECT update = prcUpdate ? *prcUpdate : clientRect;
  lastHr = services->TxDraw(DVASPECT_CONTENT, -1, nullptr, nullptr, hdc, nullptr, &bounds, nullptr, &update, nullptr,
                            0, Engine()->IsInPlaceActive() ? 0 : -1);
  return lastHr;
}

std::u16string QuorTestHost::Text() {
  BSTR bstr = nullptr;
  if (services->TxGetText(&bstr) != S_OK || !bstr) return {};
  // The length comes from the BSTR itself, so embedded null characters survive.
  std::u16string s(bstr, SysStringLen(bstr));
  SysFreeString(bstr);
  return s;
}

// Points outside the bitmap answer 0, which looks the same as black. Rows run top-down without
// padding: at width 200, pixel (3, 2) is entry 2 * 200 + 3 = 403. The mask drops the unused top
// byte, leaving 0x00RRGGBB.
uint32_t QuorTestHost::Pixel(int x, int y) const {
  if (!_bits || x < 0 || y < 0 || x >= _w || y >= _h) return 0;
  return _bits[static_cast<size_t>(y) * _w + x] & 0xFFFFFF;
}

// Matches whole log lines, arguments included: "TxShowCaret 1" does not count "TxShowCaret 0".
size_t QuorTestHost::CountCalls(const std::string& line) const {
  return static_cast<size_t>(std::count(calls.begin(), calls.end(), line));
}

size_t QuorTestHost::CountNotes(DWORD code) const {
  return static_cast<size_t>(std::count_if(notes.begin(), notes.end(), [code](const QuorNote& n) { return n.code == code; }));
}

void QuorTestHost::FillDC(COLORREF cr) {
  // Must come before _w and _h are read, because it may rebuild the bitmap at a new size.
  HDC hdc = MemoryDC();
  RECT all = {0, 0, _w, _h};
  HBRUSH br = CreateSolidBrush(cr);
  FillRect(hdc, &all, br);
  DeleteObject(br);
}

// The DC and its pixels are kept while the client size stays the same. A new size deletes them, so
// an HDC obtained earlier is then invalid and its drawing lost.
HDC QuorTestHost::MemoryDC() {
  // The size is taken from the right and bottom edges, so client coordinates index the bitmap
  // directly: a client of (10, 10, 200, 100) gets 200 by 100. At least 1 by 1 keeps an empty
  // client valid.
  int w = std::max<int>(1, clientRect.right), h = std::max<int>(1, clientRect.bottom);
  if (_hdc && w == _w && h == _h) return _hdc;
  if (_hdc) {
    SelectObject(_hdc, _hbmpOld);
    DeleteObject(_hbmp);
    DeleteDC(_hdc);
  }
  _hdc = CreateCompatibleDC(nullptr);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = w;
  // A negative height makes the bitmap top-down, as Pixel expects.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* pv = nullptr;
  _hbmp = CreateDIBSection(_hdc, &bi, DIB_RGB_COLORS, &pv, nullptr, 0);
  _bits = static_cast<uint32_t*>(pv);
  _hbmpOld = SelectObject(_hdc, _hbmp);
  _w = w;
  _h = h;
  // A new DIB section starts as zeros, which is black, so it is painted white.
  RECT all = {0, 0, w, h};
  HBRUSH br = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(_hdc, &all, br);
  DeleteObject(br);
  return _hdc;
}

// ---- IUnknown

HRESULT QuorTestHost::QueryInterface(REFIID riid, void** ppv) {
  *ppv = nullptr;
  // The second interface is offered only when offer2 is set, which lets a test act as a host that
  // has just the first.
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IVelmQuor) ||
      (offer2 && IsEqualIID(riid, IID_IVelmQuor2))) {
    *ppv = static_cast<IVelmQuor2*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

// ---- IVelmQuor

HDC QuorTestHost::TxGetDC() {
  Log("TxGetDC");
  // Recorded before the refusal below, so a refused request leaves its cursor here too.
  cursorsAtGetDC.push_back(GetCursor());
  if (noDC) return nullptr;
  // Counts only DCs really handed out; it returns to 0 when each has been released.
  dcsOut++;
  return MemoryDC();
}

// The DC itself is kept, since later requests and Draw share it.
INT QuorTestHost::TxReleaseDC(HDC) {
  Log("TxReleaseDC");
  dcsOut--;
  return 1;
}

BOOL QuorTestHost::TxShowScrollBar(INT fnBar, BOOL fShow) {
  Log("TxShowScrollBar " + std::to_string(fnBar) + " " + std::to_string(fShow));
  return TRUE;
}

BOOL QuorTestHost::TxEnableScrollBar(INT fuSBFlags, INT fuArrowflags) {
  Log("TxEnableScrollBar " + std::to_string(fuSBFlags) + " " + std::to_string(fuArrowflags));
  return TRUE;
}

BOOL QuorTestHost::TxSetScrollRange(INT fnBar, LONG nMinPos, INT nMaxPos, BOOL) {
  Log("TxSetScrollRange " + std::to_string(fnBar) + " " + std::to_string(nMinPos) + " " + std::to_string(nMaxPos));
  return TRUE;
}

BOOL QuorTestHost::TxSetScrollPos(INT fnBar, INT nPos, BOOL) {
  Log("TxSetScrollPos " + std::to_string(fnBar) + " " + std::to_string(nPos));
  return TRUE;
}

void QuorTestHost::TxInvalidateRect(LPCRECT prc, BOOL) {
  Log(prc ? "TxInvalidateRect part" : "TxInvalidateRect all");
  // A null rectangle means everything and is stored as the client rectangle of that moment.
  invalidated.push_back(prc ? *prc : clientRect);
}
void QuorTestHost::TxViewChange(BOOL fUpdate) { Log("TxViewChange " + std::to_string(fUpdate)); }

BOOL QuorTestHost::TxCreateCaret(HBITMAP, INT xWidth, INT yHeight) {
  Log("TxCreateCaret " + std::to_string(xWidth) + " " + std::to_string(yHeight));
  return TRUE;
}

BOOL QuorTestHost::TxShowCaret(BOOL fShow) {
  Log("TxShowCaret " + std::to_string(fShow));
  return TRUE;
}

BOOL QuorTestHost::TxSetCaretPos(INT x, INT y) {
  Log("TxSetCaretPos " + std::to_string(x) + " " + std::to_string(y));
  return TRUE;
}

BOOL QuorTestHost::TxSetTimer(UINT idTimer, UINT uTimeout) {
  Log("TxSetTimer " + std::to_string(idTimer));
  // The refused call is already in the log, but no timer is started or listed.
  if (refuseTimers) return FALSE;
  if (!SetTimer(_hwndTimers, idTimer, uTimeout, nullptr)) return FALSE;
  // Setting a running id again only restarts it, so the list holds each id once.
  if (std::find(timers.begin(), timers.end(), idTimer) == timers.end()) timers.push_back(idTimer);
  return TRUE;
}

void QuorTestHost::TxKillTimer(UINT idTimer) {
  Log("TxKillTimer " + std::to_string(idTimer));
  KillTimer(_hwndTimers, idTimer);
  timers.erase(std::remove(timers.begin(), timers.end(), idTimer), timers.end());
}

void QuorTestHost::TxScrollWindowEx(INT dx, INT dy, LPCRECT, LPCRECT, HRGN, LPRECT, UINT) {
  Log("TxScrollWindowEx " + std::to_string(dx) + " " + std::to_string(dy));
}

void QuorTestHost::TxSetCapture(BOOL fCapture) { Log("TxSetCapture " + std::to_string(fCapture)); }
void QuorTestHost::TxSetFocus() { Log("TxSetFocus"); }

void QuorTestHost::TxSetCursor(HCURSOR hcur, BOOL fText) {
  Log("TxSetCursor " + std::to_string(fText));
  lastCursor = hcur;
}

HRESULT QuorTestHost::TxGetClientRect(LPRECT prc) {
  *prc = clientRect;
  return S_OK;
}

// The inset is written even when the test has chosen a failing result.
HRESULT QuorTestHost::TxGetViewInset(LPRECT prc) {
  *prc = viewInset;
  return viewInsetResult;
}

// The engine receives the test's own pointer, not a copy, so the format must outlive its use.
HRESULT QuorTestHost::TxGetCharFormat(const CHARFORMATW** ppCF) {
  *ppCF = charFormat;
  return charFormatResult;
}

HRESULT QuorTestHost::TxGetParaFormat(const PARAFORMAT** ppPF) {
  *ppPF = paraFormat;
  return paraFormatResult;
}

HRESULT QuorTestHost::TxGetBackStyle(TXTBACKSTYLE* pstyle) {
  *pstyle = backStyle;
  return S_OK;
}

HRESULT QuorTestHost::TxGetMaxLength(DWORD* plength) {
  Log("TxGetMaxLength");
  // On any other result the engine's variable is left untouched.
  if (maxLengthResult == S_OK) *plength = maxLength;
  return maxLengthResult;
}

HRESULT QuorTestHost::TxGetScrollBars(DWORD* pdwScrollBar) {
  *pdwScrollBar = scrollBars;
  return S_OK;
}

HRESULT QuorTestHost::TxGetPasswordChar(WCHAR* pch) {
  *pch = '*';
  return S_OK;
}

// -1 tells the engine that there is no accelerator.
HRESULT QuorTestHost::TxGetAcceleratorPos(LONG* pcp) {
  *pcp = -1;
  return S_OK;
}

HRESULT QuorTestHost::TxGetPropertyBits(DWORD dwMask, DWORD* pdwBits) {
  *pdwBits = propertyBits & dwMask;
  return propertyBitsResult;
}

// The data behind pv is copied, since it belongs to the caller and may be gone once the call
// returns. Its type depends on the code, so only the four codes below are read.
HRESULT QuorTestHost::TxNotify(DWORD iNotify, void* pv) {
  QuorNote note;
  note.code = iNotify;
  if (iNotify == EN_CHANGE && pv) note.change = *static_cast<CHANGENOTIFY*>(pv);
  if (iNotify == EN_SELCHANGE && pv) note.selchange = *static_cast<SELCHANGE*>(pv);
  if (iNotify == EN_REQUESTRESIZE && pv) note.rc = static_cast<REQRESIZE*>(pv)->rc;
  if (iNotify == EN_PROTECTED && pv) {
    note.cpProtectedMin = static_cast<ENPROTECTED*>(pv)->chrg.cpMin;
    note.cpProtectedMax = static_cast<ENPROTECTED*>(pv)->chrg.cpMax;
  }
  // Stored before the handler runs, so the handler already finds this note in the list. Its answer
  // then replaces protectedAnswer.
  notes.push_back(note);
  if (onNotify) return onNotify(iNotify, pv);
  return iNotify == EN_PROTECTED ? protectedAnswer : S_OK;
}

// Shared by both drawing callbacks, which differ only in the selected flag. The run is recorded
// first and then really drawn, so a test can check both the calls and the pixels.
BOOL QuorTestHost::RecordRun(bool selected, HDC hdc, INT x, INT y, UINT options, LPCRECT prcClip, const WCHAR* pch,
                             UINT cch, const INT* pdx) {
  runs.emplace_back(pch, cch);
  QuorRun run;
  run.text.assign(pch, cch);
  run.x = x;
  run.y = y;
  run.options = options;
  if (prcClip) run.clip = *prcClip;
  run.selected = selected;
  // The colours are not arguments of the callback; they are whatever the engine has set on the DC
  // by now.
  run.textColor = GetTextColor(hdc);
  run.backColor = GetBkColor(hdc);
  drawnRuns.push_back(run);
  return ExtTextOutW(hdc, x, y, options, prcClip, pch, cch, pdx);
}

BOOL QuorTestHost::TxDrawText(BOOL, UINT, HDC hdc, INT x, INT y, UINT options, LPCRECT prcClip, const WCHAR* pch,
                              UINT cch, const INT* pdx) {
  return RecordRun(false, hdc, x, y, options, prcClip, pch, cch, pdx);
}

BOOL QuorTestHost::TxDrawSelectedText(BOOL, UINT, HDC hdc, INT x, INT y, UINT options, LPCRECT prcClip,
                                      const WCHAR* pch, UINT cch, const INT* pdx) {
  return RecordRun(true, hdc, x, y, options, prcClip, pch, cch, pdx);
}

HRESULT QuorTestHost::TxGetSelectionBarWidth(LONG* lSelBarWidth) {
  *lSelBarWidth = selBarWidth;
  return S_OK;
}

// Answers failure and a null handle, so the engine has to work without a window.
HRESULT QuorTestHost::TxGetWindow(HWND* phwnd) {
  *phwnd = nullptr;
  return E_FAIL;
}
