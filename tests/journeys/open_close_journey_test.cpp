// Opening a book through the file dialog (the program runs zenity for it; the path is typed with real
// keys), and closing the reader in the two ways a person does (the window manager's close, Alt+F4,
// and the window's own "×" with its exit dialog), then finding the book again where it was left.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "journeys/support/desktop.h"
#include "journeys/support/reader_view.h"

namespace journey {
namespace {

// Types a path into the shown file dialog as a person would: Ctrl+L opens the location entry.
void TypePathIntoDialog(const fs::path& path) {
  Desktop& desk = Desktop::Get();
  Desktop::Sleep(800);
  desk.Key("ctrl+l");
  Desktop::Sleep(600);
  desk.Key("ctrl+a");
  desk.Type(path.string());
  Desktop::Sleep(600);
  desk.Key("Return");
}

// Opens the book through "打开本地书籍" and the desktop's file dialog, turns a page with the keys, then
// cancels a second dialog from the tool bar's "＋ 打开书".
void OpenThroughTheDialog(Reader& reader) {
  const fs::path book = reader.WriteBook("山中.txt", CountingBook(6));
  ASSERT_TRUE(reader.Start()) << reader.Output();
  ReaderView view(reader);
  reader.KeepShot("start_page");
  const Point open = view.OpenBookButton();
  Desktop::Get().Click(open.x, open.y);
  ASSERT_TRUE(Desktop::WaitFor([] { return FileDialogShown(); }, 20000)) << "no file dialog" << reader.Output();
  reader.KeepShot("file_dialog");
  TypePathIntoDialog(book);
  ASSERT_TRUE(Desktop::WaitFor([] { return !FileDialogShown(); }, 15000)) << "the dialog stayed";
  ASSERT_TRUE(view.WaitForText()) << "the chosen book never showed";
  EXPECT_TRUE(view.WaitForRows(1));
  reader.WaitStill();
  reader.KeepShot("opened");
  // The book is the window's: once the window manager has given the window back its activation,
  // the keys turn its pages.
  ASSERT_TRUE(Desktop::WaitFor([&] { return Desktop::Get().ActiveWindow() == reader.WindowId(); }, 10000))
      << "the window did not get the activation back after the dialog";
  Desktop::Get().Key("Right");
  EXPECT_TRUE(view.WaitForRows(2)) << "the keys did not reach the book after the dialog";
  reader.KeepShot("after_right");
  // The title strip names the book.
  const Rect w = reader.Window();
  const Rect strip{w.x + 150, w.y, 300, 34};
  EXPECT_GT(Desktop::Get().Capture(strip).Ink(strip, Desktop::Get().Capture(strip).Dominant(strip)), 40);

  // A cancelled dialog from the tool bar's "＋ 打开书" changes nothing: the book stays, and the keys
  // are still the book's.
  const Point add = view.MainOpenButton();
  Desktop::Get().Click(add.x, add.y);
  ASSERT_TRUE(Desktop::WaitFor([] { return FileDialogShown(); }, 20000)) << "no file dialog from the tool bar";
  Desktop::Sleep(800);
  Desktop::Get().Key("Escape");
  ASSERT_TRUE(Desktop::WaitFor([] { return !FileDialogShown(); }, 15000));
  EXPECT_TRUE(view.WaitForRows(2));
  EXPECT_TRUE(reader.Running());
  ASSERT_TRUE(Desktop::WaitFor([&] { return Desktop::Get().ActiveWindow() == reader.WindowId(); }, 10000))
      << "the window did not get the activation back after the cancelled dialog";
  Desktop::Get().Key("Right");
  EXPECT_TRUE(view.WaitForRows(3)) << "the keys did not reach the book after a cancelled dialog";
}

class OpenCloseJourney : public ::testing::TestWithParam<Way> {};

TEST_P(OpenCloseJourney, BookOpensThroughTheFileDialog) {
  Reader reader("open_dialog_" + WayName(GetParam()));
  ASSERT_TRUE(Prepare(reader, GetParam()));
  ASSERT_NO_FATAL_FAILURE(OpenThroughTheDialog(reader));
}

// Any run after the first ([APP] HAJIME=false), here one that saved no window place: the window is
// not moved once the book is open, and the keys are the book's all the same.
TEST(OpenCloseJourneyAfterAStart, BookOpensThroughTheFileDialog) {
  Reader reader("open_dialog_second_run");
  ASSERT_TRUE(LeaveEarlierRun(reader, EarlierRun::kStartPageOnly));
  ASSERT_EQ(reader.IniValue("WINDOW", "POS"), "");
  ASSERT_NO_FATAL_FAILURE(OpenThroughTheDialog(reader));
}

// While the desktop's file dialog is open the window goes on painting: the dialog dragged aside by its
// title bar uncovers the page as it was, not a blank.
TEST(OpenCloseJourneyDialog, WindowKeepsPaintingWhileTheDialogIsOpen) {
  Reader reader("dialog_paint");
  const fs::path book = reader.WriteBook("山中.txt", CountingBook(6));
  ASSERT_TRUE(reader.Start(book.string())) << reader.Output();
  ReaderView view(reader);
  ASSERT_TRUE(view.WaitForText());
  reader.WaitStill();
  Desktop& desk = Desktop::Get();
  const Rect v = view.View();
  const Shot before = desk.Capture(v);
  const Point add = view.MainOpenButton();
  desk.Click(add.x, add.y);
  Desktop::Window dialog;
  ASSERT_TRUE(Desktop::WaitFor([&] { return FileDialogShown(&dialog); }, 20000)) << "no file dialog";
  Desktop::Sleep(1500);
  // Its title bar, a little above its client area, dragged down until the page's top is bare.
  const int grab_x = dialog.client.x + dialog.client.w / 2, grab_y = dialog.client.y - 8;
  const int drop_y = std::max(grab_y + 80, v.y + 420);
  desk.Drag(grab_x, grab_y, grab_x, drop_y, 16);
  Desktop::Sleep(500);
  ASSERT_TRUE(FileDialogShown(&dialog));
  const Rect bare{v.x, v.y, v.w, std::min(360, dialog.client.y - 40 - v.y)};
  ASSERT_GT(bare.h, 100) << "the dialog was not dragged aside";
  reader.KeepShot("dialog_aside");
  EXPECT_TRUE(Desktop::WaitFor([&] { return desk.Capture(bare).Diff(before, bare) < 50; }, 8000))
      << "the uncovered page is not drawn as it was: " << desk.Capture(bare).Diff(before, bare) << " pixels differ";
  desk.Key("Escape");
  EXPECT_TRUE(Desktop::WaitFor([] { return !FileDialogShown(); }, 15000));
}

// The desktop ending the session (SIGTERM), or Ctrl+C (SIGINT), while the file dialog is open: the
// dialog goes with the reader, which closes as the window manager's close does, with code 0, and
// keeps the place read for the next start.
TEST(OpenCloseJourneyDialog, TheSessionEndingTakesTheOpenDialogAlong) {
  Reader reader("dialog_session_end");
  const fs::path book = reader.WriteBook("山中.txt", CountingBook(10));
  Desktop& desk = Desktop::Get();
  // Each start opens where the one before ended: the second goes on from row 4.
  const struct {
    int sig;
    int presses;
    int rows;
  } cases[] = {{SIGTERM, 3, 4}, {SIGINT, 2, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sig);
    ASSERT_TRUE(reader.Start(book.string())) << reader.Output();
    ReaderView view(reader);
    ASSERT_TRUE(view.WaitForText());
    reader.WaitStill();
    const Rect v = view.View();
    desk.Click(v.x + v.w / 2, v.y + v.h - 40);
    for (int i = 0; i < c.presses; ++i) desk.Key("Right");
    ASSERT_TRUE(view.WaitForRows(c.rows)) << view.LeadingRows();
    const Point add = view.MainOpenButton();
    desk.Click(add.x, add.y);
    ASSERT_TRUE(Desktop::WaitFor([] { return FileDialogShown(); }, 20000)) << "no file dialog" << reader.Output();
    reader.KeepShot("dialog_open");
    reader.Signal(c.sig);
    EXPECT_EQ(reader.WaitExit(10000), 0) << "not closed as the window manager's close does\n" << reader.Output();
    EXPECT_TRUE(Desktop::WaitFor([] { return !FileDialogShown(); }, 5000)) << "the dialog stayed without its owner";
    ASSERT_TRUE(reader.Start(book.string())) << reader.Output();
    EXPECT_TRUE(view.WaitForRows(c.rows)) << "not reopened where it was: " << view.LeadingRows();
    reader.Kill();
  }
}

// The reader that `parent` started (a second window of the program), 0 while there is none.
pid_t ReaderStartedBy(pid_t parent) {
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); })) continue;
    // Read with the system's calls: a process gone meanwhile makes the read fail (no exception).
    char buf[1024] = {};
    const int fd = ::open((it->path() / "stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) continue;
    const std::string stat(buf, static_cast<size_t>(n));
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 > stat.size() || stat.find("(TavoReader)") == std::string::npos) continue;
    if (std::atoi(stat.c_str() + close + 4) == parent) return static_cast<pid_t>(std::atoi(name.c_str()));
  }
  return 0;
}

// With a book open, a second book chosen in the file dialog opens in a second reader's window, and
// the keys typed next are that window's, on a desktop busy just as the dialog closes: the window
// manager is held a moment as the dialog goes, and the first reader while the new window comes,
// so the first reader learns of the keyboard that came back to it only after the new window took
// it. The keys turn the new book's pages; the first book stays where it was.
TEST(OpenCloseJourneyDialog, ASecondBookChosenTakesTheKeysInItsOwnWindow) {
  Reader reader("dialog_second_book");
  const fs::path first = reader.WriteBook("山中.txt", CountingBook(6));
  const fs::path second = reader.WriteBook("水边.txt", CountingBook(6));
  // Run with every core busy, a start may take a while.
  ASSERT_TRUE(reader.Start(first.string(), 60000)) << reader.Output();
  ReaderView view(reader);
  ASSERT_TRUE(view.WaitForText());
  reader.WaitStill();
  Desktop& desk = Desktop::Get();
  pid_t first_pid = 0;
  for (const auto& w : desk.ManagedWindows())
    if (w.id == reader.WindowId()) first_pid = w.pid;
  ASSERT_NE(first_pid, 0);
  const Point add = view.MainOpenButton();
  desk.Click(add.x, add.y);
  ASSERT_TRUE(Desktop::WaitFor([] { return FileDialogShown(); }, 60000)) << "no file dialog" << reader.Output();
  Desktop::Sleep(800);
  desk.Key("ctrl+l");
  Desktop::Sleep(600);
  desk.Key("ctrl+a");
  desk.Type(second.string());
  Desktop::Sleep(600);
  // The pointer rests beside the first window as the dialog goes, so that window is not given the
  // keyboard by where the pointer is (the server's fallback) before the window manager gives it.
  const Rect w = reader.Window();
  const Point beside = w.x > 2 ? Point{w.x - 2, w.y + w.h / 2} : Point{w.right() + 1, w.y + w.h / 2};
  ASSERT_LT(beside.x, desk.width()) << "the first window fills the screen";
  desk.MoveTo(beside.x, beside.y);
  Desktop::Sleep(300);

  // However it ends, the window manager and the first reader go on.
  struct GoOn {
    Reader& reader;
    ~GoOn() {
      Desktop::Get().HoldWindowManager(false);
      reader.Signal(SIGCONT);
    }
  } go_on{reader};
  desk.HoldWindowManager(true);
  desk.Key("Return");
  pid_t second_pid = 0;
  const bool started = Desktop::WaitFor([&] { return (second_pid = ReaderStartedBy(first_pid)) != 0; }, 90000);
  reader.Signal(SIGSTOP);
  desk.HoldWindowManager(false);
  ASSERT_TRUE(started) << "no second reader" << reader.Output();
  unsigned long second_window = 0;
  ASSERT_TRUE(Desktop::WaitFor(
      [&] {
        for (const auto& w : desk.ManagedWindows())
          if (w.pid == second_pid && w.viewable && w.client.w > 200 && w.client.h > 200) second_window = w.id;
        return second_window != 0 && desk.ActiveWindow() == second_window;
      },
      60000))
      << "the new window never had the keyboard";
  reader.Signal(SIGCONT);

  // A person reads the new window's first page a moment, then turns pages.
  ReaderView second_view(reader, second_window);
  ASSERT_TRUE(second_view.WaitForText()) << "the second book never showed";
  Desktop::Sleep(2000);
  reader.KeepShot("second_book");
  EXPECT_EQ(desk.ActiveWindow(), second_window) << "the first reader took the keyboard back";
  for (int i = 0; i < 3; ++i) desk.Key("Right");
  EXPECT_TRUE(second_view.WaitForRows(4)) << "the keys did not turn the new book's pages: " << second_view.LeadingRows();

  // The desktop ends the second reader: the first book shows where it was.
  ::kill(second_pid, SIGTERM);
  EXPECT_TRUE(Desktop::WaitFor([&] { return ReaderStartedBy(first_pid) == 0; }, 20000)) << "the second reader stayed";
  EXPECT_TRUE(view.WaitForRows(1)) << "the keys moved the first book: " << view.LeadingRows();
  reader.Kill();
}

TEST_P(OpenCloseJourney, ClosingKeepsThePlaceBothWays) {
  Reader reader("open_close_" + WayName(GetParam()));
  ASSERT_TRUE(Prepare(reader, GetParam()));
  const fs::path book = reader.WriteBook("山中.txt", CountingBook(10));
  ASSERT_TRUE(reader.Start(book.string())) << reader.Output();
  ReaderView view(reader);
  ASSERT_TRUE(view.WaitForText());
  reader.WaitStill();
  Desktop& desk = Desktop::Get();
  const Rect v = view.View();
  desk.Click(v.x + v.w / 2, v.y + v.h - 40);
  for (int i = 0; i < 4; ++i) desk.Key("Right");
  ASSERT_TRUE(view.WaitForRows(5)) << view.LeadingRows();
  const int top = view.FirstRowTop() - view.View().y;

  // The window manager's close (Alt+F4 asks the window to close): the program ends at once.
  desk.Key("alt+F4");
  EXPECT_EQ(reader.WaitExit(20000), 0) << "the window manager's close did not end the program\n" << reader.Output();
  ASSERT_TRUE(reader.Start(book.string())) << reader.Output();
  EXPECT_TRUE(view.WaitForRows(5)) << "not reopened at page 5: " << view.LeadingRows();
  EXPECT_EQ(view.FirstRowTop() - view.View().y, top) << "not reopened at the same place on the page";
  reader.KeepShot("reopened");

  // The "×" box asks first (the exit dialog), and its "退出" ends the program.
  const Rect v2 = view.View();
  desk.Click(v2.x + v2.w / 2, v2.y + v2.h - 40);
  desk.Key("Right");
  ASSERT_TRUE(view.WaitForRows(6));
  const Point close = view.CloseBox();
  const Rect w = reader.Window();
  const Rect dialog_area = ReaderView::ExitDialogArea(w);
  // Escape takes the dialog back: the book stays open.
  desk.Click(close.x, close.y);
  reader.WaitStill();
  ASSERT_GE(ReaderView::AccentIn(dialog_area).x, 0) << "no exit dialog after the close box";
  desk.Key("Escape");
  EXPECT_TRUE(Desktop::WaitFor([&] { return ReaderView::AccentIn(dialog_area).x < 0; }, 8000))
      << "Escape did not close the exit dialog";
  reader.WaitStill();
  EXPECT_TRUE(reader.Running()) << "Escape ended the program";
  EXPECT_TRUE(view.WaitForRows(6)) << "the book moved: " << view.LeadingRows();
  desk.Click(close.x, close.y);
  reader.WaitStill();
  reader.KeepShot("exit_dialog");
  const Point exit = ReaderView::AccentIn(dialog_area);
  ASSERT_GE(exit.x, 0) << "no exit dialog after the close box";
  EXPECT_TRUE(reader.Running()) << "the close box ended the program without asking";
  desk.Click(exit.x, exit.y);
  EXPECT_EQ(reader.WaitExit(20000), 0) << "\"退出\" did not end the program\n" << reader.Output();
  ASSERT_TRUE(reader.Start(book.string())) << reader.Output();
  EXPECT_TRUE(view.WaitForRows(6)) << "not reopened at page 6: " << view.LeadingRows();
}

INSTANTIATE_TEST_SUITE_P(Ways, OpenCloseJourney, Ways(), [](const auto& info) { return WayName(info.param); });

}  // namespace
}  // namespace journey
