// The world-data readers over arbitrary bytes: the three world files, the city lists inside them
// and the time-zone file. The first byte picks the reader; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "gui/controls/zu_world_data_store.h"
#include "gui/draw/world_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint8_t pick = data[0];
  const uint8_t* file = data + 1;
  size_t length = size - 1;
  WorldData world;
  switch (pick % 5) {
    case 0: world.ParseWorldNames(file, length); break;
    case 1: world.ParseCityData(file, length); break;
    case 2: world.ParseImageCss(file, length); break;
    case 3: ReadTimeZoneRecords(file, length); break;
    default: {
      std::u16string list;
      for (size_t i = 0; i + 1 < length; i += 2) list.push_back(static_cast<char16_t>(file[i] | (file[i + 1] << 8)));
      ZuGuiArgs target;
      ParseCityList(list, u"|", &target);
      WStringToInt(list);
      break;
    }
  }
  // Whatever was read must answer lookups.
  for (int i = 0; i < world.countries()->ItemCount(); ++i) {
    ZuGuiArgs* c = world.countries()->ItemAt(i);
    std::string key = WideToNarrow(c->GetChildWString("alias"), 0);
    world.GetCountryName(key);
    world.GetFlagOffset(key);
    world.GetCities(key);
  }
  return 0;
}
