#include "common/zu_codepage.h"

#include <cstring>
#include <vector>

#include "win32.h"

namespace zu_internal {

// Two passes, as the system conversion is used everywhere: measure (terminator included), then
// convert into a zeroed buffer one longer. The text ends at its first terminator. UTF-8 (the ANSI
// page here) goes through the platform kit in one pass, as the system conversion decodes it: long
// texts (a whole edit box's "Set") were decoded twice and copied three times.
std::u16string MultiByteToWide(const std::string& text, unsigned int code_page) {
  const bool utf8 = code_page == CP_UTF8 || ((code_page == CP_ACP || code_page == CP_THREAD_ACP) && GetACP() == CP_UTF8);
  if (utf8 && text.size() < 0x1FFFFFFF) {
    const size_t n = std::strlen(text.c_str());
    return velm::Utf8ToUtf16(n == text.size() ? text : text.substr(0, n));
  }
  int n = MultiByteToWideChar(code_page, 0, text.c_str(), -1, nullptr, 0);
  if (n <= 0) return std::u16string();
  std::vector<WCHAR> buf(static_cast<size_t>(n) + 1, 0);
  if (MultiByteToWideChar(code_page, 0, text.c_str(), -1, buf.data(), n) <= 0) return std::u16string();
  return std::u16string(buf.data());
}

std::string WideToMultiByte(const std::u16string& text, unsigned int code_page) {
  int n = WideCharToMultiByte(code_page, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::vector<char> buf(static_cast<size_t>(n) + 1, 0);
  if (WideCharToMultiByte(code_page, 0, text.c_str(), -1, buf.data(), n, nullptr, nullptr) <= 0)
    return std::string();
  return std::string(buf.data());
}

}  // namespace zu_internal
