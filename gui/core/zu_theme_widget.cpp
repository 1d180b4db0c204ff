/*
 * Creates and paints a layered popup that shows a shadow image for another window, its owner.
 * Create makes the window, links the owner, shows the popup and asks for a repaint; WM_PAINT then
 * comes through OnMessage to OnPaint, which either just validates, hides the popup along with its
 * owner, or goes on to UpdateLayered. That method composes the image in a memory DC and hands it
 * to the desktop. The owner is held by a weak pointer, so the handlers that use it check for null.
 * Once a layered update fails, composing_ stays false and later paints only validate.
 */
#include "gui/core/zu_theme_widget.h"

#include "base/logging.h"
#include "gui/draw/skin_image.h"

ZuThemeWidget::ZuThemeWidget() = default;
ZuThemeWidget::~ZuThemeWidget() = default;

ZuThemeWidget* ZuThemeWidget::Create(HWND owner, int x, int y, int width, int height, const std::u16string& title,
                                     NativeWidget* owner_widget) {
  auto* w = new ZuThemeWidget();
  HWND h = w->CreateNativeWindow(owner, title, WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                 WS_EX_LAYERED | WS_EX_TOOLWINDOW, x, y, width, height, nullptr);
  // WM_CREATE is sent before window creation returns, so OnCreate runs without an owner. The link
  // is set before the window is shown, so that the first paint finds it.
  w->SetOwnerWindow(owner_widget);
  if (!h) {
    // Without a window nothing deletes the widget later.
    delete w;
    return nullptr;
  }
  SetWindowPos(h, nullptr, x, y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  SetForegroundWindow(h);
  InvalidateRect(h, nullptr, FALSE);
  return w;
}

void ZuThemeWidget::SetOwnerWindow(NativeWidget* owner) {
  // Only a NativeWidget is ever stored here, which is what makes the downcast in GetOwnerWindow
  // valid.
  owner_ = owner ? owner->GetWeakPtr() : base::WeakPtr<ZuWidget>();
}

int ZuThemeWidget::OnMessage(HWND, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* result) {
  BOOL handled = TRUE;
  LRESULT r = 0;
  switch (msg) {
    case WM_CREATE: r = OnCreate(msg, wp, lp, handled); break;
    case WM_PAINT: r = OnPaint(msg, wp, lp, handled); break;
    case WM_MOUSEACTIVATE: r = OnMouseActivate(msg, wp, lp, handled); break;
    default: return 0;
  }
  if (result) *result = static_cast<ZuHandledFlag>(r);
  return handled ? 1 : 0;
}

LRESULT ZuThemeWidget::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
  SetBackgroundImage(u"pop_win/shadow.png");
  SetBkCorners(ZuRect(40, 40, 40, 40));
  // A result of 0 lets the window creation go on; -1 would cancel it.
  return 0;
}

LRESULT ZuThemeWidget::OnMouseActivate(UINT, WPARAM, LPARAM lp, BOOL&) {
  NativeWidget* owner = GetOwnerWindow();
  // The high word of lParam is the mouse message behind the activation, so a left click on the
  // shadow brings the owner forward.
  if (HIWORD(lp) == WM_LBUTTONDOWN && owner && owner->GetHwnd()) SetForegroundWindow(owner->GetHwnd());
  return 0;
}

LRESULT ZuThemeWidget::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
  NativeWidget* owner = GetOwnerWindow();
  HWND owner_hwnd = owner ? owner->GetHwnd() : nullptr;
  if (!owner || !owner_hwnd) {
    // Nothing to draw; the update area is taken all the same, or the paint request never ends.
    ValidateRect(hwnd, nullptr);
    return 1;
  }
  // The shadow must not stay on screen without its window. The update area is validated first, so
  // no paint request is left pending.
  if (IsIconic(owner_hwnd) || !IsWindowVisible(owner_hwnd)) {
    ValidateRect(hwnd, nullptr);
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ShowWindow(hwnd, SW_HIDE);
    return 1;
  }
  if (!composing_) {
    ValidateRect(hwnd, nullptr);
    return 1;
  }
  UpdateLayered();
  return 1;
}

void ZuThemeWidget::PaintWindowImage(HDC hdc, const ZuRect&) {
  SkinImage* image = GetWindowImage();
  if (!image || !image->bitmap) return;
  RECT client{0, 0, 0, 0};
  GetClientRect(hwnd, &client);
  ZuNativeDevice device;
  device.Attach(image->bitmap);
  // The centre is left clear: the window itself covers it.
  device.AlphaBlendNineGrid(hdc, ZuRect(0, 0, client.right, client.bottom), GetBkCorners(), false);
  device.Detach();
}

bool ZuThemeWidget::ComposeImage(ZuMemoryDC* out) {
  if (!out || !hwnd) return false;
  RECT r{0, 0, 0, 0};
  GetWindowRect(hwnd, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0 || !out->Create(nullptr, w, h)) return false;
  const ZuRect area(0, 0, w, h);
  // The shadow goes in first and the widget's own painting on top of it.
  PaintWindowImage(out->GetDC(), area);
  DoPaint(out->GetDC(), area);
  return true;
}

void ZuThemeWidget::UpdateLayered() {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(hwnd, &ps);
  RECT r{0, 0, 0, 0};
  GetWindowRect(hwnd, &r);
  POINT pos{r.left, r.top};
  SIZE size{r.right - r.left, r.bottom - r.top};
  // The constant alpha of 255 leaves the blending to the alpha of each pixel.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ZuMemoryDC mem;
  // The desktop is asked first, without an image: where it refuses per-pixel alpha the window-sized
  // image would only be thrown away.
  const bool drawable = dc && size.cx > 0 && size.cy > 0;
  // An empty window or a missing DC counts as shown, so that it does not switch composing off for
  // good. A failed ComposeImage does not either, and the next paint tries again.
  bool shown = !drawable || UpdateLayeredWindow(hwnd, dc, &pos, &size, nullptr, nullptr, 0, &blend, ULW_ALPHA);
  if (drawable && shown && ComposeImage(&mem)) {
    ++composed_count_;
    POINT src{0, 0};
    shown = UpdateLayeredWindow(hwnd, dc, &pos, &size, mem.GetDC(), &src, 0, &blend, ULW_ALPHA);
  }
  if (!shown) {
    // No per-pixel alpha on this desktop: no shadow, and no opaque box in its place.
    composing_ = false;
    LOG(WARNING) << "The desktop shows no per-pixel alpha; windows have no drop shadow (error " << GetLastError()
                 << ").";
  }
  // BeginPaint has validated the update area, so no ValidateRect is needed on this path.
  if (dc) EndPaint(hwnd, &ps);
}
