// Reading a book in one pass: the file is read piece by piece, each piece hashed (the book key) on
// a thread beside the reader while the reader decodes it and cuts it into lines and pages. The
// whole file and the whole decoded text are never held; a file that shrinks while it is read gives
// fewer bytes, never a signal, and only regular files are opened, without waiting.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "big_block.h"
#include "pagination.h"

namespace velm {
class CodePageDecoder;
}

// Where decoded units go.
class UnitSink {
 public:
  virtual void Units(const char16_t* units, size_t count) = 0;

 protected:
  ~UnitSink() = default;
};

// The bytes of one code page to UTF-16, piece by piece: forms cut by the end of a piece are
// finished with the next one, so the pieces give exactly what the bytes at once would. Legacy code
// pages go through the platform's decoder (the conversion of MultiByteToWideChar); the UTF-8
// family, and pages the platform does not convert, decode as UTF-8 (the ANSI code page).
class NarrowDecoder {
 public:
  explicit NarrowDecoder(int codepage);
  ~NarrowDecoder();
  NarrowDecoder(const NarrowDecoder&) = delete;
  NarrowDecoder& operator=(const NarrowDecoder&) = delete;

  // False when the page has no converter here (the decoder then reads UTF-8).
  bool has_converter() const { return kind_ != Kind::kUtf8 || utf8_page_; }
  bool utf8() const { return kind_ == Kind::kUtf8; }
  // The next bytes; `last` ends the input (a cut-off form then becomes a replacement).
  // False when the converter failed (nothing more is decoded).
  bool Decode(const unsigned char* bytes, size_t count, bool last, UnitSink& sink);
  // UTF-8 only: offset, among the bytes decoded so far, of the first invalid sequence (or npos).
  size_t first_invalid() const { return first_invalid_; }

 private:
  enum class Kind { kUtf8, kCodePage };
  void Put(char16_t u, UnitSink& sink) {
    if (out_n_ == kOut) Flush(sink);
    out_[out_n_++] = u;
  }
  void Flush(UnitSink& sink);
  void DecodeUtf8(const unsigned char* b, size_t n, bool last, UnitSink& sink);
  bool DecodePage(const unsigned char* b, size_t n, bool last, UnitSink& sink);

  static constexpr size_t kOut = 32768;
  Kind kind_ = Kind::kUtf8;
  bool utf8_page_ = false;
  std::unique_ptr<velm::CodePageDecoder> page_;
  std::unique_ptr<char16_t[]> out_;
  size_t out_n_ = 0;
  unsigned char carry_[4] = {};
  size_t carry_n_ = 0;
  size_t fed_ = 0;  // bytes decoded before the current call
  size_t first_invalid_ = size_t(-1);
};

// The encoding rule of a book, applied to its bytes piece by piece from the start of the file:
// a byte-order mark first (UTF-16 LE, UTF-8, UTF-16 BE), then the detected code page (UTF-16
// without a mark read from the first byte, in either byte order; anything else through
// NarrowDecoder). The text ends at its first zero unit (a zero byte for code pages); narrow text
// that begins with a zero byte is read from the third byte.
class BookDecoder {
 public:
  // `head` is the start of the file (at least its first three bytes when it has them).
  BookDecoder(const unsigned char* head, size_t head_size, int detected_cp);
  // The next bytes of the file.
  void Feed(const unsigned char* bytes, size_t count, UnitSink& sink);
  void Finish(UnitSink& sink);
  // True while mark-less code-page text is decoded as UTF-8.
  bool reads_utf8_without_mark() const { return mode_ == Mode::kNarrow && narrow_->utf8(); }
  // File offset of the first invalid UTF-8 sequence met so far, or npos.
  size_t first_invalid_utf8() const;

 private:
  enum class Mode { kUtf16Le, kUtf16Be, kNarrow };
  Mode mode_ = Mode::kNarrow;
  size_t skip_ = 0;      // bytes at the start of the file that are no text
  size_t offset_ = 0;    // bytes of the file fed so far
  bool ended_ = false;   // the text ended at a zero
  unsigned char odd_ = 0;
  bool has_odd_ = false;
  std::unique_ptr<NarrowDecoder> narrow_;
  std::vector<char16_t> wide_;
};

// A book file: regular files only, opened without waiting (a named pipe never blocks the caller).
class BookFile {
 public:
  BookFile() = default;
  ~BookFile();
  BookFile(const BookFile&) = delete;
  BookFile& operator=(const BookFile&) = delete;
  bool Open(const std::u16string& path);
  // The size when it was opened (it may change while it is read).
  uint64_t size() const { return size_; }
  // Fills `buffer` as far as the file goes; 0 at its end (or when it cannot be read any more).
  size_t Read(unsigned char* buffer, size_t size);
  size_t ReadAt(uint64_t offset, unsigned char* buffer, size_t size);
  bool Rewind();
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

// MD5 of the pieces handed to it, computed on a thread of its own while the caller works on the
// same pieces. A piece is free again once both are done with it.
class Md5Beside {
 public:
  struct Piece {
    unsigned char* bytes = nullptr;  // piece_size bytes in memory_
    size_t size = 0;
    int users = 0;
  };
  // With `digest` false the pieces are only handed out: the caller knows the digest already.
  Md5Beside(size_t piece_size, int pieces, bool digest = true);
  ~Md5Beside();
  Md5Beside(const Md5Beside&) = delete;
  Md5Beside& operator=(const Md5Beside&) = delete;

  size_t piece_size() const { return piece_size_; }
  // A free piece; waits while every piece is in use.
  Piece* Take();
  // Queues the piece for the digest; the caller keeps using it until Done.
  void Hash(Piece* piece);
  void Done(Piece* piece);
  // The digest of every piece hashed, in order (lowercase hex); ends the thread.
  std::string HexDigest();

 private:
  void Run();

  size_t piece_size_;
  BigBlock memory_;
  std::vector<Piece> pieces_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Piece*> queue_;
  bool closing_ = false;
  std::string hex_;
  std::thread thread_;
};

// What reading a book gives.
struct OpenedBook {
  int64_t size = 0;           // bytes read
  std::u16string key;         // MD5 of those bytes, lowercase hex
  std::u16string info;        // description of the code page detected
  TextPages* pages = nullptr; // one reference; null when the text is empty
  std::vector<ChapterEntry> chapters;
};

// Reads, hashes, detects, decodes and paginates a book with `parser`, whose current pages become
// the book's. False when the file cannot be opened (a folder, a pipe, no access, missing).
bool ReadBook(const std::u16string& path, TextDocumentParser& parser, OpenedBook* out);
