#include "base/file_name_conversions.h"

#include <cstdint>

namespace base {
namespace {

constexpr char16_t kCarrierFirst = 0xDC80;
constexpr char16_t kCarrierLast = 0xDCFF;

bool IsCarrier(char16_t c) { return c >= kCarrierFirst && c <= kCarrierLast; }
bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The length of the well-formed UTF-8 sequence at s[i] and its code point, or 0.
size_t WellFormedAt(std::string_view s, size_t i, char32_t* cp) {
  const auto b = static_cast<uint8_t>(s[i]);
  if (b < 0x80) {
    *cp = b;
    return 1;
  }
  size_t need;
  uint8_t lo = 0x80, hi = 0xBF;
  char32_t c;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
    c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    c = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;  // encoded surrogates are no text
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    c = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + need >= s.size()) return 0;
  for (size_t k = 1; k <= need; ++k) {
    const auto t = static_cast<uint8_t>(s[i + k]);
    if (t < lo || t > hi) return 0;
    c = (c << 6) | (t & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  *cp = c;
  return need + 1;
}

void AppendUtf8(char32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// One part of a path (no '/') as text to show.
}  // namespace

std::u16string FileNameToWide(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    char32_t cp = 0;
    const size_t len = WellFormedAt(bytes, i, &cp);
    if (len == 0) {
      // Each byte of a form that is no text is carried on its own.
      out.push_back(static_cast<char16_t>(0xDC00 + static_cast<uint8_t>(bytes[i])));
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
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

bool WideToFileName(std::u16string_view wide, std::string* bytes) {
  std::string out;
  out.reserve(wide.size());
  bool carried = false;
  for (size_t i = 0; i < wide.size(); ++i) {
    const char16_t c = wide[i];
    if (c == 0) {
      bytes->clear();
      return false;
    }
    if (IsHigh(c) && i + 1 < wide.size() && IsLow(wide[i + 1])) {
      AppendUtf8(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (wide[i + 1] - 0xDC00), &out);
      ++i;
    } else if (IsCarrier(c)) {
      out.push_back(static_cast<char>(c - 0xDC00));
      carried = true;
    } else if (IsSurrogate(c)) {
      bytes->clear();
      return false;
    } else {
      AppendUtf8(c, &out);
    }
  }
  // Carried bytes that join into a character (U+DCC3 U+DCA9 would be "é") name the file that the
  // character's own wide form names: such a name is refused, so each file has one wide name.
  if (carried && FileNameToWide(out) != wide) {
    bytes->clear();
    return false;
  }
  *bytes = std::move(out);
  return true;
}

bool HasCarriedBytes(std::u16string_view wide) {
  for (size_t i = 0; i < wide.size(); ++i) {
    if (IsHigh(wide[i]) && i + 1 < wide.size() && IsLow(wide[i + 1])) {
      ++i;
      continue;
    }
    if (IsCarrier(wide[i])) return true;
  }
  return false;
}

}  // namespace base
