/*
 * Draws a ring sector that moves or grows under the mouse, and in its place a turning pair of arcs
 * or an animated image while loading. Mouse messages are tested against region_, set hovered_ and
 * start the hover animation; animation callbacks only advance state and invalidate, and Render()
 * then reads the progress through HoverValue() or LoadingPhase(). Loading takes precedence: while
 * loading_ is set, mouse moves are ignored and the sector is not drawn. SetAngles() must come
 * before SetArcRadius(), which derives the hover offset from the angles.
 */
#include "gui/controls/zu_arc_widget.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "gui/controls/zu_control_util.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_anime.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/skin_image.h"
#include "gui/draw/zu_animation.h"

namespace {
constexpr double kPi = 3.1415926;
}  // namespace

// ---- Region ----

bool ArcCircle::Contains(const ZuPoint& p) const {
  const double dx = p.x - center.x, dy = p.y - center.y;
  // Squares are compared as doubles: a wrapped mouse coordinate such as 65535 squares to more than
  // an int32_t holds.
  return static_cast<double>(radius) * radius >= dx * dx + dy * dy;
}

void ArcRegion::SetCenter(const ZuPoint& p) {
  center_ = p;
  outer_.center = p;
  inner_.center = p;
}

void ArcRegion::SetRadii(int outer, int width) {
  outer_.radius = outer;
  inner_.radius = outer - width;
}

// A point counts when it lies in the ring and its angle falls within the sweep. Angles grow
// clockwise from the right, as y points down. A sector past 360 is tested in two parts: start 300
// and sweep 120 end at 420, so 30 passes because it is not above 60.
bool ArcRegion::Contains(const ZuPoint& p) const {
  if (!outer_.Contains(p) || inner_.Contains(p)) return false;
  // The exact value of pi: a point at exactly the end angle must not fall a hair past it.
  double a = std::atan2(static_cast<double>(p.y - center_.y), static_cast<double>(p.x - center_.x)) * 180.0 /
             std::numbers::pi;
  // atan2 gives -180 to 180; straight up is -90 and becomes 270.
  if (a < 0) a += 360.0;
  const double s = start_, e = start_ + sweep_;
  if (e < 360.0) return s <= a && a <= e;
  return (s <= a && a < 360.0) || (0 < a && a <= e - 360.0);
}

// ---- Arc ----

ZuArcWidget::ZuArcWidget(ZuWidget* parent) : ZuWidget(parent) {}

ZuArcWidget::~ZuArcWidget() {
  // Both animations were given this widget as their delegate, so they are stopped and released
  // while it is still whole.
  StopLoading();
  loading_anime_.reset();
  hover_anime_.reset();
  image_.reset();
}

ZuThrobAnime* ZuArcWidget::HoverAnime() {
  if (!hover_anime_) {
    hover_anime_ = std::make_unique<ZuThrobAnime>(300);
    hover_anime_->SetDelegate(this);
  }
  return hover_anime_.get();
}

void ZuArcWidget::SetAngles(double origin, double sweep) {
  origin_ = origin;
  sweep_ = sweep;
}

void ZuArcWidget::SetArcRadius(int distance) {
  distance_ = distance;
  // The offset points along the middle of the sector: origin 0, sweep 90 and distance 10 give 45
  // degrees and an offset of (7, 7) after truncation. Angles changed later do not update it.
  const double m = sweep_ / 2 + origin_;
  offset_y_ = static_cast<int>(std::sin(m * kPi / 180.0) * distance);
  offset_x_ = static_cast<int>(std::cos(m * kPi / 180.0) * distance);
}

void ZuArcWidget::SetUpRegion() {
  const ZuRect F = GetFrameRect();
  region_.SetCenter(ZuPoint(F.left + F.Width() / 2 + 1, F.top + F.Height() / 2 + 1));
  region_.SetRadii(F.Width() / 2, arc_width_);
  region_.SetStart(origin_);
  region_.SetSweep(sweep_);
}

bool ZuArcWidget::HitTest(int x, int y) {
  // Rebuilt for each test, so angles or widths set since the last layout count.
  SetUpRegion();
  return region_.Contains(ZuPoint(x, y));
}

void ZuArcWidget::SetPos(const ZuRect& rect) {
  ZuWidget::SetPos(rect);
  SetUpRegion();
  // Repeated layouts do not restart the turn, as StartLoading() returns while it runs; after a
  // stop for being hidden, the next layout on screen starts it again.
  if (loading_enabled_ && IsShownOnScreen(nullptr)) StartLoading();
}

// ---- Hover ----

int ZuArcWidget::OnMouseMove(HWND, UINT, WPARAM wp, LPARAM lp) {
  // With the left button held the hover state stays as it was.
  if (loading_ || sweep_ == 0 || (wp & MK_LBUTTON)) return 0;
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (HitTest(p.x, p.y)) {
    if (hovered_ != 1) {
      hovered_ = 1;
      HoverAnime()->Show();
    }
  } else if (hovered_ != 0) {
    hovered_ = 0;
    HoverAnime()->Hide();
  }
  return 0;
}

// Leaving the widget ends the hover look as a move off the sector does.
int ZuArcWidget::OnMouseLeave(HWND, UINT, WPARAM, LPARAM) {
  if (hovered_ != 0) {
    hovered_ = 0;
    HoverAnime()->Hide();
  }
  return 0;
}

double ZuArcWidget::HoverValue() const {
  if (hover_anime_ && hover_anime_->IsRunning()) return hover_anime_->GetValue();
  return hovered_ == 1 ? 1.0 : 0.0;
}

// ---- Loading ----

void ZuArcWidget::StartLoading() {
  if (loading_anime_ && loading_anime_->IsRunning()) return;
  loading_start_ = AnimationClockNow();
  last_frame_time_ = loading_start_;
  frame_index_ = 0;
  loading_ = true;
  if (!loading_anime_) loading_anime_ = std::make_unique<ZuRepeatingAnimation>(5000, this);
  loading_anime_->Start();
}

void ZuArcWidget::StopLoading() {
  if (!loading_anime_ || !loading_anime_->IsRunning()) return;
  // Cleared before Stop(), so a repaint set off by the stop already shows the sector.
  loading_ = false;
  loading_anime_->Stop();
}

// Gives the fraction of the current turn, from 0 to below 1. With a period of 1000, an elapsed
// 2500 leaves 500 and gives 0.5; a clock behind the start gives 0.
double ZuArcWidget::LoadingPhase(double now) const {
  const double d = now - loading_start_;
  if (d < period_) return d < 0 ? 0 : d / period_;
  const int64_t whole = static_cast<int64_t>(d), p = static_cast<int64_t>(period_);
  return p > 0 ? static_cast<double>(whole % p) / period_ : 0;
}

void ZuArcWidget::AdvanceImageFrame(double now) {
  if (!image_ || frame_time_ <= 0) return;
  if (now - last_frame_time_ <= frame_time_) return;
  // With a frame time of 40 and 100 elapsed the step is 2; the remaining 20 is dropped, as timing
  // restarts from now.
  frame_step_ = static_cast<int>((now - last_frame_time_) / frame_time_);
  last_frame_time_ = now;
  const int count = static_cast<int>(image_->frame_count());
  if (frame_index_ == count)
    frame_index_ = 0;
  else
    frame_index_ = std::min(count, frame_index_ + frame_step_);
}

void ZuArcWidget::AnimationProgressed(ZuGuiAnimation* animation) {
  if (hover_anime_ && animation == hover_anime_.get()) {
    Invalidate();
    return;
  }
  if (loading_anime_ && animation == loading_anime_.get()) {
    if (!loading_enabled_) return;
    // A hidden widget stops its own animation rather than repainting unseen.
    if (!IsShownOnScreen(nullptr)) {
      StopLoading();
      return;
    }
    if (image_) AdvanceImageFrame(AnimationClockNow());
    Invalidate();
    return;
  }
  ZuWidget::AnimationProgressed(animation);
}

void ZuArcWidget::AnimationEnded(ZuGuiAnimation* animation) {
  if ((hover_anime_ && animation == hover_anime_.get()) || (loading_anime_ && animation == loading_anime_.get())) {
    if (parent && parent->GetParent()) parent->GetParent()->Invalidate();
    return;
  }
  ZuWidget::AnimationEnded(animation);
}

// ---- Attributes and commands ----

void ZuArcWidget::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (!name || !value) return;
  if (std::strcmp(name, "origin_angle") == 0) {
    origin_ = StringToInt(value);
  } else if (std::strcmp(name, "sweep_angle") == 0) {
    sweep_ = StringToInt(value);
  } else if (std::strcmp(name, "arc_width") == 0) {
    arc_width_ = StringToInt(value);
  } else if (std::strcmp(name, "frame_ms") == 0) {
    // A frame time below 1 would divide by nothing; it is ignored.
    const int v = StringToInt(value);
    if (v >= 1) frame_time_ = v;
  } else if (std::strcmp(name, "arc_color") == 0) {
    color_ = ParseColorValue(value);
  } else if (std::strcmp(name, "angle_percent") == 0) {
    percent_ = StringToInt(value);
  } else if (std::strcmp(name, "loading_anime") == 0) {
    loading_enabled_ = true;
  } else if (std::strcmp(name, "font_size") == 0) {
    font_size_ = StringToInt(value);
  } else if (std::strcmp(name, "image") == 0) {
    if (image_) return;
    // Stays set whatever the load gives: Render() then never falls back to drawn arcs.
    image_requested_ = true;
    image_ = std::make_unique<AnimatedImage>();
    // Always a skin name, so the loader's rules for skin files hold.
    image_->LoadSkin(u"pop_win/" + NarrowToWide(value, 0));
  }
}

void ZuArcWidget::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuWidget::ExecCommand(name, args);
  if (!args || name != u"Set") return;
  // A missing "Value" child reads as an empty string and sets 0.
  percent_ = StringToInt(args->GetChildString("Value"));
  if (parent) {
    parent->SetPos(parent->GetBounds());
    parent->Invalidate();
  }
}

// ---- Face ----

void ZuArcWidget::Render(HDC hdc) {
  WidgetPainter painter(this);
  const ZuRect R0 = GetBounds();
  const int w = arc_width_;
  const uint32_t c = color_;
  const uint32_t A = c >> 24;
  if (loading_) {
    if (image_requested_) {
      if (image_) image_->DrawFrame(hdc, GetFrameRect(), frame_index_);
      return;
    }
    // The two arcs turn together while one fades in and the other out. At phase 0.5 with an opaque
    // colour both span 180 degrees from origin_ + 180, with alpha 127 and 128.
    const double S = LoadingPhase(AnimationClockNow());
    const double U = 360.0 * S;
    const uint32_t a1 = static_cast<uint32_t>(A * S);
    ZuRect R1 = R0;
    R1.Deflate(w / 2, w / 2, w / 2, w / 2);
    ZuRect R2 = R1;
    R1.Deflate(w / 2, w / 2, w / 2, w / 2);
    const int k = static_cast<int>(2.0 * R2.Width() / 8);
    R2.Deflate(k, k, k, k);
    const double start = origin_ + 180.0 * S + U / 2;
    painter.DrawArc(hdc, R1, (c & 0xFFFFFF) | (a1 << 24), start, U, w);
    painter.DrawArc(hdc, R2, (c & 0xFFFFFF) | (((255 - a1) & 0xFF) << 24), start, U, 10);
    return;
  }
  if (image_requested_ || sweep_ == 0) return;
  ZuRect R = R0;
  R.Deflate(w / 2, w / 2, w / 2, w / 2);
  const bool animating = hover_anime_ && hover_anime_->IsRunning();
  if (hovered_ != 1 && !animating) {
    painter.DrawArc(hdc, R, c, origin_, sweep_ + 2, w);
    return;
  }
  const double v = HoverValue();
  ZuRect C = R0;
  // A quarter of the width comes off each side, leaving half: 200 wide gives 100.
  const int k = static_cast<int>(2.0 * R0.Width() / 8);
  C.Deflate(k, k, k, k);
  // Up to half a circle the sector slides out along its middle angle; a larger one grows on all
  // sides instead, as negative insets enlarge the rectangle. Distance 20 at half progress grows it
  // by 2.
  if (sweep_ <= 180) {
    R.Offset(static_cast<int>(v * offset_x_), static_cast<int>(v * offset_y_));
  } else {
    const int g = static_cast<int>(v * (distance_ / 4));
    R.Deflate(-g, -g, -g, -g);
  }
  // The inner arc opens from the point opposite the sector's middle. Origin 0, sweep 90 and
  // progress 0.5 start it at 202.5 and span 45, centred on 225.
  painter.DrawArc(hdc, C, c, origin_ + sweep_ / 2 + 180 - sweep_ * v / 2, sweep_ * v, 10);
  painter.DrawArc(hdc, R, c, origin_, sweep_ + 2, w);
  // A white veil over the sector, up to alpha 100, brightens it as the hover progresses.
  painter.DrawArc(hdc, R, (static_cast<uint32_t>(100 * v) << 24) | 0xFFFFFF, origin_, sweep_ + 2, w);
  const uint32_t label = (static_cast<uint32_t>(255 * v) << 24) | 0x6D6D70;
  painter.DrawText(hdc, IntToWString(percent_), kControlFace, C, label, 1, 1, true, font_size_, false, false, true, 3,
                   false);
  ZuRect P = C;
  // The percent sign sits at a fixed offset, not one measured from the digits, so it depends on
  // the font size.
  P.MoveTo(C.left + (font_size_ == 15 ? 53 : 43), C.top + 2);
  painter.DrawText(hdc, u"%", kControlFace, P, label, 0, 1, true, font_size_ - 6, false, false, false, 3, false);
}

ZuArcWidget* CreateArc(ZuArcWidgetContainer* container) { return container ? new ZuArcWidget(container) : nullptr; }

namespace {
ZuWidget* NewArc(ZuWidget* parent) {
  if (auto* container = dynamic_cast<ZuArcWidgetContainer*>(parent)) return CreateArc(container);
  return new ZuArcWidget(parent);
}
ZuWidget* NewLoading(ZuWidget* parent) {
  // Inside a container this tag gives a plain arc, which loads only once the loading_anime
  // attribute is set.
  if (auto* container = dynamic_cast<ZuArcWidgetContainer*>(parent)) return CreateArc(container);
  auto* arc = new ZuArcWidget(parent);
  arc->EnableLoadingAnime();
  return arc;
}
// These constants exist for their initialisers, which register the tags during static
// initialisation.
[[maybe_unused]] const bool kArc = RegisterWidgetTag("Arc", &NewArc);
[[maybe_unused]] const bool kLoading = RegisterWidgetTag("Loading", &NewLoading);
}  // namespace
