/*
 * Converts text between UTF-8 and UTF-16 with its own decoder and encoder. The two functions at
 * the end check the code page and pass the text on; a page not treated as UTF-8 gives an empty
 * string, which looks the same as empty input. Malformed input does not stop a conversion, it
 * turns into U+FFFD.
 */
#include "gui/core/zu_codepage.h"

#include <cstdint>

namespace zu_internal {
namespace {

bool IsUtf8CodePage(unsigned int cp) { return cp == 0 || cp == 3 || cp == kCodePageUtf8; }

// UTF-8 to UTF-16; malformed sequences become U+FFFD, as the system conversion does by default.
std::u16string Utf8ToUtf16(const std::string& s) {
  std::u16string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size(), i = 0;
  while (i < n) {
    unsigned char c = p[i];
    uint32_t cp;
    size_t len;
    if (c < 0x80) { cp = c; len = 1; }
    else if (c >= 0xC2 && c <= 0xDF) { cp = c & 0x1F; len = 2; }
    else if (c >= 0xE0 && c <= 0xEF) { cp = c & 0x0F; len = 3; }
    else if (c >= 0xF0 && c <= 0xF4) { cp = c & 0x07; len = 4; }
    else { out.push_back(0xFFFD); ++i; continue; }
    size_t j = 1;
    for (; j < len && i + j < n; ++j) {
      unsigned char cc = p[i + j];
      // j is left at the count of bytes that fitted, and the error branch skips just those: E2 82
      // 41 gives one U+FFFD and then "A".
      if ((cc & 0xC0) != 0x80) break;
      cp = (cp << 6) | (cc & 0x3F);
    }
    bool ok = j == len;
    if (ok) {
      // Rejects overlong forms such as E0 80 80 and encoded surrogates such as ED A0 80; each
      // becomes a single U+FFFD.
      if (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
      if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ok = false;
    }
    if (!ok) { out.push_back(0xFFFD); i += j; continue; }
    if (cp >= 0x10000) {
      // U+1F600 leaves F600, which splits into D83D and DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

// Expects a code point up to U+10FFFF that is no surrogate; the caller sees to that. U+20AC
// becomes E2 82 AC.
void PutUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string& s) {
  std::string out;
  // Three bytes per unit is the upper bound, since a surrogate pair needs four bytes for two
  // units.
  out.reserve(s.size() * 3);
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      // Skips the low half, which is already part of the combined code point.
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    PutUtf8(out, c);
  }
  return out;
}

}  // namespace

std::u16string MultiByteToWide(const std::string& text, unsigned int code_page) {
  if (!IsUtf8CodePage(code_page)) return std::u16string();
  return Utf8ToUtf16(text);
}

std::string WideToMultiByte(const std::u16string& text, unsigned int code_page) {
  if (!IsUtf8CodePage(code_page)) return std::string();
  return Utf16ToUtf8(text);
}

}  // namespace zu_internal
