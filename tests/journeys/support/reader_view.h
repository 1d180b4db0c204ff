// The reader's window as a person sees it: where its controls are (from the package's layout,
// res/package/ReaderViewer.xml, relative to the window's client area), what the reading view shows
// (rows of text read from the screen) and the small book whose pages a person can tell apart at a
// glance: page p begins with its chapter title and has p lines of text, then blank lines.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "journeys/support/desktop.h"
#include "journeys/support/ways.h"

namespace journey {

struct Point {
  int x = 0, y = 0;
};

// A book of `pages` pages of 35 lines (the reader's page): page p holds "第p章 …" and p - 1 more
// lines of text, then blank lines. Chapters are found on every page. CR LF line ends, UTF-8.
std::string CountingBook(int pages);
// A book of `pages` pages of 35 lines whose page number shows in the shape of the page's top, for
// books longer than a page's lines: page p holds "第p章 …" and p / 10 more lines of text, a blank
// line, p % 10 + 1 lines, then blank lines (page 85: 9 rows, a gap, 6 rows).
std::string NumberedBook(int pages);

// The reader's own message box ("提示", where the desktop could show no dialog) while it shows.
bool MessageBoxShown(const Reader& reader, Desktop::Window* out = nullptr);
// The desktop's file dialog the reader opened (a window of another program titled "打开文件") while
// it shows.
bool FileDialogShown(Desktop::Window* out = nullptr);

// A horizontal band of ink in the view: a row of text.
struct Band {
  int top = 0, bottom = 0;  // screen rows, bottom exclusive
};

class ReaderView {
 public:
  explicit ReaderView(const Reader& reader) : reader_(reader) {}
  // Another reader's window, started by this one (a second window): `window` is its client window.
  ReaderView(const Reader& reader, unsigned long window) : reader_(reader), window_(window) {}

  Rect Window() const;
  // The part of the reading area the page shows in: right of the chapter panel, left of the
  // vertical bar and the option bar, below the title bar (and the find bar when it is shown).
  Rect View(bool find_bar = false) const;

  // Controls, centre points on the screen.
  Point OpenBookButton() const;     // start page: "打开本地书籍"
  Point RecentBook(int index) const;  // start page: the name of recent book `index` (0: the latest)
  Point MainOpenButton() const;     // tool bar: "＋ 打开书"
  Point ViewMenuButton() const;     // tool bar: "视图"
  Point BackButton() const;         // "‹"
  Point ForwardButton() const;      // "›"
  Point PageNumberButton() const;   // "n/N", and the page-number box in its place
  Point FindButton() const;         // "查找"
  Point DragButton() const;         // "拖动"
  Point SelectButton() const;       // "选择"
  Point CloseBox() const;           // the title strip's "×"
  Point ChapterRow(int index) const;  // row `index` (0 first) of the chapter list
  Point FindEdit() const;           // the find bar's text box
  Point FindNextButton() const;     // the find bar's "下一个"
  Point FindPreviousButton() const; // the find bar's "上一个"
  Rect FindEditBox() const;         // the find bar's text box, whole
  Rect NotFoundLabel() const;       // where the find bar says "没有找到" (in red)
  Point FindBarClose() const;       // the find bar's "×"
  bool FindBarOpen() const;         // whether the find bar is shown
  Point HorizontalDragBox() const;  // the option bar's "横向拖动" check box
  Point ZoomBox() const;            // the option bar's "缩放" box
  Point PictureButton() const;      // the option bar's "选择背景图片"
  // Row `index` (0 first) of the open list under one of the option bar's boxes.
  static Point BoxListRow(const Point& box, int index);
  // The reading view's horizontal scroll bar (a strip along the bottom of the view).
  Rect HorizontalBar() const;

  // Bands of ink in the view, top first (a row of text is one band).
  std::vector<Band> Bands(bool find_bar = false) const;
  // Rows of text at the top of the view: the first band and those that follow it without a blank
  // line between (an empty line is a gap of a whole row).
  int LeadingRows(bool find_bar = false) const;
  // The top of the first row of text in the view (-1 when the view shows none).
  int FirstRowTop(bool find_bar = false) const;
  // The left and right ends of the first row of text in the view, over the view's whole width
  // (-1: none).
  int FirstRowLeft() const;
  int FirstRowRight() const;
  // The page of a NumberedBook at the top of the view, read from its first two runs of rows; -1
  // when the view shows no such page whole at its top.
  int NumberedPage(bool find_bar = false) const;
  // Waits until the view shows page `page` of a NumberedBook (and stays so); false on time-out.
  bool WaitForNumberedPage(int page, int timeout_ms = 15000, bool find_bar = false) const;
  // Waits until the view shows `rows` leading rows (and stays so); false on time-out.
  bool WaitForRows(int rows, int timeout_ms = 15000, bool find_bar = false) const;
  // Whether a book is open: the system bar names it right of the program's name, where the start
  // page leaves the bar bare (the start page has text of its own in the view).
  bool BookOpen() const;
  // Waits until a book is open and the view holds its text.
  bool WaitForText(int timeout_ms = 60000) const;

  // A rectangle of the screen that holds the accent colour of buttons (56,132,224) within `area`:
  // the centre of its pixels, or {-1,-1} when there is none.
  static Point AccentIn(const Rect& area, uint32_t color = 0x3884E0, int tolerance = 16);
  // Where the exit dialog (centred in the window) shows, with room around it: its "退出" is the
  // accent there.
  static Rect ExitDialogArea(const Rect& win) { return {win.x + win.w / 2 - 200, win.y + win.h / 2 - 120, 400, 240}; }

 private:
  const Reader& reader_;
  unsigned long window_ = 0;  // 0: the reader's main window
};

// A journey that starts the shipped program with the counting book (of 12 pages unless said), or
// another book, under a name of its own (run the given way) and waits until the book's text is on
// the screen.
class CountingBookJourney : public ::testing::Test {
 protected:
  void StartWithCountingBook(const std::string& name, const Way& way = Way{}, int pages = 12) {
    StartWithBook(name, way, CountingBook(pages));
  }
  void StartWithBook(const std::string& name, const Way& way, const std::string& text) {
    reader_ = std::make_unique<Reader>(name);
    ASSERT_TRUE(Prepare(*reader_, way));
    const fs::path book = reader_->WriteBook("山中.txt", text);
    ASSERT_TRUE(reader_->Start(book.string())) << reader_->Output();
    view_ = std::make_unique<ReaderView>(*reader_);
    ASSERT_TRUE(view_->WaitForText()) << "the book never showed";
  }

  std::unique_ptr<Reader> reader_;
  std::unique_ptr<ReaderView> view_;
};

}  // namespace journey
