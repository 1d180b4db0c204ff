// Font service: face mapping, metrics, advances and rendering agree with each other.
#include "win/font_service.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace velm::fonts {
namespace {

std::string PinnedFont() {
  const char* p = std::getenv("VELM_TEST_FONT");
  return p ? p : "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
}

TEST(FontService, MapsSystemFaceNames) {
  EXPECT_EQ(MapFamilyName(u"微软雅黑"), u"WenQuanYi Micro Hei");
  EXPECT_EQ(MapFamilyName(u"Microsoft YaHei"), u"WenQuanYi Micro Hei");
  EXPECT_EQ(MapFamilyName(u"宋体"), u"AR PL UMing CN");
  EXPECT_EQ(MapFamilyName(u"SimSun"), u"AR PL UMing CN");
  EXPECT_EQ(MapFamilyName(u"Arial"), u"DejaVu Sans");
  EXPECT_EQ(MapFamilyName(u"Times New Roman"), u"DejaVu Serif");
  EXPECT_EQ(MapFamilyName(u"No Such Face Anywhere"), u"sans-serif");
  auto f = GetFont({u"微软雅黑", 16});
  ASSERT_TRUE(f);
  EXPECT_EQ(f->family(), u"WenQuanYi Micro Hei");
  auto s = GetFont({u"宋体", 16});
  ASSERT_TRUE(s);
  EXPECT_EQ(s->family().substr(0, 10), u"AR PL UMin");
}

TEST(FontService, PinnedFileRegistersItsFamilies) {
  auto names = AddFontFile(PinnedFont());
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names[0], u"WenQuanYi Micro Hei");
  EXPECT_TRUE(AddFontFile("/nonexistent/font.ttf").empty());
  EXPECT_TRUE(AddFontFile("/etc/hostname").empty());
}

TEST(FontService, CharacterAndCellHeights) {
  AddFontFile(PinnedFont());
  auto em = GetFont({u"WenQuanYi Micro Hei", 16, false});
  auto cell = GetFont({u"WenQuanYi Micro Hei", 16, true});
  ASSERT_TRUE(em && cell);
  EXPECT_NEAR(em->metrics().em, 16.0, 1e-9);
  EXPECT_GE(em->metrics().height, 16);
  EXPECT_NEAR(cell->metrics().height, 16, 1);
  EXPECT_LT(cell->metrics().em, 16.0);
  EXPECT_EQ(em->metrics().height, em->metrics().ascent + em->metrics().descent);
  EXPECT_GE(em->metrics().underline_thickness, 1);
  EXPECT_GT(em->metrics().strikeout_position, 0);
  EXPECT_NE(em->metrics().code_page_range1 & (1u << 18), 0u);  // GB2312
  EXPECT_EQ(em->metrics().charset, 134);
  EXPECT_EQ(GetFont({u"WenQuanYi Micro Hei", 16}).get(), em.get());
}

TEST(FontService, SurrogatePairMeasuresAsOneCharacter) {
  auto f = GetFont({u"DejaVu Sans", 16});
  ASSERT_TRUE(f);
  const char16_t pair[] = u"\U0001D400";  // one code point, two units
  ASSERT_EQ(sizeof(pair) / sizeof(char16_t) - 1, 2u);
  EXPECT_EQ(f->MeasureRun(pair, 2), f->Advance(0x1D400));
  int adv[2];
  f->RunAdvances(pair, 2, adv);
  EXPECT_EQ(adv[0] + adv[1], f->Advance(0x1D400));
  EXPECT_EQ(adv[1], 0);
}

TEST(FontService, MissingGlyphsFallBackToCjkFaces) {
  auto f = GetFont({u"DejaVu Sans", 16});
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->HasGlyph(U'中'));  // from the CJK fallback
  EXPECT_EQ(f->Advance(U'中'), 16);
}

TEST(FontService, DrawnGlyphsStayInsideTheMeasuredBox) {
  AddFontFile(PinnedFont());
  for (double size : {12.0, 16.0, 24.0}) {
    for (bool bold : {false, true}) {
      FontRequest req{u"WenQuanYi Micro Hei", size};
      req.weight = bold ? 700 : 400;
      auto f = GetFont(req);
      ASSERT_TRUE(f);
      const std::u16string text = u"Hello 你好, World! 汉字gjpqy";
      const int w = f->MeasureRun(text.data(), text.size());
      const int h = f->metrics().height;
      const int W = w + 40, H = h + 40;
      std::vector<uint32_t> px(static_cast<size_t>(W) * H, 0);
      Surface s{reinterpret_cast<uint8_t*>(px.data()), W * 4, W, H};
      int end = DrawRun(*f, s, {0, 0, W, H}, 20, 20 + f->metrics().ascent, text.data(), text.size(), nullptr,
                        0xFF000000);
      EXPECT_EQ(end - 20, w);
      int inked = 0;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
          if (px[static_cast<size_t>(y) * W + x]) {
            ++inked;
            EXPECT_GE(x, 20) << size;
            EXPECT_LT(x, 20 + w) << size;
            EXPECT_GE(y, 20) << size;
            EXPECT_LT(y, 20 + h) << size;
          }
      EXPECT_GT(inked, 50);
    }
  }
}

}  // namespace
}  // namespace velm::fonts
