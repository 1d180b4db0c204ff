// Finding a text in page texts as the engine finds it; see the header.
#include "gui/reader/zu_page_text_search.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gui/reader/zu_reader_page.h"
#include "win32.h"

namespace {

// Every unit as the engine folds it (one unit at a time, as its search compares them).
const char16_t* FoldTable() {
  static const std::unique_ptr<char16_t[]> table = [] {
    auto t = std::make_unique<char16_t[]>(65536);
    for (uint32_t c = 0; c < 65536; ++c) {
      WCHAR w = static_cast<char16_t>(c);
      CharLowerBuffW(&w, 1);
      t[c] = w;
    }
    return t;
  }();
  return table.get();
}

// Units the engine's text holds differently from the page text, or makes of other units: line ends,
// the separators, the form feed and vertical tab that break rows, and the space of a soft break.
bool ChangedByEngine(char16_t c) {
  return c == u'\r' || c == u'\n' || c == 0x0B || c == 0x0C || c == 0x2028 || c == 0x2029 || c == u' ';
}

constexpr size_t kMaxSet = 4;

std::vector<char16_t> UnitsFoldingTo(char16_t folded) {
  const char16_t* fold = FoldTable();
  std::vector<char16_t> units;
  for (uint32_t c = 0; c < 65536; ++c)
    if (fold[c] == folded) {
      if (units.size() == kMaxSet) return {};
      units.push_back(static_cast<char16_t>(c));
    }
  return units;
}

// Pages a piece of work covers: small enough that the threads share the book evenly and stop soon
// after an earlier hit, large enough that taking a piece costs nothing beside scanning it.
constexpr int kPagesPerPiece = 16;

}  // namespace

char16_t PageTextMatcher::Fold(char16_t c) { return FoldTable()[c]; }

PageTextMatcher::PageTextMatcher(std::u16string_view needle) {
  const char16_t* fold = FoldTable();
  folded_.reserve(needle.size());
  for (char16_t c : needle) {
    folded_.push_back(fold[c]);
    if (ChangedByEngine(c) || ChangedByEngine(fold[c])) needs_engine_form_ = true;
  }
  if (folded_.empty()) return;
  first_set_ = UnitsFoldingTo(folded_.front());
  last_set_ = folded_.size() == 1 ? first_set_ : UnitsFoldingTo(folded_.back());
  if (first_set_.empty() || last_set_.empty()) first_set_.clear(), last_set_.clear();
}

bool PageTextMatcher::PageHolds(std::u16string_view page_text) const {
  if (folded_.empty()) return false;
  if (!needs_engine_form_) return Holds(page_text.data(), page_text.size(), 0);
  const std::u16string engine = ZuReaderPage::EngineText(page_text);
  return Holds(engine.data(), engine.size(), 0);
}

bool PageTextMatcher::EngineTextHolds(std::u16string_view engine_text, size_t from) const {
  return Holds(engine_text.data(), engine_text.size(), from);
}

bool PageTextMatcher::Holds(const char16_t* t, size_t n, size_t from) const {
  const size_t m = folded_.size();
  if (m == 0 || n < m || from > n - m) return false;
  const char16_t* fold = FoldTable();
  const char16_t* f = folded_.data();
  auto middle_matches = [&](size_t at) {
    for (size_t k = 1; k + 1 < m; ++k)
      if (fold[t[at + k]] != f[k]) return false;
    return true;
  };
  const size_t last = n - m;  // the last place a hit can start
  size_t i = from;
#if defined(__SSE2__)
  if (!first_set_.empty()) {
    // Eight places at a time: the unit there among the first unit's set, and the unit m - 1 further
    // among the last unit's; only places passing both are compared whole.
    __m128i firsts[kMaxSet], lasts[kMaxSet];
    const size_t nf = first_set_.size(), nl = last_set_.size();
    for (size_t k = 0; k < nf; ++k) firsts[k] = _mm_set1_epi16(static_cast<short>(first_set_[k]));
    for (size_t k = 0; k < nl; ++k) lasts[k] = _mm_set1_epi16(static_cast<short>(last_set_[k]));
    for (; i + 8 <= last + 1; i += 8) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + m - 1));
      __m128i ea = _mm_cmpeq_epi16(a, firsts[0]);
      for (size_t k = 1; k < nf; ++k) ea = _mm_or_si128(ea, _mm_cmpeq_epi16(a, firsts[k]));
      __m128i eb = _mm_cmpeq_epi16(b, lasts[0]);
      for (size_t k = 1; k < nl; ++k) eb = _mm_or_si128(eb, _mm_cmpeq_epi16(b, lasts[k]));
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(ea, eb)));
      while (mask) {
        const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
        if (middle_matches(i + bit / 2)) return true;
        mask &= ~(3u << bit);
      }
    }
  }
#endif
  for (; i <= last; ++i)
    if (fold[t[i]] == f[0] && fold[t[i + m - 1]] == f[m - 1] && middle_matches(i)) return true;
  return false;
}

int FindPageHolding(const std::vector<std::u16string_view>& pages, int from, int to, const PageTextMatcher& matcher,
                    const std::atomic<bool>* cancel, int threads) {
  if (matcher.empty()) return -1;
  const int count = static_cast<int>(pages.size());
  // Kept to the pages there are.
  const int step = from <= to ? 1 : -1;
  if (step > 0) {
    from = std::max(from, 0);
    to = std::min(to, count - 1);
    if (from > to) return -1;
  } else {
    from = std::min(from, count - 1);
    to = std::max(to, 0);
    if (from < to) return -1;
  }
  const int total = (to - from) * step + 1;  // pages in the search order
  const int pieces = (total + kPagesPerPiece - 1) / kPagesPerPiece;
  std::atomic<int> next_piece{0};
  std::atomic<int> best{INT_MAX};  // the earliest hit's place in the search order
  auto work = [&] {
    for (;;) {
      if (cancel && cancel->load(std::memory_order_relaxed)) return;
      const int piece = next_piece.fetch_add(1, std::memory_order_relaxed);
      if (piece >= pieces) return;
      const int begin = piece * kPagesPerPiece;
      if (begin > best.load(std::memory_order_relaxed)) return;
      const int end = std::min(total, begin + kPagesPerPiece);
      for (int k = begin; k < end; ++k) {
        if (k > best.load(std::memory_order_relaxed)) break;
        if (!matcher.PageHolds(pages[static_cast<size_t>(from + k * step)])) continue;
        int seen = best.load(std::memory_order_relaxed);
        while (k < seen && !best.compare_exchange_weak(seen, k, std::memory_order_relaxed)) {
        }
        break;
      }
    }
  };
  const int helpers = std::max(0, std::min(threads, pieces) - 1);
  std::vector<std::thread> pool;
  pool.reserve(static_cast<size_t>(helpers));
  for (int h = 0; h < helpers; ++h) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  if (cancel && cancel->load(std::memory_order_relaxed)) return -1;
  const int hit = best.load();
  return hit == INT_MAX ? -1 : from + hit * step;
}
