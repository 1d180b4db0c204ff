// A desktop ends its programs with SIGTERM (SIGHUP when their terminal goes, SIGINT for Ctrl+C).
// A program with windows on the display is asked to close them as the window manager's close
// button would, so that it keeps what it keeps on closing; a desktop dialog it waits for (a separate
// program) is ended first, so that the close is not held up behind it. A second signal, or a program
// that has not ended within a few seconds, ends the way the signal ends it by default; one that said
// it is on its way out (EndWithinGrace) ends with code 0 then, its teardown cut short.
#include "win/termination.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/platform_thread.h"
#include "win/user.h"
#include "win/window_table.h"

namespace win::display {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
int g_pipe[2] = {-1, -1};
std::atomic<int> g_pending{0};
// Set once the program is on its way out (EndWithinGrace).
std::atomic<bool> g_leaving{false};
// Set by the watcher once it has seen whether dialogs were waited for, so that a dialog ended by the
// request is always one the grace was given for.
std::atomic<bool> g_requested{false};
std::atomic<int> g_dialogs{0};
// The process's end (steady clock ticks), set as the first signal comes (by its handler: the grace
// counts from there, however late the watcher runs on a loaded machine) or by EndWithinGrace,
// whichever comes first; 0: none yet.
std::atomic<std::chrono::steady_clock::rep> g_deadline{0};
// The threads waiting for a dialog: they sleep until the dialog's program or a message wakes them,
// so the request to end is posted to them.
std::mutex g_waiting_mu;
std::vector<DWORD> g_waiting;

using Clock = std::chrono::steady_clock;

// The process's end for a grace that began at `start`, unless an earlier one was set; answers the one
// that holds. Lock-free: the signal handler calls it.
Clock::time_point SetDeadline(Clock::time_point start) {
  const Clock::rep wanted = (start + kTerminationGrace - kTeardownAllowance).time_since_epoch().count();
  Clock::rep now_set = g_deadline.load();
  while ((now_set == 0 || wanted < now_set) && !g_deadline.compare_exchange_weak(now_set, wanted)) {
  }
  return Clock::time_point(Clock::duration(now_set == 0 || wanted < now_set ? wanted : now_set));
}

void EndAsTheSignalWould(int sig) {
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigaction(sig, &dfl, nullptr);
  kill(getpid(), sig);
}

void OnSignal(int sig) {
  int expected = 0;
  if (!g_pending.compare_exchange_strong(expected, sig)) {
    EndAsTheSignalWould(sig);  // asked twice: no more waiting
    return;
  }
  // The end is under way from now on (TerminationDeadline), however late the watcher runs.
  SetDeadline(Clock::now());
  const char byte = static_cast<char>(sig);
  const int saved = errno;
  if (write(g_pipe[1], &byte, 1) != 1) EndAsTheSignalWould(sig);
  errno = saved;
}

// The grace is over: a program on its way out has kept what it keeps, and what is left is its
// teardown (the exit handlers, the libraries' ends), which a loaded machine can stretch past any
// grace; it ends as a program that finished. One that never said so ends as the signal ends it.
void EndAtTheDeadline(int sig) {
  if (g_leaving.load()) _exit(0);
  EndAsTheSignalWould(sig);
}

// The windows a window manager would offer to close: shown, top-level and owned by none.
std::vector<HWND> ClosableWindows() {
  std::vector<HWND> out;
  for (HWND h : internal::WindowsOfThread(0)) {
    std::lock_guard<std::mutex> lock(internal::TableLock());
    auto r = internal::FindWindowLocked(h);
    if (r && !r->destroying && !r->message_only && !(r->style & WS_CHILD) && !r->owner && (r->style & WS_VISIBLE))
      out.push_back(h);
  }
  return out;
}

void Watch() {
  base::PlatformThread::SetName("VelmTermination");
  char byte = 0;
  while (read(g_pipe[0], &byte, 1) != 1) {
    if (errno != EINTR) return;
  }
  const int sig = g_pending.load();
  const auto deadline = *TerminationDeadline();  // set by the handler
  // The dialogs first: a close handled inside a dialog's wait would take the windows down under the
  // handler that opened it.
  const bool dialogs = g_dialogs.load() > 0;
  g_requested.store(true);
  {
    std::lock_guard<std::mutex> lock(g_waiting_mu);
    for (DWORD thread : g_waiting) PostThreadMessageW(thread, WM_NULL, 0, 0);
  }
  while (g_dialogs.load() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::vector<HWND> windows = ClosableWindows();
  for (HWND h : windows) PostMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0);
  if (!windows.empty() || dialogs || g_leaving.load()) std::this_thread::sleep_until(deadline);
  EndAtTheDeadline(sig);
}

}  // namespace

void CloseWindowsOnTermination() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (pipe2(g_pipe, O_CLOEXEC) != 0) return;
    bool any = false;
    for (int sig : kSignals) {
      // A signal the program was started to ignore (nohup), or one it handles itself, stays so.
      struct sigaction old = {};
      if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO)) continue;
      struct sigaction act = {};
      act.sa_handler = OnSignal;
      sigemptyset(&act.sa_mask);
      act.sa_flags = SA_RESTART;
      any = sigaction(sig, &act, nullptr) == 0 || any;
    }
    if (any) std::thread(Watch).detach();
  });
}

bool TerminationRequested() { return g_requested.load(); }

std::optional<std::chrono::steady_clock::time_point> TerminationDeadline() {
  const auto ticks = g_deadline.load();
  if (ticks == 0) return std::nullopt;
  return Clock::time_point(Clock::duration(ticks));
}

bool OnItsWayOut() { return g_leaving.load(); }

Clock::time_point WindDownDeadline(Clock::time_point start) {
  return TerminationDeadline().value_or(start + kTerminationGrace - kTeardownAllowance) - kRestOfTheWayOut;
}

void EndWithinGrace() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_leaving.store(true);
    const Clock::time_point deadline = SetDeadline(Clock::now());
    try {
      std::thread([deadline] {
        base::PlatformThread::SetName("VelmEndWithinGrace");
        std::this_thread::sleep_until(deadline);
        _exit(0);
      }).detach();
    } catch (const std::system_error&) {
      // No thread: the end goes on without a bound of its own (a signal's still holds).
    }
  });
}

DialogWaitedFor::DialogWaitedFor() {
  {
    std::lock_guard<std::mutex> lock(g_waiting_mu);
    g_waiting.push_back(base::PlatformThread::CurrentId());
  }
  g_dialogs.fetch_add(1);
}

DialogWaitedFor::~DialogWaitedFor() {
  g_dialogs.fetch_sub(1);
  std::lock_guard<std::mutex> lock(g_waiting_mu);
  const auto it = std::find(g_waiting.begin(), g_waiting.end(), base::PlatformThread::CurrentId());
  if (it != g_waiting.end()) g_waiting.erase(it);
}

}  // namespace win::display
