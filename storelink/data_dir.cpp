#include "data_dir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#include "text_convert.h"

std::u16string ReadEnvironmentString(const std::u16string& name) {
  std::string n = Utf16ToUtf8(name);
  if (n == "APPDATA") {
    // The user's application-data folder: $XDG_DATA_HOME, else ~/.local/share.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg) return Utf8ToUtf16(xdg);
    const char* home = std::getenv("HOME");
    if (home && *home) return Utf8ToUtf16(std::string(home) + "/.local/share");
    return {};
  }
  const char* v = std::getenv(n.c_str());
  return v ? Utf8ToUtf16(v) : std::u16string();
}

std::u16string PeekDataDir() {
  std::u16string base = ReadEnvironmentString(u"APPDATA");
  // Without an application-data folder there is no data folder; callers then fail.
  if (base.empty() || base.size() > 4096) return {};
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
  if (path.empty()) return false;
  struct stat st;
  return ::stat(Utf16ToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathFileExists(const std::u16string& path) {
  if (path.empty()) return false;
  struct stat st;
  return ::stat(Utf16ToUtf8(path).c_str(), &st) == 0;
}

bool CreateDirectoryPath(const std::u16string& path) {
  if (path.empty()) return false;
  if (IsDirectory(path)) return true;
  std::vector<std::u16string> missing;
  std::u16string work = path;
  while (!work.empty() && !IsDirectory(work)) {
    missing.push_back(work);
    size_t cut = work.rfind(u'/');
    if (cut == std::u16string::npos) break;
    work.resize(cut);
  }
  // Shortest first; a level that exists already simply fails.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) ::mkdir(Utf16ToUtf8(*it).c_str(), 0700);
  return IsDirectory(path);
}
