// Pop-up menus on the display: building and destroying menus, TrackPopupMenu's placement, drawing
// (pixels read back while the menu is up), choosing with the mouse and with the keys, cancelling,
// WM_COMMAND or the returned id as the flags say, and the focus that never moves.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "test_support/window_test_support.h"
#include "win32.h"

namespace {

using velm::testing::PumpUntilIdle;

struct Seen {
  std::vector<WPARAM> commands;
  // For each close the owner took: whether its menu was up then.
  std::vector<bool> closes;
  int idle_turns = 0;
  HWND menu = nullptr;
  std::function<void(HWND menu, int turn)> on_idle;
};
Seen* g_seen = nullptr;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (g_seen && msg == WM_COMMAND) g_seen->commands.push_back(wp);
  if (g_seen && msg == WM_CLOSE) g_seen->closes.push_back(g_seen->menu && IsWindow(g_seen->menu));
  if (g_seen && msg == WM_ENTERIDLE && wp == MSGF_MENU) {
    g_seen->menu = reinterpret_cast<HWND>(lp);
    if (g_seen->on_idle) g_seen->on_idle(g_seen->menu, g_seen->idle_turns);
    // A menu the test failed to close goes with Escape rather than hanging the test.
    if (++g_seen->idle_turns > 50) {
      velm::testing::KeyDown(hwnd, VK_ESCAPE);
      velm::testing::KeyUp(hwnd, VK_ESCAPE);
    }
    return 0;
  }
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    FillRect(ps.hdc, &ps.rcPaint, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

class Menu : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = u"MenuOwner";
    ASSERT_NE(RegisterClassW(&wc), 0);
    owner_ = CreateWindowExW(0, u"MenuOwner", u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(owner_, nullptr);
    SetActiveWindow(owner_);
    SetFocus(owner_);
    SetTimer(owner_, 1, 20, nullptr);  // keeps idle turns coming while a menu waits
    PumpUntilIdle();
    g_seen = &seen_;
    menu_ = CreatePopupMenu();
    ASSERT_NE(menu_, nullptr);
    ASSERT_TRUE(AppendMenuW(menu_, MF_STRING, 101, u"&Copy\tCtrl+C"));
    ASSERT_TRUE(AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(AppendMenuW(menu_, MF_STRING | MF_GRAYED, 102, u"Paste"));
    ASSERT_TRUE(AppendMenuW(menu_, MF_STRING, 103, u"Select all"));
  }
  void TearDown() override {
    g_seen = nullptr;
    DestroyMenu(menu_);
    DestroyWindow(owner_);
    PumpUntilIdle();
    UnregisterClassW(u"MenuOwner", nullptr);
  }
  static void Press(HWND top, int vk) {
    velm::testing::KeyDown(top, vk);
    velm::testing::KeyUp(top, vk);
  }
  HWND owner_ = nullptr;
  HMENU menu_ = nullptr;
  Seen seen_;
};

TEST_F(Menu, BadHandlesAndSubMenusAreRefused) {
  HMENU m = CreatePopupMenu();
  EXPECT_TRUE(DestroyMenu(m));
  EXPECT_FALSE(DestroyMenu(m));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
  EXPECT_FALSE(AppendMenuW(m, MF_STRING, 1, u"x"));
  EXPECT_FALSE(TrackPopupMenu(m, 0, 10, 10, 0, owner_, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
  EXPECT_FALSE(TrackPopupMenu(menu_, 0, 10, 10, 0, reinterpret_cast<HWND>(0x1234), nullptr));
  HMENU sub = CreatePopupMenu();
  EXPECT_FALSE(AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"More"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  DestroyMenu(sub);
  HMENU empty = CreatePopupMenu();
  EXPECT_FALSE(TrackPopupMenu(empty, TPM_RETURNCMD, 10, 10, 0, owner_, nullptr));
  DestroyMenu(empty);
}

// Down skips the separator and the greyed item; Enter chooses; the id comes back and no
// WM_COMMAND is posted. The keys went to the focus window, which kept the focus.
TEST_F(Menu, KeysChooseAndTheIdIsReturned) {
  Press(owner_, VK_DOWN);
  Press(owner_, VK_DOWN);
  Press(owner_, VK_RETURN);
  EXPECT_EQ(TrackPopupMenu(menu_, TPM_RETURNCMD | TPM_NONOTIFY, 50, 40, 0, owner_, nullptr), 103);
  PumpUntilIdle();
  EXPECT_TRUE(seen_.commands.empty());
  EXPECT_EQ(seen_.idle_turns, 0);  // TPM_NONOTIFY
  EXPECT_EQ(GetFocus(), owner_);

  // Up from nothing wraps to the last item; Escape cancels with nothing chosen.
  Press(owner_, VK_UP);
  Press(owner_, VK_ESCAPE);
  EXPECT_EQ(TrackPopupMenu(menu_, TPM_RETURNCMD | TPM_NONOTIFY, 50, 40, 0, owner_, nullptr), 0);
  Press(owner_, VK_UP);
  Press(owner_, VK_UP);
  Press(owner_, VK_RETURN);
  EXPECT_EQ(TrackPopupMenu(menu_, TPM_RETURNCMD | TPM_NONOTIFY, 50, 40, 0, owner_, nullptr), 101);
}

// The menu is drawn at the point while it is up: frame, menu colour, text, and the item under the
// pointer highlighted. A click chooses and the owner gets WM_COMMAND; the focus and the active
// window stay where they were.
TEST_F(Menu, ShownAtThePointAndChosenWithAClick) {
  const uint32_t kMenuColour = GetSysColor(COLOR_MENU);
  const uint32_t kHighlight = GetSysColor(COLOR_HIGHLIGHT);
  auto rgb = [](COLORREF c) { return static_cast<uint32_t>((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c)); };
  RECT placed{};
  HWND focus_while_up = nullptr, active_while_up = nullptr;
  int menu_px = 0, ink_px = 0, hot_px = 0;
  seen_.on_idle = [&](HWND menu, int turn) {
    int w = 0, h = 0;
    std::vector<uint32_t> px = velm::testing::ReadPixels(menu, &w, &h);
    if (turn == 0) {
      GetWindowRect(menu, &placed);
      focus_while_up = GetFocus();
      active_while_up = GetActiveWindow();
      for (int y = 1; y < 18 && y < h; y++)
        for (int x = 1; x < w - 1; x++) {
          uint32_t p = px[static_cast<size_t>(y) * w + x] & 0xFFFFFF;
          if (p == rgb(kMenuColour)) menu_px++;
          else ink_px++;
        }
      velm::testing::MouseMove(menu, 30, 6);
    } else if (turn == 1) {
      for (int x = 1; x < w - 1; x++) hot_px += (px[static_cast<size_t>(3) * w + x] & 0xFFFFFF) == rgb(kHighlight);
      velm::testing::Click(menu, 30, 6);
    }
  };
  EXPECT_TRUE(TrackPopupMenu(menu_, TPM_RIGHTBUTTON, 120, 80, 0, owner_, nullptr));
  EXPECT_EQ(placed.left, 120);
  EXPECT_EQ(placed.top, 80);
  EXPECT_GT(placed.right - placed.left, 60);
  EXPECT_EQ(focus_while_up, owner_);
  EXPECT_EQ(active_while_up, owner_);
  EXPECT_GT(menu_px, 200);  // the menu colour fills the item
  EXPECT_GT(ink_px, 10);    // and its text is drawn on it
  EXPECT_GT(hot_px, 40);    // the item under the pointer is highlighted
  EXPECT_FALSE(IsWindow(seen_.menu));
  PumpUntilIdle();
  ASSERT_EQ(seen_.commands.size(), 1u);
  EXPECT_EQ(LOWORD(seen_.commands[0]), 101);
  EXPECT_EQ(HIWORD(seen_.commands[0]), 0);
  EXPECT_EQ(GetFocus(), owner_);
}

// The right button chooses only with TPM_RIGHTBUTTON; a press outside the menu cancels it.
TEST_F(Menu, RightButtonAndPressOutside) {
  seen_.on_idle = [&](HWND menu, int turn) {
    if (turn == 0) velm::testing::Click(menu, 30, 6, 3);  // ignored without TPM_RIGHTBUTTON
    if (turn == 1) velm::testing::Click(owner_, 390, 290);  // outside the menu
  };
  EXPECT_TRUE(TrackPopupMenu(menu_, 0, 20, 20, 0, owner_, nullptr));
  PumpUntilIdle();
  EXPECT_TRUE(seen_.commands.empty());
  EXPECT_GE(seen_.idle_turns, 2);

  seen_.idle_turns = 0;
  seen_.on_idle = [&](HWND menu, int turn) {
    if (turn == 0) velm::testing::Click(menu, 30, 6, 3);
  };
  EXPECT_EQ(TrackPopupMenu(menu_, TPM_RIGHTBUTTON | TPM_RETURNCMD, 20, 20, 0, owner_, nullptr), 101);
}

// The owner closed from outside while its menu is up (the window manager's close, or the desktop
// ending the program, which posts the same close): the menu ends first, as cancelled, and the owner
// takes the close only once TrackPopupMenu has returned, so the code that opened the menu never finds
// its window gone under it.
void ExpectTheMenuToEndBeforeTheClose(Seen& seen, HMENU menu, HWND owner, const std::function<void()>& close) {
  seen.on_idle = [&](HWND, int turn) {
    if (turn == 0) close();
  };
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 20, 20, 0, owner, nullptr), 0);
  EXPECT_TRUE(IsWindow(owner)) << "closed while its menu was up";
  EXPECT_TRUE(seen.closes.empty());
  PumpUntilIdle();
  EXPECT_EQ(seen.closes, std::vector<bool>{false}) << "the close did not come once the menu was gone";
  EXPECT_FALSE(IsWindow(owner));
}

TEST_F(Menu, TheWindowManagersCloseOfTheOwnerEndsItsMenuFirst) {
  ExpectTheMenuToEndBeforeTheClose(seen_, menu_, owner_, [&] { velm::testing::DesktopWindowEvent(owner_, SDL_WINDOWEVENT_CLOSE); });
}

TEST_F(Menu, ACloseOfTheOwnerPostedMeanwhileEndsItsMenuFirst) {
  ExpectTheMenuToEndBeforeTheClose(seen_, menu_, owner_, [&] { PostMessageW(owner_, WM_SYSCOMMAND, SC_CLOSE, 0); });
}

}  // namespace
