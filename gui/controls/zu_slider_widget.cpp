/*
 * Turns clicks and ball drags into a clamped position, tells the observer, writes the value into
 * the linked label and paints the result. Each change ends in ApplyPosition, the one place that
 * writes position_ after construction, so ball, observer and label stay in step. Attributes are
 * only stored; SetPos places the ball and then resolves a pending link, which also applies the
 * starting position. ball_ is kept in the widget's own coordinates while mouse points are compared
 * with frame coordinates, which is why hit tests go through BallFrame.
 */
#include "gui/controls/zu_slider_widget.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "gui/controls/zu_control_util.h"
#include "gui/controls/zu_label.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/zu_image.h"

// The observer is borrowed, not owned, and may be null. Until a "range" attribute arrives minimum_
// is 0, so value and position are the same number.
ZuSliderWidget::ZuSliderWidget(ZuWidget* parent, ZuSliderWidgetObserver* observer, const ZuRect& rect, int range)
    : ZuWidget(parent), range_(range), observer_(observer) {
  if (!rect.IsEmpty()) SetBoundsRect(rect);
}

ZuSliderWidget::~ZuSliderWidget() { ClearHovered(); }

// The static cast holds because ResolveLink stores only widgets that passed a dynamic_cast to
// ZuLableWidget. The weak pointer gives null once the label is gone.
ZuLableWidget* ZuSliderWidget::linked_label() const { return static_cast<ZuLableWidget*>(label_.get()); }

// Maps the position onto the free travel, which is the width less the ball. With width 218, ball
// 18, range 100 and position 25 the ball starts 50 pixels from the left edge.
int ZuSliderWidget::BallLeft() {
  // A range of nothing keeps the ball at the start.
  if (range_ <= 0) return GetX();
  const double W = GetWidth(), b = ball_.Width();
  return static_cast<int>(GetX() + (W - b) * (static_cast<double>(position_) / range_));
}

// The upper bound is applied before the lower one, so a range below zero still ends at position 0.
// An unchanged position returns early: no repaint, no notice, and no endless loop when an observer
// sets the same position again.
void ZuSliderWidget::ApplyPosition(int position, bool notify) {
  int p = position;
  if (p > range_) p = range_;
  if (p < 0) p = 0;
  if (p == position_) return;
  position_ = p;
  // The ball is moved before the observer is called, so an observer that asks for ball_rect() sees
  // the new place.
  ball_.MoveTo(BallLeft(), ball_.top);
  Invalidate();
  // The observer may delete this slider. The weak pointer is checked before any member is touched
  // again.
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  if (notify && observer_) observer_->OnSliderMoved(this, position_);
  if (!self) return;
  // position_ is read afresh here, so the label shows the latest value even if the observer moved
  // the slider again. With minimum 10 and position 5 it shows 15.
  if (ZuLableWidget* label = linked_label()) label->SetNumberText(minimum_ + position_);
}

void ZuSliderWidget::SetPosition(int position) { ApplyPosition(position, true); }

// Only the observer is left out; the linked label is still updated.
void ZuSliderWidget::SetPositionNoNotify(int position) { ApplyPosition(position, false); }

void ZuSliderWidget::InvalidateBall() {
  if (parent) parent->InvalidateChildRect(this, BallFrame());
}

// The flag is cleared first, so a layout started by the observer during SetPosition does not
// resolve the link a second time.
void ZuSliderWidget::ResolveLink() {
  if (!link_pending_) return;
  link_pending_ = false;
  if (parent) {
    ZuWidget* w = parent->FindElement(link_id_);
    // A missing element, or one of another kind with this id, leaves label_ empty and the slider
    // works without a label.
    label_ = dynamic_cast<ZuLableWidget*>(w) ? w->GetWeakPtr() : base::WeakPtr<ZuWidget>();
  }
  if (initial_position_ != 0) SetPosition(initial_position_);
  // A value set before the label was found shows in it now.
  if (ZuLableWidget* label = linked_label()) label->SetNumberText(minimum_ + position_);
}

// The ball is built from ball_size_ rather than from ball_.Width(), which is still zero before the
// first layout. ResolveLink comes last because SetPosition places the ball through BallLeft, which
// needs that width.
void ZuSliderWidget::SetPos(const ZuRect& rect) {
  ZuWidget::SetPos(rect);
  const int B = ball_size_;
  int left = rect.left;
  if (range_ > 0) left += static_cast<int>((rect.Width() - B) * (static_cast<double>(position_) / range_));
  ball_ = ZuRect().SetXYWH(left, rect.top, B, B);
  ResolveLink();
}

// ---- Mouse ----

int ZuSliderWidget::OnLButtonDown(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (!HitTest(p.x, p.y)) return 0;
  // A press beside the ball jumps there and starts no drag. With a travel of 200 and range 100, a
  // press 50 pixels from the left gives position 25; a press in the last ball width gives more
  // than 100 and is clamped by ApplyPosition.
  if (!BallFrame().Contains(p)) {
    const double span = GetWidth() - ball_.Width();
    if (span > 0 && range_ > 0) {
      const double F = GetFrameRect().left;
      SetPosition(static_cast<int>(range_ * ((p.x - F) / span)));
    }
    return 0;
  }
  if (ball_state_ == 2) return 0;
  ball_state_ = 2;
  InvalidateBall();
  // The press point and the ball's place at that moment are the fixed base of the whole drag. The
  // capture keeps moves coming when the pointer leaves the slider.
  dragging_ = 1;
  press_ = p;
  ball_at_press_ = ball_;
  if (!HasCapture()) CaptureMouse();
  return 0;
}

int ZuSliderWidget::OnMouseMove(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  // Without a drag a move only changes the look: ball_state_ is 0 at rest, 1 under the pointer and
  // 2 when pressed.
  if (!dragging_) {
    if (BallFrame().Contains(p)) {
      if (ball_state_ != 1 && ball_state_ != 2) {
        ball_state_ = 1;
        SetHovered();
        InvalidateBall();
      }
    } else if (ball_state_ != 0) {
      ball_state_ = 0;
      InvalidateBall();
    }
    return 0;
  }
  // Left of the window the word wraps to a large number.
  if (p.x >= 10000) return 0;
  // The distance is taken from the press point, not from the last move, so rounding does not add
  // up over a long drag.
  const int dx = p.x - press_.x;
  if (dx == 0) return 0;
  ZuRect moved = ball_at_press_;
  moved.Offset(dx, 0);
  const double span = GetWidth() - moved.Width();
  // The reverse of BallLeft. With travel 200, range 100 and the ball dragged to 81 pixels the
  // result is 40.5, cut to 40, and ApplyPosition puts the ball back at 80: it rests only where
  // whole positions lie.
  if (span > 0 && range_ > 0) SetPosition(static_cast<int>(range_ * ((moved.left - GetX()) / span)));
  Invalidate();
  return 0;
}

// Leaving resets only the look. dragging_ stays set, so a captured drag goes on.
int ZuSliderWidget::OnMouseLeave(HWND, UINT, WPARAM, LPARAM) {
  if (ball_state_ != 0) {
    ball_state_ = 0;
    InvalidateBall();
  }
  return 0;
}

int ZuSliderWidget::OnLButtonUp(HWND, UINT, WPARAM, LPARAM lp) {
  if (!dragging_) return 0;
  // The drag is ended before the capture is released, so any message the release causes already
  // finds it over.
  dragging_ = 0;
  ReleaseMouse();
  // Released over the ball it looks hovered again, so the next press can start a drag.
  const ZuPoint p = ZuPoint::FromLParam(lp);
  ball_state_ = BallFrame().Contains(p) ? 1 : 0;
  Invalidate();
  InvalidateBall();
  return 0;
}

// ---- Attributes and commands ----

void ZuSliderWidget::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (!name || !value) return;
  if (std::strcmp(name, "range") == 0) {
    char* end = nullptr;
    // The two numbers may be parted by any one character: "10-50" gives minimum 10, maximum 50 and
    // range 40. A pair that is not rising, or whose width does not fit an int, leaves the earlier
    // range in place.
    const long a = std::strtol(value, &end, 10);
    long b = 0;
    if (end && *end) b = std::strtol(end + 1, nullptr, 10);
    if (a < b && b - a <= INT32_MAX && a >= INT32_MIN && b <= INT32_MAX) {
      minimum_ = static_cast<int>(a);
      maximum_ = static_cast<int>(b);
      range_ = static_cast<int>(b - a);
    }
  } else if (std::strcmp(name, "link_text") == 0) {
    // Only the id is kept here. The label is looked up by ResolveLink at the next SetPos.
    link_id_ = NarrowToWide(value, 0);
    link_pending_ = true;
  } else if (std::strcmp(name, "value") == 0) {
    // Stored as a distance from the minimum and ignored outside the range, so "range" has to be
    // set before "value". With 10 to 50, a value of 30 is kept as 20.
    const int v = StringToInt(value);
    if (minimum_ <= v && v <= maximum_) initial_position_ = v - minimum_;
  } else if (std::strcmp(name, "line_height") == 0) {
    const int v = StrToInt32(value);
    if (v > 0) line_height_ = v;
  } else if (std::strcmp(name, "ball_size") == 0) {
    const int v = StrToInt32(value);
    if (v > 2) ball_size_ = v;
  }
}

void ZuSliderWidget::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuWidget::ExecCommand(name, args);
  if (!args) return;
  if (name == u"Get") {
    args->SetChildString("Value", IntToString(static_cast<long long>(minimum_) + position_));
  } else if (name == u"Set") {
    // The subtraction runs in 64 bits and is cut to int before ApplyPosition clamps it to the
    // range, so extreme values end at an end of the slider instead of wrapping.
    const long long v = static_cast<long long>(StringToInt(args->GetChildString("Value"))) - minimum_;
    SetPosition(static_cast<int>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v));
    // A value set by a command wins over the layout's, which is applied at the first layout.
    initial_position_ = position_;
  }
}

// ---- Face ----

void ZuSliderWidget::Render(HDC hdc) {
  if (!IsEnabled()) return;
  WidgetPainter painter(this);
  const ZuRect bnd = GetBounds();
  const int L = bnd.left, T = bnd.top, W = bnd.Width(), H = bnd.Height();
  const int B = ball_size_, h = line_height_;
  const int ty = T + (H - h) / 2;
  // The track is inset by half a ball at each end, so the ball's centre travels its full length. A
  // ball of 18 insets it by 9 on each side.
  painter.DrawBorderedRoundRect(hdc, ZuRect().SetXYWH(L + B / 2, ty, W - B, h), 0xFFFFFFFF, 0xFFCBCAC9, H / 2, 0.5, 1);
  int f = 0;
  // The same formula as BallLeft, so the filled part ends under the ball's centre.
  if (position_ != 0 && range_ > 0) f = static_cast<int>((W - B) * static_cast<double>(position_) / range_);
  if (f > 0)
    painter.DrawBorderedRoundRect(hdc, ZuRect().SetXYWH(L + B / 2, ty, f, h), 0xFFCBCAC9, 0xFFC4C4C4, h / 2, 0.5, 1);
  const ZuRect ball = ZuRect().SetXYWH(ball_.left, T + (H - B) / 2, B, B);
  ZuRect shadow = ball;
  shadow.Offset(0, 1);
  // The shadow depends only on the ball's size, so its pixels are kept and blended again at every
  // position. Given a buffer, DrawShadowRoundRect fills it and draws nothing itself.
  if (!shadow_ || shadow_->Width() != shadow.Width() || shadow_->Height() != shadow.Height()) {
    shadow_ = std::make_unique<PixelBuffer>();
    painter.DrawShadowRoundRect(hdc, shadow, ZuRect().SetXYWH(2, 2, 2, 2), 0x32000000, B / 2, 0.5, 1, shadow_.get());
  }
  if (shadow_->Pixels())
    painter.DrawPixels(hdc, shadow_->Pixels(), shadow, ZuRect(0, 0, shadow_->Width(), shadow_->Height()), 255);
  // The face is 2 pixels smaller on each side, which leaves a rim for the shadow: a ball of 18
  // gets a face of 14.
  ZuRect face = ball;
  face.Deflate(2, 2, 2, 2);
  const uint32_t color = ball_state_ == 1 ? 0xFFF2F2F2 : ball_state_ == 2 ? 0xFFE8E8E8 : 0xFFFFFFFF;
  painter.FillRoundRect(hdc, face, color, face.Height() / 2, 0.5);
}

namespace {
// Sliders made from a tag begin without an observer; SetObserver attaches one later.
ZuWidget* NewSlider(ZuWidget* parent) { return new ZuSliderWidget(parent, nullptr, ZuRect(), 255); }
[[maybe_unused]] const bool kRegistered = RegisterWidgetTag("ZuSliderWidget", &NewSlider);
}  // namespace
