#include "win/x11_input_record.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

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

// Records a server sends are read as soon as they come: the server writes each one on its own, and
// once about 370 wait unread in our connection (a storm's first four milliseconds) it cannot write
// more, and some that it keeps for later never reach us; a key without its record goes by its time
// alone. The display thread reads them itself: in its wait for events, which watches the
// recording's connection beside the program's own, and as it handles input (it looks for a key's
// record as it takes the key). A thread of the recording's own reads them in its stead once the
// display thread has been busy for kAwayMs (from the first event it reads in: a long paint), or for
// kLookMs while it is not at work (it used under half of that time's processor: it waits on
// something, or for a processor), or at once while the machine runs more than it has processors for
// (the display thread has lately waited for one: it, and the reading thread too, may get none for
// milliseconds at a time, and a storm's records missed so are lost), or has read
// in kStormEvents events since its wait (a storm), or has been in its wait for kAsleepMs (records
// of keys that never came to us, as another program's grab takes them, are not left in the
// connection), until the display thread goes in or out again. A page turn so wakes the reading
// thread at most once for a look on a machine with processors to spare, and a few times on one
// without: a reading thread woken by every record cost more processor than the turn's input
// took before.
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
// A page turn takes the display thread a few milliseconds; a storm fills the connection in about
// four, and kStormEvents events read in since the display thread left its wait are one. A display
// thread that took a storm's first event and then had no processor for 20 ms (a machine running
// many programs) let a thousand records pile up. The machine is contended once the display thread
// waited for a processor more than a kContendedShare of the time over kContendedSpanUs or more
// (an idle machine's page turns: under 1 %), and stays so for kContendedForUs.
constexpr int kStormEvents = 12;
constexpr int kAwayMs = 20;
constexpr int kLookMs = 2;
constexpr double kContendedShare = 0.05;
constexpr int64_t kContendedSpanUs = 200 * 1000;
constexpr int64_t kContendedForUs = int64_t{10} * 1000 * 1000;
constexpr int kAsleepMs = 5000;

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
  const void* carrier = nullptr;  // the one it came on
  std::deque<RecordedInput> got;
  bool started = false;  // the server began to send its data
  bool over = false;     // the end of its data came, or it never will
};

// A recording's request on the data connection, whose replies bring its records.
struct Stream {
  std::shared_ptr<Recording> recording;
  unsigned int sequence = 0;
};

// The connection that carries the records and its reading thread, which reads them while it stands
// in for the display thread and closes the connection when asked. The connection is XCB's: the
// replies to each recording's request are taken as they are read, and a connection the server ended
// is let go without a word (Xlib would take it for the display lost and end the program). `data`
// and `streams` under `io` only, by either thread. `close` and `gone` under Feed::mu.
struct Carrier {
  xcb_connection_t* data = nullptr;
  std::deque<Stream> streams;  // oldest first; each until its data ends
  int fd = -1;     // data's socket
  int timer = -1;  // a timerfd: the display thread has been in or out of its wait too long
  int wake = -1;   // an eventfd: the thread is to look at `close`
  std::mutex io;
  std::atomic<bool> standing_in{false};
  // The display thread's processor clock; and, under `timer_mu`, whether it is out of its wait, when
  // it came out (us) and its processor time then (ns), and whether the timer's next firing is a look
  // at whether it works (kLookMs after it came out) rather than a stand-in.
  clockid_t display_clock{};
  std::mutex timer_mu;
  bool away = false;
  int64_t away_since = 0, away_cpu = 0;
  bool look = false;
  bool close = false;
  bool gone = false;  // the thread closed the connection
  ~Carrier() {
    for (const int f : {timer, wake})
      if (f >= 0) ::close(f);
  }
};

// What the recordings brought, oldest recording first: a stopped recording's records still on their
// way come before those of the one started after it. Never destroyed (a reading thread may outlive
// the program's static objects as it ends).
struct Feed {
  std::mutex mu;
  std::condition_variable came;  // records, or a recording's start or end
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
// before the start would leave it recording).
constexpr int kMostStartWaitMs = 250;

// The recording's asking side: the program's own connection creates the context and stops it.
// Display thread only.
struct Recorder {
  Display* control = nullptr;
  XRecordContext context = 0;
  uint8_t opcode = 0;  // RECORD's, on this server
  bool tried = false;  // the context was asked for (once: a server without RECORD stays so)
  std::shared_ptr<Carrier> carrier;
  std::shared_ptr<Recording> live;  // the one that records now
  uint32_t started = 0;             // recordings started so far
  int64_t close_at = 0;  // when the data connection, kept while the recording is off, goes (0: not)
  bool waiting = false;  // the display thread is in its wait for events
  bool timed = false;    // the carrier's timer is set
  int schedstat = -2;    // the display thread's scheduling figures (-2: not opened yet; -1: none)
  uint64_t span_delay = 0;      // its time waiting for a processor so far (ns) at the span's start
  int64_t span_start = 0;       // when the span began (0: not yet)
  int64_t contended_until = 0;  // it waited for one lately: stand in at once until then
  int events = 0;        // events read in since the display thread was last in its wait
};
Recorder& R() {
  static Recorder r;
  return r;
}

// The recording's reply categories and the RECORD request that starts a context's data.
constexpr uint8_t kFromServer = 0, kStartOfData = 4, kEndOfData = 5;
constexpr uint8_t kEnableContext = 5;
constexpr uint8_t kGenericEvent = 35;

std::atomic<RecordLoss> g_lose{nullptr};

// Hands on what one reply to the recording's request brings. True when it was the last.
bool OnReply(Recording* recording, const uint8_t* reply) {
  Feed& f = F();
  const uint8_t category = reply[1];
  if (category == kStartOfData || category == kEndOfData) {
    std::lock_guard<std::mutex> lock(f.mu);
    (category == kStartOfData ? recording->started : recording->over) = true;
    f.came.notify_all();
    return category == kEndOfData;
  }
  uint32_t words = 0;
  std::memcpy(&words, reply + 4, sizeof words);
  // The context asks for no header before each event (no times, no sequence numbers).
  if (category != kFromServer || reply[8] != 0) return false;
  const uint8_t* p = reply + 32;
  const uint8_t* end = p + size_t{words} * 4;
  bool came = false;
  std::lock_guard<std::mutex> lock(f.mu);
  while (end - p >= static_cast<ptrdiff_t>(sizeof(xEvent))) {
    xEvent e;
    std::memcpy(&e, p, sizeof e);
    size_t size = sizeof e;
    const uint8_t type = e.u.u.type & 0x7F;
    if (type == kGenericEvent) {
      uint32_t more = 0;
      std::memcpy(&more, p + 4, sizeof more);
      size += size_t{more} * 4;
    } else if (type >= KeyPress && type <= ButtonRelease) {
      const RecordedInput in{type, e.u.u.detail, static_cast<uint32_t>(e.u.keyButtonPointer.time),
                             e.u.keyButtonPointer.rootX, e.u.keyButtonPointer.rootY,
                             e.u.keyButtonPointer.state, recording->number};
      const RecordLoss lose = g_lose.load(std::memory_order_relaxed);
      if (!lose || !lose(in.type, in.detail)) {
        recording->got.push_back(in);
        if (recording->got.size() > kMostWaiting) recording->got.pop_front();
        came = true;
      }
    }
    if (size > static_cast<size_t>(end - p)) break;
    p += size;
  }
  if (came) f.came.notify_all();  // costs nothing when no one waits
  return false;
}

// Hands on the replies the connection has read, oldest request first. Under `io`.
void HandOn(Carrier& carrier) {
  while (!carrier.streams.empty()) {
    Stream& s = carrier.streams.front();
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (!xcb_poll_for_reply(carrier.data, s.sequence, &reply, &error)) return;  // more may come
    bool last = true;  // no reply: the request has had all its replies
    if (reply) last = OnReply(s.recording.get(), static_cast<const uint8_t*>(reply));
    std::free(reply);
    std::free(error);
    if (last) {
      Feed& f = F();
      std::lock_guard<std::mutex> lock(f.mu);
      s.recording->over = true;
      f.came.notify_all();
      carrier.streams.pop_front();
    }
  }
}

// Reads what the connection's socket holds and hands it on. False when the connection failed.
// Under `io`.
bool Pump(Carrier& carrier) {
  if (!carrier.data) return true;
  for (;;) {
    HandOn(carrier);
    if (xcb_connection_has_error(carrier.data)) return false;
    pollfd p{carrier.fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return true;
    // Reads the socket (no events come on this connection: any are let go).
    if (xcb_generic_event_t* e = xcb_poll_for_event(carrier.data)) std::free(e);
  }
}

// Takes in what the data connection holds, without waiting; nothing when the reading thread is at it
// (what it reads is handed on all the same). False then.
bool ReadNow(Carrier& carrier) {
  std::unique_lock<std::mutex> io(carrier.io, std::try_to_lock);
  if (!io.owns_lock()) return false;
  Pump(carrier);
  return true;
}

// The processor time (ns) of a thread's clock.
int64_t CpuNanos(clockid_t clock) {
  timespec ts{};
  if (clock_gettime(clock, &ts) != 0) return 0;
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

// At the timer's look: whether the display thread, out of its wait, is at work (it used at least half
// of the time since as processor: a paint) while no record waits unread, in which case the timer is
// set for the rest of kAwayMs and the reading thread stays asleep. Records already waiting are taken
// now: a slow paint in the middle of a storm left them to pile up. Reading thread.
bool WorksStill(Carrier& carrier) {
  std::lock_guard<std::mutex> lock(carrier.timer_mu);
  if (!carrier.look) return false;
  carrier.look = false;
  if (!carrier.away) return false;
  pollfd p{carrier.fd, POLLIN, 0};
  if (poll(&p, 1, 0) != 0) return false;
  const int64_t elapsed = base::MonotonicMicros() - carrier.away_since;
  const int64_t used = (CpuNanos(carrier.display_clock) - carrier.away_cpu) / 1000;
  if (used * 2 < elapsed) return false;
  const int64_t left_us = std::max<int64_t>(1, int64_t{kAwayMs} * 1000 - elapsed);
  itimerspec t{};
  t.it_value.tv_sec = left_us / 1000000;
  t.it_value.tv_nsec = static_cast<long>(left_us % 1000000) * 1000L;
  timerfd_settime(carrier.timer, 0, &t, nullptr);
  return true;
}

// The reading thread: sleeps until its timer fires or the connection is to close; from a firing on,
// stands in for the display thread (reads the records as they come) until that one has come or gone
// back. Closes the connection when asked or when it failed.
void Carry(std::shared_ptr<Carrier> carrier) {
  Feed& f = F();
  bool reading = false;  // the data connection is read as records come
  bool failed = false;
  for (;;) {
    // The connection's end is seen also while its records are left to the display thread.
    pollfd p[3] = {{carrier->wake, POLLIN, 0}, {carrier->timer, POLLIN, 0}, {carrier->fd, short(reading ? POLLIN : 0), 0}};
    const int n = poll(p, 3, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failed = true;
      break;
    }
    if (p[2].revents & (POLLERR | POLLHUP | POLLNVAL)) {
      std::lock_guard<std::mutex> io(carrier->io);
      Pump(*carrier);  // what came before the end
      failed = true;
      break;
    }
    uint64_t count = 0;
    if ((p[0].revents & POLLIN) && ::read(carrier->wake, &count, sizeof count) < 0) count = 0;
    const bool fired = (p[1].revents & POLLIN) && ::read(carrier->timer, &count, sizeof count) > 0;
    {
      std::lock_guard<std::mutex> lock(f.mu);
      if (carrier->close) break;
    }
    if (fired && !WorksStill(*carrier)) carrier->standing_in = true;
    reading = carrier->standing_in;
    if (fired || (p[2].revents & POLLIN)) {
      std::lock_guard<std::mutex> io(carrier->io);
      if (!Pump(*carrier)) {
        failed = true;
        break;
      }
    }
  }
  std::lock_guard<std::mutex> io(carrier->io);
  if (!failed) Pump(*carrier);  // what came before the close
  xcb_disconnect(carrier->data);
  carrier->streams.clear();
  std::lock_guard<std::mutex> lock(f.mu);
  carrier->data = nullptr;
  carrier->gone = true;
  carrier->standing_in = false;
  // What has not come on it will not.
  for (const auto& recording : f.recordings)
    if (recording->carrier == carrier.get()) recording->over = true;
  f.came.notify_all();
}

// Waits at most `ms` for `done` (called under Feed::mu), on the display thread, reading the data
// connection itself unless the reading thread stands in.
template <typename Done>
bool WaitForRecords(Carrier& carrier, int ms, Done done) {
  Feed& f = F();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const bool read = ReadNow(carrier);
    const auto now = std::chrono::steady_clock::now();
    {
      std::unique_lock<std::mutex> lock(f.mu);
      if (done()) return true;
      if (carrier.standing_in || carrier.gone) return f.came.wait_until(lock, until, done);
      if (now >= until) return false;
      // The reading thread is reading what came (it tells of it as it hands it on): no poll of a
      // connection whose data it has yet to take.
      if (!read) {
        if (f.came.wait_until(lock, std::min(until, now + std::chrono::milliseconds(10)), done)) return true;
        continue;
      }
    }
    // In slices: the reading thread may begin to stand in and take what comes meanwhile.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
    pollfd p{carrier.fd, POLLIN, 0};
    poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count() + 1, 10)));
  }
}

// How long the display thread has waited for a processor, as it comes out of its wait: once it waited
// a good share of a span, the machine is contended for a while. Display thread only.
void NoteRunDelay() {
  Recorder& r = R();
  if (r.schedstat == -2) r.schedstat = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
  if (r.schedstat < 0) return;
  char text[96];
  const ssize_t n = pread(r.schedstat, text, sizeof text - 1, 0);
  if (n <= 0) return;
  text[n] = 0;
  unsigned long long running = 0, delay = 0;
  if (std::sscanf(text, "%llu %llu", &running, &delay) != 2) return;
  const int64_t now = base::MonotonicMicros();
  if (r.span_start && now - r.span_start < kContendedSpanUs) return;
  if (r.span_start && delay > r.span_delay &&
      static_cast<double>(delay - r.span_delay) / 1000.0 > kContendedShare * static_cast<double>(now - r.span_start))
    r.contended_until = now + kContendedForUs;
  r.span_start = now;
  r.span_delay = delay;
}

// The display thread has gone into its wait (`waiting`) or come out of it: the reading thread stands
// in once it stays there or away too long. Nothing to watch when no records may come.
void Watch(bool waiting) {
  Recorder& r = R();
  const bool transition = waiting != r.waiting;
  if (transition && !waiting) NoteRunDelay();
  r.waiting = waiting;
  if (!r.carrier) return;
  bool matters = r.live != nullptr;
  if (!matters) {
    Feed& f = F();
    std::lock_guard<std::mutex> lock(f.mu);
    matters = std::any_of(f.recordings.begin(), f.recordings.end(), [](const auto& rec) { return !rec->over; });
  }
  if (!matters && !r.timed) return;
  if (transition || !matters) r.carrier->standing_in = false;
  if (!transition && matters == r.timed) return;
  // Out of the wait, the timer first looks at whether the display thread works; on a contended
  // machine the reading thread stands in at once instead: it too may wait milliseconds for a
  // processor, and a storm fills the connection in four.
  Carrier& c = *r.carrier;
  std::lock_guard<std::mutex> lock(c.timer_mu);
  const int64_t now = base::MonotonicMicros();
  c.away = matters && !waiting;
  c.look = c.away && r.contended_until <= now;
  if (c.away) {
    c.away_since = now;
    c.away_cpu = CpuNanos(CLOCK_THREAD_CPUTIME_ID);
  }
  const int64_t us = !matters ? 0 : waiting ? int64_t{kAsleepMs} * 1000 : c.look ? int64_t{kLookMs} * 1000 : 1;
  itimerspec t{};
  t.it_value.tv_sec = us / 1000000;
  t.it_value.tv_nsec = static_cast<long>(us % 1000000) * 1000L;
  timerfd_settime(c.timer, 0, &t, nullptr);
  r.timed = matters;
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
  if (r.context) {
    r.control = control;
    r.opcode = static_cast<uint8_t>(opcode);
  }
}

// Asks the server to start `recording` on the carrier's connection. False when it could not be asked.
bool Begin(Carrier& carrier, const std::shared_ptr<Recording>& recording) {
  std::lock_guard<std::mutex> io(carrier.io);
  if (!carrier.data || xcb_connection_has_error(carrier.data)) return false;
  // The major opcode is filled in from the request's own; the length from the parts.
  uint8_t request[8] = {0, kEnableContext, 2, 0};
  const uint32_t context = static_cast<uint32_t>(R().context);
  std::memcpy(request + 4, &context, sizeof context);
  iovec parts[4];
  parts[2].iov_base = request;
  parts[2].iov_len = sizeof request;
  parts[3].iov_base = nullptr;
  parts[3].iov_len = 0;
  xcb_protocol_request_t what{2, nullptr, R().opcode, 0};
  const unsigned int sequence = xcb_send_request(carrier.data, 0, parts + 2, &what);
  if (!sequence || xcb_flush(carrier.data) <= 0) return false;
  carrier.streams.push_back(Stream{recording, sequence});
  return true;
}

// Has the reading thread close the carrier's connection (once it is done with what it reads).
void Close(std::shared_ptr<Carrier>* carrier) {
  Feed& f = F();
  {
    std::lock_guard<std::mutex> lock(f.mu);
    (*carrier)->close = true;
  }
  const uint64_t one = 1;
  if (::write((*carrier)->wake, &one, sizeof one) < 0) {
    // An eventfd takes writes until its count is near 2^64: not to happen.
  }
  carrier->reset();
  R().timed = false;
}

// A carrier of its own connection, timer and reading thread; none when one of them could not be had.
std::shared_ptr<Carrier> NewCarrier() {
  auto carrier = std::make_shared<Carrier>();
  carrier->timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  carrier->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (carrier->timer < 0 || carrier->wake < 0) return nullptr;
  carrier->data = xcb_connect(DisplayString(R().control), nullptr);
  if (xcb_connection_has_error(carrier->data)) {
    xcb_disconnect(carrier->data);
    return nullptr;
  }
  carrier->fd = xcb_get_file_descriptor(carrier->data);
  if (pthread_getcpuclockid(pthread_self(), &carrier->display_clock) != 0) carrier->display_clock = CLOCK_THREAD_CPUTIME_ID;
  std::thread(Carry, carrier).detach();
  return carrier;
}

void On() {
  Recorder& r = R();
  if (r.live) return;
  Feed& f = F();
  if (r.carrier) {
    std::lock_guard<std::mutex> lock(f.mu);
    if (r.carrier->gone) r.carrier.reset();
  }
  if (!r.carrier) {
    r.carrier = NewCarrier();
    r.timed = false;
    if (!r.carrier) return;
  }
  auto recording = std::make_shared<Recording>();
  recording->number = ++r.started;
  recording->carrier = r.carrier.get();
  {
    std::lock_guard<std::mutex> lock(f.mu);
    f.recordings.push_back(recording);
  }
  if (!Begin(*r.carrier, recording)) {
    {
      std::lock_guard<std::mutex> lock(f.mu);
      recording->over = true;
    }
    Close(&r.carrier);  // made anew next time
    return;
  }
  r.live = recording;
  r.close_at = 0;
  Watch(r.waiting);
}

void Off() {
  Recorder& r = R();
  if (!r.live) return;
  std::shared_ptr<Recording> live = std::move(r.live);
  r.close_at = base::MonotonicMicros() + (ServerPlaces(r.control) >= kRoomyServer ? kKeepIdleUs : 0);
  if (!r.carrier) return;
  // A stop the server took before the start would leave it recording.
  if (!WaitForRecords(*r.carrier, kMostStartWaitMs, [&] { return live->started || live->over; }) || live->over)
    return;
  // The server ends the recording's data once it has sent what came before the stop; what is here
  // now is taken in, the rest as it is looked for. The data connection stays a while for the next
  // start.
  XRecordDisableContext(r.control, r.context);
  XSync(r.control, False);
  ReadNow(*r.carrier);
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

void WaitingForEvents(bool waiting) {
  if (waiting) R().events = 0;
  Watch(waiting);
}

void EventReadIn() {
  Recorder& r = R();
  if (++r.events != kStormEvents || !r.carrier || !r.timed || r.carrier->standing_in) return;
  std::lock_guard<std::mutex> lock(r.carrier->timer_mu);
  r.carrier->look = false;
  itimerspec t{};
  t.it_value.tv_nsec = 1;  // at once
  timerfd_settime(r.carrier->timer, 0, &t, nullptr);
}

bool WaitReadingRecords(int wake, int ms) {
  Recorder& r = R();
  if (!r.control || !r.carrier || !RecordsMayCome()) return false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, 0));
  bool watch_records = true;  // off once the data connection ends (its thread closes it)
  for (;;) {
    if (XEventsQueued(r.control, QueuedAlready) > 0) return true;
    int left = -1;
    if (ms >= 0) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= until) return true;
      left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()) + 1;
    }
    if (watch_records) {
      // A connection that ended is closed by its thread: its number may be another file's by now.
      std::lock_guard<std::mutex> lock(F().mu);
      watch_records = !r.carrier->gone;
    }
    // The reading thread, standing in, reads them itself.
    const bool records = watch_records && !r.carrier->standing_in;
    pollfd p[3] = {{ConnectionNumber(r.control), POLLIN, 0}, {wake, POLLIN, 0}, {records ? r.carrier->fd : -1, POLLIN, 0}};
    const int n = poll(p, 3, left);
    if (n < 0 && errno != EINTR) return true;
    if (p[2].revents & (POLLERR | POLLHUP | POLLNVAL)) watch_records = false;
    // Nothing to read when the reading thread took it first: it is then standing in.
    if ((p[2].revents & POLLIN) && !ReadNow(*r.carrier)) watch_records = false;
    if ((p[0].revents | p[1].revents) != 0) return true;
  }
}

int64_t RecordingConnectionDue() { return R().close_at; }

void CloseRecordingConnectionWhenDue() {
  Recorder& r = R();
  if (!r.close_at || base::MonotonicMicros() < r.close_at) return;
  r.close_at = 0;
  if (r.live || !r.carrier) return;
  ReadNow(*r.carrier);
  Close(&r.carrier);
}

void TakeRecordedInput(std::vector<RecordedInput>* out, int wait_ms) {
  Recorder& r = R();
  Feed& f = F();
  if (r.carrier) ReadNow(*r.carrier);
  const size_t had = out->size();
  {
    std::lock_guard<std::mutex> lock(f.mu);
    if (Drain(out) || out->size() > had || wait_ms <= 0) return;
  }
  auto came = [&] {
    for (const auto& recording : f.recordings)
      if (!recording->got.empty() || recording->over) return true;
    return false;
  };
  if (r.carrier) {
    WaitForRecords(*r.carrier, wait_ms, came);
  } else {
    // The connection is closing: what it brings is handed on, or given up, by its thread.
    std::unique_lock<std::mutex> lock(f.mu);
    f.came.wait_for(lock, std::chrono::milliseconds(wait_ms), came);
  }
  std::lock_guard<std::mutex> lock(f.mu);
  Drain(out);
}

void SetRecordLoss(RecordLoss lose) { g_lose.store(lose); }

}  // namespace win::display
