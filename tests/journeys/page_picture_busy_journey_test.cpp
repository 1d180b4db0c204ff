// The window while pictures are read on a machine whose every core is twice busy (the busy loops the
// cases start): the find box takes keys while a picture at the pixel bound is read for the view, and
// a picture replaced by a copy cut short after the dialog answered is said, the earlier one kept.
// These cases load the machine themselves, so they run alone (beside other cases the load would be
// theirs and the others' together, and not what they measure). Only the screen, the process,
// module.ini and the files are read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "journeys/support/desktop.h"
#include "journeys/support/page_pictures.h"
#include "journeys/support/reader_ui.h"
#include "journeys/support/reader_view.h"
#include "support/busy_loops.h"
#include "support/photo_jpeg.h"

namespace journey {
namespace {

namespace busy {

constexpr uint32_t kRed = 0xC81E1E, kBlue = 0x1E3CC8, kGreen = 0x1EA03C;

// A colour (0xRRGGBB) with noise in the low bits of every channel, so that the picture takes as
// long to read as a photo rather than a flat colour.
uint32_t Grain(uint32_t colour, int x, int y) {
  const uint32_t n = (static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u) >> 28;
  return colour ^ (n | n << 8 | n << 16);
}

bool WriteGrainyPng(const fs::path& path, int w, int h, uint32_t colour) {
  return WritePng(path, w, h, [colour](int x, int y) { return Grain(colour, x, y); });
}

bool WriteGrainyJpeg(const fs::path& path, int w, int h, uint32_t colour) {
  const std::vector<uint8_t> bytes = velm_test::PhotoJpeg(w, h, [colour](int x, int y) { return Grain(colour, x, y); });
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

// Which of the pictures' colours a rectangle of the screen shows on the whole (0 for none).
uint32_t Family(const Rect& r) {
  const Shot shot = Desktop::Get().Capture(r);
  double sum[3] = {0, 0, 0};
  for (uint32_t p : shot.rgb)
    for (int k = 0; k < 3; ++k) sum[k] += (p >> (16 - 8 * k)) & 0xFF;
  const double n = shot.rgb.empty() ? 1 : static_cast<double>(shot.rgb.size());
  const double red = sum[0] / n, green = sum[1] / n, blue = sum[2] / n;
  if (red > green + 60 && red > blue + 60) return kRed;
  if (blue > red + 60 && blue > green + 30) return kBlue;
  if (green > red + 60 && green > blue + 40) return kGreen;
  return 0;
}

// A reader with a book open whose desktop file dialog is a stand-in zenity: it prints the path the
// test names, notes that it ran and, when asked, replaces the file with another right after it has
// answered (nothing but the stand-in on the reader's PATH: other programs by their full names).
class Session : public ReaderWithStandIns {
 public:
  using ReaderWithStandIns::ReaderWithStandIns;
  // The next dialog answers `picture`; with `replacement`, that file then takes the picture's place.
  void Answer(const fs::path& picture, const fs::path& replacement = {}) {
    std::ofstream script(bin_ / "zenity");
    script << "#!/bin/sh\nprintf '%s\\n' '" << picture.string() << "'\n";
    if (!replacement.empty())
      script << "/bin/cp '" << replacement.string() << "' '" << picture.string() << ".part' && /bin/mv '"
             << picture.string() << ".part' '" << picture.string() << "'\n";
    script << "echo ran >> '" << (bin_ / "runs").string() << "'\n";
    script.close();
    fs::permissions(bin_ / "zenity", fs::perms::owner_all);
  }
  int DialogRuns() const {
    std::ifstream in(bin_ / "runs");
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
  // The page's left margin, where only its background shows.
  Rect PageMargin() const {
    const Rect v = view->View();
    return {v.x + 4, v.y + 60, 16, std::max(40, v.h - 120)};
  }
  // Dark text in the find box.
  int FindBoxInk() const {
    const Rect box = view->FindEditBox();
    return Desktop::Get().Capture(box).Darker(box, 300);
  }
  // Letters typed into the find box one at a time, each once the one before shows: the longest
  // any took to show (ms), or -1 when one never did within `limit_ms`.
  double LongestLetter(const std::string& letters, int limit_ms) const {
    double longest = 0;
    int ink = FindBoxInk();
    for (char letter : letters) {
      const auto sent = std::chrono::steady_clock::now();
      Desktop::Get().Type(std::string(1, letter));
      if (!Desktop::WaitFor([&] { return FindBoxInk() > ink + 4; }, limit_ms, 10)) return -1;
      longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count());
      ink = FindBoxInk();
    }
    return longest;
  }
};

}  // namespace busy

// "选择背景图片" with a picture at the codecs' pixel bound (8192 x 8192) while every core is twice
// busy: the find box takes each letter typed after the dialog has answered within seconds, while
// the picture is read (it was read in the click, whole: the window took no key for seconds, and for
// over twenty at a load of 45); the view then shows the picture.
TEST(PagePictureJourney, TheFindBoxTakesKeysWhileALargePictureIsReadForTheView) {
  busy::Session s("picture_view_keys");
  const fs::path picture = s.reader.books() / "绿.png";
  ASSERT_TRUE(busy::WriteGrainyPng(picture, 8192, 8192, busy::kGreen));
  s.Answer(picture);
  ASSERT_TRUE(s.Start()) << s.reader.Output();
  Desktop& d = Desktop::Get();
  const Point find = s.view->FindButton();
  d.Click(find.x, find.y);
  ASSERT_TRUE(Desktop::WaitFor([&] { return s.view->FindBarOpen(); }, 30000)) << "\"查找\" did not open the bar";
  s.reader.WaitStill();
  const Rect v = s.view->View();
  const Rect bar_strip{v.right() + 3, v.y + v.h / 2, 8, v.h / 3};
  ASSERT_NE(busy::Family(bar_strip), busy::kGreen);
  double longest = -1;
  {
    velm_test::BusyLoops loops(2 * velm_test::Cores());
    const Point button = s.view->PictureButton(), edit = s.view->FindEdit();
    d.Click(button.x, button.y);
    ASSERT_TRUE(Desktop::WaitFor([&] { return s.DialogRuns() >= 1; }, 60000)) << "the button ran no dialog";
    // The click that gives the find box the keyboard again, and a letter at a time from then on.
    d.Click(edit.x, edit.y);
    longest = s.LongestLetter("abcdefghij", 60000);
    s.reader.KeepShot("typed");
  }
  std::printf("the longest letter took %.0f ms\n", longest);
  EXPECT_GE(longest, 0) << "a letter never reached the find box\n" << s.reader.Output();
  EXPECT_LT(longest, 3000) << "the window held a key while the picture was read";
  EXPECT_TRUE(Desktop::WaitFor([&] { return busy::Family(bar_strip) == busy::kGreen; }, 120000))
      << "the view never showed the picture\n" << s.reader.Output();
  s.reader.KeepShot("shown");
}

// The chosen picture is replaced by a copy cut short right after the dialog has answered, and
// 应用 comes at once (or once the panel has found it cut), while every core is twice busy: the page
// options say the picture cannot be read, stay open, and the pages keep the picture they had,
// which the settings still name. (The cut copy was taken as a picture, or the earlier picture
// written and applied in its place, with nothing said; an 应用 after the panel had found the cut
// wrote the earlier picture anew and closed.) Once the pop-up is closed the find box takes keys.
TEST(PagePictureJourney, APictureCutShortAfterTheDialogIsSaidAndTheEarlierOneKept) {
  struct Case {
    const char* name;
    bool jpeg;
    bool late;  // 应用 once the panel has said the picture cannot be read
  };
  for (const Case& c : {Case{"photo", true, false}, Case{"png", false, false}, Case{"png_late", false, true}}) {
    SCOPED_TRACE(c.name);
    busy::Session s(std::string("picture_cut_") + c.name);
    const fs::path red = s.reader.books() / "红.png";
    ASSERT_TRUE(busy::WriteGrainyPng(red, 1200, 800, busy::kRed));
    KeepPagePicture(s.reader, red);
    const fs::path blue = s.reader.books() / (c.jpeg ? "蓝.jpg" : "蓝.png");
    const fs::path cut = s.reader.books() / (c.jpeg ? "cut.jpg" : "cut.png");
    ASSERT_TRUE(c.jpeg ? busy::WriteGrainyJpeg(blue, 6000, 4000, busy::kBlue) : busy::WriteGrainyPng(blue, 3000, 2000, busy::kBlue));
    {
      std::ifstream in(blue, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() * 2 / 5);
    }
    s.Answer(blue, cut);
    ASSERT_TRUE(s.Start()) << s.reader.Output();
    ASSERT_TRUE(Desktop::WaitFor([&] { return busy::Family(s.PageMargin()) == busy::kRed; }, 30000))
        << "the stored picture never showed";
    const std::string stored = s.reader.IniValue("PAGE", "IMAGEPATH");
    const Rect w = s.reader.Window();
    const Rect pop = ui::Popup(w, 560, 525);
    Desktop& d = Desktop::Get();
    d.Click(w.right() - 180 + 80, w.y + 544);  // "页面背景…"
    ASSERT_TRUE(ui::WaitPopup(pop, true, 30000)) << "no page options";
    s.reader.WaitStill();
    ui::Click(ui::At(pop, 63, 57));   // "背景图片"
    ui::Click(ui::At(pop, 151, 100));  // "我的图片"
    s.reader.WaitStill();
    const Rect tip = ui::At(pop, 230, 168, 300, 34);
    {
      velm_test::BusyLoops loops(2 * velm_test::Cores());
      ui::Click(ui::At(pop, 290, 143));  // "选择图片…"
      ASSERT_TRUE(Desktop::WaitFor([&] { return s.DialogRuns() >= 1; }, 60000)) << "the button ran no dialog";
      if (c.late) {
        ASSERT_TRUE(Desktop::WaitFor([&] { return ui::Pixels(tip, ui::kTipRed) >= 40; }, 120000, 100))
            << "the panel never said the picture cannot be read\n" << s.reader.Output();
      }
      ui::Click(ui::At(pop, 500, 498));  // "应用"
      // Said in the open pop-up (a pop-up fading away would show the red pages through it).
      EXPECT_TRUE(Desktop::WaitFor([&] { return ui::PopupOpen(pop) && ui::Pixels(tip, ui::kTipRed) >= 40; }, 120000, 100))
          << "nothing was said\n" << s.reader.Output();
    }
    s.reader.KeepShot(std::string("said_") + c.name);
    Desktop::Sleep(1000);
    EXPECT_TRUE(ui::PopupOpen(pop)) << "the page options closed as if the picture had been applied";
    EXPECT_EQ(s.reader.IniValue("PAGE", "IMAGEPATH"), stored);
    EXPECT_EQ(busy::Family(s.PageMargin()), busy::kRed) << "the pages lost the picture they had";
    // Closed by "取消", the window takes keys in the find box.
    ui::Click(ui::At(pop, 400, 498));
    ASSERT_TRUE(ui::WaitPopup(pop, false, 30000));
    const Point find = s.view->FindButton();
    d.Click(find.x, find.y);
    ASSERT_TRUE(Desktop::WaitFor([&] { return s.view->FindBarOpen(); }, 30000));
    const Point edit = s.view->FindEdit();
    d.Click(edit.x, edit.y);
    EXPECT_GE(s.LongestLetter("abc", 20000), 0) << "the window takes no keys";
    EXPECT_EQ(busy::Family(s.PageMargin()), busy::kRed);
    s.reader.Kill();
  }
}

}  // namespace
}  // namespace journey
