// A thread with its own message loop, created on the thread itself.
#pragma once
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <pthread.h>

#include "base/message_loop.h"
#include "base/platform_thread.h"
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace base {

class WaitableEvent;

class Thread {
 public:
  struct Options {
    Options() = default;
    Options(MessageLoop::Type type, size_t size) : message_loop_type(type), stack_size(size) {}
    MessageLoop::Type message_loop_type = MessageLoop::TYPE_DEFAULT;
    size_t stack_size = 0;  // 0: the default
  };

  explicit Thread(const std::string& name);
  virtual ~Thread();  // stops the thread
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts the thread and returns once its loop exists. False when the thread cannot be started.
  bool Start();
  bool StartWithOptions(const Options& options);
  // The same in two steps, so that several threads start at once: the thread is started, and
  // WaitUntilStarted() returns once its loop exists (at once when it was not started).
  bool StartWithoutWaiting(const Options& options);
  void WaitUntilStarted();
  // Runs the tasks that are ready, ends the loop and joins the thread. Tasks posted later are dropped.
  void Stop();
  // Asks the loop to end without waiting for it.
  void StopSoon();

  // The thread's loop while it runs, otherwise null.
  MessageLoop* message_loop() const;
  scoped_refptr<SingleThreadTaskRunner> task_runner() const;
  scoped_refptr<SingleThreadTaskRunner> message_loop_proxy() const { return task_runner(); }
  const std::string& thread_name() const { return name_; }
  PlatformThreadId thread_id() const { return thread_id_; }
  bool IsRunning() const;

 protected:
  virtual void Init() {}
  virtual void Run(MessageLoop* loop) { loop->Run(); }
  virtual void CleanUp() {}

 private:
  static void* ThreadMain(void* arg);

  const std::string name_;
  mutable std::mutex mu_;
  MessageLoop* loop_ = nullptr;
  scoped_refptr<SingleThreadTaskRunner> runner_;
  PlatformThreadId thread_id_ = 0;
  pthread_t native_{};
  bool joinable_ = false;
  std::unique_ptr<WaitableEvent> started_;  // set while a start is not waited for
};

}  // namespace base

VELM_PLATFORM_API_END
