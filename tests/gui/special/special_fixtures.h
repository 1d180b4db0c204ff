// Shared pieces of the special-widget tests: pictures written with the platform's encoders, a
// resource package opened from a few entries, and colour-word conversions.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gdiplus.h"
#include "gui/core/zu_widget.h"
#include "gui/draw/skin_image.h"
#include "gui/draw/zip_fixture.h"
#include "gui/draw/zu_gui_services.h"
#include "gui/public/zu_gui_init.h"

namespace special_test {

// A w x h picture whose pixel (x, y) is argb(x, y) (0xAARRGGBB), saved with the encoder of `mime`.
inline bool WriteImage(const std::string& path, int w, int h, const std::function<uint32_t(int, int)>& argb,
                       const char16_t* mime = u"image/png") {
  Gdiplus::Bitmap bitmap(w, h, Gdiplus::PixelFormat32bppARGB);
  if (bitmap.GetLastStatus() != Gdiplus::Ok) return false;
  Gdiplus::BitmapData data{};
  Gdiplus::Rect all(0, 0, w, h);
  if (bitmap.LockBits(&all, Gdiplus::ImageLockModeWrite, Gdiplus::PixelFormat32bppARGB, &data) != Gdiplus::Ok) return false;
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride);
    for (int x = 0; x < w; ++x) row[x] = argb(x, y);
  }
  bitmap.UnlockBits(&data);
  CLSID clsid{};
  if (ZuWidget::GetImageEncoderClsid(mime, &clsid) < 0) return false;
  std::u16string wide(path.begin(), path.end());
  return bitmap.Save(wide.c_str(), &clsid, nullptr) == Gdiplus::Ok;
}

// Width and height of a picture file; (0, 0) when it does not load.
inline std::pair<int, int> ImageSize(const std::string& path) {
  std::u16string wide(path.begin(), path.end());
  Gdiplus::Bitmap bitmap(wide.c_str());
  if (bitmap.GetLastStatus() != Gdiplus::Ok) return {0, 0};
  return {static_cast<int>(bitmap.GetWidth()), static_cast<int>(bitmap.GetHeight())};
}

// The colour of a pixel of a picture file, 0xAARRGGBB.
inline uint32_t ImagePixel(const std::string& path, int x, int y) {
  std::u16string wide(path.begin(), path.end());
  Gdiplus::Bitmap bitmap(wide.c_str());
  Gdiplus::Color c;
  if (bitmap.GetLastStatus() != Gdiplus::Ok || bitmap.GetPixel(x, y, &c) != Gdiplus::Ok) return 0;
  return c.GetValue();
}

// A resource package of the given entries, opened as the process's package with package mode on.
class ScopedPackage {
 public:
  explicit ScopedPackage(const std::vector<ZipEntry>& entries) {
    ZuGuiInitParams p;
    p.use_package = 1;
    StoreGuiSettings(p);
    GetPackageReader()->ResetForTesting();
    path_ = dir_ / "res.dat";
    EXPECT_TRUE(WriteZip(path_, entries));
    GetPackageReader()->Reopen(path_.c_str());
  }
  ~ScopedPackage() { GetPackageReader()->ResetForTesting(); }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  std::string path_;
};

// A small PNG of one colour (0xAARRGGBB) as package bytes.
inline std::vector<uint8_t> SolidPng(int w, int h, uint32_t argb) {
  TempDir dir;
  const std::string path = dir / "solid.png";
  if (!WriteImage(path, w, h, [argb](int, int) { return argb; })) return {};
  return ReadAll(path);
}

// A colour word (0xAABBGGRR) as the window shows it (0x00RRGGBB).
inline uint32_t Rgb(uint32_t word) { return ((word & 0xFF) << 16) | (word & 0xFF00) | ((word >> 16) & 0xFF); }

// Counts the pixels of a window area whose colour is within `tolerance` of `rgb` in every channel.
template <class Host>
int CountColour(Host& host, const ZuRect& area, uint32_t rgb, int tolerance = 0) {
  std::vector<uint32_t> px = host.Pixels();
  int n = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) {
      if (x < 0 || y < 0 || x >= host.width() || y >= host.height()) continue;
      const uint32_t p = px[static_cast<size_t>(y) * host.width() + x];
      bool near = true;
      for (int k = 0; k < 24; k += 8) {
        const int a = static_cast<int>((p >> k) & 0xFF), b = static_cast<int>((rgb >> k) & 0xFF);
        if (a - b > tolerance || b - a > tolerance) near = false;
      }
      n += near;
    }
  return n;
}

}  // namespace special_test
