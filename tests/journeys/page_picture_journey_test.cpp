// A picture of one's own kept as the page background ([PAGE] IMAGEPATH, as 应用 stores it), at the
// next start: the pages show it once it has been decoded, as it is in its file, and the desktop
// ending the session while a large one is still being decoded ends the reader at once, as the
// window manager's close does. Only the screen, the process and its exit are read back.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "journeys/support/desktop.h"
#include "journeys/support/reader_view.h"

namespace journey {
namespace {

// A PNG of w x h written quickly (zlib's fastest level): each pixel colour(x, y) as 0xRRGGBB.
template <typename Colour>
bool WritePng(const fs::path& path, int w, int h, Colour colour) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = info != nullptr;
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  if (ok && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_UP);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint32_t c = colour(x, y);
        row[static_cast<size_t>(x) * 3] = static_cast<uint8_t>(c >> 16);
        row[static_cast<size_t>(x) * 3 + 1] = static_cast<uint8_t>(c >> 8);
        row[static_cast<size_t>(x) * 3 + 2] = static_cast<uint8_t>(c);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  } else {
    ok = false;
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  return (std::fclose(f) == 0) && ok;
}

// The settings a picture of one's own leaves: the picture stretched over each page, no fade.
void KeepPagePicture(Reader& reader, const fs::path& picture) {
  reader.SetIni("PAGE", "IMAGEPATH", picture.string());
  reader.SetIni("PAGE", "COLOR", "false");
  reader.SetIni("PAGE", "SHOWPAGE", "true");
  reader.SetIni("PAGE", "TRANS", "100");
  reader.SetIni("PAGE", "NIPPLE", "");
}

// Lines long enough that the page takes most of the view.
std::string CountingBook(int lines) {
  std::string text;
  for (int i = 1; i <= lines; ++i) {
    text += "第" + std::to_string(i) + "行";
    for (int k = 0; k < 12; ++k) text += "山中的书";
    text += "\n";
  }
  return text;
}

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

}  // namespace
}  // namespace journey
