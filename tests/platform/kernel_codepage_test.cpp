#include "win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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
      {950, "\xC6\xA4\xC6\xE0\xC7\xFA", u"④々Ж"},         // Big5's ETEN rows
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

// One character, strictly: the bytes decode without a replacement to one character.
bool DecodesToOneCharacter(UINT cp, const std::string& bytes, std::u16string* text) {
  Decoded d = Decode(cp, bytes, MB_ERR_INVALID_CHARS);
  if (d.result <= 0) return false;
  *text = d.text;
  return d.text.size() == 1 || (d.text.size() == 2 && d.text[0] >= 0xD800 && d.text[0] <= 0xDBFF);
}

struct FormCount {
  int forms = 0;    // sequences that decode to one character
  int aliases = 0;  // ... that are written as another form of the same character
  std::vector<std::string> alias_forms;
};

// Every form reads back as it was read: the character it decodes to encodes (without the default
// character) to bytes that decode to that character again, namely to the form itself or to the
// one form the page writes for that character.
void CheckForm(UINT cp, const std::string& bytes, FormCount* count) {
  std::u16string text;
  if (!DecodesToOneCharacter(cp, bytes, &text)) return;
  ++count->forms;
  const bool unicode = cp == CP_UTF8;
  BOOL used = FALSE;
  const std::string back = Encode(cp, text, nullptr, unicode ? nullptr : &used);
  ASSERT_FALSE(used) << cp << " " << testing::PrintToString(bytes);
  if (back == bytes) return;
  ++count->aliases;
  count->alias_forms.push_back(bytes);
  std::u16string again;
  ASSERT_TRUE(DecodesToOneCharacter(cp, back, &again)) << cp << " " << testing::PrintToString(bytes);
  ASSERT_EQ(again, text) << cp << " " << testing::PrintToString(bytes);
  ASSERT_EQ(Encode(cp, again), back) << cp << " " << testing::PrintToString(bytes);
}

std::string FourByteForm(uint32_t index) {
  std::string out(4, '\0');
  out[3] = static_cast<char>(0x30 + index % 10);
  index /= 10;
  out[2] = static_cast<char>(0x81 + index % 126);
  index /= 126;
  out[1] = static_cast<char>(0x30 + index % 10);
  out[0] = static_cast<char>(0x81 + index / 10);
  return out;
}

TEST(KernelCodePage, EveryFormOfEveryPageReadsBackAsItWasRead) {
  struct Page {
    UINT cp;
    bool same_bytes;  // every form is written as itself
  };
  // 932 and 950 hold some characters twice (the NEC and IBM rows of 932, Big5's doubled
  // characters), as Windows' own tables do: one of the two forms is written.
  const Page pages[] = {{874, true},  {932, false}, {936, false}, {949, true},  {950, false}, {1250, true},
                        {1251, true}, {1252, true},  {1253, true}, {1254, true}, {1255, true},  {1256, true},
                        {1257, true}, {1258, true},  {437, true},  {850, true},  {54936, true}, {CP_UTF8, true},
                        {20866, true}, {28591, true}, {28592, true}, {28595, true}, {28596, true},
                        {28597, true}, {28598, true}, {28599, true}, {51932, false}};
  for (const Page& page : pages) {
    SCOPED_TRACE(page.cp);
    FormCount count;
    for (int b = 0; b < 256; ++b) {
      const std::string one(1, static_cast<char>(b));
      std::u16string text;
      if (DecodesToOneCharacter(page.cp, one, &text)) {
        CheckForm(page.cp, one, &count);
        continue;
      }
      for (int t = 0; t < 256; ++t) CheckForm(page.cp, one + static_cast<char>(t), &count);
    }
    // GB18030's four-byte forms: every one of the BMP, and supplementary characters.
    if (page.cp == 936 || page.cp == 54936) {
      for (uint32_t i = 0; i < 39420; ++i) CheckForm(page.cp, FourByteForm(i), &count);
      for (uint32_t i = 189000; i < 189000 + 0x100000; i += 997) CheckForm(page.cp, FourByteForm(i), &count);
    }
    if (page.cp == CP_UTF8)
      for (const char* form : {"\xE4\xB8\xAD", "\xEF\xBF\xBD", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF"})
        CheckForm(page.cp, form, &count);
    EXPECT_GT(count.forms, 127);
    if (page.same_bytes) {
      EXPECT_EQ(count.aliases, 0);
    }
    if (page.cp == 936) {
      // Two characters have two forms: the euro sign (Windows' 0x80, GB18030's A2E3) and U+F8F5
      // (Windows' 0xFF and its four-byte form); Windows' single bytes are written.
      EXPECT_EQ(count.alias_forms, (std::vector<std::string>{"\xA2\xE3", "\x83\x39\xFE\x30"}));
      EXPECT_EQ(Encode(936, u"\u20AC\uF8F5"), "\x80\xFF");
      EXPECT_GE(count.forms, 128 + 2 + 23940 + 39420);  // single bytes, pairs, BMP four-byte forms
    }
  }
}

// 936 is Windows' GBK, read as GB18030 (54936), its superset: the same pairs and four-byte forms,
// and Windows' single bytes 0x80 (the euro sign) and 0xFF besides.
TEST(KernelCodePage, Page936IsWindowsGbkReadAsGb18030) {
  struct Case {
    std::string bytes;
    std::u16string in936, in54936;
  };
  const std::vector<Case> cases = {
      {"\x80", u"\u20AC", u"\uFFFD"},
      {"\xFF", u"\uF8F5", u"\uFFFD"},
      {"\xA2\xE3", u"\u20AC", u"\u20AC"},  // GB18030's euro sign
      {"\xA8\xBC", u"\u1E3F", u"\u1E3F"},  // pairs Windows reads as private-use characters
      {"\xA9\x89", u"\u303E", u"\u303E"},
      {"\xFE\x50", u"\u2E81", u"\u2E81"},
      {"\xFE\x9F", u"\u4DAE", u"\u4DAE"},
      {"\xD6\xD0\xA1\xA3\xA3\xA1\xA1\xAA", u"中。！\u2014", u"中。！\u2014"},
      {"\x81\x30\x81\x30", u"\u0080", u"\u0080"},
      {"\x81\x32\xCE\x39", u"\u0E01", u"\u0E01"},  // Thai, a four-byte form
      {"\x94\x39\xFC\x36", u"\U0001F600", u"\U0001F600"},
      {"\x81\x35\xF4\x37", u"\uE7C7", u"\uE7C7"},  // Windows' private-use character of A8BC
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(Decode(936, c.bytes).text, c.in936);
    EXPECT_EQ(Decode(54936, c.bytes).text, c.in54936);
  }
  // What was read is written so that it reads back the same: the euro sign as 0x80, the real
  // characters of the 82 pairs as those pairs, Windows' private-use characters and what Windows
  // lacks in four-byte forms.
  BOOL used = TRUE;
  EXPECT_EQ(Encode(936, u"\u20AC\u1E3F\u2E81中", nullptr, &used), "\x80\xA8\xBC\xFE\x50\xD6\xD0");
  EXPECT_FALSE(used);
  EXPECT_EQ(Encode(936, u"\uE7C7\u0E01\U0001F600\u0080", nullptr, &used),
            "\x81\x35\xF4\x37\x81\x32\xCE\x39\x94\x39\xFC\x36\x81\x30\x81\x30");
  EXPECT_FALSE(used);
  EXPECT_EQ(Encode(54936, u"\u20AC\u1E3F", nullptr, &used), "\xA2\xE3\xA8\xBC");
  EXPECT_FALSE(used);
  EXPECT_TRUE(IsValidCodePage(54936));
}

// A broken form of 936 is one replacement character, and what follows it reads as it would alone.
TEST(KernelCodePage, Page936BrokenForms) {
  struct Case {
    std::string bytes;
    std::u16string text;
  };
  const std::vector<Case> cases = {
      {"\x81\x20", u"\uFFFD "},                 // a lead byte before a byte that cannot follow it
      {"\x81\x7F", u"\uFFFD\x7F"},
      {"\x81\x30\x20", u"\uFFFD0 "},           // a four-byte form broken at its third byte
      {"\x81\x30\x81\x20", u"\uFFFD0\uFFFD "},  // ... at its fourth
      {"\x81\x30\xA8\xBC", u"\uFFFD0\u1E3F"},   // ... where a pair follows
      {"\x84\x31\xA5\x30", u"\uFFFD"},         // past the BMP's four-byte forms
      {"\xE3\x32\x9A\x36", u"\uFFFD"},         // past U+10FFFF
      {"a\x81\x30\x81", u"a\uFFFD"},            // cut off by the end
      {"a\x81\x30", u"a\uFFFD"},
      {"a\xD6", u"a\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(Decode(936, c.bytes).text, c.text);
    EXPECT_EQ(Decode(936, c.bytes, MB_ERR_INVALID_CHARS).result, 0);
  }
}

// The decoder of a legacy page, fed the bytes in pieces of every size, gives what the whole gives.
TEST(KernelCodePage, DecoderPiecesDecodeAsTheWhole) {
  std::string bytes = "\xD6\xD0\x80\xA2\xE3\x81\x30\x81\x30\x95\x32\x82\x36\xA8\xBC\x81\x20\x81\x30\x81\xFF\xD6";
  for (UINT cp : {936u, 54936u, 950u, 932u, 1252u}) {
    SCOPED_TRACE(cp);
    const std::u16string whole = Decode(cp, bytes).text;
    for (size_t piece = 1; piece <= 5; ++piece) {
      velm::CodePageDecoder decoder(cp);
      ASSERT_TRUE(decoder.valid());
      std::u16string out;
      for (size_t at = 0; at < bytes.size(); at += piece) {
        const size_t n = std::min(piece, bytes.size() - at);
        const char* src = bytes.data() + at;
        // Room for two units at a time: the decoder stops and goes on where it stopped.
        for (;;) {
          char16_t room[2];
          char16_t* dst = room;
          auto status = decoder.Decode(&src, bytes.data() + at + n, &dst, room + 2, at + n == bytes.size());
          out.append(room, static_cast<size_t>(dst - room));
          ASSERT_NE(status, velm::CodePageDecoder::kFailed);
          if (status == velm::CodePageDecoder::kDone) break;
        }
      }
      EXPECT_EQ(out, whole) << piece;
      EXPECT_EQ(decoder.replaced(), cp != 1252);  // 1252 reads every byte
    }
  }
  EXPECT_FALSE(velm::CodePageDecoder(CP_UTF8).valid());
  EXPECT_FALSE(velm::CodePageDecoder(12345).valid());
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
                        1256, 1257, 1258, 437, 850, 1200, 1201, 65001,
                        20866, 28591, 28592, 28595, 28596, 28597, 28598, 28599, 51932};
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

// Every page the encoding detector can name reads its books: ISO, KOI8-R and EUC-JP text.
TEST(KernelCodePage, PagesTheDetectorNamesDecode) {
  const struct {
    UINT cp;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {20866, "\xD0\xD2\xC9\xD7\xC5\xD4", u"привет"},
      {28595, "\xDF\xE0\xD8\xD2\xD5\xE2", u"привет"},
      {28597, "\xE1\xE2\xE3", u"αβγ"},
      {28599, "\xDD\xFD\xF0", u"İığ"},
      {28596, "\xC7\xE4", u"\u0627\u0644"},
      {28598, "\xF9\xEC\xE5\xED", u"שלום"},
      {28592, "\xB1\xE6", u"ąć"},
      {51932, "\xC6\xFC\xCB\xDC\xA4\xA2", u"日本あ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cp);
    EXPECT_TRUE(IsValidCodePage(c.cp));
    Decoded d = Decode(c.cp, c.bytes, MB_ERR_INVALID_CHARS);
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(Encode(c.cp, c.text), c.bytes);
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
  // 936 holds every character (GB18030's forms) but an unpaired surrogate.
  EXPECT_EQ(Encode(936, u"中\xD800", nullptr, &used), "\xD6\xD0?");
  EXPECT_EQ(used, TRUE);
  // A zero default character marks what the page cannot hold (the RTF writer escapes those).
  EXPECT_EQ(Encode(936, u"a\xDC00中", "\0", &used), std::string("a\0\xD6\xD0", 4));
  EXPECT_EQ(used, TRUE);
  EXPECT_EQ(Encode(950, u"a\u0E01中", "\0", &used), std::string("a\0\xA4\xA4", 4));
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
