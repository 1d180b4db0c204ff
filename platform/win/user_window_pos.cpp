// Showing, placing and stacking windows; enabling, focus and activation. The records hold the truth
// (style bits WS_VISIBLE, WS_MINIMIZE, WS_MAXIMIZE, WS_DISABLED; rectangles); SDL windows follow.
// Windows have no non-client area here but their standard scroll bars, which take strips off the
// right and bottom: the client area starts at the window's top-left corner.
#include <algorithm>

#include "base/platform_thread.h"
#include "base/utf_string_conversions.h"
#include "win/sdl_display.h"
#include "win/user_time.h"
#include "win/x11_window.h"

namespace win::display {
namespace {

using internal::TableLock;

// Focus and activation belong to the thread's input state, as on Windows.
thread_local HWND t_focus = nullptr;
thread_local HWND t_active = nullptr;
// The top-level window the desktop gave the keyboard to last. While it is disabled (the owner of a
// modal dialog) it is not activated; it is once it is enabled again, as a dialog's owner is when
// the dialog ends, since the desktop does not give it the keyboard a second time.
thread_local HWND t_desktop_focus = nullptr;
// The window whose activation the desktop made (its keyboard came to the window) while that
// activation is carried out here: it is not asked of the desktop again. Taken late, behind a window
// the desktop activated since (a new one the person asked for), the request would take the keyboard
// back to the old window, and a window manager honours it as the person's.
thread_local HWND t_activated_by_desktop = nullptr;

DWORD StyleOf(HWND hwnd) {
  std::lock_guard<std::mutex> lock(TableLock());
  auto rec = internal::FindWindowLocked(hwnd);
  return rec ? rec->style : 0;
}

void SetStyleBits(HWND hwnd, DWORD set, DWORD clear) {
  std::lock_guard<std::mutex> lock(TableLock());
  if (auto rec = internal::FindWindowLocked(hwnd)) rec->style = (rec->style & ~clear) | set;
}

bool IsTop(const internal::WindowRecord& r) { return !(r.style & WS_CHILD) && !r.message_only; }

RECT WorkArea() {
  RECT r{0, 0, 1920, 1080};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  return r;
}

HWND Alive(HWND h) { return h && IsWindow(h) ? h : nullptr; }

// Moves the SDL window and the backing store to the record's rectangle.
void ApplyNativePlacement(HWND hwnd) {
  auto rec = Record(hwnd);
  Window* w = rec ? NativeOf(*rec) : nullptr;
  if (!w) return;
  RECT r;
  {
    std::lock_guard<std::mutex> lock(TableLock());
    r = rec->rect;
  }
  {
    gdi::Lock lock;
    w->surface->Resize(r.right - r.left, r.bottom - r.top);
  }
  if (w->sdl && OnDisplayThread()) {
    int x, y, cw, ch;
    SDL_GetWindowPosition(w->sdl, &x, &y);
    SDL_GetWindowSize(w->sdl, &cw, &ch);
    int nw = std::max<int>(1, r.right - r.left), nh = std::max<int>(1, r.bottom - r.top);
    if (x == r.left && y == r.top && cw == nw && ch == nh) return;
    UnmanagedWhileHidden placing(w->sdl);
    if (x != r.left || y != r.top) SDL_SetWindowPosition(w->sdl, r.left, r.top);
    if (cw != nw || ch != nh) {
      // The desktop's minimum is for the user's sizing: a size set here may go below it.
      int mw = 0, mh = 0;
      SDL_GetWindowMinimumSize(w->sdl, &mw, &mh);
      if (mw > nw || mh > nh) SDL_SetWindowMinimumSize(w->sdl, std::min(mw, nw), std::min(mh, nh));
      SDL_SetWindowSize(w->sdl, nw, nh);
    }
  }
}

}  // namespace

HWND ChildAt(HWND top, POINT client) {
  HWND cur = top;
  for (;;) {
    std::vector<HWND> children;
    {
      std::lock_guard<std::mutex> lock(TableLock());
      auto rec = internal::FindWindowLocked(cur);
      if (!rec) return cur;
      children = rec->children;
    }
    HWND next = nullptr;
    for (HWND c : children) {
      std::lock_guard<std::mutex> lock(TableLock());
      auto cr = internal::FindWindowLocked(c);
      if (!cr || !(cr->style & WS_VISIBLE)) continue;
      POINT pt{client.x, client.y};
      if (PtInRect(&cr->rect, pt)) {
        next = c;
        client.x -= cr->rect.left;
        client.y -= cr->rect.top;
        break;
      }
    }
    if (!next) return cur;
    if (StyleOf(next) & WS_DISABLED) return cur;
    cur = next;
  }
}

void AfterCreate(HWND hwnd) {
  auto rec = Record(hwnd);
  if (!rec || rec->message_only) return;
  RECT r, client;
  DWORD style;
  {
    std::lock_guard<std::mutex> lock(TableLock());
    r = rec->rect;
    client = rec->client_rect;
    style = rec->style;
  }
  if (IsTop(*rec)) {
    MINMAXINFO mmi{};
    SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    // The smallest size the user can drag the window to.
    Window* w = IsWindow(hwnd) ? NativeOf(*rec) : nullptr;
    if (w && w->sdl && OnDisplayThread() && mmi.ptMinTrackSize.x > 0 && mmi.ptMinTrackSize.y > 0) {
      // SDL sends the window's size and place again with the new minimum. Left to the window
      // manager, those requests could be carried out after the window's first placement (its
      // centring) and undo it; kept out of its hands while hidden, they take effect at once.
      UnmanagedWhileHidden placing(w->sdl);
      SDL_SetWindowMinimumSize(w->sdl, std::min<int>(mmi.ptMinTrackSize.x, std::max<int>(1, r.right - r.left)),
                               std::min<int>(mmi.ptMinTrackSize.y, std::max<int>(1, r.bottom - r.top)));
    }
  }
  SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(r.left, r.top));
  if (style & WS_VISIBLE) {
    SetStyleBits(hwnd, 0, WS_VISIBLE);
    ShowWindow(hwnd, (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOW);
  }
}

void BeforeDestroyNative(HWND hwnd, HWND owner) {
  // The window is gone: no messages to it. The owner takes the activation.
  if (t_focus == hwnd || (t_focus && !IsWindow(t_focus))) t_focus = nullptr;
  if (t_active == hwnd) {
    t_active = nullptr;
    if (Alive(owner) && IsWindowVisible(owner)) SetActiveWindow(owner);
  }
}

void PlacedByDesktop(HWND hwnd, int x, int y, int w, int h) {
  RECT r;
  if (!GetWindowRect(hwnd, &r)) return;
  // The desktop may carry out any size a client asks for (up to 32767 pixels a side); what lies past
  // the screen is never seen, so a window is no larger than the screen (as the user's sizing is
  // bounded on Windows) and no surface is made for more. The desktop is told the size that stands.
  const int most_w = std::max(1, GetSystemMetrics(SM_CXVIRTUALSCREEN));
  const int most_h = std::max(1, GetSystemMetrics(SM_CYVIRTUALSCREEN));
  const bool bounded = w > most_w || h > most_h;
  w = std::min(w, most_w);
  h = std::min(h, most_h);
  if (bounded) {
    if (auto rec = Record(hwnd))
      if (Window* native = NativeOf(*rec); native && native->sdl && OnDisplayThread()) SDL_SetWindowSize(native->sdl, w, h);
  }
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  if (r.left == x && r.top == y) flags |= SWP_NOMOVE;
  if (r.right - r.left == w && r.bottom - r.top == h) flags |= SWP_NOSIZE;
  if ((flags & (SWP_NOMOVE | SWP_NOSIZE)) == (SWP_NOMOVE | SWP_NOSIZE)) return;
  SetWindowPos(hwnd, nullptr, x, y, w, h, flags);
}

namespace {

// Activates a window the desktop has given the keyboard.
void ActivateAsTheDesktopDid(HWND hwnd) {
  const HWND before = t_activated_by_desktop;
  t_activated_by_desktop = hwnd;
  SetActiveWindow(hwnd);
  t_activated_by_desktop = before;
}

// The box a disabled window's modal run shows: a shown window of the window manager's that it owns,
// the frontmost, and past a disabled one the box over that (a box over a box takes the input).
HWND ModalPopupOf(HWND owner, int depth = 0) {
  if (depth > 16) return nullptr;
  for (HWND h : ZOrder()) {
    auto rec = Record(h);
    if (!rec || h == owner || !IsTop(*rec) || NonFocusKindOf(*rec) != NonFocusKind::kNone) continue;
    HWND its_owner;
    DWORD style;
    {
      std::lock_guard<std::mutex> lock(TableLock());
      its_owner = rec->owner;
      style = rec->style;
    }
    if (its_owner != owner || !(style & WS_VISIBLE) || (style & WS_MINIMIZE)) continue;
    if (!(style & WS_DISABLED)) return h;
    if (HWND inner = ModalPopupOf(h, depth + 1)) return inner;
  }
  return nullptr;
}

}  // namespace

bool BringModalToFront(HWND disabled) {
  const HWND top = Alive(disabled) ? TopLevelOf(disabled) : nullptr;
  if (!top) return false;
  if (const HWND box = ModalPopupOf(top)) {
    if (GetActiveWindow() != box) {
      SetActiveWindow(box);  // raised, and the desktop asked to give it the keyboard
      return true;
    }
    // Active here already: the desktop is asked again.
    auto rec = Record(box);
    if (Window* w = rec ? NativeOf(*rec) : nullptr; w && w->sdl && OnDisplayThread()) SDL_RaiseWindow(w->sdl);
    return true;
  }
  // A dialog of the desktop's (zenity, kdialog) shown for the window, transient for it.
  auto rec = Record(top);
  Window* w = rec ? NativeOf(*rec) : nullptr;
  return w && w->sdl && OnDisplayThread() && ActivateTransientOf(w->sdl, LastInputTime());
}

void ActivateFromDesktop(HWND hwnd, bool active) {
  // A tooltip or menu the desktop focused after all (a window manager that manages it anyway) is
  // not activated: the active window and the focus stay where they are.
  if (IsNonFocusWindow(hwnd)) return;
  if (active) {
    t_desktop_focus = hwnd;
    if (StyleOf(hwnd) & WS_DISABLED) {
      // The owner of a box or dialog that is up (the person clicked it, or went to it with
      // Alt+Tab): the box is what takes the input, so it comes to the front and takes the keyboard.
      BringModalToFront(hwnd);
    } else if (t_active != hwnd) {
      ActivateAsTheDesktopDid(hwnd);
    }
  } else {
    if (t_desktop_focus == hwnd) t_desktop_focus = nullptr;
    if (t_active == hwnd) SetActiveWindow(nullptr);
  }
}

}  // namespace win::display

using namespace win::display;
using win::internal::TableLock;

extern "C" {

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  if (!rect) return FALSE;
  auto rec = Record(hwnd);
  if (!rec) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  RECT r;
  bool child;
  {
    std::lock_guard<std::mutex> lock(TableLock());
    r = rec->rect;
    child = (rec->style & WS_CHILD) && rec->parent;
  }
  if (child) {
    POINT o = ClientOrigin(rec->parent);
    OffsetRect(&r, o.x, o.y);
  }
  *rect = r;
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  if (!rect) return FALSE;
  auto rec = Record(hwnd);
  if (!rec) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(TableLock());
  *rect = rec->client_rect;
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  if (!point || !Record(hwnd)) return FALSE;
  POINT o = ClientOrigin(hwnd);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  if (!point || !Record(hwnd)) return FALSE;
  POINT o = ClientOrigin(hwnd);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  POINT a = from ? ClientOrigin(from) : POINT{0, 0};
  POINT b = to ? ClientOrigin(to) : POINT{0, 0};
  LONG dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL IsWindowVisible(HWND hwnd) {
  std::lock_guard<std::mutex> lock(TableLock());
  auto rec = win::internal::FindWindowLocked(hwnd);
  while (rec) {
    if (!(rec->style & WS_VISIBLE)) return FALSE;
    if (!(rec->style & WS_CHILD) || !rec->parent) return TRUE;
    rec = win::internal::FindWindowLocked(rec->parent);
  }
  return FALSE;
}

BOOL IsIconic(HWND hwnd) { return (StyleOf(hwnd) & WS_MINIMIZE) ? TRUE : FALSE; }
BOOL IsZoomed(HWND hwnd) { return (StyleOf(hwnd) & WS_MAXIMIZE) ? TRUE : FALSE; }

BOOL IsChild(HWND parent, HWND hwnd) {
  std::lock_guard<std::mutex> lock(TableLock());
  auto rec = win::internal::FindWindowLocked(hwnd);
  while (rec && (rec->style & WS_CHILD) && rec->parent) {
    if (rec->parent == parent) return TRUE;
    rec = win::internal::FindWindowLocked(rec->parent);
  }
  return FALSE;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  auto rec = Record(hwnd);
  if (!rec) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(TableLock());
  switch (cmd) {
    case GW_OWNER: return (rec->style & WS_CHILD) ? nullptr : rec->owner;
    case GW_CHILD: return rec->children.empty() ? nullptr : rec->children.front();
    default: return nullptr;
  }
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  if (!Record(hwnd)) return nullptr;
  if (flags == 1) return GetParent(hwnd);  // GA_PARENT
  return TopLevelOf(hwnd);                 // GA_ROOT, GA_ROOTOWNER (owners not followed)
}

BOOL BringWindowToTop(HWND hwnd) {
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

HWND WindowFromPoint(POINT point) {
  for (HWND h : ZOrder()) {
    auto rec = Record(h);
    if (!rec || !IsWindowVisible(h) || IsIconic(h)) continue;
    RECT r;
    GetWindowRect(h, &r);
    if (!PtInRect(&r, point)) continue;
    Window* w = NativeOf(*rec);
    if (w && w->window_rgn && !w->window_rgn->Contains(point.x - r.left, point.y - r.top)) continue;
    return ChildAt(h, POINT{point.x - r.left, point.y - r.top});
  }
  return nullptr;
}

BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  auto rec = Record(hwnd);
  if (!rec) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (rec->message_only) return TRUE;
  RECT old;
  DWORD style;
  {
    std::lock_guard<std::mutex> lock(TableLock());
    old = rec->rect;
    style = rec->style;
  }
  WINDOWPOS wp{hwnd, insert_after, x, y, std::max(0, cx), std::max(0, cy), flags};
  if (flags & SWP_NOMOVE) {
    wp.x = old.left;
    wp.y = old.top;
  }
  if (flags & SWP_NOSIZE) {
    wp.cx = old.right - old.left;
    wp.cy = old.bottom - old.top;
  }
  if ((flags & SWP_SHOWWINDOW) && (style & WS_VISIBLE)) wp.flags &= ~SWP_SHOWWINDOW;
  if ((flags & SWP_HIDEWINDOW) && !(style & WS_VISIBLE)) wp.flags &= ~SWP_HIDEWINDOW;
  if (!(flags & SWP_NOSENDCHANGING)) SendMessageW(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  if (!IsWindow(hwnd)) return FALSE;
  wp.cx = std::max(0, wp.cx);
  wp.cy = std::max(0, wp.cy);
  bool moved = wp.x != old.left || wp.y != old.top;
  bool sized = wp.cx != old.right - old.left || wp.cy != old.bottom - old.top;
  if (!moved) wp.flags |= SWP_NOMOVE;
  if (!sized) wp.flags |= SWP_NOSIZE;
  {
    std::lock_guard<std::mutex> lock(TableLock());
    rec->rect = RECT{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
    RECT client = win::internal::ClientRectFor(rec->style, wp.cx, wp.cy);
    // A frame change (scroll bars shown or hidden) resizes the client area alone.
    if (client.right != rec->client_rect.right || client.bottom != rec->client_rect.bottom) {
      wp.flags &= ~SWP_NOSIZE;
      sized = true;
    }
    rec->client_rect = client;
    if (wp.flags & SWP_SHOWWINDOW) rec->style |= WS_VISIBLE;
    if (wp.flags & SWP_HIDEWINDOW) rec->style &= ~WS_VISIBLE;
    if (!(wp.flags & SWP_NOZORDER)) {
      if (wp.hwndInsertAfter == HWND_TOPMOST) rec->ex_style |= WS_EX_TOPMOST;
      if (wp.hwndInsertAfter == HWND_NOTOPMOST) rec->ex_style &= ~WS_EX_TOPMOST;
    }
  }
  bool top = IsTop(*rec);
  if (top && (wp.flags & SWP_FRAMECHANGED)) {
    win::internal::DecideDesktopFrame(hwnd);
    if (!IsWindow(hwnd)) return FALSE;
  }
  if (top) {
    ApplyNativePlacement(hwnd);
    Window* w = NativeOf(*rec);
    if (!(wp.flags & SWP_NOZORDER) && wp.hwndInsertAfter != HWND_BOTTOM) {
      RaiseInZOrder(hwnd);
      if (w && w->sdl && OnDisplayThread()) {
        SDL_SetWindowAlwaysOnTop(w->sdl, (rec->ex_style & WS_EX_TOPMOST) ? SDL_TRUE : SDL_FALSE);
      }
    }
    if (wp.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) SyncShown(hwnd);
  }
  if ((wp.flags & SWP_SHOWWINDOW) || ((sized || (wp.flags & SWP_FRAMECHANGED)) && !(wp.flags & SWP_NOREDRAW)))
    InvalidateAll(hwnd);
  if (!top && (moved || sized || (wp.flags & SWP_HIDEWINDOW)) && rec->parent && !(wp.flags & SWP_NOREDRAW))
    InvalidateRect(rec->parent, nullptr, TRUE);  // the parent shows what the child uncovered
  SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  if (!IsWindow(hwnd)) return TRUE;
  if ((wp.flags & SWP_HIDEWINDOW) && top && t_active == hwnd) {
    HWND owner = rec->owner;
    SetActiveWindow(Alive(owner) && IsWindowVisible(owner) ? owner : nullptr);
  } else if (top && !(wp.flags & SWP_NOACTIVATE) && IsWindowVisible(hwnd) && NonFocusKindOf(*rec) == NonFocusKind::kNone &&
             !(StyleOf(hwnd) & WS_DISABLED)) {
    SetActiveWindow(hwnd);
  }
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL ShowWindow(HWND hwnd, int cmd) {
  auto rec = Record(hwnd);
  if (!rec) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  DWORD style = StyleOf(hwnd);
  BOOL was_visible = (style & WS_VISIBLE) ? TRUE : FALSE;
  bool top = IsTop(*rec);
  bool activate = top && NonFocusKindOf(*rec) == NonFocusKind::kNone;
  auto show = [&](bool act) {
    if (!(StyleOf(hwnd) & WS_VISIBLE)) {
      SendMessageW(hwnd, WM_SHOWWINDOW, TRUE, 0);
      if (!IsWindow(hwnd)) return;
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                   SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (act && activate ? 0 : SWP_NOACTIVATE));
    } else if (act && activate) {
      SetActiveWindow(hwnd);
    }
  };
  switch (cmd) {
    case SW_HIDE:
      if (!was_visible) return FALSE;
      SendMessageW(hwnd, WM_SHOWWINDOW, FALSE, 0);
      if (IsWindow(hwnd))
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE: {
      show(false);
      if (!IsWindow(hwnd) || (StyleOf(hwnd) & WS_MINIMIZE)) break;
      SetStyleBits(hwnd, WS_MINIMIZE, 0);
      if (top) {
        Window* w = NativeOf(*rec);
        if (w && w->sdl && OnDisplayThread()) SDL_MinimizeWindow(w->sdl);
        if (t_active == hwnd) SetActiveWindow(nullptr);
      }
      SendMessageW(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
      break;
    }
    case SW_MAXIMIZE: {
      bool minimized = StyleOf(hwnd) & WS_MINIMIZE;
      SetStyleBits(hwnd, 0, WS_MINIMIZE);
      if (!(StyleOf(hwnd) & WS_MAXIMIZE)) {
        Window* w = NativeOf(*rec);
        RECT r;
        GetWindowRect(hwnd, &r);
        if (w) w->restore_rect = r;
        SetStyleBits(hwnd, WS_MAXIMIZE, 0);
        RECT wa = WorkArea();
        MINMAXINFO mmi{};
        mmi.ptMaxSize = POINT{wa.right - wa.left, wa.bottom - wa.top};
        mmi.ptMaxPosition = POINT{wa.left, wa.top};
        mmi.ptMaxTrackSize = mmi.ptMaxSize;
        SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        SetWindowPos(hwnd, nullptr, mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxSize.x, mmi.ptMaxSize.y,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
      } else if (minimized && top) {
        Window* w = NativeOf(*rec);
        if (w && w->sdl && OnDisplayThread()) SDL_RestoreWindow(w->sdl);
      }
      show(true);
      if (IsWindow(hwnd) && top) SyncShown(hwnd);
      break;
    }
    case SW_RESTORE: {
      DWORD s = StyleOf(hwnd);
      if (s & WS_MINIMIZE) {
        SetStyleBits(hwnd, 0, WS_MINIMIZE);
        Window* w = NativeOf(*rec);
        if (w && w->sdl && OnDisplayThread()) SDL_RestoreWindow(w->sdl);
        show(true);
        RECT c;
        GetClientRect(hwnd, &c);
        SendMessageW(hwnd, WM_SIZE, (s & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
        if (IsWindow(hwnd)) {
          if (top) SyncShown(hwnd);
          InvalidateAll(hwnd);
        }
      } else if (s & WS_MAXIMIZE) {
        SetStyleBits(hwnd, 0, WS_MAXIMIZE);
        Window* w = NativeOf(*rec);
        RECT r = w ? w->restore_rect : RECT{0, 0, 0, 0};
        if (w && r.right > r.left)
          SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                       SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        show(true);
      } else {
        show(true);
      }
      break;
    }
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
      show(false);
      break;
    default:  // SW_SHOW, SW_SHOWNORMAL, SW_SHOWDEFAULT
      if ((cmd == SW_SHOWNORMAL || cmd == SW_SHOWDEFAULT) && (StyleOf(hwnd) & (WS_MINIMIZE | WS_MAXIMIZE)))
        return ShowWindow(hwnd, SW_RESTORE), was_visible;
      show(true);
      break;
  }
  return was_visible;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  auto rec = Record(hwnd);
  if (!rec) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  BOOL was_disabled = (StyleOf(hwnd) & WS_DISABLED) ? TRUE : FALSE;
  if (!!enable == !was_disabled) return was_disabled;
  SetStyleBits(hwnd, enable ? 0 : WS_DISABLED, enable ? WS_DISABLED : 0);
  if (!enable) {
    if (t_focus && (t_focus == hwnd || IsChild(hwnd, t_focus))) SetFocus(nullptr);
    if (GetCapture() == hwnd) ReleaseCapture();
  }
  SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  if (enable && hwnd == t_desktop_focus && IsWindow(hwnd) && GetActiveWindow() != hwnd && IsWindowVisible(hwnd))
    ActivateAsTheDesktopDid(hwnd);
  return was_disabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  if (!Record(hwnd)) return FALSE;
  return (StyleOf(hwnd) & WS_DISABLED) ? FALSE : TRUE;
}

HWND GetFocus() {
  t_focus = Alive(t_focus);
  return t_focus;
}

HWND GetActiveWindow() {
  t_active = Alive(t_active);
  return t_active;
}

HWND SetFocus(HWND hwnd) {
  HWND old = GetFocus();
  if (hwnd) {
    auto rec = Record(hwnd);
    if (!rec) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    if (rec->thread_id != base::PlatformThread::CurrentId() || (StyleOf(hwnd) & WS_DISABLED)) return nullptr;
    if (old == hwnd) return old;
    HWND top = TopLevelOf(hwnd);
    if (IsNonFocusWindow(top)) return nullptr;  // tooltips and menus never hold the focus
    if (top != GetActiveWindow()) {
      SetActiveWindow(top);
      if (GetFocus() == hwnd) return old;
      old = GetFocus();
    }
  } else if (!old) {
    return nullptr;
  }
  t_focus = hwnd;
  if (old) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd && IsWindow(hwnd) && t_focus == hwnd) SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND SetActiveWindow(HWND hwnd) {
  HWND old = GetActiveWindow();
  if (hwnd) {
    auto rec = Record(hwnd);
    if (!rec) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    hwnd = TopLevelOf(hwnd);
    if (rec->message_only || IsNonFocusWindow(hwnd)) return old;
  }
  if (old == hwnd) return old;
  t_active = hwnd;
  if (old) {
    SendMessageW(old, WM_NCACTIVATE, FALSE, 0);
    SendMessageW(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old)), reinterpret_cast<LPARAM>(hwnd));
    if (!hwnd) SendMessageW(old, WM_ACTIVATEAPP, FALSE, 0);
  }
  if (t_active != hwnd) return old;  // a handler moved the activation on
  if (hwnd) {
    if (!old) SendMessageW(hwnd, WM_ACTIVATEAPP, TRUE, 0);
    SendMessageW(hwnd, WM_NCACTIVATE, TRUE, 0);
    SendMessageW(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, IsIconic(hwnd)), reinterpret_cast<LPARAM>(old));
    RaiseInZOrder(hwnd);
    auto rec = Record(hwnd);
    Window* w = rec ? NativeOf(*rec) : nullptr;
    if (w && w->sdl && OnDisplayThread() && (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN) && hwnd != t_activated_by_desktop)
      SDL_RaiseWindow(w->sdl);
  } else if (GetFocus()) {
    SetFocus(nullptr);
  }
  return old;
}

BOOL SetForegroundWindow(HWND hwnd) {
  if (!Record(hwnd)) return FALSE;
  SetActiveWindow(hwnd);
  return TRUE;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

}  // extern "C"
