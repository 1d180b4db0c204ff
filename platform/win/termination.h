// Ending a program with windows when the desktop asks (SIGTERM, SIGHUP, SIGINT): see termination.cpp.
#pragma once
#include <chrono>
#include <optional>

#include "velm_platform_export.h"

namespace win::display {

// How long a program whose windows were asked to close may take before it ends regardless.
constexpr std::chrono::seconds kTerminationGrace{5};

// Once per process, with the display started (and by a desktop dialog, which a program without a
// window shows too): the signals above, while they still have their default action, end the
// desktop dialogs the process waits for (TerminationRequested), close its shown top-level windows
// (WM_SYSCOMMAND SC_CLOSE, as the window manager's close does) and end the process after the grace,
// or at once on a second signal or when neither a window is shown nor a dialog waited for.
void CloseWindowsOnTermination();

// True once the process has been told to end as above: a dialog still waited for is ended, and no
// new one is shown.
bool TerminationRequested();

// When the process told to end as above is ended regardless (the grace's end); none before that.
// What the program still does on its way out keeps within it (the reader's last page picture too).
VELM_PLATFORM_EXPORT std::optional<std::chrono::steady_clock::time_point> TerminationDeadline();

// While one lives, the calling thread waits for a desktop dialog: told to end, the process then
// gives the dialog's end and what follows it the grace, as it does a window's close.
class DialogWaitedFor {
 public:
  DialogWaitedFor();
  ~DialogWaitedFor();
  DialogWaitedFor(const DialogWaitedFor&) = delete;
  DialogWaitedFor& operator=(const DialogWaitedFor&) = delete;
};

}  // namespace win::display
