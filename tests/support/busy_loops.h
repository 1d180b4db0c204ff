// Busy loops, a process each, loading the machine as a person's may be loaded while a test or a
// benchmark runs: ended by their own ids (never by name: other programs run here too). It needs no
// test framework.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace velm_test {

inline int Cores() { return std::max(1, static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN))); }

// Whether the machine has a processor to spare: its load average over the last minute is below its
// cores (false when it cannot be read). What the X server can pass in a given time depends on it.
inline bool ProcessorToSpare() {
  double one = -1;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &one) != 1) one = -1;
    std::fclose(f);
  }
  return one >= 0 && one < Cores();
}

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
