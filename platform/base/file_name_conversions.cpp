#include "base/file_name_conversions.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "base/utf_string_conversions.h"

namespace base {
namespace {

constexpr char16_t kCarrierFirst = 0xDC80;
constexpr char16_t kCarrierLast = 0xDCFF;

bool IsCarrier(char16_t c) { return c >= kCarrierFirst && c <= kCarrierLast; }
bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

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
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t i = 0;
  while (i < bytes.size()) {
    const Utf8Form f = ReadUtf8Form(p + i, bytes.size() - i, true);
    if (f.invalid) {
      // Each byte of a form that is no text is carried on its own.
      out.push_back(static_cast<char16_t>(0xDC00 + p[i]));
      ++i;
      continue;
    }
    out.append(f.u, static_cast<size_t>(f.units));
    i += f.bytes;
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

std::string FileNameToUri(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  out.reserve(out.size() + bytes.size());
  for (const unsigned char c : bytes) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

bool UriToFileName(std::string_view uri, std::string* bytes) {
  bytes->clear();
  constexpr std::string_view kScheme = "file://";
  if (uri.substr(0, kScheme.size()) != kScheme || uri.size() == kScheme.size() || uri[kScheme.size()] != '/')
    return false;
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(uri.size());
  for (size_t i = kScheme.size(); i < uri.size(); ++i) {
    if (uri[i] != '%') {
      out.push_back(uri[i]);
      continue;
    }
    const int high = i + 2 < uri.size() ? hex(uri[i + 1]) : -1;
    const int low = i + 2 < uri.size() ? hex(uri[i + 2]) : -1;
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return false;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  *bytes = std::move(out);
  return true;
}

bool AbsoluteFileName(std::string_view name, std::string* absolute) {
  absolute->clear();
  if (name.empty()) return false;
  std::string whole;
  if (name[0] != '/') {
    std::string folder(4096, '\0');
    while (!::getcwd(folder.data(), folder.size())) {
      if (errno != ERANGE || folder.size() > (1u << 20)) return false;
      folder.assign(folder.size() * 2, '\0');
    }
    folder.resize(folder.find('\0'));
    // Linux answers a folder outside this process's root in a form that is no path.
    if (folder.empty() || folder[0] != '/') return false;
    whole = folder + "/";
  }
  whole.append(name);
  std::vector<std::string_view> parts;
  std::string_view rest(whole);
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  for (const std::string_view part : parts) {
    absolute->push_back('/');
    absolute->append(part);
  }
  if (absolute->empty() || whole.back() == '/') absolute->push_back('/');
  return true;
}

bool AbsoluteWideFileName(std::u16string_view name, std::u16string* absolute) {
  absolute->clear();
  std::string bytes, whole;
  if (!WideToFileName(name, &bytes) || !AbsoluteFileName(bytes, &whole)) return false;
  *absolute = FileNameToWide(whole);
  return true;
}

}  // namespace base
