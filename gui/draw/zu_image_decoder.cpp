/*
 * Decodes PNG data in memory into premultiplied 32-bit pixels. DecodePng checks the signature and
 * sets up libpng, ReadPng reads the rows into the final pixel array, and DecodePng then converts
 * them in place and keeps the array. libpng reports errors by a long jump, so whatever must be
 * released sits in a PngJob in the caller's frame, whose destructor runs on every return.
 */
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "gui/draw/zu_image.h"

namespace {

const uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

struct MemorySource {
  const uint8_t* data;
  size_t length;
  size_t offset;
};

void PngReadCallback(png_structp png, png_bytep dest, png_size_t count) {
  auto* src = static_cast<MemorySource*>(png_get_io_ptr(png));
  // Comparing with the bytes left avoids an overflowing sum; offset never exceeds length.
  // png_error does not return but jumps back into ReadPng.
  if (!src || count > src->length - src->offset) {
    png_error(png, "pngReaderCallback failed");
    return;
  }
  std::memcpy(dest, src->data + src->offset, count);
  src->offset += count;
}

void PngWarning(png_structp, png_const_charp) {}

// State that must survive a longjmp out of libpng.
struct PngJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  uint32_t* pixels = nullptr;  // rows are read into the final pixel array and converted in place
  png_bytep* row_pointers = nullptr;
  ~PngJob() {
    delete[] row_pointers;
    delete[] pixels;
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
};

// Returns the channel count of the rows read (3 or 4), or 0 on failure.
int ReadPng(PngJob* job, MemorySource* src, int* out_w, int* out_h) {
  // Errors in the libpng calls below land here a second time with a non-zero value, so this must
  // come before them.
  if (setjmp(png_jmpbuf(job->png))) return 0;
  png_set_read_fn(job->png, src, PngReadCallback);
  png_read_info(job->png, job->info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, color = 0;
  png_get_IHDR(job->png, job->info, &w, &h, &depth, &color, nullptr, nullptr, nullptr);
  if (w == 0 || h == 0 || w > static_cast<png_uint_32>(kMaxImageSide) || h > static_cast<png_uint_32>(kMaxImageSide))
    return 0;
  // These conversions bring each colour type to 8-bit RGB or RGBA: a palette image with
  // transparency ends with 4 channels, a 16-bit grey one without it with 3.
  if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(job->png);
  if (color == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(job->png);
  if (png_get_valid(job->png, job->info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(job->png);
  if (depth == 16) png_set_strip_16(job->png);
  if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(job->png);
  png_set_interlace_handling(job->png);
  // Must follow the conversions, so that the row size and channel count read next describe the
  // converted rows.
  png_read_update_info(job->png, job->info);
  size_t rowbytes = png_get_rowbytes(job->png, job->info);
  int channels = png_get_channels(job->png, job->info);
  // Guarantees that a row fits its place in the array: 3 or 4 bytes per pixel, where 4 are
  // reserved.
  if ((channels != 3 && channels != 4) || rowbytes != static_cast<size_t>(w) * channels) return 0;
  job->pixels = new (std::nothrow) uint32_t[static_cast<size_t>(w) * h];
  job->row_pointers = new (std::nothrow) png_bytep[h];
  if (!job->pixels || !job->row_pointers) return 0;
  for (png_uint_32 y = 0; y < h; ++y)
    job->row_pointers[y] = reinterpret_cast<png_bytep>(job->pixels + static_cast<size_t>(y) * w);
  png_read_image(job->png, job->row_pointers);
  png_read_end(job->png, nullptr);
  *out_w = static_cast<int>(w);
  *out_h = static_cast<int>(h);
  return channels == 4 ? 4 : 3;
}

}  // namespace

ImageDecoder::ImageDecoder() = default;
ImageDecoder::~ImageDecoder() { delete[] pixels_; }

void ImageDecoder::Reset() {
  delete[] pixels_;
  pixels_ = nullptr;
  width_ = height_ = bit_depth_ = 0;
  has_alpha_ = decoded_ = false;
}

// Type 0 and data without the signature under a detecting type fail without touching the image
// held before.
bool ImageDecoder::Decode(const uint8_t* data, size_t length, int type) {
  if (type == 1) return DecodePng(data, length);
  if (type == 0) return false;  // no JPEG reader: nothing decodes JPEG data
  if (data && length > 8 && std::memcmp(data, kPngSignature, 8) == 0) return DecodePng(data, length);
  return false;
}

// The previous image is dropped first, so after a failure the decoder is empty.
bool ImageDecoder::DecodePng(const uint8_t* data, size_t length) {
  Reset();
  if (!data || length < 8 || std::memcmp(data, kPngSignature, 8) != 0) return false;
  PngJob job;
  job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, PngWarning);
  if (!job.png) return false;
  job.info = png_create_info_struct(job.png);
  if (!job.info) return false;
  MemorySource src{data, length, 0};
  int w = 0, h = 0;
  // The channel count comes back through the return value: 3 or 4, or 0 on failure.
  int channels = ReadPng(&job, &src, &w, &h);
  if (channels == 0) return false;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = job.row_pointers[y];
    uint32_t* dst = job.pixels + static_cast<size_t>(y) * w;
    if (channels == 4) {
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = row + x * 4;
        uint32_t a = p[3];
        // Adding 1 to alpha lets a shift replace the division by 255: alpha 255 keeps a colour
        // unchanged, alpha 0 gives 0, and alpha 127 turns 200 into 100.
        uint32_t r = (p[0] * (a + 1)) >> 8, g = (p[1] * (a + 1)) >> 8, b = (p[2] * (a + 1)) >> 8;
        dst[x] = b | (g << 8) | (r << 16) | (a << 24);
      }
    } else {
      // Three bytes per pixel expand to four: convert from the end so no source byte is overwritten.
      for (int x = w - 1; x >= 0; --x) {
        // Pixel 2 reads bytes 6 to 8 and writes 8 to 11, which leaves pixels 0 and 1 in bytes 0 to
        // 5 intact.
        const uint8_t* p = row + x * 3;
        dst[x] = static_cast<uint32_t>(p[2]) | (static_cast<uint32_t>(p[1]) << 8) |
                 (static_cast<uint32_t>(p[0]) << 16) | 0xFF000000u;
      }
    }
  }
  uint32_t* out = job.pixels;
  // Hands the array over to the decoder; otherwise the job's destructor would delete it.
  job.pixels = nullptr;
  pixels_ = out;
  width_ = w;
  height_ = h;
  bit_depth_ = 8;
  // Also true for images read with 3 channels, since their pixels were given alpha 255.
  has_alpha_ = true;
  decoded_ = true;
  return true;
}
