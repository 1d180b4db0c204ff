/*
 * Checks the building blocks of the account protocol without starting a server. A request is JSON
 * text that is enciphered with AES, coded as Base64 and mapped to characters that survive a form
 * body; the tests take these steps one by one and then whole, in both directions. Where they can,
 * they compare with known values, since a round trip alone would also pass if both directions
 * shared a mistake. The rest covers settings, the reply buffer, picture names and text conversion.
 */
#include <gtest/gtest.h>

#include <random>

#include "account_envelope.h"
#include "crypto_library.h"
#include "account_requests.h"
#include "http_client.h"

using namespace account;

namespace {

// The key is zeroed first because HexToKey leaves the bytes it does not reach as they were.
AesKey TestKey() {
  AesKey k{};
  HexToKey(k, "00112233445566778899aabbccddeeff");
  return k;
}

}  // namespace

TEST(AccountBase64, EncodesAndDecodesTheStandardVectors) {
  // The cases cover each kind of ending: one byte left over gives two '=', two bytes give one, and
  // whole groups of three give none.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"abc", "YWJj"},   {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},  {"foobar", "Zm9vYmFy"},
  };
  for (auto [clear, coded] : cases) {
    EXPECT_EQ(EncodeBase64(clear), coded) << clear;
    std::string back;
    EXPECT_EQ(DecodeBase64(coded, back), static_cast<int>(strlen(clear))) << coded;
    EXPECT_EQ(back, clear);
  }
  std::string out;
  // White space is skipped wherever it stands, and the result counts only the decoded bytes.
  EXPECT_EQ(DecodeBase64(" Y W\r\nJ\tj \n", out), 3);
  EXPECT_EQ(out, "abc");
}

TEST(AccountBase64, RejectsWhatIsNotBase64) {
  // The cases are a foreign character, incomplete groups, too much padding, leftover bits that are
  // not zero, padding after a full group, text after padding and leading padding. In "Zh==" the h
  // is 33, binary 100001; its last four bits belong to no byte and must be zero, as they are in
  // "Zg==".
  for (const char* bad : {"YW*j", "YWJ", "Zg=", "Z===", "Zh==", "Zm9=", "YWJj=", "Zg==x", "=YWJ"}) {
    std::string out;
    EXPECT_EQ(DecodeBase64(bad, out), -1) << bad;
  }
  std::string out;
  EXPECT_EQ(DecodeBase64("Zg== \n", out), 1);  // white space may follow the padding
  // The text decodes to six bytes and the limit is five, so it fails instead of being cut short.
  EXPECT_EQ(DecodeBase64("Zm9vYmFy", out, 5), -1);  // would not fit the output
}

TEST(AccountBase64, TransportMappingReplacesAndRestores) {
  std::string bytes = "\xfb\xff\xbf\xfe";  // Base64 holds both '+' and '/'
  // These four bytes become "+/+//g==", so both characters that need mapping are present.
  std::string text = EncodeBase64(bytes);
  ASSERT_NE(text.find('+'), std::string::npos);
  ASSERT_NE(text.find('/'), std::string::npos);
  std::string mapped = text;
  MapForTransport(mapped);
  EXPECT_EQ(mapped.find('+'), std::string::npos);
  EXPECT_EQ(mapped.find('/'), std::string::npos);
  EXPECT_NE(mapped.find('#'), std::string::npos);
  EXPECT_NE(mapped.find('_'), std::string::npos);
  UnmapFromTransport(mapped);
  EXPECT_EQ(mapped, text);
}

TEST(AccountAes, CbcUsesTheKeyAsVectorAndZeroFill) {
  // With the key as vector, the first block enciphers (text xor key); pick the text so that this is
  // the FIPS-197 example block, whose cipher text is known.
  AesKey key{};
  HexToKey(key, "000102030405060708090a0b0c0d0e0f");
  std::string text;
  // Each byte is picked so that the xor with key byte i leaves i * 0x11. For i = 5 the text byte
  // is 0x55 ^ 0x05 = 0x50, and 0x50 ^ 0x05 gives 0x55 again.
  for (int i = 0; i < 16; ++i) text += char((i * 0x11) ^ i);
  std::string cipher;
  ASSERT_EQ(AesEncryptText(text, key, cipher), 16);
  static const unsigned char kExpected[] = {0x69, 0xc4, 0xe0, 0xd8, 0x6a, 0x7b, 0x04, 0x30,
                                            0xd8, 0xcd, 0xb7, 0x80, 0x70, 0xb4, 0xc5, 0x5a};
  EXPECT_EQ(cipher, std::string(reinterpret_cast<const char*>(kExpected), 16));

  // A text of exactly one block stays one block: no extra block of padding is added, as PKCS#7
  // would do. One byte more takes two blocks, and an empty text takes none.
  EXPECT_EQ(AesEncryptText("0123456789abcdef", key, cipher), 16);
  EXPECT_EQ(AesEncryptText("0123456789abcdefg", key, cipher), 32);
  EXPECT_EQ(AesEncryptText("", key, cipher), 0);
  EXPECT_EQ(EncryptField(key, ""), "");
  // The short last block is filled with zero bytes, so a 17-byte text comes back zero-padded.
  std::string clear;
  ASSERT_EQ(AesEncryptText("0123456789abcdefg", key, cipher), 32);
  ASSERT_EQ(AesDecryptBytes(cipher, key, clear), 1);
  // 17 bytes fill two blocks of 32 in all, which leaves 15 zero bytes that AesDecryptBytes does
  // not strip.
  EXPECT_EQ(clear, std::string("0123456789abcdefg") + std::string(15, '\0'));
  EXPECT_EQ(AesDecryptBytes(cipher.substr(0, 20), key, clear), 0);  // not whole blocks
}

TEST(AccountAes, FieldsRoundTripForAnyLength) {
  AesKey key = TestKey();
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  // The lengths lie on and beside block borders, where the zero fill starts or stops being needed.
  for (size_t n : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 500u, 1023u}) {
    std::string text;
    // The bytes run from 1 to 255. Zero is left out because a zero at the end of a text could not
    // be told from the fill.
    for (size_t i = 0; i < n; ++i) text += char(1 + rng() % 255);
    EXPECT_EQ(DecryptField(key, EncryptField(key, text)), text) << n;
  }
  // A field that is not Base64 comes back unchanged, not empty, so callers cannot take a returned
  // text as proof that it was enciphered.
  EXPECT_EQ(DecryptField(key, "not base64 *"), "not base64 *");
  EXPECT_EQ(DecryptField(key, ""), "");
  AesKey other{};
  HexToKey(other, "ffeeddccbbaa99887766554433221100");
  EXPECT_NE(DecryptField(other, EncryptField(key, "secret text")), "secret text");
}

// libcrypto is loaded by the first envelope, not linked: its functions come from the library found
// by its soname, and a library that is not there loads as nothing.
TEST(AccountCrypto, FunctionsComeFromTheLibraryLoadedByName) {
  EXPECT_EQ(LoadCryptoForTesting("libcrypto-missing-for-test.so.3"), nullptr);
  const CryptoApi* c = Crypto();
  ASSERT_NE(c, nullptr);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  ASSERT_EQ(c->digest("abc", 3, md, &len, c->md5(), nullptr), 1);
  std::string hex;
  // The high half of each byte is written first, so the 16 bytes become the 32 digits of the
  // well-known MD5 of "abc".
  for (unsigned int i = 0; i < len; ++i) hex += "0123456789abcdef"[md[i] >> 4], hex += "0123456789abcdef"[md[i] & 15];
  EXPECT_EQ(hex, "900150983cd24fb0d6963f7d28e17f72");
}

TEST(AccountEnvelope, HexToKeyStopsAtTheFirstOtherCharacter) {
  AesKey k;
  // The filling shows which bytes were written: "0a" and "FF" are read in either letter case, the
  // z stops the reading, and the third byte keeps 0xEE.
  k.fill(0xEE);
  HexToKey(k, "0aFFzz");
  EXPECT_EQ(k[0], 0x0a);
  EXPECT_EQ(k[1], 0xff);
  EXPECT_EQ(k[2], 0xEE);
}

TEST(AccountEnvelope, AuthonBodyCarriesEscapedFieldsAndRefusesOverlongInput) {
  AesKey key = TestKey();
  // The quote and the backslash must be escaped in the JSON and come back unchanged.
  std::string mail = "a\"b\\c@example.com";
  auto body = BuildAuthon(key, mail, SignInDigest("pw"), 42, true);
  ASSERT_TRUE(body.has_value());
  ASSERT_EQ(body->rfind("authon=", 0), 0u);
  // Seven is the length of "authon=", whose place at the start was just checked.
  std::string value = body->substr(7);
  // A '+' in a form body would be read as a space, so the plain Base64 characters must be gone.
  EXPECT_EQ(value.find_first_of("+/"), std::string::npos);
  EXPECT_LE(body->size(), 1023u);
  Json::Value v;
  ASSERT_TRUE(OpenSealed(key, value, v));
  EXPECT_EQ(v["mail"].asString(), mail);
  EXPECT_EQ(v["pass"].asString(), SignInDigest("pw"));
  EXPECT_EQ(v["version"].asString(), "1.0");
  EXPECT_EQ(v["ra"].asString(), "42");

  // A mail that is too long gives no body at all, not a shortened one.
  EXPECT_FALSE(BuildAuthon(key, std::string(800, 'm'), SignInDigest("pw"), 1, true).has_value());
  // The longest accepted request still fits the server's 1,023 bytes.
  std::string longest(752 - WriteJson([] {
                              Json::Value j(Json::objectValue);
                              j["version"] = "1.0";
                              j["mail"] = "";
                              j["pass"] = SignInDigest("pw");
                              j["ra"] = "1";
                              return j;
                            }()).size(),
                      'm');
  auto fits = BuildAuthon(key, longest, SignInDigest("pw"), 1, true);
  ASSERT_TRUE(fits.has_value());
  EXPECT_LE(fits->size(), 1023u);
}

TEST(AccountEnvelope, DigestAndClientInfoNeverHoldThePassword) {
  std::string d = SignInDigest("hunter2");
  EXPECT_EQ(d.size(), 32u);
  EXPECT_NE(d, "2ab96390c7dbe3439de74d0c9b0b1767");  // md5("hunter2") itself
  // A plain password is hashed, while the prefix followed by a full digest yields that digest
  // without hashing it again. The prefix followed by anything else, such as "short", counts as an
  // ordinary password and is hashed whole.
  EXPECT_EQ(DigestForPass("hunter2"), d);
  EXPECT_EQ(DigestForPass(std::string(kDigestPrefix) + d), d);
  EXPECT_EQ(DigestForPass(std::string(kDigestPrefix) + "short"), SignInDigest(std::string(kDigestPrefix) + "short"));

  AccountSettings s = MakeAccountSettings("http://127.0.0.1:1", "00112233445566778899aabbccddeeff");
  std::string token = BuildClientInfo(s.key, "me@example.com", d);
  AccountReply r = ReadClientInfo(s, AnsiToWide(token));
  EXPECT_EQ(r.Get("succeed"), "true");
  ASSERT_TRUE(r.user.has_value());
  EXPECT_EQ((*r.user)["mail"].asString(), "me@example.com");
  // The remembered pass comes back with the prefix, in the form that DigestForPass takes without
  // hashing it twice.
  EXPECT_EQ((*r.user)["pass"].asString(), std::string(kDigestPrefix) + d);
  EXPECT_EQ((*r.user)["client"].asString(), "windows");

  // Each text fails at another step: nothing to read, not Base64, three bytes that are no whole
  // block, and a whole block that deciphers to no usable JSON. The caller sees the same error for
  // all of them.
  for (const char16_t* bad : {u"", u"***", u"YWJj", u"AAAAAAAAAAAAAAAAAAAAAA=="}) {
    AccountReply f = ReadClientInfo(s, bad);
    EXPECT_EQ(f.Get("succeed"), "false");
    EXPECT_EQ(f.Get("error"), "读取用户信息失败-1");
  }
}

TEST(AccountEnvelope, JsonNestedBeyondTheReadersLimitDoesNotParse) {
  Json::Value v;
  // ParseJson must report too deep a nesting by returning false and leaving the value null; an
  // exception escaping from it would fail the test. 1,010 levels are refused and 100 are accepted.
  EXPECT_FALSE(ParseJson(std::string(1010, '[') + std::string(1010, ']'), v));
  EXPECT_TRUE(v.isNull());
  EXPECT_FALSE(ParseJson(std::string(5000, '{'), v));
  EXPECT_TRUE(ParseJson(std::string(100, '[') + std::string(100, ']'), v));
  // The same inside a remembered-sign-in token.
  AccountSettings s = MakeAccountSettings("http://127.0.0.1:1", "00112233445566778899aabbccddeeff");
  std::string cipher;
  // The text is enciphered with the right key, so deciphering succeeds and it is the parsing that
  // has to refuse it.
  ASSERT_GT(AesEncryptText(std::string(1010, '['), s.key, cipher), 0);
  AccountReply r = ReadClientInfo(s, AnsiToWide(EncodeBase64(cipher)));
  EXPECT_EQ(r.Get("succeed"), "false");
  EXPECT_EQ(r.Get("error"), "读取用户信息失败-1");
}

TEST(AccountSettingsTest, AcceptOnlyAPlainBaseAddressAndAFullKey) {
  const char* key = "00112233445566778899aabbccddeeff";
  EXPECT_TRUE(MakeAccountSettings("https://accounts.example.com:8443", key).valid);
  // One slash at the end is dropped, so that paths can be appended to the stored address; a longer
  // path makes the settings invalid.
  EXPECT_EQ(MakeAccountSettings("http://127.0.0.1:80/", key).server, "http://127.0.0.1:80");
  for (const char* bad : {"", "ftp://host", "http://", "http://host/path", "http://u@host", "http://h st",
                          "file:///etc/passwd"})
    EXPECT_FALSE(MakeAccountSettings(bad, key).valid) << bad;
  EXPECT_FALSE(MakeAccountSettings("http://host", "0011").valid);
  // The key has the full 32 characters but ends in g, so checking its length alone would not be
  // enough.
  EXPECT_FALSE(MakeAccountSettings("http://host", "00112233445566778899aabbccddeefg").valid);
}

TEST(AccountTransport, ReplyArrivesWholeAndZeroTerminated) {
  ReplyBuffer b;
  EXPECT_FALSE(b.HasAnswer());
  char piece1[] = "hello, ";
  char piece2[] = "world";
  // A piece is size times count bytes long, here 1 * 7 and then 5 * 1, and the return value is the
  // number of bytes taken.
  EXPECT_EQ(AppendReplyData(piece1, 1, 7, &b), 7u);
  EXPECT_EQ(AppendReplyData(piece2, 5, 1, &b), 5u);
  ASSERT_TRUE(b.HasAnswer());
  // The size counts 7 + 5 bytes and leaves out the closing zero that lets data be read as a C
  // string.
  EXPECT_EQ(b.size, 12u);
  EXPECT_STREQ(b.data, "hello, world");
}

TEST(AccountUserImage, NamesAreStablePerSecondAndPlain) {
  std::u16string a = MakeUserImageName(u"42", 2024, 5, 6, 7, 8, 9);
  EXPECT_EQ(a, MakeUserImageName(u"42", 2024, 5, 6, 7, 8, 9));
  EXPECT_NE(a, MakeUserImageName(u"42", 2024, 5, 6, 7, 8, 10));
  for (char16_t c : a) EXPECT_TRUE((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'));
  std::string expected;
  // The source text is the id 42 followed by the time with two-digit parts: 2024 05 06 07 08 09.
  // It is coded as Base64 twice, then '+' and '/' are dropped and '=' becomes S, which leaves only
  // letters and digits.
  for (char c : EncodeBase64(EncodeBase64("4220240506070809")))
    if (c != '+' && c != '/') expected += c == '=' ? 'S' : c;
  EXPECT_EQ(WideToAnsi(a), expected);
}

TEST(AccountUserImage, SafeAvatarNamesStayPlain) {
  // Only the part after the last slash or backslash counts. Leading dots go, a run of dots becomes
  // one, and other characters are dropped: "%2F" is not decoded but loses its percent sign. A name
  // with nothing left is empty.
  const std::pair<const char*, const char*> cases[] = {
      {"a1-b_c.png", "a1-b_c.png"}, {"../../etc/passwd", "passwd"}, {"..\\..\\x.png", "x.png"},
      {"a/../b.png", "b.png"},       {"..", ""},                      {"...png", "png"},
      {"x..y.jpg", "x.y.jpg"},       {"we ird%2F.png", "weird2F.png"}, {"", ""},
  };
  for (auto [in, out] : cases) EXPECT_EQ(SafeAvatarName(in), out) << in;
}

TEST(AccountText, WideAndNarrowConvertAsUtf8) {
  // The emoji takes two UTF-16 units and four UTF-8 bytes, so the pair must be converted as one
  // character.
  std::u16string w = u"读者 \U0001F600 a";
  EXPECT_EQ(AnsiToWide(WideToAnsi(w)), w);
  // Half a pair has no UTF-8 form, so it becomes the replacement character U+FFFD, and the x after
  // it is kept.
  EXPECT_EQ(WideToAnsi(u"\xD800x"), "\xEF\xBF\xBDx");
}
