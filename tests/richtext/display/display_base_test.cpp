// The display base (drawing entry, auto-scroll rules, hit test of what was drawn, freezing, resize
// requests), the single-line view and page layout through the range-formatting message.
#include <string>

#include "richtext/support/display_support.h"
#include "test_support/test_clock.h"

namespace {

constexpr DWORD kPlain = TXTBIT_MULTILINE | TXTBIT_WORDWRAP;

std::u16string ManyLines(int n) {
  std::u16string s;
  for (int i = 0; i < n; i++) s += u"line\r";
  return s;
}

class DisplayBase : public DisplayTest {
 protected:
  LONG LineHeight() { return PinnedFontDC().tm.tmHeight; }
};

TEST_F(DisplayBase, AutoScrollWhileSelectingWaits500MsThenScrollsTwoLinesEvery50Ms) {
  base::TestClock clock;
  MakeEngine(kPlain, RECT{0, 0, 200, 100});
  SetText(ManyLines(60));
  host_->Send(EM_GETLINECOUNT);
  ASSERT_TRUE(ML()->IsVScrollEnabled());
  ML()->ScrollTo(0, 20 * LineHeight(), FALSE, TRUE);
  CDisplay* pdp = ML();
  auto first = [this]() { return ML()->GetFirstVisibleLine(); };
  pdp->AutoScrollWhileSelecting(POINT{50, 50});  // inside the view: no direction
  const POINT above = {50, -5}, below = {50, 110};
  struct Step {
    LONG advanceMs;
    POINT pt;
    BOOL scrolled;
    LONG firstLine;
  } steps[] = {
      {0, above, FALSE, 20},    // a new direction arms the delay
      {499, above, FALSE, 20},  {1, above, TRUE, 18},  // two lines up
      {49, above, FALSE, 18},   {1, above, TRUE, 16},  // then every 50 ms
      {50, below, FALSE, 16},   // another direction arms it again
      {499, below, FALSE, 16},  {1, below, TRUE, 18},
  };
  for (const Step& s : steps) {
    clock.AdvanceMillis(s.advanceMs);
    EXPECT_EQ(pdp->AutoScrollWhileSelecting(s.pt), s.scrolled) << s.advanceMs;
    EXPECT_EQ(first(), s.firstLine) << s.advanceMs;
  }
}

TEST_F(DisplayBase, DragHoverScrollsTowardsTheNearerEdgeOncePerTick) {
  base::TestClock clock;
  MakeEngine(TXTBIT_MULTILINE, RECT{0, 0, 200, 100});
  host_->scrollBars = WS_VSCROLL | WS_HSCROLL | ES_AUTOVSCROLL | ES_AUTOHSCROLL;
  host_->services->OnTxPropertyBitsChange(TXTBIT_SCROLLBARCHANGE, TXTBIT_SCROLLBARCHANGE);
  std::u16string text;
  for (int i = 0; i < 40; i++) text += u"a rather long line that is wider than the view\r";
  SetText(text);
  host_->Send(EM_GETLINECOUNT);
  ML()->ScrollTo(100, 10 * LineHeight(), FALSE, TRUE);
  ASSERT_TRUE(ML()->IsVScrollEnabled());
  ASSERT_TRUE(ML()->HScrollEnabled());
  const LONG x0 = ML()->GetXScroll(), y0 = ML()->GetYScroll();
  // Top right corner: 3 px from the top, 5 from the right: the top wins.
  EXPECT_TRUE(ML()->AutoScrollOnDragOver(10, 10, 195, 3));  // possible, not yet due
  EXPECT_EQ(ML()->GetYScroll(), y0);
  clock.AdvanceMillis(50);
  EXPECT_TRUE(ML()->AutoScrollOnDragOver(10, 10, 195, 3));
  EXPECT_LT(ML()->GetYScroll(), y0);
  EXPECT_EQ(ML()->GetXScroll(), x0);
  LONG y1 = ML()->GetYScroll();
  // A second hover in the same tick does nothing.
  EXPECT_FALSE(ML()->AutoScrollOnDragOver(10, 10, 195, 3));
  EXPECT_EQ(ML()->GetYScroll(), y1);
  // Nearer the right edge: right.
  clock.AdvanceMillis(50);
  EXPECT_TRUE(ML()->AutoScrollOnDragOver(10, 10, 198, 8));
  EXPECT_GT(ML()->GetXScroll(), x0);
  // Away from the edges: nothing.
  clock.AdvanceMillis(50);
  EXPECT_FALSE(ML()->AutoScrollOnDragOver(10, 10, 100, 50));
}

TEST_F(DisplayBase, TransparentHitTestLooksAtWhatWasDrawn) {
  cf_ = PinnedCharFormat();
  host_ = std::make_unique<QuorTestHost>(QuorTestHost::kEngineViews);
  host_->propertyBits = kPlain;
  host_->charFormat = &cf_;
  host_->charFormatResult = S_OK;
  host_->backStyle = TXTBACK_TRANSPARENT;
  ASSERT_TRUE(host_->Create());
  ASSERT_EQ(host_->Activate(), S_OK);
  SetText(u"WW");
  ASSERT_EQ(host_->Draw(), S_OK);
  // An ink pixel of the text, and the rightmost one on its row.
  int ix = -1, iy = -1;
  for (int y = 0; y < 19 && ix < 0; y++)
    for (int x = 0; x < 60; x++)
      if (host_->Pixel(x, y) != 0xFFFFFF) {
        ix = x;
        iy = y;
        break;
      }
  ASSERT_GE(ix, 0);
  int rx = ix;
  for (int x = ix; x < 60; x++)
    if (host_->Pixel(x, iy) != 0xFFFFFF) rx = x;
  auto hit = [this](LONG x, LONG y) {
    DWORD r = 0;
    EXPECT_EQ(host_->services->TxQueryHitPoint(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, nullptr,
                                               &host_->clientRect, x, y, &r),
              S_OK);
    return r;
  };
  EXPECT_EQ(hit(ix, iy), static_cast<DWORD>(TXTHITRESULT_HIT));
  EXPECT_EQ(hit(rx + 3, iy), static_cast<DWORD>(TXTHITRESULT_CLOSE));
  EXPECT_EQ(hit(150, 70), static_cast<DWORD>(TXTHITRESULT_TRANSPARENT));
  // An opaque engine is hit everywhere.
  MakeEngine(kPlain);
  DWORD r = 0;
  host_->services->TxQueryHitPoint(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, nullptr, &host_->clientRect, 150,
                                   70, &r);
  EXPECT_EQ(r, static_cast<DWORD>(TXTHITRESULT_HIT));
}

TEST_F(DisplayBase, InactiveViewWhoseSizeChangedAnswersSFalseAndACopyDraws) {
  MakeEngine(kPlain, RECT{0, 0, 200, 100});
  SetText(u"some text");
  ASSERT_EQ(host_->Draw(), S_OK);
  host_->services->OnTxInPlaceDeactivate();
  RECT rcOther = {0, 0, 120, 60};
  EXPECT_EQ(ML()->DrawView(host_->DC(), &rcOther, nullptr, nullptr), S_FALSE);
  // The same size still draws; the text-services draw falls back to a copy for the new size.
  RECT rcSame = {0, 0, 200, 100};
  EXPECT_EQ(ML()->DrawView(host_->DC(), &rcSame, nullptr, nullptr), S_OK);
  host_->clientRect = rcOther;
  host_->ClearLog();
  EXPECT_EQ(host_->Draw(), S_OK);
  ASSERT_FALSE(host_->drawnRuns.empty());
  EXPECT_EQ(host_->drawnRuns[0].text, u"some text");
}

TEST_F(DisplayBase, FreezeGathersEditsIntoOneUpdate) {
  MakeEngine(kPlain, RECT{0, 0, 200, 200});
  SetText(u"alpha beta gamma delta epsilon zeta eta theta");
  host_->Draw();
  host_->ClearLog();
  ML()->Freeze();
  const struct {
    LONG cp, cch;
    const char16_t* text;
  } edits[] = {{30, 4, u""}, {0, 0, u"New "}, {10, 0, u"\r"}};
  for (const auto& e : edits) {
    host_->Send(EM_SETSEL, e.cp, e.cp + e.cch);
    host_->Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(e.text));
  }
  EXPECT_TRUE(host_->invalidated.empty());
  EXPECT_EQ(host_->CountCalls("TxViewChange 0"), 0u);
  ML()->Unfreeze();
  EXPECT_FALSE(host_->invalidated.empty());
  EXPECT_EQ(host_->CountCalls("TxViewChange 0"), 1u);
  auto incremental = AllLines();
  ML()->MeasureAllLines(FALSE);
  auto fresh = AllLines();
  ASSERT_EQ(incremental.size(), fresh.size());
  for (size_t i = 0; i < fresh.size(); i++) EXPECT_EQ(incremental[i]._cch, fresh[i]._cch) << i;
}

TEST_F(DisplayBase, RequestResizeSendsTheNaturalRectangle) {
  PinnedFontDC f;
  for (BOOL fWrap : {TRUE, FALSE}) {
    MakeEngine(fWrap ? kPlain : TXTBIT_MULTILINE, RECT{0, 0, 200, 100});
    SetText(u"abc\rde");
    host_->ClearLog();
    host_->Send(EM_SETEVENTMASK, 0, ENM_REQUESTRESIZE);
    ASSERT_EQ(host_->CountNotes(EN_REQUESTRESIZE), 1u);
    const QuorNote& n = host_->notes.back();
    EXPECT_EQ(n.rc.left, 0);
    EXPECT_EQ(n.rc.top, 0);
    EXPECT_EQ(n.rc.right, fWrap ? 200 : f.Width(u"abc") + 1);
    EXPECT_EQ(n.rc.bottom, 2 * f.tm.tmHeight);
    // A change of the natural size asks again.
    host_->Send(EM_SETSEL, 6, 6);
    host_->Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"\rf"));
    EXPECT_EQ(host_->notes.back().code, static_cast<DWORD>(EN_REQUESTRESIZE));
    EXPECT_EQ(host_->notes.back().rc.bottom, 3 * f.tm.tmHeight);
  }
}

TEST_F(DisplayBase, SingleLineScrollsHorizontallyByItsStyle) {
  PinnedFontDC f;
  struct Case {
    DWORD bars;
    bool barShown;
    bool scrollable;
  } cases[] = {
      {WS_HSCROLL | ES_AUTOHSCROLL, true, true},
      {ES_AUTOHSCROLL, false, true},  // no bar, but scrolling follows the caret
      {0, false, false},
  };
  for (const Case& c : cases) {
    cf_ = PinnedCharFormat();
    host_ = std::make_unique<QuorTestHost>(QuorTestHost::kEngineViews);
    host_->propertyBits = 0;  // single line
    host_->scrollBars = c.bars;
    host_->charFormat = &cf_;
    host_->charFormatResult = S_OK;
    host_->clientRect = RECT{0, 0, 100, 30};
    ASSERT_TRUE(host_->Create());
    ASSERT_EQ(host_->Activate(), S_OK);
    SetText(std::u16string(30, u'W'));
    EXPECT_EQ(host_->CountCalls("TxShowScrollBar 0 1") > 0, c.barShown) << c.bars;
    EXPECT_EQ((SL()->GetFlags() & DF_HSCROLLABLE) != 0, c.scrollable) << c.bars;
    EXPECT_EQ(SL()->GetScrollRange(FALSE), c.barShown ? 30 * f.CharWidth('W') + 1 : 0);
    EXPECT_EQ(host_->Send(EM_GETLINECOUNT), 1);
  }
  // The hit test of a single line: left of it the first position, past it the end.
  EXPECT_EQ(CharFromPos(-20, 5), 0);
  EXPECT_EQ(CharFromPos(5000, 5), 30);
  EXPECT_EQ(CharFromPos(f.CharWidth('W') * 2 + 1, 5), 2);
  // Scrolling moves the first visible character and what the point means.
  SL()->ScrollTo(3 * f.CharWidth('W'), -1, FALSE, FALSE);
  EXPECT_EQ(SL()->GetFirstVisibleCp(), 3);
  EXPECT_EQ(CharFromPos(1, 5), 3);
  EXPECT_EQ(PosFromChar(4).x, f.CharWidth('W'));
}

TEST_F(DisplayBase, PagesThroughTheRangeFormattingMessage) {
  const LONG dy = LineHeight();
  MakeEngine(kPlain, RECT{0, 0, 300, 200});
  Engine()->Enter10Mode();  // paragraph ends stay CR LF, as the first version wrote them
  SetText(u"abc\r\ndef\r\nghi\r\njkl");
  ASSERT_EQ(Engine()->GetTextLength(), 18);
  HDC hdc = CreateCompatibleDC(nullptr);
  HBITMAP hbmp = CreateCompatibleBitmap(hdc, 400, 400);
  HGDIOBJ old = SelectObject(hdc, hbmp);
  auto format = [&](LONG cpMin, LONG twipsHigh, BOOL fRender) {
    FORMATRANGE fr = {};
    fr.hdc = hdc;
    fr.hdcTarget = hdc;
    fr.rc = RECT{0, 0, 1440 * 3, twipsHigh};
    fr.rcPage = fr.rc;
    fr.chrg = CHARRANGE{cpMin, -1};
    return static_cast<LONG>(host_->Send(EM_FORMATRANGE, fRender, reinterpret_cast<LPARAM>(&fr)));
  };
  // Two lines to a page.
  EXPECT_EQ(format(0, 2 * dy * 15, FALSE), 10);
  EXPECT_EQ(format(10, 2 * dy * 15, FALSE), 18);
  // A page that starts on a CR LF begins after both characters.
  host_->ClearLog();
  EXPECT_EQ(format(3, 2 * dy * 15, TRUE), 15);
  ASSERT_FALSE(host_->drawnRuns.empty());
  EXPECT_EQ(host_->drawnRuns[0].text, u"def");
  EXPECT_EQ(host_->drawnRuns[1].text, u"ghi");
  // A first line taller than the page still goes on it.
  EXPECT_EQ(format(0, 100, FALSE), 5);
  // The band of the last page is drawn again.
  RECT band = {0, 0, 288, 100};
  host_->ClearLog();
  EXPECT_EQ(host_->Send(EM_DISPLAYBAND, 0, reinterpret_cast<LPARAM>(&band)), TRUE);
  ASSERT_FALSE(host_->drawnRuns.empty());
  EXPECT_EQ(host_->drawnRuns[0].text, u"abc");
  // A null request lets the printer view go and answers the text length.
  EXPECT_EQ(host_->Send(EM_FORMATRANGE, 0, 0), 18);
  EXPECT_EQ(host_->Send(EM_DISPLAYBAND, 0, reinterpret_cast<LPARAM>(&band)), FALSE);
  SelectObject(hdc, old);
  DeleteObject(hbmp);
  DeleteDC(hdc);
}

}  // namespace
