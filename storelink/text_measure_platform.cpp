// The measuring font of the platform: the icon-title face at 10 points, 96 dpi (13 px em).
#include "pagination.h"

#include "win/font_service.h"

std::unique_ptr<TextMeasure> TextMeasure::CreateDefault() {
  velm::fonts::FontRequest request;
  request.face = u"微软雅黑";  // the icon-title face of the system the reader is made for
  request.size = 13;
  request.weight = 400;
  std::shared_ptr<velm::fonts::Font> font = velm::fonts::GetFont(request);
  if (!font) return std::make_unique<TextMeasure>(TextMeasure::RawWidth(), 7);
  int average = font->metrics().ave_char_width;
  return std::make_unique<TextMeasure>([font](char16_t u) { return font->UnitAdvance(u); }, average);
}
