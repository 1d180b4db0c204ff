// How long the calling thread slept during a call (waiting for a lock, a disk, a pause): its wall
// time less its time on a processor and waiting for one (the kernel's scheduler figures of the
// thread), so that a loaded machine, which keeps a thread waiting for a processor, does not count.
// No test framework.
#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>

namespace velm_test {

struct CallTimes {
  std::chrono::milliseconds wall{0};
  std::chrono::milliseconds asleep{0};
};

inline uint64_t ThreadScheduledNanos() {
  std::ifstream in("/proc/thread-self/schedstat");
  uint64_t on_cpu = 0, waiting_for_cpu = 0;
  in >> on_cpu >> waiting_for_cpu;
  return on_cpu + waiting_for_cpu;
}

inline CallTimes TimeCall(const std::function<void()>& call) {
  const auto start = std::chrono::steady_clock::now();
  const uint64_t scheduled = ThreadScheduledNanos();
  call();
  const uint64_t scheduled_after = ThreadScheduledNanos();
  const auto wall = std::chrono::steady_clock::now() - start;
  const auto busy = std::chrono::nanoseconds(scheduled_after - scheduled);
  CallTimes t;
  t.wall = std::chrono::duration_cast<std::chrono::milliseconds>(wall);
  t.asleep = wall > busy ? std::chrono::duration_cast<std::chrono::milliseconds>(wall - busy)
                         : std::chrono::milliseconds(0);
  return t;
}

}  // namespace velm_test
