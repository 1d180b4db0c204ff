// A page turn as a person sees it, beside FBReader's: both programs open the same UTF-8 book side by
// side on one virtual X screen (Xvfb 2880x1000 with openbox and a session bus), and their turns
// alternate, so both see the same load. Each turn is:
//   - the program's window is made the active one, and the screen is left to settle;
//   - Page Down is pressed and let go through XTest (the key every program here turns a page by);
//   - "painted": the last change of the pixels inside the program's page area, dated when the server
//     reported it (the new page is whole on screen); the page area is the largest area that changed
//     at once in the program's first turn; "settled": the last change anywhere in its window, before
//     the window stays the same for half a second (FBReader's tool bar shows the page number later);
//   - the processor time the program used for the turn (all its threads, and its UI thread: the
//     main thread of both), and the X server's (which includes reading back what changed, done
//     alike for both programs).
// Medians (with their spread) of ours, FBReader's and the ratio, first on the machine as it is,
// then with a busy loop on every core (`--load N` busy loops; 0 leaves that part out).
//
//   bench_turn [--turns N] [--load N] [--dist DIR] [--book-mb M] [--shots DIR]
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
  explicit Program(const char* n) : name(n) {}
  const char* name;
  pid_t pid = 0;
  Window window = 0;
  Box page;  // on the screen, found at the first turn
  std::vector<Turn> quiet, loaded;
};

// Waits until the process shows a window and the screen has stayed the same for a second.
bool WaitShown(VirtualScreen& screen, Program& p, double timeout_ms) {
  p.window = bench_x::WaitForWindow(screen, p.pid, timeout_ms);
  if (!p.window) return false;
  screen.Settle(1000);
  return true;
}

void MoveTo(VirtualScreen& screen, Window w, int x, int y, int width, int height) {
  XMoveResizeWindow(screen.dpy(), w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(screen.dpy(), False);
}

// One turn of one program, timed from the key to the last change inside its page area. The page
// area is found at the program's first turn: the largest area that changed at once inside its
// window (the page, with whatever changed in the same paint); later changes elsewhere (a tool bar's
// page number, say) do not count.
Turn TurnPage(VirtualScreen& screen, Program& p) {
  constexpr double kQuietMs = 500, kLimitMs = 5000;
  Activate(screen, p.window);
  screen.Settle(300);
  const Box window = screen.BoxOf(p.window);
  const bool calibrating = p.page.empty();
  screen.Watch(calibrating ? window : p.page);
  CpuMeter all(p.pid), server(screen.server_pid());
  const double cpu0 = all.Ms(), server0 = server.Ms();
  const long long ui0 = bench_x::ThreadCpuNs(p.pid, p.pid);
  Display* dpy = screen.dpy();
  const KeyCode key = XKeysymToKeycode(dpy, XK_Next);
  const double t0 = NowMs();
  XTestFakeKeyEvent(dpy, key, True, CurrentTime);
  XTestFakeKeyEvent(dpy, key, False, CurrentTime);
  XFlush(dpy);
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
    if (settled >= 0 && now - settled >= kQuietMs) break;
    if (now - t0 > kLimitMs) break;
  }
  if (last < 0) {
    std::fprintf(stderr, "bench_turn: %s showed no change within %.0f ms\n", p.name, kLimitMs);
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

void PrintPhase(const char* title, const Program& ours, const Program& fb, bool loaded) {
  const std::vector<Turn>& a = loaded ? ours.loaded : ours.quiet;
  const std::vector<Turn>& b = loaded ? fb.loaded : fb.quiet;
  std::printf("\n%s: %zu turns of each, medians (min-max), ms\n", title, Pick(a, &Turn::painted).size());
  std::printf("  %-26s %-22s %-22s %s\n", "", "TavoReader", "FBReader", "ours / FBReader");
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
}

}  // namespace

int main(int argc, char** argv) {
  int turns = 20;
  int load = static_cast<int>(std::thread::hardware_concurrency());
  double book_mb = 2;
  fs::path from = VELM_DIST_DIR, shots;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--turns") turns = std::max(1, std::atoi(next().c_str()));
    else if (a == "--load") load = std::max(0, std::atoi(next().c_str()));
    else if (a == "--dist") from = next();
    else if (a == "--book-mb") book_mb = std::max(0.5, std::atof(next().c_str()));
    else if (a == "--shots") shots = next();
    else {
      std::fprintf(stderr, "usage: bench_turn [--turns N] [--load N] [--dist DIR] [--book-mb M] [--shots DIR]\n");
      return 2;
    }
  }
  if (!fs::exists(from / "TavoReader")) {
    std::fprintf(stderr, "bench_turn: no program in %s\n", from.c_str());
    return 1;
  }
  if (std::system("command -v FBReader >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "bench_turn: FBReader is not installed (apt-get install fbreader)\n");
    return 1;
  }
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
  install.ConfigureFbreader();
  const auto env = install.Env(screen);
  Program ours("TavoReader"), fb("FBReader");
  ours.pid = velm_test::SpawnChild({(install.dist / "TavoReader").string(), book.string()}, env, install.root,
                                   install.root / "tavo_output.txt");
  fb.pid = velm_test::SpawnChild({"FBReader", book.string()}, env, install.root, install.root / "fbreader_output.txt");
  bool ok = WaitShown(screen, ours, 60000) && WaitShown(screen, fb, 60000);
  if (!ok) {
    std::fprintf(stderr, "bench_turn: a program showed no window (see %s)\n", install.root.c_str());
    velm_test::StopChild(ours.pid);
    velm_test::StopChild(fb.pid);
    return 1;
  }
  // Side by side, the same size: the one our main layout asks for.
  const int w = 1420, h = 860;
  MoveTo(screen, ours.window, 0, 60, w, h);
  MoveTo(screen, fb.window, 1450, 60, w, h);
  screen.Settle(1500);

  const double load_before = bench_x::LoadAverage();
  std::printf("bench_turn: Xvfb 2880x1000%s, a %.1f MB UTF-8 book, windows %dx%d; load %.1f (1 min) at the start\n",
              screen.window_manager() ? " with openbox" : " without a window manager", book_mb, w, h, load_before);
  auto series = [&](bool loaded) {
    // The first turns of each are not counted: pages and glyphs met for the first time.
    for (int i = 0; i < turns + 2; ++i) {
      for (Program* p : {&ours, &fb}) {
        Turn t = TurnPage(screen, *p);
        if (i >= 2) (loaded ? p->loaded : p->quiet).push_back(t);
      }
    }
  };
  series(false);
  if (!shots.empty()) {
    screen.SavePng(shots / "tavo_turn.png", screen.BoxOf(ours.window));
    screen.SavePng(shots / "fbreader_turn.png", screen.BoxOf(fb.window));
  }
  if (load > 0) {
    std::vector<pid_t> busy = StartLoad(load);
    ::usleep(500000);
    series(true);
    StopLoad(busy);
  }
  velm_test::StopChild(ours.pid);
  velm_test::StopChild(fb.pid);

  PrintPhase("As the machine is", ours, fb, false);
  if (load > 0) {
    char title[64];
    std::snprintf(title, sizeof title, "With %d busy loops", load);
    PrintPhase(title, ours, fb, true);
  }
  std::printf("load %.1f (1 min) at the end\n\n", bench_x::LoadAverage());
  auto target = [](const char* what, const std::vector<Turn>& a, const std::vector<Turn>& b) {
    const double x = Med(a, &Turn::painted), y = Med(b, &Turn::painted);
    if (x < 0 || y <= 0) return;
    std::printf("  %-58s %6.2f x   target <= 1 x  %s\n", what, x / y, x <= y ? "met" : "NOT MET");
  };
  target("turn painted, ours / FBReader's, as the machine is", ours.quiet, fb.quiet);
  if (load > 0) target("turn painted, ours / FBReader's, busy loops", ours.loaded, fb.loaded);
  const double ui = Med(ours.quiet, &Turn::ui_cpu);
  if (ui >= 0) std::printf("  %-58s %6.1f ms  target <= 6 ms %s\n", "UI-thread CPU per turn", ui, ui <= 6 ? "met" : "NOT MET");
  return 0;
}
