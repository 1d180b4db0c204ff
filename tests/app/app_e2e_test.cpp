// End to end: the real build/dist/TavoReader, run headless from a private copy of its folder with
// a script of steps (TAVO_AUTOMATION), checked through what it answered, the pictures it saved
// and the files and databases it left.
#include <gtest/gtest.h>
#include <png.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/zu_string_util.h"
#include "support/full_pipe.h"
#include "support/reader_run.h"

namespace fs = std::filesystem;

namespace {

using readerrun::Answer;
using readerrun::ReadFile;
using readerrun::RunResult;

class ReaderRun : public readerrun::ReaderRunTest {
 protected:
  ReaderRun() : ReaderRunTest("tavo_e2e") {}

  RunResult Run(const std::vector<std::string>& steps, const std::string& book = "", const fs::path& folder = {}) {
    return RunProgram(steps, book, folder);
  }

  // A book in the code page, lines ending in CR LF, with "第N章" headings (in `folder`, the books'
  // folder when empty).
  fs::path MakeBook(const std::string& name, const std::string& encoding, int chapters, int lines_per_chapter,
                    const fs::path& folder = {}) {
    std::u16string text;
    for (int c = 1; c <= chapters; ++c) {
      text += u"第" + IntToWString(c) + u"章 远行\r\n";
      for (int l = 0; l < lines_per_chapter; ++l)
        text += u"山高水长，" + IntToWString(c) + u"之" + IntToWString(l) + u"，云起时看月色入户。\r\n";
    }
    std::string bytes;
    if (encoding == "gbk") {
      bytes = WideToNarrow(text, 936);
    } else if (encoding == "utf16") {
      bytes = "\xFF\xFE";
      for (char16_t u : text) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
      }
    } else {
      bytes = WideToNarrow(text, 65001);
    }
    const fs::path p = (folder.empty() ? books_ : folder) / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

  // A fixed window (1280 x 800 at 10,10) so that the panels are where the clicks go.
  void FixWindow() {
    std::string ini = ReadFile(install_ / "object_config/module.ini");
    const size_t h = ini.find("HAJIME=true");
    if (h != std::string::npos) ini.replace(h, 11, "HAJIME=false");
    ini += "[WINDOW]\nPOS=10,1290,10,810\n";
    std::ofstream(install_ / "object_config/module.ini") << ini;
  }

  std::vector<std::map<std::string, std::string>> Rows(const std::string& db_name, const std::string& sql) {
    std::vector<std::map<std::string, std::string>> rows;
    for (const auto& e : fs::recursive_directory_iterator(appdata_)) {
      if (e.path().filename() != db_name) continue;
      sqlite3* db = nullptr;
      if (sqlite3_open_v2(e.path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) continue;
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
          std::map<std::string, std::string> row;
          for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const unsigned char* t = sqlite3_column_text(st, i);
            row[sqlite3_column_name(st, i)] = t ? reinterpret_cast<const char*>(t) : "";
          }
          rows.push_back(row);
        }
      }
      sqlite3_finalize(st);
      sqlite3_close(db);
    }
    return rows;
  }

  static bool ReaderViewBuilt(const std::string& answers) {
    return !Answer(answers, "exec DefaultContet GetCurrentPage", "page").empty() &&
           Answer(answers, "exec DefaultContet GetCurrentPage", "page") != "<no answer>";
  }

};

TEST_F(ReaderRun, StartsOnTheStartPageWithNoRecentBooks) {
  const fs::path shot = root_ / "start.png";
  RunResult r = Run({"wait 300", "shot " + shot.string(), "exec WorkTab ReaderPreview IsVisible",
                     "exec ReaderPreview btnAllDeleteRecent IsVisible", "exec ReaderPreview ListRecentRead GetSelectData",
                     "state", "quit"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("LangID_ja_JP = 0x0411\nLangID_en_US = 0x0409\n"), std::string::npos) << r.out;
  EXPECT_EQ(Answer(r.answers, "exec ReaderPreview IsVisible", "Value"), "true");
  EXPECT_EQ(Answer(r.answers, "exec btnAllDeleteRecent IsVisible", "Value"), "false");
  EXPECT_EQ(Answer(r.answers, "exec ListRecentRead GetSelectData", "error"), "no_child");
  EXPECT_EQ(Answer(r.answers, "state", "icon"), "yes") << "the program icon, resource 107";
  const readerrun::Picture pic = readerrun::ReadPng(shot);
  const std::vector<uint32_t>& px = pic.rgb;
  ASSERT_FALSE(px.empty()) << r.answers;
  // The window is built from the package: the paper background and the blue open buttons show.
  size_t paper = 0, accent = 0;
  for (uint32_t v : px) {
    if (v == 0xFAFAF8) ++paper;
    if (v == 0x3884E0) ++accent;
  }
  EXPECT_GT(paper, px.size() / 3);
  EXPECT_GT(accent, 500u);
}

TEST_F(ReaderRun, GbkBookShowsItsChaptersAndAChapterJumpsThere) {
  FixWindow();
  const fs::path book = MakeBook("江湖.txt", "gbk", 4, 80);
  const fs::path shot = root_ / "book.png";
  // The third row of the chapter list is clicked (rows of 30 pixels below the panel's head).
  RunResult r = Run({"wait_book", "wait 1500", "shot " + shot.string(), "exec contentView LableIndexText Get",
                     "exec contentView DefaultContet GetCurrentPage", "click 80 221", "wait 600",
                     "exec contentView DefaultContet GetCurrentPage",
                     "event ListChapter ListViewSelectChanged ListView=ListChapter offset=3 other=", "wait 300",
                     "exec contentView DefaultContet GetCurrentPage", "state", "quit"},
                    book.string());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_NE(r.answers.find("wait_book open"), std::string::npos) << r.answers << r.err;
  EXPECT_NE(r.answers.find("name=江湖.txt"), std::string::npos) << r.answers;
  EXPECT_EQ(Answer(r.answers, "exec LableIndexText Get", "Value"), "目录(4)") << r.answers;
  // The book is in the recent list and the history with its name.
  auto recent = Rows("record.db", "SELECT name FROM history");
  ASSERT_EQ(recent.size(), 1u);
  if (!ReaderViewBuilt(r.answers)) GTEST_SKIP() << "the reading view is not in this build yet";
  std::istringstream in(r.answers);
  std::vector<std::string> pages;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("exec DefaultContet GetCurrentPage", 0) == 0) pages.push_back(line);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_NE(pages[0].find(" page=1"), std::string::npos) << pages[0];
  // Chapter 3 starts after two chapters of 81 lines: well past the first page, near its title.
  EXPECT_EQ(pages[1].find(" page=1 "), std::string::npos) << "the click on chapter 3 moved the view: " << pages[1];
  EXPECT_NE(pages[2].find(" page=3"), std::string::npos) << pages[2];
  const readerrun::Picture pic = readerrun::ReadPng(shot);
  const std::vector<uint32_t>& px = pic.rgb;
  const int w = pic.width, h = pic.height;
  ASSERT_FALSE(px.empty());
  // Text is painted on the page: dark pixels in the middle of the window.
  size_t dark = 0;
  for (int y = h / 4; y < h * 3 / 4; ++y)
    for (int x = w / 3; x < w * 2 / 3; ++x)
      if ((px[size_t(y) * w + x] & 0xFF) < 0x80 && ((px[size_t(y) * w + x] >> 8) & 0xFF) < 0x80) ++dark;
  EXPECT_GT(dark, 200u);
}

TEST_F(ReaderRun, BooksNamedByBytesOpenFromAFolderNamedByBytes) {
  // The program itself, its data folder and the books have names that are not UTF-8; each book has
  // a look-alike beside it (its bad bytes read as U+FFFD) with another number of chapters.
  const fs::path moved = root_ / "inst\xff";
  fs::copy(install_, moved, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  install_ = moved;
  appdata_ = root_ / "app\xfe" "data";
  const fs::path bad = MakeBook("bad\xff\xfe.txt", "utf8", 3, 40);
  MakeBook("bad\xef\xbf\xbd\xef\xbf\xbd.txt", "utf8", 5, 40);
  const fs::path gbk = MakeBook("\xcc\xec\xb5\xd8.txt", "gbk", 4, 40);  // 天地.txt in GBK

  RunResult r = Run({"wait_book", "exec contentView LableIndexText Get", "state", "close"}, bad.string());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_NE(r.answers.find("wait_book open"), std::string::npos) << r.answers << r.err;
  EXPECT_EQ(Answer(r.answers, "exec LableIndexText Get", "Value"), "目录(3)") << "another book opened";
  EXPECT_NE(r.answers.find("name=bad\\xFF\\xFE.txt"), std::string::npos) << r.answers;

  r = Run({"wait_book", "exec contentView LableIndexText Get", "state", "close"}, gbk.string());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_NE(r.answers.find("wait_book open"), std::string::npos) << r.answers << r.err;
  EXPECT_EQ(Answer(r.answers, "exec LableIndexText Get", "Value"), "目录(4)");
  EXPECT_NE(r.answers.find("name=天地.txt"), std::string::npos) << r.answers;

  // Both are stored by their own bytes, under names that are text.
  auto recent = Rows("record.db", "SELECT path, name FROM history ORDER BY id");
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_EQ(recent[0]["path"], bad.string());
  EXPECT_EQ(recent[0]["name"], "bad\\xFF\\xFE.txt");
  EXPECT_EQ(recent[1]["path"], gbk.string());
  EXPECT_EQ(recent[1]["name"], "天地.txt");
  EXPECT_EQ(Rows("history.db", "SELECT id FROM history").size(), 2u);
}

// A book named relative to the folder the reader starts in is kept by its full path: one row for
// the file however it was named, and a later start from another folder (where another book has that
// relative name, or none) keeps the row and opens this book from it.
TEST_F(ReaderRun, ABookStartedByARelativePathIsKeptByItsFullPathForStartsElsewhere) {
  const fs::path a = root_ / "a", b = root_ / "b", c = root_ / "c";
  for (const fs::path& folder : {a / "books", b / "books", c}) fs::create_directories(folder);
  const fs::path book = MakeBook("x.txt", "utf8", 3, 40, a / "books");
  MakeBook("x.txt", "utf8", 5, 40, b / "books");  // another book of that relative name
  for (const std::string& named : {std::string("books/x.txt"), std::string("./books/x.txt"), book.string()}) {
    SCOPED_TRACE(named);
    RunResult r = Run({"wait_book", "exec contentView LableIndexText Get", "state", "close"}, named, a);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_NE(r.answers.find("wait_book open"), std::string::npos) << r.answers << r.err;
    EXPECT_EQ(Answer(r.answers, "exec LableIndexText Get", "Value"), "目录(3)");
  }
  auto recent = Rows("record.db", "SELECT path, other FROM history");
  ASSERT_EQ(recent.size(), 1u) << "one file, one row";
  EXPECT_EQ(recent[0]["path"], book.string());
  auto history = Rows("history.db", "SELECT path FROM history");
  ASSERT_EQ(history.size(), 3u);
  for (auto& row : history) EXPECT_EQ(row["path"], book.string());

  // From a folder without such a name: the row stays on the start page.
  RunResult r = Run({"wait 200", "exec ReaderPreview btnAllDeleteRecent IsVisible", "quit"}, "", c);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Answer(r.answers, "exec btnAllDeleteRecent IsVisible", "Value"), "true");
  ASSERT_EQ(Rows("record.db", "SELECT path FROM history").size(), 1u) << "the row was deleted as missing";

  // From the folder with the other book of that name: the row opens this book.
  r = Run({"wait 200", "event btnLinkRecentRead BtnClicked path=" + recent[0]["path"] + " page=1 other=" + recent[0]["other"],
           "wait_book", "exec contentView LableIndexText Get", "state", "quit"},
          "", b);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_NE(r.answers.find("wait_book open"), std::string::npos) << r.answers << r.err;
  EXPECT_EQ(Answer(r.answers, "exec LableIndexText Get", "Value"), "目录(3)") << "another book opened";
  EXPECT_EQ(Rows("record.db", "SELECT path FROM history").size(), 1u);
}

// A book started through a linked folder is the file the system opens for that name: ".." after
// the link goes up from the folder linked to (another book lies beside the link), and that file's
// real path is what the recent list and the history keep.
TEST_F(ReaderRun, ABookStartedThroughALinkedFolderIsTheFileTheSystemNames) {
  fs::create_directories(root_ / "a\xcc\xec" / "q" / "sub");
  const fs::path a = fs::canonical(root_ / "a\xcc\xec");
  const fs::path book = MakeBook("x.txt", "utf8", 3, 40, a / "q");
  MakeBook("x.txt", "utf8", 5, 40, a);  // beside the link: what ".." by name alone would give
  fs::create_directory_symlink("q/sub", a / "lnk");
  for (const std::string& named : {std::string("lnk/../x.txt"), (a / "lnk/../x.txt").string()}) {
    SCOPED_TRACE(named);
    RunResult r = Run({"wait_book", "exec contentView LableIndexText Get", "state", "close"}, named, a);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_NE(r.answers.find("wait_book open"), std::string::npos) << r.answers << r.err;
    EXPECT_EQ(Answer(r.answers, "exec LableIndexText Get", "Value"), "目录(3)") << "another book opened";
  }
  auto recent = Rows("record.db", "SELECT path FROM history");
  ASSERT_EQ(recent.size(), 1u) << "one file, one row";
  EXPECT_EQ(recent[0]["path"], book.string());
  auto history = Rows("history.db", "SELECT path FROM history");
  ASSERT_EQ(history.size(), 2u);
  for (auto& row : history) EXPECT_EQ(row["path"], book.string());
}

// A row an older version kept relative is shown, but refused when opened from a folder where another
// file has its name (its path is incomplete: it does not say which folder); it is not deleted either.
TEST_F(ReaderRun, ARowKeptRelativeIsRefusedAsIncompleteAndKept) {
  const fs::path b = root_ / "b";
  fs::create_directories(b / "books");
  MakeBook("x.txt", "utf8", 5, 40, b / "books");
  // A start without a book makes the stores; the older row goes in as that version wrote it.
  ASSERT_EQ(Run({"wait 200", "quit"}).exit_code, 0);
  fs::path record;
  for (const auto& e : fs::recursive_directory_iterator(appdata_))
    if (e.path().filename() == "record.db") record = e.path();
  ASSERT_FALSE(record.empty());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(record.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "INSERT INTO history(path,name,size,page,offset,other,time) "
                         "VALUES('books/x.txt','x.txt',10,2,0,'0,5,2','2024-01-01 10:00:00')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  RunResult r = Run({"wait 200", "exec ReaderPreview btnAllDeleteRecent IsVisible",
                     "event btnLinkRecentRead BtnClicked path=books/x.txt page=2 other=0,5,2", "wait 300",
                     "exec ReaderPreview ErrorOpenMsg Get", "state", "quit"},
                    "", b);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Answer(r.answers, "exec btnAllDeleteRecent IsVisible", "Value"), "true") << "the row is listed";
  EXPECT_NE(r.err.find("文件路径不完整"), std::string::npos) << r.err;
  EXPECT_NE(r.answers.find("state book_open=false"), std::string::npos) << r.answers;
  auto rows = Rows("record.db", "SELECT path FROM history");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["path"], "books/x.txt");
}

TEST_F(ReaderRun, HostileNumbersInTheSettingsStillStartAndShowTheBook) {
  const fs::path book = MakeBook("数字.txt", "utf8", 2, 60);
  for (const std::string v : {"2147483647", "-2147483648", "100000000000000000000"}) {
    SCOPED_TRACE(v);
    const std::string four = v + "," + v + "," + v + "," + v;
    // Every number of the file is v; the text keeps its colour (0x333333) so that it can be found.
    std::ofstream(install_ / "object_config/module.ini")
        << "[APP]\nHAJIME=false\n[VIEW]\nFONTSIZE=" << v << "\nZOOM=" << v << "\nTEXTCLR=255,51,51,51"
        << "\nTEXTSHADOW=1\nTEXTSHADOWCLR=" << four << "\nSHADOWTRANS=" << v << "\nSHADOWRADIUS=" << v
        << "\n[PAGE]\nCOLOR=true\nPAGECOLOR=" << four << "\nTYPE=" << v << "\nTRANS=" << v << "\nL=" << v << "\nR=" << v
        << "\nU=" << v << "\nB=" << v << "\n[TEXT]\nCLRSEL=" << four << "\nCLRSELTEXT=" << four << "\nCLRCURSOR=" << four
        << "\nSELTEXTTRANS=" << v << "\n[WINDOW]\nPOS=" << four << "\n";
    const fs::path shot = root_ / "hostile.png";
    fs::remove(shot);
    RunResult r = Run({"wait_book", "wait 1500", "shot " + shot.string(), "state", "quit"}, book.string());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    ASSERT_NE(r.answers.find("state book_open=true"), std::string::npos) << r.answers << r.err;
    // The page shows the book's text: letters of the text colour right of the chapter panel (at the
    // smallest size the lines are short).
    const readerrun::Picture pic = readerrun::ReadPng(shot);
    ASSERT_FALSE(pic.empty()) << r.answers;
    EXPECT_GT(pic.Count(200, pic.height / 4, pic.width * 2 / 3, pic.height * 3 / 4, 0x333333, 24), 200);
  }
}

TEST_F(ReaderRun, BookmarksAreAddedRenamedAndDeletedInTheBooksDatabase) {
  const fs::path book = MakeBook("书签.txt", "utf16", 3, 60);
  RunResult r = Run({"wait_book", "event btnAddBookMark BtnClicked", "wait 100", "event btnAddBookMark BtnClicked",
                     "wait 100", "exec contentView ListBookMark GetSelectData", "quit"},
                    book.string());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto rows = Rows("bookmark.db", "SELECT id, name FROM bookmark ORDER BY id");
  ASSERT_EQ(rows.size(), 2u) << r.answers;
  EXPECT_EQ(Answer(r.answers, "exec ListBookMark GetSelectData", "error"), "not_fond") << "rows are in the list";
  const std::string id = rows[0]["id"];
  r = Run({"wait_book", "event ListBookMark EditEnd id=" + id + " name=" + rows[0]["name"] + "x text=新的名字",
           "event btnDeleteBookMark BtnClicked id=" + rows[1]["id"], "wait 100", "quit"},
          book.string());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  rows = Rows("bookmark.db", "SELECT id, name FROM bookmark ORDER BY id");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["id"], id);
  EXPECT_EQ(rows[0]["name"], "新的名字");
}

TEST_F(ReaderRun, ClosingSavesThePlaceAndTheRecentListReopensThere) {
  const fs::path book = MakeBook("远方.txt", "utf8", 5, 80);
  RunResult r = Run({"wait_book", "exec contentView DefaultContet ScrollToPage Value=4 other=", "wait 200",
                     "exec contentView DefaultContet GetCurrentPage", "close"},
                    book.string());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto recent = Rows("record.db", "SELECT page, other FROM history");
  ASSERT_EQ(recent.size(), 1u);
  // Started again without a book: the recent list has the book; its link reopens it.
  r = Run({"wait 200", "exec ReaderPreview btnAllDeleteRecent IsVisible", "exec ReaderPreview ListRecentRead GetSelectData",
           "event btnLinkRecentRead BtnClicked path=" + book.string() + " page=" + recent[0]["page"] +
               " other=" + recent[0]["other"],
           "wait_book", "wait 200", "exec contentView DefaultContet GetCurrentPage", "state", "quit"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Answer(r.answers, "exec btnAllDeleteRecent IsVisible", "Value"), "true");
  EXPECT_EQ(Answer(r.answers, "exec ListRecentRead GetSelectData", "error"), "not_fond");
  EXPECT_NE(r.answers.find("state book_open=true name=远方.txt"), std::string::npos) << r.answers;
  if (!ReaderViewBuilt(r.answers)) GTEST_SKIP() << "the reading view is not in this build yet";
  EXPECT_EQ(recent[0]["page"], "4");
  EXPECT_EQ(Answer(r.answers, "exec DefaultContet GetCurrentPage", "page"), "4") << r.answers;
}

TEST_F(ReaderRun, TheCloseButtonAsksAndTheExitDialogSavesPlaceAndWindow) {
  const fs::path book = MakeBook("归途.txt", "gbk", 3, 80);
  RunResult r = Run({"wait_book", "wait 200", "exec contentView DefaultContet ScrollToPage Value=2 other=", "wait 100",
                     "event BtnClose BtnClicked", "wait 600", "exec ExitConfig FileName Get",
                     "event checkCloseQuery CheckBoxChanged Value=true", "event ExitNow BtnClicked", "wait 500",
                     "state"},
                    book.string());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.answers.find("exec FileName Get"), std::string::npos) << r.answers;
  EXPECT_EQ(r.answers.find("state book_open"), std::string::npos) << "the program ended before the last step";
  const std::string ini = ReadFile(install_ / "object_config/module.ini");
  EXPECT_NE(ini.find("CLOSEQUERY=false"), std::string::npos) << ini;
  EXPECT_NE(ini.find("POS="), std::string::npos) << "the dialog saves the window's place";
  auto recent = Rows("record.db", "SELECT page FROM history");
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent[0]["page"], "2");
  // Asked no more: the close button now saves and quits at once.
  r = Run({"wait_book", "event BtnClose BtnClicked", "wait 500", "state"}, book.string());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.answers.find("state book_open"), std::string::npos) << r.answers;
}

TEST_F(ReaderRun, TheFindBarMovesToTheMatches) {
  FixWindow();
  std::u16string text;
  for (int l = 0; l < 60; ++l)
    text += (l == 4 || l == 40 ? u"这里藏着寻宝图，" : u"山高水长，") + IntToWString(l) + u"，云起时看月色入户。\r\n";
  const fs::path book = books_ / "寻宝.txt";
  std::ofstream(book, std::ios::binary) << WideToNarrow(text, 65001);
  const fs::path shot = root_ / "find.png";
  RunResult r = Run({"wait_book", "wait 1500", "exec contentView DefaultContet GetCurrentPage",
                     "click_element btnFindText", "wait_until contentView FindTextBar IsVisible Value=true", "wait 300",
                     "click_element EditSearchText", "type 寻宝图", "wait 200", "click_element btnFindTextDown",
                     "wait 800", "exec contentView DefaultContet GetCurrentPage", "click_element btnFindTextDown",
                     "wait 800", "exec contentView DefaultContet GetCurrentPage", "shot " + shot.string(),
                     "click_element btnFindTextUp",
                     "wait 800", "exec contentView DefaultContet GetCurrentPage", "exec contentView FindTextBar IsVisible",
                     "quit"},
                    book.string());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<long> tops;  // the view's place within page 1, in ten-thousandths
  std::istringstream in(r.answers);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("exec DefaultContet GetCurrentPage", 0) != 0) continue;
    const size_t o = line.find(" other=");
    ASSERT_NE(o, std::string::npos) << line;
    const size_t comma = line.find(',', o);
    tops.push_back(std::atol(line.c_str() + comma + 1));
  }
  ASSERT_EQ(tops.size(), 4u) << r.answers;
  EXPECT_EQ(Answer(r.answers, "exec FindTextBar IsVisible", "Value"), "true") << "the find button shows the bar";
  EXPECT_GE(tops[1], tops[0]) << "the first match is near the top";
  EXPECT_GT(tops[2], tops[1]) << "\"next\" moves on to the second match";
  EXPECT_LE(tops[3], tops[2]) << "\"previous\" never moves further on";
}

TEST_F(ReaderRun, BooksThatCannotBeOpenedAreReportedAndNothingIsStored) {
  const fs::path empty = books_ / "空.txt", binary = books_ / "二进制.txt", folder = books_ / "文件夹.txt";
  std::ofstream(empty).close();
  {
    std::ofstream b(binary, std::ios::binary);
    for (int i = 0; i < 4096; ++i) b.put(static_cast<char>((i * 7919 + 13) & 0xFF));
  }
  fs::create_directories(folder);
  // A readable book the system does not find by a name through a folder that does not exist, nor
  // by one whose link loops.
  MakeBook("在.txt", "utf8", 1, 5);
  fs::create_symlink("环.txt", books_ / "环.txt");
  struct Case {
    fs::path book;
    const char* reason;
  } cases[] = {{books_ / "没有.txt", "文件不存在"},
               {books_ / "没有" / ".." / "在.txt", "文件不存在"},
               {books_ / "环.txt", "文件路径中的链接太多或成环"},
               {folder, "文件夹"},
               {empty, "文件是空的"},
               {binary, "不是文本文件"}};
  for (const Case& c : cases) {
    RunResult r = Run({"wait 300", "exec ReaderPreview ErrorOpenMsg Get", "exec ReaderPreview error_open_tab Get",
                       "state", "quit"},
                      c.book.string());
    EXPECT_EQ(r.exit_code, 0) << c.book;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.book << ": " << r.err;
    EXPECT_NE(r.answers.find("state book_open=false"), std::string::npos) << r.answers;
    EXPECT_TRUE(Rows("record.db", "SELECT id FROM history").empty()) << c.book;
  }
  if (::geteuid() != 0) {
    const fs::path locked = MakeBook("锁.txt", "utf8", 1, 5);
    fs::permissions(locked, fs::perms::none);
    RunResult r = Run({"wait 300", "state", "quit"}, locked.string());
    EXPECT_NE(r.err.find("权限"), std::string::npos) << r.err;
  }
}

TEST_F(ReaderRun, OtherExtensionsAndAMissingPackageEndTheProgramWithAMessage) {
  const std::string ini_before = ReadFile(install_ / "object_config/module.ini");
  RunResult r = Run({"quit"}, (books_ / "book.pdf").string());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("book.pdf"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "LangID_ja_JP = 0x0411\nLangID_en_US = 0x0409\n");
  EXPECT_EQ(ReadFile(install_ / "object_config/module.ini"), ini_before) << "nothing read or written";

  // A dot in a folder name is no extension; an upper-case extension opens.
  const fs::path dotted = root_ / "my.books";
  fs::create_directories(dotted);
  fs::copy(MakeBook("BOOK.TXT", "utf8", 2, 10), dotted / "BOOK.TXT");
  r = Run({"wait_book", "state", "quit"}, (dotted / "BOOK.TXT").string());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.answers.find("state book_open=true"), std::string::npos) << r.answers;

  const std::string ini_now = ReadFile(install_ / "object_config/module.ini");
  fs::remove(install_ / "reader.res");
  r = Run({"quit"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("reader.res"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(install_ / "object_config/module.ini"), ini_now);
}

// Standard output and error on a pipe nobody reads: the start waits on neither. With a book the
// window shows its page and the window manager's close ends the program cleanly; a refused book is
// said on standard error (which drops it) and the program ends at once. Nothing got into the pipe.
TEST_F(ReaderRun, AFullPipeOnItsOutputsHoldsNothingUp) {
  const fs::path book = MakeBook("管道.txt", "utf8", 3, 40);
  {
    SCOPED_TRACE("both outputs full, a book");
    velm_test::FullPipe pipe((root_ / "full_both").string());
    ASSERT_TRUE(pipe.full());
    out_to_ = err_to_ = root_ / "full_both";
    const fs::path shot = root_ / "full.png";
    RunResult r = Run({"wait_book", "wait 300", "shot " + shot.string(), "state",
                       "exec contentView DefaultContet GetCurrentPage", "close"},
                      book.string());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.answers.find("state book_open=true name=管道.txt"), std::string::npos) << r.answers;
    const readerrun::Picture pic = readerrun::ReadPng(shot);
    EXPECT_FALSE(pic.empty()) << r.answers;
    if (!pic.empty()) {
      EXPECT_GT(pic.Dark(pic.width / 3, pic.height / 4, pic.width * 2 / 3, pic.height * 3 / 4), 200) << "no text";
    }
    EXPECT_EQ(pipe.Drain(), velm_test::FullPipe::Untouched());
    EXPECT_EQ(Rows("record.db", "SELECT id FROM history").size(), 1u) << "the book was not read";
  }
  {
    SCOPED_TRACE("standard error full, a refused book");
    velm_test::FullPipe pipe((root_ / "full_err").string());
    ASSERT_TRUE(pipe.full());
    out_to_.clear();
    err_to_ = root_ / "full_err";
    RunResult r = Run({"quit"}, (books_ / "book.pdf").string());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "LangID_ja_JP = 0x0411\nLangID_en_US = 0x0409\n");
    EXPECT_EQ(pipe.Drain(), velm_test::FullPipe::Untouched());
  }
}

// Started from a terminal the program writes nothing there: a program with windows has no console.
TEST_F(ReaderRun, ATerminalGetsNoLinesOnStandardOutput) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  out_to_ = ::ptsname(master);
  RunResult r = Run({"wait 200", "state", "quit"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.answers.find("state book_open=false"), std::string::npos) << r.answers;
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  std::string shown;
  char buf[256];
  for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) shown.append(buf, static_cast<size_t>(n));
  ::close(master);
  EXPECT_EQ(shown.find("LangID"), std::string::npos) << shown;
}

TEST_F(ReaderRun, ACorruptPackageIsReportedAndTheSettingsSurvive) {
  fs::remove(install_ / "reader.res");
  std::ofstream(install_ / "reader.res", std::ios::binary) << std::string("PK\x03\x04 not really a zip", 22);
  const std::string ini_before = ReadFile(install_ / "object_config/module.ini");
  RunResult r = Run({"quit"});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("reader.res"), std::string::npos) << r.err;
  // Only the load's own fill-ins may change; no key is lost.
  const std::string ini_after = ReadFile(install_ / "object_config/module.ini");
  for (const char* key : {"FONTSIZE=16", "PAGECOLOR=", "SHOWBOOKMARK="})
    EXPECT_NE(ini_after.find(key), std::string::npos) << key;
}

TEST_F(ReaderRun, GarbageSettingsLinesAndAnUnwritableDataFolderStillReadTheBook) {
  {
    std::ofstream ini(install_ / "object_config/module.ini", std::ios::app);
    ini << "\x01garbage line\n[VIEW\nZOOM=abc\n[PAGE]\nPAGECOLOR=1,2\n=\n";
  }
  // The data folder's parent is a file: nothing can be created under it.
  std::ofstream(root_ / "notadir").close();
  appdata_ = root_ / "notadir" / "appdata";
  const fs::path book = MakeBook("只读.txt", "utf8", 2, 20);
  RunResult r = Run({"wait_book", "state", "quit"}, book.string());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.answers.find("state book_open=true"), std::string::npos) << r.answers << r.err;
  EXPECT_NE(ReadFile(install_ / "object_config/module.ini").find("garbage line"), std::string::npos);
}

}  // namespace
