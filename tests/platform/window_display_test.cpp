// Top-level windows on the display: the Win32 message sequences of creation, showing, placing,
// activation, focus and destruction; minimise, maximise and restore; painting and window DCs;
// layered windows.
#include <SDL.h>
#include <gtest/gtest.h>
#include <locale.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "test_support/test_clock.h"
#include "test_support/window_test_support.h"
#include "win32.h"

namespace {

struct Logged {
  HWND hwnd;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};
std::vector<Logged>* g_log = nullptr;

bool Interesting(UINT m) {
  switch (m) {
    case WM_NCCREATE: case WM_CREATE: case WM_SIZE: case WM_MOVE: case WM_SHOWWINDOW:
    case WM_WINDOWPOSCHANGING: case WM_WINDOWPOSCHANGED: case WM_ACTIVATEAPP: case WM_NCACTIVATE:
    case WM_ACTIVATE: case WM_SETFOCUS: case WM_KILLFOCUS: case WM_CLOSE: case WM_DESTROY: case WM_NCDESTROY:
    case WM_ENABLE: case WM_PAINT: case WM_ERASEBKGND:
      return true;
    default:
      return false;
  }
}

LRESULT CALLBACK LogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (g_log && Interesting(msg)) g_log->push_back({hwnd, msg, wp, lp});
  return DefWindowProcW(hwnd, msg, wp, lp);
}

class WindowDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = LogProc;
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    wc.lpszClassName = u"WindowDisplayTest";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    g_log = &log_;
  }
  void TearDown() override {
    g_log = nullptr;
    for (HWND h : made_)
      if (IsWindow(h)) DestroyWindow(h);
    velm::testing::PumpUntilIdle();
    EXPECT_TRUE(UnregisterClassW(u"WindowDisplayTest", nullptr));
  }
  HWND Make(DWORD style, RECT r, HWND owner = nullptr, DWORD ex = 0) {
    HWND h = CreateWindowExW(ex, u"WindowDisplayTest", u"w", style, r.left, r.top, r.right - r.left,
                             r.bottom - r.top, owner, nullptr, nullptr, nullptr);
    if (h) made_.push_back(h);
    return h;
  }
  std::vector<std::pair<HWND, UINT>> Seq() const {
    std::vector<std::pair<HWND, UINT>> out;
    for (auto& l : log_) out.emplace_back(l.hwnd, l.msg);
    return out;
  }
  const Logged* Find(HWND h, UINT m) const {
    for (auto& l : log_)
      if (l.hwnd == h && l.msg == m) return &l;
    return nullptr;
  }
  std::vector<Logged> log_;
  std::vector<HWND> made_;
};

TEST_F(WindowDisplay, CreatingAVisibleWindowSendsTheWin32Sequence) {
  HWND h = Make(WS_POPUP | WS_VISIBLE, RECT{10, 20, 110, 70});
  ASSERT_TRUE(h);
  std::vector<std::pair<HWND, UINT>> want = {
      {h, WM_NCCREATE},     {h, WM_CREATE},           {h, WM_SIZE},           {h, WM_MOVE},
      {h, WM_SHOWWINDOW},   {h, WM_WINDOWPOSCHANGING}, {h, WM_WINDOWPOSCHANGED}, {h, WM_ACTIVATEAPP},
      {h, WM_NCACTIVATE},   {h, WM_ACTIVATE},          {h, WM_SETFOCUS}};
  EXPECT_EQ(Seq(), want);
  EXPECT_EQ(Find(h, WM_SIZE)->lp, MAKELPARAM(100, 50));
  EXPECT_EQ(Find(h, WM_MOVE)->lp, MAKELPARAM(10, 20));
  EXPECT_EQ(Find(h, WM_SHOWWINDOW)->wp, static_cast<WPARAM>(TRUE));
  EXPECT_EQ(LOWORD(Find(h, WM_ACTIVATE)->wp), WA_ACTIVE);
  EXPECT_EQ(GetActiveWindow(), h);
  EXPECT_EQ(GetFocus(), h);

  // The first paint erases with the class brush, then paints.
  log_.clear();
  EXPECT_TRUE(velm::testing::PumpUntilIdle());
  want = {{h, WM_PAINT}, {h, WM_ERASEBKGND}};
  EXPECT_EQ(Seq(), want);
  int w, ht;
  auto px = velm::testing::ReadPresentedPixels(h, &w, &ht);
  ASSERT_EQ(px.size(), 100u * 50u);
  COLORREF c = GetSysColor(COLOR_WINDOW);
  EXPECT_EQ(px[0], static_cast<uint32_t>((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c)));

  // Closing: WM_CLOSE destroys; the window takes its activation and focus with it.
  log_.clear();
  SendMessageW(h, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(h));
  want = {{h, WM_CLOSE}, {h, WM_DESTROY}, {h, WM_NCDESTROY}};
  EXPECT_EQ(Seq(), want);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WindowDisplay, ActivationAndFocusMoveBetweenWindowsInOrder) {
  HWND a = Make(WS_POPUP | WS_VISIBLE, RECT{0, 0, 50, 50});
  HWND b = Make(WS_POPUP | WS_VISIBLE, RECT{60, 0, 110, 50}, a);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(GetActiveWindow(), b);
  log_.clear();
  EXPECT_EQ(SetActiveWindow(a), b);
  std::vector<std::pair<HWND, UINT>> want = {{b, WM_NCACTIVATE}, {b, WM_ACTIVATE}, {a, WM_NCACTIVATE},
                                             {a, WM_ACTIVATE},   {b, WM_KILLFOCUS}, {a, WM_SETFOCUS}};
  EXPECT_EQ(Seq(), want);
  EXPECT_EQ(reinterpret_cast<HWND>(Find(b, WM_ACTIVATE)->lp), a);
  EXPECT_EQ(reinterpret_cast<HWND>(Find(a, WM_SETFOCUS)->wp), b);

  // Focus on a window of another top-level window activates that one first.
  log_.clear();
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetFocus(), b);

  // Destroying the active owned window gives the activation back to its owner.
  DestroyWindow(b);
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), a);

  // A window shown without activation does not take it.
  HWND c = Make(WS_POPUP, RECT{0, 60, 50, 110}, nullptr, WS_EX_TOOLWINDOW);
  SetWindowPos(c, nullptr, 5, 65, 40, 40, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  EXPECT_TRUE(IsWindowVisible(c));
  EXPECT_EQ(GetActiveWindow(), a);

  // Disabled windows lose the focus and cannot take it.
  log_.clear();
  EnableWindow(a, FALSE);
  EXPECT_FALSE(IsWindowEnabled(a));
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(SetFocus(a), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
  ASSERT_TRUE(Find(a, WM_ENABLE));
  EXPECT_EQ(Find(a, WM_ENABLE)->wp, static_cast<WPARAM>(FALSE));
}

TEST_F(WindowDisplay, PlacementSendsChangesAndSizeAndMove) {
  HWND h = Make(WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
  log_.clear();
  ASSERT_TRUE(SetWindowPos(h, nullptr, 30, 40, 200, 150, SWP_NOZORDER | SWP_NOACTIVATE));
  std::vector<std::pair<HWND, UINT>> want = {
      {h, WM_WINDOWPOSCHANGING}, {h, WM_WINDOWPOSCHANGED}, {h, WM_SIZE}, {h, WM_MOVE}};
  EXPECT_EQ(Seq(), want);
  EXPECT_EQ(Find(h, WM_SIZE)->lp, MAKELPARAM(200, 150));
  EXPECT_EQ(Find(h, WM_MOVE)->lp, MAKELPARAM(30, 40));
  RECT r, c;
  GetWindowRect(h, &r);
  GetClientRect(h, &c);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.bottom, 190);
  EXPECT_EQ(c.right, 200);
  EXPECT_EQ(c.bottom, 150);
  POINT p{5, 6};
  ClientToScreen(h, &p);
  EXPECT_EQ(p.x, 35);
  EXPECT_EQ(p.y, 46);
  ScreenToClient(h, &p);
  EXPECT_EQ(p.x, 5);

  // Moving only: no WM_SIZE. The window's pixels follow the new size.
  log_.clear();
  MoveWindow(h, 50, 40, 200, 150, TRUE);
  EXPECT_FALSE(Find(h, WM_SIZE));
  ASSERT_TRUE(Find(h, WM_MOVE));
  int w, ht;
  velm::testing::PumpUntilIdle();
  auto px = velm::testing::ReadPixels(h, &w, &ht);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(ht, 150);

  // A handler of WM_WINDOWPOSCHANGING may change the placement; topmost is kept in the style.
  SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_TRUE(GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOPMOST);
  SetWindowPos(h, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_FALSE(GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST_F(WindowDisplay, MinimiseMaximiseRestore) {
  HWND h = Make(WS_POPUP | WS_VISIBLE | WS_MAXIMIZEBOX, RECT{20, 30, 220, 180});
  RECT work;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  log_.clear();
  SendMessageW(h, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_TRUE(IsZoomed(h));
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_TRUE(EqualRect(&r, &work));
  ASSERT_TRUE(Find(h, WM_SIZE));
  EXPECT_EQ(Find(h, WM_SIZE)->wp, static_cast<WPARAM>(SIZE_MAXIMIZED));

  SendMessageW(h, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsZoomed(h));
  GetWindowRect(h, &r);
  RECT want{20, 30, 220, 180};
  EXPECT_TRUE(EqualRect(&r, &want));

  log_.clear();
  SendMessageW(h, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(h));
  EXPECT_TRUE(IsWindowVisible(h));
  ASSERT_TRUE(Find(h, WM_SIZE));
  EXPECT_EQ(Find(h, WM_SIZE)->wp, static_cast<WPARAM>(SIZE_MINIMIZED));
  EXPECT_EQ(GetActiveWindow(), nullptr);  // a minimised window gives up the activation

  ShowWindow(h, SW_RESTORE);
  EXPECT_FALSE(IsIconic(h));
  EXPECT_EQ(GetActiveWindow(), h);

  EXPECT_TRUE(ShowWindow(h, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(h));
  EXPECT_FALSE(ShowWindow(h, SW_HIDE));  // answers the previous visibility
}

TEST_F(WindowDisplay, PaintingIsClippedToTheUpdateRegionAndPresented) {
  HWND h = Make(WS_POPUP | WS_VISIBLE, RECT{0, 0, 40, 30});
  velm::testing::PumpUntilIdle();
  RECT part{10, 5, 20, 15};
  InvalidateRect(h, &part, FALSE);
  RECT u;
  EXPECT_TRUE(GetUpdateRect(h, &u, FALSE));
  EXPECT_TRUE(EqualRect(&u, &part));
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  ASSERT_TRUE(dc);
  EXPECT_TRUE(EqualRect(&ps.rcPaint, &part));
  EXPECT_FALSE(GetUpdateRect(h, &u, FALSE));
  RECT all{0, 0, 40, 30};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &all, red);  // only the update region changes
  DeleteObject(red);
  EXPECT_EQ(DeleteDC(dc), FALSE);  // window DCs are not the caller's to delete
  EndPaint(h, &ps);
  int w, ht;
  auto px = velm::testing::ReadPresentedPixels(h, &w, &ht);
  EXPECT_EQ(px[10 * w + 15], 0xFF0000u);
  EXPECT_NE(px[2 * w + 2], 0xFF0000u);
  EXPECT_NE(px[10 * w + 25], 0xFF0000u);

  // GetDC draws anywhere in the client area; ReleaseDC presents.
  dc = GetDC(h);
  EXPECT_EQ(WindowFromDC(dc), h);
  SetPixel(dc, 1, 1, RGB(0, 0, 255));
  EXPECT_EQ(ReleaseDC(h, dc), 1);
  px = velm::testing::ReadPresentedPixels(h, &w, &ht);
  EXPECT_EQ(px[1 * w + 1], 0x0000FFu);

  // A DC taken and released while the window paints (to measure text, say) does not put the
  // half-painted window on the screen: what it and the paint drew shows at EndPaint.
  InvalidateRect(h, nullptr, FALSE);
  dc = BeginPaint(h, &ps);
  ASSERT_TRUE(dc);
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  FillRect(dc, &all, green);
  DeleteObject(green);
  HDC measuring = GetDC(h);
  SetPixel(measuring, 3, 3, RGB(255, 0, 255));
  EXPECT_EQ(ReleaseDC(h, measuring), 1);
  px = velm::testing::ReadPresentedPixels(h, &w, &ht);
  EXPECT_EQ(px[10 * w + 15], 0xFF0000u) << "nothing is shown before the paint ends";
  EXPECT_EQ(px[3 * w + 3], px[4 * w + 4]);
  EndPaint(h, &ps);
  px = velm::testing::ReadPresentedPixels(h, &w, &ht);
  EXPECT_EQ(px[10 * w + 15], 0x00FF00u);
  EXPECT_EQ(px[3 * w + 3], 0xFF00FFu);
  // After the paint, a released DC presents again.
  dc = GetDC(h);
  SetPixel(dc, 1, 1, RGB(0, 0, 255));
  ReleaseDC(h, dc);
  px = velm::testing::ReadPresentedPixels(h, &w, &ht);
  EXPECT_EQ(px[1 * w + 1], 0x0000FFu);

  // A window region limits drawing.
  SetWindowRgn(h, CreateRectRgn(0, 0, 20, 30), FALSE);
  dc = GetDC(h);
  RECT clip;
  GetClipBox(dc, &clip);
  EXPECT_EQ(clip.right, 20);
  ReleaseDC(h, dc);

  // Hidden windows get no paint.
  ShowWindow(h, SW_HIDE);
  InvalidateRect(h, nullptr, TRUE);
  log_.clear();
  velm::testing::PumpUntilIdle();
  EXPECT_FALSE(Find(h, WM_PAINT));
}

TEST_F(WindowDisplay, ResizingKeepsWhatWasDrawnAndLeavesTheNewAreaBlack) {
  const UINT keep = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW;
  // Drawn on, then grown: the drawing stays at the top left, the new area is black.
  HWND drawn = Make(WS_POPUP, RECT{0, 0, 30, 20});
  HDC dc = GetDC(drawn);
  SetPixel(dc, 3, 4, RGB(0, 0, 255));
  SetPixel(dc, 29, 19, RGB(0, 255, 0));
  ReleaseDC(drawn, dc);
  ASSERT_TRUE(SetWindowPos(drawn, nullptr, 0, 0, 60, 40, keep));
  int w = 0, h = 0;
  std::vector<uint32_t> px = velm::testing::ReadPixels(drawn, &w, &h);
  ASSERT_EQ(w, 60);
  ASSERT_EQ(h, 40);
  EXPECT_EQ(px[4 * w + 3], 0x0000FFu);
  EXPECT_EQ(px[19 * w + 29], 0x00FF00u);
  EXPECT_EQ(px[30 * w + 45], 0u);
  // Shrunk and grown again: what was cut off is gone, what stayed is kept.
  ASSERT_TRUE(SetWindowPos(drawn, nullptr, 0, 0, 10, 10, keep));
  ASSERT_TRUE(SetWindowPos(drawn, nullptr, 0, 0, 40, 30, keep));
  px = velm::testing::ReadPixels(drawn, &w, &h);
  ASSERT_EQ(w, 40);
  EXPECT_EQ(px[4 * w + 3], 0x0000FFu);
  EXPECT_EQ(px[19 * w + 29], 0u);
  // Never drawn on: black at every size.
  HWND blank = Make(WS_POPUP, RECT{0, 0, 30, 20});
  ASSERT_TRUE(SetWindowPos(blank, nullptr, 0, 0, 50, 30, keep));
  px = velm::testing::ReadPixels(blank, &w, &h);
  ASSERT_EQ(w, 50);
  EXPECT_TRUE(std::all_of(px.begin(), px.end(), [](uint32_t p) { return p == 0; }));
}

// What the screen shows of a window: a window nothing was drawn on is not copied to the screen when
// it shows or is exposed; its first paint presents the whole backing store; a drawn window that
// shows again, or is exposed, presents everything.
TEST_F(WindowDisplay, ShowingPresentsOnlyWhatWasDrawnAndTheFirstPaintPresentsAll) {
  constexpr uint32_t kStale = 0x123456;
  auto count = [](const std::vector<uint32_t>& px, uint32_t v) { return std::count(px.begin(), px.end(), v); };
  HWND h = Make(WS_POPUP, RECT{0, 0, 40, 30});
  ASSERT_TRUE(velm::testing::FillPresentedPixels(h, kStale));
  ShowWindow(h, SW_SHOWNA);
  ASSERT_TRUE(IsWindowVisible(h));
  int w = 0, ht = 0;
  std::vector<uint32_t> px = velm::testing::ReadPresentedPixels(h, &w, &ht);
  ASSERT_EQ(w * ht, 40 * 30);
  EXPECT_EQ(count(px, kStale), 40 * 30) << "showing copied a surface nothing was drawn on";
  // Exposed before its first paint: still nothing to copy.
  ValidateRect(h, nullptr);
  velm::testing::DesktopWindowEvent(h, SDL_WINDOWEVENT_EXPOSED);
  velm::testing::PumpUntilIdle();
  px = velm::testing::ReadPresentedPixels(h, &w, &ht);
  EXPECT_EQ(count(px, kStale), 40 * 30);

  // The first paint, of a part only, presents the whole backing store: the part red, the rest black.
  RECT part{10, 5, 20, 15};
  InvalidateRect(h, &part, FALSE);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  ASSERT_TRUE(dc);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &part, red);
  DeleteObject(red);
  EndPaint(h, &ps);
  px = velm::testing::ReadPresentedPixels(h, &w, &ht);
  EXPECT_EQ(count(px, kStale), 0);
  EXPECT_EQ(count(px, 0xFF0000u), 10 * 10);
  EXPECT_EQ(px[10 * w + 15], 0xFF0000u);
  EXPECT_EQ(count(px, 0u), 40 * 30 - 10 * 10);

  // Drawn on: hidden and shown again, it presents everything.
  ASSERT_TRUE(velm::testing::FillPresentedPixels(h, kStale));
  ShowWindow(h, SW_HIDE);
  ShowWindow(h, SW_SHOWNA);
  px = velm::testing::ReadPresentedPixels(h, &w, &ht);
  EXPECT_EQ(count(px, kStale), 0);
  EXPECT_EQ(count(px, 0xFF0000u), 10 * 10);
  EXPECT_EQ(px[10 * w + 15], 0xFF0000u);
  // And when the desktop exposes it.
  ValidateRect(h, nullptr);
  ASSERT_TRUE(velm::testing::FillPresentedPixels(h, kStale));
  velm::testing::DesktopWindowEvent(h, SDL_WINDOWEVENT_EXPOSED);
  velm::testing::PumpUntilIdle();
  px = velm::testing::ReadPresentedPixels(h, &w, &ht);
  EXPECT_EQ(count(px, kStale), 0);
  EXPECT_EQ(count(px, 0xFF0000u), 10 * 10);
}

TEST_F(WindowDisplay, ADisplayStartedAheadIsTakenOverByTheThreadOfTheFirstWindow) {
  if (velm::testing::DisplayStarted()) GTEST_SKIP() << "an earlier test of this process started the display";
  // A session bus is known (none answers there: looking for it fails without launching one).
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velm-test-bus", 1);
  velm::PrepareDisplayInBackground();
  // Meanwhile this thread reads numbers in its own C locale, whatever the process's is for a moment.
  EXPECT_NE(uselocale(nullptr), LC_GLOBAL_LOCALE);
  EXPECT_EQ(std::strtod("2.5", nullptr), 2.5);
  EXPECT_FALSE(velm::testing::DisplayStarted()) << "started before a window takes it over";
  HWND h = Make(WS_POPUP, RECT{0, 0, 30, 20});
  ASSERT_TRUE(h);
  EXPECT_TRUE(velm::testing::DisplayStarted());
  EXPECT_EQ(uselocale(nullptr), LC_GLOBAL_LOCALE);
  velm::PrepareDisplayInBackground();  // too late now: nothing happens
  EXPECT_EQ(uselocale(nullptr), LC_GLOBAL_LOCALE);
  // And the display it took over shows what the window paints.
  ShowWindow(h, SW_SHOWNA);
  PAINTSTRUCT ps;
  InvalidateRect(h, nullptr, FALSE);
  HDC dc = BeginPaint(h, &ps);
  ASSERT_TRUE(dc);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(dc, &ps.rcPaint, blue);
  DeleteObject(blue);
  EndPaint(h, &ps);
  int w = 0, ht = 0;
  std::vector<uint32_t> px = velm::testing::ReadPresentedPixels(h, &w, &ht);
  ASSERT_EQ(w * ht, 30 * 20);
  EXPECT_EQ(std::count(px.begin(), px.end(), 0x0000FFu), 30 * 20);
}

TEST_F(WindowDisplay, WithoutASessionBusTheDisplayStartsOnTheThreadOfTheFirstWindowAsBefore) {
  if (velm::testing::DisplayStarted()) GTEST_SKIP() << "an earlier test of this process started the display";
  // Looking for the bus would fork a launcher: not from a second thread.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
  velm::PrepareDisplayInBackground();
  EXPECT_EQ(uselocale(nullptr), LC_GLOBAL_LOCALE) << "nothing was started ahead";
  HWND h = Make(WS_POPUP, RECT{0, 0, 30, 20});
  ASSERT_TRUE(h);
  EXPECT_TRUE(velm::testing::DisplayStarted());
  ShowWindow(h, SW_SHOWNA);
  int w = 0, ht = 0;
  EXPECT_EQ(velm::testing::ReadPresentedPixels(h, &w, &ht).size(), 30u * 20u);
}

TEST_F(WindowDisplay, LayeredWindowsWithPerPixelAlphaFailSoTheCallerFallsBack) {
  HWND h = Make(WS_POPUP, RECT{0, 0, 20, 20}, nullptr, WS_EX_LAYERED | WS_EX_TOOLWINDOW);
  SetWindowPos(h, nullptr, 0, 0, 20, 20, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(mem, 20, 20);
  HGDIOBJ old = SelectObject(mem, bmp);
  RECT all{0, 0, 20, 20};
  HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
  FillRect(mem, &all, green);
  DeleteObject(green);
  POINT pos{0, 0}, src{0, 0};
  SIZE size{20, 20};
  BLENDFUNCTION per_pixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  SetLastError(0);
  EXPECT_FALSE(UpdateLayeredWindow(h, nullptr, &pos, &size, mem, &src, 0, &per_pixel, ULW_ALPHA));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  // Opaque content with a constant alpha is shown.
  BLENDFUNCTION constant{AC_SRC_OVER, 0, 200, 0};
  EXPECT_TRUE(UpdateLayeredWindow(h, nullptr, &pos, &size, mem, &src, 0, &constant, ULW_ALPHA));
  int w, ht;
  auto px = velm::testing::ReadPresentedPixels(h, &w, &ht);
  EXPECT_EQ(px[5 * w + 5], 0x00C800u);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  // Not a layered window: fails.
  HWND plain = Make(WS_POPUP, RECT{0, 0, 5, 5});
  EXPECT_FALSE(UpdateLayeredWindow(plain, nullptr, &pos, &size, nullptr, &src, 0, &constant, ULW_ALPHA));
}

TEST_F(WindowDisplay, MetricsClipboardAndMessageBoxes) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), GetDeviceCaps(GetDC(nullptr), HORZRES));
  // The rectangle around every monitor: with one display, that screen.
  EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), 0);
  EXPECT_EQ(GetSystemMetrics(SM_YVIRTUALSCREEN), 0);
  EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), GetSystemMetrics(SM_CYSCREEN));
  UINT lines = 0;
  EXPECT_TRUE(SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0));
  EXPECT_EQ(lines, 3u);

  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(EmptyClipboard());
  const char16_t text[] = u"b\u00e9c\U0001F600";
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, sizeof(text));
  memcpy(GlobalLock(g), text, sizeof(text));
  GlobalUnlock(g);
  EXPECT_TRUE(SetClipboardData(CF_UNICODETEXT, g));
  UINT mine = RegisterClipboardFormatW(u"Velm Private");
  EXPECT_EQ(mine, RegisterClipboardFormatW(u"velm private"));
  HGLOBAL g2 = GlobalAlloc(GMEM_MOVEABLE, 4);
  EXPECT_TRUE(SetClipboardData(mine, g2));
  EXPECT_TRUE(CloseClipboard());
  EXPECT_FALSE(GetClipboardData(CF_TEXT));  // closed

  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(mine));
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE w = GetClipboardData(CF_UNICODETEXT);
  ASSERT_TRUE(w);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(w))), std::u16string(text));
  GlobalUnlock(w);
  HANDLE a = GetClipboardData(CF_TEXT);
  ASSERT_TRUE(a);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(a)), "b\xc3\xa9" "c\xf0\x9f\x98\x80");
  GlobalUnlock(a);
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_FALSE(GetClipboardData(mine));
  EXPECT_TRUE(CloseClipboard());

  // Without a display the box is not shown: failure, and the text goes to the log.
  SetLastError(0);
  EXPECT_EQ(MessageBoxW(nullptr, u"text", u"caption", MB_OK), 0);
  EXPECT_EQ(MessageBoxW(nullptr, u"text", u"caption", 0x0F), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MSGBOX_STYLE));
}

TEST_F(WindowDisplay, TooltipControlKeepsToolsAndShowsWithoutTakingActivation) {
  HWND owner = Make(WS_POPUP | WS_VISIBLE, RECT{100, 100, 300, 200});
  HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, nullptr, nullptr);
  ASSERT_TRUE(tip);
  made_.push_back(tip);
  EXPECT_EQ(SendMessageW(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 500);
  char16_t text[] = u"Open the book";
  TOOLINFOW ti{};
  ti.cbSize = 40;  // the size callers give; the text is still read
  ti.uFlags = TTF_IDISHWND;
  ti.hwnd = owner;
  ti.uId = reinterpret_cast<UINT_PTR>(owner);
  ti.rect = RECT{10, 10, 50, 30};
  ti.lpszText = text;
  EXPECT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
  EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
  ti.cbSize = 12;  // too small to be a record
  EXPECT_FALSE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
  ti.cbSize = 40;
  SendMessageW(tip, TTM_SETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&ti));
  SendMessageW(tip, TTM_SETTIPBKCOLOR, 0xFFFFFF, 0);
  SendMessageW(tip, TTM_SETTIPTEXTCOLOR, 0x301C00, 0);
  EXPECT_EQ(SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 700), -1);
  EXPECT_EQ(SendMessageW(tip, TTM_GETMAXTIPWIDTH, 0, 0), 700);
  char16_t buf[64] = {};
  TOOLINFOW q = ti;
  q.lpszText = buf;
  EXPECT_EQ(SendMessageW(tip, TTM_GETTEXTW, 64, reinterpret_cast<LPARAM>(&q)), 13);
  EXPECT_EQ(std::u16string(buf), u"Open the book");

  SendMessageW(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
  EXPECT_TRUE(IsWindowVisible(tip));
  EXPECT_EQ(GetActiveWindow(), owner);
  EXPECT_TRUE(GetWindowLongW(tip, GWL_EXSTYLE) & WS_EX_TOPMOST);
  velm::testing::PumpUntilIdle();
  int w, h;
  auto px = velm::testing::ReadPresentedPixels(tip, &w, &h);
  ASSERT_GT(w, 8);
  EXPECT_EQ(px[(h / 2) * w + 2], 0xFFFFFFu);  // the background colour in the margin
  EXPECT_EQ(px[0], 0x001C30u);                // the frame in the text colour
  int inked = 0;                              // the text itself, drawn inside the margins
  for (int y = 2; y < h - 2; ++y)
    for (int x = 4; x < w - 4; ++x) inked += (px[y * w + x] & 0xFFFFFFu) != 0xFFFFFFu;
  EXPECT_GT(inked, 20);
  SendMessageW(tip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&ti));
  EXPECT_FALSE(IsWindowVisible(tip));
}

TEST_F(WindowDisplay, TooltipStaysOnTheScreenNearItsEdges) {
  HWND owner = Make(WS_POPUP | WS_VISIBLE, RECT{100, 100, 300, 200});
  HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, nullptr, nullptr);
  ASSERT_TRUE(tip);
  made_.push_back(tip);
  char16_t text[] = u"A tip of some length near the corner";
  TOOLINFOW ti{};
  ti.cbSize = 40;
  ti.uFlags = TTF_IDISHWND;
  ti.hwnd = owner;
  ti.uId = reinterpret_cast<UINT_PTR>(owner);
  ti.lpszText = text;
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  struct Case {
    POINT cursor;
    bool above;
  } cases[] = {{{sw - 5, 300}, false}, {{300, sh - 5}, true}, {{sw - 2, sh - 2}, true}, {{40, 40}, false}};
  for (const Case& c : cases) {
    SetCursorPos(c.cursor.x, c.cursor.y);
    SendMessageW(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
    RECT r;
    ASSERT_TRUE(GetWindowRect(tip, &r));
    EXPECT_GT(r.right - r.left, 40);
    EXPECT_GE(r.left, 0);
    EXPECT_LE(r.right, sw) << c.cursor.x << "," << c.cursor.y;
    EXPECT_LE(r.bottom, sh) << c.cursor.x << "," << c.cursor.y;
    if (c.above)
      EXPECT_LT(r.bottom, c.cursor.y) << "near the bottom the tip goes above the pointer";
    else
      EXPECT_GT(r.top, c.cursor.y) << "elsewhere the tip is below the pointer";
    SendMessageW(tip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&ti));
  }
}

TEST_F(WindowDisplay, TooltipsAndMenusNeverTakeTheFocus) {
  HWND owner = Make(WS_POPUP | WS_VISIBLE, RECT{100, 100, 300, 200});
  SetFocus(owner);
  velm::testing::PumpUntilIdle();
  ASSERT_EQ(GetFocus(), owner);
  struct Case {
    const char16_t* cls;
    DWORD style, ex_style;
    velm::testing::DesktopKind kind;
  } cases[] = {
      {TOOLTIPS_CLASSW, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, velm::testing::DesktopKind::kTooltip},
      {u"WindowDisplayTest", WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
       velm::testing::DesktopKind::kPopupMenu},
      {u"WindowDisplayTest", WS_POPUP, WS_EX_NOACTIVATE, velm::testing::DesktopKind::kPopupMenu},
      {u"WindowDisplayTest", WS_POPUP, WS_EX_TOOLWINDOW, velm::testing::DesktopKind::kPopupMenu},
      // An ordinary pop-up is a window of the desktop's and is activated when shown.
      {u"WindowDisplayTest", WS_POPUP, 0, velm::testing::DesktopKind::kNormal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    HWND w = CreateWindowExW(c.ex_style, c.cls, nullptr, c.style, 150, 150, 80, 30, owner, nullptr, nullptr, nullptr);
    ASSERT_TRUE(w);
    made_.push_back(w);
    EXPECT_EQ(velm::testing::DesktopKindOf(w), c.kind);
    ShowWindow(w, SW_SHOW);
    velm::testing::PumpUntilIdle();
    if (c.kind == velm::testing::DesktopKind::kNormal) {
      EXPECT_EQ(GetActiveWindow(), w);
      SetFocus(owner);
      ShowWindow(w, SW_HIDE);
      velm::testing::PumpUntilIdle();
      continue;
    }
    EXPECT_EQ(GetActiveWindow(), owner);
    // Neither a window manager that focuses it after all, nor a click, nor a call moves the focus.
    velm::testing::DesktopWindowEvent(owner, SDL_WINDOWEVENT_FOCUS_LOST);
    velm::testing::DesktopWindowEvent(w, SDL_WINDOWEVENT_FOCUS_GAINED);
    velm::testing::DesktopWindowEvent(owner, SDL_WINDOWEVENT_FOCUS_GAINED);
    velm::testing::Click(w, 5, 5);
    velm::testing::PumpUntilIdle();
    EXPECT_EQ(SetFocus(w), nullptr);
    EXPECT_EQ(GetActiveWindow(), owner);
    EXPECT_EQ(GetFocus(), owner);
    ShowWindow(w, SW_HIDE);
    velm::testing::PumpUntilIdle();
  }
}

// The owner of a modal dialog is disabled while the dialog runs; the desktop gives it the keyboard
// back when the dialog (another program's window) goes, which may be before it is enabled again. It
// is activated, and has the keyboard focus, once it is enabled; one the desktop did not focus is not.
TEST_F(WindowDisplay, AWindowTheDesktopFocusedWhileDisabledIsActivatedWhenEnabled) {
  HWND owner = Make(WS_POPUP | WS_VISIBLE, RECT{10, 10, 210, 110});
  HWND other = Make(WS_POPUP | WS_VISIBLE, RECT{300, 10, 400, 110});
  velm::testing::PumpUntilIdle();
  SetActiveWindow(owner);
  velm::testing::PumpUntilIdle();
  ASSERT_EQ(GetFocus(), owner);
  EnableWindow(owner, FALSE);
  EXPECT_EQ(GetFocus(), nullptr);
  velm::testing::DesktopWindowEvent(owner, SDL_WINDOWEVENT_FOCUS_LOST);  // the dialog takes the keyboard
  velm::testing::DesktopWindowEvent(owner, SDL_WINDOWEVENT_FOCUS_GAINED);  // and gives it back
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(GetActiveWindow(), nullptr) << "a disabled window was activated";
  EnableWindow(owner, TRUE);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(GetActiveWindow(), owner);
  EXPECT_EQ(GetFocus(), owner) << "the keys would not reach the window enabled again";

  // The desktop gave the keyboard elsewhere meanwhile: enabling the window does not take it.
  EnableWindow(owner, FALSE);
  velm::testing::DesktopWindowEvent(owner, SDL_WINDOWEVENT_FOCUS_LOST);
  velm::testing::DesktopWindowEvent(other, SDL_WINDOWEVENT_FOCUS_GAINED);
  velm::testing::PumpUntilIdle();
  EnableWindow(owner, TRUE);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(GetActiveWindow(), other);
}

// A box over its owner (the owner disabled while the box runs, as a modal run leaves it): what the
// person does to the owner reaches the box. The desktop giving the owner the keyboard (a click on it,
// Alt+Tab to it), a press on it and its close from the window manager each bring the box to the front
// with the keyboard, and the owner is neither closed nor activated under it. Enabled again, its close
// closes it.
TEST_F(WindowDisplay, WhatThePersonDoesToADisabledOwnerBringsItsBoxToTheFront) {
  HWND owner = Make(WS_POPUP | WS_VISIBLE, RECT{10, 10, 410, 310});
  HWND other = Make(WS_POPUP | WS_VISIBLE, RECT{500, 10, 600, 110});
  HWND box = Make(WS_POPUP, RECT{100, 100, 300, 200}, owner);
  ASSERT_TRUE(owner && other && box);
  EnableWindow(owner, FALSE);
  ShowWindow(box, SW_SHOW);
  velm::testing::PumpUntilIdle();
  ASSERT_EQ(GetActiveWindow(), box);
  const struct {
    const char* what;
    std::function<void()> act;
  } ways[] = {
      {"the desktop gives the owner the keyboard",
       [&] {
         velm::testing::DesktopWindowEvent(other, SDL_WINDOWEVENT_FOCUS_LOST);
         velm::testing::DesktopWindowEvent(owner, SDL_WINDOWEVENT_FOCUS_GAINED);
       }},
      {"a press on the owner", [&] { velm::testing::Click(owner, 20, 250); }},
      {"the window manager's close of the owner",
       [&] { velm::testing::DesktopWindowEvent(owner, SDL_WINDOWEVENT_CLOSE); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    // The person was in another window meanwhile.
    velm::testing::DesktopWindowEvent(box, SDL_WINDOWEVENT_FOCUS_LOST);
    velm::testing::DesktopWindowEvent(other, SDL_WINDOWEVENT_FOCUS_GAINED);
    velm::testing::PumpUntilIdle();
    ASSERT_EQ(GetActiveWindow(), other);
    log_.clear();
    way.act();
    velm::testing::PumpUntilIdle();
    EXPECT_EQ(GetActiveWindow(), box);
    EXPECT_EQ(GetFocus(), box);
    EXPECT_TRUE(IsWindow(owner));
    EXPECT_EQ(Find(owner, WM_CLOSE), nullptr) << "the owner was closed under its box";
  }
  // The box done, the owner's close is its own again.
  EnableWindow(owner, TRUE);
  DestroyWindow(box);
  velm::testing::PumpUntilIdle();
  velm::testing::DesktopWindowEvent(owner, SDL_WINDOWEVENT_CLOSE);
  velm::testing::PumpUntilIdle();
  EXPECT_FALSE(IsWindow(owner));
}

// A file or colour dialog whose program never shows a window, or never takes the keyboard: no dialog
// program at all, one that ends at once (a cancel, nothing, an answer), fails or dies of a signal.
// The desktop never took the keyboard from the owner, so no activation comes back to it; it had the
// focus taken by being disabled, and has it back once the dialog ends, where it was (a child of its
// own too), so its keys reach it at once. One the desktop took the keyboard from meanwhile is not
// activated by the dialog's end: the keyboard stays where the person went.
class AnsweringAtOnce : public velm::DialogProvider {
 public:
  explicit AnsweringAtOnce(std::function<void()> meanwhile = nullptr) : meanwhile_(std::move(meanwhile)) {}
  bool ChooseFile(const velm::FileDialogRequest&, std::u16string* path) override {
    if (meanwhile_) meanwhile_();
    *path = u"/tmp/chosen.txt";
    return true;
  }
  bool ChooseColor(const velm::ColorDialogRequest&, COLORREF*) override {
    if (meanwhile_) meanwhile_();
    return false;
  }

 private:
  std::function<void()> meanwhile_;
};

TEST_F(WindowDisplay, TheOwnerOfADialogThatNeverTookTheKeyboardHasItBackAfter) {
  HWND owner = Make(WS_POPUP | WS_VISIBLE, RECT{10, 10, 210, 110});
  HWND other = Make(WS_POPUP | WS_VISIBLE, RECT{300, 10, 400, 110});
  HWND child = CreateWindowExW(0, u"WindowDisplayTest", u"c", WS_CHILD | WS_VISIBLE, 5, 5, 50, 20, owner, nullptr,
                               nullptr, nullptr);
  ASSERT_TRUE(owner && other && child);
  velm::testing::PumpUntilIdle();
  // The dialog programs of the default provider: a folder of stand-ins as the whole PATH.
  const std::string folder = ::testing::TempDir() + "dialog_keys_" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  const char* old_path = std::getenv("PATH");
  const std::string saved_path = old_path ? old_path : "";
  setenv("PATH", folder.c_str(), 1);
  auto stand_in = [&](const std::string& body) {
    const std::string file = folder + "/zenity";
    std::filesystem::remove(file);
    if (body.empty()) return;
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs(("#!/bin/sh\n" + body).c_str(), f);
    std::fclose(f);
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  };
  AnsweringAtOnce at_once;
  struct Case {
    const char* what;
    velm::DialogProvider* provider;  // null: the default one, running `zenity`
    std::string zenity;              // its script; empty: none on PATH
  } cases[] = {
      {"no dialog program", nullptr, ""},
      {"one that exits 1 at once", nullptr, "exit 1\n"},
      {"one that ends at once with nothing", nullptr, "exit 0\n"},
      {"one that answers garbage", nullptr, "echo 'no path here'\nexit 0\n"},
      {"one that dies of a signal", nullptr, "kill -KILL $$\n"},
      {"one that answers a file at once", nullptr, "echo /tmp/chosen.txt\nexit 0\n"},
      {"a provider that answers at once", &at_once, ""},
  };
  for (const HWND focus_before : {owner, child}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (focus_before == child ? ", the focus on a child" : ""));
      stand_in(c.zenity);
      velm::SetDialogProvider(c.provider);
      SetFocus(focus_before);
      velm::testing::PumpUntilIdle();
      ASSERT_EQ(GetActiveWindow(), owner);
      ASSERT_EQ(GetFocus(), focus_before);
      WCHAR file[MAX_PATH] = {};
      OPENFILENAMEW ofn = {};
      ofn.lStructSize = sizeof ofn;
      ofn.hwndOwner = owner;
      ofn.lpstrFile = file;
      ofn.nMaxFile = MAX_PATH;
      GetOpenFileNameW(&ofn);
      velm::testing::PumpUntilIdle();
      EXPECT_TRUE(IsWindowEnabled(owner));
      EXPECT_EQ(GetActiveWindow(), owner);
      EXPECT_EQ(GetFocus(), focus_before) << "the keys would reach nothing after the file dialog";
      CHOOSECOLORW cc = {};
      cc.lStructSize = sizeof cc;
      cc.hwndOwner = owner;
      ChooseColorW(&cc);
      velm::testing::PumpUntilIdle();
      EXPECT_EQ(GetFocus(), focus_before) << "the keys would reach nothing after the colour dialog";
    }
  }

  // The desktop gave the keyboard to another window while the dialog was up, and not back: the end
  // of the dialog takes nothing from it.
  AnsweringAtOnce elsewhere([&] {
    velm::testing::DesktopWindowEvent(owner, SDL_WINDOWEVENT_FOCUS_LOST);
    velm::testing::DesktopWindowEvent(other, SDL_WINDOWEVENT_FOCUS_GAINED);
    velm::testing::PumpUntilIdle();
  });
  velm::SetDialogProvider(&elsewhere);
  SetFocus(owner);
  velm::testing::PumpUntilIdle();
  WCHAR file[MAX_PATH] = {};
  OPENFILENAMEW ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  EXPECT_TRUE(GetOpenFileNameW(&ofn));
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(GetActiveWindow(), other);
  EXPECT_EQ(GetFocus(), other);

  velm::SetDialogProvider(nullptr);
  setenv("PATH", saved_path.c_str(), 1);
  std::filesystem::remove_all(folder);
}

// The desktop's close (the window manager's, a task bar's) of a window whose modal dialog is up does
// not reach it, as no other input does: the owner is not taken down under the dialog. Enabled again,
// the window closes.
TEST_F(WindowDisplay, TheDesktopsCloseOfADisabledWindowDoesNotReachIt) {
  HWND owner = Make(WS_POPUP | WS_VISIBLE, RECT{10, 10, 210, 110});
  velm::testing::PumpUntilIdle();
  EnableWindow(owner, FALSE);
  log_.clear();
  velm::testing::DesktopWindowEvent(owner, SDL_WINDOWEVENT_CLOSE);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(Find(owner, WM_CLOSE), nullptr) << "closed under its modal dialog";
  ASSERT_TRUE(IsWindow(owner));
  EnableWindow(owner, TRUE);
  velm::testing::DesktopWindowEvent(owner, SDL_WINDOWEVENT_CLOSE);
  velm::testing::PumpUntilIdle();
  EXPECT_NE(Find(owner, WM_CLOSE), nullptr);
  EXPECT_FALSE(IsWindow(owner));
}

TEST_F(WindowDisplay, ChildWindowsPaintIntoTheirParentAndTakeTheMouse) {
  HWND top = Make(WS_POPUP | WS_VISIBLE, RECT{0, 0, 60, 40});
  HWND child = CreateWindowExW(0, u"WindowDisplayTest", u"c", WS_CHILD | WS_VISIBLE, 20, 10, 30, 20, top, nullptr,
                               nullptr, nullptr);
  ASSERT_TRUE(child);
  velm::testing::PumpUntilIdle();
  RECT r;
  GetWindowRect(child, &r);
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.top, 10);
  HDC dc = GetDC(child);
  RECT all{-100, -100, 100, 100};
  HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(dc, &all, b);  // clipped to the child
  DeleteObject(b);
  ReleaseDC(child, dc);
  int w, h;
  auto px = velm::testing::ReadPresentedPixels(top, &w, &h);
  EXPECT_EQ(px[10 * w + 20], 0x0000FFu);
  EXPECT_EQ(px[29 * w + 49], 0x0000FFu);
  EXPECT_NE(px[9 * w + 20], 0x0000FFu);
  EXPECT_NE(px[10 * w + 19], 0x0000FFu);
  EXPECT_EQ(WindowFromPoint(POINT{25, 15}), child);
  EXPECT_EQ(WindowFromPoint(POINT{5, 5}), top);
  POINT p{25, 15};
  MapWindowPoints(nullptr, child, &p, 1);
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 5);
  EXPECT_TRUE(IsChild(top, child));
}

TEST_F(WindowDisplay, BadHandlesAndArgumentsFailWithoutHarm) {
  HWND bad = reinterpret_cast<HWND>(0x7654321);
  RECT r;
  POINT p{0, 0};
  PAINTSTRUCT ps;
  SetLastError(0);
  EXPECT_FALSE(GetWindowRect(bad, &r));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(GetClientRect(bad, &r));
  EXPECT_FALSE(SetWindowPos(bad, nullptr, 0, 0, 1, 1, 0));
  EXPECT_FALSE(ShowWindow(bad, SW_SHOW));
  EXPECT_FALSE(ClientToScreen(bad, &p));
  EXPECT_FALSE(InvalidateRect(bad, nullptr, TRUE));
  EXPECT_FALSE(UpdateWindow(bad));
  EXPECT_EQ(BeginPaint(bad, &ps), nullptr);
  EXPECT_EQ(GetDC(bad), nullptr);
  EXPECT_EQ(ReleaseDC(bad, reinterpret_cast<HDC>(0x1234)), 0);
  EXPECT_EQ(SetFocus(bad), nullptr);
  EXPECT_EQ(SetCapture(bad), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(SetWindowRgn(bad, nullptr, FALSE), 0);
  EXPECT_FALSE(EnableWindow(bad, FALSE));
  TRACKMOUSEEVENT tme{sizeof(tme) - 1, TME_LEAVE, bad, 0};
  EXPECT_FALSE(TrackMouseEvent(&tme));
  tme.cbSize = sizeof(tme);
  EXPECT_FALSE(TrackMouseEvent(&tme));
  EXPECT_FALSE(TrackMouseEvent(nullptr));
  HWND h = Make(WS_POPUP, RECT{0, 0, 10, 10});
  EXPECT_FALSE(GetWindowRect(h, nullptr));
  EXPECT_FALSE(EndPaint(h, nullptr));
  EXPECT_EQ(BeginPaint(h, nullptr), nullptr);
  EXPECT_FALSE(GetCursorPos(nullptr));
  EXPECT_EQ(GetKeyState(0), 0);
  EXPECT_EQ(GetKeyState(100000), 0);
  EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(1)), nullptr);
  EXPECT_NE(LoadCursorW(nullptr, IDC_HAND), nullptr);
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETWORKAREA, 0, nullptr, 0));
  EXPECT_FALSE(SetClipboardData(CF_UNICODETEXT, nullptr));  // not open
}

TEST_F(WindowDisplay, CursorsOfModulesComeFromTheirCurResources) {
  HINSTANCE self = GetModuleHandleW(nullptr);
  HCURSOR c = LoadCursorW(self, MAKEINTRESOURCEW(109));
  ASSERT_TRUE(c);
  EXPECT_EQ(LoadCursorW(self, MAKEINTRESOURCEW(109)), c);  // loaded once
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  SetCursor(arrow);
  EXPECT_EQ(SetCursor(c), arrow);
  EXPECT_EQ(GetCursor(), c);
  SetCursor(arrow);
  // Missing and malformed resources fail, and the caller takes a system cursor.
  EXPECT_EQ(LoadCursorW(self, MAKEINTRESOURCEW(110)), nullptr);
  EXPECT_EQ(LoadCursorW(self, MAKEINTRESOURCEW(111)), nullptr);
}

TEST_F(WindowDisplay, CaretInvertsItsRectangleBlinksAndStaysOutOfPainting) {
  base::TestClock clock;
  HWND h = Make(WS_POPUP | WS_VISIBLE, RECT{0, 0, 30, 20});
  velm::testing::PumpUntilIdle();  // painted with the class brush
  int w, ht;
  auto at = [&](int x, int y) { return velm::testing::ReadPresentedPixels(h, &w, &ht)[y * 30 + x]; };
  const uint32_t bg = at(6, 6);
  ASSERT_TRUE(CreateCaret(h, nullptr, 2, 10));
  SetCaretPos(5, 5);
  EXPECT_EQ(at(6, 6), bg);  // a new caret is hidden
  ShowCaret(h);
  EXPECT_EQ(at(6, 6), ~bg & 0xFFFFFFu);
  EXPECT_EQ(at(7, 6), bg);
  clock.AdvanceMillis(GetCaretBlinkTime());
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(at(6, 6), bg);  // blinked off
  clock.AdvanceMillis(GetCaretBlinkTime());
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(at(6, 6), ~bg & 0xFFFFFFu);

  // Painting sees the window without the caret; it comes back after.
  InvalidateRect(h, nullptr, FALSE);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  EXPECT_EQ(GetPixel(dc, 6, 6), GetSysColor(COLOR_WINDOW));
  EndPaint(h, &ps);
  EXPECT_EQ(at(6, 6), ~bg & 0xFFFFFFu);

  SetCaretPos(10, 5);
  EXPECT_EQ(at(6, 6), bg);
  EXPECT_EQ(at(11, 6), ~bg & 0xFFFFFFu);
  HideCaret(h);
  EXPECT_EQ(at(11, 6), bg);
  POINT p;
  EXPECT_TRUE(GetCaretPos(&p));
  EXPECT_EQ(p.x, 10);
  EXPECT_TRUE(DestroyCaret());
  EXPECT_FALSE(GetCaretPos(&p));
}

}  // namespace
