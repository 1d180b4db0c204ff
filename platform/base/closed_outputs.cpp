// A program started from a script with its output closed runs as any other, set up as the library
// loads, before the program's own first line (which may well be a printf):
//
// - A write to a pipe or socket nobody reads any more fails that write (EPIPE), as it does on
//   Windows, instead of ending the process without a word with SIGPIPE (`TavoReader book.txt | true`),
//   and a connection the X server closes under a write fails the write, so the display's start tries
//   again or says why. A handler that does nothing rather than SIG_IGN: a handled signal goes back to
//   its default at exec, so the programs we start get SIGPIPE as any program does. A disposition the
//   program was started with (ignored by its parent) or sets itself later is left to it.
// - A standard file the program was started without (`2>&-`) is /dev/null: otherwise the next file
//   opened (the resource package, the log, the X connection) would take its number, and what is said
//   on standard error would be written into it.
// A program with windows also asks for its standard output and error never to wait (closed_outputs.h).
#include "base/closed_outputs.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace base {
namespace {

void OnBrokenPipe(int) {}

struct SurviveClosedOutputs {
  SurviveClosedOutputs() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
      if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
      // The lowest free number is taken: this one, as those below it are open.
      const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
      if (null >= 0 && null != fd) {
        dup2(null, fd);
        close(null);
      }
    }
    struct sigaction old = {};
    if (sigaction(SIGPIPE, nullptr, &old) != 0 || old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO)) return;
    struct sigaction act = {};
    act.sa_handler = OnBrokenPipe;
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &act, nullptr);
  }
} g_survive_closed_outputs;

// A pipe or terminal at `fd`, opened again without waiting and put in its place. Through /proc the
// open makes an open file of this process's own on the same pipe or terminal, so O_NONBLOCK changes
// nothing for the caller or for others writing there (setting it on the inherited open file would).
void ReopenWithoutWaiting(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || (S_ISCHR(st.st_mode) && isatty(fd)))) return;
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK) || (flags & O_ACCMODE) == O_RDONLY) return;
  char name[32];
  std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
  // No reader left (ENXIO): a write fails at once already. No /proc: left as it is.
  const int own = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (flags & O_APPEND));
  if (own < 0) return;
  struct stat same {};
  if (fstat(own, &same) == 0 && same.st_dev == st.st_dev && same.st_ino == st.st_ino) dup2(own, fd);
  close(own);
}

}  // namespace

void KeepStandardOutputsFromWaiting() {
  ReopenWithoutWaiting(STDOUT_FILENO);
  ReopenWithoutWaiting(STDERR_FILENO);
}

}  // namespace base
