// The rows of a plain PNG (8-bit RGB or RGBA, not interlaced, no gamma to apply) read in two stages
// at once: a helper thread reads the file's chunks and inflates their data into blocks of filtered
// rows, while the calling thread unfilters each row, makes it 0xAARRGGBB words and hands it on. The
// inflate alone is the floor of a large PNG (it cannot be split), so everything else is taken off
// its thread. Any other PNG is left to libpng (kNotTaken).
#include "win/codec_png_rows.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace velm::codec {
namespace {

uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

bool ReadExactly(FILE* f, uint8_t* out, size_t n) { return std::fread(out, 1, n, f) == n; }

// A chunk's data skipped (its CRC read past too); false when the file ends first.
bool Skip(FILE* f, uint32_t length) {
  uint8_t buf[4096];
  uint64_t left = static_cast<uint64_t>(length) + 4;
  while (left > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, sizeof buf));
    if (!ReadExactly(f, buf, n)) return false;
    left -= n;
  }
  return true;
}

// The file's gamma (in 100000ths) next to the screen's (sRGB) far enough from 1 that libpng would
// change the pixels (its threshold is 5%).
bool GammaSignificant(uint32_t file_gamma) {
  const double product = file_gamma / 100000.0 * 2.2;
  return product < 0.95 || product > 1.05;
}

// Rows between two of the threads: blocks handed over in order, each a whole number of rows (one
// cut short holds broken data), with a bounded number waiting.
class Pipe {
 public:
  explicit Pipe(size_t block_bytes) : block_bytes_(block_bytes) {}
  // An empty block to fill (a spare one given back when there is one), or false once the work has
  // been given up.
  bool TakeEmpty(std::vector<uint8_t>* block) {
    std::lock_guard<std::mutex> lock(mu_);
    if (abort_) return false;
    if (!spare_.empty()) {
      *block = std::move(spare_.back());
      spare_.pop_back();
    } else {
      block->clear();
    }
    block->resize(block_bytes_);
    return true;
  }
  // Waits while enough blocks wait already; false once the work has been given up.
  bool PutFull(std::vector<uint8_t> block, size_t bytes) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return abort_ || full_.size() < kWaiting; });
    if (abort_) return false;
    block.resize(bytes);
    full_.push_back(std::move(block));
    cv_.notify_all();
    return true;
  }
  // The rows have ended (`ok`: all of them, whole).
  void Finish(bool ok) {
    std::lock_guard<std::mutex> lock(mu_);
    finished_ = true;
    ok_ = ok;
    cv_.notify_all();
  }
  // The next block, or false once none is left (`*ok` then tells whether the rows were whole).
  bool TakeFull(std::vector<uint8_t>* block, bool* ok) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return abort_ || !full_.empty() || finished_; });
    if (abort_ || full_.empty()) {
      *ok = !abort_ && ok_;
      return false;
    }
    *block = std::move(full_.front());
    full_.pop_front();
    cv_.notify_all();
    return true;
  }
  void GiveBack(std::vector<uint8_t> block) {
    std::lock_guard<std::mutex> lock(mu_);
    if (spare_.size() < 2 * kWaiting) spare_.push_back(std::move(block));
  }
  void Abort() {
    std::lock_guard<std::mutex> lock(mu_);
    abort_ = true;
    cv_.notify_all();
  }

 private:
  static constexpr size_t kWaiting = 4;
  const size_t block_bytes_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::vector<uint8_t>> full_;
  std::vector<std::vector<uint8_t>> spare_;
  bool finished_ = false, ok_ = false, abort_ = false;
};

// The producer: the IDAT chunks from the first one's data on, inflated into blocks of filtered rows.
// `first` is the first IDAT's length (its header read). CRCs are checked as libpng checks a
// critical chunk's: a mismatch fails the picture. They cover the compressed data, so the stream is
// inflated raw, past its two-byte header, without the Adler-32 sum of what it gives (a tenth of
// this thread's time, the one the whole read waits for).
void Inflate(FILE* f, uint32_t first, uint64_t total_bytes, Pipe* pipe) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) {
    pipe->Finish(false);
    return;
  }
  std::vector<uint8_t> in(256 * 1024);
  uint32_t left = first;  // of the current chunk's data
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4);
  bool more_chunks = true, ok = true, ended = false;
  uint64_t made = 0;
  uint8_t header[2];
  int header_bytes = 0;
  std::vector<uint8_t> block;
  while (ok && !ended && made < total_bytes) {
    if (!pipe->TakeEmpty(&block)) break;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(block.size(), total_bytes - made));
    z.next_out = block.data();
    z.avail_out = static_cast<uInt>(want);
    while (ok && z.avail_out > 0) {
      if (z.avail_in == 0) {
        // The next piece of data: from this chunk, or the next IDAT's after this one's CRC.
        while (ok && left == 0 && more_chunks) {
          uint8_t tail[4], head[8];
          ok = ReadExactly(f, tail, 4) && Be32(tail) == static_cast<uint32_t>(crc) && ReadExactly(f, head, 8);
          if (!ok) break;
          if (std::memcmp(head + 4, "IDAT", 4) != 0) {
            more_chunks = false;  // the data has ended: what is missing is missing
            break;
          }
          left = Be32(head);
          ok = left <= 0x7FFFFFFFu;
          crc = crc32(0, head + 4, 4);
        }
        if (!ok || left == 0) {
          ok = false;
          break;
        }
        const size_t n = std::min<size_t>(in.size(), left);
        ok = ReadExactly(f, in.data(), n);
        if (!ok) break;
        crc = crc32(crc, in.data(), static_cast<uInt>(n));
        left -= static_cast<uint32_t>(n);
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(n);
        // The zlib header: deflate, a window of at most 32 KiB, its check, no preset dictionary.
        while (header_bytes < 2 && z.avail_in > 0) {
          header[header_bytes++] = *z.next_in++;
          --z.avail_in;
          if (header_bytes == 2)
            ok = (header[0] & 0x0F) == 8 && (header[0] >> 4) <= 7 && ((header[0] << 8) | header[1]) % 31 == 0 &&
                 (header[1] & 0x20) == 0;
        }
        if (!ok) break;
        if (z.avail_in == 0) continue;
      }
      const int rc = inflate(&z, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        ended = true;
        break;
      }
      ok = rc == Z_OK || (rc == Z_BUF_ERROR && z.avail_in == 0);
    }
    const size_t got = want - z.avail_out;
    made += got;
    if (got > 0 && !pipe->PutFull(std::move(block), got)) break;
  }
  inflateEnd(&z);
  // The chunk the data ended in is checked to its end too.
  while (ok && ended && made == total_bytes && left > 0) {
    const size_t n = std::min<size_t>(in.size(), left);
    ok = ReadExactly(f, in.data(), n);
    if (ok) crc = crc32(crc, in.data(), static_cast<uInt>(n));
    left -= static_cast<uint32_t>(n);
  }
  if (ok && ended && made == total_bytes) {
    uint8_t tail[4];
    ok = ReadExactly(f, tail, 4) && Be32(tail) == static_cast<uint32_t>(crc);
  }
  pipe->Finish(ok && made == total_bytes);
}

uint8_t Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : (pb <= pc ? b : c));
}

// One row unfiltered in place over the one above (unfiltered already; zeros above the first). The
// pixel to the left is kept in registers: read back from the row just written, each byte waited
// for the store before it.
template <int kBpp>
bool Unfilter(uint8_t filter, uint8_t* row, const uint8_t* above, size_t n) {
  switch (filter) {
    case 0:
      return true;
    case 1: {
      uint8_t left[kBpp] = {};
      for (size_t i = 0; i < n; i += kBpp)
        for (int k = 0; k < kBpp; ++k) row[i + k] = left[k] = static_cast<uint8_t>(row[i + k] + left[k]);
      return true;
    }
    case 2:
      for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + above[i]);
      return true;
    case 3: {
      int left[kBpp] = {};
      for (size_t i = 0; i < n; i += kBpp)
        for (int k = 0; k < kBpp; ++k) {
          left[k] = static_cast<uint8_t>(row[i + k] + ((left[k] + above[i + k]) >> 1));
          row[i + k] = static_cast<uint8_t>(left[k]);
        }
      return true;
    }
    case 4: {
      int left[kBpp] = {}, corner[kBpp] = {};
      for (size_t i = 0; i < n; i += kBpp)
        for (int k = 0; k < kBpp; ++k) {
          const int b = above[i + k];
          left[k] = static_cast<uint8_t>(row[i + k] + Paeth(left[k], b, corner[k]));
          corner[k] = b;
          row[i + k] = static_cast<uint8_t>(left[k]);
        }
      return true;
    }
    default:
      return false;  // a broken file
  }
}

// The middle stage: each block's rows unfiltered where they lie, handed on.
template <int kBpp>
void UnfilterRows(Pipe* in, Pipe* out, int width, int height) {
  const size_t n = static_cast<size_t>(width) * kBpp, stride = n + 1;
  std::vector<uint8_t> above(n, 0), block;
  int y = 0;
  bool whole = false, ok = true;
  while (ok && in->TakeFull(&block, &whole)) {
    const uint8_t* prev = above.data();
    size_t at = 0;
    for (; at + stride <= block.size() && y < height; at += stride, ++y) {
      uint8_t* row = block.data() + at + 1;
      ok = Unfilter<kBpp>(block[at], row, prev, n);
      if (!ok) break;
      prev = row;
    }
    // The last row of the block is the next block's row above.
    if (prev != above.data()) std::memcpy(above.data(), prev, n);
    const size_t size = block.size();
    if (!out->PutFull(std::move(block), size)) return;
  }
  out->Finish(ok && whole && y == height);
}

template <int kBpp>
void ToWords(const uint8_t* row, uint32_t* out, int width) {
  for (int x = 0; x < width; ++x, row += kBpp) {
    const uint32_t a = kBpp == 4 ? row[3] : 0xFFu;
    out[x] = a << 24 | static_cast<uint32_t>(row[0]) << 16 | static_cast<uint32_t>(row[1]) << 8 | row[2];
  }
}

// The last stage, on the calling thread: the unfiltered rows as words, handed over.
template <int kBpp>
bool HandOver(Pipe* in, Pipe* spare, int width, int height, const RowSink& rows, const std::atomic<bool>* stop) {
  const size_t stride = static_cast<size_t>(width) * kBpp + 1;
  std::vector<uint8_t> block;
  std::vector<uint32_t> words(static_cast<size_t>(width));
  int y = 0;
  bool whole = false;
  while (in->TakeFull(&block, &whole)) {
    for (size_t at = 0; at + stride <= block.size() && y < height; at += stride, ++y) {
      if (stop && stop->load(std::memory_order_relaxed)) return false;
      ToWords<kBpp>(block.data() + at + 1, words.data(), width);
      rows(y, words.data());
    }
    spare->GiveBack(std::move(block));
  }
  return whole && y == height;
}

}  // namespace

PngRowsResult ReadPlainPngRows(FILE* f, const RowSizeSink& size, const RowSink& rows, const std::atomic<bool>* stop) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  uint8_t sig[8], head[8];
  if (!ReadExactly(f, sig, 8) || std::memcmp(sig, kSignature, 8) != 0 || !ReadExactly(f, head, 8) ||
      Be32(head) != 13 || std::memcmp(head + 4, "IHDR", 4) != 0)
    return PngRowsResult::kNotTaken;
  uint8_t ihdr[17];
  if (!ReadExactly(f, ihdr + 4, 13) || !ReadExactly(f, ihdr, 4)) return PngRowsResult::kNotTaken;
  {
    uint8_t typed[17];
    std::memcpy(typed, "IHDR", 4);
    std::memcpy(typed + 4, ihdr + 4, 13);
    if (crc32(0, typed, 17) != Be32(ihdr)) return PngRowsResult::kNotTaken;
  }
  const uint32_t w = Be32(ihdr + 4), h = Be32(ihdr + 8);
  const uint8_t depth = ihdr[12], color = ihdr[13], compression = ihdr[14], filter = ihdr[15], interlace = ihdr[16];
  if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu || static_cast<int64_t>(w) * h > kMaxPixels || depth != 8 ||
      (color != 2 && color != 6) || compression != 0 || filter != 0 || interlace != 0)
    return PngRowsResult::kNotTaken;
  // The chunks before the data: those that change the pixels are libpng's to apply.
  uint32_t first = 0;
  while (true) {
    if (!ReadExactly(f, head, 8)) return PngRowsResult::kNotTaken;
    const uint32_t length = Be32(head);
    const char* type = reinterpret_cast<const char*>(head + 4);
    if (length > 0x7FFFFFFFu) return PngRowsResult::kNotTaken;
    if (std::memcmp(type, "IDAT", 4) == 0) {
      first = length;
      break;
    }
    if (std::memcmp(type, "tRNS", 4) == 0) return PngRowsResult::kNotTaken;
    if (std::memcmp(type, "gAMA", 4) == 0) {
      uint8_t g[8];
      if (length != 4 || !ReadExactly(f, g, 8)) return PngRowsResult::kNotTaken;
      const uint32_t gamma = Be32(g);
      if (gamma == 0 || GammaSignificant(gamma)) return PngRowsResult::kNotTaken;
      continue;
    }
    // A critical chunk before the data (a suggested palette, or IEND in a broken file): libpng's.
    if ((head[4] & 0x20) == 0) return PngRowsResult::kNotTaken;
    if (!Skip(f, length)) return PngRowsResult::kNotTaken;
  }
  const int width = static_cast<int>(w), height = static_cast<int>(h);
  const int bpp = color == 6 ? 4 : 3;
  const size_t stride = static_cast<size_t>(width) * bpp + 1;
  // Blocks of about 1 MiB of rows (one row at least).
  const size_t rows_a_block = std::max<size_t>(1, (1u << 20) / stride);
  // Inflated on one thread, unfiltered on another, handed over on this one: a large picture takes
  // about as long as its inflate alone.
  Pipe inflated(rows_a_block * stride), unfiltered(rows_a_block * stride);
  std::thread producer, middle;
  try {
    producer = std::thread(Inflate, f, first, static_cast<uint64_t>(stride) * h, &inflated);
    middle = std::thread(bpp == 4 ? UnfilterRows<4> : UnfilterRows<3>, &inflated, &unfiltered, width, height);
  } catch (...) {
    // No thread to be had: libpng reads it alone.
    inflated.Abort();
    unfiltered.Abort();
    if (producer.joinable()) producer.join();
    return PngRowsResult::kNotTaken;
  }
  const bool ok = size(width, height, Orientation::kNone) && (bpp == 4 ? HandOver<4>(&unfiltered, &inflated, width, height, rows, stop)
                                                   : HandOver<3>(&unfiltered, &inflated, width, height, rows, stop));
  inflated.Abort();
  unfiltered.Abort();
  producer.join();
  middle.join();
  return ok ? PngRowsResult::kDone : PngRowsResult::kFailed;
}

}  // namespace velm::codec
