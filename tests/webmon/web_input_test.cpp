// Window messages as the web view forwards them, turned into page input.
#include <gtest/gtest.h>

#include "webmon/web_input.h"

using webmon::Key;
using webmon::PageInput;

namespace {

LPARAM Point(int x, int y) { return static_cast<LPARAM>((x & 0xFFFF) | ((y & 0xFFFF) << 16)); }
// The wheel's signed delta in the high word.
WPARAM Turn(int delta) { return static_cast<WPARAM>(static_cast<uint16_t>(delta)) << 16; }

}  // namespace

TEST(WebInput, MouseMessages) {
  webmon::InputTranslator t;
  // Relative coordinates may be negative (a drag out of the view).
  auto move = t.Translate(WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, Point(-5, 300), 0);
  ASSERT_EQ(move.size(), 1u);
  EXPECT_EQ(move[0].kind, PageInput::kMotion);
  EXPECT_EQ(move[0].x, -5);
  EXPECT_EQ(move[0].y, 300);
  EXPECT_EQ(move[0].modifiers, webmon::kButton1 | webmon::kShift);

  struct Case {
    UINT message;
    WPARAM wparam;
    PageInput::Kind kind;
    int button;
    unsigned modifiers;
  } cases[] = {
      // A press carries the state before it, a release the button still held.
      {WM_LBUTTONDOWN, MK_LBUTTON, PageInput::kButtonPress, 1, 0},
      {WM_LBUTTONUP, 0, PageInput::kButtonRelease, 1, webmon::kButton1},
      {WM_LBUTTONDBLCLK, MK_LBUTTON, PageInput::kButtonPress, 1, 0},
      {WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, PageInput::kButtonPress, 3, webmon::kControl},
      {WM_RBUTTONUP, 0, PageInput::kButtonRelease, 3, webmon::kButton3},
      {WM_MBUTTONDOWN, MK_MBUTTON, PageInput::kButtonPress, 2, 0},
      {WM_MBUTTONUP, 0, PageInput::kButtonRelease, 2, webmon::kButton2},
  };
  for (const Case& c : cases) {
    auto out = t.Translate(c.message, c.wparam, Point(7, 9), 0);
    ASSERT_EQ(out.size(), 1u) << c.message;
    EXPECT_EQ(out[0].kind, c.kind) << c.message;
    EXPECT_EQ(out[0].button, c.button) << c.message;
    EXPECT_EQ(out[0].modifiers, c.modifiers) << c.message;
    EXPECT_EQ(out[0].x, 7);
    EXPECT_EQ(out[0].y, 9);
  }

  // The leave notice carries no point: the last one is used.
  t.Translate(WM_MOUSEMOVE, 0, Point(40, 50), 0);
  auto leave = t.Translate(WM_MOUSELEAVE, 0, 0, 0);
  ASSERT_EQ(leave.size(), 1u);
  EXPECT_EQ(leave[0].kind, PageInput::kLeave);
  EXPECT_EQ(leave[0].x, 40);
  EXPECT_EQ(leave[0].y, 50);
}

TEST(WebInput, WheelInWholeNotches) {
  webmon::InputTranslator t;
  // Away from the user scrolls up; half notches wait for their other half.
  auto up = t.Translate(WM_MOUSEWHEEL, Turn(240), Point(3, 4), 0);
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].kind, PageInput::kScroll);
  EXPECT_EQ(up[0].scroll_y, -2);
  EXPECT_EQ(up[0].scroll_x, 0);
  EXPECT_EQ(up[0].x, 3);
  EXPECT_TRUE(t.Translate(WM_MOUSEWHEEL, Turn(-60), Point(3, 4), 0).empty());
  auto down = t.Translate(WM_MOUSEWHEEL, Turn(-60), Point(3, 4), 0);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].scroll_y, 1);
  auto right = t.Translate(WM_MOUSEHWHEEL, Turn(120), Point(3, 4), 0);
  ASSERT_EQ(right.size(), 1u);
  EXPECT_EQ(right[0].scroll_x, 1);
  EXPECT_EQ(right[0].scroll_y, 0);
}

TEST(WebInput, KeysAndCharacters) {
  webmon::InputTranslator t;
  struct Case {
    UINT message;
    WPARAM vk;
    unsigned held;
    size_t events;
    Key key;
    char32_t character;
  } cases[] = {
      {WM_KEYDOWN, VK_BACK, 0, 1, Key::kBackspace, 0},
      {WM_KEYUP, VK_RETURN, 0, 1, Key::kReturn, 0},
      {WM_KEYDOWN, VK_LEFT, webmon::kShift, 1, Key::kLeft, 0},
      {WM_KEYDOWN, VK_F4, 0, 1, static_cast<Key>(static_cast<int>(Key::kF1) + 3), 0},
      // Typed letters come as WM_CHAR; as shortcuts they come with their key.
      {WM_KEYDOWN, 'A', 0, 0, Key::kNone, 0},
      {WM_KEYDOWN, 'A', webmon::kControl, 1, Key::kNone, U'a'},
      {WM_KEYDOWN, '1', webmon::kControl | webmon::kAlt, 0, Key::kNone, 0},
  };
  for (const Case& c : cases) {
    auto out = t.Translate(c.message, c.vk, 0, c.held);
    ASSERT_EQ(out.size(), c.events) << c.vk;
    if (!c.events) continue;
    EXPECT_EQ(out[0].kind, c.message == WM_KEYUP ? PageInput::kKeyRelease : PageInput::kKeyPress);
    EXPECT_EQ(out[0].key, c.key);
    EXPECT_EQ(out[0].character, c.character);
    EXPECT_EQ(out[0].modifiers, c.held);
  }

  auto typed = t.Translate(WM_CHAR, u'中', 0, webmon::kShift);
  ASSERT_EQ(typed.size(), 2u);
  EXPECT_EQ(typed[0].kind, PageInput::kKeyPress);
  EXPECT_EQ(typed[1].kind, PageInput::kKeyRelease);
  EXPECT_EQ(typed[0].character, U'中');
  EXPECT_EQ(typed[0].modifiers, webmon::kShift);
  // Control characters and Ctrl shortcuts were sent with their keys.
  EXPECT_TRUE(t.Translate(WM_CHAR, 0x08, 0, 0).empty());
  EXPECT_TRUE(t.Translate(WM_CHAR, 0x01, 0, webmon::kControl).empty());
  EXPECT_TRUE(t.Translate(WM_CHAR, u'a', 0, webmon::kControl).empty());
  // AltGr (Ctrl+Alt) types.
  EXPECT_EQ(t.Translate(WM_CHAR, u'@', 0, webmon::kControl | webmon::kAlt).size(), 2u);
  // A surrogate pair is one character; a lone low half is dropped.
  EXPECT_TRUE(t.Translate(WM_CHAR, 0xD83D, 0, 0).empty());
  auto emoji = t.Translate(WM_CHAR, 0xDE00, 0, 0);
  ASSERT_EQ(emoji.size(), 2u);
  EXPECT_EQ(emoji[0].character, U'\U0001F600');
  EXPECT_TRUE(t.Translate(WM_CHAR, 0xDE00, 0, 0).empty());
  // Messages the page has no use for.
  EXPECT_TRUE(t.Translate(WM_IME_COMPOSITION, 0, 0, 0).empty());
}
