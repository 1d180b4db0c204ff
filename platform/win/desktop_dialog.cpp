#include "win/desktop_dialog.h"

#include "win/termination.h"
#include "win/user.h"

namespace velm {

CapturedRun RunDesktopDialog(const std::vector<std::string>& argv) {
  // A program without a window (the uninstaller's question) is ended the same way.
  win::display::CloseWindowsOnTermination();
  win::display::DialogWaitedFor waited;
  bool quit_seen = false;
  auto pump = [&quit_seen] {
    MSG msg;
    while (!quit_seen && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // Put back for the loop that owns it, once the dialog is gone.
        PostQuitMessage(static_cast<int>(msg.wParam));
        quit_seen = true;
        return;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  };
  auto end_now = [&quit_seen] { return quit_seen || win::display::TerminationRequested(); };
  // A quit already waiting, or an end already asked for, shows no dialog at all.
  pump();
  if (end_now()) {
    CapturedRun run;
    run.ended = true;
    return run;
  }
  return RunOwnedAndCapture(argv, pump, end_now);
}

}  // namespace velm
