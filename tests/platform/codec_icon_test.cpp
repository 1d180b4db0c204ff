// Icons: premultiplied images drawn with DrawIconEx, handle lifetime, and icons from image bytes.
#include <gtest/gtest.h>

#include <vector>

#include "platform/codec_fixtures.h"
#include "win/icon_image.h"
#include "win32.h"

namespace {

struct Dib {
  explicit Dib(int w, int h) : w(w) {
    dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = w;
    // A negative height asks for a top-down bitmap, so px[y * w + x] counts rows from the top; a
    // positive one would flip them.
    bmi.bmiHeader.biHeight = -h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bmp = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    px = static_cast<uint32_t*>(bits);
    old = SelectObject(dc, bmp);
    // Opaque black, so pixels the icon leaves alone read back as 0xFF000000.
    for (int i = 0; i < w * h; ++i) px[i] = 0xFF000000u;
  }
  ~Dib() {
    // The bitmap must leave the DC before DeleteObject, which fails on a selected one; px points
    // into its memory.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  uint32_t at(int x, int y) const { return px[y * w + x]; }
  int w;
  HDC dc;
  HBITMAP bmp;
  HGDIOBJ old;
  uint32_t* px;
};

TEST(CodecIcon, DrawsPremultipliedAndScales) {
  // 2 x 1: opaque red, half-transparent white (premultiplied 0x80808080).
  const uint32_t pixels[2] = {0xFFFF0000u, 0x80808080u};
  HICON icon = velm::icon::CreateFromPixels(2, 1, pixels);
  ASSERT_NE(icon, nullptr);
  Dib d(8, 4);
  // Zero width and height without DI_DEFAULTSIZE draw at the icon's own 2 x 1, covering (1,1) and
  // (2,1) and leaving both neighbours black.
  ASSERT_TRUE(DrawIconEx(d.dc, 1, 1, icon, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(d.at(1, 1), 0xFFFF0000u);
  EXPECT_EQ(d.at(2, 1), 0xFF808080u);  // half white over black
  EXPECT_EQ(d.at(3, 1), 0xFF000000u);
  EXPECT_EQ(d.at(0, 1), 0xFF000000u);
  // Each source pixel now fills 2 x 2: red covers x 0 to 1, white x 2 to 3, on rows 2 and 3.
  ASSERT_TRUE(DrawIconEx(d.dc, 0, 2, icon, 4, 2, 0, nullptr, DI_NORMAL));  // scaled 2x
  EXPECT_EQ(d.at(0, 2), 0xFFFF0000u);
  EXPECT_EQ(d.at(3, 3), 0xFF808080u);

  HICON copy = CopyIcon(icon);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, icon);
  EXPECT_TRUE(DestroyIcon(icon));
  // A destroyed handle is refused from here on, while the copy keeps working below.
  EXPECT_FALSE(DestroyIcon(icon));
  EXPECT_FALSE(DrawIconEx(d.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(copy, &info));
  HICON again = CreateIconIndirect(&info);
  ASSERT_NE(again, nullptr);
  auto img = velm::icon::Find(again);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->pixels[0], 0xFFFF0000u);
  EXPECT_NEAR(static_cast<int>(img->pixels[1] >> 24), 0x80, 1);
  // GetIconInfo hands out bitmaps the caller owns, so both are deleted here.
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  DestroyIcon(again);
  DestroyIcon(copy);
}

TEST(CodecIcon, IconsFromImageBytes) {
  HICON icon = velm::icon::CreateFromImageBytes(codec_fixtures::kPng3x2, sizeof codec_fixtures::kPng3x2);
  ASSERT_NE(icon, nullptr);
  auto img = velm::icon::Find(icon);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 3);
  // Stored straight as 0x8000FF00: green becomes 0xFF * 0x80 / 0xFF = 0x80.
  EXPECT_EQ(img->pixels[1], 0x80008000u);  // 50% green, premultiplied
  DestroyIcon(icon);
  const uint8_t junk[] = {1, 2, 3};
  EXPECT_EQ(velm::icon::CreateFromImageBytes(junk, sizeof junk), nullptr);
  EXPECT_EQ(velm::icon::CreateFromPixels(0, 3, nullptr), nullptr);
  EXPECT_EQ(CreateIconIndirect(nullptr), nullptr);
}

}  // namespace
