/*
 * Runs a message loop on a pthread and publishes the loop and its task runner to other threads
 * under mu_. StartWithoutWaiting creates the pthread, ThreadMain builds the loop on its own stack
 * and signals started_, and WaitUntilStarted returns on that signal. Stop waits for a pending
 * start, asks the loop to quit and joins. joinable_ and started_ are not guarded by mu_, so calls
 * that start or stop the thread must not overlap.
 */
#include "base/thread.h"

#include "base/waitable_event.h"

namespace base {
namespace {

struct StartArgs {
  Thread* thread;
  Thread::Options options;
  WaitableEvent* started;
};

}  // namespace

Thread::Thread(const std::string& name) : name_(name) {}

// By now a subclass's members are gone, so a subclass that overrides Init, Run or CleanUp must
// call Stop in its own destructor.
Thread::~Thread() { Stop(); }

bool Thread::Start() { return StartWithOptions(Options()); }

void* Thread::ThreadMain(void* arg) {
  StartArgs args = *static_cast<StartArgs*>(arg);
  delete static_cast<StartArgs*>(arg);
  Thread* self = args.thread;
  self->thread_id_ = PlatformThread::CurrentId();
  PlatformThread::SetName(self->name_);
  {
    MessageLoop loop(args.options.message_loop_type);
    loop.set_thread_name(self->name_);
    {
      std::lock_guard<std::mutex> lock(self->mu_);
      self->loop_ = &loop;
      self->runner_ = loop.task_runner();
    }
    // Init runs after this, so Start may return before Init has finished. The waiter may destroy
    // the event once it is signalled, so it is not touched again.
    args.started->Signal();
    self->Init();
    self->Run(&loop);
    self->CleanUp();
    // Declared after loop, the lock is released before the loop is destroyed; loop_ is null by
    // then, so StopSoon cannot reach a dead loop.
    std::lock_guard<std::mutex> lock(self->mu_);
    self->loop_ = nullptr;
  }
  return nullptr;
}

bool Thread::StartWithOptions(const Options& options) {
  if (!StartWithoutWaiting(options)) return false;
  WaitUntilStarted();
  return true;
}

bool Thread::StartWithoutWaiting(const Options& options) {
  if (joinable_) return false;
  started_ = std::make_unique<WaitableEvent>(true, false);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (options.stack_size) pthread_attr_setstacksize(&attr, options.stack_size);
  auto* args = new StartArgs{this, options, started_.get()};
  int rc = pthread_create(&native_, &attr, &Thread::ThreadMain, args);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // ThreadMain frees the arguments only if the thread exists; here they still belong to the
    // caller.
    delete args;
    started_.reset();
    return false;
  }
  joinable_ = true;
  return true;
}

void Thread::WaitUntilStarted() {
  if (!started_) return;
  started_->Wait();
  started_.reset();
}

void Thread::StopSoon() {
  std::lock_guard<std::mutex> lock(mu_);
  if (loop_) loop_->QuitWhenIdle();
}

void Thread::Stop() {
  if (!joinable_) return;
  WaitUntilStarted();  // a loop not made yet could not be asked to end
  StopSoon();
  // mu_ must not be held here, because ThreadMain takes it to clear loop_ before it ends.
  pthread_join(native_, nullptr);
  joinable_ = false;
  std::lock_guard<std::mutex> lock(mu_);
  runner_.reset();
}

MessageLoop* Thread::message_loop() const {
  std::lock_guard<std::mutex> lock(mu_);
  return loop_;
}

scoped_refptr<SingleThreadTaskRunner> Thread::task_runner() const {
  std::lock_guard<std::mutex> lock(mu_);
  return runner_;
}

bool Thread::IsRunning() const {
  std::lock_guard<std::mutex> lock(mu_);
  return loop_ != nullptr;
}

}  // namespace base
