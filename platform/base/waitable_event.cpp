/*
 * Blocks threads on a mutex-guarded flag until it is set; a wait that succeeds on an
 * automatic-reset event clears the flag under the same lock, so another waiter stays blocked.
 */
#include "base/waitable_event.h"

#include <chrono>

namespace base {

void WaitableEvent::Signal() {
  std::lock_guard<std::mutex> lock(mu_);
  signaled_ = true;
  if (manual_)
    cv_.notify_all();
  else
    cv_.notify_one();
}

void WaitableEvent::Reset() {
  std::lock_guard<std::mutex> lock(mu_);
  signaled_ = false;
}

bool WaitableEvent::IsSignaled() { return TimedWait(TimeDelta()); }

void WaitableEvent::Wait() {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [this] { return signaled_; });
  if (!manual_) signaled_ = false;
}

bool WaitableEvent::TimedWait(TimeDelta max_time) {
  std::unique_lock<std::mutex> lock(mu_);
  // A negative span acts as zero: the flag is tested without sleeping.
  bool ok = cv_.wait_for(lock, std::chrono::microseconds(max_time.InMicroseconds() < 0 ? 0 : max_time.InMicroseconds()),
                         [this] { return signaled_; });
  if (ok && !manual_) signaled_ = false;
  return ok;
}

}  // namespace base
