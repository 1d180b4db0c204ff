// Message loops: one per thread at most. TYPE_DEFAULT and TYPE_IO run posted and delayed tasks;
// TYPE_UI also pumps the thread's Win32 messages and delivers its tasks through a hidden message-only
// window, so tasks and timers keep running inside nested message loops (modal windows, message boxes).
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <queue>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/callback.h"
#include "base/location.h"
#include "base/platform_thread.h"
#include "base/ref_counted.h"
#include "base/task.h"
#include "base/time.h"
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

struct HWND__;

namespace base {

class MessagePump;
class MessageLoop;

namespace internal {
class IncomingTaskQueue;
}

// A handle on a loop that may be kept and used from any thread; posting after the loop is gone drops
// the task (destroys it unrun) and answers false.
class SingleThreadTaskRunner : public RefCountedThreadSafe<SingleThreadTaskRunner> {
 public:
  bool PostTask(const Location& from_here, Closure task);
  bool PostDelayedTask(const Location& from_here, Closure task, TimeDelta delay);
  bool PostDelayedTask(const Location& from_here, Closure task, int64_t delay_ms);
  bool BelongsToCurrentThread() const;
  bool RunsTasksOnCurrentThread() const { return BelongsToCurrentThread(); }

 private:
  friend class MessageLoop;
  friend class RefCountedThreadSafe<SingleThreadTaskRunner>;
  explicit SingleThreadTaskRunner(std::shared_ptr<internal::IncomingTaskQueue> queue);
  ~SingleThreadTaskRunner();
  std::shared_ptr<internal::IncomingTaskQueue> queue_;
};
using MessageLoopProxy = SingleThreadTaskRunner;

class MessageLoop {
 public:
  enum Type { TYPE_DEFAULT, TYPE_UI, TYPE_IO };

  explicit MessageLoop(Type type = TYPE_DEFAULT);
  virtual ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // The loop of the calling thread, or null.
  static MessageLoop* current();

  // Any thread. Tasks run one at a time in posting order; delayed tasks when due on the monotonic clock
  // (in due order, ties in posting order). A task object is owned by the loop and deleted after it ran.
  void PostTask(const Location& from_here, Closure task);
  void PostTask(const Location& from_here, Task* task);
  void PostDelayedTask(const Location& from_here, Closure task, TimeDelta delay);
  void PostDelayedTask(const Location& from_here, Closure task, int64_t delay_ms);
  void PostDelayedTask(const Location& from_here, Task* task, int64_t delay_ms);
  void PostNonNestableTask(const Location& from_here, Closure task) { PostTask(from_here, std::move(task)); }

  // Runs the loop on its thread until Quit() (a UI loop also ends when WM_QUIT reaches it). May nest.
  void Run();
  // Runs every task that is ready now, and the ones they post, without waiting; then returns.
  void RunUntilIdle();
  // Ends the innermost Run(). From another thread the quit is posted as a task.
  void Quit();
  // Ends the innermost Run() once no task is ready.
  void QuitWhenIdle();
  Closure QuitClosure();

  Type type() const { return type_; }
  PlatformThreadId thread_id() const { return thread_id_; }
  const std::string& thread_name() const { return thread_name_; }
  void set_thread_name(const std::string& name) { thread_name_ = name; }
  bool is_running() const { return run_depth_ > 0; }
  scoped_refptr<SingleThreadTaskRunner> task_runner() const { return task_runner_; }
  scoped_refptr<SingleThreadTaskRunner> message_loop_proxy() const { return task_runner_; }

  // Tests: the monotonic time (microseconds) of the earliest pending delayed task, or 0.
  int64_t NextDelayedTaskDue();

  // The hidden window of a UI loop (null for other types).
  HWND__* message_window() const;

 private:
  class DelegateImpl;
  friend class DelegateImpl;
  friend class internal::IncomingTaskQueue;
  struct PendingTask {
    Closure task;
    Location from_here;
    int64_t due_us;  // 0: now
    uint64_t sequence;
  };
  struct LaterDue {
    bool operator()(const PendingTask& a, const PendingTask& b) const {
      return a.due_us != b.due_us ? a.due_us > b.due_us : a.sequence > b.sequence;
    }
  };

  bool DoWork();
  void ReloadWorkQueue();

  Type type_;
  PlatformThreadId thread_id_;
  std::string thread_name_;
  MessageLoop* previous_ = nullptr;
  std::unique_ptr<MessagePump> pump_;
  std::unique_ptr<DelegateImpl> delegate_;
  std::shared_ptr<internal::IncomingTaskQueue> incoming_;
  scoped_refptr<SingleThreadTaskRunner> task_runner_;
  std::deque<PendingTask> work_queue_;
  std::priority_queue<PendingTask, std::vector<PendingTask>, LaterDue> delayed_;
  int run_depth_ = 0;
  std::vector<bool> quit_when_idle_;  // one entry per nested Run
};

// The destructors are defined in the library, so the classes' virtual tables exist there only.
class MessageLoopForUI : public MessageLoop {
 public:
  MessageLoopForUI() : MessageLoop(TYPE_UI) {}
  ~MessageLoopForUI() override;
  static MessageLoopForUI* current();
};

class MessageLoopForIO : public MessageLoop {
 public:
  MessageLoopForIO() : MessageLoop(TYPE_IO) {}
  ~MessageLoopForIO() override;
  static MessageLoopForIO* current();
};

}  // namespace base

VELM_PLATFORM_API_END
