// Font service: face mapping, metrics, advances and rendering agree with each other.
#include "win/font_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <unistd.h>
#include <cstdio>
#include <vector>

#include "test_support/test_environment.h"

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

TEST(FontService, BoldIsSyntheticWhenTheFaceHasNone) {
  // AR PL UMing has one light face: bold is made by emboldening, one pixel wider per glyph.
  FontRequest regular{u"宋体", 16};
  FontRequest bold = regular;
  bold.weight = 700;
  auto r = GetFont(regular), b = GetFont(bold);
  ASSERT_TRUE(r && b);
  EXPECT_EQ(b->Advance(U'汉'), r->Advance(U'汉') + 1);
  auto ink = [](const Glyph& g) {
    int n = 0;
    for (uint8_t c : g.coverage) n += c;
    return n;
  };
  EXPECT_GT(ink(b->GetGlyph(U'汉')), ink(r->GetGlyph(U'汉')) * 11 / 10);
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

// The coverage of one glyph as the font draws it.
std::vector<uint8_t> GlyphBits(const std::u16string& face, char32_t cp, int weight = 400) {
  FontRequest req{face, 20};
  req.weight = weight;
  auto f = GetFont(req);
  if (!f) return {};
  const Glyph& g = f->GetGlyph(cp);
  std::vector<uint8_t> out = g.coverage;
  out.push_back(static_cast<uint8_t>(g.width));
  out.push_back(static_cast<uint8_t>(g.rows));
  return out;
}

TEST(FontService, TheChosenFamilyDrawsItsOwnCjkGlyphsWhateverTheConfigurationPrefers) {
  // Each installed CJK family draws Chinese with its own glyphs: the family first, the fallback
  // faces only for what it lacks.
  const std::u16string hei = u"WenQuanYi Micro Hei", mono = u"WenQuanYi Micro Hei Mono", ming = u"AR PL UMing CN";
  const std::vector<uint8_t> hei_zhong = GlyphBits(hei, U'中'), ming_zhong = GlyphBits(ming, U'中');
  const std::vector<uint8_t> mono_zhong = GlyphBits(mono, U'中');
  ASSERT_FALSE(hei_zhong.empty());
  ASSERT_NE(hei_zhong, ming_zhong);
  // A configuration that puts the Ming face before every family asked for (as rules that prepend
  // a face for a language do): the chosen family still comes first.
  const std::string conf = ::testing::TempDir() + "/prefer_ming_" + std::to_string(getpid()) + ".conf";
  {
    FILE* f = std::fopen(conf.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
        "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
        "  <match target=\"pattern\"><edit name=\"family\" mode=\"prepend\" binding=\"strong\">"
        "<string>AR PL UMing CN</string></edit></match>\n</fontconfig>\n",
        f);
    std::fclose(f);
  }
  UseConfigFileForTesting(conf);
  for (int weight : {400, 700}) {
    FontRequest req{hei, 20};
    req.weight = weight;
    auto f = GetFont(req);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->family(), hei);
    auto m = GetFont({mono, 20});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->family(), mono);
  }
  EXPECT_EQ(GlyphBits(hei, U'中'), hei_zhong);
  EXPECT_EQ(GlyphBits(mono, U'中'), mono_zhong);
  EXPECT_EQ(GlyphBits(ming, U'中'), ming_zhong);
  // A name nothing installed carries is still resolved by the configuration's own choice.
  auto other = GetFont({u"No Such Face Anywhere", 20});
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->HasGlyph(U'中'));
  UseConfigFileForTesting("");
  std::remove(conf.c_str());
  EXPECT_EQ(GlyphBits(hei, U'中'), hei_zhong);
}

TEST(FontService, MeasuringAndDrawingAgreeForEveryCjkFamily) {
  // What a run measures is where its pen ends, and its ink stays inside, in each CJK face.
  for (const char16_t* face : {u"WenQuanYi Micro Hei", u"WenQuanYi Micro Hei Mono", u"AR PL UMing CN"}) {
    for (int weight : {400, 700}) {
      FontRequest req{face, 21};
      req.weight = weight;
      auto f = GetFont(req);
      ASSERT_TRUE(f);
      const std::u16string text = u"兰叶春葳蕤，桂华秋皎洁。Ab1";
      std::vector<int> advances(text.size());
      f->RunAdvances(text.data(), text.size(), advances.data());
      int sum = 0;
      for (int a : advances) sum += a;
      EXPECT_EQ(sum, f->MeasureRun(text.data(), text.size()));
      const int W = sum + 40, H = f->metrics().height + 40;
      std::vector<uint32_t> px(static_cast<size_t>(W) * H, 0);
      Surface s{reinterpret_cast<uint8_t*>(px.data()), W * 4, W, H};
      EXPECT_EQ(DrawRun(*f, s, {0, 0, W, H}, 20, 20 + f->metrics().ascent, text.data(), text.size(), nullptr,
                        0xFF000000) - 20,
                sum);
      int outside = 0;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
          if (px[static_cast<size_t>(y) * W + x] && (x < 20 || x >= 20 + sum)) ++outside;
      EXPECT_EQ(outside, 0) << (face[0] == u'A' ? "Ming" : "Hei") << " " << weight;
    }
  }
}

// Every size of a face shares one FreeType face: a glyph is drawn at its own font's size whatever
// size drew last, the same as a font of that size drawing it first.
TEST(FontService, SizesOfOneFaceDrawAtTheirOwnSizeInAnyOrder) {
  AddFontFile(PinnedFont());
  const char32_t letters[] = {U'g', U'汉', U'Q'};
  FontRequest small_req{u"WenQuanYi Micro Hei", 13}, large_req{u"WenQuanYi Micro Hei", 41};
  auto small = GetFont(small_req);
  auto large = GetFont(large_req);
  ASSERT_TRUE(small && large);
  // The same size and face under another request (underlined): its own font object.
  small_req.underline = true;
  auto twin = GetFont(small_req);
  ASSERT_TRUE(twin);
  ASSERT_NE(twin.get(), small.get());
  for (char32_t c : letters) {
    const Glyph big = large->GetGlyph(c);  // the large size drew last
    const Glyph a = small->GetGlyph(c);
    ASSERT_GT(big.rows, 0);
    EXPECT_LT(a.rows * 2, big.rows) << static_cast<int>(c);
    (void)large->GetGlyph(c + 1);
    const Glyph b = twin->GetGlyph(c);
    EXPECT_EQ(a.width, b.width) << static_cast<int>(c);
    EXPECT_EQ(a.rows, b.rows) << static_cast<int>(c);
    EXPECT_EQ(a.left, b.left) << static_cast<int>(c);
    EXPECT_EQ(a.top, b.top) << static_cast<int>(c);
    EXPECT_EQ(a.coverage, b.coverage) << static_cast<int>(c);
  }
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

// Each drawn pixel mixes the colour in by the glyph's coverage times the colour's alpha, rounded
// as (v + 128 + ((v + 128) >> 8)) >> 8 per channel; a pixel without coverage keeps all four bytes,
// and GDI's way leaves alpha 0 where it mixes; at four pen positions in a row.
TEST(FontService, DrawnPixelsMixByCoverageAlone) {
  AddFontFile(PinnedFont());
  auto f = GetFont({u"WenQuanYi Micro Hei", 21});
  ASSERT_TRUE(f);
  auto mix = [](uint32_t d, uint32_t s, uint32_t a) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const uint32_t v = ((s >> shift) & 0xFF) * a + ((d >> shift) & 0xFF) * (255 - a) + 128;
      out |= ((v + (v >> 8)) >> 8) << shift;
    }
    return out;
  };
  const std::u16string text = u"汉字永国中文";  // glyphs that do not overlap
  for (Blend blend : {Blend::kOver, Blend::kGdi}) {
    for (uint32_t argb : {0xFF204060u, 0x80C03010u, 0x07FFFFFFu}) {
      for (int x0 = 3; x0 < 7; ++x0) {
        const int W = 200, H = 40;
        std::vector<uint32_t> before(static_cast<size_t>(W) * H), px;
        for (size_t i = 0; i < before.size(); ++i) before[i] = 0x5A000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
        px = before;
        Surface s{reinterpret_cast<uint8_t*>(px.data()), W * 4, W, H};
        const int baseline = 30;
        DrawRun(*f, s, {0, 0, W, H}, x0, baseline, text.data(), text.size(), nullptr, argb, blend);
        std::vector<int> cover(static_cast<size_t>(W) * H, 0);
        int pen = x0;
        for (char16_t c : text) {
          const Glyph& g = f->GetGlyph(c);
          for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.width; ++x) {
              const int sx = pen + g.left + x, sy = baseline - g.top + y;
              if (sx >= 0 && sy >= 0 && sx < W && sy < H)
                cover[static_cast<size_t>(sy) * W + sx] = g.coverage[static_cast<size_t>(y) * g.width + x];
            }
          pen += f->Advance(c);
        }
        int mixed = 0;
        for (size_t i = 0; i < px.size(); ++i) {
          uint32_t want = before[i];
          if (cover[i]) {
            const uint32_t ca = argb >> 24, c = cover[i] * ca;
            const uint32_t a = ca == 255 ? cover[i] : (c + 128 + ((c + 128) >> 8)) >> 8;
            want = mix(before[i], 0xFF000000u | (argb & 0xFFFFFFu), a);
            if (blend == Blend::kGdi) want &= 0x00FFFFFFu;
            ++mixed;
          }
          ASSERT_EQ(px[i], want) << "pixel " << i % W << "," << i / W << " colour " << std::hex << argb;
        }
        EXPECT_GT(mixed, 200);
      }
    }
  }
}

// Rendered glyphs are kept, but within a bound: ten thousand large glyphs (about 200 MB rendered)
// keep no more than the bound, and a glyph asked for again is drawn the same as before.
TEST(FontService, KeptGlyphsStayWithinABound) {
  AddFontFile(PinnedFont());
  auto f = GetFont({u"WenQuanYi Micro Hei", 150});
  ASSERT_TRUE(f);
  const Glyph first = f->GetGlyph(U'永');
  EXPECT_GT(KeptGlyphBytesForTesting(), first.coverage.size());
  size_t rendered = 0, most = 0;
  for (char32_t c = 0x4E00; c < 0x4E00 + 10000; ++c) {
    rendered += f->GetGlyph(c).coverage.size();
    most = std::max(most, KeptGlyphBytesForTesting());
  }
  EXPECT_GT(rendered, size_t{150} << 20);
  EXPECT_LE(most, KeptGlyphBoundForTesting());
  const Glyph& again = f->GetGlyph(U'永');
  EXPECT_EQ(again.coverage, first.coverage);
  EXPECT_EQ(again.left, first.left);
  EXPECT_EQ(again.top, first.top);
}

}  // namespace
}  // namespace velm::fonts

namespace velm::fonts {
namespace {

// The book paginator measures on a worker thread while the UI thread draws with the same font.
TEST(FontService, MeasuringAndDrawingFromTwoThreads) {
  auto f = GetFont({u"WenQuanYi Micro Hei", 15});
  ASSERT_TRUE(f);
  std::vector<uint32_t> px(200 * 40, 0);
  Surface s{reinterpret_cast<uint8_t*>(px.data()), 200 * 4, 200, 40};
  long long sum = 0;
  std::thread worker([&] {
    for (char32_t c = 0x4E00; c < 0x4E00 + 3000; ++c) sum += f->Advance(c);
  });
  for (char32_t c = 0x4E00 + 3000; c > 0x4E00; c -= 7) {
    const char16_t text[2] = {static_cast<char16_t>(c), u'a'};
    DrawRun(*f, s, {0, 0, 200, 40}, 10, 30, text, 2, nullptr, 0xFF000000u);
  }
  worker.join();
  EXPECT_EQ(sum, 3000LL * 15);
}

}  // namespace
}  // namespace velm::fonts

namespace velm::fonts {
namespace {

TEST(FontService, BrokenFontFilesFailCleanly) {
  // The first 64 KiB of a real font: headers that promise tables the file no longer holds.
  FILE* in = std::fopen(PinnedFont().c_str(), "rb");
  ASSERT_NE(in, nullptr);
  std::vector<char> head(65536);
  head.resize(std::fread(head.data(), 1, head.size(), in));
  std::fclose(in);
  const std::string path = "/tmp/velm_broken_font_" + std::to_string(::getpid()) + ".ttc";
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(head.data(), 1, head.size(), out);
  std::fclose(out);
  EXPECT_TRUE(AddFontFile(path).empty());
  std::vector<uint32_t> px(64 * 32, 0);
  Surface s{reinterpret_cast<uint8_t*>(px.data()), 64 * 4, 64, 32};
  auto f = GetFont({u"WenQuanYi Micro Hei", 16});
  ASSERT_TRUE(f);
  DrawRun(*f, s, {0, 0, 64, 32}, 0, 20, u"中a", 2, nullptr, 0xFF000000u);
  std::remove(path.c_str());
  EXPECT_TRUE(AddFontFile(path).empty());

  // A registered copy that disappears: its family falls back to the installed face.
  const std::string copy = "/tmp/velm_gone_font_" + std::to_string(::getpid()) + ".ttf";
  {
    FILE* a = std::fopen("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "rb");
    ASSERT_NE(a, nullptr);
    FILE* b = std::fopen(copy.c_str(), "wb");
    std::vector<char> buf(1 << 16);
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), a)) > 0) std::fwrite(buf.data(), 1, n, b);
    std::fclose(a);
    std::fclose(b);
  }
  ASSERT_FALSE(AddFontFile(copy).empty());
  std::remove(copy.c_str());
  auto gone = GetFont({u"DejaVu Sans", 13.5});
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->family(), u"DejaVu Sans");
}

}  // namespace
}  // namespace velm::fonts
