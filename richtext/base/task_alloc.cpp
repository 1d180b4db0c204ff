/*
 * Fronts the COM task allocator for the engine, with a gate before allocating and resizing that is
 * constantly true without the test hooks.
 */
#include "richtext/base/task_alloc.h"

#include <cstring>

// Allocations fail on purpose in the tests' builds only.
#ifdef VELM_TEST_HOOKS
namespace {
long g_failAfter = -1;

bool AllocAllowed() {
  // Resizes draw on the count too: from 1, one call passes, then everything fails.
  if (g_failAfter < 0) return true;
  if (g_failAfter == 0) return false;
  --g_failAfter;
  return true;
}
}  // namespace

void QuorSetAllocFailAfterForTesting(long n) { g_failAfter = n; }
#else
namespace {
constexpr bool AllocAllowed() { return true; }
}  // namespace
#endif

void* QuorAlloc(size_t cb) {
  if (!AllocAllowed()) return nullptr;
  void* pv = CoTaskMemAlloc(cb);
  if (pv) std::memset(pv, 0, cb);
  return pv;
}

void* QuorRealloc(void* pv, size_t cb) {
  if (!AllocAllowed()) return nullptr;
  return CoTaskMemRealloc(pv, cb);
}

void QuorFree(void* pv) {
  if (pv) CoTaskMemFree(pv);
}
