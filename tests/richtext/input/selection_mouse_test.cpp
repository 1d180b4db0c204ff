// The selection's caret scrolling and parking, word selection by the mouse (automatic and after a
// double click), replacement, and the mouse input rows: click and drag detection, triple click,
// the selection bar, Esc during a mouse selection and auto-scroll on timer 432.
#include "richtext/input/input_test_util.h"

namespace {

constexpr DWORD kPlain = TXTBIT_MULTILINE | TXTBIT_WORDWRAP | TXTBIT_ALLOWBEEP;

class SelectionMouse : public InputTest {};

TEST_F(SelectionMouse, ACaretLeftOfAScrolledViewBringsItAThirdOfTheViewWidthIn) {
  MakeEngine(0, RECT{0, 0, 120, 30});
  host_->scrollBars = ES_AUTOHSCROLL;
  host_->Send(WM_SETFOCUS);
  std::u16string text;
  for (int i = 0; i < 60; i++) text += static_cast<char16_t>(u'a' + i % 26);
  SetText(text);
  LONG x40 = PosFromChar(40).x;  // at scroll 0
  SetSel(60, 60);
  CDisplay* pdp = Engine()->GetDisplay();
  ASSERT_GT(pdp->GetXScroll(), x40);
  SetSel(40, 40);
  EXPECT_EQ(pdp->GetXScroll(), x40 - pdp->GetViewWidth() / 3);
  // Close to the start the view goes back to 0.
  SetSel(60, 60);
  SetSel(1, 1);
  EXPECT_EQ(pdp->GetXScroll(), 0);
}

TEST_F(SelectionMouse, ACaretThatMayNotScrollIsParked) {
  MakeEngine(kPlain, RECT{0, 0, 200, 40});
  host_->scrollBars = 0;
  host_->Send(WM_SETFOCUS);
  SetText(u"one\rtwo\rthree\rfour\rfive\rsix");
  host_->ClearLog();
  SetSel(26, 26);
  EXPECT_EQ(Selection()->CaretPoint().x, -32000);
  EXPECT_EQ(Selection()->CaretPoint().y, -32000);
  LONG dyDescent;
  EXPECT_EQ(Selection()->CaretHeight(&dyDescent), 1);
  EXPECT_EQ(host_->CountCalls("TxSetCaretPos -32000 -32000"), 1u);
  EXPECT_EQ(Engine()->GetDisplay()->GetYScroll(), 0);
  // In view again the caret has its line's height.
  SetSel(1, 1);
  EXPECT_GT(Selection()->CaretHeight(&dyDescent), 10);
}

TEST_F(SelectionMouse, AutomaticWordSelectionSnapsToWordsAndFollowsCharactersBack) {
  MakeFocused(kPlain | TXTBIT_AUTOWORDSEL, RECT{0, 0, 400, 100});
  SetText(u"hello world again");
  ButtonState(1, true);
  host_->Send(WM_LBUTTONDOWN, MK_LBUTTON, At(Inside(2)));
  EXPECT_EQ(Sel().cpMin, 2);
  host_->Send(WM_MOUSEMOVE, MK_LBUTTON, At(Inside(8)));
  EXPECT_EQ(Sel().cpMin, 0);
  EXPECT_EQ(Sel().cpMax, 12);  // the first word from its start through "world "
  host_->Send(WM_MOUSEMOVE, MK_LBUTTON, At(Inside(3)));
  EXPECT_EQ(Sel().cpMin, 2);
  EXPECT_EQ(Sel().cpMax, 3);  // by characters from the anchor
  host_->Send(WM_LBUTTONUP, 0, At(Inside(3)));
  ButtonState(1, false);
}

TEST_F(SelectionMouse, ADoubleClickSelectsTheWordAndADragBackInWordModeReturnsToIt) {
  MakeFocused(kPlain, RECT{0, 0, 400, 100});
  SetText(u"hello world again");
  ButtonState(1, true);
  host_->Send(WM_LBUTTONDBLCLK, MK_LBUTTON, At(Inside(1)));
  EXPECT_EQ(Sel().cpMin, 0);
  EXPECT_EQ(Sel().cpMax, 6);
  host_->Send(WM_MOUSEMOVE, MK_LBUTTON, At(Inside(8)));
  EXPECT_EQ(Sel().cpMin, 0);
  EXPECT_EQ(Sel().cpMax, 12);
  host_->Send(WM_MOUSEMOVE, MK_LBUTTON, At(Inside(3)));
  EXPECT_EQ(Sel().cpMin, 0);
  EXPECT_EQ(Sel().cpMax, 6);
  host_->Send(WM_LBUTTONUP, 0, At(Inside(3)));
  ButtonState(1, false);
}

TEST_F(SelectionMouse, ReplacingThreeCharactersByTwoAnswersTwo) {
  MakeFocused(kPlain);
  SetText(u"abcdef");
  SetSel(1, 4);
  EXPECT_EQ(Selection()->ReplaceRange(2, u"xy", nullptr, TRUE), 2);
  EXPECT_EQ(Text(), u"axyef");
  SELCHANGE sc = {};
  SetSel(0, 2);
  EXPECT_EQ(Selection()->GetSelectionType(&sc), SEL_TEXT | SEL_MULTICHAR);
}

TEST_F(SelectionMouse, AClickInsideTheSelectionPlacesTheCaretAndAMoveBeyondTheThresholdStartsADrag) {
  MakeFocused(kPlain, RECT{0, 0, 400, 100});
  SetText(u"hello world");
  SetSel(0, 5);
  POINT p = Inside(2);
  ButtonState(1, true);
  host_->Send(WM_LBUTTONDOWN, MK_LBUTTON, At(p));
  EXPECT_TRUE(Engine()->_state & TES_MAYDRAG);
  EXPECT_EQ(Sel().cpMax, 5);  // the selection waits
  ButtonState(1, false);
  host_->Send(WM_LBUTTONUP, 0, At(p));
  EXPECT_EQ(Sel().cpMin, 2);
  EXPECT_EQ(Sel().cpMax, 2);

  // With "DragMinDist" 2, 4 pixels keep waiting and 5 pixels start the drag.
  SetSel(0, 5);
  ButtonState(1, true);
  host_->Send(WM_LBUTTONDOWN, MK_LBUTTON, At(p));
  host_->ClearLog();
  host_->Send(WM_MOUSEMOVE, MK_LBUTTON, At(POINT{p.x + 4, p.y}));
  EXPECT_TRUE(Engine()->_state & TES_MAYDRAG);
  EXPECT_EQ(host_->CountCalls("TxSetCapture 0"), 0u);
  // The drag's loop takes the button's release from the queue and ends without a target.
  PostMessageW(sink_, WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
  host_->Send(WM_MOUSEMOVE, MK_LBUTTON, At(POINT{p.x + 5, p.y}));
  EXPECT_FALSE(Engine()->_state & (TES_MAYDRAG | TES_MOUSESELECTING));
  EXPECT_EQ(host_->CountCalls("TxSetCapture 0"), 1u);
  EXPECT_EQ(Sel().cpMax, 5);
  ButtonState(1, false);
}

TEST_F(SelectionMouse, ATripleClickSelectsTheParagraphAndCtrlInTheSelectionBarSelectsAll) {
  MakeEngine(kPlain, RECT{0, 0, 400, 100});
  host_->selBarWidth = 500;  // 5 mm
  host_->Send(WM_SETFOCUS);
  SetText(u"ab cd\ref gh\rij");
  POINT p = Inside(4);
  host_->Send(WM_LBUTTONDOWN, MK_LBUTTON, At(p));
  host_->Send(WM_LBUTTONUP, 0, At(p));
  host_->Send(WM_LBUTTONDBLCLK, MK_LBUTTON, At(p));
  EXPECT_EQ(Sel().cpMin, 3);
  host_->Send(WM_LBUTTONUP, 0, At(p));
  host_->Send(WM_LBUTTONDOWN, MK_LBUTTON, At(p));
  host_->Send(WM_LBUTTONUP, 0, At(p));
  EXPECT_EQ(Sel().cpMin, 0);
  EXPECT_EQ(Sel().cpMax, 6);  // the paragraph with its mark
  // Outside the double-click rectangle it is a plain click.
  host_->Send(WM_LBUTTONDBLCLK, MK_LBUTTON, At(p));
  host_->Send(WM_LBUTTONUP, 0, At(p));
  POINT far = Inside(9);
  host_->Send(WM_LBUTTONDOWN, MK_LBUTTON, At(far));
  host_->Send(WM_LBUTTONUP, 0, At(far));
  EXPECT_EQ(Sel().cpMin, Sel().cpMax);

  // The selection bar: a click selects the line, with Ctrl everything.
  POINT bar = {2, p.y};
  host_->Send(WM_LBUTTONDOWN, MK_LBUTTON, At(bar));
  host_->Send(WM_LBUTTONUP, 0, At(bar));
  EXPECT_EQ(Sel().cpMin, 0);
  EXPECT_EQ(Sel().cpMax, 6);
  host_->Send(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, At(bar));
  host_->Send(WM_LBUTTONUP, 0, At(bar));
  EXPECT_EQ(Sel().cpMin, 0);
  EXPECT_EQ(Sel().cpMax, Engine()->GetTextLength());
}

TEST_F(SelectionMouse, EscEndsAMouseSelectionAndOtherKeysWait) {
  MakeFocused(kPlain, RECT{0, 0, 400, 100});
  SetText(u"hello world");
  ButtonState(1, true);
  host_->Send(WM_LBUTTONDOWN, MK_LBUTTON, At(Inside(1)));
  host_->Send(WM_MOUSEMOVE, MK_LBUTTON, At(Inside(7)));
  ASSERT_TRUE(Engine()->_state & TES_MOUSESELECTING);
  EXPECT_EQ(Key('A'), S_MSG_KEY_IGNORED);
  EXPECT_EQ(Key(VK_DELETE), S_MSG_KEY_IGNORED);
  Type(u"x");
  EXPECT_EQ(Text(), u"hello world");
  host_->ClearLog();
  EXPECT_EQ(Key(VK_ESCAPE), S_OK);
  EXPECT_FALSE(Engine()->_state & (TES_MOUSESELECTING | TES_CAPTURE));
  EXPECT_EQ(host_->CountCalls("TxSetCapture 0"), 1u);
  // Later moves with the button still down no longer extend.
  CHARRANGE before = Sel();
  host_->Send(WM_MOUSEMOVE, MK_LBUTTON, At(Inside(9)));
  EXPECT_EQ(Sel().cpMax, before.cpMax);
  ButtonState(1, false);
}

TEST_F(SelectionMouse, HoldingTheButtonBelowTheViewExtendsOnTimer432) {
  base::TestClock clock;
  MakeFocused(kPlain, RECT{0, 0, 200, 60});
  std::u16string text;
  for (int i = 0; i < 40; i++) text += u"line\r";
  SetText(text);
  ButtonState(1, true);
  host_->Send(WM_LBUTTONDOWN, MK_LBUTTON, At(Inside(1)));
  host_->Send(WM_MOUSEMOVE, MK_LBUTTON, At(POINT{20, 90}));
  EXPECT_NE(std::find(host_->timers.begin(), host_->timers.end(), RETID_AUTOSCROLL), host_->timers.end());
  LONG cpAfterMove = Sel().cpMax;
  Advance(clock, 1000, 50);
  EXPECT_GT(Engine()->GetDisplay()->GetYScroll(), 0);
  EXPECT_GT(Sel().cpMax, cpAfterMove);
  ButtonState(1, false);
  host_->Send(WM_LBUTTONUP, 0, At(POINT{20, 90}));
  EXPECT_EQ(std::find(host_->timers.begin(), host_->timers.end(), RETID_AUTOSCROLL), host_->timers.end());
}

}  // namespace
