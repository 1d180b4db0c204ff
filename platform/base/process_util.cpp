/*
 * Starts, awaits, lists and ends processes using posix_spawn, waitpid, signals and the text files
 * under /proc. A launched child must be reaped by someone: LaunchProcess does it when asked to
 * wait or when no handle is wanted, and otherwise the caller does through the wait functions.
 * NamedProcessIterator takes a snapshot of matching processes, which the counting and killing
 * functions then walk. Since process ids are reused, each entry also carries a start time, which
 * EndProcessGracefully compares before it sends a signal.
 */
#include "base/process_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "base/platform_thread.h"
#include "base/file_name_conversions.h"

extern char** environ;

namespace base {
namespace {

std::string Lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string StripExe(const std::string& name) {
  // "App.EXE" becomes "App", while a name that is just ".exe" is kept whole.
  if (name.size() > 4 && Lower(name.substr(name.size() - 4)) == ".exe") return name.substr(0, name.size() - 4);
  return name;
}

// What can be read of a /proc file; a process that ends meanwhile makes the read fail (ESRCH),
// which answers what was read so far.
std::string ReadFile(const std::string& path) {
  std::string out;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

// The full path of a process's executable, or empty when it cannot be read.
std::string ExePath(pid_t pid) {
  char buf[4096];
  ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buf, sizeof(buf) - 1);
  if (n <= 0) return std::string();
  std::string path(buf, static_cast<size_t>(n));
  const std::string deleted = " (deleted)";
  // Linux adds this suffix to the link once the file has been unlinked; without removing it, a
  // running program whose file was replaced would no longer match its name.
  if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
    path.resize(path.size() - deleted.size());
  return path;
}

// The executable file name of a process (from its command line when the executable cannot be
// read), or empty.
std::string ExeName(pid_t pid) {
  std::string path = ExePath(pid);
  if (path.empty()) {
    std::string cmdline = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
    // Arguments are separated by zero bytes, so this keeps the first one. An empty command line,
    // as kernel threads have, leaves the name empty.
    path = cmdline.substr(0, cmdline.find('\0'));
  }
  return path.substr(path.rfind('/') + 1);
}

// The real user id from /proc/<pid>/status, or -1.
uid_t ReadUid(pid_t pid) {
  std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 4, "Uid:") != 0) continue;
    char* end = nullptr;
    // The line lists several ids with the real one first; strtoul skips the tab before it and
    // stops after that number.
    unsigned long uid = strtoul(line.c_str() + 4, &end, 10);
    return end == line.c_str() + 4 ? static_cast<uid_t>(-1) : static_cast<uid_t>(uid);
  }
  return static_cast<uid_t>(-1);
}

// The start time (field 22 of /proc/<pid>/stat), or 0 when the process is gone.
uint64_t ReadStartTicks(pid_t pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The command name in parentheses may itself contain spaces or ")", so fields are counted from
  // the last one.
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  // The text after the name starts at field 3, so twenty reads end with field 22 in the string.
  for (int i = 3; i <= 22; ++i)
    if (!(fields >> field)) return 0;
  return strtoull(field.c_str(), nullptr, 10);
}

// Parent id and state from /proc/<pid>/stat; false when the process is gone.
bool ReadStat(pid_t pid, pid_t* parent, char* state) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  // For "12 (sh) S 1" the parenthesis is at index 6, the state at 8 and the parent id at 10.
  if (close == std::string::npos || close + 4 > stat.size()) return false;
  *state = stat[close + 2];
  *parent = static_cast<pid_t>(atoi(stat.c_str() + close + 4));
  return true;
}

bool IsGone(pid_t pid) {
  pid_t parent;
  char state;
  // A zombie has ended, although its id stays listed until its parent reaps it.
  return !ReadStat(pid, &parent, &state) || state == 'Z' || state == 'X';
}

// Waits until the process has ended (reaping it when it is a child of ours).
bool WaitGone(pid_t pid, TimeDelta timeout) {
  // Time is counted in sleeps of 2000 microseconds, not read from a clock; a zero timeout still
  // gets one look.
  for (int64_t waited = 0;; waited += 2000) {
    int status;
    // For a child this discards the exit status, so a later WaitForExitCode on it answers false.
    // For other processes the call fails and changes nothing.
    waitpid(pid, &status, WNOHANG);
    if (IsGone(pid)) {
      waitpid(pid, &status, WNOHANG);  // it may have ended just after the first look
      return true;
    }
    if (waited >= timeout.InMicroseconds()) return false;
    PlatformThread::Sleep(TimeDelta::FromMilliseconds(2));
  }
}

// This process's environment with `changes` over it, as "NAME=value" strings; false for a name no
// environment can hold.
bool EnvironmentWith(const std::vector<std::pair<std::string, std::string>>& changes, std::vector<std::string>* out) {
  for (const auto& [name, value] : changes)
    if (name.empty() || name.find('=') != std::string::npos) return false;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    // Inherited entries that are being changed are left out, so PATH=/bin with a change to /opt
    // yields only PATH=/opt.
    const bool changed = std::any_of(changes.begin(), changes.end(), [&](const auto& c) { return c.first == name; });
    if (!changed) out->push_back(entry);
  }
  for (const auto& [name, value] : changes) out->push_back(name + "=" + value);
  return true;
}

}  // namespace

bool LaunchProcess(const std::vector<std::string>& argv_in, const LaunchOptions& options, ProcessHandle* handle) {
  if (argv_in.empty() || argv_in[0].empty()) return false;
  std::vector<std::string> argv = argv_in;
  struct stat st;
  // Only when the path as given does not exist is the suffix dropped: "tool.exe" starts "tool" if
  // that file is there.
  if (stat(argv[0].c_str(), &st) != 0 && StripExe(argv[0]) != argv[0] && stat(StripExe(argv[0]).c_str(), &st) == 0)
    argv[0] = StripExe(argv[0]);
  std::vector<char*> cargv;
  // These pointers lead into the strings of argv, which must stay unchanged until the spawn.
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  std::vector<std::string> env;
  std::vector<char*> cenv;
  if (!options.environment.empty()) {
    if (!EnvironmentWith(options.environment, &env)) return false;
    for (auto& e : env) cenv.push_back(e.data());
    // Even this lone terminator makes cenv non-empty, and an empty cenv is what later selects the
    // inherited environment.
    cenv.push_back(nullptr);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // No handles are inherited beyond the standard three.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::string dir;
  if (!options.current_directory.empty() && !options.current_directory.GetFileName(&dir)) {
    posix_spawn_file_actions_destroy(&actions);
    return false;  // a folder no name can reach: never start the program somewhere else
  }
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  // argv[0] is used as a path; PATH is not searched.
  int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.empty() ? environ : cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;

  // Success means the program was started and has ended, whatever its exit code. It is already
  // reaped here, so the handle cannot be waited on again.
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
    // Nobody else will wait for this child, so a detached thread reaps it and no zombie is left
    // behind.
    std::thread([pid] {
      int status;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  return true;
}

bool LaunchProcess(const CommandLine& cmdline, const LaunchOptions& options, ProcessHandle* handle) {
  std::vector<std::string> argv;
  if (!cmdline.GetArgvBytes(&argv)) return false;
  return LaunchProcess(argv, options, handle);
}

bool WaitForExitCodeWithTimeout(ProcessHandle process, int* exit_code, TimeDelta timeout) {
  if (process <= 0) return false;
  int64_t waited_us = 0;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(process, &status, WNOHANG);
    if (r == process) {
      // A process ended by a signal has no exit code and reports -1.
      if (exit_code) *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return true;
    }
    // This is the case for a process that is not our child or was already reaped.
    if (r < 0 && errno != EINTR) return false;
    // On a timeout the process keeps running and is not reaped, so the caller may wait again.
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
  // kill() treats zero and negative ids as process groups or as every process, so they must not
  // get through.
  if (process <= 0) return false;
  if (kill(process, SIGKILL) != 0) return false;
  return !wait || WaitGone(process, TimeDelta::FromSeconds(60));
}

ProcessId GetCurrentProcId() { return getpid(); }

NamedProcessIterator::NamedProcessIterator(const std::u16string& executable_name) {
  std::string name_bytes;
  if (!WideToFileName(executable_name, &name_bytes)) return;  // names no program
  std::string want = Lower(StripExe(name_bytes));
  if (want.empty()) return;
  DIR* d = opendir("/proc");
  if (!d) return;
  while (dirent* e = readdir(d)) {
    char* end = nullptr;
    long pid = strtol(e->d_name, &end, 10);
    // Only wholly numeric names are processes; entries such as "self" or "meminfo" are skipped.
    if (!end || *end || pid <= 0) continue;
    std::string name = ExeName(static_cast<pid_t>(pid));
    // Both sides are lowercased and stripped, so asking for "Tool.exe" finds a process named
    // "tool".
    if (name.empty() || Lower(StripExe(name)) != want) continue;
    pid_t parent = 0;
    char state = 0;
    if (!ReadStat(static_cast<pid_t>(pid), &parent, &state) || state == 'Z') continue;
    ProcessEntry entry;
    entry.pid = static_cast<ProcessId>(pid);
    entry.parent_pid = parent;
    entry.exe_file = FileNameToWide(name);
    entry.exe_path = FileNameToWide(ExePath(static_cast<pid_t>(pid)));
    entry.uid = ReadUid(static_cast<pid_t>(pid));
    entry.start_ticks = ReadStartTicks(static_cast<pid_t>(pid));
    entries_.push_back(std::move(entry));
  }
  closedir(d);
}

const ProcessEntry* NamedProcessIterator::NextProcessEntry() {
  if (next_ >= entries_.size()) return nullptr;
  // The caller gets a pointer to this one copy, which the next call overwrites.
  current_ = entries_[next_++];
  return &current_;
}

bool EndProcessGracefully(const ProcessEntry& entry, TimeDelta grace, TimeDelta wait) {
  pid_t pid = entry.pid;
  if (pid <= 0 || pid == getpid()) return false;
  int pidfd = -1;
#ifdef SYS_pidfd_open
  // Opened before the start time is compared, so the process that was checked is the one the
  // descriptor refers to. If the kernel refuses, pidfd stays -1 and the code falls back to kill()
  // and polling /proc.
  pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#endif
  // Held from here on: if the id now names another process, the listed one has ended.
  if (ReadStartTicks(pid) != entry.start_ticks || IsGone(pid)) {
    if (pidfd >= 0) close(pidfd);
    return true;
  }
  auto signal = [&](int sig) {
#ifdef SYS_pidfd_send_signal
    if (pidfd >= 0) return syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0) == 0;
#endif
    return kill(pid, sig) == 0;
  };
  // Whether it ended within the span; a zombie has ended.
  auto ended_within = [&](TimeDelta span) {
    if (pidfd < 0) {
      for (int64_t waited = 0;; waited += 2000) {
        if (IsGone(pid)) return true;
        if (waited >= span.InMicroseconds()) return false;
        PlatformThread::Sleep(TimeDelta::FromMilliseconds(2));
      }
    }
    // Real time: a test clock must not stretch a wait for another process.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(span.InMicroseconds());
    for (;;) {
      // Rounded up, so 0.4 ms left polls for 1 ms instead of spinning on zero timeouts.
      int64_t left_ms =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      pollfd p{pidfd, POLLIN, 0};
      int r = poll(&p, 1, static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(left_ms, 1 << 30))));
      // A pidfd becomes readable when its process ends.
      if (r > 0) return true;
      if (r == 0 && left_ms <= 0) return false;
      if (r < 0 && errno != EINTR) return IsGone(pid);
    }
  };
  // SIGKILL follows only if the process outlasts the grace period, so a grace of 5 s and a wait of
  // 2 s take about 7 s at most. If SIGTERM cannot be sent, the process may already be gone.
  bool ended = signal(SIGTERM) ? ended_within(grace) : IsGone(pid);
  if (!ended && signal(SIGKILL)) ended = ended_within(wait);
  if (pidfd >= 0) close(pidfd);
  return ended;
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
    // One failure does not stop the rest. The wait applies to each process in turn, so three that
    // refuse to end within 10 s take about 30 s; with no match the answer is true.
    if (!KillProcess(e->pid, exit_code, false) || !WaitGone(e->pid, wait)) all = false;
  }
  return all;
}

}  // namespace base
