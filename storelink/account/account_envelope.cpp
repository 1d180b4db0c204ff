/*
 * Turns account data into the enciphered text exchanged with the server, and back. On the way out,
 * JSON is written compactly, filled with zero bytes to whole 16-byte blocks, enciphered with
 * AES-128-CBC, encoded as Base64 and, for sealed requests, has two characters swapped for
 * transport; opening runs the same steps in reverse. Single fields take the same path without the
 * JSON and the swap. Passwords enter the JSON only as digests. Failures are reported through the
 * return value: an empty text, zero, a negative number, false or nullopt, depending on the
 * function.
 */
#include "account_envelope.h"

#include "base/utf_string_conversions.h"

#include "crypto_library.h"

#include <cstring>
#include <memory>

#include <json/reader.h>
#include <json/writer.h>

namespace account {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// One CBC pass without padding over whole blocks; the key is also the vector, as the server expects.
bool CbcRun(bool encrypt, const AesKey& key, const unsigned char* in, size_t n, unsigned char* out) {
  const CryptoApi* c = Crypto();
  if (!c) return false;
  // The free function is reached through the library table, so the deleter carries the table
  // pointer; the context is then released on every return below.
  struct CipherCtxFree {
    const CryptoApi* c;
    void operator()(EVP_CIPHER_CTX* ctx) const { c->cipher_ctx_free(ctx); }
  };
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(c->cipher_ctx_new(), CipherCtxFree{c});
  if (!ctx) return false;
  if (c->cipher_init(ctx.get(), c->aes_128_cbc(), nullptr, key.data(), key.data(), encrypt ? 1 : 0) != 1) return false;
  // With padding off, the cipher neither adds nor strips bytes, and the final call fails unless
  // the input was a multiple of 16. Callers must bring whole blocks.
  c->cipher_ctx_set_padding(ctx.get(), 0);
  int len = 0, fin = 0;
  if (n > 0 && c->cipher_update(ctx.get(), out, &len, in, static_cast<int>(n)) != 1) return false;
  if (c->cipher_final(ctx.get(), out + len, &fin) != 1) return false;
  // Output must be exactly as long as the input, because callers size their buffer to n
  // beforehand.
  return static_cast<size_t>(len + fin) == n;
}

std::string Md5Hex(std::string_view data) {
  const CryptoApi* c = Crypto();
  if (!c) return {};
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (c->digest(data.data(), data.size(), md, &len, c->md5(), nullptr) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // Each byte gives two digits, high half first: 0xAF becomes "af". An MD5 of 16 bytes thus gives
  // 32 lower-case characters, the form IsLowerHex accepts.
  for (unsigned int i = 0; i < len; ++i) {
    out += kHex[md[i] >> 4];
    out += kHex[md[i] & 15];
  }
  return out;
}

bool IsLowerHex(std::string_view s, size_t n) {
  if (s.size() != n) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

// Overwrites the key in place, two digits per byte: "4f" gives 4 * 16 + 15 = 79. It stops at the
// first bad or incomplete pair, and the remaining bytes keep the values the caller put there.
void HexToKey(AesKey& key, std::string_view hex) {
  for (size_t i = 0; i < key.size(); ++i) {
    if (2 * i + 1 >= hex.size()) return;
    int hi = HexValue(hex[2 * i]), lo = HexValue(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return;
    key[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
}

int AesEncryptText(std::string_view text, const AesKey& key, std::string& out) {
  out.clear();
  // Rounds up to whole blocks: 20 bytes give 35 / 16 * 16 = 32, while 16 stay 16 with no extra
  // block. Empty text gives 0, the same result as a failure, so callers test for a positive
  // length.
  size_t n = (text.size() + 15) / 16 * 16;
  if (n == 0) return 0;
  std::string padded(text);
  padded.resize(n, '\0');  // the short last block is filled with zero bytes
  out.resize(n);
  if (!CbcRun(true, key, reinterpret_cast<const unsigned char*>(padded.data()), n,
              reinterpret_cast<unsigned char*>(out.data()))) {
    out.clear();
    return 0;
  }
  return static_cast<int>(n);
}

// Returns 1 for success, not a length. The zero fill is still at the end of out, and callers cut
// it off by reading the result as a C string.
int AesDecryptBytes(std::string_view cipher, const AesKey& key, std::string& out) {
  out.clear();
  if (cipher.size() % 16 != 0) return 0;
  out.resize(cipher.size());
  if (!CbcRun(false, key, reinterpret_cast<const unsigned char*>(cipher.data()), cipher.size(),
              reinterpret_cast<unsigned char*>(out.data()))) {
    out.clear();
    return 0;
  }
  return 1;
}

std::string EncodeBase64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  size_t rest = bytes.size() - i;
  // One byte left over gives two characters and "==": "M" is 77, whose top six bits are 19 ("T")
  // and whose last two, shifted up, are 16 ("Q"), so the result is "TQ==".
  if (rest == 1) {
    uint32_t v = uint8_t(bytes[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// Returns the number of bytes, 0 for empty text and -1 for malformed or too long text. White space
// is skipped and a zero character ends the input. After -1, out may hold the groups decoded so
// far.
int DecodeBase64(std::string_view text, std::string& out, size_t max_out) {
  out.clear();
  uint32_t acc = 0;
  int nchars = 0;  // characters in the current group
  size_t i = 0;
  for (; i < text.size() && text[i] != '\0'; ++i) {
    char c = text[i];
    if (IsSpace(c)) continue;
    if (c == '=') break;
    int v = Base64Value(c);
    if (v < 0) return -1;
    acc = (acc << 6) | uint32_t(v);
    if (++nchars == 4) {
      // Checked before the bytes are added, here and in the padded endings, so out never grows
      // past max_out.
      if (out.size() + 3 > max_out) return -1;
      out += char((acc >> 16) & 0xFF);
      out += char((acc >> 8) & 0xFF);
      out += char(acc & 0xFF);
      acc = 0;
      nchars = 0;
    }
  }
  if (i < text.size() && text[i] == '=') {
    // "=" may stand third (then a second one follows) or fourth in a group.
    if (nchars == 2) {
      size_t j = i + 1;
      while (j < text.size() && IsSpace(text[j])) ++j;
      if (j >= text.size() || text[j] != '=') return -1;
      i = j;
      // Two characters carry 12 bits for one byte. "TQ==" gives 19 * 64 + 16 = 1232; its low four
      // bits are zero, and 1232 >> 4 is 77, "M".
      if (acc & 0xF) return -1;  // spare low bits must be zero
      if (out.size() + 1 > max_out) return -1;
      out += char((acc >> 4) & 0xFF);
    } else if (nchars == 3) {
      // Three characters carry 18 bits for two bytes, so two bits are spare.
      if (acc & 0x3) return -1;
      if (out.size() + 2 > max_out) return -1;
      out += char((acc >> 10) & 0xFF);
      out += char((acc >> 2) & 0xFF);
    } else {
      return -1;
    }
    // After the closing "=" only white space may follow, up to the end or a zero character.
    for (++i; i < text.size() && text[i] != '\0'; ++i)
      if (!IsSpace(text[i])) return -1;
  } else if (nchars != 0) {
    return -1;  // ends inside a group without padding
  }
  return static_cast<int>(out.size());
}

bool ReplaceAll(std::string& s, char from, char to) {
  for (char& c : s)
    if (c == from) c = to;
  return true;
}

// The swap can be undone without loss because neither '#' nor '_' belongs to the Base64 alphabet.
// The '=' padding is left alone.
void MapForTransport(std::string& s) {
  ReplaceAll(s, '+', '#');
  ReplaceAll(s, '/', '_');
}

void UnmapFromTransport(std::string& s) {
  ReplaceAll(s, '#', '+');
  ReplaceAll(s, '_', '/');
}

std::string AnsiToUtf8(const std::string& s) { return s; }
std::string Utf8ToAnsi(const std::string& s) { return s; }

// The product's "ANSI code page" is UTF-8.
std::string WideToAnsi(const std::u16string& s) { return base::UTF16ToUTF8(s); }

std::u16string AnsiToWide(const std::string& s) { return base::UTF8ToUTF16(s); }

std::string WriteJson(const Json::Value& v) {
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  b["emitUTF8"] = true;
  return Json::writeString(b, v);
}

bool ParseJson(std::string_view text, Json::Value& out) {
  Json::CharReaderBuilder b;
  b["allowComments"] = true;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  std::string errs;
  out = Json::Value();
  // The reader throws for some texts (nesting deeper than its limit): that is a text that does
  // not parse, like any other.
  try {
    return r->parse(text.data(), text.data() + text.size(), &out, &errs);
  } catch (const std::exception&) {
    out = Json::Value();
    return false;
  }
}

// The second pass hashes the 32 hex characters of the first, not its 16 raw bytes.
std::string SignInDigest(std::string_view password) { return Md5Hex(Md5Hex(password)); }

std::string DigestForPass(std::string_view pass) {
  // A pass made of the prefix and 32 lower-case hex digits is taken as a finished digest and not
  // hashed again; BuildClientInfo writes this form. Anything else, even the prefix with upper-case
  // digits, is hashed as a password.
  if (pass.substr(0, kDigestPrefix.size()) == kDigestPrefix &&
      IsLowerHex(pass.substr(kDigestPrefix.size()), 32))
    return std::string(pass.substr(kDigestPrefix.size()));
  return SignInDigest(pass);
}

std::string EncryptField(const AesKey& key, std::string_view text) {
  if (text.empty()) return {};
  std::string cipher;
  if (AesEncryptText(text, key, cipher) <= 0) return {};
  return EncodeBase64(cipher);
}

std::string DecryptField(const AesKey& key, std::string_view text) {
  if (text.empty()) return {};
  std::string bytes;
  // Text that isn't Base64, or whose bytes aren't whole blocks, comes back as it was, so the
  // caller gets a readable value and no error.
  if (DecodeBase64(text, bytes) < 1) return std::string(text);
  std::string clear;
  if (!AesDecryptBytes(bytes, key, clear)) return std::string(text);
  return std::string(clear.c_str());  // the zero fill of the last block ends the text
}

std::optional<std::string> SealJson(const AesKey& key, const Json::Value& v, size_t limit) {
  std::string json = WriteJson(v);
  // The limit applies to the JSON before enciphering; the sealed text is longer, since Base64
  // turns every 3 bytes into 4 characters.
  if (json.size() > limit) return std::nullopt;
  std::string cipher;
  if (AesEncryptText(json, key, cipher) <= 0) return std::nullopt;
  std::string text = EncodeBase64(cipher);
  MapForTransport(text);
  return text;
}

// Takes the text by value because the swap is undone in place. max_bytes bounds the decoded bytes,
// before anything is deciphered.
bool OpenSealed(const AesKey& key, std::string text, Json::Value& out, size_t max_bytes) {
  UnmapFromTransport(text);
  std::string bytes;
  if (DecodeBase64(text, bytes, max_bytes) < 1) return false;
  std::string clear;
  if (!AesDecryptBytes(bytes, key, clear)) return false;
  // c_str() ends the JSON at the first zero byte, so the fill of the last block never reaches the
  // parser.
  return ParseJson(clear.c_str(), out);
}

// Expects a finished digest, not a password. ra is sent as a decimal string, and the "authon=" in
// front stays outside the sealed part.
std::optional<std::string> BuildAuthon(const AesKey& key, const std::string& mail,
                                       const std::string& digest, int ra, bool with_version) {
  Json::Value v(Json::objectValue);
  if (with_version) v["version"] = "1.0";
  v["mail"] = mail;
  v["pass"] = digest;
  v["ra"] = std::to_string(ra);
  auto sealed = SealJson(key, v, kMaxAuthonJson);
  if (!sealed) return std::nullopt;
  return "authon=" + *sealed;
}

std::string BuildClientInfo(const AesKey& key, const std::string& mail, const std::string& digest) {
  Json::Value v(Json::objectValue);
  v["mail"] = mail;
  v["pass"] = std::string(kDigestPrefix) + digest;
  v["client"] = "windows";
  std::string json = WriteJson(v);
  std::string cipher;
  if (AesEncryptText(json, key, cipher) <= 0) return {};
  // Plain Base64 without the transport swap and without a size limit, unlike SealJson; a failure
  // gives an empty text.
  return EncodeBase64(cipher);
}

}  // namespace account
