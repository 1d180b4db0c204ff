/*
 * Drives animations with a test clock and checks when their container ticks them, what each step
 * sees and when delegates hear of progress and the end. Animations register with a container on
 * Start and leave it on Stop; the container runs one timer for all of them and keeps the last tick
 * time, from which new animations count. Most tests use the shared container, so they must leave
 * it without running animations or observers. The remaining tests check easing values, frame
 * intervals, the clock source and the event dispatcher, whose timers run in real time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "base/clock.h"
#include "base/message_loop.h"
#include "base/waitable_event.h"
#include "gui/draw/zu_animation.h"
#include "test_support/test_util.h"

namespace {

using base::TimeDelta;

// Counts delegate calls and can delete an animation from inside its own end callback. That
// animation must come from new, and the test may not use its pointer afterwards.
struct Recorder : ZuGuiAnimationDelegate {
  int ended = 0, progressed = 0;
  ZuGuiAnimation* delete_on_end = nullptr;
  void AnimationEnded(ZuGuiAnimation* a) override {
    ++ended;
    if (a == delete_on_end) delete a;
  }
  void AnimationProgressed(ZuGuiAnimation*) override { ++progressed; }
};

// Records the elapsed time each step sees; may stop another animation from its step.
class Probe : public ZuGuiAnimation {
 public:
  // Joins the shared container at once, so all probes in a test are driven by the same 20 ms
  // timer.
  explicit Probe(double duration) : ZuGuiAnimation(duration, 20) { SetContainer(GetAnimationContainer()); }
  void Step(double now) override {
    elapsed.push_back(now - GetStartTime());
    // Stopping another animation here changes the container's elements while it is still going
    // through them.
    if (stop_other) stop_other->Stop();
  }
  double GetValue() override { return 0; }
  std::vector<double> elapsed;
  ZuGuiAnimation* stop_other = nullptr;
};

class AnimationTest : public ::testing::Test {
 protected:
  void Run(int ms) { base::test::RunFor(clock_, TimeDelta::FromMilliseconds(ms)); }
  // Declared before the loop, so it is built first and outlives it.
  base::TestClock clock_;
  base::MessageLoop loop_;
};

TEST_F(AnimationTest, StartTwiceAndStopIdleDoNothing) {
  Recorder r;
  Probe a(300);
  a.SetDelegate(&r);
  // Stopping an animation that never started must not report an end.
  a.Stop();
  EXPECT_EQ(r.ended, 0);
  a.Start();
  a.Start();
  EXPECT_TRUE(a.IsRunning());
  // The second Start adds no second entry; otherwise one Stop could leave the probe registered.
  EXPECT_EQ(GetAnimationContainer()->ElementCount(), 1u);
  a.Stop();
  a.Stop();
  EXPECT_EQ(r.ended, 1);
  EXPECT_FALSE(a.IsRunning());
}

TEST_F(AnimationTest, TimerRunsExactlyWhileAnimationsRun) {
  Zu_AnimationContainer* c = GetAnimationContainer();
  Probe a(300);
  EXPECT_FALSE(c->IsTimerRunning());
  a.Start();
  EXPECT_TRUE(c->IsTimerRunning());
  EXPECT_EQ(c->GetLastTickTime(), AnimationClockNow());
  Run(60);
  // 60 ms at one tick every 20 ms gives three steps.
  EXPECT_EQ(a.elapsed, (std::vector<double>{20, 40, 60}));
  a.Stop();
  EXPECT_FALSE(c->IsTimerRunning());
  // With no animation left the minimum goes back to -1, so the next one to start sets it afresh.
  EXPECT_EQ(c->GetMinInterval(), -1);
  Run(30);
  a.Start();  // the last tick time becomes now
  EXPECT_TRUE(c->IsTimerRunning());
  EXPECT_EQ(c->GetLastTickTime(), AnimationClockNow());
  EXPECT_EQ(a.GetStartTime(), AnimationClockNow());
}

TEST_F(AnimationTest, LateStarterCountsFromThePreviousTick) {
  Probe first(300), late(300);
  first.Start();
  Run(20);  // one tick
  double tick = GetAnimationContainer()->GetLastTickTime();
  Run(15);
  // The tick came at 20 and this start is at 35, but the start time is set to 20. The next tick at
  // 40 therefore shows 20 ms elapsed, not 5.
  late.Start();  // same duration: no timer restart
  EXPECT_EQ(late.GetStartTime(), tick);
  Run(5);  // the next tick
  ASSERT_EQ(late.elapsed.size(), 1u);
  EXPECT_EQ(late.elapsed[0], 20);
}

TEST_F(AnimationTest, ShorterAnimationRestartsThePeriod) {
  Probe slow(300), fast(100);
  slow.Start();
  Run(15);
  fast.Start();  // strictly smaller duration: the next tick is 20 ms from now
  // This minimum is the shortest duration among the running animations, not the 20 ms tick period.
  EXPECT_EQ(GetAnimationContainer()->GetMinInterval(), 100);
  Run(19);
  // The clock is at 34 here. The tick due at 20 was lost when the start at 15 restarted the timer,
  // and the new one comes at 35.
  EXPECT_TRUE(slow.elapsed.empty());
  Run(1);
  EXPECT_EQ(slow.elapsed.size(), 1u);
  EXPECT_EQ(fast.elapsed, (std::vector<double>{35}));  // counted from the start (no tick had come)
}

TEST_F(AnimationTest, StepThatStopsALaterElementSkipsIt) {
  auto a = std::make_unique<Probe>(300);
  auto b = std::make_unique<Probe>(300);
  // Roles are given by address, because the test expects the container to step its elements in
  // that order and heap addresses can come out either way.
  Probe* earlier = a.get() < b.get() ? a.get() : b.get();
  Probe* later = a.get() < b.get() ? b.get() : a.get();
  earlier->stop_other = later;
  earlier->Start();
  later->Start();
  Run(20);
  EXPECT_EQ(earlier->elapsed.size(), 1u);
  // The later probe was in the container when the tick began, but was stopped before its turn and
  // must not be stepped.
  EXPECT_TRUE(later->elapsed.empty());
  EXPECT_FALSE(later->IsRunning());
  earlier->stop_other = nullptr;
}

TEST_F(AnimationTest, RepeatingAnimationTicksUntilStopped) {
  Recorder r;
  ZuRepeatingAnimation rep(5000, &r);
  rep.Start();
  Run(200);
  EXPECT_EQ(r.progressed, 10);
  EXPECT_EQ(rep.GetValue(), 0);
  Run(6000);  // never ends by itself
  // 6000 ms add 300 ticks to the first 10. The run passes the 5000 ms duration, and still no end
  // is reported.
  EXPECT_EQ(r.progressed, 310);
  EXPECT_EQ(r.ended, 0);
  rep.Stop();
  Run(100);
  EXPECT_EQ(r.progressed, 310);
  EXPECT_EQ(r.ended, 1);
}

TEST_F(AnimationTest, DelegateMayDeleteTheAnimationWhenItEnds) {
  Recorder r;
  auto* rep = new ZuRepeatingAnimation(5000, &r);
  r.delete_on_end = rep;
  rep->Start();
  Run(20);
  rep->Stop();  // deleted inside AnimationEnded
  EXPECT_EQ(r.ended, 1);
  // Checked through the container, as rep now dangles. Stop has to take the animation out of the
  // container and must not touch it once the delegate has deleted it.
  EXPECT_EQ(GetAnimationContainer()->ElementCount(), 0u);
  EXPECT_FALSE(GetAnimationContainer()->IsTimerRunning());
}

struct Observer : Zu_AnimationContainerObserver {
  int ticks = 0;
  void AnimationContainerProgressed(Zu_AnimationContainer*) override { ++ticks; }
};

TEST_F(AnimationTest, ObserverHearsEveryTickAndOwnContainersWork) {
  Observer o;
  GetAnimationContainer()->SetObserver(&o);
  Probe a(100);
  a.Start();
  Run(40);
  EXPECT_EQ(o.ticks, 2);
  a.Stop();
  // The observer lives on the stack while the container is shared, so it has to be taken out
  // before the test returns.
  GetAnimationContainer()->RemoveObserver(&o);
  // Moving a running animation to a container of its own keeps it running there.
  Probe b(100);
  b.Start();
  // A null container stands for a new private one. The shared container loses its element, and the
  // tick below comes from the new one's timer.
  b.SetContainer(nullptr);
  EXPECT_NE(b.container(), GetAnimationContainer());
  EXPECT_EQ(GetAnimationContainer()->ElementCount(), 0u);
  Run(20);
  EXPECT_EQ(b.elapsed.size(), 1u);
}

// The expected values follow simple powers: EaseIn at 0.5 is 0.5 squared, EaseOut is 1 - 0.5^2 =
// 0.75, and the quart and quint forms use the 4th and 5th power. EaseInOut at 0.25 is 2 * 0.25^2 =
// 0.125. The bare types 9 and -1 return t unchanged.
TEST(Tween, ValuesTable) {
  struct Case { int type; double t, v; };
  const Case cases[] = {
      {ZuTween::EaseInOut, 0.25, 0.125}, {ZuTween::EaseInOut, 0.75, 0.875}, {ZuTween::FastInOut, 0, 0},
      {ZuTween::FastInOut, 1, 1},        {ZuTween::EaseOutSnap, 1, 0.95},   {9, 0.3, 0.3},
      {ZuTween::Linear, 0.4, 0.4},       {ZuTween::EaseOut, 0.5, 0.75},     {ZuTween::EaseOutQuart, 0.5, 0.9375},
      {ZuTween::EaseOutQuint, 0.5, 0.96875}, {ZuTween::EaseIn, 0.5, 0.25},  {ZuTween::Zero, 0.7, 0},
      {-1, 0.6, 0.6}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(CalculateTweenValue(c.type, c.t), c.v) << c.type;
}

// Intervals are in microseconds: 1000000 / 50 = 20000. A rate of 200 would give 5000 but is held
// at 10000, and 0 gives a full second instead of a division by zero.
TEST(Tween, FrameRateIntervals) {
  EXPECT_EQ(IntervalFromFrameRate(50), 20000);
  EXPECT_EQ(IntervalFromFrameRate(200), 10000);
  EXPECT_EQ(IntervalFromFrameRate(0), 1000000);
}

TEST(AnimationClock, ReplaceableSource) {
  auto fixed = []() -> int64_t { return 1234567890123LL; };
  AnimationClockSource old = SetAnimationClockSource(fixed);
  EXPECT_EQ(AnimationClockNow(), 1234567890123.0);  // 64-bit milliseconds, no 32-bit wrap
  // The source is shared by the process, so a frozen clock left in place would stop time for later
  // tests.
  SetAnimationClockSource(old);
}

struct Ticker : ZuTimerObject {
  // Atomic because ticks arrive on the dispatcher's thread while the test thread reads the count.
  std::atomic<int> ticks{0};
  base::WaitableEvent got{true, false};
  void OnTimer(int id) override {
    if (id == timer_id()) {
      ++ticks;
      got.Signal();
    }
  }
};

TEST(EventDispatcher, TimersTickOnTheirThreadUntilRemoved) {
  ZuEventDispatcher* d = GetEventDispatcher();
  EXPECT_EQ(d->AddTimer(-1, nullptr), -1);
  Ticker bad;
  EXPECT_EQ(d->AddTimer(-5, &bad), -1);
  EXPECT_EQ(d->AddTimer(10, nullptr), -1);
  // Start reports failure as 0, unlike AddTimer with its -1; 0 is also what timer_id() holds when
  // no timer runs.
  EXPECT_EQ(bad.Start(-1), 0);
  Ticker t;
  int id = t.Start(2);
  EXPECT_GT(id, 0);
  EXPECT_EQ(t.timer_id(), id);
  EXPECT_EQ(d->TimerCount(), 1u);
  // The wait ends at the first tick, normally after a few milliseconds; the limit only keeps a
  // broken timer from hanging the run.
  EXPECT_TRUE(t.got.TimedWait(TimeDelta::FromSeconds(10)));
  t.StopTimer();
  EXPECT_EQ(t.timer_id(), 0);
  EXPECT_EQ(d->TimerCount(), 0u);
  // Taken after StopTimer has returned, so any later increase would mean a tick ran after removal.
  int after = t.ticks.load();
  d->RemoveTimer(id);  // already gone: nothing happens
  d->RemoveTimer(0);
  EXPECT_EQ(t.ticks.load(), after);  // nothing runs after removal
}

}  // namespace
