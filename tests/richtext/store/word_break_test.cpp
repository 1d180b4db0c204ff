/*
 * Checks character classification, line-break decisions, word movement and several general helpers
 * against literal expected values, and the character-type lookup against GetStringTypeExW. The
 * plain tests call free functions on short strings; the WordMoveTest ones insert text into an
 * engine core and move a CPlainTxtPosition over it. Tests that switch on allocation failures or
 * replace the wheel source put the setting back afterwards, because it would otherwise carry over
 * into later tests.
 */
#include <cstring>
#include <string>
#include <vector>

#include "richtext/base/utilities.h"
#include "richtext/support/quor_test_util.h"

namespace {

// The length is passed in bytes, two per UTF-16 unit, while ich and the returned positions count
// units: u"don't" goes in as 10 bytes, yet its end is index 5.
int Proc(const std::u16string& s, int ich, int code) {
  return DefaultWordBreakProc(s.data(), ich, static_cast<int>(s.size()) * 2, code);
}

TEST(WordBreak, Classify) {
  struct Case {
    char16_t ch;
    int cls;
  } cases[] = {{u' ', 0x32}, {u'\t', 0x13}, {u'-', 0x41}, {u'a', 0}, {0xAC00, 0x0F}, {u'\r', 0x14},
               {u'.', 1},    {0x3000, 0x12}, {u'中', 0}};
  for (const Case& c : cases) {
    std::u16string s(1, c.ch);
    EXPECT_EQ(Proc(s, 0, WB_CLASSIFY), c.cls) << static_cast<int>(c.ch);
    // Only U+0020 may answer 1: the tab, the carriage return and U+3000 in the table must all
    // answer 0.
    EXPECT_EQ(Proc(s, 0, WB_ISDELIMITER), c.ch == u' ' ? 1 : 0);
  }
}

// The class numbers are also the arguments of CanBreakBetween, so the table gives the checks below
// their meaning: 1 is "(", 2 is ")", 11 is an ideograph and 15 a Latin letter.
TEST(WordBreak, LineBreakClasses) {
  struct Case {
    char16_t ch;
    int cls;
  } cases[] = {{u'"', 0},  {u'(', 1}, {u')', 2},  {u'，', 2}, {0x3041, 3}, {u'!', 4}, {u'：', 5}, {u'。', 6},
               {u'$', 8},  {u'%', 9}, {0x3000, 10}, {u'中', 11}, {u'7', 12}, {0x2192, 13}, {u' ', 14}, {u'a', 15}};
  for (const Case& c : cases) {
    WORD ct3 = 0;
    BYTE cls = 0;
    LineBreakClasses(&c.ch, 1, &ct3, &cls);
    EXPECT_EQ(cls, c.cls) << static_cast<int>(c.ch);
  }
  // Never after an opening bracket, never before a closing one.
  for (BYTE b = 0; b < 16; b++) {
    EXPECT_FALSE(CanBreakBetween(1, b));
    EXPECT_FALSE(CanBreakBetween(b, 2));
  }
  // A line may end between two ideographs but not between two Latin letters.
  EXPECT_TRUE(CanBreakBetween(11, 11));
  EXPECT_FALSE(CanBreakBetween(15, 15));
}

// The movement codes answer an index into the string, not a distance as FindWordBreak does.
TEST(WordBreak, ProcedureCodes) {
  // The apostrophe does not split the word, so the move from the end reaches its first letter.
  EXPECT_EQ(Proc(u"don't", 5, WB_MOVEWORDLEFT), 0);
  EXPECT_EQ(Proc(u"x don't", 7, WB_MOVEWORDLEFT), 2);
  EXPECT_EQ(Proc(u"ab  cd", 6, WB_MOVEWORDLEFT), 4);
  // Index 4 is already the start of "cd", so the move crosses both blanks and "ab" as well.
  EXPECT_EQ(Proc(u"ab  cd", 4, WB_MOVEWORDLEFT), 0);
  EXPECT_EQ(Proc(u"   ", 3, WB_MOVEWORDLEFT), 0);
  // Moving right takes the blanks after the word too: 2 letters and 2 blanks give 4.
  EXPECT_EQ(Proc(u"ab  cd", 0, WB_MOVEWORDRIGHT), 4);
  EXPECT_EQ(Proc(u"ab", 2, WB_MOVEWORDRIGHT), 2);
  // Katakana then hiragana: two words.
  EXPECT_EQ(Proc(u"カタカナひらがな", 0, WB_MOVEWORDRIGHT), 4);
  // To the right ideographs go one at a time, while the move to the left crosses the whole run of
  // three.
  EXPECT_EQ(Proc(u"中文字", 0, WB_MOVEWORDRIGHT), 1);
  EXPECT_EQ(Proc(u"中文字", 3, WB_MOVEWORDLEFT), 0);
  // Breaks: never after "(" and never before ")".
  EXPECT_EQ(Proc(u"ab (cd)", 6, WB_LEFTBREAK), 3);
  EXPECT_EQ(Proc(u"中文字", 2, WB_LEFTBREAK), 1);
  EXPECT_EQ(Proc(u"ab cd", 0, WB_RIGHT), 3);
  EXPECT_EQ(Proc(u"ab cd", 5, WB_LEFT), 3);
  EXPECT_EQ(Proc(u"ab  cd", 4, WB_LEFT), 0);
  // The leading blanks are passed over, and the break found is 4, right after "ab" and before the
  // next blank.
  EXPECT_EQ(Proc(u"  ab cd", 0, WB_RIGHTBREAK), 4);
}

class WordMoveTest : public QuorTest {
 protected:
  void SetUp() override {
    // The core must exist first, since OpenCall builds the call context on _ped.
    MakeEdit(FALSE);
    OpenCall();
  }
};

// FindWordBreak moves the position and returns the signed distance, so each call starts where the
// last one ended: 2, 4, 7, then back to 4 and 2.
TEST_F(WordMoveTest, WordMovesOnTheText) {
  Insert(_ped, 0, u"ab\r\ncd ef");
  CPlainTxtPosition tp(_ped, 2);
  EXPECT_EQ(tp.FindWordBreak(WB_MOVEWORDRIGHT), 2);  // over both characters of CR LF
  EXPECT_EQ(tp.GetCp(), 4);
  EXPECT_EQ(tp.FindWordBreak(WB_MOVEWORDRIGHT), 3);
  EXPECT_EQ(tp.FindWordBreak(WB_MOVEWORDLEFT), -3);
  EXPECT_EQ(tp.FindWordBreak(WB_MOVEWORDLEFT), -2);  // onto the start of CR LF
  EXPECT_EQ(tp.GetCp(), 2);
  // For this code the result is a class, not a distance, and the position stays put.
  EXPECT_EQ(tp.FindWordBreak(WB_CLASSIFY), 0x14);
  EXPECT_EQ(tp.GetCp(), 2);
  // The CR at 2 counts as a word start; the blank at 6 does not.
  struct Case {
    LONG cp;
    BOOL start;
  } starts[] = {{0, TRUE}, {1, FALSE}, {2, TRUE}, {4, TRUE}, {6, FALSE}, {7, TRUE}, {8, FALSE}};
  for (const Case& c : starts) {
    CPlainTxtPosition t(_ped, c.cp);
    EXPECT_EQ(t.IsAtWordStart(), c.start) << c.cp;
  }
}

TEST_F(WordMoveTest, LongWordsSpanSeveralChunks) {
  std::u16string word(40, u'w');
  // The word fills positions 2 to 41, the blank is 42 and "b" is 43, so moving right from 2 covers
  // 40 letters and the blank, 41 in all.
  Insert(_ped, 0, u"a " + word + u" b");
  CPlainTxtPosition tp(_ped, 2);
  EXPECT_EQ(tp.FindWordBreak(WB_MOVEWORDRIGHT), 41);
  CPlainTxtPosition tq(_ped, 42);
  EXPECT_EQ(tq.FindWordBreak(WB_MOVEWORDLEFT), -40);
  CPlainTxtPosition tl(_ped, 30);
  EXPECT_EQ(tl.FindWordBreak(WB_MOVEWORDLEFT, 5), -5);  // the limit bounds the look back
}

TEST(Utilities, CodePagesByLanguage) {
  // The whole LANGID matters, not just its low ten bits: 0x0C1A and 0x041A share the primary
  // language 0x1A but need 1251 and 1250.
  struct Case {
    LANGID lang;
    UINT cp;
  } cases[] = {{0x0804, 936}, {0x0404, 950}, {0x0C1A, 1251}, {0x041A, 1250}, {0x041E, 874},
               {0x0436, 1252}, {0x0439, 0},   {0x0411, 932},  {0x0412, 949}, {0x0436, 1252}};
  for (const Case& c : cases) EXPECT_EQ(CodePageFromLangID(c.lang), c.cp) << std::hex << c.lang;
  EXPECT_EQ(QuorKeyboardCodePage(), QuorThreadCodePage());
}

// The engine keeps the first and third kinds of character type per unit; every answer must be the
// kernel's, for single units (lone surrogates included) and for strings holding surrogate pairs.
TEST(Utilities, KeptCharacterTypesAreTheKernels) {
  for (DWORD type : {DWORD{CT_CTYPE1}, DWORD{CT_CTYPE3}, DWORD{CT_CTYPE2}}) {
    std::vector<char16_t> all(0x10000);
    for (unsigned u = 0; u < 0x10000; u++) all[u] = static_cast<char16_t>(u);
    std::vector<WORD> kernel(all.size()), kept(all.size());
    // Asking for one unit per call makes each surrogate half count as a lone one.
    for (unsigned u = 0; u < 0x10000; u++) GetStringTypeExW(0, type, &all[u], 1, &kernel[u]);
    for (unsigned u = 0; u < 0x10000; u++) ASSERT_EQ(quor::sys::CharType(type, all[u]), kernel[u]) << type << " " << u;
    // Asked again, from the kept pages.
    for (unsigned u = 0; u < 0x10000; u += 97) ASSERT_EQ(quor::sys::CharType(type, all[u]), kernel[u]) << u;
    // A string with lone surrogates (a trail unit first, a lead unit before a letter).
    std::u16string lone = u"a 中\xDC00\xD800z\t，";
    std::vector<WORD> a(lone.size()), b(lone.size());
    ASSERT_TRUE(quor::sys::StringTypeEx(type, lone.data(), static_cast<int>(lone.size()), a.data()));
    ASSERT_TRUE(GetStringTypeExW(0, type, lone.data(), static_cast<int>(lone.size()), b.data()));
    EXPECT_EQ(a, b) << type;
    // A surrogate pair takes the character's type in both units.
    std::u16string pair = u"x\U0001F600y\U00020000";
    // Going from 8 entries to the 6 units of pair also clears the earlier answers, so stale values
    // cannot make the vectors agree.
    a.assign(pair.size(), 0);
    b.assign(pair.size(), 0);
    ASSERT_TRUE(quor::sys::StringTypeEx(type, pair.data(), static_cast<int>(pair.size()), a.data()));
    ASSERT_TRUE(GetStringTypeExW(0, type, pair.data(), static_cast<int>(pair.size()), b.data()));
    EXPECT_EQ(a, b) << type;
  }
  WORD w = 0;
  // An unknown type must be refused.
  EXPECT_FALSE(quor::sys::StringTypeEx(0x99, u"a", 1, &w));
}

TEST(Utilities, AsciiClassesAndBits) {
  EXPECT_EQ(g_rgbAsciiClasses[static_cast<int>('A')], fCT_UPPER | fCT_HEX);
  EXPECT_EQ(g_rgbAsciiClasses[static_cast<int>('z')], fCT_LOWER);
  EXPECT_EQ(g_rgbAsciiClasses[static_cast<int>('7')], fCT_DIGIT | fCT_HEX);
  EXPECT_EQ(g_rgbAsciiClasses[9], fCT_CONTROL | fCT_SPACE);
  EXPECT_EQ(g_rgbAsciiClasses[32], fCT_SPACE | fCT_BLANK);
  EXPECT_EQ(g_rgbAsciiClasses[127], fCT_PUNCT);
  EXPECT_EQ(g_rgbAsciiClasses[static_cast<int>('{')], fCT_PUNCT);
  DWORD a[2] = {0xF0F0F0F0u, 0x1u}, b[2] = {0xFF00FF00u, 0x3u};
  // The common bits are 0xF000F000, with 8 set, and 0x1, with 1 set.
  EXPECT_EQ(CountCommonBits(a, b, 2), 9);
}

TEST(Utilities, ScratchBufferAndWheel) {
  ScratchHolder holder;
  void* p1 = ScratchBuffer(100, &holder);
  // 100 and 512 bytes are served from the same storage; 4000 needs another block, which must be
  // zero up to its last byte.
  void* p2 = ScratchBuffer(512, &holder);
  EXPECT_EQ(p1, p2);
  void* p3 = ScratchBuffer(4000, &holder);
  ASSERT_NE(p3, nullptr);
  EXPECT_NE(p3, p1);
  EXPECT_EQ(static_cast<BYTE*>(p3)[3999], 0);
  // With 0 the very next allocation fails, and 8000 bytes exceed the 4000 already held, so null
  // must come back.
  QuorSetAllocFailAfterForTesting(0);
  EXPECT_EQ(ScratchBuffer(8000, &holder), nullptr);
  QuorSetAllocFailAfterForTesting(-1);

  // A source answering 0 lines gives the default of 3.
  SetWheelScrollLinesSource([]() -> UINT { return 0; });
  EXPECT_EQ(WheelScrollLines(), 3);
  SetWheelScrollLinesSource([]() -> UINT { return 5; });
  EXPECT_EQ(WheelScrollLines(), 5);
  SetWheelScrollLinesSource(nullptr);
}

TEST(Utilities, GlobalTextConversions) {
  // The two bytes C3 A9 are one UTF-8 character, so the wide text has 5 units and converting it
  // back must restore the same bytes.
  const char narrow[] = "h\xC3\xA9llo";
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof(narrow));
  ASSERT_NE(h, nullptr);
  std::memcpy(GlobalLock(h), narrow, sizeof(narrow));
  GlobalUnlock(h);
  HGLOBAL hw = GlobalTextToWide(h);
  ASSERT_NE(hw, nullptr);
  EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(GlobalLock(hw))), u"h\x00E9llo");
  GlobalUnlock(hw);
  HGLOBAL hn = GlobalTextToNarrow(hw);
  ASSERT_NE(hn, nullptr);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(hn)), narrow);
  GlobalUnlock(hn);
  HGLOBAL hd = DuplicateGlobal(h);
  ASSERT_NE(hd, nullptr);
  EXPECT_EQ(GlobalSize(hd), GlobalSize(h));
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(hd)), narrow);
  GlobalUnlock(hd);
  EXPECT_EQ(GlobalTextToWide(nullptr), nullptr);
  // The conversions and the copy leave their source allocated, so all four blocks are freed here.
  for (HGLOBAL x : {h, hw, hn, hd}) GlobalFree(x);
}

TEST(Utilities, SafeRefCountFreesItself) {
  struct Obj : CSafeRefCount {
    // The counter lives outside the object because it is read after the object is gone.
    int* pDestroyed;
    explicit Obj(int* p) : pDestroyed(p) {}
    ~Obj() override { ++*pDestroyed; }
  };
  int destroyed = 0;
  Obj* p = new Obj(&destroyed);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->SafeAddRef(), 2u);
  EXPECT_EQ(p->SafeRelease(), 1u);
  EXPECT_EQ(destroyed, 0);
  // The count starts at 1, so this second release reaches 0 and deletes the object; p must not be
  // used afterwards.
  EXPECT_EQ(p->SafeRelease(), 0u);
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
