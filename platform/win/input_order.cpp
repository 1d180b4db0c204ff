#include "win/input_order.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/clock.h"
#include "base/platform_thread.h"
#include "win/sdl_display.h"
#include "win/user_time.h"
#include "win/x11_input_record.h"
// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <SDL_syswm.h>
#include <unistd.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>

namespace win::display {
namespace {

constexpr int64_t kRecheckUs = 50000;
// How long a key waits for its record to come, once; and at most for a click the server took before
// the key and has not given us yet while its button is down (the window manager holds it).
constexpr int kRecordWaitMs = 100;
constexpr int kHeldClickLimitMs = 10000;
// Events waiting beyond which pointer moves are merged: below it every one is handed on as it came
// (a move into a view and one out of it are both seen), above it a flood is kept small.
constexpr size_t kMergeAbove = 1024;

struct Item {
  SDL_Event e;
  uint32_t time;  // the server's, in milliseconds
  int buttons;    // the pointer buttons the server had down when it took the event
  bool timed;
  uint64_t seq = 0;  // the order kept in
  uint64_t xid = 0;  // the X event it was made from (0: none known)
  // The key or button event of the server's it stands for (type 0: none), and the number of the
  // server's record of it (-1: not found, or not looked for yet).
  uint8_t x_type = 0, x_detail = 0;
  unsigned x_state = 0;  // a key's: the modifiers and buttons the server had down
  int64_t record = -1;
  bool record_awaited = false;  // its record was waited for once already
  // A click's: its place came from the server's event, whose window has its origin at (origin_x,
  // origin_y) on the screen.
  bool at_screen = false;
  int origin_x = 0, origin_y = 0;
  bool restored = false;  // made of a record: a click the server never gave us (RestoreLostClicks)
};

// What the server recorded of its keys and buttons, in the order it took them in.
struct Recorded {
  RecordedInput in;
  enum State : uint8_t { kOpen, kClaimed, kPassed } state = kOpen;  // kPassed: not given to us
  // A press: whose window it landed on, once looked at; another program's window (its client
  // window `client`), or none of a program's (the desktop, a window manager's frame).
  enum Where : uint8_t { kNotLooked, kOurs, kOtherProgram, kNoProgram } where = kNotLooked;
  unsigned long client = 0;
};

// A window's newest place, size and exposure events kept (their `seq`): an older one of the same
// kind says nothing any more.
struct Newest {
  uint64_t moved = 0, size = 0, exposed = 0;
};

// The display thread's events taken from SDL and not yet turned into messages, with what is known of
// them.
struct Order {
  std::deque<Item> pending;
  uint64_t kept = 0;     // events kept so far
  uint64_t seen_at = 0;  // `kept` when SDL last handed on an X event
  std::unordered_map<Uint32, Newest> newest;  // by SDL window id
  // Of the X event SDL dispatched last, for the SDL events made from it.
  uint32_t time = 0;
  int buttons = 0;
  bool timed = false;
  bool reading = false;        // in ReadFromSdl: what SDL dispatches is looked at right after
  bool marker_queued = false;  // SDL's queue holds the marker that ends its wait
  int held = 0;                // buttons whose press was taken before keys read ahead of it, until released
  int64_t waiting_since = 0;   // keys wait for the pointer since then; 0: they do not
  int given_up = -1;           // the server's buttons keys waited for in vain: not waited for again
  // The X event SDL dispatched last: its number, and its key or button and detail.
  uint64_t xid = 0;
  uint8_t x_type = 0, x_detail = 0;
  unsigned x_state = 0;
  bool x_button_at = false;  // it was a click (a press or a release) at (x_x, x_y) in its window
  int x_x = 0, x_y = 0;
  int x_origin_x = 0, x_origin_y = 0;  // where that window's origin is on the screen
  uint64_t taken_xid = 0;  // of the event taken last
  // The keys the server has down by the key events SDL dispatched (by X key code), and whether the
  // key of the last one was down before it; SDL's key of each code as it last made one.
  std::bitset<256> x_keys_down;
  bool x_key_was_down = false;
  bool release_answered = true;  // SDL made a key-up of the server's key release it dispatched last
  struct MadeKey {
    SDL_Keysym sym{};
    Uint32 window = 0;
    bool down = false;  // its last key event kept was a key-down
  };
  std::array<MadeKey, 256> made{};
  int made_down = 0;  // of `made`, those down
  // The server's records (x11_input_record.h); `records[0]` is number `records_base`. Keys and buttons
  // each come to us in the server's order, so each claims its record from its own cursor on, and
  // what a claim goes past was not ours.
  std::deque<Recorded> records;
  int64_t records_base = 0;
  int64_t key_cursor = 0, button_cursor = 0;
  // The recording each kind's last claimed record came in (0: none yet).
  uint32_t key_recording = 0, button_recording = 0;
  // Buttons taken before their record was read (the record comes on a connection of its own, read
  // when looked at): each claims its record when it comes, or a press we have would be waited for
  // as one still on its way.
  std::deque<Item> taken_unclaimed;
  // Button records a claim went past that may be clicks of ours the server never gave us: the
  // claiming item's `seq`, the record's number and the `seq` of the button that claimed its record
  // before, oldest first (RestoreLostClicks).
  struct Lost {
    uint64_t seq;
    int64_t record;
    uint64_t after;
  };
  std::vector<Lost> lost;
  uint64_t last_claimed_button = 0;  // the `seq` of the button that claimed its record last
  // Where another program took the keyboard for a grab of its own, or gave it back (the server's
  // notices), as `kept` then. Oldest first.
  std::deque<uint64_t> grabs;
  // Where the keyboard left a window of ours (the server's notice of it), as `kept` then: the items
  // kept before it have a `seq` up to that. Oldest first.
  std::deque<uint64_t> focus_outs;
};
Order& O() {
  static thread_local Order o;
  return o;
}

// The thread whose events the filter keeps, and the type of the marker it leaves in SDL's queue.
std::atomic<DWORD> g_display_thread{0};
std::atomic<Uint32> g_marker{0};

bool IsKeyboard(Uint32 type) {
  return type == SDL_KEYDOWN || type == SDL_KEYUP || type == SDL_TEXTINPUT || type == SDL_TEXTEDITING;
}
bool IsPointer(Uint32 type) {
  return type == SDL_MOUSEMOTION || type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEBUTTONUP || type == SDL_MOUSEWHEEL;
}
// Server times wrap after 49 days.
bool Earlier(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

// Pointer buttons as TakenPointerButtons counts them (1 left, 2 middle, 4 right).
int Buttons(unsigned mask) {
  return ((mask & Button1Mask) ? 1 : 0) | ((mask & Button2Mask) ? 2 : 0) | ((mask & Button3Mask) ? 4 : 0);
}

// The server's time of an input event and the buttons it had down when it took it, when the X event
// is one.
bool TimeOf(const SDL_SysWMmsg* msg, uint32_t* time, int* buttons) {
  if (!msg || msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& x = msg->msg.x11.event;
  switch (x.type) {
    case KeyPress:
    case KeyRelease:
      *time = static_cast<uint32_t>(x.xkey.time);
      *buttons = Buttons(x.xkey.state);
      return true;
    case ButtonPress:
    case ButtonRelease:
      *time = static_cast<uint32_t>(x.xbutton.time);
      *buttons = Buttons(x.xbutton.state);
      return true;
    case MotionNotify:
      *time = static_cast<uint32_t>(x.xmotion.time);
      *buttons = Buttons(x.xmotion.state);
      return true;
    case EnterNotify:
    case LeaveNotify:
      *time = static_cast<uint32_t>(x.xcrossing.time);
      *buttons = Buttons(x.xcrossing.state);
      return true;
    default: return false;
  }
}

// The time and buttons of an input event of the X input extension (SDL takes the pointer's moves over
// our windows from it), while its data is still there.
bool TimeOfExtension(const XGenericEventCookie& cookie, uint32_t* time, int* buttons) {
  if (!cookie.data) return false;
  switch (cookie.evtype) {
    case XI_Motion:
    case XI_ButtonPress:
    case XI_ButtonRelease:
    case XI_KeyPress:
    case XI_KeyRelease: {
      const auto* x = static_cast<const XIDeviceEvent*>(cookie.data);
      *time = static_cast<uint32_t>(x->time);
      // X's buttons 1, 2 and 3 (left, middle, right) are our 1, 2 and 4.
      *buttons = 0;
      for (int button = 1; button <= 3; ++button)
        if (button < x->buttons.mask_len * 8 && XIMaskIsSet(x->buttons.mask, button)) *buttons |= 1 << (button - 1);
      return true;
    }
    default: return false;
  }
}

void Keep(const SDL_Event& e);

// SDL lets a key's release go without a key-up when a press follows it in the same millisecond or
// the next (it takes the two for the key held down and repeating), whichever the key: in a script's
// or a busy server's typing every release but the last. The key-up is made here, where the release
// came: the window takes the key as up, and the next press of it as a press of its own.
void AnswerRelease() {
  Order& o = O();
  if (o.x_type != KeyRelease || o.release_answered) return;
  o.release_answered = true;
  const Order::MadeKey& key = o.made[o.x_detail];
  if (!key.down) return;  // SDL took it up already (as the keyboard left the window)
  SDL_Event up{};
  up.type = SDL_KEYUP;
  up.key.timestamp = SDL_GetTicks();
  up.key.windowID = key.window;
  up.key.state = SDL_RELEASED;
  up.key.keysym = key.sym;
  Keep(up);
}

// The time and buttons of the X event the next SDL events are made from. SDL hands on a core event
// before the events it makes of it, and an extension's event after them, while its data still lives
// (`live`: in the filter): its time then goes to the pointer move it was made into, the last event
// kept since the one before.
void Saw(const SDL_Event& e, bool live) {
  Order& o = O();
  AnswerRelease();
  const SDL_SysWMmsg* msg = e.syswm.msg;
  if (msg && msg->subsystem == SDL_SYSWM_X11 && msg->msg.x11.event.type == GenericEvent) {
    uint32_t time = 0;
    int buttons = 0;
    if (live && !o.pending.empty() && o.pending.back().seq > o.seen_at &&
        o.pending.back().e.type == SDL_MOUSEMOTION && TimeOfExtension(msg->msg.x11.event.xcookie, &time, &buttons)) {
      Item& moved = o.pending.back();
      moved.time = time;
      moved.buttons = buttons;
      moved.timed = true;
    }
    o.timed = false;  // nothing more comes of it
    o.x_type = 0;
    o.x_button_at = false;
  } else {
    o.timed = TimeOf(msg, &o.time, &o.buttons);
    o.x_type = 0;
    // A key or button of the server's (one another program sent as an event is none: it has no
    // record).
    const XEvent* x = msg && msg->subsystem == SDL_SYSWM_X11 ? &msg->msg.x11.event : nullptr;
    if (x && !x->xany.send_event) {
      if (x->type == KeyPress || x->type == KeyRelease) {
        o.x_type = static_cast<uint8_t>(x->type);
        o.x_detail = static_cast<uint8_t>(x->xkey.keycode);
        o.x_state = x->xkey.state;
        o.x_key_was_down = o.x_keys_down.test(o.x_detail);
        o.x_keys_down.set(o.x_detail, x->type == KeyPress);
        o.release_answered = x->type != KeyRelease;
      } else if (x->type == ButtonPress || x->type == ButtonRelease) {
        o.x_type = static_cast<uint8_t>(x->type);
        o.x_detail = static_cast<uint8_t>(x->xbutton.button);
      }
    }
    // The keyboard went from our window to another one's (not into a window of its own, and not
    // for a grab of the keyboard, which ends with it back or a focus change of its own).
    if (x && !x->xany.send_event && x->type == FocusOut && x->xfocus.mode != NotifyGrab &&
        x->xfocus.mode != NotifyUngrab && x->xfocus.detail != NotifyInferior && x->xfocus.detail != NotifyPointer &&
        x->xfocus.detail != NotifyPointerRoot && x->xfocus.detail != NotifyDetailNone) {
      while (!o.focus_outs.empty() && (o.pending.empty() || o.focus_outs.front() < o.pending.front().seq))
        o.focus_outs.pop_front();
      o.focus_outs.push_back(o.kept);
    }
    // Another program grabbed the keyboard (a menu of the desktop's): what the server records
    // meanwhile is that program's.
    if (x && !x->xany.send_event && (x->type == FocusOut || x->type == FocusIn) &&
        (x->xfocus.mode == NotifyGrab || x->xfocus.mode == NotifyUngrab)) {
      while (!o.grabs.empty() && (o.pending.empty() || o.grabs.front() < o.pending.front().seq)) o.grabs.pop_front();
      o.grabs.push_back(o.kept);
    }
    // SDL gives a click the place of the last move it saw; the place is the click's own.
    o.x_button_at = x && (x->type == ButtonPress || x->type == ButtonRelease);
    if (o.x_button_at) {
      o.x_x = x->xbutton.x;
      o.x_y = x->xbutton.y;
      o.x_origin_x = x->xbutton.x_root - x->xbutton.x;
      o.x_origin_y = x->xbutton.y_root - x->xbutton.y;
    }
  }
  ++o.xid;
  o.seen_at = o.kept;
}

// What a window event says of the window's place, size or exposure is out of date once a later one
// of that kind was kept: SDL's own queue drops such events as it takes the new one (a new size also
// ends an older resize), and handing them on late would put the window back where it was.
bool Superseded(const Item& it) {
  if (it.e.type != SDL_WINDOWEVENT) return false;
  const auto found = O().newest.find(it.e.window.windowID);
  if (found == O().newest.end()) return false;
  const Newest& n = found->second;
  switch (it.e.window.event) {
    case SDL_WINDOWEVENT_MOVED: return it.seq < n.moved;
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: return it.seq < n.size;
    case SDL_WINDOWEVENT_EXPOSED: return it.seq < n.exposed;
    default: return false;
  }
}

// The X connection of the window SDL knows by `window_id`; null when it is not on X.
Display* DisplayOf(Uint32 window_id) {
  HWND hwnd = HwndFromSdl(window_id);
  auto rec = hwnd ? Record(hwnd) : nullptr;
  Window* w = rec ? NativeOf(*rec) : nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!w || !w->sdl || !SDL_GetWindowWMInfo(w->sdl, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  return info.info.x11.display;
}

// Keeps an event SDL made, in the order made. SDL's own queue holds 65,535 events and drops what
// comes beyond, keys and clicks with the rest; ours keeps every key and button, and once many wait
// it merges a pointer move into the one that waits last, so a flood of them takes little room and
// little time. A window's place, size or exposure makes the older one of its kind out of date.
void Keep(const SDL_Event& e) {
  Order& o = O();
  Item item{e, o.time, o.buttons, o.timed, ++o.kept};
  item.xid = o.xid;
  // The SDL event that stands for the server's key or button (the text a key makes comes with it).
  const bool stands_for = (e.type == SDL_KEYDOWN && o.x_type == KeyPress) || (e.type == SDL_KEYUP && o.x_type == KeyRelease) ||
                          ((e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEWHEEL) && o.x_type == ButtonPress) ||
                          (e.type == SDL_MOUSEBUTTONUP && o.x_type == ButtonRelease);
  if (stands_for) {
    item.x_type = o.x_type;
    item.x_detail = o.x_detail;
    item.x_state = o.x_state;
    if (e.type == SDL_KEYUP) o.release_answered = true;
    if (e.type == SDL_KEYDOWN) {
      if (!o.made[o.x_detail].down) ++o.made_down;
      o.made[o.x_detail] = Order::MadeKey{e.key.keysym, e.key.windowID, true};
      // SDL takes a press that follows a release it let go (AnswerRelease) for the key held down.
      if (!o.x_key_was_down) item.e.key.repeat = 0;
    }
  }
  if (e.type == SDL_KEYUP) {
    // The server's key first (what this key-up stands for, as a rule), then any other of SDL's key.
    const auto up = [&](Order::MadeKey& made) {
      if (!made.down || made.sym.scancode != e.key.keysym.scancode) return;
      made.down = false;
      --o.made_down;
    };
    up(o.made[o.x_detail]);
    for (size_t code = 0; code < o.made.size() && o.made_down > 0; ++code) up(o.made[code]);
  }
  if ((e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) && o.x_button_at) {
    item.e.button.x = o.x_x;
    item.e.button.y = o.x_y;
    item.at_screen = true;
    item.origin_x = o.x_origin_x;
    item.origin_y = o.x_origin_y;
  }
  if (e.type == SDL_WINDOWEVENT) {
    const Uint8 what = e.window.event;
    if (what == SDL_WINDOWEVENT_MOVED) o.newest[e.window.windowID].moved = item.seq;
    if (what == SDL_WINDOWEVENT_SIZE_CHANGED) o.newest[e.window.windowID].size = item.seq;
    if (what == SDL_WINDOWEVENT_EXPOSED) o.newest[e.window.windowID].exposed = item.seq;
    // The server's keys are ours to see while one of our windows has the keyboard.
    if (what == SDL_WINDOWEVENT_FOCUS_GAINED) RecordInput(true, DisplayOf(e.window.windowID));
    if (what == SDL_WINDOWEVENT_FOCUS_LOST) RecordInput(false, nullptr);
  }
  if (o.pending.size() < kMergeAbove) {
    o.pending.push_back(item);
    return;
  }
  if (e.type == SDL_MOUSEMOTION) {
    Item& last = o.pending.back();
    if (last.e.type == SDL_MOUSEMOTION && last.e.motion.windowID == e.motion.windowID &&
        last.e.motion.which == e.motion.which && last.e.motion.state == e.motion.state) {
      const Sint32 xrel = last.e.motion.xrel + e.motion.xrel, yrel = last.e.motion.yrel + e.motion.yrel;
      last = item;
      last.e.motion.xrel = xrel;
      last.e.motion.yrel = yrel;
      return;
    }
  }
  o.pending.push_back(item);
}

// Sees each event SDL makes before SDL's queue would. The display's, made on the display thread,
// are kept here (an SDL_SYSWMEVENT only tells the time and buttons of the X event the next ones come
// from); our own wake-ups, and whatever other threads push, go to SDL's queue. So does the mark SDL
// leaves at the end of each look at the display: its wait goes to sleep only once that mark is in its
// queue, and taken here it would be made again, with our marker after it, at every turn of the wait.
int SDLCALL Filter(void*, SDL_Event* e) {
  if (e->type >= SDL_USEREVENT || e->type == SDL_POLLSENTINEL) return 1;
  if (g_display_thread.load(std::memory_order_relaxed) != base::PlatformThread::CurrentId()) return 1;
  Order& o = O();
  const uint64_t kept = o.kept;
  if (e->type == SDL_SYSWMEVENT) {
    Saw(*e, /*live=*/true);  // a key-up SDL let go is kept here
  } else {
    Keep(*e);
    EventReadIn();
  }
  // A wait for SDL's events (SDL_WaitEvent) returns only for an event in SDL's queue: one marker
  // there ends it. SDL's mutexes may be taken again by the thread that holds them.
  if (o.kept != kept && !o.reading && !o.marker_queued) {
    // SDL goes on reading what waits before its wait returns (a storm's thousand events): the
    // display thread is busy from here, and the recording's records are read in its stead if it
    // stays so.
    WaitingForEvents(false);
    o.marker_queued = true;
    SDL_Event m{};
    m.type = g_marker.load(std::memory_order_relaxed);
    SDL_PushEvent(&m);
  }
  return 0;
}

bool Claim(Item& it);

// The button records still open that the server took before `time`: a button event of ours taken
// at `time` without a record came after them, so they were not ours (button events come to us in
// the server's order).
void PassButtonsBefore(uint32_t time) {
  Order& o = O();
  const int64_t end = o.records_base + static_cast<int64_t>(o.records.size());
  for (int64_t n = std::max(o.button_cursor, o.records_base); n < end; ++n) {
    Recorded& r = o.records[static_cast<size_t>(n - o.records_base)];
    if (r.in.type != ButtonPress && r.in.type != ButtonRelease) continue;
    if (!Earlier(r.in.time, time)) break;
    if (r.state == Recorded::kOpen) r.state = Recorded::kPassed;
    o.button_cursor = n + 1;
  }
}

// The buttons taken before their records came claim them, oldest first. One whose record never
// comes (taken before the recording began) is given up once the server recorded a later button.
constexpr size_t kMostTakenUnclaimed = 64;
void ClaimTaken() {
  Order& o = O();
  while (!o.taken_unclaimed.empty()) {
    Item& it = o.taken_unclaimed.front();
    if (!Claim(it)) {
      bool later = o.taken_unclaimed.size() > kMostTakenUnclaimed;
      for (int64_t n = std::max(o.button_cursor, o.records_base);
           !later && n < o.records_base + static_cast<int64_t>(o.records.size()); ++n) {
        const RecordedInput& r = o.records[static_cast<size_t>(n - o.records_base)].in;
        later = (r.type == ButtonPress || r.type == ButtonRelease) && Earlier(it.time, r.time);
      }
      if (!later) return;  // its record is still on its way
      PassButtonsBefore(it.time);
    }
    o.taken_unclaimed.pop_front();
  }
}

// What the server recorded since we looked (waiting up to `wait_ms` for something when nothing has
// come). What both cursors have passed is settled and dropped; so is the oldest beyond a bound.
constexpr size_t kMostRecords = 4096;
void ReadRecords(int wait_ms) {
  Order& o = O();
  std::vector<RecordedInput> got;
  TakeRecordedInput(&got, wait_ms);
  for (const RecordedInput& r : got) o.records.push_back(Recorded{r});
  ClaimTaken();
  const int64_t settled = std::min(o.key_cursor, o.button_cursor);
  while (!o.records.empty() && (o.records_base < settled || o.records.size() > kMostRecords)) {
    o.records.pop_front();
    ++o.records_base;
  }
  o.key_cursor = std::max(o.key_cursor, o.records_base);
  o.button_cursor = std::max(o.button_cursor, o.records_base);
}

bool IsKeyRecord(uint8_t type) { return type == KeyPress || type == KeyRelease; }

// A click the window manager held is given, when the server lets it go, the place the pointer has
// moved on to since (the moves sent after it), not the one it was pressed at: the record has that
// one. Kept to the window the server gave it to.
void PlaceAsRecorded(Item& it, const RecordedInput& r) {
  if (!it.at_screen || (it.e.type != SDL_MOUSEBUTTONDOWN && it.e.type != SDL_MOUSEBUTTONUP)) return;
  const int x = r.x - it.origin_x, y = r.y - it.origin_y;
  if (x == it.e.button.x && y == it.e.button.y) return;
  SDL_Window* window = SDL_GetWindowFromID(it.e.button.windowID);
  int w = 0, h = 0;
  if (window) SDL_GetWindowSize(window, &w, &h);
  if (x < 0 || y < 0 || x >= w || y >= h) return;
  it.e.button.x = x;
  it.e.button.y = y;
}

// The number of the server's record of what the item stands for, from its stream's cursor on; -1 when
// there is none (yet).
int64_t FindRecord(const Item& it) {
  if (!it.x_type) return -1;
  const Order& o = O();
  const bool key = IsKeyRecord(it.x_type);
  const int64_t end = o.records_base + static_cast<int64_t>(o.records.size());
  for (int64_t n = key ? o.key_cursor : o.button_cursor; n < end; ++n) {
    const RecordedInput& r = o.records[static_cast<size_t>(n - o.records_base)].in;
    if (r.type == it.x_type && r.detail == it.x_detail && r.time == it.time) return n;
  }
  return -1;
}

// The server's record of what the item stands for, found from its stream's cursor on: what the find
// goes past in that stream (keys, or buttons) was given to another program, since each stream comes
// to us in the server's order. False when there is none (yet).
bool Claim(Item& it) {
  if (it.record >= 0) return true;
  Order& o = O();
  const bool key = IsKeyRecord(it.x_type);
  int64_t& cursor = key ? o.key_cursor : o.button_cursor;
  const int64_t n = FindRecord(it);
  if (n < 0) return false;
  const RecordedInput& r = o.records[static_cast<size_t>(n - o.records_base)].in;
  (key ? o.key_recording : o.button_recording) = r.recording;
  for (int64_t m = cursor; m < n; ++m) {
    Recorded& past = o.records[static_cast<size_t>(m - o.records_base)];
    if (IsKeyRecord(past.in.type) != key || past.state != Recorded::kOpen) continue;
    past.state = Recorded::kPassed;
    if (!key && it.at_screen) o.lost.push_back(Order::Lost{it.seq, m, o.last_claimed_button});
  }
  o.records[static_cast<size_t>(n - o.records_base)].state = Recorded::kClaimed;
  it.record = n;
  cursor = n + 1;
  if (!key) {
    PlaceAsRecorded(it, r);
    o.last_claimed_button = it.seq;
  }
  // A notch of the wheel is a press and a release of its button: SDL makes nothing of the release.
  const int64_t end = o.records_base + static_cast<int64_t>(o.records.size());
  if (it.e.type == SDL_MOUSEWHEEL)
    for (int64_t m = n + 1; m < end; ++m) {
      Recorded& next = o.records[static_cast<size_t>(m - o.records_base)];
      if (IsKeyRecord(next.in.type) || next.state != Recorded::kOpen) continue;
      if (next.in.type == ButtonRelease && next.in.detail == it.x_detail) next.state = Recorded::kPassed;
      break;
    }
  return true;
}

// What SDL has for us now: the display's events (kept by the filter as SDL reads them) and what
// other threads pushed.
void ReadFromSdl(Uint32 wake) {
  Order& o = O();
  o.reading = true;
  SDL_PumpEvents();
  o.reading = false;
  // SDL has made all it makes of the last event it dispatched.
  AnswerRelease();
  const Uint32 marker = g_marker.load(std::memory_order_relaxed);
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    if (marker && e.type == marker) {
      o.marker_queued = false;
    } else if (e.type == SDL_SYSWMEVENT) {
      Saw(e, /*live=*/false);
    } else if (e.type != wake) {
      Keep(e);
    }
  }
  ReadRecords(0);
}

int ButtonBit(Uint8 button) {
  return button == SDL_BUTTON_LEFT ? 1 : button == SDL_BUTTON_MIDDLE ? 2 : button == SDL_BUTTON_RIGHT ? 4 : 0;
}

Recorded::Where WhereAt(Uint32 window_id, int x, int y, unsigned long* client, bool under_ours = false);
uint64_t FocusLeftAfter(uint64_t seq);

// How long before the click we were given one that never came may be made again.
constexpr uint32_t kLostClickMs = 1000;

// A click the server took on our window while it had the keyboard, between button events it gave
// us, that never came: a window manager holding clicks in a storm (openbox, for a program slow to
// read its events) lets some go to no one. Such a press or release, of the left, middle or right
// button, without the modifiers window managers bind (Alt, Super), where our window is the one
// on top, is made as the server recorded it and put before the button event whose claim went past
// it, in the server's order: a key typed after a click that was lost goes where the click put the
// keyboard. True when one was put back.
bool RestoreLostClicks() {
  Order& o = O();
  if (o.lost.empty()) return false;
  std::vector<Order::Lost> lost;
  lost.swap(o.lost);
  bool restored = false;
  for (const auto& [seq, number, after] : lost) {
    if (number < o.records_base) continue;
    const Recorded& r = o.records[static_cast<size_t>(number - o.records_base)];
    if (r.state != Recorded::kPassed || (r.in.state & (Mod1Mask | Mod4Mask)) || r.in.detail < 1 || r.in.detail > 3)
      continue;
    const auto claimer = std::find_if(o.pending.begin(), o.pending.end(), [&](const Item& it) { return it.seq == seq && !it.restored; });
    if (claimer == o.pending.end() || claimer->record < o.records_base) continue;
    // Only while the keyboard stayed ours: in the recording of the click that went past it, and no
    // notice of the keyboard leaving among what waits before that click (a click on another
    // program's window, covered by ours since, is not ours to make).
    const uint64_t left = FocusLeftAfter(o.pending.front().seq);
    const RecordedInput& claimed = o.records[static_cast<size_t>(claimer->record - o.records_base)].in;
    if (claimed.recording != r.in.recording || (left && left < claimer->seq)) continue;
    // Nor when another program held the keyboard meanwhile (its grab takes the clicks too), nor for
    // a click long before the one we were given (what then lay over our window is not known now).
    if (std::any_of(o.grabs.begin(), o.grabs.end(), [&](uint64_t g) { return g >= after && g < claimer->seq; }) ||
        claimed.time - r.in.time > kLostClickMs)
      continue;
    const Uint32 window_id = claimer->e.button.windowID;
    const int x = r.in.x - claimer->origin_x, y = r.in.y - claimer->origin_y;
    SDL_Window* window = SDL_GetWindowFromID(window_id);
    int w = 0, h = 0;
    if (window) SDL_GetWindowSize(window, &w, &h);
    unsigned long client = 0;
    if (x < 0 || y < 0 || x >= w || y >= h || WhereAt(window_id, r.in.x, r.in.y, &client) != Recorded::kOurs) continue;
    Item made = *claimer;
    made.e.type = r.in.type == ButtonPress ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    made.e.button.state = r.in.type == ButtonPress ? SDL_PRESSED : SDL_RELEASED;
    made.e.button.button = r.in.detail == 1 ? SDL_BUTTON_LEFT : r.in.detail == 2 ? SDL_BUTTON_MIDDLE : SDL_BUTTON_RIGHT;
    made.e.button.clicks = 1;
    made.e.button.x = x;
    made.e.button.y = y;
    made.time = r.in.time;
    made.buttons = Buttons(r.in.state);
    made.timed = true;
    made.xid = 0;
    made.x_type = r.in.type;
    made.x_detail = r.in.detail;
    made.record = number;
    made.record_awaited = false;
    made.restored = true;
    o.records[static_cast<size_t>(number - o.records_base)].state = Recorded::kClaimed;
    o.pending.insert(claimer, made);
    restored = true;
  }
  return restored;
}

bool Take(size_t i, SDL_Event* out) {
  Order& o = O();
  // A click's record places it (read now when it has not been: it was made as the server took the
  // click in, before the click was handed on).
  if (o.pending[i].x_type && !IsKeyRecord(o.pending[i].x_type) && !Claim(o.pending[i])) {
    ReadRecords(0);
    Claim(o.pending[i]);
  }
  RestoreLostClicks();  // what it put back comes first, at `i`
  Item& it = o.pending[i];
  // So that its stream's cursor moves on past it; a button whose record was not read yet claims it
  // when it is.
  if (!Claim(it) && it.x_type && !IsKeyRecord(it.x_type)) {
    if (RecordsMayCome()) O().taken_unclaimed.push_back(it);
    PassButtonsBefore(it.time);
  }
  o.taken_xid = it.xid;
  // A click sent as an event by another client has no time of the server's (0).
  if (it.timed && it.time && (it.e.type == SDL_KEYDOWN || it.e.type == SDL_MOUSEBUTTONDOWN)) NoteInputTime(it.time);
  *out = o.pending[i].e;
  o.pending.erase(o.pending.begin() + static_cast<ptrdiff_t>(i));
  if (out->type == SDL_MOUSEBUTTONUP) o.held &= ~ButtonBit(out->button.button);
  if (i == 0) o.waiting_since = 0;
  return true;
}

// Takes the pointer event at `i` before the key in front; a press taken so is held (its release
// comes before the keys of its millisecond too).
bool TakeAhead(size_t i, SDL_Event* out) {
  Order& o = O();
  const SDL_Event& e = o.pending[i].e;
  if (e.type == SDL_MOUSEBUTTONDOWN) o.held |= ButtonBit(e.button.button);
  return Take(i, out);
}

// The buttons the server has down now, -1 when the window is not on X. Everything the server sent
// before it answered is read in meanwhile.
int ServerButtons(Uint32 window_id, Uint32 wake) {
  Display* dpy = DisplayOf(window_id);
  if (!dpy) return -1;
  ::Window root, child;
  int rx, ry, wx, wy;
  unsigned mask = 0;
  if (!XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &rx, &ry, &wx, &wy, &mask)) return -1;
  ReadFromSdl(wake);
  return Buttons(mask);
}

// Whether a program's window takes the keyboard when clicked: one that says it never does (no input
// in its hints and no WM_TAKE_FOCUS: an on-screen keyboard, a dock) leaves it where it is.
bool TakesKeyboard(Display* dpy, ::Window w) {
  bool input = true;
  if (XWMHints* hints = XGetWMHints(dpy, w)) {
    if (hints->flags & InputHint) input = hints->input != False;
    XFree(hints);
  }
  if (input) return true;
  bool take_focus = false;
  Atom* protocols = nullptr;
  int count = 0;
  if (XGetWMProtocols(dpy, w, &protocols, &count) && protocols) {
    const Atom wanted = XInternAtom(dpy, "WM_TAKE_FOCUS", False);
    take_focus = std::find(protocols, protocols + count, wanted) != protocols + count;
    XFree(protocols);
  }
  return take_focus;
}

// The program's window at (x, y) on the screen within `top` (the root, or a top-level window), found
// from `top` down: this process's, another program's that takes the keyboard when clicked (*client:
// its window that carries the program's id), or no program's that could (the window manager's frame
// around a window, whose clicks never reach the program, the desktop, a window that never takes the
// keyboard).
Recorded::Where ProgramWindowAt(Display* dpy, ::Window top, int x, int y, unsigned long* client) {
  const ::Window root = DefaultRootWindow(dpy);
  const Atom pid_atom = XInternAtom(dpy, "_NET_WM_PID", False);
  const unsigned long self = static_cast<unsigned long>(getpid());
  ::Window window = top == root ? None : top;
  ::Window parent = root;
  for (int depth = 0; depth < 16; ++depth) {
    if (window == None) {
      int cx = 0, cy = 0;
      if (!XTranslateCoordinates(dpy, root, parent, x, y, &cx, &cy, &window) || window == None) return Recorded::kNoProgram;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
      const bool ours = format == 32 && count == 1 && *reinterpret_cast<unsigned long*>(data) == self;
      XFree(data);
      if (type == XA_CARDINAL) {  // a program's own window: ours or not
        *client = window;
        if (ours) return Recorded::kOurs;
        return TakesKeyboard(dpy, window) ? Recorded::kOtherProgram : Recorded::kNoProgram;
      }
    }
    parent = window;
    window = None;
  }
  return Recorded::kNoProgram;
}

// Whose window is at (x, y) on the screen (ProgramWindowAt). With `under_ours`, windows of ours there
// are passed over for the one they cover: a click the server did not give us landed on that one, and a
// window of ours raised since covers it.
Recorded::Where WhereAt(Uint32 window_id, int x, int y, unsigned long* client, bool under_ours) {
  Display* dpy = DisplayOf(window_id);
  if (!dpy) return Recorded::kOurs;
  const ::Window root = DefaultRootWindow(dpy);
  if (!under_ours) return ProgramWindowAt(dpy, root, x, y, client);
  ::Window r = None, parent = None, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, root, &r, &parent, &children, &n)) return Recorded::kNoProgram;
  Recorded::Where where = Recorded::kNoProgram;
  for (unsigned i = n; i-- > 0;) {  // the top one first
    XWindowAttributes a{};
    if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable || a.c_class == InputOnly) continue;
    const int edge = 2 * a.border_width;
    if (x < a.x || y < a.y || x >= a.x + a.width + edge || y >= a.y + a.height + edge) continue;
    where = ProgramWindowAt(dpy, children[i], x, y, client);
    if (where != Recorded::kOurs) break;
    where = Recorded::kNoProgram;
  }
  if (children) XFree(children);
  return where;
}

// Whether the window that has the keyboard now is `client` or inside it. Everything the server sent
// before it answered is read in meanwhile.
bool KeyboardIn(Uint32 window_id, unsigned long client, Uint32 wake) {
  Display* dpy = DisplayOf(window_id);
  if (!dpy || !client) return false;
  ::Window focus = None;
  int revert = 0;
  XGetInputFocus(dpy, &focus, &revert);
  ReadFromSdl(wake);
  for (int depth = 0; depth < 16 && focus != None && focus != PointerRoot; ++depth) {
    if (focus == client) return true;
    ::Window root = None, parent = None, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, focus, &root, &parent, &children, &n)) return false;
    if (children) XFree(children);
    if (parent == root) return false;
    focus = parent;
  }
  return false;
}

// Hands the keys that wait on to `client`, another program's window the keyboard went to with a
// click the server took before them: the server gave them to us only because the window manager had
// not moved the keyboard yet: those that came before the keyboard left our window (`until`: the
// point it left, 0 for all that wait); what came after that is ours again (the keyboard came back).
// Each press goes as the server's event it was (its time, key and state), with the release of a key
// handed on so; the text SDL made of a key goes with it (the program makes its own). What else
// waits stays. True when something was handed on.
bool HandOnKeys(Uint32 window_id, unsigned long client, uint64_t until) {
  Order& o = O();
  Display* dpy = DisplayOf(window_id);
  if (!dpy) return false;
  bool any = false;
  std::vector<uint8_t> down;  // the keys pressed that were handed on, until released
  std::vector<uint64_t> handed;  // the X events handed on: SDL's text of them goes too
  for (size_t i = 0; i < o.pending.size() && (!until || o.pending[i].seq <= until);) {
    const Item& it = o.pending[i];
    const bool press = it.e.type == SDL_KEYDOWN && it.x_type == KeyPress;
    const bool release = it.e.type == SDL_KEYUP && it.x_type == KeyRelease &&
                         std::find(down.begin(), down.end(), it.x_detail) != down.end();
    const bool text = (it.e.type == SDL_TEXTINPUT || it.e.type == SDL_TEXTEDITING) && it.xid &&
                      std::find(handed.begin(), handed.end(), it.xid) != handed.end();
    if (!press && !release && !text) {
      ++i;
      continue;
    }
    if (!text) {
      XEvent x{};
      x.xkey.type = it.x_type;
      x.xkey.display = dpy;
      x.xkey.window = client;
      x.xkey.root = DefaultRootWindow(dpy);
      x.xkey.subwindow = None;
      x.xkey.time = it.time;
      x.xkey.state = it.x_state;
      x.xkey.keycode = it.x_detail;
      x.xkey.same_screen = True;
      XSendEvent(dpy, client, False, press ? KeyPressMask : KeyReleaseMask, &x);
      if (press) down.push_back(it.x_detail);
      else down.erase(std::find(down.begin(), down.end(), it.x_detail));
      handed.push_back(it.xid);
    }
    o.pending.erase(o.pending.begin() + static_cast<ptrdiff_t>(i));
    any = true;
  }
  XFlush(dpy);
  return any;
}

// The point the keyboard left our window at after the item `seq` was kept; 0 when it has not (yet).
uint64_t FocusLeftAfter(uint64_t seq) {
  for (uint64_t left : O().focus_outs)
    if (left >= seq) return left;
  return 0;
}

enum class Ahead {
  kNone,     // no pointer event with a time waits after the key
  kPointer,  // one that the server took before the key waits (*at: the first pointer event waiting)
  kKey,      // the earliest of them came after the key: every pointer event before the key is here
};

// Whether a pointer event read after the key in front happened before it. Pointer events come in
// the order the server took them, so the earliest with a time decides. One of the same millisecond
// as the key (XTest's events, and a busy server's, often share one) came first when the pointer is
// seen to lag behind the keys: a press of a button the key was pressed with that the input taken so
// far has not pressed (the window manager held the click and let the key through), or the release
// of a press taken before a key so. Moves of the same millisecond let the next pointer event decide.
Ahead PointerAhead(size_t* at) {
  Order& o = O();
  const Item& key = o.pending.front();
  const int ours = TakenPointerButtons();
  size_t first = 0;
  for (size_t i = 1; i < o.pending.size(); ++i) {
    const Item& it = o.pending[i];
    if (!IsPointer(it.e.type)) continue;
    if (!first) first = i;
    if (!it.timed) continue;
    bool before = Earlier(it.time, key.time);
    if (!before && it.time == key.time) {
      if (it.e.type == SDL_MOUSEMOTION) continue;
      const int bit = it.e.type == SDL_MOUSEWHEEL ? 0 : ButtonBit(it.e.button.button);
      if (it.e.type == SDL_MOUSEBUTTONDOWN) before = (bit & key.buttons & ~ours) != 0;
      if (it.e.type == SDL_MOUSEBUTTONUP) before = (bit & o.held) != 0;
    }
    if (!before) return Ahead::kKey;
    *at = first;
    return Ahead::kPointer;
  }
  // Pointer events without a time say nothing of the key's turn.
  return Ahead::kNone;
}

// kAgain: the keys in front were handed on to another program, or lost clicks put back: look again.
enum class Next { kKey, kPointer, kWait, kAgain };

// The item's record, waited for once while recording: the server records an event as it takes it in,
// so the record is on its way with the event.
bool ClaimOrAwait(Item& it) {
  if (Claim(it)) return true;
  // An event another program sent (x_type 0) has no record to wait for.
  if (!it.x_type) return false;
  // What came meanwhile, and what a recording stopped since (our windows lost the keyboard) left.
  ReadRecords(0);
  if (Claim(it)) return true;
  if (!RecordsMayCome() || it.record_awaited) return false;
  it.record_awaited = true;
  ReadRecords(kRecordWaitMs);
  return Claim(it);
}

// The mouse buttons the server's state shows (1 left, 2 middle, 4 right); 0 for the others.
int RecordedButtonBit(uint8_t button) { return button == 1 ? 1 : button == 2 ? 2 : button == 3 ? 4 : 0; }

// Keys the server took after a click on another program's window that it did not give us, and that
// came to us before the keyboard left our window for it: the click (the last the server took before
// the key) gave that window the keyboard, and the keys typed with it are its own, however late we
// look (the keyboard may be back with us by then: what came after it came back stays ours). True
// when they were handed on.
bool WentWithTheKeyboard(const Item& key) {
  Order& o = O();
  // A release of a key pressed while the keyboard was ours is ours.
  if (key.e.type != SDL_KEYDOWN) return false;
  const uint64_t left = FocusLeftAfter(key.seq);
  if (!left) return false;
  for (int64_t n = key.record - 1; n >= o.records_base; --n) {
    Recorded& r = o.records[static_cast<size_t>(n - o.records_base)];
    if (r.in.type != ButtonPress) continue;
    // Ours (one still on its way to us is waited for below).
    if (r.state == Recorded::kClaimed) return false;
    // It was not given to us: a window of ours there now was raised over the one it landed on.
    if (r.where == Recorded::kNotLooked || r.where == Recorded::kOurs)
      r.where = WhereAt(key.e.key.windowID, r.in.x, r.in.y, &r.client, /*under_ours=*/true);
    if (r.where != Recorded::kOtherProgram) return false;
    return HandOnKeys(key.e.key.windowID, r.client, left);
  }
  return false;
}

// Where the pending item at `i` stands in the server's order: its record; or, for a key or button
// event whose record the server lost (it drops some when many wait unread), the record of the next
// one of its kind (keys, or buttons) that has one, since each kind comes to us in the server's order:
// it came before that one, and so after any event of the other kind recorded before that one (as a
// key typed right after a click does). Nothing when neither is known, or the next one's record is of
// a recording none of its kind was claimed in before (this one may have come before it began). A
// press placed so by its release, the server having given both the same place (the window manager
// held them while the pointer moved on), takes the place the release's record has.
std::optional<int64_t> PlaceOf(size_t i) {
  Order& o = O();
  Item& it = o.pending[i];
  if (ClaimOrAwait(it)) return it.record;
  if (!it.x_type) return std::nullopt;
  const bool key = IsKeyRecord(it.x_type);
  const uint32_t recording = key ? o.key_recording : o.button_recording;
  for (size_t j = i + 1; recording && j < o.pending.size(); ++j) {
    const Item& next = o.pending[j];
    if (!next.x_type || next.restored || IsKeyRecord(next.x_type) != key) continue;
    const int64_t n = FindRecord(next);
    if (n < 0) continue;
    const RecordedInput& r = o.records[static_cast<size_t>(n - o.records_base)].in;
    if (r.recording != recording) break;
    if (it.e.type == SDL_MOUSEBUTTONDOWN && next.e.type == SDL_MOUSEBUTTONUP && r.detail == it.x_detail &&
        next.e.button.windowID == it.e.button.windowID && next.e.button.x == it.e.button.x &&
        next.e.button.y == it.e.button.y)
      PlaceAsRecorded(it, r);
    return n;
  }
  return std::nullopt;
}

// What comes next while a key is in front, by the server's record of the order it took its keys and
// buttons in: a button event recorded before the key comes first, and so does a pointer move the
// server took before the key by its time (moves are not recorded). A button recorded before the key
// that has not come to us yet is waited for while the server has its button down (the window manager
// holds the click), for at most kHeldClickLimitMs; one whose button is up again went to another
// program. Nothing when the key (or a button event waiting) has no place in that order (PlaceOf):
// the times decide then.
std::optional<Next> DecideByRecord(Uint32 wake, size_t* at) {
  Order& o = O();
  Item& key = o.pending.front();
  const std::optional<int64_t> key_at = PlaceOf(0);
  if (!key_at) return std::nullopt;
  if (key.record >= 0 && WentWithTheKeyboard(key)) return Next::kAgain;
  bool asked = false;
  int server = -1;
  for (;;) {
    size_t first = 0;
    for (size_t i = 1; i < o.pending.size(); ++i) {
      Item& it = o.pending[i];
      if (!IsPointer(it.e.type)) continue;
      if (!first) {
        first = i;
        if (it.e.type == SDL_MOUSEMOTION && it.timed && Earlier(it.time, key.time)) {
          *at = first;
          return Next::kPointer;
        }
      }
      if (!it.x_type) continue;
      const std::optional<int64_t> place = PlaceOf(i);
      if (!place) return std::nullopt;
      if (RestoreLostClicks()) return Next::kAgain;
      if (*place > *key_at) break;
      *at = first;
      return Next::kPointer;
    }
    // No pointer event that waits came before the key. A button recorded before it not given to us?
    int64_t missing = -1;
    for (int64_t n = std::max(o.button_cursor, o.records_base); n < *key_at; ++n) {
      const Recorded& r = o.records[static_cast<size_t>(n - o.records_base)];
      if (!IsKeyRecord(r.in.type) && r.state == Recorded::kOpen) {
        missing = n;
        break;
      }
    }
    if (missing < 0) {
      o.waiting_since = 0;
      return Next::kKey;
    }
    if (!asked) {
      // The server says which buttons it has down, and sends what it has for us first.
      asked = true;
      server = ServerButtons(key.e.key.windowID, wake);
      continue;
    }
    Recorded& m = o.records[static_cast<size_t>(missing - o.records_base)];
    // Where the press landed, looked at once (one the window manager holds stays where it was
    // pressed: the pointer is frozen).
    if (m.in.type == ButtonPress && m.where == Recorded::kNotLooked && server >= 0)
      m.where = WhereAt(key.e.key.windowID, m.in.x, m.in.y, &m.client);
    // A click on another program's window gives it the keyboard once the window manager has let it
    // through (it may hold it as long as one on ours): the keys the server took after the click came
    // to us only because the keyboard had not moved yet, and once it has they are that program's.
    // Asking where the keyboard is now reads in what the server sent before the answer: a notice of
    // the keyboard leaving us among it (it may be back with us by now) counts as well.
    if (m.where == Recorded::kOtherProgram &&
        (FocusLeftAfter(key.seq) || KeyboardIn(key.e.key.windowID, m.client, wake) || FocusLeftAfter(key.seq))) {
      m.state = Recorded::kPassed;
      o.waiting_since = 0;
      HandOnKeys(key.e.key.windowID, m.client, FocusLeftAfter(key.seq));
      return Next::kAgain;
    }
    const int64_t now = base::MonotonicMicros();
    if (!o.waiting_since) o.waiting_since = now;
    // Nothing to wait for once its button is up again at the server (its click is over, and not
    // one of ours), nor for a press on no program's window (the window manager's frame, the desktop).
    if (m.where == Recorded::kNoProgram || server < 0 || !(server & RecordedButtonBit(m.in.detail)) ||
        now - o.waiting_since >= int64_t{kHeldClickLimitMs} * 1000) {
      m.state = Recorded::kPassed;
      continue;
    }
    return Next::kWait;
  }
}

// What comes next while a key is in front: the key, a pointer event taken by the server before it
// (*at), or nothing yet (pointer events the server took before the key are still on their way).
Next Decide(Uint32 wake, size_t* at) {
  Order& o = O();
  if (const std::optional<Next> next = DecideByRecord(wake, at)) return *next;
  if (!o.pending.front().timed) return Next::kKey;
  const Ahead ahead = PointerAhead(at);
  if (ahead != Ahead::kNone) return ahead == Ahead::kPointer ? Next::kPointer : Next::kKey;
  // No pointer event waits. The key's buttons are those of the input taken so far, and no release
  // of a held press is missing: the key's turn.
  const int ours = TakenPointerButtons();
  const Item& key = o.pending.front();
  const bool same = key.buttons == ours;
  if (same && !(o.held & ours)) {
    o.given_up = -1;
    return Next::kKey;
  }
  // Pointer events may be on their way (a click the window manager holds; the release of one it
  // held), or the key's buttons are old news (a click taken since was held when the key was
  // pressed). The server says which, and sends what it has first.
  const Uint32 window_id = key.e.key.windowID;  // the same place in every keyboard event
  const int server = ServerButtons(window_id, wake);
  const Ahead now_ahead = PointerAhead(at);
  if (now_ahead != Ahead::kNone) return now_ahead == Ahead::kPointer ? Next::kPointer : Next::kKey;
  if (server < 0 || server == ours) {
    o.given_up = -1;
    return Next::kKey;
  }
  // The server has other buttons down than we have seen: held by the window manager, on their way;
  // or held on another program's window, never to come: keys wait for those once, a moment.
  if (same || server == o.given_up) return Next::kKey;
  const int64_t now = base::MonotonicMicros();
  if (!o.waiting_since) o.waiting_since = now;
  if (now - o.waiting_since >= int64_t{kKeysWaitLimitMs} * 1000) {
    o.given_up = server;
    return Next::kKey;
  }
  return Next::kWait;
}

}  // namespace

void TakeDesktopEventTimes() {
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  const Uint32 marker = SDL_RegisterEvents(1);
  if (marker == static_cast<Uint32>(-1)) return;  // none left: SDL's queue serves alone
  g_marker = marker;
  g_display_thread = base::PlatformThread::CurrentId();
  // What waits in SDL's queue is taken first: setting a filter may empty the queue.
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    if (e.type == SDL_SYSWMEVENT)
      Saw(e, /*live=*/false);
    else if (e.type < SDL_USEREVENT)  // a wake-up dropped here finds the queue woken all the same
      Keep(e);
  }
  SDL_SetEventFilter(&Filter, nullptr);
}

bool NextDesktopEvent(Uint32 wake, SDL_Event* out) {
  Order& o = O();
  if (o.pending.empty()) ReadFromSdl(wake);
  RestoreLostClicks();
  while (!o.pending.empty() && Superseded(o.pending.front())) o.pending.pop_front();
  if (o.pending.empty()) return false;
  // What else SDL made of an event already taken (the text of a key) follows it.
  const Item& front = o.pending.front();
  if (!IsKeyboard(front.e.type) || (front.xid && front.xid == o.taken_xid)) return Take(0, out);
  size_t at = 0;
  switch (Decide(wake, &at)) {
    case Next::kKey: return Take(0, out);
    case Next::kPointer: return TakeAhead(at, out);
    case Next::kAgain: return NextDesktopEvent(wake, out);
    case Next::kWait: break;
  }
  // Keys wait for the pointer; what is neither goes on meanwhile.
  for (size_t i = 1; i < o.pending.size();) {
    if (IsKeyboard(o.pending[i].e.type) || IsPointer(o.pending[i].e.type)) {
      ++i;
    } else if (Superseded(o.pending[i])) {
      o.pending.erase(o.pending.begin() + static_cast<ptrdiff_t>(i));
    } else {
      return Take(i, out);
    }
  }
  return false;
}

int64_t KeysWaitRecheck() {
  const Order& o = O();
  if (!o.waiting_since) return 0;
  return std::min(o.waiting_since + int64_t{kKeysWaitLimitMs} * 1000, base::MonotonicMicros() + kRecheckUs);
}

}  // namespace win::display
