// Large private memory mapped straight from the system: zeroed, starting on a 2 MiB boundary and
// asked for in huge pages, so touching it faults once per 2 MiB rather than once per 4 KiB.
#pragma once
#include <cstddef>
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace base {

constexpr size_t kHugePageSize = size_t{2} << 20;

// Maps `bytes` rounded up to whole huge pages; `*length` receives the mapped length, which
// munmap takes back. With `no_reserve` the system reserves no swap for it (MAP_NORESERVE). Null
// when the system gives no memory. The huge pages are a hint: without them the block works in
// small pages.
void* MapHugePageAligned(size_t bytes, bool no_reserve, size_t* length);
// The same without rounding up to whole huge pages: `bytes` rounded up to small pages, the whole
// huge pages at its start in huge pages and the rest in small ones, so it takes no more memory
// than the bytes touched (a window-sized buffer that is filled whole, say).
void* MapHugePageHead(size_t bytes, size_t* length);

// Has a background thread fault in the pages of [p, p + bytes) for writing, last pages first, while
// the caller goes on: the first touch of fresh memory costs a fault per page, and a window-sized
// buffer filled for its first paint would otherwise pay them all on the UI thread. The contents stay
// as they are; a range unmapped meanwhile is skipped. Without the system's support it does nothing.
void PopulateInBackground(void* p, size_t bytes);
// The same, and then writes to every page without changing a byte (an atomic or with zero, last pages
// first), for memory some systems back only when it is first written (a shared segment under a
// virtual machine, say). For memory its owner may unmap: it calls SettleBackgroundTouches() first.
void TouchInBackground(void* p, size_t bytes);
// Drops the TouchInBackground ranges not begun and waits until none is being touched.
void SettleBackgroundTouches();
// Waits until every range handed to the thread so far is done (for tests).
void WaitForBackgroundPopulate();

}  // namespace base

VELM_PLATFORM_API_END
