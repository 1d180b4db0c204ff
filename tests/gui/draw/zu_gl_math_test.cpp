#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "gui/draw/zu_gl_math.h"

namespace {

// An arc ball whose buttons the test sets.
struct ScriptedBall : Zu_ArcBall {
  ZuMouseButtons buttons;
  ZuMouseButtons ReadMouseButtons() override { return buttons; }
};

TEST(ZuGlMathTest, IdentityProjectsOriginToViewportCentre) {
  ZuGlMath m;
  float x = 0, y = 0;
  m.ProjectPoint(0, 0, 0, &x, &y);
  EXPECT_FLOAT_EQ(x, 320);
  EXPECT_FLOAT_EQ(y, 240);
}

TEST(ZuGlMathTest, RotationAboutZeroAxisChangesNothing) {
  ZuGlMath m;
  ZuMatrix4 before = m.model_view();
  m.RotateAxis(45, 0, 0, 0);
  m.RotateAxis(45, 0.00001f, 0, 0);
  EXPECT_EQ(std::memcmp(&before, &m.model_view(), sizeof before), 0);
  m.RotateAxis(90, 0, 0, 2);  // normalised axis
  const float* r = m.model_view().m;
  EXPECT_NEAR(r[0], 0, 1e-6);
  EXPECT_NEAR(r[1], -1, 1e-6);
  EXPECT_NEAR(r[4], 1, 1e-6);
  EXPECT_NEAR(r[5], 0, 1e-6);
}

TEST(ZuGlMathTest, PerspectiveRefusesDegenerateFrustum) {
  ZuGlMath m;
  ZuMatrix4 before = m.projection();
  EXPECT_FALSE(m.Perspective(50, 1.5f, 3, 3));
  EXPECT_FALSE(m.Perspective(50, 0, 1, 3));
  EXPECT_EQ(std::memcmp(&before, &m.projection(), sizeof before), 0);
  ASSERT_TRUE(m.Perspective(90, 2, 1, 3));
  const float* p = m.projection().m;
  EXPECT_NEAR(p[0], 0.5f, 1e-6);  // cot(45) / 2
  EXPECT_NEAR(p[5], 1.0f, 1e-6);
  EXPECT_NEAR(p[10], -2.0f, 1e-6);
  EXPECT_NEAR(p[11], -3.0f, 1e-6);
  EXPECT_EQ(p[14], -1.0f);
}

TEST(ZuGlMathTest, ViewportFitsTheBoxAndIgnoresZeroSize) {
  ZuGlMath m;
  const float lo[4] = {-1, -1, -1, 0}, hi[4] = {1, 1, 1, 0};
  EXPECT_FALSE(m.SetViewport(ZuSize(0, 300), lo, hi));
  EXPECT_FLOAT_EQ(m.viewport()[2], 640);
  ASSERT_TRUE(m.SetViewport(ZuSize(300, 300), lo, hi));
  EXPECT_FLOAT_EQ(m.viewport()[2], 200);
  EXPECT_FLOAT_EQ(m.viewport()[3], 200);
  // The box centre lands in the middle of the viewport.
  float x, y;
  m.ProjectPoint(0, 0, 0, &x, &y);
  EXPECT_NEAR(x, 100, 1e-3);
  EXPECT_NEAR(y, 100, 1e-3);
  // The projection is a 50-degree perspective with the box's near plane at its fitting distance.
  const float* p = m.projection().m;
  float f = 1 / std::tan(25 * 3.1415927f / 180);
  EXPECT_NEAR(p[0], f, 1e-4);
  EXPECT_NEAR(p[14], -1, 1e-6);
}

TEST(ArcBallTest, DragTurnsAndRightClickResets) {
  ZuGlMath m;
  auto* ball = new ScriptedBall();
  m.SetArcBallForTesting(ball);
  const float lo[4] = {-1, -1, -1, 0}, hi[4] = {1, 1, 1, 0};
  ASSERT_TRUE(m.SetViewport(ZuSize(360, 180), lo, hi));
  ZuDragInfo d;
  d.rect = ZuRect(0, 0, 360, 180);
  // Outside the rectangle nothing happens.
  d.point = ZuPoint(400, 10);
  ball->buttons.left_down = true;
  EXPECT_FALSE(m.DragRotate(&d));
  d.point = ZuPoint(0, 90);
  EXPECT_FALSE(m.DragRotate(&d));  // starts the drag
  EXPECT_TRUE(ball->IsDragging());
  EXPECT_FALSE(m.DragRotate(&d));  // same point
  d.point = ZuPoint(359, 90);
  EXPECT_TRUE(m.DragRotate(&d));   // across the width: about 180 degrees about y
  EXPECT_NEAR(ball->Angles()[1], 179.5f, 1e-3);
  EXPECT_NEAR(d.delta[1], 179.5f, 1e-3);
  EXPECT_FLOAT_EQ(ball->Angles()[0], 0);
  // Many drags keep the angles within a turn.
  for (int i = 0; i < 40; ++i) {
    d.point = ZuPoint(i % 2 ? 0 : 359, i % 2 ? 0 : 179);
    m.DragRotate(&d);
    EXPECT_GT(ball->Angles()[0], -360);
    EXPECT_LT(ball->Angles()[0], 360);
    EXPECT_GT(ball->Angles()[1], -360);
    EXPECT_LT(ball->Angles()[1], 360);
  }
  // Releasing ends the drag without a change.
  ball->buttons.left_down = false;
  EXPECT_FALSE(m.DragRotate(&d));
  EXPECT_FALSE(ball->IsDragging());
  // A right click puts the box back.
  ball->buttons.right_down = true;
  EXPECT_TRUE(m.DragRotate(&d));
  EXPECT_EQ(ball->Angles()[0], 0);
  EXPECT_EQ(ball->Angles()[1], 0);
  EXPECT_EQ(d.angles[1], 0);
  float x, y;
  m.ProjectPoint(0, 0, 0, &x, &y);
  EXPECT_NEAR(x, 120, 1e-3);
}

}  // namespace
