/*
 * Blocks the loop's thread between tasks. Run alternates DoWork with a wait on the condition
 * variable, while ScheduleWork sets have_work_ under the lock, so a wake-up that arrives before
 * the wait starts is not lost. A clock advance counts as work too, which makes Run look at the due
 * time again.
 */
#include "base/message_pump_default.h"

#include <chrono>

namespace base {

MessagePumpDefault::MessagePumpDefault() { AddClockWaiter(this); }
MessagePumpDefault::~MessagePumpDefault() { RemoveClockWaiter(this); }

void MessagePumpDefault::Run(Delegate* delegate) {
  keep_running_.push_back(true);
  for (;;) {
    bool did_work = delegate->DoWork();
    if (!keep_running_.back()) break;
    if (did_work) continue;
    if (delegate->ShouldQuitWhenIdle()) break;
    std::unique_lock<std::mutex> lock(mu_);
    if (have_work_) {
      have_work_ = false;
      continue;
    }
    if (delayed_due_ == 0) {
      cv_.wait(lock, [this] { return have_work_; });
    } else {
      // Due at 5000 with the clock at 3000 waits at most 2000 microseconds; at 6000 the wait is
      // skipped.
      int64_t wait_us = delayed_due_ - MonotonicMicros();
      if (wait_us > 0) cv_.wait_for(lock, std::chrono::microseconds(wait_us), [this] { return have_work_; });
    }
    have_work_ = false;
  }
  keep_running_.pop_back();
}

void MessagePumpDefault::Quit() {
  if (!keep_running_.empty()) keep_running_.back() = false;
}

void MessagePumpDefault::ScheduleWork() {
  std::lock_guard<std::mutex> lock(mu_);
  have_work_ = true;
  cv_.notify_one();
}

void MessagePumpDefault::ScheduleDelayedWork(int64_t due_us) { delayed_due_ = due_us; }

void MessagePumpDefault::RunUntilIdle(Delegate* delegate) {
  keep_running_.push_back(true);
  while (keep_running_.back() && delegate->DoWork()) {
  }
  keep_running_.pop_back();
}

void MessagePumpDefault::OnClockAdvanced() { ScheduleWork(); }

}  // namespace base
