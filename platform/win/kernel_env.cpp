// Environment variables and the user's folders. "APPDATA" and "TEMP"/"TMP" always have values,
// as on Windows: the XDG data folder and the temporary folder. Values are the system's bytes (most
// often folders), carried through wide text as file names are (base/file_name_conversions.h).
#include "win/kernel.h"
#include "win/kernel_file_util.h"

#include "base/file_name_conversions.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

// Guards the process environment. getenv hands back a pointer into storage that a later setenv or
// unsetenv may change or free, so HomeDir, AppDataDir, TempDirValue and Lookup copy values into
// std::string and rely on the caller holding this lock. The mutex is never deleted, so it stays
// usable while static objects are destroyed at exit.
std::mutex& EnvMutex() {
  static std::mutex* m = new std::mutex();
  return *m;
}

std::string HomeDir() {
  const char* h = std::getenv("HOME");
  if (h && h[0] == '/') return h;
  struct passwd pw {};
  struct passwd* res = nullptr;
  char buf[4096];
  // pw_dir points into buf, so the conversion to std::string has to happen before this function
  // returns. A failed lookup, a missing user entry or an entry too big for buf ends in the "/tmp"
  // fallback.
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &res) == 0 && res && res->pw_dir) return res->pw_dir;
  return "/tmp";
}

std::string StripSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string AppDataDir() {
  const char* explicit_dir = std::getenv("APPDATA");
  if (explicit_dir && explicit_dir[0] == '/') return StripSlash(explicit_dir);
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return StripSlash(xdg);  // the XDG rules ignore relative values
  return StripSlash(HomeDir()) + "/.local/share";
}

std::string TempDirValue() {
  const char* t = std::getenv("TMPDIR");
  return (t && t[0] == '/') ? StripSlash(t) : "/tmp";
}

// Matches the special names without regard to ASCII case, so "Temp" is found too. Other names
// reach getenv with their case unchanged, and only those can be reported as missing.
bool Lookup(const std::string& name, std::string& value) {
  std::string upper = name;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  if (upper == "APPDATA") {
    value = AppDataDir();
    return true;
  }
  if (upper == "TEMP" || upper == "TMP") {
    value = TempDirValue();
    return true;
  }
  const char* v = std::getenv(name.c_str());
  if (!v) return false;
  value = v;
  return true;
}

// Creates every missing level with mode 0700.
bool MakeDirs(const std::string& path) {
  // Cuts the path at each '/' and at its end: "/a/b" makes "/a" at i = 2, then "/a/b" at i = 4.
  // Starting at 1 skips the root.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i != path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  // EEXIST above also covers a plain file of that name, so the last level is checked to be a
  // folder.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

extern "C" {

// Answers the length without the terminator, or the size needed (with it) when the buffer is short.
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buf, DWORD size) {
  std::string n;
  if (!velm::PathFromWide(name, n) || n.empty() || n.find('=') != std::string::npos) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  std::string value;
  {
    std::lock_guard<std::mutex> l(EnvMutex());
    if (!Lookup(n, value)) {
      SetLastError(ERROR_ENVVAR_NOT_FOUND);
      return 0;
    }
  }
  std::u16string v = base::FileNameToWide(value);
  // The terminator needs a unit of its own. For "/tmp", size 4 answers 5 and copies nothing, while
  // size 5 copies and answers 4.
  if (!buf || v.size() >= size) return static_cast<DWORD>(v.size() + 1);
  std::char_traits<char16_t>::copy(buf, v.data(), v.size());
  buf[v.size()] = 0;
  // An empty value also returns 0, so the cleared last error is what tells it from a variable that
  // was not found.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(v.size());
}

BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
  std::string n;
  if (!velm::PathFromWide(name, n) || n.empty() || n.find('=') != std::string::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string bytes;
  if (value && !base::WideToFileName(value, &bytes)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> l(EnvMutex());
  // A null value removes the variable, and removing an absent one still succeeds. An empty string
  // is stored as an empty value instead.
  int r = value ? ::setenv(n.c_str(), bytes.c_str(), 1) : ::unsetenv(n.c_str());
  if (r != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

HRESULT SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD, LPWSTR path) {
  if (!path) return E_INVALIDARG;
  path[0] = 0;
  // The low byte picks the folder and the higher bits carry flags such as CSIDL_FLAG_CREATE. Both
  // accepted folders lead to the same directory.
  int folder = csidl & 0xFF;
  if (folder != CSIDL_APPDATA && folder != CSIDL_LOCAL_APPDATA) return E_INVALIDARG;
  std::string dir;
  {
    // The lock covers only the environment reads; the file system work below uses the copied
    // string.
    std::lock_guard<std::mutex> l(EnvMutex());
    dir = AppDataDir();
  }
  struct stat st {};
  bool exists = ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  // A missing folder is an error unless the caller asked for it to be created.
  if (!exists && (!(csidl & CSIDL_FLAG_CREATE) || !MakeDirs(dir))) return E_FAIL;
  std::u16string w = base::FileNameToWide(dir);
  if (w.size() >= MAX_PATH) return E_FAIL;
  std::char_traits<char16_t>::copy(path, w.data(), w.size());
  path[w.size()] = 0;
  return S_OK;
}

}  // extern "C"
