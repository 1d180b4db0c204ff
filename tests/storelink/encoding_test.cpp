// Books in every supported encoding decode to the same text and so to the same pages.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <random>

#include "base/utf_string_conversions.h"
#include "storelink/book_stream.h"
#include "storelink/md5.h"
#include "storelink/pagination.h"
#include "storelink/text_convert.h"
#include "test_support.h"
#include "win/kernel.h"

namespace {

using sltest::Encode;
using sltest::U16;

const std::u16string& Simplified() {
  static const std::u16string text = [] {
    std::u16string para =
        u"　　清晨的阳光照在小镇的街道上，人们开始了一天的生活。他走出家门，看见远处的山峰被云雾笼罩，"
        u"心中不由得生出一种说不清的感觉。这是一个普通的早晨，但是他知道，今天将会发生一些不同寻常的事情。"
        u"他沿着河边慢慢地走着，想起了很多年以前的往事。那时候他还是一个孩子，每天都和朋友们在这里玩耍。";
    std::u16string t = u"第一章 风起\r\n";
    for (int i = 0; i < 4; ++i) t += para + u"\r\n";
    t += u"第二章 远行\r\n";
    for (int i = 0; i < 4; ++i) t += para + u"\r\n";
    return t;
  }();
  return text;
}

const std::u16string& Traditional() {
  static const std::u16string text = [] {
    std::u16string para =
        u"　　清晨的陽光照在小鎮的街道上，人們開始了一天的生活。他走出家門，看見遠處的山峰被雲霧籠罩，"
        u"心中不由得生出一種說不清的感覺。這是一個普通的早晨，但是他知道，今天將會發生一些不同尋常的事情。"
        u"他沿著河邊慢慢地走著，想起了很多年以前的往事。那時候他還是一個孩子，每天都和朋友們在這裡玩耍。";
    std::u16string t = u"第一章 風起\r\n";
    for (int i = 0; i < 4; ++i) t += para + u"\r\n";
    t += u"第二章 遠行\r\n";
    for (int i = 0; i < 4; ++i) t += para + u"\r\n";
    return t;
  }();
  return text;
}

std::u16string Decode(const std::string& bytes, std::u16string* info = nullptr) {
  std::u16string desc;
  int cp = DetectCodePage(bytes.data(), bytes.size(), 0, &desc);
  if (info) *info = desc;
  return DecodeBookText(bytes.data(), bytes.size(), cp);
}

std::vector<std::u16string> PagesOf(const std::u16string& text) {
  TextDocumentParser parser(std::make_unique<TextMeasure>([](char16_t u) { return u < 0x80 ? 7 : 13; }, 7));
  if (!parser.ParseWide(text, nullptr)) return {};
  TextPages* p = parser.AcquirePages();
  std::vector<std::u16string> pages = p->CopyPages();
  p->Release();
  return pages;
}

// storeLink's Utf8ToUtf16 is the platform's one decoder: each maximal invalid subsequence of
// ill-formed UTF-8 is one U+FFFD (an encoded surrogate is three of them, not one).
TEST(Encodings, Utf8ToUtf16IsThePlatformsDecoder) {
  const std::string inputs[] = {"\xED\xA0\x80", "\xE0\x80\xAF", "\xE4\xB8" "b", "a\x80", "\xE4\xB8\x8A"};
  for (const std::string& in : inputs) EXPECT_EQ(Utf8ToUtf16(in), base::UTF8ToUTF16(in)) << in;
  EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(Utf8ToUtf16("\xE4\xB8" "b"), u"\uFFFDb");
}

TEST(Encodings, EveryEncodingGivesTheSamePages) {
  const std::u16string& s = Simplified();
  const std::string utf8 = sltest::Utf8(s);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"UTF-8", utf8},
      {"UTF-8 with mark", "\xEF\xBB\xBF" + utf8},
      {"UTF-16 LE with mark", "\xFF\xFE" + Encode(s, "UTF-16LE")},
      {"UTF-16 BE with mark", "\xFE\xFF" + Encode(s, "UTF-16BE")},
      {"GBK", Encode(s, "GB18030")},
  };
  const std::vector<std::u16string> expected = PagesOf(s);
  ASSERT_FALSE(expected.empty());
  for (const Case& c : cases) {
    std::u16string text = Decode(c.bytes);
    EXPECT_EQ(text, s) << c.name;
    EXPECT_EQ(PagesOf(text), expected) << c.name;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text[0], u'第') << c.name;  // no mark, no replacement character
  }
}

TEST(Encodings, GbkAndBig5AreDetected) {
  std::u16string info;
  std::string gbk = Encode(Simplified(), "GB18030");
  EXPECT_EQ(DetectCodePage(gbk.data(), gbk.size(), 0, &info), 936);
  EXPECT_FALSE(info.empty());
  std::string big5 = Encode(Traditional(), "Big5");
  EXPECT_EQ(DetectCodePage(big5.data(), big5.size(), 0, &info), 950);
  std::u16string text = Decode(big5);
  EXPECT_EQ(text, Traditional());
  EXPECT_EQ(PagesOf(text), PagesOf(Traditional()));
}

TEST(Encodings, MarklessUtf16StartsAtItsFirstByte) {
  // Rule 4 only applies when the detector says UTF-16 LE; the text then loses nothing.
  std::u16string s = u"Chapter 1. Start\r\nplain words in a plain line of text\r\nand more of them here";
  std::string bytes = Encode(s, "UTF-16LE");
  EXPECT_EQ(DecodeBookText(bytes.data(), bytes.size(), 1200), s);
  std::u16string text = Decode(bytes);
  EXPECT_EQ(text, s);
  EXPECT_EQ(PagesOf(text), PagesOf(s));
}

TEST(Encodings, MarklessUtf16BigEndianIsReadAsSuch) {
  // Detected as 1201 from its first bytes, and read big-endian from the first byte, as the
  // little-endian case is.
  std::u16string s = u"Chapter 1. Start\r\n第一章 风起 plain words in a plain line\r\nand more of them here";
  std::string bytes = Encode(s, "UTF-16BE");
  std::u16string info;
  EXPECT_EQ(DetectCodePage(bytes.data(), bytes.size(), 0, &info), 1201);
  EXPECT_EQ(DecodeBookText(bytes.data(), bytes.size(), 1201), s);
  EXPECT_EQ(Decode(bytes), s);
}

// Books and code page 950 (and so RTF and every other reader of the page) read Big5 with one table:
// over the ETEN rows C6A1-C8FE they agree pair by pair, and a character that only one pair of the
// page holds is written back to that pair.
TEST(Encodings, Big5BooksAndCodePage950ReadTheEtenRowsAlike) {
  auto read = [](const char pair[2]) {
    char16_t u = 0;
    return MultiByteToWideChar(950, MB_ERR_INVALID_CHARS, pair, 2, &u, 1) == 1 ? u : char16_t(0);
  };
  std::map<char16_t, int> pairs_of;  // how many pairs of the page read as each character
  for (int lead = 0x81; lead <= 0xFE; ++lead)
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      const char pair[2] = {char(lead), char(trail)};
      if (char16_t u = read(pair)) ++pairs_of[u];
    }
  int characters = 0, written_back = 0;
  for (int lead = 0xC6; lead <= 0xC8; ++lead)
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if ((lead == 0xC6 && trail < 0xA1) || (trail > 0x7E && trail < 0xA1)) continue;
      const char pair[2] = {char(lead), char(trail)};
      SCOPED_TRACE(testing::Message() << std::hex << lead << trail);
      const char16_t u = read(pair);
      ASSERT_NE(u, 0);
      EXPECT_EQ(DecodeBookText(pair, 2, 950), std::u16string(1, u));
      if (u < 0xE000 || u > 0xF8FF) ++characters;
      if (pairs_of[u] != 1) continue;
      EXPECT_EQ(WideToMultiByte(std::u16string(1, u), 950), std::string(pair, 2));
      ++written_back;
    }
  EXPECT_GT(characters, 300);
  EXPECT_GT(written_back, 300);
  char16_t four = 0;
  ASSERT_EQ(MultiByteToWideChar(950, 0, "\xC6\xA4", 2, &four, 1), 1);
  EXPECT_EQ(four, u'④');
}

TEST(Encodings, Big5EtenRowsBecomeTheirCharacters) {
  // 々 ぁ あ ア ヶ ① Ж: in Big5 as Windows reads it these rows are user-defined, and would be
  // private-use code points that no font shows.
  const std::string big5 = "\xC6\xE0\xC6\xE7\xC6\xE8\xC7\x7C\xC7\xF2\xC6\xA1\xC7\xFA" +
                           Encode(u"之後的文字", "Big5");
  EXPECT_EQ(DecodeBookText(big5.data(), big5.size(), 950), u"々ぁあアヶ①Ж之後的文字");
  for (char16_t u : DecodeBookText(big5.data(), big5.size(), 950)) EXPECT_FALSE(u >= 0xE000 && u <= 0xF8FF);
}

// Feeds the bytes in pieces cut at random places (single bytes too) and collects the text.
std::u16string DecodeInPieces(const std::string& bytes, int cp, std::mt19937& rng) {
  struct Sink final : UnitSink {
    std::u16string text;
    void Units(const char16_t* u, size_t n) override { text.append(u, n); }
  } sink;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  BookDecoder decoder(b, bytes.size(), cp);
  size_t at = 0;
  while (at < bytes.size()) {
    size_t n = std::min(bytes.size() - at, size_t(rng() % 7 == 0 ? 1 : 1 + rng() % 40));
    decoder.Feed(b + at, n, sink);
    at += n;
  }
  decoder.Finish(sink);
  return sink.text;
}

TEST(Encodings, PiecesDecodeExactlyAsTheWhole) {
  // A book is decoded as it is read, piece by piece: forms cut by a piece's end must come out as
  // they would from the whole file, in every encoding, broken forms included.
  std::mt19937 rng(11);
  const std::u16string s = Simplified() + U16("\xF0\x9F\x98\x80 Latin é ü");
  const std::string gb_broken[] = {"\x81\x30", "\x81\x30\x81", "\x80", "\xFF", "\x81\x7F", "\xA1", "\x84\x31\xA4\x39"};
  const std::string utf8_broken[] = {"\xE4\xB8", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80", "\xF0\x9F"};
  for (int round = 0; round < 60; ++round) {
    std::string gb = Encode(s, "GB18030"), u8 = sltest::Utf8(s);
    for (int k = 0; k < 6; ++k) {
      gb.insert(rng() % gb.size(), gb_broken[rng() % std::size(gb_broken)]);
      u8.insert(rng() % u8.size(), utf8_broken[rng() % std::size(utf8_broken)]);
    }
    const struct {
      std::string bytes;
      int cp;
    } cases[] = {{gb, 936},
                 {u8, 65001},
                 {u8 + "\xF0\x9F\x98", 65001},  // cut off by the end of the book
                 {"\xEF\xBB\xBF" + u8, 0},
                 {"\xFF\xFE" + Encode(s, "UTF-16LE") + "x", 1200},
                 {Encode(s, "UTF-16BE"), 1201},
                 {Encode(Traditional(), "Big5") + "\xC7\xE8\xFF", 950},
                 {Encode(u"Crème brûlée", "windows-1252"), 1252}};
    for (const auto& c : cases)
      ASSERT_EQ(DecodeInPieces(c.bytes, c.cp, rng), DecodeBookText(c.bytes.data(), c.bytes.size(), c.cp))
          << "round " << round << " code page " << c.cp;
  }
}

TEST(Encodings, ZeroBytesEndTheText) {
  std::string gbk = Encode(u"第一章 风起\r\n前半", "GB18030");
  std::string tail = Encode(u"后半", "GB18030");
  std::string bytes = gbk + std::string(1, '\0') + tail;
  EXPECT_EQ(DecodeBookText(bytes.data(), bytes.size(), 936), u"第一章 风起\r\n前半");
  // A zero 16-bit unit ends a UTF-16 text; an odd last byte is ignored.
  std::string le = "\xFF\xFE" + Encode(u"ab", "UTF-16LE") + std::string(2, '\0') + Encode(u"cd", "UTF-16LE") + "x";
  EXPECT_EQ(DecodeBookText(le.data(), le.size(), 0), u"ab");
  std::string odd = "\xFF\xFE" + Encode(u"ab", "UTF-16LE") + "x";
  EXPECT_EQ(DecodeBookText(odd.data(), odd.size(), 0), u"ab");
  // Bytes that begin with a zero are read again from the third byte.
  std::string lead = std::string("\0\0", 2) + "abc";
  EXPECT_EQ(DecodeBookText(lead.data(), lead.size(), 0), u"abc");
}

// What ICU alone makes of the bytes, with its own handling of invalid and cut-off forms.
std::u16string IcuGb18030(const std::string& bytes) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* conv = ucnv_open("GB18030", &err);
  std::u16string out(bytes.size() * 2 + 2, u'\0');
  int32_t n = ucnv_toUChars(conv, reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), bytes.data(),
                            int32_t(bytes.size()), &err);
  ucnv_close(conv);
  out.resize(U_SUCCESS(err) ? size_t(n) : 0);
  return out;
}

TEST(Encodings, Gb18030DecodesAsIcuDoesWhateverTheBytes) {
  // Two-byte, four-byte and supplementary forms, and every kind of broken form between them,
  // at every alignment and cut off at the end. (Windows' single bytes 0x80 and 0xFF, which
  // GB18030 lacks, are the next test's.)
  const std::string pieces[] = {
      Encode(u"中文第一章", "GB18030"), Encode(u"€\u00E9\u0451", "GB18030"), Encode(U16("\xF0\x9F\x98\x80"), "GB18030"),
      "\x81\x30", "\x81\x30\x81", "\x81\x30\x81\x20", "\x81\x7F", "\xA1", "\x81\x20",
      "\x84\x31\xA4\x39", "\xFE\x39\xFE\x39", "ab\r\n"};
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    std::string bytes;
    int parts = 1 + int(rng() % 12);
    for (int p = 0; p < parts; ++p) {
      if (rng() % 4 == 0) {
        char b = char(1 + rng() % 255);
        bytes += b == '\x80' || b == '\xFF' ? 'x' : b;
      } else {
        bytes += pieces[rng() % std::size(pieces)];
      }
    }
    std::u16string ours;
    bool ok = DecodeCodePage(936, bytes.data(), bytes.size(), &ours);
    EXPECT_TRUE(ok);
    ASSERT_EQ(ours, IcuGb18030(bytes)) << "round " << round;
  }
  // Every two-byte form agrees with ICU.
  std::string all;
  for (int lead = 0x81; lead <= 0xFE; ++lead)
    for (int trail = 0x40; trail <= 0xFE; ++trail) all += {char(lead), char(trail)};
  std::u16string ours;
  EXPECT_TRUE(DecodeCodePage(936, all.data(), all.size(), &ours));
  EXPECT_EQ(ours, IcuGb18030(all));
}

// A GBK book saved on Windows: the euro sign is its single byte 0x80 there, and 0xFF a
// private-use character; both read as Windows reads them, in a book as in any text, beside the
// pairs and GB18030's four-byte forms (the trade mark sign, which GBK lacks).
TEST(Encodings, WindowsSingleBytesOfGbkAreRead) {
  const std::string bytes = Encode(u"价格：", "GB18030") + "\x80" + "5\xA3\xA1\xA1\xAA\x81\x36\xBE\x34\xFF";
  const std::u16string text = u"价格：€5！—™\uF8F5";
  EXPECT_EQ(DecodeBookText(bytes.data(), bytes.size(), 936), text);
  std::u16string decoded;
  EXPECT_TRUE(DecodeCodePage(936, bytes.data(), bytes.size(), &decoded));
  EXPECT_EQ(decoded, text);
  EXPECT_EQ(WideToMultiByte(text, 936), bytes);
}

// storeLink reads the code pages through the platform's one table: the same bytes give the same
// text as MultiByteToWideChar, and the same text the same bytes as WideCharToMultiByte.
TEST(Encodings, StoreLinkAndThePlatformAgreeOnEveryCodePage) {
  std::mt19937 rng(5);
  const int pages[] = {874,  932,  936,  949,  950, 1250,  1251,  1252, 1253, 1254,
                       1255, 1256, 1257, 1258, 437, 850,  54936, 65001, 1200, 1201};
  for (int cp : pages) {
    SCOPED_TRACE(cp);
    std::vector<std::string> samples;
    // Every single byte and every pair, at once; then random bytes.
    std::string all;
    for (int lead = 0x01; lead <= 0xFF; ++lead)
      for (int trail = 0x01; trail <= 0xFF; trail += 1 + int(lead % 3)) all += {char(lead), char(trail)};
    samples.push_back(all);
    for (int round = 0; round < 30; ++round) {
      std::string bytes(1 + rng() % 300, '\0');
      for (char& b : bytes) b = char(1 + rng() % 255);
      samples.push_back(bytes);
    }
    for (const std::string& bytes : samples) {
      const int n = MultiByteToWideChar(UINT(cp), 0, bytes.data(), int(bytes.size()), nullptr, 0);
      ASSERT_GT(n, 0);
      std::u16string platform(size_t(n), u'\0');
      ASSERT_EQ(MultiByteToWideChar(UINT(cp), 0, bytes.data(), int(bytes.size()), platform.data(), n), n);
      std::u16string ours;
      EXPECT_TRUE(DecodeCodePage(cp, bytes.data(), bytes.size(), &ours));
      // (Compared as truth values: a difference in a text this long would print pages.)
      ASSERT_TRUE(ours == platform) << "bytes " << bytes.size();
      EXPECT_TRUE(NarrowToWideCp(bytes, cp) == platform);
      // A book of those bytes (no zero byte in them) reads the same, but Big5's user-defined rows.
      std::mt19937 pieces(static_cast<unsigned>(bytes.size()));
      if (cp != 950 && cp != 1200 && cp != 1201 && cp != 65001) {
        ASSERT_TRUE(DecodeInPieces(bytes, cp, pieces) == platform);
      }
      const int m =
          WideCharToMultiByte(UINT(cp), 0, platform.data(), int(platform.size()), nullptr, 0, nullptr, nullptr);
      ASSERT_GT(m, 0);
      std::string back(size_t(m), '\0');
      WideCharToMultiByte(UINT(cp), 0, platform.data(), int(platform.size()), back.data(), m, nullptr, nullptr);
      EXPECT_TRUE(WideToMultiByte(platform, cp) == back);
    }
  }
}

TEST(Encodings, MarksAloneAndEmptyFilesDecodeToNothing) {
  for (std::string bytes : {std::string("\xEF\xBB\xBF"), std::string("\xFF\xFE"), std::string("\xFE\xFF"), std::string()}) {
    EXPECT_TRUE(DecodeBookText(bytes.data(), bytes.size(), 0).empty());
  }
}

TEST(Encodings, AsciiWithoutDecisionUsesTheAnsiCodePage) {
  std::string ascii = "hello world";
  EXPECT_EQ(DecodeBookText(ascii.data(), ascii.size(), 0), u"hello world");
}

TEST(Conversions, NumbersAndCodePages) {
  struct {
    const char* text;
    int value;
  } cases[] = {{"42", 42}, {"  -7x", -7}, {"+3", 3}, {"abc", 0}, {"", 0}, {"12.9", 12}};
  for (auto& c : cases) EXPECT_EQ(StringToInt(c.text), c.value) << c.text;
  EXPECT_EQ(WideToMultiByte(u"中文", 936), "\xD6\xD0\xCE\xC4");
  EXPECT_EQ(NarrowToWideCp("\xD6\xD0\xCE\xC4", 936), u"中文");
  EXPECT_EQ(NarrowToWideCp("", 936), u"");
}

TEST(Md5, KnownDigests) {
  // The published test suite of the algorithm.
  const struct {
    std::string text, digest;
  } suite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : suite) EXPECT_EQ(Md5HexOfBuffer(c.text.data(), c.text.size()), c.digest) << c.text;
  // Bytes given in pieces of any size (inside a block, across blocks, at an odd address) give the
  // digest of the bytes at once.
  std::mt19937 rng(3);
  std::string bytes(5000, '\0');
  for (char& b : bytes) b = char(rng());
  const std::string whole = Md5HexOfBuffer(bytes.data(), bytes.size());
  for (size_t max_piece : {1, 7, 63, 64, 65, 200, 1000}) {
    md5_space::md5_tools md5;
    for (size_t at = 0; at < bytes.size();) {
      const size_t n = std::min(bytes.size() - at, size_t(1 + rng() % max_piece));
      md5.Update(bytes.data() + at, n);
      at += n;
    }
    EXPECT_EQ(md5.HexDigest(), whole) << max_piece;
  }
  std::string dir = sltest::TempDir();
  sltest::WriteFile(dir + "/empty.txt", "");
  EXPECT_EQ(FileMd5Hex(U16(dir + "/empty.txt")), u"d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(FileMd5Hex(U16(dir + "/missing.txt")), u"");
  // A file larger than one read piece.
  std::string big(200000, 'q');
  sltest::WriteFile(dir + "/big.txt", big);
  EXPECT_EQ(FileMd5Hex(U16(dir + "/big.txt")), U16(Md5HexOfBuffer(big.data(), big.size())));
  std::string pass = PasswordDigest("secret");
  EXPECT_EQ(pass.size(), 32u);
  EXPECT_NE(pass, Md5HexOfBuffer("secret", 6));
  std::string first = Md5HexOfBuffer("secret", 6);
  EXPECT_EQ(pass, Md5HexOfBuffer(first.data(), first.size()));
}

}  // namespace
