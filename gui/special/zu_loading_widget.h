// VelmLoadingWidget ("ZuLoading"): the busy indicator, five small squares chasing each other around
// the widget's centre. It runs by itself while it is shown (the shared 20 ms animation tick drives
// it) and stops at the first tick that finds it off screen. It accepts the arc control's attribute
// vocabulary, but only the dot colour, dot size, step period and loading anime change its face.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "gui/controls/zu_arc_widget.h"
#include "gui/core/zu_widget.h"

class ZuRepeatingAnimation;
class ZuThrobAnime;
struct SkinImage;

class VelmLoadingWidget : public ZuWidget {
 public:
  // One path of the dots: a circle whose start angle creeps forward.
  struct ArcCircle {
    static constexpr double kPi = 3.14159265358979323846;
    double start_angle = 0;
    int center_x = 0;
    int center_y = 0;
    int radius = 0;
    ZuPoint PointAt(double angle) const;
    void Rotate(double degrees);
  };

  static constexpr int kDots = 5;

  explicit VelmLoadingWidget(ZuWidget* parent);
  ~VelmLoadingWidget() override;

  // The pointer over the ring sector of the arc vocabulary marks the spinner hovered while it is
  // stopped; the face does not change.
  int OnMouseMove(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  // Only the ring sector (origin angle, sweep angle, arc width) of the frame's circle is the widget.
  bool HitTest(int x, int y) override;
  void SetAttribute(const char* name, const char* value) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void SetPos(const ZuRect& rect) override;
  void Render(HDC hdc) override;
  void AnimationEnded(ZuGuiAnimation* animation) override;
  void AnimationProgressed(ZuGuiAnimation* animation) override;
  std::u16string GetWidgetClass() override { return u"VelmLoadingWidget"; }

  void EnableLoadingAnime() { loading_anime_ = true; }
  void StartSpinning();
  void StopSpinning();
  // Turns both circles when more than the step period passed since the last step.
  bool StepRotation();
  // Where dot i stands in its cycle at the given clock (0 before it starts).
  double DotPhase(int i, double now) const;
  // Position and alpha of dot i at the clock `now`; false when it is not drawn (e is 0).
  bool DotAt(int i, double now, ZuPoint* at, int* alpha) const;

  bool IsSpinning() const;
  int hovered() const { return hovered_; }
  ZuThrobAnime* hover_animation() const { return hover_anime_.get(); }
  const ArcRegion& region() const { return region_; }
  bool running() const { return running_; }
  const ArcCircle& circle_a() const { return circle_a_; }
  const ArcCircle& circle_b() const { return circle_b_; }
  uint32_t dot_color() const { return dot_color_; }
  int dot_size() const { return dot_size_; }
  int step_period() const { return step_period_; }
  int angle_percent() const { return angle_percent_; }
  bool image_set() const { return image_set_; }
  double phase_base() const { return phase_base_; }

 private:
  ZuRepeatingAnimation* SpinAnimation();
  ZuThrobAnime* HoverAnimation();
  void SetUpRegion();

  ArcRegion region_;
  double origin_angle_ = 180.0;
  double sweep_angle_ = 270.0;
  int arc_width_ = 3;
  int angle_percent_ = 0;
  uint32_t arc_color_ = 0xFFE7A856;
  uint32_t dot_color_ = 0xFFF1860C;
  std::unique_ptr<ZuThrobAnime> hover_anime_;
  std::unique_ptr<ZuRepeatingAnimation> spin_anime_;
  int hovered_ = 0;
  SkinImage* image_ = nullptr;  // the skin cache's
  ArcCircle circle_a_{90.0};
  ArcCircle circle_b_{270.0};
  double cycle_ = 2600.0;
  double phase_base_ = 0;
  double clock_now_ = 0;
  double last_step_ = 0;
  bool running_ = false;
  bool loading_anime_ = false;
  bool image_set_ = false;
  int font_size_ = 15;
  int dot_size_ = 5;
  int step_period_ = 100;
};
