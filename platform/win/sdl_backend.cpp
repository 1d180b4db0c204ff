// The SDL 2 backend of USER: starts SDL video on the display thread, makes one SDL window per
// top-level HWND, feeds SDL events into that thread's message queue and lets frameless windows move
// and size through SDL's hit test, which asks the window procedure for WM_NCHITTEST.
#include <dirent.h>
#include <locale.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/clock.h"
#include "base/huge_pages.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/platform_thread.h"
#include "base/utf_string_conversions.h"
#include "win/input_order.h"
#include "win/kernel.h"
#include "win/sdl_display.h"
#include "win/termination.h"
#include "win/user_time.h"
#include "win/x11_input_record.h"
#include "win/x11_server.h"
#include "win/x11_window.h"
#include "win/window_queue.h"

namespace win::display {
namespace {

using internal::WindowRecord;

struct State {
  std::mutex mu;
  DWORD display_thread = 0;
  bool tried = false;
  bool ready = false;
  std::string failure;  // why the display could not start, naming it
  Uint32 wake_event = 0;
  std::unordered_map<Uint32, HWND> by_id;
  std::vector<HWND> zorder;  // front first
  // The display started ahead on a thread of its own (PrepareDisplayInBackground).
  std::thread early;
  bool early_ok = false;
  std::string early_error;  // the failure, as `failure` above
  DWORD early_for = 0;            // the thread it was started for
  locale_t early_locale = nullptr;  // that thread's own C locale meanwhile
};
State& S() {
  static auto* s = new State;
  return *s;
}

}  // namespace

bool HeadlessDriver(const char* driver) {
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

namespace {

SIZE DesktopSize() {
  SDL_Rect r;
  if (DisplayReady() && SDL_GetDisplayBounds(0, &r) == 0) return SIZE{r.w, r.h};
  return SIZE{1920, 1080};
}

SDL_HitTestResult SDLCALL HitTest(SDL_Window* win, const SDL_Point* area, void* data) {
  (void)win;
  return static_cast<SDL_HitTestResult>(HitTestAt(static_cast<HWND>(data), area->x, area->y));
}

class EventSource : public internal::NativeEventSource {
 public:
  // One event at a time (see NativeEventSource), in the order the X server took them in.
  bool Pump() override {
    wake_pending_ = false;
    SDL_Event e;
    if (NextDesktopEvent(S().wake_event, &e)) {
      TranslateEvent(e);
      return true;
    }
    CloseRecordingConnectionWhenDue();
    // The pointer rests where the input taken so far left it.
    return CheckInputDeadlines();
  }
  void Wait(int64_t timeout_us) override {
    int64_t deadline = NextInputDeadline();
    for (const int64_t due : {KeysWaitRecheck(), RecordingConnectionDue()})
      if (due && (!deadline || due < deadline)) deadline = due;
    if (deadline) {
      int64_t left = std::max<int64_t>(0, deadline - base::MonotonicMicros());
      timeout_us = timeout_us < 0 ? left : std::min(timeout_us, left);
    }
    // SDL waits in whole milliseconds; round up so a timer is never woken for early.
    const int ms = timeout_us < 0 ? -1 : static_cast<int>(std::min<int64_t>((timeout_us + 999) / 1000, 1 << 30));
    if (ms == 0) return;
    WaitingForEvents(true);
    // While the server records our input the wait watches its records too; SDL takes in what came
    // after it. A wake-up posted meanwhile is seen in SDL's queue or through `wake_fd_`.
    own_wait_.store(true);
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || (wake_fd_ >= 0 && WaitReadingRecords(wake_fd_, ms))) {
      own_wait_.store(false);
      uint64_t count = 0;
      if (::read(wake_fd_, &count, sizeof count) < 0) count = 0;  // none was written
      // Busy from here: what SDL reads may be a storm.
      WaitingForEvents(false);
      SDL_PumpEvents();
    } else {
      own_wait_.store(false);
      if (ms < 0)
        SDL_WaitEvent(nullptr);
      else
        SDL_WaitEventTimeout(nullptr, ms);
    }
    WaitingForEvents(false);
  }
  void Wake() override {
    // One wake-up event at a time: a busy display thread must not find SDL's queue (and so the
    // desktop's input) crowded out by posts from other threads.
    if (wake_pending_.exchange(true)) return;
    SDL_Event e{};
    e.type = S().wake_event;
    SDL_PushEvent(&e);
    const uint64_t one = 1;
    if (own_wait_.load() && ::write(wake_fd_, &one, sizeof one) < 0) {
      // An eventfd takes writes until its count is near 2^64.
    }
  }

 private:
  std::atomic<bool> wake_pending_{false};
  std::atomic<bool> own_wait_{false};  // the display thread waits in WaitReadingRecords
  const int wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
};

EventSource& Source() {
  static auto* s = new EventSource;
  return *s;
}

// A display that accepts the connection and never answers would hold the start (and with it the
// program) for ever: after this long without an answer from the X server the program ends, saying so.
// A server on this machine that is at work meanwhile (its processor time grows, or that of a program
// it started: a resetting server waits for its keyboard compiler) is slow, not stuck: it is waited
// for as long as it works, up to kDisplaySlowLimit in all.
constexpr auto kDisplayAnswerLimit = std::chrono::seconds(10);
constexpr auto kDisplaySlowLimit = std::chrono::seconds(120);
// A server that listens but did not let SDL in (it has no room for another client for the moment,
// it resets, or it takes our own connection) is tried again for this long, not counting the time it
// took to answer at all.
constexpr auto kRefusedLimit = std::chrono::seconds(15);
// Nothing listening where the display's server, still running, should be is believed once it stays
// so this long (a server that no longer runs is gone at once).
constexpr auto kGoneLimit = std::chrono::seconds(1);
// Without a session bus the display library has the bus library start one, which forks a launcher
// and waits for it without limit; one that has not finished after this long is ended, and the
// display starts without the bus.
constexpr auto kBusStartLimit = std::chrono::seconds(5);
// What answered on the display's socket is not an X server: the start says so as soon as it is
// known, and a start still held in the display library this long after it is known is ended.
constexpr auto kNotXGrace = std::chrono::seconds(2);

// Why a display whose socket answers in another protocol (or garbage) is no display.
std::string NotXServerWords(const std::string& said) {
  return "what answers there does not speak the X protocol (" + said + ")";
}

bool SessionBusKnown();

// Whether SDL would start on X: no driver named, or X named, and a display to go to.
bool WouldUseX() {
  const char* wanted = std::getenv("SDL_VIDEODRIVER");
  if (wanted && *wanted && std::strstr(wanted, "x11") == nullptr) return false;
  const char* x = std::getenv("DISPLAY");
  return x && *x;
}

// The system's clock of process start times (ticks since boot).
unsigned long long BootTicks() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  const long hz = sysconf(_SC_CLK_TCK);
  return static_cast<unsigned long long>(ts.tv_sec) * hz + static_cast<unsigned long long>(ts.tv_nsec) * hz / 1000000000ULL;
}

// Ends the processes this process started since `since` (boot ticks), with everything they started:
// the launcher the bus library forked (a copy of us not yet replaced, or the launcher program) and
// whatever holds its pipe open.
void EndChildrenSince(unsigned long long since) {
  struct Proc {
    pid_t parent;
    unsigned long long start;
  };
  std::unordered_map<pid_t, Proc> all;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
      if (pid <= 0) continue;
      char path[64];
      std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
      FILE* f = std::fopen(path, "re");
      if (!f) continue;
      char line[1024] = {};
      const size_t n = std::fread(line, 1, sizeof line - 1, f);
      std::fclose(f);
      line[n] = 0;
      // The name may hold anything; the fields after it are plain numbers.
      const char* rest = std::strrchr(line, ')');
      if (!rest) continue;
      char state = 0;
      int parent = 0;
      unsigned long long start = 0;
      if (std::sscanf(rest + 1, " %c %d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                      &state, &parent, &start) == 3)
        all[pid] = Proc{static_cast<pid_t>(parent), start};
    }
    closedir(d);
  }
  std::vector<pid_t> doomed;
  for (auto& [pid, p] : all)
    if (p.parent == getpid() && p.start + 1 >= since) doomed.push_back(pid);
  for (size_t i = 0; i < doomed.size(); ++i)
    for (auto& [pid, p] : all)
      if (p.parent == doomed[i]) doomed.push_back(pid);
  for (pid_t pid : doomed) {
    LOG(WARNING) << "The session bus did not start in time; its launcher (process " << pid << ") is ended";
    kill(pid, SIGKILL);
  }
}

// Watches the display's start on a thread of its own while it lasts (see kDisplayAnswerLimit,
// kBusStartLimit). Nothing to watch without X or with a session bus already there.
class StartWatch {
 public:
  StartWatch(bool x, bool bus) {
    if (!x && !bus) return;
    const unsigned long long since = BootTicks();
    if (x) {
      const char* name = std::getenv("DISPLAY");
      x_probe_ = ProbeXServer(name ? name : "");
    }
    watcher_ = std::thread([this, bus, since] { Watch(bus, since); });
  }
  ~StartWatch() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      done_ = true;
    }
    cv_.notify_all();
    if (watcher_.joinable()) watcher_.join();
    if (x_probe_) x_probe_->stop = true;
  }
  StartWatch(const StartWatch&) = delete;
  StartWatch& operator=(const StartWatch&) = delete;

 private:
  void Watch(bool bus, unsigned long long since) {
    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();
    auto last_bus = begin;
    ServerWork work(begin);
    std::optional<Clock::time_point> not_x_seen;
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      if (cv_.wait_for(lock, std::chrono::seconds(1), [&] { return done_; })) return;
      const auto now = Clock::now();
      if (x_probe_ && !x_probe_->answered) {
        if (const pid_t server = x_probe_->server) work.Look(server, now);
        if (now - work.last_work() >= kDisplayAnswerLimit) GiveUp(std::chrono::duration_cast<std::chrono::seconds>(now - begin));
        if (now - begin >= kDisplaySlowLimit) GiveUp(kDisplaySlowLimit);
        continue;
      }
      if (x_probe_) {
        // What answers there is no X server: the start says so itself as it learns it; but Xlib reads
        // the answer whole before it looks at it, and may wait for the rest of it for ever.
        if (x_probe_->not_x && !not_x_seen) not_x_seen = now;
        if (not_x_seen && now - *not_x_seen >= kNotXGrace) End("cannot be opened: " + NotXServerWords(x_probe_->not_x_reason));
        // However the server answered, the start keeps within its bound.
        if (now - begin >= kDisplaySlowLimit)
          End("did not open within " + std::to_string(kDisplaySlowLimit.count()) + " s");
      }
      if (bus && now - last_bus >= kBusStartLimit) {
        EndChildrenSince(since);
        last_bus = now;
      }
    }
  }

  [[noreturn]] static void GiveUp(std::chrono::seconds waited) {
    End("accepted the connection but did not answer within " + std::to_string(waited.count()) + " s");
  }

  // Ends the program, saying what the display did.
  [[noreturn]] static void End(const std::string& what) {
    const char* name = std::getenv("DISPLAY");
    const std::string text = std::string("The X display \"") + (name ? name : "") + "\" " + what + "; the program ends.";
    LOG(ERROR) << text;
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    // The start is stuck inside the display library, on another thread: nothing can be taken
    // down in order.
    _exit(1);
  }

  std::shared_ptr<XServerProbe> x_probe_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread watcher_;
};

std::string DisplayFailureText(const std::string& error);

// Whether something listens again where nothing did (a server between closing its socket and making
// it again), asked for `limit`; a server that is gone stays so.
bool ListensAgain(const char* display, std::chrono::steady_clock::duration limit) {
  using Clock = std::chrono::steady_clock;
  for (const auto end = Clock::now() + limit; Clock::now() < end;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (AskXServer(display, {Clock::now() + std::chrono::seconds(1)}).kind != XServerReply::Kind::kNoServer) return true;
  }
  return false;
}

// One start of SDL video and events; the error when there is no display (empty when SDL went to a
// driver that shows nothing, which is taken only when asked for).
bool StartSdlOnce(std::string* error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    *error = SDL_GetError();
    return false;
  }
  // When no display opens, SDL goes on with a driver that shows nothing (it needs no display): a
  // program that did not ask for one would run on with no window on any screen, polling.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* wanted = std::getenv("SDL_VIDEODRIVER");
  if (HeadlessDriver(driver) && !(wanted && std::strstr(wanted, driver))) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    error->clear();
    return false;
  }
  return true;
}

// SDL video and events, with our hints; why not when there is no display to show windows on.
bool StartSdl(std::string* failure) {
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window surface is plain memory the driver shows; no GL renderer behind it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  EndProcessWhenDisplayLost();
  const bool x = WouldUseX();
  StartWatch watch(x, !SessionBusKnown());
  AtomsAhead atoms;
  using Clock = std::chrono::steady_clock;
  const auto slow_end = Clock::now() + kDisplaySlowLimit;
  auto refused_end = Clock::now() + kRefusedLimit;
  std::string standing;  // the server's last refusal, in words that do not pass with time
  std::shared_ptr<XConnection> held;
  auto pause = std::chrono::milliseconds(50);
  for (int attempt = 1;; ++attempt) {
    std::string error;
    atoms.Again();
    const bool started = StartSdlOnce(&error);
    held.reset();
    if (started) break;
    // SDL says no more than that the X display did not open (Xlib writes the server's words to
    // standard error): the server is asked itself, and one that listens is tried again while it is
    // full, resets (it drops the connections that come, then answers none until it is ready) or took
    // our own connection; it is waited for while it is silent and at work, as the watch waits.
    if (!x) {
      *failure = DisplayFailureText(error);
      return false;
    }
    const char* name = std::getenv("DISPLAY");
    const auto asked = Clock::now();
    const XServerReply reply = AskXServer(name, {slow_end, kDisplayAnswerLimit, true});
    const auto now = Clock::now();
    refused_end = std::min(refused_end + (now - asked), slow_end);
    const std::string stood = std::move(standing);
    standing.clear();
    std::string why = error;
    bool again = false;
    switch (reply.kind) {
      case XServerReply::Kind::kRefused:
        why = "the X server refused the connection: " + reply.reason;
        // Room is made as other clients leave. Other words (credentials) stand, once SDL, which
        // offers the credentials our connection does not, was refused again.
        again = ServerFull(reply) || reply.reason != stood;
        if (!ServerFull(reply)) standing = reply.reason;
        break;
      case XServerReply::Kind::kAccepted:
        if (reply.screens > 0 && reply.screen >= reply.screens) {
          why = "the X server has no screen " + std::to_string(reply.screen) + " (it has " + std::to_string(reply.screens) +
                (reply.screens == 1 ? " screen)" : " screens)");
          break;
        }
        why = why.empty() ? "the X server answers, but the connection failed" : why;
        // Our connection keeps the server from resetting under SDL's next one.
        held = reply.connection;
        again = true;
        break;
      case XServerReply::Kind::kDropped: why = "the X server closed the connection"; again = true; break;
      case XServerReply::Kind::kNoAnswer: why = "the X server does not answer"; break;
      case XServerReply::Kind::kNotX: why = NotXServerWords(reply.reason); break;
      case XServerReply::Kind::kNoServer: again = XServerProcessRuns(name) && ListensAgain(name, kGoneLimit); break;
      case XServerReply::Kind::kUnknownName: break;
    }
    again = again && now + pause < refused_end;
    LOG(WARNING) << "The X display \"" << name << "\" did not open (attempt " << attempt << "): "
                 << (why.empty() ? std::string("no reason given") : why) << (again ? "; trying again" : "");
    if (!again) {
      *failure = DisplayFailureText(why);
      return false;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::milliseconds>(pause * 2, std::chrono::milliseconds(1000));
  }
  if (std::string screen = UnpaintableScreen(atoms.display()); !screen.empty()) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    const char* name = std::getenv("DISPLAY");
    *failure = std::string("The X display \"") + (name ? name : "") + "\" " + screen;
    return false;
  }
  EndProcessWhenDisplayLost();
  if (x) IgnoreEventsSentToWindowsGone();
  CloseWindowsOnTermination();
  return true;
}

// Why no window can be shown, naming the display that would have shown them.
std::string DisplayFailureText(const std::string& error) {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  std::string text;
  if (x && *x) {
    text = std::string("The X display \"") + x + "\" cannot be opened";
  } else if (wayland && *wayland) {
    text = std::string("The Wayland display \"") + wayland + "\" cannot be opened";
  } else {
    text = "There is no display to show windows on (DISPLAY is not set)";
  }
  if (driver && *driver) text += std::string(" with the video driver \"") + driver + "\"";
  if (!error.empty()) text += ": " + error;
  return text;
}

// Starts SDL video on the calling thread, once per process, or takes over the one started ahead.
bool EnsureDisplay() {
  State& s = S();
  std::thread early;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (s.tried) return s.ready && s.display_thread == base::PlatformThread::CurrentId();
    s.tried = true;
    early = std::move(s.early);
  }
  TakeLaunchersStartupId();
  bool ok = false;
  std::string failure;
  if (early.joinable()) {
    early.join();
    std::lock_guard<std::mutex> lock(s.mu);
    ok = s.early_ok;
    failure = s.early_error;
    if (s.early_locale && s.early_for == base::PlatformThread::CurrentId()) {
      uselocale(LC_GLOBAL_LOCALE);
      freelocale(s.early_locale);
      s.early_locale = nullptr;
    }
  } else {
    ok = StartSdl(&failure);
  }
  Uint32 wake = ok ? SDL_RegisterEvents(1) : 0;
  if (ok && wake == static_cast<Uint32>(-1)) {
    ok = false;
    failure = DisplayFailureText(SDL_GetError());
  }
  if (ok) failure.clear();
  // Logged outside the lock: writing the log may wait for the loader, whose lock a thread loading a
  // library may hold while it asks for the screen (DesktopSize, under this lock).
  if (!ok) LOG(WARNING) << failure;
  std::lock_guard<std::mutex> lock(s.mu);
  s.ready = ok;
  s.failure = failure;
  s.wake_event = wake;
  s.display_thread = base::PlatformThread::CurrentId();
  if (s.ready) {
    SDL_StartTextInput();
    TakeDesktopEventTimes();
    internal::SetNativeEventSource(&Source());
  }
  return s.ready;
}

// The input method starts by reading the desktop's compose table, thousands of lines, every time; libX11
// keeps a parsed copy per user when there is a folder for it (XCOMPOSECACHE, or ~/.compose-cache when
// the user made one), and makes none for root. Set before any other thread runs.
void OfferComposeCache() {
  if (geteuid() == 0 || std::getenv("XCOMPOSECACHE")) return;
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return;
  struct stat st {};
  if (stat((std::string(home) + "/.compose-cache").c_str(), &st) == 0) return;
  const std::string folder = base::UserCacheFolder();
  const std::string dir = folder + "/velm-compose";
  mkdir(folder.c_str(), 0700);
  mkdir(dir.c_str(), 0700);
  // libX11 takes only a folder of the user's that nobody else may write to.
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 022)) return;
  setenv("XCOMPOSECACHE", dir.c_str(), 0);
}

// SDL looks for the session bus as it starts; without one it has D-Bus fork a launcher. A fork from a
// second thread while this one runs on is one no library here is made for (the child could wait for
// a lock a thread of ours held): the display then starts as before, on the thread of the first window.
bool SessionBusKnown() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  return runtime && runtime[0] == '/' && stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

void PrepareEarly() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  if (s.tried || s.early.joinable()) return;
  OfferComposeCache();
  TakeLaunchersStartupId();
  if (!SessionBusKnown()) return;
  // Starting the input method sets the process's locale to the user's for a moment (SDL puts it
  // back): this thread, which goes on reading settings and layouts meanwhile, keeps its own C
  // locale until it takes the display over, so no number it reads changes its decimal point.
  s.early_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  if (s.early_locale) uselocale(s.early_locale);
  s.early_for = base::PlatformThread::CurrentId();
  s.early = std::thread([] {
    base::PlatformThread::SetName("VelmDisplayStart");
    std::string failure;
    const bool ok = StartSdl(&failure);
    std::lock_guard<std::mutex> done(S().mu);
    S().early_ok = ok;
    S().early_error = failure;
  });
  // A program that ends before any window took the display over (a start-up error) waits for the
  // start to finish rather than tear the process down under it.
  std::atexit([] {
    std::thread early;
    {
      std::lock_guard<std::mutex> lock(S().mu);
      early = std::move(S().early);
    }
    if (early.joinable()) early.join();
  });
}

namespace {

// The SDL window of a top-level window, with its flags from the record; false without one.
bool MakeSdlWindow(Window* win, const WindowRecord& rec, const std::string& title, int x, int y, int w, int h) {
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (!rec.desktop_frame) flags |= SDL_WINDOW_BORDERLESS;
  if (rec.style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
  if (rec.ex_style & WS_EX_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  if (rec.ex_style & WS_EX_TOOLWINDOW) flags |= SDL_WINDOW_SKIP_TASKBAR;
  // Tooltips and menus are no windows of the desktop's: the window manager must neither frame nor
  // activate them (SDL makes these types override-redirect), or the focus, and with it the keys
  // and the wheel, would go to a pop-up that is gone a moment later.
  switch (NonFocusKindOf(rec)) {
    case NonFocusKind::kTooltip: flags |= SDL_WINDOW_TOOLTIP | SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_BORDERLESS; break;
    case NonFocusKind::kMenu: flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_BORDERLESS; break;
    case NonFocusKind::kNone: break;
  }
  win->sdl = SDL_CreateWindow(title.c_str(), x, y, std::max(1, w), std::max(1, h), flags);
  if (!win->sdl) {
    LOG(WARNING) << "SDL_CreateWindow: " << SDL_GetError();
    return false;
  }
  win->sdl_id = SDL_GetWindowID(win->sdl);
  SetUtf8WmName(win->sdl, title);
  // An owned window stays above its owner, as on Windows: the desktop is told it is transient for
  // the owner's window (a box stays above the window it belongs to, and comes along when that one is
  // raised or moved to another desktop).
  if (rec.owner && NonFocusKindOf(rec) == NonFocusKind::kNone)
    if (auto owner = Record(TopLevelOf(rec.owner)))
      if (Window* o = NativeOf(*owner); o && o->sdl) SDL_SetWindowModalFor(win->sdl, o->sdl);
  SDL_SetWindowHitTest(win->sdl, HitTest, rec.hwnd);
  std::lock_guard<std::mutex> lock(S().mu);
  S().by_id[win->sdl_id] = rec.hwnd;
  return true;
}

class Backend : public internal::WindowBackend {
 public:
  bool CreateNative(WindowRecord& rec, const CREATESTRUCTW& cs) override {
    auto win = std::make_unique<Window>();
    win->hwnd = rec.hwnd;
    int w = std::max(0, cs.cx), h = std::max(0, cs.cy);
    {
      gdi::Lock lock;
      win->surface->Resize(w, h);
    }
    if (EnsureDisplay()) {
      std::string title = cs.lpszName && !IS_INTRESOURCE(cs.lpszName) ? base::UTF16ToUTF8(cs.lpszName) : "";
      // Until WM_NCCALCSIZE says otherwise, a captioned window is framed by the desktop.
      rec.desktop_frame = (rec.style & WS_CAPTION) == WS_CAPTION;
      if (!MakeSdlWindow(win.get(), rec, title, cs.x, cs.y, w, h)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
      }
    } else if (!DisplayFailure().empty()) {
      // A window that can never be shown would leave its program running with nothing on the
      // screen: the program hears of it here, and DesktopProblem says why.
      SetLastError(ERROR_NOT_READY);
      return false;
    }
    {
      std::lock_guard<std::mutex> lock(S().mu);
      S().zorder.insert(S().zorder.begin(), rec.hwnd);
    }
    rec.native = std::move(win);
    return true;
  }
  void DestroyNative(WindowRecord& rec) override {
    BeforeDestroyNative(rec.hwnd, rec.owner);
    ForgetPaint(rec.hwnd);
    ForgetInput(rec.hwnd);
    DropFromZOrder(rec.hwnd);
    Window* w = NativeOf(rec);
    if (w && w->sdl) {
      std::lock_guard<std::mutex> lock(S().mu);
      S().by_id.erase(w->sdl_id);
    }
  }
  void FrameDecided(HWND hwnd, bool desktop_frame) override {
    auto rec = Record(hwnd);
    Window* w = rec ? NativeOf(*rec) : nullptr;
    if (!w || !w->sdl || !OnDisplayThread()) return;
    const bool borderless = (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_BORDERLESS) != 0;
    if (borderless == !desktop_frame) return;
    SDL_SetWindowBordered(w->sdl, desktop_frame ? SDL_TRUE : SDL_FALSE);
    if (((SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_BORDERLESS) != 0) == !desktop_frame) return;
    // Drivers that cannot change the frame of a window give a hidden one a new window (it is still
    // blank); a shown one keeps the frame it has.
    if (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN) return;
    const std::string title = SDL_GetWindowTitle(w->sdl);
    int x = 0, y = 0, cw = 1, ch = 1;
    SDL_GetWindowPosition(w->sdl, &x, &y);
    SDL_GetWindowSize(w->sdl, &cw, &ch);
    {
      std::lock_guard<std::mutex> lock(S().mu);
      S().by_id.erase(w->sdl_id);
    }
    base::SettleBackgroundTouches();
    SDL_DestroyWindow(w->sdl);
    w->sdl = nullptr;
    w->sdl_id = 0;
    MakeSdlWindow(w, *rec, title, x, y, cw, ch);
  }
  void AfterCreate(HWND hwnd) override { display::AfterCreate(hwnd); }
  bool DefProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override {
    return display::DefProc(hwnd, msg, wp, lp, result);
  }
};

// Installed when the library loads, before any window can be made.
struct Installer {
  Installer() {
    static Backend backend;
    internal::SetWindowBackend(&backend);
    gdi::SetScreenSizeProvider(&DesktopSize);
  }
} g_installer;

}  // namespace

Window::~Window() {
  frame.reset();  // before its X window goes
  if (sdl) {
    base::SettleBackgroundTouches();  // its screen buffer goes with it
    SDL_DestroyWindow(sdl);
  }
}

SDL_Surface* ScreenSurface(SDL_Window* window) {
  // SDL may make the buffer anew (after a resize), freeing the old one the thread may be touching.
  base::SettleBackgroundTouches();
  return SDL_GetWindowSurface(window);
}

bool DisplayReady() {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().ready;
}

std::string DisplayFailure() {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().failure;
}

bool OnDisplayThread() {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().ready && S().display_thread == base::PlatformThread::CurrentId();
}

HWND HwndFromSdl(Uint32 id) {
  std::lock_guard<std::mutex> lock(S().mu);
  auto it = S().by_id.find(id);
  return it == S().by_id.end() ? nullptr : it->second;
}

std::vector<HWND> ZOrder() {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().zorder;
}

void RaiseInZOrder(HWND hwnd) {
  std::lock_guard<std::mutex> lock(S().mu);
  auto& z = S().zorder;
  auto it = std::find(z.begin(), z.end(), hwnd);
  if (it == z.end()) return;
  z.erase(it);
  z.insert(z.begin(), hwnd);
}

void DropFromZOrder(HWND hwnd) {
  std::lock_guard<std::mutex> lock(S().mu);
  auto& z = S().zorder;
  z.erase(std::remove(z.begin(), z.end(), hwnd), z.end());
}

Window* NativeOf(const WindowRecord& rec) { return static_cast<Window*>(rec.native.get()); }

std::shared_ptr<WindowRecord> Record(HWND hwnd) {
  auto rec = internal::FindWindow(hwnd);
  return rec && !rec->destroyed ? rec : nullptr;
}

namespace {
// Class names compare without case (ASCII), as the system compares them.
bool SameClassName(const std::u16string& a, const char16_t* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
    if (x != y) return false;
  }
  return i == a.size() && !b[i];
}
}  // namespace

NonFocusKind NonFocusKindOf(const WindowRecord& rec) {
  if (rec.style & WS_CHILD) return NonFocusKind::kNone;
  if (rec.cls && SameClassName(rec.cls->name, TOOLTIPS_CLASSW)) return NonFocusKind::kTooltip;
  if (rec.ex_style & WS_EX_NOACTIVATE) return NonFocusKind::kMenu;
  if ((rec.style & WS_POPUP) && (rec.ex_style & WS_EX_TOOLWINDOW)) return NonFocusKind::kMenu;
  return NonFocusKind::kNone;
}

bool IsNonFocusWindow(HWND hwnd) {
  auto rec = Record(hwnd);
  return rec && NonFocusKindOf(*rec) != NonFocusKind::kNone;
}

HWND TopLevelOf(HWND hwnd) {
  std::lock_guard<std::mutex> lock(internal::TableLock());
  auto rec = internal::FindWindowLocked(hwnd);
  while (rec && (rec->style & WS_CHILD) && rec->parent) rec = internal::FindWindowLocked(rec->parent);
  return rec ? rec->hwnd : nullptr;
}

POINT OffsetInTop(HWND hwnd) {
  std::lock_guard<std::mutex> lock(internal::TableLock());
  POINT p{0, 0};
  auto rec = internal::FindWindowLocked(hwnd);
  while (rec && (rec->style & WS_CHILD) && rec->parent) {
    p.x += rec->rect.left;
    p.y += rec->rect.top;
    rec = internal::FindWindowLocked(rec->parent);
  }
  return p;
}

POINT ClientOrigin(HWND hwnd) {
  POINT off = OffsetInTop(hwnd);
  auto top = Record(TopLevelOf(hwnd));
  if (!top) return off;
  std::lock_guard<std::mutex> lock(internal::TableLock());
  return POINT{off.x + top->rect.left, off.y + top->rect.top};
}

void WindowSurface::Changed(const RECT& r) {
  RECT c{std::max<LONG>(0, r.left), std::max<LONG>(0, r.top), std::min<LONG>(w_, r.right), std::min<LONG>(h_, r.bottom)};
  if (c.left >= c.right || c.top >= c.bottom) return;
  drawn_ = true;
  if (touched_.left >= touched_.right || touched_.top >= touched_.bottom) {
    touched_ = c;
  } else {
    touched_ = RECT{std::min(touched_.left, c.left), std::min(touched_.top, c.top), std::max(touched_.right, c.right),
                    std::max(touched_.bottom, c.bottom)};
  }
  if (dirty_.left >= dirty_.right || dirty_.top >= dirty_.bottom) {
    dirty_ = c;
  } else {
    dirty_ = RECT{std::min(dirty_.left, c.left), std::min(dirty_.top, c.top), std::max(dirty_.right, c.right),
                  std::max(dirty_.bottom, c.bottom)};
  }
}

void WindowSurface::Resize(int w, int h) {
  w = std::max(0, w);
  h = std::max(0, h);
  if (w == w_ && h == h_) return;
  // A surface that was drawn on is one of a window on the screen, repainted right after this.
  gdi::ZeroedBytes bytes = gdi::AllocZeroed(static_cast<size_t>(w) * h * 4, drawn_);
  if (!bytes) {  // out of memory: an empty surface rather than a crash
    px_.reset();
    w_ = h_ = 0;
    dirty_ = RECT{0, 0, 0, 0};
    drawn_ = false;
    return;
  }
  auto* n = reinterpret_cast<uint32_t*>(bytes.get());
  for (int y = 0; drawn_ && y < std::min(h, h_); ++y)
    std::copy_n(Px() + static_cast<size_t>(y) * w_, std::min(w, w_), n + static_cast<size_t>(y) * w);
  px_.swap(bytes);
  w_ = w;
  h_ = h;
  dirty_ = RECT{0, 0, w, h};
  touched_ = kEverything;
}

void WindowSurface::PrepareFirstPaint() {
  const size_t bytes = static_cast<size_t>(w_) * h_ * 4;
  if (px_ && bytes >= gdi::kLargePixelBlock) base::PopulateInBackground(px_.get(), bytes);
}

bool WindowSurface::MarkWholeIfDrawn() {
  if (!drawn_) return false;
  Changed(RECT{0, 0, w_, h_});
  return true;
}

RECT WindowSurface::TakeDirty() {
  RECT d = dirty_;
  dirty_ = RECT{0, 0, 0, 0};
  return d;
}

namespace {

// Copies the rectangle's pixels from the surface to a screen buffer of the same layout (0x00RRGGBB
// rows `pitch` bytes apart).
void CopyRows(WindowSurface& src, const RECT& c, uint8_t* dst, ptrdiff_t pitch) {
  for (LONG y = c.top; y < c.bottom; ++y)
    std::copy_n(src.Row(y) + c.left, c.right - c.left, reinterpret_cast<uint32_t*>(dst + y * pitch) + c.left);
}

// The window's X frame at the SDL window's size (within its surface), made anew when that changed;
// null where SDL's window surface serves.
X11Frame* FrameOf(Window& w) {
  if (w.no_frame || !w.sdl) return nullptr;
  int cw = 0, ch = 0;
  SDL_GetWindowSize(w.sdl, &cw, &ch);
  // No larger than the window's own pixels: the desktop may hold the window larger for a moment.
  cw = std::min(cw, w.surface->Width());
  ch = std::min(ch, w.surface->Height());
  if (w.frame && w.frame->width() == cw && w.frame->height() == ch) return w.frame.get();
  w.frame.reset();
  if (cw <= 0 || ch <= 0) return nullptr;
  w.frame = X11Frame::Make(w.sdl, cw, ch);
  w.no_frame = !w.frame;
  return w.frame.get();
}

}  // namespace

void Present(HWND top) {
  auto rec = Record(top);
  Window* w = rec ? NativeOf(*rec) : nullptr;
  if (!w) return;
  // A hidden window has nothing on screen to update (and SDL would make its screen buffer early):
  // the dirty area stays, and showing the window presents the whole surface (SyncShown).
  if (w->sdl && OnDisplayThread() && !(SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN)) return;
  gdi::Lock lock;
  RECT d = w->surface->TakeDirty();
  if (!w->sdl || d.left >= d.right || d.top >= d.bottom || !OnDisplayThread()) return;
  if (rec->ex_style & WS_EX_LAYERED && !w->layered_shown) return;  // layered: only UpdateLayeredWindow shows
  WindowSurface& src = *w->surface;
  if (X11Frame* f = FrameOf(*w)) {
    RECT c{d.left, d.top, std::min<LONG>(d.right, f->width()), std::min<LONG>(d.bottom, f->height())};
    if (c.left >= c.right || c.top >= c.bottom) return;
    for (LONG y = c.top; y < c.bottom; ++y) f->WriteRow(y, c.left, src.Row(y) + c.left, c.right - c.left);
    f->Put(c.left, c.top, c.right - c.left, c.bottom - c.top);
    return;
  }
  SDL_Surface* dst = ScreenSurface(w->sdl);
  if (!dst) return;
  RECT c{d.left, d.top, std::min<LONG>(d.right, dst->w), std::min<LONG>(d.bottom, dst->h)};
  if (c.left >= c.right || c.top >= c.bottom) return;
  bool same = dst->format->BytesPerPixel == 4 && dst->format->Rmask == 0x00FF0000 && dst->format->Gmask == 0x0000FF00 &&
              dst->format->Bmask == 0x000000FF;
  if (SDL_MUSTLOCK(dst)) SDL_LockSurface(dst);
  if (same) {
    CopyRows(src, c, static_cast<uint8_t*>(dst->pixels), dst->pitch);
  } else {
    for (LONG y = c.top; y < c.bottom; ++y) {
      auto* row = static_cast<uint8_t*>(dst->pixels) + static_cast<ptrdiff_t>(y) * dst->pitch;
      for (LONG x = c.left; x < c.right; ++x) {
        uint32_t p = src.Row(y)[x];
        Uint32 v = SDL_MapRGB(dst->format, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        std::memcpy(row + static_cast<ptrdiff_t>(x) * dst->format->BytesPerPixel, &v, dst->format->BytesPerPixel);
      }
    }
  }
  if (SDL_MUSTLOCK(dst)) SDL_UnlockSurface(dst);
  SDL_Rect r{c.left, c.top, c.right - c.left, c.bottom - c.top};
  SDL_UpdateWindowSurfaceRects(w->sdl, &r, 1);
}

void PaintBegins(HWND top) {
  auto rec = Record(top);
  Window* w = rec ? NativeOf(*rec) : nullptr;
  if (!w || !w->prefault_frame || !w->frame || !OnDisplayThread()) return;
  w->prefault_frame = false;
  w->frame->PrefaultInServer();
}

void SetNativeTitle(HWND hwnd, LPCWSTR text) {
  auto rec = Record(hwnd);
  Window* w = rec ? NativeOf(*rec) : nullptr;
  if (!w || !w->sdl || !OnDisplayThread()) return;
  const std::string title = text ? base::UTF16ToUTF8(text) : std::string();
  SDL_SetWindowTitle(w->sdl, title.c_str());
  SetUtf8WmName(w->sdl, title);
}

// How long a window being shown waits for the window manager to map it.
constexpr int kMapLimitMs = 5000;

void SyncShown(HWND top) {
  auto rec = Record(top);
  Window* w = rec ? NativeOf(*rec) : nullptr;
  if (!w || !w->sdl || !OnDisplayThread()) return;
  bool want = (rec->style & WS_VISIBLE) && !(rec->style & WS_MINIMIZE);
  if ((rec->ex_style & WS_EX_LAYERED) && !w->layered_shown) want = false;
  bool shown = SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN;
  bool drawn = true;
  if (want && !shown) {
    // Mapped by us first, with a bound and the time of the input that asked for it (user_time.h):
    // SDL then finds it mapped. A window the window manager still
    // has not mapped is left to it (the map comes as an event); SDL would wait for it for ever.
    if (!MapForThePerson(w->sdl, kMapLimitMs)) {
      LOG(WARNING) << "The window manager has not mapped a window in " << kMapLimitMs << " ms";
      return;
    }
    SDL_ShowWindow(w->sdl);
    gdi::Lock lock;
    drawn = w->surface->MarkWholeIfDrawn();
    // The first paint follows soon: the screen buffer (the window's X frame, or SDL's) is made now
    // and its pages faulted in beside us, so presenting that paint is a plain copy.
    if (!drawn) {
      // The frame first: mapping its segment waits for the address space, which the background
      // thread holds while it faults in a surface.
      X11Frame* f = FrameOf(*w);
      w->surface->PrepareFirstPaint();
      if (f) {
        base::TouchInBackground(f->pixels(), f->bytes());
        w->prefault_frame = true;
      } else if (SDL_Surface* screen = ScreenSurface(w->sdl); screen && screen->pixels) {
        base::TouchInBackground(screen->pixels, static_cast<size_t>(screen->pitch) * screen->h);
      }
    }
  } else if (!want && shown) {
    SDL_HideWindow(w->sdl);
  } else if (want) {
    gdi::Lock lock;
    drawn = w->surface->Drawn();
  }
  // A window nothing was drawn on yet waits for its first paint, which presents it whole.
  if (want && drawn) Present(top);
}

int HitTestAt(HWND hwnd, int x, int y) {
  auto rec = Record(hwnd);
  // Windows with a desktop frame move and size through it.
  if (!rec || rec->desktop_frame || (rec->style & WS_MAXIMIZE)) return SDL_HITTEST_NORMAL;
  POINT o = ClientOrigin(hwnd);
  LRESULT ht = SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(o.x + x, o.y + y));
  return HitTestToSdl(ht);
}

int HitTestToSdl(LRESULT ht) {
  switch (ht) {
    case HTCAPTION: return SDL_HITTEST_DRAGGABLE;
    case HTLEFT: return SDL_HITTEST_RESIZE_LEFT;
    case HTRIGHT: return SDL_HITTEST_RESIZE_RIGHT;
    case HTTOP: return SDL_HITTEST_RESIZE_TOP;
    case HTBOTTOM: return SDL_HITTEST_RESIZE_BOTTOM;
    case HTTOPLEFT: return SDL_HITTEST_RESIZE_TOPLEFT;
    case HTTOPRIGHT: return SDL_HITTEST_RESIZE_TOPRIGHT;
    case HTBOTTOMLEFT: return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    case HTBOTTOMRIGHT: return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
    default: return SDL_HITTEST_NORMAL;
  }
}

}  // namespace win::display

void velm::PrepareDisplayInBackground() { win::display::PrepareEarly(); }
