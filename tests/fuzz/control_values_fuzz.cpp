// The values the basic controls read from outside: the time-zone file, the number formats of labels
// and links, and the menu rows' four-number colours (the base's four-number values have the widget
// target). The first byte picks the reader; the rest is its input. The readers are built here from
// their sources, without the library.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/zu_string_util.h"
#include "gui/controls/zu_control_util.h"
#include "gui/controls/zu_world_data_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t pick = data[0];
  const uint8_t* in = data + 1;
  const size_t length = size - 1;
  switch (pick % 3) {
    case 0: {
      size_t total = 0;
      for (const std::u16string& r : ReadTimeZoneRecords(in, length)) total += r.size();
      // Records are pieces of the text after the mark: never more than it holds.
      if (total > length / 2) std::abort();
      break;
    }
    case 1: {
      const std::string value(reinterpret_cast<const char*>(in), length);
      const uint32_t color = ParseLooseColor(value);
      // Numbers with single commas between them read the same with blanks in place of the commas.
      bool plain = !value.empty() && value.front() != ',' && value.back() != ',' && value.find(",,") == std::string::npos;
      for (char c : value) plain = plain && ((c >= '0' && c <= '9') || c == ',');
      if (plain) {
        std::string spaced;
        for (char c : value) spaced.push_back(c == ',' ? ' ' : c);
        if (ParseLooseColor(spaced) != color) std::abort();
      }
      break;
    }
    default: {
      if (length < 4) return 0;
      int n = 0;
      for (int i = 0; i < 4; ++i) n = static_cast<int>(static_cast<uint32_t>(n) << 8 | in[i]);
      std::u16string format;
      for (size_t i = 4; i + 1 < length; i += 2) format.push_back(static_cast<char16_t>(in[i] | (in[i + 1] << 8)));
      const bool single = IsSingleIntegerFormat(format);
      const std::u16string text = FormatNumberText(format, n);
      if (text.size() > 1024) std::abort();
      if (!single && text != IntToWString(n)) std::abort();
      break;
    }
  }
  return 0;
}
