// The measuring font of the platform: the icon-title face, 10 points at 96 dpi (height -13),
// selected into a memory DC compatible with the display.
#include <cstring>

#include "pagination.h"
#include "win/gdi.h"
#include "win/kernel.h"
#include "win/user.h"

namespace {

class GdiMeasure {
 public:
  GdiMeasure() {
    screen_ = CreateDCA("display", nullptr, nullptr, nullptr);
    dc_ = CreateCompatibleDC(screen_);
    if (!dc_) return;
    SetMapMode(dc_, MM_TEXT);
    LOGFONTW icon_title{};
    SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof(icon_title), &icon_title, 0);
    LOGFONTW lf{};
    lf.lfHeight = -MulDiv(10, 96, 72);  // 10 points at 96 dpi, whatever the screen says
    lf.lfCharSet = DEFAULT_CHARSET;
    std::memcpy(lf.lfFaceName, icon_title.lfFaceName, sizeof lf.lfFaceName);
    font_ = CreateFontIndirectW(&lf);
    if (!font_) return;
    HGDIOBJ old = SelectObject(dc_, font_);
    TEXTMETRICW tm{};
    if (GetTextMetricsW(dc_, &tm)) average_ = tm.tmAveCharWidth;
    SelectObject(dc_, old);
  }
  ~GdiMeasure() {
    if (font_) DeleteObject(font_);
    if (dc_) DeleteDC(dc_);
    if (screen_) DeleteDC(screen_);
  }
  GdiMeasure(const GdiMeasure&) = delete;
  GdiMeasure& operator=(const GdiMeasure&) = delete;

  // The unit's width; 0 when the font gives none (the caller then takes the average).
  int Width(char16_t u) {
    if (!dc_ || !font_) return 0;
    HGDIOBJ old = SelectObject(dc_, font_);
    INT w = 0;
    BOOL ok = GetCharWidthW(dc_, u, u, &w);
    SelectObject(dc_, old);
    return ok ? w : 0;
  }
  int average() const { return average_; }

 private:
  HDC screen_ = nullptr;
  HDC dc_ = nullptr;
  HFONT font_ = nullptr;
  int average_ = 0;
};

}  // namespace

std::unique_ptr<TextMeasure> TextMeasure::CreateDefault() {
  auto gdi = std::make_shared<GdiMeasure>();
  int average = gdi->average();
  return std::make_unique<TextMeasure>([gdi](char16_t u) { return gdi->Width(u); }, average);
}
