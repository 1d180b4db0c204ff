// The paragraph: breaking with the width table, hit tests of a line, "Set", the rubber band over the
// lines in a headless window; the icon cache.
#include "gui/controls/file_icon_cache.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/text/zu_html_paragraph.h"
#include "text_test_util.h"

namespace {

using text_test::TextFixture;

class ParagraphTest : public TextFixture {
 protected:
  ParagraphTest() : TextFixture(false) {}
  ZuHtmlParagraph* Make(const char* text, int width) {
    auto* p = dynamic_cast<ZuHtmlParagraph*>(GetWidgetFactory()->CreateWidget("ZuHtml", host()));
    EXPECT_NE(p, nullptr);
    if (!p) return nullptr;
    p->SetAttribute("text", text);
    p->SetPos(ZuRect().SetXYWH(10, 10, width, 150));
    return p;
  }
  static CharWidthTable* Table() { return GetCharWidthTable(); }
};

TEST_F(ParagraphTest, WidthTable) {
  CharWidthTable* t = Table();
  ASSERT_NE(t, nullptr);
  EXPECT_GT(t->GetCjkWidth(), 0);
  EXPECT_GT(t->GetCharWidth(u'W'), 0);
  EXPECT_GT(t->GetLineHeight(), 0);
  // ASCII by its own widths, everything from 0x7F on as one CJK character.
  EXPECT_EQ(t->GetTextWidth(u"ab"), t->GetCharWidth(u'a') + t->GetCharWidth(u'b'));
  EXPECT_EQ(t->GetTextWidth(u"命\x7f"), 2 * t->GetCjkWidth());
}

TEST_F(ParagraphTest, Breaking) {
  CharWidthTable* t = Table();
  ASSERT_NE(t, nullptr);
  const int w = t->GetCharWidth(u'm');
  // Fits: one line, no newline needed.
  ZuHtmlParagraph* one = Make("mmm", 10 * w);
  ASSERT_EQ(one->GetLineCount(), 1);
  EXPECT_EQ(one->GetLine(0)->text(), u"mmm");
  EXPECT_EQ(one->GetLine(0)->GetBounds().Width(), 3 * w);
  // A newline ends its line and stays in its text; the unit that overflows stays on its line.
  ZuHtmlParagraph* p = Make("mm\nmmmmm", 3 * w + w / 2);
  ASSERT_EQ(p->GetLineCount(), 3);
  EXPECT_EQ(p->GetLine(0)->text(), u"mm\n");
  EXPECT_EQ(p->GetLine(1)->text(), u"mmmm");
  EXPECT_EQ(p->GetLine(2)->text(), u"m");
  const int h = t->GetLineHeight();
  EXPECT_EQ(p->GetLine(1)->GetBounds().top, h);
  EXPECT_EQ(p->GetLine(2)->line(), 2);
}

TEST_F(ParagraphTest, SetTwiceReplacesTheLines) {
  ZuHtmlParagraph* p = Make("first", 200);
  ASSERT_EQ(p->GetLineCount(), 1);
  ZuGuiArgs args;
  args.SetChildString("Value", "one\ntwo");
  p->ExecCommand(u"Set", &args);
  p->ExecCommand(u"Set", &args);
  ASSERT_EQ(p->GetLineCount(), 2);
  EXPECT_EQ(p->GetLine(0)->text(), u"one\n");
  EXPECT_EQ(p->GetLine(1)->text(), u"two");
}

TEST_F(ParagraphTest, HitTestsOfALine) {
  CharWidthTable* t = Table();
  ASSERT_NE(t, nullptr);
  ZuHtmlParagraph* p = Make("mmm", 200);
  ZuEditElement* line = p->GetLine(0);
  const int left = line->GetFrameRect().left, y = line->GetFrameRect().top + 2;
  const int w = t->GetCharWidth(u'm');
  struct Case {
    int px;
    int index;
    int offset;
  } cases[] = {
      {0, 0, 0},                  // before the text
      {w / 2 - 1, 0, 0},          // the left half of the first character
      {w / 2 + 1, 1, w},          // its right half
      {w, 1, w},                  // exactly on an edge
      {w + 1, 2, 2 * w},          // inside the second: its right edge
      {10 * w, 3, 3 * w},         // past the end
  };
  for (const Case& c : cases) {
    int index = -1;
    EXPECT_EQ(line->HitTestChar(ZuPoint(left + c.px, y), &index), c.offset) << c.px;
    EXPECT_EQ(index, c.index) << c.px;
  }
}

TEST_F(ParagraphTest, PressAndDragSelectAcrossLines) {
  CharWidthTable* t = Table();
  ASSERT_NE(t, nullptr);
  const int w = t->GetCharWidth(u'm');
  ZuHtmlParagraph* p = Make("mmmm\nmmmm\nmmmm", 20 * w);
  ASSERT_EQ(p->GetLineCount(), 3);
  const ZuRect first = p->GetLine(0)->GetFrameRect();
  const ZuRect last = p->GetLine(2)->GetFrameRect();
  const int x0 = first.left + w + 1, y0 = first.top + 2;
  text_test::Press(host(), x0, y0);
  EXPECT_EQ(p->GetAnchor(), p->GetLine(0));
  EXPECT_EQ(p->GetAnchorLine(), 0);
  text_test::PlaceCursor(host(), last.left + 2 * w + 1, last.top + 2);
  text_test::Route(host(), WM_MOUSEMOVE, MK_LBUTTON, text_test::Point(last.left + 2 * w + 1, last.top + 2));
  // The anchor runs to its end, the middle line is whole, the last line from its start.
  EXPECT_EQ(p->GetLine(0)->end_index(), 5);
  EXPECT_TRUE(p->GetLine(1)->whole_line());
  EXPECT_TRUE(p->GetLine(2)->has_selection());
  EXPECT_EQ(p->GetLine(2)->start_index(), 0);
  EXPECT_EQ(p->GetLine(2)->end_index(), 3);
  text_test::Release(host(), last.left + 2 * w + 1, last.top + 2);
  // A new press clears every line.
  text_test::Press(host(), x0, y0);
  EXPECT_FALSE(p->GetLine(1)->whole_line());
  EXPECT_FALSE(p->GetLine(2)->has_selection());
  text_test::Release(host(), x0, y0);
}

TEST(FileIconCacheTest, OneLookupPerExtension) {
  FileIconCache cache;
  HICON a = cache.GetIconForFile(u"book.txt");
  const size_t after_first = cache.size();
  EXPECT_EQ(after_first, 1u);
  EXPECT_EQ(cache.GetIconForFile(u"other.TXT.txt"), a);
  EXPECT_EQ(cache.GetIconForExtension(u"txt"), a);
  EXPECT_EQ(cache.size(), 1u);
  cache.GetIconForFile(u"noext");
  cache.GetIconForFile(u"again");
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(GetFileIconCache(), GetFileIconCache());
}

}  // namespace
