/*
 * Works out the per-user data folder from an environment variable and creates and tests folders.
 * GetDataDir builds the path with PeekDataDir, then hands it to CreateDirectoryPath, which relies
 * on IsDirectory at every step. Wide paths become bytes through PathBytes before a system call,
 * and a path that cannot be converted counts as absent.
 */
#include "data_dir.h"

#include <sys/stat.h>

#include "base/file_name_conversions.h"
#include "win/kernel.h"
#include <vector>

#include "text_convert.h"

std::u16string ReadEnvironmentString(const std::u16string& name) {
  WCHAR buf[256] = {};
  // A value that does not fit makes the call return the size it needs, terminator included: 255
  // units are accepted, while 256 give 257 and are refused below.
  DWORD n = GetEnvironmentVariableW(name.c_str(), buf, 256);
  // Missing, or longer than the buffer: no value (the data folder is then unknown).
  if (n == 0 || n >= 256) return {};
  return std::u16string(buf, n);
}

std::u16string PeekDataDir() {
  std::u16string base = ReadEnvironmentString(u"APPDATA");
  // Without an application-data folder there is no data folder; callers then fail.
  if (base.empty()) return {};
  if (base.back() == u'/') base.pop_back();
  return base + u"/TavoReader/data/";
}

bool GetDataDir(std::u16string* out) {
  *out = PeekDataDir();
  if (out->empty()) return false;
  CreateDirectoryPath(*out);
  return true;
}

std::u16string GetDataDir() {
  std::u16string dir;
  GetDataDir(&dir);
  return dir;
}

bool IsDirectory(const std::u16string& path) {
  std::string bytes;
  if (path.empty() || !PathBytes(path, &bytes)) return false;
  struct stat st;
  return base::StatFileName(bytes, &st) && S_ISDIR(st.st_mode);
}

bool PathFileExists(const std::u16string& path) {
  std::string bytes;
  if (path.empty() || !PathBytes(path, &bytes)) return false;
  struct stat st;
  return base::StatFileName(bytes, &st);
}

bool CreateDirectoryPath(const std::u16string& path) {
  if (path.empty()) return false;
  if (IsDirectory(path)) return true;
  std::vector<std::u16string> missing;
  std::u16string work = path;
  // With only "/a" present, "/a/b/c/" collects "/a/b/c/", "/a/b/c" and "/a/b", then stops at "/a".
  while (!work.empty() && !IsDirectory(work)) {
    missing.push_back(work);
    size_t cut = work.rfind(u'/');
    if (cut == std::u16string::npos) break;
    work.resize(cut);
  }
  // Shortest first; a level that exists already simply fails.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    std::string bytes;
    if (PathBytes(*it, &bytes)) ::mkdir(bytes.c_str(), 0700);
  }
  // The mkdir results are ignored; this check alone decides, so a level made meanwhile by another
  // process does no harm.
  return IsDirectory(path);
}
