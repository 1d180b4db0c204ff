// The pump of the UI loop: the thread's Win32 message queue. Work arrives as a message to a hidden
// message-only window, delayed work as a timer of that window, so both also run inside nested
// GetMessageW loops (modal windows, message boxes). Internal: base::MessageLoop makes it through
// CreateMessagePumpForUI.
#pragma once
#include <atomic>

#include "base/message_pump.h"

struct HWND__;

namespace base {

class MessagePumpForUI : public MessagePump {
 public:
  explicit MessagePumpForUI(Delegate* delegate);
  ~MessagePumpForUI() override;
  void Run(Delegate* delegate) override;
  void Quit() override;
  void ScheduleWork() override;
  void ScheduleDelayedWork(int64_t due_us) override;
  void RunUntilIdle(Delegate* delegate) override;
  HWND__* message_window() const override { return hwnd_; }

  void HandleWorkMessage();
  void HandleTimerMessage();

 private:
  Delegate* delegate_;
  HWND__* hwnd_ = nullptr;
  std::atomic<bool> work_scheduled_{false};
  int64_t timer_due_ = 0;
};

// Dispatches the calling thread's pending messages. A quit request is put back for the loop that
// owns it and ends the pass: answers false then, true when the queue ran dry.
bool DispatchPendingMessages();

// Whether the calling thread is asked to close one of its windows (the window manager's close,
// SC_CLOSE, which the desktop ending the session also sends; a window's own, WM_CLOSE) or to end its
// loop: such a request waits in its queue.
bool CloseRequested();
// Dispatches the calling thread's pending messages as DispatchPendingMessages does, but stops before
// such a request, which stays queued for the loop that runs next: answers false then. For a wait
// inside a message's handling that keeps the windows alive but must not let them be taken down
// under it.
bool DispatchPendingMessagesUntilClose();

}  // namespace base
