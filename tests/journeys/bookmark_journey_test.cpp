// Bookmarks with the mouse: "添加" adds one at the reading place (and offers its label for naming),
// the row under the mouse shows its own "改名" and "删除", "改名" edits the label in place, the chosen
// row is highlighted, "删除" removes it. Checked on the screen and in the book's bookmark.db.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journeys/support/desktop.h"
#include "journeys/support/reader_ui.h"
#include "journeys/support/stores.h"
#include "journeys/support/ways.h"

namespace journey {
namespace {

using namespace ui;

// The labels of bookmark.db (there is one per book, in a folder of its own below the data folder);
// none while it cannot be read.
std::vector<std::string> Labels(const fs::path& data_dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(data_dir, ec), end; it != end; it.increment(ec)) {
    if (it->path().filename() != "bookmark.db") continue;
    const auto rows = StoreRows(it->path(), "SELECT name FROM bookmark ORDER BY id");
    if (!rows) return {};
    for (const StoreRow& row : *rows) out.push_back(row.empty() ? std::string() : row[0]);
  }
  return out;
}

// A book of one poem's lines, longer than a page.
std::string Poem() {
  std::string text;
  for (int i = 0; i < 120; ++i) text += "花间一壶酒，独酌无相亲。举杯邀明月，对影成三人。\r\n";
  return text;
}

class BookmarkJourney : public ::testing::TestWithParam<Way> {};

TEST_P(BookmarkJourney, AddRenameInPlaceAndDeleteWithTheMouse) {
  Reader reader("bookmarks_" + WayName(GetParam()));
  ASSERT_TRUE(Prepare(reader, GetParam()));
  std::string text;
  for (int c = 1; c <= 6; ++c) {
    text += "第" + std::to_string(c) + "章 月下独酌\r\n";
    for (int i = 0; i < 40; ++i) text += "花间一壶酒，独酌无相亲。举杯邀明月，对影成三人。月既不解饮，影徒随我身。\r\n";
  }
  const fs::path book = reader.WriteBook("月下独酌.txt", text);
  ASSERT_TRUE(reader.Start(book.string())) << reader.Output();
  Desktop& d = Desktop::Get();
  ASSERT_TRUE(WaitBookText(reader)) << "the book's text never showed";
  const Rect win = reader.Window();
  const Rect page{win.x + win.w / 3, win.y + win.h / 4, win.w / 3, win.h / 2};
  const int panel_w = BookmarkPanelWidth(win);
  ASSERT_GT(panel_w, 100) << "no bookmark panel at the left of the page";
  const Rect add = AddBookmarkButton(win, panel_w), below_rows = BookmarkRow(win, panel_w, 6);
  auto label = [&](int i) { return BookmarkLabel(BookmarkRow(win, panel_w, i)); };

  // Added: stored, listed, and its label open for naming; typing names it, a click elsewhere keeps it.
  ClickAway(add.x, add.y, page.x, page.y);
  ASSERT_TRUE(Desktop::WaitFor([&] { return Labels(reader.data_dir()).size() == 1; }, 8000)) << "not stored";
  ASSERT_TRUE(WaitInk(label(0), 30)) << "the new bookmark is not listed";
  d.Type("开篇");
  d.Click(below_rows.x + 100, below_rows.y + 15);
  ASSERT_TRUE(Desktop::WaitFor([&] { return Labels(reader.data_dir()) == std::vector<std::string>{"开篇"}; }, 8000))
      << "the label typed at once was not stored";
  reader.KeepShot("bookmark_added");

  // A second one, left with its proposed label; it comes first in the list.
  ClickAway(add.x, add.y, page.x, page.y);
  ASSERT_TRUE(Desktop::WaitFor([&] { return Labels(reader.data_dir()).size() == 2; }, 8000));
  d.Click(below_rows.x + 100, below_rows.y + 15);
  ASSERT_TRUE(WaitInk(label(1), 30));
  const std::vector<std::string> two = Labels(reader.data_dir());
  ASSERT_EQ(two.size(), 2u) << "the second bookmark is not stored beside the first";
  const std::string proposed = two[1];
  EXPECT_NE(proposed, "开篇");

  // The row under the mouse shows its own buttons; "改名" edits that row's label in place.
  const Rect second = BookmarkRow(win, panel_w, 1);
  d.MoveTo(second.x + 40, second.y + 15);
  const Rect rename = BookmarkRename(second), remove = BookmarkDelete(second);
  ASSERT_TRUE(WaitInk(BookmarkRowButtons(second), 20, 5000)) << "no row buttons under the mouse";
  EXPECT_LT(TextInk(BookmarkRowButtons(BookmarkRow(win, panel_w, 0))), 5) << "another row shows its buttons";
  reader.KeepShot("bookmark_hover");
  d.Click(rename.x, rename.y);
  Desktop::Sleep(300);
  d.Key("ctrl+a");
  d.Type("月下独酌");
  reader.KeepShot("bookmark_renaming");
  d.Click(below_rows.x + 100, below_rows.y + 15);
  ASSERT_TRUE(Desktop::WaitFor(
      [&] { return Labels(reader.data_dir()) == std::vector<std::string>{"月下独酌", proposed}; }, 8000))
      << "the renamed label was not stored";

  // A chosen row is highlighted.
  const Rect first = BookmarkRow(win, panel_w, 0);
  d.Click(first.x + 40, first.y + 15);
  d.MoveTo(page.x, page.y);
  ASSERT_TRUE(WaitPixels(first, 0xD6E4F8, 2000, 5000, 6)) << "the chosen row is not highlighted";
  reader.KeepShot("bookmark_selected");

  // "删除" on the second row removes that bookmark, and only it.
  d.MoveTo(second.x + 40, second.y + 15);
  ASSERT_TRUE(WaitInk(Rect{remove.x - 16, second.y + 4, 32, 22}, 10, 5000));
  d.Click(remove.x, remove.y);
  ASSERT_TRUE(Desktop::WaitFor([&] { return Labels(reader.data_dir()) == std::vector<std::string>{proposed}; }, 8000))
      << "delete did not remove that bookmark";
  d.MoveTo(page.x, page.y);
  ASSERT_TRUE(WaitNoInk(label(1), 4)) << "the deleted row is still listed";
  EXPECT_GT(TextInk(label(0)), 30);
  reader.KeepShot("bookmark_deleted");
}

// Renaming in place ends as in any box: Enter keeps what was typed, Escape gives the old label back;
// no click elsewhere is needed. Ctrl+A in the box selects the label, not the page.
TEST_P(BookmarkJourney, RenameInPlaceEndsWithEnterAndEscapeCancels) {
  Reader reader("bookmark_keys_" + WayName(GetParam()));
  ASSERT_TRUE(Prepare(reader, GetParam()));
  const fs::path book = reader.WriteBook("独酌.txt", Poem());
  ASSERT_TRUE(reader.Start(book.string())) << reader.Output();
  Desktop& d = Desktop::Get();
  ASSERT_TRUE(WaitBookText(reader)) << "the book's text never showed";
  const Rect win = reader.Window();
  const Rect page{win.x + win.w / 3, win.y + win.h / 4, win.w / 3, win.h / 2};
  const int panel_w = BookmarkPanelWidth(win);
  ASSERT_GT(panel_w, 100) << "no bookmark panel at the left of the page";
  const Rect add = AddBookmarkButton(win, panel_w);
  const Rect row = BookmarkRow(win, panel_w, 0);

  // The new bookmark's label is open for naming: typed, then Enter.
  ClickAway(add.x, add.y, page.x, page.y);
  ASSERT_TRUE(Desktop::WaitFor([&] { return Labels(reader.data_dir()).size() == 1; }, 8000)) << "not stored";
  ASSERT_TRUE(WaitInk(BookmarkLabel(row), 30));
  d.Type("开篇");
  d.Key("Return");
  EXPECT_TRUE(Desktop::WaitFor([&] { return Labels(reader.data_dir()) == std::vector<std::string>{"开篇"}; }, 8000))
      << "Enter did not finish the naming";
  reader.KeepShot("named_by_enter");

  // "改名", Ctrl+A, a new label, then Escape: the old label stays, in the file and on the screen.
  d.MoveTo(row.x + 40, row.y + 15);
  ASSERT_TRUE(WaitInk(BookmarkRowButtons(row), 20, 5000)) << "no row buttons under the mouse";
  const Rect rename = BookmarkRename(row);
  d.Click(rename.x, rename.y);
  Desktop::Sleep(300);
  const Shot before_keys = Desktop::Get().Capture(page);
  d.Key("ctrl+a");
  reader.WaitStill();
  EXPECT_LT(Desktop::Get().Capture(page).Diff(before_keys, page), 50) << "Ctrl+A in the rename box changed the page";
  d.Type("别的名字");
  reader.KeepShot("renaming");
  d.Key("Escape");
  reader.WaitStill();
  reader.KeepShot("rename_cancelled");
  d.MoveTo(page.x, page.y);
  Desktop::Sleep(1500);
  EXPECT_EQ(Labels(reader.data_dir()), std::vector<std::string>{"开篇"}) << "Escape did not cancel the rename";
  // The box has closed: a key typed now does not land in the label.
  const Shot label_before = Desktop::Get().Capture(BookmarkLabel(row));
  d.Type("x");
  Desktop::Sleep(500);
  EXPECT_LT(Desktop::Get().Capture(BookmarkLabel(row)).Diff(label_before, BookmarkLabel(row)), 5)
      << "the rename box still takes keys after Escape";
  EXPECT_EQ(Labels(reader.data_dir()), std::vector<std::string>{"开篇"});
}

// A row's "改名" and "删除" show under the mouse; a click that comes straight onto them, with the
// pointer put there and pressed in one go (a touch, an accessibility tool), counts as well.
TEST(BookmarkJourneyWarped, RowButtonsTakeAClickWithNoHoverBefore) {
  Reader reader("bookmark_warped");
  const fs::path book = reader.WriteBook("独酌.txt", Poem());
  ASSERT_TRUE(reader.Start(book.string())) << reader.Output();
  Desktop& d = Desktop::Get();
  ASSERT_TRUE(WaitBookText(reader)) << "the book's text never showed";
  const Rect win = reader.Window();
  const Rect page{win.x + win.w / 3, win.y + win.h / 4, win.w / 3, win.h / 2};
  const int panel_w = BookmarkPanelWidth(win);
  ASSERT_GT(panel_w, 100) << "no bookmark panel at the left of the page";
  const Rect add = AddBookmarkButton(win, panel_w), below_rows = BookmarkRow(win, panel_w, 6);
  for (const char* name : {"一", "二"}) {
    const size_t before = Labels(reader.data_dir()).size();
    ClickAway(add.x, add.y, page.x, page.y);
    ASSERT_TRUE(Desktop::WaitFor([&] { return Labels(reader.data_dir()).size() == before + 1; }, 8000));
    d.Type(name);
    d.Click(below_rows.x + 100, below_rows.y + 15);
  }
  ASSERT_TRUE(Desktop::WaitFor([&] { return Labels(reader.data_dir()) == std::vector<std::string>{"一", "二"}; }, 8000));
  d.MoveTo(page.x, page.y);
  reader.WaitStill();

  d.SetClickMode(ClickMode::kWarp);
  // "删除" of the second row ("一", the older one), straight from the page.
  const Rect second = BookmarkRow(win, panel_w, 1);
  const Rect remove = BookmarkDelete(second);
  d.Click(remove.x, remove.y);
  EXPECT_TRUE(Desktop::WaitFor([&] { return Labels(reader.data_dir()) == std::vector<std::string>{"二"}; }, 8000))
      << "a warped click on \"删除\" was not taken";
  d.MoveTo(page.x, page.y);
  reader.WaitStill();
  // "改名" of the first row the same way, then a new label and Enter.
  const Rect first = BookmarkRow(win, panel_w, 0);
  const Rect rename = BookmarkRename(first);
  d.Click(rename.x, rename.y);
  Desktop::Sleep(300);
  d.Key("ctrl+a");
  d.Type("三");
  d.Key("Return");
  EXPECT_TRUE(Desktop::WaitFor([&] { return Labels(reader.data_dir()) == std::vector<std::string>{"三"}; }, 8000))
      << "a warped click on \"改名\" was not taken";
}

INSTANTIATE_TEST_SUITE_P(Ways, BookmarkJourney, Ways(), [](const auto& info) { return WayName(info.param); });

}  // namespace
}  // namespace journey
