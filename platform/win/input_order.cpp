#include "win/input_order.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <unordered_map>

#include "base/clock.h"
#include "base/platform_thread.h"
#include "win/sdl_display.h"
// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace win::display {
namespace {

constexpr int64_t kRecheckUs = 50000;
// Events waiting beyond which pointer moves are merged: below it every one is handed on as it came
// (a move into a view and one out of it are both seen), above it a flood is kept small.
constexpr size_t kMergeAbove = 1024;

struct Item {
  SDL_Event e;
  uint32_t time;  // the server's, in milliseconds
  int buttons;    // the pointer buttons the server had down when it took the event
  bool timed;
  bool explained = false;  // a key whose buttons a press taken before it accounts for
  uint64_t seq = 0;        // the order kept in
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
  uint64_t kept = 0;  // events kept so far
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

void Saw(const SDL_Event& e) {
  Order& o = O();
  o.timed = TimeOf(e.syswm.msg, &o.time, &o.buttons);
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

// Keeps an event SDL made, in the order made. SDL's own queue holds 65,535 events and drops what
// comes beyond, keys and clicks with the rest; ours keeps every key and button, and once many wait
// it merges a pointer move into the one that waits last, so a flood of them takes little room and
// little time. A window's place, size or exposure makes the older one of its kind out of date.
void Keep(const SDL_Event& e) {
  Order& o = O();
  const Item item{e, o.time, o.buttons, o.timed, false, ++o.kept};
  if (e.type == SDL_WINDOWEVENT) {
    const Uint8 what = e.window.event;
    if (what == SDL_WINDOWEVENT_MOVED) o.newest[e.window.windowID].moved = item.seq;
    if (what == SDL_WINDOWEVENT_SIZE_CHANGED) o.newest[e.window.windowID].size = item.seq;
    if (what == SDL_WINDOWEVENT_EXPOSED) o.newest[e.window.windowID].exposed = item.seq;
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
  if (e->type == SDL_SYSWMEVENT) {
    Saw(*e);
    return 0;
  }
  Keep(*e);
  // A wait for SDL's events (SDL_WaitEvent) returns only for an event in SDL's queue: one marker
  // there ends it. SDL's mutexes may be taken again by the thread that holds them.
  if (!o.reading && !o.marker_queued) {
    o.marker_queued = true;
    SDL_Event m{};
    m.type = g_marker.load(std::memory_order_relaxed);
    SDL_PushEvent(&m);
  }
  return 0;
}

// What SDL has for us now: the display's events (kept by the filter as SDL reads them) and what
// other threads pushed.
void ReadFromSdl(Uint32 wake) {
  Order& o = O();
  o.reading = true;
  SDL_PumpEvents();
  o.reading = false;
  const Uint32 marker = g_marker.load(std::memory_order_relaxed);
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    if (marker && e.type == marker) {
      o.marker_queued = false;
    } else if (e.type == SDL_SYSWMEVENT) {
      Saw(e);
    } else if (e.type != wake) {
      Keep(e);
    }
  }
}

int ButtonBit(Uint8 button) {
  return button == SDL_BUTTON_LEFT ? 1 : button == SDL_BUTTON_MIDDLE ? 2 : button == SDL_BUTTON_RIGHT ? 4 : 0;
}

bool Take(size_t i, SDL_Event* out) {
  Order& o = O();
  *out = o.pending[i].e;
  o.pending.erase(o.pending.begin() + static_cast<ptrdiff_t>(i));
  if (out->type == SDL_MOUSEBUTTONUP) o.held &= ~ButtonBit(out->button.button);
  if (i == 0) o.waiting_since = 0;
  return true;
}

// Takes the pointer event at `i` before the key in front. A press taken so explains the buttons of
// the keys read before it that were pressed while it was held: their buttons are no news any more.
bool TakeAhead(size_t i, SDL_Event* out) {
  Order& o = O();
  const SDL_Event& e = o.pending[i].e;
  if (e.type == SDL_MOUSEBUTTONDOWN) {
    const int bit = ButtonBit(e.button.button);
    o.held |= bit;
    const int after = TakenPointerButtons() | bit;
    for (size_t k = 0; k < i; ++k)
      if (IsKeyboard(o.pending[k].e.type) && o.pending[k].buttons == after) o.pending[k].explained = true;
  }
  return Take(i, out);
}

// The buttons the server has down now, -1 when the window is not on X. Everything the server sent
// before it answered is read in meanwhile.
int ServerButtons(Uint32 window_id, Uint32 wake) {
  HWND hwnd = HwndFromSdl(window_id);
  auto rec = hwnd ? Record(hwnd) : nullptr;
  Window* w = rec ? NativeOf(*rec) : nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!w || !w->sdl || !SDL_GetWindowWMInfo(w->sdl, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
  Display* dpy = info.info.x11.display;
  ::Window root, child;
  int rx, ry, wx, wy;
  unsigned mask = 0;
  if (!XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &rx, &ry, &wx, &wy, &mask)) return -1;
  ReadFromSdl(wake);
  return Buttons(mask);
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
      if (it.e.type == SDL_MOUSEBUTTONDOWN) before = !key.explained && (bit & key.buttons & ~ours);
      if (it.e.type == SDL_MOUSEBUTTONUP) before = (bit & o.held) != 0;
    }
    if (!before) return Ahead::kKey;
    *at = first;
    return Ahead::kPointer;
  }
  return first ? Ahead::kKey : Ahead::kNone;
}

enum class Next { kKey, kPointer, kWait };

// What comes next while a key is in front: the key, a pointer event taken by the server before it
// (*at), or nothing yet (pointer events the server took before the key are still on their way).
Next Decide(Uint32 wake, size_t* at) {
  Order& o = O();
  if (!o.pending.front().timed) return Next::kKey;
  const Ahead ahead = PointerAhead(at);
  if (ahead != Ahead::kNone) return ahead == Ahead::kPointer ? Next::kPointer : Next::kKey;
  // No pointer event waits. The key's buttons are those of the input taken so far (or were
  // explained by a press held back), and no release of a held press is missing: the key's turn.
  const int ours = TakenPointerButtons();
  const Item& key = o.pending.front();
  const bool same = key.explained || key.buttons == ours;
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
      Saw(e);
    else if (e.type < SDL_USEREVENT)  // a wake-up dropped here finds the queue woken all the same
      Keep(e);
  }
  SDL_SetEventFilter(&Filter, nullptr);
}

bool NextDesktopEvent(Uint32 wake, SDL_Event* out) {
  Order& o = O();
  if (o.pending.empty()) ReadFromSdl(wake);
  while (!o.pending.empty() && Superseded(o.pending.front())) o.pending.pop_front();
  if (o.pending.empty()) return false;
  if (!IsKeyboard(o.pending.front().e.type)) return Take(0, out);
  size_t at = 0;
  switch (Decide(wake, &at)) {
    case Next::kKey: return Take(0, out);
    case Next::kPointer: return TakeAhead(at, out);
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
