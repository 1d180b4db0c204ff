// Version information: the system answers as Windows 7 SP1 workstation (6.1.7601).
#include "win/kernel.h"

#include <cstring>

namespace {
// Answers the version queries from these three constants, so the wide, narrow and packed forms
// agree. The two Ex calls accept the plain or the extended structure, told apart only by the size
// the caller stored in it. Any other size, or a null pointer, fails with the last error set.
constexpr DWORD kMajor = 6, kMinor = 1, kBuild = 7601;
}

extern "C" {

BOOL GetVersionExW(LPOSVERSIONINFOW info) {
  if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW) &&
                info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  DWORD size = info->dwOSVersionInfoSize;
  // Clears everything after the leading size field, which keeps the caller's value.
  std::memset(reinterpret_cast<char*>(info) + sizeof(DWORD), 0, size - sizeof(DWORD));
  info->dwMajorVersion = kMajor;
  info->dwMinorVersion = kMinor;
  info->dwBuildNumber = kBuild;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  const char16_t sp[] = u"Service Pack 1";
  // sizeof counts the terminator too: 15 units, 30 bytes.
  std::memcpy(info->szCSDVersion, sp, sizeof sp);
  // The extended structure starts with the same fields, so only its tail is left to fill.
  if (size == sizeof(OSVERSIONINFOEXW)) {
    auto* ex = reinterpret_cast<LPOSVERSIONINFOEXW>(info);
    ex->wServicePackMajor = 1;
    ex->wProductType = VER_NT_WORKSTATION;
    ex->wSuiteMask = 0x0100;  // VER_SUITE_SINGLEUSERTS
  }
  return TRUE;
}

BOOL GetVersionExA(LPOSVERSIONINFOA info) {
  if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) &&
                info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXA))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  DWORD size = info->dwOSVersionInfoSize;
  std::memset(reinterpret_cast<char*>(info) + sizeof(DWORD), 0, size - sizeof(DWORD));
  info->dwMajorVersion = kMajor;
  info->dwMinorVersion = kMinor;
  info->dwBuildNumber = kBuild;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::strcpy(info->szCSDVersion, "Service Pack 1");
  if (size == sizeof(OSVERSIONINFOEXA)) {
    auto* ex = reinterpret_cast<LPOSVERSIONINFOEXA>(info);
    ex->wServicePackMajor = 1;
    ex->wProductType = VER_NT_WORKSTATION;
    ex->wSuiteMask = 0x0100;
  }
  return TRUE;
}

// Major in the low byte, minor in the next, build in the high word: 0x1DB10106.
DWORD GetVersion() { return (kBuild << 16) | (kMinor << 8) | kMajor; }

}  // extern "C"
