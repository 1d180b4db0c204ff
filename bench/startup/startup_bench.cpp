// Start-up of the shipped program as a person sees it, timed from the outside:
//   - a fresh process for every run, started from a private copy of dist/ on its own virtual X screen
//     (Xvfb, 1440x900, with openbox as the window manager and a D-Bus session bus, as a desktop
//     session has, when they are installed);
//   - "first paint": the first time the pixels inside the program's window change;
//   - "painted": the last time they change before they stay the same for a second (the start page, or
//     the book's first page, is then on the screen whole);
//   - "idle": the moment after which the process (every thread) uses less than 2 ms of processor time
//     in the next second; "CPU" is the processor time it used until then;
//   - "peak": the process's peak resident memory when it is idle.
// Pixels are read back from the X server when it reports damage (XDamage on the root window), so the
// bench costs the programs nothing while they draw nothing. FBReader, when installed, is started with
// the 4.6 MB book in the same way, its runs interleaved with ours, and judged by the same rules.
//
//   bench_startup [--runs N] [--only none|book|big|fbreader] [--shots DIR] [--dist DIR] [--timeout S]
//                 [--baseline DIR]
//
// --baseline DIR: another build's dist/ (an earlier one, say) is started by the same rules, its runs
// interleaved with ours, so both are measured under the same load.
//
// The books are GB18030 novels made once in /tmp (chapters with headings, paragraphs of sentences).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <dirent.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/book_generator.h"
#include "tests/support/x_session.h"
#include "tests/support/x_window_manager.h"

namespace fs = std::filesystem;

namespace {

double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double LoadAverage() {
  double one = -1;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &one) != 1) one = -1;
    std::fclose(f);
  }
  return one;
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

using velm_test::SpawnChild;
using velm_test::StopChild;

// Processor time of every thread of a process, in nanoseconds, from the scheduler's own counts.
// Threads that ended keep the last time seen of them.
class CpuMeter {
 public:
  explicit CpuMeter(pid_t pid) : pid_(pid) {}
  double Ms() {
    const std::string dir = "/proc/" + std::to_string(pid_) + "/task";
    if (DIR* d = ::opendir(dir.c_str())) {
      while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const std::string p = dir + "/" + e->d_name + "/schedstat";
        const int fd = ::open(p.c_str(), O_RDONLY);
        if (fd < 0) continue;
        char buf[128];
        const ssize_t n = ::read(fd, buf, sizeof buf - 1);
        ::close(fd);
        if (n <= 0) continue;
        buf[n] = 0;
        seen_[std::atol(e->d_name)] = std::strtoull(buf, nullptr, 10);
      }
      ::closedir(d);
    }
    unsigned long long sum = 0;
    for (const auto& [tid, ns] : seen_) sum += ns;
    return static_cast<double>(sum) / 1e6;
  }

 private:
  pid_t pid_;
  std::map<long, unsigned long long> seen_;
};

long PeakRssKb(pid_t pid) {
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

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

std::vector<unsigned long> LongsProperty(Display* dpy, Window w, const char* name) {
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
  VirtualScreen() {
    XSetErrorHandler(IgnoreXError);
    display_ = velm_test::StartXvfb("1440x900x24", {}, &xvfb_);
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
    StopChild(wm_);
    StopChild(bus_);
    StopChild(xvfb_);
  }
  bool ok() const { return dpy_ != nullptr; }
  bool window_manager() const { return window_manager_; }
  const std::string& display() const { return display_; }
  // The session bus's address, "" without one.
  const std::string& bus_address() const { return bus_address_; }
  int fd() const { return ConnectionNumber(dpy_); }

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

  // The client areas (on the screen) of the top-level windows of a process.
  Box WindowsOf(pid_t pid) {
    Box all;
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
      int x = 0, y = 0;
      Window child;
      XTranslateCoordinates(dpy_, w, root_, 0, 0, &x, &y, &child);
      all.Add(x, y, a.width, a.height);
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

  bool SavePng(const fs::path& path, const Box& b) const {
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
    fs::create_directories(path.parent_path(), ec);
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
  Box pending_;
};

struct Figures {
  bool ok = false;
  double first_paint = -1, painted = -1, idle = -1, cpu = -1, peak_mb = -1;
  int ink = 0;
};

// One fresh process, watched until its window's pixels have stayed the same for a second and it has
// used (almost) no processor time for a second.
Figures Measure(VirtualScreen& screen, const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                const fs::path& cwd, const fs::path& output, double timeout_s, const fs::path& shot) {
  constexpr double kQuietMs = 1000, kQuietCpuMs = 2, kStepMs = 4;
  screen.Settle(300);
  struct Change {
    double t;
    Box box;
  };
  std::vector<Change> changes;
  const double t0 = NowMs();
  const pid_t pid = SpawnChild(argv, env, cwd, output);
  // Processor time is read every 2 ms on a thread of its own: reading back a window's pixels takes
  // the server a while, and idleness must not be dated by when that is done.
  class Sampler {
   public:
    Sampler(pid_t pid, double t0) : meter_(pid), thread_([this, t0] {
      while (!stop_) {
        const double t = NowMs() - t0, ms = meter_.Ms();
        {
          std::lock_guard<std::mutex> lock(mu_);
          samples_.emplace_back(t, ms);
        }
        ::usleep(2000);
      }
    }) {}
    ~Sampler() {
      stop_ = true;
      thread_.join();
    }
    std::vector<std::pair<double, double>> Samples() {  // (time, processor ms)
      std::lock_guard<std::mutex> lock(mu_);
      return samples_;
    }

   private:
    CpuMeter meter_;
    std::mutex mu_;
    std::vector<std::pair<double, double>> samples_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
  } sampler(pid, t0);
  Figures f;
  double idle_at = -1;
  long peak_kb = -1;
  size_t idle_scan = 0;
  while (true) {
    pollfd p{screen.fd(), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(kStepMs));
    // A change is dated when the server's report of it arrives, not after reading back its pixels
    // (a window's worth takes the server a while to hand over).
    const double reported = NowMs() - t0;
    const Box changed = screen.Update();
    const double now = NowMs() - t0;
    if (!changed.empty()) changes.push_back({reported, changed});
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      std::fprintf(stderr, "bench_startup: %s ended early (see %s)\n", argv[0].c_str(), output.c_str());
      return f;
    }
    const std::vector<std::pair<double, double>> cpu = sampler.Samples();
    // The first moment whose next second is quiet.
    while (idle_at < 0 && idle_scan < cpu.size()) {
      const auto& a = cpu[idle_scan];
      if (cpu.back().first < a.first + kQuietMs) break;
      size_t j = idle_scan;
      while (cpu[j].first < a.first + kQuietMs) ++j;
      if (cpu[j].second - a.second < kQuietCpuMs) {
        idle_at = a.first;
        f.cpu = a.second;
      } else {
        ++idle_scan;
      }
    }
    const bool still = !changes.empty() && now - changes.back().t >= kQuietMs;
    if (idle_at >= 0 && still && now >= idle_at + kQuietMs) {
      peak_kb = PeakRssKb(pid);
      break;
    }
    if (now > timeout_s * 1000) {
      std::fprintf(stderr, "bench_startup: %s did not settle within %.0f s\n", argv[0].c_str(), timeout_s);
      StopChild(pid);
      return f;
    }
  }
  const Box window = screen.WindowsOf(pid);
  for (const Change& c : changes) {
    if (!window.empty() && !c.box.Meets(window)) continue;
    if (f.first_paint < 0) f.first_paint = c.t;
    f.painted = c.t;
  }
  f.idle = idle_at;
  f.peak_mb = peak_kb / 1024.0;
  f.ink = window.empty() ? 0 : screen.Ink(window);
  f.ok = f.first_paint >= 0 && f.ink > 0;
  if (!shot.empty()) screen.SavePng(shot, window);
  StopChild(pid);
  if (!f.ok) std::fprintf(stderr, "bench_startup: %s showed nothing in its window\n", argv[0].c_str());
  return f;
}

// A private copy of the shipped folder (files hard-linked, the settings copied) with its own data.
struct Install {
  fs::path root, dist, appdata, home;
  explicit Install(const fs::path& from, const std::string& suffix = "") {
    root = fs::temp_directory_path() / ("velm_startup_bench_" + std::to_string(::getpid()) + suffix);
    fs::remove_all(root);
    dist = root / "install";
    appdata = root / "appdata";
    home = root / "home";
    fs::create_directories(appdata);
    fs::create_directories(home);
    velm_test::CopyShippedFolder(from, dist);
  }
  ~Install() { fs::remove_all(root); }
};

struct Series {
  std::vector<Figures> runs;
  std::vector<double> Pick(double Figures::*field) const {
    std::vector<double> v;
    for (const Figures& f : runs)
      if (f.ok) v.push_back(f.*field);
    return v;
  }
  std::string Cell(double Figures::*field, const char* unit = "ms") const {
    std::vector<double> v = Pick(field);
    if (v.empty()) return "-";
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.0f %s (%.0f-%.0f)", Median(v), unit, *std::min_element(v.begin(), v.end()),
                  *std::max_element(v.begin(), v.end()));
    return buf;
  }
  double Med(double Figures::*field) const { return Median(Pick(field)); }
};

void PrintRow(const char* name, const Series& s) {
  std::printf("%-34s %-22s %-22s %-22s %-20s %s\n", name, s.Cell(&Figures::first_paint).c_str(),
              s.Cell(&Figures::painted).c_str(), s.Cell(&Figures::idle).c_str(), s.Cell(&Figures::cpu).c_str(),
              s.Cell(&Figures::peak_mb, "MB").c_str());
}

void Target(const char* what, double value, double limit, const char* unit = "ms") {
  if (value < 0) return;
  std::printf("  %-58s %8.0f %s  target < %.0f %s  %s\n", what, value, unit, limit, unit,
              value < limit ? "met" : "NOT MET");
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  double timeout_s = 60;
  std::string only;
  fs::path shots, from = VELM_DIST_DIR, baseline;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--runs") runs = std::max(1, std::atoi(next().c_str()));
    else if (a == "--only") only = next();
    else if (a == "--shots") shots = next();
    else if (a == "--dist") from = next();
    else if (a == "--timeout") timeout_s = std::atof(next().c_str());
    else if (a == "--baseline") baseline = next();
    else {
      std::fprintf(stderr, "usage: bench_startup [--runs N] [--only none|book|big|fbreader] [--shots DIR] "
                           "[--dist DIR] [--timeout S] [--baseline DIR]\n");
      return 2;
    }
  }
  auto want = [&](const char* s) { return only.empty() || only == s; };
  for (const fs::path& dir : {from, baseline}) {
    if (!dir.empty() && !fs::exists(dir / "TavoReader")) {
      std::fprintf(stderr, "bench_startup: no program in %s\n", dir.c_str());
      return 1;
    }
  }
  const fs::path book_small = "/tmp/velm_startup_4.6mb_gb18030.txt", book_big = "/tmp/velm_startup_42mb_gb18030.txt";
  for (auto [path, mb] : {std::pair{book_small, 4.6}, std::pair{book_big, 42.0}}) {
    const size_t bytes = static_cast<size_t>(mb * 1024 * 1024);
    std::error_code ec;
    if (fs::exists(path) && fs::file_size(path, ec) >= bytes) continue;
    bench_books::WriteBook(path.string() + ".part", bytes, false, 936);
    fs::rename(path.string() + ".part", path);
  }
  const bool fbreader = std::system("command -v FBReader >/dev/null 2>&1") == 0;

  VirtualScreen screen;
  if (!screen.ok()) {
    std::fprintf(stderr, "bench_startup: no virtual X screen with XDamage (Xvfb missing?)\n");
    return 1;
  }
  Install install(from);
  std::unique_ptr<Install> base_install;
  if (!baseline.empty()) base_install = std::make_unique<Install>(baseline, "_baseline");
  auto env_of = [&](const Install& where) -> std::map<std::string, std::string> {
    return {{"DISPLAY", screen.display()},
            {"DBUS_SESSION_BUS_ADDRESS", screen.bus_address()},
            {"APPDATA", where.appdata.string()},
            {"HOME", where.home.string()},
            {"XDG_CONFIG_HOME", (where.home / ".config").string()},
            {"XDG_DATA_HOME", (where.home / ".local/share").string()},
            {"XDG_CACHE_HOME", (where.home / ".cache").string()},
            {"SDL_VIDEODRIVER", ""},
            {"TAVO_AUTOMATION", ""}};
  };
  // FBReader draws each line with one font and no fallback: it is given a font with the book's
  // characters (else it draws boxes, which would not be the book).
  fs::create_directories(install.home / ".FBReader");
  std::ofstream(install.home / ".FBReader" / "config.changes")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n  <group name=\"Style\">\n"
         "    <option name=\"Base:fontFamily\" value=\"WenQuanYi Micro Hei\" category=\"look\"/>\n"
         "  </group>\n</config>\n";
  // One start of a program: ours (from `where`), or FBReader (with our install's home).
  auto run = [&](const Install& where, const std::vector<std::string>& args, const std::string& name, bool last) {
    return Measure(screen, args, env_of(where), where.root, where.root / "output.txt", timeout_s,
                   last && !shots.empty() ? shots / (name + ".png") : fs::path());
  };
  auto tavo = [](const Install& where) { return (where.dist / "TavoReader").string(); };

  const double load_before = LoadAverage();
  std::printf("bench_startup: Xvfb 1440x900%s%s, %d runs each after one unmeasured, medians (min-max); "
              "load %.1f (1 min) at the start\n",
              screen.window_manager() ? " with openbox" : " without a window manager",
              screen.bus_address().empty() ? ", no session bus" : " and a session bus", runs, load_before);
  // Ours, then the baseline's, then FBReader's, run after run: each sees the same load.
  Series none, small, fb, big, base_none, base_small, base_big;
  auto series = [&](bool wanted, const std::vector<std::string>& extra, const char* name, Series* ours,
                    Series* base, bool with_fbreader) {
    if (!wanted && !with_fbreader) return;
    for (int i = 0; i <= runs; ++i) {
      auto add = [&](Series* to, Figures f) {
        if (i > 0) to->runs.push_back(f);
      };
      auto args = [&](const std::string& program) {
        std::vector<std::string> a{program};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
      };
      if (wanted) add(ours, run(install, args(tavo(install)), std::string("tavo_") + name, i == runs));
      if (wanted && base_install)
        add(base, run(*base_install, args(tavo(*base_install)), std::string("baseline_") + name, i == runs));
      if (with_fbreader) add(&fb, run(install, args("FBReader"), std::string("fbreader_") + name, i == runs));
    }
  };
  series(want("none"), {}, "no_book", &none, &base_none, false);
  series(want("book"), {book_small.string()}, "4.6mb", &small, &base_small, fbreader && want("fbreader"));
  series(want("big"), {book_big.string()}, "42mb", &big, &base_big, false);
  const double load_after = LoadAverage();

  std::printf("\n%-34s %-22s %-22s %-22s %-20s %s\n", "", "first paint", "painted", "idle", "CPU to idle", "peak");
  if (!none.runs.empty()) PrintRow("TavoReader, no book", none);
  if (!base_none.runs.empty()) PrintRow("  baseline, no book", base_none);
  if (!small.runs.empty()) PrintRow("TavoReader, 4.6 MB GB18030 book", small);
  if (!base_small.runs.empty()) PrintRow("  baseline, 4.6 MB book", base_small);
  if (!fb.runs.empty()) PrintRow("FBReader, the same book", fb);
  if (!big.runs.empty()) PrintRow("TavoReader, 42 MB GB18030 book", big);
  if (!base_big.runs.empty()) PrintRow("  baseline, 42 MB book", base_big);
  if (!fbreader && want("fbreader")) std::printf("(FBReader is not installed: apt-get install fbreader)\n");
  std::printf("load %.1f (1 min) at the end\n\n", load_after);

  Target("no book: first paint of the start page", none.Med(&Figures::first_paint), 150);
  Target("no book: idle", none.Med(&Figures::idle), 250);
  Target("4.6 MB book: first page painted", small.Med(&Figures::painted), 300);
  Target("4.6 MB book: idle", small.Med(&Figures::idle), 500);
  if (small.Med(&Figures::idle) > 0 && fb.Med(&Figures::idle) > 0)
    std::printf("  %-58s %8.2f x    target >= 2 x  %s\n", "4.6 MB book: FBReader's idle / ours",
                fb.Med(&Figures::idle) / small.Med(&Figures::idle),
                fb.Med(&Figures::idle) >= 2 * small.Med(&Figures::idle) ? "met" : "NOT MET");
  Target("42 MB book: first page painted", big.Med(&Figures::painted), 500);
  Target("42 MB book: idle", big.Med(&Figures::idle), 800);
  Target("42 MB book: peak memory", big.Med(&Figures::peak_mb), 112, "MB");
  return 0;
}
