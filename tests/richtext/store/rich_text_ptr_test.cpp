/*
 * Checks how replacing text keeps the text, its character and paragraph runs and the format
 * references in step. The tests edit through CRchTxtPtr or the Insert and Replace helpers, then
 * compare the text and the runs with exact lists. In those lists the index -1 is the default
 * format and the final paragraph mark is counted as a character. The bold and italic formats are
 * cached in SetUp and released in TearDown, so the tests compare reference counts before and after
 * an edit instead of expecting fixed numbers.
 */
#include <vector>

#include "richtext/support/quor_test_util.h"

namespace {

using Runs = std::vector<std::pair<LONG, LONG>>;  // (length, format index)

// A null array and an empty one both give an empty list, so a test that cares about the difference
// asks the story directly.
Runs RunsOf(CFormatRunArray* prg) {
  Runs r;
  if (prg)
    for (LONG i = 0; i < prg->Count(); i++) r.push_back({prg->Elem(i)->_cch, prg->Elem(i)->_iFormat});
  return r;
}

class RichTextTest : public QuorTest {
 protected:
  void SetUp() override {
    MakeEdit(TRUE);
    OpenCall();
    _bold = CacheEffects(_ped, CFE_BOLD);
    _italic = CacheEffects(_ped, CFE_ITALIC);
  }
  void TearDown() override {
    GetCharFormatCache()->ReleaseFormat(_bold);
    GetCharFormatCache()->ReleaseFormat(_italic);
    QuorTest::TearDown();
  }
  Runs CF() { return RunsOf(_ped->GetStory()->GetCFRuns()); }
  Runs PF() { return RunsOf(_ped->GetStory()->GetPFRuns()); }
  LONG Refs(LONG i) { return GetCharFormatCache()->RefCount(i); }
  LONG _bold = -1, _italic = -1;
};

TEST_F(RichTextTest, TypingExtendsNeighbouringRuns) {
  Insert(_ped, 0, u"abc", nullptr, _bold);
  EXPECT_EQ(TextOf(_ped), u"abc\r");
  EXPECT_EQ(CF(), (Runs{{3, _bold}, {1, -1}}));
  Insert(_ped, 3, u"d", nullptr, _bold);  // at the end of the bold run
  EXPECT_EQ(CF(), (Runs{{4, _bold}, {1, -1}}));
  // Position 4 touches both runs, and the format passed in decides which of them grows.
  Insert(_ped, 4, u"e", nullptr, -1);  // at the start of the default run, with its format
  EXPECT_EQ(CF(), (Runs{{4, _bold}, {2, -1}}));
}

TEST_F(RichTextTest, NewFormatInsideARunSplitsItInThree) {
  Insert(_ped, 0, u"abcdef", nullptr, _bold);
  LONG before = Refs(_bold);
  Insert(_ped, 3, u"XY", nullptr, _italic);
  EXPECT_EQ(CF(), (Runs{{3, _bold}, {2, _italic}, {3, _bold}, {1, -1}}));
  // Each run holds one reference to its format. The bold text is now two runs instead of one,
  // which adds one reference, and merging them below gives it back.
  EXPECT_EQ(Refs(_bold), before + 1);
  // Removing the inserted text merges the two bold parts again.
  Replace(_ped, 3, 2, u"", nullptr, _bold);
  EXPECT_EQ(CF(), (Runs{{6, _bold}, {1, -1}}));
  EXPECT_EQ(Refs(_bold), before);
  EXPECT_EQ(TextOf(_ped), u"abcdef\r");
}

TEST_F(RichTextTest, ReplaceAcrossRunsTakesTheGivenFormat) {
  Insert(_ped, 0, u"aaa", nullptr, _bold);
  Insert(_ped, 3, u"bbb", nullptr, _italic);
  Replace(_ped, 2, 2, u"ZZZZ", nullptr, _italic);
  EXPECT_EQ(TextOf(_ped), u"aaZZZZbb\r");
  // Two italic characters are left behind the four new ones and have the same format, so they form
  // a single run of 6.
  EXPECT_EQ(CF(), (Runs{{2, _bold}, {6, _italic}, {1, -1}}));
}

TEST_F(RichTextTest, MinusOneRemovalKeepsFinalMark) {
  Insert(_ped, 0, u"hello", nullptr, _bold);
  CRchTxtPtr rtp(_ped, 2);
  // A count of -1 removes up to the final mark. The result is the number of characters inserted,
  // here 0.
  EXPECT_EQ(rtp.ReplaceRange(-1, 0, nullptr, nullptr, -1), 0);
  EXPECT_EQ(TextOf(_ped), u"he\r");
  CRchTxtPtr rtp2(_ped, 2);
  EXPECT_EQ(rtp2.ReplaceRange(1, 0, nullptr, nullptr, -1), 0);  // the mark itself never goes
  EXPECT_EQ(TextOf(_ped), u"he\r");
}

TEST_F(RichTextTest, DeletingEverythingLeavesDefaultMarkAndNoRuns) {
  Insert(_ped, 0, u"hello", nullptr, _bold);
  LONG before = Refs(_bold);
  Replace(_ped, 0, -1, u"");
  EXPECT_EQ(TextOf(_ped), u"\r");
  ASSERT_NE(_ped->GetStory()->GetCFRuns(), nullptr);
  EXPECT_EQ(_ped->GetStory()->GetCFRuns()->Count(), 0);
  // The only bold run is gone, and its reference with it. The array itself stays, with no runs.
  EXPECT_EQ(Refs(_bold), before - 1);
  CRchTxtPtr rtp(_ped, 0);
  EXPECT_EQ(rtp.CharFormatHere(), _ped->GetCharFormat(-1));
}

TEST_F(RichTextTest, ParagraphFormatsOnJoin) {
  Insert(_ped, 0, u"one\rtwo");  // "one\rtwo\r"
  CTxtRange rg(_ped, 0, 0);
  PARAFORMAT2 pf = {};
  pf.cbSize = sizeof(pf);
  pf.dwMask = PFM_STARTINDENT;
  pf.dxStartIndent = 720;
  ASSERT_EQ(rg.SetParaFormat(nullptr, &pf), S_OK);
  LONG iIndented = PF()[0].second;
  Runs pfBefore = PF();
  ASSERT_EQ(pfBefore.size(), 2u);
  // Three letters and their mark; a paragraph's format covers the mark as well.
  EXPECT_EQ(pfBefore[0].first, 4);

  // Deleting the mark between them: the second paragraph's text takes the first one's format.
  Replace(_ped, 3, 1, u"");
  EXPECT_EQ(TextOf(_ped), u"onetwo\r");
  EXPECT_EQ(PF(), (Runs{{7, iIndented}}));
}

TEST_F(RichTextTest, ParagraphFormatsOnJoinFromMiddles) {
  Insert(_ped, 0, u"one\rtwo");
  CTxtRange rg(_ped, 0, 0);
  PARAFORMAT2 pf = {};
  pf.cbSize = sizeof(pf);
  pf.dwMask = PFM_STARTINDENT;
  pf.dxStartIndent = 720;
  ASSERT_EQ(rg.SetParaFormat(nullptr, &pf), S_OK);
  LONG iSecond = PF()[1].second;
  // From the middle of one paragraph to the middle of the next: the second one's format wins.
  Replace(_ped, 1, 4, u"");
  EXPECT_EQ(TextOf(_ped), u"owo\r");
  EXPECT_EQ(PF(), (Runs{{4, iSecond}}));
}

TEST_F(RichTextTest, NotificationsAndPositions) {
  struct Sink : ITxNotify {
    std::vector<std::vector<LONG>> calls;
    void BeforeReplace(LONG cp, LONG d, LONG n, LONG a, LONG b) override { calls.push_back({0, cp, d, n, a, b}); }
    void AfterReplace(LONG cp, LONG d, LONG n, LONG a, LONG b) override { calls.push_back({1, cp, d, n, a, b}); }
    void Detach() override {}
  } sink;
  // The sink lives on the stack, so it must be removed before the test returns, while the editor
  // still exists.
  _ped->_nm.Add(&sink);
  Insert(_ped, 0, u"abc");
  CRchTxtPtr rtp(_ped, 1);
  EXPECT_EQ(rtp.ReplaceRange(1, 2, u"XY", nullptr, -1), 2);
  EXPECT_EQ(rtp.GetCp(), 3);
  _ped->_nm.Remove(&sink);
  ASSERT_EQ(sink.calls.size(), 4u);
  // Calls 0 and 1 come from the Insert above. A leading 0 marks the call before the change and 1
  // the one after it; then follow the position 1, one character removed and two inserted.
  EXPECT_EQ(sink.calls[2], (std::vector<LONG>{0, 1, 1, 2, 1, 2}));
  EXPECT_EQ(sink.calls[3], (std::vector<LONG>{1, 1, 1, 2, 1, 2}));
}

TEST_F(RichTextTest, OutOfMemoryDropsFormatsSoRunsMatchText) {
  Insert(_ped, 0, u"abc", nullptr, _bold);
  // Lets allocations fail from the next one on; -1 switches this off again before the results are
  // checked.
  QuorSetAllocFailAfterForTesting(0);
  CRchTxtPtr rtp(_ped, 1);
  std::u16string big(300, u'x');
  // The insertion reports 0 characters and leaves the text as it was. The runs are dropped
  // altogether, since having none is always consistent with the text, so even the bold of "abc" is
  // lost.
  EXPECT_EQ(rtp.ReplaceRange(0, 300, big.data(), nullptr, _italic), 0);
  QuorSetAllocFailAfterForTesting(-1);
  EXPECT_EQ(TextOf(_ped), u"abc\r");
  EXPECT_EQ(_ped->GetStory()->GetCFRuns(), nullptr);  // the whole text has the default format
  EXPECT_TRUE(_pcc->GetFlags() & CCF_OUTOFMEMORY);
}

TEST_F(RichTextTest, ChangeCase) {
  Insert(_ped, 0, u"abc");
  struct Sink : ITxNotify {
    int replaces = 0;
    void BeforeReplace(LONG, LONG, LONG, LONG, LONG) override { replaces++; }
    void AfterReplace(LONG, LONG, LONG, LONG, LONG) override {}
    void Detach() override {}
  } sink;
  _ped->_nm.Add(&sink);
  CRchTxtPtr rtp(_ped, 0);
  EXPECT_TRUE(rtp.ChangeCase(3, tomUpperCase, nullptr));
  EXPECT_EQ(sink.replaces, 1);
  EXPECT_EQ(TextOf(_ped), u"ABC\r");
  CRchTxtPtr rtp2(_ped, 0);
  // The text is already in upper case, so nothing is replaced, no notification is sent and the
  // result is false.
  EXPECT_FALSE(rtp2.ChangeCase(3, tomUpperCase, nullptr));
  EXPECT_EQ(sink.replaces, 1);
  _ped->_nm.Remove(&sink);
  CRchTxtPtr rtp3(_ped, 0);
  // 7 is not one of the case types, and the call is turned down.
  EXPECT_FALSE(rtp3.ChangeCase(3, 7, nullptr));

  Replace(_ped, 0, 3, u"hello world. bye now");
  struct Case {
    LONG type;
    std::u16string want;
  } cases[] = {
      {tomSentenceCase, u"Hello world. Bye now\r"},
      {tomTitleCase, u"Hello World. Bye Now\r"},
      {tomToggleCase, u"HELLO WORLD. BYE NOW\r"},
      {tomLowerCase, u"hello world. bye now\r"},
  };
  for (const Case& c : cases) {
    // Each case starts again from lower case, because the result depends on the letters found:
    // toggling gives capitals only from small letters.
    Replace(_ped, 0, _ped->GetAdjustedLength(), u"hello world. bye now");
    CRchTxtPtr r(_ped, 0);
    r.ChangeCase(_ped->GetAdjustedLength(), c.type, nullptr);
    EXPECT_EQ(TextOf(_ped), c.want) << c.type;
  }
}

}  // namespace
