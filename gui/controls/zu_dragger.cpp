/*
 * Turns left-button presses and moves over an area into drag calls on another widget, which is
 * found by id and held weakly. A press stores the start point and takes the mouse, moves pass the
 * total distance since that press to the target's OnDragMove, and the release passes it to
 * OnDragEnd. In root mode no drag starts here and only the capture holder and the cursor are
 * looked after, while the double-click notice to the root works in both modes.
 */
#include "gui/controls/zu_dragger.h"

#include <cstring>

#include "gui/controls/zu_control_util.h"
#include "gui/core/zu_caret_mgr.h"
#include "gui/core/zu_widget_factory.h"

ZuDraggerWidget::ZuDraggerWidget(ZuWidget* parent) : ZuWidget(parent) {}

ZuDraggerWidget::~ZuDraggerWidget() {
  ClearHovered();
  // The shared holder hands out the widget it keeps, so the dragger has to leave it before it
  // dies.
  GetCaptureWidgetHolder()->ClearWidget(this);
}

// Plain containers and text count as background: they neither block the double click nor keep the
// holder from the dragger.
bool ZuDraggerWidget::IsControlClass(ZuWidget* w) {
  if (!w) return false;
  const std::u16string c = w->GetWidgetClass();
  return c != u"ZuWidget" && c != u"Text";
}

void ZuDraggerWidget::FindTarget() {
  // A live target is kept. While there is none the lookup is repeated, so a target built late or
  // replaced is found on a later layout pass or drag move.
  if (target_ || target_id_.empty()) return;
  ZuWidget* root = GetRoot();
  if (!root) return;
  if (ZuWidget* w = root->FindElement(target_id_)) target_ = w->GetWeakPtr();
}

void ZuDraggerWidget::SetPos(const ZuRect& rect) {
  ZuWidget::SetPos(rect);
  if (!children.empty() && children[0]) children[0]->SetPos(ZuRect().SetXYWH(0, 0, GetWidth(), GetHeight()));
  FindTarget();
}

// Measures to the cursor's present position, not to the point in the message. A press at x 200
// with the cursor at 260 gives 60; with clip a difference of 10300 gives 0, while negative
// differences pass unchanged.
ZuPoint ZuDraggerWidget::Movement(bool clip) {
  const ZuPoint c = GetCursorClientPos();
  int dx = c.x - press_.x, dy = c.y - press_.y;
  if (clip) {
    if (dx > 10000) dx = 0;
    if (dy > 10000) dy = 0;
  }
  return ZuPoint(dx, dy);
}

int ZuDraggerWidget::OnLButtonDown(HWND, UINT msg, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  // Tested before root mode, so it serves both modes. A control under the point, or one in the
  // holder that covers the point, stops the notice; otherwise the root hears of it through
  // OnCheckBoxClicked if it implements that listener.
  if (msg == WM_LBUTTONDBLCLK && double_click_max_) {
    if (!HitTest(p.x, p.y)) return 0;
    ZuWidget* w = FindTargetAtPoint(p.x, p.y);
    if (w && w != this && IsControlClass(w)) return 0;
    ZuWidget* held = GetCaptureWidgetHolder()->GetWidget();
    if (held && held->HitTest(p.x, p.y) && IsControlClass(held)) return 0;
    if (auto* listener = dynamic_cast<ZuCheckBoxListener*>(GetRoot())) listener->OnCheckBoxClicked(this);
    return 0;
  }
  if (root_mode_ || !HitTest(p.x, p.y)) return 0;
  dragging_ = true;
  press_ = p;
  if (!HasCapture()) CaptureMouse();
  GetCaptureWidgetHolder()->Set(this);
  GetCaretBlinker()->ClearOwner();
  return 0;
}

int ZuDraggerWidget::OnMouseMove(HWND, UINT, WPARAM wp, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  PointerHolder* holder = GetCaptureWidgetHolder();
  if (root_mode_) {
    if (HitTest(p.x, p.y)) {
      ZuWidget* held = holder->GetWidget();
      if (held && !held->HitTest(p.x, p.y) && held != this && IsControlClass(held)) holder->Set(this);
    }
    return 0;
  }
  if (dragging_ && (wp & MK_LBUTTON)) {
    const ZuPoint d = Movement(true);
    if (d.x != 0 || d.y != 0) {
      // OnDragMove runs the target's code, which may destroy this dragger, so no member is touched
      // afterwards until the weak pointer shows it is still alive.
      base::WeakPtr<ZuWidget> self = GetWeakPtr();
      if (ZuWidget* t = target_.get()) t->OnDragMove(this, d);
      if (!self) return 0;
      FindTarget();
      if (ZuWidget* t = target_.get()) {
        ZuWidget* l = t->GetLayer();
        // A layer that is already a cache parent is left alone; cache_switched_ tells OnLButtonUp
        // that the dragger turned it on.
        if (l && !l->IsCacheParent()) {
          l->SetCacheParent(true);
          t->CacheSnapshot();
          cache_switched_ = true;
        }
      }
    }
  }
  if (HitTest(p.x, p.y)) holder->Set(this);
  return 0;
}

int ZuDraggerWidget::OnLButtonUp(HWND, UINT, WPARAM, LPARAM) {
  if (root_mode_ || !dragging_) return 0;
  // Cleared before the capture is released, so whatever runs during the release already sees the
  // drag as ended.
  dragging_ = false;
  ReleaseMouse();
  GetCaptureWidgetHolder()->ReleaseWidget(nullptr);
  SetDragTarget(nullptr);
  const ZuPoint d = Movement(false);
  ZuWidget* t = target_.get();
  if ((d.x != 0 || d.y != 0) && t) {
    // OnDragEnd may destroy the target, so this weak copy is tested before the layer is switched
    // back.
    base::WeakPtr<ZuWidget> target = target_;
    t->OnDragEnd(this, d);
    if (cache_switched_ && target) {
      if (ZuWidget* l = target->GetLayer()) l->SetCacheParent(false);
      target->Invalidate();
    }
  }
  return 0;
}

int ZuDraggerWidget::OnSetCursor(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  POINT pt{0, 0};
  GetCursorPos(&pt);
  ScreenToClient(GetHwnd(), &pt);
  if (root_mode_) {
    // Any widget here whose class is not "ZuWidget" chooses its own cursor, text included. An x
    // below 5 answers 0 and leaves the cursor to others; from x 5 on the arrow is set.
    ZuWidget* w = FindTargetAtPoint(pt.x, pt.y);
    if (w && w != this && w->GetWidgetClass() != u"ZuWidget") {
      w->OnSetCursor(h, msg, wp, lp);
      return 1;
    }
    if (pt.x < 5 || !HitTest(pt.x, pt.y)) return 0;
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    return 1;
  }
  if (!HitTest(pt.x, pt.y)) return 0;
  SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
  return 1;
}

void ZuDraggerWidget::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (!name || !value) return;
  if (std::strcmp(name, "direction") == 0) {
    if (std::strcmp(value, "vertical") == 0)
      direction_ = 0;
    else if (std::strcmp(value, "horizontal") == 0)
      direction_ = 1;
  } else if (std::strcmp(name, "target_id") == 0) {
    target_id_ = NarrowToWide(value, 0);
  } else if (std::strcmp(name, "root_mode") == 0) {
    // Any value turns it on, as layouts have it.
    root_mode_ = true;
    // The dragger must already hang under its root when this attribute is read, as the attachment
    // is not tried again here.
    if (ZuWidget* root = GetRoot()) root->AttachDragger(this);
  } else if (std::strcmp(name, "doublclk_max") == 0) {
    ApplyBoolValue(&double_click_max_, value);
  }
}

namespace {
ZuWidget* NewDragger(ZuWidget* parent) { return new ZuDraggerWidget(parent); }
[[maybe_unused]] const bool kRegistered = RegisterWidgetTag("DragWidget", &NewDragger);
}  // namespace
