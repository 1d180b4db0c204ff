// The renderer, by the runs the host received and the pixels of its memory DC: the selection,
// superscript, transparency, disabled text, tabs, underlines and strikeout, off-screen lines.
#include <string>
#include <vector>

#include "richtext/support/display_support.h"

namespace {

// Draws text through a test host into a memory DC and checks two results of the same draw: the
// runs the host recorded (text, place, colours, options) and the pixels left behind. A test sets
// up an engine and its text, selects or formats by message, and then calls Draw. Expected places
// come from the metrics of the same pinned font, so the checks compare exact pixels. The tests
// that draw twice into one DC fill it white in between, because old pixels would otherwise be
// counted again.
constexpr DWORD kPlain = TXTBIT_MULTILINE | TXTBIT_WORDWRAP;
constexpr DWORD kRich = TXTBIT_RICHTEXT | TXTBIT_MULTILINE | TXTBIT_WORDWRAP;
constexpr uint32_t kWhite = 0xFFFFFF;

class Renderer : public DisplayTest {
 protected:
  // A COLORREF keeps red in its low byte while Pixel() gives 0xRRGGBB, so the system colour is
  // converted before it is compared.
  uint32_t Highlight() { return PixelOf(GetSysColor(COLOR_HIGHLIGHT)); }
  // Formatting goes through the selection, which is then collapsed to 0 so that no highlight gets
  // into the pixels a test counts.
  void Format(LONG cpMin, LONG cpMost, const CHARFORMAT2W& cf) {
    host_->Send(EM_SETSEL, cpMin, cpMost);
    host_->Send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    host_->Send(EM_SETSEL, 0, 0);
  }
  // Row by row from the top left, so two captures of the same client size can be compared index by
  // index.
  std::vector<uint32_t> Pixels() {
    std::vector<uint32_t> v;
    for (int y = 0; y < host_->clientRect.bottom; y++)
      for (int x = 0; x < host_->clientRect.right; x++) v.push_back(host_->Pixel(x, y));
    return v;
  }
  // The number of pixels of a row between two x that have the colour.
  int CountRow(int y, int x0, int x1, uint32_t color) {
    // x0 is counted and x1 is not, so a fully coloured span gives exactly x1 - x0.
    int n = 0;
    for (int x = x0; x < x1; x++) n += host_->Pixel(x, y) == color;
    return n;
  }
};

TEST_F(Renderer, SelectionEndingInsideAWordSplitsTheRun) {
  PinnedFontDC f;
  MakeEngine(kPlain);
  SetText(u"abcd efgh");
  host_->Send(EM_SETSEL, 0, 2);
  ASSERT_EQ(host_->Draw(), S_OK);
  ASSERT_EQ(host_->drawnRuns.size(), 2u);
  const QuorRun& sel = host_->drawnRuns[0];
  EXPECT_TRUE(sel.selected);
  EXPECT_EQ(sel.text, u"ab");
  EXPECT_EQ(sel.backColor, GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(sel.textColor, GetSysColor(COLOR_HIGHLIGHTTEXT));
  EXPECT_TRUE(sel.options & ETO_OPAQUE);
  const QuorRun& rest = host_->drawnRuns[1];
  EXPECT_FALSE(rest.selected);
  EXPECT_EQ(rest.text, u"cd efgh");
  // The second run starts where the first one's advance ends, so splitting the word moves no
  // character.
  EXPECT_EQ(rest.x, f.Width(u"ab"));
  // Highlight behind "ab" only: the top row of the line holds no ink.
  const int wab = f.Width(u"ab");
  EXPECT_EQ(CountRow(0, 0, wab, Highlight()), wab);
  EXPECT_EQ(CountRow(0, wab, wab + 10, Highlight()), 0);
}

TEST_F(Renderer, SelectedParagraphEndIsASpaceWide) {
  PinnedFontDC f;
  const int wab = f.Width(u"ab"), wsp = f.CharWidth(' ');
  MakeEngine(kPlain);
  SetText(u"ab\rcd");
  host_->Send(EM_SETSEL, 0, 3);
  host_->Draw();
  EXPECT_EQ(CountRow(0, 0, wab + wsp, Highlight()), wab + wsp);
  EXPECT_EQ(host_->Pixel(wab + wsp + 1, 0), kWhite);
  // Without the paragraph end, the highlight stops at the text.
  host_->FillDC(RGB(255, 255, 255));
  // The highlight of the first draw is gone from the DC by now, so a highlighted pixel past the
  // text could only come from this draw.
  host_->Send(EM_SETSEL, 0, 2);
  host_->Draw();
  EXPECT_EQ(CountRow(0, 0, wab, Highlight()), wab);
  EXPECT_EQ(host_->Pixel(wab + 1, 0), kWhite);
}

TEST_F(Renderer, SelectedTabIsHighlightedAcross) {
  PinnedFontDC f;
  MakeEngine(kPlain);
  SetText(u"a\tb");
  host_->Send(EM_SETSEL, 0, 3);
  host_->Draw();
  const int wa = f.CharWidth('a');
  // The tab runs from the end of "a" to the default stop at 48 px (720 twips at 96 dpi), and all
  // of that gap must be highlighted.
  EXPECT_EQ(CountRow(0, wa, 48, Highlight()), 48 - wa);
  // The tab adds no text run of its own: only "a" and "b" are recorded.
  ASSERT_EQ(host_->drawnRuns.size(), 2u);
  EXPECT_EQ(host_->drawnRuns[1].text, u"b");
  EXPECT_EQ(host_->drawnRuns[1].x, 48);
}

TEST_F(Renderer, SuperscriptIsRaisedInASmallerFont) {
  PinnedFontDC normal(16), small(11);
  MakeEngine(kRich);
  SetText(u"xy");
  CHARFORMAT2W cf = {};
  cf.cbSize = sizeof(cf);
  cf.dwMask = CFM_SUPERSCRIPT;
  cf.dwEffects = CFE_SUPERSCRIPT;
  Format(1, 2, cf);
  host_->Draw();
  ASSERT_EQ(host_->drawnRuns.size(), 2u);
  const QuorRun& x = host_->drawnRuns[0];
  const QuorRun& y = host_->drawnRuns[1];
  // A run's y is its top, so adding the ascent gives its baseline. Rows grow downwards, so a
  // baseline 8 px higher is 8 less.
  EXPECT_EQ(y.text, u"y");
  // Both baselines lie on the line's; the superscript's is 8 px (6 pt) higher.
  EXPECT_EQ(x.y + normal.tm.tmAscent - 8, y.y + small.tm.tmAscent);
  // The raised run makes the line taller only if its ascent plus 8 passes the normal ascent. With
  // ascents of 15 and 10, say, max(15, 18) puts 18 px above the baseline. Below it the normal
  // descent counts.
  EXPECT_EQ(ML()->LineAt(0)->_yHeight, std::max(normal.tm.tmAscent, small.tm.tmAscent + 8) + normal.tm.tmDescent);
}

TEST_F(Renderer, TransparentEngineKeepsTheBackground) {
  cf_ = PinnedCharFormat();
  host_ = std::make_unique<QuorTestHost>(QuorTestHost::kEngineViews);
  host_->propertyBits = kPlain;
  host_->charFormat = &cf_;
  host_->charFormatResult = S_OK;
  // Set before Create, so the engine is transparent from its first draw.
  host_->backStyle = TXTBACK_TRANSPARENT;
  ASSERT_TRUE(host_->Create());
  ASSERT_EQ(host_->Activate(), S_OK);
  SetText(u"text");
  host_->FillDC(RGB(255, 0, 0));
  host_->Draw();
  EXPECT_EQ(host_->Pixel(150, 80), 0xFF0000u);
  EXPECT_EQ(host_->Pixel(1, 0), 0xFF0000u);  // beside the glyphs too
  ASSERT_FALSE(host_->drawnRuns.empty());
  EXPECT_FALSE(host_->drawnRuns[0].options & ETO_OPAQUE);
}

TEST_F(Renderer, DisabledTextIsEmbossedOnePixelDownRight) {
  // The window is black here because the white highlight could not be counted against a white
  // background.
  const COLORREF shadow = RGB(128, 128, 128), highlight = RGB(255, 255, 255), window = RGB(0, 0, 0);
  cf_ = PinnedCharFormat();
  cf_.dwEffects |= CFE_DISABLED;
  host_ = std::make_unique<QuorTestHost>(QuorTestHost::kEngineViews);
  host_->propertyBits = kPlain;
  host_->charFormat = &cf_;
  host_->charFormatResult = S_OK;
  // Only the three colours that the embossing shows are replaced; any other index still gets the
  // real system colour.
  host_->sysColor = [=](int i) -> COLORREF {
    switch (i) {
      case COLOR_WINDOW: return window;
      case COLOR_BTNSHADOW: return shadow;
      case COLOR_BTNHIGHLIGHT: return highlight;
      default: return GetSysColor(i);
    }
  };
  ASSERT_TRUE(host_->Create());
  ASSERT_EQ(host_->Activate(), S_OK);
  SetText(u"Emboss");
  host_->Draw();
  ASSERT_EQ(host_->drawnRuns.size(), 1u);
  const QuorRun& run = host_->drawnRuns[0];
  // One run is recorded for the embossed text, and it carries the shadow colour and the unshifted
  // position. The reference below is built from it.
  EXPECT_EQ(run.textColor, shadow);
  // The same drawn directly: the highlight one pixel down and right, the shadow on top.
  PinnedFontDC f;
  PixelCanvas ref(host_->clientRect.right, host_->clientRect.bottom, window);
  HGDIOBJ old = SelectObject(ref.dc, f.font);
  SetBkMode(ref.dc, TRANSPARENT);
  SetTextColor(ref.dc, highlight);
  // The shifted copy uses the run's own clip rectangle, so it is cut at the same edges as the
  // engine's. It has to come first, since the shadow must cover it where the two overlap.
  ExtTextOutW(ref.dc, run.x + 1, run.y + 1, ETO_CLIPPED, &run.clip, u"Emboss", 6, nullptr);
  SetTextColor(ref.dc, shadow);
  ExtTextOutW(ref.dc, run.x, run.y, ETO_CLIPPED, &run.clip, u"Emboss", 6, nullptr);
  SelectObject(ref.dc, old);
  int differ = 0, highlightPixels = 0;
  for (int y = run.clip.top; y < run.clip.bottom; y++)
    for (int x = run.clip.left; x < run.clip.right; x++) {
      differ += host_->Pixel(x, y) != ref.Pixel(x, y);
      // Counted so that a match cannot pass with the highlight copy missing from both pictures.
      highlightPixels += host_->Pixel(x, y) == kWhite;
    }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(highlightPixels, 0);
}

TEST_F(Renderer, UnderlinesAndStrikeoutAtTheFontsGeometry) {
  PinnedFontDC f;
  OUTLINETEXTMETRICA otm = {};
  ASSERT_TRUE(GetOutlineTextMetricsA(f.dc, sizeof(otm), &otm));
  const int baseline = f.tm.tmAscent;
  // The font gives these positions relative to the baseline with up as positive, so they are
  // subtracted. With an ascent of 13 and a position of -2, for example, the underline is on row
  // 15.
  const int yUnder = baseline - otm.otmsUnderscorePosition;
  const int yStrike = baseline - otm.otmsStrikeoutPosition;
  const int w = f.Width(u"abc");
  struct Case {
    DWORD effects;
    BYTE type;
    int row;
    bool solid;  // every pixel of the row, or a dotted one
  } cases[] = {
      {CFE_UNDERLINE, 1, yUnder, true},
      {CFE_UNDERLINE, 2, yUnder, true},  // kinds 1 to 3 draw the same
      {CFE_UNDERLINE, 4, yUnder, false},
      {CFE_STRIKEOUT, 0, yStrike, true},
  };
  for (const Case& c : cases) {
    MakeEngine(kRich);
    SetText(u"abc");
    CHARFORMAT2W cf = {};
    cf.cbSize = sizeof(cf);
    // Both effects are in the mask, so each case also switches off the one it does not name.
    cf.dwMask = CFM_UNDERLINE | CFM_STRIKEOUT | CFM_UNDERLINETYPE;
    cf.dwEffects = c.effects;
    cf.bUnderlineType = c.type;
    Format(0, 3, cf);
    host_->Draw();
    int black = CountRow(c.row, 0, w, 0x000000);
    if (c.solid) {
      EXPECT_EQ(black, w) << int(c.type);
    } else {
      // A dotted line blackens only part of the row. The bounds of a quarter and three quarters
      // leave room for the dot pattern and for glyph ink on that row.
      EXPECT_GT(black, w / 4) << int(c.type);
      EXPECT_LT(black, 3 * w / 4) << int(c.type);
    }
    // Nothing past the text.
    EXPECT_EQ(CountRow(c.row, w + 1, w + 20, 0x000000), 0);
  }
  // Without the effects, the rows are the glyphs' own.
  MakeEngine(kRich);
  SetText(u"abc");
  host_->Draw();
  // The control for the solid cases: the glyphs alone do not fill the row, so a full count there
  // comes from the line.
  EXPECT_LT(CountRow(yUnder, 0, w, 0x000000), w);
}

TEST_F(Renderer, OffscreenLinesGiveTheSamePixelsAsDirectOnes) {
  MakeEngine(kRich, RECT{0, 0, 200, 80});
  SetText(u"Plain BOLD plain and a second line that wraps");
  CHARFORMAT2W cf = {};
  cf.cbSize = sizeof(cf);
  cf.dwMask = CFM_BOLD | CFM_COLOR;
  cf.dwEffects = CFE_BOLD;
  cf.crTextColor = RGB(0, 0, 200);
  // Characters 6 to 9 are "BOLD", so the format changes twice inside the first line.
  Format(6, 10, cf);
  host_->Draw();
  ASSERT_TRUE(ML()->LineAt(0)->_bFlags & LF_OFFSCREEN);  // a format change inside the line
  auto offscreen = Pixels();
  // Clearing the flag on the measured lines makes the next Draw paint them straight to the DC,
  // with text and layout unchanged.
  for (LONG i = 0; i < ML()->MeasuredLineCount(); i++) ML()->Lines()->Elem(i)->_bFlags &= ~LF_OFFSCREEN;
  host_->FillDC(RGB(255, 255, 255));
  host_->Draw();
  auto direct = Pixels();
  ASSERT_EQ(offscreen.size(), direct.size());
  int differ = 0;
  for (size_t i = 0; i < direct.size(); i++) differ += offscreen[i] != direct[i];
  EXPECT_EQ(differ, 0);
  // The bold run was drawn in its colour.
  bool fBlue = false;
  // RGB(0, 0, 200) read as a pixel is 0x0000C8. One full-strength pixel is enough, as glyph edges
  // may be blended.
  for (uint32_t p : direct) fBlue |= p == 0x0000C8;
  EXPECT_TRUE(fBlue);
}

}  // namespace
