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

// The processor the machine leaves idle from the meter's making on: what the X server can pass in a
// given time depends on it. The load average over the last minute lags by far too much for that: a
// machine quiet before a test can be loaded past its processors through it (tests starting beside it).
class IdleMeter {
 public:
  IdleMeter() : start_(Read()) {}
  // Whether at least one core stood idle on average since the meter was made (false when the
  // counts cannot be read).
  bool ProcessorWasToSpare() const {
    const Counts now = Read();
    const unsigned long long total = now.total - start_.total, idle = now.idle - start_.idle;
    if (!start_.total || !now.total || total == 0) return false;
    return static_cast<double>(idle) * Cores() / static_cast<double>(total) >= 1.0;
  }

 private:
  struct Counts {
    unsigned long long total = 0, idle = 0;
  };
  // The machine's line of /proc/stat: user, nice, system, idle, iowait, irq, softirq, steal.
  static Counts Read() {
    Counts c;
    if (FILE* f = std::fopen("/proc/stat", "r")) {
      unsigned long long v[8] = {};
      if (std::fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                      &v[6], &v[7]) == 8) {
        for (unsigned long long x : v) c.total += x;
        c.idle = v[3] + v[4];
      }
      std::fclose(f);
    }
    return c;
  }
  Counts start_;
};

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
