#include "md5.h"

#include <cstring>

#include "text_convert.h"

namespace md5_space {
namespace {

constexpr uint32_t kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

inline uint32_t Rotl(uint32_t x, uint32_t c) { return (x << c) | (x >> (32 - c)); }

}  // namespace

md5_tools::md5_tools() : buffer_{}, count_{0, 0}, state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void md5_tools::Transform(const uint8_t block[64]) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i)
    m[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 | uint32_t(block[i * 4 + 2]) << 16 |
           uint32_t(block[i * 4 + 3]) << 24;
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) & 15;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) & 15;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) & 15;
    }
    uint32_t tmp = d;
    d = c;
    c = b;
    b = b + Rotl(a + f + kSine[i] + m[g], kShift[i]);
    a = tmp;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void md5_tools::Update(const void* bytes, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  size_t index = (count_[0] >> 3) & 63;
  uint64_t bits = (uint64_t(count_[1]) << 32 | count_[0]) + uint64_t(length) * 8;
  count_[0] = uint32_t(bits);
  count_[1] = uint32_t(bits >> 32);
  size_t part = 64 - index;
  size_t i = 0;
  if (length >= part) {
    std::memcpy(buffer_ + index, p, part);
    Transform(buffer_);
    for (i = part; i + 63 < length; i += 64) Transform(p + i);
    index = 0;
  }
  if (length > i) std::memcpy(buffer_ + index, p + i, length - i);
}

std::string md5_tools::HexDigest() {
  uint8_t bits[8];
  for (int i = 0; i < 4; ++i) {
    bits[i] = uint8_t(count_[0] >> (8 * i));
    bits[i + 4] = uint8_t(count_[1] >> (8 * i));
  }
  static const uint8_t kPad[64] = {0x80};
  size_t index = (count_[0] >> 3) & 63;
  size_t pad = index < 56 ? 56 - index : 120 - index;
  Update(kPad, pad);
  Update(bits, 8);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (uint32_t w : state_)
    for (int i = 0; i < 4; ++i) {
      uint8_t byte = uint8_t(w >> (8 * i));
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  return out;
}

}  // namespace md5_space

std::string Md5HexOfBuffer(const void* bytes, size_t length) {
  md5_space::md5_tools md5;
  md5.Update(bytes, length);
  return md5.HexDigest();
}

std::string Md5HexOfStream(FILE* stream) {
  try {
    md5_space::md5_tools md5;
    // Larger pieces than the classic 1 KiB: the same digest, far fewer calls on big books.
    static constexpr size_t kPiece = 64 * 1024;
    std::string buf(kPiece, '\0');
    size_t n;
    while ((n = std::fread(buf.data(), 1, kPiece, stream)) > 0) md5.Update(buf.data(), n);
    return md5.HexDigest();
  } catch (...) {
    return {};
  }
}

std::u16string FileMd5Hex(const std::u16string& path) {
  FILE* f = OpenFileWide(path, "rb");
  if (!f) return {};
  std::string hex = Md5HexOfStream(f);
  std::fclose(f);
  return NarrowToWideCp(hex, 0);
}

std::string PasswordDigest(const std::string& password) {
  std::string first = Md5HexOfBuffer(password.data(), password.size());
  return Md5HexOfBuffer(first.data(), first.size());
}
