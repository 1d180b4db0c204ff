// Code-page conversion and detection: any bytes in any supported code page decode, encode back and
// are detected without a fault; the size query and the conversion agree; what was decoded and then
// encoded without the default character reads back as the same text; the piecewise decoder gives
// what the whole conversion gives.
#include "win32.h"
#include "win/mlang.h"

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr UINT kPages[] = {CP_UTF8, 1200, 1201, 936, 950, 932, 949, 874, 1250, 1251, 1252,
                           1253, 1254, 1255, 1256, 1257, 1258, 437, 850, 54936};

IMultiLanguage2* Detector() {
  static IMultiLanguage2* ml = [] {
    void* p = nullptr;
    if (FAILED(VelmCreateMultiLanguage(IID_IMultiLanguage2, &p))) std::abort();
    return static_cast<IMultiLanguage2*>(p);
  }();
  return ml;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  UINT cp = kPages[data[0] % (sizeof kPages / sizeof kPages[0])];
  DWORD mb_flags = (data[0] & 0x80) ? MB_ERR_INVALID_CHARS : 0;
  const char* src = reinterpret_cast<const char*>(data + 1);
  int n = static_cast<int>(size - 1);

  if (n > 0) {
    int need = MultiByteToWideChar(cp, mb_flags, src, n, nullptr, 0);
    if (need > 0) {
      std::vector<char16_t> wide(need);
      int got = MultiByteToWideChar(cp, mb_flags, src, n, wide.data(), need);
      if (got != need) std::abort();
      if (need > 1 && MultiByteToWideChar(cp, mb_flags, src, n, wide.data(), need - 1) != 0) std::abort();
      BOOL used = FALSE;
      bool unicode = cp == CP_UTF8 || cp == 1200 || cp == 1201;
      int back = WideCharToMultiByte(cp, 0, wide.data(), got, nullptr, 0, nullptr, unicode ? nullptr : &used);
      if (back > 0) {
        std::vector<char> narrow(back);
        if (WideCharToMultiByte(cp, 0, wide.data(), got, narrow.data(), back, nullptr,
                                unicode ? nullptr : &used) != back)
          std::abort();
        if (!used && cp != CP_UTF8) {
          // Nothing was lost on the way: the bytes written read back as the same text. (UTF-8 writes
          // an unpaired surrogate as U+FFFD without a flag; its decoder never makes one.)
          std::vector<char16_t> again(static_cast<size_t>(got) + 8);
          const int n2 = MultiByteToWideChar(cp, 0, narrow.data(), back, again.data(), static_cast<int>(again.size()));
          if (n2 != got ||
              std::memcmp(again.data(), wide.data(), sizeof(char16_t) * static_cast<size_t>(got)) != 0)
            std::abort();
        }
      }
      // Pieces of every size decode as the whole.
      velm::CodePageDecoder decoder(cp);
      if (decoder.valid()) {
        std::vector<char16_t> pieces(static_cast<size_t>(got) + 8);
        char16_t* dst = pieces.data();
        const size_t piece = 1 + data[0] % 5;
        for (int at = 0; at < n; at += static_cast<int>(piece)) {
          const char* from = src + at;
          const char* end = src + std::min(n, at + static_cast<int>(piece));
          if (decoder.Decode(&from, end, &dst, pieces.data() + pieces.size(), end == src + n) !=
              velm::CodePageDecoder::kDone)
            std::abort();
        }
        if (dst - pieces.data() != got ||
            std::memcmp(pieces.data(), wide.data(), sizeof(char16_t) * static_cast<size_t>(got)) != 0)
          std::abort();
      }
    }
  }

  DetectEncodingInfo info[4] = {};
  INT scores = 4;
  INT len = static_cast<INT>(size);
  Detector()->DetectInputCodepage(MLDETECTCP_NONE, 0, reinterpret_cast<CHAR*>(const_cast<uint8_t*>(data)), &len,
                                  info, &scores);
  return 0;
}
