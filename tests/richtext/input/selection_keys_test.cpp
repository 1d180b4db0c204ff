// Keys and typing: moves, the final mark, goal column, undo merging of typing and deletion, VT,
// wrapped lines, beeps, read-only and single-line answers, protected text, surrogate pairs.
#include "richtext/input/input_test_util.h"

namespace {

constexpr DWORD kRich = TXTBIT_RICHTEXT | TXTBIT_MULTILINE | TXTBIT_WORDWRAP | TXTBIT_ALLOWBEEP;
constexpr DWORD kPlain = TXTBIT_MULTILINE | TXTBIT_WORDWRAP | TXTBIT_ALLOWBEEP;

class SelectionKeys : public InputTest {};

TEST_F(SelectionKeys, ShiftRightAtTheEndOfARichTextSelectsTheFinalMarkAndRightStopsBeforeIt) {
  MakeFocused(kRich);
  SetText(u"ab");
  ASSERT_EQ(Engine()->GetTextLength(), 3);  // the final paragraph mark
  SetSel(2, 2);
  LONG beeps = QuorBeepCount();
  Key(VK_RIGHT);
  EXPECT_EQ(Sel().cpMin, 2);
  EXPECT_EQ(Sel().cpMax, 2);
  EXPECT_EQ(QuorBeepCount(), beeps + 1);
  Key(VK_RIGHT, "shift");
  EXPECT_EQ(Sel().cpMin, 2);
  EXPECT_EQ(Sel().cpMax, 3);
  // Left collapses a selection to its start; Shift+Left then extends back by one character.
  Key(VK_LEFT);
  EXPECT_EQ(Sel().cpMax, 2);
  Key(VK_LEFT, "shift");
  EXPECT_EQ(Sel().cpMin, 1);
  EXPECT_EQ(Sel().cpMax, 2);
}

TEST_F(SelectionKeys, UpThenDownOverAShortLineReturnsToTheColumn) {
  MakeFocused(kPlain, RECT{0, 0, 300, 200});
  SetText(u"abcdef\rab\rabcdef");
  SetSel(5, 5);
  Key(VK_DOWN);
  EXPECT_EQ(Sel().cpMin, 9);  // the end of the short line
  Key(VK_DOWN);
  EXPECT_EQ(Sel().cpMin, 15);  // the goal column again
  Key(VK_UP);
  Key(VK_UP);
  EXPECT_EQ(Sel().cpMin, 5);
  // Home and End stay on the line; Ctrl+Home and Ctrl+End go to the text's ends.
  Key(VK_END);
  EXPECT_EQ(Sel().cpMin, 6);
  Key(VK_HOME);
  EXPECT_EQ(Sel().cpMin, 0);
  Key(VK_END, "ctrl");
  EXPECT_EQ(Sel().cpMin, 16);
  Key(VK_HOME, "shift+ctrl");
  EXPECT_EQ(Sel().cpMin, 0);
  EXPECT_EQ(Sel().cpMax, 16);
}

TEST_F(SelectionKeys, BackspaceAfterTypingMergesIntoTheTypingEntryAndDeleteStartsItsOwn) {
  MakeFocused(kPlain);
  Type(u"abc");
  Key(VK_BACK);
  EXPECT_EQ(Text(), u"ab");
  host_->Send(EM_UNDO);
  EXPECT_EQ(Text(), u"");  // typing and backspace were one entry
  EXPECT_EQ(host_->Send(EM_CANUNDO), 0);

  Type(u"xyz");
  SetSel(1, 1);
  Key(VK_DELETE);
  EXPECT_EQ(Text(), u"xz");
  host_->Send(EM_UNDO);
  EXPECT_EQ(Text(), u"xyz");  // only the deletion
  EXPECT_EQ(Sel().cpMin, 1);
  host_->Send(EM_UNDO);
  EXPECT_EQ(Text(), u"");
}

TEST_F(SelectionKeys, TypingOverADoubleClickedWordKeepsTheFollowingSpace) {
  MakeFocused(kPlain, RECT{0, 0, 300, 100});
  SetText(u"hello world");
  host_->Send(WM_LBUTTONDBLCLK, 0, At(Inside(1)));
  host_->Send(WM_LBUTTONUP, 0, At(Inside(1)));
  EXPECT_EQ(Sel().cpMin, 0);
  EXPECT_EQ(Sel().cpMax, 6);  // the word and its blank
  Type(u"X");
  EXPECT_EQ(Text(), u"X world");
}

TEST_F(SelectionKeys, VerticalTabIsALineBreakInRichTextAndAParagraphMarkInPlainText) {
  struct Case {
    DWORD bits;
    bool firstVersion;
    std::u16string expected;
  } cases[] = {
      {kRich, false, u"a\x0B" u"b\r"},
      {kRich, true, u"a\x0B" u"b\r\n"},
      {kPlain, false, u"a\rb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.expected));
    MakeFocused(c.bits);
    if (c.firstVersion) {
      ASSERT_EQ(Engine()->Enter10Mode(), S_OK);
    }
    Type(u"a\x0B" u"b");
    EXPECT_EQ(Text(), c.expected);
  }
}

TEST_F(SelectionKeys, EndOnAWrappedLineStaysOnThatLine) {
  MakeFocused(kPlain, RECT{0, 0, 80, 100});
  SetText(u"aaaa bbbb cccc dddd");
  ASSERT_GT(host_->Send(EM_GETLINECOUNT), 1);
  LONG cpLine1 = static_cast<LONG>(host_->Send(EM_LINEINDEX, 1));
  SetSel(0, 0);
  POINT line0 = PosFromChar(0);
  Key(VK_END);
  EXPECT_EQ(Sel().cpMin, cpLine1);
  EXPECT_TRUE(Selection()->GetSelFlags() & SELF_EOLSIDE);
  // The caret is drawn at the end of the first line, not at the start of the second.
  LONG dyDescent;
  LONG dyCaret = Selection()->CaretHeight(&dyDescent);
  EXPECT_LT(Selection()->CaretPoint().y, line0.y + dyCaret);
  EXPECT_GT(Selection()->CaretPoint().x, line0.x + 20);
  // Home from there goes to the start of the first line.
  Key(VK_HOME);
  EXPECT_EQ(Sel().cpMin, 0);
}

// A one-line box (the find box, the page-number box, the account fields): Home and End go to the
// text's ends, with Shift they select to them, and the one line's length is the whole text.
TEST_F(SelectionKeys, HomeAndEndInASingleLineEngineReachTheEndsOfTheText) {
  for (DWORD bits : {DWORD{0}, DWORD{TXTBIT_RICHTEXT}}) {
    SCOPED_TRACE(bits);
    MakeFocused(bits | TXTBIT_ALLOWBEEP);
    Type(u"GPL");
    Key(VK_HOME);
    Type(u"a");
    Key(VK_END);
    Type(u"b");
    EXPECT_EQ(Text().substr(0, 5), u"aGPLb");
    // End stops before a rich text's final mark; Shift+End takes it in, as on a last line.
    const LONG end = 5, all = Engine()->GetTextLength();
    Key(VK_HOME);
    Key(VK_END, "shift");
    EXPECT_EQ(Sel().cpMin, 0);
    EXPECT_EQ(Sel().cpMax, all);
    Key(VK_HOME, "shift");
    EXPECT_EQ(Sel().cpMin, 0);
    EXPECT_EQ(Sel().cpMax, 0);
    Key(VK_END);
    EXPECT_EQ(Sel().cpMin, end);
    Key(VK_HOME, "shift");
    EXPECT_EQ(Sel().cpMin, 0);
    EXPECT_EQ(Sel().cpMax, end);
    // End from inside a selection collapses to the end of the text.
    SetSel(1, 2);
    Key(VK_END);
    EXPECT_EQ(Sel().cpMin, end);
    EXPECT_EQ(Sel().cpMax, end);
    EXPECT_EQ(host_->Send(EM_LINELENGTH, 2), end);
  }
}

TEST_F(SelectionKeys, BeepsReadOnlyAndSingleLineAnswers) {
  // Ctrl+Backspace at position 0 beeps and deletes nothing.
  MakeFocused(kPlain);
  SetText(u"abc");
  SetSel(0, 0);
  LONG beeps = QuorBeepCount();
  Key(VK_BACK, "ctrl");
  EXPECT_EQ(Text(), u"abc");
  EXPECT_EQ(QuorBeepCount(), beeps + 1);
  // Ctrl+Backspace after a word deletes it.
  SetSel(3, 3);
  Key(VK_BACK, "ctrl");
  EXPECT_EQ(Text(), u"");

  // Read-only typing answers S_MSG_KEY_IGNORED and beeps only when beeping is allowed.
  for (DWORD beep : {DWORD{TXTBIT_ALLOWBEEP}, DWORD{0}}) {
    MakeFocused(TXTBIT_MULTILINE | TXTBIT_READONLY | beep);
    beeps = QuorBeepCount();
    host_->Send(WM_CHAR, 'a', 1);
    EXPECT_EQ(host_->lastHr, S_MSG_KEY_IGNORED);
    EXPECT_EQ(Text(), u"");
    EXPECT_EQ(QuorBeepCount(), beeps + (beep ? 1 : 0));
  }

  // Enter in a single-line engine beeps and answers S_FALSE.
  MakeFocused(TXTBIT_ALLOWBEEP);
  beeps = QuorBeepCount();
  EXPECT_EQ(Key(VK_RETURN), S_FALSE);
  EXPECT_EQ(QuorBeepCount(), beeps + 1);
  EXPECT_EQ(Text(), u"");
}

TEST_F(SelectionKeys, AHostRefusingProtectedTextStopsTypingButNotMoving) {
  MakeFocused(kRich);
  SetText(u"abcd");
  SetSel(0, 4);
  CHARFORMAT2W cf = {};
  cf.cbSize = sizeof(cf);
  cf.dwMask = CFM_PROTECTED;
  cf.dwEffects = CFE_PROTECTED;
  host_->Send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  host_->Send(EM_SETEVENTMASK, 0, ENM_PROTECTED);
  host_->protectedAnswer = S_FALSE;
  SetSel(2, 2);
  Type(u"x");
  Key(VK_BACK);
  Key(VK_DELETE);
  EXPECT_EQ(Text(), u"abcd\r");
  EXPECT_GE(host_->CountNotes(EN_PROTECTED), 3u);
  Key(VK_LEFT);
  EXPECT_EQ(Sel().cpMin, 1);
  // A host that allows it lets the edit through.
  host_->protectedAnswer = S_OK;
  Type(u"x");
  EXPECT_EQ(Text(), u"axbcd\r");
}

// Enter in a bulleted paragraph gives the new mark the format of the mark ending the paragraph;
// in a plain paragraph the new mark takes the typing format.
TEST_F(SelectionKeys, EnterInABulletedParagraphGivesTheNewMarkTheClosingMarksFormat) {
  struct Case {
    WORD numbering;
    LONG expected_height;
  };
  for (const Case c : {Case{PFN_BULLET, 400}, Case{0, 300}}) {
    SCOPED_TRACE(c.numbering);
    MakeFocused(kRich, RECT{0, 0, 400, 200});
    SetText(u"abcd");
    auto set_height = [&](LONG a, LONG b, LONG twips) {
      SetSel(a, b);
      CHARFORMAT2W cf = {};
      cf.cbSize = sizeof(cf);
      cf.dwMask = CFM_SIZE;
      cf.yHeight = twips;
      host_->Send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    };
    set_height(0, 5, 400);  // the closing mark keeps 400
    set_height(0, 4, 200);
    PARAFORMAT2 pf = {};
    pf.cbSize = sizeof(pf);
    pf.dwMask = PFM_NUMBERING;
    pf.wNumbering = c.numbering;
    host_->Send(EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
    set_height(2, 2, 300);  // the typing format at the caret
    Key(VK_RETURN);
    Type(u"x");  // the typing format is back after the mark
    ASSERT_EQ(Text(), u"ab\rxcd\r");
    auto height_of = [&](LONG a, LONG b) {
      SetSel(a, b);
      CHARFORMAT2W got = {};
      got.cbSize = sizeof(got);
      host_->Send(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&got));
      return (got.dwMask & CFM_SIZE) ? got.yHeight : -1;
    };
    EXPECT_EQ(height_of(2, 3), c.expected_height);
    EXPECT_EQ(height_of(3, 4), 300);
  }
}

TEST_F(SelectionKeys, SurrogatePairsStayWhole) {
  MakeFocused(kPlain);
  const std::u16string pair = u"\xD83D\xDE00";
  SetText(u"a" + pair + u"b");
  SetSel(1, 1);
  Key(VK_RIGHT);
  EXPECT_EQ(Sel().cpMin, 3);
  Key(VK_LEFT);
  EXPECT_EQ(Sel().cpMin, 1);
  Key(VK_RIGHT, "shift");
  EXPECT_EQ(Sel().cpMax, 3);
  SetSel(3, 3);
  Key(VK_BACK);
  EXPECT_EQ(Text(), u"ab");
  SetText(u"a" + pair + u"b");
  SetSel(1, 1);
  Key(VK_DELETE);
  EXPECT_EQ(Text(), u"ab");
  // A typed pair (two messages) overtypes a pair as one character.
  SetText(u"a" + pair + u"b");
  SetSel(1, 1);
  Key(VK_INSERT);
  const std::u16string other = u"\xD83D\xDE01";
  Type(other);
  EXPECT_EQ(Text(), u"a" + other + u"b");
  // A lone low half is not typed.
  host_->Send(WM_CHAR, 0xDE02, 1);
  EXPECT_EQ(Text(), u"a" + other + u"b");
}

}  // namespace
