// PNG writing built for speed: a photo chosen as a page background is written while the person
// waits. The rows are filtered Up and deflated at zlib's fastest level in strips, several strips at
// once on threads of their own; each strip but the last ends on a sync flush, so the strips joined
// are one deflate stream (the same as PNG readers take), and their Adler-32 sums are combined.
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "win/codec_image.h"
#include "win/kernel_file_util.h"

namespace velm::codec {
namespace {

// Up to one strip a core: a photo applied on a busy machine gets that many shares of the processor,
// so that it is written within moments (and within the grace of a program told to end).
constexpr int kMaxThreads = 8;
// Rows of about this many bytes make a strip: small enough that only a few strips' output waits at
// once, large enough that a strip's fresh dictionary costs next to nothing.
constexpr size_t kStripBytes = 2u << 20;

uint32_t Straight(uint32_t p) {
  const uint32_t a = p >> 24;
  if (a == 255 || a == 0) return a == 0 ? 0 : p;
  uint32_t out = a << 24;
  for (int s = 0; s < 24; s += 8) out |= std::min<uint32_t>(255, (((p >> s) & 0xFF) * 255 + a / 2) / a) << s;
  return out;
}

struct Source {
  const uint32_t* pixels;
  int width, height;
  bool premultiplied, alpha;
  // Row y as the PNG's bytes: R G B (A).
  void Bytes(int y, uint8_t* out) const {
    const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
    if (alpha) {
      for (int x = 0; x < width; ++x, out += 4) {
        const uint32_t p = premultiplied ? Straight(row[x]) : row[x];
        out[0] = static_cast<uint8_t>(p >> 16);
        out[1] = static_cast<uint8_t>(p >> 8);
        out[2] = static_cast<uint8_t>(p);
        out[3] = static_cast<uint8_t>(p >> 24);
      }
    } else {
      for (int x = 0; x < width; ++x, out += 3) {
        const uint32_t p = row[x];
        out[0] = static_cast<uint8_t>(p >> 16);
        out[1] = static_cast<uint8_t>(p >> 8);
        out[2] = static_cast<uint8_t>(p);
      }
    }
  }
  size_t RowBytes() const { return static_cast<size_t>(width) * (alpha ? 4 : 3); }
};

struct Strip {
  std::vector<uint8_t> out;  // raw deflate data (made without zeroing: deflate writes it)
  uLong adler = 1;
  uLong length = 0;  // filtered bytes deflated
  bool ok = false;
  bool done = false;
};

// Rows [y0, y1) filtered Up (the row above comes from the picture, so strips need none of each
// other) and deflated; `last` finishes the stream.
void DeflateStrip(const Source& src, int y0, int y1, bool last, Strip* strip) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
  const size_t n = src.RowBytes();
  std::vector<uint8_t> above(n, 0), row(n), line(n + 1);
  if (y0 > 0) src.Bytes(y0 - 1, above.data());
  const size_t bound = deflateBound(&z, static_cast<uLong>((n + 1) * static_cast<size_t>(y1 - y0))) + 64;
  std::unique_ptr<uint8_t[]> out(new uint8_t[bound]);
  z.next_out = out.get();
  z.avail_out = static_cast<uInt>(bound);
  bool ok = true;
  for (int y = y0; y < y1 && ok; ++y) {
    src.Bytes(y, row.data());
    line[0] = 2;  // Up
    for (size_t i = 0; i < n; ++i) line[i + 1] = static_cast<uint8_t>(row[i] - above[i]);
    std::swap(row, above);
    strip->adler = adler32(strip->adler, line.data(), static_cast<uInt>(line.size()));
    strip->length += static_cast<uLong>(line.size());
    z.next_in = line.data();
    z.avail_in = static_cast<uInt>(line.size());
    const int flush = y + 1 < y1 ? Z_NO_FLUSH : (last ? Z_FINISH : Z_SYNC_FLUSH);
    const int rc = deflate(&z, flush);
    ok = z.avail_in == 0 && (rc == Z_OK || rc == Z_BUF_ERROR || rc == Z_STREAM_END) &&
         (flush != Z_FINISH || rc == Z_STREAM_END);
  }
  strip->out.assign(out.get(), out.get() + (bound - z.avail_out));
  deflateEnd(&z);
  strip->ok = ok;
}

void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Where the PNG's bytes go.
using Sink = std::function<bool(const uint8_t* data, size_t size)>;

bool Chunk(const Sink& sink, const char type[4], const uint8_t* data, size_t size) {
  uint8_t head[8];
  Put32(head, static_cast<uint32_t>(size));
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32(0, head + 4, 4);
  if (size) crc = crc32(crc, data, static_cast<uInt>(size));
  uint8_t tail[4];
  Put32(tail, static_cast<uint32_t>(crc));
  return sink(head, 8) && (size == 0 || sink(data, size)) && sink(tail, 4);
}

bool Encode(const Source& src, const Sink& sink, const std::atomic<bool>* stop) {
  if (!src.pixels || src.width <= 0 || src.height <= 0 || static_cast<int64_t>(src.width) * src.height > kMaxPixels)
    return false;
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  uint8_t ihdr[13];
  Put32(ihdr, static_cast<uint32_t>(src.width));
  Put32(ihdr + 4, static_cast<uint32_t>(src.height));
  ihdr[8] = 8;
  ihdr[9] = src.alpha ? 6 : 2;
  ihdr[10] = ihdr[11] = ihdr[12] = 0;
  if (!sink(kSignature, 8) || !Chunk(sink, "IHDR", ihdr, sizeof ihdr)) return false;

  const int rows_per_strip =
      static_cast<int>(std::clamp<size_t>(kStripBytes / std::max<size_t>(1, src.RowBytes()), 16, 4096));
  const int strips = (src.height + rows_per_strip - 1) / rows_per_strip;
  std::vector<Strip> parts(static_cast<size_t>(strips));
  std::mutex mu;
  std::condition_variable cv;
  int next = 0;
  bool quit = false;
  auto work = [&] {
    for (;;) {
      int i;
      {
        std::lock_guard<std::mutex> lock(mu);
        if (quit || next >= strips) return;
        i = next++;
      }
      Strip& s = parts[static_cast<size_t>(i)];
      if (!(stop && stop->load())) {
        DeflateStrip(src, i * rows_per_strip, std::min(src.height, (i + 1) * rows_per_strip), i + 1 == strips, &s);
      }
      {
        std::lock_guard<std::mutex> lock(mu);
        s.done = true;
      }
      cv.notify_all();
    }
  };
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const int helpers = std::min({kMaxThreads, static_cast<int>(cores), strips}) - 1;
  std::vector<std::thread> threads;
  for (int t = 0; t < helpers; ++t) threads.emplace_back(work);
  // This thread deflates too when no helper runs; otherwise it writes the strips out in order as
  // they are done, each freed once written.
  if (helpers <= 0) work();
  bool ok = true;
  uLong adler = 1;
  std::vector<uint8_t> idat;
  idat.push_back(0x78);  // deflate, 32 KiB window
  idat.push_back(0x01);  // fastest level, no dictionary
  for (int i = 0; i < strips && ok; ++i) {
    Strip& s = parts[static_cast<size_t>(i)];
    {
      std::unique_lock<std::mutex> lock(mu);
      cv.wait(lock, [&] { return s.done; });
    }
    ok = s.ok && !(stop && stop->load());
    if (!ok) break;
    adler = adler32_combine(adler, s.adler, static_cast<z_off_t>(s.length));
    if (idat.empty()) {
      ok = Chunk(sink, "IDAT", s.out.data(), s.out.size());
    } else {
      idat.insert(idat.end(), s.out.begin(), s.out.end());
      ok = Chunk(sink, "IDAT", idat.data(), idat.size());
      idat = std::vector<uint8_t>();
    }
    s.out = std::vector<uint8_t>();
  }
  {
    std::lock_guard<std::mutex> lock(mu);
    quit = true;
  }
  for (std::thread& t : threads) t.join();
  if (!ok) return false;
  uint8_t trailer[4];
  Put32(trailer, static_cast<uint32_t>(adler));
  return Chunk(sink, "IDAT", trailer, 4) && Chunk(sink, "IEND", nullptr, 0);
}

bool AllOpaque(const uint32_t* p, size_t n) {
  uint32_t all = 0xFF000000u;
  for (size_t i = 0; i < n; ++i) all &= p[i];
  return (all >> 24) == 0xFF;
}

Source SourceOf(int width, int height, const uint32_t* pixels, bool premultiplied) {
  const bool sized = pixels && width > 0 && height > 0;
  return Source{pixels, width, height, premultiplied,
                sized && !AllOpaque(pixels, static_cast<size_t>(width) * static_cast<size_t>(height))};
}

bool EncodeToMemory(const Source& src, std::vector<uint8_t>* out, const std::atomic<bool>* stop) {
  if (!out) return false;
  out->clear();
  const bool ok = Encode(src, [out](const uint8_t* d, size_t n) {
    out->insert(out->end(), d, d + n);
    return true;
  }, stop);
  if (!ok) out->clear();
  return ok;
}

}  // namespace

bool EncodePng(int width, int height, const uint32_t* argb, std::vector<uint8_t>* out) {
  return EncodeToMemory(SourceOf(width, height, argb, false), out, nullptr);
}

bool EncodePngPremultiplied(int width, int height, const uint32_t* pixels, std::vector<uint8_t>* out,
                            const std::atomic<bool>* stop) {
  return EncodeToMemory(SourceOf(width, height, pixels, true), out, stop);
}

bool WritePngFile(const std::string& path, int width, int height, const uint32_t* pixels, bool premultiplied,
                  const std::atomic<bool>* stop, const PngFileNaming* naming) {
  const Source src = SourceOf(width, height, pixels, premultiplied);
  if (!src.pixels || width <= 0 || height <= 0) return false;
  // Written under a temporary name and renamed whole: the path never names half a picture, also
  // when the process ends during the write.
  ReplacementWrite file;
  if (!file.Begin(path)) return false;
  if (naming && naming->begun && !naming->begun(file.temporary())) return false;
  if (!Encode(src, [&file](const uint8_t* d, size_t n) { return file.Write(d, n); }, stop)) return false;
  if (stop && stop->load()) return false;
  return file.Commit(naming ? naming->name : nullptr);
}

}  // namespace velm::codec
