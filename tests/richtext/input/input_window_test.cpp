// End to end: a "VelmQuor20W" window on the engine's own views under the headless driver, driven by
// the platform's injected input: typing, clicks, drags with the highlight in the read-back pixels,
// Shift+arrows, Ctrl+Z, an input-method pre-edit and commit, and the wheel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/clock.h"
#include "richtext/display/view_factory.h"
#include "richtext/input/input_messages.h"
#include "richtext/input/smooth_scroll.h"
#include "richtext/support/display_support.h"
#include "richtext/support/engine_windows.h"
#include "test_support/test_util.h"
#include "test_support/window_test_support.h"

namespace {

constexpr int kLeft = 10, kTop = 10;

class InputWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = SetViewFactory(nullptr);
    ResetWheelAccumulator();
    ResetWheelAcceleration();
    parent_ = quortest::MakeParentWindow(u"QuorInputParent", quortest::WhiteParentProc, 320, 200);
    ASSERT_NE(parent_, nullptr);
    font_ = quortest::MakePinnedFont();
    edit_ = quortest::MakeEngineWindow(parent_, WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL, kLeft, kTop, 280, 120, 7,
                                       font_);
    ASSERT_NE(edit_, nullptr);
    SetFocus(edit_);
    velm::testing::PumpUntilIdle();
  }
  void TearDown() override {
    for (int vk : {VK_SHIFT, VK_CONTROL}) velm::testing::KeyUp(parent_, vk);
    velm::testing::PumpUntilIdle();
    DestroyWindow(parent_);
    velm::testing::PumpUntilIdle();
    DeleteObject(font_);
    UnregisterClassW(u"QuorInputParent", nullptr);
    SetViewFactory(old_);
  }
  std::u16string Text() {
    WCHAR buf[512] = {};
    SendMessageW(edit_, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buf));
    return buf;
  }
  // The text as the engine keeps it (paragraphs end in CR), without the final mark.
  std::u16string Body() {
    WCHAR buf[512] = {};
    GETTEXTEX gt = {sizeof(buf), GT_DEFAULT, 1200, nullptr, nullptr};
    SendMessageW(edit_, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&gt), reinterpret_cast<LPARAM>(buf));
    std::u16string s = buf;
    if (!s.empty() && s.back() == u'\r') s.pop_back();
    return s;
  }
  CHARRANGE Sel() {
    CHARRANGE cr = {-1, -1};
    SendMessageW(edit_, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&cr));
    return cr;
  }
  // The client point of a character, in the parent's client coordinates.
  POINT PosInParent(LONG cp) {
    LRESULT r = SendMessageW(edit_, EM_POSFROMCHAR, static_cast<WPARAM>(cp), 0);
    return POINT{kLeft + static_cast<SHORT>(LOWORD(r)), kTop + static_cast<SHORT>(HIWORD(r))};
  }
  // Each event is taken before the next, so the key state the engine reads is the one of its message.
  void Key(int vk, bool shift = false, bool ctrl = false) {
    auto step = [](auto f) {
      f();
      velm::testing::PumpUntilIdle();
    };
    if (shift) step([&] { velm::testing::KeyDown(parent_, VK_SHIFT); });
    if (ctrl) step([&] { velm::testing::KeyDown(parent_, VK_CONTROL); });
    step([&] { velm::testing::KeyDown(parent_, vk); });
    step([&] { velm::testing::KeyUp(parent_, vk); });
    if (ctrl) step([&] { velm::testing::KeyUp(parent_, VK_CONTROL); });
    if (shift) step([&] { velm::testing::KeyUp(parent_, VK_SHIFT); });
  }
  uint32_t PixelAt(POINT pt) {
    int w = 0, h = 0;
    auto px = velm::testing::ReadPixels(parent_, &w, &h);
    if (pt.x < 0 || pt.y < 0 || pt.x >= w || pt.y >= h) return 0xFFFFFFFF;
    return px[static_cast<size_t>(pt.y) * w + pt.x] & 0xFFFFFF;
  }
  // How many pixels of a row span have the colour.
  int CountColour(LONG y, LONG x0, LONG x1, uint32_t colour) {
    int w = 0, h = 0, n = 0;
    auto px = velm::testing::ReadPixels(parent_, &w, &h);
    for (LONG x = x0; x < x1 && x < w; x++) n += (px[static_cast<size_t>(y) * w + x] & 0xFFFFFF) == colour;
    return n;
  }

  PFNCREATEVIEW old_ = nullptr;
  HWND parent_ = nullptr;
  HWND edit_ = nullptr;
  HFONT font_ = nullptr;
};

TEST_F(InputWindow, TypingClicksDragsKeysUndoPreeditAndWheel) {
  // Typed text arrives.
  velm::testing::TypeText(parent_, "hello world");
  velm::testing::PumpUntilIdle();
  ASSERT_EQ(Text(), u"hello world");

  // A click puts the caret where EM_POSFROMCHAR says.
  POINT p3 = PosInParent(3);
  velm::testing::Click(parent_, p3.x + 1, p3.y + 4);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(Sel().cpMin, 3);
  EXPECT_EQ(Sel().cpMax, 3);
  POINT caret = {};
  GetCaretPos(&caret);
  EXPECT_EQ(caret.x, p3.x - kLeft);

  // A drag selects what EM_EXGETSEL reports, and the highlight shows.
  POINT p6 = PosInParent(6), p11 = PosInParent(11);
  velm::testing::MouseDown(parent_, p6.x + 1, p6.y + 4);
  velm::testing::PumpUntilIdle();
  velm::testing::MouseMove(parent_, p11.x - 1, p11.y + 4);
  velm::testing::PumpUntilIdle();
  velm::testing::MouseUp(parent_, p11.x - 1, p11.y + 4);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(Sel().cpMin, 6);
  EXPECT_EQ(Sel().cpMax, 11);
  const uint32_t highlight = PixelOf(GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_GT(CountColour(p6.y + 2, p6.x, p11.x, highlight), (p11.x - p6.x) / 3);
  EXPECT_EQ(CountColour(p6.y + 2, PosInParent(0).x, p3.x, highlight), 0);
  if (const char* png = std::getenv("VELM_QUOR_INPUT_PNG")) velm::testing::SavePng(parent_, png);

  // Shift+arrows extend; Ctrl+Z undoes the typing that replaced the selection.
  Key(VK_LEFT);
  EXPECT_EQ(Sel().cpMax, 6);
  Key(VK_RIGHT, true);
  Key(VK_RIGHT, true);
  EXPECT_EQ(Sel().cpMin, 6);
  EXPECT_EQ(Sel().cpMax, 8);
  velm::testing::TypeText(parent_, "X");
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(Text(), u"hello Xrld");
  Key('Z', false, true);
  EXPECT_EQ(Text(), u"hello world");

  // An input-method pre-edit shows in the text (and the pixels), then commits.
  SendMessageW(edit_, EM_SETSEL, 11, 11);
  velm::testing::PumpUntilIdle();
  POINT pEnd = PosInParent(11);
  ASSERT_TRUE(velm::ImeOnPreedit(edit_, u"中文", 2));
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(Text(), u"hello world中文");
  const uint32_t window = PixelOf(GetSysColor(COLOR_WINDOW));
  int inked = 0;
  for (int dy = 0; dy < 16; dy++) inked += 24 - CountColour(pEnd.y + dy, pEnd.x + 1, pEnd.x + 25, window);
  EXPECT_GT(inked, 20);
  ASSERT_TRUE(velm::ImeOnCommit(edit_, u"中文"));
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(Text(), u"hello world中文");
  EXPECT_EQ(SendMessageW(edit_, EM_GETIMECOMPMODE, 0, 0), 0);

  // The wheel scrolls.
  std::u16string lines;
  for (int i = 0; i < 60; i++) lines += u"line\r";
  SetWindowTextW(edit_, lines.c_str());
  velm::testing::PumpUntilIdle();
  base::TestClock clock;
  POINT mid = {kLeft + 100, kTop + 50};
  velm::testing::MouseMove(parent_, mid.x, mid.y);
  velm::testing::Wheel(parent_, -1.0f);
  velm::testing::PumpUntilIdle();
  for (int i = 0; i < 20; i++) {
    clock.AdvanceMillis(25);
    base::test::RunUntilIdle();
    velm::testing::PumpUntilIdle();
  }
  EXPECT_GT(SendMessageW(edit_, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}


// Real key sequences as the platform delivers them (key down, the character it translates, key up),
// each queued at once before the engine sees any of it: one press does its work once, and a chord
// keeps its modifier although the modifier's release is already queued behind it.
TEST_F(InputWindow, KeySequencesQueuedAtOnceActOnce) {
  struct Step {
    int vk;
    bool down;
  };
  auto press = [](int vk) { return std::vector<Step>{{vk, true}, {vk, false}}; };
  auto chord = [](int mod, int vk) { return std::vector<Step>{{mod, true}, {vk, true}, {vk, false}, {mod, false}}; };
  struct Case {
    const char* name;
    std::u16string before;
    LONG caret;
    std::vector<Step> keys;
    std::u16string after;
  } cases[] = {
      {"Enter", u"ab", 1, press(VK_RETURN), u"a\rb"},
      {"Shift+Enter", u"ab", 1, chord(VK_SHIFT, VK_RETURN), u"a\rb"},
      {"Ctrl+Enter", u"ab", 1, chord(VK_CONTROL, VK_RETURN), u"a\rb"},
      {"Tab", u"ab", 1, press(VK_TAB), u"a\tb"},
      {"Ctrl+Tab", u"ab", 1, chord(VK_CONTROL, VK_TAB), u"a\tb"},
      {"Backspace", u"abc", 2, press(VK_BACK), u"ac"},
      {"Ctrl+Backspace", u"one two", 7, chord(VK_CONTROL, VK_BACK), u"one "},
      {"Escape", u"ab", 1, press(VK_ESCAPE), u"ab"},
      {"Ctrl+A then Delete", u"abc", 1, [&] {
         auto k = chord(VK_CONTROL, 'A');
         k.push_back({VK_DELETE, true});
         k.push_back({VK_DELETE, false});
         return k;
       }(), u""},
      {"Ctrl+C then Ctrl+V", u"ab", 2, [&] {
         std::vector<Step> k = {{VK_SHIFT, true}, {VK_HOME, true}, {VK_HOME, false}, {VK_SHIFT, false},
                                {VK_CONTROL, true}, {'C', true}, {'C', false}, {VK_CONTROL, false},
                                {VK_END, true}, {VK_END, false}, {VK_CONTROL, true}, {'V', true},
                                {'V', false}, {VK_CONTROL, false}};
         return k;
       }(), u"abab"},
  };
  for (const Case& c : cases) {
    SetWindowTextW(edit_, c.before.c_str());
    SendMessageW(edit_, EM_SETSEL, c.caret, c.caret);
    SendMessageW(edit_, EM_EMPTYUNDOBUFFER, 0, 0);
    velm::testing::PumpUntilIdle();
    for (const Step& k : c.keys) {
      if (k.down) velm::testing::KeyDown(parent_, k.vk);
      else velm::testing::KeyUp(parent_, k.vk);
    }
    velm::testing::PumpUntilIdle();
    EXPECT_EQ(Body(), c.after) << c.name;
  }

  // Typing, then Ctrl+Z queued whole: the typing is undone, no "z" is typed.
  SetWindowTextW(edit_, u"");
  velm::testing::PumpUntilIdle();
  velm::testing::TypeText(parent_, "typed");
  velm::testing::PumpUntilIdle();
  ASSERT_EQ(Body(), u"typed");
  for (const Step& k : chord(VK_CONTROL, 'Z')) {
    if (k.down) velm::testing::KeyDown(parent_, k.vk);
    else velm::testing::KeyUp(parent_, k.vk);
  }
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(Body(), u"");
}

}  // namespace
