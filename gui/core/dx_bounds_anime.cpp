// The bounds animator of a parent's children and the single eased move it runs per child.
#include "gui/core/dx_bounds_anime.h"

#include <cmath>

#include "base/logging.h"
#include "gui/core/zu_widget.h"
#include "gui/core/zu_widget_anime.h"

// ---- DxSingleBoundsAnime ----

DxSingleBoundsAnime::DxSingleBoundsAnime(double duration)
    : ZuGuiAnimation(duration, 20), curve_(DxEasing::Linear), full_swing_(duration) {}

// Progress is the elapsed share of duration_: started at 1000 with 300 ms, a tick at 1075 gives
// 0.25. A clock before the start, a NaN from a zero duration and a finished run all end the move.
void DxSingleBoundsAnime::Step(double now) {
  const double p = (now - GetStartTime()) / duration_;
  progress_ = p;
  if (p < 0 || std::isnan(p) || p >= 1) {
    progress_ = 1;
    // Stopping can make the delegate delete this object (DxBoundsAnimator does so in
    // AnimationEnded), so nothing of it may be touched afterwards.
    Stop();
    return;
  }
  if (p != 0 && delegate_) delegate_->AnimationProgressed(this);
}

// At full progress the answer is target_, which only AnimateTo sets, and not the target passed in.
// DxBoundsAnimator places a finished child from its own Move instead.
ZuRect DxSingleBoundsAnime::CurrentRect(const ZuRect& start, const ZuRect& target) {
  if (progress_ >= 1) return target_;
  return InterpolateRect(start, target, curve_.ValueForProgress(progress_));
}

// Only a value of exactly 1 counts as shown; after any other value Show runs again.
void DxSingleBoundsAnime::Reset(double value) {
  Stop();
  shown_ = value == 1;
  current_value_ = value;
}

// The length is never less than duration_. A running move has its clock set to the last tick, so
// it counts from there.
void DxSingleBoundsAnime::SetSlideLength(double ms) {
  slide_length_ = ms < duration_ ? duration_ : ms;
  if (IsRunning() && container_) SetStartTime(container_->GetLastTickTime());
}

// A second Show while shown does nothing, so a running move is not restarted. A fresh object has
// current_value_ 0 and gets the full swing; from 0.25 a swing of 300 gives 225, which
// SetSlideLength raises to 300.
void DxSingleBoundsAnime::Show() {
  curve_.SetType(DxEasing::OutCubic);
  if (shown_) return;
  shown_ = true;
  start_value_ = current_value_;
  end_value_ = 1;
  if (full_swing_ == 0 || current_value_ == 1) return;
  SetSlideLength(static_cast<int>(full_swing_ * (1 - current_value_)));
  Start();
}

// The mirror of Show, with the length taken from the part already shown. It keeps whatever curve
// was set before.
void DxSingleBoundsAnime::Hide() {
  if (!shown_) return;
  shown_ = false;
  start_value_ = current_value_;
  end_value_ = 0;
  if (full_swing_ == 0 || current_value_ == 0) return;
  SetSlideLength(static_cast<int>(current_value_ * full_swing_));
  Start();
}

void DxSingleBoundsAnime::AnimateTo(ZuWidget* widget, const ZuRect& target) {
  if (!widget) return;
  start_ = widget->GetBounds();
  target_ = target;
  widget_ = widget;
  Start();
}

// ---- DxBoundsAnimator ----

DxBoundsAnimator::DxBoundsAnimator(ZuWidget* parent) : parent_(parent), container_(GetAnimationContainer()) {
  // The reference keeps the shared container alive until the destructor has left it. Observing it
  // brings one call per tick, used for the common repaint.
  container_->AddRef();
  container_->AddObserver(this);
}

DxBoundsAnimator::~DxBoundsAnimator() {
  container_->RemoveObserver(this);
  // The maps are emptied before the animations die, so nothing reached while they are destroyed
  // finds a half-removed move. The container is released last.
  std::map<ZuWidget*, Move> moves;
  moves.swap(moves_);
  owners_.clear();
  for (auto& [child, move] : moves) Dispose(std::move(move.animation));
  container_->Release();
}

// Taking the pointer by value makes this the end of the animation: it is deleted as the call
// returns.
void DxBoundsAnimator::Dispose(std::unique_ptr<DxSingleBoundsAnime> animation) {
  // No notification for a move that is dropped: the delegate goes first.
  if (animation) animation->SetDelegate(nullptr);
}

DxSingleBoundsAnime* DxBoundsAnimator::AnimationFor(ZuWidget* child) const {
  auto it = moves_.find(child);
  return it == moves_.end() ? nullptr : it->second.animation.get();
}

// moves_ finds a move by child and owners_ finds the child by animation; both must change together
// or the callbacks below cannot find their child.
void DxBoundsAnimator::AnimateViewTo(ZuWidget* child, const ZuRect& target) {
  if (!child) return;
  std::unique_ptr<DxSingleBoundsAnime> earlier;
  auto it = moves_.find(child);
  if (it != moves_.end()) {
    if (it->second.target.Equals(target)) return;
    earlier = std::move(it->second.animation);
    owners_.erase(earlier.get());
    moves_.erase(it);
  }
  Move& move = moves_[child];
  // Starting from the current bounds avoids a jump. A child on its way from 0 to 100 that is sent
  // back at 60 starts at 60 and takes the full 300 ms.
  move.start = child->GetBounds();
  move.target = target;
  move.animation = std::make_unique<DxSingleBoundsAnime>(kMoveMs);
  move.animation->SetDelegate(this);
  move.animation->SetContainer(container_);
  owners_[move.animation.get()] = child;
  // Delegate, container and owner entry are in place before the start, so even the first callback
  // finds its child.
  move.animation->Show();
  Dispose(std::move(earlier));
}

void DxBoundsAnimator::StopAnimating(ZuWidget* child) {
  auto it = moves_.find(child);
  if (it == moves_.end()) return;
  std::unique_ptr<DxSingleBoundsAnime> done = std::move(it->second.animation);
  owners_.erase(done.get());
  moves_.erase(it);
  Dispose(std::move(done));
}

// An empty area is replaced, not joined, so its zero corner does not stretch the result. Old and
// new places both go in, because the one left behind has to be painted over.
void DxBoundsAnimator::AddToRepaint(const ZuRect& a, const ZuRect& b) {
  ZuRect u = a.Union(b);
  repaint_ = repaint_.IsEmpty() ? u : repaint_.Union(u);
}

void DxBoundsAnimator::AnimationProgressed(ZuGuiAnimation* animation) {
  auto it = owners_.find(animation);
  if (it == owners_.end()) {
    LOG(ERROR) << "Check failed: animation_to_widget_.find(animation) != animation_to_widget_.end(). ";
    return;
  }
  ZuWidget* child = it->second;
  if (!child) {
    LOG(ERROR) << "Check failed: view. ";
    return;
  }
  // The child is moved here, but painting waits for AnimationContainerProgressed, so several
  // moving children cause one repaint.
  const Move& move = moves_[child];
  ZuRect r = animation->CurrentRect(move.start, move.target);
  ZuRect now = child->GetBounds();
  if (!r.Equals(now)) {
    AddToRepaint(r, now);
    child->SetAnimatedBounds(r);
  }
}

void DxBoundsAnimator::AnimationEnded(ZuGuiAnimation* animation) {
  auto it = owners_.find(animation);
  if (it == owners_.end()) {
    LOG(ERROR) << "Check failed: animation_to_widget_.find(animation) != animation_to_widget_.end(). ";
    return;
  }
  ZuWidget* child = it->second;
  if (!child) {
    LOG(ERROR) << "Check failed: first_. ";
    return;
  }
  auto mit = moves_.find(child);
  if (mit == moves_.end()) {
    LOG(ERROR) << "Check failed: data_.count(widget) > 0. ";
    owners_.erase(it);
    return;
  }
  // The last step reports no progress, so the child is put exactly on its target here.
  const ZuRect r = mit->second.target;
  const ZuRect now = child->GetBounds();
  if (!r.Equals(now)) {
    AddToRepaint(r, now);
    child->SetAnimatedBounds(r);
  }
  // The animation is taken out before its entries are erased; erasing moves_ first would delete it
  // while it is still needed.
  std::unique_ptr<DxSingleBoundsAnime> done = std::move(mit->second.animation);
  owners_.erase(it);
  moves_.erase(mit);
  // Inside the animation's own stop, which touches nothing of it after telling us.
  Dispose(std::move(done));
}

// repaint_ only tells whether something moved since the last tick. The whole parent is
// invalidated, and a tick without movement costs nothing.
void DxBoundsAnimator::AnimationContainerProgressed(Zu_AnimationContainer*) {
  if (repaint_.Width() == 0 || repaint_.Height() == 0) return;
  if (parent_) parent_->Invalidate();
  repaint_ = ZuRect();
}
