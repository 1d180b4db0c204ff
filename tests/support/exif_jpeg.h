// Small JPEG photos made with libjpeg, with EXIF APP1 segments put in by hand: a picture whose four
// quarters have four colours, so that every turn and mirror of it can be told apart, and the EXIF
// data a phone writes (its orientation in the first IFD, either byte order), whole or broken.
// The programs that include this link JPEG::JPEG.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "photo_jpeg.h"

namespace exif_jpeg {

// The quarters' colours (0xRRGGBB): top left, top right, bottom left, bottom right.
inline constexpr uint32_t kQuarter[4] = {0xE01010, 0x10C020, 0x1830E0, 0xF0E020};
enum Corner { kTopLeft = 0, kTopRight = 1, kBottomLeft = 2, kBottomRight = 3 };

// Which stored corner each corner of the upright picture shows, for EXIF orientations 1-8 (index 0
// unused), by the orientations' definitions: where the stored first row and first column lie.
inline constexpr Corner kUprightCorners[9][4] = {
    {},
    {kTopLeft, kTopRight, kBottomLeft, kBottomRight},   // 1 as stored
    {kTopRight, kTopLeft, kBottomRight, kBottomLeft},   // 2 mirrored
    {kBottomRight, kBottomLeft, kTopRight, kTopLeft},   // 3 half a turn
    {kBottomLeft, kBottomRight, kTopLeft, kTopRight},   // 4 upside down
    {kTopLeft, kBottomLeft, kTopRight, kBottomRight},   // 5 transposed
    {kBottomLeft, kTopLeft, kBottomRight, kTopRight},   // 6 a quarter clockwise
    {kBottomRight, kTopRight, kBottomLeft, kTopLeft},   // 7 transverse
    {kTopRight, kBottomRight, kTopLeft, kBottomLeft}};  // 8 a quarter anticlockwise

// w x h pixels of `components` samples each (in `space`), written by libjpeg: at its default
// quality and sampling, or at `quality` with every component at full resolution; progressive when
// asked.
inline std::vector<uint8_t> LibjpegEncode(const std::vector<uint8_t>& samples, int w, int h, int components,
                                          J_COLOR_SPACE space, int quality = -1, bool progressive = false) {
  const size_t row_bytes = static_cast<size_t>(w) * components;
  return velm_test::LibjpegEncode(
      w, h, components, space,
      [&](int y, uint8_t* row) { std::memcpy(row, &samples[static_cast<size_t>(y) * row_bytes], row_bytes); }, quality,
      progressive, quality >= 0);
}

// A w x h JPEG of the four quarters (full-resolution colour, quality 95), by libjpeg.
inline std::vector<uint8_t> QuarterJpeg(int w, int h, bool progressive = false) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = kQuarter[(y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1)];
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = static_cast<uint8_t>(c >> 16);
      p[1] = static_cast<uint8_t>(c >> 8);
      p[2] = static_cast<uint8_t>(c);
    }
  return LibjpegEncode(rgb, w, h, 3, JCS_RGB, 95, progressive);
}

// One IFD entry; `value` is held in the entry's value field (a SHORT in its first two bytes).
struct Entry {
  uint16_t tag, type;
  uint32_t count, value;
};
constexpr uint16_t kOrientationTag = 0x0112, kShort = 3, kLong = 4, kAscii = 2;

// An APP1 payload: "Exif\0\0", the TIFF header ("II" or "MM"), the first IFD at offset 8 with the
// entries, and the offset of the next IFD.
inline std::vector<uint8_t> ExifPayload(const std::vector<Entry>& entries, bool motorola, uint32_t next_ifd = 0) {
  std::vector<uint8_t> p = {'E', 'x', 'i', 'f', 0, 0};
  auto u16 = [&](uint32_t v) {
    if (motorola) {
      p.push_back(static_cast<uint8_t>(v >> 8));
      p.push_back(static_cast<uint8_t>(v));
    } else {
      p.push_back(static_cast<uint8_t>(v));
      p.push_back(static_cast<uint8_t>(v >> 8));
    }
  };
  auto u32 = [&](uint32_t v) {
    if (motorola) {
      u16(v >> 16);
      u16(v & 0xFFFF);
    } else {
      u16(v & 0xFFFF);
      u16(v >> 16);
    }
  };
  p.push_back(motorola ? 'M' : 'I');
  p.push_back(motorola ? 'M' : 'I');
  u16(42);
  u32(8);
  u16(static_cast<uint32_t>(entries.size()));
  for (const Entry& e : entries) {
    u16(e.tag);
    u16(e.type);
    u32(e.count);
    if (e.type == kShort) {
      u16(e.value);
      u16(0);
    } else {
      u32(e.value);
    }
  }
  u32(next_ifd);
  return p;
}

// What a phone writes: a few entries, the orientation among them.
inline std::vector<uint8_t> OrientationPayload(int orientation, bool motorola) {
  return ExifPayload({{0x010F, kAscii, 4, 0}, {kOrientationTag, kShort, 1, static_cast<uint32_t>(orientation)},
                      {0x011A, 5, 1, 0}},
                     motorola);
}

// The JPEG with APP1 segments of these payloads right after its start marker, in order.
inline std::vector<uint8_t> WithApp1(const std::vector<uint8_t>& jpeg, const std::vector<std::vector<uint8_t>>& payloads) {
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  for (const std::vector<uint8_t>& p : payloads) {
    const size_t length = p.size() + 2;
    out.insert(out.end(), {0xFF, 0xE1, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    out.insert(out.end(), p.begin(), p.end());
  }
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// The pixels of a w x h picture turned as orientation o says, worked out from the corner table
// alone: upright (x, y) is the stored corner shown top left, plus x steps towards the one shown top
// right and y steps towards the one shown bottom left. *uw and *uh get the upright sides.
inline std::vector<uint32_t> Upright(const std::vector<uint32_t>& stored, int w, int h, int o, int* uw, int* uh) {
  auto place = [&](Corner c, int* x, int* y) {
    *x = (c == kTopRight || c == kBottomRight) ? w - 1 : 0;
    *y = (c == kBottomLeft || c == kBottomRight) ? h - 1 : 0;
  };
  int x0, y0, x1, y1, x2, y2;
  place(kUprightCorners[o][0], &x0, &y0);
  place(kUprightCorners[o][1], &x1, &y1);
  place(kUprightCorners[o][2], &x2, &y2);
  auto step = [](int from, int to) { return to > from ? 1 : to < from ? -1 : 0; };
  *uw = std::abs(x1 - x0) + std::abs(y1 - y0) + 1;
  *uh = std::abs(x2 - x0) + std::abs(y2 - y0) + 1;
  std::vector<uint32_t> up(stored.size());
  for (int y = 0; y < *uh; ++y)
    for (int x = 0; x < *uw; ++x)
      up[static_cast<size_t>(y) * *uw + x] =
          stored[static_cast<size_t>(y0 + x * step(y0, y1) + y * step(y0, y2)) * w + x0 + x * step(x0, x1) + y * step(x0, x2)];
  return up;
}

// Each channel of a and b (0x..RRGGBB) within `tolerance` of the other.
inline bool Near(uint32_t a, uint32_t b, int tolerance = 24) {
  for (int s = 0; s < 24; s += 8) {
    const int d = static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

}  // namespace exif_jpeg
