// Encodes small PNG fixtures in memory for the decoder tests.
#pragma once
#include <png.h>

#include <cstdint>
#include <vector>

struct PngSpec {
  int width = 1;
  int height = 1;
  int color_type = PNG_COLOR_TYPE_RGBA;
  int bit_depth = 8;
  std::vector<uint8_t> data;               // packed rows as libpng expects them
  std::vector<png_color> palette;          // palette images
  std::vector<uint8_t> trns;               // palette alpha
  bool grey_trns = false;                  // grey images: make grey_trns_value transparent
  int grey_trns_value = 0;
};

// Returns the encoded file, or an empty vector when libpng reports an error. The caller must
// supply height * rowbytes bytes in data, as the size is not checked here; a 3 x 2 RGBA image at 8
// bits needs 2 * 12 = 24.
inline std::vector<uint8_t> EncodePng(const PngSpec& s) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back to this point, so it has to be set before the calls
  // below that can fail.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep d, png_size_t n) {
        auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        v->insert(v->end(), d, d + n);
      },
      nullptr);
  png_set_IHDR(png, info, s.width, s.height, s.bit_depth, s.color_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The palette goes in before its alpha table, and both before png_write_info, which writes these
  // chunks out ahead of the pixel rows.
  if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
  if (!s.trns.empty()) png_set_tRNS(png, info, s.trns.data(), static_cast<int>(s.trns.size()), nullptr);
  if (s.grey_trns) {
    png_color_16 c{};
    c.gray = static_cast<png_uint_16>(s.grey_trns_value);
    png_set_tRNS(png, info, nullptr, 0, &c);
  }
  png_write_info(png, info);
  size_t rowbytes = png_get_rowbytes(png, info);
  for (int y = 0; y < s.height; ++y) png_write_row(png, const_cast<png_bytep>(s.data.data() + y * rowbytes));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}
