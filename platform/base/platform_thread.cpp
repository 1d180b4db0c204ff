/*
 * Wraps the kernel and pthread calls for the calling thread, keeping its id and full name in
 * thread-local storage.
 */
#include "base/platform_thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace base {
namespace {
thread_local std::string t_name;
}

PlatformThreadId PlatformThread::CurrentId() {
  // The system call is made once per thread; later calls read the stored id.
  static thread_local PlatformThreadId id = static_cast<PlatformThreadId>(syscall(SYS_gettid));
  return id;
}

void PlatformThread::SetName(const std::string& name) {
  t_name = name;
  // Linux rejects names over 15 bytes, so the kernel gets a shortened copy while t_name keeps the
  // whole name.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

const std::string& PlatformThread::GetName() { return t_name; }

void PlatformThread::Sleep(TimeDelta duration) {
  if (duration.InMicroseconds() > 0) std::this_thread::sleep_for(std::chrono::microseconds(duration.InMicroseconds()));
}

void PlatformThread::YieldCurrentThread() { sched_yield(); }

}  // namespace base
