// A private temporary folder for one test, removed afterwards.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "win32.h"

class KernelTempDir {
 public:
  KernelTempDir() {
    // mkdtemp replaces the X's in place, so it needs a writable buffer, which then holds the final
    // path. On failure path_ stays empty.
    std::string tmpl = (std::filesystem::temp_directory_path() / "velm-kernel-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~KernelTempDir() {
    // With an error code remove_all reports failure without throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::u16string WFile(const std::string& name) const { return velm::Utf8ToUtf16(File(name)); }

  // Binary mode keeps the bytes as given; an existing file is replaced.
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // A file that cannot be opened reads as an empty string.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  std::string path_;
};
