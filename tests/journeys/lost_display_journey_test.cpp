// The desktop takes the reader's X connection away (as xkill does) while a book is open: the program
// ends at once with exit code 1 and says why, its stores pass their integrity check, and the next
// start shows the book again. The desktop ending the session (SIGTERM, SIGHUP) closes the reader as
// the window manager's close does, also while a paste waits for a program that answers late; that
// end, or the window manager's close, cut into such a paste at several moments, again and again,
// ends the reader with code 0 and keeps the place read.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <signal.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>

#include "journeys/support/desktop.h"
#include "journeys/support/reader_view.h"
#include "support/x_clipboard_owner.h"
// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>

namespace journey {
namespace {

// "ok" from every database below the data folder (and how many there were).
int CheckedStores(const fs::path& data_dir, std::vector<std::string>* problems) {
  int count = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(data_dir, ec), end; it != end; it.increment(ec)) {
    if (it->path().extension() != ".db") continue;
    ++count;
    sqlite3* db = nullptr;
    std::string verdict = "cannot open";
    if (sqlite3_open_v2(it->path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
          sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        verdict = t ? reinterpret_cast<const char*>(t) : "";
      }
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    if (verdict != "ok") problems->push_back(it->path().string() + ": " + verdict);
  }
  return count;
}

TEST(LostDisplayJourney, AKilledConnectionEndsTheReaderAndKeepsItsStores) {
  Reader reader("lost_display");
  const fs::path book = reader.WriteBook("山中.txt", CountingBook(10));
  ASSERT_TRUE(reader.Start(book.string())) << reader.Output();
  ReaderView view(reader);
  ASSERT_TRUE(view.WaitForText());
  Desktop::Get().Key("Right");
  EXPECT_TRUE(view.WaitForRows(2));
  reader.WaitStill();

  Display* dpy = XOpenDisplay(Desktop::Get().display().c_str());
  ASSERT_NE(dpy, nullptr);
  const auto start = std::chrono::steady_clock::now();
  XKillClient(dpy, reader.WindowId());
  XSync(dpy, False);
  XCloseDisplay(dpy);
  EXPECT_EQ(reader.WaitExit(5000), 1) << reader.Output();
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
  EXPECT_NE(reader.Output().find("The connection to the X display was lost"), std::string::npos) << reader.Output();

  std::vector<std::string> problems;
  EXPECT_GT(CheckedStores(reader.data_dir(), &problems), 0) << "no store was written";
  EXPECT_TRUE(problems.empty()) << problems.front();

  ASSERT_TRUE(reader.Start(book.string())) << reader.Output();
  EXPECT_TRUE(view.WaitForText()) << "the book does not show after the sudden end";
}

// The desktop ending the session (SIGTERM; SIGHUP when the terminal goes) closes the reader as the
// window manager's close does: the place read is kept for the next start. Also while a paste into the
// find box waits for the clipboard's owner, another program that answers late: the paste is given up
// and the reader ends at once.
TEST(LostDisplayJourney, TheSessionEndingKeepsThePlaceRead) {
  Reader reader("session_end");
  const fs::path book = reader.WriteBook("山中.txt", CountingBook(10));
  Desktop& desk = Desktop::Get();
  // Each start opens where the one before ended: the second goes on from row 4, the third from 6.
  const struct {
    int sig;
    int presses;
    int rows;
    bool pasting;
  } cases[] = {{SIGTERM, 3, 4, false}, {SIGHUP, 2, 6, false}, {SIGTERM, 2, 8, true}};
  for (const auto& c : cases) {
    ASSERT_TRUE(reader.Start(book.string())) << reader.Output();
    ReaderView view(reader);
    ASSERT_TRUE(view.WaitForText());
    reader.WaitStill();
    const Rect v = view.View();
    desk.Click(v.x + v.w / 2, v.y + v.h - 40);
    for (int i = 0; i < c.presses; ++i) desk.Key("Right");
    ASSERT_TRUE(view.WaitForRows(c.rows)) << view.LeadingRows();
    reader.WaitStill();
    std::unique_ptr<velm_test::ClipboardOwner> owner;
    if (c.pasting) {
      desk.Key("ctrl+f");
      ASSERT_TRUE(Desktop::WaitFor([&] { return view.FindBarOpen(); }, 5000)) << "no find bar after Ctrl+F";
      reader.WaitStill();
      owner = std::make_unique<velm_test::ClipboardOwner>(velm_test::ClipboardOwner::Kind::kLate, "迟到的文字",
                                                         desk.display(), std::chrono::milliseconds(1500));
      ASSERT_TRUE(owner->owns());
      desk.Key("ctrl+v");
      ASSERT_TRUE(Desktop::WaitFor([&] { return owner->requests() > 0; }, 5000)) << "the paste never asked";
    }
    reader.Signal(c.sig);
    EXPECT_EQ(reader.WaitExit(10000), 0) << "signal " << c.sig << "\n" << reader.Output();
    ASSERT_TRUE(reader.Start(book.string())) << reader.Output();
    EXPECT_TRUE(view.WaitForRows(c.rows)) << "signal " << c.sig << ": not reopened where it was: " << view.LeadingRows();
    reader.Kill();
  }
}

// How the session's end comes while a paste into the find box waits for the clipboard's owner.
struct PasteCutShort {
  const char* name;
  int sig;        // the signal sent, or 0: the window manager's close (WM_DELETE_WINDOW)
  int after_ms;   // after Ctrl+V
  velm_test::ClipboardOwner::Kind owner;
  int owner_ms;   // the owner's delay (each piece's, for one that sends pieces)
};

void PrintTo(const PasteCutShort& c, std::ostream* os) { *os << c.name; }

class SessionEndDuringPaste : public ::testing::TestWithParam<PasteCutShort> {};

// The session ends (or the window manager closes the window) while a paste into the find box waits
// for another program that answers late or in slow pieces: the reader ends with code 0 every time,
// and the place read is kept (each start opens one row further on, where the one before ended).
// Repeated, since the end comes at a different moment of the paste each time.
TEST_P(SessionEndDuringPaste, TheReaderEndsCleanlyAndKeepsThePlaceRead) {
  const PasteCutShort& c = GetParam();
  Reader reader(std::string("paste_end_") + c.name);
  const fs::path book = reader.WriteBook("山中.txt", CountingBook(10));
  Desktop& desk = Desktop::Get();
  constexpr int kRounds = 6;
  int rows = 1;  // where the book opens
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(reader.Start(book.string())) << reader.Output();
    ReaderView view(reader);
    ASSERT_TRUE(view.WaitForText());
    ASSERT_TRUE(view.WaitForRows(rows)) << "not reopened where the last end left it: " << view.LeadingRows();
    reader.WaitStill();
    const Rect v = view.View();
    desk.Click(v.x + v.w / 2, v.y + v.h - 40);
    desk.Key("Right");
    ASSERT_TRUE(view.WaitForRows(++rows)) << view.LeadingRows();
    reader.WaitStill();
    desk.Key("ctrl+f");
    ASSERT_TRUE(Desktop::WaitFor([&] { return view.FindBarOpen(); }, 5000)) << "no find bar after Ctrl+F";
    reader.WaitStill();
    velm_test::ClipboardOwner owner(c.owner, "迟到的文字", desk.display(), std::chrono::milliseconds(c.owner_ms));
    ASSERT_TRUE(owner.owns());
    desk.Key("ctrl+v");
    Desktop::Sleep(c.after_ms);
    if (c.sig) reader.Signal(c.sig);
    else desk.CloseWindow(reader.WindowId());
    EXPECT_EQ(reader.WaitExit(15000), 0) << reader.Output();
  }
  ASSERT_TRUE(reader.Start(book.string())) << reader.Output();
  ReaderView view(reader);
  EXPECT_TRUE(view.WaitForRows(rows)) << "not reopened where the last end left it: " << view.LeadingRows();
  reader.Kill();
}

using Owner = velm_test::ClipboardOwner::Kind;
INSTANTIATE_TEST_SUITE_P(Ends, SessionEndDuringPaste,
                         ::testing::Values(PasteCutShort{"sigterm_soon", SIGTERM, 10, Owner::kLate, 10000},
                                           PasteCutShort{"sighup_soon", SIGHUP, 10, Owner::kLate, 10000},
                                           PasteCutShort{"sigterm_in_pieces", SIGTERM, 3000, Owner::kPieces, 1800},
                                           PasteCutShort{"window_manager_close", 0, 700, Owner::kLate, 1500}),
                         [](const ::testing::TestParamInfo<PasteCutShort>& info) { return info.param.name; });

}  // namespace
}  // namespace journey
