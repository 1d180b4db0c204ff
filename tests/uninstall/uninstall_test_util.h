// What the uninstaller's tests share: a private temporary root that holds everything a test makes
// (and the temporary and runtime folders the uninstaller sees), scripted message boxes, fake
// installations and stand-in processes.
#pragma once
#include <sys/types.h>

#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "uninstall_tavo.h"
#include "win32.h"

namespace uninstall::test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
// While it lives, TMPDIR is its "tmp" and XDG_RUNTIME_DIR its "run" (so the mutex and the copy stay
// inside), and HOME may be moved with SetHome; all three are put back afterwards.
class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  const fs::path& path() const { return path_; }
  fs::path temp() const { return path_ / "tmp"; }
  // What the stages get: the program at own_path and the temporary folder with its '/'.
  Inputs InputsFor(const fs::path& own_path) const;
  void SetHome(const fs::path& home);

 private:
  fs::path path_;
  std::map<std::string, std::pair<bool, std::string>> saved_env_;
  void Save(const char* name);
};

// Answers every message box from a script (0, no box, when it runs out) and keeps what was asked.
class ScriptedBoxes : public velm::MessageBoxProvider {
 public:
  explicit ScriptedBoxes(std::deque<int> answers = {});
  ~ScriptedBoxes() override;
  int Show(const velm::MessageBoxRequest& request) override;

  std::vector<velm::MessageBoxRequest> shown;

 private:
  std::deque<int> answers_;
};

// A fake installation: the reader and the uninstaller (copies of the fake program), the library
// the copy takes along, and some data in subfolders.
void MakeInstallation(const fs::path& folder);
void WriteFile(const fs::path& path, const std::string& bytes);
std::string ReadFile(const fs::path& path);
// Every entry below the folder (links not followed), with file contents and link targets.
std::map<std::string, std::string> Snapshot(const fs::path& folder);

// The fake program copied to `exe` and started with --sleep, ended and reaped at the end if it is
// still there.
class FakeProcess {
 public:
  explicit FakeProcess(const fs::path& exe, bool ignore_term = false);
  ~FakeProcess();
  FakeProcess(const FakeProcess&) = delete;
  FakeProcess& operator=(const FakeProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool Running();
  // Waits (up to 60 s) until it has ended and answers the signal that ended it (0 if none).
  int EndingSignal();

 private:
  pid_t pid_ = 0;
  bool reaped_ = false;
  int status_ = 0;
};

// Waits up to 60 s for a file to appear.
bool WaitForFile(const fs::path& path);

// The wide form of a path, every byte of its name kept (as the platform gives paths).
std::u16string U16(const fs::path& path);

}  // namespace uninstall::test
