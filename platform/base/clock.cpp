/*
 * Answers monotonic time from the steady clock, or from a source swapped in through an atomic
 * pointer, and keeps a mutex-guarded list of waiters to tell when that source moves.
 */
#include "base/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "base/clock_internal.h"

namespace base {
namespace {

int64_t RealMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::atomic<internal::ClockSource> g_source{nullptr};

// Allocated once and never destroyed, as is the list below, so code still running at exit can use
// both.
std::mutex& WaitersMutex() {
  static std::mutex* mu = new std::mutex;
  return *mu;
}
std::vector<ClockWaiter*>& Waiters() {
  static auto* waiters = new std::vector<ClockWaiter*>;
  return *waiters;
}

}  // namespace

int64_t MonotonicMicros() {
  internal::ClockSource s = g_source.load(std::memory_order_acquire);
  return s ? s() : RealMicros();
}

namespace internal {

ClockSource ExchangeClockSource(ClockSource source) { return g_source.exchange(source); }

void TellClockWaiters() {
  // Held across the calls: an OnClockAdvanced that adds or removes a waiter would deadlock, and no
  // waiter is called once its RemoveClockWaiter has returned.
  std::lock_guard<std::mutex> lock(WaitersMutex());
  for (ClockWaiter* w : Waiters()) w->OnClockAdvanced();
}

}  // namespace internal

void AddClockWaiter(ClockWaiter* waiter) {
  std::lock_guard<std::mutex> lock(WaitersMutex());
  Waiters().push_back(waiter);
}

void RemoveClockWaiter(ClockWaiter* waiter) {
  std::lock_guard<std::mutex> lock(WaitersMutex());
  auto& w = Waiters();
  w.erase(std::remove(w.begin(), w.end(), waiter), w.end());
}

}  // namespace base
