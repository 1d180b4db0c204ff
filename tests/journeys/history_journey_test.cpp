// The reading history as a person finds a book again: two books read today, the history opened from
// the main menu lists them (text in the rows), a key word narrows the list, another day lists none
// and "今天" lists them again. Checked on the screen and in history.db.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "journeys/support/desktop.h"
#include "journeys/support/reader_ui.h"
#include "journeys/support/stores.h"

namespace journey {
namespace {

using namespace ui;

// The count a query gives on one of the program's stores; -1 when it cannot be read.
int CountRows(const fs::path& db_path, const std::string& sql) {
  const auto rows = StoreRows(db_path, sql);
  return rows && rows->size() == 1 && rows->front().size() == 1 ? std::atoi(rows->front()[0].c_str()) : -1;
}

std::string Book(const std::string& title, const std::string& line, int chapters) {
  std::string text;
  for (int c = 1; c <= chapters; ++c) {
    text += "第" + std::to_string(c) + "章 " + title + "\r\n";
    for (int i = 0; i < 30; ++i) text += line + line + "\r\n";
  }
  return text;
}

// Opens a book from the command line and waits until its page shows text.
void ReadBook(Reader& r, const fs::path& book) {
  ASSERT_TRUE(r.Start(book.string())) << r.Output();
  const Rect win = r.Window();
  const Rect page{win.x + win.w / 3, win.y + win.h / 4, win.w / 3, win.h / 2};
  ASSERT_TRUE(Desktop::WaitFor([&] { return TextInk(page) > 500; }, 15000)) << "the book's text never showed";
}

// Two books read one after the other, each in a run of its own.
void ReadTwoBooks(Reader& reader) {
  const fs::path spring = reader.WriteBook("春江花月夜.txt", Book("春江花月夜", "春江潮水连海平，海上明月共潮生。", 4));
  const fs::path rain = reader.WriteBook("夜雨寄北.txt", Book("夜雨寄北", "君问归期未有期，巴山夜雨涨秋池。", 2));
  ASSERT_NO_FATAL_FAILURE(ReadBook(reader, spring));
  reader.Kill();
  ASSERT_NO_FATAL_FAILURE(ReadBook(reader, rain));
  reader.Kill();
}

// The program started without a book and its history opened from the main menu.
void OpenHistory(Reader& reader, Rect* win, Rect* pop) {
  ASSERT_TRUE(reader.Start()) << reader.Output();
  *win = reader.Window();
  ASSERT_TRUE(OpenFromMainMenu(*win, 1)) << "no main menu";  // 阅读历史
  *pop = Popup(*win, 720, 520);
  ASSERT_TRUE(WaitPopup(*pop)) << "the history does not open from the main menu";
}

TEST(HistoryJourney, TodaysBooksAreFoundByDateAndByKeyWord) {
  Reader reader("history");
  ASSERT_NO_FATAL_FAILURE(ReadTwoBooks(reader));
  const fs::path db = reader.data_dir() / "history.db";
  ASSERT_EQ(CountRows(db, "SELECT count(*) FROM history WHERE date(time) = date('now', 'localtime')"), 2);

  Rect win, pop;
  ASSERT_NO_FATAL_FAILURE(OpenHistory(reader, &win, &pop));
  Desktop& d = Desktop::Get();
  // The rows under the header, 20 pixels each: the reading-time column (the calendar, when open,
  // covers the name column) and the whole row.
  auto row = [&](int i) { return At(pop, 246, 114 + 20 * i, 150, 18); };
  auto whole_row = [&](int i) { return At(pop, 6, 114 + 20 * i, 700, 18); };
  ASSERT_TRUE(WaitInk(row(1), 40, 10000)) << "the history lists no text";
  d.WaitStill(pop, 300, 4000);
  EXPECT_GT(TextInk(row(0)), 40);
  EXPECT_LT(TextInk(row(2)), 5);
  reader.KeepShot("history_today");
  const Shot listed = d.Capture(pop);

  // A key word: only the book whose name has it stays, the same row as it was listed.
  const Rect key_box = At(pop, 342, 62);
  d.Click(key_box.x, key_box.y);
  d.Type("夜雨");
  // The list empties while it is queried again: narrowed means one row left, not none.
  ASSERT_TRUE(Desktop::WaitFor([&] { return TextInk(row(1)) <= 4 && TextInk(row(0)) > 40; }, 10000))
      << "the key word did not narrow the list";
  d.WaitStill(pop, 300, 4000);
  const Shot narrowed = d.Capture(pop);
  const Rect r0 = whole_row(0), r1 = whole_row(1);
  int differ = 0;
  for (int y = 0; y < r0.h; ++y)
    for (int x = 0; x < r0.w; ++x) differ += narrowed.At(r0.x + x, r0.y + y) != listed.At(r1.x + x, r1.y + y);
  EXPECT_LT(differ, 20) << "the row left is not the book with the key word";
  reader.KeepShot("history_key_word");

  // Cleared with the edit menu: the box empty, both again.
  const Rect key_text = At(pop, 236, 56, 150, 22);
  d.Click(key_box.x, key_box.y, 3);
  const Rect select_all{key_box.x + 8, key_box.y + 2 + 30 * 3 + 2, 60, 26};
  ASSERT_TRUE(WaitInk(select_all, 20, 5000)) << "no edit menu on the key word box";
  d.WaitStill(Rect{key_box.x, key_box.y, 120, 128}, 200, 3000);
  d.Click(key_box.x + 40, key_box.y + 2 + 30 * 3 + 15);  // 全选
  Desktop::Sleep(200);
  d.Key("BackSpace");
  ASSERT_TRUE(WaitInk(row(1), 40, 10000)) << "clearing the key word did not list both again";
  d.WaitStill(pop, 300, 4000);
  EXPECT_LT(Pixels(key_text, 0x303030, 60), 10) << "the key word was not cleared whole";

  // Another day (one of the previous month) lists nothing; "今天" lists today's books again.
  // The calendar drops over the name column, below the two rows.
  const Rect picker = At(pop, 74, 62), empty_text = At(pop, 14, 486, 260, 28);
  const Rect calendar_days = At(pop, 20, 160, 170, 70), calendar_head = At(pop, 40, 52, 150, 24);
  d.Click(picker.x, picker.y);
  ASSERT_TRUE(WaitInk(calendar_days, 100, 5000)) << "no calendar";
  d.WaitStill(pop, 250, 3000);
  reader.KeepShot("history_calendar");
  const Shot this_month = d.Capture(calendar_head);
  d.Click(At(pop, 31, 63).x, At(pop, 31, 63).y);  // ‹, the previous month
  ASSERT_TRUE(Desktop::WaitFor([&] { return d.Capture(calendar_head).Diff(this_month, calendar_head) > 20; }, 5000))
      << "the calendar did not turn to the previous month";
  d.WaitStill(pop, 250, 3000);
  d.Click(At(pop, 126, 170).x, At(pop, 126, 170).y);
  ASSERT_TRUE(WaitNoInk(row(0), 4, 10000)) << "another day still lists today's books";
  d.WaitStill(pop, 300, 4000);
  EXPECT_GT(TextInk(empty_text), 40) << "no word that nothing was found";
  EXPECT_LT(TextInk(At(pop, 6, 114, 200, 40)), 5) << "rows in the name column";
  reader.KeepShot("history_other_day");
  d.Click(picker.x, picker.y);
  ASSERT_TRUE(WaitInk(calendar_days, 100, 5000));
  d.WaitStill(pop, 250, 3000);
  d.Click(At(pop, 128, 281).x, At(pop, 128, 281).y);  // 今天
  ASSERT_TRUE(WaitInk(row(1), 40, 10000)) << "today lists nothing";
  d.WaitStill(pop, 300, 4000);
  EXPECT_GT(TextInk(row(0)), 40);
  EXPECT_LT(TextInk(row(2)), 5);
  reader.KeepShot("history_today_again");
}

// "删除记录" asks for a period in its own pop-up; its "删除" removes that period's records: the pop-up
// closes, the list empties and history.db keeps none of them.
TEST(HistoryJourney, APeriodIsDeletedFromItsConfirmation) {
  Reader reader("history_delete");
  ASSERT_NO_FATAL_FAILURE(ReadTwoBooks(reader));
  const fs::path db = reader.data_dir() / "history.db";
  ASSERT_EQ(CountRows(db, "SELECT count(*) FROM history"), 2);

  Rect win, pop;
  ASSERT_NO_FATAL_FAILURE(OpenHistory(reader, &win, &pop));
  Desktop& d = Desktop::Get();
  auto row = [&](int i) { return At(pop, 246, 114 + 20 * i, 150, 18); };
  ASSERT_TRUE(WaitInk(row(1), 40, 10000)) << "the history lists no text";
  d.WaitStill(pop, 300, 4000);

  // "删除记录" at the tool bar's right end; its pop-up (340 x 180) offers the last hour first.
  const Rect config = At(pop, 720 - 14 - 42, 48 + 14);
  const Rect confirm = Popup(win, 340, 180);
  auto ask = [&] {
    d.MoveTo(config.x - 30, config.y + 6);
    d.MoveTo(config.x, config.y);
    d.Click(config.x, config.y);
    const bool shown = WaitPopup(confirm);
    d.WaitStill(confirm, 300, 4000);
    return shown;
  };
  // Escape takes the confirmation back, and only it: nothing is deleted and the history stays.
  ASSERT_TRUE(ask()) << "no confirmation after 删除记录";
  d.Key("Escape");
  ASSERT_TRUE(WaitPopup(confirm, false)) << "Escape did not close the confirmation";
  EXPECT_TRUE(PopupOpen(pop)) << "Escape closed the history under the confirmation";
  EXPECT_EQ(CountRows(db, "SELECT count(*) FROM history"), 2);
  ASSERT_TRUE(ask()) << "no confirmation after 删除记录 the second time";
  reader.KeepShot("history_delete_confirm");
  const Rect remove = At(confirm, 340 - 1 - 16 - 40, 40 + 80 + 20);
  d.MoveTo(remove.x - 30, remove.y);
  d.MoveTo(remove.x, remove.y);
  d.Click(remove.x, remove.y);
  EXPECT_TRUE(Desktop::WaitFor([&] { return CountRows(db, "SELECT count(*) FROM history") == 0; }, 8000))
      << "history.db keeps the last hour's records";
  EXPECT_TRUE(WaitPopup(confirm, false)) << "the confirmation stays open";
  EXPECT_TRUE(WaitNoInk(row(0), 4, 8000)) << "the list still shows the records";
  reader.KeepShot("history_deleted");
  EXPECT_TRUE(PopupOpen(pop)) << "the history closed with its confirmation";
  // Escape closes the history too, as its close button does.
  d.Key("Escape");
  EXPECT_TRUE(WaitPopup(pop, false)) << "Escape did not close the history";
}

}  // namespace
}  // namespace journey
