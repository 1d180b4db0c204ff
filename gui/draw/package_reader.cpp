#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "base/file_name_conversions.h"
#include "common/zu_string_util.h"
#include "gui/draw/skin_image.h"

namespace {

// Set once an open succeeded; a failed open leaves it clear so a later read tries again.
bool g_opened = false;

uint8_t* ReadCurrentEntry(unzFile zip, size_t* out_length) {
  char name[260];
  unz_file_info info;
  if (unzGetCurrentFileInfo(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) return nullptr;
  if (info.uncompressed_size > kMaxPackageEntrySize) return nullptr;
  if (unzOpenCurrentFile(zip) != UNZ_OK) return nullptr;
  size_t size = info.uncompressed_size;
  uint8_t* data = new (std::nothrow) uint8_t[size ? size : 1];
  if (!data) {
    unzCloseCurrentFile(zip);
    return nullptr;
  }
  size_t got = 0;
  while (got < size) {
    int n = unzReadCurrentFile(zip, data + got, static_cast<unsigned>(std::min<size_t>(size - got, 1u << 30)));
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  // A short read or a CRC mismatch means a damaged package: its bytes are not handed out.
  uint8_t probe;
  bool more = got == size && unzReadCurrentFile(zip, &probe, 1) > 0;
  int close = unzCloseCurrentFile(zip);
  if (got != size || more || close != UNZ_OK) {
    delete[] data;
    return nullptr;
  }
  *out_length = size;
  return data;
}

std::string NormalizedEntryName(std::string entry) {
  ReplaceAll(&entry, "\\\\\\", "\\");
  ReplaceAll(&entry, "\\", "/");
  ReplaceAll(&entry, "//", "/");
  return entry;
}

// Entry names compare without regard to ASCII case.
std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

int ReplaceAll(std::string* text, const std::string& find, const std::string& replacement) {
  if (!text || find.empty()) return 0;
  int count = 0;
  size_t pos = 0;
  while ((pos = text->find(find, pos)) != std::string::npos) {
    text->replace(pos, find.size(), replacement);
    pos += replacement.size();
    ++count;
  }
  return count;
}

PackageReader::PackageReader() = default;

PackageReader::~PackageReader() {
  if (archive_) unzClose(archive_);
}

bool PackageReader::IsOpen() const {
  std::lock_guard<std::mutex> lock(mu_);
  return archive_ != nullptr;
}

std::string PackageReader::package_path() const {
  std::lock_guard<std::mutex> lock(mu_);
  return package_path_;
}

void PackageReader::Open() {
  std::lock_guard<std::mutex> lock(mu_);
  OpenLocked();
}

void PackageReader::OpenLocked() {
  if (g_opened) return;
  if (package_path_.empty()) return;
  archive_ = unzOpen64(package_path_.c_str());
  indexed_ = nullptr;
  g_opened = archive_ != nullptr;
}

void PackageReader::Reopen(const char* package_path) {
  if (!package_path || !*package_path) return;
  std::lock_guard<std::mutex> lock(mu_);
  if (archive_) unzClose(archive_);
  archive_ = nullptr;
  package_path_ = package_path;
  archive_ = unzOpen64(package_path_.c_str());
  indexed_ = nullptr;
  g_opened = archive_ != nullptr;
}

#ifdef VELM_TEST_HOOKS
void PackageReader::ResetForTesting() {
  std::lock_guard<std::mutex> lock(mu_);
  if (archive_) unzClose(archive_);
  archive_ = nullptr;
  indexed_ = nullptr;
  package_path_.clear();
  g_opened = false;
}
#endif

uint8_t* PackageReader::ReadLocked(std::string entry, size_t* out_length) {
  if (!archive_) return nullptr;
  if (indexed_ != archive_) {
    index_.clear();
    indexed_ = archive_;
    char name[1024];
    unz_file_info64 info;
    for (int rc = unzGoToFirstFile(archive_); rc == UNZ_OK; rc = unzGoToNextFile(archive_)) {
      unz64_file_pos pos;
      if (unzGetCurrentFileInfo64(archive_, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
          unzGetFilePos64(archive_, &pos) != UNZ_OK)
        continue;
      // The first of two names that differ only in case is the one found, as a directory walk would.
      index_.emplace(LowerAscii(name), std::make_pair(pos.pos_in_zip_directory, pos.num_of_file));
    }
  }
  auto it = index_.find(LowerAscii(NormalizedEntryName(std::move(entry))));
  if (it == index_.end()) return nullptr;
  unz64_file_pos pos{it->second.first, it->second.second};
  if (unzGoToFilePos64(archive_, &pos) != UNZ_OK) return nullptr;
  return ReadCurrentEntry(archive_, out_length);
}

uint8_t* PackageReader::ReadEntry(const char* package_path, const char* entry_name, size_t* out_length) {
  if (out_length) *out_length = 0;
  if (!package_path || !entry_name || !out_length || !*package_path) return nullptr;
  std::lock_guard<std::mutex> lock(mu_);
  package_path_ = package_path;
  OpenLocked();
  return ReadLocked(entry_name, out_length);
}

uint8_t* PackageReader::ReadEntryW(const WCHAR* package_path, const WCHAR* entry_name, size_t* out_length) {
  if (out_length) *out_length = 0;
  if (!package_path || !entry_name || !out_length || !*package_path) return nullptr;
  std::string entry = WideToNarrow(entry_name, 0);
  std::lock_guard<std::mutex> lock(mu_);
  // With no archive open yet the wide path opens one; otherwise the open archive is read.
  if (!g_opened) {
    std::string kept = package_path_;
    // The package's own name: a folder whose name is not UTF-8 is carried byte for byte.
    if (!base::WideToFileName(package_path, &package_path_)) package_path_.clear();
    OpenLocked();
    if (!g_opened) package_path_ = kept;
  }
  return ReadLocked(std::move(entry), out_length);
}

PackageReader* GetPackageReader() {
  static PackageReader* reader = new PackageReader();
  return reader;
}

// Only a regular file is read: a folder would claim a length of 2^63 and a named pipe would block
// the caller for ever (it is opened without waiting for a writer).
uint8_t* ReadWholeFile(const char* path, const char* mode, size_t* out_length) {
  if (out_length) *out_length = 0;
  if (!path || !mode || !out_length) return nullptr;
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  FILE* f = ::fdopen(fd, mode);
  if (!f) {
    ::close(fd);
    return nullptr;
  }
  std::unique_ptr<FILE, int (*)(FILE*)> closer(f, std::fclose);
  if (std::fseek(f, 0, SEEK_END) != 0) return nullptr;
  long len = std::ftell(f);
  if (len < 0) return nullptr;
  std::fseek(f, 0, SEEK_SET);
  uint8_t* data = new (std::nothrow) uint8_t[len ? static_cast<size_t>(len) : 1];
  if (!data) return nullptr;
  *out_length = std::fread(data, 1, static_cast<size_t>(len), f);
  return data;
}

uint8_t* ReadWholeFileW(const WCHAR* path, const WCHAR* mode, size_t* out_length) {
  if (out_length) *out_length = 0;
  if (!path || !mode) return nullptr;
  std::string name;
  if (!base::WideToFileName(path, &name)) return nullptr;  // names no file
  return ReadWholeFile(name.c_str(), WideToNarrow(mode, 0).c_str(), out_length);
}
