// What the tests of windows on a real X server share: handling the thread's messages while they wait,
// and the probe, a connection of the test's own that reads the server's window tree.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "win32.h"
// After the system's headers: Xlib's macros would clash with them.
#include <X11/Xlib.h>

namespace velm_test {

// Handles the thread's messages until `done` holds (true) or `limit_ms` passed (false).
inline bool PumpMessagesUntil(const std::function<bool()>& done, int limit_ms) {
  for (int i = 0; i < limit_ms / 5; ++i) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// The probe walks the server's window tree while windows come and go (ours, the window manager's
// frames, programs started): a window gone between listing and asking is no failure of the program's.
// Opens the probe on `display` with its errors ignored (others go to the handler before); null when
// the server cannot be reached. One probe at a time; CloseProbe ends it.
inline Display*& ProbeDisplay() {
  static Display* probe = nullptr;
  return probe;
}
inline XErrorHandler& HandlerBeforeProbe() {
  static XErrorHandler before = nullptr;
  return before;
}
inline int IgnoreProbeErrors(Display* dpy, XErrorEvent* e) {
  if (dpy == ProbeDisplay()) return 0;
  return HandlerBeforeProbe() ? HandlerBeforeProbe()(dpy, e) : 0;
}
inline Display* OpenProbe(const std::string& display) {
  static const bool installed = [] {
    HandlerBeforeProbe() = XSetErrorHandler(IgnoreProbeErrors);
    return true;
  }();
  (void)installed;
  ProbeDisplay() = XOpenDisplay(display.c_str());
  return ProbeDisplay();
}
inline void CloseProbe() {
  if (ProbeDisplay()) XCloseDisplay(ProbeDisplay());
  ProbeDisplay() = nullptr;
}

}  // namespace velm_test
