// Timers on the calling thread's message loop: OneShotTimer runs its task once after the delay,
// RepeatingTimer every delay until stopped. A timer does not hold its receiver; stopping or
// destroying the timer cancels what it posted. Use a timer on one thread only.
#pragma once
#include <memory>

#include "base/bind.h"
#include "base/callback.h"
#include "base/location.h"
#include "base/time.h"
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace base {

class MessageLoop;

class Timer {
 public:
  Timer(bool repeating) : repeating_(repeating) {}
  virtual ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Starts (or restarts) the timer on the current thread's loop. Without a loop nothing happens.
  void Start(const Location& from_here, TimeDelta delay, Closure task);
  template <class Receiver>
  void Start(const Location& from_here, TimeDelta delay, Receiver* receiver, void (Receiver::*method)()) {
    Start(from_here, delay, Closure(Bind(method, Unretained(receiver))));
  }
  // Older spelling without a location.
  template <class Receiver>
  void Start(TimeDelta delay, Receiver* receiver, void (Receiver::*method)()) {
    Start(Location(), delay, receiver, method);
  }
  void Stop();
  // Starts the delay again with the same task.
  void Reset();
  bool IsRunning() const { return running_; }
  TimeDelta GetCurrentDelay() const { return delay_; }

 private:
  void Post();
  void Fire(uint64_t generation);

  const bool repeating_;
  bool running_ = false;
  TimeDelta delay_;
  Closure task_;
  Location from_here_;
  MessageLoop* loop_ = nullptr;
  uint64_t generation_ = 0;
  // Posted tasks hold only a weak handle, so a stopped or destroyed timer is never reached.
  std::shared_ptr<Timer*> self_;
};

// The destructors are defined in the library, so the classes' virtual tables exist there only.
class OneShotTimer : public Timer {
 public:
  OneShotTimer() : Timer(false) {}
  ~OneShotTimer() override;
};

class RepeatingTimer : public Timer {
 public:
  RepeatingTimer() : Timer(true) {}
  ~RepeatingTimer() override;
};

}  // namespace base

VELM_PLATFORM_API_END
