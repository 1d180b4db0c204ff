// NativeWidget: creation, the window procedure and message map, frameless geometry, painting, mouse
// handling and tooltips. The window commands, closing, the modal loop and the shadow are in
// zu_native_widget_commands.cpp.
#include "gui/core/zu_list_interfaces.h"
#include "gui/core/zu_native_widget.h"

#include <algorithm>
#include <typeinfo>
#include <utility>

#include "gui/core/widget_painter.h"
#include "gui/core/zu_focus_return.h"
#include "gui/core/zu_theme_widget.h"
#include "gui/core/zu_widget_anime.h"
#include "gui/core/zu_widget_window_impl.h"
#include "gui/draw/skin_image.h"

namespace {

// The property that leads from a window handle back to its widget. WindowProc sets it at
// WM_NCCREATE and removes it at WM_NCDESTROY; messages outside that span find no widget and get
// the default processing.
const WCHAR kWidgetProp[] = u"ZuWidget";

ZuRect ToZuRect(const RECT& r) { return ZuRect(r.left, r.top, r.right, r.bottom); }

// Keeps WS_VISIBLE off while the default processing of an activation change runs, so that it does
// not paint a frame; only when the window was visible to begin with.
class ScopedPaintLock {
 public:
  // The visibility is remembered here because LockPaint clears WS_VISIBLE, after which the
  // destructor could no longer ask for it. Without locked_, unlocking would mark a hidden window
  // as visible.
  explicit ScopedPaintLock(NativeWidget* w) : w_(w), locked_(w->GetHwnd() && IsWindowVisible(w->GetHwnd())) {
    if (locked_) w_->LockPaint();
  }
  ~ScopedPaintLock() {
    if (locked_) w_->UnlockPaint();
  }

 private:
  NativeWidget* w_;
  bool locked_;
};

}  // namespace

NativeWidget::NativeWidget() : ZuWidget(nullptr) {}

// The attached bitmap belongs to the skin image, so device_ lets go of it before it is destroyed.
// The window object is told that its root is gone before it is released, so that it does not keep
// a pointer to this widget.
NativeWidget::~NativeWidget() {
  shadow_weak_.InvalidateWeakPtrs();
  if (device_attached_) device_.Detach();
  draggers_.clear();
  if (window_object_) window_object_->ClearRoot();
  window_object_.reset();
  native_close_handlers_.Clear();
}

// ---- Creation ----

NativeWidget* NativeWidget::CreateFromLayout(ZuWindowCreateParams params) {
  // The native window decides how long this object lives: OnFinalMessage deletes it at
  // WM_NCDESTROY. Holders of the returned pointer must not delete it or use it after the window is
  // destroyed.
  auto* w = new NativeWidget();
  if (params.shadow) {
    w->shadow_ = true;
    w->default_shadow_type_ = params.default_shadow_type;
  }
  w->initial_rect_ = params.rect;
  // layout_size_ is what OnGetMinMaxInfo reports as the smallest size, so without a declared
  // minimum the window cannot be sized below the size it opens at.
  w->layout_size_ = params.rect;
  // A window that may be made smaller than it opens declares its own minimum; it never exceeds the
  // size the window opens at.
  if (params.min_size.Width() > 0 && params.min_size.Height() > 0) {
    // Each side is limited on its own: a minimum of 1000 x 400 for a window that opens at 800 x
    // 600 becomes 800 x 400.
    w->layout_size_ = ZuRect(0, 0, std::min(params.min_size.Width(), params.rect.Width()),
                             std::min(params.min_size.Height(), params.rect.Height()));
    w->own_min_size_ = true;
  }
  if (params.resizable) w->resizable_ = true;
  // "modal" only chooses topmost instead of an application window; it runs no loop.
  const DWORD ex_style = params.modal ? WS_EX_TOPMOST : WS_EX_APPWINDOW;
  w->CreateNativeWindow(params.owner, params.title, 0x06CF0000, ex_style, params.rect.left, params.rect.top,
                        params.rect.Width(), params.rect.Height(), nullptr);
  w->SetBackgroundImage(params.bk_image);
  w->SetBkCorners(params.corners);
  w->CenterWindow(nullptr);
  w->SetElementId(params.id);
  return w;
}

bool NativeWidget::RegisterWindowClass() {
  WNDCLASSW wc{};
  wc.style = GetClassStyle();
  wc.lpfnWndProc = &NativeWidget::WindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  wc.lpszClassName = GetWindowClassName();
  if (RegisterClassW(&wc)) return true;
  // The second window of a class finds it registered already; that counts as success.
  return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND NativeWidget::CreateNativeWindow(HWND owner, const std::u16string& title, DWORD style, DWORD ex_style, int x,
                                      int y, int width, int height, HMENU menu) {
  if (!RegisterWindowClass()) return nullptr;
  // Stored before the window exists because WM_NCCALCSIZE arrives during CreateWindowExW, and
  // OnNcCalcSize reads window_style_ to decide whether the frame is removed. `this` travels in the
  // creation parameters to WindowProc, which sets hwnd before the call returns.
  owner_hwnd_ = owner;
  window_style_ = style;
  return CreateWindowExW(ex_style, GetWindowClassName(), title.c_str(), style, x, y, width, height, owner, menu,
                         GetModuleHandleW(nullptr), this);
}

// Centres the window on the work area, or over the given window, and then moves it back inside the
// work area. With a work area 1920 wide and a window 800 wide, the centred left edge is 960 - 400
// = 560. Over a window spanning 1700 to 1900 it would be 1400, ending at 2200, so it is pulled
// back to 1120.
void NativeWidget::CenterWindow(HWND over) {
  if (!hwnd) return;
  RECT work{0, 0, 0, 0};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT area = work;
  if (over) GetWindowRect(over, &area);
  RECT mine;
  if (!GetWindowRect(hwnd, &mine)) return;
  int w = mine.right - mine.left, h = mine.bottom - mine.top;
  // A window the user may size, laid out for a larger screen than this one, is made no larger than
  // the work area: all of it can then be seen and reached.
  UINT keep_size = SWP_NOSIZE;
  if (resizable_ && work.right > work.left && work.bottom > work.top &&
      (w > work.right - work.left || h > work.bottom - work.top)) {
    w = std::min<int>(w, work.right - work.left);
    h = std::min<int>(h, work.bottom - work.top);
    keep_size = 0;
  }
  int left = (area.left + area.right) / 2 - w / 2;
  int top = (area.top + area.bottom) / 2 - h / 2;
  if (left < work.left)
    left = work.left;
  else if (left + w > work.right)
    left = work.right - w;
  if (top < work.top)
    top = work.top;
  else if (top + h > work.bottom)
    top = work.bottom - h;
  SetWindowPos(hwnd, nullptr, left, top, w, h, keep_size | SWP_NOZORDER | SWP_NOACTIVATE);
}

void NativeWidget::LockPaint() {
  // Locks nest, and the first one takes the style bit away. The bit is changed directly rather
  // than through ShowWindow, so the window is not really hidden and stays on the screen.
  if (paint_lock_++ == 0 && hwnd) SetWindowLongW(hwnd, GWL_STYLE, GetWindowLongW(hwnd, GWL_STYLE) & ~WS_VISIBLE);
}

void NativeWidget::UnlockPaint() {
  // An unlock without a matching lock leaves the count at 0 instead of below it; otherwise the
  // next LockPaint would not see 0 and would leave the window visible.
  if (--paint_lock_ <= 0) {
    paint_lock_ = 0;
    if (hwnd) SetWindowLongW(hwnd, GWL_STYLE, GetWindowLongW(hwnd, GWL_STYLE) | WS_VISIBLE);
  }
}

void NativeWidget::SetBackgroundImage(const std::u16string& name) {
  // The device must release the old bitmap before window_image_ changes. PaintWindowImage attaches
  // the new one at the next paint that needs it; an empty name leaves the window without a
  // picture.
  if (device_attached_) {
    device_.Detach();
    device_attached_ = false;
  }
  window_image_ = name.empty() ? nullptr : GetSkinImage(name);
}

ZuWidgetWindow* NativeWidget::GetWidgetWindow() {
  // Made at the first request and owned by the widget, so the returned pointer ends with it.
  if (!window_object_) window_object_ = std::make_unique<ZuWidgetWindowImpl>(this);
  return window_object_.get();
}

// ---- Window procedure and message map ----

LRESULT CALLBACK NativeWidget::WindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // The widget is tied to the handle here, ahead of WM_CREATE, so the handlers that run during
  // creation already find hwnd set.
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    auto* w = cs ? static_cast<NativeWidget*>(cs->lpCreateParams) : nullptr;
    if (w) {
      SetWindowLongPtrW(h, GWL_USERDATA, reinterpret_cast<LONG_PTR>(w));
      SetPropW(h, kWidgetProp, w);
      w->hwnd = h;
    }
    return DefWindowProcW(h, msg, wp, lp);
  }
  if (msg == WM_NCDESTROY) {
    // The pointer is read and the property removed before OnFinalMessage, which deletes the
    // widget. After that call only the handle may be used.
    auto* w = static_cast<NativeWidget*>(GetPropW(h, kWidgetProp));
    RemovePropW(h, kWidgetProp);
    if (w) w->OnFinalMessage(h);
    return DefWindowProcW(h, msg, wp, lp);
  }
  auto* w = static_cast<NativeWidget*>(GetPropW(h, kWidgetProp));
  if (w) {
    // Only a nonzero result ends the message here. A handler that returns 0 has the default
    // processing run after it, even though OnMessage reports the message as handled; OnSize relies
    // on the former, while OnNcCalcSize returns 1 to keep the default frame away. The message may
    // have destroyed the widget, so w is not touched afterwards.
    ZuHandledFlag result = 0;
    w->RouteMessage(h, msg, wp, lp, &result);
    if (result) return result;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

LRESULT NativeWidget::ProcessMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  ZuHandledFlag result = 0;
  return RouteMessage(h, msg, wp, lp, &result);
}

int NativeWidget::OnMessage(HWND, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* result) {
  BOOL handled = TRUE;
  LRESULT r = 0;
  // Seen here before the tree is: an editor gives up its focus on the deactivation it forwards.
  if (msg == WM_NCACTIVATE && !wp) KeepFocusAtDeactivation();
  switch (msg) {
    case WM_CREATE: r = OnCreate(msg, wp, lp, handled); break;
    case WM_LBUTTONDOWN: r = OnLButtonDown(msg, wp, lp, handled); break;
    case WM_LBUTTONUP: r = OnLButtonUp(msg, wp, lp, handled); break;
    case WM_RBUTTONDOWN: r = OnRButtonDown(msg, wp, lp, handled); break;
    case WM_MOUSEMOVE: r = OnMouseMove(msg, wp, lp, handled); break;
    case WM_MOUSELEAVE: r = OnMouseLeave(msg, wp, lp, handled); break;
    case WM_MOUSEHOVER: r = OnMouseHover(msg, wp, lp, handled); break;
    case WM_SETCURSOR: r = OnSetCursorMessage(msg, wp, lp, handled); break;
    case WM_NCACTIVATE:
    case WM_ACTIVATEAPP: r = OnNcActivate(msg, wp, lp, handled); break;
    case WM_ERASEBKGND: r = OnEraseBkgnd(msg, wp, lp, handled); break;
    case WM_WINDOWPOSCHANGED: r = OnWindowPosChanged(msg, wp, lp, handled); break;
    case WM_SHOWWINDOW: r = OnShowWindow(msg, wp, lp, handled); break;
    case WM_ACTIVATE: r = OnActivate(msg, wp, lp, handled); break;
    case WM_IME_SETCONTEXT: r = OnImeSetContext(msg, wp, lp, handled); break;
    case WM_IME_STARTCOMPOSITION: r = OnImeStartComposition(msg, wp, lp, handled); break;
    case WM_NCCALCSIZE: r = OnNcCalcSize(msg, wp, lp, handled); break;
    case WM_NCHITTEST: r = OnNcHitTest(msg, wp, lp, handled); break;
    case WM_SIZE: r = OnSize(msg, wp, lp, handled); break;
    case WM_SIZING: r = OnSizing(msg, wp, lp, handled); break;
    case WM_MOVE: r = OnMove(msg, wp, lp, handled); break;
    case WM_SYSCOMMAND: r = OnSysCommand(msg, wp, lp, handled); break;
    case WM_GETMINMAXINFO: r = OnGetMinMaxInfo(msg, wp, lp, handled); break;
    case WM_PAINT: r = OnPaint(msg, wp, lp, handled); break;
    case WM_CLOSE: r = OnClose(msg, wp, lp, handled); break;
    case WM_DESTROY: r = OnDestroy(msg, wp, lp, handled); break;
    default: return 0;
  }
  // A message with a case overwrites *result with the handler's value, even with 0; one without a
  // case has already returned and leaves it as it was.
  if (result) *result = static_cast<ZuHandledFlag>(r);
  return handled ? 1 : 0;
}

LRESULT NativeWidget::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
  if (shadow_) ExtendFrameIntoClientArea();
  return 0;
}

LRESULT NativeWidget::OnDestroy(UINT, WPARAM, LPARAM, BOOL&) {
  // A window destroyed without its close (DestroyWindow by its owner, the end of the process) takes
  // its shadow companion along: the companion has no owner window that would do it.
  if (ZuThemeWidget* shadow = GetShadowWindow()) {
    shadow_window_.reset();
    if (HWND h = shadow->GetHwnd()) DestroyWindow(h);
  }
  return 0;
}

void NativeWidget::OnFinalMessage(HWND) {
  // Cleared before the deletion so that the methods that test hwnd make no calls on a dead window
  // while the destructor runs.
  hwnd = nullptr;
  delete this;
}

LRESULT NativeWidget::OnRedrawRequest(UINT, WPARAM, LPARAM, BOOL&) {
  if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
  return 1;
}

LRESULT NativeWidget::OnNcActivate(UINT, WPARAM, LPARAM, BOOL&) {
  // Both messages are answered as an activation, whatever they announced, with WS_VISIBLE off so
  // that no system caption is drawn over the frameless area. The nonzero answer of the default
  // processing also keeps WindowProc from handing it the original message, which would run without
  // the lock.
  ScopedPaintLock lock(this);
  return DefWindowProcW(hwnd, WM_NCACTIVATE, TRUE, 0);
}

LRESULT NativeWidget::OnActivateAppChange(UINT, WPARAM wp, LPARAM, BOOL&) {
  if (!wp) {
    ScopedPaintLock lock(this);
    DefWindowProcW(hwnd, WM_NCACTIVATE, FALSE, 0);
  }
  return 1;
}

LRESULT NativeWidget::OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL&) {
  // One erase is skipped for each time the flag is set. The 0 returned by this handler passes the
  // message to the default processing, which finds the class's NULL_BRUSH and so paints nothing.
  if (skip_next_erase_) {
    skip_next_erase_ = false;
    return 0;
  }
  // The redraw paints at once, and painting may ask to erase again: once is enough.
  if (in_erase_) return 0;
  in_erase_ = true;
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_NOCHILDREN | RDW_UPDATENOW);
  Invalidate();
  in_erase_ = false;
  return 0;
}

LRESULT NativeWidget::OnActivate(UINT, WPARAM wp, LPARAM, BOOL&) {
  // A window with a shadow companion notes here that it lost the activation; a later left press in
  // OnLButtonDown uses the note to put the shadow back in place.
  if (LOWORD(wp) == WA_INACTIVE && GetShadowWindow()) restore_pending_ = true;
  if (LOWORD(wp) != WA_INACTIVE) RestoreFocusAtActivation();
  return 0;
}

void NativeWidget::KeepFocusAtDeactivation() {
  // Dropped first, so that a deactivation without a suitable editor does not leave the widget of
  // an earlier one to be restored.
  focus_at_deactivation_.reset();
  ZuWidget* focused = GetFocusManager()->GetWidget();
  if (!dynamic_cast<ZuFocusReturn*>(focused)) return;
  // The focused widget may sit in another window's tree. It is remembered only when its chain of
  // parents reaches this window.
  for (ZuWidget* w = focused; w; w = w->GetParent())
    if (w == this) {
      focus_at_deactivation_ = focused->GetWeakPtr();
      return;
    }
}

void NativeWidget::RestoreFocusAtActivation() {
  // Taken and cleared before the tests, so one deactivation leads to one attempt at most. A widget
  // that has gained the focus meanwhile keeps it.
  ZuWidget* kept = focus_at_deactivation_.get();
  focus_at_deactivation_.reset();
  if (!kept || GetFocusManager()->GetWidget()) return;
  // Still shown and enabled in this window: a find bar closed meanwhile does not take the keys.
  ZuWidget* w = kept;
  for (; w && w != this; w = w->GetParent())
    if (!w->IsVisible() || !w->IsEnabled()) return;
  if (w != this) return;
  if (auto* editor = dynamic_cast<ZuFocusReturn*>(kept)) editor->RestoreFocus();
}

LRESULT NativeWidget::OnDeferredActivate(UINT, WPARAM, LPARAM, BOOL&) {
  if (!restore_pending_) return 0;
  restore_pending_ = false;
  if (first_deferred_activation_)
    first_deferred_activation_ = false;
  else
    PlaceShadowWindowLater();
  return 0;
}

LRESULT NativeWidget::OnImeSetContext(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
LRESULT NativeWidget::OnImeStartComposition(UINT, WPARAM, LPARAM, BOOL&) { return 0; }

// ---- Frameless geometry ----

LRESULT NativeWidget::OnNcCalcSize(UINT, WPARAM wp, LPARAM lp, BOOL&) {
  // A window without a sizing frame keeps the default calculation. With one, the answer is 1 and
  // the proposed rectangle is left alone, so the client area covers the whole window and the tree
  // can draw up to its edges. Returning 0 would let the default processing cut the frame out of
  // it.
  if (!(window_style_ & WS_THICKFRAME)) return 0;
  if (!wp) return 1;
  // The new client area stays the whole window rectangle.
  auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(lp);
  if (p) {
    // On entry the entries are the new window, the old window and the old client rectangle. The
    // second is moved to the third before it is overwritten with the first, so the order of the
    // two lines matters; the first stays as the new client area.
    p->rgrc[2] = p->rgrc[1];
    p->rgrc[1] = p->rgrc[0];
  }
  return 1;
}

bool NativeWidget::IsMaximizedWindow() { return hwnd && IsZoomed(hwnd); }

LRESULT NativeWidget::OnNcHitTest(UINT, WPARAM, LPARAM lp, BOOL&) {
  // A fixed or maximised window is client area throughout, so its edges start no sizing.
  if (!resizable_ || IsMaximizedWindow()) return HTCLIENT;
  POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  ScreenToClient(hwnd, &pt);
  RECT rc{0, 0, 0, 0};
  GetClientRect(hwnd, &rc);
  const int x = pt.x, y = pt.y, w = rc.right, h = rc.bottom;
  // The corners and edges are bands about 4 pixels deep. In a window of 300 x 200 the point (3,
  // 100) is the left edge and (297, 198) the bottom right corner, since the far bands start at 296
  // and 196. The client rectangle starts at 0, so w and h are its size.
  if (x <= 4 && y <= 4) return HTTOPLEFT;
  if (x > 4 && x < w - 4 && y <= 4) return HTTOP;
  if (x >= w - 4 && y <= 4) return HTTOPRIGHT;
  if (x <= 4 && y > 4 && y < h - 4) return HTLEFT;
  if (x <= 4 && y >= h - 4) return HTBOTTOMLEFT;
  if (x > 4 && x < w - 4 && y >= h - 4) return HTBOTTOM;
  if (x >= w - 4 && y >= h - 4) return HTBOTTOMRIGHT;
  if (x >= w - 4 && y > 4 && y < h - 4) return HTRIGHT;
  return HTCLIENT;
}

LRESULT NativeWidget::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lp, BOOL&) {
  auto* info = reinterpret_cast<MINMAXINFO*>(lp);
  if (!info) return 1;
  // Without a maximise box the window maximises where it stands, to a size of its own. With one,
  // the position and size the system filled in are kept.
  if (!GetMaximizeBox()) {
    RECT r{0, 0, 0, 0};
    if (hwnd) GetWindowRect(hwnd, &r);
    info->ptMaxPosition = POINT{r.left, r.top};
    // A window with a minimum of its own maximises to the size it opens at, not to that minimum.
    const ZuRect& full = own_min_size_ ? initial_rect_ : layout_size_;
    info->ptMaxSize = POINT{full.Width(), full.Height()};
  }
  info->ptMinTrackSize = POINT{layout_size_.Width(), layout_size_.Height()};
  return 1;
}

LRESULT NativeWidget::OnSize(UINT, WPARAM wp, LPARAM, BOOL&) {
  if (!IsFontYahei() && hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    // The region is in window coordinates, hence the origin 0, 0. SetWindowRgn takes ownership of
    // it, so it must not be deleted here.
    SetWindowRgn(hwnd, CreateRectRgn(0, 0, r.right - r.left, r.bottom - r.top), TRUE);
  }
  // A minimised window has no useful size; laying the tree out for it would lose the layout needed
  // when it comes back.
  if (wp != SIZE_MINIMIZED) {
    SetPos(GetFrameRect());
    Invalidate();
  }
  // The shadow hides with a minimised window and is placed again after a restore. Maximising has
  // no branch here because OnWindowPosChanged hides the shadow then.
  if (ZuThemeWidget* shadow = GetShadowWindow()) {
    if (wp == SIZE_MINIMIZED)
      ShowWindow(shadow->GetHwnd(), SW_HIDE);
    else if (wp == SIZE_RESTORED)
      PlaceShadowWindowLater();
  }
  return 0;
}

LRESULT NativeWidget::OnWindowPosChanged(UINT, WPARAM, LPARAM lp, BOOL&) {
  auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
  if (!pos || !hwnd) return 0;
  const bool minimized = IsIconic(hwnd) != FALSE;
  // A missing SWP_NOSIZE means that the size may have changed, so an open layer is closed and the
  // tree laid out. The 0 returned by this handler lets the default processing send WM_SIZE as
  // well; the second SetPos then finds the same frame and returns early.
  if (!minimized && (!(pos->flags & SWP_NOSIZE) || (pos->flags & SWP_FRAMECHANGED))) {
    CloseContextLayer(false);
    SetPos(GetFrameRect());
    Invalidate();
  }
  const bool maximized = IsMaximizedWindow();
  bool box_rule = false;
  // The maximise box follows the real state of the window, for example after a maximise that did
  // not come from the box. The silent setter is used because a notified change could reach
  // OnCheckBoxChanged and maximise or restore the window once more.
  if (auto* box = dynamic_cast<ZuCheckBoxInterface*>(GetMaximizeBox())) {
    if (box->IsChecked() && !maximized) {
      box->SetCheckNoNotify(false);
      box_rule = true;
    } else if (!box->IsChecked() && maximized) {
      box->SetCheckNoNotify(true);
      box_rule = true;
    }
  }
  if (!box_rule && GetShadowWindow()) {
    if (!maximized && !minimized && (pos->flags & SWP_NOSIZE) && (pos->flags & SWP_NOMOVE)) return 0;
    if (maximized) ShowWindow(GetShadowWindow()->GetHwnd(), SW_HIDE);
  }
  return 0;
}

void NativeWidget::CloseContextLayer(bool parent_first) {
  ZuWidget* ctx = GetContextLayer();
  if (!ctx) return;
  // OnLoseFocus may destroy the layer or its parent, so both are held weakly and looked up again
  // before each call. The caller chooses which of the two is told first.
  base::WeakPtr<ZuWidget> weak = ctx->GetWeakPtr();
  ZuWidget* p = ctx->GetParent();
  base::WeakPtr<ZuWidget> weak_parent = p ? p->GetWeakPtr() : base::WeakPtr<ZuWidget>();
  if (parent_first) {
    if (ZuWidget* pp = weak_parent.get()) pp->OnLoseFocus();
    if (ZuWidget* c = weak.get()) c->OnLoseFocus();
  } else {
    if (ZuWidget* c = weak.get()) c->OnLoseFocus();
    if (ZuWidget* pp = weak_parent.get()) pp->OnLoseFocus();
  }
  if (layers_or_null()) layers().context_layer.reset();
  Invalidate();
}

void NativeWidget::SetPos(const ZuRect&) {
  // The argument is ignored: the frame comes from the window's own size, with its origin at 0, 0.
  // Moving the window therefore changes nothing here, and repeated size messages cause one layout.
  const ZuRect frame = GetFrameRect();
  if (frame == last_frame_rect_) return;
  last_frame_rect_ = frame;
  SetBoundsRect(frame);
  // The size is read again in each round because a child's SetPos may change the list.
  for (size_t i = 0; i < children.size(); ++i)
    if (ZuWidget* c = children[i]) c->SetPos(frame);
  // This kind of layer is put back to its place without a drag offset, so the draggers are reset
  // to match; otherwise the next drag would start from an offset that no longer applies. The start
  // and end bounds are both set to the new place, so an animation has no old position to return
  // to.
  if (layer && layer->anime_type == 1) {
    const ZuRect r = ComputeLayerRect(ZuPoint());
    layer->SetPos(r);
    layer->SetInitBounds(r);
    layer->SetFinalBounds(r);
    for (const auto& d : draggers_)
      if (auto* reset = dynamic_cast<ZuDraggerReset*>(d.get())) reset->ResetDrag();
  }
}

void NativeWidget::OnDragMove(ZuWidget*, const ZuPoint& offset) {
  if (!layer) return;
  // The offset moves the layer inside the window, not the window itself. Start and end bounds
  // follow, so that the dragged place is the layer's resting place.
  const ZuRect r = ComputeLayerRect(offset);
  layer->SetAnimatedBounds(r);
  layer->SetInitBounds(r);
  layer->SetFinalBounds(r);
  Invalidate();
}

// ---- Window queries ----

ZuRect NativeWidget::GetFrameRect() {
  // Tree coordinates start at the window's top left corner, so a window at (200, 100) of 800 x 600
  // gives (0, 0, 800, 600); GetScreenRect gives the same size at (200, 100). Without a window the
  // result is empty.
  RECT r{0, 0, 0, 0};
  if (hwnd) GetWindowRect(hwnd, &r);
  return ZuRect(0, 0, r.right - r.left, r.bottom - r.top);
}

ZuRect NativeWidget::GetBounds() { return GetFrameRect(); }
int NativeWidget::GetX() { return 0; }
int NativeWidget::GetY() { return 0; }
int NativeWidget::GetWidth() { return GetFrameRect().Width(); }
int NativeWidget::GetHeight() { return GetFrameRect().Height(); }

ZuRect NativeWidget::GetScreenRect() {
  RECT r{0, 0, 0, 0};
  if (hwnd) GetWindowRect(hwnd, &r);
  return ZuRect().SetXYWH(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

POINT NativeWidget::GetCursorScreenPos() {
  POINT pt{0, 0};
  GetCursorPos(&pt);
  return pt;
}

ZuPoint NativeWidget::GetCursorClientPos() {
  POINT pt = GetCursorScreenPos();
  if (hwnd) ::ScreenToClient(hwnd, &pt);
  return ZuPoint(pt.x, pt.y);
}

ZuPoint NativeWidget::ClientToScreen(int x, int y) {
  POINT pt{x, y};
  if (hwnd) ::ClientToScreen(hwnd, &pt);
  return ZuPoint(pt.x, pt.y);
}

bool NativeWidget::HasCapture() { return hwnd && GetCapture() == hwnd; }

void NativeWidget::CaptureMouse() {
  if (hwnd && GetCapture() != hwnd) SetCapture(hwnd);
}

void NativeWidget::ReleaseMouse() { ReleaseCapture(); }

void NativeWidget::InvalidateChildRect(ZuWidget* child, const ZuRect& rect) {
  if (!hwnd) return;
  // While the layer caches its parent, PaintTree draws the rest of the tree from the snapshot. A
  // repaint asked for by another child would show the same pixels again, so it is dropped.
  if (layer && layer->cache_parent && child != layer) return;
  RECT r{rect.left, rect.top, rect.right, rect.bottom};
  InvalidateRect(hwnd, &r, FALSE);
}

void NativeWidget::Invalidate() {
  if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

void NativeWidget::Show() {
  if (hwnd) ShowWindow(hwnd, SW_SHOW);
}

void NativeWidget::Hide() {
  if (hwnd) ShowWindow(hwnd, SW_HIDE);
}

bool NativeWidget::IsShownOnScreen(ZuWidget*) { return hwnd && IsWindowVisible(hwnd) == 1; }

void NativeWidget::AttachDragger(ZuWidget* dragger) {
  // Held weakly, since a dragger can go before the window. The first one attached also switches
  // OnLButtonDown from the caption strip to the draggers.
  if (dragger) draggers_.push_back(dragger->GetWeakPtr());
}

void NativeWidget::AttachCheckBox(ZuWidget* box) {
  if (box && dynamic_cast<ZuCheckBoxInterface*>(box))
    check_box_ = box->GetWeakPtr();
  else
    check_box_.reset();
}

void NativeWidget::OnCheckBoxChanged(ZuWidget*, bool checked) {
  if (checked)
    Maximize();
  else
    Restore();
}

void NativeWidget::OnCheckBoxClicked(ZuWidget*) {
  if (IsMaximizedWindow() && !IsMinimized()) {
    Restore();
  } else {
    Maximize();
    if (hwnd) SetFocus(hwnd);
  }
}

void NativeWidget::Minimize() {
  // Sent as a system command, like the two below, so that a button in the tree takes the same way
  // through the message map as a command from the system.
  if (hwnd) SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

void NativeWidget::Maximize() {
  if (hwnd) SendMessageW(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
}

void NativeWidget::Restore() {
  if (hwnd) SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
}

bool NativeWidget::IsMinimized() { return hwnd && IsIconic(hwnd); }

// ---- Painting ----

LRESULT NativeWidget::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return 1;
  RECT client{0, 0, 0, 0};
  GetClientRect(hwnd, &client);
  const ZuRect dirty = ToZuRect(ps.rcPaint);
  // Where the tree paints the whole area opaque, what was there before (the last paint, the
  // window's own picture) is never seen: the area is neither cleared nor given the picture.
  const bool covered = CoversOpaque(dirty);
  // The buffer spans the client area, but only the dirty part is drawn and copied. If it cannot be
  // made, nothing is drawn, yet EndPaint below still runs: without it the area would stay invalid
  // and WM_PAINT would come again and again.
  if (client.right > 0 && client.bottom > 0 && !dirty.IsEmpty() &&
      PreparePaintBuffer(dc, client.right, client.bottom, dirty, !covered)) {
    HDC m = paint_buffer_->GetDC();
    // The buffer outlives this paint, so its clip must be restored; otherwise each paint would be
    // cut down to the overlap with earlier dirty areas.
    const int saved = SaveDC(m);
    IntersectClipRect(m, dirty.left, dirty.top, dirty.right, dirty.bottom);
    if (!covered) PaintWindowImage(m, dirty);
    DoPaint(m, dirty);
    RestoreDC(m, saved);
    BitBlt(dc, dirty.left, dirty.top, dirty.Width(), dirty.Height(), m, dirty.left, dirty.top, SRCCOPY);
  }
  EndPaint(hwnd, &ps);
  return 1;
}

bool NativeWidget::CoversOpaque(const ZuRect& dirty) {
  // Drawn from a snapshot or a backdrop instead of the tree: nothing is known of their pixels.
  if (!hwnd || (layer && layer->IsCacheParent()) || (backdrop_ && GetContextLayer())) return false;
  return OpaqueChildOver(dirty) != nullptr;
}

bool NativeWidget::PreparePaintBuffer(HDC reference, int width, int height, const ZuRect& dirty, bool clear) {
  // The buffer is kept from paint to paint and made anew when the client size changes. On failure
  // it is dropped, so the next paint tries again instead of using a half-made one.
  if (!paint_buffer_ || paint_buffer_->GetWidth() != width || paint_buffer_->GetHeight() != height) {
    paint_buffer_ = std::make_unique<ZuMemoryDC>();
    if (!paint_buffer_->Create(reference, width, height)) {
      paint_buffer_.reset();
      return false;
    }
    paint_buffer_blank_ = true;  // a new bitmap starts cleared
  }
  if (dirty.IsEmpty()) return true;  // made ahead of the first paint
  // What the last paint left is cleared where this one draws, as in a new bitmap.
  if (!paint_buffer_blank_ && clear) paint_buffer_->Clear(dirty);
  paint_buffer_blank_ = false;
  return true;
}

void NativeWidget::PaintWindowImage(HDC hdc, const ZuRect& dirty) {
  if (!window_image_ || !window_image_->bitmap) return;
  // Attached once and kept; SetBackgroundImage clears the flag when the picture changes.
  if (!device_attached_) {
    device_.Attach(window_image_->bitmap);
    device_attached_ = true;
  }
  RECT client{0, 0, 0, 0};
  GetClientRect(hwnd, &client);
  const int saved = SaveDC(hdc);
  IntersectClipRect(hdc, dirty.left, dirty.top, dirty.right, dirty.bottom);
  device_.AlphaBlendNineGrid(hdc, ToZuRect(client), bk_corners_, true);
  RestoreDC(hdc, saved);
}

void NativeWidget::PaintTree(HDC hdc, const ZuRect& dirty) {
  if (layer && layer->IsCacheParent()) {
    const ZuRect frame = GetFrameRect();
    SkinImage* shot = GetSnapshot();
    // A snapshot of another size than the frame is out of date. The tree is laid out before it is
    // rendered, so that the new picture shows the current arrangement and can be drawn without
    // scaling.
    if (!shot || shot->width != frame.Width() || shot->height != frame.Height()) {
      Relayout();
      SetSnapshot(RenderToBitmap(false));
      shot = GetSnapshot();
    }
    if (shot) {
      WidgetPainter painter(this);
      painter.SetOrigin(0, 0);
      painter.DrawBitmap(hdc, shot->bitmap, frame, ZuRect(0, 0, shot->width, shot->height), 255);
    }
  } else {
    // The window's own background is left out when one opaque child hides the dirty area. Children
    // are painted either way.
    if (GetFrameRect().Intersects(dirty) && !OpaqueChildOver(dirty)) Render(hdc);
    PaintChildren(hdc, dirty);
  }
  Paint(hdc, dirty);
}

// True for this exact class alone: a derived window answers false, since its painting may differ.
bool NativeWidget::PaintsPlainly() { return typeid(*this) == typeid(NativeWidget); }

int NativeWidget::DoPaint(HDC hdc, const ZuRect& dirty) {
  if (!hwnd || !IsWindowVisible(hwnd)) return 0;
  ZuWidget* ctx = GetContextLayer();
  if (!ctx) {
    PaintTree(hdc, dirty);
    return 0;
  }
  // With a layer open, the window beneath is a still picture taken by SetContextLayer. A layer
  // that works in real time has no such picture, so the tree is painted afresh under it.
  if (backdrop_ && !ctx->IsRealTime()) {
    const ZuRect frame = GetFrameRect();
    WidgetPainter painter(this);
    painter.SetOrigin(0, 0);
    painter.DrawBitmap(hdc, backdrop_->bitmap, ZuRect(0, 0, backdrop_->width, backdrop_->height),
                       ZuRect(0, 0, backdrop_->width, backdrop_->height), 255);
    (void)frame;
  } else {
    PaintTree(hdc, dirty);
  }
  DrawContextLayer(hdc, dirty, ctx);
  return 0;
}

void NativeWidget::DrawContextLayer(HDC hdc, const ZuRect& dirty, ZuWidget* ctx) {
  ZuVisibleAnime* anime = ctx->FindVisibleAnime();
  const bool running = anime && anime->IsRunning();
  const double value = anime ? anime->GetFadeValue() : 0.0;
  RECT client{0, 0, 0, 0};
  GetClientRect(hwnd, &client);
  const ZuRect area = ctx->GetFrameRect();
  WidgetPainter painter(this);
  painter.SetOrigin(0, 0);
  switch (ctx->anime_type) {
    case 0:
    case 1:
    case 3:
      if (running && ctx->render_type == 1) {
        // The layer is drawn into a bitmap on the first frame of the animation, and later frames
        // only blend that bitmap. It is dropped once the animation stops, and the layer is then
        // painted live.
        if (!anime_snapshot_) {
          anime_snapshot_ = std::make_unique<ZuMemoryDC>();
          if (!anime_snapshot_->Create(hdc, client.right, client.bottom)) {
            anime_snapshot_.reset();
            return;
          }
          ctx->DoPaint(anime_snapshot_->GetDC(), area);
        }
        // The layer fades in as the value rises: 0.25 gives an alpha of 63. Type 4 below runs the
        // other way and gives 191 for the same value; once its animation stops, it is no longer
        // drawn.
        const int alpha = static_cast<int>(value * 255);
        if (alpha > 0) painter.AlphaBlendDC(hdc, anime_snapshot_->GetDC(), area, area, alpha);
      } else {
        anime_snapshot_.reset();
        ctx->DoPaint(hdc, dirty);
      }
      break;
    case 4: {
      if (!running) break;
      ZuMemoryDC mem;
      if (!mem.Create(hdc, client.right, client.bottom)) break;
      ctx->DoPaint(mem.GetDC(), area);
      const int alpha = static_cast<int>(255 - value * 255);
      if (alpha > 0) painter.AlphaBlendDC(hdc, mem.GetDC(), area, area, alpha);
      break;
    }
    default:
      break;
  }
}

void NativeWidget::SetContextLayer(ZuWidget* l) {
  if (l) HideTooltip();
  // The backdrop is taken without the layer that is about to be replaced.
  if (layers_or_null()) layers().context_layer.reset();
  backdrop_.reset();
  // The backdrop must be rendered before the new layer is stored, or the picture would contain the
  // layer itself. Passing null removes both the layer and its backdrop.
  if (l && !l->IsRealTime()) {
    backdrop_.reset(RenderToBitmap(true));
    ClearSnapshot();
  }
  anime_snapshot_.reset();
  StoreContextLayer(l);
  // A widget that held the mouse is now beneath the layer and must not go on receiving the
  // pointer.
  GetCaptureWidgetHolder()->ReleaseWidget(nullptr);
  Invalidate();
}

// ---- Mouse ----

void NativeWidget::HideTooltip() {
  if (tooltip_) SendMessageW(tooltip_, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool_));
}

bool NativeWidget::IsMoveArea(ZuWidget* under) {
  // A control that takes the mouse (button, link, header, edit box, slider, combo box, tab, ...)
  // keeps its press, wherever it sits in the strip; only the strip's empty area moves the window.
  for (ZuWidget* w = under; w && w != this; w = w->GetParent())
    if (!w->IsWindowDragArea() || w->GetWidgetClass() == u"ZuDrag") return false;
  return true;
}

LRESULT NativeWidget::OnLButtonDown(UINT, WPARAM, LPARAM lp, BOOL&) {
  const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
  // A press answers the tip: it goes, as it would on the desktop, and does not stay over what the
  // press opens; nor does a tip come back before the pointer moves again (the hover that was under
  // way when the press came is dropped).
  HideTooltip();
  if (tracking_) {
    TRACKMOUSEEVENT cancel{};
    cancel.cbSize = sizeof cancel;
    cancel.dwFlags = TME_CANCEL | TME_HOVER;
    cancel.hwndTrack = hwnd;
    TrackMouseEvent(&cancel);
    // Cleared so that the next mouse move asks for hover and leave messages again.
    tracking_ = false;
  }
  if (restore_pending_) {
    restore_pending_ = false;
    if (!IsMaximizedWindow()) {
      ZuThemeWidget* shadow = GetShadowWindow();
      if (shadow && shadow->IsMinimized())
        PlaceShadowWindowLater();
      else
        PlaceShadowWindow();
    }
  }
  ZuWidget* held = GetCaptureWidgetHolder()->GetWidget();
  if (draggers_.empty()) {
    const ZuRect frame = GetFrameRect();
    // The right margin keeps the window's buttons out of the strip: with a width of 800, a margin
    // of 120 and a height of 30, it spans 0 to 680 across and 0 to 30 down.
    const ZuRect strip(frame.left, frame.top, frame.right - caption_right_margin_, frame.top + caption_height_);
    if (strip.Contains(x, y) && IsMoveArea(FindTargetAtPoint(x, y))) {
      // An open layer is closed before the move starts, since the press is answered here with 1
      // and goes no further in this handler.
      if (GetContextLayer()) CloseContextLayer(false);
      SendMessageW(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
      return 1;
    }
  } else {
    // With draggers, plain containers and texts let a press through to the window move; a widget
    // of another class keeps it.
    auto is_control = [](ZuWidget* w) {
      const std::u16string cls = w->GetWidgetClass();
      return cls != u"ZuWidget" && cls != u"Text";
    };
    if (held && held->HitTest(x, y) && is_control(held)) return 0;
    // The first live dragger under the pointer decides: it either gives way to a control on it or
    // moves the window. Draggers that no longer exist are passed over.
    for (const auto& weak : draggers_) {
      ZuWidget* dragger = weak.get();
      if (!dragger || !dragger->HitTest(x, y)) continue;
      ZuWidget* under = dragger->FindTargetAtPoint(x, y);
      if (under && under != this && under != dragger && is_control(under)) return 0;
      SendMessageW(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
      return 1;
    }
  }
  // Reached when the press neither moved the window nor belonged to a control on a dragger: a
  // press beside the focused editor takes the keyboard from it.
  if (ZuWidget* focused = GetFocusManager()->GetWidget()) {
    if (!focused->HitTest(x, y))
      if (auto* editor = dynamic_cast<ZuFocusKiller*>(focused)) editor->KillFocus();
  }
  return 0;
}

LRESULT NativeWidget::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&) {
  if (IsSnapshotValid()) {
    SetSnapshotValid(false);
    if (layer) layer->SetSnapshotValid(false);
  }
  return 0;
}

LRESULT NativeWidget::OnRButtonDown(UINT msg, WPARAM wp, LPARAM, BOOL&) {
  if (!IsEnabled()) return 0;
  // The position is read from the cursor and packed into a new lParam, so the widget gets window
  // coordinates that match the hit test made here.
  const ZuPoint pt = GetCursorClientPos();
  ZuWidget* under = FindWidgetAtPoint(pt.x, pt.y, 0);
  if (!under || under == this) return 0;
  return under->OnForwardedMessage(hwnd, msg, wp, MAKELPARAM(pt.x, pt.y));
}

namespace {

// Messages about the window as a whole. The window's own answer to them (its hit codes, whether the
// default processing maximises, closes or sizes it) stands: widgets of the tree see them, but one
// that marks a message it is forwarded as handled must not turn the borders into client area or
// swallow a maximise, a minimise or a close.
bool IsWindowMessage(UINT msg) {
  switch (msg) {
    case WM_NCHITTEST:
    case WM_NCCALCSIZE:
    case WM_GETMINMAXINFO:
    case WM_SYSCOMMAND:
    case WM_CLOSE:
    case WM_NCACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_ACTIVATE:
    case WM_ERASEBKGND:
    case WM_WINDOWPOSCHANGED:
    case WM_SHOWWINDOW:
    case WM_MOVE:
    case WM_SIZING:
    case WM_CREATE:
    case WM_DESTROY:
      return true;
    default:
      return false;
  }
}

}  // namespace

int NativeWidget::ForwardMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) {
  ZuHandledFlag local = FALSE;
  if (!handled) handled = &local;
  if (msg == WM_KEYDOWN && (!default_button_.empty() || !cancel_button_.empty())) {
    // The tree sees the key first, and a dialog button is pressed only if nobody took it. The key
    // may have closed the window, so the weak pointer is tested before this object is used again.
    base::WeakPtr<ZuWidget> self = GetWeakPtr();
    ForwardToTree(h, msg, wp, lp, handled);
    if (!*handled && self.get()) PressDialogButton(wp);
    return *handled;
  }
  if (!IsWindowMessage(msg)) return ForwardToTree(h, msg, wp, lp, handled);
  // The flag is saved and put back around the forwarding: widgets see the message, but what they
  // write into the flag has no effect on the window's answer.
  const ZuHandledFlag own = *handled;
  ForwardToTree(h, msg, wp, lp, handled);
  *handled = own;
  return own;
}

int NativeWidget::ForwardToTree(HWND h, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) {
  PointerHolder* holder = GetCaptureWidgetHolder();
  // During a drag with the left button the capturing widget gets the moves directly, even outside
  // its rectangle, and no layer or other widget sees them.
  if (msg == WM_MOUSEMOVE && (wp & MK_LBUTTON) && holder->GetWidget()) {
    holder->GetWidget()->OnMouseMove(h, msg, wp, lp);
    return *handled;
  }
  ZuWidget* ctx = GetContextLayer();
  if (!ctx) {
    ZuWidget::ForwardMessage(h, msg, wp, lp, handled);
    // The message may have opened a layer; the widget that held the mouse is then beneath it and
    // is released.
    if (GetContextLayer()) holder->ReleaseWidget(nullptr);
    return *handled;
  }
  base::WeakPtr<ZuWidget> weak = ctx->GetWeakPtr();
  // Tells the parent first and then the layer. Either call may destroy the layer, so the weak
  // pointer is read again, and a second run after that does nothing.
  auto close_layer = [this, &weak] {
    ZuWidget* c = weak.get();
    if (!c) return;
    if (ZuWidget* p = c->GetParent()) p->OnLoseFocus();
    if (ZuWidget* c2 = weak.get()) c2->OnLoseFocus();
    if (layers_or_null()) layers().context_layer.reset();
    Invalidate();
  };
  const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
  if (msg == WM_MOUSEWHEEL) {
    // The wheel closes a layer unless it is a drop-down list. After the closing the same message
    // goes on to the tree below, so the content under the layer scrolls at once.
    if (ctx->GetWidgetClass() != u"ZuDropDownWidget") close_layer();
  } else if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) {
    const ZuRect frame = ctx->GetFrameRect();
    const ZuRect pad = ctx->GetDesoryPadding();
    // The padding is taken off because it does not count as part of the layer: a frame of (100,
    // 100, 300, 250) with a padding of 10 keeps (110, 110, 290, 240), and a press at (105, 150)
    // closes it. A press on the open menu is exempt, although it may lie outside the layer.
    const ZuRect keep(frame.left + pad.left, frame.top + pad.top, frame.right - pad.right, frame.bottom - pad.bottom);
    ZuWidget* menu = GetOpenMenuHolder()->GetWidget();
    const bool on_menu = menu && menu->HitTest(x, y);
    if (!keep.Contains(x, y) && !on_menu) {
      ZuWidget* p = ctx->GetParent();
      // A press on the widget the layer belongs to first asks the layer to close itself. If it
      // agrees, only the parent is told here; the parent is looked up through the weak pointer
      // because ClosePopup may have destroyed the layer.
      if (p && p->HitTest(x, y) && ctx->ClosePopup()) {
        if (ZuWidget* pp = weak.get() ? weak.get()->GetParent() : nullptr) pp->OnLoseFocus();
      } else {
        close_layer();
      }
    }
  } else if (ctx->IsContextMenu() || ctx->IsHoverLayer()) {
    if ((msg == WM_MOUSEMOVE && !ctx->HitTest(x, y)) || msg == WM_MOUSELEAVE) close_layer();
  }
  ZuWidget* still = weak.get();
  // The handling above may have closed or replaced the layer. Only the same, still open layer gets
  // the message; otherwise it goes to the tree, so a press that closes a pop-up also reaches the
  // widget beneath.
  if (still && GetContextLayer() == still) {
    still->RouteMessage(h, msg, wp, lp, handled);
    if (msg == WM_RBUTTONUP && still->IsContextMenu()) ZuWidget::ForwardMessage(h, msg, wp, lp, handled);
    // A menu has no Ctrl shortcuts of its own: they reach the window's widgets (Ctrl+C over the
    // pop-up of a fresh selection copies it).
    else if (msg == WM_KEYDOWN && still->IsContextMenu() && (GetKeyState(VK_CONTROL) & 0x8000))
      ZuWidget::ForwardMessage(h, msg, wp, lp, handled);
    // Escape closes a layer that did not close itself on it (menus, cards, lists).
    if (msg == WM_KEYDOWN && wp == VK_ESCAPE && weak.get() && GetContextLayer() == weak.get()) close_layer();
  } else {
    ZuWidget::ForwardMessage(h, msg, wp, lp, handled);
  }
  return *handled;
}

void NativeWidget::SetDialogButtons(std::u16string default_id, std::u16string cancel_id) {
  default_button_ = std::move(default_id);
  cancel_button_ = std::move(cancel_id);
}

bool NativeWidget::PressDialogButton(WPARAM key) {
  const bool confirm = key == VK_RETURN || key == VK_SPACE;
  // An open layer keeps these keys, so Escape closes a pop-up before it can close the dialog.
  // Combinations with Ctrl or Alt press nothing.
  if ((!confirm && key != VK_ESCAPE) || GetContextLayer()) return false;
  if ((GetKeyState(VK_CONTROL) & 0x8000) || (GetKeyState(VK_MENU) & 0x8000)) return false;
  if (confirm) {
    // An editor of this window that has the keyboard takes Return and Space itself.
    for (ZuWidget* w = GetFocusManager()->GetWidget(); w; w = w->GetParent())
      if (w == this) return false;
  }
  // An empty id or a button that is missing, hidden or disabled gives false, and the key stays
  // unused. A focused editor stops Return and Space but not Escape.
  const std::u16string& id = confirm ? default_button_ : cancel_button_;
  ZuWidget* button = id.empty() ? nullptr : FindElement(id);
  if (!button || !button->IsVisible() || !button->IsEnabled()) return false;
  ZuGuiArgs click;
  button->ExecCommand(u"Click", &click);
  return true;
}

int NativeWidget::OnSetCursor(HWND, UINT msg, WPARAM wp, LPARAM lp) {
  if (!IsEnabled()) return 0;
  PointerHolder* holder = GetCaptureWidgetHolder();
  ZuWidget* held = holder->GetWidget();
  const ZuPoint pt = GetCursorClientPos();
  // With a layer open, only a widget that holds the mouse may set the cursor; widgets below the
  // layer must not change it.
  if (GetContextLayer()) return held && held != this ? held->OnSetCursor(hwnd, msg, wp, lp) : 0;
  if (held && held != this) {
    // When the pointer has left the holding widget, that widget is released and the cursor stays
    // as it is; the next WM_SETCURSOR looks for a widget anew. The 1 keeps the default processing
    // from setting the class's arrow.
    if (held->HitTest(pt.x, pt.y))
      held->OnSetCursor(hwnd, msg, wp, lp);
    else
      holder->ReleaseWidget(nullptr);
    return 1;
  }
  ZuWidget* under = FindWidgetAtPoint(pt.x, pt.y, 0);
  if (under && under != this) return under->OnSetCursor(hwnd, msg, wp, lp);
  return 0;
}

LRESULT NativeWidget::OnSetCursorMessage(UINT msg, WPARAM wp, LPARAM lp, BOOL&) {
  return OnSetCursor(hwnd, msg, wp, lp);
}

// ---- Tooltips ----

LRESULT NativeWidget::OnMouseMove(UINT, WPARAM, LPARAM, BOOL&) {
  // A tracking request ends when its message has been sent, so it is renewed at the first move
  // after a hover or a leave. The delay is 400 ms until the tooltip window exists, and that
  // window's own initial delay from then on.
  if (!tracking_) {
    TRACKMOUSEEVENT tme{};
    tme.cbSize = sizeof tme;
    tme.dwFlags = TME_HOVER | TME_LEAVE;
    tme.hwndTrack = hwnd;
    tme.dwHoverTime = tooltip_ ? static_cast<DWORD>(SendMessageW(tooltip_, TTM_GETDELAYTIME, TTDT_INITIAL, 0)) : 400;
    tracking_ = TrackMouseEvent(&tme) != FALSE;
  }
  ZuWidget* held = GetCaptureWidgetHolder()->GetWidget();
  const ZuPoint pt = GetCursorClientPos();
  // The tip stays while the pointer is still over the widget that holds the mouse; any other move
  // hides it.
  if (tooltip_ && !(held && held->HitTest(pt.x, pt.y)))
    SendMessageW(tooltip_, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool_));
  return 0;
}

LRESULT NativeWidget::OnMouseLeave(UINT, WPARAM, LPARAM, BOOL&) {
  tracking_ = false;
  if (tooltip_) SendMessageW(tooltip_, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool_));
  return 0;
}

LRESULT NativeWidget::OnMouseHover(UINT, WPARAM, LPARAM, BOOL&) {
  tracking_ = false;
  if (GetContextLayer()) return 0;
  std::u16string text;
  ZuWidget* source = GetCaptureWidgetHolder()->GetWidget();
  // A widget that holds the mouse gives the text; without one the widget under the pointer does,
  // and it is marked as hovered only if it has a tip.
  if (source) {
    text = source->GetTooltip();
  } else {
    const ZuPoint pt = GetCursorClientPos();
    source = FindWidgetAtPoint(pt.x, pt.y, 1);
    if (source) text = source->GetTooltip();
    if (source && !text.empty()) source->SetHovered();
  }
  if (text.empty() || !source) return 1;
  // Kept in a member because tool_ points into this string, and HideTooltip and the mouse handlers
  // send tool_ again later.
  tip_text_ = text;
  tool_ = TOOLINFOW{};
  tool_.cbSize = 40;
  tool_.uFlags = TTF_IDISHWND;
  tool_.hwnd = hwnd;
  // The window itself is the tool's id, so one tool serves the whole tree and its text changes
  // from widget to widget.
  tool_.uId = reinterpret_cast<UINT_PTR>(hwnd);
  const ZuRect r = source->GetFrameRect();
  tool_.rect = RECT{r.left, r.top, r.right, r.bottom};
  tool_.lpszText = tip_text_.data();
  // The tooltip window is made at the first tip and its tool added once. Later hovers update that
  // tool, and the window goes with its owner hwnd.
  if (!tooltip_) {
    tooltip_ = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd, nullptr, GetModuleHandleW(nullptr),
                               nullptr);
    if (!tooltip_) return 1;
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool_));
  }
  SendMessageW(tooltip_, TTM_SETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool_));
  SendMessageW(tooltip_, TTM_SETTIPBKCOLOR, 0xFFFFFF, 0);
  // A colour value holds blue in its highest byte, so this is red 0, green 28, blue 48.
  SendMessageW(tooltip_, TTM_SETTIPTEXTCOLOR, 0x301C00, 0);
  // A maximum width also makes the tooltip break long texts into lines.
  SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 700);
  // Shown last, when the text, colours and width are set, so that the previous tip's text does not
  // appear first.
  SendMessageW(tooltip_, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool_));
  return 1;
}
