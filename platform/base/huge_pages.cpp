#include "base/huge_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "base/platform_thread.h"

namespace base {
namespace {

void* MapAligned(size_t bytes, size_t unit, bool no_reserve, size_t* length) {
  const size_t rounded = (bytes + unit - 1) / unit * unit;
  // Map one huge page more and cut both ends off, so that the block starts on a boundary.
  const size_t mapped = rounded + kHugePageSize;
  void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | (no_reserve ? MAP_NORESERVE : 0),
                   -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
  if (aligned > start) munmap(raw, aligned - start);
  if (const size_t tail = start + mapped - (aligned + rounded)) munmap(reinterpret_cast<void*>(aligned + rounded), tail);
  void* block = reinterpret_cast<void*>(aligned);
  madvise(block, rounded, MADV_HUGEPAGE);
  *length = rounded;
  return block;
}

// One thread, started on first use, works through the ranges in the order they come.
class Populator {
 public:
  void Add(uintptr_t start, size_t bytes, bool touch) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (unsupported_ && !touch) return;
      queue_.push_back(Range{start, bytes, touch});
      ++pending_;
      if (!started_) {
        started_ = true;
        std::thread([this] { Run(); }).detach();
      }
    }
    cv_.notify_all();
  }
  void Settle() {
    std::unique_lock<std::mutex> lock(mu_);
    cancel_.fetch_add(1, std::memory_order_relaxed);
    pending_ -= std::erase_if(queue_, [](const Range& r) { return r.touch; });
    done_cv_.notify_all();
    done_cv_.wait(lock, [&] { return !touching_; });
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mu_);
    done_cv_.wait(lock, [&] { return pending_ == 0; });
  }

 private:
  struct Range {
    uintptr_t start;
    size_t bytes;
    bool touch;
  };
  void Run() {
    base::PlatformThread::SetName("VelmPrefault");
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      cv_.wait(lock, [&] { return !queue_.empty(); });
      Range r = queue_.front();
      queue_.pop_front();
      const bool unsupported = unsupported_;
      const unsigned generation = cancel_.load(std::memory_order_relaxed);
      touching_ = r.touch;
      lock.unlock();
      bool ok = true;
      if (!unsupported) ok = Populate(r);
      if (r.touch) Touch(r, generation);
      lock.lock();
      touching_ = false;
      if (!ok) unsupported_ = true;  // later ranges are only touched, never populated
      --pending_;
      done_cv_.notify_all();
    }
  }
  // Whole huge pages from the end backwards: the owner fills from the start (or from the other
  // end), and the two meet instead of faulting the same pages. Short steps keep an unmap by the
  // owner from waiting long behind us.
  static bool Populate(const Range& r) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = r.start / page * page;
    uintptr_t end = (r.start + r.bytes + page - 1) / page * page;
    while (end > begin) {
      uintptr_t from = end > begin + kHugePageSize ? (end - 1) / kHugePageSize * kHugePageSize : begin;
      if (from < begin) from = begin;
      if (madvise(reinterpret_cast<void*>(from), end - from, MADV_POPULATE_WRITE) != 0) {
        // EINVAL: a system without it; anything else (unmapped, read-only): this range is done.
        return errno != EINVAL;
      }
      end = from;
    }
    return true;
  }
  // One write per page inside the range, last first, none once Settle() has been called since.
  void Touch(const Range& r, unsigned generation) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (r.start + page - 1) / page * page;
    const uintptr_t end = r.start + r.bytes;
    if (r.bytes < sizeof(uint32_t)) return;
    for (uintptr_t at = (end - sizeof(uint32_t)) / page * page; at >= first; at -= page) {
      if (cancel_.load(std::memory_order_relaxed) != generation) return;
      __atomic_fetch_or(reinterpret_cast<uint32_t*>(at), 0u, __ATOMIC_RELAXED);
      if (at < page) break;
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::condition_variable done_cv_;
  std::deque<Range> queue_;
  size_t pending_ = 0;
  bool started_ = false;
  bool unsupported_ = false;
  bool touching_ = false;
  std::atomic<unsigned> cancel_{0};
};

Populator& ThePopulator() {
  static auto* p = new Populator;  // lives to the end: its thread may still run at exit
  return *p;
}

}  // namespace

void PopulateInBackground(void* p, size_t bytes) {
  if (!p || !bytes) return;
  ThePopulator().Add(reinterpret_cast<uintptr_t>(p), bytes, false);
}

void TouchInBackground(void* p, size_t bytes) {
  if (!p || !bytes) return;
  ThePopulator().Add(reinterpret_cast<uintptr_t>(p), bytes, true);
}

void SettleBackgroundTouches() { ThePopulator().Settle(); }

void WaitForBackgroundPopulate() { ThePopulator().Wait(); }

void* MapHugePageAligned(size_t bytes, bool no_reserve, size_t* length) {
  return MapAligned(bytes, kHugePageSize, no_reserve, length);
}

void* MapHugePageHead(size_t bytes, size_t* length) {
  // The system makes huge pages only of the whole, aligned 2 MiB ranges inside the mapping.
  return MapAligned(bytes, static_cast<size_t>(sysconf(_SC_PAGESIZE)), false, length);
}

}  // namespace base
