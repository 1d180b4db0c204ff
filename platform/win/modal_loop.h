// Loops a thread runs of its own while something stands over its windows and the code that put it
// there waits on the stack for its answer: a message box, a menu, a drag, a window moved with the
// mouse, a desktop dialog.
#pragma once
#include <memory>

#include "velm_platform_export.h"

namespace win::display {
class DialogWaitedFor;
}

VELM_PLATFORM_API_BEGIN

namespace velm {

// While one lives, the calling thread runs a modal loop. A close of the program's windows from
// outside (the desktop ending the program with SIGTERM, SIGHUP or SIGINT; the window manager's close
// of a window of the thread) first ends every modal loop of the thread, each as its cancel would,
// and is handled once the last of them is over: taken inside a loop, it would take the windows down
// under the code that waits for the loop. A loop begun while the end is under way ends at once.
class ModalLoop {
 public:
  ModalLoop();
  ~ModalLoop();
  ModalLoop(const ModalLoop&) = delete;
  ModalLoop& operator=(const ModalLoop&) = delete;

  // True once the loop is to end. The loop asks before it takes each message, and is woken (a
  // WM_NULL) when the end comes.
  bool EndRequested() const;

 private:
  std::unique_ptr<win::display::DialogWaitedFor> waited_;
};

}  // namespace velm

VELM_PLATFORM_API_END
