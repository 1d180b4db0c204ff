// The number readers of layouts and commands: four-number values (bounds, paddings, the window's
// "Size", "draw_bk_corner", "Rect"), colour words and plain integers, narrow and wide.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/zu_string_util.h"
#include "gui/core/zu_widget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  int32_t four[4];
  ParseFourInts(text, four);
  ParseRectFormA(text);
  ParseRectFormB(text);
  ParseColorValue(text);
  StringToInt(text);
  WStringToInt(NarrowToWide(text, 0));
  // The same texts as a widget's attributes.
  ZuWidget w(nullptr);
  for (const char* name : {"bounds", "padding", "text_padding", "bk_color", "width", "draw_bk_corner"})
    w.SetAttribute(name, text.c_str());
  return 0;
}
