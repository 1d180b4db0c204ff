#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <omp.h>

#include "gui/draw/zu_image.h"

void PixelBuffer::Wrap(size_t byte_size, void* pixels) {
  Free();
  size_ = byte_size;
  pixels_ = static_cast<uint8_t*>(pixels);
  owned_ = false;
}

bool PixelBuffer::Allocate(int width, int height, int bytes_per_pixel) {
  Free();
  if (width < 0 || height < 0 || bytes_per_pixel <= 0 || width > kMaxImageSide || height > kMaxImageSide)
    return false;
  size_t size = static_cast<size_t>(width) * height * bytes_per_pixel;
  pixels_ = new (std::nothrow) uint8_t[size ? size : 1];
  if (!pixels_) return false;
  size_ = size;
  width_ = width;
  height_ = height;
  owned_ = true;
  return true;
}

void PixelBuffer::Free() {
  if (owned_) delete[] pixels_;
  pixels_ = nullptr;
  size_ = 0;
  width_ = height_ = 0;
  owned_ = false;
}

ZuSize ClampSizeNonNegative(int width, int height) { return ZuSize(width, height); }

void FillPixelRows(int row_count, uint32_t* pixels, int row_width, uint32_t value) {
  if (!pixels || row_count <= 0 || row_width <= 0) return;
  size_t n = static_cast<size_t>(row_count) * row_width;
  for (size_t i = 0; i < n; ++i)
    if (pixels[i] != 0) pixels[i] = value;
}

namespace {

// Division of window sums by the box: an exact multiply-and-shift where one exists for every sum
// that can occur, else a table.
struct Divider {
  uint32_t mul = 0;
  int shift = 0;
  std::vector<uint8_t> table;
  Divider(int box, size_t max_sum) {
    for (shift = 8; shift <= 24; ++shift) {
      uint64_t m = ((uint64_t{1} << shift) + box - 1) / box;
      if (m * max_sum >= (uint64_t{1} << 32)) break;
      bool exact = true;
      for (size_t s = 0; s <= max_sum && exact; ++s) exact = ((s * m) >> shift) == s / box;
      if (exact) {
        mul = static_cast<uint32_t>(m);
        return;
      }
    }
    table.resize(max_sum + 1);
    for (size_t s = 0; s <= max_sum; ++s) table[s] = static_cast<uint8_t>(std::min<size_t>(s / box, 255));
  }
};

// One line, all four channels: a running sum over the window [j - before, j + after - 1], clipped
// to the line and always divided by the full box.
template <bool kMul>
inline void BoxBlurLine(const uint8_t* src, uint8_t* dst, int length, int before, int after, size_t step,
                        const Divider& div) {
  uint32_t s[4] = {0, 0, 0, 0};
  int first = std::min(after, length);
  for (int k = 0; k < first; ++k) {
    const uint8_t* p = src + k * step;
    for (int c = 0; c < 4; ++c) s[c] += p[c];
  }
  const uint32_t mul = div.mul;
  const int shift = div.shift;
  const uint8_t* table = div.table.data();
  for (int j = 0; j < length; ++j) {
    uint8_t* d = dst + j * step;
    for (int c = 0; c < 4; ++c) d[c] = kMul ? static_cast<uint8_t>((s[c] * mul) >> shift) : table[s[c]];
    if (j >= before) {
      const uint8_t* p = src + (j - before) * step;
      for (int c = 0; c < 4; ++c) s[c] -= p[c];
    }
    if (j + after < length) {
      const uint8_t* p = src + (j + after) * step;
      for (int c = 0; c < 4; ++c) s[c] += p[c];
    }
  }
}

// The same running sums for a band of adjacent lines whose samples lie next to each other in
// memory (the columns of a vertical pass): the band is swept sample by sample, so every step reads
// and writes contiguous bytes instead of striding through the image once per column.
template <bool kMul>
void BoxBlurBand(const uint8_t* src, uint8_t* dst, int lines, int length, int before, int after, size_t step,
                 const Divider& div, uint32_t* sums) {
  const int bytes = lines * 4;
  std::fill(sums, sums + bytes, 0u);
  int first = std::min(after, length);
  for (int k = 0; k < first; ++k) {
    const uint8_t* p = src + k * step;
#pragma omp simd
    for (int b = 0; b < bytes; ++b) sums[b] += p[b];
  }
  const uint32_t mul = div.mul;
  const int shift = div.shift;
  const uint8_t* table = div.table.data();
  for (int j = 0; j < length; ++j) {
    uint8_t* d = dst + j * step;
    if (kMul) {
#pragma omp simd
      for (int b = 0; b < bytes; ++b) d[b] = static_cast<uint8_t>((sums[b] * mul) >> shift);
    } else {
      for (int b = 0; b < bytes; ++b) d[b] = table[sums[b]];
    }
    if (j >= before) {
      const uint8_t* p = src + (j - before) * step;
#pragma omp simd
      for (int b = 0; b < bytes; ++b) sums[b] -= p[b];
    }
    if (j + after < length) {
      const uint8_t* p = src + (j + after) * step;
#pragma omp simd
      for (int b = 0; b < bytes; ++b) sums[b] += p[b];
    }
  }
}

// The window split of one dimension as it moves from pass to pass.
struct BoxWindow {
  int n, before, after;
  explicit BoxWindow(int size) : n(size) {
    if (n % 2 == 0) {
      before = n / 2 - 1;
      after = n - before;
    } else {
      before = (n - 1) / 2;
      after = (n + 1) / 2;
    }
  }
  // Called before pass `pass` (1 and 2 change an even box; later passes keep pass 2's split).
  void Advance(int pass, int original) {
    if (original % 2 != 0) return;
    if (pass == 1) {
      before += 1;
      after -= 1;
    } else if (pass == 2) {
      after += 1;
      n += 1;
    }
  }
};

}  // namespace

void BoxBlurPass(int line_count, int line_length, const uint8_t* src, uint8_t* dst, size_t dst_size, int box,
                 int before, int after, size_t pixel_step, size_t line_step) {
  if (line_count <= 0 || line_length <= 0 || box <= 0 || !src || !dst) return;
  // Sums never exceed 255 per sample in the window, which is at most before + after samples.
  size_t max_sum = 255u * static_cast<size_t>(std::max(box, before + after));
  const Divider div(box, max_sum);
  const bool mul = div.table.empty();
  // Only lines that lie wholly inside the destination are written.
  size_t line_bytes = (static_cast<size_t>(line_length) - 1) * pixel_step + 4;
  int lines = line_count;
  while (lines > 0 && (static_cast<size_t>(lines) - 1) * line_step + line_bytes > dst_size) --lines;
  // Only big images are worth a parallel region: each one-dimensional pass opens one and ends on
  // a barrier, and on a busy machine that barrier waits for workers the system has not run yet
  // (a text run's shadow took milliseconds instead of a tenth of one).
  const bool parallel = static_cast<long>(lines) * line_length > 262144;
  // A few workers already saturate memory; more only wait on each other at the barriers.
  const int threads = std::max(1, std::min(4, omp_get_max_threads()));
  if (line_step == 4) {
    // Lines are adjacent pixels: blur them in bands of neighbouring lines.
    constexpr int kBand = 64;
    const int bands = (lines + kBand - 1) / kBand;
#pragma omp parallel if (parallel) num_threads(threads)
    {
      uint32_t sums[kBand * 4];
#pragma omp for schedule(static)
      for (int band = 0; band < bands; ++band) {
        int first = band * kBand;
        int count = std::min(kBand, lines - first);
        if (mul)
          BoxBlurBand<true>(src + first * line_step, dst + first * line_step, count, line_length, before, after,
                            pixel_step, div, sums);
        else
          BoxBlurBand<false>(src + first * line_step, dst + first * line_step, count, line_length, before, after,
                             pixel_step, div, sums);
      }
    }
    return;
  }
  // Lines are independent; the workers share them out.
#pragma omp parallel for schedule(static) if (parallel) num_threads(threads)
  for (int l = 0; l < lines; ++l) {
    if (mul)
      BoxBlurLine<true>(src + l * line_step, dst + l * line_step, line_length, before, after, pixel_step, div);
    else
      BoxBlurLine<false>(src + l * line_step, dst + l * line_step, line_length, before, after, pixel_step, div);
  }
}

void BoxBlur(PixelBuffer* source, PixelBuffer* dest, int box_width, int box_height, ZuSize size, int passes) {
  if (!source || !dest || !source->Pixels() || !dest->Pixels()) return;
  int width = size.width, height = size.height;
  if (width <= 0 || height <= 0) return;
  size_t need = static_cast<size_t>(width) * height * 4;
  // Reading past the source is never allowed; the destination check lives in BoxBlurPass.
  if (source->ByteSize() < need) return;
  PixelBuffer* a = source;
  PixelBuffer* b = dest;
  BoxWindow wx(box_width), wy(box_height);
  for (int i = 0; i < passes; ++i) {
    wx.Advance(i, box_width);
    wy.Advance(i, box_height);
    if (box_width > 0) {
      if (a->ByteSize() < need) return;
      BoxBlurPass(height, width, a->Pixels(), b->Pixels(), b->ByteSize(), wx.n, wx.before, wx.after, 4,
                  static_cast<size_t>(width) * 4);
      std::swap(a, b);
    }
    if (box_height > 0) {
      if (a->ByteSize() < need) return;
      BoxBlurPass(width, height, a->Pixels(), b->Pixels(), b->ByteSize(), wy.n, wy.before, wy.after,
                  static_cast<size_t>(width) * 4, 4);
      std::swap(a, b);
    }
  }
}
