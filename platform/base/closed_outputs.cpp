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
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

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

}  // namespace
}  // namespace base
