#include "text_convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <memory>

#include "base/utf_string_conversions.h"
#include "book_stream.h"
#include "win/mlang.h"

FILE* OpenRegularFile(const std::string& path, const char* mode) {
  if (path.empty() || !mode) return nullptr;
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  FILE* f = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::fdopen(fd, mode) : nullptr;
  if (!f) ::close(fd);
  return f;
}

FILE* OpenFileWide(const std::u16string& path, const char* mode) { return OpenRegularFile(Utf16ToUtf8(path), mode); }

std::string Utf16ToUtf8(const std::u16string& text) { return base::UTF16ToUTF8(text); }

std::u16string Utf8ToUtf16(const std::string& text) { return base::UTF8ToUTF16(text); }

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
