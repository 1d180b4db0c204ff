// A reader nobody touches takes no processor: the shipped program is left alone on its start page, and
// with a book after a person's few moments at it (pages turned, a chapter chosen, the wheel, a menu,
// a pop-up and the find bar opened and closed), and its processor time is read from the kernel's
// count over seconds of rest. A program that polls takes most of a core then, even with every core
// busy; one that waits takes none.
#include <gtest/gtest.h>

#include "journeys/support/desktop.h"
#include "journeys/support/reader_ui.h"
#include "journeys/support/reader_view.h"

namespace journey {
namespace {

constexpr int kRestMs = 4000;
// 5 % of one core over the span: a program at rest takes (almost) nothing.
constexpr long kMostTicks = kRestMs / 1000 * 5;

// Waits until the window is still and a little more (what a person's last input started has ended),
// then the ticks the program takes over kRestMs while nobody touches it.
long TicksAtRest(const Reader& reader) {
  reader.WaitStill(500, 8000);
  Desktop::Sleep(1500);
  const long before = reader.ProcessorTicks();
  Desktop::Sleep(kRestMs);
  const long after = reader.ProcessorTicks();
  return before < 0 || after < 0 ? -1 : after - before;
}

TEST(RestJourney, TheStartPageTakesNoProcessor) {
  Reader reader("rest_start_page");
  ASSERT_TRUE(reader.Start()) << reader.Output();
  // The pointer crosses the window, as a person's does on the way to something else.
  const Rect win = reader.Window();
  for (int step = 0; step <= 8; ++step) Desktop::Get().MoveTo(win.x + win.w * step / 8, win.y + win.h / 2);
  const long ticks = TicksAtRest(reader);
  ASSERT_GE(ticks, 0) << "the program ended: " << reader.Output();
  EXPECT_LE(ticks, kMostTicks) << "the start page took " << ticks << " ticks in " << kRestMs / 1000
                               << " s at rest (100 are one core for a second)";
}

class RestWithABook : public CountingBookJourney {};

TEST_F(RestWithABook, AfterAPersonsUseTheReaderTakesNoProcessor) {
  ASSERT_NO_FATAL_FAILURE(StartWithCountingBook("rest_book"));
  Desktop& d = Desktop::Get();
  const Rect win = reader_->Window();
  // Pages turned by keys, a chapter chosen, the wheel.
  for (int i = 0; i < 3; ++i) d.Key("Page_Down");
  const Point chapter = view_->ChapterRow(2);
  d.Click(chapter.x, chapter.y);
  const Rect view = view_->View();
  d.Wheel(view.x + view.w / 2, view.y + view.h / 2, -2);
  // The view menu opened and closed; the about page opened and closed.
  const Point menu = view_->ViewMenuButton();
  d.Click(menu.x, menu.y);
  reader_->WaitStill(300, 4000);
  d.Key("Escape");
  reader_->WaitStill(300, 4000);
  ASSERT_TRUE(ui::OpenFromMainMenu(win, 4)) << "no main menu";  // 关于 TavoReader
  const Rect about = ui::Popup(win, 360, 220);
  ASSERT_TRUE(ui::WaitPopup(about)) << "the about page does not open";
  d.Key("Escape");
  ASSERT_TRUE(ui::WaitPopup(about, /*open=*/false)) << "Escape did not close the about page";
  // The find bar opened and closed.
  const Point find = view_->FindButton();
  d.Click(find.x, find.y);
  ASSERT_TRUE(Desktop::WaitFor([&] { return view_->FindBarOpen(); }, 8000)) << "no find bar";
  const Point close = view_->FindBarClose();
  d.Click(close.x, close.y);
  ASSERT_TRUE(Desktop::WaitFor([&] { return !view_->FindBarOpen(); }, 8000)) << "the find bar stayed";

  const long ticks = TicksAtRest(*reader_);
  ASSERT_GE(ticks, 0) << "the program ended: " << reader_->Output();
  EXPECT_LE(ticks, kMostTicks) << "the reader took " << ticks << " ticks in " << kRestMs / 1000
                               << " s at rest after some use (100 are one core for a second)";
}

}  // namespace
}  // namespace journey
