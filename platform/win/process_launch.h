// Starting a program the person asked for just now (another window of this program, say), so that
// its window takes the keyboard as a window of this program opened by that input would.
#pragma once
#include <string>
#include <vector>

#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace velm {

// Starts the argument vector as SpawnDetached does (win/process.h). The program gets the desktop's
// startup id (DESKTOP_STARTUP_ID) carrying the X server time of the last key or click this program
// took, so that the window manager gives its first window the keyboard; none when no input time is
// known.
bool SpawnForUserRequest(const std::vector<std::string>& argv);

}  // namespace velm

VELM_PLATFORM_API_END
