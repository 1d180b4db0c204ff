// Sizing the reader's window as a person does: dragging its right and bottom edges with the mouse,
// maximising it with the box in its title bar and restoring it with the same box. After each step the
// window's pixels are read back: the bars, the side panels and the page follow the new size, and no
// part of the window is left black or showing what was drawn at the old size.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "journeys/support/desktop.h"

namespace journey {
namespace {

constexpr uint32_t kPanel = 0xF4F6F9;  // the system bar and the side panels
constexpr int kBar = 35;               // the system bar's height

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// 16 x 16 tiles of the window that are black all over: parts never painted at the window's size.
int BlackTiles(const Shot& shot, const Rect& win) {
  int tiles = 0;
  for (int ty = win.y; ty + 16 <= win.bottom(); ty += 16)
    for (int tx = win.x; tx + 16 <= win.right(); tx += 16)
      if (shot.Darker(Rect{tx, ty, 16, 16}, 30) == 256) ++tiles;
  return tiles;
}

// Whether the window shows its bars and panels drawn for its size `win` (the gist of ExpectWhole).
bool LooksWhole(const Shot& shot, const Rect& win) {
  return BlackTiles(shot, win) == 0 && shot.Ink(Rect{win.right() - 44, win.y + 4, 44, kBar - 8}, kPanel) > 8 &&
         shot.Dominant(Rect{win.right() - 180, win.bottom() - 50, 160, 30}) == kPanel &&
         shot.Dominant(Rect{win.x + 10, win.bottom() - 50, 160, 30}) == kPanel;
}

// Waits (a busy machine may take a while to paint) until the window looks whole at its size, then
// checks everything. The program that never paints its new size fails here.
Rect SettledWindow(const Reader& reader) {
  Rect win;
  Desktop::WaitFor([&] {
    win = reader.Window();
    return !win.empty() && LooksWhole(Desktop::Get().Capture(), win);
  }, 15000, 100);
  reader.WaitStill();
  return reader.Window();
}

// What the window shows at its size `win`: checked from the pixels only.
void ExpectWhole(const Shot& shot, const Rect& win, const std::string& step) {
  SCOPED_TRACE(step);
  EXPECT_EQ(BlackTiles(shot, win), 0);
  // The system bar reaches the right edge: the close glyph sits in the last 44 pixels, the maximise
  // box and the minimise button before it.
  EXPECT_GT(shot.Ink(Rect{win.right() - 44, win.y + 4, 44, kBar - 8}, kPanel), 8) << "no close glyph at the edge";
  EXPECT_GT(shot.Ink(Rect{win.right() - 84, win.y + 4, 40, kBar - 8}, kPanel), 8) << "no maximise box";
  EXPECT_GT(shot.Ink(Rect{win.right() - 124, win.y + 4, 40, kBar - 8}, kPanel), 3) << "no minimise button";
  // The title at the left of the bar.
  EXPECT_GT(shot.Ink(Rect{win.x + 8, win.y + 4, 100, kBar - 8}, kPanel), 40) << "no title";
  // The option panel follows the right edge and the chapter panel stays at the left, both in their
  // colour down to the bottom.
  EXPECT_EQ(shot.Dominant(Rect{win.right() - 180, win.bottom() - 50, 160, 30}), kPanel) << "option panel";
  EXPECT_EQ(shot.Dominant(Rect{win.x + 10, win.bottom() - 50, 160, 30}), kPanel) << "chapter panel";
  EXPECT_GT(shot.Ink(Rect{win.right() - 180, win.y + 110, 160, 60}, kPanel), 20) << "option panel's title";
  // The page between them carries the book's text.
  const Rect page{win.x + 260, win.y + 140, win.w - 520, win.h / 3};
  EXPECT_GT(shot.Ink(page, shot.Dominant(page)), 200) << "no text on the page";
}

TEST(WindowSizeJourney, EdgesResizeTheBoxMaximisesAndRestoresAndTheWindowStaysWhole) {
  Reader reader("window_size");
  const fs::path book = reader.WriteBook("sample.txt", Slurp(fs::path(VELM_DIST_DIR) / "res" / "sample.txt"));
  ASSERT_TRUE(reader.Start(book.string())) << reader.Output();
  Desktop& desk = Desktop::Get();
  // The book opens (the window takes its first-run size then) and its text shows, right of the
  // chapter panel.
  ASSERT_TRUE(Desktop::WaitFor([&] {
    const Rect w = reader.Window();
    const Rect page{w.x + 200, w.y + w.h / 4, w.w / 3, w.h / 2};
    const Shot s = desk.Capture(page);
    return s.Ink(page, s.Dominant(page)) > 500;
  }, 15000)) << "the book's text never showed";
  const Rect start = SettledWindow(reader);
  ASSERT_GE(start.w, 1000);
  ASSERT_GE(start.h, 700);
  desk.MoveTo(start.x + start.w / 2, start.y + start.h / 2);
  reader.WaitStill();
  ExpectWhole(desk.Capture(), start, "as started");
  reader.KeepShot("started");

  // The right edge, dragged 200 pixels to the left; the window keeps its left edge.
  desk.Drag(start.right() - 2, start.y + start.h / 2, start.right() - 202, start.y + start.h / 2, 20);
  ASSERT_TRUE(Desktop::WaitFor([&] { return reader.Window().w < start.w - 150; }, 8000)) << "the edge did not size";
  desk.MoveTo(start.x + 300, start.y + 300);
  const Rect narrow = SettledWindow(reader);
  EXPECT_NEAR(narrow.w, start.w - 200, 6);
  EXPECT_EQ(narrow.x, start.x);
  EXPECT_EQ(narrow.h, start.h);
  ExpectWhole(desk.Capture(), narrow, "narrower");
  reader.KeepShot("narrower");

  // The bottom edge, dragged up as far as the window lets it: it stops at its smallest height.
  desk.Drag(narrow.x + narrow.w / 2, narrow.bottom() - 2, narrow.x + narrow.w / 2, narrow.y + 300, 20);
  ASSERT_TRUE(Desktop::WaitFor([&] { return reader.Window().h < narrow.h - 50; }, 8000)) << "the edge did not size";
  desk.MoveTo(narrow.x + 300, narrow.y + 300);
  const Rect small = SettledWindow(reader);
  EXPECT_EQ(small.h, 670) << "the smallest height";
  EXPECT_EQ(small.y, narrow.y);
  EXPECT_EQ(small.w, narrow.w);
  ExpectWhole(desk.Capture(), small, "lower");
  reader.KeepShot("lower");

  // The maximise box fills the screen.
  desk.Click(small.right() - 64, small.y + 17);
  ASSERT_TRUE(Desktop::WaitFor([&] { return reader.Window().w == desk.width(); }, 8000)) << "not maximised";
  desk.MoveTo(desk.width() / 2, desk.height() / 2);
  const Rect full = SettledWindow(reader);
  EXPECT_EQ(full.x, 0);
  EXPECT_EQ(full.y, 0);
  EXPECT_EQ(full.h, desk.height());
  Shot maximised = desk.Capture();
  ExpectWhole(maximised, full, "maximised");
  // Where the close button was before, the bar is plain: nothing drawn at the old size is left.
  EXPECT_LT(maximised.Ink(Rect{small.right() - 44, 4, 44, kBar - 8}, kPanel), 3);
  reader.KeepShot("maximised");

  // The same box, now a restore box, gives back the size and place from before.
  desk.Click(full.right() - 64, full.y + 17);
  ASSERT_TRUE(Desktop::WaitFor([&] { return reader.Window().w < desk.width(); }, 8000)) << "not restored";
  desk.MoveTo(small.x + 300, small.y + 300);
  const Rect back = SettledWindow(reader);
  EXPECT_EQ(back.x, small.x);
  EXPECT_EQ(back.y, small.y);
  EXPECT_EQ(back.w, small.w);
  EXPECT_EQ(back.h, small.h);
  ExpectWhole(desk.Capture(), back, "restored");
  reader.KeepShot("restored");

  // Dragged wider again by the right edge (as far as the screen leaves room, 150 pixels at most):
  // the newly shown part is painted too.
  const int widen = std::min(150, desk.width() - back.right() - 10);
  ASSERT_GE(widen, 100) << "no room on the screen to widen the window";
  desk.Drag(back.right() - 2, back.y + back.h / 2, back.right() - 2 + widen, back.y + back.h / 2, 20);
  ASSERT_TRUE(Desktop::WaitFor([&] { return reader.Window().w > back.w + widen - 40; }, 8000)) << "the edge did not size";
  desk.MoveTo(back.x + 300, back.y + 300);
  const Rect wide = SettledWindow(reader);
  EXPECT_NEAR(wide.w, back.w + widen, 6);
  ExpectWhole(desk.Capture(), wide, "wider");
  reader.KeepShot("wider");
  EXPECT_TRUE(reader.Running()) << reader.Output();
}

// A second run on a smaller screen than the first (a monitor unplugged since): the saved place lies
// beyond the screen's edges or is larger than the screen. The window opens on the screen whole, as
// large as the saved one where that fits.
TEST(WindowSizeJourney, APlaceSavedOnALargerScreenOpensOnThisOne) {
  Reader reader("window_place_saved_elsewhere");
  const fs::path book = reader.WriteBook("sample.txt", Slurp(fs::path(VELM_DIST_DIR) / "res" / "sample.txt"));
  Desktop& desk = Desktop::Get();
  struct Case {
    std::string pos;
    Rect want;
  } cases[] = {
      // 1000 x 700, past the right and bottom edges: moved back by as much.
      {std::to_string(desk.width() + 200) + "," + std::to_string(desk.width() + 1200) + "," +
           std::to_string(desk.height() + 50) + "," + std::to_string(desk.height() + 750),
       Rect{desk.width() - 1000, desk.height() - 700, 1000, 700}},
      // Larger than the screen on every side: the whole screen.
      {"-3000,5000,-2000,4000", Rect{0, 0, desk.width(), desk.height()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pos);
    reader.SetIni("APP", "HAJIME", "false");
    reader.SetIni("WINDOW", "POS", c.pos);
    ASSERT_TRUE(reader.Start(book.string())) << reader.Output();
    ASSERT_TRUE(Desktop::WaitFor([&] { return reader.Window() == c.want; }, 15000))
        << "the window is at " << reader.Window().x << "," << reader.Window().y << " " << reader.Window().w << "x"
        << reader.Window().h;
    desk.MoveTo(c.want.x + c.want.w / 2, c.want.y + c.want.h / 2);
    const Rect win = SettledWindow(reader);
    EXPECT_TRUE(win == c.want);
    ExpectWhole(desk.Capture(), win, "on this screen");
    reader.KeepShot("placed_" + std::to_string(&c - cases));
    EXPECT_TRUE(reader.Running()) << reader.Output();
    reader.Kill();
  }
}

}  // namespace
}  // namespace journey
