// The image codecs on any bytes: through the sniffing entry point, or straight into one decoder
// (the first byte chooses), so each decoder also meets data that does not look like its format.
// A decoded image round-trips through the PNG encoder. The EXIF reader gets the bytes as an APP1
// segment's payload, and a JPEG's rows come as stored and are turned upright.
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
      int uw = w, uh = h;
      Orient(&px, &uw, &uh, turn);
      if (px.size() != static_cast<size_t>(w) * h || uw != (SwapsSides(turn) ? h : w)) std::abort();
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
