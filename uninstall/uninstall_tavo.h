// UninstallTavo: removes an installation of the reader in two stages. The first stage (no argument)
// asks, ends the running reader, copies itself into a fresh private folder under the temporary
// folder and starts the copy with the installation folder; the second stage (the copy) ends the
// first, deletes the installation folder, reports, and removes its own copy.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

#include "base/time.h"

namespace uninstall {

inline constexpr char16_t kMutexName[] = u"TavoReaderUnstaller{16A01EEB-5456-4371-9E1B-311C625D3341}";
// Program names drop ".exe"; the process kit compares names without it and without case.
inline constexpr char16_t kReaderName[] = u"TavoReader";
inline constexpr char16_t kUninstallerName[] = u"UninstallTavo";
inline constexpr char16_t kTempCopyName[] = u"UninstallTavoTemp";
// The copy runs from its own folder and loads nothing from the installation ($ORIGIN), so the one
// library it needs goes with it.
inline constexpr char16_t kRuntimeLibrary[] = u"libVelmPlatform.so";
// The private folder of the copy: kCopyFolderPrefix and six characters chosen by mkdtemp.
inline constexpr char kCopyFolderPrefix[] = "UninstallTavo-";

inline constexpr char16_t kCaption[] = u"TavoReader https://tavoreader.example.org";
inline constexpr char16_t kConfirmText[] = u"Hallo ! Want to Uninstall TavoReader?";
inline constexpr char16_t kCopyFailedText[] =
    u"An exception occurred while deleting the directory.\t\t\t\t\t\t   You can choose to delete the directory manually.";
inline constexpr char16_t kDeletedText[] = u"Ok! Uninstalled successfully!";
inline constexpr char16_t kDeleteFailedText[] =
    u"An exception occurred while deleting the directory.\t\t\t\tYou can choose to delete the directory manually.";

// Paths of this many characters or more are not handled.
constexpr size_t kMaxPath = 260;

// How long an ended process may take to save its state before it is killed, and how long it is
// then waited for.
inline constexpr base::TimeDelta kEndGrace = base::TimeDelta::FromSeconds(3);
inline constexpr base::TimeDelta kEndWait = base::TimeDelta::FromMilliseconds(60000);

// ---- Thin functions over the platform ----

// The running program's full path, or empty when it is kMaxPath characters or longer.
std::u16string GetOwnPath();
// The running program's folder with its trailing '/', or empty.
std::u16string GetExeFolder();
// The path cut after its last '/', the '/' kept; empty when it holds none.
std::u16string FolderOf(const std::u16string& path);

// Ends this user's processes named `name` whose executable lies in `folder` (never this process):
// SIGTERM, SIGKILL after `grace`, then up to 60 s each. Nothing matches when the folder is missing.
void EndProcessesByName(const std::u16string& name, const std::u16string& folder,
                        base::TimeDelta grace = kEndGrace);

// The program and its one argument as one command line that CommandLineToArgvW takes apart again.
std::u16string BuildCommandLine(const std::u16string& program, const std::u16string& argument);

// Starts the command line (split into an argument vector, never through a shell) without waiting.
bool StartProcess(const std::u16string& command_line);

// A folder opened once, through handles: from the root, each folder of the path is opened through
// the one before it without following a link (a link anywhere on the path is refused). Every check
// and the deletion go through these handles, so no rename or link made meanwhile, above the folder
// or inside it, can turn them onto another folder.
class OpenedFolder {
 public:
  // `path`: absolute, with "." and ".." resolved and no trailing '/' (the system's bytes).
  explicit OpenedFolder(const std::string& path);
  ~OpenedFolder();
  OpenedFolder(const OpenedFolder&) = delete;
  OpenedFolder& operator=(const OpenedFolder&) = delete;

  bool is_open() const { return folder_ >= 0; }
  // Nothing is at the path (a folder on it is missing).
  bool missing() const { return missing_; }
  // The folder holds a file (not a link) of that name.
  bool HoldsFile(const std::u16string& name) const;
  // Deletes the folder with everything in it through the shell's deletion over these handles
  // (velm::DeleteFolderTree: links are removed, never followed; the root, the home folder and its
  // parents are refused). True when the folder is gone from its parent afterwards.
  bool DeleteTree();

 private:
  int parent_ = -1;
  int folder_ = -1;
  std::string name_;
  bool missing_ = false;
};

// ---- The two stages ----

// What a stage works from; FromProcess() takes it from the running program.
struct Inputs {
  std::u16string own_path;     // the running program
  std::u16string temp_folder;  // GetTempPathW, with its trailing '/'
  base::TimeDelta grace = kEndGrace;

  static Inputs FromProcess();
};

enum class Outcome {
  kSecondInstance,  // another first stage runs: nothing shown, nothing done
  kDeclined,        // no "Yes"
  kCopyStarted,
  kCopyFailed,
  kDeleted,
  kDeleteFailed,
};

// The installation folder when the command line asks for the second stage: its first argument,
// if there is one and it is not empty. Further arguments are ignored.
std::optional<std::u16string> FolderArgument(const std::u16string& command_line);

Outcome RunFirstStage(const Inputs& inputs);
Outcome RunSecondStage(const Inputs& inputs, const std::u16string& folder);

// Runs the stage the command line asks for; the program's exit code, always 0.
int Run(const std::u16string& command_line, const Inputs& inputs);

}  // namespace uninstall
