// The account server's envelope: AES-128-CBC under the shared key (the key doubles as the vector),
// Base64, and the "+"/"/" mapping that lets Base64 travel in a form body unescaped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <json/value.h>

namespace account {

using AesKey = std::array<unsigned char, 16>;

// Two hex digits per byte, high digit first; stops at the first character that is not a hex digit
// and leaves the remaining bytes as they were.
void HexToKey(AesKey& key, std::string_view hex);

// Cipher bytes of `text` (without terminator); the last partial block is filled with zero bytes, an
// empty text gives no bytes. Returns the number of cipher bytes (16 x ceil(n / 16)), 0 on failure.
int AesEncryptText(std::string_view text, const AesKey& key, std::string& out);
// Decrypts whole blocks. Returns 1, or 0 when the key cannot be set up or the length is not a
// multiple of the block size.
int AesDecryptBytes(std::string_view cipher, const AesKey& key, std::string& out);

// RFC 4648 with "=" padding, no line breaks.
std::string EncodeBase64(std::string_view bytes);
// Skips white space; returns the byte count, 0 for an empty text, -1 for a text that is not Base64
// or that would decode to more than `max_out` bytes.
int DecodeBase64(std::string_view text, std::string& out, size_t max_out = SIZE_MAX);

// Replaces every occurrence of `from` by `to`.
bool ReplaceAll(std::string& s, char from, char to);
// "+" -> "#", "/" -> "_" for form bodies, and back.
void MapForTransport(std::string& s);
void UnmapFromTransport(std::string& s);

// The ANSI code page is UTF-8 here, so these only pass valid text through.
std::string AnsiToUtf8(const std::string& s);
std::string Utf8ToAnsi(const std::string& s);
std::string WideToAnsi(const std::u16string& s);
std::u16string AnsiToWide(const std::string& s);

// Compact JSON text (keys escaped by jsoncpp, UTF-8 kept as is).
std::string WriteJson(const Json::Value& v);
// Parses a whole text; comments allowed.
bool ParseJson(std::string_view text, Json::Value& out);

// The lowercase MD5 hex of the lowercase MD5 hex of the password: what sign-in sends.
std::string SignInDigest(std::string_view password);
// A remembered sign-in carries the digest, never the password; this marks it.
inline constexpr std::string_view kDigestPrefix = "md5md5:";
// The digest for a "pass" value: the value itself when it is a marked digest, else the digest of it.
std::string DigestForPass(std::string_view pass);

// Base64 of the cipher text of one value (no mapping); empty for an empty text.
std::string EncryptField(const AesKey& key, std::string_view text);
// The clear text of one value; empty for an empty input; the input itself when it is not a
// cipher text of ours.
std::string DecryptField(const AesKey& key, std::string_view text);

// The largest request texts the server takes: an "authon" form body must stay within 1,023 bytes.
inline constexpr size_t kMaxAuthonJson = 752;
inline constexpr size_t kMaxUploadJson = 1023;
inline constexpr size_t kMaxProfileField = 1023;

// Enciphers a JSON text into the mapped "authon" value; nullopt when it exceeds `limit` bytes.
std::optional<std::string> SealJson(const AesKey& key, const Json::Value& v, size_t limit);
// Reverses SealJson (mapping, Base64, AES, JSON); false on any failure.
bool OpenSealed(const AesKey& key, std::string text, Json::Value& out, size_t max_bytes = 1u << 20);

// The form body "authon=..." for a mail and a password digest; `with_version` adds the sign-in's
// "version" field. nullopt when the request would not fit.
std::optional<std::string> BuildAuthon(const AesKey& key, const std::string& mail,
                                       const std::string& digest, int ra, bool with_version);
// The automatic sign-in token: Base64 of the enciphered {"client","mail","pass"}, where "pass" is
// the marked digest.
std::string BuildClientInfo(const AesKey& key, const std::string& mail, const std::string& digest);

}  // namespace account
