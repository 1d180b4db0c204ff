// JPEG through libjpeg-turbo, with library errors turned into a failed decode.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
// After jpeglib.h: the codes of the library's messages.
#include <jerror.h>

#include "win/codec_image.h"

namespace velm::codec {
namespace {

struct ErrorMgr {
  jpeg_error_mgr pub;
  jmp_buf jump;
  // The file's data ran out, and a scan's data with it: the library would go on with blank rows
  // (a photo cut short, its lower part grey). Such a file is broken, not a picture.
  bool ran_out = false;
  bool scan_cut = false;
  bool CutShort() const { return ran_out && scan_cut; }
};

// A progressive file may hold any number of scans, each a pass over the whole image: beyond this
// many the data is taken as broken rather than decoded for minutes.
constexpr int kMaxScans = 500;

void OnError(j_common_ptr cinfo) {
  ErrorMgr* err = reinterpret_cast<ErrorMgr*>(cinfo->err);
  longjmp(err->jump, 1);
}
void OnMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  ErrorMgr* err = reinterpret_cast<ErrorMgr*>(cinfo->err);
  // Only the end of a file without its last marker (every scan whole) still gives the picture.
  if (cinfo->err->msg_code == JWRN_JPEG_EOF) err->ran_out = true;
  if (cinfo->err->msg_code == JWRN_HIT_MARKER) err->scan_cut = true;
}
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

// Turns a row that the library wrote as CMYK into 0xFFRRGGBB words, in place (same 4 bytes per
// pixel). Adobe writes CMYK inverted; k scales every channel.
void CmykRowToArgb(uint8_t* row, int width) {
  for (int x = 0; x < width; ++x) {
    uint8_t* p = row + x * 4;
    const uint32_t c = p[0], m = p[1], yy = p[2], k = p[3];
    const uint32_t v = 0xFF000000u | (c * k / 255) << 16 | (m * k / 255) << 8 | (yy * k / 255);
    std::memcpy(p, &v, 4);
  }
}

// Reads the header and sets the output to 4-byte pixels (BGRA, or CMYK for CMYK files: *cmyk);
// false for a size outside the bound. Called in the frame that holds the setjmp (a library error
// jumps past this one, which holds nothing to undo).
bool ReadHeader(jpeg_decompress_struct* cinfo, const uint8_t* data, size_t size, bool* cmyk) {
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return false;
  // The declared size is checked before any decompression work: a progressive file allocates
  // its whole coefficient buffer in jpeg_start_decompress.
  if (cinfo->image_width == 0 || cinfo->image_height == 0 ||
      static_cast<int64_t>(cinfo->image_width) * cinfo->image_height > kMaxPixels)
    return false;
  *cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  cinfo->out_color_space = *cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_calc_output_dimensions(cinfo);
  return cinfo->output_width != 0 && cinfo->output_height != 0 && cinfo->output_components == 4 &&
         static_cast<int64_t>(cinfo->output_width) * cinfo->output_height <= kMaxPixels;
}

// The decode runs in its own frame, which holds no C++ object: a library error jumps back here
// and nothing is skipped (the caller's sink returns before the library is called again). Rows are
// decoded straight into the caller's memory: as JCS_EXT_BGRA they already are little-endian
// 0xFFRRGGBB words, so nothing is converted or copied afterwards.
bool DecodeInto(jpeg_decompress_struct* cinfo, ErrorMgr* err, const uint8_t* data, size_t size,
                const JpegRowSink* sink) {
  if (setjmp(err->jump)) return false;
  bool cmyk = false;
  if (!ReadHeader(cinfo, data, size, &cmyk)) return false;
  jpeg_start_decompress(cinfo);
  const int w = static_cast<int>(cinfo->output_width), h = static_cast<int>(cinfo->output_height);
  ptrdiff_t stride = 0;
  uint8_t* top = (*sink)(w, h, &stride);
  if (!top || stride < static_cast<ptrdiff_t>(w) * 4) return false;
  constexpr int kBatch = 16;
  JSAMPROW rows[kBatch];
  while (cinfo->output_scanline < cinfo->output_height) {
    const int y = static_cast<int>(cinfo->output_scanline);
    const int n = std::min(kBatch, h - y);
    for (int i = 0; i < n; ++i) rows[i] = top + static_cast<ptrdiff_t>(y + i) * stride;
    const int got = static_cast<int>(jpeg_read_scanlines(cinfo, rows, static_cast<JDIMENSION>(n)));
    if (got <= 0 || err->CutShort()) return false;
    if (cmyk)
      for (int i = 0; i < got; ++i) CmykRowToArgb(rows[i], w);
  }
  jpeg_finish_decompress(cinfo);
  return !err->CutShort();
}

// Rows handed over a batch at a time: only the batch's rows are held (sized once the width is
// known). The same frame rules as DecodeInto: the sinks return before the library runs again.
constexpr int kRowBatch = 16;
struct RowJob {
  const RowSizeSink* size;
  const RowSink* rows;
  const std::atomic<bool>* stop;
  std::vector<uint8_t>* batch;  // sized here, before the library runs again
};
bool DecodeRowsInto(jpeg_decompress_struct* cinfo, ErrorMgr* err, const uint8_t* data, size_t size, RowJob* job) {
  if (setjmp(err->jump)) return false;
  bool cmyk = false;
  if (!ReadHeader(cinfo, data, size, &cmyk)) return false;
  const int w = static_cast<int>(cinfo->output_width), h = static_cast<int>(cinfo->output_height);
  if (!(*job->size)(w, h)) return false;
  jpeg_start_decompress(cinfo);
  job->batch->resize(static_cast<size_t>(w) * 4 * kRowBatch);
  uint8_t* top = job->batch->data();
  JSAMPROW rows[kRowBatch];
  for (int i = 0; i < kRowBatch; ++i) rows[i] = top + static_cast<ptrdiff_t>(i) * w * 4;
  while (cinfo->output_scanline < cinfo->output_height) {
    if (job->stop && job->stop->load(std::memory_order_relaxed)) return false;
    const int y = static_cast<int>(cinfo->output_scanline);
    const int n = std::min(kRowBatch, h - y);
    const int got = static_cast<int>(jpeg_read_scanlines(cinfo, rows, static_cast<JDIMENSION>(n)));
    // Rows past the end of the data are not handed over as the picture's.
    if (got <= 0 || err->CutShort()) return false;
    for (int i = 0; i < got; ++i) {
      if (cmyk) CmykRowToArgb(rows[i], w);
      (*job->rows)(y + i, reinterpret_cast<const uint32_t*>(rows[i]));
    }
  }
  jpeg_finish_decompress(cinfo);
  return !err->CutShort();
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

// A decompressor with our error handler and scan bound, handed to `decode` and destroyed after it.
template <typename Decode>
bool WithDecompressor(Decode&& decode) {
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
  const bool ok = decode(&cinfo, &err);
  jpeg_destroy_decompress(&cinfo);
  return ok;
}

}  // namespace

bool DecodeJpegInto(const uint8_t* data, size_t size, const JpegRowSink& sink) {
  if (!data || size < 4 || !sink) return false;
  return WithDecompressor(
      [&](jpeg_decompress_struct* cinfo, ErrorMgr* err) { return DecodeInto(cinfo, err, data, size, &sink); });
}

bool DecodeJpegRows(const uint8_t* data, size_t size, const RowSizeSink& size_sink, const RowSink& rows,
                    const std::atomic<bool>* stop) {
  if (!data || size < 4 || !size_sink || !rows) return false;
  std::vector<uint8_t> batch;
  RowJob job{&size_sink, &rows, stop, &batch};
  return WithDecompressor(
      [&](jpeg_decompress_struct* cinfo, ErrorMgr* err) { return DecodeRowsInto(cinfo, err, data, size, &job); });
}

bool DecodeJpeg(const uint8_t* data, size_t size, Image* out) {
  if (!out) return false;
  Frame frame;
  int w = 0, h = 0;
  const bool ok = DecodeJpegInto(data, size, [&](int width, int height, ptrdiff_t* stride) -> uint8_t* {
    w = width;
    h = height;
    frame.pixels.resize(static_cast<size_t>(width) * height);
    *stride = static_cast<ptrdiff_t>(width) * 4;
    return reinterpret_cast<uint8_t*>(frame.pixels.data());
  });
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
