/*
 * Makes the world-data store on first use and hands the same one to each later caller, and passes
 * the time-zone document to its reader. One atomic word serves as both lock and pointer: the
 * caller that swaps 0 for 1 builds the store and publishes its address, while others yield until
 * it appears. The at-exit callback takes the address out and deletes the store.
 */
#include "gui/controls/zu_world_data_store.h"

#include <atomic>
#include <memory>
#include <new>
#include <thread>

#include "base/at_exit.h"

namespace {

// 0: no store; 1: being made; anything else: the store's address.
std::atomic<uintptr_t> g_world_data{0};
// No real store can have this address, since allocations are aligned.
constexpr uintptr_t kCreating = 1;

// The word is emptied before the delete, so the dying store can no longer be found through it.
void DeleteWorldData(void*) {
  uintptr_t word = g_world_data.exchange(0);
  if (word > kCreating) delete reinterpret_cast<WorldData*>(word);
}

}  // namespace

WorldData* GetWorldData() {
  for (;;) {
    uintptr_t word = g_world_data.load(std::memory_order_acquire);
    if (word > kCreating) return reinterpret_cast<WorldData*>(word);
    if (word == 0) {
      uintptr_t expected = 0;
      if (g_world_data.compare_exchange_strong(expected, kCreating)) {
        WorldData* store = new (std::nothrow) WorldData();
        if (!store) {
          // Back to 0, so waiting callers can try for themselves instead of yielding forever.
          g_world_data.store(0);
          return nullptr;
        }
        // The release pairs with the acquire load above: whoever sees the address also sees the
        // finished store.
        g_world_data.store(reinterpret_cast<uintptr_t>(store), std::memory_order_release);
        base::AtExitManager::RegisterCallback(DeleteWorldData, nullptr);
        return store;
      }
      continue;
    }
    std::this_thread::yield();  // another caller is making it
  }
}

// An empty reader gives null data with length 0, which yields no records.
std::vector<std::u16string> LoadTimeZoneRecords(const ResourceDocumentReader& reader) {
  size_t length = 0;
  std::unique_ptr<uint8_t[]> data(reader ? reader(u"world/timezone.data", &length) : nullptr);
  return ReadTimeZoneRecords(data.get(), length);
}
