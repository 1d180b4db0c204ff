// Recursive folder deletion, path tests and file-type icons.
#include "win/shell.h"
#include "win/kernel.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  if (passwd* pw = getpwuid(getuid())) return pw->pw_dir ? pw->pw_dir : "";
  return "";
}

// The path with "." and ".." resolved and links followed where they exist.
fs::path Resolved(const fs::path& p) {
  std::error_code ec;
  fs::path r = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : r;
}

// True when deleting p would take the root or the home folder with it.
bool Protected(const fs::path& p) {
  fs::path target = Resolved(p);
  if (target == target.root_path()) return true;
  std::string home = HomeFolder();
  if (home.empty()) return false;
  fs::path h = Resolved(home);
  // The home folder itself or any folder that holds it.
  auto t = target.begin();
  auto hi = h.begin();
  for (; t != target.end() && hi != h.end(); ++t, ++hi) {
    if (t->empty()) break;  // a trailing separator
    if (*t != *hi) return false;
  }
  return t == target.end() || t->empty();
}

int DeleteFolder(const std::u16string& wide) {
  std::string path = velm::Utf16ToUtf8(wide);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty() || path[0] != '/') return ERROR_INVALID_PARAMETER;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
  if (!S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;  // files and links to folders are refused
  if (Protected(path)) return ERROR_ACCESS_DENIED;
  std::error_code ec;
  fs::remove_all(path, ec);  // removes links inside, never what they point to
  if (ec) return ERROR_ACCESS_DENIED;
  return 0;
}

}  // namespace

extern "C" {

int SHFileOperationW(LPSHFILEOPSTRUCTW op) {
  if (!op) return ERROR_INVALID_PARAMETER;
  op->fAnyOperationsAborted = FALSE;
  if (op->wFunc != FO_DELETE || !op->pFrom || !*op->pFrom) return ERROR_INVALID_PARAMETER;
  // Every path is checked before anything is deleted.
  std::vector<std::u16string> paths;
  for (LPCWSTR p = op->pFrom; *p; p += std::char_traits<char16_t>::length(p) + 1) paths.emplace_back(p);
  int first_missing = 0;
  for (const auto& p : paths) {
    std::string path = velm::Utf16ToUtf8(p);
    struct stat st;
    if (path.empty() || path[0] != '/') return ERROR_INVALID_PARAMETER;
    if (lstat(path.c_str(), &st) != 0) {
      first_missing = ERROR_FILE_NOT_FOUND;
      continue;
    }
    if (!S_ISDIR(st.st_mode) || Protected(path)) return ERROR_ACCESS_DENIED;
  }
  int result = 0;
  for (const auto& p : paths) {
    int r = DeleteFolder(p);
    if (r && r != ERROR_FILE_NOT_FOUND) return r;
  }
  return result ? result : first_missing;
}

DWORD_PTR SHGetFileInfoW(LPCWSTR, DWORD, SHFILEINFOW* info, UINT cb, UINT) {
  if (info && cb >= sizeof(SHFILEINFOW)) std::memset(static_cast<void*>(info), 0, sizeof *info);
  return 0;
}

BOOL PathFileExistsW(LPCWSTR path) {
  if (!path || !*path) return FALSE;
  return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

}  // extern "C"
