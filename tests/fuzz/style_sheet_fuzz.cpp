// Style sheets and colour maps on any text (split in two by the first byte).
#include <cstdint>
#include <string>

#include "gui/draw/zu_style_sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string all(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t cut = all.empty() ? 0 : data[0] % (all.size() + 1);
  const std::string sheet_text = all.substr(0, cut), map_text = all.substr(cut);
  ColorMap map;
  map.Parse(map_text.c_str());
  map.Find("a");
  StyleSheet sheet;
  sheet.Parse(sheet_text.c_str());
  sheet.Reparse(map_text.c_str());
  if (StyleStateSet* set = sheet.FindClass(u"b")) {
    const StyleRecord& r = set->normal();
    // Rectangle maths on what was parsed stays in range.
    volatile int32_t w = r.padding.Width() + r.text_padding.Height() + r.shadow_padding.Width() + set->basic().size.Width();
    (void)w;
  }
  return 0;
}
