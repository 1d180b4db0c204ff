// The window manager a test or benchmark starts on its virtual X screen. Links Xlib.
#pragma once

#include <sys/types.h>

#include <string>

namespace velm_test {

// Starts openbox on `display` and waits until it takes windows over: it has named itself on the
// root window and shown a window of ours (one that has just started drops the requests to show a
// window that come while it starts, and the window then stays hidden). Answers its process, or 0
// (nothing left running) when openbox is missing or not ready within 10 s.
pid_t StartWindowManager(const std::string& display);

}  // namespace velm_test
