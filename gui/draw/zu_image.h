// Pixel-level services under the painter and the skin cache: PNG decoding into premultiplied 32-bit
// pixels, blends of 32-bit bitmaps (stretched, edge-extended, nine-grid) and the box blur.
// Pixels are 32-bit words: blue in the lowest byte, then green, red, alpha; colour premultiplied.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/zu_geometry.h"
#include "win32.h"

// Largest image side we decode; larger images are refused before any allocation.
constexpr int kMaxImageSide = 16384;

class ImageDecoder {
 public:
  ImageDecoder();
  virtual ~ImageDecoder();
  ImageDecoder(const ImageDecoder&) = delete;
  ImageDecoder& operator=(const ImageDecoder&) = delete;

  // Type 1: PNG. Type 0: JPEG (not supported: fails). Any other type detects the kind by signature.
  bool Decode(const uint8_t* data, size_t length, int type);
  bool DecodePng(const uint8_t* data, size_t length);
  // A new top-down DIB section of the decoded image (32 bits with alpha, else 24); null when empty.
  HBITMAP ToHBitmap() const;

  int width() const { return width_; }
  int height() const { return height_; }
  int bit_depth() const { return bit_depth_; }
  const uint32_t* pixels() const { return pixels_; }
  bool has_alpha() const { return has_alpha_; }
  bool decoded() const { return decoded_; }

 private:
  void Reset();

  int width_ = 0;
  int height_ = 0;
  int bit_depth_ = 0;
  uint32_t* pixels_ = nullptr;
  bool has_alpha_ = false;
  bool decoded_ = false;
};

// A memory DC with one bitmap selected, for nine-grid blends.
class ZuNativeDevice {
 public:
  ZuNativeDevice();
  virtual ~ZuNativeDevice();
  ZuNativeDevice(const ZuNativeDevice&) = delete;
  ZuNativeDevice& operator=(const ZuNativeDevice&) = delete;

  ZuNativeDevice* Attach(HBITMAP bitmap);
  HBITMAP Detach();
  bool IsAttached() const { return attached_; }
  HDC dc() const { return dc_; }
  int width() const { return width_; }
  int height() const { return height_; }

  void AlphaBlendNineGridRect(HDC target, const ZuRect& dest, const ZuRect& src, const ZuRect& margins,
                              bool draw_center, BYTE alpha);
  void AlphaBlendNineGrid(HDC target, const ZuRect& dest, const ZuRect& margins, bool draw_center);

 private:
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr;
  HDC dc_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  bool attached_ = false;
};

// Margins are (left, top, right, bottom) amounts in the four fields of the rectangle.
void AlphaBlendBitmap(HDC hdc, HBITMAP bitmap, const ZuRect& dest, const ZuRect& src, BYTE alpha);
void AlphaBlendBitmapExtendEdges(HDC hdc, HBITMAP bitmap, const ZuRect& dest, const ZuRect& src, BYTE alpha);
void DrawNinePatchBitmap(HDC hdc, HBITMAP bitmap, const ZuRect& dest, const ZuRect& src, int left, int top,
                         int right, int bottom, BYTE alpha);

class PixelBuffer {
 public:
  PixelBuffer() = default;
  ~PixelBuffer() { Free(); }
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;

  // Points at memory owned elsewhere (a DIB section).
  void Wrap(size_t byte_size, void* pixels);
  bool Allocate(int width, int height, int bytes_per_pixel);
  void Free();
  uint8_t* Pixels() const { return pixels_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  size_t ByteSize() const { return size_; }

 private:
  int width_ = 0;
  int height_ = 0;
  size_t size_ = 0;
  uint8_t* pixels_ = nullptr;
  bool owned_ = false;
};

ZuSize ClampSizeNonNegative(int width, int height);

// Separable box blur of 32-bit pixels, every channel on its own. Each pass is a horizontal then a
// vertical one-dimensional pass; the buffers swap roles after every one-dimensional pass.
void BoxBlur(PixelBuffer* source, PixelBuffer* dest, int box_width, int box_height, ZuSize size, int passes);
// One one-dimensional pass over all lines; offsets are in bytes.
void BoxBlurPass(int line_count, int line_length, const uint8_t* src, uint8_t* dst, size_t dst_size, int box,
                 int before, int after, size_t pixel_step, size_t line_step);
// Every non-zero pixel of each row becomes the value.
void FillPixelRows(int row_count, uint32_t* pixels, int row_width, uint32_t value);
