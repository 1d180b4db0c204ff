// Cutting a decoded book into lines and pages, measuring every unit in one fixed font, and
// finding chapter titles on the way.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "big_block.h"
#include "common/zu_raw_data.h"

constexpr int kLineWidthLimit = 579;
constexpr int kTabWidth = 48;
constexpr int kLinesPerPage = 35;

// Width of one UTF-16 unit in the measuring font, cached for the life of the object.
class TextMeasure {
 public:
  // Asks the graphics system for a unit's width; 0 means "no answer".
  using RawWidth = std::function<int(char16_t)>;
  // `raw` measures a unit; `average` is the font's average character width (fallback).
  TextMeasure(RawWidth raw, int average);
  ~TextMeasure();
  TextMeasure(const TextMeasure&) = delete;
  TextMeasure& operator=(const TextMeasure&) = delete;

  int GetCharWidth(char16_t u);
  // The same, with a unit met before answered inline (the line breaker's loop).
  int Width(char16_t u) {
    const int w = known_[u];
    return w > 0 ? w : GetCharWidth(u);
  }
  // The line breaker's step for a unit: its width in the low 13 bits, 0x8000 set for a carriage
  // return (width 0), 0x4000 for a unit a chapter title needs (第, "C", "P"), 0x2000 for a line
  // feed (with its width: after a CR it is measured as any other unit); a tab is 48. One load for
  // every unit met before. Any width above the line limit breaks alike, so 13 bits lose nothing.
  static constexpr uint16_t kCrStep = 0x8000;
  static constexpr uint16_t kTitleUnit = 0x4000;
  static constexpr uint16_t kLfStep = 0x2000;
  static constexpr uint16_t kWidthMask = 0x1FFF;
  uint16_t Step(char16_t u) {
    const uint16_t s = steps_[u];
    return s ? s : StepSlow(u);
  }
  // Number of times the graphics system was asked (for tests).
  int raw_calls() const { return raw_calls_; }

  // The measuring font of the platform: the icon-title face, 10 points at 96 dpi.
  static std::unique_ptr<TextMeasure> CreateDefault();

 private:
  struct Entry {
    char16_t unit;
    int width;
  };
  struct Table {
    Entry inline_entry{0, 0};
    Entry* entries = &inline_entry;
    unsigned mask = 0;
    unsigned max_mask = 0;
    int lookups = 0, collisions = 0, fills = 0;
    bool frozen = false;
  };
  Table& TableOf(char16_t u);
  void Grow(Table& t);
  int Measure(char16_t u);
  uint16_t StepSlow(char16_t u);

  RawWidth raw_;
  int average_;
  Table tables_[3];
  // Behind the small tables every unit met so far keeps its width, so a table miss never reaches
  // the graphics system twice for the same unit.
  std::vector<int32_t> known_;
  std::unique_ptr<uint16_t[]> steps_;  // 0: not met yet
  int raw_calls_ = 0;
};

struct ChapterEntry {
  std::u16string title;  // trimmed
  int page = 1;          // counted from 1
  int line_offset = 0;   // lines before the title on its page minus 2, at least 0
  std::u16string other() const;
};

// Memory for the page texts of one book: a few large blocks (BigBlock) filled from their start, so
// a book is no crowd of small allocations and its text lies in huge pages.
class TextArena {
 public:
  // `expected_units`, when known, sizes the blocks (room never written costs no memory).
  explicit TextArena(size_t expected_units = 0);
  TextArena(const TextArena&) = delete;
  TextArena& operator=(const TextArena&) = delete;

  // Room for `more` units after the open run [open, open + open_size) at the end of the current
  // block: when that block has too little, the open run moves to the start of a new one. Returns
  // the open run's start. Throws std::bad_alloc.
  char16_t* Reserve(char16_t* open, size_t open_size, size_t more);
  // The end of the current block.
  char16_t* end() const { return end_; }

 private:
  size_t expected_bytes_;
  size_t given_ = 0;  // bytes of the blocks taken so far
  std::vector<BigBlock> blocks_;
  char16_t* end_ = nullptr;
};

// The lengths of a book's lines (4 bytes each) in a block of their own that grows without copying.
class LineLengths {
 public:
  explicit LineLengths(size_t expected = 0) : expected_(expected) {}
  void push_back(uint32_t length) {
    if (size_ == capacity_) Grow();
    data_[size_++] = length;
  }
  size_t size() const { return size_; }
  uint32_t operator[](size_t i) const { return data_[i]; }

 private:
  void Grow();
  BigBlock block_;
  uint32_t* data_ = nullptr;
  size_t size_ = 0, capacity_ = 0, expected_;
};

// One book's pages and lines, immutable once made. The "pages" node of the reply points at one;
// the paginator keeps the latest, and a reader that wants it longer adds a reference. Page texts
// lie in the book's own blocks of memory (read as views); a line is kept as its length alone
// (4 bytes) and read as a view into its page's text, so a book is held once, as its pages.
class TextPages : public ZuRawData<std::u16string> {
 public:
  // Lines follow each other on their page, 35 to a page, and a line cut by the width limit is
  // followed by a CR unless it closes the page.
  static constexpr uint32_t kCrFollows = 0x80000000u;
  TextPages(std::unique_ptr<TextArena> memory, std::vector<std::u16string_view> pages,
            LineLengths line_lengths, int max_line_len)
      : memory_(std::move(memory)), pages_(std::move(pages)), line_lengths_(std::move(line_lengths)),
        max_line_len_(max_line_len) {}
  const std::vector<std::u16string_view>* GetData(int which) override { return which == 0 ? &pages_ : nullptr; }
  size_t GetLineCount() override { return line_lengths_.size(); }
  std::u16string_view GetLine(size_t i) override { return line(i); }
  void AddRef() override { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Release() override {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  const std::vector<std::u16string_view>& pages() const { return pages_; }
  std::u16string_view line(size_t i) const;
  // Every page and every line as a string of its own (for tests and tools; the reader reads them
  // in place).
  std::vector<std::u16string> CopyPages() const;
  std::vector<std::u16string> CopyLines() const;
  size_t line_count() const { return line_lengths_.size(); }
  int max_line_len() const { return max_line_len_; }
  int page_count() const { return int(pages_.size()); }

 private:
  ~TextPages() override = default;
  std::unique_ptr<TextArena> memory_;
  std::vector<std::u16string_view> pages_;
  LineLengths line_lengths_;
  int max_line_len_;
  std::atomic<int> refs_{1};
};

// Tests whether a line (as cut, possibly starting with CR LF) is a chapter title.
bool IsChapterTitle(std::u16string_view line);
std::u16string TrimTitle(std::u16string_view line);

// One pagination, fed with the text piece by piece as it is decoded: the whole text is never held,
// only the pages made so far and the line being cut. The pieces of one text make exactly the pages
// the whole text would.
class PageBuilder {
 public:
  // `expected_units`, when known, sizes the line list ahead (room not used costs no memory).
  PageBuilder(TextMeasure& measure, std::vector<ChapterEntry>* chapters, size_t expected_units = 0);
  PageBuilder(const PageBuilder&) = delete;
  PageBuilder& operator=(const PageBuilder&) = delete;

  // The next units of the text (zero units are text here: the decoder ends a text before one).
  void Feed(const char16_t* units, size_t count);
  bool empty() const { return !any_; }
  // Ends the text: the pages, with one reference for the caller; null when no unit came.
  TextPages* Finish();

 private:
  // Ends the line that runs from line_begin_ to the end of the page being filled.
  void CloseLine(bool width_broken);
  [[gnu::noinline]] bool LineEnd(const char16_t* s, size_t i, uint16_t step, size_t* run, int* width);
  // Copies units onto the page being filled.
  void Append(const char16_t* s, size_t n) {
    if (n == 0) return;
    if (size_t(room_ - page_end_) < n) Grow(n);
    std::memcpy(page_end_, s, n * sizeof(char16_t));
    page_end_ += n;
  }
  void Grow(size_t more);
  size_t page_size() const { return size_t(page_end_ - page_); }

  TextMeasure& measure_;
  std::vector<ChapterEntry>* chapters_;
  std::unique_ptr<TextArena> memory_;
  std::vector<std::u16string_view> pages_;
  LineLengths lines_;
  // The page being filled, up to the unit being cut: [page_, page_end_) in memory_, room up to room_.
  char16_t* page_ = nullptr;
  char16_t* page_end_ = nullptr;
  char16_t* room_ = nullptr;
  size_t line_begin_ = 0;   // where the current line starts on the page
  uint16_t seen_ = 0;       // the steps of the current line's units, or'ed: may it be a title?
  int width_ = 0;
  bool after_cr_ = false;       // the last unit fed was a CR
  bool lone_lf_leads_ = false;  // the open line begins with a line feed that was no CR's
  int longest_ = 0;
  int on_page_ = 0;
  int completed_ = 0;
  bool any_ = false;
};

class TextDocumentParser {
 public:
  explicit TextDocumentParser(std::unique_ptr<TextMeasure> measure);
  ~TextDocumentParser();

  // Paginates a text (it ends at its first zero unit). On success the new pages replace the old
  // ones and the chapter titles found are appended to `chapters`. An empty text fails and
  // changes nothing.
  bool ParseWide(std::u16string text, std::vector<ChapterEntry>* chapters);
  bool ParseNarrow(int codepage, const char* bytes, size_t length, std::vector<ChapterEntry>* chapters);
  // The same for a text fed piece by piece: Commit ends the builder's text and, when it held
  // any, makes its pages the current ones (false and nothing changed otherwise).
  std::unique_ptr<PageBuilder> Begin(std::vector<ChapterEntry>* chapters, size_t expected_units = 0);
  bool Commit(PageBuilder& builder);
  // Lets go of the current pages once a new text has begun (its first units came), so two books
  // are not held at once. Holders that took a reference keep theirs.
  void ReleaseCurrent();

  // The latest pages with one reference for the caller (null before the first success).
  TextPages* AcquirePages();
  int GetMaxLineLen();
  int GetPageCount();

  TextMeasure& measure() { return *measure_; }

 private:
  std::unique_ptr<TextMeasure> measure_;
  std::mutex mu_;
  TextPages* current_ = nullptr;
};

// The process-wide paginator, created on first use with the platform's measuring font.
TextDocumentParser* GetTextDocumentParser();
// Tests and tools may put a paginator with their own measuring in place before first use.
void SetTextDocumentParserForTesting(std::unique_ptr<TextDocumentParser> parser);
