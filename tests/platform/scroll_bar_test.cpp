// Standard scroll bars: the strip outside the client area, the ranges that show and hide a bar, the
// clicks and thumb drags that come back as WM_VSCROLL / WM_HSCROLL, and ScrollWindowEx.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "test_support/window_test_support.h"
#include "win32.h"

namespace {

struct Scrolled {
  UINT msg;
  int code;
  int pos;
};
std::vector<Scrolled>* g_scrolls = nullptr;
std::vector<SIZE>* g_sizes = nullptr;

LRESULT CALLBACK ScrollProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if ((msg == WM_VSCROLL || msg == WM_HSCROLL) && g_scrolls)
    g_scrolls->push_back({msg, LOWORD(wp), static_cast<short>(HIWORD(wp))});
  if (msg == WM_SIZE && g_sizes) g_sizes->push_back(SIZE{LOWORD(lp), HIWORD(lp)});
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT c;
    GetClientRect(hwnd, &c);
    HBRUSH br = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &c, br);
    DeleteObject(br);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

class ScrollBars : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ScrollProc;
    wc.lpszClassName = u"ScrollBarTest";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    g_scrolls = &scrolls_;
    g_sizes = &sizes_;
    top_ = CreateWindowExW(0, u"ScrollBarTest", u"top", WS_POPUP | WS_VISIBLE, 50, 50, 300, 200, nullptr, nullptr,
                           nullptr, nullptr);
    ASSERT_NE(top_, nullptr);
    velm::testing::PumpUntilIdle();
  }
  void TearDown() override {
    g_scrolls = nullptr;
    g_sizes = nullptr;
    if (IsWindow(top_)) DestroyWindow(top_);
    velm::testing::PumpUntilIdle();
    EXPECT_TRUE(UnregisterClassW(u"ScrollBarTest", nullptr));
  }
  HWND Child(DWORD style, int x, int y, int w, int h) {
    HWND c = CreateWindowExW(0, u"ScrollBarTest", u"c", WS_CHILD | WS_VISIBLE | style, x, y, w, h, top_, nullptr,
                             nullptr, nullptr);
    EXPECT_NE(c, nullptr);
    velm::testing::PumpUntilIdle();
    return c;
  }
  uint32_t Pixel(int x, int y) {
    int w = 0, h = 0;
    auto px = velm::testing::ReadPixels(top_, &w, &h);
    return px[static_cast<size_t>(y) * w + x] & 0xFFFFFF;
  }
  HWND top_ = nullptr;
  std::vector<Scrolled> scrolls_;
  std::vector<SIZE> sizes_;
};

TEST_F(ScrollBars, StylesTakeStripsOffTheClientArea) {
  struct Case {
    DWORD style;
    LONG cx, cy;
  } cases[] = {{0, 120, 80}, {WS_VSCROLL, 103, 80}, {WS_HSCROLL, 120, 63}, {WS_VSCROLL | WS_HSCROLL, 103, 63}};
  for (const Case& c : cases) {
    HWND h = Child(c.style, 10, 10, 120, 80);
    RECT r;
    ASSERT_TRUE(GetClientRect(h, &r));
    EXPECT_EQ(r.right, c.cx) << c.style;
    EXPECT_EQ(r.bottom, c.cy) << c.style;
    RECT wr;
    GetWindowRect(h, &wr);
    EXPECT_EQ(wr.right - wr.left, 120);
    DestroyWindow(h);
  }
  EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 17);
}

TEST_F(ScrollBars, RangesShowAndHideTheBarAndResizeTheClient) {
  HWND h = Child(0, 10, 10, 120, 80);
  sizes_.clear();
  SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE, 0, 199, 80, 0, 0};
  SetScrollInfo(h, SB_VERT, &si, TRUE);
  EXPECT_TRUE(GetWindowLongW(h, GWL_STYLE) & WS_VSCROLL);
  ASSERT_FALSE(sizes_.empty());
  EXPECT_EQ(sizes_.back().cx, 103);
  EXPECT_EQ(sizes_.back().cy, 80);

  // A page that covers the whole range leaves nothing to scroll: hidden again.
  si.nPage = 200;
  SetScrollInfo(h, SB_VERT, &si, TRUE);
  EXPECT_FALSE(GetWindowLongW(h, GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(sizes_.back().cx, 120);

  // With SIF_DISABLENOSCROLL it stays, disabled.
  si.fMask |= SIF_DISABLENOSCROLL;
  SetScrollInfo(h, SB_VERT, &si, TRUE);
  EXPECT_TRUE(GetWindowLongW(h, GWL_STYLE) & WS_VSCROLL);

  // SetScrollRange 0-0 is the classic way to hide a bar.
  SetScrollRange(h, SB_VERT, 0, 0, TRUE);
  EXPECT_FALSE(GetWindowLongW(h, GWL_STYLE) & WS_VSCROLL);
  ASSERT_TRUE(ShowScrollBar(h, SB_BOTH, TRUE));
  EXPECT_EQ(GetWindowLongW(h, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL), WS_VSCROLL | WS_HSCROLL);
  EXPECT_EQ(sizes_.back().cx, 103);
  EXPECT_EQ(sizes_.back().cy, 63);
}

TEST_F(ScrollBars, PositionsAreClampedToTheRangeLessThePage) {
  HWND h = Child(WS_VSCROLL, 10, 10, 120, 80);
  SCROLLINFO si{sizeof(si), SIF_ALL, 0, 99, 30, 500, 0};
  EXPECT_EQ(SetScrollInfo(h, SB_VERT, &si, FALSE), 70);
  EXPECT_EQ(SetScrollPos(h, SB_VERT, -5, FALSE), 70);
  EXPECT_EQ(GetScrollPos(h, SB_VERT), 0);
  SCROLLINFO out{sizeof(out), SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(h, SB_VERT, &out));
  EXPECT_EQ(out.nMin, 0);
  EXPECT_EQ(out.nMax, 99);
  EXPECT_EQ(out.nPage, 30u);
  int lo = -1, hi = -1;
  ASSERT_TRUE(GetScrollRange(h, SB_VERT, &lo, &hi));
  EXPECT_EQ(hi, 99);
  EXPECT_EQ(SetScrollInfo(h, SB_CTL, &si, FALSE), 0);  // no control bars here
}

TEST_F(ScrollBars, TheStripIsDrawnOutsideTheClientPainting) {
  HWND h = Child(WS_VSCROLL, 20, 20, 120, 80);
  SCROLLINFO si{sizeof(si), SIF_ALL, 0, 99, 20, 0, 0};
  SetScrollInfo(h, SB_VERT, &si, TRUE);
  InvalidateRect(h, nullptr, TRUE);
  velm::testing::PumpUntilIdle();
  // Client painted blue, the bar in the system's colours.
  EXPECT_EQ(Pixel(20 + 50, 20 + 40), 0x0000FFu);
  if (const char* png = getenv("VELM_SCROLLBAR_PNG")) velm::testing::SavePng(top_, png);
  COLORREF track = GetSysColor(COLOR_SCROLLBAR);
  EXPECT_EQ(Pixel(20 + 120 - 8, 20 + 40), (GetRValue(track) << 16) | (GetGValue(track) << 8) | GetBValue(track));
  // Painting the parent over it does not leave the bar covered.
  InvalidateRect(top_, nullptr, TRUE);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(Pixel(20 + 120 - 8, 20 + 40), (GetRValue(track) << 16) | (GetGValue(track) << 8) | GetBValue(track));
}

// Releasing a window DC shows the bars as they are now: a bar whose state changed or whose pixels
// were drawn over is drawn again, even when the released DC drew nothing (a DC that was only used to
// measure text draws nothing, and then nothing else changes either).
TEST_F(ScrollBars, ReleasingADcShowsBarsThatChangedOrWereCovered) {
  HWND h = Child(WS_VSCROLL, 20, 20, 120, 80);
  SCROLLINFO si{sizeof(si), SIF_ALL, 0, 99, 20, 0, 0};
  SetScrollInfo(h, SB_VERT, &si, TRUE);
  velm::testing::PumpUntilIdle();
  auto rgb = [](COLORREF c) { return static_cast<uint32_t>((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c)); };
  const uint32_t face = rgb(GetSysColor(COLOR_BTNFACE)), track = rgb(GetSysColor(COLOR_SCROLLBAR));
  ASSERT_NE(face, track);
  // The bar strip is x 103-119 of the child; the track runs from y 17 to 63 and the thumb is 9 high.
  auto thumb_at_top = [&] { return Pixel(20 + 111, 20 + 21) == face && Pixel(20 + 111, 20 + 58) == track; };
  auto thumb_at_bottom = [&] { return Pixel(20 + 111, 20 + 21) == track && Pixel(20 + 111, 20 + 58) == face; };
  EXPECT_TRUE(thumb_at_top());
  for (int i = 0; i < 3; i++) {
    HDC dc = GetDC(h);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(ReleaseDC(h, dc), 1);
  }
  EXPECT_TRUE(thumb_at_top());

  // A position set without a redraw shows at the next release.
  si.fMask = SIF_POS;
  si.nPos = 80;
  SetScrollInfo(h, SB_VERT, &si, FALSE);
  HDC dc = GetDC(h);
  EXPECT_EQ(ReleaseDC(h, dc), 1);
  EXPECT_TRUE(thumb_at_bottom());

  // The parent paints over the bar through a DC of its own; releasing it, or any later DC of the
  // window, shows the bar again.
  for (bool release_child : {false, true}) {
    dc = GetDC(top_);
    RECT all{0, 0, 300, 200};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &all, red);
    DeleteObject(red);
    EXPECT_EQ(Pixel(20 + 111, 20 + 21), 0xFF0000u);
    if (release_child) {
      HDC child = GetDC(h);
      EXPECT_EQ(ReleaseDC(h, child), 1);
      EXPECT_TRUE(thumb_at_bottom());
    }
    EXPECT_EQ(ReleaseDC(top_, dc), 1);
    EXPECT_TRUE(thumb_at_bottom()) << release_child;
  }
}

TEST_F(ScrollBars, ClicksAndThumbDragsComeBackAsScrollMessages) {
  HWND h = Child(WS_VSCROLL, 20, 20, 120, 120);
  SCROLLINFO si{sizeof(si), SIF_ALL, 0, 99, 10, 0, 0};
  SetScrollInfo(h, SB_VERT, &si, TRUE);
  int barX = 20 + 120 - 8;
  struct Case {
    int y;
    int code;
  } cases[] = {{20 + 5, SB_LINEUP}, {20 + 120 - 5, SB_LINEDOWN}, {20 + 100, SB_PAGEDOWN}};
  for (const Case& c : cases) {
    scrolls_.clear();
    velm::testing::MouseDown(top_, barX, c.y);
    velm::testing::MouseUp(top_, barX, c.y);
    velm::testing::PumpUntilIdle();
    ASSERT_EQ(scrolls_.size(), 2u) << c.y;
    EXPECT_EQ(scrolls_[0].msg, static_cast<UINT>(WM_VSCROLL));
    EXPECT_EQ(scrolls_[0].code, c.code);
    EXPECT_EQ(scrolls_[1].code, SB_ENDSCROLL);
  }

  // The thumb sits at the top (position 0): drag it halfway down the track.
  scrolls_.clear();
  int thumbY = 20 + 17 + 3;
  velm::testing::MouseDown(top_, barX, thumbY);
  velm::testing::MouseMove(top_, barX, thumbY + 40);
  velm::testing::MouseUp(top_, barX, thumbY + 40);
  velm::testing::PumpUntilIdle();
  ASSERT_GE(scrolls_.size(), 3u);
  EXPECT_EQ(scrolls_[0].code, SB_THUMBTRACK);
  EXPECT_GT(scrolls_[0].pos, 30);
  EXPECT_EQ(scrolls_[scrolls_.size() - 2].code, SB_THUMBPOSITION);
  EXPECT_EQ(scrolls_[scrolls_.size() - 2].pos, scrolls_[0].pos);
  EXPECT_EQ(scrolls_.back().code, SB_ENDSCROLL);

  // A disabled bar sends nothing.
  scrolls_.clear();
  EnableScrollBar(h, SB_VERT, ESB_DISABLE_BOTH);
  velm::testing::MouseDown(top_, barX, 20 + 5);
  velm::testing::MouseUp(top_, barX, 20 + 5);
  velm::testing::PumpUntilIdle();
  EXPECT_TRUE(scrolls_.empty());
}

TEST_F(ScrollBars, ScrollWindowExMovesPixelsAndReportsTheUncoveredStrip) {
  HWND h = Child(0, 0, 0, 100, 100);
  HDC dc = GetDC(h);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT stripe{0, 40, 100, 50};
  FillRect(dc, &stripe, red);
  DeleteObject(red);
  ReleaseDC(h, dc);
  ValidateRect(h, nullptr);
  RECT upd{0, 0, 0, 0};
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  int kind = ScrollWindowEx(h, 0, -20, nullptr, nullptr, rgn, &upd, SW_INVALIDATE);
  EXPECT_EQ(kind, SIMPLEREGION);
  EXPECT_EQ(upd.top, 80);
  EXPECT_EQ(upd.bottom, 100);
  RECT rb;
  GetRgnBox(rgn, &rb);
  EXPECT_EQ(rb.top, 80);
  DeleteObject(rgn);
  EXPECT_EQ(Pixel(50, 25), 0xFF0000u);  // the stripe moved up by 20
  RECT pending;
  EXPECT_TRUE(GetUpdateRect(h, &pending, FALSE));
  EXPECT_EQ(pending.top, 80);
}

// Source and destination overlap in both directions and on both axes: every moved pixel is the one
// that was there before the scroll, never one already moved.
TEST_F(ScrollBars, ScrollWindowExMovesOverlappingPixelsWhole) {
  HWND h = Child(0, 0, 0, 100, 100);
  auto color = [](int x, int y) { return static_cast<uint32_t>(((x * 2) << 16) | ((y * 2) << 8) | 0x40); };
  struct Case {
    int dx, dy;
  } cases[] = {{0, 15}, {0, -15}, {7, 0}, {-7, 0}, {5, -9}, {-11, 13}};
  for (const Case& c : cases) {
    HDC dc = GetDC(h);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = 100;
    bi.bmiHeader.biHeight = -100;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP pattern = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(pattern, nullptr);
    for (int y = 0; y < 100; y++)
      for (int x = 0; x < 100; x++) static_cast<uint32_t*>(bits)[y * 100 + x] = color(x, y);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, pattern);
    BitBlt(dc, 0, 0, 100, 100, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(pattern);
    ReleaseDC(h, dc);
    ASSERT_EQ(Pixel(37, 61), color(37, 61));
    ValidateRect(h, nullptr);
    ScrollWindowEx(h, c.dx, c.dy, nullptr, nullptr, nullptr, nullptr, 0);
    int w = 0, hh = 0;
    const std::vector<uint32_t> px = velm::testing::ReadPixels(top_, &w, &hh);
    ASSERT_GE(w, 100);
    ASSERT_GE(hh, 100);
    for (int y = 0; y < 100; y++)
      for (int x = 0; x < 100; x++) {
        const int sx = x - c.dx, sy = y - c.dy;
        if (sx < 0 || sx >= 100 || sy < 0 || sy >= 100) continue;
        ASSERT_EQ(px[static_cast<size_t>(y) * w + x], color(sx, sy)) << c.dx << "," << c.dy << " at " << x << "," << y;
      }
  }
}

}  // namespace
