// The window manager a test or benchmark starts on its virtual X screen. Links Xlib.
#pragma once

#include <sys/types.h>

#include <string>

struct _XDisplay;

namespace velm_test {

// The X window titled `title` at or below `under` (the client window, inside any frame of the window
// manager's), or 0.
unsigned long FindWindowTitled(_XDisplay* display, unsigned long under, const std::string& title);

// Starts openbox on `display` and waits until it takes windows over: it has named itself on the
// root window and shown a window of ours (one that has just started drops the requests to show a
// window that come while it starts, and the window then stays hidden). Answers its process, or 0
// (nothing left running) when openbox is missing or not ready within 10 s.
pid_t StartWindowManager(const std::string& display);

// A virtual X screen of the process's own (`screen` as Xvfb takes it, "1280x800x24") with openbox on
// it, started on the first call and stopped at exit; DISPLAY names it and SDL_VIDEODRIVER is x11.
// `display` is empty when Xvfb is missing, `wm` 0 when openbox is.
struct ProcessDesktop {
  pid_t xvfb = 0, wm = 0;
  std::string display;
};
const ProcessDesktop& StartProcessDesktop(const std::string& screen);

}  // namespace velm_test
