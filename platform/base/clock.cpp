#include "base/clock.h"

#include <atomic>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

namespace base {
namespace {

int64_t RealMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::atomic<ClockSource> g_source{nullptr};
// The test clock starts far from zero so code that treats 0 as "never" is not fooled.
std::atomic<int64_t> g_test_now{1'000'000'000};

int64_t TestMicros() { return g_test_now.load(std::memory_order_acquire); }

std::mutex& WaitersMutex() {
  static std::mutex* mu = new std::mutex;
  return *mu;
}
std::vector<ClockWaiter*>& Waiters() {
  static auto* waiters = new std::vector<ClockWaiter*>;
  return *waiters;
}

void TellWaiters() {
  std::lock_guard<std::mutex> lock(WaitersMutex());
  for (ClockWaiter* w : Waiters()) w->OnClockAdvanced();
}

}  // namespace

int64_t MonotonicMicros() {
  ClockSource s = g_source.load(std::memory_order_acquire);
  return s ? s() : RealMicros();
}

ClockSource SetClockSourceForTesting(ClockSource source) { return g_source.exchange(source); }

TestClock::TestClock() { SetClockSourceForTesting(&TestMicros); }
TestClock::~TestClock() { SetClockSourceForTesting(nullptr); }
void TestClock::AdvanceMillis(int64_t ms) { AdvanceMicros(ms * 1000); }
void TestClock::AdvanceMicros(int64_t us) {
  if (us <= 0) return;  // a monotonic clock never goes back
  g_test_now.fetch_add(us, std::memory_order_acq_rel);
  TellWaiters();
}

void AddClockWaiter(ClockWaiter* waiter) {
  std::lock_guard<std::mutex> lock(WaitersMutex());
  Waiters().push_back(waiter);
}

void RemoveClockWaiter(ClockWaiter* waiter) {
  std::lock_guard<std::mutex> lock(WaitersMutex());
  auto& w = Waiters();
  w.erase(std::remove(w.begin(), w.end(), waiter), w.end());
}

bool IsClockReplaced() { return g_source.load(std::memory_order_acquire) != nullptr; }
int64_t TestClock::NowMicros() const { return TestMicros(); }

}  // namespace base
