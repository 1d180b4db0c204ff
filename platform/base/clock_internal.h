// Inside the library: the clock's source, which the platform's test build replaces with its test
// clock (test_support/test_clock.cpp), and the notice to the waiters when that clock moves. Exported
// by neither build.
#pragma once
#include <cstdint>

namespace base::internal {

using ClockSource = int64_t (*)();
// Puts `source` in place of the real clock (nullptr puts the real one back); answers the one before.
ClockSource ExchangeClockSource(ClockSource source);
// Tells every registered ClockWaiter that the clock moved.
void TellClockWaiters();

}  // namespace base::internal
