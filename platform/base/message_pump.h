// What drives a message loop: waiting for work and waking up. DEFAULT and IO loops wait on a condition
// variable; the UI loop waits in the thread's Win32 message queue and gets its work through messages to
// a hidden window, so its tasks also run inside nested GetMessageW loops.
#pragma once
#include <cstdint>
#include <memory>

struct HWND__;

namespace base {

class MessagePump {
 public:
  class Delegate {
   public:
    // Runs at most one task that is due; true when one ran. Asks the pump for another turn (before
    // running the task) when more work is waiting, and sets the delayed wake-up otherwise.
    virtual bool DoWork() = 0;
    // Called when the pump is about to wait; true when the loop should return now (quit when idle).
    virtual bool ShouldQuitWhenIdle() = 0;

   protected:
    ~Delegate() = default;
  };

  virtual ~MessagePump() = default;
  // Runs until Quit() (DEFAULT), or until WM_QUIT reaches this level (UI).
  virtual void Run(Delegate* delegate) = 0;
  // Ends the innermost Run. Called on the loop's thread.
  virtual void Quit() = 0;
  // Any thread: there is work; make sure DoWork is called soon.
  virtual void ScheduleWork() = 0;
  // Loop thread: call DoWork when the monotonic clock reaches due_us (0: no delayed work).
  virtual void ScheduleDelayedWork(int64_t due_us) = 0;
  // Runs what is ready without waiting (tests). Returns when nothing is left to do now.
  virtual void RunUntilIdle(Delegate* delegate) = 0;
  // The hidden window the UI pump's work arrives through; null for the other pumps.
  virtual HWND__* message_window() const { return nullptr; }
};

// The pump of a UI loop: the thread's Win32 message queue. The kit knows no windows; the platform's
// Win32 subset supplies this pump (win/message_pump_ui.cpp).
std::unique_ptr<MessagePump> CreateMessagePumpForUI(MessagePump::Delegate* delegate);

}  // namespace base
