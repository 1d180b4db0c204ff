// A JPEG made by libjpeg itself, not by the codecs under test: each pixel rgb(x, y) as 0xRRGGBB, at
// a quality, sequential or progressive (PhotoJpeg), or rows of samples in any colour space
// (LibjpegEncode). The codec tests and the page picture journeys make their
// photos with it; it needs libjpeg (JPEG::JPEG) and no test framework.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

// After stdio: libjpeg's header wants FILE.
#include <jpeglib.h>

namespace velm_test {

// w x h pixels of `components` samples each (in `space`), a row at a time from `fill_row`, written
// by libjpeg: at its default quality (quality < 0) or at `quality`, at its default sampling or with
// every component at full resolution, progressive when asked.
inline std::vector<uint8_t> LibjpegEncode(int w, int h, int components, J_COLOR_SPACE space,
                                          const std::function<void(int y, uint8_t* row)>& fill_row, int quality = -1,
                                          bool progressive = false, bool full_resolution = false) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long len = 0;
  jpeg_mem_dest(&c, &buf, &len);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = components;
  c.in_color_space = space;
  jpeg_set_defaults(&c);
  if (quality >= 0) jpeg_set_quality(&c, quality, TRUE);
  if (full_resolution)
    for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(w) * components);
  while (c.next_scanline < c.image_height) {
    fill_row(static_cast<int>(c.next_scanline), row.data());
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> out(buf, buf + len);
  jpeg_destroy_compress(&c);
  std::free(buf);
  return out;
}

inline std::vector<uint8_t> PhotoJpeg(int w, int h, const std::function<uint32_t(int x, int y)>& rgb, int quality = 90,
                                      bool progressive = false) {
  return LibjpegEncode(
      w, h, 3, JCS_RGB,
      [&](int y, uint8_t* row) {
        for (int x = 0; x < w; ++x) {
          const uint32_t p = rgb(x, y);
          row[static_cast<size_t>(x) * 3] = static_cast<uint8_t>(p >> 16);
          row[static_cast<size_t>(x) * 3 + 1] = static_cast<uint8_t>(p >> 8);
          row[static_cast<size_t>(x) * 3 + 2] = static_cast<uint8_t>(p);
        }
      },
      quality, progressive);
}

}  // namespace velm_test
