// What the benchmarks that watch programs from the outside share: a virtual X screen (Xvfb with
// openbox and a session bus) whose pixel changes are read back when the server reports damage, the
// windows of a process on it, and the processor time of a process or one of its threads from the
// scheduler's own counts. Used by bench/startup, bench/turn and bench/rest.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <dirent.h>
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/busy_loops.h"
#include "tests/support/x_session.h"
#include "tests/support/x_window_manager.h"

namespace bench_x {

inline double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double LoadAverage() {
  double one = -1;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &one) != 1) one = -1;
    std::fclose(f);
  }
  return one;
}

// The median, -1 for none.
inline double MedianOf(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Processor time (ns) one thread has used, from /proc/<pid>/task/<tid>/schedstat; -1 when gone.
inline long long ThreadCpuNs(pid_t pid, long tid) {
  const std::string p = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/schedstat";
  const int fd = ::open(p.c_str(), O_RDONLY);
  if (fd < 0) return -1;
  char buf[128];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return -1;
  buf[n] = 0;
  return std::strtoll(buf, nullptr, 10);
}

// Processor time of every thread of a process, in milliseconds. Threads that ended keep the last
// time seen of them.
class CpuMeter {
 public:
  explicit CpuMeter(pid_t pid) : pid_(pid) {}
  double Ms() {
    const std::string dir = "/proc/" + std::to_string(pid_) + "/task";
    if (DIR* d = ::opendir(dir.c_str())) {
      while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const long tid = std::atol(e->d_name);
        const long long ns = ThreadCpuNs(pid_, tid);
        if (ns >= 0) seen_[tid] = ns;
      }
      ::closedir(d);
    }
    long long sum = 0;
    for (const auto& [tid, ns] : seen_) sum += ns;
    return static_cast<double>(sum) / 1e6;
  }

 private:
  pid_t pid_;
  std::map<long, long long> seen_;
};

inline long PeakRssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1, y1 exclusive
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  void Add(int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    if (empty()) {
      *this = {x, y, x + w, y + h};
      return;
    }
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x + w);
    y1 = std::max(y1, y + h);
  }
  bool Meets(const Box& o) const { return !empty() && !o.empty() && x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

inline int IgnoreXError(Display*, XErrorEvent*) { return 0; }

inline std::vector<unsigned long> LongsProperty(Display* dpy, Window w, const char* name) {
  std::vector<unsigned long> out;
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 65536, False, AnyPropertyType, &type, &format,
                         &count, &after, &data) == Success &&
      data && format == 32) {
    const long* v = reinterpret_cast<const long*>(data);
    for (unsigned long i = 0; i < count; ++i) out.push_back(static_cast<unsigned long>(v[i]));
  }
  if (data) XFree(data);
  return out;
}

// The virtual screen, a copy of its pixels, and the changes seen since the copy was last taken.
class VirtualScreen {
 public:
  explicit VirtualScreen(const std::string& geometry = "1440x900x24") {
    XSetErrorHandler(IgnoreXError);
    display_ = velm_test::StartXvfb(geometry, {}, &xvfb_);
    if (display_.empty()) return;
    dpy_ = XOpenDisplay(display_.c_str());
    if (!dpy_) return;
    root_ = DefaultRootWindow(dpy_);
    width_ = DisplayWidth(dpy_, DefaultScreen(dpy_));
    height_ = DisplayHeight(dpy_, DefaultScreen(dpy_));
    int error_base = 0;
    if (!XDamageQueryExtension(dpy_, &damage_event_, &error_base)) {
      XCloseDisplay(dpy_);
      dpy_ = nullptr;
      return;
    }
    damage_ = XDamageCreate(dpy_, root_, XDamageReportRawRectangles);
    // The answers to the window manager's ping (_NET_WM_PING) are sent to the root window.
    XSelectInput(dpy_, root_, SubstructureNotifyMask);
    wm_protocols_ = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    net_wm_ping_ = XInternAtom(dpy_, "_NET_WM_PING", False);
    wm_ = velm_test::StartWindowManager(display_);
    window_manager_ = wm_ != 0;
    // A desktop session has its message bus: without one, every program that looks for it (SDL
    // does, for input methods) forks a launcher in vain, a cost no desktop user sees.
    bus_address_ = velm_test::StartSessionBus(&bus_);
    pixels_.assign(static_cast<size_t>(width_) * height_, 0);
    ::usleep(300000);
    Reset();
  }
  ~VirtualScreen() {
    if (dpy_) XCloseDisplay(dpy_);
    velm_test::StopChild(wm_);
    velm_test::StopChild(bus_);
    velm_test::StopChild(xvfb_);
  }
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;

  bool ok() const { return dpy_ != nullptr; }
  bool window_manager() const { return window_manager_; }
  const std::string& display() const { return display_; }
  // The session bus's address, "" without one.
  const std::string& bus_address() const { return bus_address_; }
  int fd() const { return ConnectionNumber(dpy_); }
  Display* dpy() const { return dpy_; }
  Window root() const { return root_; }
  pid_t server_pid() const { return xvfb_; }

  // Waits until nothing has been drawn for `quiet_ms` (what the last program left is gone), then
  // takes the whole screen as the picture changes are measured against.
  void Settle(int quiet_ms) {
    double last = NowMs();
    const double end = last + 5000;
    while (NowMs() - last < quiet_ms && NowMs() < end) {
      ::usleep(10000);
      Drain();
      if (!pending_.empty()) last = NowMs(), pending_ = {};
    }
    Reset();
  }

  // Takes the whole screen as the picture changes are measured against; forgets damage seen so far.
  void Reset() {
    Drain();
    pending_ = {};
    Grab({0, 0, width_, height_}, nullptr);
  }

  // Changed pixels inside `box` are counted from now on (WatchedChanges).
  void Watch(const Box& box) {
    watch_ = box;
    watched_ = 0;
  }
  long WatchedChanges() const { return watched_; }

  // Reads the damage the server reported; where pixels really changed, answers their bounding box.
  Box Update() {
    Drain();
    Box changed;
    if (!pending_.empty()) {
      Grab(pending_, &changed);
      pending_ = {};
    }
    return changed;
  }

  // The top-level client windows of a process that are shown.
  std::vector<Window> ClientsOf(pid_t pid) {
    std::vector<Window> out;
    std::vector<unsigned long> list = LongsProperty(dpy_, root_, "_NET_CLIENT_LIST");
    if (list.empty()) {
      Window r, parent, *children = nullptr;
      unsigned n = 0;
      if (XQueryTree(dpy_, root_, &r, &parent, &children, &n)) {
        for (unsigned i = 0; i < n; ++i) list.push_back(children[i]);
        if (children) XFree(children);
      }
    }
    for (unsigned long w : list) {
      std::vector<unsigned long> p = LongsProperty(dpy_, w, "_NET_WM_PID");
      if (p.empty() || static_cast<pid_t>(p[0]) != pid) continue;
      XWindowAttributes a{};
      if (!XGetWindowAttributes(dpy_, w, &a) || a.map_state != IsViewable) continue;
      out.push_back(w);
    }
    return out;
  }

  // Asks a client window whether its event loop runs, as a window manager does (_NET_WM_PING): the
  // answer comes when the program reads its X events, so input would be taken then too. Answers
  // are collected by Update() (TakePongs()).
  void Ping(Window w, long serial) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = wm_protocols_;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(net_wm_ping_);
    e.xclient.data.l[1] = serial;
    e.xclient.data.l[2] = static_cast<long>(w);
    e.xclient.data.l[4] = kPingMark;
    XSendEvent(dpy_, w, False, NoEventMask, &e);
    XFlush(dpy_);
  }
  // The serials of the pings answered since the last call.
  std::vector<long> TakePongs() {
    Drain();
    std::vector<long> out;
    out.swap(pongs_);
    return out;
  }

  // Where a window's client area lies on the screen.
  Box BoxOf(Window w) {
    Box b;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(dpy_, w, &a)) return b;
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(dpy_, w, root_, 0, 0, &x, &y, &child);
    b.Add(x, y, a.width, a.height);
    return b;
  }

  // The client areas (on the screen) of the top-level windows of a process.
  Box WindowsOf(pid_t pid) {
    Box all;
    for (Window w : ClientsOf(pid)) {
      const Box b = BoxOf(w);
      all.Add(b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
    }
    return all;
  }

  // Pixels inside the box that differ from the box's most common colour: text and other ink.
  int Ink(const Box& b) const {
    std::map<uint32_t, int> count;
    for (int y = b.y0; y < b.y1; y += 2)
      for (int x = b.x0; x < b.x1; x += 2) ++count[At(x, y)];
    int most = 0;
    for (const auto& [c, n] : count) most = std::max(most, n);
    int all = 0;
    for (const auto& [c, n] : count) all += n;
    return (all - most) * 4;
  }

  bool SavePng(const std::filesystem::path& path, const Box& b) const {
    if (b.empty()) return false;
    const int w = b.x1 - b.x0, h = b.y1 - b.y0;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t p = At(b.x0 + x, b.y0 + y);
        uint8_t* o = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        o[0] = static_cast<uint8_t>(p >> 16), o[1] = static_cast<uint8_t>(p >> 8), o[2] = static_cast<uint8_t>(p);
      }
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
  }

 private:
  uint32_t At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixels_[static_cast<size_t>(y) * width_ + x];
  }

  void Drain() {
    while (XPending(dpy_)) {
      XEvent e;
      XNextEvent(dpy_, &e);
      if (e.type == damage_event_ + XDamageNotify) {
        const auto* d = reinterpret_cast<XDamageNotifyEvent*>(&e);
        pending_.Add(d->area.x, d->area.y, d->area.width, d->area.height);
      } else if (e.type == ClientMessage && e.xclient.message_type == wm_protocols_ &&
                 static_cast<Atom>(e.xclient.data.l[0]) == net_wm_ping_ && e.xclient.data.l[4] == kPingMark) {
        pongs_.push_back(e.xclient.data.l[1]);
      }
    }
  }

  void Grab(Box b, Box* changed) {
    b.x0 = std::max(b.x0, 0), b.y0 = std::max(b.y0, 0);
    b.x1 = std::min(b.x1, width_), b.y1 = std::min(b.y1, height_);
    if (b.empty()) return;
    XImage* img = XGetImage(dpy_, root_, b.x0, b.y0, static_cast<unsigned>(b.x1 - b.x0),
                            static_cast<unsigned>(b.y1 - b.y0), AllPlanes, ZPixmap);
    if (!img) return;
    const bool fast = img->bits_per_pixel == 32 && img->byte_order == LSBFirst;
    for (int y = b.y0; y < b.y1; ++y) {
      uint32_t* row = &pixels_[static_cast<size_t>(y) * width_];
      int first = -1, last = -1;
      for (int x = b.x0; x < b.x1; ++x) {
        const uint32_t p = (fast ? reinterpret_cast<const uint32_t*>(img->data + static_cast<size_t>(y - b.y0) *
                                                                                img->bytes_per_line)[x - b.x0]
                                 : static_cast<uint32_t>(XGetPixel(img, x - b.x0, y - b.y0))) &
                           0xFFFFFF;
        if (row[x] != p) {
          row[x] = p;
          if (first < 0) first = x;
          last = x;
          if (y >= watch_.y0 && y < watch_.y1 && x >= watch_.x0 && x < watch_.x1) ++watched_;
        }
      }
      if (changed && first >= 0) changed->Add(first, y, last - first + 1, 1);
    }
    XDestroyImage(img);
  }

  std::string display_;
  pid_t xvfb_ = 0, wm_ = 0, bus_ = 0;
  std::string bus_address_;
  Display* dpy_ = nullptr;
  Window root_ = 0;
  int width_ = 0, height_ = 0;
  int damage_event_ = 0;
  Damage damage_ = 0;
  bool window_manager_ = false;
  std::vector<uint32_t> pixels_;
  static constexpr long kPingMark = 0x56454C4D;  // ours, not the window manager's pings
  Atom wm_protocols_ = 0, net_wm_ping_ = 0;
  std::vector<long> pongs_;
  Box pending_;
  Box watch_;
  long watched_ = 0;
};

// The first window the process shows (0 when none shows within the time).
inline Window WaitForWindow(VirtualScreen& screen, pid_t pid, double timeout_ms) {
  const double end = NowMs() + timeout_ms;
  while (NowMs() < end) {
    const std::vector<Window> w = screen.ClientsOf(pid);
    if (!w.empty()) return w.front();
    ::usleep(50000);
  }
  return 0;
}

// Asks the window manager to make the window the active one and waits until it is.
inline void Activate(VirtualScreen& screen, Window w) {
  Display* dpy = screen.dpy();
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;  // from a pager: honoured at once
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, screen.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XSync(dpy, False);
  const double end = NowMs() + 2000;
  while (NowMs() < end) {
    std::vector<unsigned long> a = LongsProperty(dpy, screen.root(), "_NET_ACTIVE_WINDOW");
    if (!a.empty() && a[0] == w) break;
    ::usleep(5000);
  }
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(dpy, &focus, &revert);
  if (focus != w) XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
  XSync(dpy, False);
}

// Busy loops, one process each, until stopped.
inline std::vector<pid_t> StartLoad(int n) { return velm_test::StartBusyLoops(n); }
inline void StopLoad(const std::vector<pid_t>& pids) { velm_test::StopBusyLoops(pids); }

// A private copy of the shipped folder (files hard-linked, the settings copied) with its own data.
struct Install {
  std::filesystem::path root, dist, appdata, home;
  std::filesystem::path source;  // the folder copied
  std::string name;
  Install(const std::filesystem::path& from, const std::string& name) : source(from), name(name) {
    root = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    dist = root / "install";
    appdata = root / "appdata";
    home = root / "home";
    std::filesystem::create_directories(appdata);
    std::filesystem::create_directories(home);
    velm_test::CopyShippedFolder(from, dist);
  }
  ~Install() { std::filesystem::remove_all(root); }
  Install(const Install&) = delete;
  Install& operator=(const Install&) = delete;

  // The environment a program started from here runs in on the screen.
  std::map<std::string, std::string> Env(const VirtualScreen& screen) const {
    return {{"DISPLAY", screen.display()},
            {"DBUS_SESSION_BUS_ADDRESS", screen.bus_address()},
            {"APPDATA", appdata.string()},
            {"HOME", home.string()},
            {"XDG_CONFIG_HOME", (home / ".config").string()},
            {"XDG_DATA_HOME", (home / ".local/share").string()},
            {"XDG_CACHE_HOME", (home / ".cache").string()},
            {"SDL_VIDEODRIVER", ""},
            {"TAVO_AUTOMATION", ""}};
  }

  // FBReader draws each line with one font and no fallback: it is given a font with the book's
  // characters (else it draws boxes, which would not be the book).
  void ConfigureFbreader() const {
    std::filesystem::create_directories(home / ".FBReader");
    std::ofstream(home / ".FBReader" / "config.changes")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n  <group name=\"Style\">\n"
           "    <option name=\"Base:fontFamily\" value=\"WenQuanYi Micro Hei\" category=\"look\"/>\n"
           "  </group>\n</config>\n";
  }
};

}  // namespace bench_x
