// Win32 process handles over the kit's launcher, plus program lookup and captured runs.
#include "win/process.h"
#include "win/process_launch.h"
#include "win/kernel_handles.h"
#include "win/user.h"
#include "win/user_time.h"

#include "base/command_line.h"
#include "base/process_util.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// A process: a child we started (we reap it) or another one opened by id. A pidfd, where the
// system has them, keeps the identity safe against a reused id.
class ProcessObject : public velm::KernelObject {
 public:
  ProcessObject(pid_t pid, bool child) : pid_(pid), child_(child) {
#ifdef SYS_pidfd_open
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#endif
  }
  ~ProcessObject() override {
    if (pidfd_ >= 0) close(pidfd_);
    std::lock_guard<std::mutex> lock(mu_);
    if (child_ && !reaped_) {
      pid_t pid = pid_;
      std::thread([pid] {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
      }).detach();
    }
  }

  pid_t pid() const { return pid_; }

  // True once the process has ended (reaping a child of ours, keeping its exit status).
  bool Ended() {
    std::lock_guard<std::mutex> lock(mu_);
    if (reaped_) return true;
    if (child_) {
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        reaped_ = true;
        exit_code_ = WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status)) : 1;
        if (terminated_) exit_code_ = terminate_code_;
        return true;
      }
      if (r < 0 && errno == ECHILD) return MarkForeignExit();
      return false;
    }
    if (pidfd_ >= 0) {
      pollfd p{pidfd_, POLLIN, 0};
      if (poll(&p, 1, 0) > 0) return MarkForeignExit();
      return false;
    }
    if (kill(pid_, 0) != 0 && errno == ESRCH) return MarkForeignExit();
    // A zombie of another parent has ended too.
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid_));
    FILE* f = fopen(path, "r");
    if (!f) return MarkForeignExit();
    char buf[512] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    std::string stat(buf, n);
    size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && (stat[close + 2] == 'Z' || stat[close + 2] == 'X'))
      return MarkForeignExit();
    return false;
  }

  bool Terminate(UINT code) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (reaped_) return false;
      terminated_ = true;
      terminate_code_ = code;
    }
    int rc;
#ifdef SYS_pidfd_send_signal
    if (pidfd_ >= 0) rc = static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0));
    else
#endif
      rc = kill(pid_, SIGKILL);
    return rc == 0;
  }

  DWORD ExitCode() {
    if (!Ended()) return STILL_ACTIVE;
    std::lock_guard<std::mutex> lock(mu_);
    return exit_code_;
  }

  int pollable_fd() const { return pidfd_; }

 private:
  bool MarkForeignExit() {
    // Another parent's process leaves us no status; a process we ended reports our code.
    reaped_ = true;
    exit_code_ = terminated_ ? terminate_code_ : 0;
    return true;
  }

  std::mutex mu_;
  pid_t pid_;
  bool child_;
  int pidfd_ = -1;
  bool reaped_ = false;
  bool terminated_ = false;
  DWORD terminate_code_ = 0;
  DWORD exit_code_ = STILL_ACTIVE;
};

// Stands for the main thread of a started process; only CloseHandle means anything for it.
class ThreadObject : public velm::KernelObject {};

}  // namespace

extern "C" {

BOOL CreateProcessW(LPCWSTR app, LPWSTR cmdline, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD,
                    LPVOID environment, LPCWSTR dir, LPSTARTUPINFOW, LPPROCESS_INFORMATION pi) {
  if ((!app && !cmdline) || environment) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::u16string> argv = base::CommandLine::SplitString(cmdline ? std::u16string(cmdline) : u"");
  if (app) {
    if (argv.empty()) argv.push_back(app);
    else argv[0] = app;
  }
  if (argv.empty() || argv[0].empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  base::LaunchOptions options;
  if (dir) options.current_directory = base::FilePath(std::u16string(dir));
  base::ProcessHandle pid = base::kNullProcessHandle;
  if (!base::LaunchProcess(base::CommandLine(argv), options, &pid) || pid <= 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  HANDLE process = velm::RegisterKernelObject(std::make_unique<ProcessObject>(pid, true));
  if (pi) {
    pi->hProcess = process;
    pi->hThread = velm::RegisterKernelObject(std::make_unique<ThreadObject>());
    pi->dwProcessId = static_cast<DWORD>(pid);
    pi->dwThreadId = static_cast<DWORD>(pid);
  } else {
    CloseHandle(process);
  }
  return TRUE;
}

HANDLE OpenProcess(DWORD, BOOL, DWORD id) {
  pid_t pid = static_cast<pid_t>(id);
  if (pid <= 0 || id > 0x7FFFFFFFu) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (kill(pid, 0) != 0) {
    SetLastError(errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A child of ours opened by id is still reaped by us (waitpid works for any child).
  siginfo_t info{};
  bool child = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
  return velm::RegisterKernelObject(std::make_unique<ProcessObject>(pid, child));
}

BOOL TerminateProcess(HANDLE h, UINT code) {
  auto p = velm::LookupKernelObjectAs<ProcessObject>(h);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!p->Terminate(code)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE h, LPDWORD code) {
  auto p = velm::LookupKernelObjectAs<ProcessObject>(h);
  if (!p || !code) {
    SetLastError(p ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *code = p->ExitCode();
  return TRUE;
}

DWORD GetProcessId(HANDLE h) {
  auto p = velm::LookupKernelObjectAs<ProcessObject>(h);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<DWORD>(p->pid());
}

DWORD WaitForSingleObject(HANDLE h, DWORD ms) {
  auto p = velm::LookupKernelObjectAs<ProcessObject>(h);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (p->Ended()) return WAIT_OBJECT_0;
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (ms != INFINITE && waited.count() >= static_cast<long long>(ms)) return WAIT_TIMEOUT;
    int slice = 5;
    if (ms != INFINITE) slice = static_cast<int>(std::min<long long>(slice, ms - waited.count()));
    if (p->pollable_fd() >= 0) {
      pollfd fd{p->pollable_fd(), POLLIN, 0};
      poll(&fd, 1, slice);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(slice));
    }
  }
}

}  // extern "C"

namespace velm {

std::string FindProgram(const std::string& name) {
  auto executable = [](const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
  };
  if (name.empty()) return std::string();
  if (name.find('/') != std::string::npos) return executable(name) ? name : std::string();
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    // Only absolute entries: an empty or relative one would mean the current folder.
    if (!dir.empty() && dir[0] == '/' && executable(dir + "/" + name)) return dir + "/" + name;
    start = end + 1;
  }
  return std::string();
}

bool SpawnDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  return base::LaunchProcess(argv, base::LaunchOptions(), nullptr);
}

bool SpawnForUserRequest(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  base::LaunchOptions options;
  const std::string id = win::display::StartupIdForLaunch();
  if (!id.empty()) options.environment.emplace_back("DESKTOP_STARTUP_ID", id);
  return base::LaunchProcess(argv, options, nullptr);
}

namespace {

// Starts argv[0] with standard input from /dev/null and standard output to out_fd. An owned
// program dies with the thread that starts it: the death signal is set in the child, and a parent
// that had already gone by then ends it before it runs (the check the signal alone would miss). It
// leads a process group of its own, so that whatever it starts can be ended with it.
pid_t SpawnWithOutput(std::vector<char*>& cargv, int out_fd, bool owned) {
  if (!owned) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
  }
  // No signal reaches a handler of ours in the child before it has its own program: signals are
  // held over the fork, and the child sets the handled ones back to their default first.
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Only calls that are safe after a fork of a threaded process, up to exec.
    for (int sig = 1; sig < NSIG; ++sig) {
      struct sigaction old = {};
      if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN) {
        struct sigaction dfl = {};
        dfl.sa_handler = SIG_DFL;
        sigaction(sig, &dfl, nullptr);
      }
    }
    if (setpgid(0, 0) != 0) _exit(127);
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (dup2(out_fd, 1) < 0) _exit(127);
    const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_fd < 0 || dup2(null_fd, 0) < 0) _exit(127);
    execve(cargv[0], cargv.data(), environ);
    _exit(127);
  }
  // Made here too, so the group exists before either side runs on (the child may not have run yet).
  if (pid > 0) setpgid(pid, pid);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return pid;
}

// Whether the child has exited, looked at without reaping it: while it is unreaped its id, and so
// the id of the group it leads, cannot name anything else. kGone: it is no child to wait for any
// more (reaped behind our back), so neither id is ours.
enum class ChildState { kRunning, kExited, kGone };
ChildState StateOf(pid_t pid) {
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    return errno == ECHILD ? ChildState::kGone : ChildState::kRunning;
  return info.si_pid == pid ? ChildState::kExited : ChildState::kRunning;
}

// Waits on a thread of its own for descriptors the calling thread cares about, and posts that thread
// a WM_NULL as soon as one is ready, so that it can sleep in WaitMessage and still wake for its own
// messages and for them alike. It looks again only once asked to (Look): a descriptor stays ready
// until the caller has read it.
class ReadyWatcher {
 public:
  ReadyWatcher() : owner_(GetCurrentThreadId()), stop_(eventfd(0, EFD_CLOEXEC)) {
    if (stop_ >= 0) thread_ = std::thread([this] { Run(); });
  }
  ~ReadyWatcher() {
    if (stop_ < 0) return;
    {
      std::lock_guard<std::mutex> lock(mu_);
      stopping_ = true;
    }
    cv_.notify_one();
    const uint64_t one = 1;
    if (write(stop_, &one, sizeof one) < 0) {
      // The thread also sees `stopping_` before it waits again.
    }
    thread_.join();
    close(stop_);
  }
  ReadyWatcher(const ReadyWatcher&) = delete;
  ReadyWatcher& operator=(const ReadyWatcher&) = delete;

  bool ok() const { return stop_ >= 0; }
  // The owner took its turn: wait for these descriptors now.
  void Look(std::vector<int> fds) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      fds_ = std::move(fds);
      look_ = true;
    }
    cv_.notify_one();
  }

 private:
  void Run() {
    for (;;) {
      std::vector<pollfd> p;
      {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [this] { return look_ || stopping_; });
        if (stopping_) return;
        look_ = false;
        for (int fd : fds_) p.push_back(pollfd{fd, POLLIN, 0});
      }
      p.push_back(pollfd{stop_, POLLIN, 0});
      while (poll(p.data(), p.size(), -1) < 0 && errno == EINTR) {
      }
      if (p.back().revents) return;
      PostThreadMessageW(owner_, WM_NULL, 0, 0);
    }
  }

  const DWORD owner_;
  const int stop_;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<int> fds_;
  bool look_ = false, stopping_ = false;
};

CapturedRun Run(const std::vector<std::string>& argv, const std::function<void()>& idle,
                const std::function<bool()>& end_now, const std::function<void(int)>& started = nullptr) {
  CapturedRun result;
  if (argv.empty()) return result;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return result;
  std::vector<char*> cargv;
  for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  const bool owned = static_cast<bool>(end_now);
  const pid_t pid = SpawnWithOutput(cargv, fds[1], owned);
  close(fds[1]);
  if (pid <= 0) {
    close(fds[0]);
    return result;
  }
  if (started) started(static_cast<int>(pid));
  // Read only what is there: the end of the output is not waited for.
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  int pidfd = -1;
#ifdef SYS_pidfd_open
  pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#endif
  bool open = true;
  // Takes what the pipe holds now; false once more than the bound has come.
  auto take = [&]() {
    char buf[16384];
    while (open) {
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n > 0) {
        if (result.output.size() + static_cast<size_t>(n) > kMaxCapturedOutput) return false;
        result.output.append(buf, static_cast<size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        break;
      } else {
        open = false;
      }
    }
    return true;
  };
  // Between its turns the loop sleeps until the program prints or ends (its pid descriptor becomes
  // readable), or, for a caller that handles its thread's messages meanwhile (`idle`), until one of
  // those comes; an end asked for wakes that thread too. Without a pid descriptor (older kernels) it
  // looks every 20 ms.
  std::unique_ptr<ReadyWatcher> watcher;
  if (idle && pidfd >= 0) {
    watcher = std::make_unique<ReadyWatcher>();
    if (!watcher->ok()) watcher.reset();
  }
  ChildState state = ChildState::kRunning;
  for (;;) {
    if (watcher) {
      std::vector<int> ready = {pidfd};
      if (open) ready.push_back(fds[0]);
      watcher->Look(std::move(ready));
      WaitMessage();
    } else {
      pollfd p[2];
      nfds_t n = 0;
      if (open) p[n++] = pollfd{fds[0], POLLIN, 0};
      if (pidfd >= 0) p[n++] = pollfd{pidfd, POLLIN, 0};
      const int timeout = pidfd >= 0 && !idle && !end_now ? -1 : 20;
      if (n > 0) poll(p, n, timeout);
      else std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!take()) {
      result.refused = true;
      break;
    }
    if ((state = StateOf(pid)) != ChildState::kRunning) break;
    // Looked at after the caller's messages, right before the next sleep: an end asked for while they
    // were handled has had its wake-up taken with them.
    if (idle) idle();
    if (end_now && end_now()) {
      result.ended = true;
      break;
    }
  }
  watcher.reset();
  // Our own child, not yet reaped: neither its id nor its group's can have been reused. An owned
  // program's group goes whole, whatever it left running; another program's children are its own.
  const bool exited = state != ChildState::kRunning;
  if (!exited) kill(pid, SIGKILL);
  if (owned && state != ChildState::kGone) kill(-pid, SIGKILL);
  // What it printed before it exited is in the pipe already.
  if (exited && !take()) result.refused = true;
  if (result.refused) result.output.clear();
  if (pidfd >= 0) close(pidfd);
  close(fds[0]);
  int status = 0;
  pid_t reaped;
  while ((reaped = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (result.ended || result.refused || reaped != pid) return result;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace

CapturedRun RunAndCapture(const std::vector<std::string>& argv, const std::function<void()>& idle) {
  return Run(argv, idle, nullptr);
}

CapturedRun RunOwnedAndCapture(const std::vector<std::string>& argv, const std::function<void()>& idle,
                               const std::function<bool()>& end_now, const std::function<void(int pid)>& started) {
  return Run(argv, idle, end_now ? end_now : [] { return false; }, started);
}

}  // namespace velm
