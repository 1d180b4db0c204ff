#include "win/x11_input_record.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <poll.h>

namespace win::display {
namespace {

// The recording's two connections: one asks (create, stop: the program's own), the other carries
// what is recorded while the recording is on (the server uses it for nothing else meanwhile). That
// one is open only while one of our windows has the keyboard, so that a desktop of many programs,
// only one of them with the keyboard, takes no more of the server's connections than before.
// Display thread only.
struct Recorder {
  Display* control = nullptr;
  Display* data = nullptr;
  XRecordContext context = 0;
  bool tried = false;  // the context was asked for (once: a server without RECORD stays so)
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
  if (r.data) return;
  r.data = XOpenDisplay(DisplayString(r.control));
  if (!r.data) return;
  if (!XRecordEnableContextAsync(r.data, r.context, &OnRecorded, nullptr)) {
    XCloseDisplay(r.data);
    r.data = nullptr;
    return;
  }
  XFlush(r.data);
}

void Off() {
  Recorder& r = R();
  if (!r.data) return;
  // What came before the stop is kept; the server has stopped once the program's own connection
  // has its answer, and the data connection then goes.
  XRecordDisableContext(r.control, r.context);
  XSync(r.control, False);
  Read();
  XCloseDisplay(r.data);
  r.data = nullptr;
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

bool RecordingInput() { return R().data != nullptr; }

void TakeRecordedInput(std::vector<RecordedInput>* out, int wait_ms) {
  Recorder& r = R();
  if (!r.data) {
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
