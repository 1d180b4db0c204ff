// Code-page conversion and detection: any bytes in any supported code page decode, encode back and
// are detected without a fault; the size query and the conversion agree.
#include "win32.h"
#include "win/mlang.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr UINT kPages[] = {CP_UTF8, 1200, 1201, 936, 950, 932, 949, 874, 1250, 1251, 1252,
                           1253, 1254, 1255, 1256, 1257, 1258, 437, 850};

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
