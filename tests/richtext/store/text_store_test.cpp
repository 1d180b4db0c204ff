/*
 * Checks the store that keeps text in blocks, and the plain-text position that reads and searches
 * it. The first half edits through Insert and Replace and then looks both at the text as a whole
 * and at the blocks' counts and byte sizes, including edits cut short by failed allocations. The
 * second half places a CPlainTxtPosition and checks copying, paragraph marks, sentences, searching
 * and object placeholders. Where a method moves the position, its result and the new place are
 * checked separately.
 */
#include <random>

#include "richtext/support/quor_test_util.h"

namespace {

// The helpers fetch the array and the block anew on each call, so a test may edit between two uses
// without keeping an old pointer.
class TextStoreTest : public QuorTest {
 protected:
  void SetUp() override {
    MakeEdit(FALSE);
    OpenCall();
  }
  CTextBlockArray* Blocks() { return _ped->GetStory()->Blocks(); }
  CTextBlock* Block(LONG i) { return Blocks()->Elem(i); }
};

// The letters repeat every 26 characters, so text that ends up shifted shows as a mismatch unless
// the shift is a multiple of 26.
std::u16string Pattern(LONG n, char16_t base = u'a') {
  std::u16string s(n, u'\0');
  for (LONG i = 0; i < n; i++) s[i] = static_cast<char16_t>(base + i % 26);
  return s;
}

TEST_F(TextStoreTest, FirstBlockSizes) {
  EXPECT_EQ(Insert(_ped, 0, Pattern(10)), 10);
  ASSERT_EQ(Blocks()->Count(), 1);
  // Ten characters of two bytes each: a small first block gets no spare room.
  EXPECT_EQ(Block(0)->_cbBlock, 20u);
  // Deleting the whole text leaves no block; the next insert starts anew.
  Replace(_ped, 0, 10, u"");
  EXPECT_EQ(Blocks()->Count(), 0);
  EXPECT_EQ(_ped->GetTextLength(), 0);
  EXPECT_EQ(Insert(_ped, 0, Pattern(5000)), 5000);
  ASSERT_EQ(Blocks()->Count(), 1);
  // 5000 characters need 10000 bytes, more than 8192, so the block grows to the need plus 256
  // spare bytes.
  EXPECT_EQ(Block(0)->_cbBlock, 2u * 5000 + 256);  // grown from 8192 bytes
  EXPECT_EQ(TextOf(_ped), Pattern(5000));
}

TEST_F(TextStoreTest, LargeInsertSplitsIntoShares) {
  std::u16string base = Pattern(100, u'A');
  Insert(_ped, 0, base);
  std::u16string big = Pattern(60000);
  EXPECT_EQ(Insert(_ped, 50, big), 60000);
  ASSERT_EQ(Blocks()->Count(), 4);
  // The insertion splits the block at 50. The first block keeps its 50 characters and takes 16402
  // new ones, two middle blocks take 20352 each, and the last takes 2894 in front of the 50 that
  // followed the split: 60000 in all.
  EXPECT_EQ(Block(0)->_cch, 50 + 16402);
  // 16452 characters plus 128 spare; the last block has the same spare room, 2944 + 128 = 3072.
  EXPECT_EQ(Block(0)->_cbBlock, 2u * 16580);
  EXPECT_EQ(Block(1)->_cch, 20352);
  EXPECT_EQ(Block(2)->_cch, 20352);
  EXPECT_EQ(Block(3)->_cch, 2894 + 50);
  EXPECT_EQ(Block(3)->_cbBlock, 2u * 3072);
  std::u16string want = base.substr(0, 50) + big + base.substr(50);
  EXPECT_EQ(TextOf(_ped), want);
}

TEST_F(TextStoreTest, StreamingAllocatesLargeSecondHalves) {
  Insert(_ped, 0, Pattern(100, u'A'));
  _ped->GetStory()->_fStreaming = TRUE;
  EXPECT_EQ(Insert(_ped, 50, Pattern(60000)), 60000);
  // The last block holds the text after the insertion point. While streaming it gets the largest
  // block size, not just 128 spare characters as in the test above.
  EXPECT_EQ(Block(Blocks()->Count() - 1)->_cbBlock, static_cast<DWORD>(cbBlockMost));
  _ped->GetStory()->_fStreaming = FALSE;
  std::u16string want = Pattern(100, u'A');
  want.insert(50, Pattern(60000));
  EXPECT_EQ(TextOf(_ped), want);
}

TEST_F(TextStoreTest, ReplaceInsideOneBlockKeepsBlockCount) {
  Insert(_ped, 0, u"abcdefgh");
  Replace(_ped, 2, 3, u"XYZ");
  EXPECT_EQ(Blocks()->Count(), 1);
  EXPECT_EQ(TextOf(_ped), u"abXYZfgh");
}

TEST_F(TextStoreTest, EditsAcrossBlockBoundariesMatchAModel) {
  std::u16string model = Pattern(70000);
  Insert(_ped, 0, model);
  ASSERT_GT(Blocks()->Count(), 2);
  // The fixed seed makes the 300 edits the same on each run, so a failure can be repeated.
  std::mt19937 rng(42);
  for (int i = 0; i < 300; i++) {
    LONG cp = static_cast<LONG>(rng() % (model.size() + 1));
    LONG cchOld = static_cast<LONG>(rng() % 30000);
    // The clamp keeps the deletion inside the text, so the engine and the model string are asked
    // to remove the same characters.
    if (cp + cchOld > static_cast<LONG>(model.size())) cchOld = static_cast<LONG>(model.size()) - cp;
    // Each seventh round may insert up to 29999 characters and so add or split blocks; the others
    // stay under 40. The inserted characters end just below 'a', so they cannot be mistaken for
    // the original text.
    std::u16string ins = Pattern(static_cast<LONG>(rng() % (i % 7 == 0 ? 30000 : 40)), u'A' + i % 7);
    EXPECT_EQ(Replace(_ped, cp, cchOld, ins), static_cast<LONG>(ins.size()));
    model.replace(cp, cchOld, ins);
    ASSERT_EQ(_ped->GetTextLength(), static_cast<LONG>(model.size()));
  }
  EXPECT_EQ(TextOf(_ped), model);
  LONG total = 0;
  for (LONG i = 0; i < Blocks()->Count(); i++) {
    // No edit may leave an empty block behind, and the block counts must still add up to the text
    // length.
    EXPECT_GT(Block(i)->_cch, 0);
    EXPECT_LE(Block(i)->_cbBlock, static_cast<DWORD>(cbBlockMost));
    total += Block(i)->_cch;
  }
  EXPECT_EQ(total, static_cast<LONG>(model.size()));
}

TEST_F(TextStoreTest, SmallNeighboursMergeAfterDelete) {
  Insert(_ped, 0, Pattern(100, u'A'));
  Insert(_ped, 50, Pattern(60000));
  ASSERT_EQ(Blocks()->Count(), 4);
  // Position 60060 is character 60 of the original hundred, so the text keeps 0..40 and 60..100 of
  // it; the two short remainders are joined in one block.
  Replace(_ped, 40, 60020, u"");  // leaves 40 + 40 characters in two blocks
  EXPECT_EQ(Blocks()->Count(), 1);
  EXPECT_EQ(TextOf(_ped), Pattern(100, u'A').substr(0, 40) + Pattern(100, u'A').substr(60));
}

TEST_F(TextStoreTest, OutOfMemoryInsertsNothingHalfDone) {
  Insert(_ped, 0, u"abc");
  QuorSetAllocFailAfterForTesting(0);
  // The block for "abc" has no spare room, so the insertion depends on an allocation, and the
  // failure must leave the text as it was.
  EXPECT_EQ(Insert(_ped, 1, Pattern(200)), 0);  // the block cannot grow
  QuorSetAllocFailAfterForTesting(-1);
  EXPECT_EQ(TextOf(_ped), u"abc");
  EXPECT_TRUE(_pcc->GetFlags() & CCF_OUTOFMEMORY);
}

TEST_F(TextStoreTest, OutOfMemoryInMiddleBlocksKeepsWhatFit) {
  Insert(_ped, 0, Pattern(100, u'A'));
  // the second half, the first half's growth and one middle block succeed
  QuorSetAllocFailAfterForTesting(3);
  LONG done = Insert(_ped, 50, Pattern(60000));
  QuorSetAllocFailAfterForTesting(-1);
  EXPECT_GT(done, 0);
  EXPECT_LT(done, 60000);
  // The text must stay whole around the gap: the part that fit follows the first 50 characters,
  // and the 50 after the split come right behind it.
  std::u16string want = Pattern(100, u'A').substr(0, 50) + Pattern(60000).substr(0, done) + Pattern(100, u'A').substr(50);
  EXPECT_EQ(TextOf(_ped), want);
  EXPECT_EQ(_ped->GetTextLength(), static_cast<LONG>(want.size()));
}

TEST_F(TextStoreTest, CopyPlainTextWritesCrLf) {
  Insert(_ped, 0, u"a\rb");
  struct Case {
    LONG room;
    std::u16string want;
  } cases[] = {{4, u"a\r\nb"}, {2, u"a"}, {3, u"a\r\n"}};
  for (const Case& c : cases) {
    CPlainTxtPosition tp(_ped, 0);
    WCHAR buf[8] = {};
    LONG n = tp.CopyPlainText(c.room, -1, FALSE, buf);
    EXPECT_EQ(std::u16string(buf, n), c.want) << "room " << c.room;
  }
  Replace(_ped, 0, 3, u"x\r\r\ny\x000B\xFFFCz");
  CPlainTxtPosition tp(_ped, 0);
  WCHAR buf[16] = {};
  LONG n = tp.CopyPlainText(16, -1, FALSE, buf);
  // CR CR LF and the object placeholder each come out as a blank, and the vertical tab as CR LF.
  EXPECT_EQ(std::u16string(buf, n), u"x y\r\n z");
  CPlainTxtPosition tq(_ped, 0);
  n = tq.CopyPlainText(16, -1, TRUE, buf);
  EXPECT_EQ(std::u16string(buf, n), u"x y\r\n");  // objects stop the copy
}

TEST_F(TextStoreTest, ParagraphMarks) {
  // The marks start at 2 (CR LF), 6 (CR CR LF) and 11 (a lone CR), and the text ends at 14. Each
  // counts as one mark, so a position inside it is neither at nor after a mark.
  Insert(_ped, 0, u"ab\r\ncd\r\r\nef\rgh");
  CPlainTxtPosition tp(_ped, 2);
  EXPECT_TRUE(tp.IsAtParagraphMark());
  EXPECT_EQ(tp.AdvanceOverParagraphMark(), 2);
  EXPECT_TRUE(tp.IsAfterParagraphMark());
  tp.SetCp(3);  // between CR and LF
  EXPECT_FALSE(tp.IsAtParagraphMark());
  EXPECT_FALSE(tp.IsAfterParagraphMark());
  EXPECT_EQ(tp.SnapToParagraphMarkStart(), -1);
  EXPECT_EQ(tp.GetCp(), 2);
  tp.SetCp(8);  // the LF of CR CR LF
  EXPECT_EQ(tp.SnapToParagraphMarkStart(), -2);
  EXPECT_EQ(tp.AdvanceOverParagraphMark(), 3);
  EXPECT_EQ(tp.GetCp(), 9);
  EXPECT_EQ(tp.BackUpOverParagraphMark(), -3);

  // Paragraph boundaries in both directions.
  struct Case {
    LONG cp;
    LONG max;
    LONG moved;
    LONG cpEnd;
  } cases[] = {
      {1, -100, -1, 0},   // from the middle of the first paragraph back to 0
      {5, -100, -1, 4},   // back to the start of the second paragraph
      {4, -100, -4, 0},   // at a paragraph start: over its mark to the previous start
      {0, 100, 4, 4},     // forward past CR LF
      {5, 100, 4, 9},     // past CR CR LF
      {10, 100, 2, 12},   // past a lone CR
      {12, 100, 2, 14},   // to the end of the text
      {5, 1, 0, 5},       // limit reached inside the text: nothing moves
  };
  // Going back from 5 stops at 4, but going back from 4 reaches 0, so repeated calls keep making
  // progress through the paragraphs.
  for (const Case& c : cases) {
    CPlainTxtPosition tq(_ped, c.cp);
    EXPECT_EQ(tq.FindParagraphBoundary(c.max), c.moved) << "cp " << c.cp << " max " << c.max;
    EXPECT_EQ(tq.GetCp(), c.cpEnd) << "cp " << c.cp << " max " << c.max;
  }
}

TEST_F(TextStoreTest, Sentences) {
  const std::u16string text = u"One two. Three four!  Five? six.";
  Insert(_ped, 0, text);
  struct Case {
    LONG cp;
    BOOL start;
  } starts[] = {{0, TRUE}, {1, FALSE}, {9, TRUE}, {22, TRUE}, {28, TRUE}, {8, FALSE}, {7, FALSE}};
  for (const Case& c : starts) {
    CPlainTxtPosition tp(_ped, c.cp);
    EXPECT_EQ(tp.IsAtSentenceStart(), c.start) << "cp " << c.cp;
  }
  CPlainTxtPosition tp(_ped, 2);
  EXPECT_EQ(tp.FindSentenceBoundary(1), 7);
  EXPECT_EQ(tp.GetCp(), 9);
  EXPECT_EQ(tp.FindSentenceBoundary(2), 19);
  EXPECT_EQ(tp.GetCp(), 28);
  EXPECT_EQ(tp.FindSentenceBoundary(1), 4);  // no further sentence: to the end
  EXPECT_EQ(tp.GetCp(), 32);
  tp.SetCp(24);
  // From inside a sentence the first step back goes to its own start, 22; two more then reach 9
  // and 0.
  EXPECT_EQ(tp.FindSentenceBoundary(-1), -2);
  EXPECT_EQ(tp.GetCp(), 22);
  EXPECT_EQ(tp.FindSentenceBoundary(-2), -22);
  EXPECT_EQ(tp.GetCp(), 0);
}

TEST_F(TextStoreTest, FindText) {
  Insert(_ped, 0, u"ab ab");
  CPlainTxtPosition tp(_ped, 5);
  // The result is the start of the match, while the position is left at its end in both
  // directions.
  EXPECT_EQ(tp.FindText(0, 0, u"ab", 2), 3);  // backwards from the end
  EXPECT_EQ(tp.GetCp(), 5);
  CPlainTxtPosition tq(_ped, 4);
  // Searching back from 4, the match 3..5 would reach past the starting point, so the one at 0 is
  // found.
  EXPECT_EQ(tq.FindText(0, 0, u"ab", 2), 0);
  EXPECT_EQ(tq.GetCp(), 2);

  Replace(_ped, 0, 5, u"ab a");
  CPlainTxtPosition tw(_ped, 0);
  // The a at 0 is part of "ab" and is skipped as no whole word.
  EXPECT_EQ(tw.FindText(-1, FR_DOWN | FR_WHOLEWORD, u"a", 1), 3);
  CPlainTxtPosition tn(_ped, 0);
  EXPECT_EQ(tn.FindText(-1, FR_DOWN, u"a", 1), 0);

  Replace(_ped, 0, 4, u"Hello HELLO hello");
  struct Case {
    LONG cp;
    DWORD flags;
    LONG found;
  } cases[] = {
      {0, FR_DOWN, 0},
      {1, FR_DOWN, 6},
      {1, FR_DOWN | FR_MATCHCASE, 12},
      {17, 0, 12},
      {17, FR_MATCHCASE, 12},
      {12, FR_MATCHCASE, -1},
      {4, FR_DOWN, 6},
  };
  for (const Case& c : cases) {
    CPlainTxtPosition t(_ped, c.cp);
    // A limit of -1 lets the search run to the start or end of the text. From 12 backwards with
    // matching case there are just "Hello" and "HELLO", so it fails and must leave the position
    // alone.
    EXPECT_EQ(t.FindText(-1, c.flags, u"hello", 5), c.found) << "cp " << c.cp << " flags " << c.flags;
    if (c.found < 0) {
      EXPECT_EQ(t.GetCp(), c.cp);
    }
  }
  CPlainTxtPosition tl(_ped, 0);
  EXPECT_EQ(tl.FindText(10, FR_DOWN | FR_MATCHCASE, u"hello", 5), -1);  // beyond the limit
  CPlainTxtPosition te(_ped, 0);
  EXPECT_EQ(te.FindText(-1, FR_DOWN, u"", 0), -1);
}

TEST_F(TextStoreTest, FindTextAcrossBlocksFoldsCaseTheSameWay) {
  std::u16string filler = Pattern(60000);
  Insert(_ped, 0, filler);
  LONG cpBoundary = Block(0)->_cch;
  // A Cyrillic and a Greek word, written across the first block boundary.
  Replace(_ped, cpBoundary - 3, 5, u"\x0416\x0438\x0412\x03A3\x03BF");
  ASSERT_GT(Blocks()->Count(), 1);
  ASSERT_EQ(Block(0)->_cch, cpBoundary);
  // The pattern differs from the text in the case of three of its five letters, so it matches by
  // folding and fails with FR_MATCHCASE.
  const std::u16string pat = u"\x0436\x0438\x0432\x03C3\x03BF";
  for (LONG cp : {LONG{0}, cpBoundary - 3}) {
    CPlainTxtPosition tp(_ped, cp);
    EXPECT_EQ(tp.FindText(-1, FR_DOWN, pat.data(), 5), cpBoundary - 3);
  }
  CPlainTxtPosition tc(_ped, 0);
  EXPECT_EQ(tc.FindText(-1, FR_DOWN | FR_MATCHCASE, pat.data(), 5), -1);
}

TEST_F(TextStoreTest, ObjectPlaceholdersAndContiguousPieces) {
  Insert(_ped, 0, u"ab\xFFFC" u"cd\xFFFC");
  CPlainTxtPosition tp(_ped, 0);
  // The distance may reach past either end of the text. The result is the placeholder's position,
  // or -1 when the window holds none.
  EXPECT_EQ(tp.FindObjectPlaceholder(10), 2);
  EXPECT_EQ(tp.FindObjectPlaceholder(2), -1);
  CPlainTxtPosition te(_ped, 6);
  EXPECT_EQ(te.FindObjectPlaceholder(-10), 5);
  CPlainTxtPosition tm(_ped, 3);
  EXPECT_EQ(tm.FindObjectPlaceholder(-10), 2);
  EXPECT_EQ(tm.GetChar(), u'c');
  EXPECT_EQ(tm.GetPrevChar(), 0xFFFC);
  CPlainTxtPosition tend(_ped, 6);
  EXPECT_EQ(tend.GetChar(), 0);
  LONG cch = 0;
  // At the end of the text there is no piece ahead, hence null; behind lies the whole text, since
  // it fits in one block.
  EXPECT_EQ(tend.ContiguousForward(&cch), nullptr);
  const WCHAR* p = tend.ContiguousBackward(&cch);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::u16string(p, cch), u"ab\xFFFC" u"cd\xFFFC");
}

}  // namespace
