// What DefWindowProcW does for windows on the display: hit testing, cursors, system commands
// (minimise, maximise, restore, close, and the move loop of SC_MOVE | HTCAPTION), size and move
// notifications after WM_WINDOWPOSCHANGED, focus on activation, background erasing and painting,
// and the title on the desktop.
#include "win/modal_loop.h"
#include "win/sdl_display.h"

namespace win::display {
namespace {

// A handle without a record counts as not top, so SC_MOVE and Alt+F4 do nothing for a window that
// is already gone.
bool IsTopWindow(HWND hwnd) {
  auto rec = Record(hwnd);
  return rec && !(rec->style & WS_CHILD) && !rec->message_only;
}

// Moves a window with the mouse until the left button comes up, as the system's move loop does.
void MoveLoop(HWND hwnd) {
  // The loop ends on the button coming up, so it must not start when the button is not down.
  if (!(GetKeyState(VK_LBUTTON) & 0x8000)) return;
  POINT start;
  GetCursorPos(&start);
  // Both starting points stay fixed: each step is worked out from them and not from the last step,
  // so no error adds up. With the left edge at 100 and the drag begun at x 250, a pointer at 280
  // puts the edge at 130.
  RECT r0;
  GetWindowRect(hwnd, &r0);
  velm::ModalLoop modal;
  SendMessageW(hwnd, WM_ENTERSIZEMOVE, 0, 0);
  // The capture keeps mouse messages coming while the pointer is outside the window. Losing it
  // ends the loop.
  SetCapture(hwnd);
  MSG msg;
  bool quit = false;
  int quit_code = 0;
  // Handlers run by DispatchMessageW may destroy the window or take the capture, so all of this is
  // tested again after each message.
  while (IsWindow(hwnd) && GetCapture() == hwnd && !modal.EndRequested()) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // 0 means WM_QUIT and -1 an error; only the quit, with its exit code, is kept to be posted
    // again.
    if (got <= 0) {
      quit = got == 0;
      quit_code = static_cast<int>(msg.wParam);
      break;
    }
    // The screen position is read afresh because the message's own coordinates are relative to the
    // client area, which moves with the window.
    if (msg.hwnd == hwnd && msg.message == WM_MOUSEMOVE) {
      POINT p;
      GetCursorPos(&p);
      SetWindowPos(hwnd, nullptr, r0.left + p.x - start.x, r0.top + p.y - start.y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      continue;
    }
    if (msg.hwnd == hwnd && (msg.message == WM_LBUTTONUP || msg.message == WM_CAPTURECHANGED)) break;
    // Escape puts the window back where the drag found it, whichever window of the thread the key
    // was meant for.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
      SetWindowPos(hwnd, nullptr, r0.left, r0.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (GetCapture() == hwnd) ReleaseCapture();
  if (IsWindow(hwnd)) SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
  // This loop swallowed the WM_QUIT, so it is posted again for the loop outside to end too.
  if (quit) PostQuitMessage(quit_code);
}

HCURSOR SizingCursor(LRESULT ht) {
  switch (ht) {
    case HTLEFT: case HTRIGHT: return LoadCursorW(nullptr, IDC_SIZEWE);
    case HTTOP: case HTBOTTOM: return LoadCursorW(nullptr, IDC_SIZENS);
    case HTTOPLEFT: case HTBOTTOMRIGHT: return LoadCursorW(nullptr, IDC_SIZENWSE);
    case HTTOPRIGHT: case HTBOTTOMLEFT: return LoadCursorW(nullptr, IDC_SIZENESW);
    default: return LoadCursorW(nullptr, IDC_ARROW);
  }
}

}  // namespace

// Returns true when the message is dealt with here, with the answer in *result; false leaves it to
// the generic default. The answer starts at 0, so a case that returns true without setting it
// answers 0.
bool DefProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  *result = 0;
  switch (msg) {
    case WM_NCHITTEST: {
      RECT r;
      if (!GetWindowRect(hwnd, &r)) return true;
      // The coordinates are signed: a monitor left of or above the primary one gives negative
      // values.
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      *result = PtInRect(&r, p) ? HTCLIENT : HTNOWHERE;
      if (*result == HTCLIENT) {
        if (LRESULT bar = ScrollBarHitTest(hwnd, POINT{p.x - r.left, p.y - r.top})) *result = bar;
      }
      return true;
    }
    case WM_SETCURSOR: {
      // GetParent gives the owner for a popup, so the style is tested first and only a real child
      // asks upwards.
      HWND parent = (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : nullptr;
      if (parent && SendMessageW(parent, WM_SETCURSOR, wp, lp)) {
        *result = TRUE;
        return true;
      }
      // The cast keeps the sign: HTERROR is -2 and arrives as 0xFFFE, which would read as 65534
      // without it.
      LRESULT ht = static_cast<SHORT>(LOWORD(lp));
      if (ht == HTCLIENT) {
        auto rec = Record(hwnd);
        // A class without a cursor leaves the current one alone and answers 0.
        if (rec && rec->cls && rec->cls->cursor) {
          SetCursor(rec->cls->cursor);
          *result = TRUE;
        }
        return true;
      }
      if (ht == HTERROR || ht == HTNOWHERE) return true;
      SetCursor(SizingCursor(ht));
      *result = TRUE;
      return true;
    }
    case WM_MOUSEACTIVATE: {
      HWND parent = (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : nullptr;
      if (parent) {
        *result = SendMessageW(parent, WM_MOUSEACTIVATE, wp, lp);
        // A parent's 0 is no decision, so the child falls back to MA_ACTIVATE.
        if (*result) return true;
      }
      *result = MA_ACTIVATE;
      return true;
    }
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: {
      // Unhandled wheel messages go up to the parent.
      HWND parent = (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : nullptr;
      if (parent) *result = SendMessageW(parent, msg, wp, lp);
      return true;
    }
    case WM_ACTIVATE:
      if (LOWORD(wp) != WA_INACTIVE && !HIWORD(wp)) {
        HWND f = GetFocus();
        // Focus already inside the window stays on the child that has it.
        if (f != hwnd && !(f && IsChild(hwnd, f))) SetFocus(hwnd);
      }
      return true;
    case WM_NCACTIVATE:
      *result = TRUE;
      return true;
    case WM_WINDOWPOSCHANGED: {
      auto* pos = reinterpret_cast<const WINDOWPOS*>(lp);
      if (!pos) return true;
      if (!(pos->flags & SWP_NOSIZE)) {
        WPARAM kind = IsZoomed(hwnd) ? SIZE_MAXIMIZED : IsIconic(hwnd) ? SIZE_MINIMIZED : SIZE_RESTORED;
        RECT c{0, 0, 0, 0};
        GetClientRect(hwnd, &c);
        // WM_SIZE carries the client size, not the window size in WINDOWPOS.
        SendMessageW(hwnd, WM_SIZE, kind, MAKELPARAM(c.right, c.bottom));
      }
      if (!(pos->flags & SWP_NOMOVE)) SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(pos->x, pos->y));
      return true;
    }
    case WM_GETMINMAXINFO:
      return true;
    case WM_NCCALCSIZE: {
      // A captioned window's frame comes off the rectangle: borders all round, the caption on top.
      RECT* r = wp ? (lp ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lp)->rgrc[0] : nullptr) : reinterpret_cast<RECT*>(lp);
      const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
      // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so both must be set; a plain
      // border does not count.
      if (r && (style & WS_CAPTION) == WS_CAPTION && !(style & WS_CHILD)) {
        const int bx = GetSystemMetrics((style & WS_THICKFRAME) ? SM_CXFRAME : SM_CXDLGFRAME);
        const int by = GetSystemMetrics((style & WS_THICKFRAME) ? SM_CYFRAME : SM_CYDLGFRAME);
        r->left += bx;
        r->right -= bx;
        // With a sizing frame of 4 and a caption of 22, a rectangle of 0, 0, 200, 100 becomes 4,
        // 26, 196, 96.
        r->top += by + GetSystemMetrics(SM_CYCAPTION);
        r->bottom -= by;
        // A window smaller than its frame gets an empty client area, not an inverted one.
        if (r->right < r->left) r->right = r->left;
        if (r->bottom < r->top) r->bottom = r->top;
      }
      *result = 0;
      return true;
    }
    case WM_SYSCOMMAND:
      // The low four bits are masked off, as they can carry a hit code: SC_MOVE | HTCAPTION is
      // 0xF012 and becomes 0xF010.
      switch (wp & 0xFFF0) {
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        case SC_CLOSE:
          // Inside a box's, a menu's or a drag's loop the close would take the window down under
          // the code that waits for the loop: those loops end first, and the close comes again.
          if (!CloseAfterModalLoops(hwnd)) SendMessageW(hwnd, WM_CLOSE, 0, 0);
          break;
        case SC_MOVE:
          if (IsTopWindow(hwnd) && !IsZoomed(hwnd)) MoveLoop(hwnd);
          break;
        default: break;
      }
      return true;
    case WM_NCLBUTTONDOWN:
      if (wp == HTCAPTION) SendMessageW(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lp);
      if (wp == HTVSCROLL || wp == HTHSCROLL)
        TrackScrollBar(hwnd, wp == HTVSCROLL ? SB_VERT : SB_HORZ, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      return true;
    case WM_NCLBUTTONDBLCLK:
      // The second of two quick clicks arrives as a double click; it is tracked like a first
      // press, so fast clicking keeps scrolling.
      if (wp == HTVSCROLL || wp == HTHSCROLL) {
        TrackScrollBar(hwnd, wp == HTVSCROLL ? SB_VERT : SB_HORZ, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        return true;
      }
      if (wp == HTCAPTION && (GetWindowLongW(hwnd, GWL_STYLE) & WS_MAXIMIZEBOX))
        SendMessageW(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, lp);
      return true;
    case WM_SYSKEYDOWN:
      // Posted, not sent, so the key's handler returns before the close begins.
      if (wp == VK_F4 && IsTopWindow(hwnd)) PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      return true;
    case WM_ERASEBKGND: {
      auto rec = Record(hwnd);
      HBRUSH brush = rec && rec->cls ? rec->cls->background : nullptr;
      // Answering 0 tells the caller that the background was not erased.
      if (!brush) return true;
      RECT c;
      GetClientRect(hwnd, &c);
      FillRect(reinterpret_cast<HDC>(wp), &c, brush);
      *result = 1;
      return true;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The pair marks the window as painted; without it WM_PAINT would keep coming.
      if (BeginPaint(hwnd, &ps)) EndPaint(hwnd, &ps);
      return true;
    }
    case WM_SETTEXT:
      // The desktop's task bar and window switcher show the title too; the record keeps the text
      // (the generic default below).
      SetNativeTitle(hwnd, reinterpret_cast<LPCWSTR>(lp));
      return false;
    default:
      return false;
  }
}

}  // namespace win::display
