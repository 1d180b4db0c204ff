/*
 * Computes MD5 digests of memory, streams, files and passwords as 32 lowercase hex digits. Update
 * cuts the input into 64-byte blocks, Transform mixes each block into state_, and the bytes left
 * over wait in buffer_ for the next call. HexDigest pads the message through Update as well, so it
 * comes last and once per object. FileMd5Hex first asks for a kept digest and reads the file only
 * when there is none.
 */
#include "md5.h"

#include <bit>
#include <cstring>

#include "book_digests.h"
#include "text_convert.h"

namespace md5_space {
namespace {

// The count must lie between 1 and 31, since a shift by 32 is undefined; the steps below use 4 to
// 23.
inline uint32_t Rotl(uint32_t x, uint32_t c) { return (x << c) | (x >> (32 - c)); }

}  // namespace

md5_tools::md5_tools() : buffer_{}, count_{0, 0}, state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

// The four rounds written out: the per-step shifts and constants are compile-time values. The
// word and constant are added first, off the chain of steps that each wait for the one before;
// in the second round the half of G that does not need b is added before b is known (the two
// halves have no bit in common, so adding them is or-ing them).
#define MD5_STEP(f, a, b, c, d, x, t, s) \
  a += x + t;                            \
  a += f(b, c, d);                       \
  a = Rotl(a, s) + b;
#define MD5_STEP_G(a, b, c, d, x, t, s) \
  a += x + t + (c & ~d);                \
  a += b & d;                           \
  a = Rotl(a, s) + b;
// Picks bit by bit: where x is 1 the result is z ^ y ^ z, which is y, and where x is 0 it is z.
#define MD5_F(x, y, z) (z ^ (x & (y ^ z)))
#define MD5_H(x, y, z) (x ^ y ^ z)
#define MD5_I(x, y, z) (y ^ (x | ~z))

void md5_tools::Transform(const uint8_t block[64]) {
  uint32_t m[16];
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(m, block, sizeof m);  // the words are little-endian: read in place, at any address
  } else {
    for (int i = 0; i < 16; ++i)
      m[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 | uint32_t(block[i * 4 + 2]) << 16 |
             uint32_t(block[i * 4 + 3]) << 24;
  }
  // The steps work on copies because the old state is added to the result at the end.
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  // The four variables change roles from step to step instead of being moved. Each step reads what
  // the one before wrote, so the order of these lines is part of the result.
  MD5_STEP(MD5_F, a, b, c, d, m[0], 0xd76aa478, 7)
  MD5_STEP(MD5_F, d, a, b, c, m[1], 0xe8c7b756, 12)
  MD5_STEP(MD5_F, c, d, a, b, m[2], 0x242070db, 17)
  MD5_STEP(MD5_F, b, c, d, a, m[3], 0xc1bdceee, 22)
  MD5_STEP(MD5_F, a, b, c, d, m[4], 0xf57c0faf, 7)
  MD5_STEP(MD5_F, d, a, b, c, m[5], 0x4787c62a, 12)
  MD5_STEP(MD5_F, c, d, a, b, m[6], 0xa8304613, 17)
  MD5_STEP(MD5_F, b, c, d, a, m[7], 0xfd469501, 22)
  MD5_STEP(MD5_F, a, b, c, d, m[8], 0x698098d8, 7)
  MD5_STEP(MD5_F, d, a, b, c, m[9], 0x8b44f7af, 12)
  MD5_STEP(MD5_F, c, d, a, b, m[10], 0xffff5bb1, 17)
  MD5_STEP(MD5_F, b, c, d, a, m[11], 0x895cd7be, 22)
  MD5_STEP(MD5_F, a, b, c, d, m[12], 0x6b901122, 7)
  MD5_STEP(MD5_F, d, a, b, c, m[13], 0xfd987193, 12)
  MD5_STEP(MD5_F, c, d, a, b, m[14], 0xa679438e, 17)
  MD5_STEP(MD5_F, b, c, d, a, m[15], 0x49b40821, 22)
  MD5_STEP_G(a, b, c, d, m[1], 0xf61e2562, 5)
  MD5_STEP_G(d, a, b, c, m[6], 0xc040b340, 9)
  MD5_STEP_G(c, d, a, b, m[11], 0x265e5a51, 14)
  MD5_STEP_G(b, c, d, a, m[0], 0xe9b6c7aa, 20)
  MD5_STEP_G(a, b, c, d, m[5], 0xd62f105d, 5)
  MD5_STEP_G(d, a, b, c, m[10], 0x02441453, 9)
  MD5_STEP_G(c, d, a, b, m[15], 0xd8a1e681, 14)
  MD5_STEP_G(b, c, d, a, m[4], 0xe7d3fbc8, 20)
  MD5_STEP_G(a, b, c, d, m[9], 0x21e1cde6, 5)
  MD5_STEP_G(d, a, b, c, m[14], 0xc33707d6, 9)
  MD5_STEP_G(c, d, a, b, m[3], 0xf4d50d87, 14)
  MD5_STEP_G(b, c, d, a, m[8], 0x455a14ed, 20)
  MD5_STEP_G(a, b, c, d, m[13], 0xa9e3e905, 5)
  MD5_STEP_G(d, a, b, c, m[2], 0xfcefa3f8, 9)
  MD5_STEP_G(c, d, a, b, m[7], 0x676f02d9, 14)
  MD5_STEP_G(b, c, d, a, m[12], 0x8d2a4c8a, 20)
  MD5_STEP(MD5_H, a, b, c, d, m[5], 0xfffa3942, 4)
  MD5_STEP(MD5_H, d, a, b, c, m[8], 0x8771f681, 11)
  MD5_STEP(MD5_H, c, d, a, b, m[11], 0x6d9d6122, 16)
  MD5_STEP(MD5_H, b, c, d, a, m[14], 0xfde5380c, 23)
  MD5_STEP(MD5_H, a, b, c, d, m[1], 0xa4beea44, 4)
  MD5_STEP(MD5_H, d, a, b, c, m[4], 0x4bdecfa9, 11)
  MD5_STEP(MD5_H, c, d, a, b, m[7], 0xf6bb4b60, 16)
  MD5_STEP(MD5_H, b, c, d, a, m[10], 0xbebfbc70, 23)
  MD5_STEP(MD5_H, a, b, c, d, m[13], 0x289b7ec6, 4)
  MD5_STEP(MD5_H, d, a, b, c, m[0], 0xeaa127fa, 11)
  MD5_STEP(MD5_H, c, d, a, b, m[3], 0xd4ef3085, 16)
  MD5_STEP(MD5_H, b, c, d, a, m[6], 0x04881d05, 23)
  MD5_STEP(MD5_H, a, b, c, d, m[9], 0xd9d4d039, 4)
  MD5_STEP(MD5_H, d, a, b, c, m[12], 0xe6db99e5, 11)
  MD5_STEP(MD5_H, c, d, a, b, m[15], 0x1fa27cf8, 16)
  MD5_STEP(MD5_H, b, c, d, a, m[2], 0xc4ac5665, 23)
  MD5_STEP(MD5_I, a, b, c, d, m[0], 0xf4292244, 6)
  MD5_STEP(MD5_I, d, a, b, c, m[7], 0x432aff97, 10)
  MD5_STEP(MD5_I, c, d, a, b, m[14], 0xab9423a7, 15)
  MD5_STEP(MD5_I, b, c, d, a, m[5], 0xfc93a039, 21)
  MD5_STEP(MD5_I, a, b, c, d, m[12], 0x655b59c3, 6)
  MD5_STEP(MD5_I, d, a, b, c, m[3], 0x8f0ccc92, 10)
  MD5_STEP(MD5_I, c, d, a, b, m[10], 0xffeff47d, 15)
  MD5_STEP(MD5_I, b, c, d, a, m[1], 0x85845dd1, 21)
  MD5_STEP(MD5_I, a, b, c, d, m[8], 0x6fa87e4f, 6)
  MD5_STEP(MD5_I, d, a, b, c, m[15], 0xfe2ce6e0, 10)
  MD5_STEP(MD5_I, c, d, a, b, m[6], 0xa3014314, 15)
  MD5_STEP(MD5_I, b, c, d, a, m[13], 0x4e0811a1, 21)
  MD5_STEP(MD5_I, a, b, c, d, m[4], 0xf7537e82, 6)
  MD5_STEP(MD5_I, d, a, b, c, m[11], 0xbd3af235, 10)
  MD5_STEP(MD5_I, c, d, a, b, m[2], 0x2ad7d2bb, 15)
  MD5_STEP(MD5_I, b, c, d, a, m[9], 0xeb86d391, 21)
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

// Input may come in pieces of any size with the same digest. A length of 0 touches no memory.
void md5_tools::Update(const void* bytes, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  // The count is in bits, so after 70 bytes it is 560, and (560 >> 3) & 63 says that 6 bytes wait
  // in buffer_.
  size_t index = (count_[0] >> 3) & 63;
  // Adding in 64 bits carries an overflow of the low word into the high one.
  uint64_t bits = (uint64_t(count_[1]) << 32 | count_[0]) + uint64_t(length) * 8;
  count_[0] = uint32_t(bits);
  count_[1] = uint32_t(bits >> 32);
  size_t part = 64 - index;
  size_t i = 0;
  // With 60 bytes waiting and 100 new ones, 4 complete the buffer, the next 64 are transformed
  // straight from the input, and the last 32 go to the start of buffer_.
  if (length >= part) {
    std::memcpy(buffer_ + index, p, part);
    Transform(buffer_);
    for (i = part; i + 63 < length; i += 64) Transform(p + i);
    index = 0;
  }
  if (length > i) std::memcpy(buffer_ + index, p + i, length - i);
}

std::string md5_tools::HexDigest() {
  // The length is saved before padding, because the Update calls below advance count_ too.
  uint8_t bits[8];
  for (int i = 0; i < 4; ++i) {
    bits[i] = uint8_t(count_[0] >> (8 * i));
    bits[i + 4] = uint8_t(count_[1] >> (8 * i));
  }
  static const uint8_t kPad[64] = {0x80};
  size_t index = (count_[0] >> 3) & 63;
  // Padding ends 8 bytes before a block boundary, leaving room for the length. With 55 bytes
  // waiting one pad byte is enough; with 60 the length no longer fits, so 60 more are added and
  // the message ends at 128. The result stays between 1 and 64, the size of kPad.
  size_t pad = index < 56 ? 56 - index : 120 - index;
  Update(kPad, pad);
  Update(bits, 8);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  // Each word is printed low byte first: 0x67452301 would come out as "01234567".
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

// Reads from the stream's current position and leaves it open. fread returns 0 at the end and on
// an error alike, so the digest may cover only part of the data, and the caller has to ask ferror.
// An exception, such as a failed allocation, gives an empty string.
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

// Empty when the file cannot be opened.
std::u16string FileMd5Hex(const std::u16string& path) {
  FILE* f = OpenFileWide(path, "rb");
  if (!f) return {};
  // A book's digest was kept when it was opened: closing it need not read it all once more.
  book_digests::Reading kept(fileno(f));
  std::string hex = kept.known();
  if (hex.empty()) {
    hex = Md5HexOfStream(f);
    // The error flag goes along with the digest, and it has to be read before fclose ends the
    // stream.
    kept.Keep(hex, !std::ferror(f));
  }
  std::fclose(f);
  return NarrowToWideCp(hex, 0);
}

// The second pass hashes the 32 hex characters of the first digest, not its 16 raw bytes, so a
// change to the case of the digits in HexDigest would change this result as well.
std::string PasswordDigest(const std::string& password) {
  std::string first = Md5HexOfBuffer(password.data(), password.size());
  return Md5HexOfBuffer(first.data(), first.size());
}
