// UTF-8 <-> UTF-16: the one conversion of the process (the Win32 subset's CP_UTF8 and velm::Utf8ToUtf16
// are this one). Ill-formed UTF-8 becomes U+FFFD, one for each maximal invalid subsequence (the
// Unicode standard's practice, as Windows does); an unpaired surrogate becomes U+FFFD. The
// conversions never fail.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace base {

std::u16string UTF8ToUTF16(std::string_view utf8);
// The same into *out (replacing what it held); false when something was replaced.
bool UTF8ToUTF16(std::string_view utf8, std::u16string* out);
std::string UTF16ToUTF8(std::u16string_view utf16);
std::u16string ASCIIToUTF16(std::string_view ascii);

}  // namespace base

VELM_PLATFORM_API_END

namespace base {

// One UTF-8 form at `p` (`avail` >= 1 bytes), read as UTF8ToUTF16 reads it: its UTF-16 unit(s) and
// the bytes it takes. An ill-formed form is one U+FFFD (`invalid`) for its longest valid start, or
// for its lone byte; the byte that broke it is read again. A form cut off by the end of the bytes
// takes no bytes while more may come (`last` false). For every loop of the process that reads
// UTF-8 form by form (piece by piece, or carrying what is no text).
struct Utf8Form {
  size_t bytes = 0;
  char16_t u[2] = {};
  int units = 0;
  bool invalid = false;
};

inline Utf8Form ReadUtf8Form(const unsigned char* p, size_t avail, bool last) {
  Utf8Form f;
  uint32_t c = p[0];
  if (c < 0x80) {
    f.bytes = 1;
    f.u[0] = static_cast<char16_t>(c);
    f.units = 1;
    return f;
  }
  // The lead byte fixes the length and the range of the first continuation byte (no overlong
  // forms, no encoded surrogates, nothing past U+10FFFF).
  int extra = 0;
  unsigned lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    extra = 1, c &= 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    extra = 2, c &= 0x0F;
    if (c == 0x0) lo = 0xA0;
    if (c == 0xD) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    extra = 3, c &= 0x07;
    if (c == 0x0) lo = 0x90;
    if (c == 0x4) hi = 0x8F;
  } else {
    f.bytes = 1;
    f.u[0] = 0xFFFD;
    f.units = 1;
    f.invalid = true;
    return f;
  }
  size_t j = 1;
  int k = 0;
  for (; k < extra && j < avail && p[j] >= lo && p[j] <= hi; ++k, ++j) {
    c = (c << 6) | (p[j] & 0x3F);
    lo = 0x80, hi = 0xBF;
  }
  if (k < extra && j == avail && !last) return f;  // cut off: wait for the rest
  f.bytes = j;
  if (k < extra) {
    f.u[0] = 0xFFFD;
    f.units = 1;
    f.invalid = true;
  } else if (c >= 0x10000) {
    c -= 0x10000;
    f.u[0] = static_cast<char16_t>(0xD800 + (c >> 10));
    f.u[1] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    f.units = 2;
  } else {
    f.u[0] = static_cast<char16_t>(c);
    f.units = 1;
  }
  return f;
}

}  // namespace base
