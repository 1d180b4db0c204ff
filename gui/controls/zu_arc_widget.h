// ZuArcWidget ("Arc", "Loading"): one ring segment drawn with an anti-aliased pen. As a segment of a
// ring chart (inside an "ArcContainer") it glides outward or grows when hovered and shows its share as
// a label; as a loading indicator it draws a rotating, growing and fading pair of arcs, or plays the
// frames of an animated skin image, while it is shown. Its hit test answers only on its sector.
#pragma once
#include <memory>
#include <string>

#include "gui/core/zu_arc_container.h"
#include "gui/core/zu_widget.h"

class AnimatedImage;
class ZuThrobAnime;
class ZuRepeatingAnimation;

struct ArcCircle {
  ZuPoint center;
  int32_t radius = 0;
  bool Contains(const ZuPoint& p) const;
};

// A ring sector; angles in degrees, clockwise on the screen from the positive x axis.
class ArcRegion {
 public:
  void SetCenter(const ZuPoint& p);
  void SetRadii(int outer, int width);
  void SetStart(double degrees) { start_ = degrees; }
  void SetSweep(double degrees) { sweep_ = degrees; }
  bool Contains(const ZuPoint& p) const;
  const ArcCircle& outer() const { return outer_; }
  const ArcCircle& inner() const { return inner_; }

 private:
  ArcCircle outer_;
  ArcCircle inner_;
  ZuPoint center_;
  double start_ = 0;
  double sweep_ = 0;
};

class ZuArcWidget : public ZuWidget, public ZuArcWidgetInterface {
 public:
  explicit ZuArcWidget(ZuWidget* parent);
  ~ZuArcWidget() override;

  int OnMouseMove(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseLeave(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  bool HitTest(int x, int y) override;
  void SetAttribute(const char* name, const char* value) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void SetPos(const ZuRect& rect) override;
  void Render(HDC hdc) override;
  void AnimationEnded(ZuGuiAnimation* animation) override;
  void AnimationProgressed(ZuGuiAnimation* animation) override;

  // ZuArcWidgetInterface.
  int GetAnglePercent() override { return percent_; }
  void SetAngles(double origin, double sweep) override;
  void SetArcRadius(int distance) override;
  // The arc shows no text of its own.
  void SetText(const std::u16string&) override {}
  void EnableLoadingAnime() override { loading_enabled_ = true; }

  void StartLoading();
  void StopLoading();
  // The loading phase at a clock time, 0 <= S < 1.
  double LoadingPhase(double now) const;
  // Moves the image's frame on when one is due.
  void AdvanceImageFrame(double now);

  double origin() const { return origin_; }
  double sweep() const { return sweep_; }
  int arc_width() const { return arc_width_; }
  uint32_t color() const { return color_; }
  int offset_x() const { return offset_x_; }
  int offset_y() const { return offset_y_; }
  int hovered() const { return hovered_; }
  bool loading() const { return loading_; }
  bool loading_enabled() const { return loading_enabled_; }
  int frame_time() const { return frame_time_; }
  int frame_index() const { return frame_index_; }
  int font_size() const { return font_size_; }
  ZuThrobAnime* hover_animation() const { return hover_anime_.get(); }
  AnimatedImage* image() const { return image_.get(); }
  const ArcRegion& region() const { return region_; }
  // The hover value the face uses now.
  double HoverValue() const;

 private:
  void SetUpRegion();
  ZuThrobAnime* HoverAnime();

  ArcRegion region_;
  double origin_ = 180.0;
  double sweep_ = 270.0;
  int arc_width_ = 3;
  int percent_ = 0;
  int offset_x_ = 0;
  int offset_y_ = 0;
  int distance_ = 0;
  uint32_t color_ = 0xFFE7A856;
  std::unique_ptr<ZuThrobAnime> hover_anime_;
  std::unique_ptr<ZuRepeatingAnimation> loading_anime_;
  int hovered_ = 0;
  std::unique_ptr<AnimatedImage> image_;
  double period_ = 1500.0;
  double loading_start_ = 0;
  double last_frame_time_ = 0;
  bool loading_ = false;
  bool loading_enabled_ = false;
  bool image_requested_ = false;
  int font_size_ = 15;
  int frame_time_ = 100;
  int frame_step_ = 0;
  int frame_index_ = 0;
};

// The arc container's way of making an arc for an "Arc" or "Loading" element inside it.
ZuArcWidget* CreateArc(ZuArcWidgetContainer* container);
