// End to end: the option bar and the page options of the real build/dist/TavoReader, run headless
// with a script of steps (TAVO_AUTOMATION, see app/reader_automation.cpp) from a private copy of its
// folder: what reaches the page (pixels of saved pictures), module.ini and the next start.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/zu_string_util.h"
#include "support/reader_run.h"

namespace fs = std::filesystem;

namespace {

using readerrun::Answer;
using readerrun::Picture;

class OptionsRun : public readerrun::ReaderRunTest {
 protected:
  OptionsRun() : ReaderRunTest("tavo_options_e2e") {}

  void SetUp() override {
    ReaderRunTest::SetUp();
    // A GBK book with chapters, long enough for several pages.
    std::u16string text;
    for (int c = 1; c <= 6; ++c) {
      text += u"第" + IntToWString(c) + u"章 远行\r\n";
      for (int l = 0; l < 60; ++l) text += u"山高水长，云起时看月色入户，江上清风与山间明月。\r\n";
    }
    book_ = root_ / "book.txt";
    std::ofstream(book_, std::ios::binary) << WideToNarrow(text, 936);
  }

  // Runs the program with the steps (and the book when asked), then quits; answers what it wrote.
  std::string Run(std::vector<std::string> steps, bool with_book) {
    steps.push_back("quit");
    const readerrun::RunResult r = RunProgram(steps, with_book ? book_.string() : std::string());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.answers;
  }
  std::string Shot(const std::string& name) const { return "shot " + (root_ / (name + ".png")).string(); }
  Picture Load(const std::string& name) const { return readerrun::ReadPng(root_ / (name + ".png")); }

  fs::path book_;
};

TEST_F(OptionsRun, OptionBarChoicesReachThePageAndTheFileAndComeBackAtTheNextStart) {
  const std::string answers = Run({"wait_book", "wait 1500", Shot("plain"),
                                   "event checkBOLD CheckBoxChanged Value=true",
                                   "event ComboFontSize ComboSelect Value=22",
                                   "event ComboZoomPage ComboSelect Value=150%", "wait 600", Shot("bold")},
                                  true);
  EXPECT_NE(answers.find("wait_book open"), std::string::npos) << answers;
  EXPECT_EQ(IniLine("VIEW", "BOLD"), "BOLD=1");
  EXPECT_EQ(IniLine("VIEW", "FONTSIZE"), "FONTSIZE=22");
  EXPECT_EQ(IniLine("VIEW", "ZOOM"), "ZOOM=150");
  // Bold, larger and zoomed text covers far more of the page than before.
  const auto plain = Load("plain"), bold = Load("bold");
  ASSERT_GT(plain.width, 0);
  ASSERT_EQ(bold.width, plain.width);
  const int before = plain.Dark(0, 80, plain.width, plain.height), after = bold.Dark(0, 80, bold.width, bold.height);
  EXPECT_GT(before, 1000);
  EXPECT_GT(after, before * 3 / 2) << before << " -> " << after;

  // The next start shows the choices in the option bar.
  const std::string again = Run({"exec contentView ComboFontSize Get", "exec contentView checkBOLD Get",
                                 "exec contentView ComboZoomPage Get"},
                                false);
  EXPECT_EQ(Answer(again, "exec ComboFontSize Get", "Value"), "22") << again;
  EXPECT_EQ(Answer(again, "exec checkBOLD Get", "Value"), "true") << again;
  EXPECT_EQ(Answer(again, "exec ComboZoomPage Get", "Value"), "150%") << again;
}

TEST_F(OptionsRun, PageColourAndBuiltInImageFromThePageOptionsApplyAndPersist) {
  // A deep green page from the colour tab, chosen with the option bar's button.
  std::string answers = Run({"wait_book", "wait 1500", "click_element btnPageOption", "wait 800",
                             "exec - page-option IsVisible", "click_element PageOptionTabColor", "wait 300",
                             "exec frameCostomColor ColorDisplay SetBkColor RValue=30 GValue=90 BValue=60",
                             "click_element btnApplyColor", "wait 1200", Shot("colour")},
                            true);
  EXPECT_EQ(Answer(answers, "exec page-option IsVisible", "Value"), "true") << answers;
  EXPECT_EQ(answers.find("missing"), std::string::npos) << answers;
  EXPECT_EQ(IniLine("PAGE", "PAGECOLOR"), "PAGECOLOR=255,30,90,60");
  EXPECT_EQ(IniLine("PAGE", "COLOR"), "COLOR=true");
  const auto colour = Load("colour");
  ASSERT_GT(colour.width, 0);
  const int green = colour.Count(0, 0, colour.width, colour.height, 0x1E5A3C, 6);
  EXPECT_GT(green, colour.width * colour.height / 10) << green;

  // The next start reads the book on the same page colour.
  Run({"wait_book", "wait 1500", Shot("colour-again")}, true);
  const auto again = Load("colour-again");
  EXPECT_GT(again.Count(0, 0, again.width, again.height, 0x1E5A3C, 6), again.width * again.height / 10);

  // The built-in night page: its file beside the program becomes the page picture. (The page options
  // open on the background in use, the colour tab here: the picture tab is chosen first.)
  answers = Run({"wait_book", "wait 1500", "click_element btnPageOption", "wait 800",
                 "exec - page-option-tab Get", "click_element PageOptionTabImage", "wait 300",
                 "click_element InnerImage5",
                 "click_element btnApplyImage1", "wait 1200", Shot("night")},
                true);
  EXPECT_EQ(answers.find("missing"), std::string::npos) << answers;
  EXPECT_EQ(Answer(answers, "exec page-option-tab Get", "Value"), "2")
      << "not opened on the colour in use: " << answers;
  // Kept relative to the program's folder, so a copy of the program elsewhere shows its own.
  EXPECT_EQ(IniLine("PAGE", "IMAGEPATH"), "IMAGEPATH=pageres/page/5.png");
  EXPECT_EQ(IniLine("PAGE", "COLOR"), "COLOR=false");
  const auto night = Load("night");
  ASSERT_GT(night.width, 0);
  // The night picture is a dark slate (about 0x2B3035) under the page's text.
  const int slate = night.Darker(0, 0, night.width, night.height, 3 * 70);
  EXPECT_GT(slate, night.width * night.height / 6) << slate;

  // The program moved elsewhere with its settings (a copied or installed dist) shows its own
  // night picture, not a path into the folder it was first run from.
  const fs::path moved = root_ / "moved";
  fs::rename(install_, moved);
  install_ = moved;
  Run({"wait_book", "wait 1500", Shot("night-moved")}, true);
  const auto moved_night = Load("night-moved");
  ASSERT_GT(moved_night.width, 0);
  const int moved_slate = moved_night.Darker(0, 0, moved_night.width, moved_night.height, 3 * 70);
  EXPECT_GT(moved_slate, moved_night.width * moved_night.height / 6) << moved_slate;
}

// A page picture in module.ini that is a small picture followed by a 2 GiB hole (made as a hostile
// file is, with truncate): it was read whole into memory at the start, the keys held meanwhile, and
// its picture then shown. It is refused unread: the book is shown on the default page colour, a line
// in debug.log says why, and module.ini still names the file.
TEST_F(OptionsRun, APagePictureTooLargeToReadGivesTheDefaultPageColour) {
  const fs::path huge = root_ / "huge.png";
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 8;
  image.height = 8;
  image.format = PNG_FORMAT_RGB;
  const std::vector<uint8_t> dark(8 * 8 * 3, 0x20);
  ASSERT_TRUE(png_image_write_to_file(&image, huge.c_str(), 0, dark.data(), 0, nullptr));
  ASSERT_EQ(truncate(huge.c_str(), static_cast<off_t>(2ull << 30)), 0);
  const fs::path ini = install_ / "object_config" / "module.ini";
  std::istringstream in(readerrun::ReadFile(ini));
  std::string edited;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("COLOR=", 0) == 0) line = "COLOR=false";
    if (line.rfind("IMAGEPATH=", 0) == 0) line = "IMAGEPATH=" + huge.string();
    edited += line + "\n";
  }
  std::ofstream(ini, std::ios::binary | std::ios::trunc) << edited;
  ASSERT_EQ(IniLine("PAGE", "COLOR"), "COLOR=false");

  Run({"wait_book", "wait 1500", Shot("refused")}, true);
  const auto shot = Load("refused");
  ASSERT_GT(shot.width, 0);
  // The shipped page colour (250,247,240) under the text, not the dark picture.
  const int page = shot.Count(0, 0, shot.width, shot.height, 0xFAF7F0, 4);
  EXPECT_GT(page, shot.width * shot.height / 10) << page;
  EXPECT_LT(shot.Count(0, 0, shot.width, shot.height, 0x202020, 6), shot.width * shot.height / 10);
  const std::string log = readerrun::ReadFile(install_ / "debug.log");
  EXPECT_NE(log.find("The page picture " + huge.string()), std::string::npos) << log;
  EXPECT_NE(log.find("default page colour"), std::string::npos) << log;
  EXPECT_EQ(IniLine("PAGE", "IMAGEPATH"), "IMAGEPATH=" + huge.string());
  fs::remove(huge);
}

}  // namespace
