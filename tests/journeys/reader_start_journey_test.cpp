// Starting the reader as a person does, with a book on the command line.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include "journeys/support/desktop.h"
#include "journeys/support/reader_ui.h"
#include "journeys/support/stores.h"
#include "support/full_pipe.h"
#include "support/x_session.h"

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

  // Right of the chapter panel is the page: its text column comes to carry the book's text.
  const Rect page{win.x + 200, win.y + win.h / 4, win.w / 3, win.h / 2};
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

// The names of the recent books in record.db, newest first; {"<none>"} when it cannot be read.
std::vector<std::string> RecentNames(const fs::path& db_path) {
  const auto rows = StoreRows(db_path, "SELECT name FROM history ORDER BY time DESC, id DESC");
  if (!rows) return {"<none>"};
  std::vector<std::string> names;
  for (const StoreRow& row : *rows) names.push_back(row.empty() ? std::string() : row[0]);
  return names;
}

// The start page's recent list (ReaderViewer.xml, recent_item.xml): rows of 52 below its header,
// in the centre column of 560; each row's "删除" (44 wide) at the column's right end.
Rect RecentRow(const Rect& win, int i) {
  return {win.x + (win.w - 560) / 2, win.y + 35 + 1 + 40 + 1 + 40 + 44 + 30 + 16 + 40 + 36 + 34 + 1 + 52 * i, 560, 52};
}

// A recent book's "删除" on the start page takes the book off the list and out of record.db; the
// other book stays, on the screen and at the next start.
TEST(ReaderStartJourney, RecentBookDeletedFromTheStartPage) {
  Reader reader("start_recent_delete");
  const std::string text = Slurp(fs::path(VELM_DIST_DIR) / "res" / "sample.txt");
  // Each read, then closed by the window manager (the place is kept).
  for (const char* name : {"早读.txt", "晚读.txt"}) {
    ASSERT_TRUE(reader.Start(reader.WriteBook(name, text).string())) << reader.Output();
    const Rect page{reader.Window().x + 300, reader.Window().y + 200, 400, 300};
    ASSERT_TRUE(ui::WaitInk(page, 300, 15000)) << "the book's text never showed";
    Desktop::Get().Key("alt+F4");
    ASSERT_EQ(reader.WaitExit(20000), 0) << reader.Output();
  }
  const fs::path db = reader.data_dir() / "record.db";
  ASSERT_EQ(RecentNames(db), (std::vector<std::string>{"晚读.txt", "早读.txt"}));

  ASSERT_TRUE(reader.Start()) << reader.Output();
  Desktop& d = Desktop::Get();
  const Rect win = reader.Window();
  const Rect name0{RecentRow(win, 0).x, RecentRow(win, 0).y + 5, 200, 24}, name1{name0.x, name0.y + 52, 200, 24};
  ASSERT_TRUE(ui::WaitInk(name1, 40)) << "the start page does not list both books";
  const Shot listed = d.Capture(name1);
  reader.KeepShot("recent_listed");
  // The newest row's "删除", clicked at the right end of the word as drawn, with the pointer put
  // there in one go: every part of the word takes the click (the list's scroll-bar strip, which
  // takes clicks while the bar is hidden, lies right of it).
  const Rect row = RecentRow(win, 0);
  const int y = row.y + 26;
  const Rect band{row.right() - 60, row.y + 16, 60, 20};
  const Shot shot = d.Capture(band);
  const uint32_t paper = shot.Dominant(band);
  int word_end = -1;
  for (int x = band.right() - 1; x >= band.x && word_end < 0; --x)
    if (shot.Ink(Rect{x, band.y, 1, band.h}, paper) > 0) word_end = x;
  ASSERT_GT(word_end, band.x) << "no \"删除\" at the row's right end";
  d.MoveTo(row.x + 100, y);
  reader.WaitStill(200, 3000);
  d.SetClickMode(ClickMode::kWarp);
  d.Click(word_end - 2, y);
  d.SetClickMode(ClickMode::kGlide);
  // Waited for as long as a start: a sanitizer build among the other tests can take that long to
  // come to the click.
  EXPECT_TRUE(Desktop::WaitFor([&] { return RecentNames(db) == std::vector<std::string>{"早读.txt"}; }, 20000))
      << "record.db keeps the deleted book";
  // The row goes; the other book's row takes its place.
  EXPECT_TRUE(ui::WaitNoInk(name1, 4)) << "two rows still listed";
  d.MoveTo(win.x + 40, win.bottom() - 40);
  reader.WaitStill(300, 4000);
  reader.KeepShot("recent_deleted");
  EXPECT_EQ(d.Capture(name0).Diff(Shot{listed.x0, listed.y0 - 52, listed.width, listed.height, listed.rgb}, name0), 0)
      << "the row left is not the other book";

  ASSERT_TRUE(reader.Start()) << reader.Output();
  const Rect again = RecentRow(reader.Window(), 0);
  EXPECT_TRUE(ui::WaitInk({again.x, again.y + 5, 200, 24}, 40)) << "the other book is gone too";
  EXPECT_LT(ui::TextInk({again.x, again.y + 57, 200, 24}), 4) << "the deleted book came back";
}

// The package's entries and their bytes.
std::map<std::string, std::string> ReadPackage(const fs::path& package) {
  std::map<std::string, std::string> entries;
  unzFile in = unzOpen(package.c_str());
  if (!in) return entries;
  for (int r = unzGoToFirstFile(in); r == UNZ_OK; r = unzGoToNextFile(in)) {
    char name[512];
    unz_file_info info{};
    if (unzGetCurrentFileInfo(in, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
    std::string data(info.uncompressed_size, '\0');
    if (unzOpenCurrentFile(in) != UNZ_OK) break;
    const int got = data.empty() ? 0 : unzReadCurrentFile(in, data.data(), static_cast<unsigned>(data.size()));
    unzCloseCurrentFile(in);
    if (got < 0) break;
    entries[name] = data;
  }
  unzClose(in);
  return entries;
}

// Writes a new file in the package's place: the copy's files are hard links to the shipped folder
// where the file system allows, and that one must stay as it is.
bool WritePackage(const fs::path& package, const std::map<std::string, std::string>& entries) {
  const fs::path fresh = package.string() + ".new";
  zipFile out = zipOpen(fresh.c_str(), 0);
  if (!out) return false;
  for (const auto& [name, data] : entries) {
    zip_fileinfo info{};
    if (zipOpenNewFileInZip(out, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION) != ZIP_OK)
      return false;
    if (!data.empty()) zipWriteInFileInZip(out, data.data(), static_cast<unsigned>(data.size()));
    zipCloseFileInZip(out);
  }
  if (zipClose(out, nullptr) != ZIP_OK) return false;
  std::error_code ec;
  fs::rename(fresh, package, ec);
  return !ec;
}

// The recent books' places in record.db: name, page and position text of each row (none when it
// cannot be read).
std::vector<std::string> RecentPlaces(const fs::path& db_path) {
  const auto rows = StoreRows(db_path, "SELECT name, page, other FROM history ORDER BY id");
  if (!rows) return {};
  std::vector<std::string> places;
  for (const StoreRow& row : *rows) {
    std::string place;
    for (const std::string& column : row) place += column + "|";
    places.push_back(place);
  }
  return places;
}

// The number of openings in the reading history (history.db); -1 when it cannot be read.
int HistoryCount(const fs::path& db_path) {
  const auto rows = StoreRows(db_path, "SELECT count(*) FROM history");
  return rows && rows->size() == 1 && rows->front().size() == 1 ? std::atoi(rows->front()[0].c_str()) : -1;
}

// Starts the copy's program with a book as Reader::Start does, for a start that makes no main
// window, and waits for it to end: its exit code (128 + the signal when killed), or -1 when it still
// runs after `timeout_ms` (it is then stopped). Its output goes to `output`.
int RunWithoutWindow(Reader& reader, const fs::path& book, const fs::path& output, int timeout_ms,
                     const std::string& display = Desktop::Get().display()) {
  const fs::path root = reader.install().parent_path();
  const pid_t pid = velm_test::SpawnChild({(reader.install() / "TavoReader").string(), book.string()},
                                          {{"DISPLAY", display},
                                           {"WAYLAND_DISPLAY", ""},
                                           {"APPDATA", reader.appdata().string()},
                                           {"HOME", (root / "home").string()},
                                           {"XDG_DATA_HOME", (root / "home" / ".local" / "share").string()},
                                           {"ASAN_OPTIONS", "detect_leaks=0"},
                                           {"SDL_VIDEODRIVER", ""},
                                           {"TAVO_AUTOMATION", ""}},
                                          root, output);
  int status = 0;
  if (!Desktop::WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, timeout_ms)) {
    velm_test::StopChild(pid);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Started from a script with its output closed (`TavoReader book.txt | true`, the reader of the pipe
// gone before the program's first line): the two lines it writes first fail, and the reader shows
// its book all the same, and ends as a closed window ends it.
TEST(ReaderStartJourney, AnOutputNobodyReadsDoesNotEndTheReader) {
  Reader reader("start_closed_output");
  const fs::path book = reader.WriteBook("山居.txt", Slurp(fs::path(VELM_DIST_DIR) / "res" / "sample.txt"));
  const fs::path root = reader.install().parent_path();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  const std::string out = std::to_string(fds[1]);
  // The shell makes the pipe the program's output and gives way to it: the process is the reader.
  const pid_t pid = velm_test::SpawnChild({"/bin/sh", "-c", "exec \"$0\" \"$1\" >&" + out + " " + out + ">&-",
                                           (reader.install() / "TavoReader").string(), book.string()},
                                          {{"DISPLAY", Desktop::Get().display()},
                                           {"APPDATA", reader.appdata().string()},
                                           {"HOME", (root / "home").string()},
                                           {"XDG_DATA_HOME", (root / "home" / ".local" / "share").string()},
                                           {"ASAN_OPTIONS", "detect_leaks=0"},
                                           {"SDL_VIDEODRIVER", ""},
                                           {"TAVO_AUTOMATION", ""}},
                                          root, root / "closed_output.txt", fds[1]);
  ::close(fds[1]);
  int status = 0;
  bool ended = false;
  unsigned long window = 0;
  Desktop& d = Desktop::Get();
  Desktop::WaitFor(
      [&] {
        if (::waitpid(pid, &status, WNOHANG) == pid) return ended = true;
        for (const auto& w : d.ManagedWindows())
          if (w.pid == pid && w.viewable && w.client.w > 200 && w.client.h > 200) window = w.id;
        return window != 0;
      },
      60000);
  ASSERT_FALSE(ended) << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                               : "ended with " + std::to_string(WEXITSTATUS(status)))
                      << ": " << Slurp(root / "closed_output.txt");
  // Waited for long: a sanitizer build at a load of eight times the cores can take 20 s to show it.
  ASSERT_NE(window, 0u) << "no window 60 s after the start: " << Slurp(root / "closed_output.txt");
  d.CloseWindow(window);
  if (!Desktop::WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 20000)) {
    velm_test::StopChild(pid);
    FAIL() << "still running 20 s after its window was closed";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status)) : "") << Slurp(root / "closed_output.txt");
}

// Started by a launcher or log relay that stopped reading: standard output and error a pipe already
// full (64 KiB never read). The window shows the book and the window manager's close ends the reader
// with code 0; nothing got into the pipe.
TEST(ReaderStartJourney, AFullPipeOnItsOutputsHoldsNoWindowBack) {
  Reader reader("start_full_pipe");
  const fs::path book = reader.WriteBook("山居.txt", Slurp(fs::path(VELM_DIST_DIR) / "res" / "sample.txt"));
  velm_test::FullPipe pipe((reader.install().parent_path() / "full_pipe").string());
  ASSERT_TRUE(pipe.full());
  reader.SetOutput(reader.install().parent_path() / "full_pipe");
  // Waited for long: a sanitizer build at a load of eight times the cores can take 20 s to show it.
  ASSERT_TRUE(reader.Start(book.string(), 60000)) << "no window: the start waits on its output";
  const Rect win = reader.Window();
  const Rect page{win.x + 200, win.y + win.h / 4, win.w / 3, win.h / 2};
  EXPECT_TRUE(ui::WaitInk(page, 300, 15000)) << "the book's text never showed";
  reader.KeepShot("shown");
  Desktop::Get().CloseWindow(reader.WindowId());
  EXPECT_EQ(reader.WaitExit(20000), 0);
  EXPECT_EQ(pipe.Drain(), velm_test::FullPipe::Untouched());
}

// Without a display for its window (DISPLAY names no server, or none is set) the reader says why on
// standard error, naming the display, and ends at once with code 1, rather than run on with no
// window on any screen.
TEST(ReaderStartJourney, NoDisplayEndsTheReaderSayingWhy) {
  Reader reader("start_no_display");
  const fs::path book = reader.WriteBook("山居.txt", Slurp(fs::path(VELM_DIST_DIR) / "res" / "sample.txt"));
  const std::string nobody = velm_test::DisplayWithoutServer();
  for (const std::string& display : {nobody, std::string()}) {
    SCOPED_TRACE("DISPLAY=" + display);
    const fs::path output = reader.install().parent_path() / "no_display.txt";
    fs::remove(output);
    EXPECT_EQ(RunWithoutWindow(reader, book, output, 15000, display), 1) << Slurp(output);
    const std::string said = display.empty() ? "There is no display to show windows on (DISPLAY is not set)"
                                                   : "The X display \"" + display + "\" cannot be opened";
    EXPECT_NE(Slurp(output).find("TavoReader: " + said), std::string::npos) << Slurp(output);
  }
}

// A main layout the package refuses (empty, not XML, more widgets than a layout may make): the
// program says so, in its own language, on the desktop and in its output and ends with a non-zero
// code, leaving its message on the screen until it is read; the settings, the recent books with their
// places and the history are as they were: the book it was started with, never shown, is not
// recorded.
TEST(ReaderStartJourney, ARefusedMainLayoutEndsTheProgramWithItsMessage) {
  Reader reader("start_refused_layout");
  const fs::path book = reader.WriteBook("山居.txt", Slurp(fs::path(VELM_DIST_DIR) / "res" / "sample.txt"));
  // An earlier run read the book and was closed: its place and the window's are kept.
  ASSERT_TRUE(reader.Start(book.string())) << reader.Output();
  const Rect page{reader.Window().x + 300, reader.Window().y + 200, 400, 300};
  ASSERT_TRUE(ui::WaitInk(page, 300, 15000)) << "the book's text never showed";
  Desktop& d = Desktop::Get();
  d.Click(page.x + page.w / 2, page.y + page.h / 2);
  d.Key("Right");
  Desktop::Sleep(500);
  d.Key("alt+F4");
  ASSERT_EQ(reader.WaitExit(20000), 0) << reader.Output();
  const std::string settings = Slurp(reader.ini());
  const std::vector<std::string> places = RecentPlaces(reader.data_dir() / "record.db");
  ASSERT_EQ(places.size(), 1u);
  const int history = HistoryCount(reader.data_dir() / "history.db");
  ASSERT_EQ(history, 1);
  const fs::path unread = reader.WriteBook("未读.txt", Slurp(fs::path(VELM_DIST_DIR) / "res" / "sample.txt"));

  const fs::path package = reader.install() / "reader.res";
  const std::string shipped_bytes = Slurp(fs::path(VELM_DIST_DIR) / "reader.res");
  const std::map<std::string, std::string> shipped = ReadPackage(package);
  ASSERT_EQ(shipped.count("ReaderViewer.xml"), 1u);
  std::string crowded = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Window Size=\"800,600\" id=\"root\"><VLayout>";
  for (int i = 0; i < 100001; ++i) crowded += "<Lable/>";
  crowded += "</VLayout></Window>";
  const std::pair<const char*, std::string> layouts[] = {
      {"empty", ""}, {"not XML", "TavoReader\x01\x02 <Window"}, {"past the widget bound", crowded}};
  for (const auto& [what, layout] : layouts) {
    SCOPED_TRACE(what);
    std::map<std::string, std::string> entries = shipped;
    entries["ReaderViewer.xml"] = layout;
    ASSERT_TRUE(WritePackage(package, entries));
    // The program ends by itself, with a non-zero code, and no window of its own is left.
    const fs::path output = reader.install().parent_path() / "refused.txt";
    fs::remove(output);
    const int code = RunWithoutWindow(reader, unread, output, 20000);
    EXPECT_NE(code, 0) << "ended as if all went well";
    EXPECT_NE(code, -1) << "still running, without a window of its own";
    EXPECT_NE(Slurp(output).find("无法创建阅读器窗口"), std::string::npos) << Slurp(output);
    // No store write was cut off by the end: no journal is left hot.
    for (const char* journal : {"record.db-journal", "history.db-journal"})
      EXPECT_FALSE(fs::exists(reader.data_dir() / journal)) << journal << " left behind";
    // Its message stays on the desktop, under the program's name, with text in it, until it is read.
    Desktop::Window message;
    EXPECT_TRUE(Desktop::WaitFor(
        [&] {
          for (const auto& w : d.ManagedWindows())
            if (w.viewable && w.title == "TavoReader" && w.client.w > 100 && w.client.h > 40) message = w;
          return message.id != 0 && ui::TextInk(message.client) > 100;
        },
        15000))
        << "no message on the desktop";
    reader.KeepShot(std::string("refused_") + what);
    auto shown = [&] {
      for (const auto& w : d.ManagedWindows())
        if (w.id == message.id && w.viewable) return true;
      return false;
    };
    // Read: its button takes Enter.
    d.Key("Return");
    EXPECT_TRUE(Desktop::WaitFor([&] { return !shown(); }, 8000)) << "the message does not close";
    EXPECT_EQ(Slurp(reader.ini()), settings) << "the settings changed";
    EXPECT_EQ(RecentPlaces(reader.data_dir() / "record.db"), places) << "the recent books changed";
    EXPECT_EQ(HistoryCount(reader.data_dir() / "history.db"), history) << "a book never shown went into the history";
  }
  // The package as shipped: the book again, where it was left.
  ASSERT_TRUE(WritePackage(package, shipped));
  ASSERT_TRUE(reader.Start(book.string())) << reader.Output();
  EXPECT_TRUE(ui::WaitInk(page, 300, 15000)) << "the book does not open again";
  EXPECT_EQ(Slurp(fs::path(VELM_DIST_DIR) / "reader.res"), shipped_bytes) << "the shipped package was changed";
}

}  // namespace
}  // namespace journey
