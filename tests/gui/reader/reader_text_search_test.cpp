// Finding a text in page texts as the engine finds it in a loaded page, and the page scan that
// picks the first page holding it, over threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "gui/reader/zu_page_text_search.h"
#include "gui/reader/zu_reader_page.h"

namespace {

// What the engine does with a loaded page: its text (line ends as it holds them), each unit folded
// on its own, compared unit by unit.
bool EngineFinds(std::u16string_view page, std::u16string_view needle) {
  if (needle.empty()) return false;
  std::u16string text = ZuReaderPage::EngineText(page);
  std::u16string folded(needle);
  for (char16_t& c : text) c = PageTextMatcher::Fold(c);
  for (char16_t& c : folded) c = PageTextMatcher::Fold(c);
  return std::search(text.begin(), text.end(), folded.begin(), folded.end()) != text.end();
}

TEST(PageTextMatcherTest, FindsAsTheEngineDoes) {
  struct Case {
    std::u16string page;
    std::u16string needle;
    bool holds;
  } cases[] = {
      {u"天地玄黄宇宙洪荒", u"玄黄", true},
      {u"天地玄黄宇宙洪荒", u"黄玄", false},
      {u"abc NEEDLE def", u"needle", true},
      {u"abc needle def", u"NeEdLe", true},
      {u"Temp 5\u212A", u"5k", true},             // the Kelvin sign folds to k
      {u"line one\r\nline two", u"one\rline", true},  // CR LF is one CR in the engine
      {u"line one\r\nline two", u"one\r\nline", false},
      {u"a\nb", u"a\rb", true},                  // a lone LF too
      {u"soft\r\r\nbreak", u"soft break", true},  // a soft break is a space
      {u"x\u2028y", u"x\u000By", true},            // the line separator a vertical tab
      {u"x\u2029y", u"x\ry", true},
      {u"short", u"longer than the page", false},
      {u"", u"a", false},
      {u"anything", u"", false},
      {u"末尾的字", u"的字", true},
      {u"开头的字", u"开头", true},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const PageTextMatcher matcher(cases[i].needle);
    EXPECT_EQ(matcher.PageHolds(cases[i].page), cases[i].holds) << "case " << i;
    EXPECT_EQ(EngineFinds(cases[i].page, cases[i].needle), cases[i].holds) << "case " << i;
  }
}

// The needle at every place of a page, across the vector filter's blocks and its tail.
TEST(PageTextMatcherTest, FindsAtEveryPlace) {
  for (const std::u16string needle : {u"玄", u"玄黄", u"玄黄x", u"玄黄宇宙洪荒日月盈昃辰宿"}) {
    const PageTextMatcher matcher(needle);
    for (size_t at = 0; at + needle.size() <= 70; ++at) {
      std::u16string page(70, u'天');
      page.replace(at, needle.size(), needle);
      EXPECT_TRUE(matcher.PageHolds(page)) << needle.size() << " at " << at;
      // The same with its last unit wrong is found nowhere.
      page[at + needle.size() - 1] = u'地';
      if (needle.size() > 1) {
        EXPECT_FALSE(matcher.PageHolds(page)) << needle.size() << " at " << at;
      }
    }
  }
}

// Random pages and needles over units that fold, line ends and spaces: the matcher answers as the
// engine would, every time.
TEST(PageTextMatcherTest, AgreesWithTheEngineOnRandomTexts) {
  const std::u16string alphabet = u"aAbB \r\n天\u212Ak\u2028";
  std::mt19937 rng(1234);
  auto random_text = [&](size_t n) {
    std::u16string t;
    for (size_t i = 0; i < n; ++i) t.push_back(alphabet[rng() % alphabet.size()]);
    return t;
  };
  int holds = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::u16string page = random_text(rng() % 80);
    const std::u16string needle = random_text(1 + rng() % 4);
    const PageTextMatcher matcher(needle);
    const bool expected = EngineFinds(page, needle);
    holds += expected;
    ASSERT_EQ(matcher.PageHolds(page), expected) << "round " << round;
  }
  EXPECT_GT(holds, 300);  // both answers were asked for often
}

std::vector<std::u16string_view> Views(const std::vector<std::u16string>& pages) {
  return {pages.begin(), pages.end()};
}

TEST(FindPageHoldingTest, FirstPageInTheSearchOrder) {
  std::vector<std::u16string> texts(500, std::u16string(1500, u'天'));
  for (int p : {3, 40, 77, 480}) texts[static_cast<size_t>(p)].replace(700, 2, u"玄黄");
  const std::vector<std::u16string_view> pages = Views(texts);
  const PageTextMatcher matcher(u"玄黄");
  struct Case {
    int from, to, hit;
  } cases[] = {
      {0, 499, 3},   {4, 499, 40},  {41, 499, 77},  {78, 499, 480}, {481, 499, -1}, {76, 0, 40},
      {499, 0, 480}, {2, 0, -1},    {3, 3, 3},      {-5, 2, -1},    {600, 0, 480},  {0, 900, 3},
  };
  for (const Case& c : cases)
    for (int threads : {1, 2, 4, 8})
      EXPECT_EQ(FindPageHolding(pages, c.from, c.to, matcher, nullptr, threads), c.hit)
          << c.from << ".." << c.to << " on " << threads << " threads";
}

TEST(FindPageHoldingTest, ACancelledScanAnswersNothing) {
  std::vector<std::u16string> texts(200, std::u16string(1000, u'天'));
  texts[150].replace(10, 1, u"玄");
  const std::vector<std::u16string_view> pages = Views(texts);
  std::atomic<bool> cancel{true};
  EXPECT_EQ(FindPageHolding(pages, 0, 199, PageTextMatcher(u"玄"), &cancel, 4), -1);
  cancel = false;
  EXPECT_EQ(FindPageHolding(pages, 0, 199, PageTextMatcher(u"玄"), &cancel, 4), 150);
  EXPECT_EQ(FindPageHolding(pages, 0, 199, PageTextMatcher(u""), nullptr, 4), -1);
}

}  // namespace
