#include "text_convert.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <memory>

#include "base/file_name_conversions.h"
#include "base/utf_string_conversions.h"
#include "book_stream.h"
#include "win/mlang.h"

static void ReserveText(std::u16string* text, size_t units) {
  text->reserve(units);
  // A whole book is one large block: huge pages cut the cost of first touching it.
  const size_t bytes = units * sizeof(char16_t);
  if (bytes < (size_t(4) << 20)) return;
  const uintptr_t huge = uintptr_t(2) << 20;
  uintptr_t begin = (reinterpret_cast<uintptr_t>(text->data()) + huge - 1) & ~(huge - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(text->data()) + bytes) & ~(huge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

FILE* OpenRegularFile(const std::string& path, const char* mode) {
  if (path.empty() || !mode) return nullptr;
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  FILE* f = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::fdopen(fd, mode) : nullptr;
  if (!f) ::close(fd);
  return f;
}

FILE* OpenFileWide(const std::u16string& path, const char* mode) {
  std::string bytes;
  return PathBytes(path, &bytes) ? OpenRegularFile(bytes, mode) : nullptr;
}

bool PathBytes(const std::u16string& path, std::string* bytes) { return base::WideToFileName(path, bytes); }

std::string Utf16ToUtf8(const std::u16string& text) { return base::UTF16ToUTF8(text); }

std::u16string Utf8ToUtf16(const std::string& text) { return Utf8ToUtf16(text.data(), text.size()); }

std::u16string Utf8ToUtf16(const char* bytes, size_t n) {
  std::u16string out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  // Every unit starts at a byte that is no continuation byte; four-byte forms take two units.
  size_t units = 0;
  for (size_t k = 0; k < n; ++k) units += ((p[k] & 0xC0) != 0x80) + (p[k] >= 0xF0);
  ReserveText(&out, units);
  size_t i = 0;
  while (i < n) {
    uint32_t c = p[i];
    int extra = 0;
    uint32_t min = 0;
    if (c < 0x80) {
      out += char16_t(c);
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, c &= 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, c &= 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, c &= 0x07, min = 0x10000;
    } else {
      out += u'\xFFFD';
      ++i;
      continue;
    }
    size_t j = i + 1;
    int k = 0;
    for (; k < extra && j < n && (p[j] & 0xC0) == 0x80; ++k, ++j) c = (c << 6) | (p[j] & 0x3F);
    if (k < extra || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out += u'\xFFFD';
      i = j;  // skip the lead byte and the continuation bytes it took
      continue;
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      out += char16_t(0xD800 + (c >> 10));
      out += char16_t(0xDC00 + (c & 0x3FF));
    } else {
      out += char16_t(c);
    }
    i = j;
  }
  return out;
}

const char* IcuConverterName(int codepage) {
  switch (codepage) {
    case 936: return "GB18030";
    case 950: return "windows-950";
    case 932: return "windows-31j";
    case 949: return "windows-949";
    case 874: return "windows-874";
    case 437: return "ibm-437";
    case 850: return "ibm-850";
    case 1250: return "windows-1250";
    case 1251: return "windows-1251";
    case 1252: return "windows-1252";
    case 1253: return "windows-1253";
    case 1254: return "windows-1254";
    case 1255: return "windows-1255";
    case 1256: return "windows-1256";
    case 1257: return "windows-1257";
    case 1258: return "windows-1258";
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    default: return nullptr;
  }
}

bool IsUtf8CodePage(int cp) { return cp == 0 || cp == 65001 || cp == 1 || cp == 3; }

namespace {

class StringSink final : public UnitSink {
 public:
  explicit StringSink(std::u16string* out) : out_(out) {}
  void Units(const char16_t* units, size_t count) override { out_->append(units, count); }

 private:
  std::u16string* out_;
};

}  // namespace

bool DecodeCodePage(int codepage, const char* bytes, size_t length, std::u16string* out) {
  out->clear();
  if (length == 0) return false;
  if (!IsUtf8CodePage(codepage) && !IcuConverterName(codepage)) return false;
  NarrowDecoder decoder(codepage, false);
  StringSink sink(out);
  if (!decoder.Decode(reinterpret_cast<const unsigned char*>(bytes), length, true, sink)) {
    out->clear();
    return false;
  }
  return !out->empty();
}

std::u16string NarrowToWideCp(const std::string& text, int codepage) {
  std::u16string out;
  if (text.empty()) return out;
  DecodeCodePage(codepage, text.data(), text.size(), &out);
  return out;
}

std::string WideToMultiByte(const std::u16string& text, int codepage) {
  if (text.empty()) return {};
  if (IsUtf8CodePage(codepage)) return Utf16ToUtf8(text);
  const char* name = IcuConverterName(codepage);
  if (!name) return {};
  UErrorCode err = U_ZERO_ERROR;
  UConverter* conv = ucnv_open(name, &err);
  if (U_FAILURE(err)) return {};
  std::string out(text.size() * 4 + 4, '\0');
  err = U_ZERO_ERROR;
  int32_t n = ucnv_fromUChars(conv, out.data(), int32_t(out.size()), reinterpret_cast<const UChar*>(text.data()),
                              int32_t(text.size()), &err);
  ucnv_close(conv);
  if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) return {};
  out.resize(size_t(n));
  return out;
}

int DetectCodePage(const char* bytes, size_t length, int default_cp, std::u16string* description) {
  IMultiLanguage2* ml = nullptr;
  if (FAILED(VelmCreateMultiLanguage(IID_IMultiLanguage2, reinterpret_cast<void**>(&ml))) || !ml) return default_cp;
  DetectEncodingInfo info{};
  INT size = INT(length > size_t(INT_MAX) ? INT_MAX : length);
  INT scores = 1;
  HRESULT hr = ml->DetectInputCodepage(0, 0, const_cast<CHAR*>(bytes), &size, &info, &scores);
  int cp = default_cp;
  if (SUCCEEDED(hr) && scores == 1) {
    cp = int(info.nCodePage);
    WCHAR desc[260] = {};
    if (SUCCEEDED(ml->GetCodePageDescription(info.nCodePage, info.nLangID, desc, 260)) && description)
      *description = desc;
  }
  ml->Release();
  return cp;
}

std::u16string DecodeBookText(const char* bytes, size_t length, int detected_cp) {
  std::u16string text;
  StringSink sink(&text);
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  BookDecoder decoder(b, length, detected_cp);
  decoder.Feed(b, length, sink);
  decoder.Finish(sink);
  return text;
}
