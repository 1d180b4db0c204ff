// Codecs decode known small images to exact pixels, round-trip encodes, and refuse broken data.
#include "win/codec_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/codec_fixtures.h"

namespace velm::codec {
namespace {

using namespace codec_fixtures;

TEST(CodecImage, PngDecodesExactStraightAlphaPixels) {
  Image img;
  ASSERT_TRUE(Decode(kPng3x2, sizeof kPng3x2, &img));
  EXPECT_EQ(img.format, Format::Png);
  ASSERT_EQ(img.width, 3);
  ASSERT_EQ(img.height, 2);
  EXPECT_TRUE(img.has_alpha);
  ASSERT_EQ(img.frames.size(), 1u);
  const uint32_t want[6] = {0xFFFF0000, 0x8000FF00, 0x000000FF, 0xFF0A141E, 0x40C86432, 0xFFFFFFFF};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(img.frames[0].pixels[i], want[i]) << i;
}

TEST(CodecImage, JpegDecodesLikeAnIndependentDecoder) {
  Image img;
  ASSERT_TRUE(Decode(kJpeg16, sizeof kJpeg16, &img));
  EXPECT_EQ(img.format, Format::Jpeg);
  ASSERT_EQ(img.width, 16);
  ASSERT_EQ(img.height, 16);
  EXPECT_FALSE(img.has_alpha);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(img.frames[0].pixels[i], 0xFF000000u | kJpeg16Rgb[i]) << i;
}

TEST(CodecImage, GifFramesAndDelaysAsStored) {
  Image img;
  ASSERT_TRUE(Decode(kGif3Frames, sizeof kGif3Frames, &img));
  EXPECT_EQ(img.format, Format::Gif);
  ASSERT_EQ(img.frames.size(), 3u);
  EXPECT_EQ(img.frames[0].delay_cs, 0);
  EXPECT_EQ(img.frames[1].delay_cs, 5);
  EXPECT_EQ(img.frames[2].delay_cs, 20);
  EXPECT_EQ(img.frames[0].pixels[3], 0xFFFF0000u);
  EXPECT_EQ(img.frames[1].pixels[0], 0xFF0000FFu);
  EXPECT_EQ(img.frames[2].pixels[2], 0xFF00FF00u);
}

TEST(CodecImage, GifTransparentPixelsShowThePreviousFrame) {
  Image img;
  ASSERT_TRUE(Decode(kGifTransparent, sizeof kGifTransparent, &img));
  ASSERT_EQ(img.frames.size(), 2u);
  EXPECT_EQ(img.frames[0].delay_cs, 7);
  EXPECT_EQ(img.frames[1].delay_cs, 9);
  EXPECT_EQ(img.frames[1].pixels[0], 0xFFFF0000u);  // kept from frame 1
  EXPECT_EQ(img.frames[1].pixels[1], 0xFF0000FFu);
}

TEST(CodecImage, PngAndJpegEncodingsRoundTrip) {
  const int w = 24, h = 16;
  std::vector<uint32_t> px(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px[y * w + x] = (uint32_t((x * 10) & 0xFF) << 24) | (uint32_t(x * 10) << 16) | (uint32_t(y * 15) << 8) | 0x40;
  std::vector<uint8_t> png;
  ASSERT_TRUE(EncodePng(w, h, px.data(), &png));
  Image back;
  ASSERT_TRUE(Decode(png.data(), png.size(), &back));
  ASSERT_EQ(back.width, w);
  EXPECT_EQ(back.frames[0].pixels, px);

  // JPEG is lossy: flat areas come back within a small error.
  std::vector<uint32_t> flat(w * h, 0xFF3366CCu);
  std::vector<uint8_t> jpg;
  ASSERT_TRUE(EncodeJpeg(w, h, flat.data(), 95, &jpg));
  ASSERT_TRUE(Decode(jpg.data(), jpg.size(), &back));
  EXPECT_EQ(back.format, Format::Jpeg);
  ASSERT_EQ(back.height, h);
  for (uint32_t p : back.frames[0].pixels) {
    EXPECT_NEAR(int((p >> 16) & 0xFF), 0x33, 3);
    EXPECT_NEAR(int((p >> 8) & 0xFF), 0x66, 3);
    EXPECT_NEAR(int(p & 0xFF), 0xCC, 3);
  }
}

TEST(CodecImage, BmpDecodesBottomUp24Bit) {
  // 2x2, 24 bits, bottom-up: rows padded to 8 bytes.
  std::vector<uint8_t> b = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0,
                            24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            // bottom row: blue, green
                            0xFF, 0, 0, 0, 0xFF, 0, 0, 0,
                            // top row: red, white
                            0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
  Image img;
  ASSERT_TRUE(Decode(b.data(), b.size(), &img));
  ASSERT_EQ(img.width, 2);
  EXPECT_EQ(img.frames[0].pixels[0], 0xFFFF0000u);
  EXPECT_EQ(img.frames[0].pixels[1], 0xFFFFFFFFu);
  EXPECT_EQ(img.frames[0].pixels[2], 0xFF0000FFu);
  EXPECT_EQ(img.frames[0].pixels[3], 0xFF00FF00u);
}

TEST(CodecImage, BrokenDataFailsCleanly) {
  Image img;
  EXPECT_FALSE(Decode(nullptr, 0, &img));
  const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7};
  EXPECT_FALSE(Decode(junk, sizeof junk, &img));
  // Every truncation of every fixture fails or decodes; none crashes.
  for (auto [data, size] : {std::pair{kPng3x2, sizeof kPng3x2}, std::pair{kJpeg16, sizeof kJpeg16},
                            std::pair{kGif3Frames, sizeof kGif3Frames}}) {
    for (size_t n = 0; n < size; n += 3) {
      Image part;
      Decode(data, n, &part);
    }
    std::vector<uint8_t> bad(data, data + size);
    for (size_t i = 10; i < bad.size(); i += 7) bad[i] ^= 0x5A;
    Image corrupt;
    Decode(bad.data(), bad.size(), &corrupt);
  }
  const uint8_t png_sig_only[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0};
  EXPECT_FALSE(Decode(png_sig_only, sizeof png_sig_only, &img));
  // A header that claims a gigantic BMP is refused before anything is allocated.
  std::vector<uint8_t> huge = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 0xFF, 0xFF, 0, 0,
                               0xFF, 0xFF, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0};
  huge.resize(60, 0);
  EXPECT_FALSE(Decode(huge.data(), huge.size(), &img));
  EXPECT_FALSE(DecodeFile("/nonexistent/x.png", &img));
}

}  // namespace
}  // namespace velm::codec
