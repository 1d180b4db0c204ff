// The measuring font of the platform.
#include "pagination.h"

std::unique_ptr<TextMeasure> TextMeasure::CreateDefault() {
  // Until the platform fonts are in, measure with fixed widths: 7 px for single-byte, 13 for the rest.
  return std::make_unique<TextMeasure>([](char16_t u) { return u < 0x80 ? 7 : 13; }, 7);
}
