// Message boxes through the desktop's dialog program (zenity), which shows the icon the style asks
// for (SDL's own box knows no question icon). Internal to the platform; MessageBoxW falls back to
// SDL's box when the program is missing or cannot be started.
#pragma once
#include <string>
#include <vector>

#include "velm_platform_export.h"
#include "win/user.h"

namespace velm {

// The arguments after the program's name for a box of this style (the style's button set must be
// a valid one). Exported for the platform's tests, as is the next.
VELM_PLATFORM_EXPORT std::vector<std::string> ZenityMessageBoxArgs(const std::u16string& text, const std::u16string& caption, UINT type);
// The button id a finished run of the program means: its exit code (0 the first button, 1 the
// second or the window closed) and what it printed (the label of an extra third button).
VELM_PLATFORM_EXPORT int ZenityMessageBoxAnswer(UINT type, int exit_code, const std::string& output);
// Shows the box and waits, handling the thread's messages meanwhile; false when the program is
// missing or could not be started (*answer untouched). A box with an owner is that window's modal
// dialog on the desktop (transient for it).
bool ShowZenityMessageBox(const std::u16string& text, const std::u16string& caption, UINT type, HWND owner,
                          int* answer);
// Starts the program with the box and does not wait for it; false when it is missing or could not be
// started.
bool StartZenityMessageBox(const std::u16string& text, const std::u16string& caption, UINT type);

}  // namespace velm
