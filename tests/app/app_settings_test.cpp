// module.ini: the load with its defaults and fill-ins, the save routines, and the start-up checks
// of the command line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/file_name_conversions.h"
#include "common/zu_string_util.h"
#include "reader_settings.h"
#include "reader_window.h"
#include "win/profile_writes.h"

namespace fs = std::filesystem;

namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tavo_settings_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "object_config");
    ReaderSettings::SetProgramDirForTesting(NarrowToWide(dir_.string() + "/"));
    ReaderSettings::ResetForTesting();
  }
  void TearDown() override {
    ReaderSettings::ResetForTesting();
    ReaderSettings::SetProgramDirForTesting(u"");
    fs::remove_all(dir_);
  }
  // The file as a person edits it, once the changes the program kept are in it.
  void WriteIni(const std::string& text) {
    velm::FlushQueuedProfileWrites();
    std::ofstream(dir_ / "object_config/module.ini") << text;
  }
  // The file as it stands once the program's kept changes are written.
  std::string ReadIni() {
    velm::FlushQueuedProfileWrites();
    std::ifstream in(dir_ / "object_config/module.ini");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  ReaderSettings* Load(const std::string& ini) {
    WriteIni(ini);
    ReaderSettings* s = ReaderSettings::Instance();
    s->Load();
    return s;
  }
  fs::path dir_;
};

TEST_F(SettingsTest, ZoomOutsideTwentyToFourHundredLoadsAsHundredAndIsWrittenBack) {
  struct Case {
    const char* ini;
    int zoom;
    bool rewritten;
  } cases[] = {{"[VIEW]\nZOOM=19\n", 100, true},  {"[VIEW]\nZOOM=401\n", 100, true},
               {"[VIEW]\nZOOM=20\n", 20, false},  {"[VIEW]\nZOOM=400\n", 400, false},
               {"", 100, true},                   {"[VIEW]\nZOOM=abc\n", 100, true}};
  for (const Case& c : cases) {
    ReaderSettings::ResetForTesting();
    ReaderSettings* s = Load(c.ini);
    EXPECT_EQ(s->zoom, c.zoom) << c.ini;
    EXPECT_EQ(ReadIniString(u"VIEW", u"ZOOM") == u"100", c.rewritten || c.zoom == 100) << c.ini;
  }
}

TEST_F(SettingsTest, ColoursPackRedLowAndFewerThanFourNumbersCountAsAbsent) {
  ReaderSettings* s = Load(
      "[VIEW]\nTEXTCLR=128,10,20,30\n[PAGE]\nPAGECOLOR=0,200,100,50\n[TEXT]\nCLRSEL=1,2,3\nCLRSELTEXT=garbage\n"
      "CLRCURSOR=255,1,2,3\n");
  EXPECT_EQ(s->text_color, 0x801E140Au);  // bytes high to low: 128, 30, 20, 10
  EXPECT_EQ(s->page_red, 200);
  EXPECT_EQ(s->page_green, 100);
  EXPECT_EQ(s->page_blue, 50);
  // The selection fill-ins: a blue band with white text.
  EXPECT_EQ(s->selection_color, PackColor(255, 12, 134, 241));
  EXPECT_EQ(s->selected_text_color, PackColor(255, 255, 255, 255));
  EXPECT_EQ(s->cursor_color, PackColor(255, 1, 2, 3));
  EXPECT_EQ(s->selected_text_trans, u"50");
}

TEST_F(SettingsTest, FlagsShadowPositionFirstRunAndPageImageFillIn) {
  ReaderSettings* s = Load(
      "[VIEW]\nBOLD=1\nUNDERLINE=0\nHDRAG=-3\nSHADOWTRANS=40\nSHADOWRADIUS=3\n[WINDOW]\nPOS=100,900,50,700\n"
      "[APP]\nHAJIME=true\n[PAGE]\nSHOWPAGE=True\nCOLOR=true\n");
  EXPECT_TRUE(s->bold);
  EXPECT_FALSE(s->underline);
  EXPECT_FALSE(s->horizontal_drag);
  EXPECT_TRUE(s->shadow_trans.empty()) << "no shadow colour: none of the three shadow fields";
  EXPECT_EQ(s->window_left, 100);
  EXPECT_EQ(s->window_top, 50);
  EXPECT_EQ(s->window_right, 900);
  EXPECT_EQ(s->window_bottom, 700);
  EXPECT_TRUE(s->first_run);
  EXPECT_EQ(ReadIniString(u"APP", u"HAJIME"), u"false");
  EXPECT_FALSE(s->show_page) << "only exactly \"true\" is on";
  EXPECT_TRUE(s->page_color_on);
  const std::u16string fill = NarrowToWide(dir_.string() + "/res/srcimage.png");
  EXPECT_EQ(s->page_image_path, fill);
  // Kept relative to the program's folder, so a copy of the program elsewhere shows its own.
  EXPECT_EQ(ReadIniString(u"PAGE", u"IMAGEPATH"), u"res/srcimage.png");

  ReaderSettings::ResetForTesting();
  WriteIniString(u"APP", u"HAJIME", u"True");
  s = ReaderSettings::Instance();
  s->Load();
  EXPECT_FALSE(s->first_run);
  EXPECT_EQ(ReadIniString(u"APP", u"HAJIME"), u"True") << "another case is not rewritten";
}

// Every number of module.ini set to one text: colours, sizes, margins, transparencies, the window.
std::string AllNumbers(const std::string& v) {
  const std::string four = v + "," + v + "," + v + "," + v;
  return "[VIEW]\nFONTSIZE=" + v + "\nZOOM=" + v + "\nBOLD=" + v + "\nTEXTCLR=" + four + "\nTEXTSHADOWCLR=" + four +
         "\nSHADOWTRANS=" + v + "\nSHADOWRADIUS=" + v + "\n[PAGE]\nPAGECOLOR=" + four + "\nTYPE=" + v + "\nTRANS=" + v +
         "\nL=" + v + "\nR=" + v + "\nU=" + v + "\nB=" + v + "\n[TEXT]\nCLRSEL=" + four + "\nCLRSELTEXT=" + four +
         "\nCLRCURSOR=" + four + "\nSELTEXTTRANS=" + v + "\n[WINDOW]\nPOS=" + four + "\n";
}

TEST_F(SettingsTest, EveryNumberIsClampedIntoItsRangeWhenRead) {
  struct Case {
    const char* value;
    bool high;  // beyond the top of every range, else below the bottom
  } cases[] = {{"2147483647", true},
               {"-2147483648", false},
               {"100000000000000000000", true},
               {"-100000000000000000000", false},
               {"4294967306", true}};  // wraps to 10 when read as 32 bits
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ReaderSettings::ResetForTesting();
    ReaderSettings* s = Load(AllNumbers(c.value));
    const int byte = c.high ? 255 : 0;
    const std::u16string color = c.high ? u"255,255,255,255" : u"0,0,0,0";
    EXPECT_EQ(s->font_size, c.high ? kMaxFontSize : kMinFontSize);
    EXPECT_EQ(s->zoom, 100);
    EXPECT_EQ(s->bold, c.high);
    EXPECT_EQ(s->text_color, PackColor(byte, byte, byte, byte));
    EXPECT_EQ(s->shadow_color, color);
    EXPECT_EQ(s->shadow_trans, c.high ? u"100" : u"0");
    EXPECT_EQ(s->shadow_radius, IntToWString(c.high ? kMaxShadowRadius : kMinShadowRadius));
    EXPECT_EQ(s->page_red, byte);
    EXPECT_EQ(s->page_blue, byte);
    EXPECT_EQ(s->page_trans, c.high ? 100 : 0);
    for (int margin : {s->margin_left, s->margin_right, s->margin_top, s->margin_bottom})
      EXPECT_EQ(margin, c.high ? kMaxPageMargin : 0);
    EXPECT_EQ(s->selection_color, PackColor(byte, byte, byte, byte));
    EXPECT_EQ(s->selected_text_color, PackColor(byte, byte, byte, byte));
    EXPECT_EQ(s->cursor_color, PackColor(byte, byte, byte, byte));
    EXPECT_EQ(s->selected_text_trans, c.high ? u"100" : u"0");
    // Four equal corners make an empty rectangle: nothing is restored.
    EXPECT_EQ(s->window_left, c.high ? kMaxWindowCoordinate : -kMaxWindowCoordinate);
    EXPECT_EQ(s->window_right, s->window_left);
  }
}

TEST_F(SettingsTest, AWindowRectangleIsKeptToTheScreensScaleAndNumbersInRangeStay) {
  ReaderSettings* s = Load(
      "[WINDOW]\nPOS=-2147483648,2147483647,-100000000000000000000,100000000000000000000\n"
      "[VIEW]\nFONTSIZE=16\nSHADOWRADIUS=4\nSHADOWTRANS=60\nTEXTSHADOWCLR=255,1,2,3\n"
      "[PAGE]\nL=40\nR=0\nU=30\nB=100\nTRANS=80\n[TEXT]\nSELTEXTTRANS=50\n");
  EXPECT_EQ(s->window_left, -kMaxWindowCoordinate);
  EXPECT_EQ(s->window_right, -kMaxWindowCoordinate + kMaxWindowSide);
  EXPECT_EQ(s->window_top, -kMaxWindowCoordinate);
  EXPECT_EQ(s->window_bottom, -kMaxWindowCoordinate + kMaxWindowSide);
  EXPECT_EQ(s->font_size, 16);
  EXPECT_EQ(s->shadow_radius, u"4");
  EXPECT_EQ(s->shadow_trans, u"60");
  EXPECT_EQ(s->shadow_color, u"255,1,2,3");
  EXPECT_EQ(s->margin_left, 40);
  EXPECT_EQ(s->margin_right, 0);
  EXPECT_EQ(s->margin_top, 30);
  EXPECT_EQ(s->margin_bottom, 100);
  EXPECT_EQ(s->page_trans, 80);
  EXPECT_EQ(s->selected_text_trans, u"50");
}

TEST_F(SettingsTest, GarbageLinesLeaveTheGoodKeysAndTheRestOfTheFile) {
  ReaderSettings* s = Load("\x01\x02 not ini\nFONTSIZE=18\n===\n[VIEW]\nFONTSIZE=22\nZOOM=150\n[X]\n=5\n");
  EXPECT_EQ(s->font_size, 22);
  EXPECT_EQ(s->zoom, 150);
  WriteIniInt(u"VIEW", u"BOLD", 1);
  const std::string after = ReadIni();
  EXPECT_NE(after.find("not ini"), std::string::npos) << "lines we do not understand stay";
  EXPECT_NE(after.find("BOLD=1"), std::string::npos);
}

TEST_F(SettingsTest, SaveRoutinesWriteTheirKeys) {
  ReaderSettings* s = Load("");
  SaveTextColors(1, 2, 3, 4, 5, 6, "70");
  EXPECT_EQ(ReadIniString(u"TEXT", u"CLRSEL"), u"255,1,2,3");
  EXPECT_EQ(ReadIniString(u"TEXT", u"CLRSELTEXT"), u"255,4,5,6");
  EXPECT_EQ(ReadIniString(u"TEXT", u"SELTEXTTRANS"), u"70");
  EXPECT_EQ(s->selection_color, PackColor(255, 1, 2, 3));
  EXPECT_EQ(s->selected_text_trans, u"50") << "the in-memory transparency stays";

  SavePageImage(u"/p/a.png", u"1,2,3", 10, 11, 12, 13, 90);
  EXPECT_EQ(ReadIniString(u"PAGE", u"COLOR"), u"false");
  EXPECT_EQ(ReadIniString(u"PAGE", u"SHOWPAGE"), u"true");
  EXPECT_EQ(ReadIniString(u"PAGE", u"NIPPLE"), u"1,2,3");
  EXPECT_EQ(ReadIniString(u"PAGE", u"U"), u"12");
  SavePageColor(u"255,9,8,7", 1, 2, 3, 4, 5);
  EXPECT_EQ(ReadIniString(u"PAGE", u"COLOR"), u"true");
  EXPECT_EQ(ReadIniString(u"PAGE", u"PAGECOLOR"), u"255,9,8,7");
  EXPECT_EQ(ReadIniString(u"PAGE", u"TRANS"), u"5");

  s->SaveReadFolder(u"/books/a/b.txt", 0);
  s->SaveReadFolder(u"/pics/c.png", 1);
  s->SaveReadFolder(u"nofolder.txt", 0);
  s->SaveReadFolder(u"/x/y.txt", 2);
  EXPECT_EQ(ReadIniString(u"READ", u"TEXT"), u"/books/a/");
  EXPECT_EQ(ReadIniString(u"READ", u"IMAGE"), u"/pics/");
  EXPECT_EQ(s->last_book_folder, u"/books/a/");
}

TEST_F(SettingsTest, PicturesThatShipWithTheProgramAreKeptRelativeToItsFolder) {
  const std::string dir = dir_.string() + "/";
  const std::u16string wdir = NarrowToWide(dir);
  struct Case {
    std::string stored;         // IMAGEPATH as found
    std::u16string in_memory;   // the picture the page is given
    std::u16string written;     // IMAGEPATH after the load
  } cases[] = {
      {"", wdir + u"res/srcimage.png", u"res/srcimage.png"},
      // Full paths into the program's own folder, as older runs kept them.
      {dir + "res/srcimage.png", wdir + u"res/srcimage.png", u"res/srcimage.png"},
      {dir + "pageres/page/3.png", wdir + u"pageres/page/3.png", u"pageres/page/3.png"},
      {"pageres/page/3.png", wdir + u"pageres/page/3.png", u"pageres/page/3.png"},
      // A picture of the user's own stays where it is.
      {"/home/u/TavoReader/data/res/1srcimage.png", u"/home/u/TavoReader/data/res/1srcimage.png",
       u"/home/u/TavoReader/data/res/1srcimage.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    ReaderSettings::ResetForTesting();
    ReaderSettings* s = Load(c.stored.empty() ? "" : "[PAGE]\nIMAGEPATH=" + c.stored + "\n");
    EXPECT_EQ(s->page_image_path, c.in_memory);
    EXPECT_EQ(ReadIniString(u"PAGE", u"IMAGEPATH"), c.written);
  }
  // A built-in picture applied is written the same way.
  SavePageImage(wdir + u"pageres/page/7.png", u"", 1, 2, 3, 4, 5);
  EXPECT_EQ(ReadIniString(u"PAGE", u"IMAGEPATH"), u"pageres/page/7.png");
  EXPECT_EQ(ReadIniPath(u"PAGE", u"IMAGEPATH"), wdir + u"pageres/page/7.png");
}

TEST_F(SettingsTest, EveryPathIsKeptWholeInATextFileAndReadBackAsItsOwnName) {
  std::string long_name = "/" + std::string(300, 'l') + "/\xe7\xba\xb8\xe5\xbc\xa0.jpg";  // .../纸张.jpg
  const std::string names[] = {
      "/pics/bad\xff\xfe.png",                 // bytes that are not UTF-8
      "/pics/\xd6\xbd\xd5\xc5/a.png",          // a folder named in GBK
      "/pics/two\nlines.png",                   // a line break the file cannot hold
      "/pics/ends in a blank .png ",             // blanks the file trims
      "/pics/\"quoted\"",
      long_name,                                // longer than one read of the file
      long_name + "\xff",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(::testing::PrintToString(name));
    const std::u16string path = base::FileNameToWide(name);
    ReaderSettings::ResetForTesting();
    ReaderSettings* s = Load("");
    SavePageImage(path, u"", 1, 2, 3, 4, 5);
    s->SaveReadFolder(path, 1);
    s->SaveReadFolder(path, 0);
    // The file stays UTF-8 text, line by line.
    const std::string ini = ReadIni();
    EXPECT_FALSE(base::HasCarriedBytes(base::FileNameToWide(ini))) << ini;
    std::istringstream lines(ini);
    for (std::string line; std::getline(lines, line);)
      EXPECT_TRUE(line.empty() || line[0] == '[' || line.find('=') != std::string::npos) << line;
    ReaderSettings::ResetForTesting();
    s = ReaderSettings::Instance();
    s->Load();
    EXPECT_EQ(s->page_image_path, path);
    const std::u16string folder = path.substr(0, path.rfind(u'/') + 1);
    EXPECT_EQ(s->last_image_folder, folder);
    EXPECT_EQ(s->last_book_folder, folder);
  }
  // Such a name is a file URI: one that a reader not knowing the form takes for a relative name,
  // which names nothing, rather than for a look-alike. A name that is text stays as it is.
  SavePageImage(base::FileNameToWide(names[0]), u"", 1, 2, 3, 4, 5);
  EXPECT_EQ(ReadIniString(u"PAGE", u"IMAGEPATH"), u"file:///pics/bad%FF%FE.png");
  SavePageImage(u"/pics/纸张 2.jpg", u"", 1, 2, 3, 4, 5);
  EXPECT_EQ(ReadIniString(u"PAGE", u"IMAGEPATH"), u"/pics/纸张 2.jpg");
  // A name that an earlier run wrote as its bytes still reads as the same file.
  Load("[PAGE]\nIMAGEPATH=/pics/bad\xff.png\n");
  EXPECT_EQ(ReadIniPath(u"PAGE", u"IMAGEPATH"), base::FileNameToWide("/pics/bad\xff.png"));
}

// Only a file an apply of one's own picture wrote counts as one: in the folder those applies write
// in, named after the second ("-<n>" for a later one in the same second), then "srcimage.png".
TEST(AppliedPagePicture, OnlyTheFilesAnApplyWritesAreItsOwn) {
  const std::u16string folder = u"/home/me/.config/TavoReader/data/res/";
  struct Case {
    std::u16string path;
    bool applied;
  } cases[] = {
      {folder + u"20261217120000srcimage.png", true},
      {folder + u"20261217120000-2srcimage.png", true},
      {folder + u"20261217120000-15srcimage.png", true},
      {folder + u"20261217120000.png", false},           // the other name storeLink gives: never written
      {folder + u"2026121712000srcimage.png", false},    // 13 digits
      {folder + u"x20261217120000srcimage.png", false},
      {folder + u"20261217120000-srcimage.png", false},
      {folder + u"20261217120000-2xsrcimage.png", false},
      {folder + u"20261217120000srcimage.png.bak", false},
      {folder + u"sub/20261217120000srcimage.png", false},
      {u"/home/me/图片/20261217120000srcimage.png", false},  // chosen from elsewhere
      {u"/opt/tavo/pageres/page/3.png", false},
      {u"/opt/tavo/res/srcimage.png", false},
      {u"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsAppliedPagePicture(c.path, folder), c.applied) << WideToNarrow(c.path, 0);
  EXPECT_FALSE(IsAppliedPagePicture(folder + u"20261217120000srcimage.png", u""));
}

// A picture an apply replaced goes only once the settings in the file name another one: not while
// they name it (another reader may have named it meanwhile), nor while an apply under way writes it.
TEST_F(SettingsTest, AReplacedPictureGoesOnlyWhenTheFileNamesItNoMore) {
  const fs::path picture = dir_ / "20261217120000srcimage.png";
  const std::u16string name = NarrowToWide(picture.string(), 0);
  std::ofstream(picture) << "png";
  WriteIni("[PAGE]\nIMAGEPATH=" + picture.string() + "\n");
  EXPECT_FALSE(RemovePagePictureNoLongerNamed(name, u""));
  EXPECT_TRUE(fs::exists(picture)) << "removed while the settings name it";
  // Another picture named by a change this program kept and has not written yet: it is written first.
  WriteIniPath(u"PAGE", u"IMAGEPATH", u"/elsewhere/other.png");
  EXPECT_FALSE(RemovePagePictureNoLongerNamed(name, name));
  EXPECT_TRUE(fs::exists(picture)) << "removed while an apply writes it";
  EXPECT_TRUE(RemovePagePictureNoLongerNamed(name, u""));
  EXPECT_FALSE(fs::exists(picture));
  EXPECT_NE(ReadIni().find("IMAGEPATH=/elsewhere/other.png"), std::string::npos);
}

TEST_F(SettingsTest, WindowPositionOfAnyNonEmptyRectangleIsSaved) {
  Load("");
  SaveWindowPos(0, 0, 800, 600);  // at the screen's corner
  EXPECT_EQ(ReadIniString(u"WINDOW", u"POS"), u"0,800,0,600");
  SaveWindowPos(-1200, 10, -200, 700);  // on a monitor left of the first
  EXPECT_EQ(ReadIniString(u"WINDOW", u"POS"), u"-1200,-200,10,700");
  SaveWindowPos(10, 10, 10, 700);  // empty: the last one stays
  SaveWindowPos(10, 700, 500, 10);
  EXPECT_EQ(ReadIniString(u"WINDOW", u"POS"), u"-1200,-200,10,700");
}

TEST_F(SettingsTest, TheFileIsOwnerOnly) {
  Load("");
  WriteIniString(u"USER", u"CLIENT", u"secret");
  struct stat st = {};
  ASSERT_EQ(::stat((dir_ / "object_config/module.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST(CommandLine, BookPathIsTheFirstArgumentAndOnlyTxtExtensionsPass) {
  EXPECT_EQ(BookPathFromCommandLine(u"TavoReader"), u"");
  EXPECT_EQ(BookPathFromCommandLine(u"TavoReader /a/b.txt /c/d.txt"), u"/a/b.txt");
  EXPECT_EQ(BookPathFromCommandLine(u"TavoReader \"/my books/b c.txt\""), u"/my books/b c.txt");
  struct Case {
    const char16_t* path;
    bool ok;
  } cases[] = {{u"/books/book.txt", true},  {u"/books/BOOK.TXT", true},  {u"/books/book.Txt", true},
               {u"/my.books/book", true},   {u"/books/book", true},      {u"/books/book.pdf", false},
               {u"/books/book.txt.exe", false}, {u"/books/book.", false}, {u"/books/.txt", true},
               {u"/books/book.text", false}};
  for (const Case& c : cases) EXPECT_EQ(IsAcceptedBookPath(c.path), c.ok) << WideToNarrow(c.path);
}

// The current folder for one scope, put back after it.
class InFolder {
 public:
  explicit InFolder(const fs::path& folder) : before_(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(before_); }

 private:
  fs::path before_;
};

// The recent books and the history keep the book's path: a book named relative to the folder the
// reader starts in is named by its absolute path, one form for one file, its bytes kept.
TEST(CommandLine, ARelativeBookIsNamedByItsAbsolutePath) {
  const fs::path folder = fs::temp_directory_path() / ("tavo_cmdline_" + std::to_string(::getpid()) + "\xcc\xec");
  fs::create_directories(folder);
  {
    InFolder in(folder);
    const std::string here = fs::current_path().string();
    const std::u16string book = base::FileNameToWide(here + "/books/x.txt");
    for (const char16_t* line : {u"TavoReader books/x.txt", u"TavoReader ./books/x.txt", u"TavoReader books//./x.txt"}) {
      EXPECT_EQ(BookPathFromCommandLine(line), book) << WideToNarrow(line);
    }
    // Below a folder that does not exist the system finds nothing, ".." included: so the name stays.
    EXPECT_EQ(BookPathFromCommandLine(u"TavoReader other/../books/x.txt"), base::FileNameToWide(here + "/other/../books/x.txt"));
    EXPECT_EQ(BookPathFromCommandLine(u"TavoReader \"./books/../books/x.txt\""),
              base::FileNameToWide(here + "/books/../books/x.txt"));
    EXPECT_EQ(BookPathFromCommandLine((u"TavoReader " + base::FileNameToWide(here + "/books/./x.txt")).c_str()), book);
    EXPECT_EQ(BookPathFromCommandLine((u"TavoReader " + base::FileNameToWide("b\xff.txt")).c_str()),
              base::FileNameToWide(here + "/b\xff.txt"));
  }
  fs::remove_all(folder);
}

// A name through a linked folder is the file the system names: ".." goes up from the folder the
// link leads to. The book of the command line and the folders the settings keep alike.
TEST_F(SettingsTest, ANameThroughALinkIsKeptAsTheFileTheSystemNames) {
  const fs::path elsewhere = dir_.string() + "_links\xcc\xec";
  fs::create_directories(elsewhere / "q" / "sub");
  const std::string here = fs::canonical(elsewhere).string();
  fs::create_directory_symlink("q/sub", elsewhere / "lnk");
  ReaderSettings* s = Load("");
  {
    InFolder in(elsewhere);
    EXPECT_EQ(BookPathFromCommandLine(u"TavoReader lnk/../x.txt"), base::FileNameToWide(here + "/q/x.txt"));
    EXPECT_EQ(BookPathFromCommandLine((u"TavoReader " + base::FileNameToWide(here + "/lnk/../x.txt")).c_str()),
              base::FileNameToWide(here + "/q/x.txt"));
    s->SaveReadFolder(u"lnk/../books/x.txt", 0);
    s->SaveReadFolder(base::FileNameToWide(here + "/lnk/../pics/b.png"), 1);
    WriteIniPath(u"VIEW", u"IMAGE", base::FileNameToWide(here + "/lnk/../pics/c.png"));
  }
  EXPECT_EQ(s->last_book_folder, base::FileNameToWide(here + "/q/books/"));
  EXPECT_EQ(s->last_image_folder, base::FileNameToWide(here + "/q/pics/"));
  ReaderSettings::ResetForTesting();
  s = ReaderSettings::Instance();
  s->Load();
  EXPECT_EQ(s->last_book_folder, base::FileNameToWide(here + "/q/books/"));
  EXPECT_EQ(s->last_image_folder, base::FileNameToWide(here + "/q/pics/"));
  EXPECT_EQ(s->view_image_path, base::FileNameToWide(here + "/q/pics/c.png"));
  fs::remove_all(elsewhere);
}

// A path the settings keep, given relative to the current folder, is kept absolute: a relative
// value in the file is read against the program's folder, and the current folder changes.
TEST_F(SettingsTest, PathsGivenRelativeToTheCurrentFolderAreKeptAbsolute) {
  // Outside the program's folder (a path under it is kept relative to it).
  const fs::path elsewhere = dir_.string() + "_elsewhere";
  // The pictures' folder exists (a picture is chosen where one is): ".." after it goes up from it. (After a
  // folder that does not exist the system finds nothing, and the name is kept as it stands.)
  fs::create_directories(elsewhere / "pics");
  ReaderSettings* s = Load("");
  std::u16string here;
  {
    InFolder in(elsewhere);
    here = NarrowToWide(fs::current_path().string());
    SavePageImage(u"pics/a.png", u"", 1, 2, 3, 4, 5);
    s->SaveReadFolder(u"books/x.txt", 0);
    s->SaveReadFolder(u"./pics/../pics/b.png", 1);
    WriteIniPath(u"VIEW", u"IMAGE", u"pics/c.png");
  }
  EXPECT_EQ(ReadIniString(u"PAGE", u"IMAGEPATH"), here + u"/pics/a.png");
  EXPECT_EQ(ReadIniString(u"READ", u"TEXT"), here + u"/books/");
  EXPECT_EQ(ReadIniString(u"READ", u"IMAGE"), here + u"/pics/");
  EXPECT_EQ(ReadIniString(u"VIEW", u"IMAGE"), here + u"/pics/c.png");
  EXPECT_EQ(s->last_book_folder, here + u"/books/");
  EXPECT_EQ(s->last_image_folder, here + u"/pics/");
  ReaderSettings::ResetForTesting();
  s = ReaderSettings::Instance();
  s->Load();
  EXPECT_EQ(s->page_image_path, here + u"/pics/a.png");
  EXPECT_EQ(s->last_book_folder, here + u"/books/");
  EXPECT_EQ(s->view_image_path, here + u"/pics/c.png");
  fs::remove_all(elsewhere);
}

TEST(TextOperations, DatesAndUtf8) {
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(FormatDate(0), "1970-01-01");
  EXPECT_EQ(FormatDateTime(86400 + 3661), "1970-01-02 01:01:01");
  EXPECT_EQ(FormatDate(INT64_MAX), "");
  EXPECT_EQ(FormatDateTime(INT64_MIN), "");
  EXPECT_EQ(Utf8ToWide(""), u"");
  EXPECT_EQ(Utf8ToWide("第1章"), u"第1章");
}

}  // namespace
