/*
 * Feeds RTF byte strings to the reader and compares the document text, error code and formats that
 * result with expected values. Most cases are rows of a table, and one test replays each row at
 * six chunk sizes so that keywords, escapes and multi-byte characters get cut between two reads.
 * The later tests cover what a row cannot express, such as a failing callback, a text limit,
 * failed allocations, format reference counts, pictures handed to a fake host and font
 * substitutes. A test that needs several engines closes the call and deletes the current one
 * before it makes the next.
 */
#include <climits>
#include <functional>
#include <vector>

#include "richtext/support/rtf_test_util.h"
#include "win/gdi.h"
#include "win/kernel.h"

namespace {

// Expected when the input stops with a group still open; the text read up to that point stays in
// the document.
constexpr DWORD kEOFError = 0x80070026;
constexpr DWORD kTextMaxError = 0x80030070;
// The reader's own errors are small negative numbers kept in an unsigned field, so Neg(16)
// compares with 0xFFFFFFF0.
DWORD Neg(LONG code) { return static_cast<DWORD>(-code); }

// Bits that select the engine a row runs in: kSingleLine turns off the second argument of
// MakeEdit, and kCRLF sets TES_10MODE before the read.
enum RowFlags { kRich = 0, kSingleLine = 1, kCRLF = 2 };

// One input with its expected outcome. An error of 0 means success, and then the returned count is
// compared too, except in single-line rows. A null check means that text and error are all the row
// verifies.
struct ReaderRow {
  const char* name;
  std::string rtf;
  std::u16string text;  // the document without its final paragraph mark
  DWORD error;
  std::function<void(CTxtEdit*)> check;
  int flags = kRich;
};

DWORD Effects(CTxtEdit* ped, LONG cp) { return CharFormatAt(ped, cp).dwEffects; }
// True when at least one bit of the mask is set, so a mask of two effects does not demand both.
BOOL Has(CTxtEdit* ped, LONG cp, DWORD dwEffect) { return (Effects(ped, cp) & dwEffect) != 0; }
std::u16string Face(CTxtEdit* ped, LONG cp) { return CharFormatAt(ped, cp).szFaceName; }

// Builds runs of several hundred bytes, longer than the smaller chunk sizes, so that the cuts fall
// at many different offsets within a character.
std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; i++) r += s;
  return r;
}

std::u16string Repeat16(const std::u16string& s, int n) {
  std::u16string r;
  for (int i = 0; i < n; i++) r += s;
  return r;
}

// Each row is read at position 0 of an empty engine, so a position in a check is also an index
// into the row's expected text. Rows are independent of each other and can stand in any order.
std::vector<ReaderRow> ReaderRows() {
  std::vector<ReaderRow> rows;
  rows.push_back({"the space after a keyword is its delimiter", "{\\rtf1 Hello}", u"Hello", 0, nullptr});
  // Any parameter other than zero means on: b2 makes "d" bold just as the bare keyword does for
  // "b".
  rows.push_back({"bold with no, zero and other parameters", "{\\rtf1 a\\b b\\b0 c\\b2 d}", u"abcd", 0,
                  [](CTxtEdit* ped) {
                    EXPECT_FALSE(Has(ped, 0, CFE_BOLD));
                    EXPECT_TRUE(Has(ped, 1, CFE_BOLD));
                    EXPECT_EQ(CharFormatAt(ped, 1).wWeight, 700);
                    EXPECT_FALSE(Has(ped, 2, CFE_BOLD));
                    EXPECT_TRUE(Has(ped, 3, CFE_BOLD));
                  }});
  // The uld keyword must set the effect bit and also type 4, where ul gives type 1; testing the
  // bit alone would not tell them apart.
  rows.push_back({"ul0 turns underline off; uld keeps its type", "{\\rtf1\\ul a\\ul0 b\\uld c\\ulnone d}", u"abcd", 0,
                  [](CTxtEdit* ped) {
                    EXPECT_TRUE(Has(ped, 0, CFE_UNDERLINE));
                    EXPECT_EQ(CharFormatAt(ped, 0).bUnderlineType, 1);
                    EXPECT_FALSE(Has(ped, 1, CFE_UNDERLINE));
                    EXPECT_TRUE(Has(ped, 2, CFE_UNDERLINE));
                    EXPECT_EQ(CharFormatAt(ped, 2).bUnderlineType, 4);
                    EXPECT_FALSE(Has(ped, 3, CFE_UNDERLINE));
                  }});
  // Parameters count half points of 10 twips, so up3 gives 30. A missing parameter stands for 6,
  // hence -60, while an explicit 0 returns to the baseline.
  rows.push_back({"dn without a parameter lowers by 60 twips", "{\\rtf1\\dn a\\up3 b\\dn0 c}", u"abc", 0,
                  [](CTxtEdit* ped) {
                    EXPECT_EQ(CharFormatAt(ped, 0).yOffset, -60);
                    EXPECT_EQ(CharFormatAt(ped, 1).yOffset, 30);
                    EXPECT_EQ(CharFormatAt(ped, 2).yOffset, 0);
                  }});
  // The empty first entry is the automatic colour, so cf0 restores it. A COLORREF holds red in its
  // low byte, which makes pure red 0x0000FF.
  rows.push_back({"colour table: automatic entry and red", "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\cf1 R\\cf0 A}",
                  u"RA", 0, [](CTxtEdit* ped) {
                    CCharFormat r = CharFormatAt(ped, 0);
                    EXPECT_FALSE(r.dwEffects & CFE_AUTOCOLOR);
                    EXPECT_EQ(r.crTextColor, 0x0000FFu);
                    EXPECT_TRUE(Has(ped, 1, CFE_AUTOCOLOR));
                  }});
  // The doubled semicolon leaves green as entry 1. Counting each semicolon would make it entry 2,
  // and "G" would not be green.
  rows.push_back({"two semicolons are one entry", "{\\rtf1{\\colortbl;;\\red0\\green255\\blue0;}\\cf1 G\\cf2 H}", u"GH", 0,
                  [](CTxtEdit* ped) {
                    EXPECT_EQ(CharFormatAt(ped, 0).crTextColor, 0x00FF00u);
                    EXPECT_EQ(CharFormatAt(ped, 1).crTextColor, 0x00FF00u);  // \cf2 is outside the table
                  }});
  // An index past the table is dropped, so the text keeps the automatic colour it had before.
  rows.push_back({"cf5 with three entries changes nothing",
                  "{\\rtf1{\\colortbl;\\red1\\green2\\blue3;\\red4\\green5\\blue6;}\\cf5 x}", u"x", 0,
                  [](CTxtEdit* ped) { EXPECT_TRUE(Has(ped, 0, CFE_AUTOCOLOR)); }});
  // Values above 32767 are written as negative numbers: -3913 + 65536 is 61623, or 0xF0B7. A hex
  // escape counts as one fallback character, so '41 is skipped whole and "c" stays.
  rows.push_back({"unicode escapes skip one character", "{\\rtf1 \\u8364?a\\u-3913?b\\u8364\\'41c}",
                  u"\u20ACa\uF0B7b\u20ACc", 0, nullptr});
  // Inside the inner group uc0 skips nothing, so "A" is kept. Closing the group brings back uc2,
  // which drops "xy" and keeps "B"; uc1 then drops only the escaped e9.
  rows.push_back({"uc counts the fallback bytes and is scoped to its group",
                  "{\\rtf1\\uc2{\\uc0\\u8220 A}\\u8221 xyB\\uc1\\u233\\'e9C}", u"\u201CA\u201DB\u00E9C", 0, nullptr});
  // The same bytes d6 d0 are read first through ansicpg and later through character set 134, while
  // e9 between them goes through 1252 because f1 names character set 0.
  rows.push_back({"ansicpg is the code page outside the fonts; character set 0 is 1252",
                  "{\\rtf1\\ansi\\ansicpg936 \\'d6\\'d0{\\fonttbl{\\f1\\fcharset0 Arial;}{\\f2\\fcharset134 SimSun;}}"
                  "\\f1 caf\\'e9\\f2\\'d6\\'d0}",
                  u"\u4E2D" u"caf\u00E9\u4E2D", 0, nullptr});
  rows.push_back({"a font that names no character set is in the document's ansicpg",
                  "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fswiss Arial;}}\\f0 caf\\'e9 \\'80\\'99}",
                  u"caf\u00E9 \u20AC\u2122", 0, nullptr});
  // The escaped bytes are the UTF-8 forms of the two characters, so the expected text relies on
  // the test's system code page being UTF-8.
  rows.push_back({"... and in the system code page when the document names none",
                  "{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}}\\f0 \\'e4\\'b8\\'ad\\'e2\\'82\\'ac}", u"\u4E2D\u20AC", 0,
                  nullptr});
  // The font names are themselves escaped bytes in 936. The second font has no character set, so
  // its name and text use the document's code page, yet its format still reports character set 1,
  // the default one.
  rows.push_back({"936 reads 0x80 and GB18030's A2E3 as the euro sign, with or without a character set",
                  "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}"
                  "{\\f1\\fnil \\'ba\\'da\\'cc\\'e5;}}\\f0\\'80\\'a2\\'e3\\f1\\'80\\'d6\\'d0}",
                  u"\u20AC\u20AC\u20AC\u4E2D", 0, [](CTxtEdit* ped) {
                    EXPECT_EQ(Face(ped, 0), u"宋体");
                    EXPECT_EQ(Face(ped, 2), u"黑体");
                    EXPECT_EQ(CharFormatAt(ped, 2).bCharSet, 1);
                  }});
  // The middle pair a4 a4 is an ordinary Big5 character; the pairs on either side of it need the
  // ETEN rows.
  rows.push_back({"950 reads Big5's ETEN rows as their characters, as books do",
                  "{\\rtf1\\ansi\\ansicpg950{\\fonttbl{\\f0\\fnil\\fcharset136 MingLiU;}}\\f0\\'c6\\'a4\\'a4\\'a4\\'c7\\'fa}",
                  u"④中Ж", 0, nullptr});
  // The leading "a" shifts the four-byte forms off any even boundary. Each form becomes a
  // surrogate pair, so the expected text is 1 + 600 UTF-16 units long.
  rows.push_back({"a run of 936 never ends inside a four-byte form",
                  "{\\rtf1{\\fonttbl{\\f0\\fcharset134 SimSun;}}a" + Repeat("\x94\x39\xFC\x36", 300) + "}",
                  u"a" + Repeat16(u"\U0001F600", 300), 0, nullptr});
  // Bytes two and four of each form are ASCII digits (32 and 39), which must be joined to the lead
  // bytes before them and not read as text.
  rows.push_back({"escaped four-byte forms",
                  "{\\rtf1{\\fonttbl{\\f0\\fcharset134 SimSun;}}ab" + Repeat("\\'81\\'32\\'ce\\'39", 300) + "}",
                  u"ab" + std::u16string(300, u'\u0E01'), 0, nullptr});
  // Ten twips for each half point would overflow 32 bits here, and a wrapped product could even
  // change the direction of the offset.
  rows.push_back({"offsets of the largest numbers are clamped", "{\\rtf1\\up2147483647 a\\dn2147483647 b}", u"ab", 0,
                  [](CTxtEdit* ped) {
                    EXPECT_EQ(CharFormatAt(ped, 0).yOffset, INT_MAX);
                    EXPECT_EQ(CharFormatAt(ped, 1).yOffset, INT_MIN);
                  }});
  rows.push_back({"no opening brace", "Hello", u"", Neg(16), nullptr});
  // The whole run of letters is the keyword, so a name that merely begins with rtf does not open a
  // document.
  rows.push_back({"no rtf keyword", "{\\rtfx Hello}", u"", Neg(16), nullptr});
  rows.push_back({"empty stream", "", u"", Neg(16), nullptr});
  // Position 8 lies in "World", which shows that formats set before the cut reach the document
  // along with the text.
  rows.push_back({"a cut stream keeps its text", "{\\rtf1 Hello \\b World", u"Hello World", kEOFError,
                  [](CTxtEdit* ped) { EXPECT_TRUE(Has(ped, 8, CFE_BOLD)); }});
  // Skipping has to balance the nested braces and pass over the escaped one; otherwise " x}" would
  // end the group early or leak into the text.
  rows.push_back({"a starred unknown group is skipped, a plain one is read",
                  "{\\rtf1 a{\\*\\foo skipped {nested} \\} x}b{\\foo kept}c}", u"abkeptc", 0, nullptr});
  // These groups have no star, so the reader has to know their keywords in order to drop their
  // contents.
  rows.push_back({"skipped destinations", "{\\rtf1 a{\\info{\\title t}}{\\stylesheet{\\s1 x;}}{\\header h}b}", u"ab", 0,
                  nullptr});
  // The pitch and family value 0x20 is the Windows swiss family, so the fallback takes the entry's
  // family along with its name.
  rows.push_back({"an unknown font number selects entry 0",
                  "{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times;}}\\f1 t\\f7 x}", u"tx", 0,
                  [](CTxtEdit* ped) {
                    EXPECT_EQ(Face(ped, 0), u"Times");
                    EXPECT_EQ(Face(ped, 1), u"Arial");
                    EXPECT_EQ(CharFormatAt(ped, 1).bPitchAndFamily, 0x20);
                  }});
  // Decimal 183 is 0xB7. The symbol replaces the field, so the "x" in the field result must not
  // appear as well. The four backslashes in the literal are an escaped backslash in the RTF.
  rows.push_back({"SYMBOL field, decimal",
                  "{\\rtf1{\\fonttbl{\\f0\\cpg1252 Arial;}}\\f0 {\\field{\\*\\fldinst SYMBOL 183 \\\\f \"Symbol\"}"
                  "{\\fldrslt x}}}",
                  u"\u00B7", 0, nullptr});
  // The "y" after the field checks that normal reading resumes once the result has been dropped.
  rows.push_back({"SYMBOL field, hexadecimal",
                  "{\\rtf1{\\fonttbl{\\f0\\cpg1252 Arial;}}{\\field{\\*\\fldinst SYMBOL 0xB7}{\\fldrslt x}}y}",
                  u"\u00B7y", 0, nullptr});
  // Trailing letters make the number invalid, and the read stops there with the text before the
  // field kept.
  rows.push_back({"SYMBOL field with a bad number", "{\\rtf1 a{\\field{\\*\\fldinst SYMBOL 18z}{\\fldrslt x}}}", u"a",
                  Neg(14), nullptr});
  // Tab stops are measured from the row's left edge: 1000 + 108 is 1108 and 2000 + 108 is 2108. A
  // cell ends in a tab and a row in a paragraph mark, so par inside a cell becomes a space to keep
  // the row in one paragraph.
  rows.push_back({"a negative trleft moves the cells",
                  "{\\rtf1\\trowd\\trgaph0\\trleft-108\\cellx1000\\cellx2000\\intbl a\\cell b\\par c\\cell\\row\\pard d}",
                  u"a\tb c\t\rd", 0, [](CTxtEdit* ped) {
                    CParaFormat pf = ParaFormatAt(ped, 0);
                    ASSERT_EQ(pf.cTabCount, 2);
                    EXPECT_EQ(pf.rgxTabs[0], 1108);
                    EXPECT_EQ(pf.rgxTabs[1], 2108);
                  }});
  rows.push_back({"a positive trleft is ignored", "{\\rtf1\\trowd\\trleft108\\cellx1000\\intbl a\\row}", u"a\r", 0,
                  [](CTxtEdit* ped) {
                    CParaFormat pf = ParaFormatAt(ped, 0);
                    ASSERT_EQ(pf.cTabCount, 1);
                    EXPECT_EQ(pf.rgxTabs[0], 1000);
                  }});
  {
    // Stops run from 100 to 3300 in steps of 100. With a limit of 32 the last one kept is 3200, at
    // index 31.
    std::string cells;
    for (int i = 1; i <= 33; i++) cells += "\\cellx" + std::to_string(100 * i);
    rows.push_back({"the 33rd cellx is ignored", "{\\rtf1\\trowd" + cells + "\\intbl a\\row}", u"a\r", 0,
                    [](CTxtEdit* ped) {
                      CParaFormat pf = ParaFormatAt(ped, 0);
                      ASSERT_EQ(pf.cTabCount, 32);
                      EXPECT_EQ(pf.rgxTabs[31], 3200);
                    }});
  }
  // Both keywords become two characters here, and the count returned by the reader includes both.
  rows.push_back({"line in CRLF mode", "{\\rtf1 a\\line b\\par c}", u"a\r\nb\r\nc", 0, nullptr, kCRLF});
  rows.push_back({"line, par and page otherwise", "{\\rtf1 a\\line b\\par c\\page d\\tab e}", u"a\vb\rc\fd\te", 0,
                  nullptr});
  // The first paragraph break ends the read with no error, so "cd" is dropped. The count is not
  // compared for single-line rows.
  rows.push_back({"par in a single-line engine ends quietly", "{\\rtf1 ab\\par cd}", u"ab", 0, nullptr, kSingleLine});
  rows.push_back({"a page byte in a single-line engine ends quietly", "{\\rtf1 ab\\tab c\\page d}", u"ab\tc", 0, nullptr,
                  kSingleLine});
  // The second name begins with par. Matching a shortened copy of it would insert a break between
  // "b" and "c".
  rows.push_back({"a keyword over 35 letters is not found", "{\\rtf1 a\\" + std::string(40, 'b') + " b\\par" +
                                                              std::string(40, 'x') + " c}",
                  u"abc", 0, nullptr});
  // Leading zeros must not push the value out of reach: 48 half points is 480 twips.
  rows.push_back({"digits past 15 characters are consumed", "{\\rtf1\\fs000000000000000000000000000048 a}", u"a", 0,
                  [](CTxtEdit* ped) { EXPECT_EQ(CharFormatAt(ped, 0).yHeight, 480); }});
  // Cut to 16 bits without clamping, 99999999999 would give 0xE7FF, so 0xFFFF shows that the limit
  // is applied first.
  rows.push_back({"a parameter is clamped, not wrapped", "{\\rtf1 \\u99999999999?}", u"\uFFFF", 0, nullptr});
  // Two hundred characters of three bytes follow a single one, so a boundary can fall after the
  // first or the second byte. The incomplete character has to wait for the rest.
  rows.push_back({"a run of UTF-8 never ends inside a character",
                  "{\\rtf1\\ansicpg65001 a" + Repeat("\xE4\xB8\xAD", 200) + "}",
                  u"a" + std::u16string(200, u'中'), 0, nullptr});
  rows.push_back({"a run of GBK never ends on a lead byte",
                  "{\\rtf1{\\fonttbl{\\f0\\fcharset134 SimSun;}}a" + Repeat("\xD6\xD0", 300) + "}",
                  u"a" + std::u16string(300, u'中'), 0, nullptr});
  // Here a byte takes four input characters, so a chunk can end inside an escape as well as
  // between a lead byte and its trail byte.
  rows.push_back({"escaped GBK bytes", "{\\rtf1{\\fonttbl{\\f0\\fcharset134 SimSun;}}a" + Repeat("\\'d6\\'d0", 300) + "}",
                  u"a" + std::u16string(300, u'中'), 0, nullptr});
  // The object data contains a line break and an empty group, and neither may end the skipping or
  // reach the text. The picture in the result adds no character, so only "shown" stands for the
  // object.
  rows.push_back({"an object's data is read and dropped, its result stands in",
                  "{\\rtf1 a{\\object\\objemb{\\*\\objclass Paint.Picture}\\objw200\\objh100{\\*\\objdata 01050000\r\n"
                  "02000000{}0a}{\\result{\\pict\\wbitmap0\\picw2\\pich2\\wbmbitspixel1\\wbmplanes1\\wbmwidthbytes2 "
                  "c000\r\n4000}shown}}b}",
                  u"ashownb", 0, nullptr});
  // Exactly nine bytes after bin are data, among them unbalanced braces and a zero byte; parsing
  // them would upset the group nesting. The explicit length keeps the zero byte inside the string.
  rows.push_back({"raw object data after bin", std::string("{\\rtf1 a{\\object\\objemb{\\*\\objdata\\bin9 ") +
                                                   std::string("{}\\\\{{x}\0", 9) + "}{\\result r}}b}",
                  u"arb", 0, nullptr});
  // The five data bytes end with a brace, and the next brace is the one that closes the picture.
  rows.push_back({"raw picture data after bin", "{\\rtf1 a{\\pict\\dibitmap0\\bin5 }}{\\}}b}", u"ab", 0, nullptr});
  rows.push_back({"a result-only object reads its result", "{\\rtf1{\\object\\objicemb{\\*\\objdata 0102}{\\result R}}}",
                  u"R", 0, nullptr});
  rows.push_back({"list text before a plain paragraph is inserted", "{\\rtf1{\\pntext 1.\\tab}x}", u"1.\tx", 0, nullptr});
  // The pnlvlblt keyword makes the paragraph a bullet one, so inserting the list text too would
  // show the bullet twice. Then pard clears the numbering, which position 2, the "y", confirms.
  rows.push_back({"list text before a bullet is dropped",
                  "{\\rtf1{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent360{\\pntxtb\\'b7}}x\\par\\pard y}",
                  u"x\ry", 0, [](CTxtEdit* ped) {
                    CParaFormat pf = ParaFormatAt(ped, 0);
                    EXPECT_EQ(pf.wNumbering, PFN_BULLET);
                    EXPECT_EQ(pf.dxOffset, 360);
                    EXPECT_EQ(ParaFormatAt(ped, 2).wNumbering, 0);
                  }});
  // The read stops at the bad escape, so " b" is lost while "a" stays.
  rows.push_back({"a bad hexadecimal digit", "{\\rtf1 a\\'zz b}", u"a", Neg(14), nullptr});
  rows.push_back({"a backslash at the end", "{\\rtf1 a\\", u"a", kEOFError, nullptr});
  // The length of 13 is given because the literal holds a zero byte, where a plain C string would
  // end.
  rows.push_back({"a zero byte with groups open", std::string("{\\rtf1 ab\0cd}", 13), u"ab", Neg(12), nullptr});
  // The start indent is li + fi, 720 - 360 = 360, and the offset is the opposite of fi. A negative
  // sl is an exact height (rule 4, 300 twips). With slmult1 the unit is a twentieth of a line: 360
  // / 240 is 1.5 lines, stored as 30. A tab keeps its position in the low 24 bits, its alignment
  // in the next four and its leader in the top four; the dot leader applies to both tabs.
  rows.push_back({"paragraph formats",
                  "{\\rtf1\\pard\\qc\\li720\\fi-360\\ri100\\sb120\\sa240\\sl-300\\slmult0\\keepn\\tqc\\tldot\\tx1440"
                  "\\tb2880 a\\par\\pard\\qj\\sl360\\slmult1 b\\par}",
                  u"a\rb\r", 0, [](CTxtEdit* ped) {
                    CParaFormat pf = ParaFormatAt(ped, 0);
                    EXPECT_EQ(pf.wAlignment, PFA_CENTER);
                    EXPECT_EQ(pf.dxStartIndent, 360);
                    EXPECT_EQ(pf.dxOffset, 360);
                    EXPECT_EQ(pf.dxRightIndent, 100);
                    EXPECT_EQ(pf.dySpaceBefore, 120);
                    EXPECT_EQ(pf.dySpaceAfter, 240);
                    EXPECT_EQ(pf.bLineSpacingRule, 4);
                    EXPECT_EQ(pf.dyLineSpacing, 300);
                    EXPECT_EQ(pf.wEffects, 0x4);
                    ASSERT_EQ(pf.cTabCount, 2);
                    EXPECT_EQ(static_cast<DWORD>(pf.rgxTabs[0]), 1440u | (1u << 24) | (1u << 28));
                    EXPECT_EQ(static_cast<DWORD>(pf.rgxTabs[1]), 2880u | (4u << 24) | (1u << 28));
                    CParaFormat pf2 = ParaFormatAt(ped, 2);
                    EXPECT_EQ(pf2.wAlignment, PFA_JUSTIFY);
                    EXPECT_EQ(pf2.bLineSpacingRule, 5);
                    EXPECT_EQ(pf2.dyLineSpacing, 30);
                    EXPECT_EQ(pf2.cTabCount, 1);  // the default-interval entry
                  }});
  // The size goes from 400 twips back to the default of 240, which is 12 points.
  rows.push_back({"plain resets the character format", "{\\rtf1\\b\\i\\fs40 a\\plain b}", u"ab", 0, [](CTxtEdit* ped) {
                    EXPECT_TRUE(Has(ped, 0, CFE_BOLD | CFE_ITALIC));
                    CCharFormat b = CharFormatAt(ped, 1);
                    EXPECT_FALSE(b.dwEffects & (CFE_BOLD | CFE_ITALIC));
                    EXPECT_EQ(b.yHeight, 240);
                  }});
  // The mask 3 is bold and italic together. The b0 stands in a group of its own, so it changes
  // nothing outside; "e" is plain because the outer group closed.
  rows.push_back({"a group's formats end with it", "{\\rtf1 a{\\b b{\\i c}d{\\b0}}e}", u"abcde", 0, [](CTxtEdit* ped) {
                    EXPECT_FALSE(Has(ped, 0, CFE_BOLD));
                    EXPECT_TRUE(Has(ped, 1, CFE_BOLD));
                    EXPECT_EQ(Effects(ped, 2) & 3u, 3u);
                    EXPECT_EQ(Effects(ped, 3) & 3u, 1u);
                    EXPECT_FALSE(Has(ped, 4, CFE_BOLD));
                  }});
  // No substitute is loaded for this face, so the name after the fname group wins over the one
  // inside it.
  rows.push_back({"fname with no substitute leaves the name to the text",
                  "{\\rtf1{\\fonttbl{\\f0\\fnil\\fcharset134{\\*\\fname SimSun;}\\'cb\\'ce\\'cc\\'e5;}}x}", u"x", 0,
                  [](CTxtEdit* ped) {
                    EXPECT_EQ(Face(ped, 0), u"宋体");
                    EXPECT_EQ(CharFormatAt(ped, 0).bCharSet, 134);
                  }});
  rows.push_back({"fname outside a font table names nothing",
                  "{\\rtf1{\\fonttbl{\\f0 Arial;}}a{\\*\\fname Times;}\\f0 b}", u"ab", 0,
                  [](CTxtEdit* ped) { EXPECT_EQ(Face(ped, 1), u"Arial"); }});
  // The optional hyphen becomes U+00AD, but the non-breaking one becomes an ordinary hyphen, and
  // the index symbol leaves no character.
  rows.push_back({"control symbols", "{\\rtf1 a\\~b\\-c\\_d\\{\\}\\\\\\:e}", u"a\u00A0b\u00ADc-d{}\\e", 0, nullptr});
  rows.push_back({"character keywords", "{\\rtf1\\bullet\\emdash\\endash\\emspace\\enspace\\lquote\\rquote"
                                        "\\ldblquote\\rdblquote}",
                  u"\u2022\u2014\u2013\u2003\u2002\u2018\u2019\u201C\u201D", 0, nullptr});
  // A bare CR or LF only wraps the RTF source. A backslash before the LF turns it into a character
  // of the document.
  rows.push_back({"raw line breaks are not text, escaped ones are", "{\\rtf1 a\r\nb\\\nc}", u"ab\nc", 0, nullptr});
  // The lang keyword overrides deflang. Size and kerning are given in half points, so 24 becomes
  // 240 and 2 becomes 20, while expndtw is already in twips and stays 20.
  rows.push_back({"language and sizes", "{\\rtf1\\deflang2052\\lang1033\\fs24\\expndtw20\\kerning2\\animtext3 a}", u"a",
                  0, [](CTxtEdit* ped) {
                    CCharFormat cf = CharFormatAt(ped, 0);
                    EXPECT_EQ(cf.lcid, 1033u);
                    EXPECT_EQ(cf.yHeight, 240);
                    EXPECT_EQ(cf.sSpacing, 20);
                    EXPECT_EQ(cf.wKerning, 20);
                    EXPECT_EQ(cf.bAnimation, 3);
                  }});
  return rows;
}

class RtfReaderTest : public QuorTest {};

// A chunk of 1 forces a break between all bytes, while 4094 delivers most rows in one piece. Any
// difference between the sizes means that state was lost between two reads.
TEST_F(RtfReaderTest, RowsReadTheSameAtEveryChunkSize) {
  for (const ReaderRow& row : ReaderRows()) {
    for (LONG chunk : {4094, 1, 2, 3, 7, 509}) {
      SCOPED_TRACE(std::string(row.name) + ", chunk " + std::to_string(chunk));
      MakeEdit(TRUE, !(row.flags & kSingleLine));
      if (row.flags & kCRLF) _ped->_state |= TES_10MODE;
      OpenCall();
      RtfReadResult r = ReadRtfAt(_ped, 0, row.rtf, chunk);
      EXPECT_EQ(BodyOf(_ped), row.text);
      EXPECT_EQ(r.error, row.error);
      // The count is in UTF-16 units, the same measure as the size of the expected text.
      if (!row.error && !(row.flags & kSingleLine)) {
        EXPECT_EQ(r.count, static_cast<LONG>(row.text.size()));
      }
      // An ASSERT inside a check returns from the lambda only. HasFatalFailure stays true for the
      // rest of the test, so no further checks run after one has failed.
      if (row.check && !HasFatalFailure()) row.check(_ped);
      CloseCall();
      delete _ped;
      // Clearing the pointer keeps later code from using or deleting the engine a second time.
      _ped = nullptr;
    }
  }
}

TEST_F(RtfReaderTest, CallbackErrorStaysInTheErrorField) {
  MakeEdit(TRUE);
  OpenCall();
  // The first ten bytes are "{\rtf1 Hel", so three letters are in the document when the callback
  // fails. Its code 5 must come back unchanged, not replaced by an end-of-file error.
  RtfReadResult r = ReadRtfAt(_ped, 0, "{\\rtf1 Hello World}", 10, SF_RTF, nullptr, 1);
  EXPECT_EQ(r.error, 5u);
  EXPECT_EQ(BodyOf(_ped), u"Hel");
}

// Three characters fit from the first run and two from the second, so the bold run is cut instead
// of being refused whole. The call flag is set in addition to the returned error.
TEST_F(RtfReaderTest, TextLimitKeepsWhatFits) {
  MakeEdit(TRUE);
  _ped->_cchTextMost = 5;
  OpenCall();
  RtfReadResult r = ReadRtfAt(_ped, 0, "{\\rtf1 abc\\b defgh}");
  EXPECT_EQ(BodyOf(_ped), u"abcde");
  EXPECT_EQ(r.error, kTextMaxError);
  EXPECT_TRUE(_pcc->GetFlags() & CCF_MAXTEXT);
}

TEST_F(RtfReaderTest, InsertsInsideAParagraphAndFormatsItFromItsStart) {
  MakeEdit(TRUE);
  OpenCall();
  Insert(_ped, 0, u"abcd");
  // The text goes in after "ab", yet the centring covers the whole paragraph from position 0,
  // including text that was there before.
  RtfReadResult r = ReadRtfAt(_ped, 2, "{\\rtf1\\qc x\\par y}");
  EXPECT_EQ(r.error, 0u);
  EXPECT_EQ(r.count, 3);
  EXPECT_EQ(BodyOf(_ped), u"abx\rycd");
  EXPECT_EQ(ParaFormatAt(_ped, 0).wAlignment, PFA_CENTER);
  EXPECT_EQ(ParaFormatAt(_ped, 5).wAlignment, PFA_LEFT);  // not at the end: the last paragraph keeps its format
}

// Position 1 is the final paragraph mark. A read that replaces a selection must leave the formats
// of that mark alone.
TEST_F(RtfReaderTest, FinalParagraphMarkTakesTheLastFormatsUnlessReplacingASelection) {
  for (DWORD flags : {static_cast<DWORD>(SF_RTF), static_cast<DWORD>(SF_RTF | SFF_SELECTION)}) {
    MakeEdit(TRUE);
    OpenCall();
    ReadRtfAt(_ped, 0, "{\\rtf1\\qc\\b x}", 4094, flags);
    BOOL fApplied = !(flags & SFF_SELECTION);
    EXPECT_EQ(ParaFormatAt(_ped, 0).wAlignment, fApplied ? PFA_CENTER : PFA_LEFT);
    EXPECT_EQ(Has(_ped, 1, CFE_BOLD), fApplied);
    CloseCall();
    delete _ped;
    _ped = nullptr;
  }
}

// The input touches fonts, colours, nested groups, double-byte text, an object, list text and a
// placeholder, so that failures hit many different steps of the read.
TEST_F(RtfReaderTest, OutOfMemoryAnywhereIsReportedAndLeavesNoGarbage) {
  const std::string rtf =
      "{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fcharset134 SimSun;}}{\\colortbl;\\red255\\green0\\blue0;}"
      "\\pard\\qc a{\\b\\cf1 b}\\f1\\'d6\\'d0\\par{\\object{\\*\\objclass X}{\\*\\objdata 0102}{\\result r}}"
      "{\\pntext 1.}c\\objattph\\'20}";
  for (long n = 0; n < 80; n++) {
    SCOPED_TRACE(n);
    MakeEdit(TRUE);
    OpenCall();
    // The value n is how many allocations succeed before they start to fail. Larger values may let
    // the read finish, so an error is demanded only for 0.
    QuorSetAllocFailAfterForTesting(n);
    RtfReadResult r = ReadRtfAt(_ped, 0, rtf);
    // Failures are switched off before the checks and the teardown, which may allocate memory
    // themselves.
    QuorSetAllocFailAfterForTesting(-1);
    if (n == 0) {
      EXPECT_EQ(r.error, Neg(8));
      EXPECT_EQ(r.count, 0);
    }
    if (r.error) {
      EXPECT_TRUE(_pcc->GetFlags() & CCF_OUTOFMEMORY);
    }
    CloseCall();
    delete _ped;
    _ped = nullptr;
  }
}

// Counts the cache slots that still have a reference; slots no longer in use stay in the array
// with a count of 0.
LONG LiveCharFormats() {
  CCharFormatArray* pc = GetCharFormatCache();
  LONG c = 0;
  for (LONG i = 0; i < pc->SlotCount(); i++) c += pc->RefCount(i) > 0;
  return c;
}

TEST_F(RtfReaderTest, GroupsHoldAndReleaseTheirFormats) {
  // Taken before an engine exists, because an engine can hold formats of its own.
  LONG cLive = LiveCharFormats();
  // The three inputs are a balanced one, one cut off with four groups open and one with two
  // closing braces too many. Each must release the formats that its groups pushed.
  for (const char* rtf : {"{\\rtf1 a{\\b b{\\i c{\\ul d}}}e}", "{\\rtf1 a{\\b b{\\i c{\\ul d", "{\\rtf1{\\b}}}}"}) {
    MakeEdit(TRUE);
    OpenCall();
    ReadRtfAt(_ped, 0, rtf);
    CloseCall();
    delete _ped;
    _ped = nullptr;
    EXPECT_EQ(LiveCharFormats(), cLive) << rtf;
  }
}

// ---- pictures and object placeholders

class FakeLinks : public IRtfReaderLinks {
 public:
  BOOL HasOleCallback() override { return fCallback; }
  // Success still hands out a null storage, which is enough because InsertStaticObject ignores
  // that argument.
  HRESULT GetNewStorage(IStorage** ppstg) override {
    *ppstg = nullptr;
    return fStorage ? S_OK : E_FAIL;
  }
  // Takes ownership of the bitmap and the global memory, so it records what the tests need and
  // then frees both.
  HRESULT InsertStaticObject(CTxtRange* prg, IStorage*, const CRtfPictureInfo& info, RtfPresentation* ppres) override {
    inserted.push_back({info.wKind, ppres->cf, ppres->sizel.cx, ppres->sizel.cy, prg->GetCp()});
    if (ppres->hbm) {
      BITMAP bm = {};
      GetObjectW(ppres->hbm, sizeof(bm), &bm);
      bitmapSizes.push_back({bm.bmWidth, bm.bmHeight});
      DeleteObject(ppres->hbm);
    }
    if (ppres->hglobal) GlobalFree(ppres->hglobal);
    return S_OK;
  }
  DWORD GetEventMask() override { return dwEventMask; }
  // Copies the positions so that a test can still read them after the call.
  void NotifyObjectPositions(LONG c, const LONG* pcp) override { positions.assign(pcp, pcp + c); }

  struct Inserted {
    WORD kind;
    CLIPFORMAT cf;
    LONG cx, cy;
    LONG cp;
  };
  // The defaults describe a host that accepts pictures but has not asked for object positions;
  // tests change one setting at a time.
  BOOL fCallback = TRUE;
  BOOL fStorage = TRUE;
  DWORD dwEventMask = 0;
  std::vector<Inserted> inserted;
  std::vector<std::pair<LONG, LONG>> bitmapSizes;
  std::vector<LONG> positions;
};

// Accepted or not, a picture must leave the error at 0 and the text at "ab"; only the number of
// insertions differs.
TEST_F(RtfReaderTest, PictureDataIsCheckedBeforeABitmapIsMade) {
  struct Case {
    const char* name;
    std::string pict;
    BOOL fMade;
  };
  // A row needs width times bits rounded up to bytes: 9 pixels at one bit take 2 bytes, so a row
  // length of 1 is refused. Three rows of 2 bytes need 6 bytes of data, so 4 are too few. In the
  // raw case the brace after bin2 is the second data byte, and the test supplies the closing one.
  const Case cases[] = {
      {"one bit, 2 by 2", "\\wbitmap0\\picw2\\pich2\\picwgoal720\\pichgoal360\\wbmbitspixel1\\wbmplanes1\\wbmwidthbytes2 "
                          "c000\r\n4000",
       TRUE},
      {"24 bits with long rows", "\\wbitmap0\\picw1\\pich2\\wbmbitspixel24\\wbmplanes1\\wbmwidthbytes4 ff000000ff000000",
       TRUE},
      {"raw data", std::string("\\wbitmap0\\picw2\\pich1\\wbmbitspixel1\\wbmwidthbytes2\\bin2 \xC0}"), TRUE},
      {"rows too short", "\\wbitmap0\\picw9\\pich1\\wbmbitspixel1\\wbmwidthbytes1 ff", FALSE},
      {"data too short", "\\wbitmap0\\picw2\\pich3\\wbmbitspixel1\\wbmwidthbytes2 c0004000", FALSE},
      {"two planes", "\\wbitmap0\\picw2\\pich1\\wbmbitspixel1\\wbmplanes2\\wbmwidthbytes2 c000", FALSE},
      {"three bits per pixel", "\\wbitmap0\\picw2\\pich1\\wbmbitspixel3\\wbmwidthbytes2 c000", FALSE},
      {"zero width", "\\wbitmap0\\picw0\\pich1\\wbmbitspixel1\\wbmwidthbytes2 c000", FALSE},
      {"too wide", "\\wbitmap0\\picw16385\\pich1\\wbmbitspixel1\\wbmwidthbytes2049 c000", FALSE},
      {"a metafile cannot be made here", "\\wmetafile8\\picw2\\pich2 0100090000", FALSE},
  };
  for (const Case& c : cases) {
    for (LONG chunk : {4094, 3}) {
      SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
      MakeEdit(TRUE);
      OpenCall();
      FakeLinks links;
      RtfReadResult r = ReadRtfAt(_ped, 0, "{\\rtf1 a{\\pict" + c.pict + "}b}", chunk, SF_RTF, &links);
      EXPECT_EQ(r.error, 0u);
      EXPECT_EQ(BodyOf(_ped), u"ab");
      EXPECT_EQ(links.inserted.size(), c.fMade ? 1u : 0u);
      // The size is tested again because EXPECT does not stop the test, and indexing an empty
      // vector would be undefined.
      if (c.fMade && links.inserted.size() == 1) {
        EXPECT_EQ(links.inserted[0].cf, 2);
        EXPECT_EQ(links.inserted[0].cp, 1);
      }
      CloseCall();
      delete _ped;
      _ped = nullptr;
    }
  }
}

TEST_F(RtfReaderTest, PictureSizeAndDibAndNoCallback) {
  MakeEdit(TRUE);
  OpenCall();
  FakeLinks links;
  ReadRtfAt(_ped, 0,
            "{\\rtf1{\\pict\\wbitmap0\\picw2\\pich2\\picwgoal720\\pichgoal360\\picscalex50\\wbmbitspixel1\\wbmwidthbytes2 "
            "c0004000}{\\pict\\dibitmap0 28000000}}",
            4094, SF_RTF, &links);
  ASSERT_EQ(links.inserted.size(), 2u);
  // Goals are in twips and sizes in hundredths of a millimetre, a ratio of 127 / 72. So 720 gives
  // 1270, and the 50 percent scale makes that 635; the height is not scaled.
  EXPECT_EQ(links.inserted[0].cx, 720 * 127 / 72 * 50 / 100);
  EXPECT_EQ(links.inserted[0].cy, 360 * 127 / 72);
  // Only the first picture arrives as a bitmap handle, so there is one size for two insertions.
  ASSERT_EQ(links.bitmapSizes.size(), 1u);
  EXPECT_EQ(links.bitmapSizes[0], std::make_pair(LONG{2}, LONG{2}));
  EXPECT_EQ(links.inserted[1].cf, 8);

  // An object is never loaded, even for a host with a callback: its result picture stands in.
  links.inserted.clear();
  ReadRtfAt(_ped, 0,
            "{\\rtf1{\\object\\objemb{\\*\\objclass Paint.Picture}{\\*\\objdata 0105000002000000}{\\result"
            "{\\pict\\wbitmap0\\picw2\\pich1\\wbmbitspixel1\\wbmwidthbytes2 c000}}}}",
            4094, SF_RTF, &links);
  ASSERT_EQ(links.inserted.size(), 1u);
  EXPECT_EQ(links.inserted[0].kind, RTFPIC_BITMAP);

  links.inserted.clear();
  // Storage fails first while the callback is present, then the roles are swapped, so either
  // condition alone is shown to drop the picture.
  links.fStorage = FALSE;
  ReadRtfAt(_ped, 0, "{\\rtf1{\\pict\\dibitmap0 28000000}}", 4094, SF_RTF, &links);
  links.fStorage = TRUE;
  links.fCallback = FALSE;
  ReadRtfAt(_ped, 0, "{\\rtf1{\\pict\\dibitmap0 28000000}}", 4094, SF_RTF, &links);
  EXPECT_TRUE(links.inserted.empty());
}

TEST_F(RtfReaderTest, ObjectPlaceholdersAreReportedWhenAsked) {
  MakeEdit(TRUE);
  OpenCall();
  FakeLinks links;
  ReadRtfAt(_ped, 0, "{\\rtf1 a\\objattph\\'20bc\\objattph\\'20}", 4094, SF_RTF, &links);
  EXPECT_TRUE(links.positions.empty());
  links.dwEventMask = ENM_OBJECTPOSITIONS;
  // This read also inserts at 0, in front of the earlier text, so positions start afresh: "a" is
  // 0, the placeholder 1, "bc" 2 and 3, and the second placeholder 4.
  ReadRtfAt(_ped, 0, "{\\rtf1 a\\objattph\\'20bc\\objattph\\'20}", 4094, SF_RTF, &links);
  EXPECT_EQ(links.positions, (std::vector<LONG>{1, 4}));
}

// ---- font substitutes

class FontSubstituteTest : public QuorTest {
 protected:
  // The substitute table outlives an engine, so it is emptied here to keep one test's entries from
  // changing the fonts of another.
  void TearDown() override {
    FreeFontSubstitutes();
    QuorTest::TearDown();
  }
};

TEST_F(FontSubstituteTest, EntriesAreKeptOnlyWhenTheirCharacterSetsAgree) {
  // Entries end with a zero and the list with an empty one. Three are kept: CE, Greek and Cyr. The
  // others name no character set on either side, name two that differ (0 and 204) or have no
  // equals sign.
  static const WCHAR kSection[] =
      u"Arial CE=Arial\0Helv=MS Sans Serif\0  Times   New Roman Greek =\tTimes New Roman,161\0"
      u"Courier,0=Courier New,204\0Arial Cyr,204=Arial\0Broken\0\0";
  LoadFontSubstitutesFromSection(kSection, static_cast<LONG>(sizeof(kSection) / sizeof(WCHAR)));
  EXPECT_EQ(FontSubstituteCount(), 3);
  WCHAR sz[LF_FACESIZE];
  BYTE bCharSet = 0;
  // The lookup ignores case, and the CE suffix alone implies character set 238.
  ASSERT_TRUE(FontRealFaceOf(u"arial ce", 238, sz, &bCharSet));
  EXPECT_EQ(std::u16string(sz), u"Arial");
  // Extra blanks around and inside the name were removed on loading. The request passes 0 and gets
  // back the entry's own 161.
  ASSERT_TRUE(FontRealFaceOf(u"Times New Roman Greek", 0, sz, &bCharSet));
  EXPECT_EQ(bCharSet, 161);
  EXPECT_FALSE(FontRealFaceOf(u"Arial CE", 204, sz, &bCharSet));
  // Two aliases lead to Arial, and the character set decides between them: 204 picks Cyr over CE.
  ASSERT_TRUE(FontAliasOf(u"Arial", 204, sz));
  EXPECT_EQ(std::u16string(sz), u"Arial Cyr");
  EXPECT_FALSE(FontAliasOf(u"Helv", 0, sz));
}

TEST_F(FontSubstituteTest, ReaderTakesTheRealFaceAndWriterWritesTheAlias) {
  static const WCHAR kSection[] = u"Arial CE=Arial\0\0";
  // The length of 16 is 14 characters plus the two zeros that end the entry and the list.
  LoadFontSubstitutesFromSection(kSection, 16);
  MakeEdit(TRUE);
  OpenCall();
  ReadRtfAt(_ped, 0, "{\\rtf1{\\fonttbl{\\f0\\fswiss\\fcharset238 Arial CE;}}x}");
  CCharFormat cf = CharFormatAt(_ped, 0);
  EXPECT_EQ(std::u16string(cf.szFaceName), u"Arial");
  EXPECT_EQ(cf.bCharSet, 238);
  RtfWriteResult w = WriteRtfRange(_ped, 0, 1);
  // The alias is written as the visible name and the real face inside fname, so a reader without
  // the substitute still learns both.
  EXPECT_NE(w.bytes.find("{\\f0\\fswiss\\fcharset238{\\*\\fname Arial;}Arial CE;}"), std::string::npos) << w.bytes;
  // Reading that back keeps the real face: the alias exists, so the name from fname stays.
  CloseCall();
  delete _ped;
  // A fresh engine makes sure that the face can come only from the written bytes.
  MakeEdit(TRUE);
  OpenCall();
  ReadRtfAt(_ped, 0, w.bytes);
  EXPECT_EQ(std::u16string(CharFormatAt(_ped, 0).szFaceName), u"Arial");
}

}  // namespace
