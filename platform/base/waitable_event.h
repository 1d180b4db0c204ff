// An event that threads wait on: manual reset stays signalled until Reset(); automatic reset lets one
// waiter through per Signal().
#pragma once
#include <condition_variable>
#include <mutex>

#include "base/time.h"
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace base {

class WaitableEvent {
 public:
  WaitableEvent(bool manual_reset, bool initially_signaled)
      : manual_(manual_reset), signaled_(initially_signaled) {}
  WaitableEvent(const WaitableEvent&) = delete;
  WaitableEvent& operator=(const WaitableEvent&) = delete;

  void Signal();
  void Reset();
  bool IsSignaled();  // consumes the signal of an automatic-reset event, as a zero wait does
  void Wait();
  // Waits up to a span of real time. True when signalled.
  bool TimedWait(TimeDelta max_time);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool manual_;
  bool signaled_;
};

}  // namespace base

VELM_PLATFORM_API_END
