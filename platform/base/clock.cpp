#include "base/clock.h"

#include <atomic>
#include <chrono>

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

}  // namespace

int64_t MonotonicMicros() {
  ClockSource s = g_source.load(std::memory_order_acquire);
  return s ? s() : RealMicros();
}

ClockSource SetClockSourceForTesting(ClockSource source) { return g_source.exchange(source); }

TestClock::TestClock() { SetClockSourceForTesting(&TestMicros); }
TestClock::~TestClock() { SetClockSourceForTesting(nullptr); }
void TestClock::AdvanceMillis(int64_t ms) { AdvanceMicros(ms * 1000); }
void TestClock::AdvanceMicros(int64_t us) { g_test_now.fetch_add(us, std::memory_order_acq_rel); }
int64_t TestClock::NowMicros() const { return TestMicros(); }

}  // namespace base
