// The per-thread message queue: posting, retrieval order, filters, WM_QUIT, timers on the test clock,
// and SendMessageW across threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/platform_thread.h"
#include "base/waitable_event.h"
#include "test_support/test_clock.h"
#include "win32.h"

namespace {

// Exercises the calling thread's message queue through message-only windows whose procedure
// records messages or answers sends. Tests post messages, set timers or send, then take messages
// out and compare their order, ids and parameters. Tests run on one thread and so share its queue,
// which is why the fixture empties it after each test. Where a second thread is needed, it posts
// to the fixture's window or runs a window and loop of its own, and the test joins it before
// returning.
constexpr UINT kAsk = WM_USER + 10;
constexpr UINT kAskBack = WM_USER + 11;

struct Recorder {
  std::vector<MSG> seen;
};
// Set from SetUp to the start of TearDown; while it is null, QueueProc swallows the recorded
// messages without storing them.
Recorder* g_rec = nullptr;
HWND g_peer = nullptr;  // the other thread's window, for send-back tests

LRESULT CALLBACK QueueProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    // With lp 1 the answer needs a nested send: for wp 3 the peer returns 30 and this returns 31.
    // Otherwise the answer is wp * 2, so 21 gives 42.
    case kAsk:
      // Answers with a value computed on the window's own thread.
      if (lp == 1 && g_peer) return SendMessageW(g_peer, kAskBack, wp, 0) + 1;
      return static_cast<LRESULT>(wp * 2);
    case kAskBack:
      return static_cast<LRESULT>(wp * 10);
    case WM_TIMER:
    case WM_USER:
    case WM_USER + 1:
    case WM_USER + 2:
      if (g_rec) {
        MSG m{};
        m.hwnd = hwnd;
        m.message = msg;
        m.wParam = wp;
        m.lParam = lp;
        g_rec->seen.push_back(m);
      }
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

class Queue : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = QueueProc;
    wc.lpszClassName = u"QueueMessageTest";
    RegisterClassExW(&wc);
  }
  void SetUp() override {
    g_rec = &rec_;
    hwnd_ = NewWindow();
    ASSERT_TRUE(hwnd_);
  }
  void TearDown() override {
    // Cleared before the window goes, so nothing is recorded into rec_ during teardown.
    g_rec = nullptr;
    DestroyWindow(hwnd_);
    MSG m;
    // Leftovers, a pending quit included, are removed without being dispatched; otherwise the next
    // test would find them in the same queue.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  static HWND NewWindow() {
    // The window belongs to the thread that calls this, so a worker thread can use it to get a
    // window served by its own loop.
    return CreateWindowExW(0, u"QueueMessageTest", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  }
  void Drain() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  Recorder rec_;
  HWND hwnd_ = nullptr;
};

TEST_F(Queue, PostedMessagesComeInOrderAndQuitAfterThem) {
  PostMessageW(hwnd_, WM_USER, 1, 0);
  // Asked for between two posts, yet delivered after all three: the quit waits until no posted
  // message is left.
  PostQuitMessage(7);
  PostMessageW(hwnd_, WM_USER + 1, 2, 0);
  PostThreadMessageW(base::PlatformThread::CurrentId(), WM_USER + 2, 3, 0);
  MSG m;
  std::vector<UINT> order;
  // Kept outside the loop because both 0 (quit) and -1 (error) end it, and the test must tell them
  // apart.
  BOOL r;
  while ((r = GetMessageW(&m, nullptr, 0, 0)) > 0) order.push_back(m.message);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_USER + 1, WM_USER + 2}));
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));  // the quit was taken once
}

TEST_F(Queue, FiltersSelectByWindowAndRange) {
  HWND other = NewWindow();
  PostMessageW(other, WM_USER, 0, 0);
  PostMessageW(hwnd_, WM_USER + 2, 0, 0);
  PostMessageW(hwnd_, WM_USER + 1, 0, 0);
  PostThreadMessageW(base::PlatformThread::CurrentId(), WM_USER + 5, 0, 0);
  MSG m;
  // The range skips the older WM_USER + 2, and PM_NOREMOVE leaves the match queued for the last
  // part of the test.
  ASSERT_TRUE(PeekMessageW(&m, hwnd_, WM_USER + 1, WM_USER + 1, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
  // A range of 0 to 0 means no message filter, so the oldest message for hwnd_ comes out.
  ASSERT_TRUE(PeekMessageW(&m, hwnd_, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
  ASSERT_TRUE(PeekMessageW(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));  // thread messages only
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 5));
  EXPECT_EQ(m.hwnd, nullptr);
  DestroyWindow(other);
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, hwnd_);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));  // the destroyed window's message went
}

TEST_F(Queue, TimersFireOnTheTestClockBehindPostedMessages) {
  base::TestClock clock;
  ASSERT_EQ(SetTimer(hwnd_, 5, 100, nullptr), 5u);
  MSG m;
  clock.AdvanceMillis(99);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  clock.AdvanceMillis(1);
  PostMessageW(hwnd_, WM_USER, 0, 0);
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));  // posted messages go first
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(m.wParam, 5u);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));  // one WM_TIMER per period
  // The timer's periods end at 200 and 300 ms, both within this step to 350, yet one message
  // results.
  clock.AdvanceMillis(250);
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));  // late periods do not pile up
  EXPECT_TRUE(KillTimer(hwnd_, 5));
  EXPECT_FALSE(KillTimer(hwnd_, 5));
  clock.AdvanceMillis(1000);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
}

// OnTimerProc uses this without a null check, so it must be set before a timer message is
// dispatched.
std::vector<UINT_PTR>* g_fired = nullptr;
void CALLBACK OnTimerProc(HWND, UINT, UINT_PTR id, DWORD) { g_fired->push_back(id); }

TEST_F(Queue, TimerProceduresRunThroughDispatchOnly) {
  base::TestClock clock;
  std::vector<UINT_PTR> fired;
  g_fired = &fired;
  UINT_PTR id = SetTimer(nullptr, 0, 20, OnTimerProc);  // a thread timer gets its own id
  ASSERT_NE(id, 0u);
  clock.AdvanceMillis(20);
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  // Taking the message out does not run the procedure; dispatching it does.
  DispatchMessageW(&m);
  EXPECT_EQ(fired, std::vector<UINT_PTR>{id});
  // A forged WM_TIMER with some address as procedure is not called.
  MSG forged = m;
  forged.hwnd = hwnd_;
  forged.lParam = 0x1234;
  DispatchMessageW(&forged);
  EXPECT_EQ(fired.size(), 1u);
  KillTimer(nullptr, id);
  g_fired = nullptr;
}

TEST_F(Queue, SendMessageToAnotherThreadReturnsItsResult) {
  base::WaitableEvent ready(true, false), done(true, false);
  // Written by the worker and read here; the store comes before ready.Signal(), so the handle is
  // set once Wait returns.
  std::atomic<HWND> remote{nullptr};
  std::thread t([&] {
    HWND h = NewWindow();
    remote = h;
    ready.Signal();
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    DestroyWindow(h);
    done.Signal();
  });
  ready.Wait();
  DWORD pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(remote, &pid), base::PlatformThread::CurrentId());
  EXPECT_EQ(SendMessageW(remote, kAsk, 21, 0), 42);

  // The other side sends back to this thread while this one waits: no deadlock.
  g_peer = hwnd_;
  // While this thread waits in SendMessageW it must still run QueueProc for the nested kAskBack: 3
  // * 10 comes back, plus 1 makes 31.
  EXPECT_EQ(SendMessageW(remote, kAsk, 3, 1), 31);
  g_peer = nullptr;

  // Windows of another thread cannot be destroyed from here.
  EXPECT_FALSE(DestroyWindow(remote));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  DWORD tid = GetWindowThreadProcessId(remote, nullptr);
  // The quit ends the worker's loop, and the worker then destroys the window on the thread that
  // owns it.
  EXPECT_TRUE(PostThreadMessageW(tid, WM_QUIT, 0, 0));
  done.Wait();
  t.join();
  EXPECT_FALSE(IsWindow(remote));
  // A live window would answer 2; the dead handle gives 0.
  EXPECT_EQ(SendMessageW(remote, kAsk, 1, 0), 0);
}

TEST_F(Queue, GetMessageWakesForAMessagePostedFromAnotherThread) {
  // The sleep lets the main thread block in GetMessageW first; if the post wins the race, the
  // result is the same.
  std::thread t([h = hwnd_] {
    base::PlatformThread::Sleep(base::TimeDelta::FromMilliseconds(5));
    PostMessageW(h, WM_USER + 1, 9, 0);
  });
  MSG m;
  ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
  EXPECT_EQ(m.wParam, 9u);
  t.join();
}

TEST_F(Queue, NestedGetMessageLoopEndsOnlyItsOwnLevel) {
  // A handler that runs a modal loop: the inner loop gets the quit, the outer goes on.
  std::vector<int> trace;
  PostMessageW(hwnd_, WM_USER, 0, 0);
  MSG m;
  ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), 1);
  trace.push_back(1);
  {
    PostMessageW(hwnd_, WM_USER + 1, 0, 0);
    // The inner loop still handles WM_USER + 1 before it sees this quit, which gives the single 2
    // in the trace.
    PostQuitMessage(3);
    MSG inner;
    while (GetMessageW(&inner, nullptr, 0, 0) > 0) {
      DispatchMessageW(&inner);
      trace.push_back(2);
    }
    EXPECT_EQ(inner.wParam, 3u);
  }
  PostMessageW(hwnd_, WM_USER + 2, 0, 0);
  // The inner loop consumed the quit, so this returns 1 with a normal message instead of 0.
  ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
  trace.push_back(3);
  EXPECT_EQ(trace, (std::vector<int>{1, 2, 3}));
}

}  // namespace
