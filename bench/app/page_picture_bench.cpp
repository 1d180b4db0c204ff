// A photo of one's own as the page background, as a person does it in the page options
// ("页面背景…" > "背景图片" > "我的图片" > "选择图片…" > a photo > "应用"), each case in a fresh
// process running the program's code (TavoReaderCore) from the folder the program ships in:
//   - choice to preview: from the file dialog's answer to the panel showing the picture, painted;
//   - apply to written: from the click on "应用" to [PAGE] IMAGEPATH in module.ini (the picture's
//     copy written first), and to the pages showing it (the pop-up gone, the window idle);
//   - the longest single message the UI thread handled meanwhile (how long a key or click would
//     have waited), the processor time of each part (every thread) and the peak memory over the
//     memory before the choice;
//   - twenty clicks on "应用" in a row: the processor time, against one click's;
//   - the longest a key pressed meanwhile waited to be handled, and the same for the 24-megapixel
//     photo and the 8192 x 8192 PNG with busy loops on every core (a loaded machine).
// Pictures: a 4000 x 3000 and a 6000 x 4000 JPEG (a phone's photo) and an 8192 x 8192 PNG (the
// largest picture the codecs take), made once in the temporary folder.
//
//   bench_page_picture [runs] [busy loops a core]   (default 3 runs a case after one unmeasured; 1)
//
// Targets: no message longer than 100 ms and no key waiting longer; with busy loops on every core
// no key waiting a second; 应用 of the 24-megapixel photo written within 1.5 s with at most 3 s of
// processor; memory at most the decoded picture (as kept) and two page-sized copies more. The start
// with a stored 8192 x 8192 page picture is bench_startup's `--only picture`.
//
// Runs headless (SDL's offscreen driver) with its own data folder, so no user data is touched.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/run_child.h"
#include "bench/support/timing.h"
#include "tests/support/busy_loops.h"
#include "data_obj.h"
#include "gui/core/zu_widget.h"
#include "gui/core/zu_widget_window_impl.h"
#include "gui/public/zu_gui_init.h"
#include "gui/reader/zu_page_image_oprate.h"
#include "reader_settings.h"
#include "reader_window.h"
#include "store_link.h"
#include "test_support/window_test_support.h"
#include "win/codec_image.h"
#include "win32.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double LoadAverage() {
  double l = -1;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &l) != 1) l = -1;
    std::fclose(f);
  }
  return l;
}

double NowMs() { return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count(); }

double ProcessCpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Resident memory now and at its peak (VmRSS, VmHWM), in MB.
void MemoryMb(double* now, double* peak) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) *now = std::atof(line.c_str() + 6) / 1024.0;
    if (line.rfind("VmHWM:", 0) == 0) *peak = std::atof(line.c_str() + 6) / 1024.0;
  }
}

// Resets the peak (VmHWM) to the memory now, so that a part's own peak is read after it.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A photo's look: soft gradients, a few shapes and grain (as a camera's noise), so that it
// compresses as photos do.
std::vector<uint32_t> PhotoPixels(int w, int h) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  std::mt19937 rng(2024);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int n = static_cast<int>(rng() % 13) - 6;
      const double fx = static_cast<double>(x) / w, fy = static_cast<double>(y) / h;
      const bool sun = (fx - 0.7) * (fx - 0.7) + (fy - 0.3) * (fy - 0.3) < 0.01;
      int r = static_cast<int>(90 + 120 * fy) + n, g = static_cast<int>(140 + 60 * fx) + n,
          b = static_cast<int>(200 - 90 * fy) + n;
      if (sun) r = 250 + n / 2, g = 230 + n, b = 160 + n;
      auto c = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
      px[static_cast<size_t>(y) * w + x] = 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
    }
  return px;
}

bool MakePhoto(const std::string& path, int w, int h, bool jpeg) {
  struct stat st{};
  if (stat(path.c_str(), &st) == 0 && st.st_size > 0) return true;
  std::vector<uint32_t> px = PhotoPixels(w, h);
  std::vector<uint8_t> bytes;
  if (jpeg ? !velm::codec::EncodeJpeg(w, h, px.data(), 90, &bytes) : !velm::codec::EncodePng(w, h, px.data(), &bytes))
    return false;
  const std::string part = path + ".part";
  std::ofstream(part, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return std::rename(part.c_str(), path.c_str()) == 0;
}

const std::u16string kPool = u"的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后";

bool MakeBook(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) == 0 && st.st_size > 0) return true;
  std::u16string text;
  std::mt19937 rng(7);
  for (int line = 0; line < 2000; ++line) {
    if (line % 300 == 0) text += u"第一章 远方的来客\r\n";
    text += u"　　";
    for (int c = 0; c < 40; ++c) text += kPool[rng() % kPool.size()];
    text += u"。\r\n";
  }
  std::string utf8 = WideToNarrow(text, 0);
  const std::string part = path + ".part";
  std::ofstream(part, std::ios::binary) << "\xEF\xBB\xBF" << utf8;
  return std::rename(part.c_str(), path.c_str()) == 0;
}

ReaderWindow* StartReader() {
  ReaderSettings::Instance()->Load();
  ZuGuiInitParams params;
  params.use_package = 1;
  params.load_private_font = 1;
  params.dpi_aware = 1;
  params.package_name = u"reader.res";
  ZuGuiInit(params);
  StoreLinkInit();
  auto* window = new ReaderWindow();  // lives until the process ends, as in the program
  window->Create(nullptr, 0);
  return window->window ? window : nullptr;
}

void PumpFor(int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    velm::testing::PumpUntilIdle();
    usleep(200);
  }
}

// A hand on the keyboard while the window works: Shift pressed and let go every 25 ms from a thread
// of the bench's own, whatever the window is doing (it does nothing anywhere, so the work goes on as
// without it); each press waits from then to the end of its handling, as a person's key would. At
// most four are waiting at once (a hand waits for a window that does not answer).
class KeyHand {
 public:
  explicit KeyHand(HWND hwnd) : hwnd_(hwnd), thread_([this] { Run(); }) {}
  ~KeyHand() {
    stop_ = true;
    thread_.join();
  }
  KeyHand(const KeyHand&) = delete;
  KeyHand& operator=(const KeyHand&) = delete;
  // After each message the window handled.
  void Handled(const MSG& msg) {
    if (msg.message != WM_KEYUP || (msg.wParam != VK_SHIFT && msg.wParam != VK_LSHIFT)) return;
    std::lock_guard<std::mutex> lock(mu_);
    if (pressed_.empty()) return;
    longest_ = std::max(longest_, NowMs() - pressed_.front());
    pressed_.pop_front();
  }
  // The longest wait so far, a press still waiting counted for as long as it has waited.
  double Longest() {
    std::lock_guard<std::mutex> lock(mu_);
    return pressed_.empty() ? longest_ : std::max(longest_, NowMs() - pressed_.front());
  }

 private:
  void Run() {
    while (!stop_) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        if (pressed_.size() < 4) {
          pressed_.push_back(NowMs());
          velm::testing::KeyDown(hwnd_, VK_SHIFT);
          velm::testing::KeyUp(hwnd_, VK_SHIFT);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  HWND hwnd_;
  std::mutex mu_;
  std::deque<double> pressed_;
  double longest_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Messages handled one at a time until `done` holds (or 120 s pass): the longest single one, and
// the keys' waits when a hand is given.
double PumpUntil(const std::function<bool()>& done, double* longest, KeyHand* keys = nullptr) {
  const double start = NowMs();
  while (!done() && NowMs() - start < 120000) {
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      usleep(200);
      continue;
    }
    const double a = NowMs();
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    *longest = std::max(*longest, NowMs() - a);
    if (keys) keys->Handled(msg);
  }
  return NowMs() - start;
}

// Whether messages wait for the window (paints included).
bool MessagesWaiting() {
  MSG msg;
  return PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE) != 0;
}

std::string IniImagePath() {
  return WideToNarrow(ReadIniString(u"PAGE", u"IMAGEPATH", u""), 0);
}

// Child: one case. Prints: choice-to-preview ms, its longest message, its processor ms; apply to
// written ms, to shown ms, the longest message, processor ms; MB before the choice, peak MB over
// the choice, peak MB over the apply; the longest a key waited while choosing, while applying.
int RunCase(const std::string& book, const std::string& picture, int applies) {
  ReaderWindow* w = StartReader();
  if (!w) return 2;
  HWND hwnd = w->window->GetHWND();
  PumpFor(300);
  ZuGuiArgs open;
  open.SetChildWString("filew", NarrowToWide(book, 0));
  SendDataCommand("open_txt", &open, MakeObjEventHandler(&ReaderWindow::OnOpenTxtReply, w));
  const auto until = Clock::now() + std::chrono::seconds(60);
  while (!w->book_open && Clock::now() < until) PumpFor(20);
  if (!w->book_open) return 3;
  PumpFor(500);
  auto* impl = dynamic_cast<ZuWidgetWindowImpl*>(w->window);
  ZuWidget* root = impl ? impl->root() : nullptr;
  if (!root) return 4;
  w->OpenPopup("page-option.xml");
  PumpFor(800);  // the pop-up's animation
  auto* panel = dynamic_cast<ZuPageImageOprate*>(root->FindElement(u"CustomImageDisplay"));
  ZuWidget* image_tab = root->FindElement(u"PageOptionTabImage");
  ZuWidget* own = root->FindElement(u"ImageSourceOwn");
  ZuWidget* apply = root->FindElement(u"btnApplyImage2");
  if (!panel || !image_tab || !own || !apply) return 5;
  // A click in the middle of an element, the pointer resting on it first.
  auto click = [&](ZuWidget* e) {
    const ZuRect r = e->GetFrameRect();
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    velm::testing::MouseMove(hwnd, x, y);
    velm::testing::PumpUntilIdle();
    velm::testing::Click(hwnd, x, y);
  };
  click(image_tab);  // "背景图片"
  PumpFor(300);
  click(own);  // "我的图片"
  PumpFor(500);
  double before_mb = 0, peak = 0;
  MemoryMb(&before_mb, &peak);
  ResetPeak();

  // The choice, as the file dialog's answer reaches the page options: to the panel and the preview
  // painted with the picture (their copies at the drawn sizes made).
  double choice_longest = 0;
  auto choice_keys = std::make_unique<KeyHand>(hwnd);
  double cpu = ProcessCpuMs();
  const double t0 = NowMs();
  w->ShowPickedPagePicture(NarrowToWide(picture, 0));
  choice_longest = NowMs() - t0;
  PumpUntil([&] { return !panel->LoadPending(); }, &choice_longest, choice_keys.get());
  PumpUntil([&] { return !panel->CopyPending() && !GetUpdateRect(hwnd, nullptr, FALSE); }, &choice_longest,
            choice_keys.get());
  const double choice_ms = NowMs() - t0;
  const double choice_key_wait = choice_keys->Longest();
  choice_keys.reset();
  PumpUntil([] { return !MessagesWaiting(); }, &choice_longest);
  const double choice_cpu = ProcessCpuMs() - cpu;
  PumpFor(300);
  double now_mb = 0, choice_peak = 0;
  MemoryMb(&now_mb, &choice_peak);
  ResetPeak();


  // 应用, once or many times in a row.
  const std::string before_path = IniImagePath();
  double apply_longest = 0;
  auto apply_keys = std::make_unique<KeyHand>(hwnd);
  cpu = ProcessCpuMs();
  const double t1 = NowMs();
  for (int i = 0; i < applies; ++i) {
    click(apply);
    // The click's handling: everything it brings is taken.
    PumpUntil([] { return !MessagesWaiting(); }, &apply_longest, apply_keys.get());
  }
  double checked = 0;
  PumpUntil(
      [&] {
        // The file is read every 5 ms, not at every message.
        if (NowMs() - checked < 5) return false;
        checked = NowMs();
        return IniImagePath() != before_path;
      },
      &apply_longest, apply_keys.get());
  const double written_at = NowMs() - t1;
  PumpUntil([&] { return root->GetLayer() == nullptr; }, &apply_longest, apply_keys.get());
  PumpUntil([&] { return !GetUpdateRect(hwnd, nullptr, FALSE); }, &apply_longest, apply_keys.get());
  const double shown_ms = NowMs() - t1;
  const double apply_key_wait = apply_keys->Longest();
  apply_keys.reset();
  PumpFor(500);
  const double apply_cpu = ProcessCpuMs() - cpu;
  double apply_peak = 0;
  MemoryMb(&now_mb, &apply_peak);
  std::printf("%.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f\n", choice_ms, choice_longest, choice_cpu,
              written_at, shown_ms, apply_longest, apply_cpu, before_mb, choice_peak, apply_peak, choice_key_wait,
              apply_key_wait);
  return IniImagePath() != before_path ? 0 : 6;
}


std::string Cell(std::vector<double> v, const char* unit) {
  if (v.empty()) return "-";
  std::sort(v.begin(), v.end());
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.0f %s (%.0f-%.0f)", Median(v), unit, v.front(), v.back());
  return buf;
}

void Target(const char* what, double value, double limit, const char* unit) {
  std::printf("  %-62s %8.0f %s  target <= %.0f %s  %s\n", what, value, unit, limit, unit,
              value <= limit ? "met" : "NOT MET");
}

// Runs a case `runs` times after one unmeasured; false when one failed. f[k]: the k-th figure of
// each run (as RunCase prints them).
bool RunCases(const std::string& book, const std::string& picture, int applies, int runs, std::vector<double> f[12]) {
  for (int i = 0; i <= runs; ++i) {
    std::string out;
    double v[12] = {};
    const int rc = RunChild({"--case", book, picture, std::to_string(applies)}, &out);
    if (rc != 0 || std::sscanf(out.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2],
                               &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11]) != 12)
      return false;
    if (i == 0) continue;
    for (int k = 0; k < 12; ++k) f[k].push_back(v[k]);
  }
  return true;
}

double Worst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (argc >= 5 && std::strcmp(argv[1], "--case") == 0) return RunCase(argv[2], argv[3], std::atoi(argv[4]));
  const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 3;
  const int loops_per_core = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 1;
  char data_tmpl[] = "/tmp/velm_page_picture_bench_XXXXXX";
  const char* data = mkdtemp(data_tmpl);
  if (!data) return 1;
  setenv("APPDATA", data, 1);
  const std::string book = "/tmp/velm_page_picture_bench_book.txt";
  struct Picture {
    std::string path, name;
    int w, h;
    bool jpeg;
  } pictures[] = {{"/tmp/velm_page_picture_4000x3000.jpg", "4000x3000 JPEG", 4000, 3000, true},
                  {"/tmp/velm_page_picture_6000x4000.jpg", "6000x4000 JPEG", 6000, 4000, true},
                  {"/tmp/velm_page_picture_8192x8192.png", "8192x8192 PNG", 8192, 8192, false}};
  if (!MakeBook(book)) return 1;
  for (const Picture& p : pictures)
    if (!MakePhoto(p.path, p.w, p.h, p.jpeg)) {
      std::fprintf(stderr, "cannot write %s\n", p.path.c_str());
      return 1;
    }
  std::printf("bench_page_picture: %d runs a case after one unmeasured, medians (min-max); load %.1f at the start\n",
              runs, LoadAverage());
  double photo24_written = -1, photo24_cpu = -1, worst_wait = 0, worst_key = 0, worst_busy_key = 0;
  for (const Picture& p : pictures) {
    struct stat st{};
    stat(p.path.c_str(), &st);
    for (int applies : {1, 20}) {
      if (applies == 20 && !p.jpeg) continue;
      std::vector<double> f[12];
      if (!RunCases(book, p.path, applies, runs, f)) {
        std::fprintf(stderr, "the %s case failed\n", p.name.c_str());
        return 1;
      }
      std::printf("\n%s (%.1f MB)%s\n", p.name.c_str(), st.st_size / 1048576.0,
                  applies > 1 ? ", 应用 clicked 20 times in a row" : "");
      if (applies == 1)
        std::printf("  choice to preview   %-24s longest message %-22s processor %s\n", Cell(f[0], "ms").c_str(),
                    Cell(f[1], "ms").c_str(), Cell(f[2], "ms").c_str());
      std::printf("  应用 to written     %-24s to shown %-20s longest message %-22s processor %s\n",
                  Cell(f[3], "ms").c_str(), Cell(f[4], "ms").c_str(), Cell(f[5], "ms").c_str(), Cell(f[6], "ms").c_str());
      if (applies == 1)
        std::printf("  memory: %.0f MB before the choice; peak %s over the choice, %s over 应用\n", Median(f[7]),
                    Cell(f[8], "MB").c_str(), Cell(f[9], "MB").c_str());
      std::printf("  longest key wait    choosing %-22s applying %s\n", Cell(f[10], "ms").c_str(), Cell(f[11], "ms").c_str());
      for (int k : {1, 5}) worst_wait = std::max(worst_wait, Worst(f[k]));
      for (int k : {10, 11}) worst_key = std::max(worst_key, Worst(f[k]));
      if (p.w == 6000 && applies == 1) {
        photo24_written = Median(f[3]);
        photo24_cpu = Median(f[6]);
      }
    }
  }
  // The same choice and 应用 on a busy machine: a busy loop (or more) on every core.
  {
    const int loops = loops_per_core * velm_test::Cores();
    velm_test::BusyLoops busy(loops);
    sleep(3);  // the load average takes a moment to show them
    std::printf("\nwith %d busy loops (%d a core); load %.1f\n", loops, loops_per_core, LoadAverage());
    for (const Picture& p : pictures) {
      if (p.w == 4000) continue;
      std::vector<double> f[12];
      if (!RunCases(book, p.path, 1, runs, f)) {
        std::fprintf(stderr, "the busy %s case failed\n", p.name.c_str());
        return 1;
      }
      std::printf("  %-16s choice to preview %-22s 应用 to shown %-22s longest key wait: choosing %-20s applying %s\n",
                  p.name.c_str(), Cell(f[0], "ms").c_str(), Cell(f[4], "ms").c_str(), Cell(f[10], "ms").c_str(),
                  Cell(f[11], "ms").c_str());
      for (int k : {10, 11}) worst_busy_key = std::max(worst_busy_key, Worst(f[k]));
    }
    std::printf("  load %.1f at the end of the busy runs\n", LoadAverage());
  }
  std::printf("load %.1f at the end\n\n", LoadAverage());
  Target("longest message while choosing, previewing and applying", worst_wait, 100, "ms");
  Target("longest key wait while choosing, previewing and applying", worst_key, 100, "ms");
  Target("the same with busy loops on every core", worst_busy_key, 1000, "ms");
  Target("6000x4000 JPEG: 应用 to written", photo24_written, 1500, "ms");
  Target("6000x4000 JPEG: processor of 应用", photo24_cpu, 3000, "ms");
  std::filesystem::remove_all(data);
  return 0;
}
