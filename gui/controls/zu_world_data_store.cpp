#include "gui/controls/zu_world_data_store.h"

#include <atomic>
#include <memory>
#include <new>
#include <thread>

#include "base/at_exit.h"

namespace {

// 0: no store; 1: being made; anything else: the store's address.
std::atomic<uintptr_t> g_world_data{0};
constexpr uintptr_t kCreating = 1;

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
          g_world_data.store(0);
          return nullptr;
        }
        g_world_data.store(reinterpret_cast<uintptr_t>(store), std::memory_order_release);
        base::AtExitManager::RegisterCallback(DeleteWorldData, nullptr);
        return store;
      }
      continue;
    }
    std::this_thread::yield();  // another caller is making it
  }
}

std::vector<std::u16string> ReadTimeZoneRecords(const uint8_t* data, size_t length) {
  std::vector<std::u16string> records;
  if (!data || length < 2 || data[0] != 0xFF || data[1] != 0xFE) return records;
  std::u16string text;
  for (size_t i = 2; i + 1 < length; i += 2) {
    char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  size_t start = 0, at;
  while ((at = text.find(u'@', start)) != std::u16string::npos) {
    records.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  std::u16string last = text.substr(start);
  size_t colon = last.find(u':');
  if (colon != std::u16string::npos && colon + 3 < last.size()) last.resize(colon + 3);
  records.push_back(last);
  return records;
}

std::vector<std::u16string> LoadTimeZoneRecords(const ResourceDocumentReader& reader) {
  size_t length = 0;
  std::unique_ptr<uint8_t[]> data(reader ? reader(u"world/timezone.data", &length) : nullptr);
  return ReadTimeZoneRecords(data.get(), length);
}
