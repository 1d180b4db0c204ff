#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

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

// One line, all four channels: a running sum over the window [j - before, j + after - 1], clipped
// to the line and always divided by the full box.
inline void BoxBlurLine(const uint8_t* src, uint8_t* dst, int length, int before, int after, size_t step,
                        const uint8_t* divide) {
  uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  int first = std::min(after, length);
  for (int k = 0; k < first; ++k) {
    const uint8_t* p = src + k * step;
    s0 += p[0]; s1 += p[1]; s2 += p[2]; s3 += p[3];
  }
  for (int j = 0; j < length; ++j) {
    uint8_t* d = dst + j * step;
    d[0] = divide[s0]; d[1] = divide[s1]; d[2] = divide[s2]; d[3] = divide[s3];
    if (j >= before) {
      const uint8_t* p = src + (j - before) * step;
      s0 -= p[0]; s1 -= p[1]; s2 -= p[2]; s3 -= p[3];
    }
    if (j + after < length) {
      const uint8_t* p = src + (j + after) * step;
      s0 += p[0]; s1 += p[1]; s2 += p[2]; s3 += p[3];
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
  std::vector<uint8_t> divide(max_sum + 1);
  for (size_t s = 0; s <= max_sum; ++s) divide[s] = static_cast<uint8_t>(std::min<size_t>(s / box, 255));
  // Only lines that lie wholly inside the destination are written.
  size_t line_bytes = (static_cast<size_t>(line_length) - 1) * pixel_step + 4;
  int lines = line_count;
  while (lines > 0 && (static_cast<size_t>(lines) - 1) * line_step + line_bytes > dst_size) --lines;
  const uint8_t* table = divide.data();
  // Lines are independent; the workers share them out.
#pragma omp parallel for schedule(static) if (static_cast<long>(lines) * line_length > 16384)
  for (int l = 0; l < lines; ++l) {
    BoxBlurLine(src + l * line_step, dst + l * line_step, line_length, before, after, pixel_step, table);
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
