// The hooks the display layer plugs into a thread's queue: a native event source and paint marks.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/platform_thread.h"
#include "test_support/test_clock.h"
#include "win/window_table.h"
#include "win32.h"

namespace {

// Stands in for a display connection: events arrive on another thread; Pump turns the next one into a
// message.
class FakeSource : public win::internal::NativeEventSource {
 public:
  explicit FakeSource(HWND target) : target_(target) {}
  void Inject(UINT msg) {
    std::lock_guard<std::mutex> lock(mu_);
    events_.push_back(msg);
    cv_.notify_all();
  }
  bool Pump() override {
    UINT m;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (events_.empty()) return false;
      m = events_.front();
      events_.erase(events_.begin());
    }
    PostMessageW(target_, m, 0, 0);
    return true;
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

// Windows' order: posted messages, the quit, input, paint, timers. Input queued first still comes after
// what is posted (what a click posts runs before the key typed after it), and a native event becomes
// input only once the input before it was taken.
TEST(QueueNative, PostedThenQuitThenInputThenPaintThenTimersUntilValidated) {
  // On a thread of its own: its queue gets a source of its own, the test thread keeps the display's.
  std::thread([] {
    base::TestClock clock;
    HWND h = MakeWindow();
    FakeSource source(h);
    win::internal::SetNativeEventSource(&source);
    SetTimer(h, 1, 10, nullptr);
    clock.AdvanceMillis(10);
    win::internal::MarkPaintPending(h);
    source.Inject(WM_USER + 5);  // a native event
    const auto keys = std::make_shared<win::internal::KeyStateSnapshot>();
    win::internal::PostInputMessage(h, WM_KEYDOWN, 'A', 1, keys);
    win::internal::PostInputMessage(h, WM_KEYUP, 'A', 1, keys);
    PostMessageW(h, WM_USER, 0, 0);
    PostQuitMessage(3);
    MSG m;
    std::vector<UINT> order;
    for (int i = 0; i < 8 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
      order.push_back(m.message);
      if (m.message == WM_KEYDOWN) PostMessageW(h, WM_USER + 1, 0, 0);  // what the key posts comes next
      DispatchMessageW(&m);  // the default procedure validates on WM_PAINT
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_QUIT, WM_KEYDOWN, WM_USER + 1, WM_KEYUP, WM_USER + 5, WM_PAINT,
                                        WM_TIMER}));
    win::internal::SetNativeEventSource(nullptr);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));

    win::internal::MarkPaintPending(h);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));  // not validated: comes again
    EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));
    win::internal::ClearPaintPending(h);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(h);
  }).join();
}

// A message that posts itself again and again (a task that posts itself) comes first, but holds
// neither the input nor the painting up for ever.
TEST(QueueNative, AStreamOfPostsLetsInputAndPaintThrough) {
  std::thread([] {
    HWND h = MakeWindow();
    win::internal::PostInputMessage(h, WM_KEYDOWN, 'A', 1, std::make_shared<win::internal::KeyStateSnapshot>());
    win::internal::MarkPaintPending(h);
    PostMessageW(h, WM_USER, 0, 0);
    MSG m;
    int posts = 0, key_at = -1, paint_at = -1;
    for (int i = 0; i < 5000 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE) && (key_at < 0 || paint_at < 0); ++i) {
      if (m.message == WM_USER) {
        ++posts;
        PostMessageW(h, WM_USER, 0, 0);
      } else if (m.message == WM_KEYDOWN) {
        key_at = posts;
      } else if (m.message == WM_PAINT) {
        paint_at = posts;
        win::internal::ClearPaintPending(h);
      }
    }
    EXPECT_GT(key_at, 0) << "the key came before the post queued ahead of it";
    EXPECT_LT(key_at, 1000) << "the posts held the key up";
    EXPECT_GT(paint_at, key_at);
    EXPECT_LT(paint_at, 2000) << "the posts held the painting up";
    DestroyWindow(h);
  }).join();
}

}  // namespace
