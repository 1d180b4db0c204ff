// A page turn as a person sees it, beside another program's: both programs open the same UTF-8 book
// side by side on one virtual X screen (Xvfb 2880x1000 with openbox and a session bus), and their
// turns alternate, so both see the same load. The other program is FBReader, or another build of
// ours (`--baseline DIR`: an earlier commit's dist/, built with scripts/run.sh in a worktree of it).
// Each turn is:
//   - the program's window is made the active one, and the screen is left to settle;
//   - Page Down is pressed and let go through XTest (the key every program here turns a page by);
//   - "painted": the last change of the pixels inside the program's page area, dated when the server
//     reported it (the new page is whole on screen); the page area is the largest area that changed
//     at once in the program's first turn; "settled": the last change anywhere in its window, before
//     the window stays the same for half a second (FBReader's tool bar shows the page number later);
//   - the processor time the program used for the turn (all its threads, and its UI thread: the
//     main thread of both), and the X server's (which includes reading back what changed, done
//     alike for both programs).
// Medians (with their spread) of ours, the other's and the ratio, first on the machine as it is,
// then with a busy loop on every core (`--load N` busy loops; 0 leaves that part out).
//
// With a baseline, a long session follows as well: 1,000 page turns, 100 finds and 40 chapter jumps
// (`--session-turns N`: N turns, N/10 finds, N/25 jumps; 0 leaves it out), given as a person gives
// them through X: Page Down; Ctrl+F, a number typed (the chapter headings hold them), Enter and
// Escape; a click on a row of the chapter list. Each step waits until the window has changed and then
// stayed the same for a moment. The session runs in 20 rounds, a part of it for each program, so that
// both see the same load; the processor time is summed over the parts (every thread of the program).
// In the turns and in the session's rounds each program goes first every other time.
//
// `--callgrind`: both programs run under valgrind's callgrind, and the figures are the instructions
// they executed (every thread; the counts are zeroed once the windows show and dumped after each
// series), which a loaded machine does not change; the times are then meaningless and the busy
// phase is left out. `callgrind_annotate` reads the dumps kept in `--keep DIR` (per function).
//
//   bench_turn [--turns N] [--load N] [--dist DIR] [--baseline DIR] [--session-turns N] [--callgrind]
//              [--keep DIR] [--book-mb M] [--shots DIR]
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/book_generator.h"
#include "support/x_screen.h"

namespace fs = std::filesystem;

namespace {

using bench_x::Activate;
using bench_x::Box;
using bench_x::CpuMeter;
using bench_x::Install;
using bench_x::NowMs;
using bench_x::StartLoad;
using bench_x::StopLoad;
using bench_x::VirtualScreen;

struct Turn {
  bool ok = false;
  double painted = -1, settled = -1, cpu = -1, ui_cpu = -1, server_cpu = -1;
};

struct Program {
  Program(std::string n, bool t) : name(std::move(n)), tavo(t) {}
  std::string name;
  bool tavo;  // ours or a baseline of ours (their chapter list and find bar are where ours are)
  pid_t pid = 0;
  Window window = 0;
  Box page;  // on the screen, found at the first turn
  std::vector<Turn> quiet, loaded;
  // Under callgrind: where its counts are dumped, and the instructions of each series.
  fs::path dumps;
  double turn_instructions = -1, session_instructions = -1;
  int turns_counted = 0;
  // The long session: processor time over its parts, and the steps that showed no change.
  double session_cpu = 0;
  int session_missed = 0;
  // Over the session's parts, from the kernel's counts of the whole process: processor time in the
  // program's own code and in the kernel for it (ms), and the page faults it met.
  double session_user = 0, session_system = 0, session_faults = 0;
};

// The whole process's user and system time (ms) and minor page faults, from /proc/<pid>/stat.
struct Usage {
  double user = 0, system = 0, faults = 0;
};
Usage UsageOf(pid_t pid) {
  Usage u;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = all.rfind(')');
  if (close == std::string::npos) return u;
  // After the name: state (3), ..., minflt (10), ..., utime (14), stime (15).
  std::vector<std::string> f;
  size_t at = close + 2;
  while (at < all.size()) {
    const size_t end = all.find(' ', at);
    f.push_back(all.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  if (f.size() < 13) return u;
  const double tick_ms = 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
  u.faults = std::atof(f[7].c_str());
  u.user = std::atof(f[11].c_str()) * tick_ms;
  u.system = std::atof(f[12].c_str()) * tick_ms;
  return u;
}

// The slowness the waits allow for (valgrind runs a program some 50 times slower).
double g_slow = 1;

// Waits until the process shows a window and the screen has stayed the same for a second.
bool WaitShown(VirtualScreen& screen, Program& p, double timeout_ms) {
  p.window = bench_x::WaitForWindow(screen, p.pid, timeout_ms);
  if (!p.window) return false;
  screen.Settle(static_cast<int>(1000 * g_slow));
  return true;
}

void MoveTo(VirtualScreen& screen, Window w, int x, int y, int width, int height) {
  XMoveResizeWindow(screen.dpy(), w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(screen.dpy(), False);
}

// ---- callgrind's counts ----------------------------------------------------------------------------

// Runs callgrind_control with `what` (-z zero, -d dump) for the process; false when it failed.
bool Callgrind(const char* what, pid_t pid) {
  const std::string cmd = std::string("callgrind_control ") + what + " " + std::to_string(pid) + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// The instructions of the newest dump in `dir` (its "summary:" line), -1 when there is none.
double NewestDumpInstructions(const fs::path& dir) {
  fs::path newest;
  fs::file_time_type when{};
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.path().filename().string().rfind("callgrind.out", 0) != 0) continue;
    if (newest.empty() || e.last_write_time() > when) newest = e.path(), when = e.last_write_time();
  }
  if (newest.empty()) return -1;
  std::ifstream in(newest);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("summary:", 0) == 0) return std::atof(line.c_str() + 8);
  return -1;
}

// Dumps the counts since they were last zeroed and answers them, named `label` in the dump folder.
double DumpInstructions(Program& p, const std::string& label) {
  if (!Callgrind("-d", p.pid)) return -1;
  const double n = NewestDumpInstructions(p.dumps);
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(p.dumps, ec)) {
    const std::string f = e.path().filename().string();
    if (f.rfind("callgrind.out.", 0) == 0 && f.find('.', 14) != std::string::npos)
      fs::rename(e.path(), p.dumps / (label + "." + f), ec);
  }
  return n;
}

// ---- Input as a person gives it ----------------------------------------------------------------------

void Key(Display* dpy, KeySym sym, KeySym modifier = NoSymbol) {
  const KeyCode key = XKeysymToKeycode(dpy, sym);
  const KeyCode mod = modifier != NoSymbol ? XKeysymToKeycode(dpy, modifier) : 0;
  if (mod) XTestFakeKeyEvent(dpy, mod, True, CurrentTime);
  XTestFakeKeyEvent(dpy, key, True, CurrentTime);
  XTestFakeKeyEvent(dpy, key, False, CurrentTime);
  if (mod) XTestFakeKeyEvent(dpy, mod, False, CurrentTime);
  XFlush(dpy);
}

void Click(Display* dpy, int x, int y) {
  XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
  XFlush(dpy);
}

// After a step: waits until the window changed and then stayed the same for `quiet_ms`; false when
// nothing changed within the limit.
bool WaitDrawn(VirtualScreen& screen, const Box& window, double quiet_ms) {
  const double t0 = NowMs(), limit = 5000 * g_slow;
  double changed_at = -1;
  while (true) {
    pollfd pf{screen.fd(), POLLIN, 0};
    ::poll(&pf, 1, 4);
    const double reported = NowMs();
    if (screen.Update().Meets(window)) changed_at = reported;
    const double now = NowMs();
    if (changed_at >= 0 && now - changed_at >= quiet_ms) return true;
    if (now - t0 > limit) return changed_at >= 0;
  }
}

// One turn of one program, timed from the key to the last change inside its page area. The page
// area is found at the program's first turn: the largest area that changed at once inside its
// window (the page, with whatever changed in the same paint); later changes elsewhere (a tool bar's
// page number, say) do not count.
Turn TurnPage(VirtualScreen& screen, Program& p) {
  const double quiet_ms = 500 * g_slow, limit_ms = 5000 * g_slow;
  Activate(screen, p.window);
  screen.Settle(static_cast<int>(300 * g_slow));
  const Box window = screen.BoxOf(p.window);
  const bool calibrating = p.page.empty();
  screen.Watch(calibrating ? window : p.page);
  CpuMeter all(p.pid), server(screen.server_pid());
  const double cpu0 = all.Ms(), server0 = server.Ms();
  const long long ui0 = bench_x::ThreadCpuNs(p.pid, p.pid);
  Display* dpy = screen.dpy();
  const double t0 = NowMs();
  Key(dpy, XK_Next);
  Turn t;
  double last = -1, settled = -1;
  Box largest;
  long seen = 0;
  while (true) {
    pollfd pf{screen.fd(), POLLIN, 0};
    ::poll(&pf, 1, 4);
    // A change is dated when the server's report of it arrives, not after its pixels are read back.
    const double reported = NowMs();
    const Box changed = screen.Update();
    if (screen.WatchedChanges() > seen) {
      seen = screen.WatchedChanges();
      last = reported;
    }
    if (changed.Meets(window)) {
      settled = reported;
      const long area = static_cast<long>(changed.x1 - changed.x0) * (changed.y1 - changed.y0);
      if (area > static_cast<long>(largest.x1 - largest.x0) * (largest.y1 - largest.y0)) largest = changed;
    }
    const double now = NowMs();
    if (settled >= 0 && now - settled >= quiet_ms) break;
    if (now - t0 > limit_ms) break;
  }
  if (last < 0) {
    std::fprintf(stderr, "bench_turn: %s showed no change within %.0f ms\n", p.name.c_str(), limit_ms);
    return t;
  }
  if (calibrating) p.page = largest;
  t.ok = true;
  t.painted = last - t0;
  t.settled = settled - t0;
  t.cpu = all.Ms() - cpu0;
  t.server_cpu = server.Ms() - server0;
  const long long ui1 = bench_x::ThreadCpuNs(p.pid, p.pid);
  t.ui_cpu = ui0 >= 0 && ui1 >= 0 ? static_cast<double>(ui1 - ui0) / 1e6 : -1;
  return t;
}

// The reader's chapter list: row `index` (0 first), from its window's client area (the system, tool
// and title bars above the reading area, the list's heading, rows of 30 pixels).
void ClickChapter(VirtualScreen& screen, const Box& window, int index) {
  constexpr int kReadingTop = 35 + 40 + 1 + 36 + 1;
  Click(screen.dpy(), window.x0 + 80, window.y0 + kReadingTop + 34 + 30 * index + 15);
}

// One part of the long session for one program: `turns` turns, `finds` finds and `jumps` chapter
// jumps, spread evenly; its processor time is added to the program's.
void SessionPart(VirtualScreen& screen, Program& p, int turns, int finds, int jumps, int part) {
  Activate(screen, p.window);
  screen.Settle(static_cast<int>(300 * g_slow));
  const Box window = screen.BoxOf(p.window);
  Display* dpy = screen.dpy();
  const double quiet = 60 * g_slow;
  CpuMeter all(p.pid);
  const double cpu0 = all.Ms();
  const Usage u0 = UsageOf(p.pid);
  auto step = [&](auto&& act) {
    act();
    if (!WaitDrawn(screen, window, quiet)) ++p.session_missed;
  };
  const int steps = finds + jumps;
  int turned = 0;
  for (int s = 0; s < steps; ++s) {
    // The turns before this find or jump.
    const int until = turns * (s + 1) / steps;
    for (; turned < until; ++turned) step([&] { Key(dpy, XK_Next); });
    const int n = part * steps + s;
    if (s < finds) {
      // A chapter heading's number, found from the page shown on.
      step([&] { Key(dpy, XK_f, XK_Control_L); });
      const std::string number = std::to_string(2 + n % 37);
      for (const char c : number) step([&] { Key(dpy, XK_0 + (c - '0')); });
      step([&] { Key(dpy, XK_Return); });
      step([&] { Key(dpy, XK_Escape); });
    } else {
      step([&] { ClickChapter(screen, window, (n * 7) % 12); });
    }
  }
  for (; turned < turns; ++turned) step([&] { Key(dpy, XK_Next); });
  p.session_cpu += all.Ms() - cpu0;
  const Usage u1 = UsageOf(p.pid);
  p.session_user += u1.user - u0.user;
  p.session_system += u1.system - u0.system;
  p.session_faults += u1.faults - u0.faults;
}

// ---- Figures -----------------------------------------------------------------------------------------

std::vector<double> Pick(const std::vector<Turn>& turns, double Turn::*field) {
  std::vector<double> v;
  for (const Turn& t : turns)
    if (t.ok) v.push_back(t.*field);
  return v;
}

std::string Cell(const std::vector<Turn>& turns, double Turn::*field) {
  std::vector<double> v = Pick(turns, field);
  if (v.empty()) return "-";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f (%.1f-%.1f)", bench_x::MedianOf(v), *std::min_element(v.begin(), v.end()),
                *std::max_element(v.begin(), v.end()));
  return buf;
}

double Med(const std::vector<Turn>& turns, double Turn::*field) { return bench_x::MedianOf(Pick(turns, field)); }

// A sum of processor time over turns (ms): what a turn costs on average, less swayed than a median
// by the odd turn that meets a timer.
double Mean(const std::vector<Turn>& turns, double Turn::*field) {
  const std::vector<double> v = Pick(turns, field);
  if (v.empty()) return -1;
  double sum = 0;
  for (double x : v) sum += x;
  return sum / static_cast<double>(v.size());
}

void PrintPhase(const char* title, const Program& ours, const Program& other, bool loaded) {
  const std::vector<Turn>& a = loaded ? ours.loaded : ours.quiet;
  const std::vector<Turn>& b = loaded ? other.loaded : other.quiet;
  std::printf("\n%s: %zu turns of each, medians (min-max), ms\n", title, Pick(a, &Turn::painted).size());
  const std::string versus = "ours / " + other.name;
  std::printf("  %-26s %-22s %-22s %s\n", "", ours.name.c_str(), other.name.c_str(), versus.c_str());
  struct Row {
    const char* name;
    double Turn::*field;
  };
  for (const Row& r : {Row{"key to page painted", &Turn::painted}, Row{"key to window settled", &Turn::settled},
                       Row{"UI-thread CPU per turn", &Turn::ui_cpu},
                       Row{"process CPU per turn", &Turn::cpu}, Row{"X server CPU per turn", &Turn::server_cpu}}) {
    const double x = Med(a, r.field), y = Med(b, r.field);
    char ratio[32] = "-";
    if (x >= 0 && y > 0) std::snprintf(ratio, sizeof ratio, "%.2f", x / y);
    std::printf("  %-26s %-22s %-22s %s\n", r.name, Cell(a, r.field).c_str(), Cell(b, r.field).c_str(), ratio);
  }
  for (const Row& r : {Row{"UI-thread CPU, mean", &Turn::ui_cpu}, Row{"process CPU, mean", &Turn::cpu}}) {
    const double x = Mean(a, r.field), y = Mean(b, r.field);
    char ratio[32] = "-";
    if (x >= 0 && y > 0) std::snprintf(ratio, sizeof ratio, "%.2f", x / y);
    std::printf("  %-26s %-22.2f %-22.2f %s\n", r.name, x, y, ratio);
  }
}

void Target(const char* what, double ours, double other, const char* unit) {
  if (ours < 0 || other <= 0) return;
  std::printf("  %-52s %10.2f %s / %10.2f %s = %5.2f x  target <= 1 x  %s\n", what, ours, unit, other, unit,
              ours / other, ours <= other ? "met" : "NOT MET");
}

}  // namespace

int main(int argc, char** argv) {
  int turns = 20;
  int load = static_cast<int>(std::thread::hardware_concurrency());
  int session_turns = 1000;
  double book_mb = 2;
  bool callgrind = false;
  fs::path from = VELM_DIST_DIR, baseline, shots, keep;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--turns") turns = std::max(1, std::atoi(next().c_str()));
    else if (a == "--load") load = std::max(0, std::atoi(next().c_str()));
    else if (a == "--dist") from = next();
    else if (a == "--baseline") baseline = next();
    else if (a == "--session-turns") session_turns = std::max(0, std::atoi(next().c_str()));
    else if (a == "--callgrind") callgrind = true;
    else if (a == "--keep") keep = next();
    else if (a == "--book-mb") book_mb = std::max(0.5, std::atof(next().c_str()));
    else if (a == "--shots") shots = next();
    else {
      std::fprintf(stderr,
                   "usage: bench_turn [--turns N] [--load N] [--dist DIR] [--baseline DIR] [--session-turns N] "
                   "[--callgrind] [--keep DIR] [--book-mb M] [--shots DIR]\n");
      return 2;
    }
  }
  for (const fs::path& dir : {from, baseline}) {
    if (!dir.empty() && !fs::exists(dir / "TavoReader")) {
      std::fprintf(stderr, "bench_turn: no program in %s\n", dir.c_str());
      return 1;
    }
  }
  const bool with_baseline = !baseline.empty();
  if (!with_baseline && std::system("command -v FBReader >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "bench_turn: FBReader is not installed (apt-get install fbreader); or give --baseline DIR\n");
    return 1;
  }
  if (callgrind && std::system("command -v valgrind >/dev/null 2>&1 && command -v callgrind_control >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "bench_turn: --callgrind needs valgrind (apt-get install valgrind)\n");
    return 1;
  }
  if (callgrind) {
    g_slow = 25;
    load = 0;
  }
  if (!with_baseline) session_turns = 0;
  const fs::path book = "/tmp/velm_turn_utf8_" + std::to_string(static_cast<int>(book_mb * 10)) + ".txt";
  if (!fs::exists(book)) {
    bench_books::WriteBook(book.string() + ".part", static_cast<size_t>(book_mb * 1024 * 1024), false, 65001);
    fs::rename(book.string() + ".part", book);
  }
  VirtualScreen screen("2880x1000x24");
  if (!screen.ok()) {
    std::fprintf(stderr, "bench_turn: no virtual X screen with XDamage (Xvfb missing?)\n");
    return 1;
  }
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(screen.dpy(), &event, &error, &major, &minor)) {
    std::fprintf(stderr, "bench_turn: the X server has no XTest\n");
    return 1;
  }
  Install install(from, "velm_turn_bench");
  std::unique_ptr<Install> base_install;
  if (with_baseline) base_install = std::make_unique<Install>(baseline, "velm_turn_bench_baseline");
  install.ConfigureFbreader();
  Program ours("TavoReader", true), other(with_baseline ? "baseline" : "FBReader", with_baseline);
  auto spawn = [&](Program& p, const Install& where, const std::string& program) {
    std::vector<std::string> args;
    if (callgrind) {
      p.dumps = keep.empty() ? where.root / "callgrind" : keep / p.name;
      fs::create_directories(p.dumps);
      args = {"valgrind", "--tool=callgrind", "--callgrind-out-file=" + (p.dumps / "callgrind.out.%p").string()};
    }
    args.push_back(program);
    args.push_back(book.string());
    p.pid = velm_test::SpawnChild(args, where.Env(screen), where.root, where.root / (p.name + "_output.txt"));
  };
  spawn(ours, install, (install.dist / "TavoReader").string());
  if (with_baseline)
    spawn(other, *base_install, (base_install->dist / "TavoReader").string());
  else
    spawn(other, install, "FBReader");
  const double show_limit = 60000 * (callgrind ? 10 : 1);
  bool ok = WaitShown(screen, ours, show_limit) && WaitShown(screen, other, show_limit);
  if (!ok) {
    std::fprintf(stderr, "bench_turn: a program showed no window (see %s)\n", install.root.c_str());
    velm_test::StopChild(ours.pid);
    velm_test::StopChild(other.pid);
    return 1;
  }
  // Side by side, the same size: the one our main layout asks for.
  const int w = 1420, h = 860;
  MoveTo(screen, ours.window, 0, 60, w, h);
  MoveTo(screen, other.window, 1450, 60, w, h);
  screen.Settle(static_cast<int>(1500 * g_slow));

  const double load_before = bench_x::LoadAverage();
  std::printf("bench_turn: Xvfb 2880x1000%s, a %.1f MB UTF-8 book, windows %dx%d, beside %s; load %.1f (1 min) at the start%s\n",
              screen.window_manager() ? " with openbox" : " without a window manager", book_mb, w, h,
              with_baseline ? baseline.c_str() : "FBReader", load_before,
              callgrind ? "; under callgrind (instructions counted)" : "");
  auto series = [&](bool loaded) {
    // The first turns of each are not counted: pages and glyphs met for the first time.
    for (int i = 0; i < turns + 2; ++i) {
      if (callgrind && i == 2)
        for (Program* p : {&ours, &other}) Callgrind("-z", p->pid);
      // Each goes first every other time: the first of a pair pays for what the second's turn leaves
      // behind (a tenth more processor here), which would count against one of them.
      for (Program* p : i % 2 ? std::vector<Program*>{&other, &ours} : std::vector<Program*>{&ours, &other}) {
        Turn t = TurnPage(screen, *p);
        if (i >= 2) {
          (loaded ? p->loaded : p->quiet).push_back(t);
          if (t.ok) ++p->turns_counted;
        }
      }
    }
    if (callgrind)
      for (Program* p : {&ours, &other}) p->turn_instructions = DumpInstructions(*p, "turns");
  };
  series(false);
  if (!shots.empty()) {
    screen.SavePng(shots / "tavo_turn.png", screen.BoxOf(ours.window));
    screen.SavePng(shots / (other.name + "_turn.png"), screen.BoxOf(other.window));
  }
  if (load > 0) {
    std::vector<pid_t> busy = StartLoad(load);
    ::usleep(500000);
    series(true);
    StopLoad(busy);
  }
  // The long session, in rounds: the same part for each.
  constexpr int kRounds = 20;
  const int session_finds = session_turns / 10, session_jumps = session_turns / 25;
  double session_load0 = -1, session_load1 = -1;
  if (session_turns > 0) {
    session_load0 = bench_x::LoadAverage();
    if (callgrind)
      for (Program* p : {&ours, &other}) Callgrind("-z", p->pid);
    for (int r = 0; r < kRounds; ++r) {
      auto share = [&](int n) { return n * (r + 1) / kRounds - n * r / kRounds; };
      for (Program* p : r % 2 ? std::vector<Program*>{&other, &ours} : std::vector<Program*>{&ours, &other})
        SessionPart(screen, *p, share(session_turns), share(session_finds), share(session_jumps), r);
    }
    if (callgrind)
      for (Program* p : {&ours, &other}) p->session_instructions = DumpInstructions(*p, "session");
    session_load1 = bench_x::LoadAverage();
    if (!shots.empty()) {
      screen.SavePng(shots / "tavo_session.png", screen.BoxOf(ours.window));
      screen.SavePng(shots / (other.name + "_session.png"), screen.BoxOf(other.window));
    }
  }
  velm_test::StopChild(ours.pid);
  velm_test::StopChild(other.pid);

  PrintPhase("As the machine is", ours, other, false);
  if (load > 0) {
    char title[64];
    std::snprintf(title, sizeof title, "With %d busy loops", load);
    PrintPhase(title, ours, other, true);
  }
  if (session_turns > 0) {
    std::printf("\nLong session: %d turns, %d finds, %d chapter jumps each, in %d rounds; load %.1f-%.1f (1 min)\n",
                session_turns, session_finds, session_jumps, kRounds, session_load0, session_load1);
    std::printf("  %-26s %-22s %-22s %s\n", "", ours.name.c_str(), other.name.c_str(), "ours / baseline");
    std::printf("  %-26s %-22.0f %-22.0f %.2f\n", "process CPU, ms", ours.session_cpu, other.session_cpu,
                other.session_cpu > 0 ? ours.session_cpu / other.session_cpu : -1);
    for (auto [what, field] : {std::pair{"  of it in the program, ms", &Program::session_user},
                               std::pair{"  of it in the kernel, ms", &Program::session_system},
                               std::pair{"page faults", &Program::session_faults}})
      std::printf("  %-26s %-22.0f %-22.0f %.2f\n", what, ours.*field, other.*field,
                  other.*field > 0 ? ours.*field / other.*field : -1);
    std::printf("  %-26s %-22d %-22d\n", "steps without a change", ours.session_missed, other.session_missed);
  }
  std::printf("load %.1f (1 min) at the end\n\n", bench_x::LoadAverage());
  if (callgrind) {
    auto per = [](double n, int count) { return n >= 0 && count > 0 ? n / count / 1e6 : -1; };
    Target("instructions per turn (Mi), ours / baseline's", per(ours.turn_instructions, ours.turns_counted),
           per(other.turn_instructions, other.turns_counted), "M");
    if (session_turns > 0)
      Target("instructions per long session (Mi), ours / baseline's", per(ours.session_instructions, 1),
             per(other.session_instructions, 1), "M");
    if (!keep.empty()) std::printf("  dumps kept in %s (callgrind_annotate)\n", keep.c_str());
    return 0;
  }
  if (with_baseline) {
    Target("processor per turn (mean), ours / baseline's", Mean(ours.quiet, &Turn::cpu), Mean(other.quiet, &Turn::cpu), "ms");
    if (session_turns > 0)
      Target("processor per long session, ours / baseline's", ours.session_cpu, other.session_cpu, "ms");
    Target("turn painted (median), ours / baseline's", Med(ours.quiet, &Turn::painted), Med(other.quiet, &Turn::painted),
           "ms");
    return 0;
  }
  Target("turn painted, ours / FBReader's, as the machine is", Med(ours.quiet, &Turn::painted),
         Med(other.quiet, &Turn::painted), "ms");
  if (load > 0)
    Target("turn painted, ours / FBReader's, busy loops", Med(ours.loaded, &Turn::painted), Med(other.loaded, &Turn::painted),
           "ms");
  const double ui = Med(ours.quiet, &Turn::ui_cpu);
  if (ui >= 0) std::printf("  %-52s %10.1f ms  target <= 6 ms %s\n", "UI-thread CPU per turn", ui, ui <= 6 ? "met" : "NOT MET");
  return 0;
}
