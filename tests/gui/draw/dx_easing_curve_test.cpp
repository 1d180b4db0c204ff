/*
 * Samples easing curves at fixed progress values and compares the results with numbers worked out
 * from their formulas. V builds a new curve for each sample, so the table-style tests share no
 * state. The tests on overshoot, clamping and type changes keep one curve object instead, because
 * what they check depends on what that object holds. There GetCurveObject shows which kind of
 * curve is in use: null for a plain formula, non-null once a type with parameters has been set.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "gui/draw/dx_easing_curve.h"

namespace {

double V(int type, double t) { return DxEasingCurve(type).ValueForProgress(t); }

TEST(DxEasingCurve, EndpointsOfEveryCurve) {
  for (int type = 0; type < DxEasing::kTypeCount; ++type) {
    // These two do not run from 0 to 1: the table below has the sine curve at 0, 1, 0 and the
    // cosine curve starting and ending at 0.5.
    if (type == DxEasing::SineCurve || type == DxEasing::CosineCurve) continue;
    EXPECT_NEAR(V(type, 0.0), 0.0, 1e-9) << type;
    EXPECT_NEAR(V(type, 1.0), 1.0, 1e-9) << type;
  }
}

TEST(DxEasingCurve, ValuesTable) {
  struct Case { int type; double t; double v; };
  const Case cases[] = {
      {DxEasing::Linear, 0.3, 0.3},
      {DxEasing::InQuad, 0.5, 0.25},
      {DxEasing::OutQuad, 0.5, 0.75},
      {DxEasing::InOutQuad, 0.25, 0.125},
      {DxEasing::InOutQuad, 0.75, 0.875},
      {DxEasing::OutCubic, 0.5, 0.875},
      {DxEasing::InOutCubic, 0.25, 0.0625},
      {DxEasing::OutInQuad, 0.25, 0.375},
      {DxEasing::OutQuart, 0.5, 0.9375},
      {DxEasing::OutQuint, 0.5, 0.96875},
      {DxEasing::OutSine, 0.5, std::sin(M_PI / 4)},
      {DxEasing::InOutSine, 0.5, 0.5},
      {DxEasing::InExpo, 0.5, 0.03125 - 0.001},
      {DxEasing::OutExpo, 0.5, 1.001 * (1 - 0.03125)},
      {DxEasing::InOutExpo, 0.25, 0.5 * 0.03125 - 0.0005},
      {DxEasing::InCirc, 0.6, 0.2},
      {DxEasing::OutCirc, 0.4, 0.8},
      {DxEasing::OutBounce, 4.0 / 11.0, 1.0},
      {DxEasing::InBack, 0.5, 0.25 * (2.70158 * 0.5 - 1.70158)},
      {DxEasing::SineCurve, 0.0, 0.0},
      {DxEasing::SineCurve, 0.5, 1.0},
      {DxEasing::SineCurve, 1.0, 0.0},
      {DxEasing::CosineCurve, 0.0, 0.5},
      {DxEasing::CosineCurve, 1.0, 0.5},
      {DxEasing::CosineCurve, 0.25, 1.0},
      {DxEasing::InCurve, 1.0, 1.0},
  };
  for (const Case& c : cases) EXPECT_NEAR(V(c.type, c.t), c.v, 1e-9) << c.type << " at " << c.t;
}

TEST(DxEasingCurve, ExpoEndsAreExact) {
  // The formula 2^(10 * (t - 1)) - 0.001 gives about -0.00002 at 0 and 0.999 at 1, so exact ends
  // need separate handling. At 0.5 it gives 0.03125 - 0.001 = 0.03025.
  EXPECT_EQ(V(DxEasing::InExpo, 0.0), 0.0);
  EXPECT_EQ(V(DxEasing::InExpo, 1.0), 1.0);
  EXPECT_NEAR(V(DxEasing::InExpo, 0.5), 0.030250, 1e-6);
}

TEST(DxEasingCurve, OutBackOvershoots) {
  DxEasingCurve c(DxEasing::OutBack);
  double peak = 0, peak_t = 0;
  // With u = t - 1 the curve is 1 + 2.70158u^3 + 1.70158u^2, which peaks at u = -0.42, so at t =
  // 0.58 with a value of 1.1. The samples are 0.01 apart, hence a tolerance of just over one step.
  for (int i = 0; i <= 100; ++i) {
    double v = c.ValueForProgress(i / 100.0);
    if (v > peak) { peak = v; peak_t = i / 100.0; }
  }
  EXPECT_NEAR(peak, 1.1, 5e-4);
  EXPECT_NEAR(peak_t, 0.58, 0.011);
  EXPECT_NEAR(c.ValueForProgress(1.0), 1.0, 1e-12);
  ASSERT_NE(c.GetCurveObject(), nullptr);
  EXPECT_DOUBLE_EQ(c.GetCurveObject()->overshoot_, 1.70158);
}

TEST(DxEasingCurve, ClampsProgress) {
  DxEasingCurve c(DxEasing::OutCubic);
  EXPECT_EQ(c.ValueForProgress(-0.5), c.ValueForProgress(0.0));
  EXPECT_EQ(c.ValueForProgress(1.5), c.ValueForProgress(1.0));
  EXPECT_EQ(c.GetCurveObject(), nullptr);
}

TEST(DxEasingCurve, SetTypeIgnoresInvalidAndSame) {
  DxEasingCurve c(DxEasing::OutCubic);
  // Two numbers outside the range of types and the type already set; after each the curve must
  // still give 1 - 0.5^3 = 0.875.
  for (int bad : {45, -1, static_cast<int>(DxEasing::OutCubic)}) {
    c.SetType(bad);
    EXPECT_EQ(c.GetType(), DxEasing::OutCubic);
    EXPECT_DOUBLE_EQ(c.ValueForProgress(0.5), 0.875);
  }
}

TEST(DxEasingCurve, ParametersCarryIntoALaterType) {
  DxEasingCurve c(DxEasing::OutBounce);
  EXPECT_TRUE(IsConfigEasingType(DxEasing::OutBounce));
  EXPECT_FALSE(IsConfigEasingType(DxEasing::OutCubic));
  c.SetType(DxEasing::OutCubic);  // parameters kept: the plain object, value t
  ASSERT_NE(c.GetCurveObject(), nullptr);
  EXPECT_DOUBLE_EQ(c.ValueForProgress(0.5), 0.5);
}

TEST(DxEasingCurve, ElasticAndBounceShapes) {
  // Elastic-out rings around 1 and settles; in-out is symmetric about the centre.
  EXPECT_GT(V(DxEasing::OutElastic, 0.1), 1.0);
  EXPECT_NEAR(V(DxEasing::InOutElastic, 0.5), 0.5, 1e-9);
  // The in form mirrors the out form, In(t) = 1 - Out(1 - t), so samples at 0.3 and 0.7 add up to
  // 1.
  EXPECT_NEAR(V(DxEasing::InElastic, 0.3) + V(DxEasing::OutElastic, 0.7), 1.0, 1e-9);
  EXPECT_NEAR(V(DxEasing::InBounce, 0.3) + V(DxEasing::OutBounce, 0.7), 1.0, 1e-9);
  EXPECT_NEAR(V(DxEasing::OutInBounce, 0.5), 0.5, 1e-9);
  EXPECT_NEAR(V(DxEasing::InOutBack, 0.5), 0.5, 1e-9);
}

}  // namespace
