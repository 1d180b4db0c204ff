// The limits of a window's scripts and documents, measured: how long a runaway script runs before
// it is stopped (limit 2 s of processor time), the process's peak memory while a script allocates
// without end (heap limit 64 MB per window) and while it fills array buffers (budget 64 MB), the
// cost of a window's own script isolate, and how long a document that fans out through its
// includes takes to be refused (bound 100,000 widgets). Runs headless (SDL's offscreen driver).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/timing.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/core/zu_widget_window_impl.h"
#include "gui/draw/skin_image.h"
#include "gui/public/zu_gui_client.h"
#include "gui/public/zu_gui_init.h"
#include "test_support/window_test_support.h"
#include "zip_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

class Client : public ZuGuiClient {
 public:
  explicit Client(const char16_t* layout = u"Small.xml") : layout_(layout) {}
  void OnCreated(HWND h, ZuWidgetWindow* w) override {
    hwnd = h;
    window = dynamic_cast<ZuWidgetWindowImpl*>(w);
  }
  void OnDocumentCreated(const WCHAR*) override {}
  const WCHAR* GetLayoutName() override { return layout_; }
  HWND hwnd = nullptr;
  ZuWidgetWindowImpl* window = nullptr;

 private:
  const char16_t* layout_;
};

// A line of /proc/self/status in megabytes ("VmRSS", "VmHWM").
double StatusMb(const char* key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::string(key).size() + 1) / 1024.0;
  return 0;
}

// Starts a new peak (the kernel's high-water mark back at the current size).
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Processor time of the calling thread, in seconds: what the script limit counts.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double SecondsOf(const std::function<void()>& f) {
  const auto a = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - a).count();
}

// Runs the script in a fresh window; answers the seconds it took and the peak above the start.
void Measure(const char* what, const std::string& script) {
  Client client;
  client.Create(nullptr);
  velm::testing::PumpUntilIdle();
  client.window->ExecuteScript("1", "(bench)", false, true);  // the window's isolate exists
  const double before = StatusMb("VmRSS:");
  ResetPeak();
  const double cpu = ThreadCpuSeconds();
  const double s = SecondsOf([&] { client.window->ExecuteScript(script, "(bench)", false, false); });
  const double used = ThreadCpuSeconds() - cpu;
  const double peak = StatusMb("VmHWM:");
  const double after = StatusMb("VmRSS:");
  std::printf("%s: stopped after %.2f s (%.2f s of the UI thread's processor time); process peak %.0f MB (%.0f MB "
              "above the start), %.0f MB after\n",
              what, s, used, peak, peak - before, after);
  DestroyWindow(client.hwnd);
  velm::testing::PumpUntilIdle();
}

}  // namespace

int main() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  ZuGuiInitParams params;
  params.use_package = 1;
  ZuGuiInit(params);
  TempDir dir;
  const std::string package = dir / "res.dat";
  std::vector<ZipEntry> entries = {{"Small.xml", Bytes("<Window Size=\"200,120\" id=\"root\"><Widget id=\"a\"/></Window>")},
                                   {"Fan.xml", Bytes("<Window Size=\"200,120\"><Frame src=\"fan0.xml\"/></Window>")}};
  // Thirteen layouts each including the next four times (4^12 copies of the last one).
  for (int i = 0; i < 13; ++i) {
    std::string doc = "<Widget>";
    for (int k = 0; i < 12 && k < 4; ++k) doc += "<Frame src=\"fan" + std::to_string(i + 1) + ".xml\"/>";
    entries.push_back({"fan" + std::to_string(i) + ".xml", Bytes(doc + "</Widget>")});
  }
  if (!WriteZip(package, entries)) {
    std::fprintf(stderr, "cannot write the package\n");
    return 1;
  }
  GetPackageReader()->Reopen(package.c_str());

  // The first script starts the engine; after that every window's first script makes its isolate.
  {
    Client client;
    client.Create(nullptr);
    velm::testing::PumpUntilIdle();
    const double s = SecondsOf([&] { client.window->ExecuteScript("1", "(bench)", false, true); });
    std::printf("engine start with the first window's isolate: %.1f ms\n", s * 1e3);
    DestroyWindow(client.hwnd);
    velm::testing::PumpUntilIdle();
  }
  std::vector<double> isolate_ms;
  for (int i = 0; i < 10; ++i) {
    Client client;
    client.Create(nullptr);
    velm::testing::PumpUntilIdle();
    isolate_ms.push_back(SecondsOf([&] { client.window->ExecuteScript("1", "(bench)", false, true); }) * 1e3);
    DestroyWindow(client.hwnd);
    velm::testing::PumpUntilIdle();
  }
  std::printf("a window's first script (its own isolate and context): %.1f ms median\n", Median(isolate_ms));

  Measure("runaway loop 'for (;;) {}'", "for (;;) {}");
  Measure("runaway loop in onload-style function", "(function () { for (;;) {} })();");
  Measure("arrays without end", "var keep = []; for (;;) keep.push(new Array(100000).fill(1.5));");
  Measure("strings without end", "var s = 'x'; var all = []; for (;;) { s = s + s.length; all.push(s + 'y'); }");
  Measure("a loop of garbage arrays", "for (;;) { var x = new Array(50000).fill(1.5); }");
  Measure("array buffers without end (caught, then looping)",
          "var b = []; for (;;) { try { b.push(new ArrayBuffer(1 << 24)); } catch (e) {} }");

  // A document that fans out through its includes: refused at the widget bound.
  Client fan(u"Fan.xml");
  ResetPeak();
  const double fan_s = SecondsOf([&] { fan.Create(nullptr); });
  std::printf("13 layouts each including the next four times: refused after %.2f s (window %s), peak %.0f MB\n",
              fan_s, fan.hwnd ? "made" : "not made", StatusMb("VmHWM:"));
  return 0;
}
