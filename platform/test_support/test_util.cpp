/*
 * Drives this thread's loop and Win32 queue in step with the test clock: run what is ready, find
 * the earliest due time, jump there and repeat.
 */
#include "test_support/test_util.h"

#include <algorithm>

#include "base/message_loop.h"
#include "win/message_pump_ui.h"
#include "win/user.h"
#include "win/window_table.h"

namespace base::test {
namespace {

int64_t NextDue() {
  int64_t next = win::internal::NextTimerDue();
  if (MessageLoop* loop = MessageLoop::current()) {
    int64_t d = loop->NextDelayedTaskDue();
    // Zero means nothing is scheduled, so it must not win the minimum: timer 0 and task 500 give
    // 500.
    if (d && (next == 0 || d < next)) next = d;
  }
  return next;
}

}  // namespace

void RunUntilIdle() {
  MessageLoop* loop = MessageLoop::current();
  if (loop) {
    loop->RunUntilIdle();
    if (loop->type() == MessageLoop::TYPE_UI) return;
  }
  DispatchPendingMessages();
}

void RunFor(TestClock& clock, TimeDelta span) {
  // The cap of 2^51 microseconds, about 71 years, keeps a huge span from overflowing the sum.
  const int64_t end = clock.NowMicros() + std::min<int64_t>(span.InMicroseconds(), int64_t{1} << 51);
  for (;;) {
    RunUntilIdle();
    int64_t now = clock.NowMicros();
    int64_t next = NextDue();
    if (next == 0 || next > end) break;
    // Something due now that did not run (a busy queue) still moves the clock on.
    clock.AdvanceMicros(next > now ? next - now : 1);
  }
  int64_t now = clock.NowMicros();
  if (end > now) clock.AdvanceMicros(end - now);
  RunUntilIdle();
}

}  // namespace base::test
