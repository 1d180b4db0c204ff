// Small UTF-8/UTF-16 helpers for the font, GDI+ and codec code (file paths and family names).
#pragma once
#include <string>

#include "base/file_name_conversions.h"

namespace velm::fonts {

// Joins surrogate pairs before encoding, so a character beyond the BMP becomes one four-byte
// sequence; a lone surrogate becomes U+FFFD. The reserve is only a starting size, since one unit
// can need three bytes.
inline std::string ToUtf8(const std::u16string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra ++i keeps the low half
      // from being read again as a lone surrogate.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Invalid sequences become U+FFFD.
inline std::u16string ToUtf16(const std::string& s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    char32_t c;
    int extra;
    if (b < 0x80) { c = b; extra = 0; }
    else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; extra = 1; }
    else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; extra = 2; }
    else if ((b & 0xF8) == 0xF0) { c = b & 0x07; extra = 3; }
    else { out += u'\uFFFD'; ++i; continue; }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      // A bad or cut-off sequence consumes only its lead byte, so decoding resumes at the very
      // next byte: E2 82 41 gives U+FFFD for E2, U+FFFD for the stray 82, then "A".
      if (i + k >= n || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) { ok = false; break; }
      c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    if (!ok) { out += u'\uFFFD'; ++i; continue; }
    i += extra + 1;
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else {
      // Four-byte forms can reach past U+10FFFF: F4 90 80 80 decodes to 0x110000. All four bytes
      // are already consumed here, so one U+FFFD stands for the whole sequence.
      out += u'\uFFFD';
    }
  }
  return out;
}

// A file path from a wide path: the name's own bytes (base/file_name_conversions.h), and "\" written
// as "/" (paths use '/'); empty for a path that names no file.
inline std::string PathFromWide(const char16_t* path) {
  std::u16string s;
  // A null path reads as an empty string.
  for (size_t i = 0; path && path[i]; ++i) s.push_back(path[i] == u'\\' ? u'/' : path[i]);
  std::string bytes;
  return base::WideToFileName(s, &bytes) ? bytes : std::string();
}

// Folds ASCII letters only and so does not depend on the locale; U+00C9, for example, stays as it
// is.
inline std::u16string Lower(std::u16string s) {
  for (auto& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return s;
}

}  // namespace velm::fonts
