// A small program written the way Win32 programs are written: a class, a frameless window painted in
// WM_PAINT from a memory DC with BitBlt, clicks, a timer, a message posted from another thread, a
// nested modal loop, and WM_CLOSE. It runs headless, and its window shows what it painted.
#include <gtest/gtest.h>

#include <thread>

#include "test_support/window_test_support.h"
#include "win32.h"

namespace {

constexpr int kW = 160, kH = 100;
constexpr COLORREF kBackground = RGB(0x20, 0x40, 0x80);
constexpr COLORREF kMark = RGB(0xF0, 0xC0, 0x10);
constexpr COLORREF kTicked = RGB(0x10, 0xA0, 0x30);
constexpr COLORREF kModal = RGB(0xA0, 0x10, 0x90);

struct Program {
  HDC mem = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old_bmp = nullptr;
  std::vector<POINT> clicks;
  int ticks = 0;
  int posted_value = 0;
  bool modal_ran = false;
  bool in_modal = false;
  bool destroyed = false;
};
Program* g_prog = nullptr;

void PaintContent(HDC dc) {
  Program& p = *g_prog;
  RECT all{0, 0, kW, kH};
  HBRUSH bg = CreateSolidBrush(kBackground);
  FillRect(dc, &all, bg);
  DeleteObject(bg);
  if (p.ticks > 0) {
    RECT band{0, 0, kW, 10};
    HBRUSH b = CreateSolidBrush(kTicked);
    FillRect(dc, &band, b);
    DeleteObject(b);
  }
  if (p.modal_ran) {
    RECT band{0, kH - 10, kW, kH};
    HBRUSH b = CreateSolidBrush(kModal);
    FillRect(dc, &band, b);
    DeleteObject(b);
  }
  HBRUSH mark = CreateSolidBrush(kMark);
  for (POINT c : p.clicks) {
    RECT r{c.x - 3, c.y - 3, c.x + 3, c.y + 3};
    FillRect(dc, &r, mark);
  }
  DeleteObject(mark);
}

LRESULT CALLBACK ProgramProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Program& p = *g_prog;
  switch (msg) {
    case WM_CREATE: {
      HDC screen = GetDC(hwnd);
      p.mem = CreateCompatibleDC(screen);
      p.bmp = CreateCompatibleBitmap(screen, kW, kH);
      p.old_bmp = SelectObject(p.mem, p.bmp);
      ReleaseDC(hwnd, screen);
      SetTimer(hwnd, 1, 10, nullptr);
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      PaintContent(p.mem);
      BitBlt(dc, 0, 0, kW, kH, p.mem, 0, 0, SRCCOPY);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
      p.clicks.push_back(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_TIMER:
      if (wp == 1) {
        ++p.ticks;
        KillTimer(hwnd, 1);
        InvalidateRect(hwnd, nullptr, FALSE);
      } else if (wp == 2) {
        KillTimer(hwnd, 2);
        p.in_modal = false;  // ends the modal loop
      }
      return 0;
    case WM_APP: {
      // Runs a nested modal loop until its own timer ends it.
      p.posted_value = static_cast<int>(wp);
      p.in_modal = true;
      SetTimer(hwnd, 2, 10, nullptr);
      MSG m;
      while (p.in_modal && GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
      p.modal_ran = true;
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case WM_DESTROY:
      SelectObject(p.mem, p.old_bmp);
      DeleteObject(p.bmp);
      DeleteDC(p.mem);
      p.destroyed = true;
      PostQuitMessage(7);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

// Runs the message loop until `done` or WM_QUIT; answers the quit code or -1.
template <typename F>
int RunLoopUntil(F done) {
  MSG msg;
  while (!done()) {
    BOOL r = GetMessageW(&msg, nullptr, 0, 0);
    if (r <= 0) return static_cast<int>(msg.wParam);
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return -1;
}

uint32_t Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

TEST(ExampleWin32Program, RunsHeadlessAndShowsWhatItPainted) {
  Program prog;
  g_prog = &prog;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = ProgramProc;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = u"ExampleProgram";
  ASSERT_NE(RegisterClassExW(&wc), 0);

  HWND hwnd = CreateWindowExW(0, u"ExampleProgram", u"Example", WS_POPUP | WS_VISIBLE, 50, 60, kW, kH, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_TRUE(hwnd);
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_EQ(GetActiveWindow(), hwnd);
  EXPECT_EQ(GetFocus(), hwnd);
  UpdateWindow(hwnd);

  int w = 0, h = 0;
  auto px = velm::testing::ReadPresentedPixels(hwnd, &w, &h);
  ASSERT_EQ(w, kW);
  ASSERT_EQ(h, kH);
  EXPECT_EQ(px[50 * kW + 80], Rgb(kBackground));

  // A click paints a mark where it landed.
  velm::testing::Click(hwnd, 30, 40);
  ASSERT_TRUE(velm::testing::PumpUntilIdle());
  ASSERT_EQ(prog.clicks.size(), 1u);
  EXPECT_EQ(prog.clicks[0].x, 30);
  EXPECT_EQ(prog.clicks[0].y, 40);

  // The timer fires once and paints the top band.
  RunLoopUntil([&] { return prog.ticks > 0; });
  ASSERT_TRUE(velm::testing::PumpUntilIdle());

  // Another thread posts; the handler runs a nested loop that its own timer ends.
  std::thread poster([hwnd] { PostMessageW(hwnd, WM_APP, 42, 0); });
  poster.join();
  RunLoopUntil([&] { return prog.modal_ran; });
  ASSERT_TRUE(velm::testing::PumpUntilIdle());
  EXPECT_EQ(prog.posted_value, 42);

  px = velm::testing::ReadPresentedPixels(hwnd, &w, &h);
  auto drawn = velm::testing::ReadPixels(hwnd, &w, &h);
  EXPECT_EQ(px, drawn);  // EndPaint presented everything that was drawn
  EXPECT_EQ(px[40 * kW + 30], Rgb(kMark));
  EXPECT_EQ(px[40 * kW + 36], Rgb(kBackground));
  EXPECT_EQ(px[5 * kW + 100], Rgb(kTicked));
  EXPECT_EQ(px[95 * kW + 100], Rgb(kModal));
  EXPECT_EQ(px[50 * kW + 100], Rgb(kBackground));
  if (const char* out = getenv("VELM_EXAMPLE_PNG")) {
    EXPECT_TRUE(velm::testing::SavePng(hwnd, out));
  }

  // WM_CLOSE destroys the window; WM_DESTROY ends the loop.
  PostMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(RunLoopUntil([] { return false; }), 7);
  EXPECT_TRUE(prog.destroyed);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_TRUE(UnregisterClassW(u"ExampleProgram", nullptr));
  g_prog = nullptr;
}

}  // namespace
