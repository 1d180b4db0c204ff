#include "book_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <utility>

#include "base/file_name_conversions.h"
#include "base/utf_string_conversions.h"
#include "book_digests.h"
#include "md5.h"
#include "text_convert.h"
#include "win/kernel.h"

// ---- NarrowDecoder -----------------------------------------------------------------------------

NarrowDecoder::NarrowDecoder(int codepage) : out_(new char16_t[kOut]) {
  utf8_page_ = IsUtf8CodePage(codepage);
  if (utf8_page_ || codepage < 0) return;  // UTF-8
  auto page = std::make_unique<velm::CodePageDecoder>(UINT(codepage));
  if (!page->valid()) return;  // UTF-8
  page_ = std::move(page);
  kind_ = Kind::kCodePage;
}

NarrowDecoder::~NarrowDecoder() = default;

void NarrowDecoder::Flush(UnitSink& sink) {
  if (out_n_ == 0) return;
  sink.Units(out_.get(), out_n_);
  out_n_ = 0;
}

bool NarrowDecoder::Decode(const unsigned char* b, size_t n, bool last, UnitSink& sink) {
  bool ok = true;
  switch (kind_) {
    case Kind::kUtf8: DecodeUtf8(b, n, last, sink); break;
    case Kind::kCodePage: ok = DecodePage(b, n, last, sink); break;
  }
  fed_ += n;
  Flush(sink);
  return ok;
}

void NarrowDecoder::DecodeUtf8(const unsigned char* b, size_t n, bool last, UnitSink& sink) {
  size_t i = 0;
  // A form cut off by the end of the previous piece: finish it with the first bytes of this one.
  if (carry_n_ > 0) {
    unsigned char joined[8];
    std::memcpy(joined, carry_, carry_n_);
    size_t take = std::min(n, sizeof joined - carry_n_);
    if (take) std::memcpy(joined + carry_n_, b, take);
    base::Utf8Form f = base::ReadUtf8Form(joined, carry_n_ + take, last);
    if (f.bytes == 0) {  // still cut off (a tiny piece)
      if (take) std::memcpy(carry_ + carry_n_, b, take);
      carry_n_ += take;
      return;
    }
    if (f.invalid && first_invalid_ == size_t(-1)) first_invalid_ = fed_ - carry_n_;
    for (int k = 0; k < f.units; ++k) Put(f.u[k], sink);
    i = f.bytes - carry_n_;
    carry_n_ = 0;
  }
  while (i < n) {
    // Plain ASCII runs go straight through.
    if (b[i] < 0x80) {
      size_t room = kOut - out_n_;
      if (room == 0) {
        Flush(sink);
        room = kOut;
      }
      size_t stop = std::min(n, i + room);
      char16_t* o = out_.get() + out_n_;
      size_t j = i;
      while (j < stop && b[j] < 0x80) *o++ = b[j++];
      out_n_ += j - i;
      i = j;
      continue;
    }
    base::Utf8Form f = base::ReadUtf8Form(b + i, n - i, last);
    if (f.bytes == 0) {
      carry_n_ = n - i;
      std::memcpy(carry_, b + i, carry_n_);
      return;
    }
    if (f.invalid && first_invalid_ == size_t(-1)) first_invalid_ = fed_ + i;
    for (int k = 0; k < f.units; ++k) Put(f.u[k], sink);
    i += f.bytes;
  }
}

bool NarrowDecoder::DecodePage(const unsigned char* b, size_t n, bool last, UnitSink& sink) {
  static const char kNone = 0;
  const char* src = b ? reinterpret_cast<const char*>(b) : &kNone;
  const char* const end = src + (b ? n : 0);
  for (;;) {
    char16_t* dst = out_.get() + out_n_;
    const velm::CodePageDecoder::Status status = page_->Decode(&src, end, &dst, out_.get() + kOut, last);
    out_n_ = size_t(dst - out_.get());
    if (status == velm::CodePageDecoder::kDone) return true;
    if (status == velm::CodePageDecoder::kFailed) return false;
    Flush(sink);
  }
}

// ---- BookDecoder -------------------------------------------------------------------------------

BookDecoder::BookDecoder(const unsigned char* b, size_t n, int detected_cp) {
  if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    mode_ = Mode::kUtf16Le;
    skip_ = 2;
  } else if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    skip_ = 3;
    narrow_ = std::make_unique<NarrowDecoder>(65001);
  } else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
    mode_ = Mode::kUtf16Be;
    skip_ = 2;
  } else if (detected_cp == 1200) {
    mode_ = Mode::kUtf16Le;  // no mark to skip: the text starts at its first byte
  } else if (detected_cp == 1201) {
    mode_ = Mode::kUtf16Be;
  } else {
    // Narrow text that begins with a zero byte is read again from its third byte.
    skip_ = n > 0 && b[0] == 0 ? 2 : 0;
    narrow_ = std::make_unique<NarrowDecoder>(detected_cp);
  }
  if (mode_ != Mode::kNarrow) wide_.resize(32768);
}

size_t BookDecoder::first_invalid_utf8() const {
  if (mode_ != Mode::kNarrow || !narrow_->utf8() || narrow_->first_invalid() == size_t(-1)) return size_t(-1);
  return skip_ + narrow_->first_invalid();
}

void BookDecoder::Feed(const unsigned char* b, size_t n, UnitSink& sink) {
  const size_t at = offset_;
  offset_ += n;
  if (ended_) return;
  if (at + n <= skip_) return;
  if (at < skip_) {
    b += skip_ - at;
    n -= skip_ - at;
  }
  if (mode_ == Mode::kNarrow) {
    const void* zero = std::memchr(b, 0, n);
    size_t text = zero ? size_t(static_cast<const unsigned char*>(zero) - b) : n;
    if (zero) ended_ = true;
    if (!narrow_->Decode(b, text, ended_, sink)) ended_ = true;
    return;
  }
  const bool be = mode_ == Mode::kUtf16Be;
  size_t i = 0, k = 0;
  auto put = [&](unsigned first, unsigned second) {
    char16_t u = be ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
    if (u == 0) {
      ended_ = true;
      return false;
    }
    wide_[k++] = u;
    if (k == wide_.size()) {
      sink.Units(wide_.data(), k);
      k = 0;
    }
    return true;
  };
  if (has_odd_ && n > 0) {
    has_odd_ = false;
    if (!put(odd_, b[0])) return;
    i = 1;
  }
  for (; i + 1 < n; i += 2)
    if (!put(b[i], b[i + 1])) break;
  if (k) sink.Units(wide_.data(), k);
  if (!ended_ && i < n) {
    odd_ = b[i];  // half a unit: the rest comes with the next piece (or never: an odd last byte)
    has_odd_ = true;
  }
}

void BookDecoder::Finish(UnitSink& sink) {
  if (!ended_ && mode_ == Mode::kNarrow) narrow_->Decode(nullptr, 0, true, sink);
  ended_ = true;
}

// ---- BookFile ---------------------------------------------------------------------------------

BookFile::~BookFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool BookFile::Open(const std::u16string& path) {
  std::string bytes;
  if (path.empty() || !PathBytes(path, &bytes)) return false;
  // A book deep in folders may have a full name past the kernel's bound for one name.
  int fd = base::OpenFileName(bytes, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  size_ = uint64_t(st.st_size);
  return true;
}

size_t BookFile::Read(unsigned char* buffer, size_t size) {
  size_t got = 0;
  while (fd_ >= 0 && got < size) {
    ssize_t n = ::read(fd_, buffer + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  return got;
}

size_t BookFile::ReadAt(uint64_t offset, unsigned char* buffer, size_t size) {
  size_t got = 0;
  while (fd_ >= 0 && got < size) {
    ssize_t n = ::pread(fd_, buffer + got, size - got, off_t(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  return got;
}

bool BookFile::Rewind() { return fd_ >= 0 && ::lseek(fd_, 0, SEEK_SET) == 0; }

// ---- Md5Beside ---------------------------------------------------------------------------------

Md5Beside::Md5Beside(size_t piece_size, int pieces, bool digest)
    : piece_size_(piece_size), memory_(piece_size * size_t(pieces)), pieces_(size_t(pieces)) {
  for (size_t i = 0; i < pieces_.size(); ++i) pieces_[i].bytes = static_cast<unsigned char*>(memory_.data()) + i * piece_size;
  if (digest) thread_ = std::thread([this] { Run(); });
}

Md5Beside::~Md5Beside() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    closing_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

Md5Beside::Piece* Md5Beside::Take() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    for (Piece& p : pieces_)
      if (p.users == 0) {
        p.users = 1;
        p.size = 0;
        return &p;
      }
    cv_.wait(lock);
  }
}

void Md5Beside::Hash(Piece* piece) {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    ++piece->users;
    queue_.push_back(piece);
  }
  cv_.notify_all();
}

void Md5Beside::Done(Piece* piece) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    --piece->users;
  }
  cv_.notify_all();
}

void Md5Beside::Run() {
  md5_space::md5_tools md5;
  for (;;) {
    Piece* piece;
    {
      std::unique_lock<std::mutex> lock(mu_);
      cv_.wait(lock, [this] { return !queue_.empty() || closing_; });
      if (queue_.empty()) break;
      piece = queue_.front();
      queue_.pop_front();
    }
    md5.Update(piece->bytes, piece->size);
    Done(piece);
  }
  std::string hex = md5.HexDigest();
  std::lock_guard<std::mutex> lock(mu_);
  hex_ = std::move(hex);
}

std::string Md5Beside::HexDigest() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    closing_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
  return hex_;
}

// ---- ReadBook ------------------------------------------------------------------------------------

namespace {

// The code page detector looks at this much of a book.
constexpr size_t kDetectSample = 65536;
constexpr size_t kPiece = size_t(512) << 10;  // four in flight (one huge page): the reader, the digest, two waiting

class BuilderSink final : public UnitSink {
 public:
  explicit BuilderSink(PageBuilder& builder) : builder_(builder) {}
  void Units(const char16_t* units, size_t count) override { builder_.Feed(units, count); }

 private:
  PageBuilder& builder_;
};

// Decoded units cut into lines and pages on a thread of their own, in the order they came, while
// the reader reads and decodes the next ones: the book then opens at the pace of the slowest of
// reading and decoding, paginating and the digest, rather than of their sum. The units pass
// through a few buffers; the decoder waits only when all of them are in use. The thread stays for
// the next book (one book at a time).
class PagingWorker {
 public:
  // An idle worker (a new one only when every other is busy); handed back with Put.
  static PagingWorker* Take() {
    std::lock_guard<std::mutex> lock(PoolMu());
    std::vector<PagingWorker*>& idle = Idle();
    // A forked child has none of its parent's threads: it starts workers of its own.
    for (auto it = idle.rbegin(); it != idle.rend(); ++it) {
      if ((*it)->pid_ != ::getpid()) continue;
      PagingWorker* w = *it;
      idle.erase(std::next(it).base());
      return w;
    }
    return new PagingWorker();  // lives as long as the process, like its thread
  }
  static void Put(PagingWorker* w) {
    std::lock_guard<std::mutex> lock(PoolMu());
    Idle().push_back(w);
  }

  // A book's units go to `builder`; `first_units` runs on the worker once the first of them are
  // paginated.
  void Begin(PageBuilder& builder, std::function<void()> first_units) {
    std::lock_guard<std::mutex> lock(mu_);
    builder_ = &builder;
    first_units_ = std::move(first_units);
    first_ = true;
    error_ = nullptr;
  }

  void Units(const char16_t* units, size_t count) {
    while (count > 0) {
      const size_t take = std::min(count, kUnits - current_->count);
      std::memcpy(current_->units.get() + current_->count, units, take * sizeof(char16_t));
      current_->count += take;
      units += take;
      count -= take;
      if (current_->count == kUnits) HandOver();
    }
  }

  // Waits until every unit handed over is paginated; the builder is then the caller's again.
  // What the paginator threw (out of memory) is given back.
  std::exception_ptr End() {
    if (current_->count > 0) HandOver();
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return full_.empty() && !busy_; });
    builder_ = nullptr;
    first_units_ = nullptr;
    return std::exchange(error_, nullptr);
  }

 private:
  static constexpr size_t kUnits = 32768;
  struct Buffer {
    std::unique_ptr<char16_t[]> units;
    size_t count = 0;
  };
  static std::mutex& PoolMu() {
    static std::mutex* mu = new std::mutex();
    return *mu;
  }
  static std::vector<PagingWorker*>& Idle() {
    static auto* idle = new std::vector<PagingWorker*>();
    return *idle;
  }

  PagingWorker() {
    for (Buffer& b : buffers_) {
      b.units.reset(new char16_t[kUnits]);
      free_.push_back(&b);
    }
    current_ = free_.back();
    free_.pop_back();
    std::thread([this] { Run(); }).detach();
  }

  void HandOver() {
    std::unique_lock<std::mutex> lock(mu_);
    full_.push_back(current_);
    cv_.notify_all();
    cv_.wait(lock, [this] { return !free_.empty(); });
    current_ = free_.back();
    free_.pop_back();
  }

  void Run() {
    for (;;) {
      Buffer* b;
      {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [this] { return !full_.empty(); });
        b = full_.front();
        full_.pop_front();
        busy_ = true;
      }
      // After a failure the rest is taken and dropped, so the decoder never waits for a buffer.
      if (!error_) {
        try {
          builder_->Feed(b->units.get(), b->count);
          // Only now, once the book has text: the book before it lets go of its pages, so the two
          // are not held at once (the memory they give back is what the system hands out next).
          if (first_ && first_units_) first_units_();
          first_ = false;
        } catch (...) {
          error_ = std::current_exception();
        }
      }
      b->count = 0;
      {
        std::lock_guard<std::mutex> lock(mu_);
        free_.push_back(b);
        busy_ = false;
      }
      cv_.notify_all();
    }
  }

  const pid_t pid_ = ::getpid();
  Buffer buffers_[4];
  Buffer* current_ = nullptr;  // the decoder's side
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Buffer*> full_;
  std::vector<Buffer*> free_;
  bool busy_ = false;  // the worker is paginating a buffer
  // Set by Begin before any buffer is handed over and read back after End: the worker's own
  // between those.
  PageBuilder* builder_ = nullptr;
  std::function<void()> first_units_;
  bool first_ = true;
  std::exception_ptr error_;
};

// One book's units through a worker taken from the pool for the time of the book.
class PagingThread final : public UnitSink {
 public:
  PagingThread(PageBuilder& builder, std::function<void()> first_units) : worker_(PagingWorker::Take()) {
    worker_->Begin(builder, std::move(first_units));
  }
  ~PagingThread() {
    destroying_ = true;
    Finish();
  }
  PagingThread(const PagingThread&) = delete;
  PagingThread& operator=(const PagingThread&) = delete;

  void Units(const char16_t* units, size_t count) override { worker_->Units(units, count); }

  // Paginates what is left; the builder is then the caller's again. What the paginator threw is
  // thrown here, on the caller's thread. (From the destructor nothing is thrown.)
  void Finish() {
    if (!worker_) return;
    std::exception_ptr error = worker_->End();
    PagingWorker::Put(std::exchange(worker_, nullptr));
    if (error && !destroying_) std::rethrow_exception(error);
  }

 private:
  PagingWorker* worker_;
  bool destroying_ = false;
};

// Code pages a second look may switch a book to: those read through a converter of their own.
bool IsLegacyPage(int cp) {
  return cp > 0 && cp != 1200 && cp != 1201 && !IsUtf8CodePage(cp) && IsValidCodePage(UINT(cp));
}

// True when bytes are mostly UTF-8 all the same: a few stray bytes in a UTF-8 book do not make
// it another code page. Legacy double-byte text forms valid UTF-8 sequences only by chance.
bool MostlyUtf8(const unsigned char* b, size_t n) {
  size_t valid = 0, invalid = 0;
  for (size_t i = 0; i < n;) {
    if (b[i] < 0x80) {
      ++i;
      continue;
    }
    base::Utf8Form f = base::ReadUtf8Form(b + i, n - i, true);
    if (f.invalid && i + f.bytes < n) ++invalid;  // a form cut by the window's end does not count
    if (!f.invalid) ++valid;
    i += f.bytes;
  }
  return invalid * 4 < valid;
}

}  // namespace

bool ReadBook(const std::u16string& path, TextDocumentParser& parser, OpenedBook* out) {
  BookFile file;
  if (!file.Open(path)) return false;
  // A book opened before and unchanged since keeps the digest worked out then.
  book_digests::Reading kept(file.fd());
  Md5Beside md5(kPiece, 4, kept.known().empty());

  Md5Beside::Piece* piece = md5.Take();
  piece->size = file.Read(piece->bytes, kPiece);
  std::u16string info;
  const int cp = DetectCodePage(reinterpret_cast<const char*>(piece->bytes), std::min(piece->size, kDetectSample),
                                0, &info);
  BookDecoder decoder(piece->bytes, piece->size, cp);
  std::unique_ptr<PageBuilder> builder = parser.Begin(&out->chapters, size_t(file.size()));
  // Once the book has text, the one before it gives up its pages.
  PagingThread sink(*builder, [&parser] { parser.ReleaseCurrent(); });
  // Mark-less text read as UTF-8 from a sample that held no other bytes: when invalid forms turn
  // up past the sample, the rest of the book is looked at once more (from the first of them).
  const bool may_look_again = decoder.reads_utf8_without_mark();
  bool looked_again = false;
  int other_cp = 0;
  int64_t size = 0;
  while (piece->size > 0) {
    size += int64_t(piece->size);
    md5.Hash(piece);
    if (other_cp == 0) decoder.Feed(piece->bytes, piece->size, sink);
    md5.Done(piece);
    if (may_look_again && !looked_again && other_cp == 0) {
      const size_t bad = decoder.first_invalid_utf8();
      if (bad != size_t(-1) && bad >= kDetectSample) {
        looked_again = true;
        std::vector<unsigned char> rest(kDetectSample);
        rest.resize(file.ReadAt(bad, rest.data(), rest.size()));
        std::u16string other_info;
        int again = MostlyUtf8(rest.data(), rest.size())
                        ? 65001
                        : DetectCodePage(reinterpret_cast<const char*>(rest.data()), rest.size(), 0, &other_info);
        if (IsLegacyPage(again)) {
          other_cp = again;
          info = other_info;
        }
      }
    }
    piece = md5.Take();
    piece->size = file.Read(piece->bytes, kPiece);
  }
  md5.Done(piece);
  out->size = size;
  std::string digest = kept.known();
  if (digest.empty()) {
    digest = md5.HexDigest();
    kept.Keep(digest, uint64_t(size) == file.size());
  }
  out->key = Utf8ToUtf16(digest);
  out->info = info;
  if (other_cp == 0) decoder.Finish(sink);
  sink.Finish();
  if (other_cp != 0) {
    // The book is read again from its start in the code page found on the second look.
    builder.reset();
    out->chapters.clear();
    builder = parser.Begin(&out->chapters, size_t(file.size()));
    BuilderSink second_sink(*builder);
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[kPiece]);
    if (file.Rewind()) {
      size_t n = file.Read(buffer.get(), kPiece);
      BookDecoder second(buffer.get(), n, other_cp);
      while (n > 0) {
        second.Feed(buffer.get(), n, second_sink);
        n = file.Read(buffer.get(), kPiece);
      }
      second.Finish(second_sink);
    }
  }
  if (parser.Commit(*builder)) out->pages = parser.AcquirePages();
  return true;
}
