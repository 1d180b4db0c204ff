// The uninstaller's thin functions over the platform: own path and folder, ending processes by
// name, building and starting a command line, opening and deleting a folder tree. Paths are the
// system's bytes; their wide forms carry them unchanged (base/file_name_conversions.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/command_line.h"
#include "base/file_name_conversions.h"
#include "base/process_util.h"
#include "uninstall_tavo.h"
#include "win32.h"

namespace uninstall {
namespace {

// The folder with links, "." and ".." resolved and no trailing '/', or empty when it is missing.
std::string Canonical(const std::u16string& folder) {
  std::string path;
  if (!base::WideToFileName(folder, &path) || path.empty()) return std::string();
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) return std::string();
  return resolved;
}

bool Lies(const std::string& path, const std::string& folder) {
  if (folder == "/") return !path.empty() && path[0] == '/';
  return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

}  // namespace

std::u16string GetOwnPath() {
  WCHAR buffer[kMaxPath];
  DWORD n = GetModuleFileNameW(nullptr, buffer, kMaxPath);
  // A cut path would name some other file, or a folder above the installation.
  if (n == 0 || n >= kMaxPath) return std::u16string();
  return std::u16string(buffer, n);
}

std::u16string FolderOf(const std::u16string& path) {
  size_t slash = path.rfind(u'/');
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

std::u16string GetExeFolder() { return FolderOf(GetOwnPath()); }

void EndProcessesByName(const std::u16string& name, const std::u16string& folder, base::TimeDelta grace) {
  std::string root = Canonical(folder);
  if (root.empty()) return;
  base::NamedProcessIterator it(name);
  while (const base::ProcessEntry* entry = it.NextProcessEntry()) {
    // Another user's program, this very process, or a program of that name elsewhere stays.
    if (entry->pid == base::GetCurrentProcId() || entry->uid != getuid()) continue;
    std::string exe;
    if (!base::WideToFileName(entry->exe_path, &exe) || !Lies(exe, root)) continue;
    base::EndProcessGracefully(*entry, grace, kEndWait);
  }
}

std::u16string BuildCommandLine(const std::u16string& program, const std::u16string& argument) {
  base::CommandLine command_line{base::FilePath(program)};
  command_line.AppendArgNative(argument);
  return command_line.GetCommandLineString();
}

bool StartProcess(const std::u16string& command_line) {
  base::LaunchOptions options;  // do not wait; nothing beyond the standard handles is inherited
  return base::LaunchProcess(base::CommandLine::FromString(command_line), options, nullptr);
}

OpenedFolder::OpenedFolder(const std::string& path) {
  if (path.size() < 2 || path[0] != '/') return;  // the root has no parent to be removed from
  int at = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  size_t start = 1;
  while (at >= 0) {
    size_t end = path.find('/', start);
    const bool last = end == std::string::npos;
    const std::string part = path.substr(start, last ? std::string::npos : end - start);
    if (part.empty() || part == "." || part == "..") break;  // not a resolved path
    int next = openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      missing_ = errno == ENOENT;
      break;
    }
    if (last) {
      parent_ = at;
      folder_ = next;
      name_ = part;
      return;
    }
    close(at);
    at = next;
    start = end + 1;
  }
  if (at >= 0) close(at);
}

OpenedFolder::~OpenedFolder() {
  if (folder_ >= 0) close(folder_);
  if (parent_ >= 0) close(parent_);
}

bool OpenedFolder::HoldsFile(const std::u16string& name) const {
  std::string bytes;
  struct stat st;
  return is_open() && base::WideToFileName(name, &bytes) &&
         fstatat(folder_, bytes.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

bool OpenedFolder::DeleteTree() {
  if (!is_open() || velm::DeleteFolderTree(parent_, name_, folder_) != 0) return false;
  struct stat st;
  return fstatat(parent_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

}  // namespace uninstall
