// Recursive folder deletion (through handles), path tests and file-type icons.
#include "win/shell.h"
#include "win/icon_image.h"
#include "win/kernel.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/file_name_conversions.h"

namespace fs = std::filesystem;

namespace {

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  if (passwd* pw = getpwuid(getuid())) return pw->pw_dir ? pw->pw_dir : "";
  return "";
}

bool Same(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// True when the folder is the root, the home folder or a folder that holds it (the home folder's
// path with "." and ".." resolved and links followed where they exist, each of its folders taken by
// what it is, not by how it is spelled).
bool Protected(const struct stat& folder) {
  struct stat st;
  if (stat("/", &st) == 0 && Same(st, folder)) return true;
  std::string home = HomeFolder();
  if (home.empty()) return false;
  std::error_code ec;
  fs::path h = fs::weakly_canonical(home, ec);
  if (ec) h = fs::path(home).lexically_normal();
  fs::path prefix;
  for (const fs::path& part : h) {
    if (part.empty()) continue;
    prefix /= part;
    if (stat(prefix.c_str(), &st) == 0 && Same(st, folder)) return true;
  }
  return false;
}

// Deletes what the folder open as `folder` holds, through its handle. Each name is unlinked where
// it stands (a link goes, never what it names); a folder is opened without following a link and
// emptied the same way. Goes on past what it cannot delete; 0 when everything went.
int DeleteContents(int folder, int depth) {
  if (depth > 4096) return ERROR_ACCESS_DENIED;
  int list_fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list_fd < 0) return ERROR_ACCESS_DENIED;
  DIR* dir = fdopendir(list_fd);
  if (!dir) {
    close(list_fd);
    return ERROR_ACCESS_DENIED;
  }
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  }
  closedir(dir);
  int result = 0;
  for (const std::string& name : names) {
    if (unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT) continue;
    if (errno != EISDIR && errno != EPERM) {
      result = ERROR_ACCESS_DENIED;
      continue;
    }
    int sub = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) {
      // Turned into a link or a file meanwhile: that is removed itself.
      if ((errno != ELOOP && errno != ENOTDIR) || unlinkat(folder, name.c_str(), 0) != 0) result = ERROR_ACCESS_DENIED;
      continue;
    }
    int r = DeleteContents(sub, depth + 1);
    close(sub);
    if (r) result = r;
    else if (unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) result = ERROR_ACCESS_DENIED;
  }
  return result;
}

// The name under which `parent` holds the folder, or empty.
std::string NameIn(int parent, const struct stat& folder) {
  int list_fd = openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = list_fd < 0 ? nullptr : fdopendir(list_fd);
  if (!dir) {
    if (list_fd >= 0) close(list_fd);
    return std::string();
  }
  std::string found;
  while (dirent* e = readdir(dir)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    struct stat st;
    if (fstatat(parent, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && Same(st, folder)) {
      found = e->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

// Checks one listed path: 0 for a folder that may be deleted, else the answer.
int CheckFolder(const std::u16string& wide, std::string* path) {
  if (!base::WideToFileName(wide, path)) return ERROR_INVALID_PARAMETER;  // names no file at all
  while (path->size() > 1 && path->back() == '/') path->pop_back();
  if (path->empty() || (*path)[0] != '/') return ERROR_INVALID_PARAMETER;
  struct stat st;
  if (lstat(path->c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
  if (!S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;  // files and links to folders are refused
  return Protected(st) ? ERROR_ACCESS_DENIED : 0;
}

int DeleteFolder(const std::u16string& wide) {
  std::string path;
  if (int r = CheckFolder(wide, &path)) return r;
  // Opened once; from here on the folder is reached only through this handle.
  int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
  int parent = openat(folder, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st;
  int result = ERROR_ACCESS_DENIED;
  if (parent >= 0 && fstat(folder, &st) == 0) {
    std::string name = path.substr(path.rfind('/') + 1);
    if (name.empty() || name == "." || name == "..") name = NameIn(parent, st);
    if (!name.empty()) result = velm::DeleteFolderTree(parent, name, folder);
  }
  if (parent >= 0) close(parent);
  close(folder);
  return result;
}

}  // namespace

namespace velm {

int DeleteFolderTree(int parent, const std::string& name, int folder) {
  struct stat st, named;
  if (fstat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return ERROR_INVALID_PARAMETER;
  if (Protected(st)) return ERROR_ACCESS_DENIED;
  auto still_named = [&] {
    return fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(named.st_mode) && Same(named, st);
  };
  if (!still_named()) return ERROR_ACCESS_DENIED;
  if (int r = DeleteContents(folder, 0)) return r;
  // The name may have been given to something else meanwhile; only the emptied folder goes.
  if (!still_named() || unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0) return ERROR_ACCESS_DENIED;
  return 0;
}

}  // namespace velm

namespace {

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
    std::string path;
    int r = CheckFolder(p, &path);
    if (r == ERROR_FILE_NOT_FOUND) first_missing = r;
    else if (r) return r;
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
