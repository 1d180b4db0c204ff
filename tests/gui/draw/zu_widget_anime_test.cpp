// The widget animations and the bounds animator, driven by the test clock on the shared container.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "base/clock.h"
#include "base/message_loop.h"
#include "gui/core/dx_bounds_anime.h"
#include "gui/core/zu_widget.h"
#include "gui/core/zu_widget_anime.h"
#include "test_support/test_util.h"

namespace {

struct Delegate : ZuGuiAnimationDelegate {
  void AnimationEnded(ZuGuiAnimation* a) override {
    ++ended;
    if (auto* abs = dynamic_cast<Zu_AbstractAnime*>(a)) values_at_end.push_back(abs->GetValue());
  }
  void AnimationProgressed(ZuGuiAnimation*) override { ++progressed; }
  int ended = 0;
  int progressed = 0;
  std::vector<double> values_at_end;
};

// Counts SetPos calls (the end of a move places the widget with it).
struct Moved : ZuWidget {
  explicit Moved(ZuWidget* p = nullptr) : ZuWidget(p) {}
  void SetPos(const ZuRect& r) override {
    ++positions;
    ZuWidget::SetPos(r);
  }
  void InvalidateChildRect(ZuWidget*, const ZuRect&) override { ++repaints; }
  int positions = 0;
  int repaints = 0;
};

class Animations : public ::testing::Test {
 protected:
  void Run(int ms) { base::test::RunFor(clock_, base::TimeDelta::FromMilliseconds(ms)); }
  base::TestClock clock_;
  base::MessageLoop loop_;
};

TEST_F(Animations, VisibleAnimeWithTheSameTargetOnlyEndsThere) {
  Delegate d;
  Moved w;
  w.SetBoundsRect(ZuRect().SetXYWH(0, 0, 50, 20));
  ZuVisibleAnime anime(100, &d);
  anime.AnimateBounds(&w, ZuRect().SetXYWH(0, 0, 50, 20));
  Run(60);
  EXPECT_EQ(w.positions, 0);  // equal rectangles: no steps move it
  EXPECT_GT(d.progressed, 0);
  Run(60);
  EXPECT_EQ(w.positions, 1);  // placed at the target at the end
  EXPECT_EQ(d.ended, 2);      // the end is reported twice
  EXPECT_EQ(anime.progress(), 1.0);
  anime.AnimateBounds(&w, ZuRect().SetXYWH(100, 0, 50, 20));  // the next run moves again
  Run(20);
  EXPECT_GT(w.GetX(), 0);
  EXPECT_LT(w.GetX(), 100);
  EXPECT_EQ(w.GetFixedWidth(), 50);  // the steps fix width and height too
  Run(100);
  EXPECT_EQ(w.GetBounds(), ZuRect().SetXYWH(100, 0, 50, 20));
}

TEST_F(Animations, FadeValueAndEaseOfTheVisibleAnime) {
  Delegate d;
  Moved w;
  ZuVisibleAnime anime(800, &d);
  anime.AnimateBounds(&w, ZuRect().SetXYWH(0, 0, 100, 100));
  Run(400);
  EXPECT_DOUBLE_EQ(anime.progress(), 0.5);
  EXPECT_DOUBLE_EQ(anime.GetFadeValue(), 0.95 * 0.75);
  EXPECT_DOUBLE_EQ(anime.GetValue(), 0.75);
  // EaseOutQuart of 0.5 is 0.9375: 93 of 100 pixels, truncated.
  EXPECT_EQ(w.GetWidth(), 93);
}

TEST_F(Animations, WidgetAnimeInterruptedPutsTheOldWidgetsAtTheirTargets) {
  Delegate d;
  Moved a, b, c;
  a.SetBoundsRect(ZuRect().SetXYWH(0, 0, 10, 10));
  b.SetBoundsRect(ZuRect().SetXYWH(100, 0, 10, 10));
  ZuWidgetAnime anime(200, &d);
  anime.AnimateBounds(&a, ZuRect().SetXYWH(50, 0, 10, 10), &b, ZuRect().SetXYWH(150, 0, 10, 10));
  Run(40);
  EXPECT_GT(a.GetX(), 0);
  EXPECT_LT(a.GetX(), 50);
  anime.AnimateBounds(&c, ZuRect().SetXYWH(5, 5, 5, 5), nullptr, ZuRect());
  EXPECT_EQ(d.ended, 1);  // the interrupted run reported its end
  EXPECT_EQ(a.GetBounds(), ZuRect().SetXYWH(50, 0, 10, 10));
  EXPECT_EQ(b.GetBounds(), ZuRect().SetXYWH(150, 0, 10, 10));
  Run(220);
  EXPECT_EQ(c.GetBounds(), ZuRect().SetXYWH(5, 5, 5, 5));
  EXPECT_EQ(c.positions, 1);
  EXPECT_EQ(anime.first_widget(), nullptr);
}

TEST_F(Animations, WidgetAnimeSkipsAWidgetDestroyedWhileItMoves) {
  Delegate d;
  auto* a = new Moved();
  ZuWidgetAnime anime(200, &d);
  anime.AnimateBounds(a, ZuRect().SetXYWH(50, 0, 10, 10), nullptr, ZuRect());
  Run(40);
  delete a;
  Run(200);  // steps and the end find the widget gone
  EXPECT_FALSE(anime.IsRunning());
  EXPECT_EQ(d.ended, 1);
}

TEST_F(Animations, AbstractAnimeEndsTwiceAndFallsBackToItsStart) {
  Delegate d;
  Zu_AbstractAnime anime(400, &d);
  anime.AnimateValue(10, 20);
  Run(200);
  EXPECT_DOUBLE_EQ(anime.GetValue(), 15.0);  // EaseInOut of 0.5 is 0.5
  Run(220);
  EXPECT_EQ(d.ended, 2);
  ASSERT_EQ(d.values_at_end.size(), 2u);
  EXPECT_GT(d.values_at_end[0], 19.0);  // the first report still sees the last step's progress
  EXPECT_DOUBLE_EQ(d.values_at_end[1], 10.0);
  EXPECT_DOUBLE_EQ(anime.GetValue(), 10.0);
  EXPECT_DOUBLE_EQ(anime.GetEndValue(), 20.0);
}

TEST_F(Animations, ThrobShowHideAndSnap) {
  ZuThrobAnime throb(300);
  throb.Show();
  EXPECT_TRUE(throb.IsRunning());
  Run(280);  // the last regular step has progress 0.9333: within 0.06 of 1 after EaseOut, so it snaps
  EXPECT_DOUBLE_EQ(throb.GetValue(), 1.0);
  Run(40);
  EXPECT_FALSE(throb.IsRunning());
  EXPECT_DOUBLE_EQ(throb.GetValue(), 1.0);
  throb.Show();  // shown: nothing
  EXPECT_FALSE(throb.IsRunning());
  throb.Hide();
  Run(100);
  EXPECT_GT(throb.GetValue(), 0.0);
  EXPECT_LT(throb.GetValue(), 1.0);
  throb.Show();  // while hiding: starts again from 0
  EXPECT_DOUBLE_EQ(throb.GetValue(), 0.0);
  EXPECT_TRUE(throb.IsShown());

  ZuThrobAnime instant(300);
  instant.SetSlideDuration(0);
  instant.Show();
  EXPECT_DOUBLE_EQ(instant.GetValue(), 1.0);
  EXPECT_FALSE(instant.IsRunning());
  instant.Hide();  // likewise straight to 0
  EXPECT_DOUBLE_EQ(instant.GetValue(), 0.0);
  EXPECT_FALSE(instant.IsRunning());
}

TEST_F(Animations, ThrobWithALateTickStopsShortOfItsEnd) {
  ZuThrobAnime throb(300);
  throb.Show();
  Run(140);
  ZuThrobAnime* t = &throb;
  // No tick between 140 ms and the end: the step at 0.4667 is the last one computed.
  const double last = t->GetValue();
  clock_.AdvanceMillis(200);
  base::test::RunFor(clock_, base::TimeDelta::FromMilliseconds(20));
  EXPECT_FALSE(throb.IsRunning());
  EXPECT_DOUBLE_EQ(throb.GetValue(), last);
  EXPECT_LT(last, 1.0);
}

TEST_F(Animations, ThrobWithAnOvershootingCurvePassesItsEnd) {
  ZuThrobAnimeTypeFunc throb(300, DxEasing::InBack + 1);  // out-back overshoots
  throb.Show();
  double highest = 0;
  for (int i = 0; i < 14; ++i) {
    Run(20);
    highest = std::max(highest, throb.GetValue());
  }
  EXPECT_GT(highest, 1.0);
}

// A parent under a root that counts the repaint requests reaching it.
struct Strip {
  Strip() : parent(new ZuWidget(&root)) { parent->SetBoundsRect(ZuRect(0, 0, 500, 100)); }
  Moved root;
  ZuWidget* parent;
};

TEST_F(Animations, BoundsAnimatorMovesRetargetsAndRepaintsOncePerTick) {
  Strip strip;
  auto* tab = new Moved(strip.parent);
  tab->SetBoundsRect(ZuRect().SetXYWH(0, 0, 80, 30));
  auto* other = new Moved(strip.parent);
  other->SetBoundsRect(ZuRect().SetXYWH(80, 0, 80, 30));
  DxBoundsAnimator animator(strip.parent);
  animator.AnimateViewTo(tab, ZuRect().SetXYWH(200, 0, 80, 30));
  animator.AnimateViewTo(other, ZuRect().SetXYWH(0, 0, 80, 30));
  EXPECT_TRUE(animator.IsAnimating());
  DxSingleBoundsAnime* first = animator.AnimationFor(tab);
  animator.AnimateViewTo(tab, ZuRect().SetXYWH(200, 0, 80, 30));  // same target: the move goes on
  EXPECT_EQ(animator.AnimationFor(tab), first);
  Run(100);
  const ZuRect mid = tab->GetBounds();
  EXPECT_GT(mid.left, 0);
  EXPECT_LT(mid.left, 200);
  EXPECT_EQ(strip.root.repaints, 5);  // one repaint per tick for both moving tabs
  // A new target replaces the move: it starts where the tab is now and runs the full 300 ms.
  animator.AnimateViewTo(tab, ZuRect().SetXYWH(400, 0, 80, 30));
  EXPECT_NE(animator.AnimationFor(tab), first);
  Run(280);
  EXPECT_TRUE(animator.IsAnimating(tab));
  EXPECT_FALSE(animator.IsAnimating(other));
  EXPECT_EQ(other->GetBounds(), ZuRect().SetXYWH(0, 0, 80, 30));
  EXPECT_GT(tab->GetX(), mid.left);
  Run(40);
  EXPECT_FALSE(animator.IsAnimating());
  EXPECT_EQ(tab->GetBounds(), ZuRect().SetXYWH(400, 0, 80, 30));
}

TEST_F(Animations, BoundsAnimatorStillMovesAndZeroSizes) {
  Strip strip;
  auto* tab = new Moved(strip.parent);
  tab->SetBoundsRect(ZuRect().SetXYWH(10, 0, 80, 30));
  DxBoundsAnimator animator(strip.parent);
  animator.AnimateViewTo(tab, tab->GetBounds());  // no change: runs its time, repaints nothing
  Run(200);
  EXPECT_TRUE(animator.IsAnimating());
  Run(120);
  EXPECT_FALSE(animator.IsAnimating());
  EXPECT_EQ(strip.root.repaints, 0);
  auto* empty = new Moved(strip.parent);
  animator.AnimateViewTo(empty, ZuRect(5, 5, 5, 5));  // zero size within zero size
  Run(320);
  EXPECT_EQ(strip.root.repaints, 0);
  EXPECT_TRUE(animator.repaint_rect().IsEmpty());
}

TEST_F(Animations, AnimatorsShareTheContainerAndLeaveIt) {
  Strip sa, sb;
  auto* ta = new Moved(sa.parent);
  auto* tb = new Moved(sb.parent);
  ta->SetBoundsRect(ZuRect().SetXYWH(0, 0, 10, 10));
  tb->SetBoundsRect(ZuRect().SetXYWH(0, 0, 10, 10));
  DxBoundsAnimator a(sa.parent);
  auto b = std::make_unique<DxBoundsAnimator>(sb.parent);
  a.AnimateViewTo(ta, ZuRect().SetXYWH(100, 0, 10, 10));
  b->AnimateViewTo(tb, ZuRect().SetXYWH(100, 0, 10, 10));
  Run(60);
  EXPECT_GT(sa.root.repaints, 0);  // the earlier animator is still told about ticks
  EXPECT_GT(sb.root.repaints, 0);
  Zu_AnimationContainerObserver* gone = b.get();
  EXPECT_TRUE(GetAnimationContainer()->HasObserver(gone));
  b.reset();  // destroyed mid-move: its move is dropped and it leaves the container
  EXPECT_FALSE(GetAnimationContainer()->HasObserver(gone));
  const int before = sb.root.repaints;
  const ZuRect where = tb->GetBounds();
  Run(300);
  EXPECT_EQ(sb.root.repaints, before);
  EXPECT_EQ(tb->GetBounds(), where);
  EXPECT_EQ(ta->GetBounds(), ZuRect().SetXYWH(100, 0, 10, 10));
  EXPECT_FALSE(a.IsAnimating());
}

}  // namespace
