// Ending a program with windows when the desktop asks (SIGTERM, SIGHUP, SIGINT): see termination.cpp.
#pragma once
#include <chrono>

namespace win::display {

// How long a program whose windows were asked to close may take before it ends regardless.
constexpr std::chrono::seconds kTerminationGrace{5};

// Once per process, with the display started: the signals above, while they still have their
// default action, close the process's shown top-level windows (WM_SYSCOMMAND SC_CLOSE, as the window
// manager's close does) and end the process after the grace, or at once on a second signal or
// when no window is shown.
void CloseWindowsOnTermination();

}  // namespace win::display
