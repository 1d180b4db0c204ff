// Running one of the desktop's dialog programs (zenity, kdialog) for a file dialog, a colour dialog
// or a message box. Internal to the platform.
#pragma once
#include <string>
#include <vector>

#include "win/process.h"

namespace velm {

// Runs the program and waits for it, the calling thread handling its messages meanwhile, as a
// modal dialog's owner does. The dialog ends when its program exits, whatever it left running;
// its answer is short (a path), so one past kMaxCapturedOutput is refused. The program is the
// thread's (RunOwnedAndCapture: a process group of its own, ended whole): it dies with it, and it is
// ended (killed and reaped, the run `ended`, which the caller answers as a cancel) when the thread's
// loop is asked to quit (the WM_QUIT is put back for that loop) or the process is told to end
// (win/termination.h); then no dialog is started at all. A run ended, refused or dead of a signal
// is a cancel. A dialog with an owner shown on the desktop is that window's there: its window is
// made transient for the owner's once it shows, whether or not the program was told whose it is.
CapturedRun RunDesktopDialog(const std::vector<std::string>& argv, HWND owner);

// The arguments that make the dialog program's window the modal dialog of `owner`'s window on the
// desktop, transient for it (kept above it, and brought to the front when the person clicks or
// closes that window): zenity's "--modal --attach=<id>", kdialog's "--attach <id>". None when the
// owner is no window shown on X, or for another program.
std::vector<std::string> ParentArguments(const std::string& program, HWND owner);

}  // namespace velm
