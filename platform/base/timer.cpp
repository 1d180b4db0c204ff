#include "base/timer.h"

#include "base/message_loop.h"

namespace base {

Timer::~Timer() { Stop(); }
OneShotTimer::~OneShotTimer() = default;
RepeatingTimer::~RepeatingTimer() = default;

void Timer::Start(const Location& from_here, TimeDelta delay, Closure task) {
  Stop();
  loop_ = MessageLoop::current();
  if (!loop_ || !task) return;
  from_here_ = from_here;
  delay_ = delay;
  task_ = std::move(task);
  running_ = true;
  self_ = std::make_shared<Timer*>(this);
  Post();
}

void Timer::Stop() {
  running_ = false;
  self_.reset();
  ++generation_;
}

void Timer::Reset() {
  if (!task_) return;
  Closure task = task_;
  Start(from_here_, delay_, std::move(task));
}

void Timer::Post() {
  std::weak_ptr<Timer*> weak = self_;
  uint64_t generation = generation_;
  loop_->PostDelayedTask(from_here_, Closure([weak, generation] {
                           if (auto self = weak.lock()) (*self)->Fire(generation);
                         }),
                         delay_);
}

void Timer::Fire(uint64_t generation) {
  if (!running_ || generation != generation_) return;
  if (repeating_) {
    Post();  // the next run counts from this one; the task may stop the timer
  } else {
    running_ = false;
    self_.reset();
  }
  // The task may destroy the timer: nothing of it is touched afterwards.
  Closure task = task_;
  task.Run();
}

}  // namespace base
