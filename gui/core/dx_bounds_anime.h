// Moves child widgets of one parent to new rectangles, each with its own short eased animation, and
// repaints the parent once per tick for all of them (the document tab strip uses it).
#pragma once
#include <map>
#include <memory>

#include "common/zu_geometry.h"
#include "gui/draw/dx_easing_curve.h"
#include "gui/draw/zu_animation.h"

class ZuWidget;

// One move: interpolates between two rectangles with an easing curve.
class DxSingleBoundsAnime : public ZuGuiAnimation {
 public:
  explicit DxSingleBoundsAnime(double duration);
  void Step(double now) override;
  double GetValue() override { return progress_; }
  ZuRect CurrentRect(const ZuRect& start, const ZuRect& target) override;
  virtual void Reset(double value);
  virtual void Reset() { Reset(0); }
  virtual void Show();
  virtual void Hide();
  void AnimateTo(ZuWidget* widget, const ZuRect& target);
  double progress() const { return progress_; }
  const DxEasingCurve& curve() const { return curve_; }
  double slide_length() const { return slide_length_; }

 private:
  void SetSlideLength(double ms);
  DxEasingCurve curve_;
  ZuRect start_;
  ZuRect target_;
  ZuWidget* widget_ = nullptr;
  double progress_ = 0;
  bool shown_ = false;
  double start_value_ = 0;
  double end_value_ = 0;
  double current_value_ = 0;
  double slide_length_ = 0;
  double full_swing_;
};

class DxBoundsAnimator : public ZuGuiAnimationDelegate, public Zu_AnimationContainerObserver {
 public:
  static constexpr double kMoveMs = 300;

  explicit DxBoundsAnimator(ZuWidget* parent);
  // Leaves the container and drops running moves without telling anyone.
  ~DxBoundsAnimator() override;
  DxBoundsAnimator(const DxBoundsAnimator&) = delete;
  DxBoundsAnimator& operator=(const DxBoundsAnimator&) = delete;

  // Animates the child from its current bounds to the target; the same target again changes nothing,
  // a new one replaces the running move (which is dropped silently) and runs the full time.
  void AnimateViewTo(ZuWidget* child, const ZuRect& target);
  // Drops the child's move without telling anyone (the child is about to go).
  void StopAnimating(ZuWidget* child);
  bool IsAnimating() const { return !moves_.empty(); }
  bool IsAnimating(ZuWidget* child) const { return moves_.count(child) > 0; }
  const ZuRect& repaint_rect() const { return repaint_; }
  DxSingleBoundsAnime* AnimationFor(ZuWidget* child) const;

  void AnimationEnded(ZuGuiAnimation* animation) override;
  void AnimationProgressed(ZuGuiAnimation* animation) override;
  void AnimationCanceled(ZuGuiAnimation*) override {}
  void AnimationContainerProgressed(Zu_AnimationContainer* container) override;

 private:
  struct Move {
    ZuRect start;
    ZuRect target;
    std::unique_ptr<DxSingleBoundsAnime> animation;
  };
  void AddToRepaint(const ZuRect& a, const ZuRect& b);
  static void Dispose(std::unique_ptr<DxSingleBoundsAnime> animation);

  ZuWidget* parent_;
  Zu_AnimationContainer* container_;  // counted
  std::map<ZuWidget*, Move> moves_;
  std::map<ZuGuiAnimation*, ZuWidget*> owners_;
  ZuRect repaint_;
};
