// Global memory blocks. Fixed blocks are their own address; movable blocks are handles that
// GlobalLock turns into an address. Every handle is checked against the live table, so a bad or
// freed handle fails instead of touching memory.
#include "win/kernel.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

constexpr SIZE_T kMaxBlock = 0x7FFFFFFF;  // the largest block a 32-bit process could get

struct Block {
  void* data;
  SIZE_T size;
  UINT flags;
  int locks;
};

struct Table {
  std::mutex mu;
  std::unordered_map<void*, Block> by_handle;  // handle (fixed: the address) -> block
  std::unordered_map<void*, void*> by_data;    // address -> handle
};

Table& T() {
  static Table* t = new Table();
  return *t;
}

Block* Find(Table& t, HGLOBAL h) {
  auto it = t.by_handle.find(h);
  return it == t.by_handle.end() ? nullptr : &it->second;
}

}  // namespace

extern "C" {

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  if (bytes > kMaxBlock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* data = (flags & GMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* handle = data;
  if (flags & GMEM_MOVEABLE) {
    handle = std::malloc(1);  // a distinct address that is never dereferenced
    if (!handle) {
      std::free(data);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
  }
  Table& t = T();
  std::lock_guard<std::mutex> l(t.mu);
  t.by_handle[handle] = Block{data, bytes, flags & (GMEM_MOVEABLE | GMEM_DISCARDABLE | GMEM_DDESHARE), 0};
  t.by_data[data] = handle;
  return handle;
}

HGLOBAL GlobalFree(HGLOBAL h) {
  if (!h) return nullptr;
  Table& t = T();
  std::lock_guard<std::mutex> l(t.mu);
  Block* b = Find(t, h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return h;
  }
  t.by_data.erase(b->data);
  std::free(b->data);
  if (b->data != h) std::free(h);
  t.by_handle.erase(h);
  return nullptr;
}

LPVOID GlobalLock(HGLOBAL h) {
  Table& t = T();
  std::lock_guard<std::mutex> l(t.mu);
  Block* b = Find(t, h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if ((b->flags & GMEM_MOVEABLE) && b->locks < GMEM_LOCKCOUNT) ++b->locks;
  return b->data;
}

BOOL GlobalUnlock(HGLOBAL h) {
  Table& t = T();
  std::lock_guard<std::mutex> l(t.mu);
  Block* b = Find(t, h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!(b->flags & GMEM_MOVEABLE)) return TRUE;  // fixed blocks are always "locked"
  if (b->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  --b->locks;
  SetLastError(ERROR_SUCCESS);
  return b->locks > 0;
}

SIZE_T GlobalSize(HGLOBAL h) {
  Table& t = T();
  std::lock_guard<std::mutex> l(t.mu);
  Block* b = Find(t, h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return b->size;
}

UINT GlobalFlags(HGLOBAL h) {
  Table& t = T();
  std::lock_guard<std::mutex> l(t.mu);
  Block* b = Find(t, h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return GMEM_INVALID_HANDLE;
  }
  return (b->flags & (GMEM_DISCARDABLE | GMEM_DDESHARE)) | static_cast<UINT>(b->locks);
}

HGLOBAL GlobalHandle(LPCVOID p) {
  Table& t = T();
  std::lock_guard<std::mutex> l(t.mu);
  auto it = t.by_data.find(const_cast<void*>(p));
  if (it == t.by_data.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

// Movable blocks may move; a fixed block moves only when GMEM_MOVEABLE is passed (its handle then
// changes), otherwise it can only shrink in place.
HGLOBAL GlobalReAlloc(HGLOBAL h, SIZE_T bytes, UINT flags) {
  if (bytes > kMaxBlock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Table& t = T();
  std::lock_guard<std::mutex> l(t.mu);
  Block* b = Find(t, h);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (flags & GMEM_MODIFY) {
    if (flags & GMEM_DISCARDABLE) b->flags |= GMEM_DISCARDABLE;
    return h;
  }
  bool movable = b->flags & GMEM_MOVEABLE;
  if (!movable && bytes > b->size && !(flags & GMEM_MOVEABLE)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (!movable && bytes <= b->size) {
    b->size = bytes;
    return h;
  }
  void* data = std::realloc(b->data, bytes ? bytes : 1);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if ((flags & GMEM_ZEROINIT) && bytes > b->size) std::memset(static_cast<char*>(data) + b->size, 0, bytes - b->size);
  Block nb = *b;
  nb.data = data;
  nb.size = bytes;
  t.by_data.erase(b->data);
  void* handle = h;
  if (!movable) {  // the fixed block's address is its handle
    t.by_handle.erase(h);
    handle = data;
  }
  t.by_handle[handle] = nb;
  t.by_data[data] = handle;
  return handle;
}

}  // extern "C"
