// The widget animations: bounds moves, show/hide with fade, value interpolation and throbs.
#include "gui/core/zu_widget_anime.h"

#include <cmath>

#include "gui/core/zu_widget.h"

// Mixes position and size rather than the four edges, so a move between rects of equal size keeps
// that size at every step. Left 10 to 21 at 0.5 gives 15.5, so 15; -3 to 0 gives -1.5, so -1.
ZuRect InterpolateRect(const ZuRect& start, const ZuRect& target, double value) {
  auto mix = [value](int a, int b) { return static_cast<int>(a + (b - a) * value); };
  return ZuRect().SetXYWH(mix(start.left, target.left), mix(start.top, target.top),
                          mix(start.Width(), target.Width()), mix(start.Height(), target.Height()));
}

// ---- ZuWidgetAnime ----

ZuWidgetAnime::ZuWidgetAnime(double duration, ZuGuiAnimationDelegate* delegate) : ZuGuiAnimation(duration, 10) {
  SetDelegate(delegate);
  SetContainer(GetAnimationContainer());
}

// Either widget may be null and then takes no part. Start bounds are read after an interrupted run
// is settled, so a redirected widget sets out from what SetAnimatedBounds left.
void ZuWidgetAnime::AnimateBounds(ZuWidget* first, const ZuRect& first_target, ZuWidget* second,
                                  const ZuRect& second_target) {
  Stop();
  // An interrupted run leaves its widgets where they were going.
  if (ZuWidget* w = first_.get()) w->SetAnimatedBounds(first_target_);
  if (ZuWidget* w = second_.get()) w->SetAnimatedBounds(second_target_);
  // Without this, a call with no second widget would leave the old one in its slot and Step would
  // go on moving it.
  first_.reset();
  second_.reset();
  if (first) {
    first_start_ = first->GetBounds();
    first_ = first->GetWeakPtr();
  }
  first_target_ = first_target;
  progress_ = 0;
  if (second) {
    second_start_ = second->GetBounds();
    second_target_ = second_target;
    second_ = second->GetWeakPtr();
  }
  Start();
}

void ZuWidgetAnime::Step(double now) {
  const double p = (now - GetStartTime()) / duration_;
  // With a zero duration, a tick at the start time gives 0/0. NaN fails p < 1 and would end the
  // run here; a later tick divides to infinity and ends it instead.
  if (std::isnan(p)) return;
  if (p < 1) {
    progress_ = p;
    const double e = CalculateTweenValue(ZuTween::EaseOutQuint, p);
    if (ZuWidget* w = first_.get()) w->SetBoundsRect(InterpolateRect(first_start_, first_target_, e));
    if (ZuWidget* w = second_.get()) w->SetBoundsRect(InterpolateRect(second_start_, second_target_, e));
    if (delegate_) delegate_->AnimationProgressed(this);
    return;
  }
  if (ZuWidget* w = first_.get()) w->SetPos(first_target_);
  if (ZuWidget* w = second_.get()) w->SetPos(second_target_);
  // An emptied slot marks the run as finished; otherwise the next AnimateBounds would take these
  // widgets for interrupted ones and put them back at the old targets.
  first_.reset();
  second_.reset();
  Stop();
  progress_ = 1;
}

double ZuWidgetAnime::GetValue() { return CalculateTweenValue(ZuTween::EaseOut, progress_); }

// ---- ZuVisibleAnime ----

ZuVisibleAnime::ZuVisibleAnime(double duration, ZuGuiAnimationDelegate* delegate) : ZuGuiAnimation(duration, 10) {
  SetDelegate(delegate);
  SetContainer(GetAnimationContainer());
}

void ZuVisibleAnime::AnimateBounds(ZuWidget* widget, const ZuRect& target) {
  Stop();
  progress_ = 0;
  if (!widget) return;
  start_ = widget->GetBounds();
  // With equal rects Step leaves the bounds alone until the end but still reports progress, so a
  // pure fade runs its full time.
  equal_rects_ = start_.Equals(target);
  target_ = target;
  widget_ = widget;
  Start();
}

void ZuVisibleAnime::Step(double now) {
  const double p = (now - GetStartTime()) / duration_;
  if (std::isnan(p)) return;
  if (p < 1) {
    progress_ = p;
    if (!equal_rects_ && widget_) {
      const double e = CalculateTweenValue(ZuTween::EaseOutQuart, p);
      ZuRect r = InterpolateRect(start_, target_, e);
      widget_->SetPos(r);
      widget_->SetHeight(r.Height());
      widget_->SetWidth(r.Width());
    }
    if (delegate_) delegate_->AnimationProgressed(this);
    return;
  }
  if (widget_) widget_->SetPos(target_);
  widget_ = nullptr;
  Stop();
  if (delegate_) delegate_->AnimationEnded(this);
  progress_ = 1;
}

double ZuVisibleAnime::GetValue() { return CalculateTweenValue(ZuTween::EaseOut, progress_); }

double ZuVisibleAnime::GetFadeValue() const { return CalculateTweenValue(ZuTween::EaseOutSnap, progress_); }

// ---- Zu_AbstractAnime ----

Zu_AbstractAnime::Zu_AbstractAnime(double duration, ZuGuiAnimationDelegate* delegate)
    : ZuGuiAnimation(duration, 10) {
  SetDelegate(delegate);
  SetContainer(GetAnimationContainer());
}

void Zu_AbstractAnime::AnimateValue(double start, double end) {
  Stop();
  progress_ = 0;
  start_ = start;
  end_ = end;
  Start();
}

void Zu_AbstractAnime::Step(double now) {
  const double p = (now - GetStartTime()) / duration_;
  if (std::isnan(p)) return;
  if (p < 1) {
    progress_ = p;
    if (delegate_) delegate_->AnimationProgressed(this);
    return;
  }
  Stop();
  // Progress is back at 0 before AnimationEnded, so a delegate that needs the final number there
  // must read GetEndValue, not GetValue.
  progress_ = 0;
  if (delegate_) delegate_->AnimationEnded(this);
}

double Zu_AbstractAnime::GetValue() { return start_ + (end_ - start_) * CalculateTweenValue(ZuTween::EaseInOut, progress_); }

double Zu_AbstractAnime::GetEasedProgress() const { return CalculateTweenValue(ZuTween::EaseOut, progress_); }

// ---- ZuThrobAnime ----

ZuThrobAnime::ZuThrobAnime(double duration) : ZuGuiAnimation(duration, 20) { SetContainer(GetAnimationContainer()); }

void ZuThrobAnime::Step(double now) {
  const double p = (now - GetStartTime()) / duration_;
  if (std::isnan(p)) return;
  if (p >= 1) {
    progress_ = 1;
    Stop();
    return;
  }
  AnimateToState(p);
  if (delegate_) delegate_->AnimationProgressed(this);
}

void ZuThrobAnime::AnimateToState(double state) {
  const double e = CalculateTweenValue(ZuTween::EaseOut, std::min(state, 1.0));
  double v = start_value_ + (end_value_ - start_value_) * e;
  // Within 0.06 of the end the value jumps to it: 0.95 on the way to 1 becomes 1. The next line
  // cuts a larger overshoot in either direction, such as 1.1 to 1.
  if (std::fabs(v - end_value_) <= 0.06) v = end_value_;
  if (start_value_ <= end_value_ ? v > end_value_ : v < end_value_) v = end_value_;
  current_ = v;
}

void ZuThrobAnime::Reset(double value) {
  Stop();
  // Only exactly 1 counts as shown: after Reset(0.5) a Show still runs, while a Hide returns at
  // once.
  shown_ = value == 1;
  current_ = value;
}

void ZuThrobAnime::Show() {
  if (shown_) return;
  // The slide begins at 0 even if a Hide was halfway. Reset also clears shown_, so the flag has to
  // be set after it.
  Reset(0);
  shown_ = true;
  start_value_ = current_;
  end_value_ = 1;
  if (full_swing_ == 0) {
    AnimateToState(1);
    return;
  }
  if (current_ == end_value_) return;
  SetDuration(static_cast<int>(full_swing_ * (1 - current_)));
  Start();
}

void ZuThrobAnime::Hide() {
  if (!shown_) return;
  // Mirrors Show: the slide begins at 1, and since Reset(1) sets shown_, the flag can only be
  // cleared afterwards.
  Reset(1);
  shown_ = false;
  start_value_ = 1;
  end_value_ = 0;
  if (full_swing_ == 0) {
    // At once to the end, as Show does: the hidden value is 0.
    AnimateToState(1);
    return;
  }
  if (current_ == end_value_) return;
  SetDuration(static_cast<int>(current_ * full_swing_));
  Start();
}

void ZuThrobAnime::SetDuration(double ms) {
  // The animation's own duration is the lower bound: with 200, a request for 120 gives 200 and one
  // for 400 stays 400.
  slide_length_ = ms < duration_ ? duration_ : ms;
  if (IsRunning() && container_) SetStartTime(container_->GetLastTickTime());
}

ZuThrobAnimeTypeFunc::ZuThrobAnimeTypeFunc(double duration, int easing_type)
    : ZuThrobAnime(duration), curve_(easing_type) {}

// Neither snaps nor clamps the result, so a curve that overshoots shows its overshoot; only the
// state is capped at 1.
void ZuThrobAnimeTypeFunc::AnimateToState(double state) {
  current_ = start_value_ + (end_value_ - start_value_) * curve_.ValueForProgress(std::min(state, 1.0));
}
