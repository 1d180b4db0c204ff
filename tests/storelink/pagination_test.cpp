// Lines, pages and chapter titles, measured with a fixed fake font so the numbers are exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>

#include "storelink/pagination.h"
#include "test_support.h"

namespace {

// 'x' is 1 px, 'W' is 600 px, everything else 10 px.
std::unique_ptr<TextMeasure> FakeMeasure() {
  return std::make_unique<TextMeasure>(
      [](char16_t u) -> int {
        if (u == u'x') return 1;
        if (u == u'W') return 600;
        return 10;
      },
      8);
}

struct Result {
  std::vector<std::u16string> pages, lines;
  int max_line_len = 0;
  std::vector<ChapterEntry> chapters;
  bool ok = false;
};

Result Paginate(const std::u16string& text) {
  TextDocumentParser parser(FakeMeasure());
  Result r;
  r.ok = parser.ParseWide(text, &r.chapters);
  if (TextPages* p = parser.AcquirePages()) {
    r.pages = p->CopyPages();
    r.lines = p->CopyLines();
    r.max_line_len = p->max_line_len();
    p->Release();
  }
  return r;
}

std::u16string Lines(int n) {
  std::u16string t;
  for (int i = 1; i <= n; ++i) {
    if (i > 1) t += u"\r\n";
    t += u'L';
    t += sltest::U16(std::to_string(i));
  }
  return t;
}

TEST(Pagination, ThirtyFiveLinesMakeOnePageAndTheThirtySixthASecond) {
  Result r35 = Paginate(Lines(35));
  ASSERT_TRUE(r35.ok);
  EXPECT_EQ(r35.pages.size(), 1u);
  EXPECT_EQ(r35.lines.size(), 35u);
  EXPECT_EQ(r35.pages[0], Lines(35));  // hard-broken lines join without separators

  Result r36 = Paginate(Lines(36));
  ASSERT_EQ(r36.pages.size(), 2u);
  EXPECT_EQ(r36.pages[1], u"\r\nL36");
  EXPECT_EQ(r36.lines.front(), u"L1");
  EXPECT_EQ(r36.lines[1], u"\r\nL2");
}

TEST(Pagination, LinesPutBackTogetherMakeThePages) {
  // Paragraphs of many lengths, most cut by the width, over many pages.
  std::u16string text;
  for (int i = 0; i < 300; ++i) {
    if (i) text += u"\r\n";
    text += std::u16string(size_t(i * 37 % 190), u'a') + std::u16string(size_t(i % 7), u'x');
  }
  Result r = Paginate(text);
  ASSERT_TRUE(r.ok);
  ASSERT_GT(r.pages.size(), 5u);
  // 35 lines to a page, the last page holding what is left.
  ASSERT_GT(r.lines.size(), (r.pages.size() - 1) * 35);
  ASSERT_LE(r.lines.size(), r.pages.size() * 35);
  for (size_t p = 0; p < r.pages.size(); ++p) {
    std::u16string joined;
    size_t first = p * 35, last = std::min(r.lines.size(), first + 35);
    for (size_t k = first; k < last; ++k) {
      joined += r.lines[k];
      // A line cut by the width is followed by a CR on its page; the next line then starts
      // with its text, where a line after a CR LF starts with the CR.
      if (k + 1 < last && r.lines[k + 1][0] != u'\r') joined += u'\r';
    }
    EXPECT_EQ(joined, r.pages[p]) << "page " << p;
  }
}

TEST(Pagination, WidthLimitIs579Pixels) {
  // 57 × 10 + 9 × 1 = 579 px: still one line; the next unit starts a new one.
  std::u16string full = std::u16string(57, u'a') + std::u16string(9, u'x');
  Result r = Paginate(full + u"b");
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0], full);
  EXPECT_EQ(r.lines[1], u"b");
  EXPECT_EQ(r.max_line_len, 66);
  EXPECT_EQ(r.pages[0], full + u"\r" + u"b");  // a width-broken line is followed by one CR

  Result exact = Paginate(full);
  EXPECT_EQ(exact.lines.size(), 1u);
  EXPECT_EQ(exact.max_line_len, 0);
}

TEST(Pagination, TwelveTabsFitAndTheThirteenthBreaks) {
  Result r = Paginate(std::u16string(13, u'\t'));
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0], std::u16string(12, u'\t'));
  EXPECT_EQ(r.lines[1], u"\t");
  EXPECT_EQ(Paginate(std::u16string(12, u'\t')).lines.size(), 1u);
}

TEST(Pagination, CarriageReturnsAndLineFeeds) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> lines;
  } cases[] = {
      {u"abc\r\n\r\ndef", {u"abc", u"\r\n", u"\r\ndef"}},
      {u"abc\r\ndef\r\n", {u"abc", u"\r\ndef"}},  // no extra line for the final break
      {u"abc\r\ndef", {u"abc", u"\r\ndef"}},      // the last line is kept
      {u"\r\nabc", {u"\r\nabc"}},                 // a CR at a line start cuts nothing
      {u"a", {u"a"}},
      // A line feed of its own breaks as a CR does and begins the next line; one after a CR
      // stays that break's.
      {u"abc\ndef\nghi", {u"abc", u"\ndef", u"\nghi"}},
      {u"abc\n\ndef", {u"abc", u"\n", u"\ndef"}},
      {u"abc\ndef\n", {u"abc", u"\ndef"}},  // no extra line for the final line feed
      {u"\nabc", {u"\nabc"}},                // at a line start it cuts nothing
      {u"abc\rdef\r", {u"abc", u"\rdef"}},  // a CR alone stays a break
      {u"abc\r\ndef\nghi\rjkl", {u"abc", u"\r\ndef", u"\nghi", u"\rjkl"}},
      {u"abc\n\r\ndef", {u"abc", u"\n", u"\r\ndef"}},
  };
  for (const Case& c : cases) {
    Result r = Paginate(c.text);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.lines, c.lines) << sltest::Utf8(c.text);
    ASSERT_EQ(r.pages.size(), 1u);
  }
  EXPECT_EQ(Paginate(u"a").max_line_len, 0);
}

TEST(Pagination, ThirtyFifthWidthBrokenLineEndsThePageWithoutCarriageReturn) {
  std::u16string line(57, u'a');
  std::u16string text;
  for (int i = 0; i < 35; ++i) text += line;
  text += u"bbbbb";
  Result r = Paginate(text);
  ASSERT_EQ(r.pages.size(), 2u);
  std::u16string expected;
  for (int i = 0; i < 35; ++i) expected += line + (i < 34 ? u"\r" : u"");
  EXPECT_EQ(r.pages[0], expected);
  EXPECT_EQ(r.pages[1], u"bbbbb");
}

TEST(Pagination, EmptyTextFailsAndKeepsThePreviousBook) {
  TextDocumentParser parser(FakeMeasure());
  ASSERT_TRUE(parser.ParseWide(u"first", nullptr));
  EXPECT_FALSE(parser.ParseWide(u"", nullptr));
  EXPECT_FALSE(parser.ParseWide(std::u16string(u"\0abc", 4), nullptr));  // ends at its first zero
  TextPages* p = parser.AcquirePages();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->pages().front(), u"first");
  p->Release();
}

TEST(Pagination, PagesHandedOutStayValidAfterTheNextBook) {
  TextDocumentParser parser(FakeMeasure());
  ASSERT_TRUE(parser.ParseWide(u"old book", nullptr));
  TextPages* kept = parser.AcquirePages();
  ASSERT_TRUE(parser.ParseWide(u"new book", nullptr));
  EXPECT_EQ((*kept->GetData(0))[0], u"old book");
  EXPECT_EQ(kept->GetLine(0), u"old book");
  EXPECT_TRUE(kept->GetLine(1).empty());  // past the last line
  EXPECT_EQ(kept->GetData(1), nullptr);   // lines are read one at a time
  kept->Release();
  TextPages* now = parser.AcquirePages();
  EXPECT_EQ(now->pages()[0], u"new book");
  now->Release();
}

TEST(WidthCache, EveryUnitReachesTheFontOnce) {
  int calls = 0;
  TextMeasure m([&](char16_t u) { ++calls; return u >= 0x4E00 ? 13 : 7; }, 7);
  for (int round = 0; round < 3; ++round)
    for (char16_t u = 0x4E00; u < 0x4E00 + 3000; ++u) ASSERT_EQ(m.GetCharWidth(u), 13);
  for (char16_t u = 0x20; u < 0x7F; ++u) EXPECT_EQ(m.GetCharWidth(u), 7);
  EXPECT_EQ(calls, 3000 + 0x5F);
}

TEST(WidthCache, MissingWidthFallsBackToTheAverage) {
  TextMeasure m([](char16_t) { return 0; }, 6);
  EXPECT_EQ(m.GetCharWidth(u'a'), 6);
  EXPECT_EQ(m.GetCharWidth(u'中'), 12);
  TextMeasure none([](char16_t) { return 0; }, 0);
  EXPECT_EQ(none.GetCharWidth(u'a'), 1);
}

TEST(Chapters, TitleRules) {
  struct Case {
    const char16_t* line;
    bool title;
  } cases[] = {
      {u"\r\n第一章 风起", true},
      {u"第三回 夜话", true},
      {u"第二部分", false},
      {u"第二部分 PART", false},  // 第 decides alone
      {u"xx PART yy", true},
      {u"xx part yy", false},
      {u"\r\nChapter 1 The Road", true},  // after a hard break: the word anywhere
      {u"Chapter 1. The Road", true},
      {u"Chapter 1 The Road", false},
      {u"Chapter 12, two", true},
      {u"Chapter ☆ star", true},
      {u"Chapter #3", true},
      {u"Chapter 一、开端", true},
      {u"Chapter 一 开端", false},
      {u"plain text", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsChapterTitle(c.line), c.title) << sltest::Utf8(c.line);
  std::u16string long_line = u"第一章" + std::u16string(47, u'x');
  EXPECT_EQ(long_line.size(), 50u);
  EXPECT_FALSE(IsChapterTitle(long_line));
  EXPECT_TRUE(IsChapterTitle(long_line.substr(0, 49)));
}

TEST(Chapters, EntriesCarryPageAndLineOffset) {
  std::u16string text = Lines(35);
  text += u"\r\nA\r\nB\r\n第二章 三行";  // third line of page 2
  for (int i = 4; i < 10; ++i) text += u"\r\nC";
  text += u"\r\n第三章 十行";  // tenth line of page 2
  text += u"\r\n　第四章　";
  Result r = Paginate(u"第一章 开始\r\n" + text);
  ASSERT_EQ(r.chapters.size(), 4u);
  EXPECT_EQ(r.chapters[0].title, u"第一章 开始");
  EXPECT_EQ(r.chapters[0].page, 1);
  EXPECT_EQ(r.chapters[0].other(), u"1,0,1");
  // One line more ahead of the book shifts everything by one line.
  EXPECT_EQ(r.chapters[1].title, u"第二章 三行");
  EXPECT_EQ(r.chapters[1].page, 2);
  EXPECT_EQ(r.chapters[1].other(), u"1,10000,2");
  EXPECT_EQ(r.chapters[2].other(), u"1,80000,2");
  EXPECT_EQ(r.chapters[3].title, u"第四章");  // full-width blanks trimmed too
  // The page text keeps the line break before a title.
  EXPECT_NE(r.pages[1].find(u"\r\n第二章 三行"), std::u16string::npos);

  Result second_page = Paginate(text);
  ASSERT_GE(second_page.chapters.size(), 2u);
  EXPECT_EQ(second_page.chapters[0].other(), u"1,0,2");
  EXPECT_EQ(second_page.chapters[1].other(), u"1,70000,2");
}

TEST(BigBlock, GrowingKeepsTheContents) {
  // From small pages to huge ones and on, moved or copied: every word written stays.
  BigBlock block(1000);
  EXPECT_GE(block.size(), 1000u);
  size_t filled = 0;
  for (size_t bytes : {size_t(70000), BigBlock::kHugePage + 1, 3 * BigBlock::kHugePage, 9 * BigBlock::kHugePage}) {
    auto* words = static_cast<uint32_t*>(block.data());
    for (size_t i = filled; i < block.size() / 4; i += 1000) words[i] = uint32_t(i * 2654435761u);
    filled = (block.size() / 4 + 999) / 1000 * 1000;  // the next word to write
    block.Grow(bytes);
    ASSERT_GE(block.size(), bytes);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.data()) % (bytes >= BigBlock::kHugePage ? BigBlock::kHugePage : 4096), 0u);
    words = static_cast<uint32_t*>(block.data());
    for (size_t i = 0; i < filled; i += 1000) ASSERT_EQ(words[i], uint32_t(i * 2654435761u)) << bytes << " " << i;
  }
  BigBlock moved = std::move(block);
  EXPECT_EQ(block.data(), nullptr);
  EXPECT_EQ(static_cast<uint32_t*>(moved.data())[1000], uint32_t(1000 * 2654435761u));
}

TEST(Pagination, ABookLargerThanForeseenKeepsEveryPageAndLine) {
  // The page texts and the line list live in blocks sized from the size foreseen; a book that
  // outgrows them moves its open page to a new block and its line list grows in place. Lines
  // broken only by CR LF join into the text again.
  std::u16string text;
  for (int i = 0; text.size() < 400000; ++i) text += u"line " + sltest::U16(std::to_string(i)) + u" 中文\r\n";
  for (size_t foreseen : {size_t(16), size_t(0), text.size()}) {
    TextDocumentParser parser(FakeMeasure());
    std::unique_ptr<PageBuilder> builder = parser.Begin(nullptr, foreseen);
    for (size_t at = 0; at < text.size(); at += 4093) builder->Feed(text.data() + at, std::min<size_t>(4093, text.size() - at));
    ASSERT_TRUE(parser.Commit(*builder));
    TextPages* p = parser.AcquirePages();
    std::u16string joined;
    for (std::u16string_view page : p->pages()) joined += page;
    EXPECT_EQ(joined, text.substr(0, text.size() - 2)) << foreseen;  // the last CR LF ends the last line
    ASSERT_EQ(p->line_count(), size_t(std::count(text.begin(), text.end(), u'\n'))) << foreseen;
    EXPECT_EQ(p->line(0), u"line 0 中文");
    EXPECT_EQ(p->line(12345), u"\r\nline 12345 中文");
    p->Release();
  }
}

TEST(Pagination, TextFedInPiecesMakesTheSamePages) {
  // A book is paginated as it is decoded: pieces cut anywhere (inside a CR LF, before a unit
  // that breaks the width, in a title) must give the pages, lines and titles of the whole text.
  std::mt19937 rng(5);
  std::u16string text = u"\r\nChapter 1. Start\r\n";
  const std::u16string bits[] = {u"abc", u"\r\n", u"\r", u"\r\r\n", u"W", u"\t\t\t", u"第三章 山", u"PART two",
                                 std::u16string(70, u'x'), std::u16string(61, u'a'), u"中文字", u"\n\n"};
  for (int i = 0; i < 3000; ++i) text += bits[rng() % std::size(bits)];
  Result whole = Paginate(text);
  ASSERT_TRUE(whole.ok);
  ASSERT_GT(whole.pages.size(), 10u);
  ASSERT_GT(whole.chapters.size(), 10u);
  for (int round = 0; round < 20; ++round) {
    TextDocumentParser parser(FakeMeasure());
    std::vector<ChapterEntry> chapters;
    std::unique_ptr<PageBuilder> builder = parser.Begin(&chapters);
    for (size_t at = 0; at < text.size();) {
      size_t n = std::min(text.size() - at, size_t(1 + rng() % (round < 10 ? 3 : 400)));
      builder->Feed(text.data() + at, n);
      at += n;
    }
    ASSERT_TRUE(parser.Commit(*builder));
    TextPages* p = parser.AcquirePages();
    EXPECT_EQ(p->CopyPages(), whole.pages) << "round " << round;
    EXPECT_EQ(p->CopyLines(), whole.lines) << "round " << round;
    EXPECT_EQ(p->max_line_len(), whole.max_line_len);
    p->Release();
    ASSERT_EQ(chapters.size(), whole.chapters.size());
    for (size_t i = 0; i < chapters.size(); ++i) {
      EXPECT_EQ(chapters[i].title, whole.chapters[i].title);
      EXPECT_EQ(chapters[i].other(), whole.chapters[i].other());
    }
  }
}

// The pagination as written out plainly, unit by unit, to check the line breaker against: widths
// from the same fake font, a CR (and, when asked, a line feed that follows no CR) ends a line.
struct Reference {
  std::vector<std::u16string> pages, lines;
  std::vector<ChapterEntry> chapters;
  int longest = 0;
};

Reference ReferencePaginate(const std::u16string& text, bool lone_lf_breaks) {
  auto width_of = [](char16_t u) { return u == u'x' ? 1 : u == u'W' ? 600 : 10; };
  Reference r;
  std::u16string page;
  int on_page = 0, width = 0;
  size_t start = 0, pos = 0;
  auto add_line = [&](const std::u16string& line, bool width_broken) {
    if (!width_broken && IsChapterTitle(line))
      r.chapters.push_back(ChapterEntry{TrimTitle(line), int(r.pages.size()) + 1, std::max(on_page - 2, 0)});
    r.lines.push_back(line);
    page += line;
    if (++on_page == 35) {
      r.pages.push_back(page);
      page.clear();
      on_page = 0;
    } else if (width_broken) {
      page += u'\r';
    }
  };
  auto is_break = [&](size_t i) {
    return text[i] == u'\r' || (lone_lf_breaks && text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'));
  };
  while (pos < text.size()) {
    const char16_t u = text[pos];
    if (!is_break(pos)) width += u == u'\t' ? 48 : width_of(u);
    if (width > 579) {
      const size_t n = pos - start;
      r.longest = std::max(r.longest, int(n));
      width = 0;
      if (n > 0) {
        add_line(text.substr(start, n), true);
        start = pos;
        continue;
      }
      ++pos;
      continue;
    }
    if (is_break(pos) && pos > start) {
      add_line(text.substr(start, pos - start), false);
      start = pos;
      width = 0;
    }
    ++pos;
  }
  size_t k = start;
  if (k < text.size() && text[k] == u'\r') {
    ++k;
    if (k < text.size() && text[k] == u'\n') ++k;
  } else if (k < text.size() && is_break(k)) {
    ++k;
  }
  if (k < text.size()) add_line(text.substr(start), false);
  if (!page.empty() || on_page > 0) r.pages.push_back(page);
  return r;
}

void ExpectSameAsReference(const std::u16string& text, const Reference& want, const std::string& what) {
  // Whole, and fed in pieces cut anywhere (a CR and its line feed may come in two pieces).
  std::mt19937 rng(11);
  for (int round = 0; round < 4; ++round) {
    TextDocumentParser parser(FakeMeasure());
    std::vector<ChapterEntry> chapters;
    std::unique_ptr<PageBuilder> builder = parser.Begin(&chapters);
    for (size_t at = 0; at < text.size();) {
      const size_t n = round == 0 ? text.size() : std::min(text.size() - at, size_t(1 + rng() % 5));
      builder->Feed(text.data() + at, n);
      at += n;
    }
    ASSERT_TRUE(parser.Commit(*builder)) << what;
    TextPages* p = parser.AcquirePages();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->CopyPages(), want.pages) << what << " round " << round;
    EXPECT_EQ(p->CopyLines(), want.lines) << what << " round " << round;
    EXPECT_EQ(p->max_line_len(), want.longest) << what;
    p->Release();
    ASSERT_EQ(chapters.size(), want.chapters.size()) << what;
    for (size_t i = 0; i < chapters.size(); ++i) {
      EXPECT_EQ(chapters[i].title, want.chapters[i].title) << what;
      EXPECT_EQ(chapters[i].other(), want.chapters[i].other()) << what;
    }
  }
}

TEST(Pagination, LineEndsOfEveryKindCutAsWrittenOut) {
  // Random books of paragraphs (titles, blank lines, lines cut by the width) with CR LF, LF, CR or
  // a mixture of them between the paragraphs.
  std::mt19937 rng(23);
  const std::u16string words[] = {u"abc", u"第三章 山", u"PART two", std::u16string(70, u'x'), std::u16string(61, u'a'),
                                  u"中文字", u"\t\t", u"W", u"Chapter 2. Go", u"第七回"};
  const std::u16string ends[] = {u"\r\n", u"\n", u"\r"};
  for (int style = 0; style < 4; ++style) {
    std::u16string text;
    for (int i = 0; i < 1500; ++i) {
      text += words[rng() % std::size(words)];
      if (rng() % 3 == 0) text += style < 3 ? ends[style] : ends[rng() % 3];
    }
    const Reference want = ReferencePaginate(text, true);
    ASSERT_GT(want.pages.size(), 3u);
    ASSERT_GT(want.chapters.size(), 10u);
    ExpectSameAsReference(text, want, "style " + std::to_string(style));
    if (style == 0) {
      // A book with CR LF only cuts exactly as when line feeds never broke a line.
      const Reference cr_only = ReferencePaginate(text, false);
      EXPECT_EQ(want.pages, cr_only.pages);
      EXPECT_EQ(want.lines, cr_only.lines);
    }
  }
}

TEST(Pagination, OneBookWithEachLineEndHasTheSameChaptersAndPages) {
  // Paragraphs short of the width limit: whatever ends them, the lines hold the same text and the
  // titles land on the same pages and lines.
  std::vector<std::u16string> paragraphs;
  for (int c = 1; c <= 9; ++c) {
    paragraphs.push_back(u"第" + sltest::U16(std::to_string(c)) + u"章 标题");
    for (int k = 0; k < 3 + c * 4; ++k) paragraphs.push_back(u"正文" + std::u16string(size_t(k % 30), u'字'));
    paragraphs.push_back(u"");
  }
  struct Style {
    const char16_t* end;
    const char* name;
  } styles[] = {{u"\r\n", "CR LF"}, {u"\n", "LF"}, {u"\r", "CR"}};
  std::vector<Result> results;
  for (const Style& st : styles) {
    std::u16string text;
    for (size_t i = 0; i < paragraphs.size(); ++i) text += (i ? std::u16string(st.end) : u"") + paragraphs[i];
    results.push_back(Paginate(text));
    ASSERT_TRUE(results.back().ok) << st.name;
  }
  const Result& crlf = results[0];
  ASSERT_EQ(crlf.chapters.size(), 9u);
  ASSERT_GT(crlf.pages.size(), 3u);
  for (size_t s = 1; s < results.size(); ++s) {
    const Result& r = results[s];
    EXPECT_EQ(r.pages.size(), crlf.pages.size()) << styles[s].name;
    ASSERT_EQ(r.lines.size(), crlf.lines.size()) << styles[s].name;
    for (size_t i = 0; i < r.lines.size(); ++i) {
      // The same line after the break characters it begins with.
      auto body = [](const std::u16string& l) { return l.substr(std::min(l.find_first_not_of(u"\r\n"), l.size())); };
      EXPECT_EQ(body(r.lines[i]), body(crlf.lines[i])) << styles[s].name << " line " << i;
    }
    ASSERT_EQ(r.chapters.size(), crlf.chapters.size()) << styles[s].name;
    for (size_t i = 0; i < r.chapters.size(); ++i) {
      EXPECT_EQ(r.chapters[i].title, crlf.chapters[i].title);
      EXPECT_EQ(r.chapters[i].page, crlf.chapters[i].page);
      EXPECT_EQ(r.chapters[i].other(), crlf.chapters[i].other());
    }
  }
}

TEST(Chapters, WidthBrokenLinesAreNeverTested) {
  // "PART" sits inside a line that the width limit ends.
  std::u16string text = u"PART" + std::u16string(60, u'a') + u"\r\nend";
  Result r = Paginate(text);
  EXPECT_TRUE(r.chapters.empty());
}

}  // namespace

namespace {

TEST(PlatformFont, MeasuresWithTheReaderFont) {
  std::unique_ptr<TextMeasure> m = TextMeasure::CreateDefault();
  int a = m->GetCharWidth(u'a');
  int wide = m->GetCharWidth(u'中');
  EXPECT_GT(a, 0);
  EXPECT_GT(wide, a);  // a CJK character is wider than a Latin letter at 13 px
  EXPECT_EQ(m->GetCharWidth(u'中'), wide);
  // A line of CJK characters wraps where the measured widths say.
  TextDocumentParser parser(TextMeasure::CreateDefault());
  ASSERT_TRUE(parser.ParseWide(std::u16string(200, u'中'), nullptr));
  TextPages* p = parser.AcquirePages();
  ASSERT_GE(p->line_count(), 2u);
  EXPECT_EQ(int(p->line(0).size()), kLineWidthLimit / wide);
  p->Release();
}

}  // namespace
