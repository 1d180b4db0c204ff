// The CLIPBOARD selection on X, served by a thread of its own (see x11_clipboard.h).
//
// Owner side: TARGETS, TIMESTAMP, MULTIPLE, UTF8_STRING, text/plain;charset=utf-8, TEXT (answered as
// UTF-8) and STRING (Latin-1, '?' for what it cannot hold). Text larger than one request goes out
// incrementally: an INCR property with the size, then one piece each time the requestor deletes the
// property, then an empty piece. The empty piece says the text is whole: it ends only a transfer
// that sent everything. A transfer we give up (its requestor stopped taking pieces, or the process
// ends before it could be finished) is abandoned: nothing more is written, so the requestor sees no
// end and fails or times out as the rules leave it to, rather than take the beginning for the whole
// text. A transfer whose requestor's window goes ends with it; the data of a transfer in progress
// stays alive even when the clipboard changes.
// Requestor side: UTF8_STRING, else STRING, read whole or incrementally.
// At the process's end the transfers in progress go on in pieces as large as the server takes (a
// few for the largest copy), so that a requestor still at work gets the rest within the grace; a
// clipboard manager (when one runs) is asked to keep what we own; the selection is then given up,
// the transfers are finished or, once the grace leaves no more time, abandoned, and the service
// thread stops before the libraries are torn down.
#include "win/x11_clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "base/platform_thread.h"
#include "win/message_pump_ui.h"
#include "win/sdl_display.h"
#include "win/termination.h"
#include "win/x11_window.h"

namespace win::x11clip {
namespace {

using Clock = std::chrono::steady_clock;

// A requestor that takes no piece for this long is given up.
constexpr auto kIdleLimit = std::chrono::seconds(5);
// A paste (the reads of one owner's data that follow each other: its TARGETS, then its text, each
// perhaps asked more than once) has one limit: it ends when the owner sends nothing for
// kReadIdle, and in any case kPasteLimit after it began. A paste that ended so is not asked again:
// the reads of the same paste that follow fail at once. A read that starts more than kPasteGap
// after the last one ended, or asks another owner, begins a new paste.
constexpr auto kReadIdle = std::chrono::seconds(3);
constexpr auto kPasteLimit = std::chrono::seconds(10);
constexpr auto kPasteGap = std::chrono::seconds(1);
// The longest a clipboard manager is given to take the text over at the process's end (less when
// the end's grace leaves less).
constexpr auto kSaveLimit = std::chrono::seconds(10);
// A service whose connection was lost is replaced at most this often.
constexpr auto kReconnectGap = std::chrono::seconds(1);
// How long the process's end waits for the service thread to stop.
constexpr auto kStopLimit = std::chrono::seconds(2);
// Pieces of an incremental transfer; text up to this size goes in one property. At the process's
// end the pieces are as large as the server's requests may be (16 MB on the usual servers).
constexpr size_t kPieceCap = 256 * 1024;
// The bytes of a ChangeProperty request besides its data, and more.
constexpr size_t kRequestOverhead = 1024;

struct Atoms {
  Atom clipboard, targets, timestamp, multiple, incr, utf8, text_plain_utf8, text, atom_pair, manager,
      save_targets, read_property, stamp_property, save_property;
};

// An outgoing incremental transfer.
struct Transfer {
  Window requestor;
  Atom property;
  Atom type;
  std::shared_ptr<const std::string> data;
  size_t offset = 0;
  Clock::time_point idle_until;
};

// What a reader waits for; shared between the reader and the service thread.
struct ReadResult {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  bool cancelled = false;
  bool busy = false;  // not asked: a read of this thread's is in progress already
  std::optional<std::string> text;     // for text reads
  std::vector<Atom> targets;           // for TARGETS reads
};

// The read in progress on the service thread.
struct Read {
  std::shared_ptr<ReadResult> result;
  std::vector<Atom> targets_left;  // targets still to try, first first
  Atom target = None;
  Time time = CurrentTime;
  bool incremental = false;
  std::string data;
  Clock::time_point idle_until;
  Clock::time_point give_up;
};

// The thread that waits for a read keeps its windows alive meanwhile (it handles its messages), so
// a message handled then may ask for the clipboard again: that nested read is not made.
thread_local bool t_reading = false;

std::atomic<int (*)(Display*, XErrorEvent*)> g_previous_error_handler{nullptr};
std::atomic<int (*)(Display*)> g_previous_io_error_handler{nullptr};
std::atomic<Display*> g_own_display{nullptr};
// Numbers of ownerships, across the services of the process (see Service::Get).
std::atomic<uint64_t> g_generation{0};
// Set when the process ends: its service has stopped (or is stopping) and none replaces it.
std::atomic<bool> g_ending{false};

// Errors on our own connection (a requestor's window gone mid-transfer, say) are expected and end
// only that conversation; everything else goes to whoever handled errors before.
int OnXError(Display* d, XErrorEvent* e) {
  if (d == g_own_display.load()) return 0;
  auto previous = g_previous_error_handler.load();
  return previous ? previous(d, e) : 0;
}

// A lost connection of our own is the service's end (its exit handler then returns too); other
// connections keep what was there before.
int OnXIOError(Display* d) {
  if (d == g_own_display.load()) return 0;
  // A handler we put ourselves over may chain back to us: the round ends here.
  thread_local bool chaining = false;
  if (chaining) return 0;
  auto previous = g_previous_io_error_handler.load();
  chaining = true;
  const int result = previous ? previous(d) : 0;
  chaining = false;
  return result;
}

// Our handlers, chaining to what they replace. The error handler is put in place once (the window
// layer puts its own over it for good, chaining to it). The handler of lost connections is put over
// the process's again before the service goes on with its connection: a library started later
// (GTK's display, for one) puts its own in its place, and GTK's ends the process on any lost
// connection, ours too.
void InstallOurHandlers() {
  static std::once_flag once;
  std::call_once(once, [] { g_previous_error_handler = XSetErrorHandler(OnXError); });
  if (auto previous = XSetIOErrorHandler(OnXIOError); previous != OnXIOError) g_previous_io_error_handler = previous;
}

std::string Latin1FromUtf8(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp = c;
    size_t n = 1;
    if (c >= 0xC0 && c < 0xE0) cp = c & 0x1F, n = 2;
    else if (c >= 0xE0 && c < 0xF0) cp = c & 0x0F, n = 3;
    else if (c >= 0xF0) cp = c & 0x07, n = 4;
    else if (c >= 0x80) cp = '?', n = 1;  // a stray continuation byte
    if (i + n > s.size()) n = s.size() - i, cp = '?';
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp <= 0xFF ? static_cast<char>(cp) : '?');
    i += n;
  }
  return out;
}

std::string Utf8FromLatin1(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

class Service {
 public:
  // The service of the process; null when no X display could be opened at its first use. One whose
  // connection was lost (the desktop killed it, say) is replaced by a new one on a later call, tried
  // at most once a second.
  static Service* Get() {
    std::atomic<Service*>& current = Current();
    Service* s = current.load();
    if (!s || s->Alive() || g_ending.load()) return s;
    static std::mutex mu;
    static Clock::time_point last_try;
    static std::vector<Service*> retired;  // kept, never freed: their callers may still hold them
    std::lock_guard<std::mutex> lock(mu);
    s = current.load();
    if (s->Alive() || g_ending.load() || Clock::now() - last_try < kReconnectGap) return s;
    last_try = Clock::now();
    Service* fresh = Started();
    if (!fresh) return s;
    retired.push_back(s);
    current = fresh;
    return fresh;
  }

  uint64_t Own(std::shared_ptr<const std::string> text) {
    const uint64_t gen = ++g_generation;
    pending_owns_.fetch_add(1);
    const bool posted = Post([this, text = std::move(text), gen] {
      TakeSelection(text, gen);
      pending_owns_.fetch_sub(1);
    });
    if (!posted) {
      pending_owns_.fetch_sub(1);
      return 0;
    }
    return gen;
  }

  void Disown() {
    if (!Owned()) return;
    Post([this] {
      if (!owned_.load()) return;
      XSetSelectionOwner(dpy_, atoms_.clipboard, None, own_time_);
      owned_ = false;
      text_.reset();
      latin1_.reset();
    });
  }

  bool Owned() const { return Alive() && (owned_.load() || pending_owns_.load() > 0); }

  // Brings what we know of the ownership up to the server's state: another program may have taken
  // the selection a moment ago, its notice still on the way.
  void Sync() {
    if (!owned_.load() && pending_owns_.load() == 0) return;
    auto done = std::make_shared<ReadResult>();
    if (!Post([this, done] {
          if (owned_.load() && XGetSelectionOwner(dpy_, atoms_.clipboard) != win_) Lose();
          Deliver(done, std::nullopt);
        }, done))
      return;
    {
      std::unique_lock<std::mutex> lock(done->mu);
      done->cv.wait_for(lock, std::chrono::seconds(5), [&] { return done->done; });
    }
    Forget(done);
  }
  bool Alive() const { return !dead_.load(); }
  uint64_t LostGeneration() const { return lost_generation_.load(); }

  // Runs a read of `targets` (first answered wins) on the service thread and waits for it. The
  // display thread handles its messages meanwhile, so its windows keep painting and taking input.
  // A request to close one of its windows (or to end its loop) is not handled then: it would take
  // down what the paste returns to (the window, its text box and the box's engine). It gives the
  // read up instead, answered or not, and stays queued for the loop the paste returns to; every read
  // of the thread is given up before it asks while such a request waits.
  std::shared_ptr<ReadResult> Ask(std::vector<Atom> targets) {
    auto result = std::make_shared<ReadResult>();
    if (t_reading) {
      result->busy = true;
      return result;
    }
    const bool pump = display::OnDisplayThread();
    if (pump && base::CloseRequested()) {
      GiveUp(*result);
      return result;
    }
    if (!Post([this, result, targets = std::move(targets)] { StartRead(result, targets); }, result)) return result;
    t_reading = true;
    // The service ends every read itself (answer, refusal, idle owner, the paste's limit, lost
    // connection); this is only a backstop.
    const auto backstop = Clock::now() + kPasteLimit + std::chrono::seconds(5);
    for (;;) {
      bool done;
      {
        std::unique_lock<std::mutex> lock(result->mu);
        result->cv.wait_for(lock, pump ? std::chrono::milliseconds(10) : std::chrono::milliseconds(250),
                            [&] { return result->done; });
        done = result->done;
      }
      if (pump && base::CloseRequested()) {
        GiveUp(*result);
        break;
      }
      if (done) break;
      if (Clock::now() > backstop || (pump && !base::DispatchPendingMessagesUntilClose())) {
        GiveUp(*result);
        break;
      }
    }
    t_reading = false;
    Forget(result);
    return result;
  }

  const Atoms& atoms() const { return atoms_; }

  // At exit: hands what we own to a clipboard manager, when one runs, and waits for it until
  // `until` at the latest (when the transfers are given up: the manager's own reading of the text
  // goes on as theirs does).
  void HandOffToManager(Clock::time_point until) {
    if (!Owned()) return;
    auto done = std::make_shared<ReadResult>();
    if (!Post([this, done] { StartSave(done); }, done)) return;
    {
      std::unique_lock<std::mutex> lock(done->mu);
      done->cv.wait_until(lock, std::min(until, Clock::now() + kSaveLimit), [&] { return done->done; });
    }
    Forget(done);
  }

  // At exit, after the hand-off: the selection is given up, so that a program asking from now on
  // is told at once that nobody offers it (we could not answer it); requests that reached us before
  // are refused. The transfers in progress then go on, in the end's large pieces, until they end or
  // `give_up` passes, when those left are abandoned (Stop abandons any left after that).
  void FinishTransfers(Clock::time_point give_up) {
    auto done = std::make_shared<ReadResult>();
    if (!Post([this, done, give_up] { StartFinish(done, give_up); }, done)) return;
    {
      std::unique_lock<std::mutex> lock(done->mu);
      done->cv.wait_until(lock, give_up + kStopLimit / 8, [&] { return done->done; });
    }
    Forget(done);
  }

  // At exit, after the transfers' finish: the service thread leaves its loop, abandons the transfers
  // still in progress and makes no Xlib call from then on. The exit handlers
  // run before the libraries' destructors, and libX11's frees the locks its process-wide calls take
  // (XSetIOErrorHandler, which every turn of the loop makes): a turn after that, woken by a late
  // owner's answer, a piece of a paste or a paste's tick, crashed the ending process. Waiters are
  // left waiting: woken, they would run on into code whose statics the exit destroys. Bounded: a
  // thread held in a round trip by a server that does not answer stays there.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
      dead_ = true;
      commands_.clear();
    }
    Wake();
    std::unique_lock<std::mutex> lock(mu_);
    finished_cv_.wait_for(lock, kStopLimit, [&] { return finished_; });
  }

 private:
  // When the transfers in progress at the process's end are given up, for an end that begins at
  // `start`: a program on its way out lets them run to its very end (what follows them is its
  // teardown, which the end cuts short anyway, abandoning those left), another stops them in time
  // for the rest of its way out.
  static Clock::time_point GiveUpTime(Clock::time_point start) {
    if (const auto end = display::TerminationDeadline(); end && display::OnItsWayOut()) return *end;
    return display::WindDownDeadline(start);
  }

  // The service in use (the first one is started here).
  static std::atomic<Service*>& Current() {
    static std::atomic<Service*> current{Started()};
    return current;
  }

  static Service* Started() {
    auto* s = new Service;
    if (s->Start()) return s;
    delete s;
    return nullptr;
  }

  bool Start() {
    dpy_ = XOpenDisplay(nullptr);
    if (!dpy_) return false;
    wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd_ < 0) {
      XCloseDisplay(dpy_);
      return false;
    }
    g_own_display = dpy_;
    display::SurviveLossOf(dpy_);
    // A lost connection ends the service, not the process.
    InstallOurHandlers();
    XSetIOErrorExitHandler(dpy_, &Service::OnConnectionLost, this);
    const char* names[] = {"CLIPBOARD", "TARGETS", "TIMESTAMP", "MULTIPLE", "INCR", "UTF8_STRING",
                           "text/plain;charset=utf-8", "TEXT", "ATOM_PAIR", "CLIPBOARD_MANAGER",
                           "SAVE_TARGETS", "VELM_CLIPBOARD_READ", "VELM_CLIPBOARD_TIME", "VELM_CLIPBOARD_SAVE"};
    Atom a[std::size(names)];
    XInternAtoms(dpy_, const_cast<char**>(names), static_cast<int>(std::size(names)), False, a);
    atoms_ = Atoms{a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13]};
    XSetWindowAttributes attrs{};
    attrs.event_mask = PropertyChangeMask;
    attrs.override_redirect = True;
    win_ = XCreateWindow(dpy_, DefaultRootWindow(dpy_), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                         CopyFromParent, CWEventMask | CWOverrideRedirect, &attrs);
    XStoreName(dpy_, win_, "VelmClipboard");
    long max_request = XExtendedMaxRequestSize(dpy_);
    if (max_request <= 0) max_request = XMaxRequestSize(dpy_);
    const size_t max_bytes = static_cast<size_t>(max_request) * 4;
    piece_ = std::clamp<size_t>(max_bytes - kRequestOverhead, 4096, kPieceCap);
    end_piece_ = std::clamp<size_t>(max_bytes - kRequestOverhead, piece_, 0x7FFFFFFF);
    XFlush(dpy_);
    std::thread([this] { Run(); }).detach();
    static std::once_flag at_exit;
    std::call_once(at_exit, [] {
      std::atexit([] {
        g_ending = true;
        if (Service* s = Current().load()) {
          const auto give_up = GiveUpTime(Clock::now());
          s->HandOffToManager(give_up);
          s->FinishTransfers(give_up);
          s->Stop();
        }
      });
    });
    return true;
  }

  // Queues a command for the service thread; `waiter` (if any) is answered should the connection
  // be lost before the command runs. False when the connection is gone already.
  bool Post(std::function<void()> f, std::shared_ptr<ReadResult> waiter = nullptr) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (dead_.load()) return false;
      commands_.push_back(std::move(f));
      if (waiter) waiting_.push_back(std::move(waiter));
    }
    Wake();
    return true;
  }

  void Wake() {
    const uint64_t one = 1;
    ssize_t n = write(wake_fd_, &one, sizeof one);
    (void)n;
  }

  void Forget(const std::shared_ptr<ReadResult>& r) {
    std::lock_guard<std::mutex> lock(mu_);
    waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), r), waiting_.end());
  }

  // The X connection is gone (the server went away): nothing is served any more, and whoever
  // waits is answered.
  void Die() {
    std::vector<std::shared_ptr<ReadResult>> waiting;
    {
      std::lock_guard<std::mutex> lock(mu_);
      dead_ = true;
      commands_.clear();
      waiting.swap(waiting_);
    }
    owned_ = false;
    for (auto& w : waiting) Deliver(w, std::nullopt);
  }

  static void OnConnectionLost(Display*, void* self) { static_cast<Service*>(self)->lost_connection_ = true; }

  // Whether the thread is to leave its loop: its connection is gone, or the process ends.
  bool Leaving() const { return lost_connection_ || stop_.load(); }

  void Run() {
    base::PlatformThread::SetName("VelmClipboard");
    while (!Leaving()) {
      InstallOurHandlers();
      std::deque<std::function<void()>> commands;
      {
        std::lock_guard<std::mutex> lock(mu_);
        commands.swap(commands_);
      }
      for (auto& c : commands)
        if (!Leaving()) c();
      while (!Leaving() && XPending(dpy_)) {
        XEvent e;
        XNextEvent(dpy_, &e);
        Handle(e);
      }
      if (Leaving()) break;
      ExpireIdle();
      WindDown();
      if (finish_ && transfers_.empty()) Deliver(std::exchange(finish_, nullptr), std::nullopt);
      XFlush(dpy_);
      pollfd fds[2] = {{ConnectionNumber(dpy_), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
      int timeout = -1;
      if (!transfers_.empty() || read_ || save_) timeout = 250;
      if (const auto give_up = GiveUpAt(); !transfers_.empty() && end_scheduled_ && give_up > Clock::now()) {
        // Woken when the transfers left are to be given up.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(give_up - Clock::now()).count();
        timeout = static_cast<int>(std::min<long long>(timeout, ms));
      }
      if (poll(fds, 2, timeout) < 0 && errno != EINTR) break;
      if (fds[1].revents & POLLIN) {
        uint64_t n;
        ssize_t r = read(wake_fd_, &n, sizeof n);
        (void)r;
      }
    }
    if (!stop_.load()) {
      LOG(WARNING) << "The X connection of the clipboard is gone; the next clipboard call connects again";
      Die();
    } else if (!lost_connection_) {
      // The process ends (when its finish did not come to give the selection up, that is done
      // here): whoever asked is refused, and the transfers still under way are abandoned. Bounded
      // well within Stop's wait.
      GiveUpSelection(Clock::now() + kStopLimit / 4, /*while_stopping=*/true);
      while (XEventsQueued(dpy_, QueuedAlready) > 0) {
        XEvent e;
        XNextEvent(dpy_, &e);
        if (e.type == SelectionRequest) Answer(e.xselectionrequest);
      }
      while (!transfers_.empty()) EndTransfer(transfers_.begin());
      XFlush(dpy_);
    }
    std::lock_guard<std::mutex> lock(mu_);
    finished_ = true;
    finished_cv_.notify_all();
  }

  // A server time for our requests: the stamp of a change to a property of our window. Waited for
  // with a bound and never on a dead connection (Xlib's own wait would spin there for ever).
  Time ServerTime() {
    if (Leaving()) return CurrentTime;
    return Stamp(Clock::now() + kIdleLimit, /*while_stopping=*/false).value_or(CurrentTime);
  }

  // Changes a property of our window and waits for the server's notice of it, until `give_up` (and,
  // unless `while_stopping`, until the process's end stops the thread): its time, and every event
  // the server sent before it is in Xlib's queue then. None when it did not come.
  std::optional<Time> Stamp(Clock::time_point give_up, bool while_stopping) {
    unsigned char nothing = 0;
    XChangeProperty(dpy_, win_, atoms_.stamp_property, XA_INTEGER, 8, PropModeAppend, &nothing, 0);
    struct Match {
      Atom atom;
      Window win;
    } m{atoms_.stamp_property, win_};
    auto is_stamp = [](Display*, XEvent* ev, XPointer arg) -> Bool {
      auto* p = reinterpret_cast<Match*>(arg);
      return ev->type == PropertyNotify && ev->xproperty.window == p->win && ev->xproperty.atom == p->atom;
    };
    auto ended = [&] { return lost_connection_ || (!while_stopping && stop_.load()); };
    XEvent e{};
    while (!ended()) {
      if (XCheckIfEvent(dpy_, &e, is_stamp, reinterpret_cast<XPointer>(&m))) return e.xproperty.time;
      if (ended() || Clock::now() > give_up) break;
      pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
      poll(&fd, 1, 50);
    }
    return std::nullopt;
  }

  // Nobody owns CLIPBOARD from now on when we did: a program asking then is refused by the server at
  // once (we could not answer it any more). The requests that reached us before are in Xlib's queue
  // on return (bounded as Stamp is), to be refused as they are handled.
  void GiveUpSelection(Clock::time_point give_up, bool while_stopping) {
    if (!owned_.load()) return;
    XSetSelectionOwner(dpy_, atoms_.clipboard, None, own_time_);
    owned_ = false;
    text_.reset();
    latin1_.reset();
    Stamp(give_up, while_stopping);
  }

  void TakeSelection(const std::shared_ptr<const std::string>& text, uint64_t gen) {
    const Time t = ServerTime();
    XSetSelectionOwner(dpy_, atoms_.clipboard, win_, t);
    if (XGetSelectionOwner(dpy_, atoms_.clipboard) != win_) {
      LOG(WARNING) << "The X server did not give us the clipboard";
      owned_ = false;
      return;
    }
    own_time_ = t;
    text_ = text;
    latin1_.reset();
    owned_generation_ = gen;
    owned_ = true;
  }

  // Another program took the selection.
  void Lose() {
    owned_ = false;
    text_.reset();
    latin1_.reset();
    lost_generation_ = owned_generation_;
  }

  void Handle(XEvent& e) {
    switch (e.type) {
      case SelectionRequest:
        Answer(e.xselectionrequest);
        break;
      case SelectionClear:
        if (e.xselectionclear.selection == atoms_.clipboard && e.xselectionclear.window == win_ &&
            e.xselectionclear.time >= own_time_ && owned_.load()) {
          Lose();
        }
        break;
      case PropertyNotify:
        if (e.xproperty.state == PropertyDelete) NextPiece(e.xproperty.window, e.xproperty.atom);
        else if (e.xproperty.window == win_ && e.xproperty.atom == atoms_.read_property) ReadPiece();
        break;
      case DestroyNotify:
        transfers_.erase(std::remove_if(transfers_.begin(), transfers_.end(),
                                        [&](const Transfer& t) { return t.requestor == e.xdestroywindow.window; }),
                         transfers_.end());
        break;
      case SelectionNotify:
        if (e.xselection.requestor == win_) Answered(e.xselection);
        break;
      default:
        break;
    }
  }

  // ---- Owner side ----

  void Answer(const XSelectionRequestEvent& r) {
    XSelectionEvent n{};
    n.type = SelectionNotify;
    n.display = dpy_;
    n.requestor = r.requestor;
    n.selection = r.selection;
    n.target = r.target;
    n.time = r.time;
    n.property = None;
    // Obsolete requestors name no property: the target's name is used then.
    const Atom property = r.property == None ? r.target : r.property;
    const bool ours = r.selection == atoms_.clipboard && r.owner == win_ && owned_.load() && text_ &&
                      (r.time == CurrentTime || r.time >= own_time_);
    bool ok = false;
    if (ours) {
      if (r.target == atoms_.multiple) ok = r.property != None && ConvertMultiple(r.requestor, r.property);
      else ok = Convert(r.requestor, property, r.target);
    }
    if (ok) n.property = property;
    XSendEvent(dpy_, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&n));
  }

  bool Convert(Window requestor, Atom property, Atom target) {
    if (target == atoms_.targets) {
      const Atom list[] = {atoms_.targets, atoms_.timestamp, atoms_.multiple, atoms_.utf8,
                           atoms_.text_plain_utf8, atoms_.text, XA_STRING};
      XChangeProperty(dpy_, requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(list), static_cast<int>(std::size(list)));
      return true;
    }
    if (target == atoms_.timestamp) {
      const long t = static_cast<long>(own_time_);
      XChangeProperty(dpy_, requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&t), 1);
      return true;
    }
    if (target == atoms_.utf8 || target == atoms_.text) return Send(requestor, property, atoms_.utf8, text_);
    if (target == atoms_.text_plain_utf8) return Send(requestor, property, atoms_.text_plain_utf8, text_);
    if (target == XA_STRING) {
      if (!latin1_) latin1_ = std::make_shared<const std::string>(Latin1FromUtf8(*text_));
      return Send(requestor, property, XA_STRING, latin1_);
    }
    return false;
  }

  // MULTIPLE: the property holds (target, property) pairs; each is converted, and a pair whose
  // conversion fails gets None as its target.
  bool ConvertMultiple(Window requestor, Atom pairs_property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(dpy_, requestor, pairs_property, 0, 1024, False, AnyPropertyType, &type, &format,
                           &count, &after, &raw) != Success || !raw || format != 32) {
      if (raw) XFree(raw);
      return false;
    }
    std::vector<Atom> pairs(reinterpret_cast<Atom*>(raw), reinterpret_cast<Atom*>(raw) + count);
    XFree(raw);
    for (size_t i = 0; i + 1 < pairs.size(); i += 2)
      if (pairs[i] == atoms_.multiple || !Convert(requestor, pairs[i + 1], pairs[i])) pairs[i] = None;
    XChangeProperty(dpy_, requestor, pairs_property, type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(pairs.data()), static_cast<int>(pairs.size()));
    return true;
  }

  bool Send(Window requestor, Atom property, Atom type, const std::shared_ptr<const std::string>& data) {
    if (data->size() <= (end_scheduled_ ? end_piece_ : piece_)) {
      XChangeProperty(dpy_, requestor, property, type, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(data->data()), static_cast<int>(data->size()));
      return true;
    }
    // Incremental: the requestor's deletions of the property ask for each next piece.
    if (requestor != win_) XSelectInput(dpy_, requestor, PropertyChangeMask | StructureNotifyMask);
    const long size = static_cast<long>(std::min<size_t>(data->size(), 0x7FFFFFFF));
    XChangeProperty(dpy_, requestor, property, atoms_.incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    transfers_.push_back(Transfer{requestor, property, type, data, 0, Clock::now() + kIdleLimit});
    return true;
  }

  void NextPiece(Window requestor, Atom property) {
    auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
      return t.requestor == requestor && t.property == property;
    });
    if (it == transfers_.end()) return;
    Transfer& t = *it;
    // On the way out the rest goes in as few pieces as the server allows, so that a requestor at work
    // on each piece still gets all of it within the grace.
    const size_t n = std::min(end_scheduled_ ? end_piece_ : piece_, t.data->size() - t.offset);
    XChangeProperty(dpy_, requestor, property, t.type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(t.data->data() + t.offset), static_cast<int>(n));
    t.offset += n;
    t.idle_until = Clock::now() + kIdleLimit;
    if (n == 0) EndTransfer(it);  // the empty piece ends it
  }

  // Ends a transfer: after its empty piece, when its requestor's window went, or abandoned (nothing
  // more is written: an empty piece would say the text is whole when it is not).
  void EndTransfer(std::vector<Transfer>::iterator it) {
    const Window requestor = it->requestor;
    transfers_.erase(it);
    const bool more = std::any_of(transfers_.begin(), transfers_.end(),
                                  [&](const Transfer& t) { return t.requestor == requestor; });
    if (!more && requestor != win_) XSelectInput(dpy_, requestor, NoEventMask);
  }

  // The loop refuses the requests that reached us before the selection was given up before it
  // looks whether the transfers are done.
  void StartFinish(const std::shared_ptr<ReadResult>& done, Clock::time_point give_up) {
    GiveUpSelection(Clock::now() + kIdleLimit, /*while_stopping=*/false);
    end_scheduled_ = true;
    give_up_at_ = std::min(give_up_at_, give_up);
    finish_ = done;
  }

  // When the transfers left are abandoned: at the exit handlers' time, or as the end under way has it
  // (the desktop's request or the program's own end, which come while the windows are still closing:
  // the exit handlers may come late; and the program may say it is on its way out meanwhile).
  Clock::time_point GiveUpAt() const {
    return display::TerminationDeadline() ? std::min(give_up_at_, GiveUpTime(Clock::now())) : give_up_at_;
  }

  // The process's end, once it is under way: from then on the transfers go in the end's large pieces,
  // and those left when their time is up are abandoned.
  void WindDown() {
    if (!end_scheduled_ && !transfers_.empty() && display::TerminationDeadline()) {
      end_scheduled_ = true;
    }
    if (end_scheduled_ && Clock::now() >= GiveUpAt()) {
      while (!transfers_.empty()) EndTransfer(transfers_.begin());
    }
  }

  void ExpireIdle() {
    const auto now = Clock::now();
    for (auto it = transfers_.begin(); it != transfers_.end();) {
      if (it->idle_until < now) {
        EndTransfer(it);  // abandoned
        it = transfers_.begin();
      } else {
        ++it;
      }
    }
    if (read_ && (read_->idle_until < now || read_->give_up < now || Cancelled(*read_->result))) {
      paste_failed_ = true;  // the owner stopped answering, or the paste ran out of time
      FinishRead(std::nullopt);
    }
    if (save_ && save_until_ < now) FinishSave();
  }

  // ---- Requestor side ----

  static bool Cancelled(ReadResult& r) {
    std::lock_guard<std::mutex> lock(r.mu);
    return r.cancelled;
  }

  // The reader stops waiting: what comes later is not taken, and the service ends the read.
  static void GiveUp(ReadResult& r) {
    std::lock_guard<std::mutex> lock(r.mu);
    r.cancelled = true;
    r.text.reset();
    r.targets.clear();
  }

  void StartRead(const std::shared_ptr<ReadResult>& result, const std::vector<Atom>& targets) {
    if (read_) FinishRead(std::nullopt);  // one read at a time; readers come from one thread anyway
    const Window owner = XGetSelectionOwner(dpy_, atoms_.clipboard);
    if (owner == None) {
      Deliver(result, std::nullopt);
      return;
    }
    const auto now = Clock::now();
    const bool same_paste = owner == paste_owner_ && now <= paste_last_end_ + kPasteGap;
    if (same_paste && paste_failed_) {
      // This paste's owner already stopped answering or ran out of its time.
      paste_last_end_ = now;
      Deliver(result, std::nullopt);
      return;
    }
    if (!same_paste || now >= paste_until_) {  // (a long run of answered reads starts anew)
      paste_owner_ = owner;
      paste_until_ = now + kPasteLimit;
      paste_failed_ = false;
    }
    read_ = std::make_unique<Read>();
    read_->result = result;
    read_->targets_left = targets;
    read_->give_up = paste_until_;
    NextTarget();
  }

  void NextTarget() {
    if (read_->targets_left.empty()) {
      FinishRead(std::nullopt);
      return;
    }
    read_->target = read_->targets_left.front();
    read_->targets_left.erase(read_->targets_left.begin());
    read_->incremental = false;
    read_->data.clear();
    read_->time = ServerTime();
    read_->idle_until = Clock::now() + kReadIdle;
    XDeleteProperty(dpy_, win_, atoms_.read_property);
    XConvertSelection(dpy_, atoms_.clipboard, read_->target, atoms_.read_property, win_, read_->time);
  }

  void Answered(const XSelectionEvent& e) {
    if (save_ && e.selection == atoms_.manager) {
      FinishSave();
      return;
    }
    // Only the answer to the request in progress counts: another program may send notices of its
    // own (for another target, another property, another time), and those are not ours to take.
    if (!read_ || e.selection != atoms_.clipboard || e.time != read_->time || e.target != read_->target ||
        (e.property != None && e.property != atoms_.read_property))
      return;
    if (e.property == None) {
      NextTarget();
      return;
    }
    Atom type = None;
    std::string bytes;
    if (!TakeProperty(&type, &bytes)) {
      NextTarget();
      return;
    }
    if (type == atoms_.incr) {
      // The owner sends pieces, each after we delete the last (TakeProperty deleted this one).
      read_->incremental = true;
      read_->idle_until = Clock::now() + kReadIdle;
      return;
    }
    read_->data = std::move(bytes);
    Complete(type);
  }

  void ReadPiece() {
    if (!read_ || !read_->incremental) return;
    Atom type = None;
    std::string bytes;
    if (!TakeProperty(&type, &bytes)) return;  // the deletion's own notice, or nothing there
    read_->idle_until = Clock::now() + kReadIdle;
    if (bytes.empty()) {
      Complete(type);
      return;
    }
    if (read_->data.size() + bytes.size() > kMaxPasteBytes) {
      LOG(WARNING) << "Clipboard text larger than " << (kMaxPasteBytes >> 20) << " MB refused";
      FinishRead(std::nullopt);
      return;
    }
    read_->data += bytes;
  }

  // Reads and deletes our read property; false when it does not exist.
  bool TakeProperty(Atom* type_out, std::string* out) {
    long offset = 0;
    *type_out = None;
    for (;;) {
      if (Leaving()) return false;
      Atom type = None;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* raw = nullptr;
      if (XGetWindowProperty(dpy_, win_, atoms_.read_property, offset, 1 << 18, False, AnyPropertyType, &type,
                             &format, &count, &after, &raw) != Success) {
        return false;
      }
      if (type == None) {
        if (raw) XFree(raw);
        return false;
      }
      *type_out = type;
      const size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
      if (raw) {
        out->append(reinterpret_cast<const char*>(raw), count * unit);
        XFree(raw);
      }
      if (after == 0 || out->size() > kMaxPasteBytes) break;
      // Offsets count 32-bit units of the property's own data.
      offset += static_cast<long>(count * (format / 8) / 4);
    }
    XDeleteProperty(dpy_, win_, atoms_.read_property);
    return true;
  }

  void Complete(Atom type) {
    if (read_->target == atoms_.targets) {
      std::vector<Atom> list;
      if (type == XA_ATOM) {
        const size_t n = read_->data.size() / sizeof(long);
        for (size_t i = 0; i < n; ++i) {
          long v;
          std::memcpy(&v, read_->data.data() + i * sizeof(long), sizeof v);
          list.push_back(static_cast<Atom>(v));
        }
      }
      auto result = read_->result;
      read_.reset();
      paste_last_end_ = Clock::now();
      std::lock_guard<std::mutex> lock(result->mu);
      result->targets = std::move(list);
      result->text = std::string();
      result->done = true;
      result->cv.notify_all();
      return;
    }
    if (read_->data.size() > kMaxPasteBytes) {
      FinishRead(std::nullopt);
      return;
    }
    if (type == XA_STRING) FinishRead(Utf8FromLatin1(read_->data));
    else if (type == atoms_.utf8 || type == atoms_.text_plain_utf8) FinishRead(std::move(read_->data));
    else NextTarget();  // a type we cannot read: try the next target
  }

  void FinishRead(std::optional<std::string> text) {
    if (!read_) return;
    auto result = read_->result;
    read_.reset();
    paste_last_end_ = Clock::now();
    XDeleteProperty(dpy_, win_, atoms_.read_property);
    Deliver(result, std::move(text));
  }

  static void Deliver(const std::shared_ptr<ReadResult>& result, std::optional<std::string> text) {
    std::lock_guard<std::mutex> lock(result->mu);
    result->text = std::move(text);
    result->done = true;
    result->cv.notify_all();
  }

  // ---- Clipboard manager ----

  void StartSave(const std::shared_ptr<ReadResult>& done) {
    if (!owned_.load() || XGetSelectionOwner(dpy_, atoms_.manager) == None) {
      Deliver(done, std::nullopt);
      return;
    }
    save_ = done;
    save_until_ = Clock::now() + kSaveLimit;
    // The targets we want kept; the manager then asks us for each.
    const Atom keep[] = {atoms_.utf8, atoms_.text_plain_utf8, XA_STRING};
    XChangeProperty(dpy_, win_, atoms_.save_property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(keep), static_cast<int>(std::size(keep)));
    XConvertSelection(dpy_, atoms_.manager, atoms_.save_targets, atoms_.save_property, win_, ServerTime());
  }

  void FinishSave() {
    auto done = std::move(save_);
    save_.reset();
    if (done) Deliver(done, std::nullopt);
  }

  Display* dpy_ = nullptr;
  Window win_ = 0;
  Atoms atoms_{};
  int wake_fd_ = -1;
  size_t piece_ = kPieceCap;
  size_t end_piece_ = kPieceCap;  // at the process's end

  std::mutex mu_;
  std::deque<std::function<void()>> commands_;
  std::vector<std::shared_ptr<ReadResult>> waiting_;
  std::atomic<bool> dead_{false};
  bool lost_connection_ = false;  // service thread only
  std::atomic<bool> stop_{false};
  // Set under mu_ once the service thread has made its last Xlib call.
  bool finished_ = false;
  std::condition_variable finished_cv_;

  std::atomic<int> pending_owns_{0};
  std::atomic<bool> owned_{false};
  std::atomic<uint64_t> lost_generation_{0};

  // Service thread only.
  std::shared_ptr<const std::string> text_;
  std::shared_ptr<const std::string> latin1_;
  Time own_time_ = 0;
  uint64_t owned_generation_ = 0;
  std::vector<Transfer> transfers_;
  std::unique_ptr<Read> read_;
  std::shared_ptr<ReadResult> save_;
  Clock::time_point save_until_;
  std::shared_ptr<ReadResult> finish_;  // the process's end waits for the transfers to finish
  // The process's end (see WindDown): the end's large pieces.
  bool end_scheduled_ = false;
  Clock::time_point give_up_at_ = Clock::time_point::max();  // set by the exit handlers
  // The paste in progress (see kPasteLimit).
  Window paste_owner_ = None;
  Clock::time_point paste_until_;
  Clock::time_point paste_last_end_;
  bool paste_failed_ = false;
};

bool HeadlessDriver(const char* d) {
  return d && (std::strcmp(d, "offscreen") == 0 || std::strcmp(d, "dummy") == 0);
}

// Whether this process's windows are (or would be) on X.
bool OnX() {
  if (display::DisplayReady()) {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "x11") == 0;
  }
  const char* wanted = std::getenv("SDL_VIDEODRIVER");
  if (wanted && *wanted && (HeadlessDriver(wanted) || std::strstr(wanted, "x11") == nullptr)) return false;
  const char* x = std::getenv("DISPLAY");
  return x && *x;
}

}  // namespace

bool Active() {
  if (!OnX()) return false;
  Service* s = Service::Get();
  return s && s->Alive();
}

uint64_t Own(std::shared_ptr<const std::string> utf8) {
  Service* s = Service::Get();
  return s ? s->Own(std::move(utf8)) : 0;
}

void Disown() {
  if (Service* s = Service::Get()) s->Disown();
}

bool Owned() {
  Service* s = Service::Get();
  if (!s) return false;
  s->Sync();
  return s->Owned();
}

uint64_t LostGeneration() {
  Service* s = Service::Get();
  if (!s) return 0;
  s->Sync();
  return s->LostGeneration();
}

std::optional<std::string> ReadText() {
  Service* s = Service::Get();
  if (!s) return std::nullopt;
  auto r = s->Ask({s->atoms().utf8, XA_STRING});
  std::lock_guard<std::mutex> lock(r->mu);
  if (r->cancelled) return std::nullopt;
  return r->text;
}

bool OtherOffersText() {
  Service* s = Service::Get();
  if (!s || s->Owned()) return false;
  auto r = s->Ask({s->atoms().targets});
  std::lock_guard<std::mutex> lock(r->mu);
  if (r->cancelled || !r->text) return false;  // nobody owns it, the owner did not answer, or given up
  const Atoms& a = s->atoms();
  return std::any_of(r->targets.begin(), r->targets.end(), [&](Atom t) {
    return t == a.utf8 || t == a.text_plain_utf8 || t == a.text || t == XA_STRING;
  });
}

bool ReadingHere() { return t_reading; }

std::string ToDesktopLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string FromDesktopLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace win::x11clip
