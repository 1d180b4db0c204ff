// Every block of the engine comes from the COM task allocator, zero-filled. Tests can make the
// allocator fail after a number of calls to drive the out-of-memory paths.
#pragma once
#include <cstddef>

#include "win/types.h"

void* QuorAlloc(size_t cb);                 // zero-filled; null on failure
void* QuorRealloc(void* pv, size_t cb);     // null on failure (the old block stays)
void QuorFree(void* pv);

// Test hook (the tests' builds only): the next n allocations succeed, every later one fails; -1
// turns failures off.
void QuorSetAllocFailAfterForTesting(long n);

// Base of engine objects: placement in the task allocator; a failed `new` yields null.
struct CQuorAlloc {
  static void* operator new(size_t cb) noexcept { return QuorAlloc(cb); }
  static void operator delete(void* pv) noexcept { QuorFree(pv); }
};
