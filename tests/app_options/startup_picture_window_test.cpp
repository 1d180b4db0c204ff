// The first paint of a reader window started with a book, in the real window (the shipped package,
// headless SDL, storeLink): the book's page is painted once, with its page picture, not with the
// page colour and the picture a moment later.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <string>
#include <vector>

#include "gdiplus.h"
#include "gui/reader/zu_novel_widget.h"
#include "gui/reader/zu_page_picture.h"
#include "gui/reader/zu_reader_page.h"
#include "support/reader_window_fixture.h"

using namespace factory_test;

namespace {

// A picture of one colour, written as PNG.
bool WriteOneColourPng(const std::string& path, int w, int h, Gdiplus::Color colour) {
  Gdiplus::Bitmap picture(w, h, Gdiplus::PixelFormat32bppARGB);
  Gdiplus::Graphics g(&picture);
  Gdiplus::SolidBrush brush{colour};
  g.FillRectangle(&brush, Gdiplus::Rect(0, 0, w, h));
  CLSID png{};
  ZuWidget::GetImageEncoderClsid(u"image/png", &png);
  return picture.Save(NarrowToWide(path, 0).c_str(), &png, nullptr) == Gdiplus::Ok;
}

// The presented pixels of a band of a rectangle (client coordinates), row by row.
std::vector<uint32_t> Band(const std::vector<uint32_t>& pixels, int width, int height, const ZuRect& r) {
  std::vector<uint32_t> out;
  for (int y = std::max(0, r.top); y < std::min(height, r.bottom); ++y)
    for (int x = std::max(0, r.left); x < std::min(width, r.right); ++x)
      out.push_back(pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]);
  return out;
}

}  // namespace

// The settings as shipped with the page picture chosen instead of the page colour (COLOR=false,
// IMAGEPATH empty: the default picture res/srcimage.png beside the program), a book named on the
// command line: the window's first paint, made before its loop has run anything else, shows the
// page's top margin in the picture's colour, as the window does once it has settled.
static void ShowBookStartedWithPicture(int picture_w, int picture_h) {
  StartStoreLinkOnce();
  ScopedFramework fw;
  base::TestClock clock;
  char tmpl[] = "/tmp/velm_startup_picture_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  std::filesystem::create_directories(dir + "/object_config");
  std::filesystem::create_directories(dir + "/res");
  {
    // The shipped settings lie beside the shipped module.xml.
    const std::filesystem::path shipped = std::filesystem::path(STORELINK_MODULE_XML).parent_path() / "module.ini";
    std::ifstream in(shipped);
    ASSERT_TRUE(in) << shipped;
    std::ofstream out(dir + "/object_config/module.ini");
    std::string line;
    while (std::getline(in, line)) out << (line.rfind("COLOR=", 0) == 0 ? "COLOR=false" : line) << "\n";
  }
  // The default picture's place, a picture of one colour in it (red, which no page colour is).
  ASSERT_TRUE(WriteOneColourPng(dir + "/res/srcimage.png", picture_w, picture_h, Gdiplus::Color(255, 200, 30, 40)));
  const std::string book = dir + "/书.txt";
  {
    std::ofstream out(book, std::ios::binary);
    for (int i = 1; i <= 3; ++i) out << "第" << i << "章 开始\r\n" << "春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。\r\n";
  }
  ReaderSettings::SetProgramDirForTesting(NarrowToWide(dir + "/", 0));
  ReaderSettings::ResetForTesting();
  ReaderSettings::Instance()->Load();
  ASSERT_FALSE(ReaderSettings::Instance()->page_color_on);
  ASSERT_TRUE(ReaderSettings::Instance()->show_page);
  GetPackageReader()->Reopen((std::string(VELM_DIST_DIR) + "/reader.res").c_str());

  // The picture thread started and the codecs loaded, as a running desktop has them: the picture's
  // own decode is then a matter of a millisecond, well within the start's wait even with every core
  // busy.
  {
    std::promise<void> done;
    ASSERT_TRUE(page_picture::RunOnPictureThread([&] {
      if (SharedPageBitmap* p = page_picture::Decode(NarrowToWide(dir + "/res/srcimage.png", 0))) p->Release();
      done.set_value();
    }));
    done.get_future().wait();
  }
  {
    ReaderWindow reader;
    reader.startup_book = NarrowToWide(book, 0);
    reader.OpenStartupBookAhead();
    // The book is read while the window is built; the start waits for it (its bound lifted).
    reader.Create(nullptr);
    ASSERT_NE(reader.window, nullptr);
    const HWND hwnd = reader.window->GetHWND();
    // The book is shown before the window's first paint (it was read within the start's wait).
    ASSERT_TRUE(reader.book_open);
    NativeWidget* root = RootOf(reader.window);
    ASSERT_NE(root, nullptr);
    auto* view = dynamic_cast<ZuNovelWidget*>(root->FindElement(u"DefaultContet"));
    ASSERT_NE(view, nullptr);
    // The first paint, before the loop has handled anything posted meanwhile.
    UpdateWindow(hwnd);
    int w = 0, h = 0;
    const std::vector<uint32_t> first = velm::testing::ReadPresentedPixels(hwnd, &w, &h);
    ASSERT_GT(w, 0);
    ASSERT_EQ(first.size(), static_cast<size_t>(w) * static_cast<size_t>(h));
    ASSERT_NE(view->PageAt(0), nullptr);
    const ZuRect page = view->PageAt(0)->GetFrameRect();
    ASSERT_GT(page.Width(), 40);
    // A band of the first page below its text (three short chapters), inside its edges: its
    // background only. (The page may run past the window's bottom.)
    const int bottom = std::min(h, page.bottom);
    ASSERT_GT(bottom - page.top, 200);
    const ZuRect margin = ZuRect().SetXYWH(page.left + 8, bottom - 60, page.Width() - 16, 16);
    const std::vector<uint32_t> first_band = Band(first, w, h, margin);
    ASSERT_FALSE(first_band.empty());
    size_t red = 0;
    for (uint32_t p : first_band) red += (p & 0xFFFFFF) == 0xC81E28u;
    EXPECT_GT(red, first_band.size() * 9 / 10) << "the first paint shows the page without its picture";

    // Settled: the same page, painted again or not, is what the first paint showed.
    base::test::RunFor(clock, base::TimeDelta::FromMilliseconds(600));
    velm::testing::PumpUntilIdle();
    InvalidateRect(hwnd, nullptr, TRUE);
    velm::testing::PumpUntilIdle();
    const std::vector<uint32_t> settled = velm::testing::ReadPresentedPixels(hwnd, &w, &h);
    EXPECT_EQ(Band(settled, w, h, margin), first_band);
    DestroyWindow(hwnd);
    velm::testing::PumpUntilIdle();
  }
  ReaderSettings::ResetForTesting();
  std::filesystem::remove_all(dir);
}

//
// A picture smaller than the page is drawn as decoded; a larger one (a photo, or the default picture
// on a smaller screen) is decoded before the pages have their size and then made again at it: that
// copy belongs in the first paint too. The start's own bounds are lifted (a loaded machine may be
// slow to read the book or decode the picture): how soon the first paint comes is the start-up
// benchmark's, what it shows is this test's.
TEST(StartupPictureWindow, TheFirstPaintOfABookStartedWithHasItsPagePicture) {
  SetStartupWaitsForTesting(std::chrono::seconds(60), std::chrono::seconds(60));
  struct Case {
    int w, h;
  };
  for (const Case c : {Case{60, 80}, Case{2400, 3200}}) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    ShowBookStartedWithPicture(c.w, c.h);
  }
  SetStartupWaitsForTesting(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
}
