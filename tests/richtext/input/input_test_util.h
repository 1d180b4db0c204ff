// Shared fixture of the input tests: an engine on the engine's own views in the pinned font, with
// the focus, and a visible window that receives the injected keys and buttons so that the key
// state the engine reads (GetKeyState, GetAsyncKeyState) is the platform's own.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "base/clock.h"
#include "richtext/input/input_messages.h"
#include "richtext/input/selection.h"
#include "richtext/input/smooth_scroll.h"
#include "richtext/support/display_support.h"
#include "test_support/test_util.h"
#include "test_support/window_test_support.h"

class InputTest : public DisplayTest {
 protected:
  void SetUp() override {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"QuorInputSink";
    RegisterClassW(&wc);
    sink_ = CreateWindowExW(0, u"QuorInputSink", u"sink", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(sink_, nullptr);
    velm::testing::PumpUntilIdle();
    ResetWheelAccumulator();
    ResetWheelAcceleration();
  }
  void TearDown() override {
    host_.reset();
    ReleaseAll();
    DestroyWindow(sink_);
    velm::testing::PumpUntilIdle();
    DisplayTest::TearDown();
  }
  // An engine with the focus; client 200 x 100 unless given.
  void MakeFocused(DWORD bits, RECT client = {0, 0, 200, 100}) {
    MakeEngine(bits, client);
    host_->Send(WM_SETFOCUS);
  }
  // Modifier keys as the desktop reports them.
  void Press(int vk) {
    velm::testing::KeyDown(sink_, vk);
    velm::testing::PumpUntilIdle();
  }
  void Release(int vk) {
    velm::testing::KeyUp(sink_, vk);
    velm::testing::PumpUntilIdle();
  }
  void ReleaseAll() {
    for (int vk : {VK_SHIFT, VK_CONTROL, VK_MENU}) {
      velm::testing::KeyUp(sink_, vk);
    }
    velm::testing::MouseUp(sink_, 1, 1, 1);
    velm::testing::MouseUp(sink_, 1, 1, 2);
    velm::testing::MouseUp(sink_, 1, 1, 3);
    velm::testing::PumpUntilIdle();
  }
  // A key with modifiers held ("shift", "ctrl", "shift+ctrl"); the engine's answer.
  HRESULT Key(int vk, const std::string& mods = "") {
    bool shift = mods.find("shift") != std::string::npos, ctrl = mods.find("ctrl") != std::string::npos;
    if (shift) Press(VK_SHIFT);
    if (ctrl) Press(VK_CONTROL);
    host_->Send(WM_KEYDOWN, static_cast<WPARAM>(vk), 1);
    HRESULT hr = host_->lastHr;
    if (ctrl) Release(VK_CONTROL);
    if (shift) Release(VK_SHIFT);
    return hr;
  }
  void Type(const std::u16string& s) {
    for (char16_t ch : s) host_->Send(WM_CHAR, ch, 1);
  }
  // The left (or another) button held down as the desktop reports it; the engine gets the message.
  void ButtonState(int button, bool down) {
    if (down) velm::testing::MouseDown(sink_, 1, 1, button);
    else velm::testing::MouseUp(sink_, 1, 1, button);
    velm::testing::PumpUntilIdle();
  }
  static LPARAM At(POINT pt) { return MAKELPARAM(pt.x, pt.y); }
  CHARRANGE Sel() {
    CHARRANGE cr = {-1, -1};
    host_->Send(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&cr));
    return cr;
  }
  void SetSel(LONG a, LONG b) { host_->Send(EM_SETSEL, a, b); }
  CTxtSelection* Selection() { return Engine()->GetSelection(); }
  // A point inside the character at cp (a quarter of the way into its cell, mid-height).
  POINT Inside(LONG cp) {
    POINT a = PosFromChar(cp), b = PosFromChar(cp + 1);
    LONG dx = b.y == a.y && b.x > a.x ? (b.x - a.x) / 4 : 2;
    return POINT{a.x + std::max<LONG>(1, dx), a.y + 4};
  }
  std::u16string Text() { return host_->Text(); }
  // Runs the test clock forward in steps so that timers fire in order.
  void Advance(base::TestClock& clock, int ms, int step = 5) {
    for (int t = 0; t < ms; t += step) {
      clock.AdvanceMillis(step);
      base::test::RunUntilIdle();
    }
  }

  HWND sink_ = nullptr;
};
