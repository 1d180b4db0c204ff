// Values of popup elements read and written through the window handle, dates and UTF-8 texts.
#include <cstdio>
#include <ctime>

#include "base/utf_string_conversions.h"
#include "reader_window.h"

namespace {

// The element answers "Get" by filling args, and the text is read from the "ValueW" child. A null
// window gives an empty text.
std::u16string GetWideValue(const WCHAR* frame, const WCHAR* element, ZuWidgetWindow* window) {
  if (!window) return {};
  ZuGuiArgs args;
  window->ExecCmd(frame, element, u"Get", &args);
  return args.GetChildWString("ValueW");
}

bool LocalTime(int64_t seconds, std::tm* out) {
  // Seconds outside the range are refused before localtime_r is reached; both format functions
  // turn the false result into an empty text.
  if (seconds < INT64_C(-62135596800) || seconds > INT64_C(253402300799)) return false;  // years 1-9999
  std::time_t t = static_cast<std::time_t>(seconds);
  return localtime_r(&t, out) != nullptr;
}

}  // namespace

std::string GetWidgetValue(const WCHAR* frame, const WCHAR* element, ZuWidgetWindow* window) {
  if (!window) return {};
  ZuGuiArgs args;
  window->ExecCmd(frame, element, u"Get", &args);
  return args.GetChildString("Value");
}

std::u16string GetProfileValueW(const WCHAR* element, ZuWidgetWindow* window) {
  return GetWideValue(u"edit-user-profile", element, window);
}

// The wide text goes in under "Value", although GetProfileValueW reads it back under "ValueW". A
// null window makes this a no-op.
void SetProfileValueW(ZuWidgetWindow* window, const WCHAR* element, const std::u16string& value) {
  if (!window) return;
  ZuGuiArgs args;
  args.SetChildWString("Value", value);
  window->ExecCmd(u"edit-user-profile", element, u"Set", &args);
}

std::u16string GetHistoryKeyWord(ZuWidgetWindow* window) {
  return GetWideValue(u"history-view", u"EditKeyWord", window);
}

std::u16string GetLoginValueW(const WCHAR* element, ZuWidgetWindow* window) {
  return GetWideValue(u"user-login", element, window);
}

std::string FormatDate(int64_t seconds) {
  std::tm tm = {};
  if (!LocalTime(seconds, &tm)) return {};
  char buf[64];
  // std::tm counts years from 1900 and months from 0. With a UTC local zone, 0 seconds gives
  // tm_year 70, tm_mon 0 and tm_mday 1, hence "1970-01-01".
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

std::string FormatDateTime(int64_t seconds) {
  std::tm tm = {};
  if (!LocalTime(seconds, &tm)) return {};
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::u16string Utf8ToWide(const std::string& text) {
  if (text.empty()) return {};
  return base::UTF8ToUTF16(text);
}
