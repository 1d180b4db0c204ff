#include "big_block.h"

#include <sys/mman.h>

#include <cstring>
#include <new>
#include <utility>

namespace {

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

void* MapAnonymous(size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return p;
}

}  // namespace

BigBlock::BigBlock(size_t bytes) {
  if (bytes < kHugePage) {
    bytes_ = RoundUp(bytes > 0 ? bytes : 1, size_t(4096));
    base_ = MapAnonymous(bytes_);
    return;
  }
  base_ = base::MapHugePageAligned(bytes, true, &bytes_);
  if (!base_) throw std::bad_alloc();
}

BigBlock::~BigBlock() {
  if (base_) ::munmap(base_, bytes_);
}

BigBlock::BigBlock(BigBlock&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

BigBlock& BigBlock::operator=(BigBlock&& other) noexcept {
  if (this != &other) {
    if (base_) ::munmap(base_, bytes_);
    base_ = std::exchange(other.base_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

void BigBlock::Grow(size_t bytes) {
  if (bytes <= bytes_) return;
  if (!base_) {
    *this = BigBlock(bytes);
    return;
  }
  // A new block of huge pages, with the old contents moved over as whole pages where the system
  // can (the old block's pages are not copied), otherwise copied.
  BigBlock fresh(bytes);
  void* moved = ::mremap(base_, bytes_, bytes_, MREMAP_MAYMOVE | MREMAP_FIXED, fresh.base_);
  if (moved == MAP_FAILED) {
    std::memcpy(fresh.base_, base_, bytes_);
    ::munmap(base_, bytes_);
  } else if (fresh.bytes_ >= kHugePage) {
    ::madvise(fresh.base_, fresh.bytes_, MADV_HUGEPAGE);  // one mapping again, so the next move works
  }
  base_ = std::exchange(fresh.base_, nullptr);
  bytes_ = std::exchange(fresh.bytes_, 0);
}
