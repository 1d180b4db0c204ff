// Memory for widgets and their side blocks. A list of 100,000 rows makes 700,000 widgets of a few
// hundred bytes each; taken from the C heap one by one, most of the time goes into first-touch page
// faults of fresh heap pages and into the heap's own chunk headers. The arena hands out objects of up
// to kMaxArenaObject bytes from large chunks (the later ones backed by transparent huge pages where
// the system offers them), keeps one free list per 16-byte size class and reuses freed objects of the
// same class. Chunks stay mapped for the life of the process.
//
// Builds with AddressSanitizer leave the arena out (objects come from operator new), so that
// use-after-free and leak checks keep seeing every widget.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class ZuSlabArena {
 public:
  static constexpr size_t kGranule = 16;
  static constexpr size_t kMaxArenaObject = 4096;

  // Chunks of `small_chunk` bytes until `huge_after` bytes were reserved, then chunks of
  // `huge_chunk` bytes aligned to it and advised as huge pages.
  ZuSlabArena(size_t small_chunk, size_t huge_chunk, size_t huge_after);
  ~ZuSlabArena();  // unmaps every chunk: only for arenas whose objects are all gone
  ZuSlabArena(const ZuSlabArena&) = delete;
  ZuSlabArena& operator=(const ZuSlabArena&) = delete;

  // Sizes above kMaxArenaObject (and 0) are the caller's business: Allocate answers null for them.
  // Never null otherwise (throws std::bad_alloc when the system refuses memory).
  void* Allocate(size_t size);
  // `size` is the size given to Allocate for this object.
  void Free(void* p, size_t size);

  // Bytes handed out and not freed (sizes rounded to the granule); bytes mapped.
  size_t BytesInUse() const;
  size_t BytesReserved() const;
  size_t HugeChunkCount() const;

 private:
  struct Chunk {
    void* base;
    size_t size;
  };
  static size_t ClassOf(size_t size) { return (size + kGranule - 1) / kGranule; }
  void NewChunk(size_t at_least);

  const size_t small_chunk_;
  const size_t huge_chunk_;
  const size_t huge_after_;
  mutable std::mutex mutex_;
  void* free_[kMaxArenaObject / kGranule + 1] = {};
  char* cursor_ = nullptr;
  char* end_ = nullptr;
  size_t in_use_ = 0;
  size_t reserved_ = 0;
  size_t huge_chunks_ = 0;
  std::vector<Chunk> chunks_;
};

// The process's widget arena (never destroyed, so widgets freed at exit still find it).
ZuSlabArena* GetWidgetArena();
// What widgets and their blocks allocate through: the arena, or operator new when the arena is left
// out or the object is too large.
void* ZuWidgetAllocate(size_t size);
void ZuWidgetFree(void* p, size_t size);
// Bytes of widgets and blocks in the arena now (0 when it is left out); benchmarks add this to the
// C heap's figure.
size_t ZuWidgetArenaBytesInUse();
