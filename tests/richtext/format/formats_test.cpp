/*
 * Exercises the character and paragraph format caches and the functions that initialise, apply,
 * compare, convert and copy format records. Records come from FullCF or from an initialiser and go
 * into a cache, which hands back an index; tests then use that index to count references or to
 * read the stored record. The record tests need no cache and pass records straight to the
 * functions. Throughout, cbSize has to be filled in before a call, because it tells the callee
 * which record layout it was given.
 */
#include <vector>

#include "richtext/support/quor_test_util.h"

namespace {

// Builds the long-form record that the character tests start from. Mask, effects, weight and
// character set stay zero, so a test that expects a bit or weight to appear knows that the call
// put it there. The copy loop stops before the face name's terminator, which the zeroed record
// supplies. The hash comes last, once the fields are in place.
CCharFormat FullCF() {
  CCharFormat cf = {};
  cf.cbSize = sizeof(CHARFORMAT2W);
  cf.yHeight = 200;
  cf.sStyle = -1;
  cf.bUnderlineType = 1;
  const char16_t face[] = u"Arial";
  for (int i = 0; face[i]; i++) cf.szFaceName[i] = face[i];
  cf.bHash = HashCharFormat(&cf);
  return cf;
}

// Each test uses its own cache so indices and counts are exact.
class FormatCacheTest : public ::testing::Test {
 protected:
  CCharFormatArray _cfc;
  CParaFormatArray _pfc;
};

// Each CacheFormat call takes one reference even when it finds an equal record, so two calls need
// two releases. The second release brings the count to 0 and frees the slot: its index then fails
// in GetCharFormat and may later name a different format, so an index must not be used after its
// last release.
TEST_F(FormatCacheTest, SharesEqualFormatsAndCountsReferences) {
  CCharFormat cf = FullCF();
  LONG i1 = -1, i2 = -1;
  ASSERT_EQ(_cfc.CacheFormat(&cf, &i1), S_OK);
  ASSERT_EQ(_cfc.CacheFormat(&cf, &i2), S_OK);
  EXPECT_EQ(i1, i2);
  EXPECT_EQ(_cfc.RefCount(i1), 2);
  _cfc.ReleaseFormat(i1);
  _cfc.ReleaseFormat(i1);
  EXPECT_EQ(_cfc.RefCount(i1), 0);
  const CCharFormat* p = nullptr;
  EXPECT_EQ(_cfc.GetCharFormat(i1, &p), E_INVALIDARG);  // a freed slot
  CCharFormat other = FullCF();
  other.yHeight = 300;
  LONG i3 = -1;
  ASSERT_EQ(_cfc.CacheFormat(&other, &i3), S_OK);
  EXPECT_EQ(i3, i1);  // the freed slot is reused
  _cfc.AddRefFormat(-1);   // negative indices are ignored
  _cfc.ReleaseFormat(-1);
  EXPECT_EQ(_cfc.RefCount(i3), 1);
}

// Nine distinct heights, 100 to 108, fill indices 0 to 8. The first eight fit in 8 slots and the
// ninth makes it 16. Eight of the pointers were taken before that second growth, so reading them
// afterwards shows that growing does not move the stored records.
TEST_F(FormatCacheTest, GrowsByEightAndKeepsPointers) {
  std::vector<const CCharFormat*> ptrs;
  for (int k = 0; k < 9; k++) {
    CCharFormat cf = FullCF();
    cf.yHeight = 100 + k;
    LONG i = -1;
    ASSERT_EQ(_cfc.CacheFormat(&cf, &i), S_OK);
    EXPECT_EQ(i, k);
    const CCharFormat* p = nullptr;
    ASSERT_EQ(_cfc.GetCharFormat(i, &p), S_OK);
    ptrs.push_back(p);
    EXPECT_EQ(_cfc.SlotCount(), k < 8 ? 8 : 16);
  }
  for (int k = 0; k < 9; k++) EXPECT_EQ(ptrs[k]->yHeight, 100 + k);  // still valid after growth
  const CCharFormat* p = nullptr;
  // With 16 slots the last index is 15, so 16 is the first one out of range.
  EXPECT_EQ(_cfc.GetCharFormat(16, &p), E_INVALIDARG);
  EXPECT_EQ(_cfc.GetCharFormat(-5, &p), E_INVALIDARG);
  EXPECT_EQ(_cfc.GetFormat(0, nullptr), E_INVALIDARG);
}

TEST_F(FormatCacheTest, FailedGrowthReportsOutOfMemory) {
  CCharFormat cf = FullCF();
  LONG i = -1;
  // An argument of 0 makes the very next allocation fail. The setting outlasts the call, so it is
  // put back to -1 before anything else allocates. The failed growth leaves the cache at 0 slots
  // and still usable, as the second CacheFormat shows.
  QuorSetAllocFailAfterForTesting(0);
  EXPECT_EQ(_cfc.CacheFormat(&cf, &i), E_OUTOFMEMORY);
  QuorSetAllocFailAfterForTesting(-1);
  EXPECT_EQ(_cfc.SlotCount(), 0);
  EXPECT_EQ(_cfc.CacheFormat(&cf, &i), S_OK);
}

TEST_F(FormatCacheTest, ShortRecordGetsDefaultsInItsSlot) {
  CCharFormat cf = FullCF();
  cf.cbSize = sizeof(CHARFORMATW);
  // FullCF sets the underline type to 1, so it is zeroed here; the 1 read back from the slot can
  // then only have come from the cache's defaults for a short record.
  cf.bUnderlineType = 0;
  cf.wWeight = 0;
  cf.sStyle = 0;
  LONG i = -1;
  ASSERT_EQ(_cfc.CacheFormat(&cf, &i), S_OK);
  const CCharFormat* p = nullptr;
  ASSERT_EQ(_cfc.GetCharFormat(i, &p), S_OK);
  EXPECT_TRUE(p->dwEffects & CFE_AUTOBACKCOLOR);
  EXPECT_EQ(p->bUnderlineType, 1);
  EXPECT_EQ(p->dwMask, 0u);  // the mask is not kept
}

TEST_F(FormatCacheTest, ParagraphCache) {
  CParaFormat pf = {};
  pf.cbSize = sizeof(PARAFORMAT2);
  ASSERT_EQ(InitParaFormat(&pf), S_OK);
  LONG i1 = -1, i2 = -1;
  ASSERT_EQ(_pfc.CacheFormat(&pf, &i1), S_OK);
  pf.dxStartIndent = 360;
  ASSERT_EQ(_pfc.CacheFormat(&pf, &i2), S_OK);
  EXPECT_NE(i1, i2);
  // Going back to indent 0 makes the record equal to the first one again, so the cache returns i1
  // and counts a second reference instead of using a third slot.
  pf.dxStartIndent = 0;
  LONG i3 = -1;
  ASSERT_EQ(_pfc.CacheFormat(&pf, &i3), S_OK);
  EXPECT_EQ(i3, i1);
  EXPECT_EQ(_pfc.RefCount(i1), 2);
  const CParaFormat* p = nullptr;
  ASSERT_EQ(_pfc.GetParaFormat(i2, &p), S_OK);
  EXPECT_EQ(p->dxStartIndent, 360);
  EXPECT_EQ(_pfc.GetParaFormat(9, &p), E_INVALIDARG);
}

// The limit lies just above 550: 551 turns bold on and 550 does not. The weight itself is stored
// as given, not rounded to normal or bold.
TEST(CharFormat, ApplyWeightSetsBold) {
  struct Case {
    WORD weight;
    BOOL bold;
  } cases[] = {{600, TRUE}, {500, FALSE}, {551, TRUE}, {550, FALSE}};
  for (const Case& c : cases) {
    CCharFormat cf = FullCF();
    CHARFORMAT2W src = {};
    src.cbSize = sizeof(src);
    src.dwMask = CFM_WEIGHT;
    src.wWeight = c.weight;
    ASSERT_EQ(ApplyCharFormatRecord(&cf, &src, FALSE), S_OK);
    EXPECT_EQ((cf.dwEffects & CFE_BOLD) != 0, c.bold) << c.weight;
    EXPECT_EQ(cf.wWeight, c.weight);
  }
}

TEST(CharFormat, ApplyMasksAndCharSet) {
  CCharFormat cf = FullCF();
  CHARFORMAT2W src = {};
  src.cbSize = sizeof(src);
  // Only attributes named in the mask are touched. Italic is in the mask with its effect bit
  // clear, so it is switched off, while the underline bit in dwEffects is ignored. Bold without
  // CFM_WEIGHT also sets the weight to 700, and the hash is brought up to date with the new
  // contents.
  src.dwMask = CFM_BOLD | CFM_ITALIC | CFM_CHARSET | CFM_SIZE;
  src.dwEffects = CFE_BOLD | CFE_UNDERLINE;  // underline is not in the mask
  src.bCharSet = 3;
  src.yHeight = 480;
  ASSERT_EQ(ApplyCharFormatRecord(&cf, &src, FALSE), S_OK);
  EXPECT_EQ(cf.dwEffects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE), static_cast<DWORD>(CFE_BOLD));
  EXPECT_EQ(cf.wWeight, 700);
  EXPECT_EQ(cf.bCharSet, 1);  // 3 is not an accepted character set
  EXPECT_EQ(cf.yHeight, 480);
  EXPECT_EQ(cf.bHash, HashCharFormat(&cf));

  // The source still carries CFE_UNDERLINE in dwEffects, but only the type is in the mask, so type
  // 0 wins and clears the effect.
  src.dwMask = CFM_UNDERLINETYPE;
  src.bUnderlineType = 0;
  cf.dwEffects |= CFE_UNDERLINE;
  ApplyCharFormatRecord(&cf, &src, FALSE);
  EXPECT_FALSE(cf.dwEffects & CFE_UNDERLINE);  // follows the underline type

  // The short record has no background colour, and applying it turns the automatic background on;
  // the bit is cleared first to make that visible. The cast relies on cbSize to keep the callee
  // within the shorter structure.
  CHARFORMATW shortRec = {};
  shortRec.cbSize = sizeof(shortRec);
  shortRec.dwMask = CFM_CHARSET;
  shortRec.bCharSet = 134;
  cf.dwEffects &= ~CFE_AUTOBACKCOLOR;
  ASSERT_EQ(ApplyCharFormatRecord(&cf, reinterpret_cast<const CHARFORMAT2W*>(&shortRec), FALSE), S_OK);
  EXPECT_EQ(cf.bCharSet, 134);
  EXPECT_TRUE(cf.dwEffects & CFE_AUTOBACKCOLOR);

  CHARFORMAT2W bad = {};
  bad.cbSize = 100;
  EXPECT_EQ(ApplyCharFormatRecord(&cf, &bad, FALSE), E_INVALIDARG);
}

TEST(CharFormat, CompareDiffAndCopyOut) {
  CCharFormat a = FullCF(), b = FullCF();
  EXPECT_TRUE(CompareCharFormats(&a, &b));
  b.szFaceName[0] = u'a';  // case counts
  EXPECT_FALSE(CompareCharFormats(&a, &b));
  b = FullCF();
  b.fLocked = 1;
  EXPECT_FALSE(CompareCharFormats(&a, &b));

  // The first record acts as an accumulator: a mask bit survives only while both records agree on
  // that attribute. Italic, size and background differ and lose their bits; bold and face match
  // and keep theirs.
  a.dwMask = CFM_ALL2;
  b = FullCF();
  b.dwEffects = CFE_ITALIC;
  b.yHeight = 999;
  b.crBackColor = 5;
  DiffCharFormats(&a, &b);
  EXPECT_FALSE(a.dwMask & CFM_ITALIC);
  EXPECT_FALSE(a.dwMask & CFM_SIZE);
  EXPECT_FALSE(a.dwMask & CFM_BACKCOLOR);
  EXPECT_TRUE(a.dwMask & CFM_BOLD);
  EXPECT_TRUE(a.dwMask & CFM_FACE);

  // The destination's cbSize picks the layout and the mask written, here CFM_ALL, although the
  // mask in b is 0.
  CHARFORMATW out = {};
  out.cbSize = sizeof(out);
  CopyCharFormatOut(reinterpret_cast<CHARFORMAT2W*>(&out), &b);
  EXPECT_EQ(out.dwMask, static_cast<DWORD>(CFM_ALL));
  EXPECT_EQ(out.yHeight, 999);
  CHARFORMATW bad = {};
  bad.cbSize = 7;  // not a record size: nothing is written
  CopyCharFormatOut(reinterpret_cast<CHARFORMAT2W*>(&bad), &b);
  EXPECT_EQ(bad.dwMask, 0u);
  EXPECT_EQ(bad.yHeight, 0);
}

TEST(CharFormat, AnsiRecords) {
  CCharFormat cf = FullCF();
  cf.dwMask = CFM_ALL2;
  cf.dwEffects = CFE_BOLD | CFE_SUBSCRIPT;
  CHARFORMAT2A a = {};
  // The short ANSI size makes the conversion drop what that layout cannot express: subscript
  // disappears from the effects and the mask shrinks from CFM_ALL2 to CFM_ALL. Converting back
  // maps the size to CHARFORMATW and computes a new hash.
  a.cbSize = sizeof(CHARFORMATA);
  ASSERT_TRUE(CharFormatToAnsi(&a, &cf));
  EXPECT_STREQ(a.szFaceName, "Arial");
  EXPECT_EQ(a.dwEffects, static_cast<DWORD>(CFE_BOLD));
  EXPECT_EQ(a.dwMask, static_cast<DWORD>(CFM_ALL));

  CCharFormat back = {};
  ASSERT_TRUE(CharFormatFromAnsi(&back, &a));
  EXPECT_EQ(back.cbSize, sizeof(CHARFORMATW));
  EXPECT_EQ(std::u16string(back.szFaceName), u"Arial");
  EXPECT_EQ(back.bHash, HashCharFormat(&back));

  CHARFORMAT2A bad = {};
  bad.cbSize = 70;
  EXPECT_FALSE(CharFormatToAnsi(&bad, &cf));
}

TEST(ParaFormat, InitApplyAndClamp) {
  CParaFormat pf = {};
  pf.cbSize = sizeof(PARAFORMAT2);
  ASSERT_EQ(InitParaFormat(&pf), S_OK);
  EXPECT_EQ(pf.dwMask, static_cast<DWORD>(PFM_ALL2));
  EXPECT_EQ(pf.wAlignment, PFA_LEFT);
  EXPECT_EQ(pf.cTabCount, 1);
  // The low 24 bits, 0x2D0, are 720 twips, the default tab interval. The 0xFF on top tells this
  // entry apart from a tab stop that was really set.
  EXPECT_EQ(static_cast<DWORD>(pf.rgxTabs[0]), 0xFF0002D0u);
  CParaFormat bad = {};
  bad.cbSize = 12;
  EXPECT_EQ(InitParaFormat(&bad), E_FAIL);

  PARAFORMAT src = {};
  src.cbSize = sizeof(src);
  src.dwMask = PFM_STARTINDENT | PFM_OFFSET;
  src.dxStartIndent = -100;
  src.dxOffset = -50;
  ASSERT_EQ(ApplyParaFormatRecord(&pf, reinterpret_cast<const PARAFORMAT2*>(&src)), S_OK);
  EXPECT_EQ(pf.dxStartIndent, 0);
  EXPECT_EQ(pf.dxOffset, 0);

  PARAFORMAT2 src2 = {};
  src2.cbSize = sizeof(src2);
  src2.dwMask = PFM_ALIGNMENT;
  src2.wAlignment = 5;
  EXPECT_EQ(ApplyParaFormatRecord(&pf, &src2), E_INVALIDARG);
  src2.wAlignment = PFA_CENTER;
  src2.dwMask = PFM_ALIGNMENT | PFM_SPACEBEFORE | PFM_TABSTOPS;
  src2.dySpaceBefore = 120;
  // The claimed count of 40 exceeds the array, so it is cut to 32, and the loop below fills just
  // the entries that exist.
  src2.cTabCount = 40;
  for (int i = 0; i < MAX_TAB_STOPS; i++) src2.rgxTabs[i] = 100 * (i + 1);
  ASSERT_EQ(ApplyParaFormatRecord(&pf, &src2), S_OK);
  EXPECT_EQ(pf.wAlignment, PFA_CENTER);
  EXPECT_EQ(pf.dySpaceBefore, 120);
  EXPECT_EQ(pf.cTabCount, 32);

  CParaFormat acc = pf, next = pf;
  next.wAlignment = PFA_RIGHT;
  // One differing stop, 7 against 400, is enough to drop the bit for the whole tab list.
  next.rgxTabs[3] = 7;
  DiffParaFormats(&acc, &next);
  EXPECT_FALSE(acc.dwMask & PFM_ALIGNMENT);
  EXPECT_FALSE(acc.dwMask & PFM_TABSTOPS);
  EXPECT_TRUE(acc.dwMask & PFM_SPACEBEFORE);
}

// Stops stay sorted by position whatever the order of adding, so 1440 sits at index 1 between 720
// and 2880. The results are 0 for done, 1 for a stop that is not there or a full list, and
// E_INVALIDARG for a bad argument or no stop in the direction asked.
TEST(ParaFormat, TabStops) {
  CParaFormat pf = {};
  pf.cbSize = sizeof(PARAFORMAT2);
  InitParaFormat(&pf);
  EXPECT_EQ(AddTabStop(&pf, 1440, 1, 2), 0);
  EXPECT_EQ(pf.cTabCount, 1);  // the default-interval entry is gone
  EXPECT_EQ(AddTabStop(&pf, 720, 0, 0), 0);
  EXPECT_EQ(AddTabStop(&pf, 2880, 4, 3), 0);
  EXPECT_EQ(AddTabStop(&pf, 1440, 2, 0), 0);  // same position: replaced
  EXPECT_EQ(pf.cTabCount, 3);
  LONG pos = 0, align = -1, leader = -1;
  ASSERT_EQ(GetTabStop(&pf, 1, &pos, &align, &leader), 0);
  EXPECT_EQ(pos, 1440);
  EXPECT_EQ(align, 2);
  EXPECT_EQ(leader, 0);
  // For the relative lookups pos is input as well as output, so it is set again before each one;
  // the previous call has overwritten it with the stop it found.
  pos = 1000;
  ASSERT_EQ(GetTabStop(&pf, tomTabNext, &pos, &align, &leader), 0);
  EXPECT_EQ(pos, 1440);
  pos = 1000;
  ASSERT_EQ(GetTabStop(&pf, tomTabBack, &pos, &align, &leader), 0);
  EXPECT_EQ(pos, 720);
  pos = 500;
  EXPECT_EQ(GetTabStop(&pf, tomTabBack, &pos, &align, &leader), E_INVALIDARG);
  pos = 500;
  EXPECT_EQ(GetTabStop(&pf, tomTabHere, &pos, &align, &leader), 1);
  EXPECT_EQ(GetTabStop(&pf, -4, &pos, &align, &leader), E_INVALIDARG);
  EXPECT_EQ(GetTabStop(&pf, 3, &pos, &align, &leader), E_INVALIDARG);
  EXPECT_EQ(AddTabStop(&pf, 0, 0, 0), E_INVALIDARG);
  EXPECT_EQ(AddTabStop(&pf, 10, 5, 0), E_INVALIDARG);
  EXPECT_EQ(DeleteTabStop(&pf, 720), 0);
  EXPECT_EQ(DeleteTabStop(&pf, 720), 1);
  EXPECT_EQ(DeleteTabStop(&pf, 0), E_INVALIDARG);
  // Two stops are left after the deletion, so thirty more, at 3002 to 3031, fill the list to 32.
  for (int i = pf.cTabCount; i < MAX_TAB_STOPS; i++) EXPECT_EQ(AddTabStop(&pf, 3000 + i, 0, 0), 0);
  EXPECT_EQ(AddTabStop(&pf, 9000, 0, 0), 1);  // full
  EXPECT_EQ(pf.cTabCount, MAX_TAB_STOPS);

  CParaFormat def = {};
  def.cbSize = sizeof(PARAFORMAT2);
  InitParaFormat(&def);
  ASSERT_EQ(GetTabStop(&def, 0, &pos, &align, &leader), 0);
  EXPECT_EQ(pos, 720);
  EXPECT_EQ(align, 0);
  EXPECT_EQ(leader, 0);
}

TEST(CharFormat, InitFromFont) {
  CCharFormat cf = {};
  cf.cbSize = sizeof(CHARFORMAT2W);
  // A height of -16 at 96 dots per inch gives 16 * 1440 / 96 = 240 twips. The weight of 700
  // becomes the bold effect, and both colours start as automatic.
  QuorFontData font = {-16, 700, 1, 0, 0, 134, 2, u"SimSun", 96};
  ASSERT_EQ(InitCharFormatFromFont(&cf, &font), S_OK);
  EXPECT_EQ(cf.yHeight, 240);
  EXPECT_EQ(cf.dwEffects, static_cast<DWORD>(CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR | CFE_BOLD | CFE_ITALIC));
  EXPECT_EQ(cf.dwMask, static_cast<DWORD>(CFM_ALL2));
  EXPECT_EQ(cf.sStyle, -1);
  EXPECT_EQ(cf.bUnderlineType, 1);
  EXPECT_EQ(std::u16string(cf.szFaceName), u"SimSun");
  CCharFormat bad = {};
  bad.cbSize = 4;
  EXPECT_EQ(InitCharFormatFromFont(&bad, &font), E_FAIL);
}

}  // namespace
