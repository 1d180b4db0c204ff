// Message loops, threads and timers, driven by the test clock.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/logging.h"
#include "base/message_loop.h"
#include "base/ref_counted.h"
#include "base/thread.h"
#include "base/timer.h"
#include "base/waitable_event.h"
#include "test_support/test_util.h"
#include "win32.h"

namespace {

using base::TimeDelta;

// Drives message loops, threads and timers through their public calls and checks what ran, in what
// order and at which moment of a hand-moved clock. The loop tests run on the test's own thread,
// once with a default loop and once with a UI one: they post closures that write into locals, then
// turn the loop with RunUntilIdle, RunFor or Run. A test clock is built before the loop or thread
// that uses it, so it outlives them. Results made on another thread are read after an event or a
// join. This counted class shows how long tasks hold their receiver.
class Counter : public base::RefCountedThreadSafe<Counter> {
 public:
  // The tally goes up here and down in the destructor, so it equals the number of live objects. It
  // is held by raw pointer and must outlive them.
  explicit Counter(std::atomic<int>* alive) : alive_(alive) { ++*alive_; }
  void Add(int v) { values.push_back(v); }
  std::vector<int> values;

 private:
  // The release in the base class has to reach the private destructor; nobody else can delete a
  // Counter past its count.
  friend class base::RefCountedThreadSafe<Counter>;
  ~Counter() { --*alive_; }
  std::atomic<int>* alive_;
};

class Loops : public ::testing::TestWithParam<base::MessageLoop::Type> {};

TEST_P(Loops, TasksRunInPostingOrderIncludingOnesPostedByTasks) {
  base::MessageLoop loop(GetParam());
  std::vector<int> order;
  loop.PostTask(FROM_HERE, base::Closure([&] {
                  order.push_back(1);
                  // Posted while 2 and 3 are already queued, so 4 comes last. A loop that ran
                  // nested posts at once would give 1, 4, 2, 3.
                  base::MessageLoop::current()->PostTask(FROM_HERE, base::Closure([&] { order.push_back(4); }));
                }));
  loop.PostTask(FROM_HERE, base::Closure([&] { order.push_back(2); }));
  loop.PostTask(FROM_HERE, base::Closure([&] { order.push_back(3); }));
  base::test::RunUntilIdle();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST_P(Loops, DelayedTasksRunWhenDueOnTheTestClock) {
  base::TestClock clock;
  base::MessageLoop loop(GetParam());
  std::vector<int> order;
  // The longest delay is posted first, so posting order and due order differ: running in posting
  // order would put 30 ahead of 10.
  loop.PostDelayedTask(FROM_HERE, base::Closure([&] { order.push_back(30); }), TimeDelta::FromMilliseconds(30));
  loop.PostDelayedTask(FROM_HERE, base::Closure([&] { order.push_back(10); }), int64_t{10});
  // Due at the same moment as the task before it; the tie is broken by posting order.
  loop.PostDelayedTask(FROM_HERE, base::Closure([&] { order.push_back(11); }), int64_t{10});
  loop.PostTask(FROM_HERE, base::Closure([&] { order.push_back(0); }));
  base::test::RunUntilIdle();
  EXPECT_EQ(order, std::vector<int>{0});
  // One millisecond short of the first due time, so nothing new may run. The next step lands
  // exactly on 10, which shows that a task is due at its time and not just after it.
  base::test::RunFor(clock, TimeDelta::FromMilliseconds(9));
  EXPECT_EQ(order, std::vector<int>{0});
  base::test::RunFor(clock, TimeDelta::FromMilliseconds(1));
  EXPECT_EQ(order, (std::vector<int>{0, 10, 11}));
  base::test::RunFor(clock, TimeDelta::FromMilliseconds(100));
  EXPECT_EQ(order, (std::vector<int>{0, 10, 11, 30}));
  // A delay too long to add to the clock is capped, not overflowed.
  loop.PostDelayedTask(FROM_HERE, base::Closure([&] { order.push_back(-1); }), TimeDelta::Max());
  // A whole day passes and the list still has four entries. Had the huge delay wrapped round to a
  // past time, -1 would have run.
  base::test::RunFor(clock, TimeDelta::FromSeconds(86400));
  EXPECT_EQ(order.size(), 4u);
}

TEST_P(Loops, RepeatingAndOneShotTimers) {
  base::TestClock clock;
  base::MessageLoop loop(GetParam());
  int ticks = 0, shots = 0;
  // Declared after the loop, so both timers are destroyed while it still exists.
  base::RepeatingTimer repeating;
  base::OneShotTimer once;
  repeating.Start(FROM_HERE, TimeDelta::FromMilliseconds(20), base::Closure([&] {
                    if (++ticks == 5) repeating.Stop();
                  }));
  once.Start(FROM_HERE, TimeDelta::FromMilliseconds(50), base::Closure([&] { ++shots; }));
  EXPECT_TRUE(repeating.IsRunning());
  // At 59 ms the repeating timer has fired at 20 and 40 (60 is still to come) and the single shot
  // at 50.
  base::test::RunFor(clock, TimeDelta::FromMilliseconds(59));
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(shots, 1);
  EXPECT_FALSE(once.IsRunning());
  // The clock now stands at 1059 ms; a timer that ignored the stop would have reached 52 ticks.
  base::test::RunFor(clock, TimeDelta::FromMilliseconds(1000));
  EXPECT_EQ(ticks, 5);  // stopped from inside its own task
  EXPECT_EQ(shots, 1);
  EXPECT_FALSE(repeating.IsRunning());

  {
    base::OneShotTimer gone;
    // Due 10 ms on, but the timer is gone before the clock moves. A second shot would mean the
    // pending task outlived its timer.
    gone.Start(FROM_HERE, TimeDelta::FromMilliseconds(10), base::Closure([&] { ++shots; }));
  }  // destroying a timer cancels it
  base::test::RunFor(clock, TimeDelta::FromMilliseconds(100));
  EXPECT_EQ(shots, 1);
}

TEST_P(Loops, QuitEndsRunAndBoundReceiversLiveAsLongAsTheirTask) {
  // Outside the block, so it can still be read once the loop and its queue are gone.
  std::atomic<int> alive{0};
  {
    base::MessageLoop loop(GetParam());
    scoped_refptr<Counter> c(new Counter(&alive));
    // Both ways of binding get a bare pointer, yet each has to take its own reference, because the
    // test drops its own before anything runs.
    loop.PostTask(FROM_HERE, base::Bind(&Counter::Add, c.get(), 1));
    loop.PostTask(FROM_HERE, base::NewRunnableMethod(c.get(), &Counter::Add, 2));
    // Queued behind both calls, so they are done before Run returns.
    loop.PostTask(FROM_HERE, loop.QuitClosure());
    Counter* raw = c.get();
    c = nullptr;  // the posted tasks keep it
    EXPECT_EQ(alive, 1);
    loop.Run();
    // Checked while the loop still exists, so it is the finished tasks that let go of the object,
    // not the loop's destruction.
    EXPECT_EQ(alive, 0);  // released with the tasks that ran

    scoped_refptr<Counter> d(new Counter(&alive));
    // The loop is not run again, so this task is still waiting when the block ends and the loop is
    // destroyed.
    loop.PostDelayedTask(FROM_HERE, base::Bind(&Counter::Add, d.get(), 3), int64_t{100000});
    d = nullptr;
    EXPECT_EQ(alive, 1);
    (void)raw;
  }
  EXPECT_EQ(alive, 0);  // a task dropped unrun releases its receiver too
}

TEST_P(Loops, ATaskThatThrowsIsLoggedAndTheLoopGoesOn) {
  base::MessageLoop loop(GetParam());
  // Installed just for the run and taken out before the check, so later messages do not go to it.
  logging::SetLogMessageHandler([](int, const char*, int, size_t, const std::string&) { return true; });
  int after = 0;
  // The exception has to be caught inside the loop; if it escaped, RunUntilIdle would throw and
  // the task queued behind it would not run.
  loop.PostTask(FROM_HERE, base::Closure([] { throw std::runtime_error("a failing task"); }));
  loop.PostTask(FROM_HERE, base::Closure([&] { ++after; }));
  base::test::RunUntilIdle();
  logging::SetLogMessageHandler(nullptr);
  EXPECT_EQ(after, 1);
}

// The lambda gives each instance a readable suffix in place of an index; gtest wants these names
// unique and free of punctuation.
INSTANTIATE_TEST_SUITE_P(Types, Loops,
                         ::testing::Values(base::MessageLoop::TYPE_DEFAULT, base::MessageLoop::TYPE_UI),
                         [](const auto& info) { return info.param == base::MessageLoop::TYPE_UI ? "UI" : "DEFAULT"; });

TEST(UiLoop, TaskPostedDuringNestedGetMessageLoopRunsInsideIt) {
  base::MessageLoopForUI loop;
  std::vector<std::string> trace;
  loop.PostTask(FROM_HERE, base::Closure([&] {
                  trace.push_back("outer task");
                  // A modal loop, as a message box runs it.
                  base::MessageLoop::current()->PostTask(FROM_HERE, base::Closure([&] {
                                                           trace.push_back("task in nested loop");
                                                           // Ends the nested loop alone: its GetMessageW takes
                                                           // the quit message and returns 0.
                                                           PostQuitMessage(0);
                                                         }));
                  MSG msg;
                  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
                  trace.push_back("nested loop ended");
                  // The nested loop used up the quit message, so the outer Run needs a request of
                  // its own.
                  base::MessageLoop::current()->Quit();
                }));
  loop.Run();
  EXPECT_EQ(trace, (std::vector<std::string>{"outer task", "task in nested loop", "nested loop ended"}));
  EXPECT_NE(loop.message_window(), nullptr);
  EXPECT_EQ(base::MessageLoopForUI::current(), &loop);
}

TEST(UiLoop, TimersFireInsideNestedLoopsToo) {
  base::TestClock clock;
  base::MessageLoopForUI loop;
  // A plain int will do: the timer's task runs on this thread, and the mover touches just the
  // clock and the stop flag.
  int ticks = 0;
  base::RepeatingTimer timer;
  timer.Start(FROM_HERE, TimeDelta::FromMilliseconds(20), base::Closure([&] {
                if (++ticks == 3) {
                  // Stopped before the loop is told to quit, so that the mover's further advances
                  // cannot add a fourth tick.
                  timer.Stop();
                  PostQuitMessage(0);
                }
              }));
  // A nested loop that waits: the clock is moved from another thread.
  std::atomic<bool> stop{false};
  // Each turn moves the clock by one timer period, then sleeps briefly. An advance made while this
  // thread is blocked in GetMessageW has to wake it, or the test hangs.
  std::thread mover([&] {
    while (!stop) {
      clock.AdvanceMillis(20);
      base::PlatformThread::Sleep(TimeDelta::FromMilliseconds(1));
    }
  });
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  stop = true;
  // The mover refers to the clock and the flag on this stack, so it must have ended before they
  // go; destroying a thread that is not joined would also end the process.
  mover.join();
  EXPECT_EQ(ticks, 3);
}

TEST(UiLoop, WorkerThreadsPostToTheUiThreadAndEndItsLoop) {
  base::MessageLoopForUI loop;
  auto ui = loop.task_runner();
  const base::PlatformThreadId ui_id = base::PlatformThread::CurrentId();
  std::vector<int> order;
  bool all_on_ui = true;
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i)
      ui->PostTask(FROM_HERE, base::Closure([&, i] {
                     // The index is captured by value because the worker's loop variable moves on
                     // before the task runs. The vector needs no lock, as the UI thread alone
                     // writes to it.
                     order.push_back(i);
                     all_on_ui = all_on_ui && base::PlatformThread::CurrentId() == ui_id;
                   }));
    EXPECT_FALSE(ui->BelongsToCurrentThread());
    base::MessageLoop* target = &loop;
    target->Quit();  // from another thread: queued behind the posts
  });
  // The worker may post before or after Run begins. The quit request waits in the queue behind the
  // 100 tasks, so it is neither lost nor early.
  loop.Run();
  worker.join();
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  EXPECT_TRUE(all_on_ui);
  EXPECT_TRUE(ui->BelongsToCurrentThread());
}

TEST(Thread, NamedThreadsRunTheirTasksInOrderAndDelayedOnesOnTheTestClock) {
  base::TestClock clock;
  base::Thread basic("BASIC");
  ASSERT_TRUE(basic.Start());
  ASSERT_NE(basic.message_loop(), nullptr);
  EXPECT_EQ(basic.thread_name(), "BASIC");

  std::vector<int> order;
  std::string name;
  // Neither manual-reset nor signalled at first: a Wait that returns uses the signal up.
  base::WaitableEvent done(false, false);
  for (int i = 0; i < 50; ++i) basic.message_loop()->PostTask(FROM_HERE, base::Closure([&order, i] { order.push_back(i); }));
  basic.message_loop()->PostTask(FROM_HERE, base::Closure([&] {
                                   name = base::PlatformThread::GetName();
                                   done.Signal();
                                 }));
  // Tasks run in order, so once this last one has signalled, all 50 numbers and the name are
  // written and may be read here.
  done.Wait();
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(name, "BASIC");

  // A task that re-posts itself every 60000 ms, like a clock update.
  std::atomic<int> runs{0};
  base::WaitableEvent ran(false, false);
  // A std::function, because the task has to name itself to post itself again.
  std::function<void()> tick = [&] {
    ++runs;
    // Posted before the signal: when the test wakes, the next run is already scheduled against the
    // present clock. In the other order the clock could move first and push the due time back.
    base::MessageLoop::current()->PostDelayedTask(FROM_HERE, base::Closure(tick), int64_t{60000});
    ran.Signal();
  };
  basic.message_loop()->PostTask(FROM_HERE, base::Closure(tick));
  ran.Wait();
  EXPECT_EQ(runs, 1);
  // One millisecond short of the due time; the brief wait gives a run that came too early time to
  // show itself.
  clock.AdvanceMillis(59999);
  EXPECT_FALSE(ran.TimedWait(TimeDelta::FromMilliseconds(20)));
  clock.AdvanceMillis(1);  // the waiting thread is woken by the clock
  ran.Wait();
  EXPECT_EQ(runs, 2);
  // The next delay counts from the second run, at 60000, so the third is due at 120000.
  clock.AdvanceMillis(60000);
  ran.Wait();
  EXPECT_EQ(runs, 3);

  // Taken before Stop, since message_loop() is null afterwards. The runner stays usable and
  // answers false to a post.
  auto runner = basic.task_runner();
  basic.Stop();
  EXPECT_EQ(basic.message_loop(), nullptr);
  bool ran_after_stop = false;
  EXPECT_FALSE(runner->PostTask(FROM_HERE, base::Closure([&] { ran_after_stop = true; })));
  EXPECT_FALSE(ran_after_stop);
}

// Threads started in two steps run their loops once waited for, and one stopped before it was
// waited for still ends (its loop is made before it is asked to end).
TEST(Thread, ThreadsStartedTogetherRunTheirLoopsAndStopBeforeBeingWaitedFor) {
  // Held by pointer, so the threads stay where they are when the vector grows.
  std::vector<std::unique_ptr<base::Thread>> threads;
  for (const char* name : {"ONE", "TWO", "THREE"}) {
    threads.push_back(std::make_unique<base::Thread>(name));
    ASSERT_TRUE(threads.back()->StartWithoutWaiting(base::Thread::Options(base::MessageLoop::TYPE_IO, 0)));
    EXPECT_FALSE(threads.back()->StartWithoutWaiting(base::Thread::Options()));  // started once
  }
  std::atomic<int> ran{0};
  // Manual-reset; whichever task brings the count to 3 signals it.
  base::WaitableEvent all(true, false);
  for (auto& t : threads) {
    t->WaitUntilStarted();
    t->WaitUntilStarted();  // a second wait returns at once
    ASSERT_NE(t->message_loop(), nullptr);
    t->message_loop()->PostTask(FROM_HERE, base::Closure([&] {
                                  if (++ran == 3) all.Signal();
                                }));
  }
  all.Wait();
  EXPECT_EQ(ran, 3);
  // How far the new thread has got when Stop is called is a race, so several rounds give different
  // timings a chance.
  for (int i = 0; i < 20; ++i) {
    base::Thread quick("QUICK");
    ASSERT_TRUE(quick.StartWithoutWaiting(base::Thread::Options()));
    quick.Stop();
    EXPECT_EQ(quick.message_loop(), nullptr);
  }
}

TEST(Thread, UiTypeThreadsAnswerSentMessagesThroughTheirLoop) {
  base::Thread ui("UI2");
  ASSERT_TRUE(ui.StartWithOptions(base::Thread::Options(base::MessageLoop::TYPE_UI, 0)));
  HWND hidden = ui.message_loop()->message_window();
  ASSERT_TRUE(IsWindow(hidden));
  WCHAR name[64];
  EXPECT_GT(GetClassNameW(hidden, name, 64), 0);
  // The loop's window answers plain messages through the default procedure while the loop runs.
  EXPECT_TRUE(SetWindowTextW(hidden, u"x"));
  // The window belongs to the other thread, so the text gets there and back only if that thread's
  // loop handles the sent messages.
  EXPECT_EQ(GetWindowTextLengthW(hidden), 1);
  ui.Stop();
  EXPECT_FALSE(IsWindow(hidden));
}

}  // namespace
