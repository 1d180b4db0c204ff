// BMP files: 1, 4, 8, 16, 24 and 32 bits per pixel, uncompressed or with bit-field masks.
#include <cstdint>
#include <cstring>

#include "win/codec_image.h"

namespace velm::codec {
namespace {

// Turns a BMP held in memory into one frame of straight ARGB pixels, top row first. DecodeBmp
// settles the header, channel masks, palette and row stride in that order, checking them against
// the buffer length, and only then converts pixels. Header fields are assembled byte by byte as
// little-endian, so they may lie at unaligned offsets. The caller's image is written only at the
// end, so a refused file leaves it as it was.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

int Shift(uint32_t mask) {
  int s = 0;
  if (!mask) return 0;
  while (!(mask & 1)) { mask >>= 1; ++s; }
  return s;
}
// Scales a masked channel to 0..255: with mask 0x7C00 a field of 16 gives 16 * 255 / 31 = 131, and
// 31 gives 255. An empty mask gives 0.
uint32_t Extract(uint32_t v, uint32_t mask) {
  if (!mask) return 0;
  uint32_t m = mask >> Shift(mask);
  uint32_t x = (v & mask) >> Shift(mask);
  return m ? x * 255 / m : 0;
}

}  // namespace

bool DecodeBmp(const uint8_t* d, size_t n, Image* out) {
  // 26 bytes are the 14-byte file header plus the smallest, 12-byte info header.
  if (!d || n < 26 || d[0] != 'B' || d[1] != 'M' || !out) return false;
  const uint32_t offset = U32(d + 10);
  const uint32_t hsize = U32(d + 14);
  if (hsize < 12 || 14 + static_cast<size_t>(hsize) > n) return false;
  int32_t w, h;
  uint16_t bpp;
  uint32_t comp = 0, colors = 0;
  if (hsize == 12) {
    w = U16(d + 18);
    h = static_cast<int16_t>(U16(d + 20));
    bpp = U16(d + 24);
  } else {
    if (hsize < 40) return false;
    w = static_cast<int32_t>(U32(d + 18));
    h = static_cast<int32_t>(U32(d + 22));
    bpp = U16(d + 28);
    comp = U32(d + 30);
    colors = U32(d + 46);
  }
  // -2^31 has no positive counterpart: such a height is refused, not negated.
  if (h == INT32_MIN || w == INT32_MIN) return false;
  const bool top_down = h < 0;
  if (h < 0) h = -h;
  if (w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > kMaxPixels) return false;
  if (comp != 0 && comp != 3) return false;  // RLE and embedded PNG/JPEG are not read
  uint32_t rmask = 0, gmask = 0, bmask = 0, amask = 0;
  if (bpp == 16) { rmask = 0x7C00; gmask = 0x03E0; bmask = 0x001F; }
  if (bpp == 32) { rmask = 0x00FF0000; gmask = 0x0000FF00; bmask = 0x000000FF; amask = 0; }
  if (comp == 3) {
    if (bpp != 16 && bpp != 32) return false;
    // The masks start at byte 54 either way: right after a 40-byte header, or inside a longer one.
    size_t mpos = 14 + 40;
    if (mpos + 12 > n) return false;
    rmask = U32(d + mpos);
    gmask = U32(d + mpos + 4);
    bmask = U32(d + mpos + 8);
    if (hsize >= 56 && mpos + 16 <= n) amask = U32(d + mpos + 12);
  } else if (bpp == 32 && hsize >= 40) {
    amask = 0xFF000000;  // 32-bit BI_RGB: the fourth byte is alpha when any pixel uses it (checked below)
  }
  std::vector<uint32_t> palette;
  if (bpp <= 8) {
    if (bpp != 1 && bpp != 4 && bpp != 8) return false;
    // A stored count of zero means the full palette, 16 entries at 4 bits.
    size_t count = colors ? colors : (1u << bpp);
    if (count > 256) return false;
    size_t entry = hsize == 12 ? 3 : 4;
    size_t ppos = 14 + hsize;
    if (ppos + count * entry > n) return false;
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = d + ppos + i * entry;
      palette.push_back(0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]);
    }
  } else if (bpp != 16 && bpp != 24 && bpp != 32) {
    return false;
  }
  // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, hence 16 bytes.
  const size_t stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  // Testing the offset first keeps n - offset from wrapping around.
  if (offset > n || stride * h > n - offset) return false;
  Frame frame;
  frame.pixels.resize(static_cast<size_t>(w) * h);
  bool alpha_used = false;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = d + offset + stride * (top_down ? y : h - 1 - y);
    uint32_t* dst = frame.pixels.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      uint32_t px;
      if (bpp <= 8) {
        int bitpos = x * bpp;
        // The leftmost pixel sits in the highest bits: at 4 bits, x = 1 shifts by 0 and takes the
        // low half.
        int v = (row[bitpos / 8] >> (8 - bpp - bitpos % 8)) & ((1 << bpp) - 1);
        // A palette may be shorter than the index range; indexes past it become opaque black.
        px = v < static_cast<int>(palette.size()) ? palette[v] : 0xFF000000u;
      } else if (bpp == 24) {
        const uint8_t* p = row + x * 3;
        px = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
      } else {
        uint32_t v = bpp == 16 ? U16(row + x * 2) : U32(row + x * 4);
        uint32_t a = amask ? Extract(v, amask) : 255;
        if (amask && a) alpha_used = true;
        px = (a << 24) | (Extract(v, rmask) << 16) | (Extract(v, gmask) << 8) | Extract(v, bmask);
      }
      dst[x] = px;
    }
  }
  if (amask && !alpha_used)
    for (auto& p : frame.pixels) p |= 0xFF000000u;  // an all-zero alpha byte means no alpha at all
  out->format = Format::Bmp;
  out->width = w;
  out->height = h;
  out->has_alpha = amask && alpha_used;
  out->frames.clear();
  out->frames.push_back(std::move(frame));
  return true;
}

}  // namespace velm::codec
