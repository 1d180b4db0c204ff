#include "base/huge_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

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

}  // namespace

void* MapHugePageAligned(size_t bytes, bool no_reserve, size_t* length) {
  return MapAligned(bytes, kHugePageSize, no_reserve, length);
}

void* MapHugePageHead(size_t bytes, size_t* length) {
  // The system makes huge pages only of the whole, aligned 2 MiB ranges inside the mapping.
  return MapAligned(bytes, static_cast<size_t>(sysconf(_SC_PAGESIZE)), false, length);
}

}  // namespace base
