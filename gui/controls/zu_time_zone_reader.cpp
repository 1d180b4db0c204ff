// The time-zone file's reader on its own: it needs nothing of the framework, so the fuzz target builds
// it without the library.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/controls/zu_world_data_store.h"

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
