// Line measuring: where lines break, what hangs past the width, tabs, indents, alignment, spacing,
// hit tests, password characters, and the two pass measure on a target device, in the pinned font.
#include <string>
#include <vector>

#include "richtext/format/font_cache.h"
#include "richtext/support/display_support.h"

namespace {

constexpr DWORD kPlain = TXTBIT_MULTILINE | TXTBIT_WORDWRAP;
constexpr DWORD kRich = TXTBIT_RICHTEXT | TXTBIT_MULTILINE | TXTBIT_WORDWRAP;

struct BreakCase {
  const char* name;
  std::u16string text;
  std::u16string fits;  // the view is just too narrow for this plus the next character
  LONG cchLine0;        // characters of the first line
  std::u16string widthOf;  // the first line's width is the width of this
  LONG cchWhite;
};

class Measurer : public DisplayTest {};

TEST_F(Measurer, WhereLinesBreak) {
  PinnedFontDC f;
  const std::u16string longWord(40, u'm');
  const std::u16string thin(40, u'i');
  const BreakCase cases[] = {
      // A word longer than the line breaks at the character that does not fit.
      {"long word", longWord, u"mmmmmm", 6, u"mmmmmm", 0},
      // Spaces after a wrapped line hang past its width.
      {"hung space", u"aaaa bbbb", u"aaaa b", 5, u"aaaa", 1},
      {"hung spaces beyond the margin", u"aaaa   bbbb", u"aaaa ", 7, u"aaaa", 3},
      // A break a few characters back is taken from the ring of the last 32 widths.
      {"ring", u"ab mmmm", u"ab mm", 3, u"ab", 1},
      // More than 31 characters back: the line is measured again.
      {"re-measured", u"ab " + thin, u"ab " + thin.substr(0, 35), 3, u"ab", 1},
      // Chinese breaks between any two characters, but not before a closing mark.
      {"ideographs", u"一二三四五六", u"一二三", 3, u"一二三", 0},
      {"closing mark stays", u"一二三，四", u"一二三", 2, u"一二", 0},
  };
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(c.name);
    LONG dx = f.Width(c.fits) + 1;  // one pixel is kept for the caret
    MakeEngine(kPlain, RECT{0, 0, dx, 200});
    SetText(c.text);
    auto lines = AllLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0]._cch, c.cchLine0);
    EXPECT_EQ(lines[0]._xWidth, f.Width(c.widthOf));
    EXPECT_EQ(lines[0]._cchWhite, c.cchWhite);
    LONG total = 0;
    for (const CLine& li : lines) {
      total += li._cch;
      EXPECT_LE(li._xWidth, dx - 1);
    }
    EXPECT_EQ(total, static_cast<LONG>(c.text.size()));
  }
}

TEST_F(Measurer, LoneLeadingSpaceThatDoesNotFitStaysAlone) {
  MakeEngine(kPlain, RECT{0, 0, 3, 100});
  SetText(u" x");
  auto lines = AllLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]._cch, 1);
  EXPECT_EQ(lines[1]._cch, 1);
}

TEST_F(Measurer, TabsGoToTheNextDefaultStopOrTheHangingIndent) {
  PinnedFontDC f;
  MakeEngine(kPlain, RECT{0, 0, 400, 100});
  SetText(u"a\tb\tc");
  EXPECT_EQ(PosFromChar(2).x, 48);  // 720 twips
  EXPECT_EQ(PosFromChar(4).x, 96);
  EXPECT_TRUE(ML()->LineAt(0)->_bFlags & LF_HASTAB);

  // A hanging indent (a positive offset) is a tab stop for the first line, before the default
  // stop of 720 twips.
  MakeEngine(kRich, RECT{0, 0, 400, 100});
  SetText(u"a\tb\tc");
  PARAFORMAT2 pf = {};
  pf.cbSize = sizeof(pf);
  pf.dwMask = PFM_OFFSET;
  pf.dxOffset = 600;  // 40 px
  SetParaFormat(pf);
  EXPECT_EQ(PosFromChar(2).x, 40);
  EXPECT_EQ(PosFromChar(4).x, 96);
  // A stop before the hanging position is taken first.
  pf.dxOffset = 1440;
  SetParaFormat(pf);
  EXPECT_EQ(PosFromChar(2).x, 48);

  // Explicit stops come first; past them, their first stop's interval.
  pf.dwMask = PFM_OFFSET | PFM_TABSTOPS;
  pf.dxOffset = 0;
  pf.cTabCount = 1;
  pf.rgxTabs[0] = 900;  // 60 px
  SetParaFormat(pf);
  EXPECT_EQ(PosFromChar(2).x, 60);
  EXPECT_EQ(PosFromChar(4).x, 120);
}

TEST_F(Measurer, AlignmentAndLineSpacing) {
  PinnedFontDC f;
  struct Case {
    WORD alignment;
    BYTE rule;
    LONG spacing;
    LONG xLeft;
    LONG height;
  } cases[] = {
      {PFA_LEFT, 0, 0, 0, f.tm.tmHeight},
      {PFA_RIGHT, 0, 0, 200 - f.Width(u"abc"), f.tm.tmHeight},
      {PFA_CENTER, 0, 0, (200 - f.Width(u"abc")) / 2, f.tm.tmHeight},
      {PFA_LEFT, 5, 40, 0, 2 * f.tm.tmHeight},  // multiple, 40/20: double
      {PFA_LEFT, 2, 0, 0, 2 * f.tm.tmHeight},   // double
      {PFA_LEFT, 1, 0, 0, f.tm.tmHeight + f.tm.tmHeight / 2},
      {PFA_LEFT, 4, 600, 0, 40},                // exactly 30 pt
  };
  for (const Case& c : cases) {
    MakeEngine(kRich, RECT{0, 0, 200, 100});
    SetText(u"abc");
    PARAFORMAT2 pf = {};
    pf.cbSize = sizeof(pf);
    pf.dwMask = PFM_ALIGNMENT | PFM_LINESPACING;
    pf.wAlignment = c.alignment;
    pf.bLineSpacingRule = c.rule;
    pf.dyLineSpacing = c.spacing;
    SetParaFormat(pf);
    auto lines = AllLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0]._xLeft, c.xLeft) << c.alignment << " " << int(c.rule);
    EXPECT_EQ(lines[0]._yHeight, c.height) << c.alignment << " " << int(c.rule);
    EXPECT_EQ(PosFromChar(0).x, c.xLeft);
  }
}

TEST_F(Measurer, HitTestsTakeTheCharacterWhoseMiddleThePointPassed) {
  PinnedFontDC f;
  MakeEngine(kPlain, RECT{0, 0, 300, 100});
  SetText(u"WWW\rx");
  LONG w = f.CharWidth('W');
  struct Case {
    LONG x, y;
    LONG cp;
  } cases[] = {
      {0, 2, 0},         {w / 2 - 1, 2, 0},  {w / 2 + 1, 2, 1},     {w + w / 2 + 1, 2, 2},
      {250, 2, 3},       // past the end: in front of the paragraph end
      {250, 25, 5},      // the last line has no paragraph end
      {-5, 2, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CharFromPos(c.x, c.y), c.cp) << c.x << "," << c.y;
  // Every position is where its point says.
  for (LONG cp = 0; cp <= 5; cp++) {
    POINT pt = PosFromChar(cp);
    EXPECT_EQ(CharFromPos(pt.x + 1, pt.y + 1), cp) << cp;
  }
}

TEST_F(Measurer, PasswordCharactersMeasureAsTheHostsCharacter) {
  PinnedFontDC f;
  MakeEngine(kPlain | TXTBIT_USEPASSWORD, RECT{0, 0, 300, 100});
  SetText(u"iWiW");
  auto lines = AllLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]._xWidth, 4 * f.CharWidth('*'));
  EXPECT_EQ(PosFromChar(2).x, 2 * f.CharWidth('*'));
  host_->Draw();
  ASSERT_FALSE(host_->drawnRuns.empty());
  EXPECT_EQ(host_->drawnRuns[0].text, u"****");
}

TEST_F(Measurer, BreaksFollowTheTargetDeviceWhileWidthsAreTheScreens) {
  PinnedFontDC f;
  MakeEngine(kPlain, RECT{0, 0, 400, 200});
  SetText(u"one two three four five six seven eight nine ten");
  LONG cLinesScreen = static_cast<LONG>(AllLines().size());
  HDC hdcTarget = CreateCompatibleDC(nullptr);
  EXPECT_EQ(host_->Send(EM_SETTARGETDEVICE, reinterpret_cast<WPARAM>(hdcTarget), 1440), 1);  // 1 inch lines
  EXPECT_EQ(ML()->GetMeasureDevice(), hdcTarget);
  auto lines = AllLines();
  EXPECT_GT(static_cast<LONG>(lines.size()), cLinesScreen);
  LONG cp = 0;
  std::u16string text = u"one two three four five six seven eight nine ten";
  for (const CLine& li : lines) {
    EXPECT_LE(li._xWidth, 96);
    // The width is the screen's width of the line's characters before its hung spaces.
    std::u16string s = text.substr(cp, li._cch - li._cchWhite - li._cchEOP);
    EXPECT_EQ(li._xWidth, f.Width(s)) << Utf8(s);
    cp += li._cch;
  }
  // Back to the screen.
  EXPECT_EQ(host_->Send(EM_SETTARGETDEVICE, 0, 0), 1);
  EXPECT_EQ(static_cast<LONG>(AllLines().size()), cLinesScreen);
  DeleteDC(hdcTarget);
}

TEST_F(Measurer, SurrogatePairIsOneCharacterAndAStrayObjectMarkIsText) {
  PinnedFontDC f;
  const std::u16string pair = u"\U00020000";
  SIZE size = {0, 0};
  GetTextExtentPoint32W(f.dc, pair.data(), 2, &size);
  const LONG wPair = size.cx;
  ASSERT_GT(wPair, 0);
  std::u16string text;
  for (int i = 0; i < 9; i++) text += pair;
  MakeEngine(kPlain, RECT{0, 0, 4 * wPair + 1, 200});
  SetText(text);
  for (const CLine& li : AllLines()) {
    EXPECT_EQ(li._cch % 2, 0);  // never between the halves
    EXPECT_EQ(li._xWidth, li._cch / 2 * wPair);
  }
  EXPECT_EQ(PosFromChar(2).x, wPair);
  EXPECT_EQ(CharFromPos(wPair / 2 - 1, 2), 0);
  EXPECT_EQ(CharFromPos(wPair / 2 + 1, 2), 2);
  EXPECT_EQ(CharFromPos(wPair + wPair / 2 + 1, 2), 4);

  // U+FFFC typed as text, with no object behind it.
  MakeEngine(kPlain, RECT{0, 0, 300, 100});
  SetText(u"a\uFFFCb");
  EXPECT_EQ(PosFromChar(2).x, f.CharWidth('a') + f.CharWidth(0xFFFC));
  EXPECT_EQ(AllLines()[0]._xWidth, f.Width(u"a\uFFFCb"));
  host_->Draw();
  ASSERT_FALSE(host_->drawnRuns.empty());
  EXPECT_EQ(host_->drawnRuns[0].text, u"a\uFFFCb");
}

// With every font of the cache held elsewhere, a line cannot be measured: the measure fails, but it
// is not an allocation failure, so no EN_ERRSPACE goes out and the undo history stays.
TEST_F(Measurer, ALineWithoutAFontFailsWithoutReportingOutOfMemory) {
  MakeEngine(kPlain, RECT{0, 0, 300, 100});
  host_->Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"kept"));
  ASSERT_TRUE(host_->Send(EM_CANUNDO));
  HDC dc = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
  std::vector<FontCacheEntry*> held;
  for (int i = 0; i < FontCache::kEntries; i++) {
    CCharFormat cf = {};
    cf.cbSize = sizeof(CHARFORMAT2W);
    cf.dwMask = CFM_ALL2;
    cf.dwEffects = CFE_AUTOCOLOR;
    cf.yHeight = 500 + 20 * i;  // none of them the engine's 12 pt
    cf.bCharSet = DEFAULT_CHARSET;
    const std::u16string& face = PinnedFace();
    for (size_t k = 0; k < face.size(); k++) cf.szFaceName[k] = face[k];
    cf.bHash = HashCharFormat(&cf);
    FontCacheEntry* p = GetFontCache().GetFont(&cf, dc, 1, 1, 96);
    ASSERT_NE(p, nullptr) << i;
    held.push_back(p);
  }
  host_->ClearLog();
  host_->Send(EM_SETSEL, 4, 4);
  host_->Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u" and more"));
  EXPECT_EQ(host_->CountNotes(EN_ERRSPACE), 0u);
  EXPECT_TRUE(host_->Send(EM_CANUNDO));
  EXPECT_EQ(host_->Text(), u"kept and more");
  for (FontCacheEntry* p : held) GetFontCache().ReleaseFont(p);
  DeleteDC(dc);
  // Once a font is free again the text measures whole.
  LONG total = 0;
  for (const CLine& li : AllLines()) total += li._cch;
  EXPECT_EQ(total, 13);
  EXPECT_EQ(host_->CountNotes(EN_ERRSPACE), 0u);
}

}  // namespace
