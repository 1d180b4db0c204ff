/*
 * Puts a widget tree inside a real window so that tests can send it input and read its pixels
 * back. Window messages enter HostProc, which finds the host through the window's user data and
 * hands them to HandleMessage; there painting goes through an off-screen DC, and input goes to
 * RouteMessage with DefWindowProcW as the fallback. Repaint requests from the tree take the
 * opposite way: they are logged, then invalidate the window, and show at the next paint. The skin
 * builders at the end work without a host and make images from a pixel function.
 */
#include "gui/support/widget_test_host.h"

#include "gui/core/zu_ui_context.h"
#include "win/gdi_internal.h"

namespace velm::testing {

namespace {

constexpr char16_t kClassName[] = u"VelmWidgetTestHost";

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The pointer is null while CreateWindowExW still runs and again once the destructor has cleared
  // it; messages in those spans get default handling.
  auto* host = reinterpret_cast<WidgetTestHost*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (host) return host->HandleMessage(msg, wp, lp);
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void RegisterHostClass() {
  // Set from the result of the registration, so a failed attempt is tried again by the next host.
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // Without this style Windows sends no WM_LBUTTONDBLCLK, which HandleMessage routes to the tree.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = HostProc;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kClassName;
  registered = RegisterClassExW(&wc) != 0;
}

}  // namespace

ScopedUiLoop::ScopedUiLoop() : loop_(std::make_unique<base::MessageLoopForUI>()) {
  // The loop registered before is kept, so nested scopes put each other's loop back in reverse
  // order.
  previous_ = GetUiLoopHolder()->Get();
  GetUiLoopHolder()->Set(loop_.get());
}

ScopedUiLoop::~ScopedUiLoop() {
  // The holder is turned away from the loop before the loop is destroyed, so it is not left with a
  // dangling pointer.
  GetUiLoopHolder()->Set(previous_);
  loop_.reset();
}

// The window object of the host: commands and handlers reach elements found from the root.
class WidgetTestHost::Window : public ZuWidgetWindow {
 public:
  explicit Window(WidgetTestHost* host) : host_(host) {}
  HWND GetHWND() override { return host_->window(); }
  void Close(int) override {}
  void Spare1(int) override {}
  void Spare4(int, int, int, int) override {}
  void ExecCmd(const WCHAR* layer_id, const WCHAR* element_id, const WCHAR* command, ZuGuiArgs* args) override {
    // An element that is not found makes the command a no-op, and a null command is passed on as
    // an empty string.
    if (ZuWidget* w = Find(layer_id, element_id)) w->ExecCommand(command ? command : u"", args);
  }
  void AddEventHandler(const WCHAR* layer_id, const WCHAR* element_id, const WCHAR* event,
                       ZuGuiEventHandler* handler) override {
    if (ZuWidget* w = Find(layer_id, element_id)) w->BindEvent(event ? event : u"", handler);
  }
  // Takes ownership of the task and runs it at once on the caller's stack, so its effects are
  // there when PostTask returns, without pumping.
  void PostTask(ZuGuiTask* task) override {
    if (!task) return;
    ZuGuiArgs args;
    task->Run(&args);
    delete task;
  }
  bool IsUiThread() override { return ::IsUiThread(); }
  int ShowMessageBox(int) override { return 0; }

 private:
  ZuWidget* Find(const WCHAR* layer_id, const WCHAR* element_id) {
    std::u16string id = element_id ? element_id : u"";
    // With a layer id the element is looked up below that layer alone; a missing layer gives null
    // and does not fall back to the whole tree.
    if (layer_id) {
      ZuWidget* layer = host_->FindElementExceptPopups(layer_id);
      return layer ? layer->FindElement(id) : nullptr;
    }
    return host_->FindElement(id);
  }
  WidgetTestHost* host_;
};

WidgetTestHost::WidgetTestHost(int width, int height, int x, int y)
    : ZuWidget(nullptr), width_(width), height_(height), window_object_(std::make_unique<Window>(this)) {
  RegisterHostClass();
  // A WS_POPUP window without border styles has no frame, so its client area is the full width by
  // height and client points match tree points.
  window_ = CreateWindowExW(0, kClassName, u"widget test", WS_POPUP, x, y, width, height, nullptr, nullptr, nullptr,
                            nullptr);
  SetHwnd(window_);
  // Stored before the window is shown, so the messages that showing brings already reach
  // HandleMessage.
  if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetBoundsRect(ZuRect(0, 0, width, height));
  if (window_) ShowWindow(window_, SW_SHOW);
}

WidgetTestHost::~WidgetTestHost() {
  // The tree goes first (while the window still answers), then the window.
  DeleteChildren();
  if (window_) {
    // Cleared first, so that the messages DestroyWindow sends do not call into a host that is
    // being destroyed.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  PumpUntilIdle();
}

void WidgetTestHost::PaintNow() {
  // UpdateWindow sends WM_PAINT directly, and does so when some area is invalid; with nothing
  // invalid paint_count_ stays as it is.
  if (window_) UpdateWindow(window_);
  PumpUntilIdle();
}

void WidgetTestHost::RepaintAll() {
  if (window_) InvalidateRect(window_, nullptr, FALSE);
  PaintNow();
}

std::vector<uint32_t> WidgetTestHost::Pixels() {
  int w = 0, h = 0;
  return ReadPixels(window_, &w, &h);
}

uint32_t WidgetTestHost::PixelAt(int x, int y) {
  int w = 0, h = 0;
  std::vector<uint32_t> px = ReadPixels(window_, &w, &h);
  // The answer for a point outside cannot be mistaken for a pixel, whose top byte is masked to
  // zero: white reads 0x00FFFFFF. If w and h stay 0, each point counts as outside.
  if (x < 0 || y < 0 || x >= w || y >= h) return 0xFFFFFFFFu;
  return px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] & 0x00FFFFFFu;
}

bool WidgetTestHost::SavePng(const std::string& path) { return velm::testing::SavePng(window_, path); }

std::vector<ZuRect> WidgetTestHost::TakeInvalidations() {
  std::vector<ZuRect> out;
  out.swap(invalidations_);
  return out;
}

ZuRect WidgetTestHost::GetScreenRect() {
  RECT rc{};
  GetWindowRect(window_, &rc);
  return ZuRect::FromRECT(rc);
}

ZuPoint WidgetTestHost::ClientToScreen(int x, int y) {
  POINT pt{x, y};
  ::ClientToScreen(window_, &pt);
  return ZuPoint(pt.x, pt.y);
}

ZuPoint WidgetTestHost::GetCursorClientPos() {
  POINT pt{};
  GetCursorPos(&pt);
  ScreenToClient(window_, &pt);
  return ZuPoint(pt.x, pt.y);
}

bool WidgetTestHost::HasCapture() { return GetCapture() == window_; }
void WidgetTestHost::CaptureMouse() { SetCapture(window_); }
void WidgetTestHost::ReleaseMouse() { ReleaseCapture(); }
bool WidgetTestHost::IsShownOnScreen(ZuWidget*) { return IsWindowVisible(window_) != FALSE; }

void WidgetTestHost::InvalidateChildRect(ZuWidget* child, const ZuRect& rect) {
  // While the layer has a cache parent, a request from another child is dropped before the log, so
  // TakeInvalidations does not report it either.
  if (layer && layer->cache_parent && child != layer) return;
  invalidations_.push_back(rect);
  RECT rc = rect.ToRECT();
  InvalidateRect(window_, &rc, FALSE);
}

ZuWidgetWindow* WidgetTestHost::GetWidgetWindow() { return window_object_.get(); }

LRESULT WidgetTestHost::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window_, &ps);
      // The buffer is made at the first paint and again when WM_SIZE has changed the size.
      if (memory_.GetWidth() != width_ || memory_.GetHeight() != height_) memory_.Create(dc, width_, height_);
      ZuRect dirty = ZuRect::FromRECT(ps.rcPaint);
      HDC mem = memory_.GetDC();
      // Clears what the last paint left, so an area no widget draws comes out black.
      PatBlt(mem, dirty.left, dirty.top, dirty.Width(), dirty.Height(), BLACKNESS);
      DoPaint(mem, dirty);
      BitBlt(dc, dirty.left, dirty.top, dirty.Width(), dirty.Height(), mem, dirty.left, dirty.top, SRCCOPY);
      EndPaint(window_, &ps);
      ++paint_count_;
      return 0;
    }
    case WM_SIZE:
      width_ = LOWORD(lp);
      height_ = HIWORD(lp);
      break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONUP: {
      ZuPoint p = ZuPoint::FromLParam(lp);
      // Noted before routing, so it names the widget under the pointer before any handler changes
      // the tree.
      last_target_ = FindTargetAtPoint(p.x, p.y);
      break;
    }
    default:
      break;
  }
  ZuHandledFlag handled = FALSE;
  switch (msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_MOUSELEAVE:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_RBUTTONDOWN:
    case WM_NCACTIVATE:
    case WM_INPUTLANGCHANGE:
    case WM_IME_SETCONTEXT:
    case WM_IME_NOTIFY:
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_ENDCOMPOSITION:
      // Messages outside this list go to DefWindowProcW without reaching the tree.
      RouteMessage(window_, msg, wp, lp, &handled);
      if (handled) return 0;
      break;
    default:
      break;
  }
  return DefWindowProcW(window_, msg, wp, lp);
}

}  // namespace velm::testing

namespace velm::testing {

SkinImage* NewPixelSkin(int width, int height, const std::function<uint32_t(int x, int y)>& pixel) {
  uint32_t* px = nullptr;
  HBITMAP bitmap = gdi::NewTopDownDib(width, height, &px);
  // Rows run top first: in an image 4 wide, pixel (2, 1) is word 1 * 4 + 2 = 6. Without pixel
  // memory the loop is skipped and the image still carries its size.
  for (int y = 0; px && y < height; ++y)
    for (int x = 0; x < width; ++x) px[y * width + x] = pixel(x, y);
  auto* image = new SkinImage();
  image->bitmap = bitmap;
  image->width = width;
  image->height = height;
  return image;
}

SkinImage* CachedPixelSkin(const std::u16string& name, int width, int height,
                           const std::function<uint32_t(int x, int y)>& pixel) {
  // A hit ignores the size and the pixel function, so a different picture needs a different name.
  if (SkinImage* found = GetSkinImageCache()->Find(name)) return found;
  SkinImage* image = NewPixelSkin(width, height, pixel);
  GetSkinImageCache()->Insert(name, image);
  return image;
}

}  // namespace velm::testing
