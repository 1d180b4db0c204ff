// Codecs decode known small images to exact pixels, round-trip encodes, and refuse broken data.
#include "win/codec_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <utility>

#include "platform/codec_fixtures.h"
#include "support/exif_jpeg.h"
#include "support/photo_jpeg.h"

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

TEST(CodecImage, BmpHeightOfMinusTwoToThe31IsRefused) {
  // 1 pixel wide, height 0x80000000 (-2^31, which cannot be negated), 24 bits.
  std::vector<uint8_t> b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x80, 1, 0,
                            24, 0};
  b.resize(80, 0);
  Image img;
  EXPECT_FALSE(Decode(b.data(), b.size(), &img));
  b[25] = 0xFF;  // height -16777216: too many pixels for the data, refused as well
  EXPECT_FALSE(Decode(b.data(), b.size(), &img));
}

TEST(CodecImage, JpegFailingAfterItsRowsExistLeaksNothing) {
  // A second frame header after the scan makes the library fail while it finishes the image,
  // after every buffer of the decode exists. The decode fails; a leak would fail the test at exit.
  std::vector<uint8_t> j(kJpeg16, kJpeg16 + sizeof kJpeg16 - 2);
  const uint8_t sof[] = {0xff, 0xc0, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x10, 0x03,
                         0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xff, 0xd9};
  j.insert(j.end(), sof, sof + sizeof sof);
  Image img;
  EXPECT_FALSE(Decode(j.data(), j.size(), &img));
  EXPECT_TRUE(Decode(kJpeg16, sizeof kJpeg16, &img));
}

// A photo-like JPEG of w x h (gradients and grain), sequential or progressive, at quality 90.
std::vector<uint8_t> PhotoJpeg(int w, int h, bool progressive) {
  std::mt19937 rng(5);
  return velm_test::PhotoJpeg(
      w, h,
      [&](int x, int y) {
        const int grain = static_cast<int>(rng() % 17) - 8;
        auto c = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
        return c(40 + 180 * x / w + grain) << 16 | c(200 - 150 * y / h + grain) << 8 | c(90 + grain);
      },
      90, progressive);
}

// A JPEG cut short (a photo whose file broke off, or that was replaced by a cut copy) gives no
// picture, whole or row by row, where the library would fill what is missing with blank rows; one
// that lacks only its end marker (every scan whole) still gives its picture. The same for a photo
// stored upside down or sideways, whose rows the whole decode places otherwise.
TEST(CodecImage, AJpegCutShortGivesNoPictureButOneLackingOnlyItsEndMarkerDoes) {
  const std::string path = ::testing::TempDir() + "/codec_cut_" + std::to_string(getpid()) + ".jpg";
  for (const bool progressive : {false, true}) {
    for (const int orientation : {1, 3, 6}) {
      SCOPED_TRACE(std::string(progressive ? "progressive" : "sequential") + ", orientation " + std::to_string(orientation));
      const std::vector<uint8_t> photo = PhotoJpeg(256, 192, progressive);
      const std::vector<uint8_t> whole =
          orientation == 1 ? photo : exif_jpeg::WithApp1(photo, {exif_jpeg::OrientationPayload(orientation, false)});
      ASSERT_GT(whole.size(), 4000u);
      const bool sideways = orientation == 6;
      const struct {
        size_t keep;
        bool picture;
      } cases[] = {{whole.size(), true}, {whole.size() - 2, true}, {whole.size() * 2 / 3, false}, {whole.size() / 3, false}};
      for (const auto& c : cases) {
        SCOPED_TRACE(c.keep);
        Image img;
        EXPECT_EQ(Decode(whole.data(), c.keep, &img), c.picture);
        if (c.picture) {
          EXPECT_EQ(img.width, sideways ? 192 : 256);
          EXPECT_EQ(img.height, sideways ? 256 : 192);
        }
        { std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(c.keep)); }
        Image from_file;
        EXPECT_EQ(DecodeFile(path, &from_file), c.picture);
        int rows = 0;
        EXPECT_EQ(DecodeFileRows(path, [](int, int, Orientation) { return true; }, [&](int, const uint32_t*) { ++rows; }),
                  c.picture);
        if (c.picture) {
          EXPECT_EQ(rows, 192);  // handed as stored
        }
      }
    }
  }
  std::remove(path.c_str());
}

long PeakRssKb() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

TEST(CodecImage, OversizedProgressiveJpegIsRefusedBeforeDecoding) {
  // Grey, progressive, 8200 x 8200 (over the 64 Mi-pixel limit): a DC scan of a few bytes would
  // make the decoder fill a coefficient buffer of 134 MB before the size was ever looked at.
  std::vector<uint8_t> j = {0xff, 0xd8, 0xff, 0xdb, 0x00, 0x43, 0x00};
  j.insert(j.end(), 64, 1);
  const uint8_t rest[] = {0xff, 0xc2, 0x00, 0x0b, 0x08, 0x20, 0x08, 0x20, 0x08, 0x01, 0x01, 0x11, 0x00,
                          0xff, 0xc4, 0x00, 0x14, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00,
                          0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00,
                          0x00, 0x00, 0x00, 0x00, 0xff, 0xd9};
  j.insert(j.end(), rest, rest + sizeof rest);
  std::ofstream clear("/proc/self/clear_refs");
  if (!(clear << "5" << std::flush)) GTEST_SKIP() << "the peak memory cannot be reset here";
  clear.close();
  long before = PeakRssKb();
  Image img;
  EXPECT_FALSE(Decode(j.data(), j.size(), &img));
  EXPECT_LT(PeakRssKb() - before, 32 * 1024);
}

TEST(CodecImage, GifFramesStayWithinTheirMemoryBudget) {
  // 2048 x 2048 canvas: 16 MiB per decoded frame. Sixteen frames fit the 256 MiB budget, twenty
  // do not, however small the file.
  Image img;
  std::vector<uint8_t> fits = GifWithFrames(2048, 2048, 3);
  ASSERT_TRUE(Decode(fits.data(), fits.size(), &img));
  EXPECT_EQ(img.frames.size(), 3u);
  std::vector<uint8_t> many = GifWithFrames(2048, 2048, 20);
  EXPECT_LT(many.size(), 400u);
  EXPECT_FALSE(Decode(many.data(), many.size(), &img));
  // Frames of a small canvas are not limited by count.
  std::vector<uint8_t> small = GifWithFrames(2, 2, 300);
  ASSERT_TRUE(Decode(small.data(), small.size(), &img));
  EXPECT_EQ(img.frames.size(), 300u);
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
  EXPECT_FALSE(DecodeFile("/tmp", &img));
  // A named pipe is not waited for.
  std::string fifo = "/tmp/velm_codec_fifo_" + std::to_string(getpid());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(DecodeFile(fifo, &img));
  unlink(fifo.c_str());
}

// A frame of one colour index.
GifFrameSpec Solid(int left, int top, int w, int h, uint8_t index, int disposal = 1) {
  GifFrameSpec f;
  f.left = left;
  f.top = top;
  f.width = w;
  f.height = h;
  f.indices.assign(static_cast<size_t>(w) * h, index);
  f.disposal = disposal;
  return f;
}

TEST(CodecImage, GifCanvasAndFrameSizesAreBounded) {
  // Each side at most kMaxGifSide and the area at most kMaxGifPixels, for the canvas and for every
  // frame, whatever the file's size. What is accepted decodes at the canvas size.
  const int over_area_height = static_cast<int>(kMaxGifPixels / kMaxGifSide) + 1;
  // Refused at its descriptor: the single pixel of raster behind it is never read.
  GifFrameSpec over_area = Solid(0, 0, 1, 1, 1);
  over_area.width = kMaxGifSide;
  over_area.height = over_area_height;
  struct Case {
    const char* name;
    std::vector<uint8_t> gif;
    bool ok;
    int w, h;
  } cases[] = {
      {"wide canvas (fuzzing)", {kGifWideCanvas, kGifWideCanvas + sizeof kGifWideCanvas}, false, 0, 0},
      {"two frames on a wide canvas (fuzzing)",
       {kGifTwoFramesWideCanvas, kGifTwoFramesWideCanvas + sizeof kGifTwoFramesWideCanvas}, false, 0, 0},
      {"large canvas without a frame (fuzzing)",
       {kGifLargeCanvasNoFrame, kGifLargeCanvasNoFrame + sizeof kGifLargeCanvasNoFrame}, false, 0, 0},
      {"tall canvas within the limits (fuzzing)", {kGifTallCanvas, kGifTallCanvas + sizeof kGifTallCanvas}, true,
       1026, 14863},
      {"canvas a pixel wider than the limit", GifFile(kMaxGifSide + 1, 1, {Solid(0, 0, 1, 1, 0)}), false, 0, 0},
      {"canvas a pixel taller than the limit", GifFile(1, kMaxGifSide + 1, {Solid(0, 0, 1, 1, 0)}), false, 0, 0},
      {"canvas as wide as the limit", GifFile(kMaxGifSide, 2, {Solid(0, 0, 1, 1, 0)}), true, kMaxGifSide, 2},
      {"canvas over the area", GifFile(kMaxGifSide, over_area_height, {Solid(0, 0, 1, 1, 0)}), false, 0, 0},
      {"frame a pixel wider than the limit", GifFile(4, 4, {Solid(0, 0, kMaxGifSide + 1, 1, 1)}), false, 0, 0},
      {"frame as wide as the limit", GifFile(4, 4, {Solid(0, 0, kMaxGifSide, 1, 1)}), true, 4, 4},
      {"frame over the area", GifFile(4, 4, {over_area}), false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image img;
    ASSERT_EQ(Decode(c.gif.data(), c.gif.size(), &img), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(img.width, c.w);
    EXPECT_EQ(img.height, c.h);
    ASSERT_EQ(img.frames.size(), 1u);
    EXPECT_EQ(img.frames[0].pixels.size(), static_cast<size_t>(c.w) * c.h);
  }
}

TEST(CodecImage, GifCanvasIsAllocatedOnlyForAnAcceptedFileAndHeldOnce) {
  std::ofstream clear("/proc/self/clear_refs");
  if (!(clear << "5" << std::flush)) GTEST_SKIP() << "the peak memory cannot be reset here";
  clear.close();
  // 3594 x 15616 (224 MB of canvas) and no frame: refused before any canvas exists.
  long before = PeakRssKb();
  Image img;
  EXPECT_FALSE(Decode(kGifLargeCanvasNoFrame, sizeof kGifLargeCanvasNoFrame, &img));
  EXPECT_LT(PeakRssKb() - before, 32 * 1024);
  // One frame on a 1026 x 14863 canvas (61 MB): the frame takes the canvas, not a copy of it.
  std::ofstream again("/proc/self/clear_refs");
  ASSERT_TRUE(again << "5" << std::flush);
  again.close();
  before = PeakRssKb();
  ASSERT_TRUE(Decode(kGifTallCanvas, sizeof kGifTallCanvas, &img));
  const long canvas_kb = 1026l * 14863 * 4 / 1024;
  EXPECT_LT(PeakRssKb() - before, canvas_kb * 3 / 2);
}

TEST(CodecImage, GifFramesPastTheCanvasAreClippedAndTheNextFramesStillRead) {
  // A 130 x 4 frame at (2, 2) of a 4 x 4 canvas shows its top left 2 x 2 (its raster spans two
  // data blocks, the second one after the rows that show); a frame wholly outside changes nothing;
  // the frame after them is read from the right place.
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "progressive");
    GifFrameSpec past = Solid(2, 2, 130, 4, 0);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 130; ++c)
        past.indices[static_cast<size_t>(r * 130 + c)] = static_cast<uint8_t>((r + c + 1) % 4);
    ASSERT_GT(GifRaster(past.indices).size(), 260u);
    past.interlaced = interlaced;
    GifFrameSpec outside = Solid(9, 9, 2, 2, 3);
    outside.interlaced = interlaced;
    std::vector<uint8_t> gif = GifFile(4, 4, {Solid(0, 0, 4, 4, 0), past, outside, Solid(0, 0, 1, 1, 2)});
    Image img;
    ASSERT_TRUE(Decode(gif.data(), gif.size(), &img));
    ASSERT_EQ(img.frames.size(), 4u);
    const uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, Wh = 0xFFFFFFFF;
    const std::vector<uint32_t> second = {R, R, R, R, R, R, R, R, R, R, G, B, R, R, B, Wh};
    EXPECT_EQ(img.frames[1].pixels, second);
    EXPECT_EQ(img.frames[2].pixels, second);
    std::vector<uint32_t> last = second;
    last[0] = B;
    EXPECT_EQ(img.frames[3].pixels, last);
  }
}

TEST(CodecImage, GifDisposalRestoresOrClearsOnlyTheFramesArea) {
  // 3 x 1: red green blue; white over green, then put back; white over blue, then cleared.
  GifFrameSpec first = Solid(0, 0, 3, 1, 0);
  first.indices = {0, 1, 2};
  const std::vector<uint8_t> gif =
      GifFile(3, 1, {first, Solid(1, 0, 1, 1, 3, 3), Solid(2, 0, 1, 1, 3, 2), Solid(0, 0, 1, 1, 0)});
  Image img;
  ASSERT_TRUE(Decode(gif.data(), gif.size(), &img));
  ASSERT_EQ(img.frames.size(), 4u);
  const uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, Wh = 0xFFFFFFFF;
  EXPECT_EQ(img.frames[0].pixels, (std::vector<uint32_t>{R, G, B}));
  EXPECT_EQ(img.frames[1].pixels, (std::vector<uint32_t>{R, Wh, B}));
  EXPECT_EQ(img.frames[2].pixels, (std::vector<uint32_t>{R, G, Wh}));
  EXPECT_EQ(img.frames[3].pixels, (std::vector<uint32_t>{R, G, 0u}));
  EXPECT_TRUE(img.has_alpha);
}

// 300 frames on a 240 x 240 canvas, as an ordinary animation is stored: a full first frame, then
// an 8 x 8 patch per frame moving along the rows, each with its own delay.
std::vector<uint8_t> OrdinaryAnimation() {
  std::vector<GifFrameSpec> frames = {Solid(0, 0, 240, 240, 3)};
  for (int i = 1; i < 300; ++i) {
    frames.push_back(Solid(i % 30 * 8, i / 30 * 8, 8, 8, static_cast<uint8_t>(i % 3)));
    frames.back().delay_cs = i % 7 + 2;
  }
  return GifFile(240, 240, frames);
}

TEST(CodecImage, AnOrdinaryAnimatedGifDecodesEveryFrame) {
  const std::vector<uint8_t> gif = OrdinaryAnimation();
  Image img;
  ASSERT_TRUE(Decode(gif.data(), gif.size(), &img));
  ASSERT_EQ(img.width, 240);
  ASSERT_EQ(img.frames.size(), 300u);
  const uint32_t colour[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  for (int i = 1; i < 300; ++i) {
    SCOPED_TRACE(i);
    const std::vector<uint32_t>& px = img.frames[static_cast<size_t>(i)].pixels;
    EXPECT_EQ(img.frames[static_cast<size_t>(i)].delay_cs, i % 7 + 2);
    EXPECT_EQ(px[static_cast<size_t>(i / 30 * 8 + 7) * 240 + i % 30 * 8 + 7], colour[i % 3]);
    // The patch of the frame before stays; the next one is not there yet.
    EXPECT_EQ(px[static_cast<size_t>((i - 1) / 30 * 8) * 240 + (i - 1) % 30 * 8],
              i == 1 ? 0xFFFFFFFFu : colour[(i - 1) % 3]);
    if (i < 299) {
      EXPECT_EQ(px[static_cast<size_t>((i + 1) / 30 * 8) * 240 + (i + 1) % 30 * 8], 0xFFFFFFFFu);
    }
  }
}

// A 21 x 13 CMYK JPEG (libjpeg writes it with an Adobe marker), and the CMYK bytes the library
// itself decodes from it.
void CmykJpeg(std::vector<uint8_t>* jpeg, std::vector<uint8_t>* cmyk) {
  const int w = 21, h = 13;
  std::vector<uint8_t> src(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 37 % 251);
  *jpeg = exif_jpeg::LibjpegEncode(src, w, h, 4, JCS_CMYK);
  jpeg_error_mgr err;
  jpeg_decompress_struct d;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, jpeg->data(), jpeg->size());
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_CMYK;
  jpeg_start_decompress(&d);
  cmyk->resize(static_cast<size_t>(w) * h * 4);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = cmyk->data() + static_cast<size_t>(d.output_scanline) * w * 4;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
}

TEST(CodecImage, JpegRowsGoStraightIntoTheCallersMemory) {
  // CMYK rows are turned into colour where they lie: k scales the inverted channels.
  std::vector<uint8_t> jpeg, cmyk;
  CmykJpeg(&jpeg, &cmyk);
  Image img;
  ASSERT_TRUE(Decode(jpeg.data(), jpeg.size(), &img));
  ASSERT_EQ(img.width, 21);
  ASSERT_EQ(img.height, 13);
  for (size_t i = 0; i < img.frames[0].pixels.size(); ++i) {
    const uint8_t* p = &cmyk[i * 4];
    const uint32_t want = 0xFF000000u | uint32_t(p[0] * p[3] / 255) << 16 | uint32_t(p[1] * p[3] / 255) << 8 |
                          uint32_t(p[2] * p[3] / 255);
    ASSERT_EQ(img.frames[0].pixels[i], want) << i;
  }
  // Rows with a wider stride: the padding between them is left alone; a sink that answers null
  // stops the decode.
  const ptrdiff_t stride = 16 * 4 + 12;
  std::vector<uint8_t> mem(static_cast<size_t>(stride) * 16, 0xAB);
  ASSERT_TRUE(DecodeJpegInto(kJpeg16, sizeof kJpeg16, [&](int w, int h, ptrdiff_t* s) -> uint8_t* {
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 16);
    *s = stride;
    return mem.data();
  }));
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      uint32_t v;
      std::memcpy(&v, &mem[static_cast<size_t>(y * stride + x * 4)], 4);
      ASSERT_EQ(v, 0xFF000000u | kJpeg16Rgb[y * 16 + x]) << x << "," << y;
    }
    for (int k = 64; k < stride; ++k) ASSERT_EQ(mem[static_cast<size_t>(y * stride + k)], 0xAB);
  }
  EXPECT_FALSE(DecodeJpegInto(kJpeg16, sizeof kJpeg16, [](int, int, ptrdiff_t*) -> uint8_t* { return nullptr; }));
  EXPECT_FALSE(DecodeJpegInto(kJpeg16, sizeof kJpeg16, [&](int, int, ptrdiff_t* s) -> uint8_t* {
    *s = 8;  // narrower than a row
    return mem.data();
  }));
  EXPECT_FALSE(DecodeJpegInto(kPng3x2, sizeof kPng3x2, [&](int, int, ptrdiff_t*) -> uint8_t* { return mem.data(); }));
}

}  // namespace
}  // namespace velm::codec

namespace velm::codec {
namespace {

// An interlaced RGBA PNG of w x h made with libpng's writer (the simple writer makes none).
void AppendBytes(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void NoFlush(png_structp) {}
bool WriteInterlaced(int w, int h, const std::vector<uint8_t>& rgba, std::vector<uint8_t>* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) return false;
  std::vector<png_bytep> rows(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) rows[static_cast<size_t>(y)] = const_cast<png_bytep>(rgba.data()) + static_cast<size_t>(y) * w * 4;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendBytes, NoFlush);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// A picture handed over row by row is the picture the whole decode gives, for every kind of PNG
// (streamed from the file, a row at a time: grey, grey with alpha, colour, colour with alpha, 16
// bits a channel, interlaced) and for the other formats (decoded whole, then handed over).
TEST(CodecImage, RowsAreThePicturesRowsWhateverTheFile) {
  const int w = 37, h = 23;
  std::vector<uint16_t> samples(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint16_t>((i * 7919u) % 65536u);
  std::vector<uint8_t> bytes8(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) bytes8[i] = static_cast<uint8_t>(samples[i] >> 8);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int tolerance;
  };
  std::vector<Case> cases;
  const std::pair<const char*, png_uint_32> formats[] = {
      {"grey", PNG_FORMAT_GRAY},           {"grey and alpha", PNG_FORMAT_GA},
      {"colour", PNG_FORMAT_RGB},          {"colour and alpha", PNG_FORMAT_RGBA},
      {"16-bit colour and alpha", PNG_FORMAT_LINEAR_RGB_ALPHA}};
  for (const auto& [what, format] : formats) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = format;
    const void* data = (format & PNG_FORMAT_FLAG_LINEAR) ? static_cast<const void*>(samples.data()) : bytes8.data();
    png_alloc_size_t size = 0;
    ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, data, 0, nullptr)) << what;
    std::vector<uint8_t> file(size);
    ASSERT_TRUE(png_image_write_to_memory(&image, file.data(), &size, 0, data, 0, nullptr)) << what;
    file.resize(size);
    cases.push_back(Case{what, file, (format & PNG_FORMAT_FLAG_LINEAR) ? 3 : 0});
  }
  std::vector<uint8_t> interlaced;
  ASSERT_TRUE(WriteInterlaced(w, h, bytes8, &interlaced));
  cases.push_back(Case{"an interlaced PNG", interlaced, 0});
  cases.push_back(Case{"a JPEG", std::vector<uint8_t>(kJpeg16, kJpeg16 + sizeof kJpeg16), 0});
  cases.push_back(Case{"a GIF", std::vector<uint8_t>(kGif3Frames, kGif3Frames + sizeof kGif3Frames), 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = ::testing::TempDir() + "/codec_rows_" + std::to_string(getpid()) + ".pic";
    { std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.file.data()), static_cast<std::streamsize>(c.file.size())); }
    Image whole;
    ASSERT_TRUE(DecodeFile(path, &whole));
    ASSERT_FALSE(whole.frames.empty());
    std::vector<uint32_t> rows;
    int rw = 0, rh = 0, next = 0;
    ASSERT_TRUE(DecodeFileRows(
        path,
        [&](int width, int height, Orientation turn) {
          rw = width;
          rh = height;
          EXPECT_EQ(turn, Orientation::kNone);  // none of these pictures says it is turned
          return true;
        },
        [&](int y, const uint32_t* row) {
          EXPECT_EQ(y, next++);
          rows.insert(rows.end(), row, row + rw);
        }));
    ASSERT_EQ(rw, whole.width);
    ASSERT_EQ(rh, whole.height);
    ASSERT_EQ(rows.size(), whole.frames[0].pixels.size());
    int worst = 0;
    for (size_t i = 0; i < rows.size(); ++i)
      for (int k = 0; k < 32; k += 8)
        worst = std::max(worst, std::abs(int((rows[i] >> k) & 0xFF) - int((whole.frames[0].pixels[i] >> k) & 0xFF)));
    EXPECT_LE(worst, c.tolerance);
    // Broken off halfway, the file gives no picture; a refused size stops at once.
    std::vector<uint8_t> half(c.file.begin(), c.file.begin() + static_cast<std::ptrdiff_t>(c.file.size() / 2));
    { std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(half.data()), static_cast<std::streamsize>(half.size())); }
    EXPECT_FALSE(DecodeFileRows(path, [](int, int, Orientation) { return true; }, [](int, const uint32_t*) {}));
    { std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(c.file.data()), static_cast<std::streamsize>(c.file.size())); }
    int handed = 0;
    EXPECT_FALSE(DecodeFileRows(path, [](int, int, Orientation) { return false; }, [&](int, const uint32_t*) { ++handed; }));
    EXPECT_EQ(handed, 0);
    std::remove(path.c_str());
  }
  EXPECT_FALSE(DecodeFileRows("/nonexistent/x.png", [](int, int, Orientation) { return true; }, [](int, const uint32_t*) {}));
}


// A PNG put together by hand: 8-bit rows (`bpp` bytes a pixel), each filtered by its own filter
// type, the zlib stream cut into IDAT chunks of `chunk` bytes, and any chunks given before the data.
struct HandPng {
  int width = 0, height = 0, bpp = 3;
  std::vector<uint8_t> pixels;  // top row first, R G B (A)
  std::vector<int> filters;     // one a row
  size_t chunk = 1 << 20;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> before;
  bool break_crc = false;

  static void Put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out->push_back(static_cast<uint8_t>(v >> s));
  }
  void Chunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& data, bool broken = false) const {
    Put32(out, static_cast<uint32_t>(data.size()));
    const size_t at = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), data.begin(), data.end());
    uLong crc = crc32(0, out->data() + at, static_cast<uInt>(4 + data.size()));
    Put32(out, static_cast<uint32_t>(crc) ^ (broken ? 1u : 0u));
  }
  std::vector<uint8_t> Bytes() const {
    const size_t n = static_cast<size_t>(width) * bpp;
    std::vector<uint8_t> raw;
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = pixels.data() + static_cast<size_t>(y) * n;
      const uint8_t* up = y > 0 ? row - n : nullptr;
      const int f = filters[static_cast<size_t>(y)];
      raw.push_back(static_cast<uint8_t>(f));
      for (size_t i = 0; i < n; ++i) {
        const int a = i >= static_cast<size_t>(bpp) ? row[i - bpp] : 0, b = up ? up[i] : 0,
                  c = up && i >= static_cast<size_t>(bpp) ? up[i - bpp] : 0;
        int predicted = 0;
        if (f == 1) predicted = a;
        if (f == 2) predicted = b;
        if (f == 3) predicted = (a + b) / 2;
        if (f == 4) {
          const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
          predicted = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
        }
        raw.push_back(static_cast<uint8_t>(row[i] - predicted));
      }
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> z(size);
    compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6);
    z.resize(size);
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    Put32(&ihdr, static_cast<uint32_t>(width));
    Put32(&ihdr, static_cast<uint32_t>(height));
    ihdr.insert(ihdr.end(), {8, static_cast<uint8_t>(bpp == 4 ? 6 : 2), 0, 0, 0});
    Chunk(&out, "IHDR", ihdr);
    for (const auto& [type, data] : before) Chunk(&out, type.c_str(), data);
    for (size_t at = 0; at < z.size(); at += chunk) {
      const size_t end = std::min(z.size(), at + chunk);
      Chunk(&out, "IDAT", std::vector<uint8_t>(z.begin() + static_cast<std::ptrdiff_t>(at), z.begin() + static_cast<std::ptrdiff_t>(end)),
            break_crc && end == z.size());
    }
    Chunk(&out, "IEND", {});
    return out;
  }
};

// Rows of a PNG file, or nothing (and false) when DecodeFileRows refuses it.
bool RowsOf(const std::string& path, std::vector<uint32_t>* rows, int* width, int* height) {
  rows->clear();
  return DecodeFileRows(
      path,
      [&](int w, int h, Orientation turn) {
        *width = w;
        *height = h;
        EXPECT_EQ(turn, Orientation::kNone);
        return true;
      },
      [&](int, const uint32_t* row) { rows->insert(rows->end(), row, row + *width); });
}

// The rows of a plain PNG (read on threads of their own) are those libpng gives, pixel for pixel,
// whatever filter each row has, however the data is cut into chunks, RGB or RGBA, one pixel wide
// or one row high; a PNG whose gamma or transparent colour changes its pixels is libpng's to read
// and comes out as the whole decode gives it. A broken chunk sum, filter type or zlib header, or
// data that ends early, gives no picture.
TEST(CodecImage, PlainPngRowsAreLibpngsWhateverTheFiltersAndChunks) {
  std::mt19937 rng(5);
  struct Case {
    const char* what;
    int w, h, bpp;
    size_t chunk;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> before;
  } cases[] = {
      {"RGB, every filter", 37, 23, 3, 1 << 20, {}},
      {"RGBA, every filter, small chunks", 29, 31, 4, 7, {}},
      {"one pixel wide", 1, 40, 3, 3, {}},
      {"one row high", 300, 1, 4, 1 << 20, {}},
      {"sRGB gamma and text before the data", 16, 16, 3, 50, {{"gAMA", {0, 0, 0xB1, 0x8F}}, {"tEXt", {'a', 0, 'b'}}}},
      {"a gamma of 1.0 (libpng's)", 16, 16, 3, 1 << 20, {{"gAMA", {0, 1, 0x86, 0xA0}}}},
      {"a transparent colour (libpng's)", 16, 16, 3, 1 << 20, {{"tRNS", {0, 10, 0, 20, 0, 30}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandPng png;
    png.width = c.w;
    png.height = c.h;
    png.bpp = c.bpp;
    png.chunk = c.chunk;
    png.before = c.before;
    png.pixels.resize(static_cast<size_t>(c.w) * c.h * c.bpp);
    for (size_t i = 0; i < png.pixels.size(); ++i) png.pixels[i] = static_cast<uint8_t>(rng() % 7 == 0 ? rng() : i * 3);
    if (c.bpp == 3 && c.w >= 2) png.pixels[3] = 10, png.pixels[4] = 20, png.pixels[5] = 30;  // the transparent colour
    for (int y = 0; y < c.h; ++y) png.filters.push_back(y % 5);
    const std::vector<uint8_t> file = png.Bytes();
    const std::string path = ::testing::TempDir() + "/codec_plain_" + std::to_string(getpid()) + ".png";
    { std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size())); }
    Image whole;
    ASSERT_TRUE(DecodeFile(path, &whole));
    std::vector<uint32_t> rows;
    int w = 0, h = 0;
    ASSERT_TRUE(RowsOf(path, &rows, &w, &h));
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(rows, whole.frames[0].pixels);
    if (c.before.empty()) {
      // The pixels as made (straight ARGB), so libpng and the rows are not both wrong.
      for (size_t i = 0; i < rows.size(); ++i) {
        const uint8_t* p = png.pixels.data() + i * static_cast<size_t>(c.bpp);
        const uint32_t want = (c.bpp == 4 ? static_cast<uint32_t>(p[3]) << 24 : 0xFF000000u) | p[0] << 16 | p[1] << 8 | p[2];
        ASSERT_EQ(rows[i], want) << i;
      }
    }
    std::remove(path.c_str());
  }

  HandPng png;
  png.width = 20;
  png.height = 20;
  png.pixels.assign(20 * 20 * 3, 0x55);
  png.filters.assign(20, 4);
  png.chunk = 16;
  const std::string path = ::testing::TempDir() + "/codec_plain_broken_" + std::to_string(getpid()) + ".png";
  auto refused = [&](std::vector<uint8_t> file) {
    { std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size())); }
    std::vector<uint32_t> rows;
    int w = 0, h = 0;
    return !RowsOf(path, &rows, &w, &h);
  };
  std::vector<uint8_t> good = png.Bytes();
  EXPECT_FALSE(refused(good));
  png.break_crc = true;
  EXPECT_TRUE(refused(png.Bytes())) << "a broken chunk sum";
  png.break_crc = false;
  png.filters[7] = 5;
  EXPECT_TRUE(refused(png.Bytes())) << "filter type 5";
  png.filters[7] = 4;
  std::vector<uint8_t> bad_header = good;
  const size_t idat = 8 + 25 + 8;  // the first data byte: after the signature, IHDR and IDAT's header
  bad_header[idat] = 0x79;         // not deflate
  const uLong crc = crc32(0, bad_header.data() + idat - 4, 4 + 16);
  for (int k = 0; k < 4; ++k) bad_header[idat + 16 + static_cast<size_t>(k)] = static_cast<uint8_t>(crc >> (24 - 8 * k));
  EXPECT_TRUE(refused(bad_header)) << "a zlib header that is not deflate's";
  // Data broken off after the first chunks (what follows is IEND).
  std::vector<uint8_t> short_data(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(idat + 16 + 4));
  const std::vector<uint8_t> iend = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  short_data.insert(short_data.end(), iend.begin(), iend.end());
  EXPECT_TRUE(refused(short_data)) << "data that ends early";
  std::remove(path.c_str());
}

// A picture large enough to be written in several strips on several threads, premultiplied: the
// file holds it straight, pixel for pixel (those of full or no alpha exactly); an opaque one is
// written without alpha. A write that is stopped leaves no file.
TEST(CodecImage, PngWrittenInStripsFromPremultipliedPixels) {
  const int w = 1500, h = 1200;
  std::vector<uint32_t> opaque(static_cast<size_t>(w) * h), translucent(opaque.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      opaque[i] = 0xFF000000u | uint32_t((x * 7 + y) & 0xFF) << 16 | uint32_t((y * 3) & 0xFF) << 8 | uint32_t(x & 0xFF);
      translucent[i] = (x % 3 == 0) ? 0 : (x % 3 == 1 ? opaque[i] : 0x80404040u);  // premultiplied
    }
  const std::string path = ::testing::TempDir() + "/codec_strips_" + std::to_string(getpid()) + ".png";
  for (const auto* pixels : {&opaque, &translucent}) {
    ASSERT_TRUE(WritePngFile(path, w, h, pixels->data(), true));
    std::vector<uint8_t> file;
    ASSERT_TRUE(ReadFileBytes(path, &file, kMaxFileBytes));
    ASSERT_GT(file.size(), 26u);
    EXPECT_EQ(file[25], pixels == &opaque ? 2 : 6) << "colour type";
    Image back;
    ASSERT_TRUE(Decode(file.data(), file.size(), &back));
    ASSERT_EQ(back.width, w);
    ASSERT_EQ(back.height, h);
    for (size_t i = 0; i < opaque.size(); ++i) {
      const uint32_t want = (*pixels)[i] == 0x80404040u ? 0x80808080u : (*pixels)[i];
      ASSERT_EQ(back.frames[0].pixels[i], want) << i;
    }
    // The same into memory.
    std::vector<uint8_t> memory;
    ASSERT_TRUE(EncodePngPremultiplied(w, h, pixels->data(), &memory));
    EXPECT_EQ(memory, file);
  }
  std::atomic<bool> stop{true};
  std::remove(path.c_str());
  EXPECT_FALSE(WritePngFile(path, w, h, opaque.data(), true, &stop));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(WritePngFile("/nonexistent/folder/x.png", w, h, opaque.data(), true));
}

// A PNG written over an existing file replaces it only whole: a write stopped, or refused its name,
// leaves the earlier file as it was and nothing else in the folder (the bytes go to a temporary
// file first), and the temporary file is named before anything is written into it.
TEST(CodecImage, PngFileIsReplacedOnlyWhole) {
  const int w = 800, h = 600;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  const std::string dir = ::testing::TempDir() + "/codec_whole_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/picture.png";
  const std::string earlier = "the earlier picture";
  auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
  };
  auto contents = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  struct Case {
    const char* name;
    bool stop, refuse_name;
  } cases[] = {{"stopped", true, false}, {"name refused", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    { std::ofstream(path, std::ios::binary) << earlier; }
    std::atomic<bool> stop{false};
    std::string temporary;
    PngFileNaming naming;
    naming.begun = [&](const std::string& t) {
      temporary = t;
      EXPECT_EQ(std::filesystem::file_size(t), 0u) << "bytes written before the name was told";
      if (c.stop) stop.store(true);
      return true;
    };
    naming.name = [&](const std::string&, const std::string&) { return !c.refuse_name; };
    EXPECT_FALSE(WritePngFile(path, w, h, pixels.data(), false, &stop, &naming));
    EXPECT_EQ(std::filesystem::path(temporary).parent_path(), std::filesystem::path(dir));
    EXPECT_EQ(contents(), earlier);
    EXPECT_EQ(entries(), std::vector<std::string>{"picture.png"});
  }
  // Named: the whole picture under the file's name, nothing beside it.
  ASSERT_TRUE(WritePngFile(path, w, h, pixels.data(), false));
  EXPECT_EQ(entries(), std::vector<std::string>{"picture.png"});
  std::vector<uint8_t> file;
  ASSERT_TRUE(ReadFileBytes(path, &file, kMaxFileBytes));
  Image back;
  ASSERT_TRUE(Decode(file.data(), file.size(), &back));
  EXPECT_EQ(back.frames[0].pixels, pixels);
  std::filesystem::remove_all(dir);
}

// A decode row by row ends at the row after the stop was asked for: a picture nobody wants any
// more is not read on to its end.
TEST(CodecImage, RowDecodeStopsWhenAskedTo) {
  const int w = 300, h = 400;
  std::vector<uint32_t> px(static_cast<size_t>(w) * h, 0xFF336699u);
  std::vector<uint8_t> png, jpg;
  ASSERT_TRUE(EncodePng(w, h, px.data(), &png));
  ASSERT_TRUE(EncodeJpeg(w, h, px.data(), 90, &jpg));
  for (const auto* file : {&png, &jpg}) {
    const std::string path = ::testing::TempDir() + "/codec_stop_" + std::to_string(getpid()) + ".pic";
    { std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file->data()), static_cast<std::streamsize>(file->size())); }
    std::atomic<bool> stop{false};
    int rows = 0;
    EXPECT_FALSE(DecodeFileRows(
        path, [](int, int, Orientation) { return true; },
        [&](int, const uint32_t*) {
          if (++rows == 10) stop = true;
        },
        &stop));
    EXPECT_GE(rows, 10);
    EXPECT_LE(rows, 10 + 16) << "rows went on after the stop";
    int all = 0;
    EXPECT_TRUE(DecodeFileRows(path, [](int, int, Orientation) { return true; }, [&](int, const uint32_t*) { ++all; }, nullptr));
    EXPECT_EQ(all, h);
    std::remove(path.c_str());
  }
}

}  // namespace
}  // namespace velm::codec
