/*
 * Queues closures posted from any thread and runs them one at a time on the thread that built the
 * loop. A post enters the shared incoming queue under its lock and wakes the pump; the pump calls
 * DoWork through the delegate, which moves new tasks into the loop's own unlocked queues and runs
 * the front one. Delayed tasks sit in a heap until due, then join the ready queue. The incoming
 * queue can outlive the loop, so the destructor detaches it before it tears down the pump.
 */
#include "base/message_loop.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>

#include "base/clock.h"
#include "base/logging.h"
#include "base/message_pump_default.h"

namespace base {

namespace internal {

// Tasks posted from any thread wait here until the loop's thread takes them. Shared with the task
// runners, so it outlives the loop; after the loop is gone posted tasks are dropped.
class IncomingTaskQueue {
 public:
  explicit IncomingTaskQueue(MessageLoop* loop) : loop_(loop) {}

  bool Add(const Location& from_here, Closure task, int64_t delay_us) {
    if (!task) return false;
    // Zero marks a task as ready now, so a zero or negative delay makes an ordinary task. A delay
    // of 5000 posted when the clock reads 1000000 gives a due time of 1005000.
    int64_t due = 0;
    // Far-off delays are capped (about 100 years) so the due time cannot overflow.
    if (delay_us > 0) due = MonotonicMicros() + std::min<int64_t>(delay_us, int64_t{1} << 51);
    std::unique_lock<std::mutex> lock(mu_);
    if (!loop_) {
      lock.unlock();
      return false;  // the task is destroyed here, unrun
    }
    // Numbered under the lock, so the numbers follow posting order and can break ties between
    // equal due times.
    queue_.push_back(MessageLoop::PendingTask{std::move(task), from_here, due, next_sequence_++});
    // Under the lock, so the pump cannot go away while we wake it.
    if (!kicked_) {
      // One wake-up serves a whole batch: later posts skip the pump until TakeAll clears the flag.
      kicked_ = true;
      loop_->pump_->ScheduleWork();
    }
    return true;
  }

  void TakeAll(std::deque<MessageLoop::PendingTask>* out) {
    std::lock_guard<std::mutex> lock(mu_);
    // Cleared under the same lock that empties the queue, so a task posted right afterwards wakes
    // the pump again.
    kicked_ = false;
    while (!queue_.empty()) {
      out->push_back(std::move(queue_.front()));
      queue_.pop_front();
    }
  }

  bool HasWork() {
    std::lock_guard<std::mutex> lock(mu_);
    return !queue_.empty();
  }

  // Called by the loop's destructor; what is still queued is dropped by the caller.
  std::deque<MessageLoop::PendingTask> Detach() {
    std::lock_guard<std::mutex> lock(mu_);
    // A concurrent Add has either finished with the pump by now or will see null here and refuse
    // its task.
    loop_ = nullptr;
    return std::move(queue_);
  }

  PlatformThreadId thread_id() const { return thread_id_; }
  void set_thread_id(PlatformThreadId id) { thread_id_ = id; }

 private:
  std::mutex mu_;
  MessageLoop* loop_;
  std::deque<MessageLoop::PendingTask> queue_;
  uint64_t next_sequence_ = 1;
  bool kicked_ = false;
  // Set by the loop's constructor before a task runner exists, and not written again, so it is
  // read without the lock.
  PlatformThreadId thread_id_ = 0;
};

}  // namespace internal

namespace {
thread_local MessageLoop* t_current = nullptr;
}

// --- SingleThreadTaskRunner ---

SingleThreadTaskRunner::SingleThreadTaskRunner(std::shared_ptr<internal::IncomingTaskQueue> queue)
    : queue_(std::move(queue)) {}
SingleThreadTaskRunner::~SingleThreadTaskRunner() = default;

bool SingleThreadTaskRunner::PostTask(const Location& from_here, Closure task) {
  return queue_->Add(from_here, std::move(task), 0);
}
bool SingleThreadTaskRunner::PostDelayedTask(const Location& from_here, Closure task, TimeDelta delay) {
  return queue_->Add(from_here, std::move(task), delay.InMicroseconds());
}
bool SingleThreadTaskRunner::PostDelayedTask(const Location& from_here, Closure task, int64_t delay_ms) {
  return queue_->Add(from_here, std::move(task), delay_ms * 1000);
}
bool SingleThreadTaskRunner::BelongsToCurrentThread() const {
  return queue_->thread_id() == PlatformThread::CurrentId();
}

// --- MessageLoop ---

class MessageLoop::DelegateImpl final : public MessagePump::Delegate {
 public:
  explicit DelegateImpl(MessageLoop* loop) : loop_(loop) {}
  bool DoWork() override { return loop_->DoWork(); }
  bool ShouldQuitWhenIdle() override {
    // Only the innermost Run is asked; an outer one keeps its own flag for when the nested one
    // returns.
    return !loop_->quit_when_idle_.empty() && loop_->quit_when_idle_.back();
  }

 private:
  MessageLoop* loop_;
};

MessageLoop::MessageLoop(Type type)
    : type_(type), thread_id_(PlatformThread::CurrentId()), thread_name_(PlatformThread::GetName()) {
  previous_ = t_current;
  t_current = this;
  // The delegate must exist before the pump, since a UI pump receives it at creation.
  delegate_ = std::make_unique<DelegateImpl>(this);
  if (type_ == TYPE_UI)
    pump_ = CreateMessagePumpForUI(delegate_.get());
  else
    pump_ = std::make_unique<MessagePumpDefault>();
  incoming_ = std::make_shared<internal::IncomingTaskQueue>(this);
  incoming_->set_thread_id(thread_id_);
  task_runner_ = new SingleThreadTaskRunner(incoming_);
}

MessageLoop::~MessageLoop() {
  // Tasks not yet run are dropped: their bound references are released here.
  std::deque<PendingTask> left = incoming_->Detach();
  // The incoming lock is released by now, so a bound object whose destructor posts again just has
  // its task refused instead of deadlocking.
  left.clear();
  work_queue_.clear();
  while (!delayed_.empty()) delayed_.pop();
  pump_.reset();
  if (t_current == this) t_current = previous_;
}

MessageLoop* MessageLoop::current() { return t_current; }

void MessageLoop::PostTask(const Location& from_here, Closure task) {
  incoming_->Add(from_here, std::move(task), 0);
}

void MessageLoop::PostTask(const Location& from_here, Task* task) {
  if (!task) return;
  // Copies of the closure share this one owner, so the Task is deleted once, whether it ran or was
  // dropped.
  std::shared_ptr<Task> owned(task);
  incoming_->Add(from_here, Closure([owned] { owned->Run(); }), 0);
}

void MessageLoop::PostDelayedTask(const Location& from_here, Closure task, TimeDelta delay) {
  incoming_->Add(from_here, std::move(task), delay.InMicroseconds());
}

void MessageLoop::PostDelayedTask(const Location& from_here, Closure task, int64_t delay_ms) {
  incoming_->Add(from_here, std::move(task), delay_ms * 1000);
}

void MessageLoop::PostDelayedTask(const Location& from_here, Task* task, int64_t delay_ms) {
  if (!task) return;
  std::shared_ptr<Task> owned(task);
  incoming_->Add(from_here, Closure([owned] { owned->Run(); }), delay_ms * 1000);
}

void MessageLoop::ReloadWorkQueue() {
  std::deque<PendingTask> fresh;
  incoming_->TakeAll(&fresh);
  for (auto& t : fresh) {
    if (t.due_us == 0)
      work_queue_.push_back(std::move(t));
    else
      delayed_.push(std::move(t));
  }
  // Delayed tasks that are due join the ready ones in due order.
  int64_t now = MonotonicMicros();
  // At time 600, tasks due at 500 and 300 are appended as 300, then 500, behind what is already
  // ready; one due at 700 stays.
  while (!delayed_.empty() && delayed_.top().due_us <= now) {
    // top() is const, hence the cast to move the closure out. The heap order survives until pop()
    // because LaterDue reads only due_us and sequence, which a move leaves unchanged.
    work_queue_.push_back(std::move(const_cast<PendingTask&>(delayed_.top())));
    delayed_.pop();
  }
}

bool MessageLoop::DoWork() {
  ReloadWorkQueue();
  if (work_queue_.empty()) {
    // Nothing is ready, so the pump learns when the next delayed task falls due; 0 means there is
    // none.
    pump_->ScheduleDelayedWork(delayed_.empty() ? 0 : delayed_.top().due_us);
    return false;
  }
  PendingTask pending = std::move(work_queue_.front());
  // Removed before it runs, so a nested loop started by the task cannot run it a second time.
  work_queue_.pop_front();
  // Ask for the next turn before running: the task may run a nested loop that must see the rest.
  if (!work_queue_.empty() || incoming_->HasWork()) {
    pump_->ScheduleWork();
  } else {
    pump_->ScheduleDelayedWork(delayed_.empty() ? 0 : delayed_.top().due_us);
  }
  Closure task = std::move(pending.task);
  // Tasks come from other modules; an exception must not cross into the loop and end the thread.
  try {
    task.Run();
  } catch (const std::exception& e) {
    LOG(ERROR) << "task posted from " << pending.from_here.file_name() << "(" << pending.from_here.line_number()
               << ") threw: " << e.what();
  } catch (...) {
    LOG(ERROR) << "task posted from " << pending.from_here.file_name() << "(" << pending.from_here.line_number()
               << ") threw";
  }
  return true;
}

void MessageLoop::Run() {
  ++run_depth_;
  quit_when_idle_.push_back(false);
  pump_->Run(delegate_.get());
  quit_when_idle_.pop_back();
  --run_depth_;
}

void MessageLoop::RunUntilIdle() { pump_->RunUntilIdle(delegate_.get()); }

void MessageLoop::Quit() {
  if (PlatformThread::CurrentId() != thread_id_) {
    // The posted quit takes its turn behind the tasks that are already ready.
    PostTask(FROM_HERE, QuitClosure());
    return;
  }
  pump_->Quit();
}

void MessageLoop::QuitWhenIdle() {
  if (PlatformThread::CurrentId() != thread_id_) {
    incoming_->Add(FROM_HERE, Closure([this] { QuitWhenIdle(); }), 0);
    return;
  }
  // Without an active Run there is no entry to mark, and the request is not remembered for a later
  // one.
  if (!quit_when_idle_.empty()) quit_when_idle_.back() = true;
  // A pump that is already waiting needs another turn to notice that it should quit.
  pump_->ScheduleWork();
}

// The closure holds a bare pointer to the loop, so it must not be run after the loop is destroyed.
Closure MessageLoop::QuitClosure() {
  return Closure([this] { Quit(); });
}

int64_t MessageLoop::NextDelayedTaskDue() {
  if (PlatformThread::CurrentId() == thread_id_) ReloadWorkQueue();
  // The reload may have taken tasks whose wake-up is still pending or made delayed ones ready, so
  // a turn is requested for them.
  if (!work_queue_.empty()) pump_->ScheduleWork();
  return delayed_.empty() ? 0 : delayed_.top().due_us;
}

HWND__* MessageLoop::message_window() const { return pump_->message_window(); }

MessageLoopForUI::~MessageLoopForUI() = default;
MessageLoopForIO::~MessageLoopForIO() = default;

// The class decides, not type(): a plain MessageLoop built with TYPE_UI also answers null here.
MessageLoopForUI* MessageLoopForUI::current() { return dynamic_cast<MessageLoopForUI*>(MessageLoop::current()); }

MessageLoopForIO* MessageLoopForIO::current() { return dynamic_cast<MessageLoopForIO*>(MessageLoop::current()); }

}  // namespace base
