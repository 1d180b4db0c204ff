/*
 * Checks character classification, case mapping, the lstr helpers and wsprintfW, all on UTF-16
 * text. Types collects one class word per code unit, so the classification tests index its result
 * by unit and not by character. The case tests change the strings' own buffers, while the
 * formatting tests write into a fixed buffer and compare both the text and the returned length.
 */
#include "win32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Entries start as 0xFFFF, so a unit the call leaves unwritten shows up as a wrong value. The
// length is passed explicitly, which keeps the terminator out of the result; s must not be empty,
// because a count of zero is refused.
std::vector<WORD> Types(DWORD type, const std::u16string& s) {
  std::vector<WORD> out(s.size(), 0xFFFF);
  EXPECT_TRUE(GetStringTypeExW(LOCALE_USER_DEFAULT, type, s.data(), static_cast<int>(s.size()), out.data()));
  return out;
}

TEST(KernelCharType, Ctype1Classes) {
  auto t = Types(CT_CTYPE1, u"aZ5 \t,\x01中");
  // The letter a is also a hex digit and carries C1_XDIGIT; Z lies beyond F and does not.
  EXPECT_EQ(t[0], C1_LOWER | C1_ALPHA | C1_XDIGIT | C1_DEFINED);
  EXPECT_EQ(t[1], C1_UPPER | C1_ALPHA | C1_DEFINED);
  EXPECT_EQ(t[2], C1_DIGIT | C1_XDIGIT | C1_DEFINED);
  EXPECT_EQ(t[3], C1_SPACE | C1_BLANK | C1_DEFINED);
  EXPECT_EQ(t[4], C1_SPACE | C1_BLANK | C1_CNTRL | C1_DEFINED);
  EXPECT_EQ(t[5], C1_PUNCT | C1_DEFINED);
  EXPECT_EQ(t[6], C1_CNTRL | C1_DEFINED);
  // An ideograph is alphabetic but has neither case.
  EXPECT_EQ(t[7], C1_ALPHA | C1_DEFINED);
  // Only space-like characters carry C1_SPACE; '+' and '$' are punctuation as in the C locale.
  auto p = Types(CT_CTYPE1, u"+$");
  EXPECT_EQ(p[0], C1_PUNCT | C1_DEFINED);
  EXPECT_EQ(p[1], C1_PUNCT | C1_DEFINED);
}

TEST(KernelCharType, Ctype2And3) {
  auto d = Types(CT_CTYPE2, u"a\u05D01 ");
  EXPECT_EQ(d[0], C2_LEFTTORIGHT);
  EXPECT_EQ(d[1], C2_RIGHTTOLEFT);
  EXPECT_EQ(d[2], C2_EUROPENUMBER);
  EXPECT_EQ(d[3], C2_WHITESPACE);
  // Seven characters but eight units: the last one lies beyond U+FFFF and fills t[6] and t[7] with
  // its surrogate halves.
  auto t = Types(CT_CTYPE3, u"中あア\uFF71\u0301A\U0001F600");
  EXPECT_TRUE(t[0] & C3_IDEOGRAPH);
  EXPECT_TRUE(t[0] & C3_FULLWIDTH);
  EXPECT_TRUE(t[1] & C3_HIRAGANA);
  EXPECT_TRUE(t[2] & C3_KATAKANA);
  EXPECT_TRUE(t[3] & C3_HALFWIDTH);
  EXPECT_TRUE(t[4] & C3_NONSPACING);
  EXPECT_TRUE(t[5] & C3_ALPHA);
  EXPECT_EQ(t[6], C3_HIGHSURROGATE);
  EXPECT_EQ(t[7], C3_LOWSURROGATE);
}

TEST(KernelCharType, BadArguments) {
  WORD out[2];
  SetLastError(0);
  // The valid kinds are 1, 2 and 4, so 8 is an unknown flag.
  EXPECT_FALSE(GetStringTypeExW(0, 8, u"a", 1, out));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  EXPECT_FALSE(GetStringTypeExW(0, CT_CTYPE1, nullptr, 1, out));
  EXPECT_FALSE(GetStringTypeExW(0, CT_CTYPE1, u"a", 0, out));
}

TEST(KernelCase, LowerAndUpperInPlaceAndSingleCharacter) {
  std::u16string s = u"ÀBc Straße ΣΑ Ǆ";
  // The text is changed in place up to its terminator and the same pointer comes back.
  EXPECT_EQ(CharLowerW(s.data()), s.data());
  EXPECT_EQ(s, u"àbc straße σα ǆ");
  CharUpperW(s.data());
  EXPECT_EQ(s, u"ÀBC STRAßE ΣΑ Ǆ");  // one unit per unit: ß stays

  std::u16string part = u"ABCDEF";
  // The Buff forms take a count instead of looking for a terminator, and return how many units
  // they handled.
  EXPECT_EQ(CharLowerBuffW(part.data(), 3), 3u);
  EXPECT_EQ(part, u"abcDEF");
  EXPECT_EQ(CharUpperBuffW(part.data(), 2), 2u);
  EXPECT_EQ(part, u"ABcDEF");

  // A pointer value that fits in 16 bits is taken as a character, not an address, and the result
  // comes back in the same form: 0xC4 becomes 0xE4.
  LPWSTR one = CharLowerW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(u'Ä')));
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(one), static_cast<ULONG_PTR>(u'ä'));
  LPWSTR up = CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(u'q')));
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(up), static_cast<ULONG_PTR>(u'Q'));

  std::u16string pair = u"\U00010428";  // Deseret small letter: a surrogate pair
  // The pair goes from D801 DC28 to D801 DC00. Neither half has a case of its own, so both must be
  // mapped together.
  CharUpperW(pair.data());
  EXPECT_EQ(pair, u"\U00010400");
}

TEST(KernelStrings, LstrHelpers) {
  WCHAR buf[8];
  EXPECT_EQ(lstrlenW(u"abc"), 3);
  EXPECT_EQ(lstrlenW(nullptr), 0);
  // The count includes the terminator, so 5 copies four characters.
  lstrcpynW(buf, u"abcdefghij", 5);
  EXPECT_EQ(std::u16string(buf), u"abcd");
  lstrcpyW(buf, u"ab");
  lstrcatW(buf, u"cd");
  EXPECT_EQ(std::u16string(buf), u"abcd");
  EXPECT_EQ(lstrcmpW(u"a", u"b"), -1);
  EXPECT_EQ(lstrcmpW(u"b", u"a"), 1);
  EXPECT_EQ(lstrcmpW(u"a", u"a"), 0);
  // In code-unit order a (0x61) comes after A (0x41); a dictionary order could say otherwise.
  EXPECT_EQ(lstrcmpW(u"a", u"A"), 1);  // code-unit order
  EXPECT_EQ(lstrcmpiW(u"Straße", u"STRAßE"), 0);
  // Only five units are compared, so the differing sixth is never reached.
  EXPECT_EQ(_wcsnicmp(u"HelloX", u"helloY", 5), 0);
  EXPECT_NE(_wcsicmp(u"abc", u"abd"), 0);
}

TEST(KernelWsprintf, Cases) {
  WCHAR buf[1100];
  struct Case {
    std::u16string want;
    int n;
  };
  // The wsprintfW call is an argument, so it has already filled buf when this body reads it.
  auto check = [&](const std::u16string& want, int n) {
    EXPECT_EQ(std::u16string(buf), want);
    EXPECT_EQ(n, static_cast<int>(want.size()));
  };
  check(u"id <= 5 order by id asc limit 30 offset 0",
        wsprintfW(buf, u"id <= %d order by id asc limit %d offset %d", 5, 30, 0));
  check(u"20261213080910", wsprintfW(buf, u"%04d%02d%02d%02d%02d%02d", 2026, 12, 13, 8, 9, 10));
  // The same 32 bits read as unsigned: 4294967296 - 42 = 4294967254, or ffffffd6 in hex.
  check(u"[-42] [4294967254] [ffffffd6] [FFFFFFD6]", wsprintfW(buf, u"[%i] [%u] [%x] [%X]", -42, -42, -42, -42));
  // The width counts the sign, so -7 in %03d gets one zero; the precision in %.4x pads 255 from ff
  // to 00ff.
  check(u"[  7] [7  ] [007] [-07] [0x1f] [0X1F] [00ff]",
        wsprintfW(buf, u"[%3d] [%-3d] [%03d] [%03d] [%#x] [%#X] [%.4x]", 7, 7, 7, -7, 31, 31, 255));
  // %S takes the opposite width, a narrow string here, and a null string prints as (null).
  check(u"wide 中文, narrow 中文, (null)", wsprintfW(buf, u"wide %s, narrow %S, %s", u"中文", "中文", nullptr));
  // The width pads, the minus sign pads on the right, and the precision cuts abcdef to ab.
  check(u"[ab   ] [  abc] [ab]", wsprintfW(buf, u"[%-5s] [%5s] [%.2s]", u"ab", u"abc", u"abcdef"));
  check(u"c=Z C=y %", wsprintfW(buf, u"c=%c C=%C %%", u'Z', 'y'));
  check(u"-12345678 12345678 x", wsprintfW(buf, u"%ld %lu %ls", static_cast<LONG>(-12345678), static_cast<ULONG>(12345678), u"x"));
  // 2 to the 40th does not fit in 32 bits, so the I64 prefix is needed to read the whole argument.
  check(u"1099511627776", wsprintfW(buf, u"%I64d", int64_t(1) << 40));
  check(u"f", wsprintfW(buf, u"%f", 1));  // no floating point: the type letter is printed
  check(u"datetime(time) >= datetime('a') and datetime(time) <= datetime('b')",
        wsprintfW(buf, u"datetime(time) >= datetime('%s') and datetime(time) <= datetime('%s')", u"a", u"b"));
}

TEST(KernelWsprintf, CutsAt1023Characters) {
  std::u16string big(2000, u'x');
  WCHAR buf[1100];
  // The full text would be 1 + 2000 + 1 = 2002 characters. The cut at 1023 leaves the a and 1022
  // x's, and the b is never written.
  int n = wsprintfW(buf, u"a%sb", big.c_str());
  EXPECT_EQ(n, 1023);
  EXPECT_EQ(std::u16string(buf).size(), 1023u);
  EXPECT_EQ(buf[0], u'a');
  EXPECT_EQ(buf[1022], u'x');
  // Literal text in the format counts against the same limit as inserted strings.
  std::u16string fmt(1500, u'y');
  EXPECT_EQ(wsprintfW(buf, fmt.c_str()), 1023);
}

}  // namespace
