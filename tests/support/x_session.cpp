/*
 * Starts helper processes and makes sure they end. SpawnChild forks into a new process group and
 * StopChild ends that group and reaps the child. StartServer builds on both: it passes the server
 * a pipe and takes the first line written there as proof that it is up, which is how the X server
 * and the session bus report their addresses. The folder copy stands apart and works on the file
 * system only.
 */
#include "x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <system_error>

namespace fs = std::filesystem;

namespace velm_test {

pid_t SpawnChild(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                 const fs::path& cwd, const fs::path& output, int keep_fd) {
  const pid_t pid = ::fork();
  // The parent leaves here, and so does a failed fork with -1, which StopChild ignores.
  if (pid != 0) return pid;
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  ::setpgid(0, 0);
  for (const auto& [k, v] : env) {
    if (v.empty()) ::unsetenv(k.c_str());
    else ::setenv(k.c_str(), v.c_str(), 1);
  }
  // The directory changes before the output is opened, so a relative output path is taken from
  // cwd.
  if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
  const int out = output.empty() ? ::open("/dev/null", O_WRONLY)
                                 : ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (out >= 0) {
    ::dup2(out, 1);
    ::dup2(out, 2);
    // If a standard descriptor was closed, open() may have returned 1 or 2 itself, and closing it
    // would lose the output.
    if (out > 2) ::close(out);
  }
  const int in = ::open("/dev/null", O_RDONLY);
  if (in >= 0) ::dup2(in, 0);
  // A child that kept the write end of another server's pipe would hide that server's death from
  // the reader.
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != keep_fd) ::close(fd);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

void StopChild(pid_t pid) {
  // Needed because kill() gives these values other meanings: 0 would signal the caller's own
  // group, and -1 every process it may signal.
  if (pid <= 0) return;
  ::kill(-pid, SIGTERM);
  ::kill(pid, SIGTERM);
  int status = 0;
  // 100 rounds of 10 ms give the child about a second. The same waitpid() that notices the end
  // also reaps it.
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return;
    ::usleep(10000);
  }
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
}

std::string DisplayWithoutServer(int highest, int lowest) {
  for (int n = highest; n >= lowest; --n) {
    const std::string number = std::to_string(n);
    std::error_code ec;
    if (!fs::exists("/tmp/.X11-unix/X" + number, ec) && !fs::exists("/tmp/.X" + number + "-lock", ec)) return ":" + number;
  }
  return ":" + std::to_string(highest);
}

namespace {

// Starts a server that writes one line (its address) to the descriptor `argv_fd(fd)` puts in its
// arguments once it listens; answers that line, or "" with nothing left running.
std::string StartServer(const std::function<std::vector<std::string>(int)>& argv_fd, pid_t* pid) {
  *pid = -1;
  int fds[2];
  if (::pipe(fds) != 0) return {};
  *pid = SpawnChild(argv_fd(fds[1]), {}, {}, {}, fds[1]);
  ::close(fds[1]);
  std::string line;
  // The parent's copy of the write end is closed by now, so a server that dies gives end of file
  // at once. The 10 s limit applies to each wait for a byte.
  pollfd p{fds[0], POLLIN, 0};
  char c = 0;
  while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(fds[0]);
  if (*pid > 0 && !line.empty()) return line;
  StopChild(*pid);
  *pid = -1;
  return {};
}

}  // namespace

std::string StartXvfb(const std::string& screen, const std::vector<std::string>& extra, pid_t* pid) {
  const std::string number = StartServer(
      [&](int fd) {
        std::vector<std::string> argv = {"Xvfb", "-displayfd", std::to_string(fd), "-screen", "0", screen,
                                         "-nolisten", "tcp", "-noreset"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return argv;
      },
      pid);
  // The server writes the bare number, so "99" becomes ":99", while an empty answer stays empty to
  // mark failure.
  return number.empty() ? number : ":" + number;
}

std::string EnsureDisplay(const std::string& screen) {
  if (const char* d = std::getenv("DISPLAY"); d && *d) return d;
  // Static so that the exit handler, which can capture nothing, still reaches it. Later calls
  // return above, since DISPLAY is set by then.
  static pid_t xvfb = 0;
  const std::string display = StartXvfb(screen, {}, &xvfb);
  if (display.empty()) return {};
  std::atexit([] { StopChild(xvfb); });
  ::setenv("DISPLAY", display.c_str(), 1);
  return display;
}

std::string StartSessionBus(pid_t* pid) {
  *pid = -1;
  if (std::system("command -v dbus-daemon >/dev/null 2>&1") != 0) return {};
  return StartServer(
      [](int fd) {
        // With --nofork the daemon stays the process that was spawned, so *pid is the one to stop.
        return std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                        "--address=unix:tmpdir=/tmp", "--print-address=" + std::to_string(fd)};
      },
      pid);
}

void CopyShippedFolder(const fs::path& from, const fs::path& to) {
  for (const auto& e : fs::recursive_directory_iterator(from)) {
    // Lexically: fs::relative would follow a link (libnode.so) to the name of the file it names.
    const fs::path rel = e.path().lexically_relative(from), dest = to / rel;
    const std::string top = rel.begin()->string();
    if (top.rfind("bench_", 0) == 0) continue;
    std::error_code ec;
    // Asked before is_directory(), which follows links and would turn a link to a folder into a
    // real folder.
    if (e.is_symlink()) {
      fs::copy_symlink(e.path(), dest, ec);
    } else if (e.is_directory()) {
      fs::create_directories(dest);
    } else {
      fs::create_directories(dest.parent_path());
      // The settings folder skips the link attempt, because writing to a hard link would change
      // the shipped file as well. For other files the comma yields ec, so a failed link, as across
      // file systems, falls back to a copy.
      if (top == "object_config" || (fs::create_hard_link(e.path(), dest, ec), ec))
        fs::copy_file(e.path(), dest, fs::copy_options::overwrite_existing);
    }
  }
}

}  // namespace velm_test
