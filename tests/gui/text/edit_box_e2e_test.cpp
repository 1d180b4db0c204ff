// End to end, headless: an "Edit" box in a window that ZuGuiCreateWindow builds from a test layout.
// Input is injected as the desktop delivers it (keys with their text, then an input-method
// composition); the pixels read back and the box's "Get" are checked. The engine here is the
// in-process fake (it types characters and input-method results and draws its text through the host).
#include <gtest/gtest.h>

#include "base/clock.h"
#include "gui/core/window_fixture.h"
#include "gui/text/fake_engine.h"
#include "gui/text/zu_rich_edit_wrapper.h"
#include "test_support/test_util.h"
#include "win/imm.h"

using namespace factory_test;

namespace {

const char kLayout[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window Size="320,120" Title="edit" id="root">
  <VLayout id="body" bk_color="255,255,255,255">
    <Edit id="name" width="240" height="30" padding="20,20,0,0" text_color="255,0,0,0"/>
  </VLayout>
</Window>)";

// The box lies at (20, 20, 240, 30); its inner edit 3 px inside.
constexpr int kLeft = 23, kTop = 23, kRight = 257, kBottom = 47;

class EditBoxWindowTest : public ::testing::Test {
 protected:
  EditBoxWindowTest() : pkg_({{"Main.xml", kLayout}}) {
    client_.on_created = [this](HWND, ZuWidgetWindow* window) { window_ = window; };
    client_.Create(nullptr);
    velm::testing::PumpUntilIdle();
    hwnd_ = client_.hwnd;
  }
  ~EditBoxWindowTest() override {
    if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
    velm::testing::PumpUntilIdle();
  }
  void Pump() { velm::testing::PumpUntilIdle(); }
  void Run(int ms) { base::test::RunFor(clock_, base::TimeDelta::FromMilliseconds(ms)); }
  // The inner edit's pixels, row by row.
  std::vector<uint32_t> BoxPixels() {
    int w = 0, h = 0;
    std::vector<uint32_t> px = velm::testing::ReadPixels(hwnd_, &w, &h);
    std::vector<uint32_t> out;
    for (int y = kTop; y < kBottom && y < h; ++y)
      for (int x = kLeft; x < kRight && x < w; ++x) out.push_back(px[static_cast<size_t>(y * w + x)] & 0xFFFFFF);
    return out;
  }
  static int Dark(const std::vector<uint32_t>& px) {
    int n = 0;
    for (uint32_t p : px) n += ((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF)) < 3 * 128;
    return n;
  }
  static int Differ(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
  }
  void Save(const char* name) {
    if (const char* dir = std::getenv("VELM_SAVE_PNG")) velm::testing::SavePng(hwnd_, std::string(dir) + "/" + name);
  }
  void Key(int vk, const char* text) {
    velm::testing::KeyDown(hwnd_, vk);
    velm::testing::TypeText(hwnd_, text);
    velm::testing::KeyUp(hwnd_, vk);
    Pump();
  }

  base::TestClock clock_;
  velm::testing::ScopedFakeEngine engine_;
  ScopedFramework fw_;
  TestPackage pkg_;
  RecordingClient client_;
  ZuWidgetWindow* window_ = nullptr;
  HWND hwnd_ = nullptr;
};

TEST_F(EditBoxWindowTest, ClickTypeComposeAndBlink) {
  ASSERT_NE(hwnd_, nullptr);
  ASSERT_NE(window_, nullptr);
  const std::vector<uint32_t> empty = BoxPixels();
  EXPECT_EQ(Dark(empty), 0);

  velm::testing::MouseMove(hwnd_, 100, 35);
  velm::testing::Click(hwnd_, 100, 35);
  Pump();
  Key('A', "a");
  Key('B', "b");
  Key('C', "c");
  // The composition runs in the input method; only its result reaches the box.
  EXPECT_TRUE(velm::ImeOnPreedit(hwnd_, u"你好", 2));
  Pump();
  EXPECT_TRUE(velm::ImeOnCommit(hwnd_, u"你好"));
  Pump();

  ZuGuiArgs args;
  window_->ExecCmd(nullptr, u"name", u"Get", &args);
  EXPECT_EQ(args.GetChildWString("ValueW"), u"abc你好");
  EXPECT_EQ(args.GetChildString("Value"), "abc你好");

  // The text shows in the box.
  const std::vector<uint32_t> typed = BoxPixels();
  EXPECT_GT(Dark(typed), 20);
  Save("e2e_edit_typed.png");

  // The caret toggles with each 550 ms tick and comes back after two.
  Run(550);
  Pump();
  const std::vector<uint32_t> first = BoxPixels();
  Run(550);
  Pump();
  const std::vector<uint32_t> second = BoxPixels();
  Run(550);
  Pump();
  const std::vector<uint32_t> third = BoxPixels();
  EXPECT_GT(Differ(first, second), 0);
  EXPECT_EQ(Differ(first, third), 0);
  // Only the caret changes: a thin column as tall as a line or so.
  EXPECT_LT(Differ(first, second), 2 * (kBottom - kTop));
}

// The box has the keyboard; the desktop gives it to another program and back. The typing after it
// goes to the box again, as on every desktop: the window's deactivation took the box's focus, its
// activation gives it back. Not to a box hidden meanwhile, and not over a widget that took the
// keyboard meanwhile.
TEST_F(EditBoxWindowTest, TheBoxHasTheKeysAgainWhenTheWindowIsActivatedAgain) {
  ASSERT_NE(hwnd_, nullptr);
  auto text = [&] {
    ZuGuiArgs args;
    window_->ExecCmd(nullptr, u"name", u"Get", &args);
    return args.GetChildWString("ValueW");
  };
  // SDL's window events, as the desktop's focus moves (kFocusGained and _LOST).
  constexpr int kFocusGained = 12, kFocusLost = 13;
  auto away_and_back = [&] {
    velm::testing::DesktopWindowEvent(hwnd_, kFocusLost);
    Pump();
    EXPECT_NE(GetActiveWindow(), hwnd_);
    velm::testing::DesktopWindowEvent(hwnd_, kFocusGained);
    Pump();
    EXPECT_EQ(GetActiveWindow(), hwnd_);
  };
  velm::testing::MouseMove(hwnd_, 100, 35);
  velm::testing::Click(hwnd_, 100, 35);
  Pump();
  Key('A', "a");
  away_and_back();
  Key('B', "b");
  EXPECT_EQ(text(), u"ab") << "the typing after the keyboard came back went elsewhere";
  // Twice over, and by the window's own activation (another window of the program's activated, then
  // this one again).
  away_and_back();
  Key('C', "c");
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"EditBoxOtherWindow";
  RegisterClassW(&wc);
  HWND other = CreateWindowExW(0, u"EditBoxOtherWindow", u"other", WS_POPUP | WS_VISIBLE, 400, 400, 50, 50, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  Pump();
  SetActiveWindow(other);
  Pump();
  SetActiveWindow(hwnd_);
  Pump();
  Key('D', "d");
  EXPECT_EQ(text(), u"abcd");

  // Hidden while the window was inactive: the box does not take the keys back.
  SetActiveWindow(other);
  Pump();
  ZuGuiArgs hide;
  hide.SetChildString("Value", "false");
  window_->ExecCmd(nullptr, u"name", u"SetVisible", &hide);
  SetActiveWindow(hwnd_);
  Pump();
  Key('E', "e");
  ZuGuiArgs show;
  show.SetChildString("Value", "true");
  window_->ExecCmd(nullptr, u"name", u"SetVisible", &show);
  Pump();
  EXPECT_EQ(text(), u"abcd") << "a hidden box took the keys";
  DestroyWindow(other);
  Pump();
  UnregisterClassW(u"EditBoxOtherWindow", nullptr);
}

}  // namespace
