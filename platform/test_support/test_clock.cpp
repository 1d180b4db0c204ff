#include "test_support/test_clock.h"

#include <atomic>

#include "base/clock_internal.h"

namespace base {
namespace {

// The test clock starts far from zero so code that treats 0 as "never" is not fooled.
std::atomic<int64_t> g_test_now{1'000'000'000};

int64_t TestMicros() { return g_test_now.load(std::memory_order_acquire); }

}  // namespace

ClockSource SetClockSourceForTesting(ClockSource source) { return internal::ExchangeClockSource(source); }

TestClock::TestClock() { SetClockSourceForTesting(&TestMicros); }
TestClock::~TestClock() { SetClockSourceForTesting(nullptr); }
void TestClock::AdvanceMillis(int64_t ms) { AdvanceMicros(ms * 1000); }
void TestClock::AdvanceMicros(int64_t us) {
  if (us <= 0) return;  // a monotonic clock never goes back
  g_test_now.fetch_add(us, std::memory_order_acq_rel);
  internal::TellClockWaiters();
}
int64_t TestClock::NowMicros() const { return TestMicros(); }

}  // namespace base
