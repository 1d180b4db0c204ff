// A program at rest, beside FBReader: what each takes of the processor while nobody touches it. On one
// virtual X screen (Xvfb with openbox and a session bus), ours with a UTF-8 book, ours on its start
// page and FBReader with the same book are shown; then the processor time of every thread of each is
// read from the scheduler's counts over a span in which nobody touches them:
//   - "shown": once the windows have been shown and the screen has settled;
//   - "after input": after each was made the active window, turned five pages (Page Down through
//     XTest) and had the pointer move over it, and the screen settled again;
//   - "busy loops": the same rest with a busy loop on every core (a program that polls takes most of
//     a core then as well; one that waits takes none).
// The figure is milliseconds of processor per second of rest (10 is 1 % of one core).
//
//   bench_rest [--seconds N] [--load N] [--dist DIR]
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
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

using bench_x::CpuMeter;
using bench_x::Install;
using bench_x::NowMs;
using bench_x::VirtualScreen;

struct Program {
  const char* name;
  bool turns_pages;
  pid_t pid = 0;
  Window window = 0;
  double shown = -1, after_input = -1, loaded = -1;  // ms of processor per second
};

// Processor per second of every program over the same span, while nobody touches them.
void Measure(std::vector<Program>& programs, double seconds, double Program::*into) {
  std::vector<CpuMeter> meters;
  std::vector<double> before;
  for (const Program& p : programs) {
    meters.emplace_back(p.pid);
    before.push_back(meters.back().Ms());
  }
  const double t0 = NowMs();
  ::usleep(static_cast<useconds_t>(seconds * 1e6));
  const double span = (NowMs() - t0) / 1000;
  for (size_t i = 0; i < programs.size(); ++i) programs[i].*into = (meters[i].Ms() - before[i]) / span;
}

// A person's few moments at the window: it is made the active one, five pages turn, the pointer
// crosses it.
void Use(VirtualScreen& screen, const Program& p) {
  Display* dpy = screen.dpy();
  bench_x::Activate(screen, p.window);
  const bench_x::Box box = screen.BoxOf(p.window);
  for (int step = 0; step <= 10; ++step) {
    XTestFakeMotionEvent(dpy, -1, box.x0 + (box.x1 - box.x0) * step / 10, box.y0 + (box.y1 - box.y0) / 2, CurrentTime);
    XFlush(dpy);
    ::usleep(20000);
  }
  if (!p.turns_pages) return;
  const KeyCode key = XKeysymToKeycode(dpy, XK_Next);
  for (int i = 0; i < 5; ++i) {
    XTestFakeKeyEvent(dpy, key, True, CurrentTime);
    XTestFakeKeyEvent(dpy, key, False, CurrentTime);
    XFlush(dpy);
    ::usleep(300000);
  }
}

void Cell(double v) {
  if (v < 0)
    std::printf(" %14s", "-");
  else
    std::printf(" %14.2f", v);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 10;
  int load = static_cast<int>(std::thread::hardware_concurrency());
  fs::path from = VELM_DIST_DIR;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--seconds") seconds = std::max(1.0, std::atof(next().c_str()));
    else if (a == "--load") load = std::max(0, std::atoi(next().c_str()));
    else if (a == "--dist") from = next();
    else {
      std::fprintf(stderr, "usage: bench_rest [--seconds N] [--load N] [--dist DIR]\n");
      return 2;
    }
  }
  if (!fs::exists(from / "TavoReader")) {
    std::fprintf(stderr, "bench_rest: no program in %s\n", from.c_str());
    return 1;
  }
  const bool fbreader = std::system("command -v FBReader >/dev/null 2>&1") == 0;
  if (!fbreader) std::fprintf(stderr, "bench_rest: FBReader is not installed (apt-get install fbreader): ours alone\n");
  const fs::path book = "/tmp/velm_rest_utf8.txt";
  if (!fs::exists(book)) {
    bench_books::WriteBook(book.string() + ".part", 1024 * 1024, false, 65001);
    fs::rename(book.string() + ".part", book);
  }
  VirtualScreen screen("2880x1000x24");
  if (!screen.ok()) {
    std::fprintf(stderr, "bench_rest: no virtual X screen (Xvfb missing?)\n");
    return 1;
  }
  // Two installs of ours: each keeps its own settings, so the start page stays a start page.
  Install with_book(from, "velm_rest_bench_book"), start_page(from, "velm_rest_bench_start");
  with_book.ConfigureFbreader();
  std::vector<Program> programs = {{"TavoReader, a book", true}, {"TavoReader, start page", false}};
  programs[0].pid = velm_test::SpawnChild({(with_book.dist / "TavoReader").string(), book.string()},
                                          with_book.Env(screen), with_book.root, with_book.root / "output.txt");
  programs[1].pid = velm_test::SpawnChild({(start_page.dist / "TavoReader").string()}, start_page.Env(screen),
                                          start_page.root, start_page.root / "output.txt");
  if (fbreader) {
    programs.push_back({"FBReader, a book", true});
    programs.back().pid = velm_test::SpawnChild({"FBReader", book.string()}, with_book.Env(screen), with_book.root,
                                                with_book.root / "fbreader_output.txt");
  }
  bool shown = true;
  for (Program& p : programs) {
    p.window = bench_x::WaitForWindow(screen, p.pid, 60000);
    if (!p.window) {
      std::fprintf(stderr, "bench_rest: %s showed no window\n", p.name);
      shown = false;
    }
  }
  auto stop = [&] {
    for (const Program& p : programs) velm_test::StopChild(p.pid);
  };
  if (!shown) {
    stop();
    return 1;
  }
  // Side by side, so that each is seen whole and every one is painted.
  int x = 0;
  for (const Program& p : programs) {
    XMoveResizeWindow(screen.dpy(), p.window, x, 60, 940, 860);
    x += 960;
  }
  XSync(screen.dpy(), False);
  screen.Settle(3000);

  std::printf("bench_rest: Xvfb 2880x1000%s, a 1 MB UTF-8 book, %.0f s at rest each time; load %.1f (1 min)\n",
              screen.window_manager() ? " with openbox" : " without a window manager", seconds,
              bench_x::LoadAverage());
  Measure(programs, seconds, &Program::shown);
  for (const Program& p : programs) Use(screen, p);
  screen.Settle(3000);
  Measure(programs, seconds, &Program::after_input);
  if (load > 0) {
    const std::vector<pid_t> busy = bench_x::StartLoad(load);
    ::usleep(500000);
    Measure(programs, seconds, &Program::loaded);
    bench_x::StopLoad(busy);
  }
  stop();

  std::printf("\nprocessor at rest, ms per second (10 = 1 %% of one core)\n  %-24s %14s %14s %14s\n", "", "shown",
              "after input", "busy loops");
  for (const Program& p : programs) {
    std::printf("  %-24s", p.name);
    Cell(p.shown);
    Cell(p.after_input);
    Cell(p.loaded);
    std::printf("\n");
  }
  double worst = 0;
  for (const Program& p : programs)
    if (p.name[0] == 'T') worst = std::max({worst, p.shown, p.after_input, p.loaded});
  std::printf("\n  %-58s %6.2f ms/s  target <= 10 ms/s %s\n", "ours at rest, the most of any span", worst,
              worst <= 10 ? "met" : "NOT MET");
  if (fbreader) {
    const Program& fb = programs.back();
    std::printf("  %-58s %6.2f ms/s\n", "FBReader at rest, the most of any span",
                std::max({fb.shown, fb.after_input, fb.loaded}));
  }
  return 0;
}
