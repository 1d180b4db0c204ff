#include "win/x11_input_record.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace win::display {
namespace {

// Records a server sends are read at once, on a thread of the recording's own: a recording read only
// now and then (by a display thread busy with a thousand events) came back with runs of records
// missing, and a key without its record goes by its time alone.
//
// One recording, from its start to the server's end of its data: the connection that carries it
// (used by its reading thread only, which closes it at the end), and what came that was not taken
// yet.
struct Recording {
  Display* data = nullptr;
  XRecordContext context = 0;
  uint32_t number = 0;
  std::deque<RecordedInput> got;  // under Feed::mu
  bool over = false;              // under Feed::mu: the end of its data came, or it never started
};

// What the reading threads hand the display thread, oldest recording first: a stopped recording's
// records still on their way come before those of the one started after it. Never destroyed (a
// reading thread may outlive the program's static objects as it ends).
struct Feed {
  std::mutex mu;
  std::condition_variable came;
  std::deque<std::shared_ptr<Recording>> recordings;
};
Feed& F() {
  static auto* f = new Feed;
  return *f;
}

// Records kept for the display thread beyond which the oldest go (it takes them as it handles
// input; one that does not for long has no use for the old ones).
constexpr size_t kMostWaiting = 16384;

// The recording's asking side: the program's own connection creates the context and stops it.
// Display thread only.
struct Recorder {
  Display* control = nullptr;
  XRecordContext context = 0;
  bool tried = false;  // the context was asked for (once: a server without RECORD stays so)
  std::shared_ptr<Recording> live;  // the one that records now
  uint32_t started = 0;  // recordings started so far
};
Recorder& R() {
  static Recorder r;
  return r;
}

void OnRecorded(XPointer closure, XRecordInterceptData* d) {
  auto* recording = reinterpret_cast<Recording*>(closure);
  if (d->category == XRecordFromServer && d->data && d->data_len * 4 >= sizeof(xEvent)) {
    const auto* e = reinterpret_cast<const xEvent*>(d->data);
    const uint8_t type = e->u.u.type & 0x7F;
    if (type >= KeyPress && type <= ButtonRelease) {
      Feed& f = F();
      std::lock_guard<std::mutex> lock(f.mu);
      recording->got.push_back(RecordedInput{type, e->u.u.detail, static_cast<uint32_t>(e->u.keyButtonPointer.time),
                                             e->u.keyButtonPointer.rootX, e->u.keyButtonPointer.rootY,
                                             e->u.keyButtonPointer.state, recording->number});
      if (recording->got.size() > kMostWaiting) recording->got.pop_front();
      f.came.notify_all();
    }
  }
  XRecordFreeData(d);
}

// The reading thread: the server's records as they come, until the recording is stopped (the end of
// its data) or could not start.
void Read(std::shared_ptr<Recording> recording) {
  XRecordEnableContext(recording->data, recording->context, &OnRecorded, reinterpret_cast<XPointer>(recording.get()));
  XCloseDisplay(recording->data);
  Feed& f = F();
  std::lock_guard<std::mutex> lock(f.mu);
  recording->data = nullptr;
  recording->over = true;
  f.came.notify_all();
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
  if (r.live) return;
  auto recording = std::make_shared<Recording>();
  recording->context = r.context;
  recording->number = ++r.started;
  recording->data = XOpenDisplay(DisplayString(r.control));
  if (!recording->data) return;
  {
    Feed& f = F();
    std::lock_guard<std::mutex> lock(f.mu);
    f.recordings.push_back(recording);
  }
  r.live = recording;
  std::thread(Read, recording).detach();
}

void Off() {
  Recorder& r = R();
  if (!r.live) return;
  // The server ends the recording's data once it has sent what came before the stop: the reading
  // thread hands that on and closes the connection.
  XRecordDisableContext(r.control, r.context);
  XSync(r.control, False);
  r.live.reset();
}

// Moves what came of the recordings into `out`, oldest first, dropping those that are over and
// taken whole. True when none may bring more (all are over).
bool Drain(std::vector<RecordedInput>* out) {
  Feed& f = F();
  while (!f.recordings.empty()) {
    Recording& oldest = *f.recordings.front();
    out->insert(out->end(), oldest.got.begin(), oldest.got.end());
    oldest.got.clear();
    if (!oldest.over) return false;
    f.recordings.pop_front();
  }
  return true;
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

bool RecordsMayCome() {
  if (R().live) return true;
  Feed& f = F();
  std::lock_guard<std::mutex> lock(f.mu);
  for (const auto& recording : f.recordings)
    if (!recording->over) return true;
  return false;
}

void TakeRecordedInput(std::vector<RecordedInput>* out, int wait_ms) {
  Feed& f = F();
  std::unique_lock<std::mutex> lock(f.mu);
  const size_t had = out->size();
  if (Drain(out) || out->size() > had || wait_ms <= 0) return;
  f.came.wait_for(lock, std::chrono::milliseconds(wait_ms), [&] {
    for (const auto& recording : f.recordings)
      if (!recording->got.empty() || recording->over) return true;
    return false;
  });
  Drain(out);
}

}  // namespace win::display
