// The image codecs on any bytes: through the sniffing entry point, or straight into one decoder
// (the first byte chooses), so each decoder also meets data that does not look like its format.
// A decoded image round-trips through the PNG encoder. The EXIF reader gets the bytes as an APP1
// segment's payload, and a JPEG's rows come as stored and are turned upright.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "win/codec_image.h"

using namespace velm::codec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t* d = data + 1;
  const size_t n = size - 1;
  Image img;
  bool ok = false;
  switch (data[0] % 8) {
    case 0: ok = Decode(d, n, &img); break;
    case 1: ok = DecodePng(d, n, &img); break;
    case 2: ok = DecodeJpeg(d, n, &img); break;
    case 3: ok = DecodeGif(d, n, &img); break;
    case 4: ok = DecodeBmp(d, n, &img); break;
    case 5: {
      const int o = static_cast<int>(ExifOrientation(d, n));
      if (o < 1 || o > 8) std::abort();
      return 0;
    }
    case 6: {
      // Rows as stored, then turned: the sides swap exactly when the turn says so.
      int w = 0, h = 0, next = 0;
      Orientation turn = Orientation::kNone;
      std::vector<uint32_t> px;
      const bool rows = DecodeJpegRows(
          d, n,
          [&](int width, int height, Orientation t) {
            w = width;
            h = height;
            turn = t;
            if (turn != JpegOrientation(d, n)) std::abort();
            return static_cast<int64_t>(width) * height <= 4096;
          },
          [&](int y, const uint32_t* row) {
            if (y != next++) std::abort();
            px.insert(px.end(), row, row + w);
          });
      if (!rows) return 0;
      if (px.size() != static_cast<size_t>(w) * h) std::abort();
      // Placed upright a band at a time, as the page picture's shrinking does.
      const int uw = SwapsSides(turn) ? h : w;
      std::vector<uint32_t> upright(px.size());
      for (int y = 0; y < h; y += kPlaceBand)
        PlaceRows(px.data() + static_cast<size_t>(y) * w, y, std::min(kPlaceBand, h - y), w, h, turn,
                  reinterpret_cast<uint8_t*>(upright.data()), static_cast<ptrdiff_t>(uw) * 4);
      // The whole decode of the same bytes is that upright picture.
      Image whole;
      if (!DecodeJpeg(d, n, &whole) || whole.width != uw || whole.frames[0].pixels != upright) std::abort();
      return 0;
    }
    default: ok = Decode(d, n, &img); break;
  }
  if (!ok) return 0;
  // What a decode answers holds together.
  if (img.width <= 0 || img.height <= 0 || img.frames.empty()) std::abort();
  if (static_cast<int64_t>(img.width) * img.height > kMaxPixels) std::abort();
  for (const Frame& f : img.frames)
    if (f.pixels.size() != static_cast<size_t>(img.width) * img.height) std::abort();
  if (static_cast<int64_t>(img.width) * img.height <= 4096) {
    std::vector<uint8_t> png;
    if (!EncodePng(img.width, img.height, img.frames[0].pixels.data(), &png)) std::abort();
    Image back;
    if (!DecodePng(png.data(), png.size(), &back) || back.width != img.width || back.height != img.height)
      std::abort();
  }
  return 0;
}
