#include <gtest/gtest.h>

#include <cstring>

#include "gui/draw/zu_image.h"
#include "png_fixture.h"

namespace {

TEST(ImageDecoder, RgbaBecomesPremultipliedBgra) {
  PngSpec s;
  s.width = 3;
  s.height = 1;
  s.data = {255, 0, 0, 255,     // opaque red
            0, 255, 0, 128,     // half green
            200, 100, 50, 0};   // fully transparent
  std::vector<uint8_t> png = EncodePng(s);
  ImageDecoder d;
  ASSERT_TRUE(d.Decode(png.data(), png.size(), 1));
  ASSERT_EQ(d.width(), 3);
  ASSERT_EQ(d.height(), 1);
  EXPECT_EQ(d.bit_depth(), 8);
  EXPECT_TRUE(d.has_alpha());
  EXPECT_TRUE(d.decoded());
  EXPECT_EQ(d.pixels()[0], 0xFFFF0000u);
  EXPECT_EQ(d.pixels()[1], 0x80008000u);  // 255 * 129 >> 8 = 128
  EXPECT_EQ(d.pixels()[2], 0x00000000u);  // (x * 1) >> 8 = 0
}

TEST(ImageDecoder, OpaqueRgbHasFullAlpha) {
  PngSpec s;
  s.width = 2;
  s.height = 2;
  s.color_type = PNG_COLOR_TYPE_RGB;
  s.data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::vector<uint8_t> png = EncodePng(s);
  ImageDecoder d;
  ASSERT_TRUE(d.Decode(png.data(), png.size(), 2));  // detected by signature
  EXPECT_EQ(d.pixels()[0], 0xFF010203u);
  EXPECT_EQ(d.pixels()[1], 0xFF040506u);
  EXPECT_EQ(d.pixels()[3], 0xFF0A0B0Cu);
}

TEST(ImageDecoder, PaletteWithTransparencyAndGreyAndSixteenBit) {
  PngSpec pal;
  pal.width = 2;
  pal.color_type = PNG_COLOR_TYPE_PALETTE;
  pal.palette = {{255, 255, 255}, {0, 0, 200}};
  pal.trns = {0, 128};
  pal.data = {0, 1};
  std::vector<uint8_t> png = EncodePng(pal);
  ImageDecoder d;
  ASSERT_TRUE(d.Decode(png.data(), png.size(), 1));
  EXPECT_EQ(d.pixels()[0], 0x00000000u);
  EXPECT_EQ(d.pixels()[1], 0x80000064u);  // blue 200 * 129 >> 8 = 100

  PngSpec grey;
  grey.width = 8;
  grey.color_type = PNG_COLOR_TYPE_GRAY;
  grey.bit_depth = 1;
  grey.data = {0xA0};  // 1,0,1,0,0,0,0,0
  png = EncodePng(grey);
  ASSERT_TRUE(d.Decode(png.data(), png.size(), 1));
  EXPECT_EQ(d.pixels()[0], 0xFFFFFFFFu);
  EXPECT_EQ(d.pixels()[1], 0xFF000000u);

  PngSpec deep;
  deep.color_type = PNG_COLOR_TYPE_RGB;
  deep.bit_depth = 16;
  deep.data = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
  png = EncodePng(deep);
  ASSERT_TRUE(d.Decode(png.data(), png.size(), 1));
  EXPECT_EQ(d.pixels()[0], 0xFF12569Au);
}

TEST(ImageDecoder, RefusesShortForeignAndTruncatedData) {
  ImageDecoder d;
  const uint8_t seven[7] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A};
  EXPECT_FALSE(d.Decode(seven, sizeof seven, 1));
  const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0};
  EXPECT_FALSE(d.Decode(jpeg, sizeof jpeg, 1));
  EXPECT_FALSE(d.Decode(jpeg, sizeof jpeg, 2));
  EXPECT_FALSE(d.Decode(jpeg, sizeof jpeg, 0));
  EXPECT_FALSE(d.Decode(nullptr, 0, 1));
  PngSpec s;
  s.width = 16;
  s.height = 16;
  s.data.assign(16 * 16 * 4, 77);
  std::vector<uint8_t> png = EncodePng(s);
  for (size_t cut : {size_t(8), size_t(20), png.size() / 2, png.size() - 13}) {
    EXPECT_FALSE(d.Decode(png.data(), cut, 1)) << cut;
    EXPECT_EQ(d.pixels(), nullptr);
    EXPECT_EQ(d.width(), 0);
  }
  ASSERT_TRUE(d.Decode(png.data(), png.size(), 1));
}

TEST(ImageDecoder, RefusesHugeDimensionsBeforeAllocating) {
  PngSpec s;
  s.width = 1;
  s.height = 1;
  s.data = {1, 2, 3, 4};
  std::vector<uint8_t> png = EncodePng(s);
  // Patch the header (with a valid CRC) to claim other sizes.
  auto put32 = [&](size_t at, uint32_t v) {
    png[at] = v >> 24; png[at + 1] = v >> 16; png[at + 2] = v >> 8; png[at + 3] = v;
  };
  auto set_size = [&](uint32_t w, uint32_t h) {
    put32(16, w);
    put32(20, h);
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 12; i < 29; ++i) {  // chunk type and data
      crc ^= png[i];
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    put32(29, crc ^ 0xFFFFFFFF);
  };
  ImageDecoder d;
  set_size(1, 1);
  ASSERT_TRUE(d.Decode(png.data(), png.size(), 1));  // the CRC patching itself is sound
  set_size(100000, 100000);
  EXPECT_FALSE(d.Decode(png.data(), png.size(), 1));
  // Real images one pixel high: the largest side decodes, one more is refused.
  PngSpec wide;
  wide.width = kMaxImageSide;
  wide.data.assign(static_cast<size_t>(kMaxImageSide) * 4, 9);
  std::vector<uint8_t> ok = EncodePng(wide);
  EXPECT_TRUE(d.Decode(ok.data(), ok.size(), 1));
  wide.width = kMaxImageSide + 1;
  wide.data.resize(wide.data.size() + 4, 9);
  std::vector<uint8_t> too_wide = EncodePng(wide);
  EXPECT_FALSE(d.Decode(too_wide.data(), too_wide.size(), 1));
}

// Buffers of 32-bit pixels for the blur.
struct Buf {
  PixelBuffer pb;
  Buf(int w, int h) { pb.Allocate(w, h, 4); std::memset(pb.Pixels(), 0, pb.ByteSize()); }
  uint32_t* px() { return reinterpret_cast<uint32_t*>(pb.Pixels()); }
};

TEST(BoxBlur, SingleWhitePixelSpreadsEvenly) {
  Buf src(9, 1), dst(9, 1);
  src.px()[4] = 0xFFFFFFFF;
  BoxBlur(&src.pb, &dst.pb, 5, 0, ZuSize(9, 1), 1);
  const uint32_t v = 0x33333333;  // 255 / 5 = 51 in every channel
  uint32_t expect[9] = {0, 0, v, v, v, v, v, 0, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(dst.px()[i], expect[i]) << i;
}

TEST(BoxBlur, EvenBoxWindowMovesFromPassToPass) {
  // Box 4: pass 0 averages j-1..j+2, pass 1 j-2..j+1, pass 2 a box of 5, j-2..j+2.
  struct Case { int before, after, box; std::vector<int> hit; };
  const Case cases[] = {{1, 3, 4, {3, 4, 5, 6}}, {2, 2, 4, {4, 5, 6, 7}}, {2, 3, 5, {3, 4, 5, 6, 7}}};
  for (const Case& c : cases) {
    uint8_t src[12 * 4] = {}, dst[12 * 4] = {};
    src[5 * 4 + 1] = 200;  // green channel of pixel 5
    BoxBlurPass(1, 12, src, dst, sizeof dst, c.box, c.before, c.after, 4, 48);
    std::vector<int> hit;
    for (int j = 0; j < 12; ++j)
      if (dst[j * 4 + 1]) {
        hit.push_back(j);
        EXPECT_EQ(dst[j * 4 + 1], 200 / c.box);
      }
    EXPECT_EQ(hit, c.hit) << c.before << "," << c.after;
  }
  // Through BoxBlur: three horizontal passes with box 4 on an impulse in a wide line.
  Buf a(40, 1), b(40, 1);
  a.px()[20] = 0x000000F0;  // blue 240
  BoxBlur(&a.pb, &b.pb, 4, 0, ZuSize(40, 1), 3);
  // After three passes the result sits in b (three swaps). Windows [-1,2], [-2,1], [-2,2] make
  // the support 20-5 .. 20+5 = 15..25.
  int lo = 40, hi = -1;
  for (int j = 0; j < 40; ++j)
    if (b.px()[j] & 0xFF) { lo = std::min(lo, j); hi = std::max(hi, j); }
  EXPECT_EQ(lo, 15);
  EXPECT_EQ(hi, 25);
}

TEST(BoxBlur, BuffersSwapAfterEveryOneDimensionalPass) {
  Buf a(7, 7), b(7, 7);
  a.px()[3 * 7 + 3] = 0xFF000000;  // alpha 255 in the centre
  BoxBlur(&a.pb, &b.pb, 3, 3, ZuSize(7, 7), 1);
  // Horizontal into b, vertical back into a: a holds the full 3x3 blur, 255/3/3 -> 85/3 = 28.
  EXPECT_EQ(a.px()[2 * 7 + 2] >> 24, 28u);
  EXPECT_EQ(a.px()[3 * 7 + 3] >> 24, 28u);
  EXPECT_EQ(a.px()[1 * 7 + 3] >> 24, 0u);
  // b keeps the horizontal pass only: the centre row has 85 in three pixels.
  EXPECT_EQ(b.px()[3 * 7 + 2] >> 24, 85u);
  EXPECT_EQ(b.px()[2 * 7 + 3] >> 24, 0u);
}

TEST(BoxBlur, EdgesFadeAndSizesAreChecked) {
  Buf a(4, 1), b(4, 1);
  for (int i = 0; i < 4; ++i) a.px()[i] = 0x000000FF;
  BoxBlur(&a.pb, &b.pb, 3, 0, ZuSize(4, 1), 1);
  EXPECT_EQ(b.px()[0] & 0xFF, 170u);  // two of three samples inside the line
  EXPECT_EQ(b.px()[1] & 0xFF, 255u);
  EXPECT_EQ(b.px()[3] & 0xFF, 170u);
  // A destination too small for the size is not written past its end.
  Buf small(2, 1);
  BoxBlur(&a.pb, &small.pb, 3, 0, ZuSize(4, 1), 1);
  EXPECT_EQ(small.px()[0], 0u);
  // Negative sizes clamp to nothing.
  EXPECT_EQ(ClampSizeNonNegative(-4, 3), ZuSize(0, 3));
  BoxBlur(&a.pb, &b.pb, 3, 3, ClampSizeNonNegative(-4, 3), 2);
}

TEST(BoxBlur, FillPixelRowsRecoloursOnlyInk) {
  uint32_t px[6] = {0, 0x01000000, 0, 0x00FF00FF, 5, 0};
  FillPixelRows(2, px, 3, 0xFF171717);
  uint32_t expect[6] = {0, 0xFF171717, 0, 0xFF171717, 0xFF171717, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(px[i], expect[i]);
}

}  // namespace

namespace {

// Straightforward reference: every output sample sums its clipped window and divides by the box.
void NaivePass(int lines, int length, const uint8_t* src, uint8_t* dst, int box, int before, int after,
               size_t pstep, size_t lstep) {
  for (int l = 0; l < lines; ++l)
    for (int j = 0; j < length; ++j)
      for (int c = 0; c < 4; ++c) {
        unsigned sum = 0;
        for (int k = j - before; k < j + after; ++k)
          if (k >= 0 && k < length) sum += src[l * lstep + k * pstep + c];
        dst[l * lstep + j * pstep + c] = static_cast<uint8_t>(sum / box);
      }
}

TEST(BoxBlur, MatchesReferenceForManyBoxes) {
  const int w = 70, h = 45;
  uint32_t seed = 7;
  for (int box : {1, 2, 3, 4, 5, 8, 13, 64, 301}) {
    std::vector<uint8_t> a(w * h * 4), b(w * h * 4), ra, rb(w * h * 4);
    for (auto& v : a) { seed = seed * 1664525u + 1013904223u; v = static_cast<uint8_t>(seed >> 24); }
    ra = a;
    PixelBuffer pa, pb;
    pa.Wrap(a.size(), a.data());
    pb.Wrap(b.size(), b.data());
    BoxBlur(&pa, &pb, box, box, ZuSize(w, h), 3);
    int n = box, before = box % 2 ? (box - 1) / 2 : box / 2 - 1, after = n - before;
    uint8_t* x = ra.data();
    uint8_t* y = rb.data();
    for (int pass = 0; pass < 3; ++pass) {
      if (box % 2 == 0 && pass == 1) { before += 1; after -= 1; }
      if (box % 2 == 0 && pass == 2) { after += 1; n += 1; }
      NaivePass(h, w, x, y, n, before, after, 4, w * 4);
      std::swap(x, y);
      NaivePass(w, h, x, y, n, before, after, w * 4, 4);
      std::swap(x, y);
    }
    // Six one-dimensional passes: the result is back in the source, the fifth pass in the destination.
    EXPECT_EQ(a, ra) << "box " << box;
    EXPECT_EQ(b, rb) << "box " << box;
  }
}

}  // namespace
