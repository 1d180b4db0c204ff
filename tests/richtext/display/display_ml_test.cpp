// The multi-line view: lines, lazy and background measuring, re-measuring after edits, scrolling,
// the 16-bit scroll range, and the line and position messages.
#include <algorithm>
#include <string>

#include "base/clock.h"
#include "richtext/display/view_factory.h"
#include "richtext/engine/library.h"
#include "richtext/support/display_support.h"
#include "test_support/test_util.h"

namespace {

constexpr DWORD kPlain = TXTBIT_MULTILINE | TXTBIT_WORDWRAP;
constexpr DWORD kRich = TXTBIT_RICHTEXT | TXTBIT_MULTILINE | TXTBIT_WORDWRAP;

std::u16string NumberedLines(int n, const char16_t* prefix = u"Line ") {
  std::u16string s;
  for (int i = 0; i < n; i++) {
    s += prefix;
    std::string num = std::to_string(i);
    s.append(num.begin(), num.end());
    s += u"\r";
  }
  return s;
}

// Ideographs without punctuation, so that every character is a break opportunity.
std::u16string Ideographs(int n, char16_t first = 0x4E00) {
  std::u16string s;
  for (int i = 0; i < n; i++) s += static_cast<char16_t>(first + (i * 7) % 200);
  return s;
}

// The latest value of a logged host call such as "TxSetScrollRange 1 0 N".
LONG LastLogged(const QuorTestHost& host, const std::string& prefix) {
  for (auto it = host.calls.rbegin(); it != host.calls.rend(); ++it)
    if (it->rfind(prefix, 0) == 0) return std::stol(it->substr(prefix.size()));
  return -1;
}

class DisplayML : public DisplayTest {
 protected:
  LONG LineHeight() { return PinnedFontDC().tm.tmHeight; }
  // The lines a full measure of the text gives now.
  std::vector<CLine> FreshLayout() {
    ML()->MeasureAllLines(FALSE);
    return AllLines();
  }
};

void ExpectSameLines(const std::vector<CLine>& a, const std::vector<CLine>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); i++) {
    EXPECT_EQ(a[i]._cch, b[i]._cch) << i;
    EXPECT_TRUE(a[i].SameLayout(b[i])) << i;
    EXPECT_EQ(a[i]._cchEOP, b[i]._cchEOP) << i;
    EXPECT_EQ(a[i]._bFlags & LF_FIRSTINPARA, b[i]._bFlags & LF_FIRSTINPARA) << i;
  }
}

TEST_F(DisplayML, PlainTextEndingWithAParagraphEndHasOneMoreEmptyLine) {
  struct Case {
    DWORD bits;
    const char16_t* text;
    LONG lines;
    LONG scrollLines;  // the scroll height in lines
  } cases[] = {
      {kPlain, u"", 1, 1},      {kPlain, u"a", 1, 1},  {kPlain, u"a\r", 2, 2}, {kPlain, u"a\rb\r", 3, 3},
      {kRich, u"", 1, 1},       {kRich, u"a", 1, 1},   {kRich, u"a\r", 2, 2},
  };
  for (const Case& c : cases) {
    MakeEngine(c.bits);
    SetText(c.text);
    EXPECT_EQ(host_->Send(EM_GETLINECOUNT), c.lines) << Utf8(c.text) << " rich " << (c.bits & TXTBIT_RICHTEXT);
    EXPECT_EQ(ML()->GetScrollHeight(), c.scrollLines * LineHeight()) << Utf8(c.text);
  }
  // The empty last line is a line of its own for the line messages.
  MakeEngine(kPlain);
  SetText(u"ab\r");
  EXPECT_EQ(host_->Send(EM_LINEFROMCHAR, 3), 1);
  EXPECT_EQ(host_->Send(EM_LINEINDEX, 1), 3);
  EXPECT_EQ(host_->Send(EM_LINEINDEX, 2), -1);
}

TEST_F(DisplayML, TypingInsideALongParagraphRedrawsFromTheFirstLineThatChanged) {
  // 96 ideographs: 8 full lines of 12 in a 200 px view; one more character makes a ninth line.
  MakeEngine(kPlain, RECT{0, 0, 200, 400});
  const LONG dy = LineHeight();
  SetText(Ideographs(96) + u"\r" + Ideographs(30, 0x5000));
  host_->Draw();
  auto before = AllLines();
  ASSERT_EQ(before[0]._cch, 12);
  host_->ClearLog();
  host_->Send(EM_SETSEL, 50, 50);
  host_->Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"X"));
  // Lines 0-3 end before the change and keep their layout: nothing above line 4 is redrawn.
  ASSERT_FALSE(host_->invalidated.empty());
  LONG top = 1 << 30;
  for (const RECT& rc : host_->invalidated) top = std::min(top, rc.top);
  EXPECT_EQ(top, 4 * dy);
  // The paragraph grew by a line: the lines below move down by one line, scrolled not redrawn.
  EXPECT_EQ(host_->CountCalls("TxScrollWindowEx 0 " + std::to_string(dy)), 1u);
  auto after = AllLines();
  EXPECT_EQ(after.size(), before.size() + 1);
  ExpectSameLines(after, FreshLayout());
  // Deleting it again comes back to the first layout.
  host_->Send(EM_SETSEL, 50, 51);
  host_->Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u""));
  ExpectSameLines(AllLines(), before);
}

TEST_F(DisplayML, EditsKeepTheLayoutAFullMeasureWouldGive) {
  // A table of edits over wrapped Latin and Chinese text: each incremental layout must equal a
  // full one.
  struct Edit {
    LONG cp, cch;
    const char16_t* text;
  } edits[] = {{0, 0, u"Start "}, {30, 5, u""}, {12, 0, u"\r"}, {40, 1, u"long-insertion-without-spaces"},
               {5, 20, u"中文字"},   {3, 0, u"\t"},  {60, 3, u"x y z "}, {0, 8, u""}};
  MakeEngine(kPlain, RECT{0, 0, 150, 400});
  SetText(u"The quick brown fox jumps over the lazy dog. 中文文本在这里换行。\rSecond paragraph with words.");
  host_->Draw();
  for (const Edit& e : edits) {
    host_->Send(EM_SETSEL, e.cp, e.cp + e.cch);
    host_->Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(e.text));
    auto incremental = AllLines();
    SCOPED_TRACE(Utf8(e.text));
    ExpectSameLines(incremental, FreshLayout());
  }
}

TEST_F(DisplayML, EditsAfterTheFirstLinesOfALongParagraphKeepTheLayoutAFullMeasureWouldGive) {
  // Lines of a paragraph before the change keep their measured characters and only measure what
  // follows: a word pulled back onto an earlier line, a break falling back inside the line, tabs,
  // and typing at the end of a long paragraph of Latin or Chinese text must still give the layout of
  // a full measure.
  std::u16string latin;
  for (int i = 0; i < 40; i++) latin += (i % 5 == 4) ? u"a\tb " : (i % 3 ? u"word " : u"longerword ");
  const std::u16string chinese = Ideographs(400);
  struct Case {
    DWORD bits;
    const std::u16string* text;
    LONG cp, cch;  // cp < 0: from the end
    const char16_t* insert;
  } cases[] = {
      {kPlain, &latin, -1, 0, u"x"},       {kPlain, &latin, -1, 0, u" tail"},  {kPlain, &latin, 60, 11, u""},
      {kPlain, &latin, 61, 0, u"inserted"}, {kPlain, &latin, 120, 1, u""},      {kPlain, &chinese, -1, 0, u"中"},
      {kPlain, &chinese, 200, 3, u""},     {kRich, &latin, -1, 0, u"y"},        {kRich, &chinese, 150, 0, u"字字"},
  };
  for (const Case& c : cases) {
    MakeEngine(c.bits, RECT{0, 0, 150, 400});
    SetText(*c.text + u"\rnext paragraph");
    host_->Draw();
    const LONG cp = c.cp < 0 ? static_cast<LONG>(c.text->size()) : c.cp;
    for (int round = 0; round < 3; round++) {
      host_->Send(EM_SETSEL, cp, cp + c.cch);
      host_->Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(c.insert));
      auto incremental = AllLines();
      SCOPED_TRACE(testing::Message() << "cp " << cp << " round " << round << " " << Utf8(c.insert));
      ExpectSameLines(incremental, FreshLayout());
    }
  }
}

// A clock that moves a little on every read, on top of the test clock: a background slice of
// 100 ms by GetTickCount then ends after a number of lines.
base::TestClock* g_clock = nullptr;
int64_t g_drift = 0;
int64_t DriftingMicros() {
  g_drift += 5;
  return g_clock->NowMicros() + g_drift;
}

// A client rectangle the host reports changed is read before the next layout, not only at the next
// draw: text set or typed before the view is drawn again breaks at the new width. Without the report
// the view keeps the width it had.
TEST_F(DisplayML, AReportedClientRectangleIsReadBeforeTheNextLayout) {
  const std::u16string text = Ideographs(120);
  MakeEngine(kPlain, RECT{0, 0, 200, 100});
  SetText(text);
  const LRESULT wide = host_->Send(EM_GETLINECOUNT);
  host_->clientRect = RECT{0, 0, 100, 100};
  SetText(text);
  EXPECT_EQ(host_->Send(EM_GETLINECOUNT), wide);  // not reported: the old width
  EXPECT_EQ(ML()->GetViewWidth(), 200);
  host_->services->OnTxPropertyBitsChange(TXTBIT_CLIENTRECTCHANGE, TXTBIT_CLIENTRECTCHANGE);
  const LRESULT narrow = host_->Send(EM_GETLINECOUNT);
  EXPECT_EQ(ML()->GetViewWidth(), 100);
  EXPECT_GT(narrow, wide);
  ExpectSameLines(AllLines(), FreshLayout());
  // Reported, then text typed before any draw: the edit is measured at the new width.
  host_->clientRect = RECT{0, 0, 60, 100};
  host_->services->OnTxPropertyBitsChange(TXTBIT_CLIENTRECTCHANGE, TXTBIT_CLIENTRECTCHANGE);
  host_->Send(EM_SETSEL, 5, 5);
  host_->Send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(u"\u4E01\u4E02"));
  EXPECT_EQ(ML()->GetViewWidth(), 60);
  EXPECT_GT(host_->Send(EM_GETLINECOUNT), narrow);
  ExpectSameLines(AllLines(), FreshLayout());
}

TEST_F(DisplayML, HundredThousandLinesShowTheFirstPageAtOnceAndMeasureTheRestEveryThreeHundredMs) {
  base::TestClock clock;
  MakeEngine(kPlain, RECT{0, 0, 300, 200});
  std::u16string text = NumberedLines(100000, u"Row ");
  SetText(text);
  // The view and 60 lines more are measured; the rest waits for timer 431.
  EXPECT_LT(ML()->MeasuredLineCount(), 200);
  EXPECT_GT(ML()->MeasuredLineCount(), 200 / LineHeight());
  EXPECT_NE(std::find(host_->timers.begin(), host_->timers.end(), RETID_BGND_RECALC), host_->timers.end());
  EXPECT_EQ(host_->Draw(), S_OK);
  EXPECT_EQ(host_->drawnRuns.front().text, u"Row 0");

  g_clock = &clock;
  g_drift = 0;
  base::SetClockSourceForTesting(&DriftingMicros);
  std::vector<LONG> heights = {ML()->GetScrollHeight()};
  size_t rangeCalls = host_->CountCalls("TxSetScrollRange 1 0 65535");
  for (int step = 0; step < 100 && !(ML()->GetFlags() & DF_ALLMEASURED); step++) {
    clock.AdvanceMillis(300);
    base::test::RunUntilIdle();
    heights.push_back(ML()->GetScrollHeight());
  }
  base::SetClockSourceForTesting(nullptr);
  g_clock = nullptr;
  EXPECT_TRUE(ML()->GetFlags() & DF_ALLMEASURED);
  EXPECT_EQ(ML()->MeasuredLineCount(), 100000);
  EXPECT_EQ(std::find(host_->timers.begin(), host_->timers.end(), RETID_BGND_RECALC), host_->timers.end());
  // Several slices, each one adding lines, and the scroll bar told each time.
  ASSERT_GE(heights.size(), 4u);
  for (size_t i = 1; i < heights.size(); i++) EXPECT_GT(heights[i], heights[i - 1]) << i;
  EXPECT_EQ(heights.back(), (100000 + 1) * LineHeight());
  EXPECT_GE(host_->CountCalls("TxSetScrollRange 1 0 65535") - rangeCalls, heights.size() - 2);
  // The lines added slice by slice are those a measure of the whole text gives.
  const std::vector<CLine> sliced = AllLines();
  const LONG dxSliced = ML()->GetContentWidth();
  ExpectSameLines(sliced, FreshLayout());
  EXPECT_EQ(dxSliced, ML()->GetContentWidth());
}

TEST_F(DisplayML, WaitCursorWhileMeasuringMoreThan4096CharactersIsRestored) {
  cf_ = PinnedCharFormat();
  host_ = std::make_unique<QuorTestHost>(QuorTestHost::kEngineViews);
  host_->offer2 = true;  // widths are measured on the host's DC
  host_->propertyBits = kPlain;
  host_->charFormat = &cf_;
  host_->charFormatResult = S_OK;
  ASSERT_TRUE(host_->Create());
  ASSERT_EQ(host_->Activate(), S_OK);
  SetText(NumberedLines(1000, u"A longer row of text number "));
  HCURSOR hcurArrow = LoadCursorW(nullptr, IDC_ARROW);
  HCURSOR hcurWait = LoadCursorW(nullptr, IDC_WAIT);
  SetCursor(hcurArrow);
  host_->cursorsAtGetDC.clear();
  host_->Send(EM_GETLINECOUNT);
  ASSERT_FALSE(host_->cursorsAtGetDC.empty());
  EXPECT_EQ(host_->cursorsAtGetDC.front(), hcurWait);
  EXPECT_EQ(GetCursor(), hcurArrow);
  // A short measure leaves the cursor alone.
  SetText(u"short");
  host_->cursorsAtGetDC.clear();
  ML()->SetFlags(DF_NEEDFULLMEASURE);
  host_->Send(EM_GETLINECOUNT);
  for (HCURSOR h : host_->cursorsAtGetDC) EXPECT_EQ(h, hcurArrow);
}

TEST_F(DisplayML, ScrollCommands) {
  const LONG dy = LineHeight();
  MakeEngine(kPlain, RECT{0, 0, 200, 100});
  SetText(NumberedLines(50));
  auto first = [this]() { return static_cast<LONG>(host_->Send(EM_GETFIRSTVISIBLELINE)); };
  // SB_PAGEDOWN keeps the last (partly) visible line in view, at the top.
  LONG lastVisible = (100 - 1) / dy;
  host_->Send(WM_VSCROLL, SB_PAGEDOWN);
  EXPECT_EQ(first(), lastVisible);
  EXPECT_EQ(ML()->GetYScroll(), lastVisible * dy);
  // SB_PAGEUP keeps the old first line in view.
  host_->Send(WM_VSCROLL, SB_PAGEUP);
  EXPECT_EQ(first(), 0);
  // EM_LINESCROLL by 3 lines, then back by 2.
  EXPECT_EQ(host_->Send(EM_LINESCROLL, 0, 3), 1);
  EXPECT_EQ(first(), 3);
  EXPECT_EQ(ML()->GetYScroll(), 3 * dy);
  host_->Send(EM_LINESCROLL, 0, -2);
  EXPECT_EQ(first(), 1);
  // SB_LINEDOWN, SB_LINEUP, SB_BOTTOM, SB_TOP; the answer counts the lines moved.
  EXPECT_EQ(host_->Send(EM_SCROLL, SB_LINEDOWN), 0x10001);
  EXPECT_EQ(first(), 2);
  EXPECT_EQ(host_->Send(EM_SCROLL, SB_LINEUP), 0x1FFFF);
  host_->Send(WM_VSCROLL, SB_BOTTOM);
  EXPECT_EQ(ML()->GetYScroll(), 50 * dy);
  host_->Send(WM_VSCROLL, SB_TOP);
  EXPECT_EQ(ML()->GetYScroll(), 0);
  // SB_LINEUP inside the first line moves at most the system font height.
  ML()->ScrollByPixels(7);
  EXPECT_EQ(ML()->GetYScroll(), 7);
  host_->Send(WM_VSCROLL, SB_LINEUP);
  EXPECT_EQ(ML()->GetYScroll(), 0);
  // A scroll reports EN_VSCROLL and moves the pixels with TxScrollWindowEx.
  host_->ClearLog();
  host_->Send(EM_LINESCROLL, 0, 1);
  EXPECT_EQ(host_->CountNotes(EN_VSCROLL), 1u);
  EXPECT_EQ(host_->CountCalls("TxScrollWindowEx 0 " + std::to_string(-dy)), 1u);
}

TEST_F(DisplayML, ATallLineLetsScrollingStopBetweenLineTops) {
  MakeEngine(kRich, RECT{0, 0, 300, 120}, 240);
  SetText(u"small\rBIG\rsmall\rsmall\rsmall\rsmall");
  // Small lines: a scroll to the middle of a line moves on to a line top.
  ML()->ScrollTo(0, 5, FALSE, FALSE);
  EXPECT_EQ(ML()->GetYScroll(), LineHeight());
  ML()->ScrollTo(0, 0, FALSE, TRUE);
  // The second line in 72 pt is more than a third of the view tall: scrolling stops anywhere.
  CHARFORMAT2W cf = {};
  cf.cbSize = sizeof(cf);
  cf.dwMask = CFM_SIZE;
  cf.yHeight = 1440;
  host_->Send(EM_SETSEL, 6, 9);
  host_->Send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  ASSERT_GT(ML()->LineAt(1)->_yHeight * 3, 120);
  ML()->ScrollTo(0, 30, FALSE, FALSE);
  EXPECT_EQ(ML()->GetYScroll(), 30);
  EXPECT_EQ(ML()->FirstVisibleLineOffset(), LineHeight() - 30);
  // Inside the first line, SB_LINEUP moves by the system font height at most.
  ML()->ScrollTo(0, 0, FALSE, TRUE);
  host_->Send(EM_SETSEL, 0, 5);
  host_->Send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  ML()->ScrollTo(0, 50, FALSE, FALSE);
  ASSERT_EQ(ML()->GetFirstVisibleLine(), 0);
  host_->Send(WM_VSCROLL, SB_LINEUP);
  EXPECT_EQ(ML()->GetYScroll(), 50 - std::min<LONG>(50, QuorLib().sysFontHeight));
}

TEST_F(DisplayML, ContentTallerThan65534PixelsKeepsTheScrollBarIn16Bits) {
  MakeEngine(kPlain, RECT{0, 0, 200, 100});
  SetText(NumberedLines(4000));
  host_->Send(EM_GETLINECOUNT);
  const LONG height = ML()->GetScrollHeight();
  ASSERT_GT(height, 0xFFFF);
  host_->ClearLog();
  host_->Send(WM_VSCROLL, SB_BOTTOM);
  EXPECT_EQ(LastLogged(*host_, "TxSetScrollPos 1 "), MulDiv(ML()->GetYScroll(), 0xFFFF, height));
  EXPECT_LE(LastLogged(*host_, "TxSetScrollPos 1 "), 0xFFFF);
  ML()->RefreshScrollBar(TRUE, TRUE);
  EXPECT_EQ(LastLogged(*host_, "TxSetScrollRange 1 0 "), 0xFFFF);
  // A thumb position is mapped back: the middle of the bar is the middle of the text.
  host_->Send(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0x8000));
  LONG y = ML()->GetYScroll();
  EXPECT_NEAR(y, MulDiv(0x8000, height, 0xFFFF), LineHeight());
  EXPECT_EQ(y % LineHeight(), 0);
  EXPECT_EQ(LastLogged(*host_, "TxSetScrollPos 1 "), MulDiv(y, 0xFFFF, height));
}

TEST_F(DisplayML, PositionOfACharacterAndCharacterAtAPointAgree) {
  MakeEngine(kPlain, RECT{0, 0, 160, 300});
  const std::u16string text = u"Words that wrap, 中文与 English mixed.\r\tTab\rlast";
  SetText(text);
  host_->viewInset = RECT{100, 200, 0, 0};  // the view starts inside the client area
  host_->services->OnTxPropertyBitsChange(TXTBIT_VIEWINSETCHANGE, TXTBIT_VIEWINSETCHANGE);
  for (LONG cp = 0; cp <= static_cast<LONG>(text.size()); cp++) {
    POINT pt = PosFromChar(cp);
    EXPECT_EQ(CharFromPos(pt.x + 1, pt.y + 1), cp) << cp;
  }
  EXPECT_EQ(host_->Send(EM_POSFROMCHAR, 1000), -1);
}

TEST_F(DisplayML, PrivateLineMessages) {
  const LONG dy = LineHeight();
  PinnedFontDC f;
  MakeEngine(kRich, RECT{0, 0, 300, 200});
  SetText(u"first\rsecond line\rthird");
  LONG cp = -1;
  struct StartCase {
    WPARAM line;
    LONG cp;
  } starts[] = {{0, 0}, {1, 6}, {2, 18}, {9, 0}};
  for (const StartCase& c : starts) {
    cp = -1;
    EXPECT_EQ(host_->Send(EM_PRIVATE_LINESTART, c.line, reinterpret_cast<LPARAM>(&cp)), 0);
    EXPECT_EQ(cp, c.cp) << c.line;
  }
  host_->Send(EM_PRIVATE_TEXTLENGTH, 0, reinterpret_cast<LPARAM>(&cp));
  EXPECT_EQ(cp, 24);  // the final paragraph mark counts
  RECT rc = {-1, -1, -1, -1};
  host_->Send(EM_PRIVATE_LINERECT, reinterpret_cast<WPARAM>(&rc), MAKELPARAM(5, dy + 3));
  EXPECT_EQ(rc.left, 0);
  EXPECT_EQ(rc.right, f.Width(u"second line"));
  EXPECT_EQ(rc.top, dy);
  EXPECT_EQ(rc.bottom, 2 * dy);
  // Below every line nothing is filled.
  rc = RECT{-1, -1, -1, -1};
  host_->Send(EM_PRIVATE_LINERECT, reinterpret_cast<WPARAM>(&rc), MAKELPARAM(5, 190));
  EXPECT_EQ(rc.left, -1);
  // The point's y counts from the top inset; the rectangle's top from the view's top.
  host_->viewInset = RECT{0, MulDiv(dy, 2540, 96), 0, 0};
  host_->services->OnTxPropertyBitsChange(TXTBIT_VIEWINSETCHANGE, TXTBIT_VIEWINSETCHANGE);
  host_->Send(EM_PRIVATE_LINERECT, reinterpret_cast<WPARAM>(&rc), MAKELPARAM(5, dy + 3));
  EXPECT_EQ(rc.top, 0);
  EXPECT_EQ(rc.right, f.Width(u"first"));
  // The find message's line count.
  FINDTEXTEXW ft = {{0, -1}, u"third", {0, 0}};
  EXPECT_EQ(host_->Send(EM_FINDTEXTEX, FR_DOWN, reinterpret_cast<LPARAM>(&ft)), 18);
  EXPECT_EQ(ft.chrg.cpMax, 3);
  // Line bounds of a range come from the lines.
  CTxtRange rg(Engine(), 9, 2);
  LONG a = -1, b = -1;
  EXPECT_TRUE(rg.LineBounds(&a, &b));
  EXPECT_EQ(a, 6);
  EXPECT_EQ(b, 18);
}

}  // namespace
