// The scroll bar and its eased scroll animation.
#include "gui/core/zu_scroll_bar.h"

#include <climits>
#include <cmath>

#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/skin_image.h"

namespace {

// A computed position as an int: truncated towards zero, kept inside the int range (a bar only
// clamps it further), and 0 for a value that is no number.
int TruncToInt(double v) {
  // Converting NaN or a value outside the int range to int is undefined in C++, so these cases are
  // settled before the cast. What remains is cut towards zero: 2.7 gives 2 and -2.7 gives -2.
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

// A pointer coordinate beyond this came from left of or above the window (unsigned wrap).
constexpr int kFarPointer = 10000;

}  // namespace

// ---- ZuScrollAnime ----

ZuScrollAnime::ZuScrollAnime(double duration, ZuGuiAnimationDelegate* delegate, ZuScrollAnimeDelegate* scroll_delegate)
    : ZuGuiAnimation(duration, 20), scroll_delegate_(scroll_delegate) {
  SetDelegate(delegate);
  SetContainer(GetAnimationContainer());
}

ZuScrollAnime::~ZuScrollAnime() {
  // Leaving the container quietly: whoever deletes the animation is not told of its end.
  SetDelegate(nullptr);
  if (running_) Stop();
}

void ZuScrollAnime::Scroll(int direction, int d, int from) {
  if (running_) {
    // The delegate hears of the end with the value reached so far.
    Stop();
    // The full distance of the running scroll is kept, not just what is left of it. A run of 20
    // from 0 that has reached 8 and gets another 20 starts again at 8 with distance 40, so it aims
    // at 48.
    distance_ += direction == 0 ? -d : d;
    // Opposite requests can cancel out: 20 down and then 20 up gives 0, a run that would not move.
    // The new distance is then applied once more, so the latest request wins.
    if (distance_ == 0) distance_ += direction == 0 ? -d : d;
  } else {
    distance_ = direction == 0 ? -d : d;
  }
  start_ = from;
  current_ = from;
  progress_ = 0;
  Start();
}

void ZuScrollAnime::Step(double now) {
  // A duration of 0 or less counts as finished at once, which also avoids the division.
  progress_ = duration_ > 0 ? (now - start_time_) / duration_ : 1.0;
  if (progress_ >= 1.0) {
    progress_ = 1.0;
    // First end report with the last step's value, then the final value.
    Stop();
    // The end value comes from whole numbers and not from the curve, so no rounding can leave the
    // run a pixel short.
    current_ = start_ + distance_;
    if (delegate_) {
      // The flag is up just for this call. OnScrollAnimeTick reads it to let the last value
      // through its rate limit.
      final_report_ = true;
      delegate_->AnimationEnded(this);
      final_report_ = false;
    }
    return;
  }
  // From start 100 with distance 20, a curve value of 0.875 gives 117.5, which is cut to 117.
  current_ = TruncToInt(start_ + curve_.ValueForProgress(progress_) * distance_);
  if (delegate_) delegate_->AnimationProgressed(this);
}

// ---- ZuScrollBar ----

ZuScrollBar::ZuScrollBar(ZuWidget* parent, const ZuRect& rect, ZuScrollBarListener* listener, bool horizontal)
    : ZuWidget(parent, rect), horizontal_(horizontal), listener_(listener) {
  // Fills and states are paired by index, so both arrays must keep the same order: normal,
  // hovered, pressed.
  const uint32_t fills[3] = {0x50000000u, 0x82000000u, 0x96000000u};
  StyleRecord* states[3] = {&looks_.normal(), &looks_.onmouseover(), &looks_.onmousepress()};
  for (int i = 0; i < 3; ++i) {
    states[i]->bk_color = fills[i];
    states[i]->radius = 0;
    // Insets as left, top, right, bottom.
    states[i]->padding = horizontal ? ZuRect(0, 3, 0, 1) : ZuRect(3, 0, 1, 0);
  }
  SetBoundsRect(rect);
  thumb_ = horizontal ? ZuRect().SetXYWH(rect.left, rect.top, 30, 10) : ZuRect().SetXYWH(rect.left, rect.top, 10, 30);
}

ZuScrollBar::~ZuScrollBar() {
  // The run ends without moving the bar: its owner may be going away too.
  anime_.reset();
  ClearHovered();
}

ZuScrollAnime* ZuScrollBar::GetScrollAnime() {
  if (!anime_) anime_ = std::make_unique<ZuScrollAnime>(300.0, this, this);
  return anime_.get();
}

// The target is not limited here; SetScrollPos does that. At position 90 of a range of 100,
// scrolling down by 20 aims at 110 and the bar stops at 100.
void ZuScrollBar::ScrollDownBy(int d) { GetScrollAnime()->Scroll(1, d, GetScrollPos()); }

void ZuScrollBar::ScrollUpBy(int d) { GetScrollAnime()->Scroll(0, d, GetScrollPos()); }

void ZuScrollBar::SetThumbImage(const std::u16string& path) { thumb_image_ = GetSkinImage(path); }

void ZuScrollBar::SetChannelImage(const std::u16string& path) { channel_image_ = GetSkinImage(path); }

void ZuScrollBar::SetWhiteThumb() {
  looks_.normal().bk_color = 0x50ffffffu;
  looks_.onmouseover().bk_color = 0x82ffffffu;
  looks_.onmousepress().bk_color = 0x96ffffffu;
}

// The thumb takes the share of the bar that the visible part has of the content, L of L + R, and
// moves in the room that is left. A bar of 200 with range 600 gets a thumb of 200 / 800 * 200 =
// 50; at position 300 its offset is 150 * 0.5 = 75.
void ZuScrollBar::UpdateThumb() {
  const int L = horizontal_ ? bounds.Width() : bounds.Height();
  const int R = range_;
  int t;
  int o;
  if (R <= 0 || L + R <= 0) {
    // Nothing to scroll: the thumb fills the bar.
    t = L;
    o = 0;
  } else {
    t = TruncToInt(static_cast<double>(L) / static_cast<double>(L + R) * static_cast<double>(L));
    // Long content would make the thumb too small to grab: with L 200 and R 3800 it would be 10,
    // so it becomes 30. The offset below must use the raised length, or the thumb would run past
    // the end of the bar.
    if (t < (horizontal_ ? min_thumb_h_ : min_thumb_v_)) t = horizontal_ ? min_thumb_h_ : min_thumb_v_;
    o = TruncToInt(static_cast<double>(L - t) * (static_cast<double>(position_) / static_cast<double>(R)));
  }
  if (horizontal_) {
    thumb_.left = bounds.left + o;
    thumb_.right = thumb_.left + t;
  } else {
    thumb_.top = bounds.top + o;
    thumb_.bottom = thumb_.top + t;
  }
}

void ZuScrollBar::SetPos(const ZuRect& rect) {
  // The base class goes first, because the code below reads the new bounds.
  ZuWidget::SetPos(rect);
  if (!horizontal_) {
    if (visible) {
      // Place and length along the bar are kept and the thickness follows the bounds; UpdateThumb
      // then computes place and length anew from position and range.
      const int top = thumb_.top, h = thumb_.Height();
      thumb_ = ZuRect().SetXYWH(bounds.left, top, bounds.Width(), h);
      UpdateThumb();
    } else {
      thumb_ = ZuRect().SetXYWH(bounds.left, bounds.top, bounds.Width(), 30);
    }
  } else {
    if (visible) {
      const int left = thumb_.left, w = thumb_.Width();
      thumb_ = ZuRect().SetXYWH(left, bounds.top, w, bounds.Height());
      UpdateThumb();
    } else {
      thumb_ = ZuRect().SetXYWH(thumb_.left, bounds.top, 30, thumb_.Height());
    }
  }
}

void ZuScrollBar::SetScrollPos(int p) {
  if (p == position_) return;
  position_ = p;
  // Callers may pass values outside the range and rely on this clamp, among them the animation and
  // DragThumbBy. Position and thumb are up to date before the listener is called, so it can read
  // both from the bar.
  if (position_ < 0) position_ = 0;
  if (position_ > range_) position_ = range_;
  UpdateThumb();
  Invalidate();
  if (listener_) listener_->OnScrollPosChanged(position_, this);
}

void ZuScrollBar::SetRange(int r) {
  if (r == range_) return;
  bool stick = false;
  if (listener_) {
    // Keeps a view that is at its end there while content grows. With range and position 500 and
    // an extent of 100, a new range of 560 moves the position to 560, while 700 grows by 200 and
    // leaves it at 500.
    stick = listener_->IsScrollActive(this) && range_ == position_;
    if (stick) {
      const int growth = r - range_;
      const int extent = listener_->GetScrollExtent(this);
      if (extent == 0 || growth > extent || growth < 0) stick = false;
    }
  }
  // The range has to be stored before SetScrollPos, which clamps to it; the other way round the
  // position would stop at the old end.
  range_ = r;
  if (range_ < 0) range_ = 0;
  if (stick) {
    SetScrollPos(range_);
    return;
  }
  if (position_ > range_)
    SetScrollPos(range_);
  else
    UpdateThumb();
}

void ZuScrollBar::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (!name || !value) return;
  if (std::string(name) != "vertical") return;
  const std::string v = value;
  if (v == "true") {
    horizontal_ = false;
  } else if (v == "false") {
    horizontal_ = true;
    // The thumb is as thick as a new bar's.
    thumb_ = ZuRect().SetXYWH(bounds.left, bounds.top, 30, 10);
  }
}

// ---- Animation ----

void ZuScrollBar::AnimationEnded(ZuGuiAnimation* animation) {
  // The widget base class may run animations of its own on this same delegate interface, so just
  // the bar's scroll run is handled here.
  if (anime_ && animation == anime_.get()) {
    OnScrollAnimeTick(animation);
    return;
  }
  ZuWidget::AnimationEnded(animation);
}

void ZuScrollBar::AnimationProgressed(ZuGuiAnimation* animation) {
  if (anime_ && animation == anime_.get()) {
    OnScrollAnimeTick(animation);
    return;
  }
  ZuWidget::AnimationProgressed(animation);
}

void ZuScrollBar::OnScrollAnimeTick(ZuGuiAnimation* animation) {
  if (!anime_ || animation != anime_.get()) return;
  const double now = AnimationClockNow();
  last_tick_ = now;
  // Each applied value makes the owner relayout or repaint, so at most one per update interval;
  // the final value of a run always lands, so a run ends exactly at its target.
  const bool final_value = anime_->IsFinalReport();
  // With an interval of 50 and the last value applied at 1000, a tick at 1040 is dropped and one
  // at 1060 is applied. The dropped value is not lost for good, as each tick carries the whole
  // position and not a step.
  if (!final_value && !(now - last_applied_tick_ > static_cast<double>(update_interval_))) return;
  last_applied_tick_ = now;
  SetScrollPos(TruncToInt(anime_->GetValue()));
  // SetScrollPos returns early if the position is unchanged, so the repaint at the end of a run is
  // asked for separately.
  if (final_value) Invalidate();
}

// ---- Mouse ----

int ZuScrollBar::OnLButtonDown(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (!HitTest(p.x, p.y)) return 0;
  // The pointer is compared with the thumb in frame coordinates, so the thumb is converted first.
  const ZuRect f = ClientRectToFrame(thumb_);
  if (f.Contains(p.x, p.y)) {
    if (!IsDragging()) {
      // Pointer and thumb are remembered as they were at the start. Moves are measured from there
      // and not from the previous move, so rounding errors do not add up.
      drag_start_point_ = p;
      drag_start_thumb_ = thumb_;
      dragging_ = 1;
      // With the mouse captured, moves and the release still arrive when the pointer leaves the
      // bar.
      if (!HasCapture()) CaptureMouse();
      SetHovered();
      Invalidate();
    }
    return 0;
  }
  // A click beside the thumb scrolls by one eased line step of 20 and not by a page. It counts
  // only within the thickness of the thumb.
  if (!horizontal_) {
    if (f.left <= p.x && p.x < f.right) {
      if (p.y < f.top)
        LineUp();
      else if (p.y > f.bottom)
        LineDown();
    }
  } else {
    // Beside the thumb along the bar, within its thickness.
    if (f.top <= p.y && p.y < f.bottom) {
      if (p.x < f.left)
        LineUp();
      else if (p.x > f.right)
        LineDown();
    }
  }
  return 0;
}

int ZuScrollBar::OnMouseMove(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  // During a drag the hover state stays on even when the pointer leaves the bar, because Render
  // needs it for the pressed look. OnLButtonUp corrects it afterwards.
  if (HitTest(p.x, p.y)) {
    if (hover_ != 1) {
      hover_ = 1;
      Invalidate();
    }
  } else if (hover_ != 0 && !IsDragging()) {
    hover_ = 0;
    Invalidate();
  }
  if (!IsDragging()) return 0;
  const int along = horizontal_ ? p.x : p.y;
  if (along > kFarPointer) return 0;
  const int delta = horizontal_ ? p.x - drag_start_point_.x : p.y - drag_start_point_.y;
  if (delta != 0) {
    Invalidate();
    DragThumbBy(delta);
  }
  return 0;
}

// The reverse of the offset computed in UpdateThumb. With a bar of 200, a thumb of 50 and range
// 600, dragging from the start by 75 gives 600 * 75 / 150 = 300. Dragging past an end gives a
// value outside the range, which SetScrollPos clamps.
void ZuScrollBar::DragThumbBy(int delta) {
  const int start = horizontal_ ? drag_start_thumb_.left : drag_start_thumb_.top;
  const int origin = horizontal_ ? bounds.left : bounds.top;
  const int length = horizontal_ ? bounds.Width() : bounds.Height();
  const int thumb = horizontal_ ? drag_start_thumb_.Width() : drag_start_thumb_.Height();
  const int offset = start + delta - origin;
  const int room = length - thumb;
  int p;
  if (room <= 0)
    p = offset > 0 ? range_ : 0;  // a thumb that fills the bar has nowhere to go
  else
    p = TruncToInt(static_cast<double>(range_) * (static_cast<double>(offset) / static_cast<double>(room)));
  SetScrollPos(p);
}

int ZuScrollBar::OnLButtonUp(HWND, UINT, WPARAM, LPARAM lp) {
  if (!IsDragging()) return 0;
  const ZuPoint p = ZuPoint::FromLParam(lp);
  ReleaseMouse();
  dragging_ = 0;
  // Makes up for the hover change that OnMouseMove held back while the drag was on.
  if (!HitTest(p.x, p.y)) {
    hover_ = 0;
    Invalidate();
  }
  ClearHovered();
  Invalidate();
  return 0;
}

// ---- Painting ----

ZuRect ZuScrollBar::ComputeDragRect() {
  // The painted thumb follows the cursor and not the position, which moves in whole steps: with a
  // range of 10 over 170 pixels of room, thumb_ would jump by 17 pixels at a time.
  const ZuPoint cursor = GetCursorClientPos();
  ZuRect r = drag_start_thumb_;
  if (!horizontal_) {
    const int h = r.Height();
    int top = drag_start_thumb_.top + (cursor.y - drag_start_point_.y);
    if (top < bounds.top) top = bounds.top;
    if (top + h > bounds.bottom) top = bounds.bottom - h;
    r.top = top;
    r.bottom = top + h;
  } else {
    const int w = r.Width();
    int left = drag_start_thumb_.left + (cursor.x - drag_start_point_.x);
    if (left < bounds.left) left = bounds.left;
    if (left + w > bounds.right) left = bounds.right - w;
    r.left = left;
    r.right = left + w;
  }
  return r;
}

void ZuScrollBar::Render(HDC hdc) {
  const StyleRecord* look = &looks_.normal();
  ZuRect r = thumb_;
  if (hover_ == 1 && !IsDragging()) {
    look = &looks_.onmouseover();
  } else if (hover_ == 1) {
    look = &looks_.onmousepress();
    r = ComputeDragRect();
  }
  if (look->radius != 0) return;
  // The padding makes the visible thumb thinner than the area that reacts to the mouse: a vertical
  // thumb 10 wide loses 3 on the left and 1 on the right and is painted 6 wide.
  r.Deflate(look->padding.left, look->padding.top, look->padding.right, look->padding.bottom);
  WidgetPainter painter(this);
  painter.FillRect(hdc, r, look->bk_color);
}

// ---- Layout tag ----

namespace {
// A layout's bar is vertical and reports to nobody.
ZuWidget* NewScrollBar(ZuWidget* parent) { return new ZuScrollBar(parent, ZuRect(), nullptr, false); }
// The registration is a side effect of initialising this constant at program start; its value is
// not read, hence the attribute.
[[maybe_unused]] const bool kRegistered = RegisterWidgetTag("ScrollBar", &NewScrollBar);
}  // namespace
