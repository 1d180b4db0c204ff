// What the journeys of the page's picture share: pictures written for them, the settings a picture of
// one's own leaves, a book that fills the view, and a reader whose desktop programs are stand-ins.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "journeys/support/desktop.h"
#include "journeys/support/reader_view.h"

namespace journey {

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
inline void KeepPagePicture(Reader& reader, const fs::path& picture) {
  reader.SetIni("PAGE", "IMAGEPATH", picture.string());
  reader.SetIni("PAGE", "COLOR", "false");
  reader.SetIni("PAGE", "SHOWPAGE", "true");
  reader.SetIni("PAGE", "TRANS", "100");
  reader.SetIni("PAGE", "NIPPLE", "");
}

// Lines long enough that the page takes most of the view.
inline std::string CountingBook(int lines) {
  std::string text;
  for (int i = 1; i <= lines; ++i) {
    text += "第" + std::to_string(i) + "行";
    for (int k = 0; k < 12; ++k) text += "山中的书";
    text += "\n";
  }
  return text;
}

// A reader with a book open, nothing but the stand-ins in bin_ on its PATH (other programs by their
// full names).
class ReaderWithStandIns {
 public:
  explicit ReaderWithStandIns(const std::string& name) : reader(name) {
    bin_ = reader.books().parent_path() / "bin";
    fs::create_directories(bin_);
    reader.SetEnv("PATH", bin_.string());
    book_ = reader.WriteBook("山中.txt", CountingBook(400));
  }
  bool Start() {
    if (!reader.Start(book_.string(), 60000)) return false;
    view = std::make_unique<ReaderView>(reader);
    if (!view->WaitForText()) return false;
    reader.WaitStill();
    return true;
  }

  Reader reader;
  std::unique_ptr<ReaderView> view;

 protected:
  fs::path bin_, book_;
};

}  // namespace journey
