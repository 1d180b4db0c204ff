/*
 * Checks the RTF written for a range of rich text, and whether reading it gives the range back.
 * The first tests fill an editor, write it with WriteRtfRange and look for exact byte strings,
 * with FakeObjects standing in for embedded objects. The later ones build documents from a seed,
 * or take sample documents, and compare text, formats and bytes after a round trip. The fixture
 * holds one editor with one open call, so changing the editor means closing the call, deleting,
 * creating and opening again, in that order.
 */
#include <random>
#include <vector>

#include "richtext/support/rtf_test_util.h"

namespace {

class RtfWriterTest : public QuorTest {
 protected:
  void SetUp() override {
    MakeEdit(TRUE);
    OpenCall();
  }
  // Starts over with an empty editor in the middle of a test. The call is closed before its editor
  // is deleted, and a new call is opened because the helpers that follow work inside one.
  void Renew() {
    CloseCall();
    delete _ped;
    MakeEdit(TRUE);
    OpenCall();
  }
  // Sets a character format over [cpMin, cpMost).
  void Format(LONG cpMin, LONG cpMost, DWORD dwMask, DWORD dwEffects, void (*fill)(CHARFORMAT2W*) = nullptr) {
    // A range is given by its active end and its length, so the end comes first: for cpMin 1 and
    // cpMost 2 it is built from 2 and 1 and covers the single character at 1.
    CTxtRange rg(_ped, cpMost, cpMost - cpMin);
    CHARFORMAT2W cf = {};
    cf.cbSize = sizeof(cf);
    cf.dwMask = dwMask;
    cf.dwEffects = dwEffects;
    // The callback runs after the mask and effects are stored, so it can supply the values that
    // the mask announces.
    if (fill) fill(&cf);
    ASSERT_EQ(rg.SetCharFormat(&cf, 0, nullptr), S_OK);
  }
  // Returns what follows the font table, so that a test need not repeat the header. The table ends
  // at the first closing brace with a line break behind it, and the 3 skips the brace, CR and LF.
  // Without a font table the inner search yields npos, the outer one then finds nothing, and the
  // whole output is returned.
  std::string Body(const std::string& all) {
    size_t start = all.find("}\r\n", all.find("{\\fonttbl"));
    return start == std::string::npos ? all : all.substr(start + 3);
  }
};

TEST_F(RtfWriterTest, EmptyRangeWritesHeaderFontTableAndEnd) {
  RtfWriteResult w = WriteRtfRange(_ped, 0, 0);
  // The zero is added as a character because a literal converted to a string would stop at it. It
  // is part of the output and of the count: 50 bytes of RTF and the zero make 51.
  const std::string expected = std::string("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil System;}}\r\n}\r\n") + '\0';
  EXPECT_EQ(w.bytes, expected);
  EXPECT_EQ(w.count, static_cast<LONG>(expected.size()));
  EXPECT_EQ(w.error, 0u);
}

TEST_F(RtfWriterTest, BreaksAndSpecialCharacters) {
  // CR, LF and CR LF each come out as one \par, while CR CR LF comes out as a plain space, which
  // is the one after "b". A keyword needs a space before a following letter, as in "\tab f", but
  // symbols such as \~ and \- need none.
  Insert(_ped, 0, u"a\rb\r\r\nc\r\nd\ne\tf\vg\fh\\{}\u00A0\u00AD\u201Cq\u201D\u2022");
  RtfWriteResult w = WriteRtfRange(_ped, 0, _ped->GetAdjustedLength());
  EXPECT_EQ(Body(w.bytes),
            std::string("\\pard\\f0\\fs20 a\\par\r\nb \\par\r\nc\\par\r\nd\\par\r\ne\\tab f\\line g\\page "
                        "h\\\\\\{\\}\\~\\-\\ldblquote q\\rdblquote\\bullet}\r\n") +
                '\0');
}

TEST_F(RtfWriterTest, UnrepresentableCharactersUseTheUnicodeKeyword) {
  // Five UTF-16 units, as the emoji takes two; this is why the format and the written range both
  // end at 5.
  Insert(_ped, 0, u"中\u0E01x\U0001F600");
  Format(0, 5, CFM_CHARSET | CFM_FACE, 0, [](CHARFORMAT2W* cf) {
    // Character set 134 is written in code page 936, where the first character has the two bytes
    // d6 d0. The Thai letter and the emoji have no bytes there.
    cf->bCharSet = 134;
    std::memcpy(cf->szFaceName, u"SimSun", sizeof(u"SimSun"));
  });
  RtfWriteResult w = WriteRtfRange(_ped, 0, 5);
  EXPECT_NE(w.bytes.find("\\fcharset134 SimSun;"), std::string::npos);
  EXPECT_NE(w.bytes.find("\\'d6\\'d0\\u3585\\'3fx\\u-10179\\'3f\\u-8704\\'3f"), std::string::npos) << w.bytes;
  // A reader that knows the keyword takes the characters; one that does not finds question marks.
  Renew();
  ReadRtfAt(_ped, 0, w.bytes);
  EXPECT_EQ(BodyOf(_ped), u"中\u0E01x\U0001F600");
}

TEST_F(RtfWriterTest, LoneSurrogateInTheSystemCodePage) {
  // Built from numbers because a string literal cannot name half of a surrogate pair.
  const WCHAR text[] = {'a', 0xD800, 'b'};
  Insert(_ped, 0, std::u16string(text, 3));
  RtfWriteResult w = WriteRtfRange(_ped, 0, 3);
  // 0xD800 is 55296, less 65536 gives -10240. The "b" after the fallback is text although it is
  // also a hex digit, since \' takes exactly two digits.
  EXPECT_NE(w.bytes.find("a\\u-10240\\'3fb"), std::string::npos) << w.bytes;
}

TEST_F(RtfWriterTest, CharacterSetOneWritesNeitherCharsetNorCodePage) {
  Insert(_ped, 0, u"ab");
  Format(1, 2, CFM_CHARSET | CFM_FACE, 0, [](CHARFORMAT2W* cf) {
    cf->bCharSet = 238;
    // The high half of the byte is the family and the low bits are the pitch: 0x10 gives \froman
    // and 2 gives \fprq2. The default font in front has neither a pitch nor a character set
    // keyword.
    cf->bPitchAndFamily = 0x12;
    std::memcpy(cf->szFaceName, u"Tahoma", sizeof(u"Tahoma"));
  });
  RtfWriteResult w = WriteRtfRange(_ped, 0, 2);
  EXPECT_NE(w.bytes.find("{\\f0\\fnil System;}{\\f1\\froman\\fprq2\\fcharset238 Tahoma;}"), std::string::npos)
      << w.bytes;
}

TEST_F(RtfWriterTest, FormatChangesWriteOnlyTheirKeywords) {
  struct Case {
    const char* name;
    DWORD mask1, eff1;
    BYTE ul1;
    DWORD mask2, eff2;
    BYTE ul2;
    const char* expected;
  };
  const Case cases[] = {
      {"bold then not", CFM_BOLD, CFE_BOLD, 0, CFM_BOLD, 0, 0, "\\b\\f0\\fs20 x\\b0 y}"},
      {"link", CFM_LINK, CFE_LINK, 0, CFM_LINK, 0, 0, "\\lnkd\\f0\\fs20 x\\lnkd0 y}"},
      {"disabled", CFM_DISABLED, CFE_DISABLED, 0, CFM_DISABLED, 0, 0, "\\disabled\\f0\\fs20 x\\disabled0 y}"},
      {"dotted then single underline", CFM_UNDERLINETYPE | CFM_UNDERLINE, CFE_UNDERLINE, 4,
       CFM_UNDERLINETYPE | CFM_UNDERLINE, CFE_UNDERLINE, 1, "\\uld\\f0\\fs20 x\\ul y}"},
      {"superscript then subscript", CFM_SUPERSCRIPT, CFE_SUPERSCRIPT, 0, CFM_SUBSCRIPT, CFE_SUBSCRIPT, 0,
       "\\super\\f0\\fs20 x\\sub y}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Renew();
    Insert(_ped, 0, u"xy");
    for (int i = 0; i < 2; i++) {
      // The active end is i + 1 and the length 1, so the first pass formats "x" and the second
      // "y". The ranges do not overlap, so neither format adds to the other.
      CTxtRange rg(_ped, i + 1, 1);
      CHARFORMAT2W cf = {};
      cf.cbSize = sizeof(cf);
      cf.dwMask = i ? c.mask2 : c.mask1;
      cf.dwEffects = i ? c.eff2 : c.eff1;
      cf.bUnderlineType = i ? c.ul2 : c.ul1;
      rg.SetCharFormat(&cf, 0, nullptr);
    }
    RtfWriteResult w = WriteRtfRange(_ped, 0, 2);
    // The expectation begins right after \pard and runs to the line break behind the closing
    // brace, so an extra keyword anywhere in the body makes the search fail.
    EXPECT_NE(w.bytes.find(std::string("\\pard") + c.expected + "\r\n"), std::string::npos) << w.bytes;
  }
}

TEST_F(RtfWriterTest, ColoursAndParagraphFormats) {
  Insert(_ped, 0, u"ab\rc");
  Format(0, 1, CFM_COLOR, 0, [](CHARFORMAT2W* cf) { cf->crTextColor = RGB(255, 0, 0); });
  Format(1, 2, CFM_BACKCOLOR, 0, [](CHARFORMAT2W* cf) { cf->crBackColor = RGB(0, 0, 255); });
  // An empty range at 0 is enough, as a paragraph format applies to the whole paragraph around it;
  // "c" lies in the next one and keeps the defaults.
  CTxtRange rg(_ped, 0, 0);
  CParaFormat pf = {};
  pf.cbSize = sizeof(PARAFORMAT2);
  InitParaFormat(&pf);
  pf.wAlignment = PFA_RIGHT;
  pf.dxStartIndent = 100;
  pf.dxOffset = 200;
  pf.bLineSpacingRule = 5;
  // Rule 5 counts in twentieths of a line, so 40 is two lines. RTF counts 240 to a line when
  // \slmult1 is set, which makes \sl480.
  pf.dyLineSpacing = 40;
  pf.wEffects = 0x41;
  AddTabStop(&pf, 720, 2, 3);
  ASSERT_EQ(rg.SetParaFormat(nullptr, &pf), S_OK);
  RtfWriteResult w = WriteRtfRange(_ped, 0, 4);
  // The empty entry before the first semicolon is the automatic colour with index 0. Red therefore
  // becomes \cf1 and blue \highlight2, and going back to automatic is written as \cf0 and
  // \highlight0.
  EXPECT_NE(w.bytes.find("{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"), std::string::npos);
  // \li is the indent of the lines after the first, 100 + 200 = 300, and \fi takes the first line
  // back by the offset, -200. The second paragraph has only default values, so \pard alone resets
  // everything.
  EXPECT_NE(w.bytes.find("\\pard\\fi-200\\li300\\sl480\\slmult1\\rtlpar\\hyphpar0\\qr\\tqr\\tlul\\tx720\\cf1\\f0\\fs20 "
                         "a\\cf0\\highlight2 b\\highlight0\\par\r\n\\pard c}"),
            std::string::npos)
      << w.bytes;
}

TEST_F(RtfWriterTest, InfoGroupAndBullets) {
  Insert(_ped, 0, u"a\rb\rc");
  // Covers positions 0 to 3, which is "a", its mark and "b". It reaches into two paragraphs and
  // both get the bullet, while "c" stays plain.
  CTxtRange rg(_ped, 3, 3);
  CParaFormat pf = {};
  pf.cbSize = sizeof(PARAFORMAT2);
  InitParaFormat(&pf);
  pf.wNumbering = PFN_BULLET;
  pf.dxOffset = 360;
  ASSERT_EQ(rg.SetParaFormat(nullptr, &pf), S_OK);
  RtfWriteResult w = WriteRtfRange(_ped, 0, 5, SF_RTF | SFW_INFO);
  // No character of the text uses this font; it is in the table because the bullet itself is
  // written with it, as \f1.
  EXPECT_NE(w.bytes.find("{\\f1\\fnil\\fcharset2 Symbol;}"), std::string::npos) << w.bytes;
  EXPECT_NE(w.bytes.find("{\\info{\\horzdoc}}\r\n"), std::string::npos);
  // The full description of the bullet is written once. The second paragraph has the same format,
  // so it repeats only the \pntext group, the visible bullet for readers without numbering, and
  // \pard comes again when the format changes at "c".
  EXPECT_NE(w.bytes.find("\\pard{\\pntext\\f1\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent360{\\pntxtb\\'b7}}\\fi-360"
                         "\\li360\\f0\\fs20 a\\par\r\n{\\pntext\\f1\\'b7\\tab}b\\par\r\n\\pard c}"),
            std::string::npos)
      << w.bytes;
}

// An object source with fixed answers: it has an object at whatever position it is asked about,
// records the positions, and counts saves and releases so that a test can check that they pair up.
// fClass and fConvert switch off the class name and the object data.
class FakeObjects : public IRtfObjectSource {
 public:
  BOOL FindObjectAt(LONG cp) override {
    found.push_back(cp);
    return TRUE;
  }
  void SaveObject() override { saved++; }
  HRESULT DescribeObject(CRtfPictureInfo* ppi, BOOL* pfStatic, BOOL* pfIcon) override {
    ppi->pszClass = fClass ? const_cast<WCHAR*>(u"Paint.Picture") : nullptr;
    ppi->lWidth = 1000;
    ppi->lHeight = 500;
    ppi->wKindParam = 8;
    ppi->xExt = 2540;
    ppi->yExt = 1270;
    ppi->wGoalWidth = 1440;
    ppi->wGoalHeight = 720;
    // Lends a pointer into the vector, which is valid only while the vector is neither resized nor
    // destroyed.
    ppi->pbBits = bits.data();
    ppi->cbBits = static_cast<LONG>(bits.size());
    *pfStatic = FALSE;
    *pfIcon = FALSE;
    return S_OK;
  }
  HRESULT ConvertObjectData(IRtfDataSink* psink, BOOL) override {
    if (!fConvert) return E_FAIL;
    // These four bytes appear in the output as 01050000, two hex digits for each.
    const BYTE data[] = {1, 5, 0, 0};
    return psink->Put(data, 4);
  }
  void ReleaseObject() override { released++; }

  std::vector<LONG> found;
  std::vector<BYTE> bits = std::vector<BYTE>(40, 0xAB);
  int saved = 0, released = 0;
  BOOL fClass = TRUE, fConvert = TRUE;
};

TEST_F(RtfWriterTest, ObjectsWithoutAnObjectAndAsPlaceholders) {
  Insert(_ped, 0, u"a\uFFFCb");
  RtfWriteResult w = WriteRtfRange(_ped, 0, 3);
  // U+FFFC is 65532, which as a signed 16-bit value is -4. Without a source the character is
  // written like others that have no byte in the code page.
  EXPECT_NE(w.bytes.find("a\\u-4\\'3fb}\r\n"), std::string::npos) << w.bytes;  // and writing goes on
  EXPECT_EQ(w.error, 0u);

  FakeObjects objects;
  w = WriteRtfRange(_ped, 0, 3, SF_RTFNOOBJS, &objects);
  EXPECT_NE(w.bytes.find("a\\objattph\\'20b"), std::string::npos) << w.bytes;
  // The source is asked only at position 1, where the object character stands, and the object is
  // saved and released once even though just a placeholder is written.
  EXPECT_EQ(objects.found, std::vector<LONG>{1});
  EXPECT_EQ(objects.saved, 1);
  EXPECT_EQ(objects.released, 1);
}

TEST_F(RtfWriterTest, ObjectsInFull) {
  Insert(_ped, 0, u"\uFFFC");
  FakeObjects objects;
  RtfWriteResult w = WriteRtfRange(_ped, 0, 1, SF_RTF, &objects);
  std::string hexBits;
  for (int i = 0; i < 40; i++) hexBits += "ab";
  // Hex lines hold 78 digits, or 39 bytes. The 40 bytes here give 80 digits, so one byte is left
  // for a second line.
  const std::string pict = "{\\pict\\wmetafile8\\picw2540\\pich1270\\picwgoal1440\\pichgoal720\r\n" +
                           hexBits.substr(0, 78) + "\r\n" + hexBits.substr(78) + "\r\n}";
  // The picture is nested as the \result of the object, for readers that cannot use the object
  // data itself.
  EXPECT_NE(w.bytes.find("{\\object\\objemb{\\*\\objclass Paint.Picture}\\objw1000\\objh500{\\*\\objdata\r\n01050000\r\n}"
                         "{\\result" + pict + "}}"),
            std::string::npos)
      << w.bytes;
  // The reader drops the data and shows nothing for the picture here; the text around stays.
  objects.fClass = FALSE;
  // Without a class name the picture is still written.
  w = WriteRtfRange(_ped, 0, 1, SF_RTF, &objects);
  EXPECT_NE(w.bytes.find(pict), std::string::npos) << w.bytes;
  objects.fClass = TRUE;
  objects.fConvert = FALSE;
  w = WriteRtfRange(_ped, 0, 1, SF_RTF, &objects);
  // A failure while the object data is converted sets the count to 0 and leaves an error, yet the
  // output still ends with the closing brace, the line break and the zero.
  EXPECT_EQ(w.count, 0);
  EXPECT_EQ(w.error, static_cast<DWORD>(-19));
  EXPECT_EQ(w.bytes.substr(w.bytes.size() - 4), std::string("}\r\n\0", 4));
}

TEST_F(RtfWriterTest, CallbackErrorEndsWriting) {
  // 6000 characters of one byte each do not fit into one buffer of 4095, so more output would
  // follow if the callback's error did not stop it.
  std::u16string text(6000, u'x');
  Insert(_ped, 0, text);
  RtfWriteResult w = WriteRtfRange(_ped, 0, 6000, SF_RTF, nullptr, 1);
  EXPECT_EQ(w.count, 0);
  EXPECT_EQ(w.error, 7u);
  EXPECT_EQ(w.bytes.size(), 4095u);  // the first full buffer, nothing after the failure
}

TEST_F(RtfWriterTest, OutputEndsWithBraceLineBreakAndCountedZero) {
  std::u16string text;
  // Each \par with its line break takes 6 bytes, so the 3000 paragraphs need at least 18000 bytes
  // and the output spans several buffers. The count has to be the sum over them, not the size of
  // the last one.
  for (int i = 0; i < 3000; i++) text += u"中文\r";
  Insert(_ped, 0, text);
  RtfWriteResult w = WriteRtfRange(_ped, 0, static_cast<LONG>(text.size()));
  ASSERT_GT(w.bytes.size(), 8192u);
  EXPECT_EQ(w.count, static_cast<LONG>(w.bytes.size()));
  EXPECT_EQ(w.bytes.substr(w.bytes.size() - 4), std::string("}\r\n\0", 4));
}

// ---- generated documents read back equal

struct DocGen {
  std::mt19937 rng;
  explicit DocGen(unsigned seed) : rng(seed) {}
  // Returns 0 to n - 1; n must be above 0 because it is a divisor.
  int Pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

  // Returns at least cch units. The emoji adds two at once, so the text can be one unit longer
  // than asked for, and callers have to use its real size.
  std::u16string Text(int cch) {
    // There is no LF here: a CR followed by LF would be written as one \par and could not come
    // back as two characters.
    static const char16_t kExtra[] = u"abcXYZ 0123,.;\\{}\t\u00A0\u201C\u201D\u2014\u2022'\"<>";
    std::u16string s;
    while (static_cast<int>(s.size()) < cch) {
      int k = Pick(100);
      if (k < 60) s += static_cast<char16_t>(0x4E00 + Pick(0x51A6));
      else if (k < 92) s += kExtra[Pick(static_cast<int>(sizeof(kExtra) / sizeof(char16_t)) - 1)];
      else if (k < 96) s += u'\r';
      else if (k < 97) s += u'\v';
      else if (k < 98) s += u"\U0001F600";
      else s += u'\u0E01';
    }
    return s;
  }

  void CharFormat(CHARFORMAT2W* cf) {
    static const struct {
      const char16_t* face;
      BYTE charset;
      BYTE pitch;
    } kFonts[] = {{u"SimSun", 134, 0x02}, {u"Arial", 0, 0x22}, {u"Courier New", 1, 0x31}, {u"Tahoma", 238, 0x20}};
    std::memset(cf, 0, sizeof(*cf));
    cf->cbSize = sizeof(*cf);
    // Weight and style are left out of the mask.
    cf->dwMask = CFM_ALL2 & ~(CFM_WEIGHT | CFM_STYLE);
    const auto& f = kFonts[Pick(4)];
    std::memcpy(cf->szFaceName, f.face, sizeof(WCHAR) * (std::char_traits<char16_t>::length(f.face) + 1));
    cf->bCharSet = f.charset;
    cf->bPitchAndFamily = f.pitch;
    cf->dwEffects = static_cast<DWORD>(rng()) & 0x7FFF;
    cf->dwEffects |= Pick(2) ? CFE_AUTOCOLOR : 0;
    cf->dwEffects |= Pick(2) ? CFE_AUTOBACKCOLOR : 0;
    // The two are never set together. Subscript has one chance in four, and superscript one in
    // four of the rest, 3 in 16.
    cf->dwEffects |= Pick(4) == 0 ? CFE_SUBSCRIPT : Pick(4) == 0 ? CFE_SUPERSCRIPT : 0;
    // An automatic colour keeps the value 0 that the writer starts from.
    cf->crTextColor = (cf->dwEffects & CFE_AUTOCOLOR) ? 0 : RGB(Pick(256), Pick(256), Pick(256));
    cf->crBackColor = (cf->dwEffects & CFE_AUTOBACKCOLOR) ? 0 : RGB(Pick(4) * 64, 0, Pick(2) * 255);
    // Sizes run from 80 to 660 twips, 4 to 33 points. RTF stores size, vertical offset and kerning
    // in half points, which are 10 twips, so these three are multiples of 10.
    cf->yHeight = 20 * (4 + Pick(30));
    cf->yOffset = 10 * (Pick(13) - 6);
    cf->lcid = Pick(2) ? 2052 : 1033;
    cf->sSpacing = static_cast<SHORT>(Pick(41) - 20);
    cf->wKerning = static_cast<WORD>(10 * Pick(30));
    cf->bUnderlineType = static_cast<BYTE>((cf->dwEffects & CFE_UNDERLINE) ? 1 + Pick(4) : 1);
    cf->bAnimation = static_cast<BYTE>(Pick(3));
    cf->bRevAuthor = static_cast<BYTE>(Pick(3));
  }

  void ParaFormat(CParaFormat* pf) {
    std::memset(pf, 0, sizeof(*pf));
    pf->cbSize = sizeof(PARAFORMAT2);
    InitParaFormat(pf);
    pf->wAlignment = static_cast<WORD>(1 + Pick(4));
    pf->dxStartIndent = 20 * Pick(100);
    // Ranges from -200 to 580; a negative offset indents the first line further than the others.
    pf->dxOffset = 20 * (Pick(40) - 10);
    pf->dxRightIndent = 20 * Pick(20);
    pf->dySpaceBefore = 20 * Pick(10);
    pf->dySpaceAfter = 20 * Pick(10);
    // Rules 1 and 2, one and a half and double, are left out because RTF has no separate form for
    // them: double spacing is the same \sl480 \slmult1 as rule 5 with 40.
    static const BYTE kRules[] = {0, 3, 4, 5};
    pf->bLineSpacingRule = kRules[Pick(4)];
    // Single spacing carries no amount, rule 5 gets 10 to 40, half a line to two lines, and rules
    // 3 and 4 get a height of 200 to 580 twips.
    pf->dyLineSpacing = pf->bLineSpacingRule == 0 ? 0 : pf->bLineSpacingRule == 5 ? 10 * (1 + Pick(4)) : 200 + 20 * Pick(20);
    pf->wEffects = static_cast<WORD>(rng() & 0xFF);
    if (Pick(4) == 0) {
      pf->wNumbering = PFN_BULLET;
      pf->dxOffset = 360;
    }
    int cTabs = Pick(4);
    LONG align = Pick(4), leader = Pick(4);
    // Stops are added in rising order, at 720, 1440 and 2160 at most, and share one alignment and
    // one leader.
    for (int i = 0; i < cTabs; i++) AddTabStop(pf, 720 * (i + 1), align, leader);
  }
};

void ExpectSameCharFormat(const CCharFormat& a, const CCharFormat& b) {
  // The mask keeps the 15 low effects, subscript and superscript (0x30000) and the two automatic
  // colour bits (0x44000000). Colours and the underline type are compared below only where the
  // effects make them count.
  EXPECT_EQ(a.dwEffects & 0x44037FFF, b.dwEffects & 0x44037FFF);
  EXPECT_EQ(std::u16string(a.szFaceName), std::u16string(b.szFaceName));
  EXPECT_EQ(a.bCharSet, b.bCharSet);
  EXPECT_EQ(a.bPitchAndFamily, b.bPitchAndFamily);
  EXPECT_EQ(a.yHeight, b.yHeight);
  EXPECT_EQ(a.yOffset, b.yOffset);
  if (!(a.dwEffects & CFE_AUTOCOLOR)) {
    EXPECT_EQ(a.crTextColor, b.crTextColor);
  }
  if (!(a.dwEffects & CFE_AUTOBACKCOLOR)) {
    EXPECT_EQ(a.crBackColor, b.crBackColor);
  }
  EXPECT_EQ(a.lcid, b.lcid);
  EXPECT_EQ(a.sSpacing, b.sSpacing);
  EXPECT_EQ(a.wKerning, b.wKerning);
  EXPECT_EQ(a.wWeight, b.wWeight);
  if (a.dwEffects & CFE_UNDERLINE) {
    EXPECT_EQ(a.bUnderlineType, b.bUnderlineType);
  }
  EXPECT_EQ(a.bAnimation, b.bAnimation);
  EXPECT_EQ(a.bRevAuthor, b.bRevAuthor);
}

void ExpectSameParaFormat(const CParaFormat& a, const CParaFormat& b) {
  EXPECT_EQ(a.wNumbering, b.wNumbering);
  EXPECT_EQ(a.wEffects, b.wEffects);
  EXPECT_EQ(a.dxStartIndent, b.dxStartIndent);
  EXPECT_EQ(a.dxRightIndent, b.dxRightIndent);
  EXPECT_EQ(a.dxOffset, b.dxOffset);
  EXPECT_EQ(a.wAlignment, b.wAlignment);
  EXPECT_EQ(a.dySpaceBefore, b.dySpaceBefore);
  EXPECT_EQ(a.dySpaceAfter, b.dySpaceAfter);
  EXPECT_EQ(a.bLineSpacingRule, b.bLineSpacingRule);
  EXPECT_EQ(a.dyLineSpacing, b.dyLineSpacing);
  // Asserted, so that the loop below does not compare tab entries when the counts differ.
  ASSERT_EQ(a.cTabCount, b.cTabCount);
  for (int i = 0; i < a.cTabCount; i++) EXPECT_EQ(a.rgxTabs[i], b.rgxTabs[i]);
}

// A fresh engine whose text takes the defaults the writer starts from (12 points, automatic colours).
CTxtEdit* NewTarget() {
  auto* ped = new CTxtEdit;
  EXPECT_TRUE(ped->InitWithoutHost(TRUE));
  ped->_cchTextMost = 1 << 30;
  CCallContext cc(ped);
  // Selects the final mark, the only character of an empty text, and sets it to 240 twips, which
  // is 12 points.
  CTxtRange rg(ped, 1, 1);
  CHARFORMAT2W cf = {};
  cf.cbSize = sizeof(cf);
  cf.dwMask = CFM_SIZE;
  cf.yHeight = 240;
  rg.SetCharFormat(&cf, 0, nullptr);
  return ped;
}

// Writes a random document, reads it into a second editor and compares text and formats character
// by character. Both editors come from NewTarget, because a value equal to the default may be left
// unwritten and then has to come from the same default in the reader.
TEST_F(RtfWriterTest, GeneratedDocumentsReadBackEqual) {
  for (unsigned seed = 1; seed <= 12; seed++) {
    SCOPED_TRACE(seed);
    DocGen gen(seed);
    CloseCall();
    delete _ped;
    _ped = NewTarget();
    OpenCall();
    std::u16string text = gen.Text(300 + gen.Pick(900));
    Insert(_ped, 0, text);
    LONG cch = static_cast<LONG>(text.size());
    for (LONG cp = 0; cp < cch;) {
      LONG n = 1 + gen.Pick(40);
      // The end is cut to the text length for the last run. cp then moves past cch, which ends the
      // loop.
      CTxtRange rg(_ped, std::min(cch, cp + n), std::min(cch, cp + n) - cp);
      CHARFORMAT2W cf;
      gen.CharFormat(&cf);
      ASSERT_EQ(rg.SetCharFormat(&cf, 0, nullptr), S_OK);
      cp += n;
    }
    for (LONG cp = 0; cp < cch;) {
      CTxtRange rg(_ped, cp, 0);
      LONG cpMin, cpMost;
      rg.ParagraphBounds(&cpMin, &cpMost);
      CParaFormat pf;
      gen.ParaFormat(&pf);
      ASSERT_EQ(rg.SetParaFormat(nullptr, &pf), S_OK);
      // cp + 1 makes sure that the loop moves on even if the bounds do not reach beyond cp.
      cp = std::max(cpMost, cp + 1);
    }
    RtfWriteResult w = WriteRtfRange(_ped, 0, cch);
    ASSERT_EQ(w.error, 0u);

    CTxtEdit* pedBack = NewTarget();
    {
      // This block ends the call before the editor it belongs to is deleted.
      CCallContext cc(pedBack);
      RtfReadResult r = ReadRtfAt(pedBack, 0, w.bytes, 1 + gen.Pick(4094));
      EXPECT_EQ(r.error, 0u);
      EXPECT_EQ(r.count, cch);
      ASSERT_EQ(BodyOf(pedBack), text);
      // Stops after the first character that differs, as a wrong run would otherwise report each
      // of its characters.
      for (LONG cp = 0; cp < cch && !HasFailure(); cp++) {
        SCOPED_TRACE(cp);
        ExpectSameCharFormat(CharFormatAt(_ped, cp), CharFormatAt(pedBack, cp));
        ExpectSameParaFormat(ParaFormatAt(_ped, cp), ParaFormatAt(pedBack, cp));
      }
      RtfWriteResult w2 = WriteRtfRange(pedBack, 0, cch);
      EXPECT_EQ(w2.bytes, w.bytes);  // written again, the same bytes
    }
    delete pedBack;
  }
}

// ---- documents of other writers

// Documents as common writers make them, each with its code page named by "ansicpg" and a font that
// names no character set, and the euro sign as its byte 0x80: a Chinese word processor's (GBK,
// full-width signs, a trade mark sign GBK lacks as "u", a second font of character set 134) and a
// Western one's (1252). Each reads to its exact text, and four writes and reads later the text, the
// faces and the written bytes are still the same.
TEST_F(RtfWriterTest, DocumentsOfOtherWritersKeepEveryCharacter) {
  struct Sample {
    const char* name;
    std::string rtf;
    std::u16string text;
    std::u16string faces[2];  // of the first and the last character
  };
  const Sample samples[] = {
      {"Chinese word processor",
       "{\\rtf1\\ansi\\ansicpg936\\deff0\\nouicompat\\deflang1033\\deflangfe2052{\\fonttbl{\\f0\\fnil "
       "\\'cb\\'ce\\'cc\\'e5;}{\\f1\\fnil\\fcharset134 \\'ba\\'da\\'cc\\'e5;}}\r\n"
       "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
       "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang2052 \\'bc\\'db\\'b8\\'f1\\'a3\\'ba\\'80"
       "5\\'a3\\'ac\\'a1\\'b0\\'d2\\'fd\\'ba\\'c5\\'a1\\'b1\\'a1\\'aa\\'a1\\'aa\\'c8\\'ab\\'bd\\'c7"
       "\\'a3\\'a1\\'a3\\'c1\\'a3\\'c2\\'a3\\'c3\\'a3\\'b1\\'a3\\'b2\\'a3\\'b3\\u8482?\\'a1\\'a3\\par\r\n"
       "\\f1 \\'ba\\'da\\'cc\\'e5\\'80\\'a1\\'e7 100\\par\r\n}\r\n",
       u"价格：€5，“引号”——全角！ＡＢＣ１２３™。\r黑体€＄ 100\r",
       {u"宋体", u"黑体"}},
      {"Western word processor",
       "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1033{\\fonttbl{\\f0\\fswiss Calibri;}}\r\n"
       "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
       "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang9 Caf\\'e9 cr\\'e8me br\\'fbl\\'e9e \\'80 5 \\'99 "
       "\\'93quoted\\'94 \\'85\\par\r\n}\r\n",
       u"Café crème brûlée € 5 ™ “quoted” …\r",
       {u"Calibri", u"Calibri"}},
  };
  for (const Sample& sample : samples) {
    SCOPED_TRACE(sample.name);
    std::string rtf = sample.rtf;
    std::string first;
    // Five reads and four writes: the last pass only checks what the fourth write produced.
    for (int cycle = 0; cycle < 5; cycle++) {
      SCOPED_TRACE(cycle);
      CloseCall();
      delete _ped;
      _ped = NewTarget();
      OpenCall();
      RtfReadResult r = ReadRtfAt(_ped, 0, rtf);
      ASSERT_EQ(r.error, 0u);
      ASSERT_EQ(BodyOf(_ped), sample.text);
      const LONG cch = _ped->GetAdjustedLength();
      EXPECT_EQ(std::u16string(CharFormatAt(_ped, 0).szFaceName), sample.faces[0]);
      // The text ends with a paragraph mark at cch - 1, so cch - 2 is the last visible character.
      EXPECT_EQ(std::u16string(CharFormatAt(_ped, cch - 2).szFaceName), sample.faces[1]);
      if (cycle == 4) break;
      RtfWriteResult w = WriteRtfRange(_ped, 0, cch);
      ASSERT_EQ(w.error, 0u);
      if (cycle == 0) first = w.bytes;
      // The first write may differ from the sample, but later writes must repeat it exactly; a
      // small loss in each cycle would show here.
      EXPECT_EQ(w.bytes, first);
      rtf = w.bytes;
    }
  }
}

}  // namespace
