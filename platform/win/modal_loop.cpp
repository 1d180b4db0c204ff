// The thread's modal loops, and the closes from outside that wait for them to end.
#include "win/modal_loop.h"

#include <algorithm>
#include <vector>

#include "win/kernel.h"
#include "win/sdl_display.h"
#include "win/termination.h"
#include "win/user.h"

namespace {

thread_local int t_loops = 0;
// A close came while the thread's loops ran: every one of them is to end.
thread_local bool t_end = false;
// The windows that close came for, closed once the last loop is over.
thread_local std::vector<HWND> t_closes;

}  // namespace

namespace velm {

ModalLoop::ModalLoop() : waited_(std::make_unique<win::display::DialogWaitedFor>()) { ++t_loops; }

ModalLoop::~ModalLoop() {
  if (--t_loops == 0) {
    t_end = false;
    std::vector<HWND> closes;
    closes.swap(t_closes);
    for (HWND h : closes)
      if (IsWindow(h)) PostMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0);
  }
  waited_.reset();
}

bool ModalLoop::EndRequested() const { return t_end || win::display::TerminationRequested(); }

}  // namespace velm

namespace win::display {

bool CloseAfterModalLoops(HWND hwnd) {
  if (t_loops == 0) return false;
  t_end = true;
  if (std::find(t_closes.begin(), t_closes.end(), hwnd) == t_closes.end()) t_closes.push_back(hwnd);
  // A loop asleep in the queue wakes to look.
  PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
  return true;
}

}  // namespace win::display
