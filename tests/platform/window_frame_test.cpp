// Top-level windows ask their procedure for the client area at creation (WM_NCCALCSIZE): a window
// that keeps its whole rectangle is borderless on the desktop and moved and sized through
// WM_NCHITTEST; a frame the procedure keeps is the desktop's. The smallest tracking size the
// window gives becomes the desktop's minimum size.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/window_test_support.h"
#include "win32.h"

namespace {

std::vector<UINT> g_order;
bool g_keep_whole = true;
LRESULT g_hit = HTCLIENT;

LRESULT CALLBACK FrameProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE || msg == WM_NCCALCSIZE || msg == WM_CREATE) g_order.push_back(msg);
  switch (msg) {
    case WM_NCCALCSIZE:
      if (g_keep_whole) return 0;
      break;
    case WM_NCHITTEST:
      if (g_keep_whole) return g_hit;
      break;
    case WM_GETMINMAXINFO:
      reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = POINT{150, 90};
      return 0;
    default:
      break;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

SDL_Window* DesktopWindowTitled(const char* title) {
  for (Uint32 id = 1; id < 512; ++id)
    if (SDL_Window* w = SDL_GetWindowFromID(id))
      if (std::string(SDL_GetWindowTitle(w)) == title) return w;
  return nullptr;
}

HWND MakeWindow(const char16_t* title, DWORD style) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = FrameProc;
    wc.lpszClassName = u"FrameTestClass";
    RegisterClassW(&wc);
    registered = true;
  }
  return CreateWindowExW(0, u"FrameTestClass", title, style, 40, 40, 300, 200, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

TEST(WindowFrame, AWindowKeepingItsWholeRectangleIsBorderlessAndHitTestedByItsProcedure) {
  g_keep_whole = true;
  g_order.clear();
  HWND h = MakeWindow(u"frame_whole", WS_OVERLAPPEDWINDOW);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(g_order, (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE}));
  SDL_Window* sdl = DesktopWindowTitled("frame_whole");
  ASSERT_NE(sdl, nullptr);
  EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_BORDERLESS);
  g_hit = HTCAPTION;
  EXPECT_EQ(velm::testing::DesktopHitTest(h, 100, 10), velm::testing::DesktopDrag::kMove);
  g_hit = HTBOTTOMRIGHT;
  EXPECT_EQ(velm::testing::DesktopHitTest(h, 299, 199), velm::testing::DesktopDrag::kBottomRight);
  int mw = 0, mh = 0;
  SDL_GetWindowMinimumSize(sdl, &mw, &mh);
  EXPECT_EQ(mw, 150);
  EXPECT_EQ(mh, 90);
  // A size set by the program may go below the desktop's minimum.
  SetWindowPos(h, nullptr, 0, 0, 100, 60, SWP_NOMOVE | SWP_NOZORDER);
  int w = 0, hh = 0;
  SDL_GetWindowSize(sdl, &w, &hh);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(hh, 60);
  DestroyWindow(h);
}

TEST(WindowFrame, ACaptionTheDefaultProcessingKeepsIsTheDesktopsFrame) {
  g_keep_whole = false;
  HWND h = MakeWindow(u"frame_default", WS_OVERLAPPEDWINDOW);
  ASSERT_NE(h, nullptr);
  SDL_Window* sdl = DesktopWindowTitled("frame_default");
  ASSERT_NE(sdl, nullptr);
  EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_BORDERLESS);
  EXPECT_EQ(velm::testing::DesktopHitTest(h, 0, 0), velm::testing::DesktopDrag::kNone);
  // The default takes the caption and the borders off the rectangle it is given.
  RECT r{0, 0, 300, 200};
  SendMessageW(h, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.left, GetSystemMetrics(SM_CXFRAME));
  EXPECT_EQ(r.top, GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION));
  // Popups have no frame to take off.
  HWND popup = MakeWindow(u"frame_popup", WS_POPUP);
  SDL_Window* psdl = DesktopWindowTitled("frame_popup");
  ASSERT_NE(psdl, nullptr);
  EXPECT_TRUE(SDL_GetWindowFlags(psdl) & SDL_WINDOW_BORDERLESS);
  DestroyWindow(popup);
  DestroyWindow(h);
  g_keep_whole = true;
}
