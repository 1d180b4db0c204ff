// The colour palette: the single-precision conversions, its three commands, the swatch and the
// listener kept in step, and picking in the field and the bar of a real window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gui/controls/controls_fixture.h"
#include "gui/controls/zu_slider_widget.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/special/zu_color_palette.h"
#include "gui/support/widget_test_host.h"
#include "gui/text/fake_engine.h"
#include "gui/text/zu_number_widget.h"
#include "special_fixtures.h"

namespace {

using special_test::Rgb;

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int k = 0; k < 24; k += 8) {
    const int d = static_cast<int>((a >> k) & 0xFF) - static_cast<int>((b >> k) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

struct ColorLog : ZuColorPaletteListener {
  std::vector<uint32_t> colors;
  std::u16string last_id;
  void OnPaletteColorChanged(const std::u16string& id, ZuColorPalette*, uint32_t color) override {
    last_id = id;
    colors.push_back(color);
  }
};

TEST(ColorConversionTest, HslToRgbAndBack) {
  struct Case {
    float h, s, l;
    uint32_t rgb;
  } cases[] = {
      {0.0f, 1.0f, 0.5f, 0x000000FF},         // red in the low byte
      {1.0f / 3.0f, 1.0f, 0.5f, 0x0000FF00},  // green
      {2.0f / 3.0f, 1.0f, 0.5f, 0x00FF0000},  // blue
      {0.3f, 0.0f, 0.5f, 0x007F7F7F},         // a grey: 127 in each byte, whatever the hue
      {0.0f, 0.0f, 1.0f, 0x00FFFFFF},
      {0.5f, 1.0f, 0.5f, 0x00FEFF00},  // the defaults: blue 0.99999994 in single precision
  };
  for (const Case& c : cases) EXPECT_EQ(ZuHslToRgb(c.h, c.s, c.l), c.rgb) << c.h << " " << c.s << " " << c.l;

  float h = -1, s = -1, l = -1;
  ZuRgbToHsl(0x00FF0000, &h, &s, &l);
  EXPECT_FLOAT_EQ(h, 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(s, 1.0f);
  EXPECT_FLOAT_EQ(l, 0.5f);
  ZuRgbToHsl(0, &h, &s, &l);
  EXPECT_EQ(h, 0.0f);
  EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(l, 0.0f);
  ZuRgbToHsl(0x000000FF, &h, &s, &l);
  EXPECT_EQ(h, 0.0f);
}

class ColorPaletteTest : public ::testing::Test {
 protected:
  ColorPaletteTest() : host_(420, 320) {
    host_.SetAttribute("bk_color", "255,255,255,255");
    host_.SetPos(ZuRect(0, 0, 420, 320));
    box_ = new ZuWidget(&host_);
    swatch_ = new ZuWidget(&host_);
    swatch_->SetElementId(u"ColorDisplay");
    swatch_->SetAttribute("bk_color", "255,0,0,0");
    swatch_->SetPos(ZuRect().SetXYWH(380, 10, 30, 30));
    const char16_t* const ids[3] = {u"SliderR", u"SliderG", u"SliderB"};
    for (int i = 0; i < 3; ++i) {
      sliders_[i] = new ZuSliderWidget(&host_);
      sliders_[i]->SetElementId(ids[i]);
      sliders_[i]->SetPos(ZuRect().SetXYWH(10, 280 + 12 * i, 255, 10));
    }
    palette_ = dynamic_cast<ZuColorPalette*>(GetWidgetTagConstructor("ZuColorSel")(box_));
    palette_->SetElementId(u"pal");
    palette_->SetAttribute("palletheight", "200");
    palette_->SetAttribute("barheight", "30");
    palette_->SetListener(&log_);
    box_->SetPos(ZuRect().SetXYWH(10, 10, 360, 260));
    palette_->SetPos(ZuRect().SetXYWH(0, 0, 360, 240));
  }
  static std::vector<std::string> GetColor(ZuColorPalette* p) {
    ZuGuiArgs args;
    p->ExecCommand(u"GetColor", &args);
    return {args.GetChildString("RValue"), args.GetChildString("GValue"), args.GetChildString("BValue")};
  }
  static void SetBk(ZuColorPalette* p, const char* r, const char* g, const char* b) {
    ZuGuiArgs args;
    args.SetChildString("RValue", r);
    args.SetChildString("GValue", g);
    args.SetChildString("BValue", b);
    p->ExecCommand(u"SetBkColor", &args);
  }

  velm::testing::ScopedUiLoop loop_;
  velm::testing::WidgetTestHost host_;
  ZuWidget* box_ = nullptr;
  ZuWidget* swatch_ = nullptr;
  ZuColorPalette* palette_ = nullptr;
  ZuSliderWidget* sliders_[3] = {};
  ColorLog log_;
};

TEST_F(ColorPaletteTest, DefaultsCommandsAndSwatch) {
  ASSERT_NE(palette_, nullptr);
  EXPECT_EQ(palette_->hue(), 180);
  EXPECT_EQ(palette_->saturation(), 200);
  EXPECT_EQ(palette_->lightness(), 100);
  EXPECT_EQ(GetColor(palette_), (std::vector<std::string>{"0", "255", "254"}));
  // The first placement filled field and bar and told the listener, then found the swatch, which
  // hears of the next change.
  EXPECT_EQ(palette_->swatch(), swatch_);
  ASSERT_FALSE(log_.colors.empty());
  EXPECT_EQ(log_.colors.back(), 0xFFFEFF00u);
  EXPECT_EQ(log_.last_id, u"pal");
  EXPECT_EQ(palette_->GetColor(), swatch_->GetBkColor());

  // Only the low byte of each value counts: 300 is 44.
  SetBk(palette_, "300", "0", "0");
  const int h = palette_->hue(), s = palette_->saturation(), l = palette_->lightness();
  SetBk(palette_, "44", "0", "0");
  EXPECT_EQ(palette_->hue(), h);
  EXPECT_EQ(palette_->saturation(), s);
  EXPECT_EQ(palette_->lightness(), l);
  EXPECT_EQ(l, 17);  // 44 / 255 / 2 of 200

  // A grey keeps its own (zero) saturation: the swatch and the listener get grey, not red.
  SetBk(palette_, "128", "128", "128");
  EXPECT_EQ(palette_->hue(), 0);
  EXPECT_EQ(palette_->saturation(), 0);
  EXPECT_EQ(palette_->lightness(), 100);
  EXPECT_EQ(swatch_->GetBkColor(), 0xFF7F7F7Fu);
  EXPECT_EQ(log_.colors.back(), 0xFF7F7F7Fu);
  EXPECT_EQ(GetColor(palette_), (std::vector<std::string>{"127", "127", "127"}));
  // The field does not turn grey all over (nothing would be left to pick): it shows the hues at
  // full saturation.
  EXPECT_TRUE(palette_->FieldShowsFullSaturation());
  EXPECT_EQ(palette_->BitmapPixel(0, 99), ZuHslToRgb(0, 1, 100 / 200.0f));
  EXPECT_EQ(palette_->BitmapPixel(240, 99), ZuHslToRgb(240 / 360.0f, 1, 100 / 200.0f));

  // The sliders follow every change, silently.
  EXPECT_EQ(sliders_[0]->GetPosition(), 127);
  EXPECT_EQ(sliders_[2]->GetPosition(), 127);

  // "Set" reads its key and changes nothing; other commands, even the base's, are not answered.
  ZuGuiArgs set;
  set.SetChildString("color", "1,2,3,4");
  palette_->ExecCommand(u"Set", &set);
  EXPECT_EQ(palette_->saturation(), 0);
  ZuGuiArgs hide;
  palette_->ExecCommand(u"Hide", &hide);
  EXPECT_TRUE(palette_->IsVisible());
}

TEST_F(ColorPaletteTest, SlidersDriveThePalette) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(palette_->slider(i), sliders_[i]);
  SetBk(palette_, "255", "0", "0");
  EXPECT_EQ(sliders_[0]->GetPosition(), 255);
  EXPECT_EQ(sliders_[1]->GetPosition(), 0);
  const size_t told = log_.colors.size();
  // Moving the green slider builds red 255, green 128, blue 0 from the three sliders.
  sliders_[1]->SetPosition(128);
  EXPECT_EQ(swatch_->GetBkColor(), 0xFF0080FFu);
  ASSERT_EQ(log_.colors.size(), told + 1);
  EXPECT_EQ(log_.colors.back(), 0xFF0080FFu);
  float h = 0, s = 0, l = 0;
  ZuRgbToHsl(0x0080FF, &h, &s, &l);
  EXPECT_EQ(palette_->hue(), static_cast<int>(h * 360.0f));
  EXPECT_EQ(palette_->lightness(), static_cast<int>(l * 200.0f));
  // The other sliders were not moved by it.
  EXPECT_EQ(sliders_[0]->GetPosition(), 255);
  EXPECT_EQ(sliders_[2]->GetPosition(), 0);

  // A slider that goes away unlinks itself; the others no longer drive the palette alone.
  host_.DestroyChild(sliders_[2]);
  sliders_[2] = nullptr;
  EXPECT_EQ(palette_->slider(2), nullptr);
  sliders_[0]->SetPosition(10);
  EXPECT_EQ(log_.colors.size(), told + 1);
}

TEST_F(ColorPaletteTest, BarHeightFitsTheBitmap) {
  EXPECT_EQ(palette_->palette_height(), 200);
  EXPECT_EQ(palette_->bar_height(), 30);
  palette_->SetAttribute("barheight", "60");
  EXPECT_EQ(palette_->bar_height(), ZuColorPalette::kMaxBarHeight);
  EXPECT_EQ(ZuColorPalette::kMaxBarHeight, 40);
  palette_->FillBar(false);  // fills exactly rows 210-249 (ASan would catch a write past them)
  EXPECT_NE(palette_->BitmapPixel(100, 249), 0u);
}

TEST_F(ColorPaletteTest, FieldAndBarLayout) {
  // Column j, row 199 - i: hue j / 360, lightness i / 200, at the current saturation.
  EXPECT_EQ(palette_->BitmapPixel(0, 99), ZuHslToRgb(0, 1, 100 / 200.0f));
  EXPECT_EQ(palette_->BitmapPixel(120, 99), ZuHslToRgb(120 / 360.0f, 1, 100 / 200.0f));
  EXPECT_EQ(palette_->BitmapPixel(120, 199), 0u);  // lightness 0
  // Bar column j: saturation j / 200 at hue 180, lightness 100.
  EXPECT_EQ(palette_->BitmapPixel(0, 215), ZuHslToRgb(0.5f, 0, 0.5f));
  EXPECT_EQ(palette_->BitmapPixel(150, 215), ZuHslToRgb(0.5f, 150 / 200.0f, 0.5f));
}

TEST_F(ColorPaletteTest, EveryFieldPixelIsTheConversionOfItsPlace) {
  // Greys (saturation 0), a pale and a mid colour, and full red (200).
  const char* const colors[][3] = {{"128", "128", "128"}, {"200", "180", "170"}, {"40", "90", "160"}, {"255", "0", "0"}};
  for (const auto& c : colors) {
    SetBk(palette_, c[0], c[1], c[2]);
    // A grey's field shows full saturation.
    const float s = palette_->saturation() == 0 ? 1.0f : static_cast<float>(palette_->saturation()) / 200.0f;
    int wrong = 0;
    for (int i = 0; i < 200; ++i)
      for (int j = 0; j < 360; ++j)
        if (palette_->BitmapPixel(j, 199 - i) != ZuHslToRgb(static_cast<float>(j) / 360.0f, s, static_cast<float>(i) / 200.0f))
          ++wrong;
    EXPECT_EQ(wrong, 0) << c[0] << "," << c[1] << "," << c[2] << " saturation " << palette_->saturation();
  }
}

TEST_F(ColorPaletteTest, ClickInTheFieldTurnsTheSwatch) {
  host_.RepaintAll();
  HWND w = host_.window();
  // The palette's frame starts at (10, 10): a click 90 across and 100 down picks hue 90 and
  // lightness 100.
  velm::testing::Click(w, 100, 110);
  velm::testing::PumpUntilIdle();
  host_.PaintNow();
  EXPECT_EQ(palette_->hue(), 90);
  EXPECT_EQ(palette_->lightness(), 100);
  EXPECT_EQ(palette_->marker_x(), 90);
  EXPECT_EQ(palette_->marker_y(), 100);
  const uint32_t picked = ZuHslToRgb(0.25f, 1.0f, 0.5f);
  EXPECT_EQ(swatch_->GetBkColor(), picked | 0xFF000000u);
  EXPECT_EQ(host_.PixelAt(395, 25), Rgb(picked));
  if (const char* dir = std::getenv("VELM_SPECIAL_PNG")) host_.SavePng(std::string(dir) + "/palette.png");
  // The field is on screen: a point far from the marker shows the field's colour there.
  EXPECT_TRUE(Near(host_.PixelAt(10 + 240, 10 + 50), Rgb(ZuHslToRgb(240 / 360.0f, 1, 150 / 200.0f)), 12));
}

TEST_F(ColorPaletteTest, AGreyOpensWithColoursToPickAndAPickTakesThem) {
  // Grey text (51, 51, 51): the palette keeps the grey (nothing changes by opening it) but the
  // field shows colours, and a click in it picks the colour shown under the mouse.
  SetBk(palette_, "51", "51", "51");
  EXPECT_EQ(swatch_->GetBkColor(), 0xFF333333u);
  EXPECT_EQ(log_.colors.back(), 0xFF333333u);
  host_.RepaintAll();
  EXPECT_TRUE(Near(host_.PixelAt(10 + 240, 10 + 50), Rgb(ZuHslToRgb(240 / 360.0f, 1, 150 / 200.0f)), 12));
  velm::testing::Click(host_.window(), 10 + 240, 10 + 50);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(palette_->saturation(), 200);
  EXPECT_EQ(swatch_->GetBkColor(), ZuHslToRgb(240 / 360.0f, 1, 150 / 200.0f) | 0xFF000000u);
  // A saturation chosen in the bar, even none, is kept by the next pick in the field.
  velm::testing::Click(host_.window(), 10 + 0, 240);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(palette_->saturation(), 0);
  velm::testing::Click(host_.window(), 10 + 100, 10 + 50);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(palette_->saturation(), 0);
}

TEST_F(ColorPaletteTest, BarDragClampsTheSaturation) {
  host_.RepaintAll();
  HWND w = host_.window();
  // Bar rows: the frame's bottom (250) less 30.
  velm::testing::MouseDown(w, 10 + 90, 240);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(palette_->saturation(), 50);
  velm::testing::MouseMove(w, 410, 100);  // far beyond the right end, off the bar
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(palette_->saturation(), 200);
  velm::testing::MouseMove(w, 2, 240);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(palette_->saturation(), 0);
  velm::testing::MouseUp(w, 2, 240);
  velm::testing::PumpUntilIdle();
  velm::testing::MouseMove(w, 300, 240);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(palette_->saturation(), 0);  // the drag ended with the release
  // A field drag past its right edge keeps the last hue.
  velm::testing::MouseDown(w, 10 + 359, 60);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(palette_->hue(), 359);
  velm::testing::MouseMove(w, 400, 60);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(palette_->hue(), 359);
  velm::testing::MouseUp(w, 400, 60);
  velm::testing::PumpUntilIdle();
}

// The number boxes beside the palette (the blue one under its other name), without sliders: they
// show every colour, and a click on a box's up arrow turns the swatch.
TEST(ColorPaletteNumbers, BoxesFollowAndDriveThePalette) {
  // Arrow images of three 14 x 10 frames; the boxes switch to the alternate ones.
  for (const char16_t* name : {u"pop_win/btn_up.png", u"pop_win/btn_down.png", u"pop_win/btn_up2.png",
                               u"pop_win/btn_down2.png"})
    controls_test::PixelImage(name, 42, 10, [](int, int) { return 0xFF808080u; });
  velm::testing::ScopedUiLoop loop;
  velm::testing::ScopedFakeEngine engine;
  velm::testing::WidgetTestHost host(420, 320);
  host.SetAttribute("bk_color", "255,255,255,255");
  host.SetPos(ZuRect(0, 0, 420, 320));
  auto* box = new ZuWidget(&host);
  auto* swatch = new ZuWidget(&host);
  swatch->SetElementId(u"ColorDisplay");
  swatch->SetAttribute("bk_color", "255,0,0,0");
  swatch->SetPos(ZuRect().SetXYWH(380, 10, 30, 30));
  const char16_t* const ids[3] = {u"TextR", u"TextG", u"TextBlue"};
  ZuNumberWidget* numbers[3] = {};
  for (int i = 0; i < 3; ++i) {
    numbers[i] = dynamic_cast<ZuNumberWidget*>(GetWidgetTagConstructor("Number")(&host));
    ASSERT_NE(numbers[i], nullptr);
    numbers[i]->SetElementId(ids[i]);
    numbers[i]->SetAttribute("max_number", "255");
    numbers[i]->SetPos(ZuRect().SetXYWH(10 + 90 * i, 280, 80, 30));
  }
  auto* palette = dynamic_cast<ZuColorPalette*>(GetWidgetTagConstructor("ZuColorSel")(box));
  ASSERT_NE(palette, nullptr);
  palette->SetAttribute("palletheight", "200");
  palette->SetAttribute("barheight", "30");
  ColorLog log;
  palette->SetListener(&log);
  box->SetPos(ZuRect().SetXYWH(10, 10, 360, 260));
  palette->SetPos(ZuRect().SetXYWH(0, 0, 360, 240));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(palette->number_box(i), numbers[i]) << i;
  EXPECT_EQ(numbers[1]->GetUpButton()->state_image(), GetSkinImageCache()->Find(u"pop_win/btn_up2.png"));

  // A colour set on the palette shows in the boxes.
  ZuGuiArgs grey;
  grey.SetChildString("RValue", "128");
  grey.SetChildString("GValue", "128");
  grey.SetChildString("BValue", "128");
  palette->ExecCommand(u"SetBkColor", &grey);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(numbers[i]->GetNumber(), 127) << i;

  // The green box's up arrow: green 128, red and blue from their boxes (no sliders here).
  host.RepaintAll();
  const ZuRect up = numbers[1]->GetUpButton()->GetFrameRect();
  velm::testing::Click(host.window(), (up.left + up.right) / 2, (up.top + up.bottom) / 2);
  velm::testing::PumpUntilIdle();
  host.PaintNow();
  EXPECT_EQ(numbers[1]->GetNumber(), 128);
  EXPECT_EQ(swatch->GetBkColor(), 0xFF7F807Fu);
  ASSERT_FALSE(log.colors.empty());
  EXPECT_EQ(log.colors.back(), 0xFF7F807Fu);
  EXPECT_EQ(host.PixelAt(395, 25), 0x7F807Fu);

  // Values outside 0-255 and a missing box change nothing.
  const size_t told = log.colors.size();
  palette->OnNumberChanged(numbers[0], 300);
  palette->OnNumberChanged(numbers[0], -1);
  EXPECT_EQ(log.colors.size(), told);
  host.DestroyChild(numbers[2]);
  EXPECT_EQ(palette->number_box(2), nullptr);
  palette->OnNumberChanged(numbers[0], 10);
  EXPECT_EQ(log.colors.size(), told);
  EXPECT_EQ(swatch->GetBkColor(), 0xFF7F807Fu);
}

}  // namespace
