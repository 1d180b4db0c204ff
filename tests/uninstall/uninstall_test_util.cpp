/*
 * Gives a test its own folder tree and environment, message boxes answered from a list, and real
 * child processes to find and end. The process-wide state it touches (environment variables, the
 * message box provider) is set in constructors and put back in destructors, so a change lasts as
 * long as its object. MakeInstallation fills a folder and Snapshot turns a folder into a map, so
 * that two states can be compared with ==. Waiting is done by polling against a 60-second
 * deadline.
 */
#include "uninstall/uninstall_test_util.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "base/process_util.h"
#include "base/file_name_conversions.h"

namespace uninstall::test {

TempRoot::TempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/uninstall-test-XXXXXX";
  // mkdtemp replaces the six X in place, so afterwards pattern holds the name of the folder that
  // was made.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  path_ = pattern;
  fs::create_directory(path_ / "tmp");
  fs::create_directory(path_ / "run");
  fs::permissions(path_ / "run", fs::perms::owner_all);
  // Saved before the setenv calls below overwrite them. HOME is saved although it is not changed
  // here, so SetHome can be called later, and more than once.
  for (const char* name : {"TMPDIR", "XDG_RUNTIME_DIR", "HOME"}) Save(name);
  setenv("TMPDIR", (path_ / "tmp").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (path_ / "run").c_str(), 1);
}

TempRoot::~TempRoot() {
  for (auto& [name, value] : saved_env_) {
    // The flag tells a variable that was not set from one set to an empty string; Save stores ""
    // for both.
    if (value.first) setenv(name.c_str(), value.second.c_str(), 1);
    else unsetenv(name.c_str());
  }
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void TempRoot::Save(const char* name) {
  const char* v = std::getenv(name);
  saved_env_[name] = {v != nullptr, v ? v : ""};
}

void TempRoot::SetHome(const fs::path& home) { setenv("HOME", home.c_str(), 1); }

Inputs TempRoot::InputsFor(const fs::path& own_path) const {
  Inputs inputs;
  inputs.own_path = U16(own_path);
  inputs.temp_folder = U16(temp()) + u"/";
  return inputs;
}

ScriptedBoxes::ScriptedBoxes(std::deque<int> answers) : answers_(std::move(answers)) {
  velm::SetMessageBoxProvider(this);
}

ScriptedBoxes::~ScriptedBoxes() { velm::SetMessageBoxProvider(nullptr); }

int ScriptedBoxes::Show(const velm::MessageBoxRequest& request) {
  shown.push_back(request);
  // The request is recorded before this check, so shown also holds the boxes asked for after the
  // script ran out.
  if (answers_.empty()) return 0;
  int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void MakeInstallation(const fs::path& folder) {
  fs::create_directories(folder / "object_config");
  fs::create_directories(folder / "skin" / "default");
  // copy_file throws when the target exists, so a folder can be filled only once.
  fs::copy_file(VELM_FAKE_PROGRAM, folder / "TavoReader");
  fs::copy_file(VELM_FAKE_PROGRAM, folder / "UninstallTavo");
  WriteFile(folder / "libVelmPlatform.so", "the platform library");
  WriteFile(folder / "reader.res", "package");
  WriteFile(folder / "object_config" / "module.ini", "[view]\n");
  WriteFile(folder / "skin" / "default" / "a.png", "png");
}

std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    std::string key = fs::relative(it->path(), folder).string();
    // Links are tested first because is_directory follows them: a link to a folder would otherwise
    // be noted as "folder" and lose its target.
    if (it->is_symlink()) entries[key] = "link -> " + fs::read_symlink(it->path()).string();
    else if (it->is_directory()) entries[key] = "folder";
    else entries[key] = ReadFile(it->path());
  }
  return entries;
}

FakeProcess::FakeProcess(const fs::path& exe, bool ignore_term) {
  if (!fs::exists(exe)) {
    fs::create_directories(exe.parent_path());
    fs::copy_file(VELM_FAKE_PROGRAM, exe);
  }
  std::vector<std::string> argv{exe.string(), "--sleep"};
  if (ignore_term) argv.push_back("--ignore-term");
  base::LaunchOptions options;
  if (!base::LaunchProcess(argv, options, &pid_)) throw std::runtime_error("cannot start " + exe.string());
  // Started is not yet ignoring: wait until the process has set SIGTERM aside.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ignore_term && std::chrono::steady_clock::now() < deadline) {
    std::string status = ReadFile("/proc/" + std::to_string(pid_) + "/status");
    size_t at = status.find("SigIgn:");
    // The mask is hexadecimal with signal n at bit n - 1. SIGTERM is 15, so a mask of 4000 shifted
    // right by 14 leaves 1 and the wait ends.
    if (at != std::string::npos && (std::stoull(status.substr(at + 7), nullptr, 16) >> (SIGTERM - 1)) & 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

FakeProcess::~FakeProcess() {
  if (pid_ > 0 && Running()) {
    // A child that has ended but was not reaped keeps its pid, so this cannot hit a process that
    // took over the number. EndingSignal then reaps it.
    kill(pid_, SIGKILL);
    EndingSignal();
  }
}

bool FakeProcess::Running() {
  if (reaped_) return false;
  pid_t r = waitpid(pid_, &status_, WNOHANG);
  // Once reaped, the pid is no longer ours to wait for; the flag stops further waitpid calls and
  // status_ keeps the result for EndingSignal.
  if (r == pid_) reaped_ = true;
  return !reaped_;
}

int FakeProcess::EndingSignal() {
  if (!reaped_) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!reaped_ && std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
      else std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // -1 means it was still running at the deadline, as opposed to 0 for an ordinary exit.
    if (!reaped_) return -1;
  }
  return WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
}

bool WaitForFile(const fs::path& path) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

std::u16string U16(const fs::path& path) { return base::FileNameToWide(path.string()); }

}  // namespace uninstall::test
