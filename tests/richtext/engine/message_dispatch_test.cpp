// The message table of TxSendMessage and the property bits, as tables of cases over small texts.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "richtext/engine/message_dispatch.h"
#include "richtext/input/selection.h"
#include "richtext/store/undo.h"
#include "richtext/support/quor_test_util.h"
#include "richtext/support/test_host.h"

namespace {

// Drives a text engine through a scripted host and checks its answers. A test usually calls Make,
// fills the engine with SetText, sends messages through the host, then compares the results with
// the selection, the text or what the host recorded: notes, calls and drawn runs. Make has to come
// first, because the other helpers use the engine that the host creates. gtest builds a new
// fixture for each test, so nothing carries over between tests; within a test, the rows of a table
// share one engine, and several tables depend on the order of their rows.
class Dispatch : public ::testing::Test {
 protected:
  // Stays a void function because the gtest ASSERT macros return without a value. Passing false
  // for activate leaves the engine created but not in place active, the state in which layout and
  // drawing requests are refused.
  void Make(DWORD bits = TXTBIT_RICHTEXT | TXTBIT_MULTILINE | TXTBIT_WORDWRAP, bool activate = true) {
    host_.propertyBits = bits;
    ASSERT_TRUE(host_.Create());
    if (activate) {
      ASSERT_EQ(host_.Activate(), S_OK);
    }
  }
  void SetText(const char16_t* s) { ASSERT_EQ(host_.services->TxSetText(s), S_OK); }
  // Reads the ends through the two pointers because the message's own result has only 16 bits for
  // each. The lower end comes first whatever the direction: after setting 3,1 this gives {1, 3},
  // so it can't tell anchor from caret.
  std::pair<LONG, LONG> Sel() {
    DWORD a = 0, b = 0;
    host_.Send(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return {static_cast<LONG>(a), static_cast<LONG>(b)};
  }
  QuorTestHost host_;
};

TEST_F(Dispatch, SetSelArguments) {
  Make();
  SetText(u"hello world");  // 11 characters and the final mark
  // The rows run in order on one selection. Those with start -1 act on what the row before left:
  // {2, 5} collapses to 5 at its end, is set again, then collapses to 2 at its start. Moving or
  // removing a {2, 5} row changes the expected values.
  struct Case {
    LONG start, end;
    std::pair<LONG, LONG> expect;
  } cases[] = {
      {0, -1, {0, 12}},   // everything
      {-7, -1, {0, 12}},  // a negative start counts as 0
      {3, 1, {1, 3}},     // anchor at the start, caret at the end
      {2, 5, {2, 5}},
      {-1, 5, {5, 5}},    // start -1 only collapses the selection at its end
      {2, 5, {2, 5}},
      {-1, -2, {2, 2}},   // ... at its start when the end is below -1
      {4, 400, {4, 12}},  // clamped to the text
  };
  for (const Case& c : cases) {
    host_.Send(EM_SETSEL, static_cast<WPARAM>(c.start), static_cast<LPARAM>(c.end));
    EXPECT_EQ(Sel(), c.expect) << c.start << "," << c.end;
  }
  // The 16-bit form packs both ends into lParam, the start 6 in the low word and the end 8 in the
  // high word.
  host_.Send(EM_SETSEL16, 0, MAKELPARAM(6, 8));
  EXPECT_EQ(Sel(), (std::pair<LONG, LONG>{6, 8}));
  CHARRANGE cr = {1, 4};
  EXPECT_EQ(host_.Send(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&cr)), 4);
  CHARRANGE got = {};
  host_.Send(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&got));
  EXPECT_EQ(got.cpMin, 1);
  EXPECT_EQ(got.cpMax, 4);
  // Positions 1 to 4 hold three characters, so the multi-character bit joins the plain text bit.
  EXPECT_EQ(host_.Send(EM_SELECTIONTYPE), SEL_TEXT | SEL_MULTICHAR);
}

// Positions at the ends of the 32-bit range: the length between them does not fit in 32 bits; both
// ends are limited to the text as any out-of-range position is.
TEST_F(Dispatch, SelectionsOfExtremePositionsAreClampedNotOverflowed) {
  Make();
  SetText(u"hello world");
  // The start -5 counts as 0 and INT_MAX is cut to 12, the eleven characters plus the final mark.
  host_.Send(EM_SETSEL, static_cast<WPARAM>(-5), static_cast<LPARAM>(INT_MAX));
  EXPECT_EQ(Sel(), (std::pair<LONG, LONG>{0, 12}));
  host_.Send(EM_SETSEL, static_cast<WPARAM>(INT_MAX), static_cast<LPARAM>(INT_MIN));
  EXPECT_EQ(Sel(), (std::pair<LONG, LONG>{0, 12}));  // the anchor at the text's end, the caret at 0
  // In the first row cpMax - cpMin would be INT_MIN - INT_MAX, about minus four billion. Clamping
  // each end on its own gives 12 and 0, which read back in order as 0 and 12.
  struct Case {
    CHARRANGE cr;
    LONG cpMin, cpMax;
  } cases[] = {
      {{INT_MAX, INT_MIN}, 0, 12},
      {{INT_MIN, INT_MAX}, 0, 12},
      {{INT_MIN + 1, 3}, 0, 3},
  };
  for (const Case& c : cases) {
    CHARRANGE cr = c.cr;
    // The answer is the upper end of the resulting selection, not the cpMax passed in: the first
    // row passes INT_MIN, which clamps to 0, and still gets 12.
    EXPECT_EQ(host_.Send(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&cr)), c.cpMax) << c.cr.cpMin;
    CHARRANGE got = {};
    host_.Send(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&got));
    EXPECT_EQ(got.cpMin, c.cpMin) << c.cr.cpMin;
    EXPECT_EQ(got.cpMax, c.cpMax) << c.cr.cpMin;
  }
}

TEST_F(Dispatch, GetSelAnswersMinusOnePastSixteenBits) {
  Make();
  // Long enough for a selection end above 65535, the largest value a 16-bit half of the result can
  // hold.
  std::u16string big(70000, u'x');
  SetText(big.c_str());
  host_.Send(EM_SETSEL, 10, 20);
  // Both ends fit in 16 bits, so the result carries them: 10 in the low word, 20 in the high word.
  EXPECT_EQ(host_.Send(EM_GETSEL), MAKELONG(10, 20));
  host_.Send(EM_SETSEL, 10, 69000);
  DWORD a = 0, b = 0;
  // 69000 doesn't fit in a word, so the packed result becomes -1 while the pointers still receive
  // both ends in full.
  EXPECT_EQ(host_.Send(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b)), -1);
  EXPECT_EQ(a, 10u);
  EXPECT_EQ(b, 69000u);
}

TEST_F(Dispatch, TextLimits) {
  Make();
  // EM_LIMITTEXT takes the limit from wParam and EM_EXLIMITTEXT from lParam; 0 selects 65536 in
  // both. The row with -1 has to stay last, because the insertion after the loop relies on the
  // limit it leaves.
  struct Case {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    LRESULT limit;
  } cases[] = {
      {EM_LIMITTEXT, 0, 0, 65536}, {EM_LIMITTEXT, 10, 0, 10},       {EM_EXLIMITTEXT, 0, 0, 65536},
      {EM_EXLIMITTEXT, 0, 7, 7},   {EM_EXLIMITTEXT, 0, -1, -1},
  };
  for (const Case& c : cases) {
    host_.Send(c.msg, c.wp, c.lp);
    EXPECT_EQ(host_.Send(EM_GETLIMITTEXT), c.limit) << c.msg << " " << c.wp << " " << c.lp;
  }
  // -1 is unlimited: insertions are not cut (the comparison is unsigned).
  host_.Send(EM_SETEVENTMASK, 0, ENM_CHANGE);
  host_.ClearLog();
  EXPECT_EQ(host_.Send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(u"abcdefghij")), 10);
  EXPECT_EQ(host_.CountNotes(EN_MAXTEXT), 0u);
  // A limit cuts what is typed in and reports EN_MAXTEXT.
  host_.Send(EM_LIMITTEXT, 12);
  host_.ClearLog();
  // The text already holds ten characters, so a limit of 12 has room for two of the three. The
  // final paragraph mark isn't counted; otherwise only one would fit.
  EXPECT_EQ(host_.Send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(u"xyz")), 2);
  EXPECT_EQ(host_.CountNotes(EN_MAXTEXT), 1u);
}

TEST_F(Dispatch, GetTextAndItsLength) {
  Make();
  SetText(u"ab\rcd\ref");  // written with CR LF: 10 units
  // Filled with a non-zero value so that the string comparison below ends correctly only if the
  // message writes the terminator itself.
  std::vector<WCHAR> buf(10, 0xFFFF);
  // The size of 10 includes the terminator, which leaves 9 units: the f is cut off, while
  // WM_GETTEXTLENGTH still reports all 10.
  EXPECT_EQ(host_.Send(WM_GETTEXT, 10, reinterpret_cast<LPARAM>(buf.data())), 9);
  EXPECT_EQ(std::u16string(buf.data()), u"ab\r\ncd\r\ne");
  EXPECT_EQ(host_.Send(WM_GETTEXTLENGTH), 10);

  // The first field is a size in bytes: 100 bytes are the 50 units of the buffer below. The
  // default flags keep each mark as a single CR, so 8 units come back instead of 10.
  GETTEXTEX gt = {100, GT_DEFAULT, 1200, nullptr, nullptr};
  std::vector<WCHAR> big(50, 0);
  EXPECT_EQ(host_.Send(EM_GETTEXTEX, reinterpret_cast<WPARAM>(&gt), reinterpret_cast<LPARAM>(big.data())), 8);
  EXPECT_EQ(std::u16string(big.data()), u"ab\rcd\ref");

  SetText(u"\u4e2d\u6587\rx");  // two Chinese characters, a mark, x
  // The text counts 4 units: two characters, the mark and x. CR LF makes that 5, and twice 5 is
  // the 10 of the imprecise row. In UTF-8 the extra LF turns 8 bytes into 9. The last two rows
  // combine flags that exclude each other, and the error code arrives as the message result.
  struct Case {
    DWORD flags;
    UINT cp;
    LRESULT expect;
  } cases[] = {
      {GTL_DEFAULT, 1200, 4},
      {GTL_NUMCHARS, 1200, 4},
      {GTL_USECRLF | GTL_NUMCHARS, 1200, 5},
      {GTL_USECRLF, 1200, 10},  // without GTL_PRECISE: twice the count
      {GTL_PRECISE | GTL_NUMBYTES, 1200, 8},
      {GTL_PRECISE | GTL_NUMBYTES, CP_UTF8, 8},  // 3 + 3 + 1 + 1
      {GTL_USECRLF | GTL_PRECISE | GTL_NUMBYTES, CP_UTF8, 9},
      {GTL_CLOSE | GTL_PRECISE, 1200, E_INVALIDARG},
      {GTL_NUMCHARS | GTL_NUMBYTES, 1200, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    GETTEXTLENGTHEX gtl = {c.flags, c.cp};
    EXPECT_EQ(host_.Send(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&gtl)), c.expect) << c.flags << " " << c.cp;
  }
  GETTEXTEX utf8 = {16, GT_USECRLF, CP_UTF8, nullptr, nullptr};
  char bytes[16] = {};
  // The 9 bytes are 3 + 3 for the two characters, 2 for CR LF and 1 for x; the terminator isn't
  // counted.
  EXPECT_EQ(host_.Send(EM_GETTEXTEX, reinterpret_cast<WPARAM>(&utf8), reinterpret_cast<LPARAM>(bytes)), 9);
  EXPECT_EQ(std::string(bytes), "\xe4\xb8\xad\xe6\x96\x87\r\nx");
}

TEST_F(Dispatch, AFreshTextIsOneParagraphMarkInRichTextAndEmptyInPlainText) {
  Make();
  EXPECT_EQ(host_.Text(), u"\r");
  QuorTestHost plain;
  plain.propertyBits = TXTBIT_MULTILINE;
  ASSERT_TRUE(plain.Create());
  // Starts as a non-null value so that the null check below proves the call wrote the pointer. An
  // empty plain text is returned as a null BSTR with S_OK.
  BSTR bstr = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(plain.services->TxGetText(&bstr), S_OK);
  EXPECT_EQ(bstr, nullptr);
  EXPECT_EQ(plain.services->TxGetText(nullptr), E_INVALIDARG);
}

TEST_F(Dispatch, LayoutMessagesNeedTheEngineInPlaceActive) {
  Make(TXTBIT_RICHTEXT | TXTBIT_MULTILINE, false);
  SetText(u"one\rtwo\rthree");
  // EM_GETLINE reads the buffer's capacity from its first unit, and the copied line then
  // overwrites it. That is why the 8 has to be stored again before the message is sent.
  WCHAR line[16] = {8};
  POINTL pt = {0, 0};
  LONG out = 0;
  FORMATRANGE fr = {};
  struct Case {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    LRESULT active;  // the answer once in place active
  } cases[] = {
      {EM_GETLINECOUNT, 0, 0, 3},
      {EM_LINEINDEX, 2, 0, 8},
      {EM_LINELENGTH, 5, 0, 3},
      {EM_GETFIRSTVISIBLELINE, 0, 0, 0},
      {EM_POSFROMCHAR, 5, 0, MAKELONG(8, 16)},
      {EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&pt), 0},
      {EM_PRIVATE_LINESTART, 2, reinterpret_cast<LPARAM>(&out), 0},
      {EM_PRIVATE_TEXTLENGTH, 0, reinterpret_cast<LPARAM>(&out), 0},
      {WM_HSCROLL, SB_LEFT, 0, 0},
      {EM_EXLINEFROMCHAR, 0, 9, 2},
      {EM_LINEFROMCHAR, 9, 0, 2},
      {EM_FORMATRANGE, 0, 0, 14},
      {EM_DISPLAYBAND, 0, reinterpret_cast<LPARAM>(&fr), 0},
  };
  for (const Case& c : cases) {
    LRESULT lres = 123;
    EXPECT_EQ(host_.services->TxSendMessage(c.msg, c.wp, c.lp, &lres), OLE_E_INVALIDRECT) << std::hex << c.msg;
  }
  LRESULT lres = 0;
  EXPECT_EQ(host_.services->TxSendMessage(EM_GETLINE, 1, reinterpret_cast<LPARAM>(line), &lres), OLE_E_INVALIDRECT);
  // A refused EM_CHARFROMPOS also sets the result to -1, since 0 would be a valid character
  // position.
  EXPECT_EQ(host_.services->TxSendMessage(EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&pt), &lres), OLE_E_INVALIDRECT);
  EXPECT_EQ(lres, -1);
  // The same table runs again after activation, which shows that only the missing in-place state
  // caused the refusals.
  ASSERT_EQ(host_.Activate(), S_OK);
  for (const Case& c : cases) {
    line[0] = 8;
    EXPECT_EQ(host_.Send(c.msg, c.wp, c.lp), c.active) << std::hex << c.msg;
    EXPECT_EQ(host_.lastHr, S_OK) << std::hex << c.msg;
  }
  line[0] = 8;
  EXPECT_EQ(host_.Send(EM_GETLINE, 1, reinterpret_cast<LPARAM>(line)), 4);
  // Compared by length because the 4 units answered are the line with its mark, without counting
  // on a terminator after them.
  EXPECT_EQ(std::u16string(line, 4), u"two\r");
  host_.Send(EM_PRIVATE_LINESTART, 2, reinterpret_cast<LPARAM>(&out));
  EXPECT_EQ(out, 8);
  host_.Send(EM_PRIVATE_TEXTLENGTH, 0, reinterpret_cast<LPARAM>(&out));
  EXPECT_EQ(out, 14);
}

TEST_F(Dispatch, RichTextBitOnANonEmptyTextFailsAndStopsTheLaterBits) {
  Make();
  SetText(u"x");
  // The first argument names the bits to change and the second gives their new values, so this
  // asks for rich text off while the text still holds a character.
  EXPECT_EQ(host_.services->OnTxPropertyBitsChange(TXTBIT_RICHTEXT | TXTBIT_READONLY, 0), E_FAIL);
  EXPECT_TRUE(host_.Engine()->IsRich());
  EXPECT_FALSE(host_.Engine()->IsReadOnly());
  // On an empty text the switch works and the later bits follow.
  SetText(u"");
  EXPECT_EQ(host_.services->OnTxPropertyBitsChange(TXTBIT_RICHTEXT | TXTBIT_READONLY, TXTBIT_READONLY), S_OK);
  EXPECT_FALSE(host_.Engine()->IsRich());
  EXPECT_TRUE(host_.Engine()->IsReadOnly());
  // Plain text has no final paragraph mark, so the empty text really is empty here, unlike the
  // "\r" of a rich one.
  EXPECT_EQ(host_.Text(), u"");
  // Bits above 20 are ignored.
  EXPECT_EQ(host_.services->OnTxPropertyBitsChange(0x80000000, 0x80000000), S_OK);
}

TEST_F(Dispatch, TextModes) {
  Make();
  // Each row starts from the modes the row before left. A group that isn't named keeps its
  // setting: TM_PLAINTEXT alone leaves multilevel undo on. Naming both modes of one group is an
  // error and changes nothing, so the last three rows expect the same state.
  struct Case {
    WPARAM mode;
    LRESULT result;
    LRESULT after;  // EM_GETTEXTMODE
  } cases[] = {
      {TM_PLAINTEXT, S_OK, TM_PLAINTEXT | TM_MULTILEVELUNDO},
      {TM_RICHTEXT | TM_SINGLELEVELUNDO, S_OK, TM_RICHTEXT | TM_SINGLELEVELUNDO},
      {TM_MULTILEVELUNDO, S_OK, TM_RICHTEXT | TM_MULTILEVELUNDO},
      {TM_PLAINTEXT | TM_RICHTEXT, E_INVALIDARG, TM_RICHTEXT | TM_MULTILEVELUNDO},
      {TM_SINGLELEVELUNDO | TM_MULTILEVELUNDO, E_INVALIDARG, TM_RICHTEXT | TM_MULTILEVELUNDO},
      {TM_SINGLECODEPAGE | TM_MULTICODEPAGE, E_INVALIDARG, TM_RICHTEXT | TM_MULTILEVELUNDO},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host_.Send(EM_SETTEXTMODE, c.mode), c.result) << c.mode;
    EXPECT_EQ(host_.Send(EM_GETTEXTMODE), c.after) << c.mode;
  }
  host_.Send(EM_SETTEXTMODE, TM_SINGLECODEPAGE);
  EXPECT_TRUE(host_.Engine()->_state2 & TES2_SINGLECODEPAGE);
  // Not on a text that has characters, nor with something to undo.
  host_.Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"x"));
  EXPECT_EQ(host_.Send(EM_SETTEXTMODE, TM_PLAINTEXT), E_UNEXPECTED);
  // Selecting everything and replacing it with nothing empties the text again, but the edits were
  // made undoable by the TRUE in wParam, so the undo stack alone now blocks the switch.
  host_.Send(EM_SETSEL, 0, -1);
  host_.Send(EM_REPLACESEL, TRUE, 0);
  EXPECT_EQ(host_.Send(EM_SETTEXTMODE, TM_PLAINTEXT), E_UNEXPECTED);  // the undo stack can undo
  host_.Send(EM_EMPTYUNDOBUFFER);
  EXPECT_EQ(host_.Send(EM_SETTEXTMODE, TM_PLAINTEXT), S_OK);
  EXPECT_FALSE(host_.Engine()->IsRich());
  // The text was edited above, yet it reads as unmodified after the mode switch.
  EXPECT_EQ(host_.Send(EM_GETMODIFY), 0);
}

TEST_F(Dispatch, UndoLimits) {
  Make();
  // Stopping the typing group after each insertion keeps every letter a separate undo step; the
  // counts below depend on that.
  auto type = [this](const char16_t* s) {
    host_.Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(s));
    host_.Send(EM_STOPGROUPTYPING);
  };
  EXPECT_EQ(host_.Send(EM_SETUNDOLIMIT, 3), 3);
  // Five steps against a limit of 3 push out the two oldest. Undoing the remaining three removes
  // e, d and c, and "ab" can no longer be undone.
  for (const char16_t* s : {u"a", u"b", u"c", u"d", u"e"}) type(s);
  int undone = 0;
  // The bound of 10 ends the loop even if EM_CANUNDO keeps answering yes.
  while (host_.Send(EM_CANUNDO) && undone < 10) {
    EXPECT_EQ(host_.Send(EM_UNDO), TRUE);
    undone++;
  }
  EXPECT_EQ(undone, 3);
  EXPECT_EQ(host_.Text(), u"ab\r");
  EXPECT_EQ(host_.Send(EM_CANREDO), TRUE);
  EXPECT_EQ(host_.Send(EM_REDO), TRUE);
  EXPECT_EQ(host_.Text(), u"abc\r");
  EXPECT_EQ(host_.Send(EM_GETUNDONAME), UID_UNKNOWN);
  // A limit of 0 discards the steps already stored and stops recording, so the z typed next can't
  // be undone either.
  EXPECT_EQ(host_.Send(EM_SETUNDOLIMIT, 0), 0);
  EXPECT_EQ(host_.Send(EM_CANUNDO), 0);
  type(u"z");
  EXPECT_EQ(host_.Send(EM_UNDO), FALSE);
  // Read-only engines do not undo.
  EXPECT_EQ(host_.Send(EM_SETUNDOLIMIT, 5), 5);
  // Leaves a step that could be undone, so the FALSE below comes from the read-only bit and not
  // from an empty stack.
  type(u"q");
  host_.services->OnTxPropertyBitsChange(TXTBIT_READONLY, TXTBIT_READONLY);
  EXPECT_EQ(host_.Send(EM_UNDO), FALSE);
}

TEST_F(Dispatch, GetTextRangeTakesANonNullBufferAsLargeEnough) {
  Make();
  SetText(u"hello world");
  WCHAR buf[16] = {};
  // The structure has no field for the buffer size, so the caller must provide room for the range
  // and its terminator.
  TEXTRANGEW tr = {{6, 11}, buf};
  EXPECT_EQ(host_.Send(EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&tr)), 5);
  EXPECT_EQ(std::u16string(buf), u"world");
  // The range 0 to -1 is the whole text with its final mark, 12 units, which fit in the 16 of the
  // buffer.
  TEXTRANGEW all = {{0, -1}, buf};
  EXPECT_EQ(host_.Send(EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&all)), 12);
  TEXTRANGEW nobuf = {{0, 5}, nullptr};
  EXPECT_EQ(host_.Send(EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&nobuf)), 0);
  // A range whose end lies before its start copies nothing and answers 0; the ends aren't swapped.
  TEXTRANGEW backwards = {{5, 2}, buf};
  EXPECT_EQ(host_.Send(EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&backwards)), 0);
}

TEST_F(Dispatch, DeactivationDropsAHiddenSelectionOnlyWhenTheEngineHoldsItAlone) {
  host_.propertyBits = TXTBIT_RICHTEXT | TXTBIT_MULTILINE | TXTBIT_HIDESELECTION;
  ASSERT_TRUE(host_.Create());
  ASSERT_EQ(host_.Activate(), S_OK);
  CTxtSelection* psel = host_.Engine()->GetSelectionIfAny();
  ASSERT_NE(psel, nullptr);
  psel->AddRef();  // somebody else holds the selection too
  EXPECT_EQ(host_.services->OnTxInPlaceDeactivate(), S_OK);
  EXPECT_EQ(host_.Engine()->GetSelectionIfAny(), psel);
  // One reference belongs to the engine and one to this test. Deactivation drops the selection
  // only when the engine's is the last one.
  EXPECT_EQ(psel->RefCount(), 2u);
  // From here the engine is the sole holder, so the pointer must not be used once the next
  // deactivation has run.
  psel->Release();
  ASSERT_EQ(host_.Activate(), S_OK);
  EXPECT_EQ(host_.services->OnTxInPlaceDeactivate(), S_OK);
  EXPECT_EQ(host_.Engine()->GetSelectionIfAny(), nullptr);
  EXPECT_FALSE(host_.Engine()->IsInPlaceActive());
  // A saved selection stays.
  host_.propertyBits |= TXTBIT_SAVESELECTION;
  ASSERT_EQ(host_.Activate(), S_OK);
  host_.services->OnTxInPlaceDeactivate();
  // The earlier deactivation left no selection, so this one was made since then and survived
  // because of the save bit, although the hide bit is still set.
  EXPECT_NE(host_.Engine()->GetSelectionIfAny(), nullptr);
}

TEST_F(Dispatch, ImeCharCarriesAUtf16Unit) {
  struct Case {
    // The last value is a high surrogate: a single half of a pair must pass through unchanged, as
    // do the values below and above 0xFF.
    WPARAM wp;
    WCHAR ch;
  } cases[] = {{0x00B7, 0x00B7}, {'a', 'a'}, {0x4E2D, 0x4E2D}, {0xD83D, 0xD83D}};
  for (const Case& c : cases) EXPECT_EQ(ImeCharUnit(c.wp), c.ch);
}

TEST_F(Dispatch, FindTextExWritesTheLineCountIntoTheSearchRange) {
  Make();
  SetText(u"ab\rcd\ref ab");
  // The match starts at 6, after "ab", "cd" and their two marks, and ends at 8. It lies on the
  // third line, which gives the 3 written over chrg.cpMax.
  FINDTEXTEXW ft = {{0, -1}, u"ef", {0, 0}};
  EXPECT_EQ(host_.Send(EM_FINDTEXTEX, FR_DOWN, reinterpret_cast<LPARAM>(&ft)), 6);
  EXPECT_EQ(ft.chrgText.cpMin, 6);
  EXPECT_EQ(ft.chrgText.cpMax, 8);
  EXPECT_EQ(ft.chrg.cpMax, 3);  // kept as specified: lines up to the one holding the match
  FINDTEXTEXW missing = {{0, -1}, u"zz", {0, 0}};
  EXPECT_EQ(host_.Send(EM_FINDTEXTEX, FR_DOWN, reinterpret_cast<LPARAM>(&missing)), -1);
  EXPECT_EQ(host_.lastHr, S_OK);
  EXPECT_EQ(missing.chrgText.cpMin, -1);
  // An empty pattern and a failed search both answer -1; only the HRESULT tells them apart,
  // E_INVALIDARG here and S_OK for the miss.
  FINDTEXTEXW empty = {{0, -1}, u"", {0, 0}};
  EXPECT_EQ(host_.Send(EM_FINDTEXTEX, FR_DOWN, reinterpret_cast<LPARAM>(&empty)), -1);
  EXPECT_EQ(host_.lastHr, E_INVALIDARG);
  // Without FR_DOWN the search runs backwards from 11 to 0, so it meets the "ab" at 9 before the
  // one at 0.
  FINDTEXTW back = {{11, 0}, u"ab"};
  EXPECT_EQ(host_.Send(EM_FINDTEXT, 0, reinterpret_cast<LPARAM>(&back)), 9);

  // A single-line view has no lines to count: the found position itself is stored.
  QuorTestHost single;
  single.propertyBits = TXTBIT_RICHTEXT;
  ASSERT_TRUE(single.Create());
  single.services->TxSetText(u"xx ef");
  FINDTEXTEXW ft1 = {{0, -1}, u"ef", {0, 0}};
  EXPECT_EQ(single.Send(EM_FINDTEXTEX, FR_DOWN, reinterpret_cast<LPARAM>(&ft1)), 3);
  // This 3 is the character position of "ef" in "xx ef", not a line count like the 3 above.
  EXPECT_EQ(ft1.chrg.cpMax, 3);
}

TEST_F(Dispatch, CharacterFormats) {
  Make();
  SetText(u"hello world");
  host_.Send(EM_SETSEL, 0, 5);
  // cbSize tells the message which version of the structure it was given, so it has to be set
  // before every call.
  CHARFORMAT2W italic = {};
  italic.cbSize = sizeof(italic);
  italic.dwMask = CFM_ITALIC;
  italic.dwEffects = CFE_ITALIC;
  EXPECT_EQ(host_.Send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&italic)), TRUE);
  CHARFORMATW small = {};
  small.cbSize = sizeof(small);
  // The smaller structure gets the smaller mask, CFM_ALL, and effect bits limited to CFM_EFFECTS;
  // the larger one gets CFM_ALL2 further down.
  EXPECT_EQ(host_.Send(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&small)), CFM_ALL);
  EXPECT_TRUE(small.dwEffects & CFE_ITALIC);
  EXPECT_EQ(small.dwEffects & ~CFM_EFFECTS, 0u);
  host_.Send(EM_SETSEL, 3, 8);  // half italic: italic is no longer common
  CHARFORMAT2W mixed = {};
  mixed.cbSize = sizeof(mixed);
  LRESULT mask = host_.Send(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&mixed));
  EXPECT_FALSE(mask & CFM_ITALIC);
  // With wParam 0 the default format is read. It is uniform, so the mask is complete even though
  // the selection is mixed. The variable is reused as the output, its cbSize still valid.
  EXPECT_EQ(host_.Send(EM_GETCHARFORMAT, 0, reinterpret_cast<LPARAM>(&italic)), CFM_ALL2);
  CHARFORMAT2W bad = {};
  // Matches the size of no format structure, so setting answers FALSE and getting answers 0.
  bad.cbSize = 40;
  EXPECT_EQ(host_.Send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&bad)), FALSE);
  EXPECT_EQ(host_.Send(EM_GETCHARFORMAT, 0, reinterpret_cast<LPARAM>(&bad)), 0);
  // The default format: SCF_DEFAULT changes what new text gets.
  CHARFORMAT2W size = {};
  size.cbSize = sizeof(size);
  size.dwMask = CFM_SIZE;
  // Heights are in twips, a twentieth of a point, so 480 is 24 points.
  size.yHeight = 480;
  EXPECT_EQ(host_.Send(EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&size)), TRUE);
  CHARFORMAT2W def = {};
  def.cbSize = sizeof(def);
  host_.Send(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&def));
  EXPECT_EQ(def.yHeight, 480);
}

TEST_F(Dispatch, SmallMessagesOfTheTable) {
  Make();
  EXPECT_EQ(host_.Send(EM_GETWORDBREAKPROC), 0);
  EDITWORDBREAKPROCW proc = [](const WCHAR*, int, int, int) { return 0; };
  host_.Send(EM_SETWORDBREAKPROC, 0, reinterpret_cast<LPARAM>(proc));
  EXPECT_EQ(host_.Send(EM_GETWORDBREAKPROC), reinterpret_cast<LRESULT>(proc));
  host_.Send(EM_SETWORDBREAKPROC, 0, 0);
  EXPECT_EQ(host_.Send(EM_GETWORDBREAKPROC), 0);

  // S_FALSE marks a message the engine doesn't handle, such as WM_SIZE or an unknown number. Bit
  // 29 of lParam says that Alt is down: Alt+Backspace is handled, Alt+a is not. The
  // WM_MOUSEACTIVATE row also sets the bit that the mouse presses at the end of this test rely on.
  struct Case {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    LRESULT result;
    HRESULT hr;
  } cases[] = {
      {WM_ERASEBKGND, 0, 0, 1, S_OK},       {WM_GETFONT, 0, 0, 0, S_OK},
      {EM_SETHANDLE, 1, 0, 0, S_OK},        {EM_FMTLINES, 1, 0, 0, S_OK},
      {WM_SIZE, 0, 0, 0, S_FALSE},          {0x7FFF, 0, 0, 0, S_FALSE},
      {WM_CUT, 0, 0, 0, S_OK},              {WM_SYSCHAR, VK_BACK, 1 << 29, 0, S_OK},
      {WM_SYSCHAR, 'a', 1 << 29, 0, S_FALSE}, {WM_MOUSEWHEEL, MK_CONTROL, 0, 0, S_OK},
      {EM_GETAUTOURLDETECT, 0, 0, 0, S_OK},  {WM_MOUSEACTIVATE, 0, 0, MA_ACTIVATE, S_OK},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host_.Send(c.msg, c.wp, c.lp), c.result) << std::hex << c.msg;
    EXPECT_EQ(host_.lastHr, c.hr) << std::hex << c.msg;
  }
  EXPECT_EQ(host_.Send(EM_GETMODIFY), 0);
  host_.Send(EM_SETMODIFY, 1);
  // A set flag reads back as -1, whatever non-zero value was stored.
  EXPECT_EQ(host_.Send(EM_GETMODIFY), -1);
  host_.Send(EM_SETEVENTMASK, 0, ENM_CHANGE);
  // The answer is the mask that was in force before the call.
  EXPECT_EQ(host_.Send(EM_SETEVENTMASK, 0, ENM_SELCHANGE), ENM_CHANGE);
  EXPECT_EQ(host_.Send(EM_GETEVENTMASK), ENM_SELCHANGE);
  // Language options: the keyboard and input-method rows are both available.
  EXPECT_EQ(host_.Send(EM_SETLANGOPTIONS, 0, IMF_IMECANCELCOMPLETE | IMF_AUTOKEYBOARD), 1);
  EXPECT_EQ(host_.Send(EM_GETLANGOPTIONS), IMF_IMECANCELCOMPLETE | IMF_AUTOKEYBOARD);
  // The focus-on-click bit set by WM_MOUSEACTIVATE asks the host for the focus at the next press
  // (an engine with the focus asks for nothing more).
  host_.Send(WM_SETFOCUS);
  host_.ClearLog();
  host_.Send(WM_LBUTTONDOWN, 0, 0);
  EXPECT_EQ(host_.CountCalls("TxSetFocus"), 1u);
  host_.Send(WM_LBUTTONDOWN, 0, 0);
  // The log isn't cleared between the presses, so a count still at 1 means the second press asked
  // for nothing: the first one used up the bit.
  EXPECT_EQ(host_.CountCalls("TxSetFocus"), 1u);
}

TEST_F(Dispatch, ProtectedTextIsRefusedWhenTheHostSaysSo) {
  Make();
  SetText(u"abcdef");
  host_.Send(EM_SETSEL, 0, 3);
  CHARFORMAT2W prot = {};
  prot.cbSize = sizeof(prot);
  prot.dwMask = CFM_PROTECTED;
  prot.dwEffects = CFE_PROTECTED;
  host_.Send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&prot));
  // Set after the format change, so that only the edits below raise the protection question; the
  // host then answers with protectedAnswer.
  host_.Send(EM_SETEVENTMASK, 0, ENM_PROTECTED);
  host_.protectedAnswer = S_FALSE;
  host_.ClearLog();
  EXPECT_EQ(host_.Send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(u"X")), 0);
  ASSERT_EQ(host_.CountNotes(EN_PROTECTED), 1u);
  EXPECT_EQ(host_.notes[0].cpProtectedMax, 3);
  // Setting the text would replace the protected characters too, so it is refused with an error
  // code, whereas the refused EM_REPLACESEL just answers 0 characters.
  EXPECT_EQ(host_.services->TxSetText(u"new"), E_ACCESSDENIED);
  EXPECT_EQ(host_.Text(), u"abcdef\r");
  host_.protectedAnswer = S_OK;
  // The refusal left the selection at 0 to 3, so the same message now replaces "abc" and leaves
  // "Xdef".
  EXPECT_EQ(host_.Send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(u"X")), 1);
  EXPECT_EQ(host_.Text(), u"Xdef\r");
}

TEST_F(Dispatch, ScrollStateAndSizes) {
  // Set before Make so that the view is laid out with it: 48 pixels show three lines of 16.
  host_.clientRect = RECT{0, 0, 100, 48};
  Make();
  SetText(u"1\r2\r3\r4\r5");
  LONG mn = -1, mx = -1, pos = -1, page = -1;
  BOOL enabled = FALSE;
  EXPECT_EQ(host_.services->TxGetVScroll(&mn, &mx, &pos, &page, &enabled), S_OK);
  EXPECT_EQ(mn, 0);
  // Five lines of 16 pixels make 80, more than the page of 48, which is why the bar is enabled.
  EXPECT_EQ(mx, 5 * 16);
  EXPECT_EQ(page, 48);
  EXPECT_TRUE(enabled);
  EXPECT_EQ(host_.Send(EM_SCROLL, SB_LINEDOWN), MAKELONG(1, 0));
  host_.services->TxGetVScroll(nullptr, nullptr, &pos, nullptr, nullptr);
  EXPECT_EQ(pos, 16);
  EXPECT_EQ(host_.Send(EM_GETTHUMB), 16);
  host_.Send(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 32));
  EXPECT_EQ(host_.Send(EM_GETFIRSTVISIBLELINE), 2);
  EXPECT_EQ(host_.Send(EM_LINESCROLL, 0, -1), TRUE);
  EXPECT_EQ(host_.Send(EM_GETFIRSTVISIBLELINE), 1);
  DWORD w = 0, h = 0;
  EXPECT_EQ(host_.services->TxGetCachedSize(&w, &h), S_OK);
  EXPECT_EQ(w, 48u);   // the client height comes first
  EXPECT_EQ(h, 100u);  // then the view width with insets and selection bar
  // Rounding to whole lines goes up: 35 pixels need three lines of 16, so the height becomes 48.
  LONG nw = 0, nh = 35;
  SIZEL ext = {1000, 1000};
  EXPECT_EQ(host_.services->TxGetNaturalSize(DVASPECT_CONTENT, nullptr, nullptr, nullptr, TXTNS_ROUNDTOLINE, &ext,
                                             &nw, &nh),
            S_OK);
  EXPECT_EQ(nh, 48);
  // nh still holds 48 from the call before, so the 0 expected below must have been written by this
  // one.
  SIZEL zero = {1000, 0};
  EXPECT_EQ(host_.services->TxGetNaturalSize(DVASPECT_CONTENT, nullptr, nullptr, nullptr, TXTNS_FITTOCONTENT, &zero,
                                             &nw, &nh),
            S_OK);
  EXPECT_EQ(nh, 0);
  EXPECT_EQ(host_.services->TxGetNaturalSize(DVASPECT_ICON, nullptr, nullptr, nullptr, 1, &ext, &nw, &nh),
            DV_E_DVASPECT);
  EXPECT_EQ(host_.services->TxGetNaturalSize(DVASPECT_CONTENT, nullptr, nullptr, nullptr, 3, &ext, &nw, &nh),
            E_INVALIDARG);
}

TEST_F(Dispatch, DrawChecksItsArgumentsAndHandsRunsToTheHost) {
  Make(TXTBIT_RICHTEXT | TXTBIT_MULTILINE, false);
  SetText(u"one\rtwo");
  RECTL bounds = {0, 0, 200, 100};
  struct Case {
    DWORD aspect;
    const RECTL* bounds;
    HDC hic;
    HRESULT hr;
  } cases[] = {
      {DVASPECT_ICON, &bounds, nullptr, DV_E_DVASPECT},
      {DVASPECT_CONTENT, nullptr, nullptr, E_INVALIDARG},  // no rectangle and not in place active
      {DVASPECT_CONTENT, &bounds, reinterpret_cast<HDC>(1), E_INVALIDARG},  // a target DC without a device
  };
  HDC hdc = host_.TxGetDC();
  for (const Case& c : cases)
    EXPECT_EQ(host_.services->TxDraw(c.aspect, -1, nullptr, nullptr, hdc, c.hic, c.bounds, nullptr, nullptr, nullptr,
                                     0, -1),
              c.hr);
  host_.TxReleaseDC(hdc);
  ASSERT_EQ(host_.Activate(), S_OK);
  // Cleared so that the runs compared next come from this one draw: one run for each line, without
  // the paragraph mark.
  host_.ClearLog();
  EXPECT_EQ(host_.Draw(), S_OK);
  EXPECT_EQ(host_.runs, (std::vector<std::u16string>{u"one", u"two"}));
  // A frozen active view refuses to draw.
  host_.Engine()->GetDisplay()->Freeze();
  EXPECT_EQ(host_.Draw(), E_UNEXPECTED);
  // Balances the Freeze above, so the display isn't left frozen when the fixture is torn down.
  host_.Engine()->GetDisplay()->Unfreeze();
}

}  // namespace
