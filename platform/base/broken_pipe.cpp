// A write to a pipe or socket nobody reads any more fails that write (EPIPE), as it does on
// Windows, instead of ending the process without a word with SIGPIPE: a program started from a
// script with its output closed (`TavoReader book.txt | true`) runs, and a connection the X server
// closes under a write fails the write, so the display's start tries again or says why.
//
// Set as the library loads, before the program's own first line (which may well be a printf). A
// handler that does nothing rather than SIG_IGN: a handled signal goes back to its default at exec,
// so the programs we start get SIGPIPE as any program does. A disposition the program was started
// with (ignored by its parent) or sets itself later is left to it.
#include <signal.h>

namespace base {
namespace {

void OnBrokenPipe(int) {}

struct SurviveBrokenPipes {
  SurviveBrokenPipes() {
    struct sigaction old = {};
    if (sigaction(SIGPIPE, nullptr, &old) != 0 || old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO)) return;
    struct sigaction act = {};
    act.sa_handler = OnBrokenPipe;
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &act, nullptr);
  }
} g_survive_broken_pipes;

}  // namespace
}  // namespace base
