// Writes small zip packages and files for the package and skin tests.
#pragma once
#include <minizip/zip.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

struct ZipEntry {
  std::string name;
  std::vector<uint8_t> data;
  bool stored = false;  // no compression, so tests can find and damage the bytes
};

inline bool WriteZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  zipFile z = zipOpen(path.c_str(), 0);
  if (!z) return false;
  for (const ZipEntry& e : entries) {
    zip_fileinfo info{};
    if (zipOpenNewFileInZip(z, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, e.stored ? 0 : Z_DEFLATED,
                            e.stored ? 0 : Z_DEFAULT_COMPRESSION) != ZIP_OK)
      return false;
    if (!e.data.empty()) zipWriteInFileInZip(z, e.data.data(), static_cast<unsigned>(e.data.size()));
    zipCloseFileInZip(z);
  }
  return zipClose(z, nullptr) == ZIP_OK;
}

inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  int c;
  while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  return out;
}

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}

// A fresh folder under the temporary directory, removed with its files at the end.
struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/velm_gui_XXXXXX";
    char* p = mkdtemp(tmpl);
    path = p ? p : "/tmp";
  }
  ~TempDir() {
    std::string cmd = "rm -rf '" + path + "'";
    if (std::system(cmd.c_str()) != 0) {}
  }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};
