// Reading a book as a person does: the wheel, the arrow keys, the "‹" and "›" buttons, the
// page-number box and the chapter list, each seen on the screen. The book's page p shows p rows of
// text at its top, so the rows on the screen say which page is in view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "journeys/support/desktop.h"
#include "journeys/support/reader_view.h"

namespace journey {
namespace {

class ReadingJourney : public CountingBookJourney, public ::testing::WithParamInterface<Way> {
 protected:
  void Open(const std::string& name) {
    ASSERT_NO_FATAL_FAILURE(StartWithCountingBook(name + "_" + WayName(GetParam()), GetParam()));
    // The book opens at its first page, which holds one row: its chapter title.
    ASSERT_TRUE(view_->WaitForRows(1)) << "rows at the top: " << view_->LeadingRows();
    reader_->WaitStill();
    // The keys go to the window a person clicked into: a click on the page.
    const Rect v = view_->View();
    Desktop::Get().Click(v.x + v.w / 2, v.y + v.h - 40);
    reader_->WaitStill();
  }
  void Click(const Point& p) {
    Desktop::Get().Click(p.x, p.y);
    reader_->WaitStill();
  }
  void Key(const std::string& chord) {
    Desktop::Get().Key(chord);
    reader_->WaitStill();
  }
};

TEST_P(ReadingJourney, ArrowKeysTurnPagesAndMoveLines) {
  ASSERT_NO_FATAL_FAILURE(Open("reading_keys"));
  reader_->KeepShot("page1");
  Key("Right");
  EXPECT_TRUE(view_->WaitForRows(2)) << "Right did not turn to page 2: " << view_->LeadingRows();
  Key("Right");
  Key("Right");
  EXPECT_TRUE(view_->WaitForRows(4)) << "two more Rights did not reach page 4: " << view_->LeadingRows();
  reader_->KeepShot("page4");
  Key("Left");
  EXPECT_TRUE(view_->WaitForRows(3)) << "Left did not go back to page 3: " << view_->LeadingRows();

  // Down and Up move the view by one line: the rows move up by a line and back.
  const int top = view_->FirstRowTop();
  ASSERT_GT(top, 0);
  Key("Down");
  Key("Down");
  const int down = view_->FirstRowTop();
  EXPECT_LT(down, top - 20) << "two Downs did not move the text up";
  EXPECT_GT(down, top - 80) << "two Downs moved the text by more than two lines";
  Key("Up");
  Key("Up");
  EXPECT_EQ(view_->FirstRowTop(), top) << "two Ups did not bring the text back";
  EXPECT_EQ(view_->LeadingRows(), 3);
}

TEST_P(ReadingJourney, PageKeysTurnPagesAndHomeAndEndGoToTheEnds) {
  ASSERT_NO_FATAL_FAILURE(Open("reading_page_keys"));
  Key("Next");
  EXPECT_TRUE(view_->WaitForRows(2)) << "Page Down did not turn to page 2: " << view_->LeadingRows();
  Key("Next");
  Key("Prior");
  EXPECT_TRUE(view_->WaitForRows(2)) << "Page Up did not go back to page 2: " << view_->LeadingRows();
  // The book has 12 pages: End shows its last one (the view stops where the book ends).
  Key("End");
  EXPECT_TRUE(Desktop::WaitFor([&] { return view_->LeadingRows() >= 11; }, 8000))
      << "End did not reach the last page: " << view_->LeadingRows();
  reader_->KeepShot("end");
  Key("Home");
  EXPECT_TRUE(view_->WaitForRows(1)) << "Home did not go back to the first page: " << view_->LeadingRows();
}

TEST_P(ReadingJourney, WheelScrollsAndComesBack) {
  ASSERT_NO_FATAL_FAILURE(Open("reading_wheel"));
  const Rect v = view_->View();
  const int top = view_->FirstRowTop();
  // One notch at a time: each moves the page up by about 100 pixels (the scroll eases in and may
  // stop a little short), so the title row leaves the view at the second.
  Desktop::Get().Wheel(v.x + v.w / 2, v.y + v.h / 2, -1);
  reader_->WaitStill();
  const int after_one = view_->FirstRowTop();
  EXPECT_TRUE(after_one < 0 || after_one < top - 20) << "a notch down moved nothing";
  reader_->KeepShot("wheel_down");
  // Notches in a row go on further (and a quick series goes faster): page 2 comes into view.
  for (int i = 0; i < 12 && view_->LeadingRows() != 2; ++i) {
    Desktop::Get().Wheel(v.x + v.w / 2, v.y + v.h / 2, -1);
    reader_->WaitStill();
  }
  EXPECT_EQ(view_->LeadingRows(), 2) << "the wheel never brought page 2";
  reader_->KeepShot("wheel_page2");
  // And up again to the book's start.
  for (int i = 0; i < 16 && view_->FirstRowTop() != top; ++i) {
    Desktop::Get().Wheel(v.x + v.w / 2, v.y + v.h / 2, 1);
    reader_->WaitStill();
  }
  EXPECT_EQ(view_->LeadingRows(), 1);
  EXPECT_NEAR(view_->FirstRowTop(), top, 70) << "the wheel did not come back to the book's start";
}

TEST_P(ReadingJourney, ButtonsAndThePageNumberBoxGoToPages) {
  ASSERT_NO_FATAL_FAILURE(Open("reading_buttons"));
  Click(view_->ForwardButton());
  EXPECT_TRUE(view_->WaitForRows(2)) << "\"›\" did not turn to page 2: " << view_->LeadingRows();
  Click(view_->ForwardButton());
  EXPECT_TRUE(view_->WaitForRows(3)) << view_->LeadingRows();
  Click(view_->BackButton());
  EXPECT_TRUE(view_->WaitForRows(2)) << "\"‹\" did not turn back to page 2: " << view_->LeadingRows();
  reader_->KeepShot("buttons_page2");

  // The page number: a click turns it into a box; a number and Enter go to that page's top.
  Click(view_->PageNumberButton());
  reader_->KeepShot("page_box");
  Desktop::Get().Type("9");
  Key("Return");
  EXPECT_TRUE(view_->WaitForRows(9)) << "the page-number box did not go to page 9: " << view_->LeadingRows();
  reader_->KeepShot("page9");
  // "›" goes on from there, a whole page at a time.
  Click(view_->ForwardButton());
  EXPECT_TRUE(view_->WaitForRows(10)) << view_->LeadingRows();
}

TEST_P(ReadingJourney, ChapterListJumpsToTheChapter) {
  ASSERT_NO_FATAL_FAILURE(Open("reading_chapters"));
  reader_->KeepShot("chapters");
  Click(view_->ChapterRow(6));  // "第7章"
  EXPECT_TRUE(view_->WaitForRows(7)) << "the chapter row did not bring page 7: " << view_->LeadingRows();
  Click(view_->ChapterRow(2));  // "第3章"
  EXPECT_TRUE(view_->WaitForRows(3)) << view_->LeadingRows();
  reader_->KeepShot("chapter3");
}

// The page-number box takes the keys even when another control had them just before: a chapter
// chosen in the list, a zoom chosen in the option bar's box and Right pressed on the page.
TEST_P(ReadingJourney, PageNumberBoxTakesTheKeysAfterOtherControls) {
  ASSERT_NO_FATAL_FAILURE(Open("reading_page_box_focus"));
  Click(view_->ChapterRow(2));  // "第3章"
  ASSERT_TRUE(view_->WaitForRows(3)) << view_->LeadingRows();
  Click(view_->PageNumberButton());
  Desktop::Get().Type("9");
  Key("Return");
  EXPECT_TRUE(view_->WaitForRows(9)) << "after a chapter click the box lost the number: " << view_->LeadingRows();

  // A zoom from the option bar's list ("100%"), then Right on the page, then the box.
  const Point zoom = view_->ZoomBox();
  Click(zoom);
  Click(ReaderView::BoxListRow(zoom, 2));
  reader_->WaitStill();
  Key("Right");
  reader_->KeepShot("zoom_chosen");
  Click(view_->PageNumberButton());
  Desktop::Get().Type("4");
  reader_->KeepShot("page_box_after_zoom");
  Key("Return");
  EXPECT_TRUE(view_->WaitForRows(4)) << "after the zoom box the page box lost the number: " << view_->LeadingRows();
}

// The number typed right after the click on the page counter is the box's, however soon it follows:
// the click, "10" and Enter at once, and at a person's pace (the box takes a while to slide in, and
// every key comes before it stands still). Each time the page jumps to page 10 and back to 3.
TEST_P(ReadingJourney, PageNumberBoxTakesTheKeysTypedRightAfterTheClick) {
  ASSERT_NO_FATAL_FAILURE(Open("reading_page_box_at_once"));
  Desktop& desktop = Desktop::Get();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // At once: the click and the keys with nothing waited for between them.
    desktop.Click(view_->PageNumberButton().x, view_->PageNumberButton().y);
    desktop.Type("10");
    desktop.Key("Return");
    EXPECT_TRUE(view_->WaitForRows(10)) << "the number typed at once after the click was lost: "
                                        << view_->LeadingRows();
    reader_->WaitStill();
    reader_->KeepShot("at_once_" + std::to_string(round));

    // A person's pace: press, 80 ms, release, 250 ms, "3", 120 ms, Enter.
    const Point counter = view_->PageNumberButton();
    desktop.MoveTo(counter.x, counter.y);
    desktop.Press(1);
    Desktop::Sleep(80);
    desktop.Release(1);
    Desktop::Sleep(250);
    desktop.Type("3");
    Desktop::Sleep(120);
    desktop.Key("Return");
    EXPECT_TRUE(view_->WaitForRows(3)) << "the number typed at a person's pace after the click was lost: "
                                       << view_->LeadingRows();
    reader_->WaitStill();
  }
}

// Shortcuts in a box with the keyboard are the box's: Ctrl+A in the find box selects its text, not
// the page's, and Ctrl+C then copies the box's text.
TEST_P(ReadingJourney, CtrlAInTheFindBoxSelectsTheBoxOnly) {
  ASSERT_NO_FATAL_FAILURE(Open("reading_find_ctrl_a"));
  Click(view_->FindButton());
  Click(view_->FindEdit());
  Desktop::Get().Type("山中");
  Key("ctrl+a");
  reader_->KeepShot("find_ctrl_a");
  const Rect v = view_->View(true);
  EXPECT_LT(Desktop::Get().Capture(v).Count(v, 0x0C86F1, 60), 50) << "Ctrl+A in the find box selected the page";
  Key("ctrl+c");
  EXPECT_TRUE(Desktop::WaitFor([] { return Desktop::Get().ClipboardText("UTF8_STRING", 1000) == "山中"; }, 6000))
      << "Ctrl+C after Ctrl+A in the find box copied: " << Desktop::Get().ClipboardText();
}

// A tool tip goes with the click that opened what it described and does not come back while the
// pointer rests: none stays over the find bar "查找" opened, nor over the window "最大化" filled.
TEST_P(ReadingJourney, TooltipsGoWithTheClick) {
  ASSERT_NO_FATAL_FAILURE(Open("reading_tooltips"));
  Click(view_->FindButton());
  Desktop::Sleep(1500);
  reader_->KeepShot("after_find_click");
  EXPECT_TRUE(reader_->OtherWindows().empty()) << "a tool tip stays after the click on \"查找\"";
  Click(view_->FindBarClose());
  Desktop::Sleep(1500);
  EXPECT_TRUE(reader_->OtherWindows().empty()) << "a tool tip stays after the click on the find bar's \"×\"";
  // "最大化": the system bar's second button from the right (close 44, then 40 each).
  const Rect w = reader_->Window();
  Click(Point{w.x + w.w - 44 - 20, w.y + 17});
  Desktop::WaitFor([&] { return reader_->Window().w > w.w; }, 5000);
  Desktop::Sleep(1500);
  reader_->KeepShot("after_maximise");
  EXPECT_TRUE(reader_->OtherWindows().empty()) << "a tool tip stays after the click on \"最大化\"";
}

// The find bar opens over the view and moves it down by the bar's height, all of it: what the view
// showed is shown again 36 pixels lower, with nothing left over; closing it brings back exactly the
// earlier picture, and the wheel goes on working.
TEST_P(ReadingJourney, FindBarOpensAndClosesCleanly) {
  ASSERT_NO_FATAL_FAILURE(Open("reading_find"));
  Key("Right");
  Key("Right");
  ASSERT_TRUE(view_->WaitForRows(3));
  const Rect v = view_->View();
  const Shot before = Desktop::Get().Capture(v);
  Click(view_->FindButton());
  reader_->KeepShot("find_bar");
  const Rect lowered{v.x, v.y + 36, v.w, v.h - 36};
  const Shot opened = Desktop::Get().Capture(lowered);
  int differ = 0;
  for (int y = lowered.y; y < lowered.bottom(); ++y)
    for (int x = lowered.x; x < lowered.right(); ++x) differ += opened.At(x, y) != before.At(x, y - 36);
  EXPECT_LT(differ, 50) << "the view is not the same picture 36 pixels lower with the bar open";
  Click(view_->FindBarClose());
  reader_->KeepShot("find_bar_closed");
  EXPECT_LT(Desktop::Get().Capture(v).Diff(before, v, 0), 50) << "closing the bar left a different picture";

  // Search: the view goes to the match (page 7's title, lit), the bar closes, the wheel still works.
  Click(view_->FindButton());
  Click(view_->FindEdit());
  Desktop::Get().Type("第7章");
  Key("Return");
  EXPECT_TRUE(Desktop::WaitFor([&] { return Desktop::Get().Capture(v).Count(v, 0xFFFF00, 30) > 100; }, 10000))
      << "no match lit in yellow";
  reader_->KeepShot("find_match");
  Click(view_->FindBarClose());
  const int top = view_->FirstRowTop();
  Desktop::Get().Wheel(v.x + v.w / 2, v.y + v.h / 2, -1);
  reader_->WaitStill();
  EXPECT_NE(view_->FirstRowTop(), top) << "the wheel does nothing after the find bar closed";

  // Ctrl+F opens it from the keyboard, the caret in its box; Escape in the box closes it, and the
  // keys go back to the page.
  Key("ctrl+f");
  Desktop::Get().Type("第");
  reader_->WaitStill();
  ASSERT_GT(Desktop::Get().Capture(v).Diff(before, v, 0), 50) << "the bar did not open";
  Key("Escape");
  reader_->WaitStill();
  reader_->KeepShot("find_bar_escaped");
  const Shot closed = Desktop::Get().Capture(v);
  const Rect bar{v.x, v.y, v.w, 36};
  EXPECT_EQ(closed.Count(bar, 0xFFFCEB, 0), 0) << "the bar stayed after Escape";
  const int shown = view_->FirstRowTop();
  Key("Right");
  reader_->WaitStill();
  EXPECT_NE(view_->FirstRowTop(), shown) << "Right does not turn the page after Escape closed the bar";
}

// "拖动" drags the page with the mouse instead of selecting its text; "选择" selects again.
TEST_P(ReadingJourney, DragModeMovesThePage) {
  ASSERT_NO_FATAL_FAILURE(Open("reading_drag"));
  Key("Right");
  Key("Right");
  Key("Right");
  ASSERT_TRUE(view_->WaitForRows(4));
  Click(view_->DragButton());
  const Rect v = view_->View();
  const std::vector<Band> rows = view_->Bands();
  ASSERT_GE(rows.size(), 4u);
  const int last = rows[3].top;  // page 4's last row
  const Shot before = Desktop::Get().Capture(v);
  // A drag upwards over the text moves the page up with the mouse.
  Desktop::Get().Drag(v.x + 120, last + 150, v.x + 120, last + 50, 20);
  reader_->WaitStill();
  reader_->KeepShot("dragged");
  bool followed = false;
  for (const Band& b : view_->Bands()) followed = followed || std::abs(b.top - (last - 100)) <= 8;
  EXPECT_TRUE(followed) << "the page did not follow the drag by 100 pixels";
  const int moved = view_->FirstRowTop();
  // Nothing was selected: no selection colour on the page, no pop-up.
  EXPECT_LT(Desktop::Get().Capture(v).Count(v, 0x0C86F1, 60), 50) << "the drag selected text";
  // "选择": the same drag selects, and the page stays.
  Click(view_->SelectButton());
  Desktop::Get().Drag(v.x + 44, moved + 10, v.x + 200, moved + 10, 16);
  reader_->WaitStill();
  EXPECT_EQ(view_->FirstRowTop(), moved) << "the select mode moved the page";
  EXPECT_GT(Desktop::Get().Capture(v).Diff(before, v), 100);
}

// A window narrower than the page scrolls it sideways: a bar under the view says so, dragging its
// thumb shows the rest of the lines, and with "横向拖动" the drag mode moves the page sideways too.
TEST_P(ReadingJourney, NarrowWindowScrollsThePageSideways) {
  reader_ = std::make_unique<Reader>("reading_sideways_" + WayName(GetParam()));
  ASSERT_TRUE(Prepare(*reader_, GetParam()));
  // A book of long lines, and a window 1000 pixels wide (the place is restored from the settings).
  std::string text;
  for (int i = 0; i < 120; ++i)
    text += "　　云起时看月色入户，山高水长，风过处竹影摇窗，灯下读书至夜深，窗外雨声渐密，第" + std::to_string(i) +
            "段。\r\n";
  const fs::path book = reader_->WriteBook("长行.txt", text);
  reader_->SetIni("APP", "HAJIME", "false");
  reader_->SetIni("WINDOW", "POS", "100,1100,60,860");
  ASSERT_TRUE(reader_->Start(book.string())) << reader_->Output();
  view_ = std::make_unique<ReaderView>(*reader_);
  ASSERT_TRUE(view_->WaitForText());
  reader_->WaitStill();
  ASSERT_LT(reader_->Window().w, 1100);
  reader_->KeepShot("narrow");
  const Rect bar = view_->HorizontalBar();
  const Shot s = Desktop::Get().Capture(bar);
  ASSERT_GT(s.Darker(bar, 600), bar.w / 2) << "no horizontal scroll bar under the view";
  const Rect v = view_->View();
  const int left = view_->FirstRowLeft();
  ASSERT_GT(left, 0);
  // The lines run on past the view's right edge.
  EXPECT_GT(view_->FirstRowRight(), v.right() - 16) << "the lines are not cut at the view's edge";
  // The thumb starts at the bar's left end: dragged all the way right, the lines' ends come into
  // view, with the page's margin after them.
  Desktop::Get().Drag(bar.x + 40, bar.y + bar.h / 2, bar.right() + 200, bar.y + bar.h / 2, 20);
  reader_->WaitStill();
  reader_->KeepShot("narrow_scrolled");
  EXPECT_LT(view_->FirstRowRight(), v.right() - 30) << "the ends of the lines did not come into view";

  // Back to the left, then "横向拖动" with "拖动": a drag moves the page sideways with the mouse.
  Desktop::Get().Drag(bar.right() - 30, bar.y + bar.h / 2, bar.x - 100, bar.y + bar.h / 2, 20);
  reader_->WaitStill();
  ASSERT_EQ(view_->FirstRowLeft(), left);
  Click(view_->HorizontalDragBox());
  Click(view_->DragButton());
  Desktop::Get().Drag(v.x + 300, v.y + 200, v.x + 450, v.y + 200, 20);
  reader_->WaitStill();
  reader_->KeepShot("narrow_hdrag");
  EXPECT_NEAR(view_->FirstRowLeft(), left + 150, 12) << "the page did not follow the drag sideways";
}

INSTANTIATE_TEST_SUITE_P(Ways, ReadingJourney, Ways(), [](const auto& info) { return WayName(info.param); });

}  // namespace
}  // namespace journey
