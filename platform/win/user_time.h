// The time of the person's last input, and the desktop's startup notification on X: a window opened
// at the person's request carries the X server time of the input that asked for it, so a window
// manager that keeps windows from stealing the keyboard gives it the keyboard all the same. A
// program started that way learns the time from its startup id (DESKTOP_STARTUP_ID, "..._TIME<time>",
// the freedesktop convention), which its first window carries as _NET_STARTUP_ID. Internal to the
// platform.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>

namespace win::display {

// Takes the launcher's startup id out of the environment, once per process, before the display
// starts (the reader's first thing, before other threads run): a program this one starts later
// must not claim it. Its time, when it has one, is the time of the last input until input comes,
// once the first window of the window manager's has found the server's clock at or past it (a time
// ahead of the server's is no input's, and is dropped).
void TakeLaunchersStartupId();
// The server time of a key or button press taken (input_order.cpp); a later one replaces it.
void NoteInputTime(uint32_t server_time);
// The server time of the last key or button press taken, or the launcher's; 0 when none is known.
uint32_t LastInputTime();
// A startup id for a program started now at the person's request ("<program>-<pid>-<n>_TIME<time>"),
// empty when no input time is known.
std::string StartupIdForLaunch();
// The server time a startup id carries ("..._TIME<decimal>"), 0 when it carries none.
uint32_t TimeOfStartupId(const std::string& id);

// Maps a window being shown (MapUntilMapped, x11_window.h): a window of the window manager's first
// gets the time of the last input (_NET_WM_USER_TIME) and, the first one, the launcher's id (whose
// notice on the window tells the server's time, against which the launcher's time is weighed); once
// that window is mapped the launcher is told the start is over. False when it was not mapped in time.
bool MapForThePerson(SDL_Window* window, int limit_ms);

}  // namespace win::display
