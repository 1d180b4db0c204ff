// The two stages of the uninstaller and the choice between them.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/file_name_conversions.h"
#include "uninstall_tavo.h"
#include "win32.h"

namespace uninstall {
namespace {

// Paths are the system's bytes; their wide forms carry them unchanged. A wide path that stands for
// no bytes gives an empty path, which every step refuses: nothing is aimed at a look-alike.
std::string Bytes(const std::u16string& path) {
  std::string bytes;
  return base::WideToFileName(path, &bytes) ? bytes : std::string();
}

class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE h) : h_(h) {}
  ~ScopedHandle() {
    if (h_) CloseHandle(h_);
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HANDLE h_;
};

void Tell(const char16_t* text, UINT style) { MessageBoxW(nullptr, text, kCaption, style); }

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The copy of the first stage: a fresh folder of our own (mode 0700) under the temporary folder
// with the program as kTempCopyName and its library beside it. Nothing at a fixed name in the
// shared folder is touched. The copy's path, or empty (with nothing left behind) on failure.
std::u16string MakePrivateCopy(const std::u16string& own_path, const std::u16string& temp_folder) {
  std::u16string install = FolderOf(own_path);
  if (install.empty() || temp_folder.empty()) return std::u16string();
  std::string pattern = Bytes(temp_folder);
  if (pattern.empty()) return std::u16string();
  if (pattern.back() != '/') pattern.push_back('/');
  pattern += std::string(kCopyFolderPrefix) + "XXXXXX";
  if (!mkdtemp(pattern.data())) return std::u16string();
  std::u16string folder = base::FileNameToWide(pattern) + u"/";
  std::u16string copy = folder + kTempCopyName;
  std::u16string library = folder + kRuntimeLibrary;
  if (CopyFileW(own_path.c_str(), copy.c_str(), TRUE) &&
      CopyFileW((install + kRuntimeLibrary).c_str(), library.c_str(), TRUE))
    return copy;
  DeleteFileW(copy.c_str());
  DeleteFileW(library.c_str());
  rmdir(pattern.c_str());
  return std::u16string();
}

// Removes what MakePrivateCopy made, once the copy is done with it: only when the program is such
// a copy in a folder of ours (by name, place, owner and mode), and only the files we put there (and
// the log the copy may have written); the folder goes only when nothing else is in it.
void RemovePrivateCopy(const std::u16string& own_path, const std::u16string& temp_folder) {
  std::u16string folder16 = FolderOf(own_path);
  if (folder16.empty() || own_path.substr(folder16.size()) != kTempCopyName) return;
  std::string folder = WithoutTrailingSlashes(Bytes(folder16));
  if (folder.empty()) return;
  std::string name = folder.substr(folder.rfind('/') + 1);
  const size_t prefix = std::strlen(kCopyFolderPrefix);
  if (name.size() != prefix + 6 || name.compare(0, prefix, kCopyFolderPrefix) != 0) return;
  char parent[PATH_MAX], temp[PATH_MAX];
  if (!realpath(folder.substr(0, folder.rfind('/') + 1).c_str(), parent) ||
      !realpath(Bytes(temp_folder).c_str(), temp) || std::strcmp(parent, temp) != 0)
    return;
  struct stat st;
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 0777) != 0700)
    return;
  for (const std::string& file : {Bytes(kTempCopyName), Bytes(kRuntimeLibrary), std::string("debug.log")})
    unlink((folder + "/" + file).c_str());
  rmdir(folder.c_str());
}

// The absolute path with "." and ".." resolved by name and no empty or trailing parts; empty for a
// relative path.
std::string LexicallyNormal(const std::string& path) {
  if (path.empty() || path[0] != '/') return std::string();
  std::vector<std::string> parts;
  size_t start = 1;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? std::string("/") : out;
}

// The one folder the argument names, or empty when it names none for sure. "." and ".." are
// resolved first, and the folder's real path must be that same path: a path through a link (even
// one that ".." steps back out of) names two folders at once and is refused. A folder that is gone
// is named by its resolved path when nothing exists there either.
std::string ResolveFolderArgument(const std::string& argument) {
  const std::string normal = LexicallyNormal(argument);
  if (normal.empty()) return std::string();
  char real[PATH_MAX];
  if (realpath(argument.c_str(), real)) return normal == real ? normal : std::string();
  if (errno != ENOENT) return std::string();
  struct stat st;
  return lstat(normal.c_str(), &st) != 0 && errno == ENOENT ? normal : std::string();
}


}  // namespace

Inputs Inputs::FromProcess() {
  Inputs inputs;
  inputs.own_path = GetOwnPath();
  WCHAR temp[kMaxPath];
  DWORD n = GetTempPathW(kMaxPath, temp);
  if (n > 0 && n < kMaxPath) inputs.temp_folder.assign(temp, n);
  return inputs;
}

std::optional<std::u16string> FolderArgument(const std::u16string& command_line) {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(command_line.c_str(), &count);
  if (!argv) return std::nullopt;
  std::optional<std::u16string> folder;
  if (count > 1 && argv[1][0]) folder = std::u16string(argv[1]);
  LocalFree(argv);
  return folder;
}

Outcome RunFirstStage(const Inputs& inputs) {
  if (HANDLE other = OpenMutexW(MUTEX_ALL_ACCESS, TRUE, kMutexName)) {
    CloseHandle(other);
    return Outcome::kSecondInstance;
  }
  SECURITY_ATTRIBUTES attributes = {};
  attributes.nLength = sizeof attributes;
  attributes.bInheritHandle = TRUE;
  ScopedHandle mutex(CreateMutexW(&attributes, TRUE, kMutexName));
  // Two first stages started together: the later one still stays silent.
  if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) return Outcome::kSecondInstance;

  if (MessageBoxW(nullptr, kConfirmText, kCaption, MB_YESNO | MB_ICONQUESTION) != IDYES) return Outcome::kDeclined;

  std::u16string install = FolderOf(inputs.own_path);
  EndProcessesByName(kReaderName, install, inputs.grace);
  EndProcessesByName(kTempCopyName, inputs.temp_folder, inputs.grace);

  std::u16string copy = MakePrivateCopy(inputs.own_path, inputs.temp_folder);
  std::u16string command_line = copy.empty() ? std::u16string() : BuildCommandLine(copy, install);
  // A path the command line cannot carry unchanged would start something else: never start that.
  bool carried = !copy.empty() && base::CommandLine::SplitString(command_line) ==
                                      base::CommandLine::StringVector{copy, install};
  if (!carried || !StartProcess(command_line)) {
    if (!copy.empty()) RemovePrivateCopy(copy, inputs.temp_folder);
    Tell(kCopyFailedText, MB_ICONINFORMATION);
    return Outcome::kCopyFailed;
  }
  return Outcome::kCopyStarted;
}

Outcome RunSecondStage(const Inputs& inputs, const std::u16string& folder_argument) {
  // The argument's own bytes: a name that is not UTF-8 names that folder and no look-alike.
  const std::string argument = Bytes(folder_argument);
  const std::string folder = argument.empty() ? std::string() : ResolveFolderArgument(argument);
  bool deleted = false;
  // The path as given is measured (the installation folder comes with its trailing slash).
  if (!folder.empty() && folder_argument.size() < kMaxPath) {
    // Opened once: every check and the deletion go through its handles.
    OpenedFolder opened(folder);
    if (opened.missing()) {
      deleted = true;  // nothing left to delete
    } else if (opened.HoldsFile(kReaderName) && opened.HoldsFile(kUninstallerName)) {
      // Only an installation is deleted. A first stage that has not exited yet still runs from it.
      EndProcessesByName(kUninstallerName, base::FileNameToWide(folder), inputs.grace);
      deleted = opened.DeleteTree();
    }
  }
  Tell(deleted ? kDeletedText : kDeleteFailedText, MB_ICONINFORMATION);
  RemovePrivateCopy(inputs.own_path, inputs.temp_folder);
  return deleted ? Outcome::kDeleted : Outcome::kDeleteFailed;
}

int Run(const std::u16string& command_line, const Inputs& inputs) {
  if (std::optional<std::u16string> folder = FolderArgument(command_line)) RunSecondStage(inputs, *folder);
  else RunFirstStage(inputs);
  return 0;
}

}  // namespace uninstall
