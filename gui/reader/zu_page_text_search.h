// Finding a text in the book's page texts as the text engine finds it in a loaded page: each UTF-16
// unit folded to lower case on its own, the page's line ends as the engine holds them. Used by the
// reader widget to pick the page whose engine is asked, without loading the pages it passes.
//
// A search of the whole book runs at memory speed: a vector filter on the first and last unit of
// the text (with every unit that folds like each), split over a few threads, stopped early when a
// page earlier in the search order has a hit, and cancellable. Nothing here touches a widget, so
// it runs on any thread; the page texts must stay alive while it runs.
#pragma once
#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class PageTextMatcher {
 public:
  explicit PageTextMatcher(std::u16string_view needle);

  bool empty() const { return folded_.empty(); }
  // Whether a page text, as storeLink hands it, holds the needle as the engine would find it in
  // that page loaded.
  bool PageHolds(std::u16string_view page_text) const;
  // Whether the text as the engine holds it holds the needle at or after `from`.
  bool EngineTextHolds(std::u16string_view engine_text, size_t from) const;
  // The unit as the engine folds it.
  static char16_t Fold(char16_t c);

 private:
  bool Holds(const char16_t* text, size_t size, size_t from) const;

  std::u16string folded_;
  // The needle holds a unit that the engine's text differs in from the page text (line ends, the
  // separators and the space a soft break becomes): such a needle is looked for in the engine's
  // form of each page.
  bool needs_engine_form_ = false;
  // Every unit that folds like the needle's first and last unit (the vector filter's sets); empty
  // when there are too many to filter on.
  std::vector<char16_t> first_set_;
  std::vector<char16_t> last_set_;
};

// Searches the pages from `from` towards `to` (both included; upwards when from <= to, else
// downwards) and answers the first page in that order whose text holds the needle, or -1 (also when
// cancelled: `cancel` is read between pieces of work). `threads` at most share the work.
int FindPageHolding(const std::vector<std::u16string_view>& pages, int from, int to, const PageTextMatcher& matcher,
                    const std::atomic<bool>* cancel, int threads);
