#include "win/x11_input_record.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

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

// Records a server sends are read at once, on a thread of the recording's own: a recording read only
// now and then (by a display thread busy with a thousand events) came back with runs of records
// missing, and a key without its record goes by its time alone.
//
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
constexpr int64_t kKeepIdleUs = int64_t{60} * 1000 * 1000;
constexpr long kRoomyServer = 256;

// How many clients `dpy`'s server takes: its resource ids of 29 bits are split between the client
// and its resources, and the connection setup says how many bits are the resources'.
long ServerPlaces(Display* dpy) {
  const int resource_bits = __builtin_popcountl(dpy->resource_mask);
  return resource_bits >= 8 && resource_bits <= 28 ? 1L << (29 - resource_bits) : 0;
}

// One recording, from its start to the server's end of its data, and what came that was not taken
// yet. Under Feed::mu.
struct Recording {
  uint32_t number = 0;
  std::deque<RecordedInput> got;
  bool started = false;  // the server began to send its data
  bool over = false;     // the end of its data came, or it never started
};

// The connection that carries the records, and its reading thread, which reads it while a recording
// runs and closes it at the end. The display thread starts a recording on it itself while the reading
// thread waits (so the recording begins as our window gets the keyboard, not once that thread is
// given the processor); one to start while the last one's data still comes is left to the reading
// thread. Under Feed::mu but `data`.
struct Carrier {
  Display* data = nullptr;
  XRecordContext context = 0;
  std::shared_ptr<Recording> running;  // started: the reading thread reads its data
  bool beginning = false;              // the display thread asks for `running`'s start meanwhile
  std::shared_ptr<Recording> next;     // to be started by the reading thread
  bool close = false;                  // to be closed once no recording is on
  bool gone = false;                   // the thread closed it
};

// What the reading thread hands the display thread, oldest recording first: a stopped recording's
// records still on their way come before those of the one started after it. Never destroyed (a
// reading thread may outlive the program's static objects as it ends).
struct Feed {
  std::mutex mu;
  std::condition_variable came;  // records, a recording's start or end, or work for the carrier
  std::deque<std::shared_ptr<Recording>> recordings;
};
Feed& F() {
  static auto* f = new Feed;
  return *f;
}

// Records kept for the display thread beyond which the oldest go (it takes them as it handles
// input; one that does not for long has no use for the old ones).
constexpr size_t kMostWaiting = 16384;
// How long a stop waits at most for a recording just started to have begun (a stop the server takes
// before the start would leave it recording), and a start for the last recording's end to be read.
constexpr auto kMostStartWait = std::chrono::milliseconds(250);

// The recording's asking side: the program's own connection creates the context and stops it.
// Display thread only.
struct Recorder {
  Display* control = nullptr;
  XRecordContext context = 0;
  bool tried = false;  // the context was asked for (once: a server without RECORD stays so)
  std::shared_ptr<Carrier> carrier;
  std::shared_ptr<Recording> live;  // the one that records now
  uint32_t started = 0;             // recordings started so far
  int64_t close_at = 0;  // when the data connection, kept while the recording is off, goes (0: not)
};
Recorder& R() {
  static Recorder r;
  return r;
}

void OnRecorded(XPointer closure, XRecordInterceptData* d) {
  auto* recording = reinterpret_cast<Recording*>(closure);
  Feed& f = F();
  if (d->category == XRecordStartOfData || d->category == XRecordEndOfData) {
    std::lock_guard<std::mutex> lock(f.mu);
    (d->category == XRecordStartOfData ? recording->started : recording->over) = true;
    f.came.notify_all();
  } else if (d->category == XRecordFromServer && d->data && d->data_len * 4 >= sizeof(xEvent)) {
    const auto* e = reinterpret_cast<const xEvent*>(d->data);
    const uint8_t type = e->u.u.type & 0x7F;
    if (type >= KeyPress && type <= ButtonRelease) {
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

// Asks the server to start `recording` on the carrier's connection, by the thread that may use it
// now, not holding Feed::mu (the records that come meanwhile are handed on at once). False when it
// could not be asked.
bool Begin(Carrier& carrier, Recording* recording) {
  if (!XRecordEnableContextAsync(carrier.data, carrier.context, &OnRecorded, reinterpret_cast<XPointer>(recording)))
    return false;
  XFlush(carrier.data);
  return true;
}

// The reading thread: the data of each recording started, as it comes, until its end (the server
// sends that once the recording is stopped); the connection closed when asked, or when a recording
// could not start or the connection failed.
void Carry(std::shared_ptr<Carrier> carrier) {
  Feed& f = F();
  for (bool failed = false; !failed;) {
    std::shared_ptr<Recording> recording;
    {
      std::unique_lock<std::mutex> lock(f.mu);
      f.came.wait(lock, [&] { return !carrier->beginning && (carrier->running || carrier->next || carrier->close); });
      bool begin = false;
      if (!carrier->running && carrier->next) {
        carrier->running = std::move(carrier->next);
        begin = true;
      }
      if (!carrier->running) break;
      recording = carrier->running;
      if (begin) {
        lock.unlock();
        const bool begun = Begin(*carrier, recording.get());
        lock.lock();
        if (!begun) {
          recording->over = true;
          carrier->running.reset();
          break;
        }
      }
    }
    for (;;) {
      pollfd p{ConnectionNumber(carrier->data), POLLIN, 0};
      const int n = poll(&p, 1, -1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
        failed = true;
        break;
      }
      XRecordProcessReplies(carrier->data);
      std::lock_guard<std::mutex> lock(f.mu);
      if (recording->over) break;
    }
    std::lock_guard<std::mutex> lock(f.mu);
    recording->over = true;
    carrier->running.reset();
    f.came.notify_all();
  }
  XCloseDisplay(carrier->data);
  std::lock_guard<std::mutex> lock(f.mu);
  carrier->data = nullptr;
  carrier->gone = true;
  if (carrier->next) carrier->next->over = true;
  carrier->next.reset();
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
  Feed& f = F();
  {
    std::lock_guard<std::mutex> lock(f.mu);
    if (r.carrier && r.carrier->gone) r.carrier.reset();
  }
  if (!r.carrier) {
    auto carrier = std::make_shared<Carrier>();
    carrier->context = r.context;
    carrier->data = XOpenDisplay(DisplayString(r.control));
    if (!carrier->data) return;
    r.carrier = carrier;
    std::thread(Carry, carrier).detach();
  }
  auto recording = std::make_shared<Recording>();
  recording->number = ++r.started;
  bool begin = false;
  {
    std::unique_lock<std::mutex> lock(f.mu);
    Carrier& carrier = *r.carrier;
    // The keyboard came back as the last recording's end is still on its way to the reading thread
    // (a busy machine gives it no time): a moment for it, or a click right after would come before
    // the start that thread makes.
    if (carrier.running && !carrier.next) f.came.wait_for(lock, kMostStartWait, [&] { return !carrier.running; });
    if (carrier.running || carrier.next) {
      carrier.next = recording;  // once the last one's data has all come
    } else {
      carrier.running = recording;
      carrier.beginning = begin = true;
    }
    f.recordings.push_back(recording);
  }
  r.live = recording;
  r.close_at = 0;
  if (!begin) {
    f.came.notify_all();
    return;
  }
  const bool begun = Begin(*r.carrier, recording.get());
  std::lock_guard<std::mutex> lock(f.mu);
  r.carrier->beginning = false;
  if (!begun) {
    recording->over = true;
    r.carrier->running.reset();
    r.carrier->close = true;  // made anew next time
    r.carrier.reset();
    r.live.reset();
  }
  f.came.notify_all();
}

void Off() {
  Recorder& r = R();
  if (!r.live) return;
  Feed& f = F();
  {
    std::unique_lock<std::mutex> lock(f.mu);
    std::shared_ptr<Recording> live = std::move(r.live);
    r.close_at = base::MonotonicMicros() + (ServerPlaces(r.control) >= kRoomyServer ? kKeepIdleUs : 0);
    if (r.carrier && r.carrier->next == live) {
      // Not begun: it never will.
      r.carrier->next.reset();
      live->over = true;
      return;
    }
    // Begun, or about to: a stop the server took before the start would leave it recording.
    f.came.wait_for(lock, kMostStartWait, [&] { return live->started || live->over; });
    if (live->over) return;
  }
  // The server ends the recording's data once it has sent what came before the stop: the reading
  // thread hands that on. The data connection stays a while for the next start.
  XRecordDisableContext(r.control, r.context);
  XSync(r.control, False);
}

// Moves what came of the recordings into `out`, oldest first, dropping those that are over and
// taken whole. True when none may bring more (all are over). Under Feed::mu.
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

int64_t RecordingConnectionDue() { return R().close_at; }

void CloseRecordingConnectionWhenDue() {
  Recorder& r = R();
  if (!r.close_at || base::MonotonicMicros() < r.close_at) return;
  r.close_at = 0;
  if (r.live || !r.carrier) return;
  Feed& f = F();
  std::lock_guard<std::mutex> lock(f.mu);
  r.carrier->close = true;
  f.came.notify_all();
  r.carrier.reset();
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
