// Test helpers for code that runs on message loops: run the current thread's loop (and its Win32
// queue) until nothing is ready, or for a span of test-clock time, firing delayed tasks and timers
// in due order as the clock moves.
#pragma once
#include "test_support/test_clock.h"
#include "base/time.h"
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace base::test {

// Runs every task and message that is ready on this thread, and the ones they produce.
void RunUntilIdle();
// Moves the test clock forward by span, stopping at each due delayed task or timer of this thread
// to run what became ready; ends with the clock exactly span later.
void RunFor(TestClock& clock, TimeDelta span);

}  // namespace base::test

VELM_PLATFORM_API_END
