// The uninstaller's thin functions over the platform: own path and folder, ending processes by
// name, building and starting a command line, deleting a folder tree.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/command_line.h"
#include "base/process_util.h"
#include "base/utf_string_conversions.h"
#include "uninstall_tavo.h"
#include "win32.h"

namespace uninstall {
namespace {

// The folder with links, "." and ".." resolved and no trailing '/', or empty when it is missing.
std::string Canonical(const std::u16string& folder) {
  std::string path = base::UTF16ToUTF8(folder);
  if (path.empty()) return std::string();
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
    if (!Lies(base::UTF16ToUTF8(entry->exe_path), root)) continue;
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

bool DeleteTree(const std::u16string& folder) {
  if (folder.size() >= kMaxPath) return false;
  std::u16string from = folder;
  from.push_back(u'\0');  // the list ends with an empty path
  SHFILEOPSTRUCTW op = {};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  int result = SHFileOperationW(&op);
  if (op.fAnyOperationsAborted || (result != 0 && result != ERROR_FILE_NOT_FOUND)) return false;
  struct stat st;
  return lstat(base::UTF16ToUTF8(folder).c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace uninstall
