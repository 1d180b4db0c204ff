#include "win/x11_input_record.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <poll.h>

namespace win::display {
namespace {

// The recording's two connections: one asks (create, stop), the other carries what is recorded
// while the recording is on (the server uses it for nothing else meanwhile). Display thread only.
struct Recorder {
  Display* control = nullptr;
  Display* data = nullptr;
  XRecordContext context = 0;
  enum class State { kOff, kOn, kEnding } state = State::kOff;  // kEnding: told to stop, not yet stopped
  bool wanted = false;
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
  } else if (d->category == XRecordEndOfData) {
    r.state = Recorder::State::kOff;
  }
  XRecordFreeData(d);
}

// Turns the recording on or off as wanted, once a stop asked for earlier has come through.
void Steer() {
  Recorder& r = R();
  if (r.wanted && r.state == Recorder::State::kOff) {
    if (XRecordEnableContextAsync(r.data, r.context, &OnRecorded, nullptr)) r.state = Recorder::State::kOn;
    XFlush(r.data);
  } else if (!r.wanted && r.state == Recorder::State::kOn) {
    XRecordDisableContext(r.control, r.context);
    XFlush(r.control);
    r.state = Recorder::State::kEnding;
  }
}

// Takes in what the data connection holds, without waiting.
void Read() {
  Recorder& r = R();
  XRecordProcessReplies(r.data);
  Steer();
}

void Close() {
  Recorder& r = R();
  if (r.data) XCloseDisplay(r.data);
  if (r.control) XCloseDisplay(r.control);
  r.data = r.control = nullptr;
}

}  // namespace

bool StartInputRecord() {
  Recorder& r = R();
  if (r.control) return true;
  r.control = XOpenDisplay(nullptr);
  r.data = r.control ? XOpenDisplay(nullptr) : nullptr;
  int opcode = 0, event = 0, error = 0, major = 0, minor = 0;
  if (!r.data || !XQueryExtension(r.control, "RECORD", &opcode, &event, &error) ||
      !XRecordQueryVersion(r.control, &major, &minor)) {
    Close();
    return false;
  }
  XRecordRange* range = XRecordAllocRange();
  if (!range) {
    Close();
    return false;
  }
  range->device_events.first = KeyPress;
  range->device_events.last = ButtonRelease;
  XRecordClientSpec clients = XRecordAllClients;
  r.context = XRecordCreateContext(r.control, 0, &clients, 1, &range, 1);
  XFree(range);
  XSync(r.control, False);
  if (!r.context) {
    Close();
    return false;
  }
  return true;
}

void RecordInput(bool on) {
  Recorder& r = R();
  if (!r.data) return;
  r.wanted = on;
  Steer();
}

bool RecordingInput() { return R().data && R().state == Recorder::State::kOn; }

void TakeRecordedInput(std::vector<RecordedInput>* out, int wait_ms) {
  Recorder& r = R();
  if (!r.data) return;
  Read();
  if (r.got.empty() && wait_ms > 0 && r.state == Recorder::State::kOn) {
    pollfd p{ConnectionNumber(r.data), POLLIN, 0};
    if (poll(&p, 1, wait_ms) > 0) Read();
  }
  out->insert(out->end(), r.got.begin(), r.got.end());
  r.got.clear();
}

}  // namespace win::display
