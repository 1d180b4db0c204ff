// The test clock: the platform's clock replaced, for the life of a TestClock, by one that moves only
// when told. Every loop and queue waiting on the clock looks at its timers again when it moves.
// Test build only (test_support/, README.md).
#pragma once
#include <cstdint>

#include "base/clock.h"
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace base {

using ClockSource = int64_t (*)();
// Replaces the clock (nullptr restores the real one). Returns the previous source.
ClockSource SetClockSourceForTesting(ClockSource source);

// A clock that moves only when told; it replaces the real one from construction to destruction.
class TestClock {
 public:
  TestClock();
  ~TestClock();
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;
  void AdvanceMillis(int64_t ms);
  void AdvanceMicros(int64_t us);
  int64_t NowMicros() const;
};

}  // namespace base

VELM_PLATFORM_API_END
