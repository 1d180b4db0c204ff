// A photo's EXIF orientation: every way the codecs decode a JPEG (whole, into the caller's memory,
// from a file, row by row) shows it upright, for all eight orientations in both byte orders; broken
// EXIF data is ignored. GDI+'s ways are gdiplus_image_test's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/exif_jpeg.h"
#include "win/codec_image.h"

namespace velm::codec {
namespace {

using namespace exif_jpeg;

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
};

Picture Upright(const Picture& stored, int o) {
  Picture up;
  up.pixels = exif_jpeg::Upright(stored.pixels, stored.width, stored.height, o, &up.width, &up.height);
  return up;
}

Picture FromImage(const Image& img) {
  Picture p{img.width, img.height, img.frames.empty() ? std::vector<uint32_t>() : img.frames[0].pixels};
  for (uint32_t& v : p.pixels) v &= 0xFFFFFF;
  return p;
}

// The corners of a picture show the quarters the table names for orientation o.
void ExpectCorners(const Picture& p, int o) {
  const int x[4] = {0, p.width - 1, 0, p.width - 1}, y[4] = {0, 0, p.height - 1, p.height - 1};
  for (int k = 0; k < 4; ++k)
    EXPECT_TRUE(Near(p.At(x[k], y[k]), kQuarter[kUprightCorners[o][k]]))
        << "corner " << k << ": " << std::hex << p.At(x[k], y[k]);
}

struct TempFile {
  explicit TempFile(const std::vector<uint8_t>& bytes) {
    path = ::testing::TempDir() + "/velm_orient_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + ".jpg";
    EXPECT_TRUE(WriteFileBytes(path, bytes));
  }
  ~TempFile() { std::remove(path.c_str()); }
  std::string path;
  static inline int counter = 0;
};

// 40 rows of 24 (two bands of 16 rows and part of a third), wider than tall once turned.
constexpr int kW = 24, kH = 40;

TEST(CodecOrientation, EveryOrientationStandsThePhotoUprightWhicheverWayItIsDecoded) {
  for (bool progressive : {false, true}) {
    const std::vector<uint8_t> plain = QuarterJpeg(kW, kH, progressive);
    Image stored_image;
    ASSERT_TRUE(Decode(plain.data(), plain.size(), &stored_image));
    const Picture stored = FromImage(stored_image);
    ASSERT_EQ(stored.width, kW);
    ExpectCorners(stored, 1);
    for (bool motorola : {false, true}) {
      for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE(std::string(progressive ? "progressive, " : "") + (motorola ? "MM, " : "II, ") + "orientation " +
                     std::to_string(o));
        const std::vector<uint8_t> jpeg = WithApp1(plain, {OrientationPayload(o, motorola)});
        ASSERT_EQ(JpegOrientation(jpeg.data(), jpeg.size()), static_cast<Orientation>(o));
        const Picture want = Upright(stored, o);
        ASSERT_EQ(want.width, o >= 5 ? kH : kW);
        ExpectCorners(want, o);

        Image whole;
        ASSERT_TRUE(Decode(jpeg.data(), jpeg.size(), &whole));
        const Picture got = FromImage(whole);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_EQ(got.pixels, want.pixels);

        // Into memory with room after each row: the room is left alone.
        const ptrdiff_t stride = want.width * 4 + 8;
        std::vector<uint8_t> mem(static_cast<size_t>(stride) * want.height, 0xAB);
        ASSERT_TRUE(DecodeJpegInto(jpeg.data(), jpeg.size(), [&](int w, int h, ptrdiff_t* s) -> uint8_t* {
          EXPECT_EQ(w, want.width);
          EXPECT_EQ(h, want.height);
          *s = stride;
          return mem.data();
        }));
        for (int y = 0; y < want.height; ++y) {
          for (int x = 0; x < want.width; ++x) {
            uint32_t v;
            std::memcpy(&v, &mem[static_cast<size_t>(y * stride + x * 4)], 4);
            ASSERT_EQ(v, 0xFF000000u | want.At(x, y)) << x << "," << y;
          }
          for (ptrdiff_t k = want.width * 4; k < stride; ++k) ASSERT_EQ(mem[static_cast<size_t>(y * stride + k)], 0xAB);
        }

        const TempFile file(jpeg);
        Image from_file;
        ASSERT_TRUE(DecodeFile(file.path, &from_file));
        EXPECT_EQ(FromImage(from_file).pixels, want.pixels);

        // Rows come as stored, with the turn that stands them upright.
        Picture rows;
        Orientation told = Orientation::kNone;
        ASSERT_TRUE(DecodeFileRows(
            file.path,
            [&](int w, int h, Orientation turn) {
              rows.width = w;
              rows.height = h;
              told = turn;
              return true;
            },
            [&](int, const uint32_t* row) { rows.pixels.insert(rows.pixels.end(), row, row + rows.width); }));
        EXPECT_EQ(told, static_cast<Orientation>(o));
        for (uint32_t& v : rows.pixels) v &= 0xFFFFFF;
        EXPECT_EQ(rows.pixels, stored.pixels);

      }
    }
  }
}

// Broken or lying EXIF data says nothing: the photo is decoded as stored, nothing is read outside
// the segment (the sanitizer build would see it) and nothing loops.
TEST(CodecOrientation, BrokenExifIsIgnored) {
  const std::vector<uint8_t> plain = QuarterJpeg(kW, kH);
  Image stored;
  ASSERT_TRUE(Decode(plain.data(), plain.size(), &stored));
  const std::vector<Entry> six = {{kOrientationTag, kShort, 1, 6}};
  auto poke = [](std::vector<uint8_t> p, size_t at, std::vector<uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), p.begin() + static_cast<ptrdiff_t>(at));
    return p;
  };
  // Offsets in the payload: 6 the byte order, 8 the TIFF magic, 10 the first IFD's offset, 14 its
  // entry count, 16 its first entry.
  const std::vector<uint8_t> good = ExifPayload(six, false);
  struct Case {
    const char* what;
    std::vector<uint8_t> payload;
  } cases[] = {
      {"no Exif name", poke(good, 0, {'E', 'x', 'i', 'g'})},
      {"no byte order", poke(good, 6, {'I', 'M'})},
      {"another magic number", poke(good, 8, {43, 0})},
      {"the IFD past the segment", poke(good, 10, {0xF0, 0, 0, 0})},
      {"the IFD far past the segment", poke(good, 10, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"the IFD inside the header", poke(good, 10, {0, 0, 0, 0})},
      {"the IFD at the segment's last byte", poke(good, 10, {static_cast<uint8_t>(good.size() - 6 - 1), 0, 0, 0})},
      {"more entries than the segment holds", poke(good, 14, {2, 0})},
      {"a count of 65535", poke(good, 14, {0xFF, 0xFF})},
      {"the table cut short", std::vector<uint8_t>(good.begin(), good.end() - 4 - 2)},
      {"only the header", std::vector<uint8_t>(good.begin(), good.begin() + 14)},
      {"the header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
      {"the name alone", std::vector<uint8_t>(good.begin(), good.begin() + 6)},
      {"a LONG", ExifPayload({{kOrientationTag, kLong, 1, 6}}, false)},
      {"two values", ExifPayload({{kOrientationTag, kShort, 2, 6}}, false)},
      {"a value of 0", ExifPayload({{kOrientationTag, kShort, 1, 0}}, true)},
      {"a value of 9", ExifPayload({{kOrientationTag, kShort, 1, 9}}, true)},
      {"a value of 0x0600 (the other byte order's 6)", ExifPayload({{kOrientationTag, kShort, 1, 0x0600}}, false)},
      // The next IFD (the thumbnail's) is never followed: one that loops back, or one that holds
      // the only orientation, changes nothing.
      {"a next IFD looping to the first", ExifPayload({{0x010F, kAscii, 4, 0}}, false, 8)},
      {"the orientation in the next IFD only",
       [] {
         std::vector<uint8_t> p = ExifPayload({{0x010F, kAscii, 4, 0}}, true, 26);
         const std::vector<uint8_t> next = {0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0};
         p.insert(p.end(), next.begin(), next.end());
         return p;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The segment alone, copied to memory of exactly its size.
    const std::vector<uint8_t> exact(c.payload);
    EXPECT_EQ(ExifOrientation(exact.data(), exact.size()), Orientation::kNone);
    const std::vector<uint8_t> jpeg = WithApp1(plain, {c.payload});
    EXPECT_EQ(JpegOrientation(jpeg.data(), jpeg.size()), Orientation::kNone);
    Image img;
    ASSERT_TRUE(Decode(jpeg.data(), jpeg.size(), &img));
    EXPECT_EQ(img.width, kW);
    EXPECT_EQ(img.frames[0].pixels, stored.frames[0].pixels);
  }
  // A good segment read in every length it can be cut to, each copied to memory of exactly that
  // size: the orientation only once its entry is whole (with the count's table), never a read
  // past the end.
  const std::vector<uint8_t> whole = OrientationPayload(6, true);
  const size_t table_end = 6 + 8 + 2 + 3 * 12;
  for (size_t n = 0; n <= whole.size(); ++n) {
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(n));
    EXPECT_EQ(ExifOrientation(n ? cut.data() : nullptr, n), n >= table_end ? Orientation::kRotateClockwise : Orientation::kNone)
        << n;
  }
  // The walk over the segments stops at a length that runs past the data, at the image data and
  // at anything that is no marker; the segments before it count.
  const std::vector<uint8_t> tagged = WithApp1(plain, {OrientationPayload(8, false)});
  const size_t segment_end = 2 + 4 + whole.size();  // the start marker, the APP1's marker and length
  for (size_t n = 0; n <= segment_end + 8 && n <= tagged.size(); ++n) {
    const std::vector<uint8_t> cut(tagged.begin(), tagged.begin() + static_cast<ptrdiff_t>(n));
    const Orientation o = JpegOrientation(n ? cut.data() : nullptr, n);
    EXPECT_EQ(o, n >= segment_end ? Orientation::kRotateAnticlockwise : Orientation::kNone) << n;
  }
  std::vector<uint8_t> lying = tagged;
  lying[4] = 0xFF;  // the APP1's length far past the file
  EXPECT_EQ(JpegOrientation(lying.data(), lying.size()), Orientation::kNone);
  std::vector<uint8_t> after_scan = plain;
  const std::vector<uint8_t> sos = {0xFF, 0xDA};
  const auto at = std::search(after_scan.begin(), after_scan.end(), sos.begin(), sos.end());
  ASSERT_NE(at, after_scan.end());
  const std::vector<uint8_t> payload = OrientationPayload(6, false);
  std::vector<uint8_t> late = {0xFF, 0xE1, 0, static_cast<uint8_t>(payload.size() + 2)};
  late.insert(late.end(), payload.begin(), payload.end());
  after_scan.insert(at + 2 + 12, late.begin(), late.end());  // inside the scan's data: not a segment
  EXPECT_EQ(JpegOrientation(after_scan.data(), after_scan.size()), Orientation::kNone);
}

// Where phones and editors put it: after a JFIF segment, after another APP1 (XMP), with fill bytes
// before a marker; the first APP1 that gives an orientation counts.
TEST(CodecOrientation, TheOrientationIsFoundAmongOtherSegments) {
  const std::vector<uint8_t> plain = QuarterJpeg(kW, kH);
  const std::vector<uint8_t> xmp = {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'a', 'd', 'o', 'b', 'e', 0};
  // libjpeg's file starts with its JFIF APP0: the Exif segment after it.
  std::vector<uint8_t> after_jfif(plain.begin(), plain.begin() + 2 + 2 + 16);
  ASSERT_EQ(after_jfif[3], 0xE0);
  const std::vector<uint8_t> exif = WithApp1({0xFF, 0xD8}, {xmp, OrientationPayload(5, true), OrientationPayload(3, false)});
  after_jfif.insert(after_jfif.end(), exif.begin() + 2, exif.end());
  after_jfif.insert(after_jfif.end(), {0xFF, 0xFF, 0xFF});  // fill bytes before the next marker
  after_jfif.insert(after_jfif.end(), plain.begin() + 2 + 2 + 16, plain.end());
  EXPECT_EQ(JpegOrientation(after_jfif.data(), after_jfif.size()), Orientation::kTranspose);
  Image img;
  ASSERT_TRUE(Decode(after_jfif.data(), after_jfif.size(), &img));
  EXPECT_EQ(img.width, kH);
  ExpectCorners(FromImage(img), 5);
  // Not a JPEG at all.
  const uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  EXPECT_EQ(JpegOrientation(png, sizeof png), Orientation::kNone);
}

// PlaceRows on its own: every orientation of a picture with an odd number of rows and columns
// (13 x 37: two whole bands of 16 rows and a part), placed a row at a time, a band at a time (as
// the decoders and the page picture's shrinking do) and all at once, into rows with room after
// them, is the table's, and the room is left alone.
TEST(CodecOrientation, PlacedRowsStandAsTheTableSays) {
  Picture stored{13, 37, {}};
  for (int i = 0; i < 13 * 37; ++i) stored.pixels.push_back(static_cast<uint32_t>(i + 1));
  for (int o = 1; o <= 8; ++o) {
    const Picture want = Upright(stored, o);
    for (int band : {1, kPlaceBand, stored.height}) {
      SCOPED_TRACE("orientation " + std::to_string(o) + ", " + std::to_string(band) + " rows at a time");
      const int stride_px = want.width + 3;
      std::vector<uint32_t> out(static_cast<size_t>(stride_px) * want.height, 0xABABABABu);
      for (int y = 0; y < stored.height; y += band)
        PlaceRows(stored.pixels.data() + static_cast<size_t>(y) * stored.width, y, std::min(band, stored.height - y),
                  stored.width, stored.height, static_cast<Orientation>(o), reinterpret_cast<uint8_t*>(out.data()),
                  static_cast<ptrdiff_t>(stride_px) * 4);
      for (int y = 0; y < want.height; ++y) {
        for (int x = 0; x < want.width; ++x)
          ASSERT_EQ(out[static_cast<size_t>(y) * stride_px + x], want.At(x, y)) << x << "," << y;
        for (int x = want.width; x < stride_px; ++x) ASSERT_EQ(out[static_cast<size_t>(y) * stride_px + x], 0xABABABABu);
      }
    }
  }
}

}  // namespace
}  // namespace velm::codec
