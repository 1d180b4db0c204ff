// Device contexts: saved states, clipping, objects, drawing primitives, failure results, and the
// surface and object-type hooks other areas plug into.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32.h"
#include "platform/win/gdi_internal.h"
#include "tests/platform/gdi_test_canvas.h"

namespace {

const HDC kBogusDC = reinterpret_cast<HDC>(static_cast<uintptr_t>(0xBAD00));

// Rows of the canvas as characters: '.' for `bg`, '#' for anything else.
std::string Shape(GdiCanvas& c, uint32_t bg = 0) {
  std::string s;
  for (int y = 0; y < c.h; ++y) {
    for (int x = 0; x < c.w; ++x) s += c.at(x, y) == bg ? '.' : '#';
    s += '\n';
  }
  return s;
}

TEST(GdiDc, SaveAndRestoreState) {
  GdiCanvas c(6, 6);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ white = GetCurrentObject(c.dc, OBJ_BRUSH);
  EXPECT_EQ(white, GetStockObject(WHITE_BRUSH));

  EXPECT_EQ(SaveDC(c.dc), 1);
  SelectObject(c.dc, red);
  SetViewportOrgEx(c.dc, 2, 2, nullptr);
  IntersectClipRect(c.dc, 0, 0, 2, 2);
  SetROP2(c.dc, R2_XORPEN);
  EXPECT_EQ(SaveDC(c.dc), 2);
  SetWindowOrgEx(c.dc, 5, 5, nullptr);
  ExcludeClipRect(c.dc, 5, 5, 6, 6);

  // Back to level 1: origin (2, 2), clip device (2,2)-(4,4), red brush, XOR.
  EXPECT_TRUE(RestoreDC(c.dc, -1));
  POINT org;
  GetWindowOrgEx(c.dc, &org);
  EXPECT_EQ(org.x, 0);
  GetViewportOrgEx(c.dc, &org);
  EXPECT_EQ(org.x, 2);
  EXPECT_EQ(GetCurrentObject(c.dc, OBJ_BRUSH), red);
  EXPECT_EQ(GetROP2(c.dc), R2_XORPEN);
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
  EXPECT_TRUE(box.left == 0 && box.top == 0 && box.right == 2 && box.bottom == 2);
  RECT all{-10, -10, 10, 10};
  FillRect(c.dc, &all, red);
  EXPECT_EQ(Shape(c), "......\n......\n..##..\n..##..\n......\n......\n");

  // Restoring level 1 by number pops everything.
  EXPECT_TRUE(RestoreDC(c.dc, 1));
  EXPECT_EQ(GetCurrentObject(c.dc, OBJ_BRUSH), white);
  EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
  EXPECT_TRUE(box.left == 0 && box.right == 6);
  EXPECT_EQ(GetROP2(c.dc), R2_COPYPEN);
  // Nothing left to restore; bad levels fail.
  EXPECT_FALSE(RestoreDC(c.dc, -1));
  EXPECT_FALSE(RestoreDC(c.dc, 0));
  EXPECT_EQ(SaveDC(c.dc), 1);
  EXPECT_FALSE(RestoreDC(c.dc, 2));
  EXPECT_FALSE(RestoreDC(c.dc, -2));
  EXPECT_TRUE(RestoreDC(c.dc, -1));
  DeleteObject(red);
}

TEST(GdiDc, ClippingCalls) {
  GdiCanvas c(8, 4);
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(c.dc, rgn), 0);  // no clip region yet
  EXPECT_EQ(ExcludeClipRect(c.dc, 2, 0, 4, 4), COMPLEXREGION);
  EXPECT_EQ(GetClipRgn(c.dc, rgn), 1);
  EXPECT_FALSE(PtInRegion(rgn, 3, 1));
  EXPECT_TRUE(PtInRegion(rgn, 5, 1));
  EXPECT_FALSE(PtVisible(c.dc, 2, 0));
  EXPECT_TRUE(PtVisible(c.dc, 1, 0));

  // Region calls are in device units and ignore the origins.
  SetViewportOrgEx(c.dc, 1, 0, nullptr);
  HRGN band = CreateRectRgn(0, 1, 8, 3);
  EXPECT_EQ(ExtSelectClipRgn(c.dc, band, RGN_AND), COMPLEXREGION);
  RECT box;
  GetClipBox(c.dc, &box);  // logical: device less the viewport origin
  EXPECT_TRUE(box.left == -1 && box.top == 1 && box.right == 7 && box.bottom == 3);
  RECT all{-1, 0, 7, 4};
  FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(Shape(c), "........\n##..####\n##..####\n........\n");
  EXPECT_EQ(ExtSelectClipRgn(c.dc, band, RGN_OR), SIMPLEREGION);
  FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // (all less columns 2-3) AND rows 1-2, then OR rows 1-2: rows 1-2 whole.
  EXPECT_EQ(Shape(c), "........\n########\n########\n........\n");

  c.Fill(0);
  HRGN small = CreateRectRgn(6, 0, 8, 1);
  EXPECT_EQ(SelectClipRgn(c.dc, small), SIMPLEREGION);
  // The DC keeps its own copy: changing the region later does not move the clip.
  OffsetRgn(small, -6, 0);
  FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(Shape(c), "......##\n........\n........\n........\n");
  // A null region removes the clip; only RGN_COPY accepts one.
  EXPECT_EQ(ExtSelectClipRgn(c.dc, nullptr, RGN_AND), RGN_ERROR);
  EXPECT_EQ(SelectClipRgn(c.dc, nullptr), SIMPLEREGION);
  EXPECT_EQ(GetClipRgn(c.dc, rgn), 0);
  // SelectObject with a region is SelectClipRgn and answers the complexity.
  EXPECT_EQ(SelectObject(c.dc, band), reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(SIMPLEREGION)));
  // Everything clipped away.
  EXPECT_EQ(IntersectClipRect(c.dc, 0, 0, 0, 0), NULLREGION);
  EXPECT_EQ(GetClipBox(c.dc, &box), NULLREGION);
  EXPECT_EQ(SetPixel(c.dc, 1, 1, RGB(1, 1, 1)), CLR_INVALID);
  EXPECT_EQ(GetPixel(c.dc, 1, 1), CLR_INVALID);
  for (HRGN r : {rgn, band, small}) DeleteObject(r);
}

TEST(GdiDc, ObjectsSelectDeleteDescribe) {
  HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(a);
  EXPECT_EQ(GetObjectType(a), static_cast<DWORD>(OBJ_MEMDC));
  HBITMAP bm = CreateCompatibleBitmap(a, 5, 4);
  EXPECT_EQ(GetObjectType(bm), static_cast<DWORD>(OBJ_BITMAP));
  BITMAP info{};
  EXPECT_EQ(GetObjectW(bm, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_TRUE(info.bmWidth == 5 && info.bmHeight == 4 && info.bmBitsPixel == 32 && info.bmWidthBytes == 20);
  EXPECT_EQ(info.bmBits, nullptr);

  HGDIOBJ default_bm = SelectObject(a, bm);
  ASSERT_NE(default_bm, nullptr);
  EXPECT_EQ(GetObjectType(default_bm), static_cast<DWORD>(OBJ_BITMAP));
  // A bitmap lives in one DC at a time, and cannot be deleted while selected.
  EXPECT_EQ(SelectObject(b, bm), nullptr);
  EXPECT_FALSE(DeleteObject(bm));
  EXPECT_EQ(SelectObject(a, default_bm), bm);
  EXPECT_NE(SelectObject(b, bm), nullptr);
  EXPECT_TRUE(DeleteDC(b));  // deleting the DC lets go of the bitmap
  EXPECT_TRUE(DeleteObject(bm));
  EXPECT_EQ(GetObjectType(bm), 0u);

  // Pens and brushes describe themselves; a selected pen may be deleted and keeps drawing.
  HPEN pen = CreatePen(PS_DOT, 1, RGB(1, 2, 3));
  LOGPEN lp{};
  EXPECT_EQ(GetObjectW(pen, sizeof lp, &lp), static_cast<int>(sizeof lp));
  EXPECT_TRUE(lp.lopnStyle == PS_DOT && lp.lopnWidth.x == 1 && lp.lopnColor == RGB(1, 2, 3));
  EXPECT_EQ(GetObjectW(pen, 4, &lp), 0);  // too small
  HGDIOBJ old_pen = SelectObject(a, pen);
  EXPECT_EQ(old_pen, GetStockObject(BLACK_PEN));
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_EQ(GetObjectType(pen), 0u);
  HBRUSH br = CreateSolidBrush(RGB(9, 8, 7));
  LOGBRUSH lb{};
  GetObjectW(br, sizeof lb, &lb);
  EXPECT_TRUE(lb.lbStyle == BS_SOLID && lb.lbColor == RGB(9, 8, 7));
  DeleteObject(br);
  // Stock objects survive DeleteObject.
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(GetObjectType(GetStockObject(BLACK_BRUSH)), static_cast<DWORD>(OBJ_BRUSH));
  EXPECT_EQ(GetStockObject(9), nullptr);
  EXPECT_EQ(GetStockObject(-1), nullptr);
  // A DC cannot be selected or deleted through DeleteObject.
  EXPECT_EQ(SelectObject(a, a), nullptr);
  EXPECT_FALSE(DeleteObject(a));
  EXPECT_TRUE(DeleteDC(a));
  EXPECT_FALSE(DeleteDC(a));
}

TEST(GdiDc, BadHandlesAnswerWin32Failures) {
  RECT r{0, 0, 1, 1};
  POINT pt;
  BITMAPINFO bmi{};
  SetLastError(0);
  EXPECT_EQ(SelectObject(kBogusDC, GetStockObject(BLACK_PEN)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(DeleteDC(kBogusDC));
  EXPECT_FALSE(DeleteDC(nullptr));
  EXPECT_EQ(SaveDC(kBogusDC), 0);
  EXPECT_FALSE(RestoreDC(kBogusDC, -1));
  EXPECT_EQ(GetDeviceCaps(kBogusDC, LOGPIXELSX), 0);
  EXPECT_FALSE(BitBlt(kBogusDC, 0, 0, 1, 1, nullptr, 0, 0, BLACKNESS));
  EXPECT_FALSE(StretchBlt(nullptr, 0, 0, 1, 1, nullptr, 0, 0, 1, 1, SRCCOPY));
  EXPECT_FALSE(PatBlt(kBogusDC, 0, 0, 1, 1, PATCOPY));
  EXPECT_EQ(FillRect(kBogusDC, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), 0);
  EXPECT_EQ(FrameRect(kBogusDC, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), 0);
  EXPECT_FALSE(InvertRect(kBogusDC, &r));
  EXPECT_FALSE(Rectangle(kBogusDC, 0, 0, 1, 1));
  EXPECT_FALSE(MoveToEx(kBogusDC, 0, 0, &pt));
  EXPECT_FALSE(LineTo(kBogusDC, 1, 1));
  EXPECT_EQ(SetPixel(kBogusDC, 0, 0, 0), CLR_INVALID);
  EXPECT_EQ(GetPixel(kBogusDC, 0, 0), CLR_INVALID);
  EXPECT_FALSE(SetViewportOrgEx(kBogusDC, 0, 0, &pt));
  EXPECT_FALSE(GetWindowOrgEx(kBogusDC, &pt));
  EXPECT_EQ(IntersectClipRect(kBogusDC, 0, 0, 1, 1), RGN_ERROR);
  EXPECT_EQ(ExcludeClipRect(kBogusDC, 0, 0, 1, 1), RGN_ERROR);
  EXPECT_EQ(SelectClipRgn(kBogusDC, nullptr), RGN_ERROR);
  EXPECT_EQ(GetClipBox(kBogusDC, &r), RGN_ERROR);
  EXPECT_EQ(GetClipRgn(kBogusDC, nullptr), -1);
  EXPECT_EQ(SetROP2(kBogusDC, R2_NOT), 0);
  EXPECT_EQ(SetStretchBltMode(kBogusDC, HALFTONE), 0);
  EXPECT_EQ(SetMapMode(kBogusDC, MM_TEXT), 0);
  EXPECT_EQ(GetCurrentObject(kBogusDC, OBJ_PEN), nullptr);
  EXPECT_EQ(CreateCompatibleDC(kBogusDC), nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(kBogusDC, 1, 1), nullptr);
  EXPECT_EQ(GetDIBits(kBogusDC, nullptr, 0, 1, nullptr, &bmi, DIB_RGB_COLORS), 0);
  EXPECT_EQ(GetObjectType(nullptr), 0u);
  EXPECT_EQ(GetObjectW(reinterpret_cast<HGDIOBJ>(kBogusDC), 0, nullptr), 0);
  EXPECT_FALSE(DeleteObject(nullptr));
  // A handle of the wrong kind where a specific kind is needed.
  HDC dc = CreateCompatibleDC(nullptr);
  HPEN pen = CreatePen(PS_SOLID, 1, 0);
  EXPECT_EQ(FillRect(dc, &r, reinterpret_cast<HBRUSH>(pen)), 0);
  EXPECT_EQ(GetDIBits(dc, reinterpret_cast<HBITMAP>(pen), 0, 1, nullptr, &bmi, DIB_RGB_COLORS), 0);
  EXPECT_EQ(SetDIBits(dc, reinterpret_cast<HBITMAP>(pen), 0, 1, &r, &bmi, DIB_RGB_COLORS), 0);
  EXPECT_EQ(SetROP2(dc, 0), 0);
  EXPECT_EQ(SetROP2(dc, 17), 0);
  DeleteObject(pen);
  DeleteDC(dc);
  // Only the display exists.
  EXPECT_EQ(CreateDCW(u"WINSPOOL", u"Printer", nullptr, nullptr), nullptr);
}

TEST(GdiDc, InformationContextAndDeviceCaps) {
  HDC ic = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
  HDC dc = CreateDCA("display", nullptr, nullptr, nullptr);
  ASSERT_NE(ic, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetObjectType(ic), static_cast<DWORD>(OBJ_DC));
  struct Cap {
    int index, want;
  } caps[] = {{LOGPIXELSX, 96}, {LOGPIXELSY, 96}, {BITSPIXEL, 32},   {PLANES, 1},
              {TECHNOLOGY, DT_RASDISPLAY}, {NUMCOLORS, -1}, {SIZEPALETTE, 0},
              {SHADEBLENDCAPS, SB_CONST_ALPHA | SB_PIXEL_ALPHA}};
  for (const Cap& c : caps) EXPECT_EQ(GetDeviceCaps(ic, c.index), c.want) << c.index;
  EXPECT_EQ(GetDeviceCaps(ic, RASTERCAPS) & RC_PALETTE, 0);
  EXPECT_NE(GetDeviceCaps(ic, RASTERCAPS) & RC_STRETCHBLT, 0);
  EXPECT_EQ(GetDeviceCaps(ic, HORZRES), gdi::ScreenSize().cx);
  EXPECT_EQ(GetDeviceCaps(ic, VERTRES), gdi::ScreenSize().cy);
  // Measuring works, drawing does not.
  RECT box;
  EXPECT_EQ(GetClipBox(ic, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, gdi::ScreenSize().cx);
  RECT r{0, 0, 4, 4};
  EXPECT_EQ(FillRect(ic, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
  EXPECT_FALSE(LineTo(ic, 3, 3));
  EXPECT_EQ(SetPixel(ic, 0, 0, 0), CLR_INVALID);
  // Bitmaps do not go into an information context; compatible DCs made from it are memory DCs.
  HBITMAP bm = CreateCompatibleBitmap(ic, 2, 2);
  EXPECT_EQ(SelectObject(ic, bm), nullptr);
  HDC mem = CreateCompatibleDC(ic);
  EXPECT_EQ(GetObjectType(mem), static_cast<DWORD>(OBJ_MEMDC));
  EXPECT_NE(SelectObject(mem, bm), nullptr);
  // Only the pixel mapping mode exists.
  EXPECT_EQ(SetMapMode(mem, MM_TEXT), MM_TEXT);
  EXPECT_EQ(SetMapMode(mem, MM_TWIPS), 0);
  EXPECT_EQ(GetMapMode(mem), MM_TEXT);
  EXPECT_EQ(SetGraphicsMode(mem, GM_ADVANCED), GM_COMPATIBLE);
  DeleteDC(mem);
  DeleteObject(bm);
  DeleteDC(ic);
  DeleteDC(dc);
}

TEST(GdiDraw, LinesRectanglesAndPens) {
  GdiCanvas c(8, 5);
  HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  SelectObject(c.dc, white);
  SelectObject(c.dc, GetStockObject(NULL_BRUSH));
  // The end point of a line is not drawn.
  MoveToEx(c.dc, 0, 0, nullptr);
  EXPECT_TRUE(LineTo(c.dc, 4, 0));
  POINT pos;
  GetCurrentPositionEx(c.dc, &pos);
  EXPECT_TRUE(pos.x == 4 && pos.y == 0);
  EXPECT_TRUE(LineTo(c.dc, 4, 3));
  EXPECT_TRUE(Rectangle(c.dc, 5, 1, 8, 5));
  EXPECT_EQ(Shape(c),
            "#####...\n"
            "....####\n"
            "....##.#\n"
            ".....#.#\n"
            ".....###\n");
  EXPECT_EQ(c.at(0, 0), 0x00FFFFFFu);  // pens paint alpha 0

  // A filled rectangle without a pen is one pixel smaller.
  c.Fill(0);
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  EXPECT_TRUE(Rectangle(c.dc, 0, 0, 4, 3));
  EXPECT_EQ(Shape(c), "###.....\n###.....\n........\n........\n........\n");

  // Dotted pens: three on, three off; with an opaque background the gaps take the background
  // colour (white here), with a transparent one they are left.
  c.Fill(0);
  HPEN dot = CreatePen(PS_DOT, 1, RGB(255, 0, 0));
  SelectObject(c.dc, dot);
  gdi::FindDC(c.dc)->st.bk_mode = TRANSPARENT;
  MoveToEx(c.dc, 0, 0, nullptr);
  LineTo(c.dc, 8, 0);
  gdi::FindDC(c.dc)->st.bk_mode = OPAQUE;
  gdi::FindDC(c.dc)->st.bk_color = RGB(0, 0, 255);
  MoveToEx(c.dc, 0, 1, nullptr);
  LineTo(c.dc, 8, 1);
  EXPECT_EQ(Shape(c), "###...##\n########\n........\n........\n........\n");
  EXPECT_EQ(c.at(3, 1), 0x000000FFu);
  EXPECT_EQ(c.at(0, 1), 0x00FF0000u);

  // A wide pen covers a square around each point.
  c.Fill(0);
  HPEN wide = CreatePen(PS_SOLID, 3, RGB(255, 255, 255));
  SelectObject(c.dc, wide);
  MoveToEx(c.dc, 2, 2, nullptr);
  LineTo(c.dc, 5, 2);
  EXPECT_EQ(Shape(c), "........\n.#####..\n.#####..\n.#####..\n........\n");
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  for (HPEN p : {white, dot, wide}) DeleteObject(p);
}

TEST(GdiDraw, Rop2AndInvert) {
  GdiCanvas c(3, 1, true, 0x00F0F0F0);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0x0F, 0x0F, 0x0F));
  SelectObject(c.dc, pen);
  struct Case {
    int rop2;
    uint32_t want;
  } cases[] = {{R2_COPYPEN, 0x000F0F0F}, {R2_XORPEN, 0x00FFFFFF}, {R2_NOT, 0xFF0F0F0F},
               {R2_NOP, 0x00F0F0F0},     {R2_BLACK, 0},           {R2_MASKPEN, 0}};
  for (const Case& k : cases) {
    c.Fill(0x00F0F0F0);
    EXPECT_EQ(SetROP2(c.dc, k.rop2), GetROP2(c.dc));
    MoveToEx(c.dc, 0, 0, nullptr);
    LineTo(c.dc, 1, 0);
    EXPECT_EQ(c.at(0, 0), k.want) << k.rop2;
    EXPECT_EQ(c.at(1, 0), 0x00F0F0F0u);
  }
  // XOR twice restores.
  c.Fill(0x00123456);
  SetROP2(c.dc, R2_XORPEN);
  for (int i = 0; i < 2; ++i) {
    MoveToEx(c.dc, 0, 0, nullptr);
    LineTo(c.dc, 3, 0);
  }
  EXPECT_EQ(c.at(2, 0), 0x00123456u);
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);

  RECT r{1, 0, 2, 1};
  EXPECT_TRUE(InvertRect(c.dc, &r));
  EXPECT_EQ(c.at(1, 0), ~0x00123456u);
  EXPECT_TRUE(InvertRect(c.dc, &r));
  EXPECT_EQ(c.at(1, 0), 0x00123456u);
}

TEST(GdiDraw, FillFrameAndSystemColours) {
  GdiCanvas c(5, 4);
  RECT r{0, 0, 5, 4};
  // A system colour index plus one is a brush.
  EXPECT_EQ(FillRect(c.dc, &r, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1))), 1);
  EXPECT_EQ(GetPixel(c.dc, 4, 3), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), RGB(51, 153, 255));
  EXPECT_EQ(GetSysColor(999), 0u);
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), face);
  EXPECT_EQ(GetSysColorBrush(-1), nullptr);
  EXPECT_TRUE(DeleteObject(face));
  EXPECT_EQ(GetObjectType(face), static_cast<DWORD>(OBJ_BRUSH));  // system brushes stay
  c.Fill(0);
  EXPECT_EQ(FrameRect(c.dc, &r, face), 1);
  EXPECT_EQ(Shape(c), "#####\n#...#\n#...#\n#####\n");
  EXPECT_EQ(GetPixel(c.dc, 0, 0), GetSysColor(COLOR_BTNFACE));
  // DC_BRUSH paints with the DC's brush colour.
  SelectObject(c.dc, GetStockObject(DC_BRUSH));
  SetDCBrushColor(c.dc, RGB(7, 8, 9));
  PatBlt(c.dc, 2, 2, 1, 1, PATCOPY);
  EXPECT_EQ(GetPixel(c.dc, 2, 2), RGB(7, 8, 9));
  EXPECT_EQ(SetPixel(c.dc, 1, 1, RGB(200, 100, 50)), RGB(200, 100, 50));
  EXPECT_EQ(GetPixel(c.dc, 1, 1), RGB(200, 100, 50));
  EXPECT_EQ(GetPixel(c.dc, 5, 0), CLR_INVALID);  // outside the bitmap
}

// A window-like surface: records presented rectangles and is drawn through a DC origin.
class FakeWindowSurface : public gdi::Surface {
 public:
  FakeWindowSurface(int w, int h) : w_(w), h_(h), px_(static_cast<size_t>(w * h)) {}
  uint8_t* Origin() override { return reinterpret_cast<uint8_t*>(px_.data()); }
  ptrdiff_t Stride() const override { return w_ * 4; }
  int Width() const override { return w_; }
  int Height() const override { return h_; }
  void Prepare() override { ++prepared; }
  void Changed(const RECT& r) override { changed.push_back(r); }
  uint32_t at(int x, int y) const { return px_[static_cast<size_t>(y * w_ + x)]; }
  int prepared = 0;
  std::vector<RECT> changed;

 private:
  int w_, h_;
  std::vector<uint32_t> px_;
};

TEST(GdiSurface, WindowSurfaceWithOriginAndSystemClip) {
  auto surface = std::make_shared<FakeWindowSurface>(10, 10);
  // A child window at (4, 2) of its top-level window, allowed to paint (4,2)-(8,6) only.
  HDC dc = gdi::CreateSurfaceDC(surface, POINT{4, 2}, false);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_DC));
  gdi::Region allowed(RECT{4, 2, 8, 6});
  gdi::SetSystemClip(dc, &allowed);
  RECT box;
  GetClipBox(dc, &box);
  EXPECT_TRUE(box.left == 0 && box.top == 0 && box.right == 4 && box.bottom == 4);
  RECT r{-10, -10, 100, 100};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(surface->at(4, 2), 0x00FFFFFFu);
  EXPECT_EQ(surface->at(7, 5), 0x00FFFFFFu);
  EXPECT_EQ(surface->at(3, 2), 0u);
  EXPECT_EQ(surface->at(8, 5), 0u);
  ASSERT_FALSE(surface->changed.empty());
  const RECT& ch = surface->changed.back();
  EXPECT_TRUE(ch.left == 4 && ch.top == 2 && ch.right == 8 && ch.bottom == 6);
  EXPECT_GT(surface->prepared, 0);
  // Bitmaps do not go into a window DC, and the DC is not the caller's to delete.
  HBITMAP bm = CreateBitmap(1, 1, 1, 32, nullptr);
  EXPECT_EQ(SelectObject(dc, bm), nullptr);
  EXPECT_FALSE(DeleteDC(dc));
  EXPECT_TRUE(gdi::DestroyDC(dc));
  EXPECT_EQ(GetObjectType(dc), 0u);
  DeleteObject(bm);
}

// A font-like object type registered from outside, as the font area does.
class FakeFont : public gdi::GdiObject {
 public:
  FakeFont() : GdiObject(OBJ_FONT) {}
  int Describe(int size, void* out) const override {
    if (!out) return 4;
    if (size < 4) return 0;
    *static_cast<int*>(out) = 42;
    return 4;
  }
};

TEST(GdiObjects, OtherAreasAddObjectTypes) {
  HGDIOBJ font = gdi::Register(std::make_shared<FakeFont>());
  GdiCanvas c(1, 1);
  EXPECT_EQ(GetObjectType(font), static_cast<DWORD>(OBJ_FONT));
  HGDIOBJ old = SelectObject(c.dc, font);
  EXPECT_EQ(GetCurrentObject(c.dc, OBJ_FONT), font);
  gdi::DeviceContext* dc = gdi::FindDC(c.dc);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(dc->font()->handle(), font);
  int v = 0;
  EXPECT_EQ(GetObjectW(font, sizeof v, &v), 4);
  EXPECT_EQ(v, 42);
  // SaveDC keeps the font selection; deleting the font leaves the DC holding it safely.
  SaveDC(c.dc);
  SelectObject(c.dc, old);
  RestoreDC(c.dc, -1);
  EXPECT_EQ(GetCurrentObject(c.dc, OBJ_FONT), font);
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_EQ(GetObjectType(font), 0u);
  EXPECT_NE(dc->font(), nullptr);
  SelectObject(c.dc, old ? old : GetStockObject(SYSTEM_FONT));
}

}  // namespace

namespace {

TEST(GdiDraw, ExtremeCoordinatesAreCutNotWalked) {
  GdiCanvas c(8, 8);
  HPEN pen = CreatePen(PS_DOT, 1, RGB(255, 255, 255));
  SelectObject(c.dc, pen);
  gdi::FindDC(c.dc)->st.bk_mode = TRANSPARENT;
  // A line across the whole coordinate space draws only its visible part, quickly.
  MoveToEx(c.dc, INT32_MIN, 3, nullptr);
  EXPECT_TRUE(LineTo(c.dc, INT32_MAX, 3));
  int lit = 0;
  for (int x = 0; x < 8; ++x) lit += c.at(x, 3) != 0;
  EXPECT_GT(lit, 0);
  EXPECT_LT(lit, 8);  // still dotted
  MoveToEx(c.dc, INT32_MIN, INT32_MIN, nullptr);
  EXPECT_TRUE(LineTo(c.dc, INT32_MAX, INT32_MAX));
  SelectObject(c.dc, GetStockObject(WHITE_PEN));
  EXPECT_TRUE(Rectangle(c.dc, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));
  RECT huge{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  EXPECT_EQ(FillRect(c.dc, &huge, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), 1);
  EXPECT_EQ(c.at(7, 7), 0x00FFFFFFu);
  // Origins far out do not wrap around.
  SetViewportOrgEx(c.dc, INT32_MAX, INT32_MAX, nullptr);
  OffsetViewportOrgEx(c.dc, INT32_MAX, INT32_MAX, nullptr);
  SetWindowOrgEx(c.dc, INT32_MIN, INT32_MIN, nullptr);
  EXPECT_TRUE(PatBlt(c.dc, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, BLACKNESS));
  EXPECT_TRUE(BitBlt(c.dc, 0, 0, INT32_MAX, INT32_MAX, c.dc, INT32_MIN, 0, SRCCOPY));
  EXPECT_EQ(c.at(0, 0), 0x00FFFFFFu);
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
  // Regions: a corner taller than any screen is refused; offsets saturate.
  EXPECT_EQ(CreateRoundRectRgn(0, 0, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX), nullptr);
  HRGN r = CreateRoundRectRgn(0, 0, INT32_MAX, INT32_MAX, 8, 8);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(OffsetRgn(r, -100, 0), COMPLEXREGION);
  RECT box;
  GetRgnBox(r, &box);
  EXPECT_EQ(box.left, -100);
  EXPECT_EQ(box.right, INT32_MAX - 100);
  // Pushed against the end of the coordinate space, it is squeezed, not wrapped around.
  OffsetRgn(r, INT32_MAX, 0);
  GetRgnBox(r, &box);
  EXPECT_EQ(box.left, INT32_MAX - 100);
  EXPECT_EQ(box.right, INT32_MAX);
  EXPECT_EQ(OffsetRgn(r, INT32_MAX, 0), NULLREGION);
  DeleteObject(r);
}

}  // namespace

namespace {

TEST(GdiObjects, PalettesAreKeptAndSelected) {
  GdiCanvas c(1, 1);
  HGDIOBJ def = GetStockObject(DEFAULT_PALETTE);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(GetObjectType(def), static_cast<DWORD>(OBJ_PAL));
  EXPECT_EQ(GetCurrentObject(c.dc, OBJ_PAL), def);
  WORD n = 0;
  EXPECT_EQ(GetObjectW(def, sizeof n, &n), 2);
  EXPECT_EQ(n, 20);
  struct {
    LOGPALETTE lp;
    PALETTEENTRY more[1];
  } two{{0x300, 2, {{1, 2, 3, 0}}}, {{4, 5, 6, 0}}};
  HPALETTE pal = CreatePalette(&two.lp);
  ASSERT_NE(pal, nullptr);
  PALETTEENTRY got[2] = {};
  EXPECT_EQ(GetPaletteEntries(pal, 0, 2, got), 2u);
  EXPECT_EQ(got[1].peBlue, 6);
  // SelectObject does not take palettes; SelectPalette does.
  EXPECT_EQ(SelectObject(c.dc, pal), nullptr);
  EXPECT_EQ(SelectPalette(c.dc, pal, FALSE), def);
  EXPECT_EQ(RealizePalette(c.dc), 0u);
  EXPECT_EQ(GetCurrentObject(c.dc, OBJ_PAL), pal);
  EXPECT_EQ(SelectPalette(c.dc, static_cast<HPALETTE>(def), FALSE), pal);
  EXPECT_EQ(RealizePalette(kBogusDC), GDI_ERROR);
  EXPECT_EQ(SelectPalette(c.dc, reinterpret_cast<HPALETTE>(c.bm), FALSE), nullptr);
  DeleteObject(pal);
}

TEST(GdiObjects, CreateDIBitmapCopiesBits) {
  HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  BITMAPINFO bmi{};
  bmi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  const uint32_t bits[4] = {1, 2, 3, 4};  // bottom-up
  HBITMAP bm = CreateDIBitmap(screen, &bmi.bmiHeader, CBM_INIT, bits, &bmi, DIB_RGB_COLORS);
  ASSERT_NE(bm, nullptr);
  uint32_t raw[4] = {};
  EXPECT_EQ(GetBitmapBits(bm, sizeof raw, raw), 16);
  EXPECT_EQ(raw[0], 3u);  // top row first
  EXPECT_EQ(raw[3], 2u);
  BITMAP info{};
  GetObjectW(bm, sizeof info, &info);
  EXPECT_EQ(info.bmBits, nullptr);  // not a DIB section
  DeleteObject(bm);
  DeleteDC(screen);
}

}  // namespace
