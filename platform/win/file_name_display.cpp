#include "win/file_name_display.h"

#include <algorithm>

#include "base/file_name_conversions.h"
#include "win/kernel.h"

namespace velm {
namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kCarrierFirst = 0xDC80;
constexpr char16_t kCarrierLast = 0xDCFF;

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The part read as GBK, when its bytes are GBK that reads back as the same bytes; else empty.
std::u16string ReadAsGbk(const std::string& bytes) {
  // One pass: code page 936 never gives more units than bytes. It gives lone bytes such as 0xFF
  // private-use characters, which show as nothing readable: such a part is no GBK name.
  std::u16string text(bytes.size(), u'\0');
  const int n = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                                    static_cast<int>(text.size()));
  if (n <= 0) return {};
  text.resize(static_cast<size_t>(n));
  if (std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 0xE000 && c <= 0xF8FF; })) return {};
  // Two spellings of one character (the euro sign is 0x80 and A2E3) would show two names as one.
  std::string back(bytes.size() * 2, '\0');
  const int m = WideCharToMultiByte(936, 0, text.data(), n, back.data(), static_cast<int>(back.size()), nullptr, nullptr);
  back.resize(static_cast<size_t>(std::max(m, 0)));
  return back == bytes ? text : std::u16string();
}

std::u16string PartForDisplay(std::u16string_view part) {
  std::string bytes;
  if (base::HasCarriedBytes(part) && base::WideToFileName(part, &bytes)) {
    // Names from Chinese archives are GBK; read whole, such a part shows as it was meant.
    std::u16string text = ReadAsGbk(bytes);
    if (!text.empty()) return text;
  }
  // Any other byte that is not text shows as \xNN, so two names that differ only in such bytes
  // show apart.
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  out.reserve(part.size());
  for (size_t i = 0; i < part.size(); ++i) {
    const char16_t c = part[i];
    if (IsHigh(c) && i + 1 < part.size() && IsLow(part[i + 1])) {
      out.push_back(c);
      out.push_back(part[++i]);
    } else if (c >= kCarrierFirst && c <= kCarrierLast) {
      out += {u'\\', u'x', kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
    } else {
      out.push_back(IsSurrogate(c) ? kReplacement : c);
    }
  }
  return out;
}

}  // namespace

std::u16string FileNameForDisplay(std::u16string_view wide) {
  std::u16string out;
  out.reserve(wide.size());
  size_t start = 0;
  for (;;) {
    const size_t slash = wide.find(u'/', start);
    out += PartForDisplay(wide.substr(start, slash == std::u16string_view::npos ? std::u16string_view::npos : slash - start));
    if (slash == std::u16string_view::npos) break;
    out.push_back(u'/');
    start = slash + 1;
  }
  return out;
}

}  // namespace velm
