// A photo's EXIF orientation read from its APP1 segment, and its pixels turned upright.
#include <algorithm>
#include <cstring>

#include "win/codec_image.h"

namespace velm::codec {

Orientation ExifOrientation(const uint8_t* segment, size_t size) {
  static const uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
  // The TIFF header (8 bytes) must follow the Exif name.
  if (!segment || size < sizeof kExif + 8 || std::memcmp(segment, kExif, sizeof kExif) != 0) return Orientation::kNone;
  // Offsets in the TIFF data count from its first byte.
  const uint8_t* tiff = segment + sizeof kExif;
  const size_t n = size - sizeof kExif;
  bool little;
  if (tiff[0] == 'I' && tiff[1] == 'I')
    little = true;
  else if (tiff[0] == 'M' && tiff[1] == 'M')
    little = false;
  else
    return Orientation::kNone;
  // Callers check that [at, at + 2) or [at, at + 4) lies inside the data.
  auto u16 = [&](size_t at) -> uint32_t {
    return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1];
  };
  auto u32 = [&](size_t at) -> uint32_t {
    return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
  };
  if (u16(2) != 42) return Orientation::kNone;
  // The first IFD lies after the header (an offset into the header would read it as entries).
  const uint32_t ifd = u32(4);
  if (ifd < 8 || ifd > n || n - ifd < 2) return Orientation::kNone;
  const size_t count = u16(ifd);
  // A table that runs past the segment is not read at all, not even its first entries.
  if ((n - ifd - 2) / 12 < count) return Orientation::kNone;
  constexpr uint32_t kOrientationTag = 0x0112, kShort = 3;
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = ifd + 2 + 12 * i;
    if (u16(entry) != kOrientationTag) continue;
    // One SHORT, held in the entry itself: anything else is not an orientation.
    if (u16(entry + 2) != kShort || u32(entry + 4) != 1) return Orientation::kNone;
    const uint32_t value = u16(entry + 8);
    return value >= 1 && value <= 8 ? static_cast<Orientation>(value) : Orientation::kNone;
  }
  return Orientation::kNone;
}

Orientation JpegOrientation(const uint8_t* data, size_t size) {
  if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return Orientation::kNone;
  constexpr uint8_t kApp1 = 0xE1, kStartOfScan = 0xDA, kEnd = 0xD9;
  size_t at = 2;
  // Every step moves on by at least two bytes, so the walk ends within the data.
  while (at < size && data[at] == 0xFF) {
    while (at < size && data[at] == 0xFF) ++at;  // fill bytes before a marker
    if (at >= size) break;
    const uint8_t marker = data[at++];
    if (marker == kStartOfScan || marker == kEnd || marker == 0) break;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // markers without a segment
    if (size - at < 2) break;
    const size_t length = static_cast<size_t>(data[at]) << 8 | data[at + 1];
    if (length < 2 || length > size - at) break;
    if (marker == kApp1) {
      const Orientation o = ExifOrientation(data + at + 2, length - 2);
      if (o != Orientation::kNone) return o;
    }
    at += length;
  }
  return Orientation::kNone;
}

void PlaceRows(const uint32_t* rows, int first, int count, int width, int height, Orientation o, uint8_t* top,
               ptrdiff_t stride) {
  auto row_at = [&](int y) { return reinterpret_cast<uint32_t*>(top + static_cast<ptrdiff_t>(y) * stride); };
  const size_t w = static_cast<size_t>(width);
  if (!SwapsSides(o)) {
    // Each stored row is an upright row, read forwards or backwards.
    const bool up = o == Orientation::kRotateHalf || o == Orientation::kFlip;
    const bool mirror = o == Orientation::kMirror || o == Orientation::kRotateHalf;
    for (int i = 0; i < count; ++i) {
      const uint32_t* src = rows + static_cast<size_t>(i) * w;
      uint32_t* dst = row_at(up ? height - 1 - (first + i) : first + i);
      if (mirror)
        std::reverse_copy(src, src + w, dst);
      else
        std::memcpy(dst, src, w * 4);
    }
    return;
  }
  // Stored column x is upright row x (or width - 1 - x); stored row y is upright column y (or
  // height - 1 - y). Column by column, each upright row gets the band's pixels side by side.
  const bool rows_reversed = o == Orientation::kTransverse || o == Orientation::kRotateAnticlockwise;
  const bool columns_reversed = o == Orientation::kRotateClockwise || o == Orientation::kTransverse;
  for (int x = 0; x < width; ++x) {
    uint32_t* dst = row_at(rows_reversed ? width - 1 - x : x);
    const uint32_t* src = rows + x;
    if (columns_reversed) {
      uint32_t* d = dst + (height - 1 - first);
      for (int i = 0; i < count; ++i) *d-- = src[static_cast<size_t>(i) * w];
    } else {
      uint32_t* d = dst + first;
      for (int i = 0; i < count; ++i) *d++ = src[static_cast<size_t>(i) * w];
    }
  }
}

}  // namespace velm::codec
