// Pop-up menus: CreatePopupMenu, AppendMenuW, DestroyMenu and TrackPopupMenu. A menu is a list of
// string items and separators; TrackPopupMenu shows it as a topmost tool window of class "#32768"
// that never takes the activation or the focus, drawn in the menu colours and the GUI font, and runs
// a modal loop over the thread's queue that takes the keys and the mouse until an item is chosen or
// the menu is cancelled.
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "win/kernel.h"
#include "win/modal_loop.h"
#include "win/sdl_display.h"

namespace win::display {
namespace {

struct Item {
  UINT flags = 0;
  UINT_PTR id = 0;
  std::u16string text;  // without the mnemonic marks
};

struct MenuData {
  std::vector<Item> items;
};

std::mutex g_mu;
uintptr_t g_next_handle = 0x4D000;  // handles are never reused, so a stale one fails
std::unordered_map<HMENU, std::shared_ptr<MenuData>>& Menus() {
  static auto* m = new std::unordered_map<HMENU, std::shared_ptr<MenuData>>;
  return *m;
}

std::shared_ptr<MenuData> FindMenu(HMENU menu) {
  std::lock_guard<std::mutex> lock(g_mu);
  auto it = Menus().find(menu);
  return it == Menus().end() ? nullptr : it->second;
}

constexpr char16_t kMenuClass[] = u"#32768";
constexpr int kFrame = 1;
constexpr int kPadY = 3;         // above and below an item's text
constexpr int kTextLeft = 22;    // room for the check mark
constexpr int kTextRight = 18;
constexpr int kAccelGap = 24;    // between an item's text and its shortcut
constexpr int kSeparatorHeight = 7;
constexpr int kMinWidth = 80;

// "&Copy" shows "Copy"; "&&" is one ampersand.
std::u16string WithoutMnemonics(const char16_t* text) {
  std::u16string out;
  for (size_t i = 0; text[i]; ++i) {
    if (text[i] == u'&') {
      if (text[i + 1] == u'&') {
        out.push_back(u'&');
        ++i;
      }
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

bool Selectable(const Item& item) { return !(item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)); }

// The state of the menu on screen; the window's user data while it is shown.
struct Tracking {
  std::vector<Item> items;
  std::vector<RECT> rects;  // client coordinates
  int hot = -1;
  int width = 0;
  int height = 0;
};

int TextWidth(HDC dc, const std::u16string& s) {
  SIZE size{0, 0};
  if (!s.empty()) GetTextExtentPoint32W(dc, s.data(), static_cast<int>(s.size()), &size);
  return size.cx;
}

// An item's label and its shortcut (the text after a tab).
void SplitLabel(const std::u16string& text, std::u16string* label, std::u16string* accel) {
  size_t tab = text.find(u'\t');
  *label = text.substr(0, tab);
  *accel = tab == std::u16string::npos ? std::u16string() : text.substr(tab + 1);
}

void Layout(Tracking* t) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  const int item_height = tm.tmHeight + 2 * kPadY;
  int label_width = 0, accel_width = 0;
  for (const Item& item : t->items) {
    if (item.flags & MF_SEPARATOR) continue;
    std::u16string label, accel;
    SplitLabel(item.text, &label, &accel);
    label_width = std::max(label_width, TextWidth(dc, label));
    accel_width = std::max(accel_width, TextWidth(dc, accel));
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  int inner = kTextLeft + label_width + (accel_width ? kAccelGap + accel_width : 0) + kTextRight;
  t->width = std::max(kMinWidth, inner + 2 * kFrame);
  int y = kFrame;
  t->rects.clear();
  for (const Item& item : t->items) {
    int h = (item.flags & MF_SEPARATOR) ? kSeparatorHeight : item_height;
    t->rects.push_back(RECT{kFrame, y, t->width - kFrame, y + h});
    y += h;
  }
  t->height = y + kFrame;
}

int ItemAt(const Tracking& t, POINT p) {
  for (size_t i = 0; i < t.rects.size(); ++i)
    if (PtInRect(&t.rects[i], p)) return static_cast<int>(i);
  return -1;
}

void Paint(HWND hwnd, const Tracking& t) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_MENU));
  FrameRect(dc, &client, GetSysColorBrush(COLOR_3DSHADOW));
  HGDIOBJ old_font = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SetBkMode(dc, TRANSPARENT);
  for (size_t i = 0; i < t.items.size(); ++i) {
    const Item& item = t.items[i];
    RECT r = t.rects[i];
    if (item.flags & MF_SEPARATOR) {
      RECT line{r.left + 4, (r.top + r.bottom) / 2, r.right - 4, (r.top + r.bottom) / 2 + 1};
      FillRect(dc, &line, GetSysColorBrush(COLOR_3DSHADOW));
      continue;
    }
    bool hot = static_cast<int>(i) == t.hot && Selectable(item);
    if (hot) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    COLORREF ink = !Selectable(item) ? GetSysColor(COLOR_GRAYTEXT)
                   : hot             ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                     : GetSysColor(COLOR_MENUTEXT);
    SetTextColor(dc, ink);
    std::u16string label, accel;
    SplitLabel(item.text, &label, &accel);
    int y = r.top + kPadY;
    ExtTextOutW(dc, r.left + kTextLeft, y, ETO_CLIPPED, &r, label.data(), static_cast<UINT>(label.size()), nullptr);
    if (!accel.empty()) {
      int x = r.right - kTextRight - TextWidth(dc, accel);
      ExtTextOutW(dc, x, y, ETO_CLIPPED, &r, accel.data(), static_cast<UINT>(accel.size()), nullptr);
    }
    if (item.flags & MF_CHECKED) {
      // A check mark in the margin, two strokes of the text colour.
      HPEN pen = CreatePen(PS_SOLID, 2, ink);
      HGDIOBJ old_pen = SelectObject(dc, pen);
      int cy = (r.top + r.bottom) / 2;
      MoveToEx(dc, r.left + 6, cy, nullptr);
      LineTo(dc, r.left + 9, cy + 3);
      LineTo(dc, r.left + 15, cy - 4);
      SelectObject(dc, old_pen);
      DeleteObject(pen);
    }
  }
  SelectObject(dc, old_font);
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK MenuProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
      break;
    }
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      if (auto* t = reinterpret_cast<Tracking*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
        Paint(hwnd, *t);
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void RegisterMenuClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_GLOBALCLASS | CS_SAVEBITS;
    wc.lpfnWndProc = MenuProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kMenuClass;
    RegisterClassExW(&wc);
  });
}

void SetHot(HWND hwnd, Tracking* t, int hot) {
  if (hot >= 0 && !Selectable(t->items[static_cast<size_t>(hot)])) hot = -1;
  if (hot == t->hot) return;
  t->hot = hot;
  InvalidateRect(hwnd, nullptr, FALSE);
  UpdateWindow(hwnd);
}

// The next selectable item from `from` in direction `step` (wrapping), or -1 when none is.
int NextSelectable(const Tracking& t, int from, int step) {
  int n = static_cast<int>(t.items.size());
  for (int k = 1; k <= n; ++k) {
    int i = ((from + step * k) % n + n) % n;
    if (Selectable(t.items[static_cast<size_t>(i)])) return i;
  }
  return -1;
}

bool IsKeyMessage(UINT m) { return m >= WM_KEYFIRST && m <= WM_KEYLAST; }
bool IsMouseMessage(UINT m) { return m >= WM_MOUSEFIRST && m <= WM_MOUSELAST; }
bool IsButtonDown(UINT m) {
  return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN || m == WM_LBUTTONDBLCLK ||
         m == WM_RBUTTONDBLCLK || m == WM_MBUTTONDBLCLK;
}

HWND TopLevelOwner(HWND hwnd) {
  while (hwnd && (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) && GetParent(hwnd)) hwnd = GetParent(hwnd);
  return hwnd;
}

thread_local bool t_menu_active = false;

}  // namespace
}  // namespace win::display

using namespace win::display;

extern "C" {

HMENU CreatePopupMenu() {
  std::lock_guard<std::mutex> lock(g_mu);
  HMENU h = reinterpret_cast<HMENU>(g_next_handle);
  g_next_handle += 4;
  Menus()[h] = std::make_shared<MenuData>();
  return h;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR item) {
  std::shared_ptr<MenuData> data = FindMenu(menu);
  if (!data) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (flags & MF_POPUP) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  Item it;
  it.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR);
  it.id = (flags & MF_SEPARATOR) ? 0 : id;
  if (!(flags & MF_SEPARATOR)) {
    if (!item) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    it.text = WithoutMnemonics(item);
  }
  std::lock_guard<std::mutex> lock(g_mu);
  data->items.push_back(std::move(it));
  return TRUE;
}

BOOL DestroyMenu(HMENU menu) {
  std::lock_guard<std::mutex> lock(g_mu);
  if (!Menus().erase(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* ignored) {
  (void)reserved;
  (void)ignored;
  std::shared_ptr<MenuData> data = FindMenu(menu);
  if (!data) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (!IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (t_menu_active) {
    SetLastError(1446);  // ERROR_POPUP_ALREADY_ACTIVE
    return FALSE;
  }
  Tracking t;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    t.items = data->items;
  }
  if (t.items.empty()) return FALSE;
  Layout(&t);

  // Placed by the alignment flags, then kept on the work area (flipped to the other side of the
  // point when it would run off).
  if (flags & TPM_RIGHTALIGN) x -= t.width;
  else if (flags & TPM_CENTERALIGN) x -= t.width / 2;
  if (flags & TPM_BOTTOMALIGN) y -= t.height;
  else if (flags & TPM_VCENTERALIGN) y -= t.height / 2;
  RECT work{0, 0, 0, 0};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  if (work.right > work.left) {
    if (x + t.width > work.right) x = std::max<int>(work.left, x - t.width);
    if (y + t.height > work.bottom) y = std::max<int>(work.top, y - t.height);
    x = std::max<int>(x, work.left);
    y = std::max<int>(y, work.top);
  }

  // A menu opened while the program's windows are being closed from outside is not shown.
  velm::ModalLoop modal;
  if (modal.EndRequested()) return FALSE;
  RegisterMenuClass();
  HWND top_owner = TopLevelOwner(owner);
  HWND wnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kMenuClass, u"", WS_POPUP, x, y,
                             t.width, t.height, top_owner, nullptr, nullptr, &t);
  if (!wnd) return FALSE;
  t_menu_active = true;
  SetWindowPos(wnd, HWND_TOPMOST, x, y, t.width, t.height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  UpdateWindow(wnd);
  SetCapture(wnd);

  int chosen = -1;
  bool quit = false;
  int quit_code = 0;
  MSG msg;
  for (bool done = false; !done;) {
    // The menu closes when its owner goes or something else takes the mouse, and as cancelled when
    // the program's windows are closed from outside (they close once it is gone).
    if (!IsWindow(wnd) || !IsWindow(owner) || GetCapture() != wnd || modal.EndRequested()) break;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!(flags & TPM_NONOTIFY)) SendMessageW(owner, WM_ENTERIDLE, MSGF_MENU, reinterpret_cast<LPARAM>(wnd));
      if (IsWindow(wnd) && !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) WaitMessage();
      continue;
    }
    if (msg.message == WM_QUIT) {
      quit = true;
      quit_code = static_cast<int>(msg.wParam);
      break;
    }
    if (IsKeyMessage(msg.message)) {
      // Keys reach the menu here; the focus stays where it was.
      if (msg.message == WM_SYSKEYDOWN && (msg.wParam == VK_MENU || msg.wParam == VK_F10)) break;
      if (msg.message != WM_KEYDOWN) continue;
      switch (msg.wParam) {
        case VK_ESCAPE:
          done = true;
          break;
        case VK_RETURN:
          if (t.hot >= 0) chosen = t.hot;
          done = true;
          break;
        case VK_DOWN:
          SetHot(wnd, &t, NextSelectable(t, t.hot < 0 ? -1 : t.hot, 1));
          break;
        case VK_UP:
          SetHot(wnd, &t, NextSelectable(t, t.hot < 0 ? 0 : t.hot, -1));
          break;
        case VK_HOME:
          SetHot(wnd, &t, NextSelectable(t, -1, 1));
          break;
        case VK_END:
          SetHot(wnd, &t, NextSelectable(t, 0, -1));
          break;
        default:
          break;
      }
      continue;
    }
    if (IsMouseMessage(msg.message)) {
      if (msg.hwnd != wnd) {
        // Input queued for other windows before the menu took the mouse: a press there cancels.
        if (IsButtonDown(msg.message)) done = true;
        continue;
      }
      POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
      RECT client{0, 0, t.width, t.height};
      bool inside = PtInRect(&client, p);
      int at = inside ? ItemAt(t, p) : -1;
      if (msg.message == WM_MOUSEMOVE) {
        SetHot(wnd, &t, at);
      } else if (IsButtonDown(msg.message)) {
        if (!inside) done = true;
      } else if (msg.message == WM_LBUTTONUP || (msg.message == WM_RBUTTONUP && (flags & TPM_RIGHTBUTTON))) {
        if (at >= 0 && Selectable(t.items[static_cast<size_t>(at)])) {
          chosen = at;
          done = true;
        }
      }
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }

  if (GetCapture() == wnd) ReleaseCapture();
  if (IsWindow(wnd)) DestroyWindow(wnd);
  t_menu_active = false;
  if (quit) PostQuitMessage(quit_code);
  UINT_PTR id = chosen >= 0 ? t.items[static_cast<size_t>(chosen)].id : 0;
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(id);
  if (chosen >= 0 && !(flags & TPM_NONOTIFY) && IsWindow(owner))
    PostMessageW(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
  return TRUE;
}

}  // extern "C"
