/*
 * Converts between narrow and wide text, splits strings and turns numbers into text and back. The
 * conversions answer empty input themselves and pass the rest to zu_internal; Utf8ToAnsi() goes
 * through UTF-16, and WStringToInt() narrows its text first so that StringToInt() holds the only
 * digit parser.
 */
#include "common/zu_string_util.h"

#include <cctype>
#include <climits>
#include <exception>

#include "common/zu_codepage.h"

std::u16string NarrowToWide(const std::string& text, unsigned int code_page) {
  if (text.empty()) return std::u16string();
  return zu_internal::MultiByteToWide(text, code_page);
}

std::string WideToNarrow(const std::u16string& text, unsigned int code_page) {
  if (text.empty()) return std::string();
  return zu_internal::WideToMultiByte(text, code_page);
}

std::string Utf8ToAnsi(const std::string& utf8) {
  std::u16string wide = NarrowToWide(utf8, zu_internal::kCodePageUtf8);
  std::string out = WideToNarrow(wide, 0);
  // The result stops at the first terminator, as a C string would.
  size_t nul = out.find('\0');
  if (nul != std::string::npos) out.resize(nul);
  return out;
}

// With the delimiter "," the text "a,,b," gives "a", "" and "b": the piece after the last
// delimiter is added only when it is not empty.
bool SplitString(const std::string& text, const std::string& delimiter, std::vector<std::string>* out) {
  if (text.empty() || delimiter.empty() || !out) return false;
  try {
    out->clear();
    // One pass from a moving start: the rest of the text is never copied again.
    size_t start = 0, pos;
    while ((pos = text.find(delimiter, start)) != std::string::npos) {
      out->push_back(text.substr(start, pos - start));
      start = pos + delimiter.size();
    }
    if (start < text.size()) out->push_back(text.substr(start));
  } catch (const std::exception&) {
    out->clear();
    return false;
  }
  return true;
}

int StringToInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool neg = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    // The cap is 2147483648, one above INT_MAX, so that -2147483648 still comes out exact; a
    // positive value there is cut to INT_MAX below.
    if (v > 0x7fffffffLL + 1) v = 0x7fffffffLL + 1;  // saturate instead of overflowing
  }
  if (neg) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  return int(v);
}

int WStringToInt(const std::u16string& text) { return StringToInt(WideToNarrow(text, 0)); }

std::string IntToString(long long value) { return std::to_string(value); }

std::u16string IntToWString(long long value) {
  std::string narrow = std::to_string(value);
  // Digits and the minus sign are ASCII, so widening char by char gives valid UTF-16.
  return std::u16string(narrow.begin(), narrow.end());
}
