// Starting the reader as a person does, with a book on the command line.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "journeys/support/desktop.h"

namespace journey {
namespace {

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ReaderStartJourney, BookOnTheCommandLineShowsItsText) {
  Reader reader("start");
  const fs::path book = reader.WriteBook("sample.txt", Slurp(fs::path(VELM_DIST_DIR) / "res" / "sample.txt"));
  ASSERT_TRUE(reader.Start(book.string())) << reader.Output();
  const Rect win = reader.Window();
  ASSERT_GT(win.w, 600);
  ASSERT_GT(win.h, 400);

  // The middle of the window is the page: it comes to carry the book's text.
  const Rect page{win.x + win.w / 3, win.y + win.h / 4, win.w / 3, win.h / 2};
  ASSERT_TRUE(Desktop::WaitFor([&] {
    const Shot s = Desktop::Get().Capture(page);
    return s.Ink(page, s.Dominant(page)) > 500;
  }, 15000)) << "the book's text never showed";
  reader.WaitStill();
  reader.KeepShot("shown");
  // The title strip names the book beside the program's name. (The window takes its first-run size
  // and place once the book is open: read where it is now.)
  const Rect now = reader.Window();
  const Rect strip{now.x + 150, now.y, 300, 34};
  const Shot top = Desktop::Get().Capture(strip);
  EXPECT_GT(top.Ink(strip, top.Dominant(strip)), 40) << "no book name in the title strip";
}

}  // namespace
}  // namespace journey
