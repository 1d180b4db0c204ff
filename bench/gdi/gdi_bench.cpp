// Times full 1280 x 800 frames copied from a memory DC into another 32-bit surface (a window-like
// surface DC), the way a window paint presents its back buffer, plus the blends a paint does.
// Usage: gdi_bench [frames]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/base/clock.h"
#include "platform/win32.h"
#include "platform/win/gdi_internal.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;

// A plain pixel buffer standing in for a window's surface.
class BufferSurface : public gdi::Surface {
 public:
  // The width is widened to size_t before the multiply, so the pixel count isn't computed in int.
  // The vector starts every pixel at zero.
  BufferSurface(int w, int h) : w_(w), h_(h), px_(static_cast<size_t>(w) * h) {}
  uint8_t* Origin() override { return reinterpret_cast<uint8_t*>(px_.data()); }
  // In bytes, not pixels: 1280 pixels give 5120.
  ptrdiff_t Stride() const override { return static_cast<ptrdiff_t>(w_) * 4; }
  int Width() const override { return w_; }
  int Height() const override { return h_; }
  // Samples just two pixels, the middle and the last. At 1280 x 800 the middle is index 512000,
  // the first pixel of row 400.
  uint32_t checksum() const { return px_[px_.size() / 2] ^ px_.back(); }

 private:
  int w_, h_;
  std::vector<uint32_t> px_;
};

// The bitmap stays selected in the returned DC. The caller owns both and must delete the DC before
// the bitmap.
HDC MakeFrameDC(HBITMAP* bm, bool top_down) {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = kWidth;
  // A negative height stores the top row first, a positive one the bottom row first, so a copy
  // between the two kinds has to reverse the rows.
  bmi.bmiHeader.biHeight = top_down ? -kHeight : kHeight;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  *bm = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!*bm) {
    std::fprintf(stderr, "cannot create the frame bitmap\n");
    std::exit(1);
  }
  uint32_t* px = static_cast<uint32_t*>(bits);
  for (size_t i = 0; i < static_cast<size_t>(kWidth) * kHeight; ++i) {
    // Alpha steps by 7 modulo 256, so a run of 256 pixels takes every alpha value once.
    uint32_t a = static_cast<uint32_t>(i * 7) & 0xFF;
    // No channel exceeds its alpha, as AC_SRC_ALPHA expects. For i = 10, a is 70 and c is 70 * 10
    // / 255 = 2.
    uint32_t c = (a * (static_cast<uint32_t>(i) & 0xFF)) / 255;  // premultiplied
    px[i] = (a << 24) | (c << 16) | (c << 8) | c;
  }
  SelectObject(dc, *bm);
  return dc;
}

template <typename F>
void Time(const char* name, int frames, F&& frame) {
  frame();  // warm up
  int64_t start = base::MonotonicMicros();
  for (int i = 0; i < frames; ++i) frame();
  int64_t us = base::MonotonicMicros() - start;
  std::printf("%-44s %8.3f ms/frame (%d frames)\n", name, us / 1000.0 / frames, frames);
}

}  // namespace

int main(int argc, char** argv) {
  int frames = argc > 1 ? std::atoi(argv[1]) : 200;
  // atoi gives 0 for text that isn't a number, and Time divides by the frame count.
  if (frames <= 0) frames = 200;
  HBITMAP src_bm, dib_bm;
  HDC src = MakeFrameDC(&src_bm, false);  // bottom-up, as a paint buffer usually is
  HDC dib = MakeFrameDC(&dib_bm, true);
  auto surface = std::make_shared<BufferSurface>(kWidth, kHeight);
  HDC window = gdi::CreateSurfaceDC(surface, POINT{0, 0}, true);

  std::printf("GDI, %d x %d, 32-bit\n", kWidth, kHeight);
  Time("BitBlt SRCCOPY memory DC -> surface", frames,
       [&] { BitBlt(window, 0, 0, kWidth, kHeight, src, 0, 0, SRCCOPY); });
  Time("BitBlt SRCCOPY memory DC -> DIB section", frames,
       [&] { BitBlt(dib, 0, 0, kWidth, kHeight, src, 0, 0, SRCCOPY); });
  // The blit still asks for all 800 rows; the clip drops rows 400 to 799.
  IntersectClipRect(window, 0, 0, kWidth, kHeight / 2);
  Time("BitBlt SRCCOPY, clipped to the top half", frames,
       [&] { BitBlt(window, 0, 0, kWidth, kHeight, src, 0, 0, SRCCOPY); });
  // A null region removes the clip, so the blends below cover the whole frame again.
  SelectClipRgn(window, nullptr);
  BLENDFUNCTION per_pixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  Time("AlphaBlend per-pixel alpha", frames,
       [&] { AlphaBlend(window, 0, 0, kWidth, kHeight, src, 0, 0, kWidth, kHeight, per_pixel); });
  // The constant scales the source's own alpha: 200 becomes about 200 * 128 / 255 = 100.
  BLENDFUNCTION constant{AC_SRC_OVER, 0, 128, AC_SRC_ALPHA};
  Time("AlphaBlend per-pixel and constant alpha 128", frames,
       [&] { AlphaBlend(window, 0, 0, kWidth, kHeight, src, 0, 0, kWidth, kHeight, constant); });
  Time("StretchBlt 640 x 400 -> full frame", frames,
       [&] { StretchBlt(window, 0, 0, kWidth, kHeight, src, 0, 0, kWidth / 2, kHeight / 2, SRCCOPY); });
  std::printf("checksum %08x\n", surface->checksum());

  gdi::DestroyDC(window);
  DeleteDC(src);
  DeleteDC(dib);
  DeleteObject(src_bm);
  DeleteObject(dib_bm);
  return 0;
}
