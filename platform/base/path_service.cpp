/*
 * Finds well-known files and folders by key. Get looks in the override table under the mutex
 * first, and only then asks /proc, the dynamic linker or the environment, writing the result only
 * on success. Looked-up paths are not cached, so a changed variable shows in the next call.
 * UserCacheFolder stands apart and does not consult the overrides.
 */
#include "base/path_service.h"

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>


namespace base {
namespace {

std::mutex g_mu;
std::map<int, FilePath>& Overrides() {
  // Never deleted, so calls made while static objects are being destroyed still find the map.
  static auto* m = new std::map<int, FilePath>;
  return *m;
}

bool FromBytes(const std::string& s, FilePath* out) {
  if (s.empty()) return false;
  *out = FilePath::FromFileName(s);
  return true;
}

bool ExecutablePath(FilePath* out) {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return false;
  // readlink adds no terminating zero, so the returned count sets the length.
  return FromBytes(std::string(buf, static_cast<size_t>(n)), out);
}

bool ModulePath(FilePath* out) {
  Dl_info info{};
  // The address of this very function leads dladdr to the file the code was loaded from.
  if (!dladdr(reinterpret_cast<void*>(&ModulePath), &info) || !info.dli_fname) return false;
  char resolved[4096];
  if (!realpath(info.dli_fname, resolved)) return false;
  return FromBytes(resolved, out);
}

std::string HomeDir() {
  const char* home = getenv("HOME");
  if (home && *home) return home;
  struct passwd pw, *result = nullptr;
  char buf[4096];
  // A user without an entry gives return code 0 with a null result, so both are checked.
  if (getpwuid_r(getuid(), &pw, buf, sizeof(buf), &result) == 0 && result && result->pw_dir) return result->pw_dir;
  return {};
}

}  // namespace

std::string UserCacheFolder() {
  const char* xdg = getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.cache";
  return {};
}

bool PathService::Get(int key, FilePath* result) {
  if (!result || key <= PATH_START || key >= PATH_END) return false;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    auto it = Overrides().find(key);
    if (it != Overrides().end()) {
      *result = it->second;
      return true;
    }
  }
  FilePath p;
  switch (key) {
    case DIR_CURRENT: {
      char buf[4096];
      if (!getcwd(buf, sizeof(buf)) || !FromBytes(buf, &p)) return false;
      break;
    }
    case FILE_EXE:
      if (!ExecutablePath(&p)) return false;
      break;
    case DIR_EXE:
      if (!ExecutablePath(&p)) return false;
      p = p.DirName();
      break;
    case FILE_MODULE:
      if (!ModulePath(&p)) return false;
      break;
    case DIR_MODULE:
      if (!ModulePath(&p)) return false;
      p = p.DirName();
      break;
    case DIR_TEMP: {
      const char* tmp = getenv("TMPDIR");
      p = FilePath::FromFileName(tmp && *tmp ? tmp : "/tmp").StripTrailingSeparators();
      break;
    }
    case DIR_APP_DATA: {
      // The same folder the "APPDATA" environment variable answers.
      const char* appdata = getenv("APPDATA");
      const char* xdg = getenv("XDG_DATA_HOME");
      // Only absolute values count: APPDATA=data is passed over in favour of XDG_DATA_HOME, then
      // the home folder.
      if (appdata && *appdata == '/') {
        p = FilePath::FromFileName(appdata).StripTrailingSeparators();
      } else if (xdg && *xdg == '/') {
        p = FilePath::FromFileName(xdg).StripTrailingSeparators();
      } else {
        std::string home = HomeDir();
        if (home.empty()) return false;
        p = FilePath::FromFileName(home).StripTrailingSeparators().AppendASCII(".local/share");
      }
      break;
    }
    default:
      return false;
  }
  *result = p;
  return true;
}

bool PathService::Override(int key, const FilePath& path) {
  // Both end markers are excluded, and an empty path is refused, so an override that Get finds is
  // never empty.
  if (key <= PATH_START || key >= PATH_END || path.empty()) return false;
  std::lock_guard<std::mutex> lock(g_mu);
  Overrides()[key] = path;
  return true;
}

bool PathService::RemoveOverride(int key) {
  std::lock_guard<std::mutex> lock(g_mu);
  return Overrides().erase(key) > 0;
}

}  // namespace base
