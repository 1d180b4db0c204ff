// Inside USER, on the display thread: the desktop's keys and buttons in the order the X server took
// them in, as it took them, before any window manager held a click back.
//
// A window manager that takes clicks first (to focus and raise the window) has the server freeze the
// pointer until it lets the click through; the keyboard goes on. The events then reach us out of
// order, and their times (in milliseconds) cannot put them back when several share one, as a script's
// and a busy server's often do. The X server's RECORD extension reports every key and button event
// as the server takes it in, in that order: input_order.cpp places what we are given by it. Recorded
// only while one of our windows has the keyboard (what is typed to other programs is not ours to
// see), and only while the server offers RECORD; without it the times alone order the events.
// A server has room for a limited number of connections: the recording asks through the program's
// own connection and takes one more, for what is recorded, while a window of ours has the keyboard
// and, on a server with places to spare (256 and more, as by default), for a minute after (the
// keyboard coming back soon finds it there).
#pragma once

#include <cstdint>
#include <vector>

struct _XDisplay;

namespace win::display {

struct RecordedInput {
  uint8_t type;    // the X event type: KeyPress, KeyRelease, ButtonPress or ButtonRelease
  uint8_t detail;  // the key code or the button
  uint32_t time;   // the server's, in milliseconds
  int16_t x, y;    // where the pointer was on the screen
  uint16_t state;  // the modifiers and buttons down as it came
  uint32_t recording;  // which recording it came in (they are numbered as they start)
};

// Records while `on` (one of our windows, on the display `display`, has the keyboard), and nothing
// otherwise. The first time `on` connects to the display's RECORD extension; where there is none
// nothing is ever recorded. On the display thread, `display` being the program's own connection.
void RecordInput(bool on, _XDisplay* display);
// Whether records may still come: of the events coming now, or of those that came before a stop
// (they are on their way for a moment after it).
bool RecordsMayCome();
// Appends what was recorded since the last call to `out`, oldest first. With `wait_ms` > 0 waits
// that long at most for something to come when nothing has. The records are read as the server
// sends them: by the display thread in its wait (WaitReadingRecords) and as it takes its input, and
// by a thread of their own while the display thread is busy too long or in a storm (a recording read
// only now and then loses records in a storm).
void TakeRecordedInput(std::vector<RecordedInput>* out, int wait_ms = 0);
// The display thread goes into its wait for events (`waiting`) or comes out of it.
void WaitingForEvents(bool waiting);
// The display thread read in an event from the desktop (many at once are a storm).
void EventReadIn();
// The display thread's wait while records may come: until the program's connection has something
// to read (or Xlib holds events read already), `wake` (a file descriptor) is readable, or `ms` have
// passed (-1: no end), reading the records that come meanwhile. SDL's own wait sees its connection
// only, and a storm's records left unread meanwhile went missing. False, without waiting, when no
// records may come (the caller waits as SDL does).
bool WaitReadingRecords(int wake, int ms);
// The recording's own connection is kept a while after it stops, for the keyboard coming back:
// when it is to go (base::MonotonicMicros(); 0: nothing is due), and its closing once that time has
// come (the display thread's wait ends for it).
int64_t RecordingConnectionDue();
void CloseRecordingConnectionWhenDue();

// For the test build's support only: records that `lose` picks (by their type and detail) are let go
// as they come, as a server that dropped them; null: none are.
using RecordLoss = bool (*)(int x_type, int detail);
void SetRecordLoss(RecordLoss lose);

}  // namespace win::display
