// Selection, copy and find over the real engine in a headless window.
#include <chrono>
#include <thread>

#include "gui/controls/zu_button.h"
#include "gui/controls/zu_label.h"
#include "gui/draw/zu_gui_services.h"
#include "gui/lists/zu_tab_layout.h"
#include "gui/text/zu_rich_edit_wrapper.h"
#include "gui/text/zu_text_element.h"
#include "reader_fixture.h"

namespace {

using reader_test::ReaderFixture;

LPARAM Pt(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

class FindTest : public ReaderFixture {
 protected:
  explicit FindTest(int height = 600) : ReaderFixture(800, height) {}
  void SetUp() override {
    // The find bar's elements beside the layout, found when the book arrives.
    edit_ = new ZuRichEditWrapper(host_.get(), host_->window(), 0x80, false);
    edit_->element_id = u"EditSearchText";
    tip_ = new ZuTablLayout(host_.get());
    tip_->element_id = u"text_find_tip";
    for (int i = 0; i < 3; ++i) new ZuWidget(tip_);  // nothing, the prompt, "没有找到"
    label_ = new ZuLableWidget(host_.get());
    label_->element_id = u"labelNotFindText";
  }
  // Ten pages; "needle" stands on pages 5 and 8 (indices 4 and 7), twice on page 8.
  void SetNeedleBook() {
    std::vector<std::u16string> pages = reader_test::ChineseBook(10);
    pages[4].insert(pages[4].find(u"\r\n", 200), u"needle");
    pages[7].insert(pages[7].find(u"\r\n", 100), u"needle");
    pages[7].insert(pages[7].find(u"\r\n", 600), u"needle");
    SetBook(pages);
    SetFont("12");
  }
  void Find(const std::u16string& text, bool forward = true) {
    edit_->SetText(text);
    if (forward)
      reader_->FindNext();
    else
      reader_->FindPrevious();
  }
  void Route(UINT msg, WPARAM wp, LPARAM lp) {
    ZuHandledFlag handled = 0;
    host_->RouteMessage(host_->window(), msg, wp, lp, &handled);
  }
  void PlaceCursor(int x, int y) {
    POINT pt = {x, y};
    ClientToScreen(host_->window(), &pt);
    SetCursorPos(pt.x, pt.y);
  }
  ZuRichEditWrapper* edit_ = nullptr;
  ZuTablLayout* tip_ = nullptr;
  ZuLableWidget* label_ = nullptr;
};

TEST_F(FindTest, ASearchThatMissesLoadsNoPage) {
  SetNeedleBook();
  Find(u"absent-word");
  EXPECT_EQ(reader_->PagesLoadedEver(), 0);
  EXPECT_EQ(reader_->PagesMade(), 0);
  EXPECT_EQ(label_->GetText(), u"没有找到\"absent-word\"");
  EXPECT_EQ(reader_->SelectionPage(), nullptr);
}

TEST_F(FindTest, OnlyThePageWithTheHitIsLoaded) {
  SetNeedleBook();
  Find(u"needle");
  ASSERT_NE(reader_->SelectionPage(), nullptr);
  EXPECT_EQ(reader_->SelectionPage()->GetPageNumber(), 5);
  EXPECT_EQ(reader_->PagesLoadedEver(), 1);
  EXPECT_EQ(reader_->SelectionPage()->GetSelectedText(), u"needle");
  EXPECT_TRUE(reader_->FindHighlight());
  // The hit is brought into view: its page is on screen.
  EXPECT_TRUE(reader_->SelectionPage()->GetFrameRect().Intersects(layout_->GetFrameRect()));
  EXPECT_GE(reader_->CurrentPage(), 4);
  // Continued: the same text forward goes on past the last hit.
  Find(u"needle");
  ASSERT_NE(reader_->SelectionPage(), nullptr);
  EXPECT_EQ(reader_->SelectionPage()->GetPageNumber(), 8);
  // Case folds as the engine folds it.
  Find(u"NEEDLE");
  ASSERT_NE(reader_->SelectionPage(), nullptr);
  EXPECT_EQ(reader_->SelectionPage()->GetPageNumber(), 8);
}

TEST_F(FindTest, ANewTextStartsAgainFromTheView) {
  SetNeedleBook();
  Find(u"needle");
  Find(u"needle");
  ASSERT_EQ(reader_->SelectionPage()->GetPageNumber(), 8);
  layout_->SetScrollPos(0);
  // A wheel turn (or any new text in the same direction) starts again at the view.
  Find(u"needl");
  ASSERT_NE(reader_->SelectionPage(), nullptr);
  EXPECT_EQ(reader_->SelectionPage()->GetPageNumber(), 5);
}

TEST_F(FindTest, BackwardPastTheFirstPageStartsFromTheViewNext) {
  SetNeedleBook();
  layout_->SetScrollPos(static_cast<int>(2 * reader_->PagePitch() + 100));  // page 3
  Find(u"needle", false);
  EXPECT_EQ(reader_->SelectionPage(), nullptr);
  EXPECT_EQ(label_->GetText(), u"没有找到\"needle\"");
  Find(u"needle", false);
  Find(u"needle", false);
  Find(u"needle", false);
  EXPECT_EQ(reader_->LastSearchedPage(), -1);
  // The next search starts from the view again: forward from page 3 finds page 5.
  Find(u"needle", true);
  ASSERT_NE(reader_->SelectionPage(), nullptr);
  EXPECT_EQ(reader_->SelectionPage()->GetPageNumber(), 5);
}

// After "没有找到", a search that then finds (here backwards, "上一个") does not leave the message
// beside its hit.
TEST_F(FindTest, AHitAfterANotFoundClearsTheMessage) {
  SetNeedleBook();
  layout_->SetScrollPos(static_cast<int>(8 * reader_->PagePitch() + 100));  // page 9
  Find(u"absent-word", false);
  EXPECT_EQ(label_->GetText(), u"没有找到\"absent-word\"");
  EXPECT_EQ(tip_->GetCurrentPageNumber(), 3);
  Find(u"needle", false);
  ASSERT_NE(reader_->SelectionPage(), nullptr);
  EXPECT_EQ(reader_->SelectionPage()->GetPageNumber(), 8);
  EXPECT_EQ(label_->GetText(), u"");
  EXPECT_EQ(tip_->GetCurrentPageNumber(), 1);
  // An empty box asks for a text; the next hit takes the prompt away again.
  Find(u"");
  EXPECT_EQ(tip_->GetCurrentPageNumber(), 2);
  Find(u"needle", false);
  EXPECT_EQ(tip_->GetCurrentPageNumber(), 1);
  // Closing the bar takes a "没有找到" away with the text, so it is not there when the bar opens again.
  Find(u"absent-word");
  ASSERT_EQ(tip_->GetCurrentPageNumber(), 3);
  auto* close = new ZuButton(host_.get());  // the host owns it
  close->element_id = u"btnHideFindBar";
  reader_->OnClicked(close, 0);
  EXPECT_EQ(tip_->GetCurrentPageNumber(), 1);
  EXPECT_EQ(label_->GetText(), u"");
  EXPECT_EQ(edit_->GetText(), u"");
  // And forwards likewise.
  Find(u"absent-word");
  EXPECT_EQ(label_->GetText(), u"没有找到\"absent-word\"");
  layout_->SetScrollPos(0);
  Find(u"needle");
  ASSERT_NE(reader_->SelectionPage(), nullptr);
  EXPECT_EQ(label_->GetText(), u"");
}

// Books long enough that a search goes on past the stretch it scans on the UI thread.
class FarFindTest : public FindTest {
 protected:
  // 400 pages; "needle" on page 391, "middle" on pages 201 and 250, "Mixed" (in that case) on 120.
  void SetLongBook() {
    std::vector<std::u16string> pages = reader_test::ChineseBook(400);
    pages[390].insert(pages[390].find(u"\r\n", 300), u"needle");
    pages[200].insert(pages[200].find(u"\r\n", 100), u"middle");
    pages[249].insert(pages[249].find(u"\r\n", 500), u"middle");
    pages[119].insert(pages[119].find(u"\r\n", 50), u"Mixed");
    SetBook(pages);
    SetFont("12");
  }
  // The UI loop runs until the search's answer has come back to it.
  bool WaitForFind() {
    for (int i = 0; i < 20000 && reader_->FindUnderWay(); ++i) {
      base::test::RunUntilIdle();
      if (reader_->FindUnderWay()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return !reader_->FindUnderWay();
  }
  int HitPage() { return reader_->SelectionPage() ? reader_->SelectionPage()->GetPageNumber() : 0; }
};

TEST_F(FarFindTest, FarPagesAreSearchedOffTheUiThread) {
  SetLongBook();
  reader_->SetFindUnitsHereForTesting(4000);  // about four pages here, the rest on threads
  Find(u"needle");
  // The answer is not there yet: the UI thread is free, and paints meanwhile.
  EXPECT_TRUE(reader_->FindUnderWay());
  EXPECT_EQ(reader_->SelectionPage(), nullptr);
  const int paints = host_->paint_count();
  Paint();
  EXPECT_GT(host_->paint_count(), paints);
  ASSERT_TRUE(WaitForFind());
  EXPECT_EQ(HitPage(), 391);
  EXPECT_EQ(reader_->SelectionPage()->GetSelectedText(), u"needle");
  EXPECT_TRUE(reader_->FindHighlight());
  EXPECT_EQ(reader_->LastSearchedPage(), 390);
  EXPECT_TRUE(reader_->SelectionPage()->GetFrameRect().Intersects(layout_->GetFrameRect()));
  EXPECT_EQ(label_->GetText(), u"");
  // Only the pages painted and the page of the hit reached the engine.
  EXPECT_LE(reader_->PagesLoadedEver(), 8);

  // A word the book lacks: the message once the whole book is searched.
  Find(u"absent-word");
  EXPECT_TRUE(reader_->FindUnderWay());
  EXPECT_EQ(label_->GetText(), u"");
  ASSERT_TRUE(WaitForFind());
  EXPECT_EQ(label_->GetText(), u"没有找到\"absent-word\"");
  EXPECT_EQ(reader_->LastSearchedPage(), 399);
}

TEST_F(FarFindTest, ANewSearchReplacesOneUnderWay) {
  SetLongBook();
  reader_->SetFindUnitsHereForTesting(4000);
  Find(u"absent-word");
  ASSERT_TRUE(reader_->FindUnderWay());
  Find(u"middle");
  ASSERT_TRUE(WaitForFind());
  EXPECT_EQ(HitPage(), 201);
  // The first search left no trace: no message, and the second went on from the view.
  EXPECT_EQ(label_->GetText(), u"");
  // The same text again goes on past the hit, as it does when nothing is under way.
  Find(u"middle");
  ASSERT_TRUE(WaitForFind());
  EXPECT_EQ(HitPage(), 250);
  // A new book drops a search under way; its answer changes nothing.
  Find(u"needle");
  ASSERT_TRUE(reader_->FindUnderWay());
  SetBook(reader_test::ChineseBook(3));
  EXPECT_FALSE(reader_->FindUnderWay());
  base::test::RunUntilIdle();
  EXPECT_EQ(reader_->SelectionPage(), nullptr);
  EXPECT_EQ(label_->GetText(), u"");
}

// The same hits, in the same order, whether the pages are searched here or on threads: forwards and
// backwards from several places, folding case as the engine does.
TEST_F(FarFindTest, HitsAreTheSameHereAndOnThreads) {
  struct Case {
    const char16_t* text;
    bool forward;
    int from_page;  // the view's page
    int steps;      // searches in a row
  } cases[] = {
      {u"middle", true, 1, 3},    {u"middle", false, 400, 3}, {u"MIDDLE", true, 150, 2},
      {u"mixed", true, 1, 2},     {u"needle", false, 300, 1}, {u"needle", true, 392, 1},
      {u"天地玄", true, 30, 2},   {u"absent", false, 200, 2},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    std::vector<std::pair<int, std::u16string>> seen[2];
    for (int mode = 0; mode < 2; ++mode) {
      reader_->SetFindUnitsHereForTesting(mode == 0 ? size_t(1) << 30 : 2000);
      SetLongBook();
      label_->SetTextAndRepaint(u"");
      layout_->SetScrollPos(static_cast<int>((c.from_page - 1) * reader_->PagePitch() + 60));
      for (int k = 0; k < c.steps; ++k) {
        Find(c.text, c.forward);
        if (mode == 0) {
          EXPECT_FALSE(reader_->FindUnderWay());
        }
        ASSERT_TRUE(WaitForFind());
        seen[mode].emplace_back(HitPage(), label_->GetText());
      }
    }
    EXPECT_EQ(seen[0], seen[1]) << "case " << i;
    EXPECT_EQ(seen[0].size(), static_cast<size_t>(c.steps)) << "case " << i;
  }
}

TEST_F(FindTest, AHitIsYellowOnBlack) {
  SetNeedleBook();
  Find(u"needle");
  Paint();
  ASSERT_TRUE(host_->SavePng(::testing::TempDir() + "/reader_find_hit.png"));
  const std::vector<uint32_t> px = host_->Pixels();
  int yellow = 0;
  for (uint32_t p : px)
    if (((p >> 16) & 0xFF) > 230 && ((p >> 8) & 0xFF) > 230 && (p & 0xFF) < 40) ++yellow;
  EXPECT_GT(yellow, 100);
}

TEST_F(FindTest, CopyGathersThePagesInOrder) {
  SetBook(reader_test::ChineseBook(8));
  SetFont("12");
  ZuReaderPage* p4 = reader_->PageAt(3);
  ZuReaderPage* p5 = reader_->PageAt(4);
  ZuReaderPage* p6 = reader_->PageAt(5);
  for (ZuReaderPage* p : {p4, p5, p6}) ASSERT_TRUE(p->EnsureLoaded());
  p4->GetTextWidget()->SetSelection(100, p4->GetTextWidget()->GetTextLength());
  p5->GetTextWidget()->SetSelection(0, p5->GetTextWidget()->GetTextLength());
  p6->GetTextWidget()->SetSelection(0, 40);
  reader_->SetSelectionPage(p6);
  reader_->SetSelectionRangeForTesting(5, 3);
  const std::u16string expected = p4->GetSelectedText() + p5->GetSelectedText() + p6->GetSelectedText() + u"\n";
  ZuGuiArgs event;
  event.SetChildString("EventName", "BtnClicked");
  event.SetChildString("ElementId", "COPY");
  reader_->FireEvent(nullptr, &event);
  EXPECT_EQ(host_->GetClipboardText(), expected);
  EXPECT_EQ(reader_->SelectionPage(), nullptr);
}

// Ctrl+C is the third way to copy: the same whole selection as "复制"; C alone copies nothing.
TEST_F(FindTest, CtrlCCopiesTheWholeSelection) {
  SetBook(reader_test::ChineseBook(8));
  SetFont("12");
  ZuReaderPage* p2 = reader_->PageAt(1);
  ZuReaderPage* p3 = reader_->PageAt(2);
  for (ZuReaderPage* p : {p2, p3}) ASSERT_TRUE(p->EnsureLoaded());
  for (bool ctrl : {false, true}) {
    p2->GetTextWidget()->SetSelection(50, p2->GetTextWidget()->GetTextLength());
    p3->GetTextWidget()->SetSelection(0, 30);
    reader_->SetSelectionPage(p3);
    reader_->SetSelectionRangeForTesting(2, 1);
    const std::u16string expected = p2->GetSelectedText() + p3->GetSelectedText() + u"\n";
    ASSERT_TRUE(CopyTextToClipboard(host_->window(), u"before"));
    if (ctrl) velm::testing::KeyDown(host_->window(), VK_CONTROL);
    velm::testing::PumpUntilIdle();
    Route(WM_KEYDOWN, 'C', 0);
    if (ctrl) velm::testing::KeyUp(host_->window(), VK_CONTROL);
    velm::testing::PumpUntilIdle();
    EXPECT_EQ(host_->GetClipboardText(), ctrl ? expected : u"before") << "ctrl " << ctrl;
  }
  EXPECT_EQ(reader_->SelectionPage(), nullptr);
}

// Ctrl+A makes the whole book the selection; Ctrl+C copies all of it without loading every page.
TEST_F(FindTest, CtrlASelectsTheWholeBookForCopy) {
  const std::vector<std::u16string> pages = reader_test::ChineseBook(12);
  SetBook(pages);
  SetFont("12");
  Paint();
  std::u16string expected;
  for (const auto& p : pages) expected += ZuReaderPage::EngineText(p);
  expected += u"\n";
  auto ctrl_key = [&](WPARAM key) {
    velm::testing::KeyDown(host_->window(), VK_CONTROL);
    velm::testing::PumpUntilIdle();
    Route(WM_KEYDOWN, key, 0);
    velm::testing::KeyUp(host_->window(), VK_CONTROL);
    velm::testing::PumpUntilIdle();
  };
  ctrl_key('A');
  ASSERT_TRUE(reader_->WholeBookSelected());
  ASSERT_NE(reader_->SelectionPage(), nullptr);
  const std::u16string shown = reader_->PageAt(0)->GetSelectedText();
  EXPECT_GT(shown.size(), reader_->PageAt(0)->GetText().size() / 2);
  EXPECT_EQ(reader_->PageAt(0)->GetText().rfind(shown, 0), 0u);
  ctrl_key('C');
  EXPECT_EQ(host_->GetClipboardText(), expected);
  EXPECT_LT(reader_->PagesLoadedEver(), static_cast<int>(pages.size()));
  EXPECT_FALSE(reader_->WholeBookSelected());
  EXPECT_EQ(reader_->PageAt(0)->GetSelectedText(), u"");

  // A press ends the whole-book selection: Ctrl+C then copies nothing.
  ctrl_key('A');
  ASSERT_TRUE(reader_->WholeBookSelected());
  const ZuRect text = reader_->PageAt(0)->GetTextWidget()->GetFrameRect();
  PlaceCursor(text.left + 30, text.top + 10);
  Route(WM_LBUTTONDOWN, MK_LBUTTON, Pt(text.left + 30, text.top + 10));
  Route(WM_LBUTTONUP, 0, Pt(text.left + 30, text.top + 10));
  EXPECT_FALSE(reader_->WholeBookSelected());
  ASSERT_TRUE(CopyTextToClipboard(host_->window(), u"kept"));
  ctrl_key('C');
  EXPECT_EQ(host_->GetClipboardText(), u"kept");
}

TEST_F(FindTest, AClickWithoutASelectionShowsNoMenu) {
  SetBook(reader_test::ChineseBook(3));
  SetFont("12");
  auto* menu = new ZuWidget(nullptr);
  reader_->SetLeftButtonMenuForTesting(menu);
  Paint();
  const ZuRect text = reader_->PageAt(0)->GetTextWidget()->GetFrameRect();
  const int x = text.left + 30, y = text.top + 10;
  PlaceCursor(x, y);
  Route(WM_LBUTTONDOWN, MK_LBUTTON, Pt(x, y));
  Route(WM_LBUTTONUP, 0, Pt(x, y));
  EXPECT_FALSE(reader_->IsMenuShown());
  reader_->SetLeftButtonMenuForTesting(nullptr);
  delete menu;
}

// A drag selection over page boundaries, downward and upward, over one page's edge or more, or within
// one page, released on the text, in a margin, in the gap between pages or above the view: Ctrl+C
// copies what every page shows selected, in the book's order.
class DragCopyTest : public FindTest {
 protected:
  // Tall enough for a drag over two page edges of a book in a small font without the view moving.
  DragCopyTest() : FindTest(1400) {}
  // Where a drag is pressed or released on page `index` (0-based): on its text row `row` (from 0), or
  // with kTopMargin, kBottomMargin and kGapBelow in the page's margins or the gap under it.
  static constexpr int kTopMargin = -1, kBottomMargin = -2, kGapBelow = -3;
  ZuPoint At(int index, int row) {
    const ZuRect frame = PageFrame(index);
    const ZuRect text = reader_->PageAt(index)->GetTextWidget()->GetFrameRect();
    const int x = text.left + 40;
    if (row == kTopMargin) return ZuPoint(x, (frame.top + text.top) / 2);
    if (row == kBottomMargin) return ZuPoint(x, frame.bottom - 2);
    if (row == kGapBelow) return ZuPoint(x, (frame.bottom + PageFrame(index + 1).top) / 2);
    const int h = reader_->LineHeight();
    return ZuPoint(x, text.top + row * h + h / 2);
  }
  void CtrlC() {
    velm::testing::KeyDown(host_->window(), VK_CONTROL);
    velm::testing::PumpUntilIdle();
    Route(WM_KEYDOWN, 'C', 0);
    velm::testing::KeyUp(host_->window(), VK_CONTROL);
    velm::testing::PumpUntilIdle();
  }
  struct Case {
    int from_page, from_row, to_page, to_row;
    int first, last;  // the pages that show a selection afterwards
    bool above_view;  // released above the view, after the view followed the drag up a little
  };
  // A book of nine pages in a small font, and where its pages start with the view at the top.
  void SetDragBook() {
    pages_ = reader_test::ChineseBook(9);
    SetBook(pages_);
    SetFont("9");
    reader_->MutableStyle().text_shadow = false;  // no blur to paint: the drags are what is looked at
    for (const auto& p : pages_) book_ += ZuReaderPage::EngineText(p);
    Paint();
    for (size_t i = 0; i < pages_.size(); ++i) tops_.push_back(PageFrame(static_cast<int>(i)).top);
  }
  // Drags as the case says, then checks what the pages show and what Ctrl+C copies.
  void DragAndCopy(const Case& k) {
    // The view starts a little above the first page of the drag.
    const int top_page = k.above_view ? k.from_page : std::min(k.from_page, k.to_page);
    layout_->SetScrollPos(tops_[static_cast<size_t>(top_page)] - 40);
    Paint();  // the pages in view are made and placed; those of the last case let their selection go
    const ZuPoint press = At(k.from_page, k.from_row);
    ASSERT_GE(press.y, 0);
    ASSERT_LT(press.y, host_->height());
    PlaceCursor(press.x, press.y);
    Route(WM_LBUTTONDOWN, MK_LBUTTON, Pt(press.x, press.y));
    ASSERT_EQ(reader_->SelectionPage(), reader_->PageAt(k.from_page));
    Route(WM_MOUSEMOVE, MK_LBUTTON, Pt(press.x + 3, press.y));
    ASSERT_TRUE(reader_->IsSelecting());
    ZuPoint end = At(k.to_page, k.to_row);
    if (k.above_view) {
      end = ZuPoint(press.x, -20);
      PlaceCursor(end.x, end.y);
      Run(100);  // the view follows upwards
      ASSERT_LE(At(k.to_page, k.to_row).y, 0);
    } else {
      ASSERT_GE(end.y, 0);
      ASSERT_LT(end.y, host_->height());
      PlaceCursor(end.x, end.y);
      Route(WM_MOUSEMOVE, MK_LBUTTON, Pt(end.x, end.y));
      Run(60);
    }
    Route(WM_LBUTTONUP, 0, Pt(end.x, end.y));
    ASSERT_FALSE(reader_->IsSelecting());

    // What the pages show selected, as the book's text, in the book's order (the engine's own mark
    // after a page's text is no part of the book).
    std::u16string shown;
    int first = -1, last = -1;
    for (int i = 0; i < static_cast<int>(pages_.size()); ++i) {
      ZuReaderPage* page = reader_->PageIfMade(i);
      int s = 0, e = 0;
      if (page) page->GetSelection(&s, &e);
      if (s == e) continue;
      if (first < 0) first = i;
      last = i;
      const std::u16string text = ZuReaderPage::EngineText(pages_[static_cast<size_t>(i)]);
      const size_t from = static_cast<size_t>(std::min(s, e)), to = static_cast<size_t>(std::max(s, e));
      shown += text.substr(std::min(from, text.size()), std::min(to, text.size()) - std::min(from, text.size()));
    }
    ASSERT_FALSE(shown.empty());
    // One stretch of the book from the press to the release, whole pages between.
    EXPECT_NE(book_.find(shown), std::u16string::npos);
    EXPECT_EQ(first, k.first);
    EXPECT_EQ(last, k.last);
    for (int i = first + 1; i < last; ++i)
      EXPECT_EQ(reader_->PageAt(i)->GetSelectedText(), reader_->PageAt(i)->GetText()) << "page " << i;

    ASSERT_TRUE(CopyTextToClipboard(host_->window(), u"before"));
    CtrlC();
    EXPECT_EQ(host_->GetClipboardText(), shown + u"\n");
  }
  std::vector<std::u16string> pages_;
  std::u16string book_;
  std::vector<int> tops_;
};

TEST_F(DragCopyTest, DownwardDragsCopyEveryPageTheyShowSelected) {
  SetDragBook();
  const Case cases[] = {
      {3, 30, 4, 3, 3, 4, false},              // over one edge
      {2, 33, 4, 2, 2, 4, false},              // over two edges
      {3, 5, 3, 20, 3, 3, false},              // within the page
      {2, 30, 3, kBottomMargin, 2, 3, false},  // released in the bottom margin of the next page
      {3, 30, 3, kGapBelow, 3, 3, false},      // released in the gap below the start page
  };
  for (size_t c = 0; c < std::size(cases); ++c) {
    SCOPED_TRACE("case " + std::to_string(c));
    DragAndCopy(cases[c]);
  }
}

TEST_F(DragCopyTest, UpwardDragsCopyEveryPageTheyShowSelected) {
  SetDragBook();
  const Case cases[] = {
      {4, 3, 3, 30, 3, 4, false},          // over one edge
      {4, 2, 2, 33, 2, 4, false},          // over two edges
      {3, 20, 3, 5, 3, 3, false},          // within the page
      {4, 3, 3, kTopMargin, 3, 4, false},  // released in the top margin of the page above
      {4, 3, 3, kGapBelow, 4, 4, false},   // released in the gap above the start page
      {4, 2, 3, 0, 3, 4, true},            // past the view's top
  };
  for (size_t c = 0; c < std::size(cases); ++c) {
    SCOPED_TRACE("case " + std::to_string(c));
    DragAndCopy(cases[c]);
  }
}

// A find hit is the selection Ctrl+C copies, whatever pages an earlier drag spanned.
TEST_F(DragCopyTest, AfterADragCtrlCCopiesAFindHit) {
  const std::vector<std::u16string> pages = reader_test::ChineseBook(9);
  SetBook(pages);
  SetFont("12");
  reader_->MutableStyle().text_shadow = false;
  layout_->SetScrollPos(PageFrame(1).top - 40);
  Paint();
  const ZuPoint press = At(1, 30), end = At(2, 3);
  PlaceCursor(press.x, press.y);
  Route(WM_LBUTTONDOWN, MK_LBUTTON, Pt(press.x, press.y));
  Route(WM_MOUSEMOVE, MK_LBUTTON, Pt(press.x + 3, press.y));
  PlaceCursor(end.x, end.y);
  Route(WM_MOUSEMOVE, MK_LBUTTON, Pt(end.x, end.y));
  Run(60);
  Route(WM_LBUTTONUP, 0, Pt(end.x, end.y));
  CtrlC();
  ASSERT_EQ(reader_->SelectionPage(), nullptr);  // copied
  Paint();

  // A text that stands only on page 8 (index 7), found from the view.
  const std::u16string needle = pages[7].substr(pages[7].find(u"\r\n", 300) + 2, 6);
  for (size_t i = 0; i < pages.size(); ++i)
    ASSERT_EQ(pages[i].find(needle) != std::u16string::npos, i == 7) << "page " << i;
  reader_->Find(needle, true);
  ASSERT_EQ(reader_->SelectionPage(), reader_->PageAt(7));
  ASSERT_TRUE(CopyTextToClipboard(host_->window(), u"before"));
  CtrlC();
  EXPECT_EQ(host_->GetClipboardText(), needle + u"\n");
}

TEST_F(FindTest, DraggingBelowTheViewScrolls5PixelsEvery20Ms) {
  SetBook(reader_test::ChineseBook(6));
  SetFont("12");
  Paint();
  const ZuRect text = reader_->PageAt(0)->GetTextWidget()->GetFrameRect();
  const int x = text.left + 30, y = text.top + 10;
  PlaceCursor(x, y);
  Route(WM_LBUTTONDOWN, MK_LBUTTON, Pt(x, y));
  ASSERT_EQ(reader_->SelectionPage(), reader_->PageAt(0));
  Route(WM_MOUSEMOVE, MK_LBUTTON, Pt(x, y + 30));
  ASSERT_TRUE(reader_->IsSelecting());
  PlaceCursor(x, host_->height() + 40);
  const int before = layout_->GetScrollPos();
  Run(200);
  EXPECT_EQ(layout_->GetScrollPos() - before, 50);
  Route(WM_LBUTTONUP, 0, Pt(x, host_->height() - 5));
  const int stopped = layout_->GetScrollPos();
  Run(100);
  EXPECT_EQ(layout_->GetScrollPos(), stopped);
  EXPECT_FALSE(reader_->IsSelecting());
}

}  // namespace
