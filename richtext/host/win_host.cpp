/*
 * Runs one text engine inside a window. Narrow messages are converted to wide ones, the host
 * object is found through the window's extra bytes, and the host deals with borders, scroll bars,
 * dialog keys, input contexts and painting before handing the rest to the engine. The engine calls
 * back through the Tx methods, which act on the same window. Both directions share the style bits,
 * host flags and view inset, and the host reports changes to them as property bits. The engine is
 * made at WM_NCCREATE, activated at WM_CREATE and let go at WM_NCDESTROY.
 */
#include "richtext/host/win_host.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "richtext/base/system_calls.h"
#include "richtext/engine/library.h"
#include "richtext/engine/text_edit.h"
#include "richtext/format/formats.h"

namespace {

constexpr LPCWSTR kClassWide = u"VelmQuor20W";
constexpr LPCSTR kClassNarrow = "VelmQuor20A";
// The style bits that EM_SETOPTIONS may change and EM_GETOPTIONS reports; other bits of _dwStyle
// pass through an option change untouched.
constexpr DWORD kOptionsMask = 0x10099C0;
constexpr DWORD kScrollBarMask = 0x3020C0;

// The system font's size, read once per process.
struct SystemFontSize {
  LONG aveWidth = 0;
  LONG height = 0;
};
const SystemFontSize& SysFont() {
  static SystemFontSize s = [] {
    SystemFontSize f;
    HDC hdc = GetDC(nullptr);
    if (hdc) {
      HGDIOBJ old = SelectObject(hdc, GetStockObject(SYSTEM_FONT));
      TEXTMETRICW tm = {};
      if (GetTextMetricsW(hdc, &tm)) {
        f.aveWidth = tm.tmAveCharWidth;
        f.height = tm.tmHeight;
      }
      if (old) SelectObject(hdc, old);
      ReleaseDC(nullptr, hdc);
    }
    // Without a device context or metrics the size falls back to 8 by 16 pixels, which still gives
    // borders of 8 / 2 = 4 and 16 / 4 = 4 pixels.
    if (!f.aveWidth) f.aveWidth = 8;
    if (!f.height) f.height = 16;
    return f;
  }();
  return s;
}

// HIMETRIC has 2540 units to the inch and MulDiv rounds to nearest. At 96 pixels per inch, 4
// pixels become 106 units, and 106 units come back as 4 pixels.
LONG PixelsToHimetricX(LONG px) { return MulDiv(px, 2540, QuorLib().xPerInchScreen); }
LONG PixelsToHimetricY(LONG px) { return MulDiv(px, 2540, QuorLib().yPerInchScreen); }
LONG HimetricToPixelsX(LONG hm) { return MulDiv(hm, QuorLib().xPerInchScreen, 2540); }
LONG HimetricToPixelsY(LONG hm) { return MulDiv(hm, QuorLib().yPerInchScreen, 2540); }

// The cast is unchecked, so it fits only services pointers obtained from VelmQuor, as in Create.
CTxtEdit* EngineOf(IQuorTextServices* pserv) { return static_cast<CTxtEdit*>(pserv); }

// Converts in two passes, measuring first. With cb = -1 the count includes the terminator, which
// is popped again: "ab" measures 3 and yields length 2. Null and failed input both give an empty
// string, so callers that must tell null from empty test the original pointer.
std::u16string Widen(UINT cp, const char* psz, int cb = -1) {
  if (!psz) return {};
  int n = MultiByteToWideChar(cp, 0, psz, cb, nullptr, 0);
  if (n <= 0) return {};
  std::u16string w(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(cp, 0, psz, cb, w.data(), n);
  if (cb < 0 && !w.empty() && w.back() == 0) w.pop_back();
  return w;
}

}  // namespace

// ---- classes

void RegisterWindowClasses() {
  QuorLibraryState& L = QuorLib();
  WNDCLASSW wc = {};
  wc.style = CS_GLOBALCLASS | CS_PARENTDC | CS_DBLCLKS;
  wc.lpfnWndProc = CTxtWinHost::WndProcW;
  // The extra bytes hold the host pointer at offset 0, where Create stores it and FromWindow reads
  // it.
  wc.cbWndExtra = sizeof(CTxtWinHost*);
  wc.hInstance = L.hinst;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  wc.lpszClassName = kClassWide;
  L.atomWide = RegisterClassW(&wc);
  // The narrow procedure relies on the wide one, but its class is registered only if the wide
  // class was accepted.
  if (!L.atomWide) return;
  WNDCLASSA wca = {};
  wca.style = wc.style;
  wca.lpfnWndProc = CTxtWinHost::WndProcA;
  wca.cbWndExtra = wc.cbWndExtra;
  wca.hInstance = L.hinst;
  wca.hbrBackground = wc.hbrBackground;
  wca.lpszClassName = kClassNarrow;
  L.atomNarrow = RegisterClassA(&wca);
}

void UnregisterWindowClasses() {
  QuorLibraryState& L = QuorLib();
  // Window classes are looked up by name whichever call registered them, so the wide call also
  // removes the narrow class.
  UnregisterClassW(u"VelmQuor20A", L.hinst);
  UnregisterClassW(kClassWide, L.hinst);
  L.atomWide = L.atomNarrow = 0;
}

// Gives null before Create has stored the pointer and after TearDown has cleared it; the window
// procedures then fall back to default handling.
CTxtWinHost* CTxtWinHost::FromWindow(HWND hwnd) {
  return reinterpret_cast<CTxtWinHost*>(GetWindowLongPtrW(hwnd, 0));
}

// ---- window procedures

LRESULT CALLBACK CTxtWinHost::WndProcW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) return Create(hwnd, reinterpret_cast<const CREATESTRUCTW*>(lparam));
  CTxtWinHost* phost = FromWindow(hwnd);
  if (msg == WM_NCDESTROY) {
    if (phost) {
      // TearDown comes before Release because others may still hold references to the host. The
      // engine is let go now, and later calls on a surviving host find _pserv null.
      phost->TearDown();
      phost->Release();  // the window's reference
    }
    return 0;
  }
  if (msg == WM_NCCALCSIZE) ReadSystemMetrics();
  if (!phost) return DefWindowProcW(hwnd, msg, wparam, lparam);
  return phost->TxWindowProc(hwnd, msg, wparam, lparam);
}

// Converts narrow text going in and coming out, then calls the wide code. Messages without text
// conversion go straight to WndProcW. Converted strings are locals that live until the inner call
// returns.
LRESULT CALLBACK CTxtWinHost::WndProcA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  CTxtWinHost* phost = FromWindow(hwnd);
  UINT cpKeyboard = QuorKeyboardCodePage();
  switch (msg) {
    case WM_NCCREATE:
    case WM_CREATE: {
      auto* pcsa = reinterpret_cast<const CREATESTRUCTA*>(lparam);
      if (!pcsa) return WndProcW(hwnd, msg, wparam, lparam);
      CREATESTRUCTW cs = {};
      cs.lpCreateParams = pcsa->lpCreateParams;
      cs.hInstance = pcsa->hInstance;
      cs.hMenu = pcsa->hMenu;
      cs.hwndParent = pcsa->hwndParent;
      cs.cy = pcsa->cy;
      cs.cx = pcsa->cx;
      cs.y = pcsa->y;
      cs.x = pcsa->x;
      cs.style = pcsa->style;
      cs.dwExStyle = pcsa->dwExStyle;
      // Both strings are declared outside the blocks that fill them, since cs points into their
      // buffers during the WndProcW call. The title uses the keyboard's code page, the class name
      // the system's.
      std::u16string name, cls;
      if (pcsa->lpszName && !IS_INTRESOURCE(pcsa->lpszName)) {
        name = Widen(cpKeyboard, pcsa->lpszName);
        cs.lpszName = name.c_str();
      }
      if (pcsa->lpszClass && !IS_INTRESOURCE(pcsa->lpszClass)) {
        cls = Widen(CP_ACP, pcsa->lpszClass);
        cs.lpszClass = cls.c_str();
      }
      return WndProcW(hwnd, msg, wparam, reinterpret_cast<LPARAM>(&cs));
    }
    default:
      break;
  }
  if (!phost) return WndProcW(hwnd, msg, wparam, lparam);
  switch (msg) {
    case WM_SETTEXT:
    case EM_REPLACESEL: {
      auto* psz = reinterpret_cast<const char*>(lparam);
      std::u16string w = Widen(CP_ACP, psz);
      // A null pointer is passed on as null and not as the empty string that Widen makes of it.
      return phost->TxWindowProc(hwnd, msg, wparam, psz ? reinterpret_cast<LPARAM>(w.c_str()) : 0);
    }
    case WM_GETTEXT: {
      // wparam is the buffer size in bytes, which EM_GETTEXTEX takes together with the code page,
      // so the engine does the conversion. WM_GETTEXTLENGTH below asks with the same code page and
      // line-end rule, so that its byte count matches.
      GETTEXTEX gt = {static_cast<DWORD>(wparam), GT_USECRLF, CP_ACP, nullptr, nullptr};
      return phost->TxWindowProc(hwnd, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&gt), lparam);
    }
    case WM_GETTEXTLENGTH: {
      GETTEXTLENGTHEX gtl = {GTL_USECRLF | GTL_PRECISE | GTL_NUMBYTES, CP_ACP};
      return phost->TxWindowProc(hwnd, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&gtl), 0);
    }
    case EM_GETLINE: {
      auto* pbuf = reinterpret_cast<char*>(lparam);
      if (!pbuf) return 0;
      // The first WORD of the caller's buffer holds its capacity and must be read before text
      // overwrites it. The wide buffer carries the same number in its first element and has room
      // for at least two.
      WORD cbMax = *reinterpret_cast<WORD*>(pbuf);
      std::vector<WCHAR> w(std::max<size_t>(cbMax, 1) + 1, 0);
      w[0] = cbMax;
      LRESULT cch = phost->TxWindowProc(hwnd, EM_GETLINE, wparam, reinterpret_cast<LPARAM>(w.data()));
      if (cch <= 0) return 0;
      int cb = WideCharToMultiByte(cpKeyboard, 0, w.data(), static_cast<int>(cch), pbuf, cbMax, nullptr, nullptr);
      return cb > 0 ? cb : 0;
    }
    case WM_CHAR: {
      char b = static_cast<char>(wparam & 0xFF);
      WCHAR ch = 0;
      // One byte is converted at a time, and a byte that is no character by itself in the
      // keyboard's code page is dropped.
      if (MultiByteToWideChar(cpKeyboard, MB_ERR_INVALID_CHARS, &b, 1, &ch, 1) != 1) return 0;
      return phost->TxWindowProc(hwnd, WM_CHAR, ch, lparam);
    }
    case EM_FINDTEXT:
    case EM_FINDTEXTEX: {
      auto* pfa = reinterpret_cast<FINDTEXTEXA*>(lparam);
      if (!pfa) return -1;
      std::u16string w = Widen(cpKeyboard, pfa->lpstrText);
      FINDTEXTEXW fw = {pfa->chrg, pfa->lpstrText ? w.c_str() : nullptr, {-1, -1}};
      LRESULT r = phost->TxWindowProc(hwnd, msg, wparam, reinterpret_cast<LPARAM>(&fw));
      // Only FINDTEXTEX has the chrgText member. The shorter structure of EM_FINDTEXT ends before
      // it, so writing it back there would run past the caller's data.
      if (msg == EM_FINDTEXTEX) {
        pfa->chrgText = fw.chrgText;
        pfa->chrg.cpMax = fw.chrg.cpMax;
      }
      return r;
    }
    case EM_GETCHARFORMAT: {
      auto* pa = reinterpret_cast<CHARFORMAT2A*>(lparam);
      if (!pa || (pa->cbSize != sizeof(CHARFORMATA) && pa->cbSize != sizeof(CHARFORMAT2A))) return 0;
      CCharFormat cf = {};
      // The engine is asked for the full wide record whatever the caller's size; CharFormatToAnsi
      // then fills the caller's structure, whose cbSize was checked above.
      cf.cbSize = sizeof(CHARFORMAT2W);
      if (!phost->TxWindowProc(hwnd, EM_GETCHARFORMAT, wparam, reinterpret_cast<LPARAM>(&cf))) return 0;
      return CharFormatToAnsi(pa, &cf) ? pa->dwMask : 0;
    }
    case EM_SETCHARFORMAT: {
      auto* pa = reinterpret_cast<const CHARFORMAT2A*>(lparam);
      if (!pa) return 0;
      CCharFormat cf = {};
      if (!CharFormatFromAnsi(&cf, pa)) return 0;
      // Only the published part of the record goes on, so the engine's own trailing fields do not
      // reach the message.
      CHARFORMAT2W rec = {};
      std::memcpy(&rec, &cf, sizeof(CHARFORMAT2W));
      rec.cbSize = cf.cbSize;
      return phost->TxWindowProc(hwnd, EM_SETCHARFORMAT, wparam, reinterpret_cast<LPARAM>(&rec));
    }
    case EM_GETSELTEXT: {
      auto* pbuf = reinterpret_cast<char*>(lparam);
      if (!pbuf) return 0;
      DWORD cpMin = 0, cpMost = 0;
      phost->TxWindowProc(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&cpMin), reinterpret_cast<LPARAM>(&cpMost));
      std::vector<WCHAR> w(cpMost - cpMin + 1, 0);
      LRESULT cch = phost->TxWindowProc(hwnd, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(w.data()));
      int cb = cch > 0 ? WideCharToMultiByte(cpKeyboard, 0, w.data(), static_cast<int>(cch), pbuf,
                                             static_cast<int>(cch) * 4, nullptr, nullptr)
                       : 0;
      pbuf[std::max(cb, 0)] = 0;
      return std::max(cb, 0);
    }
    case EM_GETTEXTRANGE: {
      auto* pra = reinterpret_cast<TEXTRANGEA*>(lparam);
      if (!pra || !pra->lpstrText) return 0;
      LONG cpMin = pra->chrg.cpMin, cpMost = pra->chrg.cpMax;
      // A negative end stands for the end of the text: {5, -1} in a text of length 20 reads 5 to
      // 20. An empty or reversed range returns 0 and leaves the buffer alone.
      if (cpMost < 0) cpMost = static_cast<LONG>(phost->TxWindowProc(hwnd, WM_GETTEXTLENGTH, 0, 0));
      if (cpMost <= cpMin) return 0;
      std::vector<WCHAR> w(static_cast<size_t>(cpMost - cpMin) + 1, 0);
      TEXTRANGEW rw = {{cpMin, cpMost}, w.data()};
      LRESULT cch = phost->TxWindowProc(hwnd, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&rw));
      if (cch <= 0) return 0;
      int cb = WideCharToMultiByte(cpKeyboard, 0, w.data(), static_cast<int>(cch), pra->lpstrText,
                                   static_cast<int>(cch) * 4, nullptr, nullptr);
      pra->lpstrText[std::max(cb, 0)] = 0;
      return cch;
    }
    default:
      return WndProcW(hwnd, msg, wparam, lparam);
  }
}

// ---- creation and tear-down

BOOL CTxtWinHost::Create(HWND hwnd, const CREATESTRUCTW* pcs) {
  auto* phost = new CTxtWinHost;
  if (!phost) return FALSE;
  phost->_crBackground = GetSysColor(COLOR_WINDOW);
  // Undoes a partly finished creation: the engine goes while its host still exists, and the
  // window's slot is cleared before the host is deleted, so later messages get default handling.
  // Returning FALSE to WM_NCCREATE makes the window's creation fail.
  auto fail = [&]() {
    if (phost->_pserv) phost->_pserv->Release();
    phost->_pserv = nullptr;
    SetWindowLongPtrW(hwnd, 0, 0);
    delete phost;
    return FALSE;
  };
  if (!pcs || !pcs->lpszClass) return fail();
  SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(phost));
  // Window, parent, styles, border and inset are all set before VelmQuor is called, because it
  // receives this host and can query it from then on.
  phost->_hwnd = hwnd;
  phost->_hwndParent = pcs->hwndParent;
  phost->_dwExStyle = pcs->dwExStyle;
  phost->_dwStyle = static_cast<DWORD>(pcs->style);
  if (phost->_dwStyle & WS_VSCROLL) phost->_dwStyle |= ES_AUTOVSCROLL;
  if (phost->_dwStyle & WS_HSCROLL) phost->_dwStyle |= ES_AUTOHSCROLL;
  // Any of a plain border, a sunken style or a client edge marks the host as bordered, which
  // selects the wider default inset and makes it follow the font.
  if ((phost->_dwStyle & (WS_BORDER | ES_SUNKEN)) || (phost->_dwExStyle & WS_EX_CLIENTEDGE))
    phost->_dwHostFlags |= HF_BORDER;
  if (phost->_dwStyle & ES_PASSWORD) phost->_chPassword = '*';
  if (phost->_dwStyle & WS_DISABLED) phost->_dwHostFlags |= HF_DISABLED;
  if ((phost->_dwHostFlags & HF_BORDER) && QuorLib().majorVersion >= 4) phost->_dwExStyle |= WS_EX_CLIENTEDGE;
  phost->_xBorder = SysFont().aveWidth / 2;
  phost->_yBorder = SysFont().height / 4;
  phost->SetDefaultInset();

  IUnknown* punk = nullptr;
  if (VelmQuor(nullptr, phost, &punk) != S_OK || !punk) return fail();
  HRESULT hr = punk->QueryInterface(IID_IQuorTextServices, reinterpret_cast<void**>(&phost->_pserv));
  punk->Release();
  if (hr != S_OK || !phost->_pserv) return fail();
  CTxtEdit* ped = EngineOf(phost->_pserv);
  ped->_fOwnWindowHost = TRUE;
  // The comparison ignores case and needs the full name, so neither class registered above matches
  // it. The mode is set before the window's initial text goes in.
  if (_wcsicmp(pcs->lpszClass, u"VELMQUOR") == 0) ped->Enter10Mode();
  if (pcs->lpszName && !IS_INTRESOURCE(pcs->lpszName) && FAILED(phost->_pserv->TxSetText(pcs->lpszName)))
    return fail();
  // With both bits set, centring wins. The alignment is sent as the default paragraph format and
  // not as an edit of one paragraph.
  if (phost->_dwStyle & (ES_CENTER | ES_RIGHT)) {
    PARAFORMAT pf = {};
    pf.cbSize = sizeof(PARAFORMAT);
    pf.dwMask = PFM_ALIGNMENT;
    pf.wAlignment = (phost->_dwStyle & ES_CENTER) ? PFA_CENTER : PFA_RIGHT;
    phost->_pserv->TxSendMessage(EM_SETPARAFORMAT, SPF_SETDEFAULT, reinterpret_cast<LPARAM>(&pf), nullptr);
  }
  phost->_dwHostFlags |= HF_CREATED;
  return TRUE;
}

LRESULT CTxtWinHost::OnCreate(const CREATESTRUCTW* pcs) {
  // Negative sizes count as zero, so the rectangle handed to the engine is never inverted.
  RECT rc = {pcs->x, pcs->y, pcs->x + std::max(0, pcs->cx), pcs->y + std::max(0, pcs->cy)};
  if (FAILED(_pserv->OnTxInPlaceActivate(&rc))) return -1;
  // The window starts without visible scroll bars. Only the window's own style loses the bits;
  // _dwStyle keeps them, so TxGetScrollBars still reports what was asked for at creation.
  if (!(_dwStyle & ES_DISABLENOSCROLL)) {
    SetScrollRange(_hwnd, SB_VERT, 0, 0, TRUE);
    SetScrollRange(_hwnd, SB_HORZ, 0, 0, TRUE);
    SetWindowLongW(_hwnd, GWL_STYLE, GetWindowLongW(_hwnd, GWL_STYLE) & ~(WS_VSCROLL | WS_HSCROLL));
  }
  if (!(_dwStyle & (ES_READONLY | ES_NOOLEDRAGDROP))) UpdateDropTarget(TRUE);
  _imeStyle = _dwStyle & (ES_NOIME | ES_SELFIME);
  if (QuorLib().fHaveIME && ((_dwStyle & ES_READONLY) || _imeStyle == ES_NOIME)) {
    _pserv->TxSendMessage(EM_SETREADONLY, TRUE, 0, nullptr);
    // The detached input context is kept so that SetReadOnly can give it back to the window.
    _himcSaved = QuorLib().fn.ImmAssociateContext(_hwnd, nullptr);
  }
  return 0;
}

// Runs at WM_NCDESTROY and again from the last Release, so each step tests its own state and a
// second run changes nothing. The drop target is revoked first because it belongs to the engine.
void CTxtWinHost::TearDown() {
  UpdateDropTarget(FALSE);
  if (_pserv) {
    IQuorTextServices* pserv = _pserv;
    _pserv->OnTxInPlaceDeactivate();
    // The member is cleared before the reference is given up, so calls that arrive during the
    // release see a host without an engine.
    _pserv = nullptr;
    pserv->Release();
  }
  if (_hwnd && IsWindow(_hwnd)) SetWindowLongPtrW(_hwnd, 0, 0);
}

// The inset is stored in HIMETRIC. A bordered host uses the computed border, one pixel less at the
// bottom; a plain one leaves a single system border width at the sides and nothing above or below.
void CTxtWinHost::SetDefaultInset() {
  if (_dwHostFlags & HF_BORDER) {
    _rcViewInset = RECT{PixelsToHimetricX(_xBorder), PixelsToHimetricY(_yBorder), PixelsToHimetricX(_xBorder),
                        PixelsToHimetricY(_yBorder - 1)};
  } else {
    LONG cx = GetSystemMetrics(SM_CXBORDER);
    _rcViewInset = RECT{PixelsToHimetricX(cx), 0, PixelsToHimetricX(cx), 0};
  }
}

void CTxtWinHost::RecomputeBorders() {
  // The border follows the smaller of the new default font and the system font.
  CHARFORMAT2W cf = {};
  cf.cbSize = sizeof(cf);
  _pserv->TxSendMessage(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf), nullptr);
  LOGFONTW lf = {};
  // yHeight is in twips, 1440 to the inch, and a negative height asks for character height and not
  // cell height. At 96 pixels per inch, 200 twips give -13.
  lf.lfHeight = -MulDiv(cf.yHeight, QuorLib().yPerInchScreen, 1440);
  lf.lfWeight = cf.wWeight ? cf.wWeight : 400;
  std::memcpy(lf.lfFaceName, cf.szFaceName, sizeof(lf.lfFaceName));
  LONG w = SysFont().aveWidth, h = SysFont().height;
  if (HFONT hf = CreateFontIndirectW(&lf)) {
    HDC hdc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(hdc, hf);
    TEXTMETRICW tm = {};
    if (GetTextMetricsW(hdc, &tm)) {
      w = std::min<LONG>(w, tm.tmAveCharWidth);
      h = std::min<LONG>(h, tm.tmHeight);
    }
    SelectObject(hdc, old);
    ReleaseDC(nullptr, hdc);
    DeleteObject(hf);
  }
  _xBorder = w / 2;
  _yBorder = h / 4;
  // From major version 4 on, Create asks for a client edge on bordered hosts, so two system border
  // widths are taken off, down to zero. With an average width of 7 and a border width of 1,
  // _xBorder is 7 / 2 = 3, then 1.
  if (QuorLib().majorVersion >= 4) {
    _xBorder = std::max<LONG>(0, _xBorder - 2 * GetSystemMetrics(SM_CXBORDER));
    _yBorder = std::max<LONG>(0, _yBorder - 2 * GetSystemMetrics(SM_CYBORDER));
  }
  SetDefaultInset();
  PropertyChange(TXTBIT_VIEWINSETCHANGE, TRUE);
}

// HF_DROPTARGET records whether registration succeeded, so repeated calls in either direction do
// nothing, and a failed registration is tried again next time. OLE keeps its own reference, hence
// the release of the local one.
void CTxtWinHost::UpdateDropTarget(BOOL fRegister) {
  if (fRegister) {
    if (_dwHostFlags & HF_DROPTARGET) return;
    IDropTarget* pdt = nullptr;
    if (_pserv && _pserv->TxGetDropTarget(&pdt) == S_OK && pdt) {
      if (SUCCEEDED(RegisterDragDrop(_hwnd, pdt))) _dwHostFlags |= HF_DROPTARGET;
      pdt->Release();
    }
  } else if (_dwHostFlags & HF_DROPTARGET) {
    RevokeDragDrop(_hwnd);
    _dwHostFlags &= ~HF_DROPTARGET;
  }
}

// Starts at the parent, so the window's own state is not considered.
BOOL CTxtWinHost::AncestorMinimized() const {
  for (HWND h = GetParent(_hwnd); h; h = GetParent(h))
    if (IsIconic(h)) return TRUE;
  return FALSE;
}

// The bit is both the mask and, when on, the value, so fOn = FALSE reports it as cleared. Fails
// once the engine is gone.
HRESULT CTxtWinHost::PropertyChange(DWORD bit, BOOL fOn) {
  return _pserv ? _pserv->OnTxPropertyBitsChange(bit, fOn ? bit : 0) : E_FAIL;
}

// ---- the window's messages

LRESULT CTxtWinHost::Forward(UINT msg, WPARAM wparam, LPARAM lparam, BOOL* pfUnhandled) {
  LRESULT lres = 0;
  HRESULT hr = _pserv ? _pserv->TxSendMessage(msg, wparam, lparam, &lres) : S_FALSE;
  *pfUnhandled = hr == S_FALSE;
  return lres;
}

// The extra reference lasts until every return path has finished, because handling a message can
// destroy the window and drop the reference it held.
LRESULT CTxtWinHost::TxWindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  AddRef();
  struct Hold {
    CTxtWinHost* p;
    ~Hold() { p->Release(); }
  } hold{this};

  // Message filter: the parent may see and change or swallow input first.
  BOOL fKey = msg >= WM_KEYDOWN && msg <= WM_KEYLAST;
  BOOL fMouse = (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || msg == WM_MOUSEACTIVATE;
  BOOL fScroll = msg == WM_HSCROLL || msg == WM_VSCROLL;
  if ((fKey && (_dwHostFlags & HF_FILTERKEYS)) || (fMouse && (_dwHostFlags & HF_FILTERMOUSE)) ||
      (fScroll && (_dwHostFlags & HF_FILTERSCROLL))) {
    MSGFILTER mf = {};
    mf.msg = msg;
    mf.wParam = wparam;
    mf.lParam = lparam;
    // S_FALSE from TxNotify means the parent returned nonzero, and the engine does not see the
    // message. Otherwise the fields are read back, since the parent may have rewritten them.
    if (TxNotify(EN_MSGFILTER, &mf) != S_OK) return DefWindowProcW(hwnd, msg, wparam, lparam);
    msg = mf.msg;
    wparam = mf.wParam;
    lparam = mf.lParam;
  }
  // Tested after the filter, because the parent's handler may have destroyed the window in the
  // meantime.
  if (!_pserv) return DefWindowProcW(hwnd, msg, wparam, lparam);

  LRESULT lres = 0;
  BOOL fUnhandled = FALSE;
  BOOL fFontChanged = FALSE;
  switch (msg) {
    case WM_CREATE:
      return OnCreate(reinterpret_cast<const CREATESTRUCTW*>(lparam));
    case WM_SIZE:
      Forward(msg, wparam, lparam, &fUnhandled);
      // The engine is told of a new client rectangle only while the window can be seen. Under a
      // minimised ancestor the resize is remembered and causes a full repaint at the next normal
      // one; in a hidden window it waits for WM_SHOWWINDOW or the first invalidation that finds
      // the window visible.
      if (IsWindowVisible(hwnd)) {
        if (AncestorMinimized()) {
          _dwHostFlags |= HF_RESIZEDMINIMIZED;
        } else {
          PropertyChange(TXTBIT_CLIENTRECTCHANGE, TRUE);
          if (_dwHostFlags & HF_RESIZEDMINIMIZED) {
            _dwHostFlags &= ~HF_RESIZEDMINIMIZED;
            InvalidateRect(hwnd, nullptr, TRUE);
          }
        }
      } else if (AncestorMinimized()) {
        _dwHostFlags |= HF_RESIZEDMINIMIZED;
      } else {
        _dwHostFlags |= HF_CLIENTRECTPENDING;
      }
      return 0;
    case WM_ENABLE: {
      BOOL fDisabled = !wparam;
      // The scroll bars and the flag change only on a real transition. Control then falls through
      // to the colour update, since TxGetSysColor answers differently for a disabled host.
      if (fDisabled != !!(_dwHostFlags & HF_DISABLED)) {
        InvalidateRect(hwnd, nullptr, TRUE);
        BOOL fEnabled = FALSE;
        _pserv->TxGetHScroll(nullptr, nullptr, nullptr, nullptr, &fEnabled);
        if (fEnabled) EnableScrollBar(hwnd, SB_HORZ, fDisabled ? ESB_DISABLE_BOTH : ESB_ENABLE_BOTH);
        fEnabled = FALSE;
        _pserv->TxGetVScroll(nullptr, nullptr, nullptr, nullptr, &fEnabled);
        if (fEnabled) EnableScrollBar(hwnd, SB_VERT, fDisabled ? ESB_DISABLE_BOTH : ESB_ENABLE_BOTH);
        if (fDisabled) _dwHostFlags |= HF_DISABLED; else _dwHostFlags &= ~HF_DISABLED;
      }
      [[fallthrough]];
    }
    case WM_SYSCOLORCHANGE:
      QuorLib().crWindowText = GetSysColor(COLOR_WINDOWTEXT);
      // A colour set through EM_SETBKGNDCOLOR survives changes of the system colours.
      if (!(_dwHostFlags & HF_CUSTOMBACK)) _crBackground = GetSysColor(COLOR_WINDOW);
      TxInvalidateRect(nullptr, TRUE);
      lres = Forward(WM_SYSCOLORCHANGE, wparam, lparam, &fUnhandled);
      return msg == WM_ENABLE ? 0 : lres;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      if (!hdc) return 0;
      HPALETTE hpalOld = nullptr;
      if (_hpal) {
        hpalOld = SelectPalette(hdc, _hpal, TRUE);
        RealizePalette(hdc);
      }
      RECT rcClient;
      GetClientRect(hwnd, &rcClient);
      // Saving and restoring the device context undoes the clip region and whatever drawing
      // changed, before the old palette is selected back and painting ends.
      SaveDC(hdc);
      IntersectClipRect(hdc, rcClient.left, rcClient.top, rcClient.right, rcClient.bottom);
      RECTL rclBounds = {rcClient.left, rcClient.top, rcClient.right, rcClient.bottom};
      _pserv->TxDraw(DVASPECT_CONTENT, -1, nullptr, nullptr, hdc, nullptr, &rclBounds, nullptr, &ps.rcPaint, nullptr,
                     0, 0);
      RestoreDC(hdc, -1);
      if (hpalOld) SelectPalette(hdc, hpalOld, TRUE);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SHOWWINDOW:
      if (wparam) _dwHostFlags |= HF_VISIBLE; else _dwHostFlags &= ~HF_VISIBLE;
      if (wparam && (_dwHostFlags & HF_CLIENTRECTPENDING)) {
        _dwHostFlags &= ~HF_CLIENTRECTPENDING;
        PropertyChange(TXTBIT_CLIENTRECTCHANGE, TRUE);
      }
      return 0;
    case WM_SETCURSOR:
      if (reinterpret_cast<HWND>(wparam) == hwnd) {
        // A nonzero default result means a parent or the frame has already chosen the cursor; the
        // engine chooses only when nobody did.
        if (!DefWindowProcW(hwnd, msg, wparam, lparam)) {
          POINT pt;
          GetCursorPos(&pt);
          ScreenToClient(hwnd, &pt);
          _pserv->OnTxSetCursor(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, nullptr, nullptr, pt.x, pt.y);
        }
        return 1;
      }
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_WINDOWPOSCHANGING:
      lres = DefWindowProcW(hwnd, msg, wparam, lparam);
      // The move has not happened yet, so GetWindowRect still gives the old place. That area of
      // the parent, widened by one border, is repainted.
      if ((_dwHostFlags & HF_BORDER) && IsWindowVisible(hwnd) && _hwndParent) {
        RECT r;
        GetWindowRect(hwnd, &r);
        MapWindowPoints(nullptr, _hwndParent, reinterpret_cast<POINT*>(&r), 2);
        InflateRect(&r, GetSystemMetrics(SM_CXBORDER), GetSystemMetrics(SM_CYBORDER));
        InvalidateRect(_hwndParent, &r, TRUE);
      }
      return lres;
    case WM_STYLECHANGING:
    case WM_NCPAINT:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_STYLECHANGED: {
      if (static_cast<int>(wparam) != GWL_EXSTYLE) return 1;
      auto* pss = reinterpret_cast<const STYLESTRUCT*>(lparam);
      if (pss && ((pss->styleOld ^ pss->styleNew) & WS_EX_TRANSPARENT)) {
        _dwExStyle = pss->styleNew;
        PropertyChange(TXTBIT_BACKSTYLECHANGE, TRUE);
      }
      return 0;
    }
    case WM_GETDLGCODE: {
      lres = DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS;
      if (_dwStyle & ES_MULTILINE) lres |= DLGC_WANTALLKEYS;
      if (!(_dwStyle & ES_SAVESEL)) lres |= DLGC_HASSETSEL;
      auto* pmsg = reinterpret_cast<const MSG*>(lparam);
      // Bit 29 of the key data says that Alt is down, so this claims Alt+Backspace from the
      // dialog.
      if (pmsg && pmsg->message == WM_SYSCHAR && (pmsg->lParam & (1 << 29)) && pmsg->wParam == VK_BACK)
        lres |= DLGC_WANTALLKEYS;
      // Being asked at all marks the host as living in a dialog. Tab, Return and Escape are
      // handled here only once a query has carried an actual message.
      _dwHostFlags |= HF_INDIALOG;
      if (pmsg) _dwHostFlags |= HF_DIALOGKEYS;
      return lres;
    }
    case EM_SETSEL:
      // A dialog selects the whole text of a control it moves to. In an empty control that becomes
      // a plain caret at 0. TxSendMessage returns zero on success, hence the negation; a start of
      // -1 is left alone.
      if ((_dwHostFlags & HF_INDIALOG) && static_cast<LONG>(wparam) != -1 &&
          !_pserv->TxSendMessage(WM_GETTEXTLENGTH, 0, 0, &lres) && !lres) {
        wparam = 0;
        lparam = 0;
      }
      break;
    case EM_GETRECT: {
      auto* prc = reinterpret_cast<RECT*>(lparam);
      if (!prc) return 0;
      GetClientRect(hwnd, prc);
      LONG selBar = 0;
      TxGetSelectionBarWidth(&selBar);
      // The selection bar is added separately because the stored left inset excludes it; OnSetRect
      // subtracts it for the same reason.
      prc->left += HimetricToPixelsX(_rcViewInset.left) + HimetricToPixelsX(selBar);
      prc->top += HimetricToPixelsY(_rcViewInset.top);
      prc->right -= HimetricToPixelsX(_rcViewInset.right);
      prc->bottom -= HimetricToPixelsY(_rcViewInset.bottom);
      return 0;
    }
    case EM_SETRECT:
      return OnSetRect(reinterpret_cast<const RECT*>(lparam), wparam == 1);
    case EM_SETRECTNP:
      return 0;
    case EM_SETPASSWORDCHAR:
      if (_chPassword != static_cast<WCHAR>(wparam)) {
        _chPassword = static_cast<WCHAR>(wparam);
        PropertyChange(TXTBIT_USEPASSWORD, _chPassword != 0);
      }
      return 0;
    case EM_GETPASSWORDCHAR:
      return _chPassword;
    case EM_SETREADONLY:
      SetReadOnly(wparam != 0);
      return 1;
    case EM_SETMARGINS: {
      if (wparam == EC_USEFONTINFO) {
        // The margins of the default font: half its average character width.
        CHARFORMAT2W cf = {};
        cf.cbSize = sizeof(cf);
        _pserv->TxSendMessage(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf), nullptr);
        LOGFONTW lf = {};
        lf.lfHeight = -MulDiv(cf.yHeight, QuorLib().yPerInchScreen, 1440);
        std::memcpy(lf.lfFaceName, cf.szFaceName, sizeof(lf.lfFaceName));
        LONG margin = SysFont().aveWidth / 2;
        if (HFONT hf = CreateFontIndirectW(&lf)) {
          HDC hdc = GetDC(nullptr);
          HGDIOBJ old = SelectObject(hdc, hf);
          TEXTMETRICW tm = {};
          // Half the average width, rounded up: 7 gives 4. If the font cannot be made or measured,
          // half the system font's width stands.
          if (GetTextMetricsW(hdc, &tm)) margin = (tm.tmAveCharWidth + 1) / 2;
          SelectObject(hdc, old);
          ReleaseDC(nullptr, hdc);
          DeleteObject(hf);
        }
        _rcViewInset.left = PixelsToHimetricX(margin);
        if (_dwStyle & ES_MULTILINE) _rcViewInset.right = PixelsToHimetricX(margin);
      } else {
        // Explicit margins arrive in pixels, left in the low word and right in the high word, and
        // each changes only if its flag is given.
        if (wparam & EC_LEFTMARGIN) _rcViewInset.left = PixelsToHimetricX(LOWORD(lparam));
        if (wparam & EC_RIGHTMARGIN) _rcViewInset.right = PixelsToHimetricX(HIWORD(lparam));
      }
      return 0;
    }
    case WM_KEYDOWN:
      // The input method has taken this key, so the WM_CHAR messages that follow may be the two
      // halves of one double-byte character. A leftover lead byte is dropped.
      if (wparam == VK_PROCESSKEY) {
        _dwHostFlags |= HF_IMEKEYPENDING;
        _bLeadByte = 0;
      }
      if (_dwHostFlags & HF_DIALOGKEYS) {
        BOOL fCtrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
        // Ctrl+Tab falls through to the engine, which leaves a way to type a tab inside a dialog.
        if (wparam == VK_TAB && !fCtrl) {
          if (_hwndParent)
            SendMessageW(_hwndParent, WM_NEXTDLGCTL, (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0, 0);
          return 0;
        }
        if (wparam == VK_RETURN && !fCtrl && !(_dwStyle & ES_WANTRETURN)) {
          if (_hwndParent) {
            LRESULT id = SendMessageW(_hwndParent, DM_GETDEFID, 0, 0);
            // Return goes to the dialog's default button: focus moves there first, and the key is
            // posted on only if focus really left this window, which keeps it from coming back
            // here.
            if (HIWORD(id) == DC_HASDEFID) {
              HWND hwndDef = nullptr;
              for (HWND h = GetWindow(_hwndParent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
                if (static_cast<WORD>(GetWindowLongW(h, GWL_ID)) == LOWORD(id)) hwndDef = h;
              if (hwndDef) {
                SendMessageW(_hwndParent, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(hwndDef), 1);
                if (GetFocus() != hwnd) PostMessageW(hwndDef, WM_KEYDOWN, VK_RETURN, 0);
              }
            }
          }
          return 0;
        }
        if (wparam == VK_ESCAPE) {
          // Posted and not sent, so this key is finished before the parent begins to close.
          if (_hwndParent) PostMessageW(_hwndParent, WM_CLOSE, 0, 0);
          return 0;
        }
      }
      break;
    case WM_CHAR:
      if (_dwHostFlags & HF_IMEKEYPENDING) {
        if (_bLeadByte) {
          // The lead byte was stored shifted into the high half: 0x82 followed by 0xA0 gives
          // 0x82A0, sent as one WM_IME_CHAR. The pending flag stays set while the second byte is
          // awaited and is cleared by any other outcome.
          WPARAM pair = _bLeadByte | (wparam & 0xFF);
          _bLeadByte = 0;
          _dwHostFlags &= ~HF_IMEKEYPENDING;
          lres = Forward(WM_IME_CHAR, pair, lparam, &fUnhandled);
          return fUnhandled ? DefWindowProcW(hwnd, WM_IME_CHAR, pair, lparam) : lres;
        }
        if (wparam < 0x100 && IsDBCSLeadByte(static_cast<BYTE>(wparam))) {
          _bLeadByte = static_cast<WORD>((wparam & 0xFF) << 8);
          return 0;
        }
        _dwHostFlags &= ~HF_IMEKEYPENDING;
      }
      // WM_KEYDOWN has already acted on these keys for the dialog, so their characters are
      // swallowed here and do not end up in the text.
      if ((_dwHostFlags & HF_DIALOGKEYS) && !(GetKeyState(VK_CONTROL) & 0x8000)) {
        if (wparam == '\t') return 0;
        if ((wparam == '\r' || wparam == '\n') && !(_dwStyle & ES_WANTRETURN)) return 0;
      }
      break;
    case EM_HIDESELECTION:
      // A nonzero lparam makes the change lasting by altering the style; otherwise the engine
      // alone gets the message.
      if (lparam) {
        if (wparam) _dwStyle &= ~ES_NOHIDESEL; else _dwStyle |= ES_NOHIDESEL;
        PropertyChange(TXTBIT_HIDESELECTION, wparam != 0);
      }
      break;
    case EM_SETBKGNDCOLOR: {
      COLORREF crOld = _crBackground;
      // A nonzero wparam returns to the system colour, otherwise lparam is the colour. The engine
      // and the window are refreshed only if it differs from the old one, which is the result
      // either way.
      if (wparam) {
        _dwHostFlags &= ~HF_CUSTOMBACK;
        _crBackground = GetSysColor(COLOR_WINDOW);
      } else {
        _dwHostFlags |= HF_CUSTOMBACK;
        _crBackground = static_cast<COLORREF>(lparam);
      }
      if (crOld != _crBackground) {
        Forward(WM_SYSCOLORCHANGE, 0, 0, &fUnhandled);
        TxInvalidateRect(nullptr, TRUE);
      }
      return crOld;
    }
    case EM_SETEVENTMASK:
      // The host copies the three input bits for its message filter and still forwards the
      // message, as the engine keeps the full mask.
      _dwHostFlags &= ~(HF_FILTERKEYS | HF_FILTERMOUSE | HF_FILTERSCROLL);
      if (lparam & ENM_KEYEVENTS) _dwHostFlags |= HF_FILTERKEYS;
      if (lparam & ENM_MOUSEEVENTS) _dwHostFlags |= HF_FILTERMOUSE;
      if (lparam & ENM_SCROLLEVENTS) _dwHostFlags |= HF_FILTERSCROLL;
      break;
    case EM_SETOPTIONS:
      return OnSetOptions(static_cast<WORD>(wparam), static_cast<DWORD>(lparam));
    case EM_GETOPTIONS:
      return CurrentOptions();
    case EM_SETPALETTE:
      _hpal = reinterpret_cast<HPALETTE>(wparam);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_SETFONT:
      fFontChanged = TRUE;
      break;
    case EM_SETCHARFORMAT:
      fFontChanged = wparam == SCF_DEFAULT;
      break;
    default:
      break;
  }
  // With ES_SELFIME the application handles composition itself, so these messages bypass the
  // engine.
  if (_imeStyle == ES_SELFIME &&
      ((msg >= WM_IME_STARTCOMPOSITION && msg <= WM_IME_COMPOSITION) || msg == WM_IME_NOTIFY ||
       msg == WM_IME_COMPOSITIONFULL))
    return DefWindowProcW(hwnd, msg, wparam, lparam);
  lres = Forward(msg, wparam, lparam, &fUnhandled);
  if (fUnhandled) lres = DefWindowProcW(hwnd, msg, wparam, lparam);
  // Done after the engine has applied the new font, because RecomputeBorders asks it for the
  // default format. Handling may have removed the engine, hence the test.
  if (fFontChanged && (_dwHostFlags & HF_BORDER) && _pserv) RecomputeBorders();
  return lres;
}

// Turns a pixel rectangle into insets measured from the client area less the border. With _xBorder
// 4 and a left edge at 10, the inset is 6 pixels, or 159 units at 96 pixels per inch, less the
// selection bar. Null restores the default inset.
LRESULT CTxtWinHost::OnSetRect(const RECT* prc, BOOL fAbsolute) {
  if (!prc) {
    _dwHostFlags &= ~HF_FORMATRECT;
    SetDefaultInset();
    PropertyChange(TXTBIT_VIEWINSETCHANGE, TRUE);
    return 0;
  }
  _dwHostFlags |= HF_FORMATRECT;
  RECT base;
  GetClientRect(_hwnd, &base);
  if (_dwHostFlags & HF_BORDER) {
    base.top += _yBorder;
    base.bottom -= _yBorder - 1;
    base.left += _xBorder;
    base.right -= _xBorder;
  }
  RECT r = *prc;
  // A relative rectangle is first cut to the base area; an absolute one is used as given, so its
  // insets can be negative.
  if (!fAbsolute) {
    RECT meet;
    // A rectangle outside the client area formats in the whole base.
    r = IntersectRect(&meet, &r, &base) ? meet : base;
  }
  LONG selBar = 0;
  TxGetSelectionBarWidth(&selBar);
  _rcViewInset.left = PixelsToHimetricX(r.left - base.left) - selBar;
  _rcViewInset.top = PixelsToHimetricY(r.top - base.top);
  _rcViewInset.right = PixelsToHimetricX(base.right - r.right);
  _rcViewInset.bottom = PixelsToHimetricY(base.bottom - r.bottom);
  PropertyChange(TXTBIT_VIEWINSETCHANGE, TRUE);
  return 0;
}

DWORD CTxtWinHost::CurrentOptions() const {
  // Automatic word selection is kept as a host flag, not a style bit, and has to be added to the
  // result here.
  return (_dwStyle & kOptionsMask) | ((_dwHostFlags & HF_AUTOWORDSEL) ? ECO_AUTOWORDSELECTION : 0);
}

void CTxtWinHost::SetReadOnly(BOOL fReadOnly) {
  if (QuorLib().fHaveIME) {
    BOOL fNoIme = fReadOnly || _imeStyle == ES_NOIME;
    if (fNoIme) {
      HIMC himc = QuorLib().fn.ImmAssociateContext(_hwnd, nullptr);
      // A repeated call finds no context attached and gets null back, which must not overwrite the
      // one saved earlier.
      if (himc) _himcSaved = himc;
    } else if (_himcSaved) {
      QuorLib().fn.ImmAssociateContext(_hwnd, _himcSaved);
      _himcSaved = nullptr;
    }
  }
  if (fReadOnly) {
    _dwStyle |= ES_READONLY;
    // Read-only text takes no drops, so the target is withdrawn; it returns with editing unless
    // drag and drop was switched off by style.
    UpdateDropTarget(FALSE);
  } else {
    _dwStyle &= ~ES_READONLY;
    if (!(_dwStyle & ES_NOOLEDRAGDROP)) UpdateDropTarget(TRUE);
  }
  PropertyChange(TXTBIT_READONLY, fReadOnly);
  LONG style = GetWindowLongW(_hwnd, GWL_STYLE);
  SetWindowLongW(_hwnd, GWL_STYLE, fReadOnly ? (style | ES_READONLY) : (style & ~ES_READONLY));
}

LRESULT CTxtWinHost::OnSetOptions(WORD op, DWORD options) {
  DWORD bits = options & kOptionsMask;
  // A single-line host cannot gain a selection bar through options.
  if (!(_dwStyle & ES_MULTILINE)) bits &= ~ECO_SELECTIONBAR;
  DWORD oldStyle = _dwStyle;
  BOOL fOldAuto = (_dwHostFlags & HF_AUTOWORDSEL) != 0;
  BOOL fAuto = fOldAuto;
  BOOL fGiven = (options & ECO_AUTOWORDSELECTION) != 0;
  switch (op) {
    case ECOOP_SET:
      _dwStyle = (_dwStyle & ~kOptionsMask) | bits;
      fAuto = fGiven;
      break;
    case ECOOP_OR:
      _dwStyle |= bits;
      fAuto = fAuto || fGiven;
      break;
    case ECOOP_AND:
      // The operand keeps all non-option bits plus the options given, so only options missing from
      // the request are cleared.
      _dwStyle &= ~kOptionsMask | bits;
      fAuto = fAuto && fGiven;
      break;
    case ECOOP_XOR:
      _dwStyle ^= bits;
      fAuto = fAuto != fGiven;
      break;
    default:
      // An unknown operation leaves everything as it was and returns 0, not the current options.
      return 0;
  }
  if (fAuto) _dwHostFlags |= HF_AUTOWORDSEL; else _dwHostFlags &= ~HF_AUTOWORDSEL;
  DWORD changed = oldStyle ^ _dwStyle;
  if (changed) {
    LONG style = GetWindowLongW(_hwnd, GWL_STYLE);
    SetWindowLongW(_hwnd, GWL_STYLE, static_cast<LONG>((style & ~kOptionsMask) | (_dwStyle & kOptionsMask)));
  }
  if (fAuto != fOldAuto) PropertyChange(TXTBIT_AUTOWORDSEL, fAuto);
  if (changed & ES_NOHIDESEL) PropertyChange(TXTBIT_HIDESELECTION, !(_dwStyle & ES_NOHIDESEL));
  if (changed & ES_READONLY) {
    // The bit is flipped back first so that SetReadOnly makes the whole change itself.
    _dwStyle ^= ES_READONLY;  // SetReadOnly applies the change with its drop target and input context
    SetReadOnly((oldStyle & ES_READONLY) == 0);
  }
  if (changed & ES_SELECTIONBAR) PropertyChange(TXTBIT_SELBARCHANGE, TRUE);
  return CurrentOptions();
}

// ---- identity

HRESULT CTxtWinHost::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  // All three identities return the same pointer, as COM requires for IUnknown.
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IVelmQuor) || IsEqualIID(riid, IID_IVelmQuor2)) {
    *ppv = static_cast<IVelmQuor2*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG CTxtWinHost::AddRef() { return ++_cRef; }

// TearDown runs while the object is still whole, as releasing the engine may call back into its
// host.
ULONG CTxtWinHost::Release() {
  ULONG c = --_cRef;
  if (!c) {
    TearDown();
    delete this;
  }
  return c;
}

// ---- the host interface on the window

HDC CTxtWinHost::TxGetDC() { return GetDC(_hwnd); }
INT CTxtWinHost::TxReleaseDC(HDC hdc) { return ReleaseDC(_hwnd, hdc); }
BOOL CTxtWinHost::TxShowScrollBar(INT fnBar, BOOL fShow) { return ShowScrollBar(_hwnd, fnBar, fShow); }
BOOL CTxtWinHost::TxEnableScrollBar(INT fuSBFlags, INT fuArrowflags) {
  return EnableScrollBar(_hwnd, static_cast<UINT>(fuSBFlags), static_cast<UINT>(fuArrowflags));
}

BOOL CTxtWinHost::TxSetScrollRange(INT fnBar, LONG nMinPos, INT nMaxPos, BOOL fRedraw) {
  // With an engine present the range arguments are ignored: range, position and page are read from
  // the engine and set together, so they cannot disagree. A negative page becomes zero before the
  // unsigned cast.
  if (!_pserv) return SetScrollRange(_hwnd, fnBar, nMinPos, nMaxPos, fRedraw);
  SCROLLINFO si = {sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
  LONG lMin = 0, lMax = 0, lPos = 0, lPage = 0;
  if (fnBar == SB_HORZ)
    _pserv->TxGetHScroll(&lMin, &lMax, &lPos, &lPage, nullptr);
  else
    _pserv->TxGetVScroll(&lMin, &lMax, &lPos, &lPage, nullptr);
  si.nMin = lMin;
  si.nMax = lMax;
  si.nPos = lPos;
  si.nPage = static_cast<UINT>(std::max<LONG>(lPage, 0));
  SetScrollInfo(_hwnd, fnBar, &si, fRedraw);
  return TRUE;
}

BOOL CTxtWinHost::TxSetScrollPos(INT fnBar, INT nPos, BOOL fRedraw) {
  if (!_pserv) return SetScrollPos(_hwnd, fnBar, nPos, fRedraw) != 0;
  // The zeros are placeholders; TxSetScrollRange reads the real values, position included, from
  // the engine.
  return TxSetScrollRange(fnBar, 0, 0, fRedraw);
}

void CTxtWinHost::TxInvalidateRect(LPCRECT prc, BOOL fMode) {
  if (!(_dwHostFlags & HF_VISIBLE)) {
    // The flag can lag behind when an ancestor is shown, so the window itself is asked. On finding
    // it visible, a postponed client rectangle change is delivered before anything is invalidated.
    if (!IsWindowVisible(_hwnd)) return;
    _dwHostFlags |= HF_VISIBLE;
    if (_dwHostFlags & HF_CLIENTRECTPENDING) {
      _dwHostFlags &= ~HF_CLIENTRECTPENDING;
      PropertyChange(TXTBIT_CLIENTRECTCHANGE, TRUE);
    }
  }
  // The parent shows through a transparent window, so the same area of it must be redrawn too. A
  // null rectangle means the whole client area.
  if ((_dwExStyle & WS_EX_TRANSPARENT) && _hwndParent) {
    RECT r;
    if (prc) r = *prc; else GetClientRect(_hwnd, &r);
    MapWindowPoints(_hwnd, _hwndParent, reinterpret_cast<POINT*>(&r), 2);
    InvalidateRect(_hwndParent, &r, fMode);
  }
  InvalidateRect(_hwnd, prc, fMode);
}

void CTxtWinHost::TxViewChange(BOOL fUpdate) {
  if (!fUpdate || !(_dwHostFlags & HF_VISIBLE)) return;
  // The parent paints first, because its output is the background for this window.
  if ((_dwExStyle & WS_EX_TRANSPARENT) && _hwndParent) UpdateWindow(_hwndParent);
  UpdateWindow(_hwnd);
}

BOOL CTxtWinHost::TxCreateCaret(HBITMAP hbmp, INT xWidth, INT yHeight) { return CreateCaret(_hwnd, hbmp, xWidth, yHeight); }
BOOL CTxtWinHost::TxShowCaret(BOOL fShow) { return fShow ? ShowCaret(_hwnd) : HideCaret(_hwnd); }
BOOL CTxtWinHost::TxSetCaretPos(INT x, INT y) { return SetCaretPos(x, y); }
BOOL CTxtWinHost::TxSetTimer(UINT idTimer, UINT uTimeout) { return SetTimer(_hwnd, idTimer, uTimeout, nullptr) != 0; }
void CTxtWinHost::TxKillTimer(UINT idTimer) { KillTimer(_hwnd, idTimer); }

void CTxtWinHost::TxScrollWindowEx(INT dx, INT dy, LPCRECT lprcScroll, LPCRECT lprcClip, HRGN hrgnUpdate,
                                   LPRECT lprcUpdate, UINT fuScroll) {
  ScrollWindowEx(_hwnd, dx, dy, lprcScroll, lprcClip, hrgnUpdate, lprcUpdate, fuScroll);
}

void CTxtWinHost::TxSetCapture(BOOL fCapture) {
  if (fCapture)
    SetCapture(_hwnd);
  else if (GetCapture() == _hwnd)
    ReleaseCapture();
}

void CTxtWinHost::TxSetFocus() { SetFocus(_hwnd); }
void CTxtWinHost::TxSetCursor(HCURSOR hcur, BOOL) { SetCursor(hcur); }
BOOL CTxtWinHost::TxScreenToClient(LPPOINT lppt) { return ScreenToClient(_hwnd, lppt); }
BOOL CTxtWinHost::TxClientToScreen(LPPOINT lppt) { return ClientToScreen(_hwnd, lppt); }

HRESULT CTxtWinHost::TxGetClientRect(LPRECT prc) { return GetClientRect(_hwnd, prc) ? S_OK : E_FAIL; }

HRESULT CTxtWinHost::TxGetViewInset(LPRECT prc) {
  if (!prc) return E_INVALIDARG;
  *prc = _rcViewInset;
  return S_OK;
}

COLORREF CTxtWinHost::TxGetSysColor(int nIndex) {
  // The disabled colours come first and so override a custom background.
  if (_dwHostFlags & HF_DISABLED) {
    if (nIndex == COLOR_WINDOW) return GetSysColor(COLOR_BTNFACE);
    if (nIndex == COLOR_WINDOWTEXT) return GetSysColor(COLOR_GRAYTEXT);
  }
  if (nIndex == COLOR_WINDOW && (_dwHostFlags & HF_CUSTOMBACK)) return _crBackground;
  return GetSysColor(nIndex);
}

HRESULT CTxtWinHost::TxGetBackStyle(TXTBACKSTYLE* pstyle) {
  *pstyle = (_dwExStyle & WS_EX_TRANSPARENT) ? TXTBACK_TRANSPARENT : TXTBACK_OPAQUE;
  return S_OK;
}

HRESULT CTxtWinHost::TxGetScrollBars(DWORD* pdwScrollBar) {
  *pdwScrollBar = _dwStyle & kScrollBarMask;
  return S_OK;
}

HRESULT CTxtWinHost::TxGetPasswordChar(WCHAR* pch) {
  *pch = _chPassword;
  return S_OK;
}

HRESULT CTxtWinHost::TxGetAcceleratorPos(LONG* pcp) {
  *pcp = -1;
  return S_OK;
}

// Derives the engine's properties from the styles. Hiding the selection is the inverse of
// ES_NOHIDESEL, and words wrap unless a horizontal scrolling style is present. Bits outside dwMask
// are returned as zero.
HRESULT CTxtWinHost::TxGetPropertyBits(DWORD dwMask, DWORD* pdwBits) {
  DWORD bits = TXTBIT_RICHTEXT | TXTBIT_ALLOWBEEP;
  if (_dwStyle & ES_MULTILINE) bits |= TXTBIT_MULTILINE;
  if (_dwStyle & ES_READONLY) bits |= TXTBIT_READONLY;
  if (_dwStyle & ES_PASSWORD) bits |= TXTBIT_USEPASSWORD;
  if (!(_dwStyle & ES_NOHIDESEL)) bits |= TXTBIT_HIDESELECTION;
  if (_dwHostFlags & HF_AUTOWORDSEL) bits |= TXTBIT_AUTOWORDSEL;
  if (!(_dwStyle & (ES_AUTOHSCROLL | WS_HSCROLL))) bits |= TXTBIT_WORDWRAP;
  if (_dwStyle & ES_NOOLEDRAGDROP) bits |= TXTBIT_DISABLEDRAG;
  *pdwBits = bits & dwMask;
  return S_OK;
}

HRESULT CTxtWinHost::TxNotify(DWORD iNotify, void* pv) {
  // Without a live parent the answer is S_OK, so the caller goes on as if nobody objected.
  if (!_hwndParent || !IsWindow(_hwndParent)) return S_OK;
  UINT_PTR id = static_cast<UINT_PTR>(GetWindowLongW(_hwnd, GWL_ID));
  // Codes in this range travel as WM_NOTIFY with a header, the two exceptions and all others as
  // WM_COMMAND. Data passed for them must begin with an NMHDR, which is filled in here; without
  // data a local header is used.
  if (iNotify >= EN_MSGFILTER && iNotify <= EN_DRAGDROPDONE && iNotify != EN_CORRECTTEXT && iNotify != EN_IMECHANGE) {
    NMHDR hdrOnly = {};
    auto* phdr = pv ? static_cast<NMHDR*>(pv) : &hdrOnly;
    phdr->hwndFrom = _hwnd;
    phdr->idFrom = id;
    phdr->code = iNotify;
    if (iNotify == EN_REQUESTRESIZE) {
      // The requested rectangle is shifted into the parent's coordinates: for a window at (20, 30)
      // in its parent, a left edge of 0 becomes 20. This notification therefore needs its data.
      RECT& rc = static_cast<REQRESIZE*>(pv)->rc;
      RECT wr;
      GetWindowRect(_hwnd, &wr);
      MapWindowPoints(nullptr, _hwndParent, reinterpret_cast<POINT*>(&wr), 2);
      OffsetRect(&rc, wr.left, wr.top);
    }
    // A nonzero reply from the parent becomes S_FALSE, which the message filter reads as
    // swallowed.
    return SendMessageW(_hwndParent, WM_NOTIFY, id, reinterpret_cast<LPARAM>(phdr)) ? S_FALSE : S_OK;
  }
  SendMessageW(_hwndParent, WM_COMMAND, MAKEWPARAM(id, iNotify), reinterpret_cast<LPARAM>(_hwnd));
  return S_OK;
}

BOOL CTxtWinHost::TxDrawText(BOOL, UINT, HDC hdc, INT x, INT y, UINT options, LPCRECT prcClip, const WCHAR* pch,
                             UINT cch, const INT* pdx) {
  return ExtTextOutW(hdc, x, y, options, prcClip, pch, cch, pdx);
}

// Draws exactly as TxDrawText does, so any highlight colours must already be set in hdc.
BOOL CTxtWinHost::TxDrawSelectedText(BOOL, UINT, HDC hdc, INT x, INT y, UINT options, LPCRECT prcClip,
                                     const WCHAR* pch, UINT cch, const INT* pdx) {
  return ExtTextOutW(hdc, x, y, options, prcClip, pch, cch, pdx);
}

HIMC CTxtWinHost::TxImmGetContext() {
  // The input method functions are called only when the library has found support for them;
  // otherwise there is no context.
  return QuorLib().fHaveIME ? QuorLib().fn.ImmGetContext(_hwnd) : nullptr;
}

void CTxtWinHost::TxImmReleaseContext(HIMC himc) {
  if (QuorLib().fHaveIME) QuorLib().fn.ImmReleaseContext(_hwnd, himc);
}

HRESULT CTxtWinHost::TxGetSelectionBarWidth(LONG* lSelBarWidth) {
  *lSelBarWidth = (_dwStyle & ES_SELECTIONBAR) ? QuorLib().dxSelBar : 0;
  return S_OK;
}

BOOL CTxtWinHost::TxIsDoubleClickPending() {
  MSG msg;
  // The message is only looked at and stays in the queue for normal handling.
  return PeekMessageA(&msg, _hwnd, WM_LBUTTONDBLCLK, WM_LBUTTONDBLCLK, PM_NOREMOVE);
}

HRESULT CTxtWinHost::TxGetWindow(HWND* phwnd) {
  *phwnd = _hwnd;
  return S_OK;
}

HRESULT CTxtWinHost::TxSetForegroundWindow() {
  // If the system refuses the foreground change, the window at least takes the focus; success is
  // reported either way.
  if (!SetForegroundWindow(_hwnd)) SetFocus(_hwnd);
  return S_OK;
}
