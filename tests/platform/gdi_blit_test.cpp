// Bitmaps, DIB orientation and transfer, blits with origins and clipping, alpha blending.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/win32.h"
#include "tests/platform/gdi_test_canvas.h"

namespace {

BITMAPINFO Info(int w, int h, int bpp) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = w;
  bmi.bmiHeader.biHeight = h;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = static_cast<WORD>(bpp);
  bmi.bmiHeader.biCompression = BI_RGB;
  return bmi;
}

BLENDFUNCTION Blend(BYTE constant, BYTE format) { return BLENDFUNCTION{AC_SRC_OVER, 0, constant, format}; }

TEST(GdiDib, OrientationOfMemory) {
  for (bool top_down : {true, false}) {
    GdiCanvas c(3, 2, top_down);
    EXPECT_EQ(SetPixel(c.dc, 0, 0, RGB(1, 2, 3)), RGB(1, 2, 3));
    uint32_t* mem = reinterpret_cast<uint32_t*>(c.bits);
    // Pixel (0, 0) is the top-left: the first word of a top-down DIB, the last row's first of a
    // bottom-up one. GDI colour lands as B, G, R with alpha 0.
    EXPECT_EQ(mem[top_down ? 0 : 3], 0x00010203u) << top_down;
    EXPECT_EQ(mem[top_down ? 3 : 0], 0u);
    mem[top_down ? 5 : 2] = 0x00ABCDEF;  // the caller writes (2, 1)
    EXPECT_EQ(GetPixel(c.dc, 2, 1), RGB(0xAB, 0xCD, 0xEF));

    DIBSECTION ds{};
    ASSERT_EQ(GetObjectW(c.bm, sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmBits, c.bits);
    EXPECT_EQ(ds.dsBm.bmWidth, 3);
    EXPECT_EQ(ds.dsBm.bmHeight, 2);
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 12);
    EXPECT_EQ(ds.dsBm.bmBitsPixel, 32);
    EXPECT_EQ(ds.dsBmih.biHeight, top_down ? -2 : 2);
    BITMAP bm{};
    EXPECT_EQ(GetObjectW(c.bm, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(GetObjectW(c.bm, 0, nullptr), static_cast<int>(sizeof ds));
  }
}

TEST(GdiDib, TwentyFourBitSections) {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO bmi = Info(3, 2, 24);  // bottom-up, rows padded to 12 bytes
  void* p = nullptr;
  HBITMAP bm = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &p, nullptr, 0);
  ASSERT_NE(bm, nullptr);
  uint8_t* mem = static_cast<uint8_t*>(p);
  HGDIOBJ old = SelectObject(dc, bm);
  SetPixel(dc, 2, 0, RGB(10, 20, 30));  // top row = second memory row
  EXPECT_EQ(mem[12 + 6], 30);
  EXPECT_EQ(mem[12 + 7], 20);
  EXPECT_EQ(mem[12 + 8], 10);
  mem[0] = 7;  // caller writes blue of (0, 1)
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 0, 7));
  BITMAP info{};
  GetObjectW(bm, sizeof info, &info);
  EXPECT_EQ(info.bmBitsPixel, 24);
  EXPECT_EQ(info.bmWidthBytes, 12);
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
}

TEST(GdiDib, SetAndGetDIBitsKeepRowOrder) {
  HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  HBITMAP bm = CreateCompatibleBitmap(screen, 2, 3);
  // Bottom-up source: the first row in memory is the bottom of the image.
  uint32_t up[6] = {0x31, 0x32, 0x21, 0x22, 0x11, 0x12};
  BITMAPINFO bmi = Info(2, 3, 32);
  EXPECT_EQ(SetDIBits(screen, bm, 0, 3, up, &bmi, DIB_RGB_COLORS), 3);
  uint32_t down[6] = {};
  BITMAPINFO q = Info(2, -3, 32);
  EXPECT_EQ(GetDIBits(screen, bm, 0, 3, down, &q, DIB_RGB_COLORS), 3);
  const uint32_t want[6] = {0x11, 0x12, 0x21, 0x22, 0x31, 0x32};
  EXPECT_EQ(std::memcmp(down, want, sizeof want), 0);
  // GetBitmapBits gives rows top first.
  uint32_t raw[6] = {};
  EXPECT_EQ(GetBitmapBits(bm, sizeof raw, raw), static_cast<LONG>(sizeof raw));
  EXPECT_EQ(std::memcmp(raw, want, sizeof want), 0);
  // Only part of the scan lines: scan 0 of a bottom-up request is the bottom row.
  uint32_t one[2] = {};
  BITMAPINFO q2 = Info(2, 3, 32);
  EXPECT_EQ(GetDIBits(screen, bm, 0, 1, one, &q2, DIB_RGB_COLORS), 1);
  EXPECT_EQ(one[0], 0x31u);
  // Asking for the format fills the header.
  BITMAPINFO ask{};
  ask.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  EXPECT_NE(GetDIBits(screen, bm, 0, 3, nullptr, &ask, DIB_RGB_COLORS), 0);
  EXPECT_EQ(ask.bmiHeader.biWidth, 2);
  EXPECT_EQ(ask.bmiHeader.biHeight, 3);
  EXPECT_EQ(ask.bmiHeader.biBitCount, 32);
  EXPECT_EQ(ask.bmiHeader.biSizeImage, 24u);
  // 24-bit transfers drop and restore the fourth byte.
  uint8_t rgb[2 * 8] = {};
  BITMAPINFO q24 = Info(2, -2, 24);
  EXPECT_EQ(GetDIBits(screen, bm, 0, 2, rgb, &q24, DIB_RGB_COLORS), 2);
  EXPECT_EQ(rgb[0], 0x11);
  EXPECT_EQ(rgb[3], 0x12);
  EXPECT_EQ(rgb[8], 0x21);
  DeleteObject(bm);
  DeleteDC(screen);
}

TEST(GdiDib, RejectsWhatItCannotHold) {
  HDC dc = CreateCompatibleDC(nullptr);
  void* p = reinterpret_cast<void*>(1);
  struct Case {
    int w, h, bpp;
  } bad[] = {{0, 4, 32}, {-4, 4, 32}, {4, 0, 32}, {4, 4, 8}, {4, 4, 16}, {1 << 20, 1 << 20, 32}};
  for (const Case& c : bad) {
    BITMAPINFO bmi = Info(c.w, c.h, c.bpp);
    EXPECT_EQ(CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &p, nullptr, 0), nullptr) << c.w << "x" << c.h;
    EXPECT_EQ(p, nullptr);
  }
  EXPECT_EQ(CreateDIBSection(dc, nullptr, DIB_RGB_COLORS, &p, nullptr, 0), nullptr);
  EXPECT_EQ(CreateBitmap(4, 4, 1, 8, nullptr), nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(nullptr, 4, 4), nullptr);
  // A monochrome bitmap from bits: set bits are white, rows padded to 16 bits.
  const uint8_t mono[4] = {0x80, 0, 0x40, 0};
  HBITMAP m = CreateBitmap(2, 2, 1, 1, mono);
  HGDIOBJ old = SelectObject(dc, m);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 255, 255));
  SelectObject(dc, old);
  DeleteObject(m);
  DeleteDC(dc);
}

// Window-sized sections (a paint buffer: several MiB, in pages of their own) come zeroed, and every
// row, the last byte included, is theirs in either memory order.
TEST(GdiDib, WindowSizedSectionsComeZeroedWhole) {
  constexpr int kW = 1430, kH = 854;
  HDC dc = CreateCompatibleDC(nullptr);
  for (int h : {kH, -kH}) {
    BITMAPINFO bmi = Info(kW, h, 32);
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(bm);
    ASSERT_TRUE(bits);
    const auto* px = static_cast<const uint32_t*>(bits);
    const size_t n = static_cast<size_t>(kW) * kH;
    EXPECT_TRUE(std::all_of(px, px + n, [](uint32_t p) { return p == 0; })) << h;
    HGDIOBJ old = SelectObject(dc, bm);
    RECT all{0, 0, kW, kH};
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &all, blue);
    DeleteObject(blue);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, kW - 1, kH - 1), RGB(0, 0, 255));
    EXPECT_EQ(px[0] & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(px[n - 1] & 0xFFFFFF, 0x0000FFu);
    SelectObject(dc, old);
    DeleteObject(bm);
  }
  DeleteDC(dc);
}

TEST(GdiBlit, BitBltWithOriginsAndClip) {
  GdiCanvas src(4, 4, false);
  src.Pattern();
  GdiCanvas dst(8, 8);
  // Destination logical (0, 0) is device (2, 1); source logical (1, 1) is its pixel (0, 0).
  SetViewportOrgEx(dst.dc, 2, 1, nullptr);
  SetWindowOrgEx(src.dc, 1, 1, nullptr);
  // Clip in logical units of the destination: device columns 3..5, rows 1..8.
  EXPECT_EQ(IntersectClipRect(dst.dc, 1, 0, 4, 10), SIMPLEREGION);
  EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 4, 4, src.dc, 1, 1, SRCCOPY));
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      bool inside = x >= 3 && x < 6 && y >= 1 && y < 5;
      uint32_t want = inside ? GdiCanvas::PatternAt(x - 2, y - 1) : 0u;
      EXPECT_EQ(dst.at(x, y), want) << x << "," << y;
    }
  }
}

TEST(GdiBlit, RasterOperations) {
  const uint32_t d = 0x12345678, s = 0x0F0F0F0F, p = 0x00112233;  // p: the brush RGB(0x11,0x22,0x33)
  struct Case {
    DWORD rop;
    uint32_t want;
  } cases[] = {
      {SRCCOPY, s},          {SRCPAINT, s | d},   {SRCAND, s & d},       {SRCINVERT, s ^ d},
      {NOTSRCCOPY, ~s},      {SRCERASE, s & ~d},  {MERGECOPY, p & s},    {MERGEPAINT, ~s | d},
      {PATCOPY, p},          {PATINVERT, p ^ d},  {DSTINVERT, ~d},       {BLACKNESS, 0},
      {WHITENESS, ~0u},      {0x00990066, ~(s ^ d)},
  };
  GdiCanvas src(1, 1, true, s);
  HBRUSH brush = CreateSolidBrush(RGB(0x11, 0x22, 0x33));
  for (const Case& c : cases) {
    GdiCanvas dst(1, 1, true, d);
    HGDIOBJ old = SelectObject(dst.dc, brush);
    EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, c.rop)) << std::hex << c.rop;
    EXPECT_EQ(dst.at(0, 0), c.want) << std::hex << c.rop;
    SelectObject(dst.dc, old);
  }
  DeleteObject(brush);
}

TEST(GdiBlit, PatBltAndHollowBrush) {
  GdiCanvas c(4, 1, true, 0xFF000000);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(c.dc, red);
  EXPECT_TRUE(PatBlt(c.dc, 1, 0, 2, 1, PATCOPY));
  EXPECT_EQ(c.at(0, 0), 0xFF000000u);
  EXPECT_EQ(c.at(1, 0), 0x00FF0000u);
  EXPECT_EQ(c.at(3, 0), 0xFF000000u);
  // Negative sizes extend left and up from the point.
  EXPECT_TRUE(PatBlt(c.dc, 4, 1, -1, -1, BLACKNESS));
  EXPECT_EQ(c.at(3, 0), 0u);
  EXPECT_FALSE(PatBlt(c.dc, 0, 0, 1, 1, SRCCOPY));  // needs a source
  SelectObject(c.dc, GetStockObject(NULL_BRUSH));
  EXPECT_TRUE(PatBlt(c.dc, 0, 0, 4, 1, PATCOPY));
  EXPECT_EQ(c.at(0, 0), 0xFF000000u);
  SelectObject(c.dc, old);
  DeleteObject(red);
}

TEST(GdiBlit, OverlappingCopyWithinOneSurface) {
  GdiCanvas c(4, 4);
  c.Pattern();
  // Scroll the content down and right by one pixel.
  EXPECT_TRUE(BitBlt(c.dc, 1, 1, 3, 3, c.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(c.at(1, 1), GdiCanvas::PatternAt(0, 0));
  EXPECT_EQ(c.at(3, 3), GdiCanvas::PatternAt(2, 2));
  EXPECT_EQ(c.at(0, 0), GdiCanvas::PatternAt(0, 0));
  // And back up.
  EXPECT_TRUE(BitBlt(c.dc, 0, 0, 3, 3, c.dc, 1, 1, SRCCOPY));
  EXPECT_EQ(c.at(0, 0), GdiCanvas::PatternAt(0, 0));
  EXPECT_EQ(c.at(2, 2), GdiCanvas::PatternAt(2, 2));
}

TEST(GdiBlit, SourceOutsideItsSurfaceLeavesDestination) {
  GdiCanvas src(2, 2);
  src.Pattern();
  GdiCanvas dst(4, 4, true, 0x55555555);
  EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 4, 4, src.dc, -1, -1, SRCCOPY));
  EXPECT_EQ(dst.at(0, 0), 0x55555555u);
  EXPECT_EQ(dst.at(1, 1), GdiCanvas::PatternAt(0, 0));
  EXPECT_EQ(dst.at(2, 2), GdiCanvas::PatternAt(1, 1));
  EXPECT_EQ(dst.at(3, 3), 0x55555555u);
}

TEST(GdiBlit, StretchNearestMirrorAndHalftone) {
  GdiCanvas src(2, 2);
  src.Pattern();
  GdiCanvas dst(4, 4);
  EXPECT_TRUE(StretchBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 2, 2, SRCCOPY));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.at(x, y), GdiCanvas::PatternAt(x / 2, y / 2));
  // A negative destination width mirrors.
  EXPECT_TRUE(StretchBlt(dst.dc, 4, 0, -4, 4, src.dc, 0, 0, 2, 2, SRCCOPY));
  EXPECT_EQ(dst.at(0, 0), GdiCanvas::PatternAt(1, 0));
  EXPECT_EQ(dst.at(3, 3), GdiCanvas::PatternAt(0, 1));

  GdiCanvas wide(4, 1);
  wide.at(0, 0) = 0x00000010;
  wide.at(1, 0) = 0x00000030;
  wide.at(2, 0) = 0x00000100;
  wide.at(3, 0) = 0x00000300;
  GdiCanvas half(2, 1);
  EXPECT_EQ(SetStretchBltMode(half.dc, HALFTONE), BLACKONWHITE);
  EXPECT_TRUE(StretchBlt(half.dc, 0, 0, 2, 1, wide.dc, 0, 0, 4, 1, SRCCOPY));
  EXPECT_EQ(half.at(0, 0), 0x00000020u);  // averages of pairs
  EXPECT_EQ(half.at(1, 0), 0x00000200u);
  SetStretchBltMode(half.dc, COLORONCOLOR);
  EXPECT_TRUE(StretchBlt(half.dc, 0, 0, 2, 1, wide.dc, 0, 0, 4, 1, SRCCOPY));
  EXPECT_EQ(half.at(0, 0), 0x00000030u);  // nearest: centres of pixels 1 and 3
  EXPECT_EQ(half.at(1, 0), 0x00000300u);
}

TEST(GdiAlpha, PerPixelPremultipliedOver) {
  GdiCanvas src(2, 1);
  src.at(0, 0) = 0x80402010;  // alpha 128, premultiplied colour
  src.at(1, 0) = 0x00000000;  // fully transparent
  GdiCanvas dst(2, 1, true, 0xFFFFFFFF);
  EXPECT_TRUE(AlphaBlend(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 2, 1, Blend(255, AC_SRC_ALPHA)));
  // d = s + d * (255 - 128) / 255, rounded.
  EXPECT_EQ(dst.at(0, 0), 0xFFBF9F8Fu);
  EXPECT_EQ(dst.at(1, 0), 0xFFFFFFFFu);
  dst.Fill(0xFFFFFFFF);
  EXPECT_TRUE(GdiAlphaBlend(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 2, 1, Blend(128, AC_SRC_ALPHA)));
  // The constant alpha scales all four source bytes first: (64, 32, 16, 8), then d * 191 / 255.
  EXPECT_EQ(dst.at(0, 0), 0xFFDFCFC7u);
}

TEST(GdiAlpha, ConstantAlphaOnly) {
  GdiCanvas src(1, 1, true, 0x00FF0000);  // red, alpha byte 0 (as GDI paints it)
  GdiCanvas dst(1, 1, true, 0x000000FF);  // blue
  EXPECT_TRUE(AlphaBlend(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 1, 1, Blend(64, 0)));
  EXPECT_EQ(dst.at(0, 0), 0x004000BFu);
  // Constant 255 is a copy; constant 0 changes nothing.
  EXPECT_TRUE(AlphaBlend(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 1, 1, Blend(0, 0)));
  EXPECT_EQ(dst.at(0, 0), 0x004000BFu);
  EXPECT_TRUE(AlphaBlend(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 1, 1, Blend(255, 0)));
  EXPECT_EQ(dst.at(0, 0), 0x00FF0000u);
}

TEST(GdiAlpha, OpaqueSourceOnEmptyDestinationIsReproduced) {
  GdiCanvas src(3, 3);
  src.Pattern();
  GdiCanvas dst(3, 3);
  EXPECT_TRUE(AlphaBlend(dst.dc, 0, 0, 3, 3, src.dc, 0, 0, 3, 3, Blend(255, AC_SRC_ALPHA)));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(dst.at(x, y), GdiCanvas::PatternAt(x, y));
}

TEST(GdiAlpha, StretchedAndClipped) {
  GdiCanvas src(2, 2);
  src.Pattern();
  GdiCanvas dst(6, 6);
  SetViewportOrgEx(dst.dc, 1, 1, nullptr);
  ExcludeClipRect(dst.dc, 0, 0, 1, 1);  // device pixel (1, 1)
  // One source pixel (1, 0) stretched over a 4 x 4 area.
  EXPECT_TRUE(AlphaBlend(dst.dc, 0, 0, 4, 4, src.dc, 1, 0, 1, 1, Blend(255, AC_SRC_ALPHA)));
  EXPECT_EQ(dst.at(1, 1), 0u);
  EXPECT_EQ(dst.at(2, 1), GdiCanvas::PatternAt(1, 0));
  EXPECT_EQ(dst.at(4, 4), GdiCanvas::PatternAt(1, 0));
  EXPECT_EQ(dst.at(5, 5), 0u);
  EXPECT_EQ(dst.at(0, 0), 0u);
}

TEST(GdiAlpha, InvalidArgumentsFail) {
  GdiCanvas src(2, 2, true, 0xFFFFFFFF);
  GdiCanvas dst(2, 2);
  BLENDFUNCTION ok = Blend(255, AC_SRC_ALPHA);
  // Source rectangle reaching outside the source.
  EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, 2, 2, src.dc, 1, 0, 2, 2, ok));
  EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, -2, 2, src.dc, 0, 0, 2, 2, ok));
  EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, 2, 2, BLENDFUNCTION{1, 0, 255, 1}));
  HDC bogus = reinterpret_cast<HDC>(static_cast<uintptr_t>(0x12340));
  EXPECT_FALSE(AlphaBlend(bogus, 0, 0, 2, 2, src.dc, 0, 0, 2, 2, ok));
  EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, 2, 2, nullptr, 0, 0, 2, 2, ok));
  // An information context measures but does not draw.
  HDC ic = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
  EXPECT_FALSE(AlphaBlend(ic, 0, 0, 2, 2, src.dc, 0, 0, 2, 2, ok));
  EXPECT_FALSE(BitBlt(ic, 0, 0, 2, 2, src.dc, 0, 0, SRCCOPY));
  EXPECT_FALSE(BitBlt(dst.dc, 0, 0, 2, 2, ic, 0, 0, SRCCOPY));
  DeleteDC(ic);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(dst.at(x, y), 0u);
}

}  // namespace
