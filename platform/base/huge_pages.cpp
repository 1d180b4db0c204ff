#include "base/huge_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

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
  void Add(uintptr_t start, size_t bytes) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (unsupported_) return;
      queue_.push_back(Range{start, bytes});
      ++pending_;
      if (!started_) {
        started_ = true;
        std::thread([this] { Run(); }).detach();
      }
    }
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mu_);
    done_cv_.wait(lock, [&] { return pending_ == 0; });
  }

 private:
  struct Range {
    uintptr_t start;
    size_t bytes;
  };
  void Run() {
    base::PlatformThread::SetName("VelmPrefault");
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      cv_.wait(lock, [&] { return !queue_.empty(); });
      Range r = queue_.front();
      queue_.pop_front();
      lock.unlock();
      const bool ok = Populate(r);
      lock.lock();
      if (!ok) unsupported_ = true;
      if (--pending_ == 0 || unsupported_) {
        if (unsupported_) {
          pending_ -= queue_.size();
          queue_.clear();
        }
        done_cv_.notify_all();
      }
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

  std::mutex mu_;
  std::condition_variable cv_;
  std::condition_variable done_cv_;
  std::deque<Range> queue_;
  size_t pending_ = 0;
  bool started_ = false;
  bool unsupported_ = false;
};

Populator& ThePopulator() {
  static auto* p = new Populator;  // lives to the end: its thread may still run at exit
  return *p;
}

}  // namespace

void PopulateInBackground(void* p, size_t bytes) {
  if (!p || !bytes) return;
  ThePopulator().Add(reinterpret_cast<uintptr_t>(p), bytes);
}

void WaitForBackgroundPopulate() { ThePopulator().Wait(); }

void* MapHugePageAligned(size_t bytes, bool no_reserve, size_t* length) {
  return MapAligned(bytes, kHugePageSize, no_reserve, length);
}

void* MapHugePageHead(size_t bytes, size_t* length) {
  // The system makes huge pages only of the whole, aligned 2 MiB ranges inside the mapping.
  return MapAligned(bytes, static_cast<size_t>(sysconf(_SC_PAGESIZE)), false, length);
}

}  // namespace base
