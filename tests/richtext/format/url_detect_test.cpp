/*
 * Edits text in a windowless engine with automatic link detection on, then checks which characters
 * became links. Every edit goes through one selection range and its own undo builder, so the tests
 * see the text change and the link formatting as one step. The result is read back from the
 * character formats as a string of L and dots, which is compared with the expected picture. One
 * test calls the word trimming and scheme check directly, without an engine edit.
 */
#include "richtext/format/url_detect.h"

#include "richtext/support/rtf_test_util.h"

namespace {

class UrlDetectTest : public QuorTest {
 protected:
  void SetUp() override { Start(); }
  // A fresh engine with detection on.
  void Start() {
    // The range goes before the engine it was built on. On the first call _sel is null and its
    // delete does nothing.
    delete _sel;
    delete _ped;
    MakeEdit(TRUE);
    _sel = new CTxtRange(_ped, 0, 0);
    _sel->_dwFlags |= RF_SELECTION;
    ASSERT_EQ(SetAutoUrlDetect(_ped, 1), S_OK);
  }
  void TearDown() override {
    delete _sel;
    QuorTest::TearDown();
  }
  // One undoable action: replace [cp, cp + cchOld) by s.
  void Action(LONG cp, LONG cchOld, const std::u16string& s) {
    CCallContext cc(_ped);
    CGenUndoBuilder ub(_ped, UB_AUTOCOMMIT);
    // Ends any typing group, so two Actions in a row stay two undo steps.
    if (_ped->GetUndoMgr()) _ped->GetUndoMgr()->StopGroupTyping();
    // The range's end is at cp + cchOld and its length reaches back to cp: Action(2, 1, u"") sets
    // (3, 1) and covers [2, 3).
    _sel->Set(cp + cchOld, cchOld);
    _sel->ReplaceRange(static_cast<LONG>(s.size()), s.data(), &ub, TRUE);
  }
  void Undo() {
    CCallContext cc(_ped);
    ASSERT_EQ(_ped->GetUndoMgr()->Execute(nullptr), S_OK);
  }
  // Also checks the look of every link found: underlined, with an explicit blue (0xFF0000 is blue
  // in a COLORREF) in place of the automatic colour.
  BOOL IsLink(LONG cp) {
    CCharFormat cf = CharFormatAt(_ped, cp);
    BOOL f = (cf.dwEffects & CFE_LINK) != 0;
    if (f) {
      EXPECT_TRUE(cf.dwEffects & CFE_UNDERLINE);
      EXPECT_FALSE(cf.dwEffects & CFE_AUTOCOLOR);
      EXPECT_EQ(cf.crTextColor, 0xFF0000u);
    }
    return f;
  }
  std::string Links() {  // one letter per character: L for link text
    std::string s;
    for (LONG cp = 0; cp < _ped->GetAdjustedLength(); cp++) s += IsLink(cp) ? 'L' : '.';
    return s;
  }
  CTxtRange* _sel = nullptr;
};

TEST_F(UrlDetectTest, WordsAndSchemes) {
  struct Case {
    const char16_t* text;
    const char* links;
  };
  // A scheme with nothing after its colon is no link, and the scheme must start the word once
  // leading punctuation is cut, so "xhttp:y" stays plain.
  const Case cases[] = {
      {u"http:", "....."},
      {u"http:x", "LLLLLL"},
      {u"see (http://a.b) now", ".....LLLLLLLLLL....."},
      {u"\"mailto:me@x.org\".", ".LLLLLLLLLLLLLLL.."},
      {u"HTTPS://A.B, ftp:f", "LLLLLLLLLLL..LLLLL"},
      {u"xhttp:y outlook:z prospero:q", "........LLLLLLLLL.LLLLLLLLLL"},
      {u"<news:a.b>", ".LLLLLLLL."},
      // Cutting stops at the ")" that closes the "(" next to the word.
      {u"((http:x))", "..LLLLLLL."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.links));
    Start();
    Action(0, 0, c.text);
    EXPECT_EQ(Links(), c.links);
  }
}

TEST_F(UrlDetectTest, TrimKeepsTheClosingOfTheLastOpening) {
  const WCHAR text[] = u"((http:x))";
  LONG first, lim;
  CDetectURL::TrimWord(text, 10, &first, &lim);
  // The word is [2, 9): both "(" go, the ")" at 8 stays and the one at 9 is cut.
  EXPECT_EQ(first, 2);
  EXPECT_EQ(lim, 9);
  const WCHAR dots[] = u"...";
  CDetectURL::TrimWord(dots, 3, &first, &lim);
  // A word of nothing but punctuation comes back whole, not empty.
  EXPECT_EQ(first, 0);
  EXPECT_EQ(lim, 3);
  EXPECT_FALSE(CDetectURL::IsUrlWord(u"ab:http:x", 9));
  EXPECT_TRUE(CDetectURL::IsUrlWord(u"FILE:/x", 7));
}

TEST_F(UrlDetectTest, LosingTheSchemeRestoresTheDefaultColour) {
  Action(0, 0, u"a http:x b");
  EXPECT_EQ(Links(), "..LLLLLL..");
  Action(2, 1, u"");  // "ttp:x"
  EXPECT_EQ(Links(), ".........");
  // Position 3 is the second "t" of "ttp:x", inside the former link.
  CCharFormat cf = CharFormatAt(_ped, 3);
  const CCharFormat* pdef = _ped->GetCharFormat(-1);
  // CFE_LINK is masked in on the left side alone, so the link bit must be clear while the other
  // two match the default.
  EXPECT_EQ(cf.dwEffects & (CFE_AUTOCOLOR | CFE_UNDERLINE | CFE_LINK), pdef->dwEffects & (CFE_AUTOCOLOR | CFE_UNDERLINE));
  EXPECT_EQ(cf.crTextColor, pdef->crTextColor);
}

TEST_F(UrlDetectTest, OneUndoTakesTheLinkWithTheTyping) {
  Action(0, 0, u"http:");
  // The "x" turns the five characters typed earlier into link text too, so its undo must also
  // clear their formatting.
  Action(5, 0, u"x");
  EXPECT_EQ(Links(), "LLLLLL");
  Undo();
  EXPECT_EQ(BodyOf(_ped), u"http:");
  EXPECT_EQ(Links(), ".....");
}

TEST_F(UrlDetectTest, RefusedInPlainTextAndSwitchedOff) {
  EXPECT_TRUE(GetAutoUrlDetect(_ped));
  EXPECT_EQ(SetAutoUrlDetect(_ped, 2), E_INVALIDARG);
  EXPECT_EQ(SetAutoUrlDetect(_ped, 0), S_OK);
  EXPECT_FALSE(GetAutoUrlDetect(_ped));
  Action(0, 0, u"http:x");
  EXPECT_EQ(Links(), "......");

  CTxtEdit plain;
  ASSERT_TRUE(plain.InitWithoutHost(FALSE));
  EXPECT_EQ(SetAutoUrlDetect(&plain, 1), E_FAIL);
  EXPECT_FALSE(GetAutoUrlDetect(&plain));
}

TEST_F(UrlDetectTest, StreamedTextIsScannedWhenAsked) {
  {
    CCallContext cc(_ped);
    ReadRtfAt(_ped, 0, "{\\rtf1 go http://x.y\\par now}");
    _ped->_pdetecturl->Scan(nullptr);
  }
  // The paragraph mark counts as one character: three dots, ten for the address, then the mark and
  // "now".
  EXPECT_EQ(Links(), "...LLLLLLLLLL....");
}

}  // namespace
