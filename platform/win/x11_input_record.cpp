#include "win/x11_input_record.h"

#include <poll.h>

#include "base/clock.h"
// Last: Xlibint.h (the server's number of places, from its connection setup) defines min and max.
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#undef min
#undef max

namespace win::display {
namespace {

// The recording's two connections: one asks (create, stop: the program's own), the other carries
// what is recorded while the recording is on (the server uses it for nothing else meanwhile). That
// one is open only while one of our windows has the keyboard, and for kKeepIdleUs after, so that a
// desktop of many programs, only one of them with the keyboard, takes no more of the server's
// connections than before; the recording is stopped when our windows lose the keyboard and started
// again on the same connection when they have it back within that time (a person going to another
// program and back; a connection made and closed at every activation cost more than the rest of a
// page turn's input together). A connection kept so is a place another program may need: it is kept
// only on a server with places to spare (kRoomyServer and more, as X servers have by default); on a
// server of fewer places it goes when the keyboard does, since twenty programs starting at once on a
// server of 63 places, each taking the keyboard in turn, would otherwise keep every fourth place
// and leave the last ones none.
// Display thread only.
constexpr int64_t kKeepIdleUs = int64_t{60} * 1000 * 1000;
constexpr long kRoomyServer = 256;

// How many clients `dpy`'s server takes: its resource ids of 29 bits are split between the client
// and its resources, and the connection setup says how many bits are the resources'.
long ServerPlaces(Display* dpy) {
  const int resource_bits = __builtin_popcountl(dpy->resource_mask);
  return resource_bits >= 8 && resource_bits <= 28 ? 1L << (29 - resource_bits) : 0;
}
struct Recorder {
  Display* control = nullptr;
  Display* data = nullptr;
  XRecordContext context = 0;
  bool tried = false;  // the context was asked for (once: a server without RECORD stays so)
  bool on = false;     // the server records for us now
  int64_t close_at = 0;  // when the data connection, kept while the recording is off, goes (0: not)
  std::vector<RecordedInput> got;
};
Recorder& R() {
  static Recorder r;
  return r;
}

void OnRecorded(XPointer, XRecordInterceptData* d) {
  Recorder& r = R();
  if (d->category == XRecordFromServer && d->data && d->data_len * 4 >= sizeof(xEvent)) {
    const auto* e = reinterpret_cast<const xEvent*>(d->data);
    const uint8_t type = e->u.u.type & 0x7F;
    if (type >= KeyPress && type <= ButtonRelease)
      r.got.push_back(RecordedInput{type, e->u.u.detail, static_cast<uint32_t>(e->u.keyButtonPointer.time),
                                    e->u.keyButtonPointer.rootX, e->u.keyButtonPointer.rootY});
  }
  XRecordFreeData(d);
}

// Takes in what the data connection holds, without waiting.
void Read() {
  Recorder& r = R();
  if (r.data) XRecordProcessReplies(r.data);
}

// Makes the recording context, asking through `control`.
void Start(Display* control) {
  Recorder& r = R();
  r.tried = true;
  int opcode = 0, event = 0, error = 0, major = 0, minor = 0;
  if (!control || !XQueryExtension(control, "RECORD", &opcode, &event, &error) ||
      !XRecordQueryVersion(control, &major, &minor))
    return;
  XRecordRange* range = XRecordAllocRange();
  if (!range) return;
  range->device_events.first = KeyPress;
  range->device_events.last = ButtonRelease;
  XRecordClientSpec clients = XRecordAllClients;
  r.context = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
  XFree(range);
  XSync(control, False);
  if (r.context) r.control = control;
}

void On() {
  Recorder& r = R();
  if (r.on) return;
  if (!r.data) r.data = XOpenDisplay(DisplayString(r.control));
  if (!r.data) return;
  if (!XRecordEnableContextAsync(r.data, r.context, &OnRecorded, nullptr)) {
    XCloseDisplay(r.data);
    r.data = nullptr;
    return;
  }
  r.on = true;
  r.close_at = 0;
  XFlush(r.data);
}

void Off() {
  Recorder& r = R();
  if (!r.on) return;
  // What came before the stop is kept; the server has stopped once the program's own connection
  // has its answer. The data connection stays a while for the next start.
  XRecordDisableContext(r.control, r.context);
  XSync(r.control, False);
  Read();
  r.on = false;
  r.close_at = base::MonotonicMicros() + (ServerPlaces(r.control) >= kRoomyServer ? kKeepIdleUs : 0);
}

}  // namespace

void RecordInput(bool on, _XDisplay* display) {
  Recorder& r = R();
  // Asked once a connection is known (a window gone before its focus came names none).
  if (on && !r.tried && display) Start(display);
  if (!r.context) return;
  if (on)
    On();
  else
    Off();
}

bool RecordingInput() { return R().on; }

int64_t RecordingConnectionDue() { return R().close_at; }

void CloseRecordingConnectionWhenDue() {
  Recorder& r = R();
  if (!r.close_at || base::MonotonicMicros() < r.close_at) return;
  r.close_at = 0;
  if (r.on || !r.data) return;
  Read();
  XCloseDisplay(r.data);
  r.data = nullptr;
}

void TakeRecordedInput(std::vector<RecordedInput>* out, int wait_ms) {
  Recorder& r = R();
  if (!r.on) {
    out->insert(out->end(), r.got.begin(), r.got.end());
    r.got.clear();
    return;
  }
  Read();
  if (r.got.empty() && wait_ms > 0) {
    pollfd p{ConnectionNumber(r.data), POLLIN, 0};
    if (poll(&p, 1, wait_ms) > 0) Read();
  }
  out->insert(out->end(), r.got.begin(), r.got.end());
  r.got.clear();
}

}  // namespace win::display
