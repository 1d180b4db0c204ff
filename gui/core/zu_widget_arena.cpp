/*
 * Carves small blocks out of mapped chunks by advancing a cursor, and hands freed blocks out again
 * before it takes fresh memory. ZuWidgetAllocate asks the process's arena first and turns to
 * operator new when that answers null. ZuWidgetFree repeats this choice from the size alone, so
 * both calls must be given the same size. Each arena's mutex guards its free lists, cursor and
 * counters together.
 */
#include "gui/core/zu_widget_arena.h"

#include <sys/mman.h>

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define ZU_ARENA_LEFT_OUT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZU_ARENA_LEFT_OUT 1
#endif
#endif

namespace {

// The mask needs a power-of-two alignment. For 4 MB at 4 MB alignment, 8 MB are mapped; if they
// start at 5 MB, the chunk starts at 8 MB, with 3 MB trimmed in front and 1 MB behind.
void* MapAligned(size_t size, size_t alignment) {
  // Over-map and trim so that the chunk starts on its alignment (huge pages need it).
  const size_t span = size + alignment;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + alignment - 1) & ~(static_cast<uintptr_t>(alignment) - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t tail = aligned + size;
  const uintptr_t raw_end = start + span;
  if (raw_end > tail) munmap(reinterpret_cast<void*>(tail), raw_end - tail);
  return reinterpret_cast<void*>(aligned);
}

}  // namespace

ZuSlabArena::ZuSlabArena(size_t small_chunk, size_t huge_chunk, size_t huge_after)
    : small_chunk_(small_chunk), huge_chunk_(huge_chunk), huge_after_(huge_after) {}

ZuSlabArena::~ZuSlabArena() {
  for (const Chunk& c : chunks_) munmap(c.base, c.size);
}

void ZuSlabArena::NewChunk(size_t at_least) {
  const bool huge = reserved_ >= huge_after_;
  size_t size = huge ? huge_chunk_ : small_chunk_;
  if (size < at_least) size = at_least;
  void* base = huge ? MapAligned(size, huge_chunk_) : mmap(nullptr, size, PROT_READ | PROT_WRITE,
                                                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // Both tests are needed: MapAligned reports failure as null, mmap as MAP_FAILED.
  if (!base || base == MAP_FAILED) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
  // A refused madvise is no error: the chunk is used all the same, just not counted as huge.
  if (huge && madvise(base, size, MADV_HUGEPAGE) == 0) ++huge_chunks_;
#endif
  chunks_.push_back({base, size});
  reserved_ += size;
  // What is left of the previous chunk is too small for this object; it is not used.
  cursor_ = static_cast<char*>(base);
  end_ = cursor_ + size;
}

void* ZuSlabArena::Allocate(size_t size) {
  if (size == 0 || size > kMaxArenaObject) return nullptr;
  const size_t cls = ClassOf(size);
  const size_t rounded = cls * kGranule;
  std::lock_guard<std::mutex> lock(mutex_);
  in_use_ += rounded;
  // A free block holds the link to the next one in its first bytes, which the 16-byte granule has
  // room for. Size 100 falls in class 7 and takes 112 bytes.
  if (void* p = free_[cls]) {
    free_[cls] = *static_cast<void**>(p);
    return p;
  }
  // Before the first chunk both pointers are null, so the room is 0 and the first allocation maps
  // one.
  if (static_cast<size_t>(end_ - cursor_) < rounded) {
    try {
      NewChunk(rounded);
    } catch (...) {
      // Takes back the count made above, as no block is handed out.
      in_use_ -= rounded;
      throw;
    }
  }
  void* p = cursor_;
  cursor_ += rounded;
  return p;
}

void ZuSlabArena::Free(void* p, size_t size) {
  if (!p || size == 0 || size > kMaxArenaObject) return;
  const size_t cls = ClassOf(size);
  std::lock_guard<std::mutex> lock(mutex_);
  in_use_ -= cls * kGranule;
  *static_cast<void**>(p) = free_[cls];
  // The size alone picks the list; one from a larger class would later hand this block out as
  // bigger than it is.
  free_[cls] = p;
}

size_t ZuSlabArena::BytesInUse() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return in_use_;
}

size_t ZuSlabArena::BytesReserved() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reserved_;
}

size_t ZuSlabArena::HugeChunkCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return huge_chunks_;
}

ZuSlabArena* GetWidgetArena() {
  // 256 KB chunks first, so that a small program keeps a small footprint; 4 MB huge-page chunks
  // once 8 MB are taken.
  static ZuSlabArena* arena = new ZuSlabArena(256 * 1024, 4 * 1024 * 1024, 8 * 1024 * 1024);
  return arena;
}

#if defined(ZU_ARENA_LEFT_OUT)

void* ZuWidgetAllocate(size_t size) { return ::operator new(size); }
void ZuWidgetFree(void* p, size_t) { ::operator delete(p); }
size_t ZuWidgetArenaBytesInUse() { return 0; }

#else

void* ZuWidgetAllocate(size_t size) {
  if (void* p = GetWidgetArena()->Allocate(size)) return p;
  return ::operator new(size);
}

void ZuWidgetFree(void* p, size_t size) {
  if (!p) return;
  // Must match the sizes Allocate turns down, or a block would go back to the wrong allocator.
  if (size == 0 || size > ZuSlabArena::kMaxArenaObject) {
    ::operator delete(p);  // the unsized form: clang leaves sized deallocation off by default
    return;
  }
  GetWidgetArena()->Free(p, size);
}

size_t ZuWidgetArenaBytesInUse() { return GetWidgetArena()->BytesInUse(); }

#endif
