// Test support for windows on the display: inject input as the desktop would deliver it, run the
// calling thread's queue until it is idle, and read back (or save as PNG) what a window shows.
// Works headless with SDL_VIDEODRIVER=offscreen.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "win32.h"
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace velm::testing {

// Mouse input over a top-level window, at a point of its client area. Buttons: 1 left, 2 middle,
// 3 right (SDL's numbering).
void MouseMove(HWND top, int x, int y);
void MouseDown(HWND top, int x, int y, int button = 1);
void MouseUp(HWND top, int x, int y, int button = 1);
void Click(HWND top, int x, int y, int button = 1);
// Wheel notches away from the user are positive.
void Wheel(HWND top, float notches);
// The pointer left the window (the desktop's leave notice).
void MouseLeave(HWND top);
// Keys by virtual-key code (letters, digits, VK_RETURN, VK_BACK, VK_TAB, VK_ESCAPE, VK_SPACE,
// VK_SHIFT, VK_CONTROL, VK_MENU, arrows, VK_HOME/END/PRIOR/NEXT, VK_INSERT/DELETE, VK_F1..VK_F12).
void KeyDown(HWND top, int vk);
void KeyUp(HWND top, int vk);
// Text typed into the window (UTF-8), as the input method commits it.
void TypeText(HWND top, const std::string& utf8);
// A desktop window event (SDL_WINDOWEVENT_*) with its two data words.
void DesktopWindowEvent(HWND top, int event, int data1 = 0, int data2 = 0);

// How the desktop treats a top-level window: an ordinary window the window manager frames and
// activates, or a tooltip or pop-up menu it leaves alone (override-redirect on X11).
enum class DesktopKind { kNone = 0, kNormal, kTooltip, kPopupMenu };
DesktopKind DesktopKindOf(HWND top);

// What the desktop's drag handling does at a client point of a top-level window: what SDL's hit
// test answers after asking the window for WM_NCHITTEST.
enum class DesktopDrag { kNone = 0, kMove, kTopLeft, kTop, kTopRight, kRight, kBottomRight, kBottom, kBottomLeft, kLeft };
DesktopDrag DesktopHitTest(HWND top, int x, int y);

// Takes and dispatches every message of the calling thread's queue (input, posted, paint, due
// timers) until none is left. Returns false when WM_QUIT came (it is left taken).
bool PumpUntilIdle();
// True once this process's display runs (a top-level window took it up).
bool DisplayStarted();
// The socket of the X connection a top-level window is shown through; -1 when it is not on X.
int DisplaySocket(HWND top);
// The X server's records of the order of its keys and clicks that `lose` picks (by the X event type,
// KeyPress to ButtonRelease, and the key code or button) are let go as they come, as a server that
// dropped them; null: none are.
void LoseInputRecords(bool (*lose)(int x_type, int detail));

// The window's pixels as drawn (0x00RRGGBB per pixel, rows top first), from its backing store.
std::vector<uint32_t> ReadPixels(HWND top, int* width, int* height);
// The pixels the SDL window shows (what was presented), same layout; empty without an SDL window.
std::vector<uint32_t> ReadPresentedPixels(HWND top, int* width, int* height);
// Fills the SDL window's pixels with one colour (0x00RRGGBB) behind the window's back, as stale
// screen content, so that a test sees which pixels a present then overwrites. False without one.
bool FillPresentedPixels(HWND top, uint32_t rgb);
// Saves the presented pixels (or the backing store when there is no SDL window) as a PNG.
bool SavePng(HWND top, const std::string& path);

}  // namespace velm::testing

VELM_PLATFORM_API_END
