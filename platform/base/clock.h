// One monotonic clock for GetTickCount, timeGetTime and the kit's timers. The platform's test build
// replaces it with a clock that moves only when told (test_support/test_clock.h).
#pragma once
#include <cstdint>
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace base {

// Microseconds since an arbitrary start; never goes back.
int64_t MonotonicMicros();
inline int64_t MonotonicMillis() { return MonotonicMicros() / 1000; }

// Something that sleeps until a point on this clock (a message loop, a thread's message queue). When
// a replaced clock moves, every registered waiter is told, so it can look at its timers again.
class ClockWaiter {
 public:
  virtual void OnClockAdvanced() = 0;

 protected:
  ~ClockWaiter() = default;
};
void AddClockWaiter(ClockWaiter* waiter);
void RemoveClockWaiter(ClockWaiter* waiter);

}  // namespace base

VELM_PLATFORM_API_END
