// Presents full 1280 x 800 frames from a memory DC to a window: InvalidateRect, WM_PAINT with
// BeginPaint, BitBlt from the memory DC, EndPaint (which presents), and prints ms per frame.
// Headless unless DISPLAY is set: SDL_VIDEODRIVER=offscreen is the default.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "win32.h"

namespace {

constexpr int kW = 1280, kH = 800;
// Filled by main before the first UpdateWindow, because Proc copies from it on each paint.
HDC g_mem = nullptr;
// Counts the paints Proc has finished. It is zeroed before the second series, whose printed count
// is therefore the paints that really ran.
int g_frames = 0;

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    // BeginPaint also validates the window's update region. Without it WM_PAINT would be made
    // again and again, and the PeekMessageW loop in main would not run dry.
    HDC dc = BeginPaint(hwnd, &ps);
    BitBlt(dc, 0, 0, kW, kH, g_mem, 0, 0, SRCCOPY);
    EndPaint(hwnd, &ps);
    ++g_frames;
    return 0;
  }
  // Nonzero says the background is dealt with; the blit covers the whole frame anyway.
  if (msg == WM_ERASEBKGND) return 1;
  return DefWindowProcW(hwnd, msg, wp, lp);
}

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  int frames = argc > 1 ? std::atoi(argv[1]) : 300;
  // Set before the first window call; the final 0 keeps a driver the caller has already chosen.
  if (!getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = u"WindowsBench";
  RegisterClassExW(&wc);
  HWND hwnd = CreateWindowExW(0, u"WindowsBench", u"bench", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, nullptr, nullptr,
                              nullptr, nullptr);
  if (!hwnd) {
    std::fprintf(stderr, "no window\n");
    return 1;
  }
  HDC screen = GetDC(hwnd);
  g_mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, kW, kH);
  HGDIOBJ old = SelectObject(g_mem, bmp);
  ReleaseDC(hwnd, screen);
  // Eight stripes of 160 pixels fill the 1280 width: the last, i = 7, spans 1120 to 1280 in
  // RGB(210, 45, 128).
  for (int i = 0; i < 8; ++i) {
    RECT r{i * 160, 0, i * 160 + 160, kH};
    HBRUSH b = CreateSolidBrush(RGB(i * 30, 255 - i * 30, 128));
    FillRect(g_mem, &r, b);
    DeleteObject(b);
  }
  // Gets the new window's first paint done before the clock starts.
  UpdateWindow(hwnd);

  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) {
    InvalidateRect(hwnd, nullptr, FALSE);
    // Sends WM_PAINT straight to Proc, past the queue, so the frame is finished when this returns.
    UpdateWindow(hwnd);
  }
  auto t1 = std::chrono::steady_clock::now();
  std::printf("full %dx%d frame, memory DC -> window (paint + BitBlt + present): %.3f ms per frame (%d frames)\n",
              kW, kH, Ms(t1 - t0) / frames, frames);

  // The same through the message loop: WM_PAINT made by the queue.
  g_frames = 0;
  t0 = std::chrono::steady_clock::now();
  MSG msg;
  for (int i = 0; i < frames; ++i) {
    InvalidateRect(hwnd, nullptr, FALSE);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  t1 = std::chrono::steady_clock::now();
  std::printf("same, WM_PAINT through the message queue: %.3f ms per frame (%d frames)\n", Ms(t1 - t0) / frames,
              g_frames);

  // A bitmap must not be deleted while selected into a DC, so the old one goes back first.
  SelectObject(g_mem, old);
  DeleteObject(bmp);
  DeleteDC(g_mem);
  DestroyWindow(hwnd);
  return 0;
}
