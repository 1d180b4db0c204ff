// Inside USER, on the display thread: the desktop's events in the order the X server took them in.
//
// A click on one of our windows goes first to the window manager when it holds that button (openbox
// does, to focus and raise the window it lands on), and the server freezes the pointer until the
// manager lets the click through; the keyboard is not frozen. Keys typed with or after a click so
// reach us before it, however quick the manager (and all the more when it is short of the
// processor), and they would go where the keyboard was before the click.
//
// While one of our windows has the keyboard, the server's RECORD extension tells the order it took
// its keys and buttons in (x11_input_record.h): a button event recorded before a key is taken before
// it, and a key waits for a button recorded before it that has not come yet while the server has
// that button down (held by the window manager: at most kHeldClickLimitMs); one whose button is up
// again went to another program. A button we took before its record was read claims the record
// when it comes (a press held down on our window is not waited for). A click on another program's
// window gives that window the keyboard once the window manager lets it through: the keys the server
// took after the click and gave us before the keyboard left us are handed on to it (sent as the
// events they were), however late we look. A click the server took on our window that never came
// (the window manager lost it in a storm) is made from its record. Pointer moves are not recorded:
// one the server took before the key by its time goes first.
//
// Without a record (no RECORD, or input from before the recording), the times order them: every input
// event carries the server's time and the buttons it had down: a pointer event that comes after a
// keyboard event but happened before it is taken first, and so is one of the same millisecond
// (XTest's events, and a busy server's, often share one) when the pointer is seen to lag: the key was
// pressed with buttons down that the input taken so far has not pressed (the held click's), or a
// pointer event already came late. A key whose buttons are not ours while no pointer event waits asks
// the server for its buttons now: when they differ from ours, the key waits, with what is typed after
// it, until the pointer's events have come (at most kKeysWaitLimitMs, and once only for the same
// buttons: a button held down on another program's window never comes). Events without a time
// (window events) keep their place.
//
// A click is given the place the server says it was at (SDL gives it the place of the last pointer
// move it saw, which a click another program sends as an event never had), and a click the window
// manager held the place its record has (the server gives it the place the pointer moved on to
// since). The times of the pointer moves SDL takes from the input extension (XI2) are read from its
// events too. A key's release SDL lets go without a key-up (a press following it at once looks to
// SDL like a key held down) gets one.
//
// The events come through an event filter rather than SDL's queue, which holds 65,535 events and
// drops what comes beyond: a flood of pointer moves or window events would take keys with it. Ours
// keeps every key and button and merges moves (and a window's new place, size or exposure) into the
// one that waits last.
#pragma once
#include <SDL.h>

#include <cstdint>

namespace win::display {

constexpr int kKeysWaitLimitMs = 3000;

// Has SDL report the X events its own events come from (their times), and takes the display
// thread's events as SDL makes them. Once, on the display thread, after the display started.
void TakeDesktopEventTimes();
// The next desktop event to turn into messages; false when there is none, or only keys that wait.
// SDL events of type `wake` are dropped.
bool NextDesktopEvent(Uint32 wake, SDL_Event* out);
// When to look again for keys that wait though nothing else happens; 0 when none waits.
int64_t KeysWaitRecheck();
// The pointer buttons (1 left, 2 middle, 4 right) of the input taken so far (input_translate.cpp).
int TakenPointerButtons();

}  // namespace win::display
