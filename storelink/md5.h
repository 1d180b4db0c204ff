// MD5 digests as lowercase hex text: book keys and the account password digest.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace md5_space {

class md5_tools {
 public:
  md5_tools();
  virtual ~md5_tools() = default;
  void Update(const void* bytes, size_t length);
  std::string HexDigest();  // finishes the digest; the state is spent afterwards

 private:
  void Transform(const uint8_t block[64]);
  uint8_t buffer_[64];
  uint32_t count_[2];  // message length in bits, low word first
  uint32_t state_[4];
};

}  // namespace md5_space

std::string Md5HexOfBuffer(const void* bytes, size_t length);
std::string Md5HexOfStream(FILE* stream);
std::u16string FileMd5Hex(const std::u16string& path);
std::string PasswordDigest(const std::string& password);
