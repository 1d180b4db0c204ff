/*
 * Turns bytes into UTF-16 and back, and opens the files they come from. A wide path becomes the
 * system's bytes before it is opened. Bytes of unknown encoding go through DetectCodePage, whose
 * answer DecodeBookText takes along with the same bytes, while DecodeCodePage serves callers that
 * already know the page. Decoded units are collected through a StringSink, except for UTF-16
 * pages, which DecodeCodePage hands to the platform call.
 */
#include "text_convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <memory>

#include "base/file_name_conversions.h"
#include "base/utf_string_conversions.h"
#include "book_stream.h"
#include "win/kernel.h"
#include "win/mlang.h"

FILE* OpenRegularFile(const std::string& path, const char* mode) {
  if (path.empty() || !mode) return nullptr;
  // O_NONBLOCK lets the open of a FIFO return at once, so the type check is reached. The check
  // uses fstat on the descriptor, so the file checked is the file read even if the name is
  // replaced meanwhile.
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

std::u16string Utf8ToUtf16(const std::string& text) { return base::UTF8ToUTF16(text); }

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
  // The sign is tested before the cast, since -1 would turn into page 4294967295.
  if (!IsUtf8CodePage(codepage) && (codepage < 0 || !IsValidCodePage(UINT(codepage)))) return false;
  if (codepage == 1200 || codepage == 1201) {  // UTF-16 bytes: the platform's conversion at once
    if (length > size_t(INT_MAX)) return false;
    const int n = MultiByteToWideChar(UINT(codepage), 0, bytes, int(length), nullptr, 0);
    if (n <= 0) return false;
    out->resize(size_t(n));
    out->resize(size_t(std::max(0, MultiByteToWideChar(UINT(codepage), 0, bytes, int(length), out->data(), n))));
    return !out->empty();
  }
  NarrowDecoder decoder(codepage);
  StringSink sink(out);
  if (!decoder.Decode(reinterpret_cast<const unsigned char*>(bytes), length, true, sink)) {
    // Units may have reached the sink before the failure. Clearing them keeps the rule that false
    // comes with an empty out, which lets NarrowToWideCp ignore the result.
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
  if (codepage < 0 || text.size() > size_t(INT_MAX)) return {};
  // The platform's conversion, into a zeroed buffer one byte longer than needed.
  const int n = WideCharToMultiByte(UINT(codepage), 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(size_t(n) + 1, '\0');
  const int written =
      WideCharToMultiByte(UINT(codepage), 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
  if (written <= 0) return {};
  // Drops the spare byte: with n and written both 4, the buffer of 5 bytes is cut to 4.
  out.resize(size_t(written));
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
  // S_FALSE passes SUCCEEDED too, so the count is checked as well: it goes in as the room in info
  // and comes back as the number of results.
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
  // The decoder gets the whole buffer with detected_cp before any of it is fed. Finish comes last
  // because it can still add units to text.
  BookDecoder decoder(b, length, detected_cp);
  decoder.Feed(b, length, sink);
  decoder.Finish(sink);
  return text;
}
