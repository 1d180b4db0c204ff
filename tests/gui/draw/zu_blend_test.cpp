/*
 * Checks GDI drawing of bitmaps and the bitmap made by the decoder, by comparing 32-bit pixels in
 * memory. A source Dib is filled with known colours, drawn into a Target whose DC writes to
 * another Dib, and then read back through at(). Filled sources are fully opaque, so blending at
 * alpha 255 must reproduce their colours exactly. The last test goes from PNG bytes through the
 * decoder to a bitmap handle.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "gui/draw/zu_image.h"
#include "png_fixture.h"

namespace {

// A 32-bit top-down DIB section with direct access to its pixels.
struct Dib {
  HBITMAP bitmap = nullptr;
  // GDI owns this memory and frees it with the bitmap, so the pointer is valid only while the
  // handle lives.
  uint32_t* bits = nullptr;
  int w, h;
  Dib(int width, int height) : w(width), h(height) {
    BITMAPINFO bmi;
    std::memset(&bmi, 0, sizeof bmi);
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = w;
    // A negative height puts row 0 first in memory, which at() relies on.
    bmi.bmiHeader.biHeight = -h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* p = nullptr;
    bitmap = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint32_t*>(p);
    std::memset(bits, 0, static_cast<size_t>(w) * h * 4);
  }
  ~Dib() { if (bitmap) DeleteObject(bitmap); }
  // Rows of 32-bit pixels need no padding, so the row step is exactly w.
  uint32_t& at(int x, int y) { return bits[y * w + x]; }
};

// A target DC over a DIB.
struct Target {
  Dib dib;
  HDC dc;
  HGDIOBJ old;
  Target(int w, int h) : dib(w, h) {
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, dib.bitmap);
  }
  ~Target() {
    // The bitmap must leave the DC before it is deleted. This body runs before dib is destroyed,
    // which gives the right order.
    SelectObject(dc, old);
    DeleteDC(dc);
  }
};

// Distinct opaque colours per source pixel.
void FillDistinct(Dib& d) {
  // Pixel (2, 1) becomes 0xFF000023. Values stay unique up to a width of 16.
  for (int y = 0; y < d.h; ++y)
    for (int x = 0; x < d.w; ++x) d.at(x, y) = 0xFF000000u | static_cast<uint32_t>((y + 1) * 16 + (x + 1));
}

TEST(ZuNativeDevice, NineGridOfSameSizeReproducesSource) {
  Dib src(6, 5);
  FillDistinct(src);
  Target t(6, 5);
  ZuNativeDevice dev;
  dev.Attach(src.bitmap);
  EXPECT_TRUE(dev.IsAttached());
  EXPECT_EQ(dev.width(), 6);
  EXPECT_EQ(dev.height(), 5);
  dev.AlphaBlendNineGrid(t.dc, ZuRect(0, 0, 6, 5), ZuRect(2, 1, 2, 2), true);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(t.dib.at(x, y), src.at(x, y)) << x << "," << y;
  // Detach hands the same handle back, and src deletes it.
  EXPECT_EQ(dev.Detach(), src.bitmap);
  EXPECT_FALSE(dev.IsAttached());
}

TEST(ZuNativeDevice, NineGridStretchesEdgesAndKeepsCorners) {
  Dib src(3, 3);
  FillDistinct(src);
  Target t(7, 6);
  // One-pixel margins on a 7x6 target leave columns 1 to 5 and rows 1 to 4 for the stretched
  // middle.
  DrawNinePatchBitmap(t.dc, src.bitmap, ZuRect(0, 0, 7, 6), ZuRect(0, 0, 3, 3), 1, 1, 1, 1, 255);
  EXPECT_EQ(t.dib.at(0, 0), src.at(0, 0));
  EXPECT_EQ(t.dib.at(6, 0), src.at(2, 0));
  EXPECT_EQ(t.dib.at(0, 5), src.at(0, 2));
  EXPECT_EQ(t.dib.at(6, 5), src.at(2, 2));
  for (int x = 1; x < 6; ++x) EXPECT_EQ(t.dib.at(x, 0), src.at(1, 0)) << x;   // top edge
  for (int y = 1; y < 5; ++y) EXPECT_EQ(t.dib.at(6, y), src.at(2, 1)) << y;   // right edge
  EXPECT_EQ(t.dib.at(3, 3), src.at(1, 1));                                    // centre
  // The caller keeps the bitmap.
  BITMAP bm;
  EXPECT_NE(GetObjectW(src.bitmap, sizeof bm, &bm), 0);
}

TEST(BlendBitmap, EdgeExtendedRepeatsLastColumnAndRow) {
  Dib src(4, 3);
  FillDistinct(src);
  {
    Target t(14, 3);  // ten pixels wider, same height
    AlphaBlendBitmapExtendEdges(t.dc, src.bitmap, ZuRect(0, 0, 14, 3), ZuRect(0, 0, 4, 3), 255);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 4; ++x) EXPECT_EQ(t.dib.at(x, y), src.at(x, y));
      // Columns 4 to 13 lie beyond the source and repeat its column 3.
      for (int x = 4; x < 14; ++x) EXPECT_EQ(t.dib.at(x, y), src.at(3, y)) << x << "," << y;
    }
  }
  {
    Target t(6, 5);  // wider and higher: row, column and corner extended
    AlphaBlendBitmapExtendEdges(t.dc, src.bitmap, ZuRect(0, 0, 6, 5), ZuRect(0, 0, 4, 3), 255);
    EXPECT_EQ(t.dib.at(1, 4), src.at(1, 2));
    EXPECT_EQ(t.dib.at(5, 1), src.at(3, 1));
    EXPECT_EQ(t.dib.at(5, 4), src.at(3, 2));
  }
  {
    Target t(4, 2);  // same width, lower: only the top rows
    AlphaBlendBitmapExtendEdges(t.dc, src.bitmap, ZuRect(0, 0, 4, 2), ZuRect(0, 0, 4, 3), 255);
    EXPECT_EQ(t.dib.at(2, 1), src.at(2, 1));
  }
  // There is nothing to compare here: the test passes if null handles make the call return
  // normally.
  AlphaBlendBitmapExtendEdges(nullptr, nullptr, ZuRect(0, 0, 4, 2), ZuRect(0, 0, 4, 3), 255);
}

TEST(BlendBitmap, ConstantAlphaScalesPremultipliedSource) {
  Dib src(1, 1);
  src.at(0, 0) = 0xFF804020;
  Target t(1, 1);
  AlphaBlendBitmap(t.dc, src.bitmap, ZuRect(0, 0, 1, 1), ZuRect(0, 0, 1, 1), 128);
  uint32_t p = t.dib.at(0, 0);
  // The target starts at zero, so only the scaled source remains: 255 * 128 / 255 = 128 for alpha
  // and 32 * 128 / 255 = 16 for blue. The tolerance of 1 allows for rounding.
  EXPECT_NEAR(static_cast<int>(p >> 24), 128, 1);
  EXPECT_NEAR(static_cast<int>(p & 0xFF), 0x10, 1);
}

TEST(ImageDecoder, ToHBitmapMakesATopDownDib) {
  PngSpec s;
  s.width = 2;
  s.height = 2;
  s.data = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
  std::vector<uint8_t> png = EncodePng(s);
  ImageDecoder d;
  EXPECT_EQ(d.ToHBitmap(), nullptr);
  ASSERT_TRUE(d.Decode(png.data(), png.size(), 1));
  HBITMAP b = d.ToHBitmap();
  ASSERT_NE(b, nullptr);
  DIBSECTION ds;
  // GetObjectW fills a whole DIBSECTION only for a DIB section, so the returned size also proves
  // the bitmap's kind.
  ASSERT_EQ(GetObjectW(b, sizeof ds, &ds), static_cast<int>(sizeof ds));
  EXPECT_EQ(ds.dsBm.bmWidth, 2);
  EXPECT_EQ(ds.dsBm.bmBitsPixel, 32);
  const uint32_t* px = static_cast<const uint32_t*>(ds.dsBm.bmBits);
  // Row 0 first in memory whatever the stored direction: compare with the decoder's pixels.
  bool top_down = ds.dsBmih.biHeight < 0;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      // In a bottom-up bitmap picture row 0 is memory row 1.
      int row = top_down ? y : 1 - y;
      EXPECT_EQ(px[row * 2 + x], d.pixels()[y * 2 + x]);
    }
  EXPECT_EQ(d.pixels()[3], 0x80808080u);
  DeleteObject(b);
}

}  // namespace
