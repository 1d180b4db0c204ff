// One monotonic clock for GetTickCount, timeGetTime and the kit's timers. Tests replace it.
#pragma once
#include <cstdint>

namespace base {

// Microseconds since an arbitrary start; never goes back.
int64_t MonotonicMicros();
inline int64_t MonotonicMillis() { return MonotonicMicros() / 1000; }

using ClockSource = int64_t (*)();
// Replaces the clock (nullptr restores the real one). Returns the previous source.
ClockSource SetClockSourceForTesting(ClockSource source);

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
