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
// the 4.6 MB book in the same way, its runs interleaved with ours, and judged by the same rules; so is
// a bare SDL window of our window's size (bare_sdl_window), the floor any program on SDL and Xlib
// stands on here, to show how much of a start is the reader's own work.
//
//   bench_startup [--runs N] [--only none|book|big|fbreader|picture|padded|pictures] [--shots DIR]
//                 [--dist DIR] [--timeout S] [--baseline DIR] [--fresh]
//
// --only picture / padded / pictures (both; not run by default): the 4.6 MB book on an 8192 x 8192
// page picture ([PAGE] IMAGEPATH), the largest the codecs take, plain or padded to the 272 MiB read
// bound; besides the figures above, the window is pinged as a window manager does (_NET_WM_PING)
// every 100 ms until it settles: when it first answers, and the longest it kept a ping waiting (its
// X events, keys too, go unread meanwhile).
//
// --baseline DIR: another build's dist/ (an earlier one, say) is started by the same rules, its runs
// interleaved with ours, so both are measured under the same load; each figure's ratio (ours over
// the baseline's median) follows the table.
//
// --fresh: every start of ours and the baseline's from a copy of its own with an empty home, as a
// first start is (the settings' fill-ins written, the book's digest made, no caches); otherwise each
// program keeps one copy and home over its runs, as a person's later starts do.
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
#include <tuple>
#include <vector>

#include "support/book_generator.h"
#include "support/x_screen.h"

namespace fs = std::filesystem;

namespace {

using bench_x::Box;
using bench_x::CpuMeter;
using bench_x::Install;
using bench_x::LoadAverage;
using bench_x::NowMs;
using bench_x::PeakRssKb;
using bench_x::VirtualScreen;
using velm_test::SpawnChild;
using velm_test::StopChild;

double Median(const std::vector<double>& v) { return bench_x::MedianOf(v); }

struct Figures {
  bool ok = false;
  double first_paint = -1, painted = -1, idle = -1, cpu = -1, peak_mb = -1;
  // With pings (--only picture, padded): when the window first answered one, and the longest a
  // ping waited for its answer (or waited until the window settled, unanswered).
  double answers = -1, longest_wait = -1;
  // The longest wait of a ping sent once the window had answered one: how long a key or click
  // waited while the program went on starting (its picture decoded, say), not before it ran.
  double longest_after = -1;
  int ink = 0;
  int width = 0, height = 0;  // of the program's windows together
};

// Processor time (ms) of a process's threads of one name (/proc/<pid>/task/<tid>/comm), -1 when it
// has none.
double ThreadsCpuMs(pid_t pid, const std::string& name) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  double ms = -1;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream comm(dir + "/" + e->d_name + "/comm");
      std::string line;
      if (!std::getline(comm, line) || line != name) continue;
      const long long ns = bench_x::ThreadCpuNs(pid, std::atol(e->d_name));
      if (ns >= 0) ms = std::max(ms, 0.0) + ns / 1e6;
    }
    ::closedir(d);
  }
  return ms;
}

// One fresh process, watched until its window's pixels have stayed the same for a second and it has
// used (almost) no processor time for a second.
Figures Measure(VirtualScreen& screen, const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                const fs::path& cwd, const fs::path& output, double timeout_s, const fs::path& shot, bool ping = false) {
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
  // Pings every 100 ms to the program's windows while its picture is still changing.
  std::map<long, double> pings;  // serial -> sent
  long serial = 0;
  double last_ping = -1;
  double picture_cpu = -1, picture_cpu_at = 0;  // the picture thread's processor time, when it last grew
  auto take_pongs = [&](double now) {
    for (long k : screen.TakePongs()) {
      auto it = pings.find(k);
      if (it == pings.end()) continue;
      if (f.answers >= 0 && it->second >= f.answers) f.longest_after = std::max(f.longest_after, now - it->second);
      if (f.answers < 0) f.answers = now;
      f.longest_wait = std::max(f.longest_wait, now - it->second);
      pings.erase(it);
    }
  };
  while (true) {
    pollfd p{screen.fd(), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(kStepMs));
    // A change is dated when the server's report of it arrives, not after reading back its pixels
    // (a window's worth takes the server a while to hand over).
    const double reported = NowMs() - t0;
    const Box changed = screen.Update();
    const double now = NowMs() - t0;
    if (!changed.empty()) changes.push_back({reported, changed});
    if (ping) {
      take_pongs(now);
      const bool settling = changes.empty() || now - changes.back().t < 500;
      if (settling && now - last_ping >= 100) {
        last_ping = now;
        for (Window w : screen.ClientsOf(pid)) {
          pings[++serial] = now;
          screen.Ping(w, serial);
        }
      }
    }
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
    // Pinged, a window that has answered every ping and stayed the same for a second while its
    // picture thread (if any) used no processor time is taken as started, even if the process
    // never idles as a whole.
    if (ping) {
      const double picture_ms = ThreadsCpuMs(pid, "PagePicture");
      if (picture_ms != picture_cpu) picture_cpu = picture_ms, picture_cpu_at = now;
      if (idle_at < 0 && f.answers >= 0 && pings.empty() && still && now - picture_cpu_at >= kQuietMs) {
        peak_kb = PeakRssKb(pid);
        break;
      }
    }
    if (now > timeout_s * 1000) {
      std::fprintf(stderr, "bench_startup: %s did not settle within %.0f s\n", argv[0].c_str(), timeout_s);
      StopChild(pid);
      return f;
    }
  }
  if (ping) {
    take_pongs(NowMs() - t0);
    const double end = idle_at >= 0 ? idle_at + kQuietMs : NowMs() - t0;
    for (const auto& [k, sent] : pings) {
      f.longest_wait = std::max(f.longest_wait, end - sent);
      if (f.answers >= 0 && sent >= f.answers) f.longest_after = std::max(f.longest_after, end - sent);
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
  f.width = window.x1 - window.x0;
  f.height = window.y1 - window.y0;
  f.ok = f.first_paint >= 0 && f.ink > 0;
  if (!shot.empty()) screen.SavePng(shot, window);
  StopChild(pid);
  if (!f.ok) std::fprintf(stderr, "bench_startup: %s showed nothing in its window\n", argv[0].c_str());
  return f;
}

struct Series {
  std::vector<Figures> runs;
  std::vector<double> Pick(double Figures::*field) const {
    std::vector<double> v;
    for (const Figures& f : runs)
      if (f.ok && f.*field >= 0) v.push_back(f.*field);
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
  if (!s.Pick(&Figures::answers).empty() && s.Med(&Figures::answers) >= 0)
    std::printf("%-34s answers the desktop from %s; the longest it kept a ping waiting: %s, once it had answered "
                "one: %s\n",
                "", s.Cell(&Figures::answers).c_str(), s.Cell(&Figures::longest_wait).c_str(),
                s.Cell(&Figures::longest_after).c_str());
}

// A page picture at the pixel bound the codecs take (8192 x 8192, 256 MiB decoded), made once in
// /tmp: colour gradients with a little noise, so it compresses as a photo might. The padded copy is
// the same file grown to the bound picture files are read within (a hole after its last chunk).
fs::path PagePicture(bool padded) {
  const fs::path plain = "/tmp/velm_startup_8192.png", grown = "/tmp/velm_startup_8192_padded.png";
  constexpr uint64_t kReadBound = 272ull * 1024 * 1024;  // velm::codec::kMaxFileBytes
  std::error_code ec;
  if (!fs::exists(plain)) {
    const int n = 8192;
    std::vector<uint8_t> rgb(static_cast<size_t>(n) * n * 3);
    uint32_t seed = 12345;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        seed = seed * 1664525u + 1013904223u;
        uint8_t* p = &rgb[(static_cast<size_t>(y) * n + x) * 3];
        p[0] = static_cast<uint8_t>(x / 40 + (seed >> 29));
        p[1] = static_cast<uint8_t>(y / 40 + ((seed >> 26) & 7));
        p[2] = static_cast<uint8_t>((x + y) / 80);
      }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = n;
    image.height = n;
    image.format = PNG_FORMAT_RGB;
    const std::string part = plain.string() + ".part";
    if (!png_image_write_to_file(&image, part.c_str(), 0, rgb.data(), 0, nullptr)) return {};
    fs::rename(part, plain);
  }
  if (!padded) return plain;
  if (!fs::exists(grown) || fs::file_size(grown, ec) != kReadBound) {
    fs::copy_file(plain, grown, fs::copy_options::overwrite_existing, ec);
    if (ec || ::truncate(grown.c_str(), static_cast<off_t>(kReadBound)) != 0) return {};
  }
  return grown;
}

// The install's settings name the page picture as its background ([PAGE], as the page options
// write it).
bool UsePagePicture(const Install& where, const fs::path& picture) {
  const fs::path ini = where.dist / "object_config" / "module.ini";
  std::ifstream in(ini, std::ios::binary);
  if (!in) return false;
  std::string text, line, section;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') section = line;
    const bool ours = line.rfind("IMAGEPATH=", 0) == 0 || line.rfind("COLOR=", 0) == 0 ||
                      line.rfind("SHOWPAGE=", 0) == 0 || line.rfind("NIPPLE=", 0) == 0;
    if (section == "[PAGE]" && ours) continue;
    text += line + "\n";
    if (line == "[PAGE]") text += "IMAGEPATH=" + picture.string() + "\nCOLOR=false\nSHOWPAGE=true\nNIPPLE=\n";
  }
  in.close();
  std::ofstream(ini, std::ios::binary | std::ios::trunc) << text;
  return text.find("IMAGEPATH=" + picture.string()) != std::string::npos;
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
  bool fresh = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--runs") runs = std::max(1, std::atoi(next().c_str()));
    else if (a == "--only") only = next();
    else if (a == "--shots") shots = next();
    else if (a == "--dist") from = next();
    else if (a == "--timeout") timeout_s = std::atof(next().c_str());
    else if (a == "--baseline") baseline = next();
    else if (a == "--fresh") fresh = true;
    else {
      std::fprintf(stderr, "usage: bench_startup [--runs N] [--only none|book|big|fbreader|picture|padded|pictures] [--shots DIR] "
                           "[--dist DIR] [--timeout S] [--baseline DIR] [--fresh]\n");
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
  Install install(from, "velm_startup_bench");
  std::unique_ptr<Install> base_install;
  if (!baseline.empty()) base_install = std::make_unique<Install>(baseline, "velm_startup_bench_baseline");
  auto env_of = [&](const Install& where) { return where.Env(screen); };
  install.ConfigureFbreader();
  // One start of a program: ours (from `where`), or FBReader (with our install's home).
  auto run = [&](const Install& where, const std::vector<std::string>& args, const std::string& name, bool last) {
    return Measure(screen, args, env_of(where), where.root, where.root / "output.txt", timeout_s,
                   last && !shots.empty() ? shots / (name + ".png") : fs::path());
  };
  auto tavo = [](const Install& where) { return (where.dist / "TavoReader").string(); };
  // Ours or the baseline's program (args[0] is replaced by the program of the copy it runs from).
  int fresh_count = 0;
  auto run_tavo = [&](const Install& kept, std::vector<std::string> args, const std::string& name, bool last) {
    if (!fresh) {
      args[0] = tavo(kept);
      return run(kept, args, name, last);
    }
    const Install once(kept.source, kept.name + "_fresh" + std::to_string(++fresh_count));
    args[0] = tavo(once);
    return run(once, args, name, last);
  };

  const double load_before = LoadAverage();
  std::printf("bench_startup: Xvfb 1440x900%s%s, %d runs each after one unmeasured, medians (min-max); "
              "load %.1f (1 min) at the start\n",
              screen.window_manager() ? " with openbox" : " without a window manager",
              screen.bus_address().empty() ? ", no session bus" : " and a session bus", runs, load_before);
  // Ours, then the baseline's, then FBReader's, run after run: each sees the same load.
  Series none, small, fb, bare, big, base_none, base_small, base_big;
  int window_w = 0, window_h = 0;  // of our last run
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
      if (wanted) {
        const Figures f = run_tavo(install, args(""), std::string("tavo_") + name, i == runs);
        if (f.ok) window_w = f.width, window_h = f.height;
        add(ours, f);
      }
      if (wanted && base_install) add(base, run_tavo(*base_install, args(""), std::string("baseline_") + name, i == runs));
      if (with_fbreader) {
        add(&fb, run(install, args("FBReader"), std::string("fbreader_") + name, i == runs));
        std::vector<std::string> bare_args{VELM_BARE_WINDOW};
        if (window_w > 0 && window_h > 0) bare_args.insert(bare_args.end(), {std::to_string(window_w), std::to_string(window_h)});
        add(&bare, run(install, bare_args, std::string("bare_") + name, i == runs));
      }
    }
  };
  series(want("none"), {}, "no_book", &none, &base_none, false);
  // FBReader runs beside the 4.6 MB book ("--only book" too), or alone ("--only fbreader").
  const bool with_fbreader = fbreader && (want("fbreader") || only == "book");
  series(want("book"), {book_small.string()}, "4.6mb", &small, &base_small, with_fbreader);
  series(want("big"), {book_big.string()}, "42mb", &big, &base_big, false);
  // The 4.6 MB book on a page picture at the pixel bound, plain and padded to the read bound: the
  // window must paint and answer while the picture is decoded.
  Series picture, padded, base_picture, base_padded;
  for (auto [name, grown, to, base_to] : {std::tuple{"picture", false, &picture, &base_picture},
                                          std::tuple{"padded", true, &padded, &base_padded}}) {
    if (!(only == name || only == "pictures")) continue;
    const fs::path file = PagePicture(grown);
    Install with(from, std::string("velm_startup_bench_") + name);
    std::unique_ptr<Install> base_with;
    if (!baseline.empty()) base_with = std::make_unique<Install>(baseline, std::string("velm_startup_bench_base_") + name);
    if (file.empty() || !UsePagePicture(with, file) || (base_with && !UsePagePicture(*base_with, file))) {
      std::fprintf(stderr, "bench_startup: no page picture for the %s series\n", name);
      continue;
    }
    auto measure = [&](const Install& where, const std::string& shot, int i) {
      return Measure(screen, {tavo(where), book_small.string()}, env_of(where), where.root, where.root / "output.txt",
                     timeout_s, i == runs && !shots.empty() ? shots / (shot + ".png") : fs::path(), true);
    };
    for (int i = 0; i <= runs; ++i) {
      const Figures f = measure(with, std::string("tavo_") + name, i);
      if (i > 0) to->runs.push_back(f);
      if (base_with) {
        const Figures b = measure(*base_with, std::string("baseline_") + name, i);
        if (i > 0) base_to->runs.push_back(b);
      }
    }
  }
  const double load_after = LoadAverage();

  std::printf("\n%-34s %-22s %-22s %-22s %-20s %s\n", "", "first paint", "painted", "idle", "CPU to idle", "peak");
  if (!none.runs.empty()) PrintRow("TavoReader, no book", none);
  if (!base_none.runs.empty()) PrintRow("  baseline, no book", base_none);
  if (!small.runs.empty()) PrintRow("TavoReader, 4.6 MB GB18030 book", small);
  if (!base_small.runs.empty()) PrintRow("  baseline, 4.6 MB book", base_small);
  if (!fb.runs.empty()) PrintRow("FBReader, the same book", fb);
  if (!bare.runs.empty()) {
    char name[64];
    std::snprintf(name, sizeof name, "A bare SDL window, %dx%d", bare.runs.back().width, bare.runs.back().height);
    PrintRow(name, bare);
  }
  if (!big.runs.empty()) PrintRow("TavoReader, 42 MB GB18030 book", big);
  if (!base_big.runs.empty()) PrintRow("  baseline, 42 MB book", base_big);
  if (!picture.runs.empty()) PrintRow("4.6 MB book, 8192x8192 page picture", picture);
  if (!base_picture.runs.empty()) PrintRow("  baseline, the same", base_picture);
  if (!padded.runs.empty()) PrintRow("  the picture padded to 272 MiB", padded);
  if (!base_padded.runs.empty()) PrintRow("  baseline, padded", base_padded);
  if (!fbreader && want("fbreader")) std::printf("(FBReader is not installed: apt-get install fbreader)\n");
  std::printf("load %.1f (1 min) at the end%s\n\n", load_after, fresh ? "; every start from a fresh copy and home" : "");
  // Ours over the baseline's, figure by figure (medians; below 1: ours is quicker or takes less).
  auto ratios = [](const char* name, const Series& ours, const Series& base) {
    if (ours.runs.empty() || base.runs.empty()) return;
    std::printf("  ours / baseline, %-22s", name);
    for (auto [label, field] : {std::pair{"first paint", &Figures::first_paint}, std::pair{"painted", &Figures::painted},
                                std::pair{"idle", &Figures::idle}, std::pair{"CPU", &Figures::cpu}}) {
      const double a = ours.Med(field), b = base.Med(field);
      if (a > 0 && b > 0) std::printf(" %s %.2fx", label, a / b);
    }
    std::printf("\n");
  };
  ratios("no book:", none, base_none);
  ratios("4.6 MB book:", small, base_small);
  ratios("42 MB book:", big, base_big);
  ratios("8192x8192 picture:", picture, base_picture);
  ratios("padded picture:", padded, base_padded);
  if (base_install) std::printf("\n");

  Target("no book: first paint of the start page", none.Med(&Figures::first_paint), 150);
  Target("no book: idle", none.Med(&Figures::idle), 250);
  Target("4.6 MB book: first page painted", small.Med(&Figures::painted), 300);
  Target("4.6 MB book: idle", small.Med(&Figures::idle), 500);
  if (small.Med(&Figures::idle) > 0 && fb.Med(&Figures::idle) > 0)
    std::printf("  %-58s %8.2f x    target >= 2 x  %s\n", "4.6 MB book: FBReader's idle / ours",
                fb.Med(&Figures::idle) / small.Med(&Figures::idle),
                fb.Med(&Figures::idle) >= 2 * small.Med(&Figures::idle) ? "met" : "NOT MET");
  if (small.Med(&Figures::cpu) > 0 && fb.Med(&Figures::cpu) > 0)
    std::printf("  %-58s %8.2f x    target >= 2 x  %s\n", "4.6 MB book: FBReader's CPU to idle / ours",
                fb.Med(&Figures::cpu) / small.Med(&Figures::cpu),
                fb.Med(&Figures::cpu) >= 2 * small.Med(&Figures::cpu) ? "met" : "NOT MET");
  if (small.Med(&Figures::cpu) > 0 && fb.Med(&Figures::cpu) > 0 && bare.Med(&Figures::cpu) > 0)
    std::printf("  4.6 MB book: beyond a bare SDL window, ours takes %.0f ms of processor time, FBReader %.0f ms;\n"
                "  half of FBReader's whole leaves %.0f ms for ours beyond the bare window\n",
                small.Med(&Figures::cpu) - bare.Med(&Figures::cpu), fb.Med(&Figures::cpu) - bare.Med(&Figures::cpu),
                fb.Med(&Figures::cpu) / 2 - bare.Med(&Figures::cpu));
  Target("42 MB book: first page painted", big.Med(&Figures::painted), 500);
  Target("42 MB book: idle", big.Med(&Figures::idle), 800);
  Target("42 MB book: peak memory", big.Med(&Figures::peak_mb), 112, "MB");
  return 0;
}
