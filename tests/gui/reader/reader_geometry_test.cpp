// Page stacking, scrolling, zoom and reading positions, with the line height pinned to 20 pixels.
#include <algorithm>
#include <cmath>

#include "gui/controls/zu_button.h"
#include "gui/lists/zu_tab_layout.h"
#include "gui/text/zu_rich_edit_wrapper.h"
#include "reader_fixture.h"

namespace {

using reader_test::ReaderFixture;

class GeometryTest : public ReaderFixture {
 protected:
  void SetUp() override {
    SetBook(reader_test::ChineseBook(12));
    reader_->SetLineHeightForTesting(20);
    layout_->Relayout();
  }
  void ScrollTo(int y) { layout_->SetScrollPos(y); }
  std::u16string Other() {
    ZuGuiArgs a;
    reader_->ExecCommand(u"GetCurrentPage", &a);
    return a.GetChildWString("other");
  }
};

TEST_F(GeometryTest, PagePitchAndPlaces) {
  EXPECT_EQ(reader_->PageTextHeight(), 721);
  EXPECT_DOUBLE_EQ(reader_->PagePitch(), 826);
  const ZuRect third = reader_->ExpectedPageRect(3);
  EXPECT_EQ(third.top, 1652);
  EXPECT_EQ(third.Height(), 821);
  // In scroll coordinates the page's top edge lies 50 further down.
  ScrollTo(1702);
  EXPECT_EQ(reader_->CurrentPageNumber(), 3);
  ScrollTo(1752);
  const ReaderPosition p = reader_->GetReadingPosition();
  EXPECT_EQ(p.page, 3);
  EXPECT_EQ(p.kind, 1);
  EXPECT_DOUBLE_EQ(p.line_offset, 0);
  ScrollTo(0);
  EXPECT_EQ(reader_->CurrentPageNumber(), 1);
}

TEST_F(GeometryTest, PagesCorrectTheirPlaceWhenPainted) {
  Paint();
  ZuReaderPage* first = reader_->PageAt(0);
  EXPECT_EQ(first->GetBounds().top, 0);
  EXPECT_EQ(first->GetBounds().Height(), 821);
  // The page's frame on screen: 50 below the layout's top, none of the later pages painted.
  EXPECT_EQ(PageFrame(0).top, 50);
  EXPECT_FALSE(reader_->PageAt(5)->IsLoaded());
}

TEST_F(GeometryTest, ScrollToPageAndBack) {
  struct Case {
    const char16_t* other;
    const char* value;
    int expected_y;
  } cases[] = {
      // Kind 1: a quarter of a line below page 7's first text line.
      {u"1,2500,7", "", static_cast<int>(std::ceil(6 * 826 + 50 + 50 + 20 * 0.25))},
      // No such kind: page "Value" halfway into its top margin.
      {u"9,0,7", "4", 3 * 826 + 50 + 25},
      // Kind 2 at fraction 0: one line above the text bottom.
      {u"2,0,2", "", 826 + 50 + 50 + 721 - 20},
      {u"0,5000,3", "", 2 * 826 + 50 + 25},
      // A book opened for the first time has no page yet: it opens like page 1, not above it, so
      // that a turn by a page pitch lands on the next page's top.
      {u"", "0", 50 + 25},
      {u"", "", 50 + 25},
  };
  for (const Case& c : cases) {
    ZuGuiArgs a;
    a.SetChildWString("other", c.other);
    a.SetChildString("Value", c.value);
    reader_->ExecCommand(u"ScrollToPage", &a);
    EXPECT_EQ(layout_->GetScrollPos(), c.expected_y) << std::string(c.other, c.other + 8);
  }
  // What "GetCurrentPage" hands out comes back within a pixel.
  for (int y : {60, 777, 1702, 1730, 2400, 2470, 4000}) {
    ScrollTo(y);
    const std::u16string other = Other();
    ScrollTo(0);
    ZuGuiArgs a;
    a.SetChildWString("other", other);
    reader_->ExecCommand(u"ScrollToPage", &a);
    EXPECT_NEAR(layout_->GetScrollPos(), y, 1) << y;
  }
}

TEST_F(GeometryTest, CurrentPageNamesItsFirstLine) {
  ScrollTo(1652 + 50 + 10);  // page 3's top margin
  ZuGuiArgs a;
  reader_->ExecCommand(u"GetCurrentPage", &a);
  EXPECT_EQ(a.GetChildWString("other"), u"0,2000,3");
  const std::u16string name = a.GetChildWString("name");
  ASSERT_GE(name.size(), 3u);
  EXPECT_EQ(name.substr(0, 3), u"第3页");
  EXPECT_EQ(name.substr(3), reader_->PageAt(2)->GetLine(0).substr(0, 10));
  EXPECT_EQ(a.GetChildString("page"), "3");
}

TEST_F(GeometryTest, ZoomLimitsAndFontHeight) {
  SetFont("12");
  for (int v : {19, 401}) {
    ZuGuiArgs a;
    a.SetChildString("Value", std::to_string(v));
    reader_->ExecCommand(u"SetZomm", &a);
    EXPECT_EQ(reader_->Zoom(), 100.0) << v;
  }
  for (int v : {20, 400, 150}) {
    ZuGuiArgs a;
    a.SetChildString("Value", std::to_string(v));
    reader_->ExecCommand(u"SetZomm", &a);
    EXPECT_EQ(reader_->Zoom(), v);
  }
  LOGFONTW lf{};
  ASSERT_NE(reader_->ZoomedFont(), nullptr);
  GetObjectW(reader_->ZoomedFont(), sizeof lf, &lf);
  EXPECT_EQ(lf.lfHeight, -24);
}

TEST_F(GeometryTest, ArrowAndPageKeysScrollWithoutClaimingTheWindowsMessages) {
  // Under the native root the handled flag is the window procedure's result: a reader that set it
  // for every message would keep the default processing from closing and activating the window.
  auto route = [&](UINT msg, WPARAM wp) {
    ZuHandledFlag handled = 0;
    host_->RouteMessage(host_->window(), msg, wp, 0, &handled);
    return handled;
  };
  ScrollTo(100);
  EXPECT_EQ(route(WM_KEYDOWN, VK_RIGHT), 0);
  EXPECT_EQ(layout_->GetScrollPos(), 100 + 826);
  EXPECT_EQ(route(WM_KEYDOWN, VK_LEFT), 0);
  EXPECT_EQ(layout_->GetScrollPos(), 100);
  route(WM_KEYDOWN, VK_DOWN);
  route(WM_KEYDOWN, VK_DOWN);
  EXPECT_EQ(layout_->GetScrollPos(), 140);
  route(WM_KEYDOWN, VK_UP);
  EXPECT_EQ(layout_->GetScrollPos(), 120);
  // Page Down and Page Up turn a page each; End goes to the last page's top (as far as the view
  // scrolls), Home back to the start.
  EXPECT_EQ(route(WM_KEYDOWN, VK_NEXT), 0);
  EXPECT_EQ(layout_->GetScrollPos(), 120 + 826);
  route(WM_KEYDOWN, VK_PRIOR);
  route(WM_KEYDOWN, VK_PRIOR);
  EXPECT_EQ(layout_->GetScrollPos(), 0);
  ScrollTo(1 << 30);
  const int farthest = layout_->GetScrollPos();
  ScrollTo(120);
  EXPECT_EQ(route(WM_KEYDOWN, VK_END), 0);
  EXPECT_EQ(layout_->GetScrollPos(), std::min(farthest, 11 * 826 + 50));
  EXPECT_EQ(reader_->CurrentPageNumber(), farthest >= 11 * 826 + 50 ? 12 : (farthest - 50) / 826 + 1);
  route(WM_KEYDOWN, VK_HOME);
  EXPECT_EQ(layout_->GetScrollPos(), 0);
  for (UINT msg : {UINT{WM_ACTIVATE}, UINT{WM_SYSCOMMAND}, UINT{WM_CLOSE}, UINT{WM_SYSKEYDOWN}, UINT{WM_NCHITTEST}})
    EXPECT_EQ(route(msg, 0), 0) << "message " << msg;
}

TEST_F(GeometryTest, BackButtonOnlyOffAtTheTop) {
  // Without the window's buttons the notifications still keep the current page.
  ScrollTo(900);
  EXPECT_EQ(reader_->CurrentPage(), 2);
  ScrollTo(30);
  EXPECT_EQ(reader_->CurrentPage(), 1);
}

// The page-number box of the reading page: the number (tab 1), the box with its button (tab 2), the
// prompt an empty box leaves (tab 3).
class PageNumberBoxTest : public ReaderFixture {
 protected:
  void SetUp() override {
    auto* content = new ZuWidget(host_.get());
    content->element_id = u"contentView";
    tabs_ = new ZuTablLayout(content);
    tabs_->element_id = u"TabNumPage";
    number_ = new ZuButton(tabs_);
    number_->element_id = u"btnPageNumsControl";
    auto* input = new ZuWidget(tabs_);
    edit_ = new ZuRichEditWrapper(input, host_->window(), 0x80, false);
    edit_->element_id = u"NumberPageEdit";
    go_ = new ZuButton(input);
    go_->element_id = u"btnGotoPage";
    new ZuButton(tabs_);  // the prompt
    SetBook(reader_test::ChineseBook(12));
    reader_->SetLineHeightForTesting(20);
    layout_->Relayout();
  }
  ZuTablLayout* tabs_ = nullptr;
  ZuButton* number_ = nullptr;
  ZuRichEditWrapper* edit_ = nullptr;
  ZuButton* go_ = nullptr;
};

TEST_F(PageNumberBoxTest, ThePromptOfAnEmptyBoxGivesWayToTheNumberWhenThePageChanges) {
  layout_->SetScrollPos(30);
  EXPECT_EQ(number_->GetText(), u"1/12");
  go_->Click();  // with the box empty
  EXPECT_EQ(tabs_->GetCurrentPageNumber(), 3);
  // A move within the page keeps the prompt; the next page brings the number back.
  layout_->SetScrollPos(60);
  EXPECT_EQ(tabs_->GetCurrentPageNumber(), 3);
  layout_->SetScrollPos(900);
  EXPECT_EQ(number_->GetText(), u"2/12");
  EXPECT_EQ(tabs_->GetCurrentPageNumber(), 1);
  // The box being typed in is not taken away by a page turn.
  tabs_->SelectPage(2, false);
  layout_->SetScrollPos(1800);
  EXPECT_EQ(number_->GetText(), u"3/12");
  EXPECT_EQ(tabs_->GetCurrentPageNumber(), 2);
  // A page number entered jumps there and shows the number.
  edit_->SetText(u"7");
  go_->Click();
  EXPECT_EQ(reader_->CurrentPage(), 7);
  EXPECT_EQ(tabs_->GetCurrentPageNumber(), 1);
}

}  // namespace
