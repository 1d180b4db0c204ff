/*
 * Converts whole strings between UTF-8 and UTF-16, putting U+FFFD in place of ill-formed input and
 * carrying on. UTF-8 input takes a short path for ASCII and leaves other bytes to ReadUtf8Form;
 * UTF-16 input is first turned into code points, then written as one to four bytes each.
 */
#include "base/utf_string_conversions.h"

#include <cstdint>

namespace base {

bool UTF8ToUTF16(std::string_view utf8, std::u16string* out) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  out->clear();
  // Never more units than bytes: one allocation for a long text instead of a doubling series.
  out->reserve(n);
  bool ok = true;
  size_t i = 0;
  while (i < n) {
    if (s[i] < 0x80) {
      out->push_back(s[i++]);
      continue;
    }
    // Passing true for last makes a form cut off at the end an invalid one that takes its bytes,
    // so i moves on and the loop ends.
    const Utf8Form f = ReadUtf8Form(s + i, n - i, true);
    out->append(f.u, static_cast<size_t>(f.units));
    ok &= !f.invalid;
    i += f.bytes;
  }
  return ok;
}

std::u16string UTF8ToUTF16(std::string_view utf8) {
  std::u16string out;
  UTF8ToUTF16(utf8, &out);
  return out;
}

std::string UTF16ToUTF8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    // A pair counts only if the second unit exists and is a low surrogate. D83D DE00 gives 0x10000
    // + (0x3D << 10) + 0x200 = 0x1F600, written below as F0 9F 98 80.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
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
  return out;
}

// Each byte is widened without decoding, so the input must be below 0x80.
std::u16string ASCIIToUTF16(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace base
