// Relaying of messages by the rich edit and the text element, against the fake engine: which messages
// reach the engine, how often a press arrives, focus, the listener's say over keys and characters,
// password mode, and two edits in one window.
#include "gui/core/zu_caret_mgr.h"
#include "gui/text/zu_rich_edit.h"
#include "gui/text/zu_text_element.h"
#include "text_test_util.h"

namespace {

using text_test::Key;
using text_test::Point;
using text_test::Press;
using text_test::RecordingListener;
using text_test::Route;
using text_test::TextFixture;
using text_test::Type;
using velm::testing::FakeTextServices;

const UINT kRelayed[] = {WM_CHAR, WM_KEYDOWN, WM_KEYUP, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_MOUSEMOVE,
                         WM_MOUSELEAVE, WM_LBUTTONUP, WM_RBUTTONUP, WM_RBUTTONDOWN, WM_NCACTIVATE};

class RelayTest : public TextFixture {
 protected:
  ZuRichEdit* MakeEdit(int x, int y, uint32_t style = 0x80) {
    auto* edit = new ZuRichEdit(host(), host()->window(), 0, 0, 0, 0, style, 1);
    edit->SetPos(ZuRect().SetXYWH(x, y, 150, 24));
    edit->SetEditListener(&listener_);
    return edit;
  }
  ZuTextElement* MakeElement(int x, int y) {
    auto* element = new ZuTextElement(host(), host()->window(), 0, 0, 0, 0, ES_NOHIDESEL, 0, nullptr);
    element->SetPos(ZuRect().SetXYWH(x, y, 150, 40));
    element->SetEditListener(&listener_);
    return element;
  }
  RecordingListener listener_;
};

// Every message of a broad sample goes to a focused widget; only the eleven arrive.
template <class W>
void ExpectOnlyTheElevenPass(RelayTest* t, W* w, FakeTextServices* engine) {
  const UINT sample[] = {WM_TIMER, WM_COMMAND, WM_SETCURSOR, WM_PAINT, WM_SIZE, WM_MOUSEWHEEL, WM_SYSKEYDOWN,
                         WM_SYSCHAR, WM_CHAR, WM_KEYUP, WM_MOUSELEAVE, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_NCACTIVATE,
                         WM_LBUTTONUP, WM_MOUSEMOVE, WM_CLOSE, WM_USER + 5, WM_IME_CHAR, WM_MBUTTONDOWN};
  engine->ClearMessages();
  for (UINT msg : sample) {
    const LPARAM lp = Point(2, 2);  // outside the widget: presses and releases there do not move focus
    WPARAM wp = msg == WM_NCACTIVATE ? 1 : (msg == WM_CHAR ? 'q' : 0);
    w->OnMessage(t->host()->window(), msg, wp, lp, nullptr);
  }
  for (UINT msg : sample) {
    bool listed = false;
    for (UINT ok : kRelayed) listed |= msg == ok;
    if (!listed) {
      EXPECT_EQ(engine->Count(msg), 0) << "message 0x" << std::hex << msg << " reached the engine";
    }
  }
  EXPECT_EQ(engine->Count(WM_TIMER), 0);
  EXPECT_EQ(engine->Count(WM_COMMAND), 0);
  EXPECT_EQ(engine->Count(WM_CHAR), 1);
  EXPECT_EQ(engine->Count(WM_RBUTTONDOWN), 1);
}

TEST_F(RelayTest, OnlyTheElevenMessagesPass) {
  ZuRichEdit* edit = MakeEdit(10, 10);
  edit->SetFocus();
  ExpectOnlyTheElevenPass(this, edit, EngineOf(edit));
  ZuTextElement* element = MakeElement(10, 100);
  element->SetFocus();
  ExpectOnlyTheElevenPass(this, element, EngineOf(element));
}

TEST_F(RelayTest, DoubleClickNeverReachesTheEngineAndSelectsAll) {
  ZuRichEdit* edit = MakeEdit(10, 10);
  ZuTextElement* element = MakeElement(10, 100);
  edit->SetText(u"hello");
  element->SetText(u"world");
  for (ZuTextBase* w : std::initializer_list<ZuTextBase*>{edit, element}) {
    FakeTextServices* engine = EngineOf(w);
    const ZuRect f = w->GetFrameRect();
    text_test::PlaceCursor(host(), f.left + 5, f.top + 5);
    engine->ClearMessages();
    Route(host(), WM_LBUTTONDBLCLK, MK_LBUTTON, Point(f.left + 5, f.top + 5));
    EXPECT_EQ(engine->Count(WM_LBUTTONDBLCLK), 0);
    EXPECT_EQ(engine->sel_start(), 0);
    EXPECT_EQ(engine->sel_end(), 5);
  }
  // Read-only: the double click selects nothing.
  edit->SetReadOnly(true);
  edit->SetSelection(1, 1);
  text_test::PlaceCursor(host(), 15, 15);
  Route(host(), WM_LBUTTONDBLCLK, MK_LBUTTON, Point(15, 15));
  EXPECT_EQ(EngineOf(edit)->sel_end(), 1);
}

TEST_F(RelayTest, OnePressArrivesOnce) {
  ZuRichEdit* edit = MakeEdit(10, 10);
  ZuTextElement* element = MakeElement(10, 100);
  for (ZuTextBase* w : std::initializer_list<ZuTextBase*>{edit, element}) {
    FakeTextServices* engine = EngineOf(w);
    const ZuRect f = w->GetFrameRect();
    // Unfocused, then focused: each press reaches the engine once.
    for (int round = 0; round < 2; ++round) {
      engine->ClearMessages();
      Press(host(), f.left + 8, f.top + 6);
      EXPECT_EQ(engine->Count(WM_LBUTTONDOWN), 1) << "round " << round;
      EXPECT_TRUE(w->HasFocus());
    }
  }
  // The element also records the press point for its drag.
  EXPECT_EQ(EngineOf(element)->Count(EM_PRIVATE_LINERECT), 1);
  EXPECT_EQ(listener_.CountOf("press:18,106"), 2);
}

TEST_F(RelayTest, PressOutsideKillsTheFocusOnce) {
  ZuRichEdit* edit = MakeEdit(10, 10);
  ZuTextElement* element = MakeElement(10, 100);
  for (ZuTextBase* w : std::initializer_list<ZuTextBase*>{edit, element}) {
    FakeTextServices* engine = EngineOf(w);
    const ZuRect f = w->GetFrameRect();
    Press(host(), f.left + 5, f.top + 5);
    ASSERT_TRUE(w->HasFocus());
    engine->ClearMessages();
    Press(host(), 300, 190);
    Press(host(), 300, 180);
    EXPECT_FALSE(w->HasFocus());
    EXPECT_EQ(engine->Count(WM_KILLFOCUS), 1);
    EXPECT_EQ(engine->Count(WM_LBUTTONDOWN), 0);
  }
}

TEST_F(RelayTest, ListenerDecidesReturnAndCharacters) {
  ZuRichEdit* edit = MakeEdit(10, 10);
  FakeTextServices* engine = EngineOf(edit);
  Press(host(), 20, 20);
  engine->ClearMessages();
  listener_.accept_return = false;
  Route(host(), WM_KEYDOWN, VK_RETURN, 1);
  EXPECT_EQ(engine->CountKey(WM_KEYDOWN, VK_RETURN), 0);
  listener_.accept_return = true;
  Route(host(), WM_KEYDOWN, VK_RETURN, 1);
  EXPECT_EQ(engine->CountKey(WM_KEYDOWN, VK_RETURN), 1);
  // Any other key reaches the engine whatever the listener answers.
  listener_.accept_return = false;
  Route(host(), WM_KEYDOWN, VK_LEFT, 1);
  EXPECT_EQ(engine->CountKey(WM_KEYDOWN, VK_LEFT), 1);
  // A refused character stays out and changes nothing; an accepted one is typed and reported.
  listener_.accept_chars = false;
  Type(host(), u"x");
  EXPECT_EQ(engine->Count(WM_CHAR), 0);
  listener_.accept_chars = true;
  listener_.log.clear();
  Type(host(), u"y");
  EXPECT_EQ(edit->GetText(), u"y");
  EXPECT_EQ(listener_.log, (std::vector<std::string>{"char:y", "changed:y"}));
  // Tab goes to the listener and never to the engine.
  engine->ClearMessages();
  listener_.log.clear();
  Route(host(), WM_KEYDOWN, VK_TAB, 1);
  EXPECT_EQ(engine->CountKey(WM_KEYDOWN, VK_TAB), 0);
  EXPECT_EQ(listener_.log, (std::vector<std::string>{"key:9"}));
}

TEST_F(RelayTest, DeleteIsReportedBeforeAndAfterTheEngine) {
  ZuRichEdit* edit = MakeEdit(10, 10);
  edit->SetText(u"ab");
  Press(host(), 12, 20);
  edit->SetSelection(0, 0);
  listener_.log.clear();
  Route(host(), WM_KEYDOWN, VK_DELETE, 1);
  EXPECT_EQ(listener_.CountOf("key:46"), 2);
  EXPECT_EQ(edit->GetText(), u"b");
  // The element reports it once, after the engine.
  ZuTextElement* element = MakeElement(10, 100);
  element->SetText(u"cd");
  Press(host(), 12, 110);
  listener_.log.clear();
  Route(host(), WM_KEYDOWN, VK_DELETE, 1);
  EXPECT_EQ(listener_.CountOf("key:46"), 1);
}

TEST_F(RelayTest, PasswordModeKeepsSpacesTabsAndMovesAway) {
  ZuRichEdit* edit = MakeEdit(10, 10);
  edit->SetPasswordMode();
  FakeTextServices* engine = EngineOf(edit);
  Press(host(), 20, 20);
  ASSERT_TRUE(edit->HasFocus());
  engine->ClearMessages();
  Type(host(), u"a b\tc");
  Route(host(), WM_MOUSEMOVE, 0, Point(30, 20));
  Route(host(), WM_MOUSEMOVE, MK_LBUTTON, Point(40, 20));
  EXPECT_EQ(engine->Count(WM_CHAR), 3);
  EXPECT_EQ(engine->CountKey(WM_CHAR, ' '), 0);
  EXPECT_EQ(engine->CountKey(WM_CHAR, '\t'), 0);
  EXPECT_EQ(engine->Count(WM_MOUSEMOVE), 0);
  EXPECT_EQ(edit->GetText(), u"abc");
  // A press inside never reaches the engine in password mode either.
  EXPECT_EQ(engine->Count(WM_LBUTTONDOWN), 0);
  // The element refuses them too.
  ZuTextElement* element = MakeElement(10, 100);
  element->SetPasswordMode();
  Press(host(), 20, 110);
  EngineOf(element)->ClearMessages();
  Type(host(), u" \tz");
  EXPECT_EQ(EngineOf(element)->Count(WM_CHAR), 1);
}

TEST_F(RelayTest, PasswordPressPicksTheDotCell) {
  ZuRichEdit* edit = MakeEdit(10, 10);
  edit->SetPasswordMode();
  edit->SetText(u"12345");
  struct Case {
    int x;
    int caret;
  } cases[] = {{0, 0}, {2, 0}, {3, 1}, {8, 1}, {9, 2}, {14, 2}, {15, 3}, {26, 4}, {27, 5}, {140, 5}};
  for (const Case& c : cases) {
    Press(host(), 10 + c.x, 20);
    int s = -1, e = -1;
    edit->GetSelection(&s, &e);
    EXPECT_EQ(s, c.caret) << "x " << c.x;
    EXPECT_EQ(e, c.caret) << "x " << c.x;
  }
}

TEST_F(RelayTest, AfterFocusingASecondBoxOnlyItTakesKeys) {
  ZuRichEdit* a = MakeEdit(10, 10);
  ZuRichEdit* b = MakeEdit(10, 50);
  Press(host(), 20, 20);
  Type(host(), u"1");
  b->SetFocus();
  EXPECT_FALSE(a->HasFocus());
  EXPECT_EQ(EngineOf(a)->Count(WM_KILLFOCUS), 1);
  Type(host(), u"2");
  EXPECT_EQ(a->GetText(), u"1");
  EXPECT_EQ(b->GetText(), u"2");
  EXPECT_TRUE(GetCaretBlinker()->IsOwner(b));
  // Another widget taking the focus manager ends the edit's focus at its next message.
  auto* plain = new ZuWidget(host());
  GetFocusManager()->SetWidget(plain);
  Type(host(), u"3");
  EXPECT_FALSE(b->HasFocus());
  EXPECT_EQ(b->GetText(), u"2");
}

TEST_F(RelayTest, ImeResultIsTypedOnceAndReported) {
  ZuRichEdit* edit = MakeEdit(10, 10);
  Press(host(), 20, 20);
  listener_.log.clear();
  ASSERT_TRUE(velm::ImeOnPreedit(host()->window(), u"ni", 2));
  EXPECT_TRUE(edit->GetImeInput()->is_composing());
  EXPECT_TRUE(edit->IsImeTimerRunning());
  ASSERT_TRUE(velm::ImeOnCommit(host()->window(), u"你"));
  EXPECT_EQ(edit->GetText(), u"你");
  EXPECT_FALSE(edit->GetImeInput()->is_composing());
  EXPECT_EQ(listener_.CountOf("changed:\\u20320"), 1);
  // The composition window follows the caret on the 200 ms timer.
  Run(250);
  HIMC himc = ImmGetContext(host()->window());
  COMPOSITIONFORM form = {};
  ASSERT_TRUE(ImmGetCompositionWindow(himc, &form));
  EXPECT_EQ(form.ptCurrentPos.x, edit->GetCaretPoint().x);
  EXPECT_EQ(form.ptCurrentPos.y, edit->GetCaretPoint().y + 5);
  ImmReleaseContext(host()->window(), himc);
  // With the input method kept off the composition goes to the listener instead of the engine (a
  // number box then swallows the characters the window's default handling makes of it).
  listener_.ime_disabled = true;
  listener_.accept_chars = false;
  listener_.log.clear();
  EngineOf(edit)->ClearMessages();
  velm::ImeOnCommit(host()->window(), u"好");
  EXPECT_EQ(EngineOf(edit)->Count(WM_IME_COMPOSITION), 0);
  EXPECT_GE(listener_.CountOf("ime"), 1);
  EXPECT_EQ(edit->GetText(), u"你");
}

TEST_F(RelayTest, NoCaretOverASelection) {
  ZuRichEdit* edit = MakeEdit(10, 10);
  ASSERT_NE(edit->GetHost(), nullptr);
  edit->SetText(u"abc");
  edit->SetFocus();
  edit->SetSelection(1, 1);
  // Two blink phases differ by the caret alone...
  auto frame = [this] {
    host()->RepaintAll();
    return host()->Pixels();
  };
  Run(550);
  const std::vector<uint32_t> a = frame();
  Run(550);
  const std::vector<uint32_t> b = frame();
  EXPECT_NE(a, b);
  // ...and not at all while text is selected.
  edit->SelectAll();
  Run(550);
  const std::vector<uint32_t> c = frame();
  Run(550);
  const std::vector<uint32_t> d = frame();
  EXPECT_EQ(c, d);
}

}  // namespace
