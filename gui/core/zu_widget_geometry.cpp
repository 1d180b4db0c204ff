// Where a widget is: bounds and frame rectangles, layer placement, repaint requests travelling up to
// the root, point searches, and how a window message entering the tree reaches the widgets.
#include "gui/core/zu_widget.h"

#include <algorithm>

// ---- Bounds and mapping ----

void ZuWidget::SetBoundsRect(const ZuRect& rect) { bounds = rect; }

// Stores the rectangle and nothing more: unlike SetPos, it neither places the attached layer again
// nor asks for a repaint.
void ZuWidget::SetAnimatedBounds(const ZuRect& rect) { bounds = rect; }

ZuRect ZuWidget::GetFrameRect() {
  ZuRect r = GetBounds();
  MapRectToFrame(this, &r);
  return r;
}

ZuRect ZuWidget::QueryFrameRect() { return GetFrameRect(); }

void ZuWidget::MapRectToFrame(ZuWidget* widget, ZuRect* rect) {
  if (!rect) return;
  // The starting widget adds no offset, because its bounds are already in its parent's
  // coordinates; each ancestor then adds its own. Bounds starting at x 10 under a parent at 100 in
  // a root at 0 map to 110.
  if (widget != this) rect->Offset(GetX(), GetY());
  if (parent) parent->MapRectToFrame(widget, rect);
}

ZuRect ZuWidget::ClientRectToFrame(const ZuRect& rect) {
  ZuRect r = rect;
  MapRectToFrame(this, &r);
  return r;
}

ZuPoint ZuWidget::ClientPointToFrame(const ZuPoint& point) {
  ZuRect frame = GetFrameRect();
  ZuRect b = GetBounds();
  // The difference between the frame and the bounds is the summed offset of the ancestors, and it
  // is subtracted from the point. With bounds left 10 and frame left 110, x 130 becomes 30, which
  // can be compared with the bounds.
  return ZuPoint(point.x - (frame.left - b.left), point.y - (frame.top - b.top));
}

ZuRect ZuWidget::GetScreenRect() { return parent ? parent->GetScreenRect() : ZuRect(); }

ZuPoint ZuWidget::ClientToScreen(int x, int y) { return parent ? parent->ClientToScreen(x, y) : ZuPoint(); }

ZuPoint ZuWidget::GetCursorClientPos() { return parent ? parent->GetCursorClientPos() : ZuPoint(); }

void ZuWidget::PlaceMenuAtCursor(ZuWidget* menu, ZuPoint nudge, const ZuRect& frame) {
  ZuWidget* root = GetRoot();
  menu->MarkAsContextMenu();
  const ZuPoint c = GetCursorClientPos();
  // The menu opens at the cursor and flips to the other side where it would cross the root's right
  // or bottom edge. In a root 1000 wide, a menu 100 wide at x 950 would end at 1050, so it moves
  // to 850.
  int x = c.x + nudge.x, y = c.y + nudge.y;
  const int w = menu->GetFixedWidth(), h = menu->GetFixedHeight();
  if (root && root->GetWidth() < x + w) x -= w;
  if (root && root->GetHeight() < y + h) y -= h;
  menu->SetParent(this);
  // The position was worked out in the window's coordinates, so the origin of the given frame is
  // taken off to make it relative to that frame.
  menu->SetPos(ZuRect().SetXYWH(x - frame.left, y - frame.top, w, h));
}

// Only the topmost widget's own handle counts; one stored on a widget that has a parent is not
// consulted. That is why LoadLayoutDocument sets the owner on the root alone.
HWND ZuWidget::GetHwnd() { return parent ? parent->GetHwnd() : hwnd; }

bool ZuWidget::IsShownOnScreen(ZuWidget*) { return parent ? parent->IsShownOnScreen(this) : false; }

ZuGuiClient* ZuWidget::GetOwnerFrame() { return parent ? parent->GetOwnerFrame() : nullptr; }

bool ZuWidget::HasCapture() { return parent ? parent->HasCapture() : false; }

void ZuWidget::CaptureMouse() {
  if (parent) parent->CaptureMouse();
}

void ZuWidget::ReleaseMouse() {
  if (parent) parent->ReleaseMouse();
}

// ---- Layout entry and the attached layer ----

ZuRect ZuWidget::ComputeLayerRect(const ZuPoint& extra) const {
  if (!layer) return ZuRect();
  const int W = bounds.Width(), H = bounds.Height();
  const int fw = layer->fixed_size.Width(), fh = layer->fixed_size.Height();
  const ZuRect& pad = layer->padding;
  const ZuPoint off = GetLayerOffset();
  // Centres the layer's fixed size; padding and offsets are added afterwards. A 200 by 100 layer
  // in a 400 by 300 widget, with neither, lands at 100, 100.
  const int dx = (W - fw) / 2, dy = (H - fh) / 2;
  int x = pad.left + dx + off.x + extra.x;
  int y = pad.top + dy + off.y + extra.y;
  const int width = fw + pad.Width(), height = fh + pad.Height();
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  // This clamp runs after the one at zero and so has the last word: a layer 500 wide in a widget
  // 400 wide ends at x -100, with its right edge on the widget's.
  if (x + width > W) x = W - width;
  if (y + height > H) y = H - height;
  return ZuRect().SetXYWH(x, y, width, height);
}

void ZuWidget::SetPos(const ZuRect& rect) {
  // The bounds must be stored first, since ComputeLayerRect measures against them.
  SetBoundsRect(rect);
  if (!layer) return;
  ZuRect r = ComputeLayerRect(ZuPoint());
  layer->SetPos(r);
  layer->SetInitBounds(r);
  layer->SetFinalBounds(r);
  Invalidate();
}

void ZuWidget::RelayoutOnce() {
  if (!relayout_once_pending) return;
  // Cleared before the layout runs, so a request made from inside Relayout returns at once instead
  // of recursing.
  relayout_once_pending = false;
  Relayout();
}

void ZuWidget::SetWidth(int w) {
  // Clamped before it is stored, so the fixed size and the bounds receive the same value.
  w = ClampLayoutCoord(w);
  fixed_size.SetSize(w, fixed_size.Height());
  fixed_width = true;
  SetBoundsWidth(w);
}

void ZuWidget::SetHeight(int h) {
  h = ClampLayoutCoord(h);
  fixed_size.SetSize(bounds.Width(), h);
  fixed_height = true;
  SetBoundsHeight(h);
}

void ZuWidget::SetVisible(bool value) {
  visible = value;
  // The parent lays out again, as its other children may have to move. Show and Hide change the
  // flag and repaint without that step.
  if (parent) parent->Relayout();
  Invalidate();
}

void ZuWidget::SetVisibleQuiet(bool value) {
  visible = value;
  // Hiding asks for nothing, and showing asks for a layout that the parent performs only if it has
  // one pending. No repaint is requested here.
  if (value && parent) parent->RelayoutOnce();
}

void ZuWidget::Show() {
  visible = true;
  Invalidate();
}

void ZuWidget::Hide() {
  visible = false;
  Invalidate();
}

// ---- Repaint requests ----

void ZuWidget::Invalidate() {
  if (parent) parent->InvalidateChildRect(this, GetFrameRect());
  // A layer larger than this widget reaches outside the rectangle just sent up, so it asks for its
  // own area as well.
  if (layer && (layer->GetWidth() > GetWidth() || layer->GetHeight() > GetHeight())) layer->Invalidate();
}

void ZuWidget::InvalidateChildRect(ZuWidget* child, const ZuRect& rect) {
  // While a cached-parent layer is attached only the layer's own requests go up: the rest of this
  // widget is drawn from its snapshot anyway.
  if (layer && layer->cache_parent && child != layer) return;
  // The rectangle is already in frame coordinates and goes up unchanged. Each level names itself
  // as the child, which lets the test above tell the layer from the other direct children.
  if (parent) parent->InvalidateChildRect(this, rect);
}

// ---- Hit tests and point searches ----

bool ZuWidget::HitTest(int x, int y) { return GetFrameRect().Contains(x, y); }

bool ZuWidget::HitTestRectOrigin(const ZuPoint& point) { return GetFrameRect().Contains(point); }

bool ZuWidget::HitTestRowBand(int, int y) {
  ZuRect r = GetFrameRect();
  // Only the vertical band matters, whatever x is. The bottom edge is outside: from 20 to 40, y 20
  // hits and y 40 misses.
  return r.top <= y && y < r.bottom;
}

bool ZuWidget::HitTestRightOfLeft(int x, int y) {
  ZuRect r = GetFrameRect();
  return x >= r.left && r.top <= y && y < r.bottom;
}

bool ZuWidget::IsPastRight(int x, int) { return x >= GetFrameRect().right; }

// A layer with anime_type 4 or with hide_pending set does not count for input; searches and
// messages then go to the children as if no layer were attached.
ZuWidget* ZuWidget::InputLayer() const { return layer && layer->anime_type != 4 && !layer->hide_pending ? layer : nullptr; }

ZuWidget* ZuWidget::FindWidgetAtPoint(int x, int y, int flag) {
  // A disabled widget answers for its whole area, so nothing below it is searched.
  if (!enabled) return this;
  // An input layer hides the children from the search. With forward_mode 0 the answer is null, not
  // this widget.
  if (ZuWidget* l = InputLayer()) return forward_mode == 0 ? nullptr : l->FindWidgetAtPoint(x, y, 0);
  // The first child in list order wins, although later children are painted over earlier ones.
  for (ZuWidget* c : children)
    if (c && c->HitTest(x, y) && c->IsVisible()) return c->FindWidgetAtPoint(x, y, flag);
  return this;
}

ZuWidget* ZuWidget::FindTargetAtPoint(int x, int y) {
  if (!enabled) return this;
  if (ZuWidget* l = InputLayer()) return forward_mode == 0 ? nullptr : l->FindTargetAtPoint(x, y);
  for (ZuWidget* c : children)
    if (c && c->HitTest(x, y) && c->IsVisible()) return c->FindTargetAtPoint(x, y);
  return this;
}

ZuWidget* ZuWidget::FindWheelTargetAt(const ZuPoint& point) {
  if (!enabled) return nullptr;
  // Tested before the children, so the outermost wheel target on the path wins. The first child
  // containing the point settles the search, even when its answer is null.
  if (wheel_target) return this;
  for (ZuWidget* c : children)
    if (c && c->GetFrameRect().Contains(point)) return c->FindWheelTargetAt(point);
  return nullptr;
}

// ---- Message routing ----

int ZuWidget::RouteMessage(HWND hwnd_arg, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) {
  ZuHandledFlag local = FALSE;
  if (!handled) handled = &local;
  dispatching = true;
  // The widget may be deleted by its own handler only through deferred deletion, so it is alive here.
  if (visible && enabled) {
    OnMessage(hwnd_arg, msg, wp, lp, handled);
    // Size and cursor messages stop at this widget. For the others the widget's own handler runs
    // first, and a set handled flag does not keep the message from the children.
    if (msg != WM_SIZE && msg != WM_SETCURSOR) ForwardMessage(hwnd_arg, msg, wp, lp, handled);
  }
  dispatching = false;
  return *handled;
}

int ZuWidget::OnMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag*) {
  switch (msg) {
    case WM_KEYDOWN: OnKeyDown(h, msg, wp, lp); break;
    case WM_MOUSEMOVE: OnMouseMove(h, msg, wp, lp); break;
    case WM_LBUTTONDOWN:
    // Windows sends the second press of a double click as WM_LBUTTONDBLCLK in place of a
    // button-down, so it is handled as an ordinary press.
    case WM_LBUTTONDBLCLK: OnLButtonDown(h, msg, wp, lp); break;
    case WM_LBUTTONUP: OnLButtonUp(h, msg, wp, lp); break;
    case WM_RBUTTONUP: OnRButtonUp(h, msg, wp, lp); break;
    case WM_MOUSEWHEEL: OnMouseWheel(h, msg, wp, lp); break;
    case WM_MOUSELEAVE: OnMouseLeave(h, msg, wp, lp); break;
    default: break;
  }
  return 0;
}

int ZuWidget::ForwardMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) {
  ZuHandledFlag local = FALSE;
  if (!handled) handled = &local;
  if (ZuWidget* top = InputLayer()) {
    // With an input layer, forward_mode 0 drops the message, 2 gives it to the layer alone, and
    // other values give it to the layer and then to the children.
    if (forward_mode == 0) return *handled;
    // A pop-up page whose layout asks for it ("gui_arg") answers Escape: {escape:close} closes it
    // as a plain close button does; {escape:<button id>} clicks that button of the page, for pages
    // whose cancel button also takes back what the page previewed. A page with one of its own open
    // over it leaves the key to that one.
    ZuGuiArgs* asked = top->GetGuiArgs() ? top->GetGuiArgs()->GetChild("gui_arg") : nullptr;
    const std::string escape = asked && msg == WM_KEYDOWN && wp == VK_ESCAPE && !top->InputLayer() ? asked->GetChildString("escape") : "";
    if (escape == "close") {
      ZuGuiArgs close;
      close.SetChildString("command", "anime_destory");
      // The command runs on this widget, which holds the layer, and not on the layer itself.
      ExecCommand(u"popup_layer", &close);
      return *handled;
    }
    if (!escape.empty()) {
      ZuWidget* button = top->FindElement(NarrowToWide(escape, 0));
      // If the named button is missing, hidden or disabled, Escape is passed to the layer below
      // like any other key.
      if (button && button->IsVisible() && button->IsEnabled()) {
        ZuGuiArgs click;
        button->ExecCommand(u"Click", &click);
        return *handled;
      }
    }
    top->RouteMessage(h, msg, wp, lp, handled);
    if (forward_mode == 2) return *handled;
  }
  // A handler may add or remove children; walk a copy and skip the ones that went away.
  std::vector<ZuWidget*> targets = children;
  for (size_t i = 0; i < targets.size(); ++i) {
    ZuWidget* c = targets[i];
    if (!c) continue;
    // The same index is tried first, then the whole list, because removals shift it. With A, B, C,
    // if A's handler removes B, B is no longer found and is skipped, while C is found at its new
    // place. Pointers are compared before use, so a removed widget is not touched; children added
    // meanwhile do not get this message.
    bool still_child = (i < children.size() && children[i] == c) ||
                       std::find(children.begin(), children.end(), c) != children.end();
    if (still_child) c->RouteMessage(h, msg, wp, lp, handled);
  }
  return *handled;
}

// These defaults do nothing, and OnMessage ignores the results of the handlers it calls, so an
// override cannot mark a message as handled through its return value.
int ZuWidget::OnLButtonDown(HWND, UINT, WPARAM, LPARAM) { return 0; }
int ZuWidget::OnForwardedMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }
int ZuWidget::OnMouseMove(HWND, UINT, WPARAM, LPARAM) { return 0; }
int ZuWidget::OnMouseLeave(HWND, UINT, WPARAM, LPARAM) { return 0; }
int ZuWidget::OnLButtonUp(HWND, UINT, WPARAM, LPARAM) { return 0; }
int ZuWidget::OnRButtonUp(HWND, UINT, WPARAM, LPARAM) { return 0; }
int ZuWidget::OnMouseWheel(HWND, UINT, WPARAM, LPARAM) { return 0; }
int ZuWidget::OnKeyDown(HWND, UINT, WPARAM, LPARAM) { return 0; }

int ZuWidget::OnSetCursor(HWND, UINT, WPARAM, LPARAM) {
  if (cursor != 31 || !enabled) return 0;
  POINT pt{0, 0};
  if (!GetCursorPos(&pt)) return 0;
  // GetCursorPos answers in screen coordinates, while HitTest compares with the frame rectangle,
  // so the point is converted first.
  ScreenToClient(GetHwnd(), &pt);
  if (!HitTest(pt.x, pt.y)) return 0;
  SetCursor(LoadCursorW(nullptr, IDC_HAND));
  // Nonzero reports that the cursor was set here; each earlier return gives 0 and leaves it alone.
  return 1;
}

// ---- Hover ----

void ZuWidget::SetHovered() {
  if (enabled) GetCaptureWidgetHolder()->Set(this);
}

void ZuWidget::ClearHovered() {
  PointerHolder* holder = GetCaptureWidgetHolder();
  // A widget that is no longer the held one must change nothing, or a late leave would release the
  // newer widget and reset its cursor to the arrow.
  if (!holder->Holds(this)) return;
  holder->ReleaseWidget(nullptr);
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}
