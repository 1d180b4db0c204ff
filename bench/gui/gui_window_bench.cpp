// Times a window built from a layout of about 300 elements, from ZuGuiCreateWindow to its first
// paint (target under 50 ms), and the round trip of a script's window.excCmd into a widget command
// (target under 20 microseconds). Prints the medians. Runs headless (SDL's offscreen driver).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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

// Processor time of the calling thread: what the work costs when the machine is shared.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// 12 rows of 24 coloured cells under a body: 301 elements below the window.
std::string BigLayout() {
  std::string xml = "<Window Size=\"1200,800\" id=\"root\"><Widget id=\"body\" bk_color=\"255,250,250,250\">";
  for (int r = 0; r < 12; ++r) {
    xml += "<Widget id=\"row" + std::to_string(r) + "\" bounds=\"0," + std::to_string(r * 60) +
           ",1200,56\" bk_color=\"255,235,238,242\" border=\"true\" border_color=\"255,200,204,210\">";
    for (int c = 0; c < 24; ++c)
      xml += "<Widget id=\"c" + std::to_string(r) + "_" + std::to_string(c) + "\" bounds=\"" +
             std::to_string(4 + c * 49) + "," + std::to_string(r * 60 + 4) + ",45,48\" bk_color=\"255," +
             std::to_string(40 + c * 8) + ",120," + std::to_string(200 - r * 10) + "\" round_radius=\"4\"/>";
    xml += "</Widget>";
  }
  return xml + "</Widget></Window>";
}

class Client : public ZuGuiClient {
 public:
  void OnCreated(HWND h, ZuWidgetWindow* w) override {
    hwnd = h;
    window = w;
  }
  void OnDocumentCreated(const WCHAR*) override {}
  const WCHAR* GetLayoutName() override { return u"Big.xml"; }
  HWND hwnd = nullptr;
  ZuWidgetWindow* window = nullptr;
};

}  // namespace

int main() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  ZuGuiInitParams params;
  params.use_package = 1;
  ZuGuiInit(params);
  TempDir dir;
  const std::string package = dir / "res.dat";
  if (!WriteZip(package, {{"Big.xml", Bytes(BigLayout())}})) {
    std::fprintf(stderr, "cannot write the package\n");
    return 1;
  }
  GetPackageReader()->Reopen(package.c_str());

  // Window to first paint. The first window also starts the script engine: reported apart.
  std::vector<double> first_paint, first_paint_cpu;
  double first_window = 0;
  for (int i = 0; i < 12; ++i) {
    Client client;
    const double cpu_a = ThreadCpuMs();
    auto a = Clock::now();
    client.Create(nullptr);
    velm::testing::PumpUntilIdle();  // shown and painted
    auto b = Clock::now();
    const double ms = std::chrono::duration<double, std::milli>(b - a).count();
    if (i > 0) first_paint_cpu.push_back(ThreadCpuMs() - cpu_a);
    if (i == 0)
      first_window = ms;
    else
      first_paint.push_back(ms);
    if (!client.hwnd) {
      std::fprintf(stderr, "no window\n");
      return 1;
    }
    DestroyWindow(client.hwnd);
    velm::testing::PumpUntilIdle();
  }
  std::printf("window from a 301-element layout to its first paint: %.2f ms median, %.2f ms of the UI thread's "
              "processor time (first window with the script engine's start: %.2f ms; target < 50 ms)\n",
              Median(first_paint), Median(first_paint_cpu), first_window);

  // excCmd round trip: a script calls a widget command through the window handle.
  Client client;
  client.Create(nullptr);
  velm::testing::PumpUntilIdle();
  auto* window = dynamic_cast<ZuWidgetWindowImpl*>(client.window);
  if (!window) return 1;
  const int calls = 20000;
  const std::string script = "for (var i = 0; i < " + std::to_string(calls) +
                             "; ++i) window.excCmd('', 'c11_23', 'IsVisible', {Value: 'x'});";
  std::vector<double> per_call;
  for (int run = 0; run < 5; ++run) {
    auto a = Clock::now();
    window->ExecuteScript(script, "(bench)", false, true);
    auto b = Clock::now();
    per_call.push_back(std::chrono::duration<double, std::micro>(b - a).count() / calls);
  }
  std::printf("script excCmd round trip (lookup of the last of 301 elements, command, bag): %.2f us median "
              "(target < 20 us)\n",
              Median(per_call));
  DestroyWindow(client.hwnd);
  velm::testing::PumpUntilIdle();
  return 0;
}
