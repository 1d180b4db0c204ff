// Special widgets in a window built from a layout (ZuGuiCreateWindow, headless): the web view shows
// the test library's pattern at its place, and a click in the palette's field turns the swatch to
// the picked colour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gui/core/window_fixture.h"
#include "gui/core/zu_widget_window_impl.h"
#include "gui/special/zu_color_palette.h"
#include "webmon/test_webmon.h"

using namespace factory_test;

namespace {

const char kLayout[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window Size="420,260" Title="special" id="root">
  <VLayout id="body" bk_color="255,255,255,255">
    <HLayout id="row" height="150">
      <VLayout id="pbox" width="200">
        <ZuColorSel id="pal" palletheight="100" barheight="30"/>
      </VLayout>
      <Widget id="ColorDisplay" width="40" bk_color="255,0,0,0"/>
      <WebView id="web" width="160" url="https://example.test/"/>
    </HLayout>
    <Widget id="rest"/>
  </VLayout>
</Window>)";

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int k = 0; k < 24; k += 8) {
    const int d = static_cast<int>((a >> k) & 0xFF) - static_cast<int>((b >> k) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

uint32_t RgbOfColorref(COLORREF c) { return (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF); }

}  // namespace

TEST(SpecialWindow, WebViewPatternAndPaletteClick) {
  ScopedFramework fw;
  TestPackage pkg({{"Main.xml", kLayout}});
  RecordingClient client;
  client.Create(nullptr);
  ASSERT_EQ(client.created, 1);
  HWND hwnd = client.hwnd;
  ASSERT_NE(hwnd, nullptr);
  velm::testing::PumpUntilIdle();
  InvalidateRect(hwnd, nullptr, TRUE);
  velm::testing::PumpUntilIdle();

  auto* impl = dynamic_cast<ZuWidgetWindowImpl*>(client.window);
  ASSERT_NE(impl, nullptr);
  auto* pal = dynamic_cast<ZuColorPalette*>(impl->root()->FindElement(u"pal"));
  ASSERT_NE(pal, nullptr);
  // Laid out by its container, the palette found the swatch beside it.
  EXPECT_EQ(pal->GetFrameRect(), ZuRect(0, 0, 200, 150));
  EXPECT_EQ(pal->swatch(), impl->root()->FindElement(u"ColorDisplay"));
  // The browser paints its body and a 10 x 10 mark at the view's top-left (240, 0).
  EXPECT_EQ(PixelAt(hwnd, 245, 5), RgbOfColorref(webmon_test::kMarkColor));
  EXPECT_EQ(PixelAt(hwnd, 320, 100), RgbOfColorref(webmon_test::kBodyColor));
  EXPECT_EQ(PixelAt(hwnd, 320, 200), 0xFFFFFFu);

  // The palette's field is 200 x 100 at (0, 0): a click 50 across, 50 down picks hue 90 and
  // lightness 100.
  velm::testing::Click(hwnd, 50, 50);
  velm::testing::PumpUntilIdle();
  const uint32_t picked = ZuHslToRgb(90 / 360.0f, 1.0f, 0.5f);
  const uint32_t want = (picked & 0xFF) << 16 | (picked & 0xFF00) | ((picked >> 16) & 0xFF);
  EXPECT_EQ(PixelAt(hwnd, 220, 75), want);
  // The field itself is on screen where the layout put it.
  EXPECT_TRUE(Near(PixelAt(hwnd, 150, 25),
                   [] {
                     const uint32_t c = ZuHslToRgb(270 / 360.0f, 1.0f, 150 / 200.0f);
                     return (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
                   }(),
                   16));
  if (const char* dir = std::getenv("VELM_SPECIAL_PNG")) velm::testing::SavePng(hwnd, std::string(dir) + "/window.png");
  DestroyWindow(hwnd);
}
