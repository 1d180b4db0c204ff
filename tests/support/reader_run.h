// The fixture the end-to-end suites of the reader program share: the reader program built with the
// automation hook (TavoReaderAutomated, app/reader_automation.cpp), run headless as TavoReader from a
// private copy of dist/ with a script of steps (TAVO_AUTOMATION), and what it leaves: its answers, its
// output, the pictures it saved and module.ini. A suite defines VELM_DIST_DIR and
// VELM_AUTOMATED_READER (velm_reader_run_test() in tests/CMakeLists.txt) and links libpng.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace readerrun {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The value of a key in the first answer line that starts with head ("exec <element> <command>
// k=v ..."): empty when the line lacks the key, "<no answer>" when there is no such line.
inline std::string Answer(const std::string& answers, const std::string& head, const std::string& key) {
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

// A picture the program saved, as 0xRRGGBB pixels (rows top first); empty when it cannot be read.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;

  bool empty() const { return rgb.empty(); }
  uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
  // Pixels inside the rectangle for which `pick` holds.
  template <typename Pick>
  int CountWhere(int x0, int y0, int x1, int y1, Pick pick) const {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(width, x1); ++x) n += pick(At(x, y)) ? 1 : 0;
    return n;
  }
  // Pixels whose channels are all within `tolerance` of the colour.
  int Count(int x0, int y0, int x1, int y1, uint32_t color, int tolerance) const {
    return CountWhere(x0, y0, x1, y1, [&](uint32_t p) {
      for (int k = 0; k < 24; k += 8)
        if (std::abs(static_cast<int>((p >> k) & 0xFF) - static_cast<int>((color >> k) & 0xFF)) > tolerance)
          return false;
      return true;
    });
  }
  // Pixels whose red, green and blue add up to less than `sum`.
  int Darker(int x0, int y0, int x1, int y1, int sum) const {
    return CountWhere(x0, y0, x1, y1, [&](uint32_t p) {
      return static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) < sum;
    });
  }
  // Dark pixels (text).
  int Dark(int x0, int y0, int x1, int y1) const { return Darker(x0, y0, x1, y1, 3 * 110); }
};

inline Picture ReadPng(const fs::path& path) {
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

struct RunResult {
  int exit_code = -1;
  std::string out, err, answers;
};

class ReaderRunTest : public ::testing::Test {
 protected:
  // `prefix` names the suite's folders under the temporary folder.
  explicit ReaderRunTest(std::string prefix) : prefix_(std::move(prefix)) {}

  void SetUp() override {
    root_ = fs::temp_directory_path() / (prefix_ + "_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    install_ = root_ / "install";
    fs::create_directories(install_);
    // The program finds everything beside itself: its own copy of the executable (the automated
    // one in the shipped one's place), of the settings and of the page pictures (a path into the
    // program's folder is stored relative to it, and a link would name a file outside it), links to
    // the rest.
    for (const auto& e : fs::directory_iterator(fs::path(VELM_DIST_DIR))) {
      const std::string name = e.path().filename().string();
      if (name == "TavoReader") continue;
      if (name == "object_config" || name == "pageres")
        fs::copy(e.path(), install_ / name, fs::copy_options::recursive);
      else
        fs::create_symlink(e.path(), install_ / name);
    }
    fs::copy_file(VELM_AUTOMATED_READER, install_ / "TavoReader");
    appdata_ = root_ / "appdata";
    books_ = root_ / "books";
    fs::create_directories(books_);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(root_);
  }

  // Runs the program with the steps and, when `book` is not empty, that book on its command line;
  // in `folder` (the suite's folder when empty).
  RunResult RunProgram(const std::vector<std::string>& steps, const std::string& book, const fs::path& folder = {}) {
    const fs::path script = root_ / "script.txt", answers = root_ / "answers.txt";
    fs::remove(answers);
    std::ofstream s(script);
    s << "result " << answers.string() << "\n";
    for (const std::string& step : steps) s << step << "\n";
    s.close();
    std::string cmd = "cd '" + (folder.empty() ? root_ : folder).string() + "' && env SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0 " +
                      "APPDATA='" + appdata_.string() + "' TAVO_AUTOMATION='" + script.string() + "' timeout 90 '" +
                      (install_ / "TavoReader").string() + "'";
    if (!book.empty()) cmd += " '" + book + "'";
    cmd += " >'" + (out_to_.empty() ? root_ / "out.txt" : out_to_).string() + "' 2>'" +
           (err_to_.empty() ? root_ / "err.txt" : err_to_).string() + "'";
    fs::remove(root_ / "out.txt");
    fs::remove(root_ / "err.txt");
    const int status = std::system(cmd.c_str());
    RunResult r;
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFile(root_ / "out.txt");
    r.err = ReadFile(root_ / "err.txt");
    r.answers = ReadFile(answers);
    return r;
  }

  // A key's line in the copy's module.ini ("KEY=value"), or empty.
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

  fs::path root_, install_, appdata_, books_;
  // Where the program's standard output and error go instead of the run's files (a pipe, a
  // terminal); what went there is then no part of the result.
  fs::path out_to_, err_to_;

 private:
  std::string prefix_;
};

}  // namespace readerrun
