// Drives and folder listing: the mounted block-device file systems stand in for drive letters, and
// FindFirstFileW/FindNextFileW walk a folder's names with Windows' wildcard rules.
#include "win/kernel.h"
#include "win/kernel_file_util.h"
#include "win/kernel_handles.h"

#include "base/file_name_conversions.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "win/environment_internal.h"

namespace {

// ---- Mount table ----

std::mutex g_sources_mutex;
// Both paths are guarded by g_sources_mutex: SetDriveSources writes them and CurrentSources copies
// them out.
std::string g_mounts_file;  // empty: /proc/self/mounts
std::string g_label_dir;    // empty: /dev/disk/by-label

// A copy of both paths, so that files and folders are opened and read after the mutex is let go.
struct Sources {
  std::string mounts;
  std::string labels;
};

// The defaults are filled in here at each call and never stored, so setting an empty path brings
// the usual source back.
Sources CurrentSources() {
  std::lock_guard<std::mutex> lock(g_sources_mutex);
  return Sources{g_mounts_file.empty() ? "/proc/self/mounts" : g_mounts_file,
                 g_label_dir.empty() ? "/dev/disk/by-label" : g_label_dir};
}

// The point keeps its trailing '/' so that table entries and a caller's root compare as plain
// text; device and point are stored unescaped.
struct Mount {
  std::string device;
  std::string point;  // with a trailing '/'
  std::string type;
};

// The mount table escapes blanks, tabs, line breaks and backslashes as three octal digits; the
// by-label names escape bytes as \xHH.
std::string Unescape(const std::string& s) {
  auto octal = [](char c) { return c >= '0' && c <= '7'; };
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // An escape needs three characters after the backslash. A shorter or unknown one is copied as
    // it stands.
    if (s[i] == '\\' && i + 3 < s.size()) {
      if (octal(s[i + 1]) && octal(s[i + 2]) && octal(s[i + 3])) {
        // "\040" gives 32, a blank. The added 3 and the loop's own step together pass the four
        // characters.
        out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 3), nullptr, 8)));
        i += 3;
        continue;
      }
      if (s[i + 1] == 'x' && hex(s[i + 2]) && hex(s[i + 3])) {
        out.push_back(static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16)));
        i += 3;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// "/media/usb" becomes "/media/usb/", and an empty text becomes "/".
std::string WithSlash(std::string p) {
  if (p.empty() || p.back() != '/') p.push_back('/');
  return p;
}

// Judged by the text of the name alone; the device is not opened. "tmpfs" or "server:/share" is
// none.
bool IsBlockDevice(const std::string& device) { return device.compare(0, 5, "/dev/") == 0; }

bool IsCdType(const std::string& type) { return type == "iso9660" || type == "udf"; }

// "/" first (whatever backs it), then every other mount point of a block device, each once.
std::vector<Mount> ReadMounts() {
  std::vector<Mount> out;
  std::ifstream in(CurrentSources().mounts);
  std::string line;
  // Stands in when the table cannot be read or has no line for "/", so the result holds at least
  // this one entry.
  Mount root{"", "/", ""};
  while (std::getline(in, line)) {
    // The line is split before it is unescaped: a blank inside a mount point is still "\040" here
    // and does not break the field.
    std::istringstream fields(line);
    std::string device, point, type;
    if (!(fields >> device >> point >> type)) continue;
    Mount m{Unescape(device), WithSlash(Unescape(point)), type};
    if (m.point == "/") {
      // The last mount of "/" is the one in use.
      root = m;
      continue;
    }
    if (!IsBlockDevice(m.device)) continue;
    auto same = [&](const Mount& o) { return o.point == m.point; };
    // A later mount on the same point covers the earlier one, so it takes over that entry and its
    // place in the list.
    auto it = std::find_if(out.begin(), out.end(), same);
    if (it != out.end())
      *it = m;
    else
      out.push_back(m);
  }
  out.insert(out.begin(), root);
  return out;
}

// The mount whose point is the given root (with or without its trailing '/'); false when none.
bool FindMount(LPCWSTR root, Mount* found) {
  // A null root asks about "/". The table is read again for each call, so a drive mounted or
  // removed meanwhile is seen.
  std::string path = "/";
  if (root && !velm::PathFromWide(root, path)) return false;
  if (path.empty()) return false;
  path = WithSlash(path);
  for (const Mount& m : ReadMounts()) {
    // Only a mount point itself matches: with "/media/usb/" mounted, "/media/usb" is found but
    // "/media/usb/music" is not.
    if (m.point == path) {
      *found = m;
      return true;
    }
  }
  return false;
}

// Finds the label by going through the links in the label folder until one leads to the same
// device. Empty when there is no device, no such folder or no matching link.
std::string LabelOf(const std::string& device) {
  if (device.empty()) return std::string();
  char resolved_device[PATH_MAX];
  // Both sides are resolved before they are compared, because the mount table may itself name the
  // device through a link.
  if (!::realpath(device.c_str(), resolved_device)) return std::string();
  const std::string dir = CurrentSources().labels;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return std::string();
  std::string label;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    char resolved[PATH_MAX];
    const std::string link = dir + "/" + e->d_name;
    if (::realpath(link.c_str(), resolved) && std::strcmp(resolved, resolved_device) == 0) {
      label = Unescape(e->d_name);
      break;
    }
  }
  ::closedir(d);
  return label;
}

// Copies a wide text with its terminator; false when it does not fit.
bool CopyOut(const std::u16string& text, LPWSTR buffer, DWORD size) {
  // A null buffer means the caller does not want this text, which counts as success.
  if (!buffer) return true;
  // The size counts the terminator: a text of 5 units needs 6. On failure the buffer is left
  // untouched.
  if (text.size() + 1 > size) return false;
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return true;
}

// ---- Folder listing ----

struct FoundEntry {
  WIN32_FIND_DATAW data{};
};

// The state behind a search handle: the complete result, gathered by FindFirstFileW, and the index
// of the entry FindNextFileW gives out next. Changes in the folder after that do not show.
class FindObject : public velm::KernelObject {
 public:
  std::vector<FoundEntry> entries;
  size_t next = 0;
};

// Works on one UTF-16 unit at a time, passed as a terminated string that CharUpperW changes in
// place.
char16_t Fold(char16_t c) {
  WCHAR buf[2] = {c, 0};
  CharUpperW(buf);
  return buf[0];
}

// Windows' wildcards: '*' any run, '?' one character; matched without case. A pattern ending in
// ".*" also matches names without a dot ("*.*" matches everything).
bool Matches(const std::u16string& pattern, const std::u16string& name) {
  if (pattern == u"*" || pattern == u"*.*") return true;
  std::u16string p = pattern;
  // For a name without a dot the ending is dropped: "read.*" is tried as "read" and so matches the
  // name "read".
  if (p.size() >= 2 && p.compare(p.size() - 2, 2, u".*") == 0 && name.find(u'.') == std::u16string::npos)
    p.resize(p.size() - 2);
  // star is the place of the last '*' met in the pattern, and mark is where in the name the text
  // after its run is being tried.
  size_t pi = 0, ni = 0, star = std::u16string::npos, mark = 0;
  while (ni < name.size()) {
    if (pi < p.size() && (p[pi] == u'?' || Fold(p[pi]) == Fold(name[ni]))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == u'*') {
      star = pi++;
      mark = ni;
    } else if (star != std::u16string::npos) {
      // On a mismatch the last '*' takes one more character and the rest of the pattern is tried
      // again. "*b" against "abb": 'a' fails, so mark becomes 1; the first 'b' matches but the
      // name goes on, so mark becomes 2, and the second 'b' ends both.
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == u'*') ++pi;
  // The name is used up here, so whatever is left of the pattern must have been '*' only: "a?"
  // does not match "a".
  return pi == p.size();
}

// Second 0 of 1970 gives 116444736000000000, stored as high 0x019DB1DE and low 0xD53E8000. Seconds
// before 1970 come out right too, as the unsigned sum wraps back.
FILETIME ToFileTime(time_t seconds, long nanos) {
  // 100-ns intervals since 1601-01-01.
  const unsigned long long t =
      (static_cast<unsigned long long>(seconds) + 11644473600ULL) * 10000000ULL + static_cast<unsigned long long>(nanos) / 100;
  return FILETIME{static_cast<DWORD>(t & 0xFFFFFFFFu), static_cast<DWORD>(t >> 32)};
}

// Fills one record from the file's metadata; on false FindFirstFileW leaves the name out of the
// list. An empty dir stands for "/".
bool FillEntry(const std::string& dir, const std::string& name, FoundEntry* out) {
  const std::u16string wide = base::FileNameToWide(name);
  // cFileName must also hold the terminator, so the longest name that passes has MAX_PATH - 1
  // units; the copy below relies on this.
  if (wide.size() >= MAX_PATH) return false;  // does not fit the record
  struct stat st {};
  const std::string full = dir + "/" + name;
  // A link is described by its target. One whose target is gone falls back to lstat and is still
  // listed, with the link's own data.
  if (::stat(full.c_str(), &st) != 0 && ::lstat(full.c_str(), &st) != 0) return false;
  WIN32_FIND_DATAW& d = out->data;
  d = WIN32_FIND_DATAW{};
  DWORD attrs = 0;
  if (S_ISDIR(st.st_mode)) attrs |= FILE_ATTRIBUTE_DIRECTORY;
  // "." and ".." begin with a dot too but are not marked hidden.
  if (name.size() > 1 && name[0] == '.' && name != "..") attrs |= FILE_ATTRIBUTE_HIDDEN;
  if (::access(full.c_str(), W_OK) != 0) attrs |= FILE_ATTRIBUTE_READONLY;
  // The archive bit is set only when nothing else applies; a hidden or read-only file goes without
  // it.
  if (!(attrs & FILE_ATTRIBUTE_DIRECTORY) && attrs == 0) attrs = FILE_ATTRIBUTE_ARCHIVE;
  d.dwFileAttributes = attrs;
  d.ftCreationTime = ToFileTime(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
  d.ftLastAccessTime = ToFileTime(st.st_atim.tv_sec, st.st_atim.tv_nsec);
  d.ftLastWriteTime = ToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  if (!S_ISDIR(st.st_mode)) {
    // A file of 5368709120 bytes gives high 1 and low 1073741824. A folder keeps the 0 set by the
    // reset above.
    const unsigned long long size = static_cast<unsigned long long>(st.st_size);
    d.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    d.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  }
  std::copy(wide.begin(), wide.end(), d.cFileName);
  d.cFileName[wide.size()] = 0;
  return true;
}

}  // namespace

namespace velm::internal {

// Both paths change under one lock, so no reader gets a new one paired with an old one. The next
// drive query uses them, as no table is cached.
void SetDriveSources(const std::string& mounts_file, const std::string& label_dir) {
  std::lock_guard<std::mutex> lock(g_sources_mutex);
  g_mounts_file = mounts_file;
  g_label_dir = label_dir;
}

}  // namespace velm::internal

extern "C" {

DWORD GetLogicalDriveStringsW(DWORD nBufferLength, LPWSTR lpBuffer) {
  std::u16string all;
  for (const Mount& m : ReadMounts()) {
    all += base::FileNameToWide(m.point);
    all.push_back(0);
  }
  // The list ends with a second NUL; the answer counts up to, not including, it.
  const DWORD length = static_cast<DWORD>(all.size());
  // With "/" and "/media/usb/" the list is 2 + 12 = 14 units long. A buffer under 15 gets the
  // answer 15 and stays unwritten; otherwise the answer is 14. The table is read again on the
  // second call, so the needed size can have changed.
  if (!lpBuffer || nBufferLength < length + 1) return length + 1;
  std::copy(all.begin(), all.end(), lpBuffer);
  lpBuffer[length] = 0;
  return length;
}

UINT GetDriveTypeW(LPCWSTR lpRootPathName) {
  Mount m;
  if (!FindMount(lpRootPathName, &m)) return DRIVE_NO_ROOT_DIR;
  // Asked before the block device test, since a disc's device also lies under "/dev/" and would
  // pass for a fixed drive.
  if (IsCdType(m.type)) return DRIVE_CDROM;
  if (m.point == "/" || IsBlockDevice(m.device)) return DRIVE_FIXED;
  if (m.type == "tmpfs" || m.type == "ramfs") return DRIVE_RAMDISK;
  if (m.type == "nfs" || m.type == "nfs4" || m.type == "cifs" || m.type == "smb3" || m.type == "sshfs" ||
      m.type == "fuse.sshfs")
    return DRIVE_REMOTE;
  return DRIVE_UNKNOWN;
}

BOOL GetVolumeInformationW(LPCWSTR lpRootPathName, LPWSTR lpVolumeNameBuffer, DWORD nVolumeNameSize,
                           LPDWORD lpVolumeSerialNumber, LPDWORD lpMaximumComponentLength,
                           LPDWORD lpFileSystemFlags, LPWSTR lpFileSystemNameBuffer, DWORD nFileSystemNameSize) {
  Mount m;
  if (!FindMount(lpRootPathName, &m)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  struct stat st {};
  // The table lists the mount, but its point cannot be reached at the moment.
  if (::stat(m.point.c_str(), &st) != 0) {
    SetLastError(ERROR_NOT_READY);
    return FALSE;
  }
  // The label is copied first, so it may already be in the caller's buffer when the type does not
  // fit. The numbers below are written only on success. A volume without a label gives an empty
  // text.
  if (!CopyOut(velm::Utf8ToUtf16(LabelOf(m.device)), lpVolumeNameBuffer, nVolumeNameSize) ||
      !CopyOut(velm::Utf8ToUtf16(m.type), lpFileSystemNameBuffer, nFileSystemNameSize)) {
    SetLastError(ERROR_MORE_DATA);
    return FALSE;
  }
  // The system's device number for the mounted file system, cut to 32 bits, rather than a serial
  // read from the volume.
  if (lpVolumeSerialNumber) *lpVolumeSerialNumber = static_cast<DWORD>(st.st_dev);
  if (lpMaximumComponentLength) *lpMaximumComponentLength = 255;
  if (lpFileSystemFlags) *lpFileSystemFlags = 0;
  return TRUE;
}

// Does the whole search at once: reads the folder, matches, sorts and fills every record, then
// hands out the first and keeps the list behind the handle.
HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
  std::string path;
  if (!lpFindFileData || !velm::PathFromWide(lpFileName, path) || path.empty()) {
    SetLastError(lpFileName ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  if (slash == 0) dir = "/";
  const std::u16string pattern = base::FileNameToWide(slash == std::string::npos ? path : path.substr(slash + 1));
  // A path ending in '/' names no pattern, so nothing can be found.
  if (pattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    SetLastError(errno == ENOTDIR || errno == ENOENT ? ERROR_PATH_NOT_FOUND : velm::Win32ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    // The wide form serves the match only; the name's own bytes are kept, as FillEntry needs them
    // to reach the file.
    if (Matches(pattern, base::FileNameToWide(name))) names.push_back(name);
  }
  ::closedir(d);
  // "." and ".." first, as they come on Windows, then by name.
  auto rank = [](const std::string& n) { return n == "." ? 0 : n == ".." ? 1 : 2; };
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    // Names compare byte by byte, so "B" comes before "a". The order does not depend on how the
    // file system returns them.
    return rank(a) != rank(b) ? rank(a) < rank(b) : a < b;
  });
  auto found = std::make_unique<FindObject>();
  // FillEntry adds the '/' itself; an empty base gives "/name" instead of "//name".
  const std::string base = dir == "/" ? "" : dir;
  for (const std::string& name : names) {
    FoundEntry entry;
    if (FillEntry(base, name, &entry)) found->entries.push_back(entry);
  }
  // Also reached when names matched but none could be filled, such as files deleted since the
  // folder was read.
  if (found->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *lpFindFileData = found->entries[0].data;
  // Entry 0 has just been given out, so the next call starts at 1. Both steps must come before
  // found is moved into the registry.
  found->next = 1;
  return velm::RegisterKernelObject(std::move(found));
}

BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
  auto found = velm::LookupKernelObjectAs<FindObject>(hFindFile);
  if (!found || !lpFindFileData) {
    SetLastError(found ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // next stays at the end, so further calls give the same answer.
  if (found->next >= found->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *lpFindFileData = found->entries[found->next++].data;
  return TRUE;
}

BOOL FindClose(HANDLE hFindFile) {
  // The lookup comes first, so a handle that yields no FindObject is refused before anything is
  // closed.
  if (!velm::LookupKernelObjectAs<FindObject>(hFindFile) || !velm::CloseKernelObject(hFindFile)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
