// The pump of DEFAULT and IO loops: waits on a condition variable for posted work or the next due time.
#pragma once
#include <condition_variable>
#include <mutex>
#include <vector>

#include "base/clock.h"
#include "base/message_pump.h"

namespace base {

class MessagePumpDefault : public MessagePump, private ClockWaiter {
 public:
  MessagePumpDefault();
  ~MessagePumpDefault() override;
  void Run(Delegate* delegate) override;
  void Quit() override;
  void ScheduleWork() override;
  void ScheduleDelayedWork(int64_t due_us) override;
  void RunUntilIdle(Delegate* delegate) override;

 private:
  void OnClockAdvanced() override;

  std::mutex mu_;
  std::condition_variable cv_;
  bool have_work_ = false;
  int64_t delayed_due_ = 0;           // loop thread only
  std::vector<bool> keep_running_;    // one entry per nested Run, loop thread only
};

}  // namespace base
