// The loading spinner: two circles of dot paths, the dot cycle on the animation clock, the ticks
// that step and repaint while the widget is shown.
#include "gui/special/zu_loading_widget.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/zu_gui_args.h"
#include "common/zu_string_util.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_anime.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/skin_image.h"
#include "gui/draw/zu_animation.h"
#include "gui/special/zu_special_util.h"

// The angle is in degrees and counts from start_angle; as y grows downwards, larger angles go
// clockwise on the screen. With the center at (50, 50), radius 45 and start 90, angle 0 is the
// bottom point (50, 95) and angle 90 is the left one (5, 50).
ZuPoint VelmLoadingWidget::ArcCircle::PointAt(double angle) const {
  const double theta = (angle + start_angle) * kPi / 180.0;
  return ZuPoint(static_cast<int>(center_x + radius * std::cos(theta)),
                 static_cast<int>(center_y + radius * std::sin(theta)));
}

void VelmLoadingWidget::ArcCircle::Rotate(double degrees) {
  start_angle += degrees;
  // The exact comparison holds because the starts, 90 and 270, and the steps of 5 are whole
  // numbers, which a double stores exactly: 270 reaches 360 after 18 steps.
  if (start_angle == 360.0) start_angle = 0;
}

VelmLoadingWidget::VelmLoadingWidget(ZuWidget* parent) : ZuWidget(parent) {}

VelmLoadingWidget::~VelmLoadingWidget() {
  // The animations report back to this widget, so they are stopped or dropped while its members
  // still exist.
  StopSpinning();
  hover_anime_.reset();
}

// ---- Hover ----

void VelmLoadingWidget::SetUpRegion() {
  const ZuRect f = GetFrameRect();
  region_.SetCenter(ZuPoint(f.left + f.Width() / 2 + 1, f.top + f.Height() / 2 + 1));
  region_.SetRadii(f.Width() / 2, arc_width_);
  region_.SetStart(origin_angle_);
  region_.SetSweep(sweep_angle_);
}

bool VelmLoadingWidget::HitTest(int x, int y) {
  // The frame moves with scrolling parents: the sector is taken from where the widget is now.
  SetUpRegion();
  return region_.Contains(ZuPoint(x, y));
}

ZuThrobAnime* VelmLoadingWidget::HoverAnimation() {
  if (!hover_anime_) {
    hover_anime_ = std::make_unique<ZuThrobAnime>(300);
    hover_anime_->SetDelegate(this);
  }
  return hover_anime_.get();
}

int VelmLoadingWidget::OnMouseMove(HWND, UINT, WPARAM wp, LPARAM lp) {
  // Hovering is followed only while the dots are not running, the sector has an extent and the
  // left button is up.
  if (running_ || sweep_angle_ == 0 || (wp & MK_LBUTTON)) return 0;
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (HitTest(p.x, p.y)) {
    // hovered_ remembers the side the mouse was last on, so the animation starts on crossing the
    // edge and not on each move.
    if (hovered_ != 1) {
      hovered_ = 1;
      HoverAnimation()->Show();
    }
  } else if (hovered_ != 0) {
    hovered_ = 0;
    HoverAnimation()->Hide();
  }
  return 0;
}

void VelmLoadingWidget::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (!name || !value) return;
  const std::string n = name;
  if (n == "origin_angle") {
    origin_angle_ = std::atoi(value);
  } else if (n == "sweep_angle") {
    sweep_angle_ = std::atoi(value);
  } else if (n == "arc_width") {
    arc_width_ = std::atoi(value);
  } else if (n == "frame_ms") {
    step_period_ = std::atoi(value);
  } else if (n == "point_size") {
    dot_size_ = std::atoi(value);
  } else if (n == "arc_color") {
    arc_color_ = ParseColorValue(value);
  } else if (n == "color") {
    dot_color_ = ParseColorValue(value);
  } else if (n == "angle_percent") {
    angle_percent_ = std::atoi(value);
  } else if (n == "loading_anime") {
    // The attribute's presence is enough; its value is not read.
    loading_anime_ = true;
  } else if (n == "font_size") {
    font_size_ = std::atoi(value);
  } else if (n == "image") {
    // The first image wins. image_set_ is raised before the lookup, so even a lookup that gives
    // null is not tried again.
    if (image_set_ || image_) return;
    image_set_ = true;
    image_ = GetSkinImage(u"pop_win/" + NarrowToWide(value, 0));
  }
}

void VelmLoadingWidget::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuWidget::ExecCommand(name, args);
  if (name == u"Set") {
    if (!args) return;
    angle_percent_ = StringToInt(args->GetChildString("Value"));
    if (parent) {
      parent->SetPos(parent->GetBounds());
      parent->Invalidate();
    }
  } else if (name == u"ExecRotating") {
    StartSpinning();
  }
}

void VelmLoadingWidget::SetPos(const ZuRect& rect) {
  ZuWidget::SetPos(rect);
  if (loading_anime_ && zu_special::IsShownNow(this)) StartSpinning();
  // Centers are kept in frame coordinates, not relative to the widget, which is why Render paints
  // with its origin at (0, 0).
  const ZuRect f = GetFrameRect();
  const int cx = f.left + f.Width() / 2 + 1, cy = f.top + f.Height() / 2 + 1;
  for (ArcCircle* c : {&circle_a_, &circle_b_}) {
    c->center_x = cx;
    c->center_y = cy;
    c->radius = f.Width() / 2 - 4;
  }
  // Half a turn apart: circle_a_ starts at the bottom and circle_b_ at the top. Placing the widget
  // again discards the rotation gathered so far.
  circle_a_.start_angle = 90.0;
  circle_b_.start_angle = 270.0;
  SetUpRegion();
}

ZuRepeatingAnimation* VelmLoadingWidget::SpinAnimation() {
  if (!spin_anime_) spin_anime_ = std::make_unique<ZuRepeatingAnimation>(20.0, this);
  return spin_anime_.get();
}

bool VelmLoadingWidget::IsSpinning() const { return spin_anime_ && spin_anime_->IsRunning(); }

void VelmLoadingWidget::StartSpinning() {
  ZuRepeatingAnimation* anime = SpinAnimation();
  if (anime->IsRunning()) return;
  anime->Stop();
  // One reading serves all three, so dot 0 starts at phase 0 and the first rotation waits more
  // than a full step_period_.
  phase_base_ = clock_now_ = last_step_ = AnimationClockNow();
  running_ = true;
  anime->Start();
}

void VelmLoadingWidget::StopSpinning() {
  if (!spin_anime_ || !spin_anime_->IsRunning()) return;
  // Cleared before Stop, so a callback made from within Stop already finds the widget not running.
  running_ = false;
  spin_anime_->Stop();
}

bool VelmLoadingWidget::StepRotation() {
  clock_now_ = AnimationClockNow();
  // Late ticks are not made up for. With step_period_ at 30, a tick 30 after the last step does
  // nothing, and one 75 after it turns the circles by 5 degrees, not 10.
  if (clock_now_ - last_step_ <= step_period_) return false;
  circle_a_.Rotate(5.0);
  circle_b_.Rotate(5.0);
  last_step_ = clock_now_;
  return true;
}

void VelmLoadingWidget::AnimationProgressed(ZuGuiAnimation* animation) {
  // The hover throb changes nothing on the face.
  if (hover_anime_ && animation == hover_anime_.get()) return;
  if (!spin_anime_ || animation != spin_anime_.get()) {
    ZuWidget::AnimationProgressed(animation);
    return;
  }
  if (!loading_anime_) return;
  if (!zu_special::IsShownNow(this)) {
    // A hidden spinner stops its own clock; the next Render starts it again.
    StopSpinning();
    return;
  }
  if (StepRotation()) Invalidate();
}

void VelmLoadingWidget::AnimationEnded(ZuGuiAnimation* animation) {
  if ((spin_anime_ && animation == spin_anime_.get()) || (hover_anime_ && animation == hover_anime_.get())) {
    if (parent && parent->GetParent()) parent->GetParent()->Invalidate();
    return;
  }
  ZuWidget::AnimationEnded(animation);
}

double VelmLoadingWidget::DotPhase(int i, double now) const {
  // Each dot starts 200 after the one before it, and t is negative until its turn comes. With
  // cycle_ at 1000, dot 1 is at 250 when 450 have passed since phase_base_, which gives phase
  // 0.25.
  const double t = now - phase_base_ - 200.0 * i;
  if (t < 0) return 0;
  return std::fmod(t, cycle_) / cycle_;
}

// The first half of the cycle runs along circle_a_ and the second along circle_b_, each easing
// from 0 again. The eased value sets both the way covered and the opacity: at 0.5, dot 1 stands
// 120.5 degrees along its 241-degree span with alpha 127.
bool VelmLoadingWidget::DotAt(int i, double now, ZuPoint* at, int* alpha) const {
  const double phase = DotPhase(i, now);
  // Later dots get shorter spans, 268, 241, 214 and so on, so they come to rest behind one another
  // instead of piling up.
  const double span = 268 - 27 * i;
  double e;
  ZuPoint p;
  if (phase < 0.5) {
    e = CalculateTweenValue(ZuTween::EaseOutQuart, 2 * phase);
    p = circle_a_.PointAt(e * span);
  } else {
    e = CalculateTweenValue(ZuTween::EaseOutQuart, 2 * (phase - 0.5));
    p = circle_b_.PointAt(e * span);
  }
  // True at the start of a half and for a dot still waiting its turn; the outputs are then left
  // untouched.
  if (e == 0) return false;
  if (at) *at = p;
  if (alpha) *alpha = static_cast<int>(e * 255);
  return true;
}

void VelmLoadingWidget::Render(HDC hdc) {
  // The first paint only starts the clock and draws nothing; the dots appear with a later repaint,
  // such as one asked for by a rotation step.
  if (!IsSpinning()) {
    StartSpinning();
    return;
  }
  if (!running_ || !hdc) return;
  clock_now_ = AnimationClockNow();
  WidgetPainter painter(this);
  painter.SetOrigin(0, 0);
  for (int i = 0; i < kDots; ++i) {
    ZuPoint p;
    int alpha = 0;
    if (!DotAt(i, clock_now_, &p, &alpha)) continue;
    // The computed alpha replaces whatever the top byte of dot_color_ held.
    const uint32_t color = (dot_color_ & 0x00FFFFFFu) | static_cast<uint32_t>(alpha & 0xFF) << 24;
    painter.FillRectAntialiased(hdc, ZuRect().SetXYWH(p.x - 2, p.y - 2, dot_size_, dot_size_), color);
  }
}

namespace {
ZuWidget* NewLoadingWidget(ZuWidget* parent) {
  auto* w = new VelmLoadingWidget(parent);
  w->EnableLoadingAnime();
  return w;
}
[[maybe_unused]] const bool kLoadingRegistered = RegisterWidgetTag("ZuLoading", &NewLoadingWidget);
}  // namespace
