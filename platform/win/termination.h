// Ending a program with windows when the desktop asks (SIGTERM, SIGHUP, SIGINT): see termination.cpp.
#pragma once
#include <chrono>
#include <optional>

#include "velm_platform_export.h"

namespace win::display {

// How long a program whose windows were asked to close may take before it ends regardless.
constexpr std::chrono::seconds kTerminationGrace{5};
// The end of the grace that the system takes to tear a process down once it has ended (its threads,
// its memory, its parent told): a reader holding a large book and its copy takes 30 to 40 ms of
// processor for it, which a machine loaded six or eight times over stretches to a second and more,
// as long as killing it takes. The process ends itself that much before the grace is over.
constexpr std::chrono::milliseconds kTeardownAllowance{1500};
// How long before the process is ended the steps of its way out that wait for other programs
// (transfers to them, settings writes another program's lock holds up) give up, so that what
// follows them (the exit handlers, the libraries' ends) still runs.
constexpr std::chrono::milliseconds kRestOfTheWayOut{1000};

// Once per process, with the display started (and by a desktop dialog, which a program without a
// window shows too): the signals above, while they still have their default action, end the
// desktop dialogs the process waits for (TerminationRequested), close its shown top-level windows
// (WM_SYSCOMMAND SC_CLOSE, as the window manager's close does) and end the process after the grace,
// or at once on a second signal or when neither a window is shown nor a dialog waited for.
void CloseWindowsOnTermination();

// True once the process has been told to end as above: a dialog still waited for is ended, and no
// new one is shown.
bool TerminationRequested();

// When the process is ended regardless: the grace counted from the first signal (or from
// EndWithinGrace), less the teardown's allowance; none before either. What the program still does on
// its way out keeps within it (the reader's last page picture too).
VELM_PLATFORM_EXPORT std::optional<std::chrono::steady_clock::time_point> TerminationDeadline();

// True once the program said it is on its way out (EndWithinGrace): whatever still runs at the
// deadline then is cut short, with code 0.
bool OnItsWayOut();

// By when the steps of the way out that wait for other programs give up: kRestOfTheWayOut before
// TerminationDeadline, or, with none, before the end a grace from `start` would have.
std::chrono::steady_clock::time_point WindDownDeadline(std::chrono::steady_clock::time_point start);

// The program has kept what it keeps (the place read) and is on its way out, its windows going: from
// now on its end keeps within the grace, as when the desktop asks (TerminationDeadline is set now
// unless a signal set it already), and a process still running at that deadline ends with code 0
// rather than as a signal ends it: what is left of it then is the teardown. For the program's main
// window's end only (a process that goes on after it would be cut short). The one call of this
// header a program makes (the reader's close).
VELM_PLATFORM_EXPORT void EndWithinGrace();

// While one lives, the calling thread waits for a desktop dialog, or runs a modal loop of its own
// (velm::ModalLoop, win/modal_loop.h): told to end, the process ends those first, and gives their
// end and what follows it the grace, as it does a window's close.
class DialogWaitedFor {
 public:
  DialogWaitedFor();
  ~DialogWaitedFor();
  DialogWaitedFor(const DialogWaitedFor&) = delete;
  DialogWaitedFor& operator=(const DialogWaitedFor&) = delete;
};

}  // namespace win::display
