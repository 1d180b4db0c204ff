// Recursive folder deletion, path tests and file-type icons.
#include "win/shell.h"
#include "win/icon_image.h"
#include "win/kernel.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// The generic icons: a page with a folded corner for files, a folder for folders, drawn at the
// asked size (the caller owns the icon and destroys it).
uint32_t Premul(uint32_t argb) {
  uint32_t a = argb >> 24;
  auto ch = [&](int shift) { return (((argb >> shift) & 0xFF) * a + 127) / 255; };
  return (a << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
}

HICON GenericIcon(bool folder, int size) {
  std::vector<uint32_t> px(static_cast<size_t>(size) * size, 0);
  auto set = [&](int x, int y, uint32_t argb) {
    if (x >= 0 && y >= 0 && x < size && y < size) px[static_cast<size_t>(y) * size + x] = Premul(argb);
  };
  int u = size / 16;  // pixels per design unit
  auto box = [&](int x0, int y0, int x1, int y1, uint32_t fill, uint32_t edge) {
    for (int y = y0 * u; y < y1 * u; ++y)
      for (int x = x0 * u; x < x1 * u; ++x) {
        bool border = x < x0 * u + u || x >= x1 * u - u || y < y0 * u + u || y >= y1 * u - u;
        set(x, y, border ? edge : fill);
      }
  };
  if (folder) {
    box(1, 3, 7, 5, 0xFFE8B84Au, 0xFFB0862Au);   // tab
    box(1, 4, 15, 14, 0xFFF5CD5Cu, 0xFFB0862Au);  // body
  } else {
    box(3, 1, 13, 15, 0xFFFFFFFFu, 0xFF808080u);  // page
    for (int y = 1 * u; y < 4 * u; ++y)           // folded corner
      for (int x = 10 * u; x < 13 * u; ++x)
        if (x - 10 * u > y - 1 * u) set(x, y, 0);
        else if (x - 10 * u == y - 1 * u) set(x, y, 0xFF808080u);
    for (int line = 0; line < 4; ++line)  // text lines
      for (int y = (6 + 2 * line) * u; y < (7 + 2 * line) * u; ++y)
        for (int x = 5 * u; x < 11 * u; ++x) set(x, y, 0xFF6A8CC8u);
  }
  return velm::icon::CreateFromPixels(size, size, px.data());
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

DWORD_PTR SHGetFileInfoW(LPCWSTR path, DWORD attributes, SHFILEINFOW* info, UINT cb, UINT flags) {
  if (!path || !info || cb < sizeof(SHFILEINFOW)) return 0;
  std::memset(static_cast<void*>(info), 0, sizeof *info);
  bool folder;
  if (flags & SHGFI_USEFILEATTRIBUTES) {
    folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  } else {
    DWORD a = GetFileAttributesW(path);
    if (a == INVALID_FILE_ATTRIBUTES) return 0;
    folder = (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }
  if (!(flags & SHGFI_ICON)) return 1;
  int size = (flags & SHGFI_SMALLICON) ? 16 : 32;
  info->hIcon = GenericIcon(folder, size);
  return info->hIcon ? 1 : 0;
}

BOOL PathFileExistsW(LPCWSTR path) {
  if (!path || !*path) return FALSE;
  return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

}  // extern "C"
