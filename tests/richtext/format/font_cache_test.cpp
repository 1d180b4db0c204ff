// The process-wide font cache: held entries, replacement of the least recently used one, the
// effects that change the font, width caches that grow with use.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "richtext/format/font_cache.h"
#include "richtext/support/display_support.h"

namespace {

// A cached character format in the pinned font.
CCharFormat PinnedFormat(LONG twips, DWORD effects = CFE_AUTOCOLOR) {
  CCharFormat cf = {};
  cf.cbSize = sizeof(CHARFORMAT2W);
  cf.dwMask = CFM_ALL2;
  cf.dwEffects = effects;
  cf.yHeight = twips;
  cf.bCharSet = DEFAULT_CHARSET;
  const std::u16string& face = PinnedFace();
  for (size_t i = 0; i < face.size(); i++) cf.szFaceName[i] = face[i];
  cf.bUnderlineType = CFU_UNDERLINE;
  cf.bHash = HashCharFormat(&cf);
  return cf;
}

class FontCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { dc_ = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr); }
  void TearDown() override {
    for (FontCacheEntry* p : held_) GetFontCache().ReleaseFont(p);
    DeleteDC(dc_);
  }
  FontCacheEntry* Get(const CCharFormat& cf) {
    FontCacheEntry* p = GetFontCache().GetFont(&cf, dc_, 1, 1, 96);
    if (p) held_.push_back(p);
    return p;
  }
  void Release(FontCacheEntry* p) {
    GetFontCache().ReleaseFont(p);
    held_.erase(std::find(held_.begin(), held_.end(), p));
  }
  HDC dc_ = nullptr;
  std::vector<FontCacheEntry*> held_;
};

TEST_F(FontCacheTest, SeventeenthHeldFormatGetsNothingAndAReleaseReplacesTheLeastRecentlyUsed) {
  std::vector<FontCacheEntry*> got;
  for (int i = 0; i < FontCache::kEntries; i++) {
    FontCacheEntry* p = Get(PinnedFormat(400 + 20 * i));
    ASSERT_NE(p, nullptr) << i;
    got.push_back(p);
  }
  EXPECT_EQ(Get(PinnedFormat(900)), nullptr);
  // The same format again is the entry already held, one more reference.
  FontCacheEntry* again = Get(PinnedFormat(400 + 20 * 3));
  EXPECT_EQ(again, got[3]);
  EXPECT_EQ(again->refs, 2);
  Release(again);
  // Two entries are given back; the one used longest ago is replaced.
  Release(got[9]);
  Release(got[2]);
  FontCacheEntry* p = Get(PinnedFormat(920));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p, got[2]);
  EXPECT_EQ(p->yHeightTwips, 920);
  EXPECT_EQ(p->lf.lfHeight, -MulDiv(920, 96, 1440));
}

TEST_F(FontCacheTest, EffectsThatMakeTheFont) {
  struct Case {
    DWORD effects;
    LONG twips;
    LONG lfHeight;       // the LOGFONT height of the created font
    LONG offsetPixels;   // positive raises
    LONG weight;
    BYTE italic;
  } cases[] = {
      {CFE_AUTOCOLOR, 240, -16, 0, FW_NORMAL, 0},
      {CFE_AUTOCOLOR | CFE_SUPERSCRIPT, 240, -11, 8, FW_NORMAL, 0},  // 8 pt raised 6 pt
      {CFE_AUTOCOLOR | CFE_SUBSCRIPT, 240, -11, -3, FW_NORMAL, 0},
      {CFE_AUTOCOLOR | CFE_BOLD, 240, -16, 0, FW_BOLD, 0},
      {CFE_AUTOCOLOR | CFE_ITALIC, 300, -20, 0, FW_NORMAL, 1},
  };
  for (const Case& c : cases) {
    CCharFormat cf = PinnedFormat(c.twips, c.effects);
    cf.wWeight = 0;
    cf.bHash = HashCharFormat(&cf);
    FontCacheEntry* p = Get(cf);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->lf.lfHeight, c.lfHeight) << std::hex << c.effects;
    EXPECT_EQ(p->yOffsetPixels, c.offsetPixels) << std::hex << c.effects;
    EXPECT_EQ(p->lf.lfWeight, c.weight);
    EXPECT_EQ(p->lf.lfItalic, c.italic);
    EXPECT_EQ(p->xItalicLeft > 0, c.italic != 0);
    LOGFONTW lf = {};
    ASSERT_TRUE(GetObjectW(p->hfont, sizeof(lf), &lf));
    EXPECT_EQ(lf.lfUnderline, 0);  // the renderer draws underlines
  }
  // Superscript: two thirds of 12 pt is 8 pt, raised by half of 12 pt.
  FontCacheEntry* sup = Get(PinnedFormat(240, CFE_AUTOCOLOR | CFE_SUPERSCRIPT));
  EXPECT_EQ(sup->yHeightTwips, 160);
  EXPECT_EQ(sup->yOffsetPixels, 120 * 96 / 1440);
}

TEST_F(FontCacheTest, SymbolSetForAFaceThatHasNoneGetsTheDefaultSet) {
  CCharFormat cf = PinnedFormat(241);
  cf.bCharSet = SYMBOL_CHARSET;
  cf.bHash = HashCharFormat(&cf);
  FontCacheEntry* p = Get(cf);
  ASSERT_NE(p, nullptr);
  LOGFONTW lf = {};
  ASSERT_TRUE(GetObjectW(p->hfont, sizeof(lf), &lf));
  EXPECT_TRUE(lf.lfCharSet == DEFAULT_CHARSET || lf.lfCharSet == ANSI_CHARSET) << int(lf.lfCharSet);
  // Matching keeps the asked set: the same request finds the same entry.
  EXPECT_EQ(p->lf.lfCharSet, SYMBOL_CHARSET);
  EXPECT_EQ(Get(cf), p);
}

TEST_F(FontCacheTest, WidthCachesGrowPerRangeAfterSixtyFourLookups) {
  FontCacheEntry* p = Get(PinnedFormat(333));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->widths[FCR_BELOW_CJK].SlotCount(), 1);
  auto lookup = [p](WCHAR ch) {
    LONG w = 0;
    return p->GetWidth(ch, &w) ? w : -1;
  };
  for (WCHAR ch = 'A'; ch < 'A' + 63; ch++) ASSERT_GT(lookup(ch), 0);
  EXPECT_EQ(p->widths[FCR_BELOW_CJK].SlotCount(), 1);
  lookup('A' + 63);  // the 64th lookup
  EXPECT_EQ(p->widths[FCR_BELOW_CJK].SlotCount(), 8);
  EXPECT_EQ(p->widths[FCR_CJK].SlotCount(), 1);
  for (WCHAR ch = 0x4E00; ch < 0x4E00 + 64; ch++) ASSERT_GT(lookup(ch), 0) << std::hex << static_cast<int>(ch);
  EXPECT_EQ(p->widths[FCR_CJK].SlotCount(), 8);
  EXPECT_EQ(p->widths[FCR_BELOW_CJK].SlotCount(), 8);
  EXPECT_EQ(p->widths[FCR_HANGUL_AND_ABOVE].SlotCount(), 1);
  // Cached widths are what GDI measures.
  PinnedFontDC ref(MulDiv(333, 96, 1440));
  for (WCHAR ch : {u'W', u'i', u'中'}) {
    LONG w = 0;
    ASSERT_TRUE(p->GetWidth(ch, &w));
    EXPECT_EQ(w, ref.CharWidth(ch));
  }
}

TEST_F(FontCacheTest, ZeroWidthCharacterMeasuresAsTheAverageWidth) {
  FontCacheEntry* p = Get(PinnedFormat(240));
  ASSERT_NE(p, nullptr);
  PinnedFontDC ref(16);
  ASSERT_EQ(ref.CharWidth(0x200B), 0);  // the font gives the zero-width space no advance
  LONG w = 0;
  ASSERT_TRUE(p->GetWidth(0x200B, &w));
  EXPECT_EQ(w, ref.tm.tmAveCharWidth);
  EXPECT_EQ(w, p->xAveWidth);
}

TEST_F(FontCacheTest, UnderlineAndStrikeoutGeometryComesFromTheOutlineMetrics) {
  FontCacheEntry* p = Get(PinnedFormat(240, CFE_AUTOCOLOR | CFE_UNDERLINE | CFE_STRIKEOUT));
  ASSERT_NE(p, nullptr);
  PinnedFontDC ref(16);
  OUTLINETEXTMETRICA otm = {};
  ASSERT_TRUE(GetOutlineTextMetricsA(ref.dc, sizeof(otm), &otm));
  EXPECT_EQ(p->yUnderlinePos, -otm.otmsUnderscorePosition);
  EXPECT_EQ(p->yUnderlineWidth, std::max(1, otm.otmsUnderscoreSize));
  EXPECT_EQ(p->yStrikeoutPos, -otm.otmsStrikeoutPosition);
  EXPECT_GT(p->yUnderlinePos, 0);  // below the baseline
  EXPECT_LT(p->yStrikeoutPos, 0);  // above it
  EXPECT_EQ(p->underlineKind, 1);
  EXPECT_TRUE(p->flags & FCE_STRIKEOUT);
}

}  // namespace

TEST(FontCacheHeights, HeightsADocumentMayAskForNeverOverflowUnderZoom) {
  HDC dc = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
  // Heights near the 32-bit limit, plain and as superscript, at a zoom of 100.
  for (DWORD effects : {static_cast<DWORD>(0), static_cast<DWORD>(CFE_SUPERSCRIPT)}) {
    for (LONG twips : {200000480, 0x7FFFFFFF}) {
      CCharFormat cf = PinnedFormat(twips, effects);
      FontCacheEntry* p = GetFontCache().GetFont(&cf, dc, 100, 1, 96);
      if (p) GetFontCache().ReleaseFont(p);
    }
  }
  DeleteDC(dc);
}

// The largest offsets a document may ask for ("up" and "dn" of the largest number, as the RTF reader
// clamps them), raised or lowered further by a superscript or subscript: the pixel offset is the
// clamped product, never an overflow.
TEST(FontCacheOffsets, OffsetsADocumentMayAskForAreClamped) {
  HDC dc = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
  struct Case {
    LONG twips;
    DWORD effects;
    LONG pixels;
  } cases[] = {
      {INT_MAX, 0, static_cast<LONG>(2147483647LL * 96 / 1440)},
      {INT_MAX, CFE_SUPERSCRIPT, static_cast<LONG>(2147483647LL * 96 / 1440)},
      {INT_MIN, 0, static_cast<LONG>(-2147483648LL * 96 / 1440)},
      {INT_MIN, CFE_SUBSCRIPT, static_cast<LONG>(-2147483648LL * 96 / 1440)},
      {-60, 0, -4},
  };
  for (const Case& c : cases) {
    CCharFormat cf = PinnedFormat(240, CFE_AUTOCOLOR | c.effects);
    cf.yOffset = c.twips;
    cf.bHash = HashCharFormat(&cf);
    FontCacheEntry* p = GetFontCache().GetFont(&cf, dc, 1, 1, 96);
    ASSERT_NE(p, nullptr) << c.twips;
    EXPECT_EQ(p->yOffsetPixels, c.pixels) << c.twips << " " << c.effects;
    GetFontCache().ReleaseFont(p);
  }
  DeleteDC(dc);
}
