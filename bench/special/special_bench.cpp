// Two figures of the special widgets, each the median of several runs, in milliseconds:
// - a palette drag step in the saturation bar: the field refilled (72,000 conversions) and the
//   palette painted into a 400 x 300 memory DC (target: under 3 ms);
// - the avatar picker's "Set" of a 4000 x 3000 JPEG plus "SaveToFile" of the eight files (target:
//   under 500 ms).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/timing.h"
#include "common/zu_gui_args.h"
#include "gdiplus.h"
#include "gui/core/zu_widget.h"
#include "gui/special/zu_avatar.h"
#include "gui/special/zu_color_palette.h"

namespace {

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

bool WriteBigJpeg(const std::string& path) {
  Gdiplus::Bitmap bitmap(4000, 3000, Gdiplus::PixelFormat32bppARGB);
  Gdiplus::BitmapData data{};
  Gdiplus::Rect all(0, 0, 4000, 3000);
  if (bitmap.LockBits(&all, Gdiplus::ImageLockModeWrite, Gdiplus::PixelFormat32bppARGB, &data) != Gdiplus::Ok) return false;
  for (int y = 0; y < 3000; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride);
    for (int x = 0; x < 4000; ++x)
      row[x] = 0xFF000000u | static_cast<uint32_t>((x / 16) & 0xFF) << 16 | static_cast<uint32_t>((y / 12) & 0xFF) << 8 |
               static_cast<uint32_t>((x + y) & 0xFF);
  }
  bitmap.UnlockBits(&data);
  CLSID clsid{};
  if (ZuWidget::GetImageEncoderClsid(u"image/jpeg", &clsid) < 0) return false;
  return bitmap.Save(Wide(path).c_str(), &clsid, nullptr) == Gdiplus::Ok;
}

}  // namespace

int main() {
  // Palette drag step.
  ZuColorPalette palette(nullptr);
  palette.SetAttribute("palletheight", "250");
  palette.SetAttribute("barheight", "40");
  palette.SetPos(ZuRect(0, 0, 400, 300));
  ZuMemoryDC mem;
  mem.Create(nullptr, 400, 300);
  const double drag = TimeMs(
      [&] {
        palette.FillField(true);
        palette.PaintPalette(mem.GetDC());
      },
      200);
  std::printf("palette drag step (field refill + repaint): %.3f ms (target < 3 ms)\n", drag);

  // Avatar picker: a 4000 x 3000 JPEG loaded and saved in four sizes.
  char tmpl[] = "/tmp/special_bench_XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir) return 1;
  const std::string jpeg = std::string(dir) + "/big.jpg";
  if (!WriteBigJpeg(jpeg)) {
    std::printf("could not write the test JPEG\n");
    return 1;
  }
  std::vector<double> set_ms, save_ms, total_ms;
  for (int run = 0; run < 5; ++run) {
    Zuavatar picker(nullptr, ZuRect(0, 0, 300, 300), false);
    picker.SetPos(ZuRect(0, 0, 300, 300));
    const auto a = std::chrono::steady_clock::now();
    ZuGuiArgs set;
    set.SetChildWString("Value", Wide(jpeg));
    picker.ExecCommand(u"Set", &set);
    const auto b = std::chrono::steady_clock::now();
    ZuGuiArgs save;
    save.SetChildWString("Value", Wide(std::string(dir) + "/avatar"));
    picker.ExecCommand(u"SaveToFile", &save);
    const auto c = std::chrono::steady_clock::now();
    set_ms.push_back(std::chrono::duration<double, std::milli>(b - a).count());
    save_ms.push_back(std::chrono::duration<double, std::milli>(c - b).count());
    total_ms.push_back(std::chrono::duration<double, std::milli>(c - a).count());
  }
  std::printf("avatar Set of a 4000x3000 JPEG + SaveToFile: %.1f ms (runs %.1f-%.1f; Set %.1f, SaveToFile %.1f; "
              "target < 500 ms)\n",
              Median(total_ms), *std::min_element(total_ms.begin(), total_ms.end()),
              *std::max_element(total_ms.begin(), total_ms.end()), Median(set_ms), Median(save_ms));
  for (const char* n : {"", "60", "30", "20"})
    for (const char* ext : {".jpg", ".png"}) std::remove((std::string(dir) + "/avatar" + n + ext).c_str());
  std::remove(jpeg.c_str());
  rmdir(dir);
  return 0;
}
