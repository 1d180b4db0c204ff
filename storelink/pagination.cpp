#include "pagination.h"

#include <algorithm>

#include "text_convert.h"

// ---- TextMeasure ---------------------------------------------------------------------------

TextMeasure::TextMeasure(RawWidth raw, int average)
    : raw_(std::move(raw)), average_(average), known_(65536, 0), steps_(new uint16_t[65536]()) {
  tables_[0].max_mask = 255;
  tables_[1].max_mask = 511;
  tables_[2].max_mask = 511;
}

TextMeasure::~TextMeasure() {
  for (Table& t : tables_)
    if (t.entries != &t.inline_entry) delete[] t.entries;
}

TextMeasure::Table& TextMeasure::TableOf(char16_t u) {
  if (u < 0x4E00) return tables_[0];
  if (u < 0xAC00) return tables_[1];
  return tables_[2];
}

void TextMeasure::Grow(Table& t) {
  unsigned mask = 2 * t.mask > 4 ? 2 * t.mask + 1 : 7;
  if (mask > t.max_mask) mask = t.max_mask;
  Entry* fresh = new Entry[mask + 1]();
  int fills = 0;
  for (unsigned i = 0; i <= t.mask; ++i) {
    const Entry& e = t.entries[i];
    if (e.width == 0) continue;
    Entry& slot = fresh[e.unit & mask];
    if (slot.width == 0) ++fills;
    slot = e;
  }
  if (t.entries != &t.inline_entry) delete[] t.entries;
  t.entries = fresh;
  t.mask = mask;
  t.fills = fills;
  if (mask >= t.max_mask) t.frozen = true;
}

int TextMeasure::Measure(char16_t u) {
  if (known_[u] > 0) return known_[u];
  ++raw_calls_;
  int w = raw_ ? raw_(u) : 0;
  if (w < 0) return 0;  // the graphics system failed: nothing is cached
  if (w == 0) {
    // No width from the font: the average character, doubled for a double-byte character.
    w = average_ > 0 ? average_ : 1;
    if (u >= 0x80 && average_ > 0) w *= 2;
  }
  known_[u] = w;
  return w;
}

int TextMeasure::GetCharWidth(char16_t u) {
  // Every width handed out is kept in the flat table: a unit met before costs one load.
  if (known_[u] > 0) return known_[u];
  Table& t = TableOf(u);
  Entry& e = t.entries[u & t.mask];
  if (!t.frozen) ++t.lookups;
  if (e.unit == u && e.width != 0) return e.width;
  if (!t.frozen) {
    if (e.width != 0)
      ++t.collisions;
    else
      ++t.fills;
    if (t.lookups >= 64) {
      if ((t.mask > 0 && t.mask / 2 + t.mask / 4 < unsigned(t.fills)) || t.collisions >= 16) Grow(t);
      t.lookups = 0;
      t.collisions = 0;
    }
  }
  int w = Measure(u);
  if (w > 0) t.entries[u & t.mask] = Entry{u, w};
  return w;
}

uint16_t TextMeasure::StepSlow(char16_t u) {
  if (u == u'\t') return steps_[u] = kTabWidth;
  if (u == u'\r') return steps_[u] = kCrStep;
  // A line feed's width is added only where it follows a CR (the breaker asks for it then).
  if (u == u'\n') return steps_[u] = kLfStep;
  const int w = GetCharWidth(u);
  const uint16_t title = (u == u'第' || u == u'C' || u == u'P') ? kTitleUnit : 0;
  if (w <= 0) return title;  // no width (the graphics system failed): asked again next time
  return steps_[u] = uint16_t(std::min(w, int(kWidthMask))) | title;
}

// ---- Chapter detection -----------------------------------------------------------------------

namespace {

bool IsSpace(char16_t c) {
  return (c >= 9 && c <= 13) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool Contains(std::u16string_view s, std::u16string_view what) { return s.find(what) != std::u16string::npos; }

bool IsChineseNumeral(char16_t c) {
  switch (c) {
    case u'零': case u'一': case u'二': case u'三': case u'四':
    case u'五': case u'六': case u'七': case u'八': case u'九':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::u16string ChapterEntry::other() const {
  return Utf8ToUtf16("1," + std::to_string(line_offset * 10000) + "," + std::to_string(page));
}

std::u16string TrimTitle(std::u16string_view line) {
  size_t b = 0, e = line.size();
  while (b < e && IsSpace(line[b])) ++b;
  while (e > b && IsSpace(line[e - 1])) --e;
  return std::u16string(line.substr(b, e - b));
}

bool IsChapterTitle(std::u16string_view line) {
  const size_t n = line.size();
  if (n >= 50) return false;
  // Every rule needs 第, or a "C" (Chapter) or "P" (PART): one look at each unit settles most
  // lines, which hold none of them.
  bool maybe = false;
  for (char16_t c : line)
    if (c == u'第' || c == u'C' || c == u'P') {
      maybe = true;
      break;
    }
  if (!maybe) return false;
  if (Contains(line, u"第")) return Contains(line, u"回") || Contains(line, u"章");
  if (line.compare(0, 7, u"Chapter") != 0 || n < 7) return Contains(line, u"Chapter") || Contains(line, u"PART");
  bool digit = false, sign = false, separator = false, numeral = false;
  for (size_t i = 1; i < n; ++i) {
    char16_t u = line[i];
    if (!digit && u >= u'0' && u <= u'9') {
      digit = true;
      char16_t next = i + 1 < n ? line[i + 1] : 0;
      if (next == u'☆' || next == u'、' || next == u'[' || next == u'.' || next == u'，' || next == u',') {
        separator = true;
        break;
      }
    }
    if (!sign && (u == u'☆' || u == u'#' || u == u'卷')) {
      sign = true;
      break;
    }
    if (!separator && (u == u'、' || u == u'.' || u == u'，' || u == u',')) separator = true;
    if (!numeral && IsChineseNumeral(u)) numeral = true;
  }
  return sign || (separator && digit) || (numeral && separator);
}

// ---- TextDocumentParser ----------------------------------------------------------------------

TextDocumentParser::TextDocumentParser(std::unique_ptr<TextMeasure> measure) : measure_(std::move(measure)) {}

TextDocumentParser::~TextDocumentParser() {
  if (current_) current_->Release();
}

bool TextDocumentParser::ParseNarrow(int codepage, const char* bytes, size_t length,
                                     std::vector<ChapterEntry>* chapters) {
  return ParseWide(DecodeBookText(bytes, length, codepage == 1200 ? 0 : codepage), chapters);
}

std::u16string_view TextPages::line(size_t i) const {
  if (i >= line_lengths_.size()) return {};
  // The line's start on its page: the lines before it there, each followed by the CR a width
  // break added.
  size_t start = 0;
  for (size_t k = i - i % size_t(kLinesPerPage); k < i; ++k)
    start += (line_lengths_[k] & ~kCrFollows) + ((line_lengths_[k] & kCrFollows) ? 1 : 0);
  const size_t page = i / size_t(kLinesPerPage);
  if (page >= pages_.size()) return {};
  const std::u16string_view text = pages_[page];
  start = std::min(start, text.size());
  return text.substr(start, line_lengths_[i] & ~kCrFollows);
}

std::vector<std::u16string> TextPages::CopyPages() const { return {pages_.begin(), pages_.end()}; }

std::vector<std::u16string> TextPages::CopyLines() const {
  std::vector<std::u16string> out;
  out.reserve(line_lengths_.size());
  for (size_t i = 0; i < line_lengths_.size(); ++i) out.emplace_back(line(i));
  return out;
}

// ---- TextArena, LineLengths ---------------------------------------------------------------

TextArena::TextArena(size_t expected_units)
    // Every unit two bytes, and room for the CR a width break adds after a line.
    : expected_bytes_(2 * (expected_units + expected_units / 16)) {}

char16_t* TextArena::Reserve(char16_t* open, size_t open_size, size_t more) {
  if (open && size_t(end_ - open) - open_size >= more) return open;
  const size_t need = (open_size + more) * sizeof(char16_t);
  // The first block holds the whole book when its size is known; later ones (a book larger than
  // foreseen, or of unknown size) are never less than twice the last.
  size_t want = blocks_.empty() ? std::max(expected_bytes_, size_t(64) << 10)
                                : std::max({expected_bytes_ > given_ ? expected_bytes_ - given_ : 0,
                                            2 * blocks_.back().size(), BigBlock::kHugePage});
  blocks_.emplace_back(std::max(want, need));
  given_ += blocks_.back().size();
  auto* start = static_cast<char16_t*>(blocks_.back().data());
  end_ = start + blocks_.back().size() / sizeof(char16_t);
  if (open_size) std::memcpy(start, open, open_size * sizeof(char16_t));
  return start;
}

void LineLengths::Grow() {
  // Lines of books are rarely shorter than eight units; beyond the expected number the list
  // doubles (its pages move, they are not copied).
  const size_t bytes = capacity_ == 0 ? std::max(expected_ * sizeof(uint32_t), size_t(16) << 10) : 2 * block_.size();
  block_.Grow(bytes);
  data_ = static_cast<uint32_t*>(block_.data());
  capacity_ = block_.size() / sizeof(uint32_t);
}

// ---- PageBuilder ---------------------------------------------------------------------------

PageBuilder::PageBuilder(TextMeasure& measure, std::vector<ChapterEntry>* chapters, size_t expected_units)
    : measure_(measure), chapters_(chapters), memory_(std::make_unique<TextArena>(expected_units)),
      lines_(expected_units > 0 ? expected_units / 8 + 64 : 0) {}

void PageBuilder::Grow(size_t more) {
  const size_t size = page_size();
  page_ = memory_->Reserve(page_, size, more);
  page_end_ = page_ + size;
  room_ = memory_->end();  // all the block's room: the next appends need no call
}

void PageBuilder::CloseLine(bool width_broken) {
  lone_lf_leads_ = false;
  const size_t length = page_size() - line_begin_;
  const bool maybe_title = seen_ & TextMeasure::kTitleUnit;
  seen_ = 0;
  if (!width_broken && chapters_ && length < 50 && maybe_title) {
    std::u16string_view line(page_ + line_begin_, length);
    if (IsChapterTitle(line)) chapters_->push_back(ChapterEntry{TrimTitle(line), completed_ + 1, std::max(on_page_ - 2, 0)});
  }
  lines_.push_back(uint32_t(length) | (width_broken ? TextPages::kCrFollows : 0));
  if (++on_page_ == kLinesPerPage) {
    pages_.emplace_back(page_, page_size());  // the next page follows it in the same memory
    page_ = page_end_;
    on_page_ = 0;
    ++completed_;
  } else if (width_broken) {
    const char16_t cr = u'\r';
    Append(&cr, 1);
  }
  line_begin_ = page_size();
}

// A CR or a line feed met by the breaker, apart from its loop (they are rare). A CR, or a line
// feed that follows no CR, ends the line and opens the next one; a line feed after a CR belongs to
// that break and is measured as any unit (true: the width is then past the limit).
bool PageBuilder::LineEnd(const char16_t* s, size_t i, uint16_t step, size_t* run, int* width) {
  if ((step & TextMeasure::kLfStep) && (i > 0 ? s[i - 1] == u'\r' : after_cr_)) {
    *width += measure_.Width(u'\n');
    return *width > kLineWidthLimit;
  }
  Append(s + *run, i - *run);
  *run = i;
  if (page_size() > line_begin_) {
    CloseLine(false);
    *width = 0;
  }
  if (step & TextMeasure::kLfStep) lone_lf_leads_ = true;
  return false;
}

void PageBuilder::Feed(const char16_t* s, size_t n) {
  if (n == 0) return;
  any_ = true;
  TextMeasure& m = measure_;
  int width = width_;
  size_t i = 0, run = 0;  // units [run, i) are cut but not yet copied onto the page
  while (i < n) {
    const uint16_t step = m.Step(s[i]);
    width += step & TextMeasure::kWidthMask;
    seen_ |= step;
    if (width > kLineWidthLimit) {
    width_break:
      Append(s + run, i - run);
      run = i;
      const size_t length = page_size() - line_begin_;
      longest_ = std::max(longest_, int(length));
      width = 0;
      if (length > 0) {
        CloseLine(true);
        continue;  // the unit is measured again as the first of the next line
      }
      ++i;  // a unit wider than the whole line: it stays alone on its line
      continue;
    }
    // Line ends measure 0 here: every other unit passes one test.
    if (step & (TextMeasure::kCrStep | TextMeasure::kLfStep)) [[unlikely]] {
      size_t r = run;
      int w = width;
      const bool past = LineEnd(s, i, step, &r, &w);
      run = r;
      width = w;
      if (past) goto width_break;
    }
    ++i;
  }
  Append(s + run, n - run);
  width_ = width;
  after_cr_ = s[n - 1] == u'\r';
}

TextPages* PageBuilder::Finish() {
  if (!any_) return nullptr;
  // The rest forms a last line unless it is only the CR (LF), or the lone LF, that ended the line
  // before.
  size_t k = line_begin_;
  if (k < page_size() && page_[k] == u'\r') {
    ++k;
    if (k < page_size() && page_[k] == u'\n') ++k;
  } else if (k < page_size() && lone_lf_leads_) {
    ++k;
  }
  if (k < page_size())
    CloseLine(false);
  else
    page_end_ = page_ + line_begin_;
  if (page_size() > 0 || on_page_ > 0) pages_.emplace_back(page_, page_size());
  // Room in the line list beyond its lines was never touched and costs nothing.
  pages_.shrink_to_fit();
  return new TextPages(std::move(memory_), std::move(pages_), std::move(lines_), longest_);
}

bool TextDocumentParser::ParseWide(std::u16string text, std::vector<ChapterEntry>* chapters) {
  size_t end = text.find(u'\0');
  if (end != std::u16string::npos) text.resize(end);
  std::unique_ptr<PageBuilder> builder = Begin(chapters);
  builder->Feed(text.data(), text.size());
  std::u16string().swap(text);
  return Commit(*builder);
}

std::unique_ptr<PageBuilder> TextDocumentParser::Begin(std::vector<ChapterEntry>* chapters, size_t expected_units) {
  return std::make_unique<PageBuilder>(*measure_, chapters, expected_units);
}

bool TextDocumentParser::Commit(PageBuilder& builder) {
  TextPages* fresh = builder.Finish();
  if (!fresh) return false;
  TextPages* old;
  {
    std::lock_guard<std::mutex> lock(mu_);
    old = current_;
    current_ = fresh;
  }
  if (old) old->Release();
  return true;
}

void TextDocumentParser::ReleaseCurrent() {
  TextPages* old;
  {
    std::lock_guard<std::mutex> lock(mu_);
    old = current_;
    current_ = nullptr;
  }
  if (old) old->Release();
}

TextPages* TextDocumentParser::AcquirePages() {
  std::lock_guard<std::mutex> lock(mu_);
  if (current_) current_->AddRef();
  return current_;
}

int TextDocumentParser::GetMaxLineLen() {
  std::lock_guard<std::mutex> lock(mu_);
  return current_ ? current_->max_line_len() : 0;
}

int TextDocumentParser::GetPageCount() {
  std::lock_guard<std::mutex> lock(mu_);
  return current_ ? current_->page_count() : 0;
}

namespace {
std::mutex g_parser_mu;
TextDocumentParser* g_parser = nullptr;
}  // namespace

TextDocumentParser* GetTextDocumentParser() {
  std::lock_guard<std::mutex> lock(g_parser_mu);
  if (!g_parser) g_parser = new TextDocumentParser(TextMeasure::CreateDefault());
  return g_parser;
}

#ifdef VELM_TEST_HOOKS
void SetTextDocumentParserForTesting(std::unique_ptr<TextDocumentParser> parser) {
  std::lock_guard<std::mutex> lock(g_parser_mu);
  delete g_parser;
  g_parser = parser.release();
}
#endif
