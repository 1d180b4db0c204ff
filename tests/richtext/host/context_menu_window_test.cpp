// The context menu of a "VelmQuor20W" window under the headless driver: a right click in the
// selection asks the host's object callback for a menu (with the selection's type and range), the
// menu shows at the click (its pixels read back while it is up, the focus staying in the engine),
// and its item is chosen with the mouse or with the keys; the parent gets WM_COMMAND and the menu
// is destroyed. Without a callback nothing shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "richtext/display/view_factory.h"
#include "richtext/support/engine_windows.h"
#include "richtext/support/ole_callback_stub.h"
#include "test_support/window_test_support.h"

namespace {

struct MenuCallback : quortest::OleCallbackStub {
  HRESULT GetContextMenu(WORD seltype, IOleObject* poleobj, CHARRANGE* pchrg, HMENU* phmenu) override {
    asked++;
    type = seltype;
    range = *pchrg;
    object = poleobj != nullptr;
    HMENU m = CreatePopupMenu();
    AppendMenuW(m, MF_STRING, 201, u"Copy");
    AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(m, MF_STRING, 202, u"Select all");
    *phmenu = made = m;
    return S_OK;
  }
  int asked = 0;
  WORD type = 0;
  CHARRANGE range{-1, -1};
  bool object = false;
  HMENU made = nullptr;
};

// What the parent window saw while a menu was up, and the test's hand on the menu.
struct Watch {
  std::function<void(HWND menu, int turn)> on_idle;
  int turns = 0;
  HWND menu = nullptr;
  std::vector<WPARAM> commands;
};
Watch* g_watch = nullptr;

LRESULT CALLBACK MenuParentProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (g_watch && msg == WM_ENTERIDLE && wparam == MSGF_MENU) {
    g_watch->menu = reinterpret_cast<HWND>(lparam);
    if (g_watch->on_idle) g_watch->on_idle(g_watch->menu, g_watch->turns);
    // A menu the test failed to close goes with Escape rather than hanging the test.
    if (++g_watch->turns > 50) {
      velm::testing::KeyDown(hwnd, VK_ESCAPE);
      velm::testing::KeyUp(hwnd, VK_ESCAPE);
    }
    return 0;
  }
  if (g_watch && msg == WM_COMMAND && !lparam) {
    g_watch->commands.push_back(wparam);
    return 0;
  }
  return quortest::WhiteParentProc(hwnd, msg, wparam, lparam);
}

class ContextMenuWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = SetViewFactory(nullptr);
    parent_ = quortest::MakeParentWindow(u"QuorMenuParent", MenuParentProc, 320, 200);
    ASSERT_NE(parent_, nullptr);
    font_ = quortest::MakePinnedFont();
    edit_ = quortest::MakeEngineWindow(parent_, ES_MULTILINE, 10, 10, 280, 120, 7, font_);
    ASSERT_NE(edit_, nullptr);
    SetWindowTextW(edit_, u"hello world");
    SetFocus(edit_);
    SendMessageW(edit_, EM_SETSEL, 0, 5);
    velm::testing::PumpUntilIdle();
    g_watch = &watch_;
  }
  void TearDown() override {
    g_watch = nullptr;
    SendMessageW(edit_, EM_SETOLECALLBACK, 0, 0);
    DestroyWindow(parent_);
    velm::testing::PumpUntilIdle();
    DeleteObject(font_);
    UnregisterClassW(u"QuorMenuParent", nullptr);
    SetViewFactory(old_);
  }
  // A point inside "hello", in the parent's client coordinates (the parent is at 0,0 on screen).
  POINT InSelection() {
    LRESULT r = SendMessageW(edit_, EM_POSFROMCHAR, 2, 0);
    return POINT{10 + static_cast<SHORT>(LOWORD(r)) + 2, 10 + static_cast<SHORT>(HIWORD(r)) + 6};
  }

  PFNCREATEVIEW old_ = nullptr;
  HWND parent_ = nullptr;
  HWND edit_ = nullptr;
  HFONT font_ = nullptr;
  Watch watch_;
  MenuCallback cb;  // outlives the engine's reference (TearDown takes it back)
};

TEST_F(ContextMenuWindow, WithoutACallbackNoMenuShows) {
  POINT p = InSelection();
  velm::testing::Click(parent_, p.x, p.y, 3);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(watch_.turns, 0);
  EXPECT_TRUE(watch_.commands.empty());
}

TEST_F(ContextMenuWindow, TheCallbacksMenuShowsAtTheClickAndAClickChooses) {
  ASSERT_TRUE(SendMessageW(edit_, EM_SETOLECALLBACK, 0, reinterpret_cast<LPARAM>(&cb)));
  POINT p = InSelection();
  RECT placed{};
  HWND focus_while_up = nullptr;
  int ink = 0, menu_colour = 0;
  watch_.on_idle = [&](HWND menu, int turn) {
    if (turn != 0) return;
    GetWindowRect(menu, &placed);
    focus_while_up = GetFocus();
    int w = 0, h = 0;
    std::vector<uint32_t> px = velm::testing::ReadPixels(menu, &w, &h);
    const COLORREF c = GetSysColor(COLOR_MENU);
    const uint32_t bg = static_cast<uint32_t>((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
    for (int y = 2; y < 16 && y < h; y++)
      for (int x = 2; x < w - 2; x++) {
        if ((px[static_cast<size_t>(y) * w + x] & 0xFFFFFF) == bg) menu_colour++;
        else ink++;
      }
    if (const char* png = std::getenv("VELM_QUOR_MENU_PNG")) velm::testing::SavePng(menu, png);
    velm::testing::Click(menu, 30, 5);  // on "Copy"
  };
  velm::testing::Click(parent_, p.x, p.y, 3);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(cb.asked, 1);
  EXPECT_EQ(cb.type, SEL_TEXT | SEL_MULTICHAR);
  EXPECT_EQ(cb.range.cpMin, 0);
  EXPECT_EQ(cb.range.cpMax, 5);
  EXPECT_FALSE(cb.object);
  EXPECT_EQ(placed.left, p.x);
  EXPECT_EQ(placed.top, p.y);
  EXPECT_EQ(focus_while_up, edit_);
  EXPECT_GT(menu_colour, 100);
  EXPECT_GT(ink, 10);
  ASSERT_EQ(watch_.commands.size(), 1u);
  EXPECT_EQ(LOWORD(watch_.commands[0]), 201);
  EXPECT_FALSE(IsWindow(watch_.menu));
  EXPECT_FALSE(DestroyMenu(cb.made));  // the engine destroyed it
  EXPECT_EQ(GetFocus(), edit_);
}

TEST_F(ContextMenuWindow, KeysChooseFromTheMenuWhileTheEngineKeepsTheFocus) {
  ASSERT_TRUE(SendMessageW(edit_, EM_SETOLECALLBACK, 0, reinterpret_cast<LPARAM>(&cb)));
  watch_.on_idle = [&](HWND, int turn) {
    if (turn != 0) return;
    for (int vk : {VK_DOWN, VK_DOWN, VK_RETURN}) {
      velm::testing::KeyDown(parent_, vk);
      velm::testing::KeyUp(parent_, vk);
    }
  };
  POINT p = InSelection();
  velm::testing::Click(parent_, p.x, p.y, 3);
  velm::testing::PumpUntilIdle();
  ASSERT_EQ(watch_.commands.size(), 1u);
  EXPECT_EQ(LOWORD(watch_.commands[0]), 202);
  // The keys went to the menu, not into the text.
  WCHAR buf[64] = {};
  GetWindowTextW(edit_, buf, 64);
  EXPECT_EQ(std::u16string(buf), u"hello world");
  EXPECT_EQ(GetFocus(), edit_);

  // Escape closes the menu with nothing chosen.
  watch_.turns = 0;
  watch_.on_idle = [&](HWND, int turn) {
    if (turn != 0) return;
    velm::testing::KeyDown(parent_, VK_ESCAPE);
    velm::testing::KeyUp(parent_, VK_ESCAPE);
  };
  velm::testing::Click(parent_, p.x, p.y, 3);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(cb.asked, 2);
  EXPECT_EQ(watch_.commands.size(), 1u);
}

}  // namespace
