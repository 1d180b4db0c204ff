// PNG through libpng's simplified interface, which reports errors instead of aborting.
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "win/codec_image.h"
#include "win/codec_png_rows.h"

namespace velm::codec {

Format Sniff(const uint8_t* d, size_t n) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (!d) return Format::Unknown;
  if (n >= 8 && std::memcmp(d, kPng, 8) == 0) return Format::Png;
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return Format::Jpeg;
  if (n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0)) return Format::Gif;
  if (n >= 26 && d[0] == 'B' && d[1] == 'M') return Format::Bmp;
  return Format::Unknown;
}

bool Decode(const uint8_t* data, size_t size, Image* out) {
  if (!out) return false;
  *out = Image{};
  switch (Sniff(data, size)) {
    case Format::Png: return DecodePng(data, size, out);
    case Format::Jpeg: return DecodeJpeg(data, size, out);
    case Format::Gif: return DecodeGif(data, size, out);
    case Format::Bmp: return DecodeBmp(data, size, out);
    default: return false;
  }
}

namespace {

// A regular file opened without waiting (an image path naming a pipe must not block), when it holds
// at most max_bytes; null otherwise. *size is its size when opened.
FILE* OpenRegularFile(const std::string& path, uint64_t max_bytes, int64_t* size) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  FILE* f = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= max_bytes
                ? ::fdopen(fd, "rb")
                : nullptr;
  if (!f) {
    ::close(fd);
    return nullptr;
  }
  if (size) *size = st.st_size;
  return f;
}

}  // namespace

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* out, uint64_t max_bytes) {
  out->clear();
  int64_t size = 0;
  FILE* f = OpenRegularFile(path, max_bytes, &size);
  if (!f) return false;
  // One allocation for the whole file (its size may still change while it is read: a file that
  // grows past the bound meanwhile is refused all the same).
  if (size > 0 && size <= (int64_t{1} << 30)) out->reserve(static_cast<size_t>(size));
  uint8_t buf[65536];
  size_t got;
  bool ok = true;
  while (ok && (got = std::fread(buf, 1, sizeof buf, f)) > 0) {
    ok = out->size() + got <= max_bytes;
    if (ok) out->insert(out->end(), buf, buf + got);
  }
  ok = ok && !std::ferror(f);
  std::fclose(f);
  if (!ok) *out = std::vector<uint8_t>();
  return ok;
}

bool LooksLikePictureFile(const std::string& path) {
  FILE* f = OpenRegularFile(path, kMaxFileBytes, nullptr);
  if (!f) return false;
  uint8_t head[32];
  const size_t got = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return Sniff(head, got) != Format::Unknown;
}

bool ReadPictureFile(const std::string& path, std::vector<uint8_t>* out) { return ReadFileBytes(path, out, kMaxFileBytes); }

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

namespace {
bool FinishPng(png_image* img, Image* out);
}  // namespace

bool DecodeFile(const std::string& path, Image* out) {
  if (!out) return false;
  *out = Image{};
  FILE* f = OpenRegularFile(path, kMaxFileBytes, nullptr);
  if (!f) return false;
  uint8_t head[8];
  const bool png = std::fread(head, 1, sizeof head, f) == sizeof head && Sniff(head, sizeof head) == Format::Png;
  if (png && std::fseek(f, 0, SEEK_SET) == 0) {
    // A PNG is decoded as its file is read: the file is never held beside its pixels, and nothing
    // after its last chunk is read at all.
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    const bool ok = png_image_begin_read_from_stdio(&img, f) && FinishPng(&img, out);
    std::fclose(f);
    return ok;
  }
  std::fclose(f);
  std::vector<uint8_t> bytes;
  if (!ReadPictureFile(path, &bytes)) return false;
  return Decode(bytes.data(), bytes.size(), out);
}

namespace {
// The pixels of a PNG whose header was read (the image is freed on failure).
bool FinishPng(png_image* img, Image* out) {
  if (img->width == 0 || img->height == 0 || static_cast<int64_t>(img->width) * img->height > kMaxPixels) {
    png_image_free(img);
    return false;
  }
  const bool alpha = (img->format & PNG_FORMAT_FLAG_ALPHA) != 0;
  img->format = PNG_FORMAT_BGRA;  // little-endian 0xAARRGGBB words
  Frame frame;
  frame.pixels.resize(static_cast<size_t>(img->width) * img->height);
  if (!png_image_finish_read(img, nullptr, frame.pixels.data(), 0, nullptr)) {
    png_image_free(img);
    return false;
  }
  out->format = Format::Png;
  out->width = static_cast<int>(img->width);
  out->height = static_cast<int>(img->height);
  out->has_alpha = alpha;
  out->frames.clear();
  out->frames.push_back(std::move(frame));
  return true;
}
}  // namespace

bool DecodePng(const uint8_t* data, size_t size, Image* out) {
  if (!data || size < 8 || !out) return false;
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, data, size)) return false;
  return FinishPng(&img, out);
}

namespace {

void PngQuiet(png_structp, png_const_charp) {}
void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// The header of a PNG read from `f`, with the transforms that give 0xAARRGGBB rows. Frames here hold
// no C++ object: a library error jumps back to them. False for a broken file, one past kMaxPixels or
// an interlaced one (its rows come in passes over the whole picture).
bool ReadPngHeader(png_structp png, png_infop info, FILE* f, int* width, int* height) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, f);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  if (w == 0 || h == 0 || static_cast<int64_t>(w) * h > kMaxPixels) return false;
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) return false;
  const int color = png_get_color_type(png, info);
  // As the whole-picture decode gives them: the file's gamma turned into the screen's (sRGB).
  double gamma = 0;
  if (png_get_gAMA(png, info, &gamma) && gamma > 0) png_set_gamma(png, PNG_DEFAULT_sRGB, gamma);
  png_set_expand(png);
  png_set_scale_16(png);
  if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  if (!(color & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

bool ReadPngRows(png_structp png, uint8_t* buffer, int height, const RowSink* rows, const std::atomic<bool>* stop) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (int y = 0; y < height; ++y) {
    if (stop && stop->load(std::memory_order_relaxed)) return false;
    png_read_row(png, buffer, nullptr);
    (*rows)(y, reinterpret_cast<const uint32_t*>(buffer));
  }
  return true;
}

}  // namespace

bool DecodeFileRows(const std::string& path, const RowSizeSink& size, const RowSink& rows,
                    const std::atomic<bool>* stop) {
  if (!size || !rows) return false;
  FILE* f = OpenRegularFile(path, kMaxFileBytes, nullptr);
  if (!f) return false;
  uint8_t head[8];
  const size_t head_bytes = std::fread(head, 1, sizeof head, f);
  const bool png_file = head_bytes == sizeof head && Sniff(head, sizeof head) == Format::Png;
  if (!png_file && Sniff(head, head_bytes) == Format::Jpeg) {
    // Its file is held (a photo's few megabytes), its pixels a few rows at a time.
    std::fclose(f);
    std::vector<uint8_t> bytes;
    return ReadPictureFile(path, &bytes) && DecodeJpegRows(bytes.data(), bytes.size(), size, rows, stop);
  }
  if (png_file && std::fseek(f, 0, SEEK_SET) == 0) {
    // A plain PNG (a photo, a screenshot) is inflated on one thread and unfiltered on this one.
    const PngRowsResult plain = ReadPlainPngRows(f, size, rows, stop);
    if (plain != PngRowsResult::kNotTaken || std::fseek(f, 0, SEEK_SET) != 0) {
      std::fclose(f);
      return plain == PngRowsResult::kDone;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngQuiet);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    int w = 0, h = 0;
    bool ok = info && ReadPngHeader(png, info, f, &w, &h);
    bool streamed = false;
    if (ok) {
      streamed = true;
      std::vector<uint8_t> buffer(static_cast<size_t>(w) * 4);
      ok = size(w, h, Orientation::kNone) && ReadPngRows(png, buffer.data(), h, &rows, stop);
    }
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    std::fclose(f);
    // A PNG the rows cannot be streamed from (interlaced, say) is decoded whole below.
    if (streamed) return ok;
  } else {
    std::fclose(f);
  }
  Image image;
  if (!DecodeFile(path, &image) || image.frames.empty()) return false;
  const std::vector<uint32_t>& px = image.frames.front().pixels;
  if (px.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) return false;
  if (!size(image.width, image.height, Orientation::kNone)) return false;
  for (int y = 0; y < image.height; ++y) {
    if (stop && stop->load(std::memory_order_relaxed)) return false;
    rows(y, px.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width));
  }
  return true;
}

}  // namespace velm::codec
