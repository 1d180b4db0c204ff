/*
 * Checks that a text range keeps valid ends while the text changes under it, and that it inserts,
 * moves, expands and formats by the expected units. A range is built from its active end and a
 * signed length, so (10, 5) covers 5..10 with the active end at 10. The fixtures make a plain or
 * rich engine and hold a call context open; the tests then edit through Insert and Replace or
 * through the range itself and read the ends back. Tests that need another kind of engine build
 * their own and close its call context before deleting it.
 */
#include <vector>

#include "richtext/support/quor_test_util.h"

namespace {

// Plain text carries no final paragraph mark here, so a text of n characters ends at n and an
// insertion point may stand there.
class RangeTest : public QuorTest {
 protected:
  void SetUp() override {
    MakeEdit(FALSE);
    OpenCall();
  }
};

TEST_F(RangeTest, FollowsEdits) {
  Insert(_ped, 0, u"0123456789abcdef");
  struct Case {
    LONG cp, cchDel;
    std::u16string ins;
    DWORD flags;
    LONG wantMin, wantMost;
  } cases[] = {
      {2, 5, u"", 0, 2, 5},                // deletion of 2..7 over 5..10
      {5, 0, u"xyz", 0, 5, 13},            // insertion at the start goes inside
      {5, 0, u"xyz", RF_STARTOUTSIDE, 8, 13},
      {10, 0, u"xyz", 0, 5, 10},           // at the end: outside
      {0, 2, u"", 0, 3, 8},                // before the range
      {3, 10, u"Q", 0, 3, 3},              // covers the whole range
      {7, 6, u"", 0, 5, 7},                // starts inside, runs past the end
      {6, 2, u"WXYZ", 0, 5, 12},           // inside
  };
  // The range exists before the edit, so its new ends come from following the change. For the last
  // case, 5..10 loses 2 characters and gains 4 inside, which gives 5..12.
  for (const Case& c : cases) {
    CTxtRange rg(_ped, 10, 5);
    rg._dwFlags |= c.flags;
    Replace(_ped, c.cp, c.cchDel, c.ins);
    LONG cpMin, cpMost;
    rg.GetRange(cpMin, cpMost);
    EXPECT_EQ(cpMin, c.wantMin) << c.cp << "," << c.cchDel;
    EXPECT_EQ(cpMost, c.wantMost) << c.cp << "," << c.cchDel;
    EXPECT_EQ(rg.GetCp(), cpMost);  // the active end stays at the end
    // A length of -1 replaces up to the end, which gives the next case the same 16 characters to
    // start from.
    Replace(_ped, 0, -1, u"0123456789abcdef");
  }
}

TEST_F(RangeTest, SelectionKeepsItsPositionsValidAcrossBlocks) {
  std::u16string big(70000, u'x');
  Insert(_ped, 0, big);
  CTxtRange rg(_ped, 60000, 0);
  // 30000 characters go in before the range, so 60000 becomes 90000; removing the first 80000 then
  // gives 10000. GetChar is checked as well because a correct number is not enough: the place in
  // the text blocks must follow too.
  Replace(_ped, 10, 0, std::u16string(30000, u'y'));
  EXPECT_EQ(rg.GetCp(), 90000);
  EXPECT_EQ(rg.GetChar(), u'x');
  Replace(_ped, 0, 80000, u"");
  EXPECT_EQ(rg.GetCp(), 10000);
  EXPECT_EQ(rg.GetChar(), u'x');
  EXPECT_EQ(rg.GetTextLength(), 20000);
}

TEST_F(RangeTest, InsertTextNormalisesLineBreaks) {
  CTxtRange rg(_ped, 0, 0);
  // The literal is split after each escape because e and f are hex digits and would be read as
  // part of it.
  const std::u16string in = u"a\r\nb\nc\r\r\nd\x2028" u"e\x2029" u"f";
  // 14 characters go in and 11 are stored. CR LF, a lone LF and U+2029 each become one CR, CR CR
  // LF becomes a blank, and U+2028 becomes a vertical tab.
  EXPECT_EQ(rg.InsertText(-1, in.c_str(), FALSE, nullptr), 11);
  EXPECT_EQ(TextOf(_ped), u"a\rb\rc d\x000B" u"e\rf");
  EXPECT_EQ(rg.GetCp(), 11);
}

TEST_F(RangeTest, TextLimitCutsInsertedText) {
  _ped->_cchTextMost = 10;
  CTxtRange rg(_ped, 0, 0);
  EXPECT_EQ(rg.InsertText(20, u"abcdefghijklmnopqrst", TRUE, nullptr), 10);
  EXPECT_TRUE(_pcc->GetFlags() & CCF_MAXTEXT);
  EXPECT_FALSE(rg.CheckTextLimit(1));
  // The selection 5..10 counts as free room, so five more characters fit although the text is at
  // its limit of 10; typing three over it leaves 8.
  rg.Set(10, 5);
  EXPECT_TRUE(rg.CheckTextLimit(5));
  EXPECT_EQ(rg.InsertText(3, u"XYZ", TRUE, nullptr), 3);
  EXPECT_EQ(TextOf(_ped), u"abcdeXYZ");
}

TEST_F(RangeTest, BoundsByUnit) {
  Insert(_ped, 0, u"First one. Second  sentence here!\rNext para.");
  CTxtRange rg(_ped, 14, 0);  // inside "Second"
  LONG a, b;
  rg.ParagraphBounds(&a, &b);
  EXPECT_EQ(a, 0);
  // The paragraph mark at 33 belongs to the paragraph and to its last sentence, so both end at 34.
  EXPECT_EQ(b, 34);
  rg.SentenceBounds(&a, &b);
  EXPECT_EQ(a, 11);
  EXPECT_EQ(b, 34);
  rg.WordBounds(&a, &b, FALSE);
  EXPECT_EQ(a, 11);
  // The word takes its two trailing blanks with it, 11..19; passing TRUE leaves them out and ends
  // it at 17.
  EXPECT_EQ(b, 19);
  rg.WordBounds(&a, &b, TRUE);
  EXPECT_EQ(b, 17);
  EXPECT_FALSE(rg.LineBounds(&a, &b));
  CTxtRange last(_ped, 40, 0);
  last.ParagraphBounds(&a, &b);
  EXPECT_EQ(a, 34);
  EXPECT_EQ(b, 44);
}

TEST_F(RangeTest, MoveByUnitLatin) {
  Insert(_ped, 0, u"hello big world. The end.");
  // On return n holds the units really moved, with their sign, and the result is the distance in
  // characters. The third argument caps that distance, with 0 meaning no cap.
  CTxtRange rg(_ped, 2, 0);
  LONG n = 3;
  rg.MoveByUnit(tomWord, &n, 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(rg.GetCp(), 15);  // "hello ", "big ", "world"; the full stop is a word of its own
  n = 3;
  rg.Set(22, 0);  // inside the last word
  rg.MoveByUnit(tomWord, &n, 0);
  EXPECT_LT(n, 3);
  EXPECT_EQ(rg.GetCp(), 25);
  n = -1;
  // From the end at 25 back to "The" at 17.
  EXPECT_EQ(rg.MoveByUnit(tomSentence, &n, 0), -8);
  EXPECT_EQ(rg.GetCp(), 17);
  n = -5;
  rg.MoveByUnit(tomSentence, &n, 0);
  // One sentence lies before 17, so four of the five requested steps are not made.
  EXPECT_EQ(n, -1);
  EXPECT_EQ(rg.GetCp(), 0);
  n = 10;
  EXPECT_EQ(rg.MoveByUnit(tomCharacter, &n, 4), 4);
  EXPECT_EQ(n, 4);
  n = 1;
  rg.MoveByUnit(tomStory, &n, 0);
  EXPECT_EQ(rg.GetCp(), 25);
  EXPECT_EQ(n, 1);
  n = 1;
  rg.MoveByUnit(tomStory, &n, 0);
  EXPECT_EQ(n, 0);
  n = 2;
  // For an unknown unit, and for tomObject below, the result is a special value and not a
  // distance; the position stays at 25.
  EXPECT_EQ(rg.MoveByUnit(99, &n, 0), 0x3FFFFFFF);
  EXPECT_EQ(n, 0);
  n = 1;
  EXPECT_EQ(rg.MoveByUnit(tomObject, &n, 0), static_cast<LONG>(0xBFFFFFFF));
  EXPECT_EQ(rg.GetCp(), 25);
}

TEST_F(RangeTest, MoveByUnitChinese) {
  // Each ideograph is a word going right; a run of ideographs is one word going left.
  Insert(_ped, 0, u"我爱北京。天安门很大！ 好");
  CTxtRange rg(_ped, 0, 0);
  LONG n = 2;
  rg.MoveByUnit(tomWord, &n, 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(rg.GetCp(), 2);
  n = 3;
  rg.MoveByUnit(tomWord, &n, 0);
  EXPECT_EQ(rg.GetCp(), 5);  // 北, 京, then the full stop
  n = -1;
  rg.MoveByUnit(tomWord, &n, 0);
  EXPECT_EQ(rg.GetCp(), 4);
  n = -1;
  rg.MoveByUnit(tomWord, &n, 0);
  // The four ideographs before the full stop go in one step, although going right took one step
  // for each.
  EXPECT_EQ(rg.GetCp(), 0);
  rg.Set(12, 0);
  n = -1;
  rg.MoveByUnit(tomWord, &n, 0);
  EXPECT_EQ(rg.GetCp(), 10);  // back over the blank to the exclamation mark
}

TEST_F(RangeTest, MoveBySentenceInChineseText) {
  // Sentences end at '.', '!' or '?' followed by white space; full-width marks do not end them.
  Insert(_ped, 0, u"你好. 我们走吧! 天安门很大。很好？ 是的");
  CTxtRange rg(_ped, 1, 0);
  LONG n = 1;
  EXPECT_EQ(rg.MoveByUnit(tomSentence, &n, 0), 3);
  EXPECT_EQ(rg.GetCp(), 4);
  n = 5;
  // The boundaries after 4 are 10 and the end at 22; the full-width marks at 15 and 18 are passed
  // over, so n comes back as 2.
  rg.MoveByUnit(tomSentence, &n, 0);
  EXPECT_EQ(n, 2);  // one more boundary, then the end of the text
  EXPECT_EQ(rg.GetCp(), 22);
  n = -1;
  rg.MoveByUnit(tomSentence, &n, 0);
  EXPECT_EQ(rg.GetCp(), 10);
  LONG a, b;
  CTxtRange mid(_ped, 14, 0);
  mid.SentenceBounds(&a, &b);
  EXPECT_EQ(a, 10);
  EXPECT_EQ(b, 22);
}

TEST_F(RangeTest, SingleLineKeepsTheFirstLine) {
  // The fixture's engine takes several lines, so this test builds its own; the second FALSE makes
  // it single-line. The inserted text is then cut at its first line break, and the result counts
  // just the 5 characters kept.
  CTxtEdit* ped = new CTxtEdit;
  ASSERT_TRUE(ped->InitWithoutHost(FALSE, FALSE));
  {
    CCallContext cc(ped);
    CTxtRange rg(ped, 0, 0);
    EXPECT_EQ(rg.InsertText(-1, u"first\r\nsecond", FALSE, nullptr), 5);
    EXPECT_EQ(TextOf(ped), u"first");
  }
  delete ped;
}

// Rich text ends in a final paragraph mark, which shows as the trailing \r in the expected texts.
// Each cached format index holds a reference for the whole test, given back in TearDown before the
// base class tears down.
class RichRangeTest : public QuorTest {
 protected:
  void SetUp() override {
    MakeEdit(TRUE);
    OpenCall();
    _bold = CacheEffects(_ped, CFE_BOLD);
    _italic = CacheEffects(_ped, CFE_ITALIC);
    _link = CacheEffects(_ped, CFE_LINK | CFE_UNDERLINE);
  }
  void TearDown() override {
    for (LONG i : {_bold, _italic, _link}) GetCharFormatCache()->ReleaseFormat(i);
    QuorTest::TearDown();
  }
  LONG _bold = -1, _italic = -1, _link = -1;
};

TEST_F(RichRangeTest, TypingOverSelectionTakesTheFirstFormat) {
  Insert(_ped, 0, u"abc", nullptr, _bold);
  Insert(_ped, 3, u"def", nullptr, _italic);
  CTxtRange rg(_ped, 4, 3);  // "bcd": bold and italic
  // The range covers 1..4 and spans both formats; the new character takes the format of its first
  // character, b.
  rg.InsertText(1, u"X", TRUE, nullptr);
  EXPECT_EQ(TextOf(_ped), u"aXef\r");
  CRchTxtPtr rtp(_ped, 1);
  EXPECT_EQ(rtp.CharFormatIndexHere(), _bold);
  EXPECT_EQ(rg.GetInsertionFormat(), _bold);
}

TEST_F(RichRangeTest, InsertionPointNeverAfterFinalMark) {
  Insert(_ped, 0, u"ab");
  CTxtRange rg(_ped, 3, 0);
  // The text is "ab" and the mark, so 3 lies behind the mark and the insertion point is pulled
  // back to 2.
  EXPECT_EQ(rg.GetCp(), 2);
  LONG n = 5;
  rg.MoveByUnit(tomCharacter, &n, 0);
  EXPECT_EQ(rg.GetCp(), 2);
  // With RF_EXTEND, SetActiveEnd leaves the other end at 0 instead of collapsing the range.
  rg._dwFlags |= RF_EXTEND;
  rg.Set(0, 0);
  rg.SetActiveEnd(3);
  EXPECT_EQ(rg.GetCch(), 3);  // a non-degenerate range may include the mark
  EXPECT_TRUE(rg.ExcludeFinalParagraphMark(TRUE));
  EXPECT_EQ(rg.GetCch(), -2);  // the active end is left at the start
  EXPECT_EQ(rg.GetCpMost(), 2);
}

TEST_F(RichRangeTest, LinkIsNotCarriedIntoTypedText) {
  Insert(_ped, 0, u"ab", nullptr, _bold);
  Insert(_ped, 2, u"url", nullptr, _link);
  CTxtRange rg(_ped, 5, 0);  // after the link, before the final mark
  // The character before 5 is part of the link, and its format would normally be taken over; the
  // link and its underline must be dropped from it.
  const CCharFormat* pcf = _ped->GetCharFormat(rg.GetInsertionFormat());
  ASSERT_NE(pcf, nullptr);
  EXPECT_FALSE(pcf->dwEffects & (CFE_LINK | CFE_UNDERLINE));
  rg.InsertText(1, u"x", TRUE, nullptr);
  CRchTxtPtr rtp(_ped, 5);
  EXPECT_FALSE(rtp.CharFormatHere()->dwEffects & CFE_LINK);
  CTxtRange rl(_ped, 3, 0);
  rl.ExpandToLink();
  EXPECT_EQ(rl.GetCpMin(), 2);
  EXPECT_EQ(rl.GetCpMost(), 5);
}

TEST_F(RichRangeTest, CharFormatQueriesAndInsertionFormat) {
  Insert(_ped, 0, u"abc", nullptr, _bold);
  Insert(_ped, 3, u"def", nullptr, _italic);
  CTxtRange rg(_ped, 6, 6);
  CCharFormat cf = {};
  cf.cbSize = sizeof(CHARFORMAT2W);
  rg.GetCharFormat(&cf);
  // The mask keeps a bit when the whole range agrees on that property: bold and italic differ over
  // 0..6, the size does not.
  EXPECT_FALSE(cf.dwMask & CFM_BOLD);
  EXPECT_FALSE(cf.dwMask & CFM_ITALIC);
  EXPECT_TRUE(cf.dwMask & CFM_SIZE);
  CTxtRange rb(_ped, 3, 3);
  rb.GetCharFormat(&cf);
  EXPECT_TRUE(cf.dwMask & CFM_BOLD);
  EXPECT_TRUE(cf.dwEffects & CFE_BOLD);
  EXPECT_EQ(rb.ProtectionState(0), PROTECT_FREE);

  // At a paragraph start the format comes from the character after; elsewhere from before.
  CTxtRange ip0(_ped, 0, 0);
  EXPECT_EQ(ip0.GetInsertionFormat(), _bold);
  CTxtRange ip3(_ped, 3, 0);
  EXPECT_EQ(ip3.GetInsertionFormat(), _bold);

  // Formatting an insertion point changes only its insertion format.
  CHARFORMAT2W under = {};
  under.cbSize = sizeof(under);
  under.dwMask = CFM_UNDERLINE;
  under.dwEffects = CFE_UNDERLINE;
  EXPECT_EQ(ip3.SetCharFormat(&under, 0, nullptr), S_OK);
  EXPECT_TRUE(_ped->GetCharFormat(ip3.GetInsertionFormat())->dwEffects & CFE_UNDERLINE);
  EXPECT_TRUE(_ped->GetCharFormat(ip3.GetInsertionFormat())->dwEffects & CFE_BOLD);
  // With the word flag inside a word, the word is formatted instead.
  CTxtRange ipw(_ped, 1, 0);
  EXPECT_EQ(ipw.SetCharFormat(&under, 1, nullptr), S_OK);
  // Position 4 lies in "def", beyond the run the insertion point stood in, so this shows that the
  // whole word "abcdef" was formatted.
  CRchTxtPtr rtp(_ped, 4);
  EXPECT_TRUE(rtp.CharFormatHere()->dwEffects & CFE_UNDERLINE);

  CHARFORMAT2W prot = {};
  prot.cbSize = sizeof(prot);
  prot.dwMask = CFM_PROTECTED;
  prot.dwEffects = CFE_PROTECTED;
  CTxtRange rp(_ped, 2, 1);
  rp.SetCharFormat(&prot, 0, nullptr);
  EXPECT_EQ(rp.ProtectionState(0), PROTECT_PROTECTED);
  // The range 1..3 holds a protected b and an unprotected c; one protected character is enough.
  CTxtRange rmix(_ped, 3, 2);
  EXPECT_EQ(rmix.ProtectionState(0), PROTECT_PROTECTED);  // mixed
}

TEST_F(RichRangeTest, ParaFormatInPlainTextFails) {
  CTxtEdit* ped = new CTxtEdit;
  ASSERT_TRUE(ped->InitWithoutHost(FALSE));
  {
    CCallContext cc(ped);
    CTxtRange rg(ped, 0, 0);
    PARAFORMAT2 pf = {};
    pf.cbSize = sizeof(pf);
    EXPECT_EQ(rg.SetParaFormat(nullptr, &pf), E_FAIL);
  }
  delete ped;
  CTxtRange rg(_ped, 0, 0);
  PARAFORMAT2 pf = {};
  pf.cbSize = sizeof(pf);
  pf.dwMask = PFM_ALIGNMENT;
  pf.wAlignment = 9;
  EXPECT_EQ(rg.SetParaFormat(nullptr, &pf), E_INVALIDARG);
  pf.wAlignment = PFA_RIGHT;
  EXPECT_EQ(rg.SetParaFormat(nullptr, &pf), S_OK);
  CParaFormat got = {};
  got.cbSize = sizeof(PARAFORMAT2);
  rg.GetParaFormat(&got);
  EXPECT_EQ(got.wAlignment, PFA_RIGHT);
}

}  // namespace

namespace {

class RichRangeMoreTest : public QuorTest {
 protected:
  void SetUp() override {
    MakeEdit(TRUE);
    OpenCall();
    _bold = CacheEffects(_ped, CFE_BOLD);
  }
  void TearDown() override {
    GetCharFormatCache()->ReleaseFormat(_bold);
    QuorTest::TearDown();
  }
  LONG _bold = -1;
};

TEST_F(RichRangeMoreTest, FormatRunMovesAndBounds) {
  Insert(_ped, 0, u"aaa", nullptr, _bold);
  Insert(_ped, 3, u"bbbb", nullptr, -1);
  // The runs cover 0..3, 3..7 and 7..9, so two steps from 1 pass 3 and stop at 7.
  Insert(_ped, 7, u"cc", nullptr, _bold);  // runs: 3 bold, 4 default, 2 bold, final mark
  CTxtRange rg(_ped, 1, 0);
  LONG n = 2;
  EXPECT_EQ(rg.MoveByUnit(tomCharFormat, &n, 0), 6);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(rg.GetCp(), 7);
  n = -1;
  EXPECT_EQ(rg.MoveByUnit(tomCharFormat, &n, 0), -4);
  EXPECT_EQ(rg.GetCp(), 3);
  CTxtRange in(_ped, 5, 1);
  LONG a = -1, b = -1;
  // The range 4..5 lies inside the middle run and widens to the whole of it.
  in.RunBounds(&a, &b);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 7);
}

TEST_F(RichRangeMoreTest, OutOfMemoryWhileFormattingLeavesTheRest) {
  Insert(_ped, 0, u"abcdef", nullptr, _bold);
  CTxtRange rg(_ped, 4, 2);
  CHARFORMAT2W cf = {};
  cf.cbSize = sizeof(cf);
  cf.dwMask = CFM_SIZE;
  cf.yHeight = 777;  // a format the cache does not hold yet; its slots are full
  std::vector<LONG> fillers;
  // The new size needs a cache entry, and a free slot would supply one without allocating. Taking
  // all free slots first forces the allocation that is made to fail. Each filler has its own
  // height because equal formats would share one entry.
  for (int i = 0; i < 100000 && GetCharFormatCache()->FreeHead(); i++) {  // every free slot, whatever ran before
    CCharFormat filler = *_ped->GetCharFormat(-1);
    filler.cbSize = sizeof(CHARFORMAT2W);
    filler.yHeight = 10000 + i;
    LONG j;
    ASSERT_EQ(GetCharFormatCache()->CacheFormat(&filler, &j), S_OK);
    fillers.push_back(j);
  }
  QuorSetAllocFailAfterForTesting(0);
  // The failure is reported as 1, a success code, so the call context's flag has to be checked to
  // notice it.
  EXPECT_EQ(rg.SetCharFormat(&cf, 0, nullptr), 1);
  QuorSetAllocFailAfterForTesting(-1);
  EXPECT_TRUE(_pcc->GetFlags() & CCF_OUTOFMEMORY);
  CRchTxtPtr rtp(_ped, 3);
  EXPECT_EQ(rtp.CharFormatIndexHere(), _bold);  // nothing half formatted
  // Giving the references back keeps the fillers from staying in the cache for later tests.
  for (LONG j : fillers) GetCharFormatCache()->ReleaseFormat(j);
}

}  // namespace

namespace {

TEST(RangeLifetime, RangesOutliveTheirEngine) {
  CTxtEdit* ped = new CTxtEdit;
  ASSERT_TRUE(ped->InitWithoutHost(TRUE));
  CTxtRange* prg;
  {
    CCallContext cc(ped);
    Insert(ped, 0, u"abc");
    // The range is created on the heap so that it can outlive both the call context and the
    // engine. Deleting the engine must clear its back pointer and its length, so that deleting the
    // range last touches no dead engine.
    prg = new CTxtRange(ped, 2, 1);
  }
  delete ped;  // tells the range to let go
  EXPECT_EQ(prg->GetPed(), nullptr);
  EXPECT_EQ(prg->GetCch(), 0);
  delete prg;
}

}  // namespace
