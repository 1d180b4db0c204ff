// One monotonic clock for GetTickCount, timeGetTime and the kit's timers. Tests replace it.
#pragma once
#include <cstdint>
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace base {

// Microseconds since an arbitrary start; never goes back.
int64_t MonotonicMicros();
inline int64_t MonotonicMillis() { return MonotonicMicros() / 1000; }

using ClockSource = int64_t (*)();
// Replaces the clock (nullptr restores the real one). Returns the previous source.
ClockSource SetClockSourceForTesting(ClockSource source);

// Something that sleeps until a point on this clock (a message loop, a thread's message queue). When
// the test clock moves, every registered waiter is told, so it can look at its timers again.
class ClockWaiter {
 public:
  virtual void OnClockAdvanced() = 0;

 protected:
  ~ClockWaiter() = default;
};
void AddClockWaiter(ClockWaiter* waiter);
void RemoveClockWaiter(ClockWaiter* waiter);
// True while a test clock replaces the real one.
bool IsClockReplaced();

// A clock that moves only when told; install it with Install() for the life of a test.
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
