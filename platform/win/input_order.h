// Inside USER, on the display thread: the desktop's events in the order the X server took them in.
//
// A click on one of our windows goes first to the window manager when it holds that button (openbox
// does, to focus and raise the window it lands on), and the server freezes the pointer until the
// manager lets the click through; the keyboard is not frozen. A manager short of the processor (a
// busy machine) so lets keys typed after a click reach us before it, and they would go where the
// keyboard was before the click. Every input event carries the server's time: a pointer event that
// comes after a keyboard event but happened before it is taken first; and a key pressed while the
// server has a button down that we have not seen pressed waits, with what is typed after it, until
// that press and its release have come and gone (at most kKeysWaitLimitMs, and once only for the
// same buttons: a button held down on another program's window never comes). Events without a time
// (window events) keep their place.
#pragma once
#include <SDL.h>

#include <cstdint>

namespace win::display {

constexpr int kKeysWaitLimitMs = 3000;

// Has SDL report the X events its own events come from (their times). Once, after the display started.
void TakeDesktopEventTimes();
// The next desktop event to turn into messages; false when there is none, or only keys that wait.
// SDL events of type `wake` are dropped.
bool NextDesktopEvent(Uint32 wake, SDL_Event* e);
// When to look again for keys that wait though nothing else happens; 0 when none waits.
int64_t KeysWaitRecheck();
// The pointer buttons (1 left, 2 middle, 4 right) of the input taken so far (input_translate.cpp).
int TakenPointerButtons();

}  // namespace win::display
