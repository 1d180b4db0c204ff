#include "win/input_order.h"

#include <algorithm>
#include <deque>

#include "base/clock.h"
#include "win/sdl_display.h"
// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace win::display {
namespace {

constexpr int64_t kRecheckUs = 50000;

struct Item {
  SDL_Event e;
  uint32_t time;  // the server's, in milliseconds
  bool timed;
};

// The display thread's events read from SDL and not yet taken, with what is known of them.
struct Order {
  std::deque<Item> pending;
  uint32_t time = 0;  // of the X event read last, for the SDL events made from it
  bool timed = false;
  bool checked = false;      // the key in front was compared with the server
  int64_t waiting_since = 0;  // keys wait for the pointer since then; 0: they do not
  int given_up = -1;          // the server's buttons keys waited for in vain: not waited for again
};
Order& O() {
  static thread_local Order o;
  return o;
}

bool IsKeyboard(Uint32 type) {
  return type == SDL_KEYDOWN || type == SDL_KEYUP || type == SDL_TEXTINPUT || type == SDL_TEXTEDITING;
}
bool IsPointer(Uint32 type) {
  return type == SDL_MOUSEMOTION || type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEBUTTONUP || type == SDL_MOUSEWHEEL;
}
// Server times wrap after 49 days.
bool Earlier(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

// The server's time of an input event, when the X event is one.
bool TimeOf(const SDL_SysWMmsg* msg, uint32_t* time) {
  if (!msg || msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& x = msg->msg.x11.event;
  switch (x.type) {
    case KeyPress:
    case KeyRelease: *time = static_cast<uint32_t>(x.xkey.time); return true;
    case ButtonPress:
    case ButtonRelease: *time = static_cast<uint32_t>(x.xbutton.time); return true;
    case MotionNotify: *time = static_cast<uint32_t>(x.xmotion.time); return true;
    default: return false;
  }
}

void ReadFromSdl(Uint32 wake) {
  Order& o = O();
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    if (e.type == SDL_SYSWMEVENT) {
      o.timed = TimeOf(e.syswm.msg, &o.time);
      continue;
    }
    if (e.type == wake) continue;
    o.pending.push_back(Item{e, o.time, o.timed});
  }
}

bool Take(size_t i, SDL_Event* out) {
  Order& o = O();
  *out = o.pending[i].e;
  o.pending.erase(o.pending.begin() + static_cast<ptrdiff_t>(i));
  if (i == 0) o.checked = false;
  return true;
}

// A pointer event read after the key in front that happened before it.
bool PointerBefore(size_t* at) {
  const Order& o = O();
  const Item& key = o.pending.front();
  if (!key.timed) return false;
  for (size_t i = 1; i < o.pending.size(); ++i) {
    const Item& it = o.pending[i];
    if (IsPointer(it.e.type) && it.timed && Earlier(it.time, key.time)) {
      *at = i;
      return true;
    }
  }
  return false;
}

int ButtonBit(Uint8 button) {
  return button == SDL_BUTTON_LEFT ? 1 : button == SDL_BUTTON_MIDDLE ? 2 : button == SDL_BUTTON_RIGHT ? 4 : 0;
}

// The buttons the server has down now, -1 when the window is not on X. What the server sent before
// it answered is read in meanwhile.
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
  return ((mask & Button1Mask) ? 1 : 0) | ((mask & Button2Mask) ? 2 : 0) | ((mask & Button3Mask) ? 4 : 0);
}

// Whether the server has taken pointer buttons that have not reached us: a press (or release) the
// window manager holds, or one on another program's window.
bool PointerAhead(Uint32 wake) {
  Order& o = O();
  const Uint32 window_id = o.pending.front().e.key.windowID;  // the same place in every keyboard event
  const int server = ServerButtons(window_id, wake);
  if (server < 0) return false;
  int ours = TakenPointerButtons();
  for (const Item& it : o.pending) {
    if (it.e.type == SDL_MOUSEBUTTONDOWN) ours |= ButtonBit(it.e.button.button);
    if (it.e.type == SDL_MOUSEBUTTONUP) ours &= ~ButtonBit(it.e.button.button);
  }
  if (server == ours) o.given_up = -1;
  if (server == o.given_up) return false;
  if (o.waiting_since && base::MonotonicMicros() - o.waiting_since >= int64_t{kKeysWaitLimitMs} * 1000) {
    o.given_up = server;
    return false;
  }
  return server != ours;
}

}  // namespace

void TakeDesktopEventTimes() { SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE); }

bool NextDesktopEvent(Uint32 wake, SDL_Event* out) {
  Order& o = O();
  if (o.pending.empty()) ReadFromSdl(wake);
  if (o.pending.empty()) return false;
  if (!IsKeyboard(o.pending.front().e.type)) return Take(0, out);
  size_t at = 0;
  if (PointerBefore(&at)) return Take(at, out);
  // A key pressed is compared with the server once; keys that wait, every time we look.
  bool wait = false;
  if (o.waiting_since || (!o.checked && o.pending.front().e.type == SDL_KEYDOWN)) {
    o.checked = true;
    wait = PointerAhead(wake);
    if (PointerBefore(&at)) return Take(at, out);
    if (wait && !o.waiting_since) o.waiting_since = base::MonotonicMicros();
  }
  if (!wait) {
    o.waiting_since = 0;
    return Take(0, out);
  }
  // Keys wait for the pointer; what is neither goes on meanwhile.
  for (size_t i = 1; i < o.pending.size(); ++i)
    if (!IsKeyboard(o.pending[i].e.type) && !IsPointer(o.pending[i].e.type)) return Take(i, out);
  return false;
}

int64_t KeysWaitRecheck() {
  const Order& o = O();
  if (!o.waiting_since) return 0;
  return std::min(o.waiting_since + int64_t{kKeysWaitLimitMs} * 1000, base::MonotonicMicros() + kRecheckUs);
}

}  // namespace win::display
