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

#include "gui/core/zu_string_util.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDist = VELM_DIST_DIR;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// RGB pixels of a saved picture; empty when it cannot be read.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;
  // Pixels inside the rectangle whose channels are all within `tolerance` of the colour.
  int Count(int x0, int y0, int x1, int y1, uint32_t color, int tolerance) const {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
        const uint32_t p = rgb[static_cast<size_t>(y) * width + x];
        bool near = true;
        for (int k = 0; k < 24; k += 8)
          near = near && std::abs(static_cast<int>((p >> k) & 0xFF) - static_cast<int>((color >> k) & 0xFF)) <= tolerance;
        n += near;
      }
    return n;
  }
  // Pixels inside the rectangle whose red, green and blue add up to less than `sum`.
  int Darker(int x0, int y0, int x1, int y1, int sum) const {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
        const uint32_t p = rgb[static_cast<size_t>(y) * width + x];
        n += static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) < sum;
      }
    return n;
  }
  // Dark pixels (text) inside the rectangle.
  int Dark(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
        const uint32_t p = rgb[static_cast<size_t>(y) * width + x];
        n += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 110;
      }
    return n;
  }
};

Picture ReadPng(const fs::path& path) {
  Picture pic;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return pic;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return pic;
  pic.width = static_cast<int>(image.width);
  pic.height = static_cast<int>(image.height);
  pic.rgb.resize(static_cast<size_t>(pic.width) * pic.height);
  for (size_t i = 0; i < pic.rgb.size(); ++i)
    pic.rgb[i] = uint32_t(bytes[i * 3]) << 16 | uint32_t(bytes[i * 3 + 1]) << 8 | bytes[i * 3 + 2];
  return pic;
}

class OptionsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tavo_options_e2e_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    install_ = root_ / "install";
    fs::create_directories(install_);
    // Everything beside the program: its own copy of the executable and the settings, links to the rest.
    for (const auto& e : fs::directory_iterator(kDist)) {
      const std::string name = e.path().filename().string();
      if (name == "TavoReader" || name == "object_config")
        fs::copy(e.path(), install_ / name, fs::copy_options::recursive);
      else
        fs::create_symlink(e.path(), install_ / name);
    }
    // A GBK book with chapters, long enough for several pages.
    std::u16string text;
    for (int c = 1; c <= 6; ++c) {
      text += u"第" + IntToWString(c) + u"章 远行\r\n";
      for (int l = 0; l < 60; ++l) text += u"山高水长，云起时看月色入户，江上清风与山间明月。\r\n";
    }
    book_ = root_ / "book.txt";
    std::ofstream(book_, std::ios::binary) << WideToNarrow(text, 936);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(root_);
  }

  // Runs the program with the steps (and the book when asked); answers what it wrote as answers.
  std::string Run(const std::vector<std::string>& steps, bool with_book) {
    const fs::path script = root_ / "script.txt", answers = root_ / "answers.txt";
    fs::remove(answers);
    std::ofstream s(script);
    s << "result " << answers.string() << "\n";
    for (const std::string& step : steps) s << step << "\n";
    s << "quit\n";
    s.close();
    std::string cmd = "cd '" + root_.string() + "' && env SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0 " +
                      "APPDATA='" + (root_ / "appdata").string() + "' TAVO_AUTOMATION='" + script.string() +
                      "' timeout 90 '" + (install_ / "TavoReader").string() + "'";
    if (with_book) cmd += " '" + book_.string() + "'";
    cmd += " >'" + (root_ / "out.txt").string() + "' 2>'" + (root_ / "err.txt").string() + "'";
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(root_ / "err.txt");
    return ReadFile(answers);
  }
  std::string Shot(const std::string& name) const { return "shot " + (root_ / (name + ".png")).string(); }
  Picture Load(const std::string& name) const { return ReadPng(root_ / (name + ".png")); }
  // A key's line in module.ini ("KEY=value"), or empty.
  std::string IniLine(const std::string& section, const std::string& key) const {
    std::istringstream in(ReadFile(install_ / "object_config" / "module.ini"));
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line[0] == '[') inside = line == "[" + section + "]";
      else if (inside && line.rfind(key + "=", 0) == 0) return line;
    }
    return "";
  }
  // The value of a key in the answer line that starts with head.
  static std::string Answer(const std::string& answers, const std::string& head, const std::string& key) {
    std::istringstream in(answers);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(head, 0) != 0) continue;
      const size_t k = line.find(" " + key + "=");
      if (k == std::string::npos) return "";
      const size_t b = k + key.size() + 2;
      const size_t e = line.find(' ', b);
      return line.substr(b, e == std::string::npos ? std::string::npos : e - b);
    }
    return "<no answer>";
  }

  fs::path root_, install_, book_;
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

  // The built-in night page: its file beside the program becomes the page picture.
  answers = Run({"wait_book", "wait 1500", "click_element btnPageOption", "wait 800", "click_element InnerImage5",
                 "click_element btnApplyImage1", "wait 1200", Shot("night")},
                true);
  EXPECT_EQ(answers.find("missing"), std::string::npos) << answers;
  EXPECT_EQ(IniLine("PAGE", "IMAGEPATH"), "IMAGEPATH=" + (install_ / "pageres/page/5.png").string());
  EXPECT_EQ(IniLine("PAGE", "COLOR"), "COLOR=false");
  const auto night = Load("night");
  ASSERT_GT(night.width, 0);
  // The night picture is a dark slate (about 0x2B3035) under the page's text.
  const int slate = night.Darker(0, 0, night.width, night.height, 3 * 70);
  EXPECT_GT(slate, night.width * night.height / 6) << slate;
}

}  // namespace
