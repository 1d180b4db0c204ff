// A picture of one's own kept as the page background ([PAGE] IMAGEPATH, as 应用 stores it), at the
// next start: the pages show it once it has been decoded, as it is in its file, and the desktop
// ending the session while a large one is still being decoded ends the reader at once, as the
// window manager's close does (the window while pictures are read on a busy machine has journeys of
// its own: page_picture_busy_journey_test.cpp). And 应用 of a photo of one's own in the page options (the desktop's file dialog a stand-in that answers the photo's
// path): the last click always lands, written whole, also when the session ends right after it or
// during the write; the picture it replaces goes from the data folder; the pages go from the preview
// straight to the applied photo. Only the screen, the process, its exit, module.ini and the files
// are read back.
#include <gtest/gtest.h>
#include <png.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "journeys/support/desktop.h"
#include "journeys/support/page_pictures.h"
#include "journeys/support/reader_ui.h"
#include "journeys/support/reader_view.h"

namespace journey {
namespace {

// The processor time (ticks) of the process's thread of that name, -1 while it has none.
long ThreadTicks(pid_t pid, const std::string& name) {
  const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (fs::directory_iterator it(tasks, ec), end; !ec && it != end; it.increment(ec)) {
    std::ifstream comm(it->path() / "comm");
    std::string line;
    if (!std::getline(comm, line) || line != name) continue;
    std::ifstream stat(it->path() / "stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = all.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(all.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::atol(field.c_str());
      if (i == 15) stime = std::atol(field.c_str());
    }
    return utime + stime;
  }
  return -1;
}

// The stored picture (red on the left half, blue on the right) shows on the page once decoded, the
// whole of it stretched over the page: red at the page's left, blue at its right.
TEST(PagePictureJourney, AStoredPictureShowsOnThePageAsInItsFile) {
  Reader reader("page_picture_shown");
  const fs::path picture = reader.books() / "两色.png";
  ASSERT_TRUE(WritePng(picture, 3000, 2000, [](int x, int) { return x < 1500 ? 0xC81E1Eu : 0x1E3CC8u; }));
  KeepPagePicture(reader, picture);
  const fs::path book = reader.WriteBook("山中.txt", CountingBook(400));
  ASSERT_TRUE(reader.Start(book.string())) << reader.Output();
  ReaderView view(reader);
  ASSERT_TRUE(view.WaitForText());
  const Rect v = view.View();
  // Along a row of the page between two lines of text (the row below the view's middle that holds
  // the most picture): where the red and the blue lie.
  int red = 0, blue = 0, red_end = -1, blue_begin = -1;
  const bool shown = Desktop::WaitFor(
      [&] {
        const Shot shot = reader.Capture();
        int best = -1;
        for (int y = v.y + v.h / 2; y < v.y + v.h / 2 + 40; ++y) {
          int r = 0, b = 0, re = -1, bb = -1;
          for (int x = v.x; x < v.right(); ++x) {
            const uint32_t c = shot.At(x, y);
            auto near = [c](uint32_t want) {
              for (int s = 0; s < 24; s += 8)
                if (std::abs(static_cast<int>((c >> s) & 0xFF) - static_cast<int>((want >> s) & 0xFF)) > 40) return false;
              return true;
            };
            if (near(0xC81E1E)) ++r, re = x;
            if (near(0x1E3CC8)) {
              ++b;
              if (bb < 0) bb = x;
            }
          }
          if (r + b > best) best = r + b, red = r, blue = b, red_end = re, blue_begin = bb;
        }
        return red > 100 && blue > 100;
      },
      20000);
  EXPECT_TRUE(shown) << "red " << red << ", blue " << blue << "\n" << reader.Output();
  // The picture's halves each take half the page, red first.
  EXPECT_LT(red_end, blue_begin);
  EXPECT_NEAR(red, blue, 4);
  reader.KeepShot("shown");
  reader.Kill();
}

// The desktop ends the session (SIGTERM) while the stored picture, at the largest size the codecs
// take, is still being decoded: the reader ends with code 0 within the session's grace of 5 s, as
// the window manager's close ends it.
TEST(PagePictureJourney, TheSessionEndingWhileThePictureIsDecodedEndsTheReader) {
  Reader reader("page_picture_sigterm");
  const fs::path picture = reader.books() / "large.png";
  ASSERT_TRUE(WritePng(picture, 8192, 8192, [](int x, int y) {
    const uint32_t n = static_cast<uint32_t>(x * 2654435761u ^ y * 40503u) >> 27;
    return static_cast<uint32_t>((x / 40 + n) & 0xFF) << 16 | static_cast<uint32_t>((y / 40) & 0xFF) << 8 | ((x + y) / 80 & 0xFF);
  }));
  KeepPagePicture(reader, picture);
  const fs::path book = reader.WriteBook("山中.txt", CountingBook(400));
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(reader.StartShown(book.string())) << reader.Output();
    // The picture thread at work: the decode has begun (it takes the better part of a second at
    // least), and the signal comes as soon as that is seen.
    const pid_t pid = reader.Pid();
    ASSERT_TRUE(Desktop::WaitFor([&] { return ThreadTicks(pid, "PagePicture") > 0; }, 20000))
        << "the picture was not being decoded\n" << reader.Output();
    reader.Signal(SIGTERM);
    const auto t0 = std::chrono::steady_clock::now();
    const int code = reader.WaitExit(10000);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(code, 0) << reader.Output();
    EXPECT_LT(ms, 5000) << "past the session's grace";
  }
}

// ---- 应用 of a photo of one's own ----------------------------------------------------------------

// A photo of w x h in one colour (0xRRGGBB) with noise in the low bits of every channel, so that it
// takes as long to write as a photo rather than a flat colour.
bool WritePhoto(const fs::path& path, int w, int h, uint32_t colour) {
  return WritePng(path, w, h, [colour](int x, int y) {
    const uint32_t n = (static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u) >> 28;
    return colour ^ (n | n << 8 | n << 16);
  });
}

constexpr uint32_t kRed = 0xC81E1E, kBlue = 0x1E3CC8, kGreen = 0x1EA03C;

// Which of the photos' colours a mean colour is (0 for none of them).
uint32_t Family(double r, double g, double b) {
  if (r > g + 60 && r > b + 60) return kRed;
  if (b > r + 60 && b > g + 30) return kBlue;
  if (g > r + 60 && g > b + 40) return kGreen;
  return 0;
}

// A whole PNG file (every row read and the IEND chunk at its end): its colour family, 0 otherwise.
uint32_t WholePngFamily(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  static const char kEnd[] = "IEND\xAE\x42\x60\x82";
  if (bytes.size() < 20 || bytes.compare(bytes.size() - 8, 8, std::string(kEnd, 8)) != 0) return 0;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return 0;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> px(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr) || px.size() < 3) return 0;
  double sum[3] = {0, 0, 0}, n = 0;
  for (size_t i = 0; i + 2 < px.size(); i += 3 * 97, ++n)
    for (int k = 0; k < 3; ++k) sum[k] += px[i + k];
  return n > 0 ? Family(sum[0] / n, sum[1] / n, sum[2] / n) : 0;
}

// Every entry of a folder (hidden ones too), by name.
std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out.empty() ? "(none)" : out;
}

// A reader with a book open whose "选择图片…" is answered by the desktop's file dialog with the path
// the test names (a stand-in zenity that prints it), and the page options' places on the screen.
class OwnPicture : public ReaderWithStandIns {
 public:
  using ReaderWithStandIns::ReaderWithStandIns;
  // Started over a picture kept elsewhere (red): true once the pages show it.
  bool StartOver(const fs::path& earlier) {
    KeepPagePicture(reader, earlier);
    return Start() && Desktop::WaitFor([&] { return PageFamily() == kRed; }, 30000);
  }
  fs::path res() const { return reader.data_dir() / "res"; }
  // The mean colour's family of the page's left margin (only the background shows there).
  uint32_t PageFamily() const {
    const Rect v = view->View();
    const Rect strip{v.x + 4, v.y + 60, 16, std::max(40, v.h - 120)};
    const Shot shot = Desktop::Get().Capture(strip);
    double sum[3] = {0, 0, 0};
    for (uint32_t p : shot.rgb) {
      sum[0] += (p >> 16) & 0xFF;
      sum[1] += (p >> 8) & 0xFF;
      sum[2] += p & 0xFF;
    }
    const double n = shot.rgb.empty() ? 1 : static_cast<double>(shot.rgb.size());
    return Family(sum[0] / n, sum[1] / n, sum[2] / n);
  }
  // The page options' pop-up (560 x 525, centred on the window): a point of it on the screen.
  int PopX(int dx) const { const Rect w = reader.Window(); return w.x + w.w / 2 - 280 + dx; }
  int PopY(int dy) const { const Rect w = reader.Window(); return w.y + w.h / 2 - 262 + dy; }
  // Up while its blue "应用" shows beside the white "取消".
  bool PopupUp() const {
    const Shot apply = Desktop::Get().Capture({PopX(480), PopY(492), 40, 12});
    const Shot cancel = Desktop::Get().Capture({PopX(385), PopY(492), 30, 12});
    auto mean = [](const Shot& s, int shift) {
      double sum = 0;
      for (uint32_t p : s.rgb) sum += (p >> shift) & 0xFF;
      return s.rgb.empty() ? 0 : sum / static_cast<double>(s.rgb.size());
    };
    return mean(apply, 0) > mean(apply, 16) + 60 && mean(cancel, 16) > 170 && mean(cancel, 8) > 170 && mean(cancel, 0) > 170;
  }
  // The page options from the option bar's button, on their own picture's tab.
  bool OpenOwnPictures() {
    const Rect w = reader.Window();
    Desktop::Get().Click(w.right() - 180 + 80, w.y + 544);
    if (!Desktop::WaitFor([&] { return PopupUp(); }, 20000)) return false;
    reader.WaitStill();
    Desktop::Get().Click(PopX(63), PopY(57));   // "背景图片"
    Desktop::Get().Click(PopX(151), PopY(100)); // "我的图片"
    reader.WaitStill();
    return true;
  }
  // "选择图片…" with the dialog answering `photo`: true once the pages preview it (its colour).
  // The desktop's file dialog answers `photo` from now on, as it prints it (nothing but the shell on
  // PATH).
  // Every run of the desktop's dialog program (the file dialog, a box said to the person) is noted
  // with its words in a file the test reads (`Told`).
  void AnswerDialog(const fs::path& photo) {
    std::ofstream(bin_ / "zenity") << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << (bin_ / "told.txt").string()
                                   << "'\nprintf '%s\\n' '" << photo.string() << "'\n";
    fs::permissions(bin_ / "zenity", fs::perms::owner_all);
  }
  // What the desktop's dialog program was asked to show so far.
  std::string Told() const {
    std::ifstream in(bin_ / "told.txt", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool Choose(const fs::path& photo, uint32_t family) {
    AnswerDialog(photo);
    Desktop::Get().Click(PopX(290), PopY(143));
    return Desktop::WaitFor([&] { return PageFamily() == family; }, 60000);
  }
  // "应用" `clicks` times, `gap_ms` apart, as a script would send them (no wait in between).
  void Apply(int clicks = 1, int gap_ms = 0) {
    std::vector<Desktop::Step> steps;
    for (int i = 0; i < clicks; ++i) {
      if (i > 0) steps.push_back(Desktop::PauseStep(gap_ms));
      steps.push_back(Desktop::ClickStep(PopX(500), PopY(498)));
    }
    Desktop::Get().SendAtOnce(steps);
  }
  // The file [PAGE] IMAGEPATH names.
  fs::path Named() const { return fs::path(reader.IniValue("PAGE", "IMAGEPATH")); }
  // Waits until the settings name a whole photo of that colour in the data folder.
  bool WaitNamed(uint32_t family, int timeout_ms) const {
    return Desktop::WaitFor([&] { return Named().parent_path() == res() && WholePngFamily(Named()) == family; },
                            timeout_ms, 200);
  }
};

// How the person ends an apply: clicks on "应用" and when the session ends after the last one.
struct ApplyCase {
  const char* name;
  int clicks, gap_ms;
  int end_after_ms;  // -1: once the apply has landed; -2: as soon as its file is being written
  bool window_manager = false;  // ended by the window manager's close rather than the session's end
};

const ApplyCase kApplyCases[] = {
    {"DoubleClick", 2, 150, 300},          {"SecondClickLater", 2, 1500, 300},
    {"TwentyClicksInASecond", 20, 50, 300}, {"TwentyClicksThenWait", 20, 50, -1},
    {"EndedAfter100ms", 1, 0, 100},        {"EndedAfter300ms", 1, 0, 300},
    {"EndedDuringTheWrite", 1, 0, -2},     {"ClosedByTheWindowManagerAfter300ms", 1, 0, 300, true},
};

// gtest prints a case by its name.
void PrintTo(const ApplyCase& c, std::ostream* os) { *os << c.name; }

class PagePictureApplyJourney : public ::testing::TestWithParam<ApplyCase> {};

// A 6000 x 4000 photo (blue) applied over one stored from elsewhere (red): whatever the clicks and
// however soon the session ends (SIGTERM) or the window manager closes the window, the reader ends
// with code 0 within the grace, and either the settings name the photo's file in the data folder,
// whole, the only file there (no half-written or temporary one, no earlier apply's), or, where the
// photo could not be written within the grace (a machine too busy to write it in time), they still
// name the red picture, whole, nothing of the photo is left in the data folder, and the person is
// told in a box that the apply did not land. An apply that had landed before the end is never
// undone. The red picture's own file stays where the person keeps it.
TEST_P(PagePictureApplyJourney, TheLastClickLandsWholeOrThePersonIsTold) {
  const ApplyCase& c = GetParam();
  OwnPicture s(std::string("apply_") + c.name);
  const fs::path red = s.reader.books() / "红.png", blue = s.reader.books() / "蓝.png";
  ASSERT_TRUE(WritePhoto(red, 1200, 800, kRed));
  ASSERT_TRUE(WritePhoto(blue, 6000, 4000, kBlue));
  ASSERT_TRUE(s.StartOver(red)) << "the stored picture never showed\n" << s.reader.Output();
  ASSERT_TRUE(s.OpenOwnPictures()) << "no page options";
  ASSERT_TRUE(s.Choose(blue, kBlue)) << "the chosen photo was never previewed\n" << s.reader.Output();
  s.reader.KeepShot("preview");

  s.Apply(c.clicks, c.gap_ms);
  bool landed_before_the_end = false;
  if (c.end_after_ms == -1) {
    landed_before_the_end = s.WaitNamed(kBlue, 30000);
    EXPECT_TRUE(landed_before_the_end) << "IMAGEPATH=" << s.Named() << "; in the data folder: " << Joined(Entries(s.res()));
  } else if (c.end_after_ms == -2) {
    // The write has begun once a file shows in the data folder (its temporary name, or its own).
    ASSERT_TRUE(Desktop::WaitFor([&] { return !Entries(s.res()).empty(); }, 30000, 2)) << "nothing was written";
  } else {
    Desktop::Sleep(c.end_after_ms);
  }
  if (c.window_manager) {
    Desktop::Get().CloseWindow(s.reader.WindowId());
  } else {
    s.reader.Signal(SIGTERM);
  }
  const auto t0 = std::chrono::steady_clock::now();
  const int code = s.reader.WaitExit(10000);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(code, 0) << s.reader.Output();
  EXPECT_LT(ms, 5000) << "past the grace";

  const fs::path named = s.Named();
  const std::string not_landed = "页面图片未能在阅读器关闭前保存完";
  if (named.parent_path() == s.res() || landed_before_the_end) {
    std::printf("[ outcome ] %s: the photo landed (%.0f ms to the end)\n", c.name, ms);
    EXPECT_EQ(named.parent_path(), s.res()) << "the photo was not applied: IMAGEPATH=" << named << "\n" << s.reader.Output();
    EXPECT_EQ(WholePngFamily(named), kBlue) << named << " is not the photo, whole";
    EXPECT_EQ(Entries(s.res()), std::vector<std::string>{named.filename().string()})
        << "in the data folder: " << Joined(Entries(s.res()));
    EXPECT_EQ(s.Told().find(not_landed), std::string::npos) << "told of an apply that landed: " << s.Told();
  } else {
    std::printf("[ outcome ] %s: not written within the grace, the person told (%.0f ms to the end)\n", c.name, ms);
    EXPECT_EQ(named, red) << "the apply was lost and the earlier picture no longer named";
    EXPECT_EQ(WholePngFamily(red), kRed) << "the earlier picture is not whole";
    EXPECT_TRUE(Entries(s.res()).empty()) << "left in the data folder: " << Joined(Entries(s.res()));
    EXPECT_TRUE(Desktop::WaitFor([&] { return s.Told().find(not_landed) != std::string::npos; }, 5000))
        << "the apply was lost without a word; the dialog program was asked: " << s.Told() << "\n" << s.reader.Output();
  }
  EXPECT_TRUE(fs::exists(red)) << "the person's own file of the earlier picture was removed";
}

INSTANTIATE_TEST_SUITE_P(Ends, PagePictureApplyJourney, ::testing::ValuesIn(kApplyCases),
                         [](const ::testing::TestParamInfo<ApplyCase>& info) { return std::string(info.param.name); });

// Each apply's file replaces the one before in the data folder: after a second photo only its file
// is there, and after a built-in picture none; the built-in pictures and the photos where the
// person keeps them stay.
TEST(PagePictureJourney, AnApplyRemovesThePictureItReplaced) {
  OwnPicture s("apply_replaces");
  const fs::path blue = s.reader.books() / "蓝.png", green = s.reader.books() / "绿.png";
  ASSERT_TRUE(WritePhoto(blue, 3000, 2000, kBlue));
  ASSERT_TRUE(WritePhoto(green, 3000, 2000, kGreen));
  ASSERT_TRUE(s.Start()) << s.reader.Output();
  ASSERT_TRUE(s.OpenOwnPictures());
  ASSERT_TRUE(s.Choose(blue, kBlue)) << s.reader.Output();
  s.Apply();
  ASSERT_TRUE(s.WaitNamed(kBlue, 30000)) << "IMAGEPATH=" << s.Named();
  const fs::path first = s.Named();
  ASSERT_TRUE(Desktop::WaitFor([&] { return !s.PopupUp(); }, 10000));
  s.reader.WaitStill();

  ASSERT_TRUE(s.OpenOwnPictures());
  ASSERT_TRUE(s.Choose(green, kGreen)) << s.reader.Output();
  s.Apply();
  ASSERT_TRUE(s.WaitNamed(kGreen, 30000)) << "IMAGEPATH=" << s.Named();
  const fs::path second = s.Named();
  EXPECT_NE(first, second);
  EXPECT_TRUE(Desktop::WaitFor([&] { return Entries(s.res()) == std::vector<std::string>{second.filename().string()}; }, 10000))
      << "in the data folder: " << Joined(Entries(s.res()));
  ASSERT_TRUE(Desktop::WaitFor([&] { return !s.PopupUp(); }, 10000));
  s.reader.WaitStill();

  // A built-in picture: the photo's file goes too, nothing of the program's own.
  ASSERT_TRUE(s.OpenOwnPictures());
  Desktop::Get().Click(s.PopX(61), s.PopY(100));   // "内置图片"
  Desktop::Get().Click(s.PopX(52 + 72 * 2), s.PopY(173));  // the third
  s.reader.WaitStill();
  Desktop::Get().Click(s.PopX(500), s.PopY(498));  // "应用"
  ASSERT_TRUE(Desktop::WaitFor([&] { return s.reader.IniValue("PAGE", "IMAGEPATH") == "pageres/page/3.png"; }, 10000))
      << "IMAGEPATH=" << s.Named();
  EXPECT_TRUE(Desktop::WaitFor([&] { return Entries(s.res()).empty(); }, 10000))
      << "in the data folder: " << Joined(Entries(s.res()));
  EXPECT_TRUE(fs::exists(s.reader.install() / "pageres" / "page" / "3.png"));
  EXPECT_TRUE(fs::exists(blue));
  EXPECT_TRUE(fs::exists(green));
  s.reader.Signal(SIGTERM);
  EXPECT_EQ(s.reader.WaitExit(10000), 0) << s.reader.Output();
}

// 应用 of a photo over a picture stored before: from the click on, the pages show the preview or
// the applied photo, never the picture they had before, while the photo is made at the pages' size.
TEST(PagePictureJourney, ThePagesGoFromThePreviewStraightToTheAppliedPhoto) {
  OwnPicture s("apply_no_flash");
  const fs::path red = s.reader.books() / "红.png", blue = s.reader.books() / "蓝.png";
  ASSERT_TRUE(WritePhoto(red, 1200, 800, kRed));
  ASSERT_TRUE(WritePhoto(blue, 6000, 4000, kBlue));
  ASSERT_TRUE(s.StartOver(red)) << "the stored picture never showed\n" << s.reader.Output();
  ASSERT_TRUE(s.OpenOwnPictures());
  ASSERT_TRUE(s.Choose(blue, kBlue)) << s.reader.Output();
  s.Apply();
  // Read as fast as the screen gives it until the pop-up has gone and the pages have stayed blue a
  // while: not once the red of before.
  int reads = 0, red_reads = 0, blue_since = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    const uint32_t f = s.PageFamily();
    ++reads;
    if (f == kRed && ++red_reads == 1) s.reader.KeepShot("red_after_apply");
    blue_since = f == kBlue ? blue_since + 1 : 0;
    if (blue_since > 100 && !s.PopupUp() && s.Named().parent_path() == s.res()) break;
  }
  EXPECT_EQ(red_reads, 0) << "the earlier picture showed in " << red_reads << " of " << reads << " reads after 应用";
  EXPECT_TRUE(s.WaitNamed(kBlue, 30000));
  s.reader.Signal(SIGTERM);
  EXPECT_EQ(s.reader.WaitExit(10000), 0) << s.reader.Output();
}

// 应用 clicked while the photo just chosen is still being read, and the pop-up closed at once
// (取消): the apply is the person's all the same and lands once the photo is read and written; it
// was lost with the pop-up.
TEST(PagePictureJourney, AnApplyClickedWhileThePhotoIsReadLandsAfterThePopupCloses) {
  OwnPicture s("apply_while_read");
  const fs::path red = s.reader.books() / "红.png", blue = s.reader.books() / "蓝.png";
  ASSERT_TRUE(WritePhoto(red, 1200, 800, kRed));
  // Large enough that reading it takes a while after the choice, in either build.
  ASSERT_TRUE(WritePhoto(blue, 8000, 6000, kBlue));
  ASSERT_TRUE(s.StartOver(red)) << "the stored picture never showed\n" << s.reader.Output();
  ASSERT_TRUE(s.OpenOwnPictures());
  // The photo chosen; 应用 and 取消 as soon as the picture thread has begun reading it.
  const pid_t pid = s.reader.Pid();
  const long before = ThreadTicks(pid, "PagePicture");
  s.AnswerDialog(blue);
  Desktop::Get().Click(s.PopX(290), s.PopY(143));
  ASSERT_TRUE(Desktop::WaitFor([&] { return ThreadTicks(pid, "PagePicture") > before + 1; }, 30000, 2))
      << "the photo was never read\n" << s.reader.Output();
  Desktop::Get().SendAtOnce({Desktop::ClickStep(s.PopX(500), s.PopY(498)), Desktop::PauseStep(50),
                             Desktop::ClickStep(s.PopX(400), s.PopY(498))});
  EXPECT_TRUE(s.WaitNamed(kBlue, 60000)) << "the apply was lost: IMAGEPATH=" << s.Named()
                                         << "; in the data folder: " << Joined(Entries(s.res())) << "\n"
                                         << s.reader.Output();
  EXPECT_TRUE(Desktop::WaitFor([&] { return s.PageFamily() == kBlue; }, 30000)) << "the pages never showed the photo";
  s.reader.Signal(SIGTERM);
  EXPECT_EQ(s.reader.WaitExit(10000), 0) << s.reader.Output();
  EXPECT_EQ(Entries(s.res()), std::vector<std::string>{s.Named().filename().string()});
}

// The reader killed (SIGKILL) while it writes an applied photo leaves the write's temporary file in
// the data folder; the next start removes it (once it is older than a writer could still be
// writing it), and nothing else there.
TEST(PagePictureJourney, TheNextStartRemovesWhatAKilledWriteLeft) {
  OwnPicture s("apply_killed");
  const fs::path blue = s.reader.books() / "蓝.png";
  ASSERT_TRUE(WritePhoto(blue, 6000, 4000, kBlue));
  ASSERT_TRUE(s.Start()) << s.reader.Output();
  ASSERT_TRUE(s.OpenOwnPictures());
  ASSERT_TRUE(s.Choose(blue, kBlue)) << s.reader.Output();
  auto hidden = [&] {
    std::vector<std::string> out;
    for (const std::string& n : Entries(s.res()))
      if (!n.empty() && n[0] == '.') out.push_back(n);
    return out;
  };
  s.Apply();
  ASSERT_TRUE(Desktop::WaitFor([&] { return !hidden().empty(); }, 30000, 1)) << "the write never began";
  s.reader.Signal(SIGKILL);
  s.reader.WaitExit(10000);
  const std::vector<std::string> left = hidden();
  ASSERT_FALSE(left.empty()) << "the write ended before the kill: in the data folder " << Joined(Entries(s.res()));
  // A person's own file in the folder, and a picture named as applies name theirs: both stay.
  std::ofstream(s.res() / "mine.txt") << "the person's";
  ASSERT_TRUE(WritePhoto(s.res() / "20261217120000srcimage.png", 40, 30, kRed));
  for (const std::string& name : Entries(s.res())) {
    const timespec hour_ago[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (s.res() / name).c_str(), hour_ago, AT_SYMLINK_NOFOLLOW), 0) << name;
  }
  ASSERT_TRUE(s.Start()) << s.reader.Output();
  EXPECT_TRUE(Desktop::WaitFor([&] { return hidden().empty(); }, 20000)) << "left: " << Joined(hidden());
  EXPECT_EQ(Entries(s.res()), (std::vector<std::string>{"20261217120000srcimage.png", "mine.txt"}));
  s.reader.Signal(SIGTERM);
  EXPECT_EQ(s.reader.WaitExit(10000), 0) << s.reader.Output();
}

}  // namespace
}  // namespace journey
