// Books whose file names are not UTF-8 (a name with stray bytes, a name in GBK as Chinese archives
// keep them): each opens as itself (not a look-alike beside it), and the start page's recent list
// opens it again at the place it was left.
#include <gtest/gtest.h>

#include "journeys/support/desktop.h"
#include "journeys/support/reader_view.h"

namespace journey {
namespace {

// A book whose first page is twenty rows of text without a blank line: told apart at once from the
// counting book, whose first page shows one row.
std::string CrowdedBook() {
  std::string book;
  for (int line = 1; line <= 20; ++line) book += "　　云起时看月色入户，另一本书第" + std::to_string(line) + "行。\r\n";
  return book;
}

TEST(ByteNamesJourney, ABookNamedByStrayBytesOpensAndReopensFromTheRecentList) {
  Reader reader("byte_names");
  // bad\xff\xfe.txt and its look-alike bad\uFFFD\uFFFD.txt (its bad bytes read as U+FFFD).
  const fs::path book = reader.WriteBook("bad\xff\xfe.txt", CountingBook(6));
  reader.WriteBook("bad\xef\xbf\xbd\xef\xbf\xbd.txt", CrowdedBook());
  ASSERT_TRUE(reader.Start(book.string())) << reader.Output();
  ReaderView view(reader);
  ASSERT_TRUE(view.WaitForText()) << "the book never showed" << reader.Output();
  EXPECT_TRUE(view.WaitForRows(1)) << "another book opened: " << view.LeadingRows() << " rows";
  reader.KeepShot("opened");

  Desktop& desk = Desktop::Get();
  const Rect v = view.View();
  desk.Click(v.x + v.w / 2, v.y + v.h - 40);
  desk.Key("Right");
  desk.Key("Right");
  ASSERT_TRUE(view.WaitForRows(3)) << view.LeadingRows();
  desk.Key("alt+F4");
  ASSERT_EQ(reader.WaitExit(20000), 0) << reader.Output();

  // Without a book: the start page lists it; its name opens it again, on page 3.
  ASSERT_TRUE(reader.Start()) << reader.Output();
  reader.WaitStill();
  reader.KeepShot("start_page");
  // The start page's own text is no book: the wait for the book's text below does not end on it.
  EXPECT_FALSE(view.WaitForText(2000)) << "the start page passes for an open book";
  const Point recent = view.RecentBook(0);
  desk.Click(recent.x, recent.y);
  ASSERT_TRUE(view.WaitForText()) << "the recent book did not open" << reader.Output();
  EXPECT_TRUE(view.WaitForRows(3)) << "not the book, or not its place: " << view.LeadingRows() << " rows";
  reader.KeepShot("reopened");
}

TEST(ByteNamesJourney, ABookNamedInGbkOpens) {
  Reader reader("gbk_name");
  const fs::path book = reader.WriteBook("\xcc\xec\xb5\xd8.txt", CountingBook(3));  // 天地.txt in GBK
  ASSERT_TRUE(reader.Start(book.string())) << reader.Output();
  ReaderView view(reader);
  ASSERT_TRUE(view.WaitForText()) << "the book never showed" << reader.Output();
  EXPECT_TRUE(view.WaitForRows(1)) << view.LeadingRows();
  // The title strip names the book.
  const Rect w = reader.Window();
  const Rect strip{w.x + 150, w.y, 300, 34};
  EXPECT_GT(Desktop::Get().Capture(strip).Ink(strip, Desktop::Get().Capture(strip).Dominant(strip)), 40);
  reader.KeepShot("opened");
}

}  // namespace
}  // namespace journey
