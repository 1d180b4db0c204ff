// Times the two font-service paths a reader page depends on: drawing a page of text once its
// glyphs are cached (target: under 1 ms) and measuring a whole width table (target: under 50 ms).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "platform/win/font_service.h"

namespace {

double Millis(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main() {
  const char* pinned = std::getenv("VELM_TEST_FONT");
  velm::fonts::AddFontFile(pinned ? pinned : "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");

  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = 600;
  bmi.bmiHeader.biHeight = -800;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  SelectObject(dc, bmp);
  HFONT page_font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"微软雅黑");
  SelectObject(dc, page_font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(30, 30, 30));

  // 35 lines of about 560 px each, mixing Chinese and Latin as a novel does.
  const std::u16string base =
      u"第一章 春天的故事 In the spring of 1998, 我们在小镇的河边第一次相遇。阳光很温暖, the river was wide and "
      u"slow, 柳树发出了新芽，孩子们在草地上奔跑 while the old bell rang twice. ";
  std::vector<std::u16string> lines;
  size_t pos = 0;
  for (int i = 0; i < 35; ++i) {
    std::u16string line;
    SIZE ext{0, 0};
    while (true) {
      line.push_back(base[pos % base.size()]);
      GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &ext);
      if (ext.cx > 560) {
        line.pop_back();
        break;
      }
      ++pos;
    }
    lines.push_back(line);
  }
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  auto draw_page = [&] {
    int y = 0;
    for (const auto& line : lines) {
      ExtTextOutW(dc, 20, y, 0, nullptr, line.c_str(), static_cast<UINT>(line.size()), nullptr);
      y += tm.tmHeight + 4;
    }
  };
  draw_page();  // fills the glyph cache
  const int rounds = 200;
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) draw_page();
  const double page_ms = Millis(std::chrono::steady_clock::now() - t0) / rounds;

  // A font never used before, so every width is computed, not cached.
  HFONT table_font = CreateFontW(-17, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"微软雅黑");
  SelectObject(dc, table_font);
  std::vector<INT> widths(65536);
  auto t1 = std::chrono::steady_clock::now();
  GetCharWidthW(dc, 0, 0xFFFF, widths.data());
  const double table_ms = Millis(std::chrono::steady_clock::now() - t1);
  auto t2 = std::chrono::steady_clock::now();
  GetCharWidthW(dc, 0, 0xFFFF, widths.data());
  const double cached_ms = Millis(std::chrono::steady_clock::now() - t2);

  std::printf("page of 35 lines, 600x800, 16 px, glyphs cached: %.3f ms (target < 1 ms)\n", page_ms);
  std::printf("65536 character widths, fresh font: %.2f ms (target < 50 ms); again: %.2f ms\n", table_ms, cached_ms);
  DeleteDC(dc);
  DeleteObject(bmp);
  DeleteObject(page_font);
  DeleteObject(table_font);
  return 0;
}
