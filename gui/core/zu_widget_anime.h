// The animations widgets run: moving one or two widgets (ZuWidgetAnime), a widget's show and hide
// (ZuVisibleAnime, with the fade value of an animating layer), a value between two numbers
// (Zu_AbstractAnime) and a 0..1 slide for pulsing and fading controls (ZuThrobAnime and its eased
// variant). Each joins the shared container; steps arrive on the UI thread.
#pragma once
#include "base/weak_ptr.h"
#include "common/zu_geometry.h"
#include "gui/draw/dx_easing_curve.h"
#include "gui/draw/zu_animation.h"

class ZuWidget;

// x, y, width and height each start + (target - start) * value, truncated toward zero.
ZuRect InterpolateRect(const ZuRect& start, const ZuRect& target, double value);

// Moves one widget, or two (the tab layout slides its old page out and its new page in).
class ZuWidgetAnime : public ZuGuiAnimation {
 public:
  ZuWidgetAnime(double duration, ZuGuiAnimationDelegate* delegate);
  // Stops a running move, puts the widgets of an interrupted run at their targets, then starts.
  void AnimateBounds(ZuWidget* first, const ZuRect& first_target, ZuWidget* second, const ZuRect& second_target);
  void Step(double now) override;
  double GetValue() override;
  double progress() const { return progress_; }
  ZuWidget* first_widget() const { return first_.get(); }
  ZuWidget* second_widget() const { return second_.get(); }

 private:
  // Weak: a widget destroyed while it moves is simply skipped.
  base::WeakPtr<ZuWidget> first_;
  base::WeakPtr<ZuWidget> second_;
  ZuRect first_start_, first_target_;
  ZuRect second_start_, second_target_;
  double progress_ = 0;
};

// A widget's show or hide animation: moves its bounds and supplies the fade value.
class ZuVisibleAnime : public ZuGuiAnimation {
 public:
  ZuVisibleAnime(double duration, ZuGuiAnimationDelegate* delegate);
  void AnimateBounds(ZuWidget* widget, const ZuRect& target);
  void Step(double now) override;
  double GetValue() override;
  // The blend factor of an animating layer (0 up to 0.95).
  double GetFadeValue() const;
  double progress() const { return progress_; }
  const ZuRect& start_rect() const { return start_; }
  const ZuRect& target_rect() const { return target_; }

 private:
  ZuWidget* widget_ = nullptr;  // the owner of this animation: it lives as long as the widget
  ZuRect start_;
  ZuRect target_;
  bool equal_rects_ = false;
  double progress_ = 0;
};

// Interpolates between two numbers (check box, slider).
class Zu_AbstractAnime : public ZuGuiAnimation {
 public:
  Zu_AbstractAnime(double duration, ZuGuiAnimationDelegate* delegate);
  void AnimateValue(double start, double end);
  void Step(double now) override;
  double GetValue() override;
  double GetEasedProgress() const;
  double GetProgress() const { return progress_; }
  double GetEndValue() const { return end_; }
  double GetStartValue() const { return start_; }

 private:
  double start_ = 0;
  double end_ = 0;
  double progress_ = 0;
};

// Slides a value from 0 to 1 (Show) or 1 to 0 (Hide) over the animation's duration.
class ZuThrobAnime : public ZuGuiAnimation {
 public:
  explicit ZuThrobAnime(double duration);
  void Step(double now) override;
  double GetValue() override { return current_; }
  void AnimateToState(double state) override;
  virtual void Reset(double value);
  virtual void Reset() { Reset(0); }
  virtual void Show();
  virtual void Hide();
  virtual void SetSlideDuration(int ms) { full_swing_ = ms; }
  // The slide length; a running slide starts again from the current value.
  void SetDuration(double ms);
  bool IsShown() const { return shown_; }
  double progress() const { return progress_; }
  double slide_length() const { return slide_length_; }
  double full_swing() const { return full_swing_; }

 protected:
  bool shown_ = false;
  double start_value_ = 0;
  double end_value_ = 0;
  double current_ = 0;
  double slide_length_ = 0;
  double full_swing_ = 400;
  double progress_ = 0;
};

// The throb with an easing curve of a given type, without snapping at the end.
class ZuThrobAnimeTypeFunc : public ZuThrobAnime {
 public:
  ZuThrobAnimeTypeFunc(double duration, int easing_type);
  void AnimateToState(double state) override;
  const DxEasingCurve& curve() const { return curve_; }

 private:
  DxEasingCurve curve_;
};
