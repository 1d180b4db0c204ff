// The plain value helpers of the controls: flags, numbers, loose colours and number formats. They
// need nothing of the framework but the string kit, so the fuzz target builds them on their own.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/zu_string_util.h"
#include "gui/controls/zu_control_util.h"
#include "gui/draw/small_wstring.h"

const char16_t kControlFace[] = u"微软雅黑";

bool ApplyBoolValue(bool* flag, const char* value) {
  if (!flag || !value) return false;
  if (std::strcmp(value, "true") == 0) {
    *flag = true;
    return true;
  }
  if (std::strcmp(value, "false") == 0) {
    *flag = false;
    return true;
  }
  return false;
}

bool ParseAlign(const std::string& value, int* out) {
  if (value == "near")
    *out = 0;
  else if (value == "center")
    *out = 1;
  else if (value == "far")
    *out = 2;
  else
    return false;
  return true;
}

int32_t StrToInt32(const char* value) {
  if (!value) return 0;
  errno = 0;
  long v = std::strtol(value, nullptr, 10);
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  return static_cast<int32_t>(v);
}

uint32_t ParseLooseColor(const std::string& value) {
  const char* begin = value.c_str();
  const size_t len = value.size();
  size_t pos = 0;
  long n[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4 && pos < len; ++i) {
    char* end = nullptr;
    n[i] = std::strtol(begin + pos, &end, 10);
    size_t stop = static_cast<size_t>(end - begin);
    if (stop == pos) {
      // Nothing readable here: step over one character and try the next number there.
      n[i] = 0;
      pos += 1;
      continue;
    }
    pos = stop;
    // Blanks, then at most one separator that does not start a number, may follow.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (pos < len && blank(begin[pos])) ++pos;
    if (pos < len) {
      const char c = begin[pos];
      const bool number_start = (c >= '0' && c <= '9') || c == '-' || c == '+';
      if (!number_start) pos += 1;
    }
  }
  auto b = [](long v) { return static_cast<uint32_t>(v) & 0xFFu; };
  return b(n[1]) | (b(n[2]) << 8) | (b(n[3]) << 16) | (b(n[0]) << 24);
}

bool IsSingleIntegerFormat(const std::u16string& format) {
  int conversions = 0;
  const size_t n = format.size();
  for (size_t i = 0; i < n; ++i) {
    if (format[i] != u'%') continue;
    ++i;
    if (i < n && format[i] == u'%') continue;  // "%%" prints one '%' and reads nothing
    while (i < n && (format[i] == u'-' || format[i] == u'0' || format[i] == u'#')) ++i;
    while (i < n && format[i] >= u'0' && format[i] <= u'9') ++i;
    if (i < n && format[i] == u'.') {
      ++i;
      while (i < n && format[i] >= u'0' && format[i] <= u'9') ++i;
    }
    if (i < n && (format[i] == u'l' || format[i] == u'h')) ++i;
    if (i >= n) return false;
    const char16_t type = format[i];
    if (type != u'd' && type != u'i' && type != u'u' && type != u'x' && type != u'X') return false;
    ++conversions;
  }
  return conversions == 1;
}

std::u16string FormatNumberText(const std::u16string& format, int n) {
  if (!IsSingleIntegerFormat(format)) return IntToWString(n);
  SmallWString s;
  s.Format(format.c_str(), n);
  return std::u16string(s.c_str());
}

