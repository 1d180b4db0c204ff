#include "base/process_util.h"

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <thread>

#include "base/platform_thread.h"
#include "base/utf_string_conversions.h"

extern char** environ;

namespace base {
namespace {

std::string Lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string StripExe(const std::string& name) {
  if (name.size() > 4 && Lower(name.substr(name.size() - 4)) == ".exe") return name.substr(0, name.size() - 4);
  return name;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The executable file name of a process, or empty.
std::string ExeName(pid_t pid) {
  std::string proc = "/proc/" + std::to_string(pid);
  char buf[4096];
  ssize_t n = readlink((proc + "/exe").c_str(), buf, sizeof(buf) - 1);
  std::string path;
  if (n > 0) {
    path.assign(buf, static_cast<size_t>(n));
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
      path.resize(path.size() - deleted.size());
  } else {
    std::string cmdline = ReadFile(proc + "/cmdline");
    path = cmdline.substr(0, cmdline.find('\0'));
  }
  return path.substr(path.rfind('/') + 1);
}

// Parent id and state from /proc/<pid>/stat; false when the process is gone.
bool ReadStat(pid_t pid, pid_t* parent, char* state) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 4 > stat.size()) return false;
  *state = stat[close + 2];
  *parent = static_cast<pid_t>(atoi(stat.c_str() + close + 4));
  return true;
}

bool IsGone(pid_t pid) {
  pid_t parent;
  char state;
  return !ReadStat(pid, &parent, &state) || state == 'Z' || state == 'X';
}

// Waits until the process has ended (reaping it when it is a child of ours).
bool WaitGone(pid_t pid, TimeDelta timeout) {
  for (int64_t waited = 0;; waited += 2000) {
    int status;
    waitpid(pid, &status, WNOHANG);
    if (IsGone(pid)) return true;
    if (waited >= timeout.InMicroseconds()) return false;
    PlatformThread::Sleep(TimeDelta::FromMilliseconds(2));
  }
}

}  // namespace

bool LaunchProcess(const std::vector<std::string>& argv_in, const LaunchOptions& options, ProcessHandle* handle) {
  if (argv_in.empty() || argv_in[0].empty()) return false;
  std::vector<std::string> argv = argv_in;
  struct stat st;
  if (stat(argv[0].c_str(), &st) != 0 && StripExe(argv[0]) != argv[0] && stat(StripExe(argv[0]).c_str(), &st) == 0)
    argv[0] = StripExe(argv[0]);
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // No handles are inherited beyond the standard three.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::string dir = options.current_directory.AsUTF8Unsafe();
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;

  if (options.wait) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (handle) *handle = pid;
    return true;
  }
  if (handle) {
    *handle = pid;
  } else {
    std::thread([pid] {
      int status;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  return true;
}

bool LaunchProcess(const CommandLine& cmdline, const LaunchOptions& options, ProcessHandle* handle) {
  return LaunchProcess(cmdline.ToUTF8Argv(), options, handle);
}

bool WaitForExitCodeWithTimeout(ProcessHandle process, int* exit_code, TimeDelta timeout) {
  if (process <= 0) return false;
  int64_t waited_us = 0;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(process, &status, WNOHANG);
    if (r == process) {
      if (exit_code) *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return true;
    }
    if (r < 0 && errno != EINTR) return false;
    if (waited_us >= timeout.InMicroseconds()) return false;
    PlatformThread::Sleep(TimeDelta::FromMilliseconds(2));
    waited_us += 2000;
  }
}

bool WaitForExitCode(ProcessHandle process, int* exit_code) {
  if (process <= 0) return false;
  int status = 0;
  pid_t r;
  while ((r = waitpid(process, &status, 0)) < 0 && errno == EINTR) {
  }
  if (r != process) return false;
  if (exit_code) *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

bool KillProcess(ProcessHandle process, int /*exit_code*/, bool wait) {
  if (process <= 0) return false;
  if (kill(process, SIGKILL) != 0) return false;
  return !wait || WaitGone(process, TimeDelta::FromSeconds(60));
}

ProcessId GetCurrentProcId() { return getpid(); }

NamedProcessIterator::NamedProcessIterator(const std::u16string& executable_name) {
  std::string want = Lower(StripExe(UTF16ToUTF8(executable_name)));
  if (want.empty()) return;
  DIR* d = opendir("/proc");
  if (!d) return;
  while (dirent* e = readdir(d)) {
    char* end = nullptr;
    long pid = strtol(e->d_name, &end, 10);
    if (!end || *end || pid <= 0) continue;
    std::string name = ExeName(static_cast<pid_t>(pid));
    if (name.empty() || Lower(StripExe(name)) != want) continue;
    pid_t parent = 0;
    char state = 0;
    if (!ReadStat(static_cast<pid_t>(pid), &parent, &state) || state == 'Z') continue;
    entries_.push_back(ProcessEntry{static_cast<ProcessId>(pid), parent, UTF8ToUTF16(name)});
  }
  closedir(d);
}

const ProcessEntry* NamedProcessIterator::NextProcessEntry() {
  if (next_ >= entries_.size()) return nullptr;
  current_ = entries_[next_++];
  return &current_;
}

int GetProcessCount(const std::u16string& executable_name) {
  NamedProcessIterator it(executable_name);
  int n = 0;
  while (it.NextProcessEntry()) ++n;
  return n;
}

bool KillProcesses(const std::u16string& executable_name, int exit_code, TimeDelta wait) {
  NamedProcessIterator it(executable_name);
  bool all = true;
  while (const ProcessEntry* e = it.NextProcessEntry()) {
    if (!KillProcess(e->pid, exit_code, false) || !WaitGone(e->pid, wait)) all = false;
  }
  return all;
}

}  // namespace base
