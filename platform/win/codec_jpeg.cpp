// JPEG through libjpeg-turbo, with library errors turned into a failed decode.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "win/codec_image.h"

namespace velm::codec {
namespace {

struct ErrorMgr {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

// A progressive file may hold any number of scans, each a pass over the whole image: beyond this
// many the data is taken as broken rather than decoded for minutes.
constexpr int kMaxScans = 500;

void OnError(j_common_ptr cinfo) {
  ErrorMgr* err = reinterpret_cast<ErrorMgr*>(cinfo->err);
  longjmp(err->jump, 1);
}
void OnMessage(j_common_ptr, int) {}
void OnOutput(j_common_ptr) {}

void OnProgress(j_common_ptr cinfo) {
  if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
    OnError(cinfo);
}

void InitErrors(ErrorMgr* err) {
  jpeg_std_error(&err->pub);
  err->pub.error_exit = OnError;
  err->pub.emit_message = OnMessage;
  err->pub.output_message = OnOutput;
}

// The decode runs in its own frame, which holds no C++ object: a library error jumps back here
// and nothing is skipped. The row buffer belongs to the library (freed with the decompressor);
// the pixels belong to the caller.
bool DecodeInto(jpeg_decompress_struct* cinfo, ErrorMgr* err, const uint8_t* data, size_t size,
                std::vector<uint32_t>* pixels, int* w, int* h) {
  if (setjmp(err->jump)) return false;
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return false;
  // The declared size is checked before any decompression work: a progressive file allocates
  // its whole coefficient buffer in jpeg_start_decompress.
  if (cinfo->image_width == 0 || cinfo->image_height == 0 ||
      static_cast<int64_t>(cinfo->image_width) * cinfo->image_height > kMaxPixels)
    return false;
  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_calc_output_dimensions(cinfo);
  if (cinfo->output_width == 0 || cinfo->output_height == 0 || cinfo->output_components != 4 ||
      static_cast<int64_t>(cinfo->output_width) * cinfo->output_height > kMaxPixels)
    return false;
  jpeg_start_decompress(cinfo);
  *w = static_cast<int>(cinfo->output_width);
  *h = static_cast<int>(cinfo->output_height);
  pixels->assign(static_cast<size_t>(*w) * *h, 0);
  JSAMPARRAY rows = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                static_cast<JDIMENSION>(*w) * 4, 1);
  while (cinfo->output_scanline < cinfo->output_height) {
    const int y = static_cast<int>(cinfo->output_scanline);
    if (jpeg_read_scanlines(cinfo, rows, 1) != 1) return false;
    const uint8_t* row = rows[0];
    uint32_t* dst = pixels->data() + static_cast<size_t>(y) * *w;
    for (int x = 0; x < *w; ++x) {
      const uint8_t* p = row + x * 4;
      if (cmyk) {
        // Adobe writes CMYK inverted; k scales every channel.
        uint32_t c = p[0], m = p[1], yy = p[2], k = p[3];
        uint32_t r = c * k / 255, g = m * k / 255, b = yy * k / 255;
        dst[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
      } else {
        dst[x] = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
      }
    }
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

bool EncodeInto(jpeg_compress_struct* cinfo, ErrorMgr* err, int width, int height, const uint32_t* argb,
                int quality, unsigned char** buf, unsigned long* len) {
  if (setjmp(err->jump)) return false;
  jpeg_mem_dest(cinfo, buf, len);
  cinfo->image_width = static_cast<JDIMENSION>(width);
  cinfo->image_height = static_cast<JDIMENSION>(height);
  cinfo->input_components = 4;
  cinfo->in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    // JPEG has no alpha: the colour is written as it stands.
    JSAMPROW rp = reinterpret_cast<JSAMPROW>(const_cast<uint32_t*>(argb + static_cast<size_t>(cinfo->next_scanline) * width));
    jpeg_write_scanlines(cinfo, &rp, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

}  // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, Image* out) {
  if (!data || size < 4 || !out) return false;
  jpeg_decompress_struct cinfo;
  ErrorMgr err;
  std::memset(&cinfo, 0, sizeof cinfo);
  InitErrors(&err);
  cinfo.err = &err.pub;
  jpeg_create_decompress(&cinfo);
  jpeg_progress_mgr progress;
  std::memset(&progress, 0, sizeof progress);
  progress.progress_monitor = OnProgress;
  cinfo.progress = &progress;
  Frame frame;
  int w = 0, h = 0;
  bool ok = DecodeInto(&cinfo, &err, data, size, &frame.pixels, &w, &h);
  jpeg_destroy_decompress(&cinfo);
  if (!ok) return false;
  out->format = Format::Jpeg;
  out->width = w;
  out->height = h;
  out->has_alpha = false;
  out->frames.clear();
  out->frames.push_back(std::move(frame));
  return true;
}

bool EncodeJpeg(int width, int height, const uint32_t* argb, int quality, std::vector<uint8_t>* out) {
  if (!argb || !out || width <= 0 || height <= 0 || static_cast<int64_t>(width) * height > kMaxPixels) return false;
  if (quality < 0) quality = 0;
  if (quality > 100) quality = 100;
  jpeg_compress_struct cinfo;
  ErrorMgr err;
  std::memset(&cinfo, 0, sizeof cinfo);
  InitErrors(&err);
  cinfo.err = &err.pub;
  jpeg_create_compress(&cinfo);
  unsigned char* buf = nullptr;
  unsigned long len = 0;
  bool ok = EncodeInto(&cinfo, &err, width, height, argb, quality, &buf, &len);
  jpeg_destroy_compress(&cinfo);
  if (ok && buf) out->assign(buf, buf + len);
  if (buf) std::free(buf);
  return ok && buf;
}

}  // namespace velm::codec
