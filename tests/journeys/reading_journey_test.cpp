// Reading a book as a person does: the wheel, the arrow keys, the "‹" and "›" buttons, the
// page-number box and the chapter list, each seen on the screen. The book's page p shows p rows of
// text at its top, so the rows on the screen say which page is in view.
#include <gtest/gtest.h>

#include "journeys/support/desktop.h"
#include "journeys/support/reader_view.h"

namespace journey {
namespace {

class ReadingJourney : public ::testing::Test {
 protected:
  void Open(const std::string& name) {
    reader_ = std::make_unique<Reader>(name);
    const fs::path book = reader_->WriteBook("山中.txt", CountingBook(12));
    ASSERT_TRUE(reader_->Start(book.string())) << reader_->Output();
    view_ = std::make_unique<ReaderView>(*reader_);
    ASSERT_TRUE(view_->WaitForText()) << "the book never showed";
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

  std::unique_ptr<Reader> reader_;
  std::unique_ptr<ReaderView> view_;
};

TEST_F(ReadingJourney, ArrowKeysTurnPagesAndMoveLines) {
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

TEST_F(ReadingJourney, WheelScrollsAndComesBack) {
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

TEST_F(ReadingJourney, ButtonsAndThePageNumberBoxGoToPages) {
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

TEST_F(ReadingJourney, ChapterListJumpsToTheChapter) {
  ASSERT_NO_FATAL_FAILURE(Open("reading_chapters"));
  reader_->KeepShot("chapters");
  Click(view_->ChapterRow(6));  // "第7章"
  EXPECT_TRUE(view_->WaitForRows(7)) << "the chapter row did not bring page 7: " << view_->LeadingRows();
  Click(view_->ChapterRow(2));  // "第3章"
  EXPECT_TRUE(view_->WaitForRows(3)) << view_->LeadingRows();
  reader_->KeepShot("chapter3");
}

}  // namespace
}  // namespace journey
