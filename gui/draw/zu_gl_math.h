// Fixed-function 3D maths for the cube widget (model-view, perspective, projection of points) and
// the arc ball that turns mouse drags into rotation angles. Single precision, no graphics library.
#pragma once
#include "common/zu_geometry.h"

struct ZuMatrix4 {
  float m[16];  // row by row: element (i, j) at 4i + j; translation in 3, 7, 11
  static ZuMatrix4 Identity();
  ZuMatrix4 operator*(const ZuMatrix4& o) const;
};

// Mouse buttons as the arc ball reads them.
struct ZuMouseButtons {
  bool left_down = false;
  bool right_down = false;
};

class Zu_ArcBall {
 public:
  Zu_ArcBall();
  virtual ~Zu_ArcBall();
  void SetArea(int width, int height);
  void SetAngles(float x, float y, float z);
  const float* Angles() const { return angles_; }
  bool IsDragging() const { return dragging_; }
  // Reads the left and right buttons (GetAsyncKeyState); replaceable for tests.
  virtual ZuMouseButtons ReadMouseButtons();
  // Returns true when the angles changed (a drag step, or a right-button reset).
  bool Drag(const ZuRect& rect, const ZuPoint& point, float out_delta[3], float out_angles[3]);

 private:
  bool dragging_ = false;
  float angles_[3] = {0, 0, 0};
  ZuPoint last_;
  int width_ = 0;
  int height_ = 0;
  float x_factor_ = 0;
  float y_factor_ = 0;
};

// The drag record handed to ZuGlMath::DragRotate.
struct ZuDragInfo {
  ZuRect rect;
  ZuPoint point;
  float delta[3] = {0, 0, 0};
  float angles[3] = {0, 0, 0};
};

class ZuGlMath {
 public:
  ZuGlMath();
  virtual ~ZuGlMath();
  ZuGlMath(const ZuGlMath&) = delete;
  ZuGlMath& operator=(const ZuGlMath&) = delete;

  void Rotate(float ax, float ay, float az, int reset);
  void RotateAxis(float angle, float x, float y, float z);
  void Translate(float x, float y, float z);
  bool Perspective(float fov, float aspect, float near_z, float far_z);
  // A zero width or height is ignored (false).
  bool SetViewport(const ZuSize& size, const float box_min[4], const float box_max[4]);
  bool FitBox(float fov, float aspect);
  bool DragRotate(ZuDragInfo* drag);
  void ProjectPoint(float x, float y, float z, float* out_x, float* out_y);

  const ZuMatrix4& projection() const { return projection_; }
  const ZuMatrix4& model_view() const { return model_view_; }
  const float* viewport() const { return viewport_; }
  Zu_ArcBall* arc_ball() { return arc_ball_; }
  // Tests install an arc ball with scripted buttons.
  void SetArcBallForTesting(Zu_ArcBall* ball);

 private:
  ZuMatrix4 projection_;
  ZuMatrix4 model_view_;
  ZuMatrix4 combined_;
  float viewport_[4] = {0, 0, 640, 480};
  float box_min_[4] = {0, 0, 0, 0};
  float box_max_[4] = {0, 0, 0, 0};
  bool dirty_ = true;
  Zu_ArcBall* arc_ball_;
};
