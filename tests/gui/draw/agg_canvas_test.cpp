/*
 * Draws shapes, gradients, icon glyphs and images into memory and reads single pixels back as
 * 32-bit values, alpha in the top byte and blue in the lowest. The canvas tests attach a size
 * first, then draw, then look at pixels of the canvas itself. The image tests draw through a
 * device context onto a zeroed bitmap, so whatever the drawing did not touch still reads 0. Exact
 * comparisons are kept for fully covered pixels, while antialiased edges get a tolerance or a
 * loose bound. The rest checks that the icon font and other resources are found inside the running
 * program.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "gui/draw/agg_canvas.h"
#include "gui/draw/zu_gui_services.h"

namespace {

uint8_t Alpha(uint32_t px) { return static_cast<uint8_t>(px >> 24); }

// Compares whole pixels, not just their alpha, so colour left behind under a zero alpha counts as
// ink too.
bool AllTransparent(const AggCanvas& c) {
  for (int y = 0; y < static_cast<int>(c.height()); ++y)
    for (int x = 0; x < static_cast<int>(c.width()); ++x)
      if (c.PixelAt(x, y) != 0) return false;
  return true;
}

TEST(AggCanvasTest, RoundRectWithHalfPixelInset) {
  AggCanvas c;
  c.Attach(20, 10, false);
  c.RoundRect(255, 255, 0, 0, 0.0, 0, 0.5);  // from (0.5, 0.5) to (19.5, 9.5)
  EXPECT_EQ(c.PixelAt(5, 5), 0xFFFF0000u);    // premultiplied BGRA: red
  // The outline cuts the border pixels in half: a side pixel is covered 0.5, about 128 of 255, and
  // a corner pixel 0.5 x 0.5, about 64. The tolerance of 2 absorbs rounding.
  EXPECT_NEAR(Alpha(c.PixelAt(0, 5)), 128, 2);
  EXPECT_NEAR(Alpha(c.PixelAt(19, 5)), 128, 2);
  EXPECT_NEAR(Alpha(c.PixelAt(5, 0)), 128, 2);
  EXPECT_NEAR(Alpha(c.PixelAt(0, 0)), 64, 2);
  // A stroked outline leaves the middle empty.
  c.RoundRect(255, 0, 0, 255, 2.0, 1, 0.5);
  // The fill above had covered this pixel, so a zero here also shows that RoundRect replaces the
  // earlier drawing instead of adding to it.
  EXPECT_EQ(c.PixelAt(10, 5), 0u);
  EXPECT_GT(Alpha(c.PixelAt(10, 0)), 0);
}

TEST(AggCanvasTest, CalloutWithoutBorderHasNoArrow) {
  AggCanvas c;
  c.Attach(40, 30, false);
  AggColor fill{255, 0, 255, 0}, none{0, 0, 0, 0}, border{255, 0, 0, 0};
  c.CalloutRect(10, 10, 6, fill, none, 0, 1, 0.5);
  EXPECT_EQ(c.PixelAt(20, 15), 0xFF00FF00u);  // body
  EXPECT_EQ(c.PixelAt(15, 3), 0u);            // where the arrow would be
  c.CalloutRect(10, 10, 6, fill, border, 0, 1, 0.5);
  EXPECT_EQ(c.PixelAt(15, 4), 0xFF00FF00u);   // the arrow, in the fill colour
  EXPECT_EQ(Alpha(c.PixelAt(2, 3)), 0);
}

TEST(AggCanvasTest, GradientNeedsAVisibleFirstColour) {
  AggCanvas c;
  c.Attach(10, 100, false);
  // The first colour has alpha 0, and that alone suppresses the drawing, although the second
  // colour is opaque.
  c.GradientRoundRect({0, 255, 0, 0}, {255, 0, 0, 255}, 0, 0, 0.5);
  EXPECT_TRUE(AllTransparent(c));
  c.GradientRoundRect({255, 255, 0, 0}, {255, 0, 0, 255}, 0, 0, 0.5);
  uint32_t top = c.PixelAt(5, 2), bottom = c.PixelAt(5, 97);
  EXPECT_GT((top >> 16) & 0xFF, 200u);     // red near the first colour's end
  EXPECT_LT(top & 0xFF, 50u);
  EXPECT_GT(bottom & 0xFF, 200u);          // blue near the second's
  EXPECT_EQ(Alpha(c.PixelAt(5, 50)), 255);
  // A flipped canvas has its row 0 at the bottom of the image.
  c.Attach(10, 100, true);
  c.GradientRoundRect({255, 255, 0, 0}, {255, 0, 0, 255}, 0, 0, 0.5);
  const uint8_t* mem = c.pixel_map().buf();  // bottom-up: memory row 0 is the image's bottom row
  // Byte (2 * 10 + 5) * 4 + 2 = 102 is the red byte of column 5 in memory row 2: 10 pixels a row,
  // 4 bytes a pixel, in the order B, G, R, A.
  EXPECT_GT(mem[(2 * 10 + 5) * 4 + 2], 200);
}

class IconFontTest : public ::testing::Test {};

TEST_F(IconFontTest, ResourceIsTheEmbeddedIconFont) {
  DWORD size = 0;
  std::unique_ptr<uint8_t[]> font(LoadLibraryResource(115, u"TTF", &size));
  ASSERT_NE(font, nullptr);
  EXPECT_GT(size, 100000u);
  EXPECT_EQ(font[0], 0);
  EXPECT_EQ(font[1], 1);  // TrueType
  // A resource that is not there gives null and also resets size, which still held the font's
  // length from the call above.
  EXPECT_EQ(LoadLibraryResource(116, u"TTF", &size), nullptr);
  EXPECT_EQ(size, 0u);
}

TEST_F(IconFontTest, NamesResolveToCodePoints) {
  IconFontCanvas* canvas = GetIconFontCanvas();
  ASSERT_NE(canvas, nullptr);
  ASSERT_TRUE(canvas->font_loaded());
  IconNameTable* names = GetIconFontNameTable();
  EXPECT_GT(names->size(), 600u);
  const struct { const char* name; uint16_t code; } cases[] = {
      {"book", 0xF02D}, {"search", 0xF002}, {"heart", 0xF004}, {"bookmark", 0xF02E},
      {"cog", 0xF013},  {"home", 0xF015},   {"remove", 0xF00D}, {"no-such-icon", 0}};
  // The last case has no entry in the table: 0 is the answer for an unknown name.
  for (const auto& c : cases) EXPECT_EQ(names->Find(c.name), c.code) << c.name;
}

TEST_F(IconFontTest, GlyphsAreCentredAndMissingCodesSkipped) {
  IconFontCanvas* canvas = GetIconFontCanvas();
  ASSERT_NE(canvas, nullptr);
  canvas->Attach(32, 32, true);
  const WCHAR two[] = {0xF02D, 0xF004, 0};
  // The text ends at its 0 unit, and the result counts the glyphs drawn, here the book and the
  // heart.
  EXPECT_EQ(canvas->DrawIconString(two, 0, 0, 20, 20, 255, 0, 0, 0), 2);
  // Ink in the middle, none in the corners.
  int inked = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) inked += Alpha(canvas->PixelAt(x, y)) > 0;
  EXPECT_GT(inked, 50);
  EXPECT_EQ(canvas->PixelAt(0, 0), 0u);
  EXPECT_EQ(canvas->PixelAt(31, 31), 0u);
  const WCHAR missing[] = {0x4E2D, 0};
  EXPECT_EQ(canvas->DrawIconString(missing, 0, 0, 20, 20, 255, 0, 0, 0), 0);
  // The two icons drawn before are gone, so a call that finds no glyph still clears the canvas.
  EXPECT_TRUE(AllTransparent(*canvas));
  EXPECT_EQ(canvas->DrawIconString(nullptr, 0, 0, 20, 20, 255, 0, 0, 0), 0);
}

TEST(FrameworkModule, AProgramThatCarriesTheFrameworkIsItsOwnModule) {
  // The test links the framework's static core, not libVelmGui.so: the program holds the framework's
  // code and its embedded resources.
  EXPECT_TRUE(IsFrameworkInProgram());
  EXPECT_EQ(GetModuleHandleW(u"VelmGui.dll"), nullptr);
  HMODULE m = GetFrameworkModule();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m, GetModuleHandleW(nullptr));
  EXPECT_NE(FindResourceW(m, MAKEINTRESOURCEW(115), u"TTF"), nullptr);
  EXPECT_NE(FindResourceW(m, MAKEINTRESOURCEW(109), MAKEINTRESOURCEW(1)), nullptr);
}

// A target DC over a 32-bit top-down DIB.
struct Target {
  HBITMAP bitmap;
  uint32_t* bits;
  HDC dc;
  HGDIOBJ old;
  int w;
  Target(int width, int height) : w(width) {
    BITMAPINFO bmi;
    std::memset(&bmi, 0, sizeof bmi);
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    // A negative height makes the section top-down, so bits[0] is the top left pixel. Rows of
    // 32-bit pixels need no padding, which lets at() index with y * w + x.
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    bitmap = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint32_t*>(p);
    std::memset(bits, 0, static_cast<size_t>(width) * height * 4);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
  }
  ~Target() {
    // The bitmap must leave the DC before it can be deleted, so the old object goes back first.
    // The pixels behind bits are freed with the bitmap.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  uint32_t at(int x, int y) const { return bits[y * w + x]; }
};

TEST(AggImageTest, CircleLeavesCornersTransparent) {
  Target src(30, 30);
  // One flat colour, so enlarging 30 x 30 to 60 x 60 cannot change it and the centre can be
  // compared exactly.
  for (int i = 0; i < 30 * 30; ++i) src.bits[i] = 0xFF2040C0;
  AggImage img;
  img.LoadBitmap(src.bitmap);
  EXPECT_EQ(img.Width(), 30);
  EXPECT_EQ(img.Height(), 30);
  Target out(60, 60);
  img.Draw(out.dc, ZuRect(0, 0, 60, 60), ZuRect(0, 0, 30, 30), true, 255);
  EXPECT_EQ(out.at(0, 0), 0u);
  EXPECT_EQ(out.at(59, 0), 0u);
  EXPECT_EQ(out.at(0, 59), 0u);
  EXPECT_EQ(out.at(59, 59), 0u);
  EXPECT_EQ(out.at(30, 30), 0xFF2040C0u);
  // Without the circle the whole square is drawn.
  Target sq(60, 60);
  img.Draw(sq.dc, ZuRect(0, 0, 60, 60), ZuRect(0, 0, 30, 30), false, 255);
  EXPECT_EQ(sq.at(1, 1), 0xFF2040C0u);
  img.LoadBitmap(nullptr);  // nothing happens
  EXPECT_EQ(img.Width(), 30);
}

// A w x h 32-bit section, bottom-up when asked, holding `pixel(x, y)` (top row first).
template <class F>
HBITMAP Section(int w, int h, int bpp, bool bottom_up, F pixel) {
  // The caller owns the bitmap returned and deletes it.
  BITMAPINFO bmi;
  std::memset(&bmi, 0, sizeof bmi);
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = w;
  bmi.bmiHeader.biHeight = bottom_up ? h : -h;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = static_cast<WORD>(bpp);
  void* p = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &p, nullptr, 0);
  // DIB rows are padded to 4 bytes: 37 pixels of 24 bits are 111 bytes, and (888 + 31) / 32 * 4
  // gives 112.
  const int stride = ((w * bpp + 31) / 32) * 4;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = static_cast<uint8_t*>(p) + (bottom_up ? h - 1 - y : y) * stride;
    for (int x = 0; x < w; ++x) {
      const uint32_t v = pixel(x, y);
      // Copies the low bytes of the value: all four at 32 bits, only blue, green and red at 24.
      std::memcpy(row + x * (bpp / 8), &v, static_cast<size_t>(bpp / 8));
    }
  }
  return bitmap;
}

TEST(AggImageTest, SharedSectionDrawsLikeACopyWithoutOne) {
  // The shift applies to the product before the OR, leaving 24 scattered colour bits below a
  // constant alpha of 255. Neighbouring pixels differ, so a shifted or flipped row would show up.
  auto pixel = [](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(x * 7919 + y * 104729) * 2654435761u >> 8; };
  for (const auto& [bpp, bottom_up] : {std::pair{32, false}, std::pair{32, true}, std::pair{24, false}}) {
    SCOPED_TRACE(std::to_string(bpp) + (bottom_up ? " bottom-up" : " top-down"));
    HBITMAP section = Section(37, 29, bpp, bottom_up, pixel);
    ASSERT_NE(section, nullptr);
    AggImage copied, shared;
    copied.LoadBitmap(section);
    shared.ShareBitmap(section);
    EXPECT_EQ(shared.Width(), 37);
    EXPECT_EQ(shared.Height(), 29);
    // A drawing at the same size, a circle from part of the source, and a reduction to 12 x 9.
    const struct {
      ZuRect dest, src;
      bool circle;
    } draws[] = {{ZuRect(0, 0, 37, 29), ZuRect(0, 0, 37, 29), false},
                 {ZuRect(3, 2, 63, 63), ZuRect(5, 4, 20, 20), true},
                 {ZuRect(0, 0, 12, 9), ZuRect(0, 0, 37, 29), false}};
    for (const auto& d : draws) {
      Target a(70, 70), b(70, 70);
      copied.Draw(a.dc, d.dest, d.src, d.circle, 255);
      shared.Draw(b.dc, d.dest, d.src, d.circle, 255);
      for (int i = 0; i < 70 * 70; ++i) ASSERT_EQ(b.bits[i], a.bits[i]) << i;
    }
    if (bpp == 32) {
      // Shared, not copied: a change to the section shows at once.
      BITMAP bm;
      ASSERT_TRUE(GetObjectW(section, sizeof bm, &bm));
      // In a bottom-up section the image's top row is the last in memory, 28 rows of 37 pixels in.
      uint32_t* top_left = static_cast<uint32_t*>(bm.bmBits) + (bottom_up ? 28 * 37 : 0);
      *top_left = 0xFF123456;
      Target t(37, 29);
      shared.Draw(t.dc, ZuRect(0, 0, 37, 29), ZuRect(0, 0, 37, 29), false, 255);
      EXPECT_EQ(t.at(0, 0), 0xFF123456u);
    }
    // Deleted only after the last drawing, since the shared image reads its pixels from this
    // section.
    DeleteObject(section);
  }
}

TEST(AggCanvasTest, BlitBlendsOntoTheDc) {
  AggCanvas c;
  c.Attach(4, 4, false);
  c.RoundRect(255, 0, 0, 255, 0, 0, 1.0);  // covers (0,0)-(3,3)
  Target t(8, 8);
  c.BlitTo(t.dc, 2, 2);
  // With the offset of (2, 2) this is canvas pixel (1, 1), opaque and so unchanged by blending.
  // Pixel (0, 0) lies outside the area blitted.
  EXPECT_EQ(t.at(3, 3), 0xFF0000FFu);
  EXPECT_EQ(t.at(0, 0), 0u);
}

}  // namespace
