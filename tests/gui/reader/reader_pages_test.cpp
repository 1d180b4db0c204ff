// Pages: lazy loading, answers from the unloaded text against the loaded element's, rows that break
// only at line ends, and the book reference the reader keeps.
#include <cstdio>
#include <set>

#include "gui/text/zu_text_element.h"
#include "reader_fixture.h"

namespace {

using reader_test::ReaderFixture;

class PagesTest : public ReaderFixture {};

// Pages with every kind of line end and awkward content.
std::vector<std::u16string> MixedPages() {
  std::vector<std::u16string> pages = reader_test::ChineseBook(3);
  pages.push_back(u"第一行\r\n第二行\r第三行\n第四行\r\n\r\n\tTab\r\nend");
  pages.push_back(u"Ascii Line ONE\r\nline two  \r\n   indented\r\n");
  pages.push_back(u"\r\n\r\nafter blanks");
  pages.push_back(u"soft\r\r\nbreak\r\r\r\nend\xD800x");
  pages.push_back(u"vertical\x0Btab\r\nnext\x0B");
  return pages;
}

TEST_F(PagesTest, UnloadedAnswersEqualLoadedOnes) {
  SetBook(MixedPages());
  SetFont("12");
  for (int i = 0; i < reader_->PageCount(); ++i) {
    ZuReaderPage* page = reader_->PageAt(i);
    ASSERT_FALSE(page->IsLoaded());
    const std::u16string text = page->GetText();
    const int rows = page->GetLineCount();
    std::vector<std::u16string> lines;
    for (int l = 0; l < rows + 1; ++l) lines.push_back(page->GetLine(l));
    ASSERT_TRUE(page->EnsureLoaded());
    EXPECT_EQ(page->GetText(), text) << i;
    EXPECT_EQ(page->GetLineCount(), rows) << i;
    for (int l = 0; l < rows + 1; ++l) EXPECT_EQ(page->GetLine(l), lines[static_cast<size_t>(l)]) << i << ":" << l;
  }
}

// Every control character, the line and paragraph separators, lone surrogates and the object mark,
// alone, between letters, next to line ends and doubled: the unloaded answers follow the engine's.
TEST_F(PagesTest, ControlCharactersGiveTheEngineRows) {
  std::vector<char16_t> units;
  for (char16_t c = 1; c < 0x20; ++c) units.push_back(c);
  for (char16_t c : {u'\x7F', u'\x85', u'\u2028', u'\u2029', u'\uFFFC', u'\uFEFF', char16_t(0xD800), char16_t(0xDC00)})
    units.push_back(c);
  std::vector<std::u16string> pages;
  for (char16_t c : units) {
    const std::u16string u(1, c);
    for (const std::u16string& page :
         {u, u + u, u"ab" + u + u"cd", u"ab\r" + u + u"\ncd", u"ab" + u + u"\r\ncd", u"ab\r\n" + u, u + u"\r\n",
          u"ab\r" + u, u"ab" + u + u + u"\rcd", u"ab\r\r" + u + u"\n", u"ab" + u + u"\r\r\ncd"})
      pages.push_back(page);
  }
  SetBook(pages);
  SetFont("12");
  for (int i = 0; i < reader_->PageCount(); ++i) {
    ZuReaderPage* page = reader_->PageAt(i);
    ASSERT_FALSE(page->IsLoaded());
    const std::u16string text = page->GetText();
    const int rows = page->GetLineCount();
    std::vector<std::u16string> lines;
    for (int l = 0; l < rows + 1; ++l) lines.push_back(page->GetLine(l));
    ASSERT_TRUE(page->EnsureLoaded());
    std::string shown;  // the page with its control characters as numbers
    for (char16_t c : page->GetPageText())
      shown += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : "<" + std::to_string(int{c}) + ">";
    EXPECT_EQ(page->GetText(), text) << shown;
    EXPECT_EQ(page->GetLineCount(), rows) << shown;
    for (int l = 0; l < rows + 1; ++l)
      EXPECT_EQ(page->GetLine(l), lines[static_cast<size_t>(l)]) << shown << " row " << l;
    page->Unload();
  }
}

TEST_F(PagesTest, RowsBreakOnlyAtLineEndsAndEveryPageFits) {
  SetBook(reader_test::ChineseBook(4));
  SetFont("12");
  Paint();
  ZuReaderPage* page = reader_->PageAt(0);
  ASSERT_TRUE(page->IsLoaded());
  // 35 lines and the empty row after the last line end: no line wrapped in the widest line's width.
  EXPECT_EQ(page->GetLineCount(), 36);
  ZuTextElement* e = page->GetTextWidget();
  LONG min = 0, max = 0, pos = 0, pg = 0;
  BOOL enabled = FALSE;
  e->GetVScrollInfo(&min, &max, &pos, &pg, &enabled);
  EXPECT_LE(max - min, reader_->PageTextHeight());
}

TEST_F(PagesTest, WidestLineIsMeasuredInPlace) {
  std::vector<std::u16string> pages = {u"ab\r\nabcdef\r\nabc", u"x\r\n\taaaaaaa\r"};
  SetBook(pages);
  SetFont("12");
  double expected = 0;
  for (const std::u16string& line : {std::u16string(u"ab\r\n"), std::u16string(u"abcdef\r\n"), std::u16string(u"abc"),
                                     std::u16string(u"x\r\n"), std::u16string(u"\taaaaaaa\r")}) {
    double w = 0;
    for (char16_t c : line) w += reader_->CharWidth(c);
    expected = std::max(expected, w);
  }
  // The tab line is the widest: 48 for the tab, the letters, 0 for the CR.
  EXPECT_DOUBLE_EQ(expected, 48 + 7 * reader_->CharWidth(u'a') + 0.0);
  EXPECT_DOUBLE_EQ(reader_->PageTextWidth(), expected);
}

TEST_F(PagesTest, PageWidthFollowsTheChosenFace) {
  // The widest line is measured in the face chosen: its width is that line's extent in that face
  // (what the engine draws), for each CJK face; the faces' widths differ.
  const std::u16string widest = u"Latin text 1234, 中文字符也在这一行";
  SetBook({u"短行\r\n" + widest + u"\r\n也短"});
  std::set<int> widths;
  for (const char16_t* face : {u"WenQuanYi Micro Hei", u"WenQuanYi Micro Hei Mono", u"AR PL UMing CN"}) {
    SetFont("12", face);
    HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, face);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE extent{};
    GetTextExtentPoint32W(dc, widest.data(), static_cast<int>(widest.size()), &extent);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(font);
    // The line as storeLink cuts it begins with the CR LF before it; the LF is measured too.
    EXPECT_EQ(static_cast<int>(reader_->PageTextWidth()), extent.cx + reader_->CharWidth(u'\n'))
        << (face[0] == u'A' ? "Ming" : "Hei");
    widths.insert(static_cast<int>(reader_->PageTextWidth()));
  }
  EXPECT_EQ(widths.size(), 3u);
}

TEST_F(PagesTest, LinesEndedByLineFeedsAloneAreMeasuredOneByOne) {
  // As storeLink cuts a book saved with line feeds alone: each line after the first begins with
  // its line feed. The page is as wide as its widest line, and the engine shows one row per line.
  std::vector<std::u16string> pages = {u"abc\nabcdefgh\nab\n\nabcd"};
  SetBook(pages);
  SetFont("12");
  double widest = 0;
  for (char16_t c : std::u16string(u"abcdefgh")) widest += reader_->CharWidth(c);
  EXPECT_DOUBLE_EQ(reader_->PageTextWidth(), widest);
  Paint();
  ZuReaderPage* page = reader_->PageAt(0);
  ASSERT_TRUE(page->IsLoaded());
  EXPECT_EQ(page->GetLineCount(), 5);
  EXPECT_EQ(page->GetLine(1), u"abcdefgh\r");
}

TEST_F(PagesTest, SetKeepsOneReferenceUntilTheNext) {
  const int before = reader_test::FakeBook::live();
  reader_test::FakeBook* first = SetBook(reader_test::ChineseBook(2));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->refs(), 1);
  SetBook(reader_test::ChineseBook(3));
  // The first book went with its last reference.
  EXPECT_EQ(reader_test::FakeBook::live(), before + 1);
  EXPECT_EQ(reader_->PageCount(), 3);
  // An empty list leaves the reader empty.
  SetBook({});
  EXPECT_EQ(reader_->PageCount(), 0);
  EXPECT_EQ(reader_test::FakeBook::live(), before);
  // The snapshot the reader holds, handed over again, stays alive and is held once.
  reader_test::FakeBook* again = SetBook(reader_test::ChineseBook(2));
  ASSERT_NE(again, nullptr);
  ZuGuiArgs args;
  args.SetUserData(static_cast<ZuRawData<std::u16string>*>(again));
  reader_->ExecCommand(u"Set", &args);
  EXPECT_EQ(again->refs(), 1);
  EXPECT_EQ(reader_->PageCount(), 2);
  EXPECT_FALSE(reader_->PageAt(1)->GetText().empty());
}

TEST_F(PagesTest, PagesLeavingTheViewGiveTheirEngineBack) {
  SetBook(reader_test::ChineseBook(60));
  SetFont("12");
  for (int y = 0; y < 40000; y += 600) {
    layout_->SetScrollPos(y);
    Paint();
  }
  EXPECT_GT(reader_->PagesLoadedEver(), 30);
  EXPECT_LE(reader_->LoadedPageCount(), static_cast<int>(ZuNovelWidget::kRecentPages) + 5);
}

// Jumping through a book keeps only the page objects near the view (and a few with an engine): the
// others are made again from the book when shown again, so memory stays flat however far one reads.
TEST_F(PagesTest, PagesLeftBehindAreNotKept) {
  SetBook(reader_test::ChineseBook(300));
  SetFont("12");
  for (int round = 0; round < 2; ++round)
    for (int page = 1; page <= 300; page += 7) {
      reader_->GoToPage(round ? 301 - page : page);
      Paint();
    }
  EXPECT_GT(reader_->PagesLoadedEver(), 80);
  EXPECT_LE(reader_->PagesMade(), static_cast<int>(ZuNovelWidget::kMadePagesKept) + 8);
  EXPECT_EQ(static_cast<int>(reader_->children.size()), reader_->PagesMade());
  // A page shown before is made again, whole.
  reader_->GoToPage(8);
  Paint();
  ZuReaderPage* page = reader_->PageIfMade(7);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->IsLoaded());
  EXPECT_EQ(page->GetPageNumber(), 8);
  EXPECT_EQ(page->GetText(), ZuReaderPage::EngineText(reader_test::ChineseBook(300)[7]));
}

TEST_F(PagesTest, NoGeometryDividesByZeroBeforeAFont) {
  SetBook(reader_test::ChineseBook(2));
  EXPECT_GT(reader_->LineHeight(), 0);
  EXPECT_GT(reader_->PagePitch(), 0);
  EXPECT_GT(reader_->CharWidth(u'天'), 0);
  Paint();
  EXPECT_TRUE(reader_->PageAt(0)->IsLoaded());
}

}  // namespace

namespace {

class PageEditTest : public ReaderFixture {};

TEST_F(PageEditTest, NumberModeKeepsFiveDigitsAndTheMaximum) {
  auto* page = new ZuReaderPage(host_.get(), IntQuad(), nullptr, host_->window(), 0, true, nullptr);
  page->SetPos(ZuRect().SetXYWH(10, 10, 200, 40));
  page->SetAttribute("number", "true");
  page->SetAttribute("number_max", "99999");
  ASSERT_TRUE(page->EnsureLoaded());
  EXPECT_TRUE(page->OnChar(u"7"));
  EXPECT_FALSE(page->OnChar(u"x"));
  page->OnTextChanged(nullptr, u"12345");
  EXPECT_EQ(page->GetKeptText(), u"12345");
  // A sixth digit gives way to the kept text.
  page->OnTextChanged(nullptr, u"123456");
  EXPECT_EQ(page->GetText(), u"12345");
  page->SetAttribute("number_max", "999");
  page->OnTextChanged(nullptr, u"1500");
  EXPECT_EQ(page->GetText(), u"999");
}

TEST_F(PageEditTest, CommandsAndFiles) {
  auto* page = new ZuReaderPage(host_.get(), IntQuad(), nullptr, host_->window(), 0, true, nullptr);
  page->SetPos(ZuRect().SetXYWH(10, 10, 200, 40));
  ZuGuiArgs get;
  page->ExecCommand(u"GetText", &get);
  EXPECT_EQ(get.GetChildString("EditText"), "");
  const std::string path = ::testing::TempDir() + "/page_file.txt";
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite("abc\0def", 1, 7, f);
    std::fclose(f);
  }
  ZuGuiArgs load;
  load.SetChildWString("Value", std::u16string(path.begin(), path.end()));
  page->ExecCommand(u"LoadFile", &load);
  page->ExecCommand(u"Get", &get);
  EXPECT_EQ(get.GetChildString("Value"), "abc");
  ZuGuiArgs missing;
  missing.SetChildWString("Value", u"/nonexistent/none.txt");
  page->ExecCommand(u"LoadFile", &missing);
  page->ExecCommand(u"UTF8", &missing);
  page->ExecCommand(u"Get", &get);
  EXPECT_EQ(get.GetChildString("Value"), "abc");
}

}  // namespace
