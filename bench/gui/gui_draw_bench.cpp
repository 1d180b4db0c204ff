// Times the box blur of a reader-sized page with the reader's text-shadow radius, and the decoding
// of a full-HD PNG. Prints milliseconds (median of several runs).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gui/draw/zu_image.h"
#include "png_fixture.h"
#include "bench/support/timing.h"

int main() {
  // A page of text-like ink: short horizontal strokes in the shadow colour on transparency.
  const int w = 1280, h = 800, radius = 5;
  PixelBuffer src, dst;
  src.Allocate(w, h, 4);
  dst.Allocate(w, h, 4);
  auto* px = reinterpret_cast<uint32_t*>(src.Pixels());
  std::memset(px, 0, src.ByteSize());
  uint32_t seed = 1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      if ((y % 24) < 16 && (seed >> 28) < 6) px[y * w + x] = 0xFF171717;
    }
  std::vector<uint8_t> pristine(src.Pixels(), src.Pixels() + src.ByteSize());
  double blur = TimeMs(
      [&] {
        std::memcpy(src.Pixels(), pristine.data(), pristine.size());
        BoxBlur(&src, &dst, radius, radius, ZuSize(w, h), 3);
      },
      21);
  std::printf("box blur %dx%d, box %d, 3 passes: %.2f ms (target < 10 ms)\n", w, h, radius, blur);

  // Two full-HD images: a page-background-like RGB texture (smooth shading with a little grain), the
  // kind of image the reader decodes, and a worst case of RGBA with noise in every channel.
  ImageDecoder d;
  for (int kind = 0; kind < 2; ++kind) {
    PngSpec s;
    s.width = 1920;
    s.height = 1080;
    s.color_type = kind == 0 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA;
    int ch = kind == 0 ? 3 : 4;
    s.data.resize(static_cast<size_t>(s.width) * s.height * ch);
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        seed = seed * 1664525u + 1013904223u;
        uint8_t* p = &s.data[(static_cast<size_t>(y) * s.width + x) * ch];
        if (kind == 0) {
          int grain = ((seed >> 30) & 1);
          p[0] = static_cast<uint8_t>(230 - y * 20 / s.height + grain);
          p[1] = static_cast<uint8_t>(220 - x * 16 / s.width + grain);
          p[2] = static_cast<uint8_t>(196 + ((x / 64 + y / 64) & 1) * 4);
        } else {
          p[0] = static_cast<uint8_t>(x * 255 / s.width + (seed >> 29));
          p[1] = static_cast<uint8_t>(y * 255 / s.height + ((seed >> 20) & 3));
          p[2] = static_cast<uint8_t>((x + y) & 0xFF);
          p[3] = static_cast<uint8_t>(200 + ((seed >> 12) & 31));
        }
      }
    std::vector<uint8_t> png = EncodePng(s);
    double decode = TimeMs([&] { d.Decode(png.data(), png.size(), 1); }, 11);
    std::printf("PNG decode %dx%d %s (%zu bytes): %.2f ms (target < 30 ms)\n", s.width, s.height,
                kind == 0 ? "page texture RGB" : "noisy RGBA, worst case", png.size(), decode);
  }
  return d.decoded() ? 0 : 1;
}
