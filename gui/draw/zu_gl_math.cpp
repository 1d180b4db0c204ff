/*
 * Keeps a model-view and a projection matrix and turns 3D points into widget pixels with them.
 * Points are column vectors, so a new transform is multiplied on the right and acts on a point
 * before the earlier ones. Methods that change either matrix set dirty_, and ProjectPoint rebuilds
 * the combined product only then. Mouse input runs from DragRotate through the arc ball, which
 * holds the total angles, and back into Rotate. SetViewport supplies the box that FitBox frames
 * and the pixel size that ProjectPoint scales to.
 */
#include "gui/draw/zu_gl_math.h"

#include <algorithm>
#include <cmath>

#include "win32.h"

namespace {
constexpr float kPi = 3.1415927f;
constexpr int kVkLButton = 0x01;
constexpr int kVkRButton = 0x02;
}

ZuMatrix4 ZuMatrix4::Identity() {
  ZuMatrix4 r{};
  r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
  return r;
}

ZuMatrix4 ZuMatrix4::operator*(const ZuMatrix4& o) const {
  ZuMatrix4 r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += m[4 * i + k] * o.m[4 * k + j];
      r.m[4 * i + j] = s;
    }
  return r;
}

Zu_ArcBall::Zu_ArcBall() = default;
Zu_ArcBall::~Zu_ArcBall() = default;

// The factors are pixels per degree: a width of 360 gives 2, so a drag across the full area turns
// by 180 degrees.
void Zu_ArcBall::SetArea(int width, int height) {
  width_ = width;
  height_ = height;
  x_factor_ = static_cast<float>(width) / 180.0f;
  y_factor_ = static_cast<float>(height) / 180.0f;
}

void Zu_ArcBall::SetAngles(float x, float y, float z) {
  angles_[0] = x;
  angles_[1] = y;
  angles_[2] = z;
}

ZuMouseButtons Zu_ArcBall::ReadMouseButtons() {
  ZuMouseButtons b;
  // The top bit tells that the button is down now; the mask drops the other bits.
  b.left_down = (GetAsyncKeyState(kVkLButton) & 0x8000) != 0;
  b.right_down = (GetAsyncKeyState(kVkRButton) & 0x8000) != 0;
  return b;
}

// Runs one step of a drag from the current button state. Outside the rectangle nothing changes,
// not even dragging_, so a drag that comes back with the button held goes on from the last point
// inside. out_delta is written only by a real drag step.
bool Zu_ArcBall::Drag(const ZuRect& rect, const ZuPoint& point, float out_delta[3], float out_angles[3]) {
  ZuMouseButtons b = ReadMouseButtons();
  if (!rect.Contains(point)) return false;
  // The right button is tested first, so it resets the angles even while the left one is held.
  if (b.right_down) {
    dragging_ = false;
    SetAngles(0, 0, 0);
    last_ = ZuPoint();
    std::fill(out_angles, out_angles + 3, 0.0f);
    return true;
  }
  if (!b.left_down) {
    dragging_ = false;
    last_ = ZuPoint();
    std::copy(angles_, angles_ + 3, out_angles);
    return false;
  }
  // The first call with the button down only sets the anchor; turning starts with the next move.
  if (!dragging_) {
    dragging_ = true;
    last_ = point;
    std::copy(angles_, angles_ + 3, out_angles);
    return false;
  }
  if (point.Equals(last_)) return false;
  // An area not set yet has no factor: take a pixel as a degree rather than divide by zero.
  float yf = y_factor_ != 0 ? y_factor_ : 1.0f;
  float xf = x_factor_ != 0 ? x_factor_ : 1.0f;
  float dy = static_cast<float>(point.y - last_.y) / yf;
  float dx = static_cast<float>(point.x - last_.x) / xf;
  // Vertical motion turns about x and horizontal motion about y. With both factors 2, a move of 10
  // right and 20 down gives dx 5 and dy 10, so angles of 0 become -10 and 5. fmod keeps the sign,
  // so the results lie between -360 and 360.
  angles_[0] = std::fmod(angles_[0] - dy, 360.0f);
  angles_[1] = std::fmod(angles_[1] + dx, 360.0f);
  std::copy(angles_, angles_ + 3, out_angles);
  out_delta[0] = dy;
  out_delta[1] = dx;
  out_delta[2] = 0;
  last_ = point;
  return true;
}

ZuGlMath::ZuGlMath()
    : projection_(ZuMatrix4::Identity()),
      model_view_(ZuMatrix4::Identity()),
      combined_(ZuMatrix4::Identity()),
      arc_ball_(new Zu_ArcBall()) {}

ZuGlMath::~ZuGlMath() { delete arc_ball_; }

#ifdef VELM_TEST_HOOKS
// Takes ownership: the ball must come from new and differ from the current one, which is deleted
// first.
void ZuGlMath::SetArcBallForTesting(Zu_ArcBall* ball) {
  delete arc_ball_;
  arc_ball_ = ball;
}
#endif

// Any reset value other than 1 turns the existing model-view further. The arc ball takes the given
// angles as they are, not added to its old ones, and the next drag starts from them.
void ZuGlMath::Rotate(float ax, float ay, float az, int reset) {
  dirty_ = true;
  if (reset == 1) model_view_ = ZuMatrix4::Identity();
  RotateAxis(ax, 1, 0, 0);
  RotateAxis(ay, 0, 1, 0);
  RotateAxis(az, 0, 0, 1);
  arc_ball_->SetAngles(ax, ay, az);
}

void ZuGlMath::RotateAxis(float angle, float x, float y, float z) {
  float len = std::sqrt(x * x + y * y + z * z);
  // An axis of almost no length has no direction to normalise, so the call changes nothing.
  if (len <= 0.0001f) return;
  x /= len;
  y /= len;
  z /= len;
  float rad = angle * kPi / 180.0f;
  float c = std::cos(rad), s = std::sin(rad), t = 1 - c;
  ZuMatrix4 r = ZuMatrix4::Identity();
  // Rotation about a unit axis: 90 degrees about z gives c = 0 and s = 1, which takes (1, 0, 0) to
  // (0, 1, 0).
  r.m[0] = c + t * x * x;     r.m[1] = t * x * y - s * z; r.m[2] = t * x * z + s * y;
  r.m[4] = t * x * y + s * z; r.m[5] = c + t * y * y;     r.m[6] = t * y * z - s * x;
  r.m[8] = t * x * z - s * y; r.m[9] = t * y * z + s * x; r.m[10] = c + t * z * z;
  model_view_ = model_view_ * r;
  dirty_ = true;
}

void ZuGlMath::Translate(float x, float y, float z) {
  ZuMatrix4 t = ZuMatrix4::Identity();
  t.m[3] = x;
  t.m[7] = y;
  t.m[11] = z;
  model_view_ = model_view_ * t;
  dirty_ = true;
}

bool ZuGlMath::Perspective(float fov, float aspect, float near_z, float far_z) {
  if (aspect == 0 || near_z == far_z) return false;
  float half = fov * kPi / 180.0f / 2;
  float sn = std::sin(half);
  // Cotangent of half the vertical angle: 90 degrees gives 1. An angle of 0 gives 0 instead of a
  // division by zero.
  float f = sn == 0 ? 0 : std::cos(half) / sn;
  ZuMatrix4 p{};
  p.m[0] = f / aspect;
  p.m[5] = f;
  // Depth runs from -1 to 1 after the division by w = -z: with near 1 and far 3 the terms are -2
  // and -3, so z = -1 gives -1 and z = -3 gives 1.
  p.m[10] = (far_z + near_z) / (near_z - far_z);
  p.m[11] = 2 * far_z * near_z / (near_z - far_z);
  p.m[14] = -1;
  projection_ = p;
  dirty_ = true;
  return true;
}

bool ZuGlMath::SetViewport(const ZuSize& size, const float box_min[4], const float box_max[4]) {
  // A zero-sized widget has no aspect and no pixels per degree; keep the last view.
  if (size.width == 0 || size.height == 0) return false;
  dirty_ = true;
  viewport_[0] = 0;
  viewport_[1] = 0;
  // The picture takes two thirds of each side: 300 by 150 gives 200 by 100. The aspect ratio stays
  // that of the widget.
  viewport_[2] = static_cast<float>(size.width) * 2 / 3;
  viewport_[3] = static_cast<float>(size.height) * 2 / 3;
  arc_ball_->SetArea(size.width, size.height);
  std::copy(box_min, box_min + 4, box_min_);
  std::copy(box_max, box_max + 4, box_max_);
  FitBox(50.0f, static_cast<float>(size.width) / static_cast<float>(size.height));
  return true;
}

bool ZuGlMath::FitBox(float fov, float aspect) {
  float ex = box_max_[0] - box_min_[0];
  float ey = box_max_[1] - box_min_[1];
  float ez = box_max_[2] - box_min_[2];
  float half = std::max({ex, ey, ez}) / 2;
  // Distance at which the larger of width and height spans the angle: a side of 2 at 50 degrees
  // gives about 2.14.
  float distance = std::max(ex, ey) / (2 * std::tan(fov * kPi / 180.0f / 2));
  model_view_ = ZuMatrix4::Identity();
  if (!Perspective(fov, aspect, distance, distance + half)) return false;
  float cx = (box_min_[0] + box_max_[0]) / 2;
  float cy = (box_min_[1] + box_max_[1]) / 2;
  ZuMatrix4 t = ZuMatrix4::Identity();
  t.m[3] = -cx;
  t.m[7] = -cy;
  t.m[11] = distance + half;
  // The shift goes into the projection because each drag step resets the model-view to identity
  // and would lose it there.
  projection_ = projection_ * t;
  dirty_ = true;
  return true;
}

bool ZuGlMath::DragRotate(ZuDragInfo* drag) {
  if (!drag) return false;
  if (!arc_ball_->Drag(drag->rect, drag->point, drag->delta, drag->angles)) return false;
  const float* a = arc_ball_->Angles();
  // The arc ball's angles are totals, so the matrix is rebuilt from identity; multiplying onto the
  // old one would apply earlier steps again.
  Rotate(a[0], a[1], a[2], 1);
  return true;
}

void ZuGlMath::ProjectPoint(float x, float y, float z, float* out_x, float* out_y) {
  if (dirty_) {
    combined_ = projection_ * model_view_;
    dirty_ = false;
  }
  const float* c = combined_.m;
  float cx = c[0] * x + c[1] * y + c[2] * z + c[3];
  float cy = c[4] * x + c[5] * y + c[6] * z + c[7];
  float cw = c[12] * x + c[13] * y + c[14] * z + c[15];
  *out_x = (cx * 0.5f / cw + 0.5f) * viewport_[2];
  *out_y = (cy * 0.5f / cw + 0.5f) * viewport_[3];
}
