/*
 * Builds the runs of a parameterised journey and brings a reader to the state its run begins from.
 * Prepare comes before the journey's own start of the reader. For used settings it has
 * LeaveEarlierRun start the program, close it and check what was saved. The click mode lives in
 * the one shared Desktop, so the order in which it is set matters here.
 */
#include "journeys/support/ways.h"

#include "journeys/support/reader_view.h"

namespace journey {

::testing::internal::ParamGenerator<Way> Ways() {
  return ::testing::Values(Way{false, ClickMode::kGlide}, Way{false, ClickMode::kWarp}, Way{true, ClickMode::kGlide},
                           Way{true, ClickMode::kWarp});
}

std::string WayName(const Way& way) {
  return std::string(way.used_settings ? "Used" : "AsBuilt") + (way.clicks == ClickMode::kWarp ? "Warp" : "Glide");
}

// Each failed step is recorded with EXPECT and carried in `ok` instead of leaving at once, so the
// kill and the return to the caller's click mode happen on failure too.
bool LeaveEarlierRun(Reader& reader, EarlierRun run) {
  Desktop& desk = Desktop::Get();
  if (run == EarlierRun::kStartPageOnly) {
    bool ok = reader.Start();
    EXPECT_TRUE(ok) << "the earlier run did not start\n" << reader.Output();
    if (ok) {
      desk.Key("alt+F4");
      ok = reader.WaitExit(20000) == 0;
      EXPECT_TRUE(ok) << "the earlier run did not end by the window manager's close\n" << reader.Output();
    }
    reader.Kill();
    EXPECT_EQ(reader.IniValue("APP", "HAJIME"), "false");
    return ok && reader.IniValue("APP", "HAJIME") == "false";
  }
  const ClickMode mode = desk.click_mode();
  desk.SetClickMode(ClickMode::kGlide);
  const fs::path book = reader.WriteBook("前一次.txt", CountingBook(3));
  bool ok = reader.Start(book.string());
  EXPECT_TRUE(ok) << "the earlier run did not start\n" << reader.Output();
  ReaderView view(reader);
  ok = ok && view.WaitForText();
  EXPECT_TRUE(ok) << "the earlier run never showed its book";
  if (ok) {
    reader.WaitStill();
    const Point close = view.CloseBox();
    desk.Click(close.x, close.y);
    const Rect w = reader.Window();
    Point exit{-1, -1};
    // The result is not looked at: this wait only gives the dialog time to appear. The search
    // repeated after WaitStill decides, and its point is the one clicked, since the first may come
    // from a dialog still being drawn.
    Desktop::WaitFor([&] {
      exit = ReaderView::AccentIn(ReaderView::ExitDialogArea(w));
      return exit.x >= 0;
    }, 8000);
    reader.WaitStill();
    exit = ReaderView::AccentIn(ReaderView::ExitDialogArea(w));
    ok = exit.x >= 0;
    EXPECT_TRUE(ok) << "the earlier run showed no exit dialog";
    if (ok) desk.Click(exit.x, exit.y);
    ok = ok && reader.WaitExit(20000) == 0;
    EXPECT_TRUE(ok) << "the earlier run did not end by its exit dialog\n" << reader.Output();
  }
  reader.Kill();
  desk.SetClickMode(mode);
  if (!ok) return false;
  EXPECT_EQ(reader.IniValue("APP", "HAJIME"), "false");
  EXPECT_NE(reader.IniValue("WINDOW", "POS"), "") << "the earlier run kept no window place";
  // Chosen in the option bar on that run: a face by name, a size and a zoom.
  reader.SetIni("VIEW", "FONT", "WenQuanYi Micro Hei");
  reader.SetIni("VIEW", "FONTSIZE", "18");
  reader.SetIni("VIEW", "ZOOM", "125");
  return reader.IniValue("APP", "HAJIME") == "false" && !reader.IniValue("WINDOW", "POS").empty();
}

bool Prepare(Reader& reader, const Way& way) {
  Desktop::Get().SetClickMode(ClickMode::kGlide);
  if (way.used_settings && !LeaveEarlierRun(reader)) return false;
  // Set last, because LeaveEarlierRun puts back the mode it found, which is the glide set above.
  Desktop::Get().SetClickMode(way.clicks);
  return true;
}

}  // namespace journey
