#include "win/desktop_dialog.h"

#include "win/modal_loop.h"
#include "win/sdl_display.h"
#include "win/termination.h"
#include "win/user.h"
#include "win/x11_window.h"

namespace velm {
namespace {

// The SDL window that shows `owner`'s top-level window, or null (none, not shown on this thread's
// display).
SDL_Window* DesktopWindowOf(HWND owner) {
  const HWND top = owner && IsWindow(owner) ? win::display::TopLevelOf(owner) : nullptr;
  auto rec = top ? win::display::Record(top) : nullptr;
  win::display::Window* w = rec ? win::display::NativeOf(*rec) : nullptr;
  return w && w->sdl && win::display::OnDisplayThread() ? w->sdl : nullptr;
}

// How often the dialog's window is looked for until it shows.
constexpr UINT kLookForWindowMs = 200;

}  // namespace

CapturedRun RunDesktopDialog(const std::vector<std::string>& argv, HWND owner) {
  // A program without a window (the uninstaller's question) is ended the same way.
  win::display::CloseWindowsOnTermination();
  // The wait is the thread's modal loop: the end of the program, or a close from outside, ends the
  // dialog first.
  ModalLoop modal;
  // The dialog's window is the owner's on the desktop (transient for it): a program that does not
  // make it so itself (zenity's file selection ignores --attach) has it made so as it shows.
  SDL_Window* const owner_window = DesktopWindowOf(owner);
  int dialog_pid = 0;
  UINT_PTR look = 0;
  bool quit_seen = false;
  auto pump = [&] {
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
    if (look && win::display::MakeTransientFor(owner_window, dialog_pid)) {
      KillTimer(nullptr, look);
      look = 0;
    }
  };
  auto end_now = [&quit_seen, &modal] { return quit_seen || modal.EndRequested(); };
  // A quit already waiting, or an end already asked for, shows no dialog at all.
  pump();
  if (end_now()) {
    CapturedRun run;
    run.ended = true;
    return run;
  }
  auto started = [&](int pid) {
    dialog_pid = pid;
    if (owner_window) look = SetTimer(nullptr, 0, kLookForWindowMs, nullptr);
  };
  CapturedRun run = RunOwnedAndCapture(argv, pump, end_now, started);
  if (look) KillTimer(nullptr, look);
  return run;
}

std::vector<std::string> ParentArguments(const std::string& program, HWND owner) {
  SDL_Window* window = DesktopWindowOf(owner);
  const unsigned long id = window ? win::display::X11WindowOf(window) : 0;
  if (!id) return {};
  const std::string name = program.substr(program.rfind('/') == std::string::npos ? 0 : program.rfind('/') + 1);
  if (name == "zenity") return {"--modal", "--attach=" + std::to_string(id)};
  if (name == "kdialog") return {"--attach", std::to_string(id)};
  return {};
}

}  // namespace velm
