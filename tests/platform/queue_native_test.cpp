// The hooks the display layer plugs into a thread's queue: a native event source and paint marks.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "base/platform_thread.h"
#include "test_support/test_clock.h"
#include "win/window_table.h"
#include "win32.h"

namespace {

// Stands in for a display connection: events arrive on another thread; Pump turns them into messages.
class FakeSource : public win::internal::NativeEventSource {
 public:
  explicit FakeSource(HWND target) : target_(target) {}
  void Inject(UINT msg) {
    std::lock_guard<std::mutex> lock(mu_);
    events_.push_back(msg);
    cv_.notify_all();
  }
  void Pump() override {
    std::vector<UINT> ev;
    {
      std::lock_guard<std::mutex> lock(mu_);
      ev.swap(events_);
    }
    for (UINT m : ev) PostMessageW(target_, m, 0, 0);
  }
  void Wait(int64_t timeout_us) override {
    std::unique_lock<std::mutex> lock(mu_);
    auto ready = [&] { return woken_ || !events_.empty(); };
    if (timeout_us < 0)
      cv_.wait(lock, ready);
    else
      cv_.wait_for(lock, std::chrono::microseconds(timeout_us), ready);
    woken_ = false;
    ++waits_;
  }
  void Wake() override {
    std::lock_guard<std::mutex> lock(mu_);
    woken_ = true;
    cv_.notify_all();
  }
  int waits() {
    std::lock_guard<std::mutex> lock(mu_);
    return waits_;
  }

 private:
  HWND target_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<UINT> events_;
  bool woken_ = false;
  int waits_ = 0;
};

HWND MakeWindow() {
  static bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"QueueNativeTest";
    return RegisterClassExW(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindowExW(0, u"QueueNativeTest", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

TEST(QueueNative, WaitsOnTheSourceAndWakesForEventsAndPosts) {
  HWND h = MakeWindow();
  FakeSource source(h);
  win::internal::SetNativeEventSource(&source);

  std::thread t([&] {
    base::PlatformThread::Sleep(base::TimeDelta::FromMilliseconds(5));
    source.Inject(WM_USER + 1);  // a native event
  });
  MSG m;
  ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
  t.join();

  std::thread t2([&] {
    base::PlatformThread::Sleep(base::TimeDelta::FromMilliseconds(5));
    PostMessageW(h, WM_USER + 2, 0, 0);  // a post from another thread wakes the source's wait
  });
  ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
  t2.join();
  EXPECT_GE(source.waits(), 1);

  win::internal::SetNativeEventSource(nullptr);
  DestroyWindow(h);
}

TEST(QueueNative, PaintComesAfterPostsBeforeTimersUntilValidated) {
  base::TestClock clock;
  HWND h = MakeWindow();
  SetTimer(h, 1, 10, nullptr);
  clock.AdvanceMillis(10);
  win::internal::MarkPaintPending(h);
  PostMessageW(h, WM_USER, 0, 0);
  MSG m;
  std::vector<UINT> order;
  for (int i = 0; i < 3 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
    order.push_back(m.message);
    DispatchMessageW(&m);  // the default procedure validates on WM_PAINT
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_PAINT, WM_TIMER}));
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));

  win::internal::MarkPaintPending(h);
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));  // not validated: comes again
  EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));
  win::internal::ClearPaintPending(h);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(h);
}

}  // namespace
