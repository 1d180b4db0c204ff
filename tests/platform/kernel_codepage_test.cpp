#include "win32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Decoded {
  int result;
  DWORD error;
  std::u16string text;
};

Decoded Decode(UINT cp, const std::string& bytes, DWORD flags = 0) {
  SetLastError(0);
  int need = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  Decoded d{need, GetLastError(), {}};
  if (need <= 0) return d;
  d.text.resize(static_cast<size_t>(need));
  d.result = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), d.text.data(), need);
  d.error = GetLastError();
  return d;
}

std::string Encode(UINT cp, const std::u16string& text, LPCSTR def = nullptr, BOOL* used = nullptr) {
  int need = WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, def, used);
  if (need <= 0) return "<fail>";
  std::string out(static_cast<size_t>(need), '\0');
  int n = WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), out.data(), need, def, used);
  EXPECT_EQ(n, need);
  return out;
}

TEST(KernelCodePage, LegacyPagesDecodeAndRoundTrip) {
  struct Case {
    UINT cp;
    std::string bytes;
    std::u16string text;
  };
  const std::vector<Case> cases = {
      {936, "\xD6\xD0\xCE\xC4", u"中文"},                 // GBK
      {950, "\xA4\xA4\xA4\xE5", u"中文"},                 // Big5
      {932, "\x93\xFA\x96\x7B\x83\x41", u"日本ア"},        // Shift-JIS
      {949, "\xC7\xD1\xB1\xB9", u"한국"},
      {874, "\xA1", u"\u0E01"},
      {1250, "\x8A", u"\u0160"},
      {1251, "\xC0\xFF", u"\u0410\u044F"},
      {1252, "\x80x", u"\u20ACx"},
      {1253, "\xC1", u"\u0391"},
      {1254, "\xD0", u"\u011E"},
      {1255, "\xE0", u"\u05D0"},
      {1256, "\xC7", u"\u0627"},
      {1257, "\xC0", u"\u0104"},
      {1258, "\x80", u"\u20AC"},
      {437, "\xB0\x82", u"\u2591\u00E9"},
      {850, "\x9B", u"\u00F8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cp);
    Decoded d = Decode(c.cp, c.bytes);
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.result, static_cast<int>(c.text.size()));
    EXPECT_EQ(Encode(c.cp, c.text), c.bytes);
  }
}

TEST(KernelCodePage, Page936ReadsGb18030FourByteSequences) {
  EXPECT_EQ(Decode(936, "\x81\x30\x81\x30").text, u"\u0080");
  EXPECT_EQ(Decode(936, "\x90\x30\x81\x30").text, u"\U00010000");
}

TEST(KernelCodePage, AnsiIsUtf8) {
  for (UINT cp : {UINT(CP_ACP), UINT(CP_THREAD_ACP), UINT(CP_UTF8)}) {
    EXPECT_EQ(Decode(cp, "h\xC3\xA9\xF0\x9F\x98\x80").text, u"hé\U0001F600");
    EXPECT_EQ(Encode(cp, u"hé\U0001F600"), "h\xC3\xA9\xF0\x9F\x98\x80");
  }
  EXPECT_EQ(GetACP(), 65001u);
}

TEST(KernelCodePage, InvalidUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::u16string text;
  };
  const std::vector<Case> cases = {
      {"a\xC3(b", u"a\uFFFD(b"},           // lead byte without its trail
      {"x\xE2\x82", u"x\uFFFD"},           // truncated at the end: one replacement
      {"\xC0\xAF", u"\uFFFD\uFFFD"},        // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xFF", u"\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(Decode(CP_UTF8, c.bytes).text, c.text);
    Decoded strict = Decode(CP_UTF8, c.bytes, MB_ERR_INVALID_CHARS);
    EXPECT_EQ(strict.result, 0);
    EXPECT_EQ(strict.error, static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  }
}

TEST(KernelCodePage, InvalidLegacyBytesBecomeReplacementCharacters) {
  EXPECT_EQ(Decode(936, "a\xD6").text, u"a\uFFFD");  // lead byte cut off at the end
  EXPECT_EQ(Decode(932, "\x81\x20").text.substr(1), u" ");
  Decoded strict = Decode(936, "a\xD6", MB_ERR_INVALID_CHARS);
  EXPECT_EQ(strict.result, 0);
  EXPECT_EQ(strict.error, static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(KernelCodePage, ArbitraryBytesNeverBreakAConversion) {
  const UINT pages[] = {0, 936, 950, 932, 949, 874, 1250, 1251, 1252, 1253, 1254, 1255,
                        1256, 1257, 1258, 437, 850, 1200, 1201, 65001};
  uint32_t seed = 12345;
  for (int round = 0; round < 40; ++round) {
    std::string bytes(static_cast<size_t>(1 + round * 3), '\0');
    for (char& b : bytes) {
      seed = seed * 1103515245u + 12345u;
      b = static_cast<char>(seed >> 16);
    }
    for (UINT cp : pages) {
      SCOPED_TRACE(cp);
      Decoded d = Decode(cp, bytes);
      ASSERT_GT(d.result, 0);
      EXPECT_EQ(d.result, static_cast<int>(d.text.size()));
      // Whatever was decoded encodes again, with the same size query and conversion.
      BOOL used = FALSE;
      std::string back = Encode(cp, d.text, nullptr, cp == 1200 || cp == 1201 || cp == 65001 ? nullptr : &used);
      EXPECT_NE(back, "<fail>");
    }
  }
}

TEST(KernelCodePage, Utf16BytesBothOrdersWithOddCounts) {
  EXPECT_EQ(Decode(1200, std::string("A\0\x2D\x4E", 4)).text, u"A中");
  EXPECT_EQ(Decode(1201, std::string("\0A\x4E\x2D", 4)).text, u"A中");
  // An odd last byte cannot be a unit.
  EXPECT_EQ(Decode(1200, std::string("A\0B", 3)).text, u"A\uFFFD");
  EXPECT_EQ(Decode(1201, std::string("\0A\0", 3)).text, u"A\uFFFD");
  EXPECT_EQ(Decode(1200, std::string("A", 1)).text, u"\uFFFD");
  Decoded strict = Decode(1200, std::string("A\0B", 3), MB_ERR_INVALID_CHARS);
  EXPECT_EQ(strict.result, 0);
  EXPECT_EQ(strict.error, static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  EXPECT_EQ(Encode(1200, u"A中"), std::string("A\0\x2D\x4E", 4));
  EXPECT_EQ(Encode(1201, u"A中"), std::string("\0A\x4E\x2D", 4));
}

TEST(KernelCodePage, DefaultCharacterAndUsedFlag) {
  BOOL used = -1;
  EXPECT_EQ(Encode(1252, u"a中b", "*", &used), "a*b");
  EXPECT_EQ(used, TRUE);
  EXPECT_EQ(Encode(1252, u"a中b", nullptr, &used), "a?b");
  EXPECT_EQ(used, TRUE);
  EXPECT_EQ(Encode(1252, u"abc", nullptr, &used), "abc");
  EXPECT_EQ(used, FALSE);
  EXPECT_EQ(Encode(936, u"中\u0E01", nullptr, &used), "\xD6\xD0?");
  EXPECT_EQ(used, TRUE);
  // A zero default character marks what the page cannot hold (the RTF writer escapes those).
  EXPECT_EQ(Encode(936, u"a\u0E01中", "\0", &used), std::string("a\0\xD6\xD0", 4));
  EXPECT_EQ(used, TRUE);

  // UTF-8 itself takes neither pointer, but the ANSI page (UTF-8 here) accepts both.
  char buf[16];
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, buf, 16, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  used = -1;
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"a", 1, buf, 16, "?", &used), 1);
  EXPECT_EQ(used, FALSE);
}

TEST(KernelCodePage, UnpairedSurrogateToUtf8) {
  EXPECT_EQ(Encode(CP_UTF8, u"a\xD800z"), "a\xEF\xBF\xBDz");
  char buf[16];
  const char16_t lone[] = {u'a', 0xDC00};
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 2, buf, 16, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(KernelCodePage, SizesTerminatorsAndShortBuffers) {
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);
  WCHAR w[4];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, w, 4), 4);
  EXPECT_EQ(std::u16string(w), u"abc");
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, w, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"中", -1, nullptr, 0, nullptr, nullptr), 4);
  char n[4];
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"中", -1, n, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(KernelCodePage, BadArgumentsFail) {
  WCHAR w[8];
  struct Case {
    UINT cp;
    DWORD flags;
    const char* src;
    int cb;
    DWORD error;
  };
  const std::vector<Case> cases = {
      {CP_UTF8, 0, nullptr, 3, ERROR_INVALID_PARAMETER},
      {CP_UTF8, 0, "abc", 0, ERROR_INVALID_PARAMETER},
      {CP_UTF8, 0, "abc", -2, ERROR_INVALID_PARAMETER},
      {12345, 0, "abc", 3, ERROR_INVALID_PARAMETER},
      {CP_UTF8, MB_PRECOMPOSED, "abc", 3, ERROR_INVALID_FLAGS},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(c.cp, c.flags, c.src, c.cb, w, 8), 0);
    EXPECT_EQ(GetLastError(), c.error);
  }
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(54321, 0, u"a", 1, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(IsValidCodePage(54321));
  EXPECT_TRUE(IsValidCodePage(936));
}

TEST(KernelCodePage, DoubleByteLeadBytes) {
  EXPECT_TRUE(IsDBCSLeadByteEx(936, 0x81));
  EXPECT_FALSE(IsDBCSLeadByteEx(936, 0x80));
  EXPECT_TRUE(IsDBCSLeadByteEx(932, 0x9F));
  EXPECT_FALSE(IsDBCSLeadByteEx(932, 0xA0));  // half-width katakana
  EXPECT_TRUE(IsDBCSLeadByteEx(932, 0xE0));
  EXPECT_TRUE(IsDBCSLeadByteEx(950, 0xFE));
  EXPECT_FALSE(IsDBCSLeadByteEx(1252, 0x81));
  EXPECT_FALSE(IsDBCSLeadByte(0xC3));  // the ANSI page is UTF-8
}

}  // namespace
