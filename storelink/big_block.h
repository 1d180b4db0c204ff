// Large working memory taken straight from the system rather than from the heap: a book's page
// texts, its line list and the pieces it is read in. Blocks of 2 MB and more are aligned to 2 MB
// and asked for in huge pages, so touching them faults once per 2 MB rather than once per 4 KB
// (on some machines those faults cost more than the rest of an opening), and the heap does not
// grow page by page under them. Room never touched costs no memory.
#pragma once
#include <cstddef>

#include "base/huge_pages.h"

class BigBlock {
 public:
  BigBlock() = default;
  // Throws std::bad_alloc when the system gives no memory.
  explicit BigBlock(size_t bytes);
  ~BigBlock();
  BigBlock(BigBlock&& other) noexcept;
  BigBlock& operator=(BigBlock&& other) noexcept;
  BigBlock(const BigBlock&) = delete;
  BigBlock& operator=(const BigBlock&) = delete;

  void* data() const { return base_; }
  size_t size() const { return bytes_; }
  // Makes the block at least `bytes` long, keeping its contents (moved without copying when the
  // system can). Throws std::bad_alloc.
  void Grow(size_t bytes);

  static constexpr size_t kHugePage = base::kHugePageSize;

 private:
  void* base_ = nullptr;
  size_t bytes_ = 0;
};
