// Busy loops, a process each, loading the machine as a person's may be loaded while a test or a
// benchmark runs: ended by their own ids (never by name: other programs run here too). It needs no
// test framework.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace velm_test {

inline int Cores() { return std::max(1, static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN))); }

inline std::vector<pid_t> StartBusyLoops(int n) {
  std::vector<pid_t> pids;
  for (int i = 0; i < n; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Nothing but the loop in the child: the parent may have threads whose locks it would inherit.
      for (;;) asm volatile("" ::: "memory");
    }
    if (pid > 0) pids.push_back(pid);
  }
  return pids;
}

inline void StopBusyLoops(const std::vector<pid_t>& pids) {
  for (pid_t pid : pids) ::kill(pid, SIGKILL);
  for (pid_t pid : pids) ::waitpid(pid, nullptr, 0);
}

// Busy loops while the object lives.
class BusyLoops {
 public:
  explicit BusyLoops(int n) : pids_(StartBusyLoops(n)) {}
  ~BusyLoops() { StopBusyLoops(pids_); }
  BusyLoops(const BusyLoops&) = delete;
  BusyLoops& operator=(const BusyLoops&) = delete;

 private:
  std::vector<pid_t> pids_;
};

}  // namespace velm_test
