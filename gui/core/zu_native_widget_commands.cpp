// NativeWidget: the window commands, the "NativeClose" veto, closing, the modal loop, the maximise
// box's system command, and the shadow companion that follows the window.
#include <cstring>

#include "base/file_name_conversions.h"
#include "base/logging.h"
#include "base/message_loop.h"
#include "gui/core/zu_list_interfaces.h"
#include "gui/core/zu_native_widget.h"
#include "gui/core/zu_theme_widget.h"
#include "gui/draw/skin_image.h"
#include "gui/draw/zu_gui_services.h"
#include "gui/draw/zu_style_sheet.h"
#include "win/modal_loop.h"

namespace {

// A package name without any folder part: the package must lie beside the executable.
bool IsBareFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

}  // namespace

// ---- Commands and events ----

void NativeWidget::BindEvent(std::u16string name, ZuGuiEventHandler* handler) {
  ZuWidget::BindEvent(name, handler);
  if (!handler) return;
  if (name == u"NativeClose" || name == u"AllEvent") native_close_handlers_.AddHandler(handler);
}

void NativeWidget::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuWidget::ExecCommand(name, args);
  if (name == u"Resize") {
    ExecResize(args);
  } else if (name == u"Move") {
    ExecMove(args);
  } else if (name == u"Minimize") {
    Minimize();
  } else if (name == u"ExitMainLoop") {
    ExecExitMainLoop();
  } else if (name == u"ReloadSkin") {
    ExecReloadSkin(args);
  }
}

void NativeWidget::ExecResize(ZuGuiArgs* args) {
  if (!args || !hwnd) return;
  int32_t n[4];
  ParseFourInts(args->GetChildString("Rect"), n);
  const int w = n[2], h = n[3];
  const std::string direction = args->GetChildString("Direction");
  RECT cur;
  if (!GetWindowRect(hwnd, &cur)) return;
  const int X = cur.left, Y = cur.top, W = cur.right - cur.left, H = cur.bottom - cur.top;
  int left, top;
  if (direction == "center") {
    left = X + W / 2 - w / 2;
    top = Y + H / 2 - h / 2;
  } else if (direction == "left") {
    left = X + W - w;
    top = Y;
  } else if (direction == "up") {
    left = X;
    top = Y + H - h;
  } else if (direction == "down" || direction == "right") {
    left = X;
    top = Y;
  } else {
    return;
  }
  MoveWindowTo(ZuRect().SetXYWH(left, top, w, h));
}

void NativeWidget::ExecMove(ZuGuiArgs* args) {
  if (!args || !hwnd) return;
  int32_t n[4];
  ParseFourInts(args->GetChildString("Size"), n);
  const int a = n[0], b = n[1];
  const std::string direction = args->GetChildString("Direction");
  RECT cur;
  if (!GetWindowRect(hwnd, &cur)) return;
  const int W = cur.right - cur.left, H = cur.bottom - cur.top;
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  int left, top;
  if (direction == "left_top") {
    left = a;
    top = b;
  } else if (direction == "right_top") {
    left = sw - a;
    top = b;
  } else if (direction == "left_bottom") {
    left = a;
    top = sh - b;
  } else if (direction == "right_bottom") {
    left = sw - a;
    top = sh - b;
  } else {
    return;
  }
  MoveWindowTo(ZuRect().SetXYWH(left, top, W, H));
}

void NativeWidget::MoveWindowTo(const ZuRect& r) {
  if (!hwnd) return;
  // A smaller size becomes the layout size, and with it the smallest size the user can drag to.
  if (r.Width() < layout_size_.Width() || r.Height() < layout_size_.Height())
    layout_size_ = ZuRect(0, 0, r.Width(), r.Height());
  MoveWindow(hwnd, r.left, r.top, r.Width(), r.Height(), TRUE);
}

void NativeWidget::ExecExitMainLoop() {
  const UINT park = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW;
  ZuThemeWidget* shadow = GetShadowWindow();
  if (shadow && shadow->GetHwnd()) SetWindowPos(shadow->GetHwnd(), nullptr, -10000, -10000, 0, 0, park);
  if (hwnd) SetWindowPos(hwnd, nullptr, -10000, -10000, 0, 0, park);
  if (shadow) shadow->Hide();
  if (base::MessageLoop* loop = GetUiLoopHolder()->GetUiLoop()) loop->Quit();
  Hide();
  CloseShadowWindow();
  Close();
  PostQuitMessage(0);
}

void NativeWidget::ExecReloadSkin(ZuGuiArgs* args) {
  if (!args) return;
  const std::string file_name = args->GetChildString("file_name");
  // Only a package beside the executable: a path in the name would let a command load any file.
  if (!IsBareFileName(file_name)) return;
  std::string folder;  // the folder's own bytes (a name that is not UTF-8 stays itself)
  if (!base::WideToFileName(GetModuleDirectoryW(), &folder)) return;
  const std::string path = folder + file_name;
  GetPackageReader()->Reopen(path.c_str());
  GetSkinImageCache()->ReloadAll();
  if (ZuGuiArgs* list = args->GetChild("css_list")) {
    const std::string package = GetSkinDirectory() + "res.dat";
    for (int i = 0; i < list->ItemCount(); ++i) {
      ZuGuiArgs* item = list->ItemAt(i);
      if (!item) continue;
      size_t length = 0;
      std::unique_ptr<uint8_t[]> data(
          GetPackageReader()->ReadEntry(package.c_str(), item->GetChildString("Value").c_str(), &length));
      if (!data || length == 0) continue;
      std::string text(reinterpret_cast<const char*>(data.get()), length);
      GetStyleSheet()->Reparse(text.c_str());
    }
  }
  Invalidate();
}

// ---- Closing and the modal loop ----

void NativeWidget::Close() {
  closing_ = true;
  if (hwnd) PostMessageW(hwnd, WM_CLOSE, 0, 0);
}

LRESULT NativeWidget::OnClose(UINT, WPARAM, LPARAM, BOOL&) {
  const std::string id = WideToNarrow(element_id, 0);
  ZuGuiArgs args{std::string(id)};
  args.SetChildString("ElementId", id);
  args.SetChildString("EventName", "NativeClose");
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  native_close_handlers_.Fire(this, &args);
  if (!self.get()) return 1;
  if (args.GetChildString("Value") == "false") {
    if (IsMinimized()) Restore();
    return 1;
  }
  CloseShadowWindow();
  return 0;
}

void NativeWidget::RunModal() {
  HWND self = hwnd;
  if (!self) return;
  velm::ModalLoop modal;
  const HWND owner = GetWindow(self, GW_OWNER);
  // The owner chain takes no input while the box runs (a window disabled already stays so after it).
  std::vector<HWND> disabled;
  for (HWND o = owner; o && disabled.size() < 64; o = ::GetParent(o)) {
    if (!IsWindowEnabled(o)) continue;
    EnableWindow(o, FALSE);
    disabled.push_back(o);
  }
  bool released = false;
  // The owners come back on every way out of the loop, before the box goes: its owner then takes
  // the activation it hands on.
  auto release_owners = [&] {
    if (released) return;
    released = true;
    for (HWND o : disabled)
      if (IsWindow(o)) EnableWindow(o, TRUE);
  };
  // An owned box stays above its owner, as the desktop keeps a window transient for another, and
  // not above every other program: the person may go to another program meanwhile. A box without
  // an owner stands above all.
  SetWindowPos(self, owner ? HWND_NOTOPMOST : HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
  // Until the box takes its close from the queue, or its window is gone (a close sent to it
  // straight, Alt+F4); a close from outside (the desktop ending the program, the window manager's
  // close) ends the loop first and closes the box as its close button does. The widget may be gone
  // by then: only locals are used.
  bool closing = false, quit = false;
  int quit_code = 0;
  MSG msg;
  while (!closing && !modal.EndRequested()) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      // The thread's loop is asked to quit: the quit is that loop's, put back for it.
      quit = got == 0;
      quit_code = static_cast<int>(msg.wParam);
      break;
    }
    if (msg.message == WM_CLOSE && msg.hwnd == self) {
      closing = true;
      release_owners();
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    if (!IsWindow(self)) break;
  }
  release_owners();
  if (!closing && IsWindow(self)) SendMessageW(self, WM_CLOSE, 0, 0);
  if (owner && IsWindow(owner)) SetFocus(owner);
  if (quit) PostQuitMessage(quit_code);
}

// ---- System commands and window moves ----

LRESULT NativeWidget::OnSysCommand(UINT, WPARAM wp, LPARAM, BOOL&) {
  if (wp == SC_MAXIMIZE) {
    if (auto* box = dynamic_cast<ZuCheckBoxInterface*>(GetMaximizeBox()))
      if (!box->IsChecked()) box->SetCheckNoNotify(true);
  }
  const WPARAM cmd = wp & 0xFFF0;
  if (cmd == SC_MINIMIZE || cmd == SC_MAXIMIZE)
    if (ZuThemeWidget* shadow = GetShadowWindow()) ShowWindow(shadow->GetHwnd(), SW_HIDE);
  return 0;
}

LRESULT NativeWidget::OnShowWindow(UINT, WPARAM wp, LPARAM, BOOL&) {
  if (!wp) {
    if (ZuThemeWidget* shadow = GetShadowWindow()) ShowWindow(shadow->GetHwnd(), SW_HIDE);
    return 0;
  }
  // The first paint follows: its client-sized buffer is made now, so that its fresh memory is readied
  // while the desktop maps the window.
  RECT client{0, 0, 0, 0};
  if (hwnd && GetClientRect(hwnd, &client) && client.right > 0 && client.bottom > 0)
    PreparePaintBuffer(nullptr, client.right, client.bottom, ZuRect());
  return 0;
}

LRESULT NativeWidget::OnSizing(UINT, WPARAM wp, LPARAM lp, BOOL&) {
  ZuThemeWidget* shadow = GetShadowWindow();
  auto* rect = reinterpret_cast<RECT*>(lp);
  if (!shadow || !rect || wp < 1 || wp > 8 || IsMinimized()) return 0;
  PositionShadow(ShadowRectAround(*rect), true);
  return 0;
}

LRESULT NativeWidget::OnMove(UINT, WPARAM, LPARAM, BOOL&) {
  ZuThemeWidget* shadow = GetShadowWindow();
  if (!shadow || !hwnd) return 0;
  if (IsMinimized()) {
    ShowWindow(shadow->GetHwnd(), SW_HIDE);
    return 0;
  }
  RECT r;
  GetWindowRect(hwnd, &r);
  const bool button_down = (GetKeyState(VK_LBUTTON) & 0x8000) || (GetAsyncKeyState(VK_LBUTTON) & 0x8000);
  if (button_down) {
    if (shadow->IsMinimized())
      PlaceShadowWindowLater();
    else
      PositionShadow(ShadowRectAround(r), true);
    return 0;
  }
  if (r.left > -10000 && r.top > -10000 && r.right - r.left != 0 &&
      (r.left != last_shadow_pos_.x || r.top != last_shadow_pos_.y)) {
    PlaceShadowWindowLater();
    last_shadow_pos_ = POINT{r.left, r.top};
  }
  return 0;
}

// ---- The shadow ----

ZuThemeWidget* NativeWidget::GetShadowWindow() const { return static_cast<ZuThemeWidget*>(shadow_window_.get()); }

ZuRect NativeWidget::ShadowRectAround(const RECT& r) const {
  ZuRect out(r.left, r.top, r.right, r.bottom);
  out.DeflateByPadding(shadow_margins_);
  return out;
}

void NativeWidget::ExtendFrameIntoClientArea() {
  if (default_shadow_type_) {
    if (HMODULE dwm = LoadLibraryW(u"dwmapi.dll")) {
      dwm_extend_ = reinterpret_cast<void*>(GetProcAddress(dwm, "DwmExtendFrameIntoClientArea"));
      if (dwm_extend_) {
        struct Margins {
          int left, right, top, bottom;
        } margins{20, 20, 20, 20};
        using Extend = HRESULT (*)(HWND, const Margins*);
        reinterpret_cast<Extend>(dwm_extend_)(hwnd, &margins);
        return;
      }
    }
  }
  CreateShadowWindow();
}

void NativeWidget::CreateShadowWindow() {
  if (GetShadowWindow() || !hwnd) return;
  RECT r;
  GetWindowRect(hwnd, &r);
  const ZuRect s = ShadowRectAround(r);
  ZuThemeWidget* shadow = ZuThemeWidget::Create(nullptr, s.left, s.top, s.Width(), s.Height(), u"", this);
  if (!shadow) return;
  shadow_window_ = shadow->GetWeakPtr();
  ShowWindow(shadow->GetHwnd(), SW_HIDE);
}

void NativeWidget::PositionShadow(const ZuRect& s, bool show_if_hidden) {
  ZuThemeWidget* shadow = GetShadowWindow();
  if (!shadow || !hwnd) return;
  HWND sh = shadow->GetHwnd();
  if (show_if_hidden && !IsWindowVisible(sh)) ShowWindow(sh, SW_SHOWNOACTIVATE);
  SetWindowPos(sh, hwnd, s.left, s.top, s.Width(), s.Height(), SWP_NOACTIVATE | SWP_DEFERERASE | SWP_ASYNCWINDOWPOS);
  InvalidateRect(sh, nullptr, FALSE);
}

void NativeWidget::PlaceShadowWindow() {
  ZuThemeWidget* shadow = GetShadowWindow();
  if (!shadow || !hwnd || IsMinimized()) return;
  RECT r;
  GetWindowRect(hwnd, &r);
  PositionShadow(ShadowRectAround(r), true);
  SetForegroundWindow(hwnd);
}

void NativeWidget::PlaceShadowWindowLater() {
  base::MessageLoop* loop = GetUiLoopHolder()->GetUiLoop();
  if (!loop) return;
  // Cancelled with the window: the weak handle reads null once the widget is gone.
  base::WeakPtr<NativeWidget> self = shadow_weak_.GetWeakPtr();
  loop->PostDelayedTask(
      FROM_HERE,
      [self] {
        if (NativeWidget* w = self.get()) w->PlaceShadowWindow();
      },
      int64_t{300});
}

void NativeWidget::CloseShadowWindow() {
  ZuThemeWidget* shadow = GetShadowWindow();
  shadow_window_.reset();
  if (shadow) shadow->Close();
}

void NativeWidget::UpdateLayered() {}
