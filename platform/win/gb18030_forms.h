// GB18030's four-byte forms in order: the n-th (from 81 30 81 30) is the linear index n. The first
// 39420 are characters of the BMP; supplementary characters start at 90 30 81 30. Shared by code
// page 936 and the build-time program that makes its tables.
#pragma once
#include <cstdint>

namespace velm::gb18030 {

constexpr uint32_t kFourByteBmpForms = 39420;
constexpr uint32_t kFourByteSupplementaryBase = 189000;

inline uint32_t FourByteIndex(const unsigned char* p) {
  return ((uint32_t(p[0] - 0x81) * 10 + uint32_t(p[1] - 0x30)) * 126 + uint32_t(p[2] - 0x81)) * 10 +
         uint32_t(p[3] - 0x30);
}

inline void FourByteForm(uint32_t index, char* out) {
  out[3] = static_cast<char>(0x30 + index % 10);
  index /= 10;
  out[2] = static_cast<char>(0x81 + index % 126);
  index /= 126;
  out[1] = static_cast<char>(0x30 + index % 10);
  index /= 10;
  out[0] = static_cast<char>(0x81 + index);
}

}  // namespace velm::gb18030
