// The loading spinner: its circles from the frame, the dot cycle on the animation clock (phase,
// ease-out alpha, the 200 ms stagger), the 5-degree steps and their wrap, running only while shown,
// its commands, and dots on screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/clock.h"
#include "gui/core/zu_widget_anime.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/zu_animation.h"
#include "gui/special/zu_loading_widget.h"
#include "gui/support/widget_test_host.h"
#include "special_fixtures.h"
#include "test_support/test_util.h"

namespace {

using special_test::CountColour;
using special_test::Rgb;

class LoadingWidgetTest : public ::testing::Test {
 protected:
  LoadingWidgetTest() : host_(200, 120) {
    host_.SetAttribute("bk_color", "255,255,255,255");
    host_.SetPos(ZuRect(0, 0, 200, 120));
  }
  VelmLoadingWidget* Make() {
    auto* w = dynamic_cast<VelmLoadingWidget*>(GetWidgetTagConstructor("ZuLoading")(&host_));
    EXPECT_NE(w, nullptr);
    return w;
  }
  void Run(int ms) { base::test::RunFor(clock_, base::TimeDelta::FromMilliseconds(ms)); }

  base::TestClock clock_;
  velm::testing::ScopedUiLoop loop_;
  velm::testing::WidgetTestHost host_;
};

TEST_F(LoadingWidgetTest, CirclesFromTheFrame) {
  VelmLoadingWidget* w = Make();
  w->SetPos(ZuRect().SetXYWH(10, 20, 40, 40));
  EXPECT_EQ(w->circle_a().center_x, 10 + 21);
  EXPECT_EQ(w->circle_a().center_y, 20 + 21);
  EXPECT_EQ(w->circle_a().radius, 16);
  EXPECT_EQ(w->circle_b().radius, 16);
  EXPECT_EQ(w->circle_a().start_angle, 90.0);
  EXPECT_EQ(w->circle_b().start_angle, 270.0);
  // Only the width makes the radius.
  w->SetPos(ZuRect().SetXYWH(10, 20, 60, 30));
  EXPECT_EQ(w->circle_a().radius, 26);
  EXPECT_EQ(w->circle_a().center_y, 20 + 16);
}

TEST_F(LoadingWidgetTest, DotCycle) {
  VelmLoadingWidget* w = Make();
  w->SetPos(ZuRect().SetXYWH(0, 0, 40, 40));
  ASSERT_TRUE(w->IsSpinning());  // placed while shown
  const double base = w->phase_base();
  EXPECT_DOUBLE_EQ(w->DotPhase(0, base + 650), 0.25);
  ZuPoint at;
  int alpha = 0;
  ASSERT_TRUE(w->DotAt(0, base + 650, &at, &alpha));
  EXPECT_EQ(alpha, 239);  // 1 - 0.5^4 = 0.9375 of 255
  EXPECT_EQ(at, w->circle_a().PointAt(0.9375 * 268));
  // Second half of the cycle: on circle B, fading in again.
  ASSERT_TRUE(w->DotAt(0, base + 1300 + 650, &at, &alpha));
  EXPECT_EQ(at, w->circle_b().PointAt(0.9375 * 268));
  EXPECT_FALSE(w->DotAt(0, base + 1300, &at, &alpha));  // the jump: alpha 0, not drawn
  // Dot 4 starts 800 ms later and travels 160 degrees.
  EXPECT_EQ(w->DotPhase(4, base + 799), 0.0);
  EXPECT_FALSE(w->DotAt(4, base + 800, &at, &alpha));
  ASSERT_TRUE(w->DotAt(4, base + 800 + 650, &at, &alpha));
  EXPECT_EQ(at, w->circle_a().PointAt(0.9375 * 160));
  // The cycle repeats every 2600 ms.
  EXPECT_DOUBLE_EQ(w->DotPhase(0, base + 2600 + 650), 0.25);
}

TEST_F(LoadingWidgetTest, CirclesWrapAt360) {
  VelmLoadingWidget::ArcCircle a{90.0, 0, 0, 10};
  VelmLoadingWidget::ArcCircle b{270.0, 0, 0, 10};
  for (int i = 0; i < 54; ++i) a.Rotate(5);
  for (int i = 0; i < 18; ++i) b.Rotate(5);
  EXPECT_EQ(a.start_angle, 0.0);
  EXPECT_EQ(b.start_angle, 0.0);
  VelmLoadingWidget::ArcCircle c{0.0, 21, 21, 16};
  EXPECT_EQ(c.PointAt(0), ZuPoint(37, 21));
  EXPECT_EQ(c.PointAt(90), ZuPoint(21, 37));
}

TEST_F(LoadingWidgetTest, StepsWhileShownAndStopsWhenHidden) {
  VelmLoadingWidget* w = Make();
  w->SetPos(ZuRect().SetXYWH(0, 0, 40, 40));
  ASSERT_TRUE(w->IsSpinning());
  // 20 ms ticks, a step when more than 100 ms passed: the first at the 120 ms tick.
  Run(100);
  EXPECT_EQ(w->circle_a().start_angle, 90.0);
  Run(20);
  EXPECT_EQ(w->circle_a().start_angle, 95.0);
  EXPECT_EQ(w->circle_b().start_angle, 275.0);
  Run(240);
  EXPECT_EQ(w->circle_a().start_angle, 105.0);

  w->SetVisible(false);
  Run(20);
  EXPECT_FALSE(w->IsSpinning());
  EXPECT_FALSE(w->running());
  Run(500);
  EXPECT_EQ(w->circle_a().start_angle, 105.0);
  // Shown and placed again: the cycle starts over from phase 0.
  Run(333);
  w->SetVisible(true);
  w->SetPos(w->GetBounds());
  EXPECT_TRUE(w->IsSpinning());
  EXPECT_DOUBLE_EQ(w->phase_base(), AnimationClockNow());
  EXPECT_EQ(w->circle_a().start_angle, 90.0);
}

TEST_F(LoadingWidgetTest, AttributesAndCommands) {
  VelmLoadingWidget* w = Make();
  w->SetAttribute("color", "255,0,0,255");
  w->SetAttribute("point_size", "7");
  w->SetAttribute("frame_ms", "40");
  w->SetAttribute("image", "missing.png");
  EXPECT_EQ(w->dot_color(), 0xFFFF0000u);
  EXPECT_EQ(w->dot_size(), 7);
  EXPECT_EQ(w->step_period(), 40);
  EXPECT_TRUE(w->image_set());
  ZuGuiArgs args;
  args.SetChildString("Value", "30");
  w->ExecCommand(u"Set", &args);
  EXPECT_EQ(w->angle_percent(), 30);

  // Without loading anime the ticks neither step nor repaint; "ExecRotating" starts the animation.
  auto* plain = new VelmLoadingWidget(&host_);
  plain->SetPos(ZuRect().SetXYWH(100, 0, 40, 40));
  EXPECT_FALSE(plain->IsSpinning());
  ZuGuiArgs none;
  plain->ExecCommand(u"ExecRotating", &none);
  EXPECT_TRUE(plain->IsSpinning());
  Run(200);
  EXPECT_EQ(plain->circle_a().start_angle, 90.0);
}

TEST_F(LoadingWidgetTest, TheRingSectorIsTheWidgetAndItsHoverThrobs) {
  // A stopped spinner (no loading anime, never painted) of 40 x 40 at (20, 20): centre (41, 41),
  // ring from radius 17 to 20, sector from 180 degrees clockwise over 270 (the lower left quarter
  // is open).
  auto* w = new VelmLoadingWidget(&host_);
  w->SetPos(ZuRect().SetXYWH(20, 20, 40, 40));
  ASSERT_FALSE(w->IsSpinning());
  const struct {
    int x, y;
    bool hit;
  } cases[] = {{22, 41, true},  {41, 22, true},  {60, 43, true},   {41, 60, true},   {41, 41, false},
               {31, 41, false}, {28, 54, false}, {20, 20, false},  {61, 41, false}};
  for (const auto& c : cases) EXPECT_EQ(w->HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;

  auto move = [&](int x, int y, WPARAM keys = 0) {
    w->OnMouseMove(nullptr, WM_MOUSEMOVE, keys, MAKELPARAM(x, y));
  };
  // (Nothing is pumped here: a paint would start the spinner, and a running spinner takes no hover.)
  move(41, 22, MK_LBUTTON);  // a held button leaves the hover alone
  EXPECT_EQ(w->hovered(), 0);
  move(41, 22);
  EXPECT_EQ(w->hovered(), 1);
  ASSERT_NE(w->hover_animation(), nullptr);
  EXPECT_TRUE(w->hover_animation()->IsShown());
  EXPECT_TRUE(w->hover_animation()->IsRunning());
  move(42, 23);  // still on the ring: nothing new
  EXPECT_EQ(w->hovered(), 1);
  move(41, 41);  // off the ring: the throb turns back
  EXPECT_EQ(w->hovered(), 0);
  EXPECT_FALSE(w->hover_animation()->IsShown());
  EXPECT_TRUE(w->hover_animation()->IsRunning());

  // A running spinner, or one whose sweep is 0, takes no hover.
  ZuGuiArgs none;
  w->ExecCommand(u"ExecRotating", &none);
  move(41, 22);
  EXPECT_EQ(w->hovered(), 0);
  auto* flat = new VelmLoadingWidget(&host_);
  flat->SetAttribute("sweep_angle", "0");
  flat->SetPos(ZuRect().SetXYWH(100, 20, 40, 40));
  flat->OnMouseMove(nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(121, 22));
  EXPECT_EQ(flat->hovered(), 0);
}

TEST_F(LoadingWidgetTest, DotsOnScreen) {
  VelmLoadingWidget* w = Make();
  w->SetPos(ZuRect().SetXYWH(20, 20, 40, 40));
  Run(650);
  host_.RepaintAll();
  if (const char* dir = std::getenv("VELM_SPECIAL_PNG")) host_.SavePng(std::string(dir) + "/loading.png");
  // Dots 0-2 are on their way; the dot colour shows near where dot 0 stands now.
  ZuPoint at;
  int alpha = 0;
  ASSERT_TRUE(w->DotAt(0, AnimationClockNow(), &at, &alpha));
  EXPECT_GT(CountColour(host_, ZuRect(at.x - 2, at.y - 2, at.x + 3, at.y + 3), Rgb(0xFFF1860C), 40), 4);
  // Nothing outside the widget.
  EXPECT_EQ(CountColour(host_, ZuRect(70, 0, 200, 120), 0xFFFFFF), 130 * 120);
}

}  // namespace
