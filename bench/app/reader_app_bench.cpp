// The reader program's own figures, each measured in a fresh process running the program's code
// (TavoReaderCore) from the folder the program ships in:
//   - start-up: process start to the first paint of the start page (target < 300 ms);
//   - a 42 MB GB18030 book: from the "open_txt" command to its first page painted (target < 500 ms),
//     split at storeLink's reply into storeLink's part and the program's (the view and its first paint),
//     and the longest single message the UI thread handles between the reply and the first page
//     (target < 50 ms);
//   - page-down repaint of the reading view at 1280 x 800 (target < 4 ms);
//   - peak memory with that book open (target < 3 x the file size);
//   - the page options ("页面背景…") opened over a book dressed in a 4000 x 3000 picture of one's own,
//     and over a plain page colour: from the command to the pop-up painted (target about 1 s).
//
//   bench_reader_app [book size in MB]      (default 42; the book is made once in the temporary folder)
//   bench_reader_app page-options           (only the page options' figures)
//
// Start-up is split into its phases (loading the libraries up to main, module.ini, the framework,
// storeLink, building the window, showing and painting it). Every figure is the median of several
// fresh processes, with the spread beside it.
//
// Runs headless (SDL's offscreen driver) with its own data folder, so no user data is touched.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench/support/run_child.h"
#include "bench/support/timing.h"
#include "data_obj.h"
#include "gdiplus.h"
#include "gui/core/zu_widget.h"
#include "gui/public/zu_gui_init.h"
#include "reader_settings.h"
#include "reader_window.h"
#include "store_link.h"
#include "test_support/window_test_support.h"
#include "win32.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

long long MonotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Processor time of the whole process (every thread), in milliseconds: what the work costs when the
// machine is shared.
double ProcessCpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Processor time of the calling thread, in milliseconds.
double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

long PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

const std::u16string kPool =
    u"的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后"
    u"多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还"
    u"因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结";

// A novel in GB18030: paragraphs of one to four sentences, a "第N章" heading every 300 lines.
bool MakeBook(const std::string& path, size_t bytes) {
  struct stat st{};
  if (stat(path.c_str(), &st) == 0 && static_cast<size_t>(st.st_size) >= bytes) return true;
  UErrorCode status = U_ZERO_ERROR;
  UConverter* conv = ucnv_open("gb18030", &status);
  if (U_FAILURE(status)) return false;
  const std::string part = path + ".part";
  FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) {
    ucnv_close(conv);
    return false;
  }
  std::mt19937 rng(20261213);
  size_t written = 0;
  int line = 0, chapter = 0;
  std::vector<char> out;
  while (written < bytes) {
    std::u16string chunk;
    for (int k = 0; k < 400; ++k, ++line) {
      if (line % 300 == 0) {
        std::string n = std::to_string(++chapter);
        chunk += u"第" + std::u16string(n.begin(), n.end()) + u"章 远方的来客\r\n";
        continue;
      }
      chunk += u"　　";
      const int sentences = 1 + static_cast<int>(rng() % 4);
      for (int s = 0; s < sentences; ++s) {
        const int len = 8 + static_cast<int>(rng() % 24);
        for (int c = 0; c < len; ++c) chunk += kPool[rng() % kPool.size()];
        chunk += s + 1 == sentences ? u"。" : u"，";
      }
      chunk += u"\r\n";
    }
    out.resize(chunk.size() * 4 + 16);
    status = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(conv, out.data(), static_cast<int32_t>(out.size()),
                                      reinterpret_cast<const UChar*>(chunk.data()), static_cast<int32_t>(chunk.size()),
                                      &status);
    if (U_FAILURE(status) || std::fwrite(out.data(), 1, static_cast<size_t>(n), f) != static_cast<size_t>(n)) break;
    written += static_cast<size_t>(n);
  }
  ucnv_close(conv);
  const bool ok = std::fclose(f) == 0 && written >= bytes;
  return ok && std::rename(part.c_str(), path.c_str()) == 0;
}

// Moments of the start-up (monotonic nanoseconds), for the breakdown of the start-up figure.
struct StartupMarks {
  long long main = 0, settings = 0, framework = 0, storelink = 0, window = 0;
};
StartupMarks g_marks;

// The program's start-up as ReaderMain runs it, up to the loop.
ReaderWindow* StartReader() {
  ReaderSettings::Instance()->Load();
  g_marks.settings = MonotonicNs();
  ZuGuiInitParams params;
  params.use_package = 1;
  params.load_private_font = 1;
  params.dpi_aware = 1;
  params.package_name = u"reader.res";
  ZuGuiInit(params);
  g_marks.framework = MonotonicNs();
  StoreLinkInit();
  g_marks.storelink = MonotonicNs();
  auto* window = new ReaderWindow();  // lives until the process ends, as in the program
  window->Create(nullptr, 0);
  g_marks.window = MonotonicNs();
  return window->window ? window : nullptr;
}

// Child: the start page's first paint; prints the milliseconds since the parent started it.
int RunStartup(long long spawned_ns) {
  ReaderWindow* w = StartReader();
  if (!w) return 2;
  velm::testing::PumpUntilIdle();  // shown and painted
  const long long painted = MonotonicNs();
  auto ms = [](long long from, long long to) { return static_cast<double>(to - from) / 1e6; };
  std::printf("%.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f\n", ms(spawned_ns, painted), ProcessCpuMs(),
              ms(spawned_ns, g_marks.main), ms(g_marks.main, g_marks.settings), ms(g_marks.settings, g_marks.framework),
              ms(g_marks.framework, g_marks.storelink), ms(g_marks.storelink, g_marks.window), ms(g_marks.window, painted));
  return 0;
}

// When storeLink's reply to "open_txt" arrived (on its worker thread): the book's figure splits into
// storeLink's part (reading, decoding, cutting, chapters) and the program's (view, first paint).
std::atomic<long long> g_reply_ns{0};

class TimedOpenReply : public dataObjEventHandler {
 public:
  explicit TimedOpenReply(ReaderWindow* window) : window_(window) {}
  void OnEvent(dataObj* sender, ZuGuiArgs* args) override {
    long long none = 0;
    g_reply_ns.compare_exchange_strong(none, MonotonicNs());
    window_->OnOpenTxtReply(sender, args);
  }

 private:
  ReaderWindow* window_;
};

void PumpFor(int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    velm::testing::PumpUntilIdle();
    usleep(200);
  }
}

// Child: the book from the open command to its first page painted, page-down repaints, peak memory.
int RunBook(const std::string& book) {
  ReaderWindow* w = StartReader();
  if (!w) return 2;
  HWND hwnd = w->window->GetHWND();
  SetWindowPos(hwnd, nullptr, 0, 0, 1280, 800, SWP_NOZORDER | SWP_NOMOVE);
  PumpFor(300);  // the start page settles (its show animation)
  const long base_kb = PeakRssKb();

  ZuGuiArgs args;
  args.SetChildWString("filew", NarrowToWide(book, 0));
  const double cpu_a = ProcessCpuMs();
  const auto a = Clock::now();
  const long long a_ns = MonotonicNs();
  SendDataCommand("open_txt", &args, new TimedOpenReply(w));
  // Messages one by one: the reply is handled when the book-open flag turns; the first page is
  // painted with the first paint of the window after that, or once nothing more is waiting.
  long long handled_ns = 0;
  // The longest single message from the reply's arrival to the first page painted: wall time, and
  // that message's processor time on this (the UI) thread.
  double longest_ms = 0, longest_cpu_ms = 0;
  while (Clock::now() - a < std::chrono::seconds(60)) {
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (handled_ns) break;
      usleep(100);
      continue;
    }
    const long long d0 = MonotonicNs();
    const double c0 = ThreadCpuMs();
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    if (g_reply_ns.load() != 0 && static_cast<double>(MonotonicNs() - d0) / 1e6 > longest_ms) {
      longest_ms = static_cast<double>(MonotonicNs() - d0) / 1e6;
      longest_cpu_ms = ThreadCpuMs() - c0;
    }
    if (!handled_ns) {
      if (w->book_open) handled_ns = MonotonicNs();
    } else if (msg.message == WM_PAINT && msg.hwnd == hwnd) {
      break;
    }
  }
  const auto b = Clock::now();
  const long long b_ns = MonotonicNs();

  if (!w->book_open) {
    std::fprintf(stderr, "the book did not open\n");
    return 3;
  }
  const double open_ms = std::chrono::duration<double, std::milli>(b - a).count();
  const double open_cpu_ms = ProcessCpuMs() - cpu_a;

  // Page down through the book: each step moves the view one page and repaints the whole window.
  PumpFor(300);
  std::vector<double> repaint;
  for (int page = 2; page <= 60; ++page) {
    ZuGuiArgs to;
    to.SetChildString("Value", std::to_string(page));
    w->Exec(u"contentView", u"DefaultContet", u"ScrollToPage", &to);
    velm::testing::PumpUntilIdle();
    const auto c = Clock::now();
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
    repaint.push_back(std::chrono::duration<double, std::milli>(Clock::now() - c).count());
  }
  struct stat st{};
  stat(book.c_str(), &st);
  const double file_mb = static_cast<double>(st.st_size) / (1024.0 * 1024.0);
  const double peak_mb = static_cast<double>(PeakRssKb()) / 1024.0;
  const long long reply_ns = g_reply_ns.load();
  const double store_ms = reply_ns ? static_cast<double>(reply_ns - a_ns) / 1e6 : -1;
  const double handle_ms = reply_ns && handled_ns ? static_cast<double>(handled_ns - reply_ns) / 1e6 : -1;
  const double paint_ms = handled_ns ? static_cast<double>(b_ns - handled_ns) / 1e6 : -1;
  // One line of figures for the parent: file MB, open ms, open processor ms, storeLink's part, the
  // reply's handling (from its arrival), the first paint after it, page-down median and worst,
  // peak MB, MB before opening, the longest message after the reply and its processor time.
  std::printf("%.3f %.3f %.3f %.3f %.3f %.3f %.4f %.4f %.3f %.3f %.3f %.3f\n", file_mb, open_ms, open_cpu_ms, store_ms,
              handle_ms, paint_ms, Median(repaint), *std::max_element(repaint.begin(), repaint.end()), peak_mb,
              static_cast<double>(base_kb) / 1024.0, longest_ms, longest_cpu_ms);
  return 0;
}

// A photograph-sized picture of one's own: 4000 x 3000 of soft colour noise, as a PNG (made once).
bool MakePicture(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) == 0 && st.st_size > 0) return true;
  const int w = 4000, h = 3000;
  Gdiplus::Bitmap bitmap(w, h, Gdiplus::PixelFormat32bppARGB);
  std::mt19937 rng(58);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t n = rng() & 0x1F;
      const BYTE r = static_cast<BYTE>(120 + (x * 100 / w) + n), g = static_cast<BYTE>(110 + (y * 100 / h) + n),
                 b = static_cast<BYTE>(160 + n);
      bitmap.SetPixel(x, y, Gdiplus::Color(255, r, g, b));
    }
  CLSID clsid{};
  if (ZuWidget::GetImageEncoderClsid(u"image/png", &clsid) < 0) return false;
  const std::string part = path + ".part.png";
  const std::u16string wide = NarrowToWide(part, 0);
  return bitmap.Save(wide.c_str(), &clsid, nullptr) == Gdiplus::Ok && std::rename(part.c_str(), path.c_str()) == 0;
}

// A picture's arrangement as the page-image panel saves it (offset, fades, zoom, scale, colour).
constexpr char kArrangement[] = "1,1,3000,3000,10000,10000,200,160,100";

// Child: the page options opened over a small book dressed in the picture (or in a plain colour when
// none is given); prints the milliseconds from the command to the pop-up painted, and the processor
// time it took.
int RunPageOption(const std::string& book, const std::string& picture) {
  ReaderWindow* w = StartReader();
  if (!w) return 2;
  SetWindowPos(w->window->GetHWND(), nullptr, 0, 0, 1280, 800, SWP_NOZORDER | SWP_NOMOVE);
  PumpFor(300);
  ZuGuiArgs open;
  open.SetChildWString("filew", NarrowToWide(book, 0));
  SendDataCommand("open_txt", &open, new TimedOpenReply(w));
  const auto until = Clock::now() + std::chrono::seconds(60);
  while (!w->book_open && Clock::now() < until) PumpFor(20);
  if (!w->book_open) return 3;
  ZuGuiArgs look;
  look.SetChildString("TRANS", "100");
  if (picture.empty()) {
    look.SetChildString("R", "250");
    look.SetChildString("G", "247");
    look.SetChildString("B", "240");
    for (const char* k : {"Lvalue", "Rvalue", "Uvalue", "Bvalue"}) look.SetChildString(k, "30");
    w->Exec(u"contentView", u"DefaultContet", u"SetPageColor", &look);
  } else {
    look.SetChildWString("image_path", NarrowToWide(picture, 0));
    look.SetChildString("save_string", kArrangement);
    look.SetChildString("show_page", "true");
    for (const char* k : {"L", "R", "U", "B"}) look.SetChildString(k, "30");
    w->Exec(u"contentView", u"DefaultContet", u"SetPageImage", &look);
  }
  // The settings the page options read, as an applied picture of one's own leaves them (the pop-up
  // then opens on that picture and the pages preview it); the file is put back afterwards.
  const std::string ini = WideToNarrow(GetProgramDir(), 0) + "object_config/module.ini";
  std::string kept;
  if (!picture.empty()) {
    std::ifstream in(ini, std::ios::binary);
    kept.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    WriteIniString(u"PAGE", u"COLOR", u"false");
    WriteIniString(u"PAGE", u"IMAGEPATH", NarrowToWide(picture, 0));
    WriteIniString(u"PAGE", u"NIPPLE", NarrowToWide(kArrangement, 0));
  }
  PumpFor(500);
  const double cpu = ProcessCpuMs();
  const auto a = Clock::now();
  w->OpenPopup("page-option.xml");
  velm::testing::PumpUntilIdle();
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - a).count();
  if (!kept.empty()) std::ofstream(ini, std::ios::binary | std::ios::trunc) << kept;
  std::printf("%.3f %.3f\n", ms, ProcessCpuMs() - cpu);
  return 0;
}


// The page options over a picture of one's own and over a plain colour, each in fresh processes.
int PageOptionFigures() {
  auto lo = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  auto hi = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
  const std::string small_book = "/tmp/velm_reader_bench_small_gb18030.txt";
  const std::string photo = "/tmp/velm_reader_bench_photo_4000x3000.png";
  if (!MakeBook(small_book, 256 * 1024) || !MakePicture(photo)) {
    std::fprintf(stderr, "cannot write the page-option book or picture\n");
    return 1;
  }
  for (const std::string& picture : {photo, std::string()}) {
    std::vector<double> ms, cpu;
    for (int i = 0; i < 4; ++i) {
      std::string out;
      std::vector<std::string> child = {"--page-option", small_book};
      if (!picture.empty()) child.push_back(picture);
      double v[2] = {};
      if (RunChild(child, &out) != 0 || std::sscanf(out.c_str(), "%lf %lf", &v[0], &v[1]) != 2) {
        std::fprintf(stderr, "page-option run failed\n");
        return 1;
      }
      if (i == 0) continue;
      ms.push_back(v[0]);
      cpu.push_back(v[1]);
    }
    std::printf("page options (\"页面背景…\") over %s: %.1f ms median of %zu (%.1f-%.1f) to the pop-up painted, "
                "%.1f ms of processor time (target about 1 s)\n",
                picture.empty() ? "a plain page colour" : "a 4000 x 3000 picture of one's own", Median(ms), ms.size(),
                lo(ms), hi(ms), Median(cpu));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  g_marks.main = MonotonicNs();
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (argc >= 3 && std::strcmp(argv[1], "--startup") == 0) return RunStartup(std::atoll(argv[2]));
  if (argc >= 3 && std::strcmp(argv[1], "--book") == 0) return RunBook(argv[2]);
  if (argc >= 3 && std::strcmp(argv[1], "--page-option") == 0) return RunPageOption(argv[2], argc >= 4 ? argv[3] : "");

  // A data folder of its own for the children (recent books, bookmarks, history).
  char data_tmpl[] = "/tmp/velm_reader_bench_XXXXXX";
  const char* data = mkdtemp(data_tmpl);
  if (!data) return 1;
  setenv("APPDATA", data, 1);
  if (argc >= 2 && std::strcmp(argv[1], "page-options") == 0) {
    const int rc = PageOptionFigures();
    std::filesystem::remove_all(data);
    return rc;
  }

  std::vector<double> startup, startup_cpu;
  std::vector<std::vector<double>> phases(6);
  for (int i = 0; i < 9; ++i) {
    std::string out;
    const int rc = RunChild({"--startup", std::to_string(MonotonicNs())}, &out);
    if (rc != 0) {
      std::fprintf(stderr, "start-up run failed (%d)\n", rc);
      return 1;
    }
    double ms = 0, cpu = 0, p[6] = {};
    if (std::sscanf(out.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf", &ms, &cpu, &p[0], &p[1], &p[2], &p[3], &p[4],
                    &p[5]) != 8)
      return 1;
    if (i > 0) {  // the first warms the file cache
      startup.push_back(ms);
      startup_cpu.push_back(cpu);
      for (int k = 0; k < 6; ++k) phases[k].push_back(p[k]);
    }
  }
  std::printf("start-up to the first paint of the start page: %.1f ms median of %zu (%.1f-%.1f), %.1f ms of "
              "processor time (target < 300 ms)\n",
              Median(startup), startup.size(), *std::min_element(startup.begin(), startup.end()),
              *std::max_element(startup.begin(), startup.end()), Median(startup_cpu));
  std::printf("  of which (medians): loading the libraries %.1f ms, module.ini %.1f ms, framework %.1f ms, "
              "storeLink %.1f ms, window built %.1f ms, shown and painted %.1f ms\n",
              Median(phases[0]), Median(phases[1]), Median(phases[2]), Median(phases[3]), Median(phases[4]),
              Median(phases[5]));

  const double mb = argc >= 2 ? std::atof(argv[1]) : 42.0;
  const std::string book = "/tmp/velm_reader_bench_" + std::to_string(static_cast<int>(mb)) + "mb_gb18030.txt";
  if (!MakeBook(book, static_cast<size_t>(mb * 1024 * 1024))) {
    std::fprintf(stderr, "cannot write %s\n", book.c_str());
    return 1;
  }
  // Several runs, each in a fresh process (the first warms the file cache and is left out).
  const int runs = 6;
  std::vector<std::vector<double>> f(12);
  for (int i = 0; i < runs; ++i) {
    std::string out;
    if (RunChild({"--book", book}, &out) != 0) {
      std::fprintf(stderr, "book run failed\n");
      std::filesystem::remove_all(data);
      return 1;
    }
    double v[12] = {};
    if (std::sscanf(out.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4],
                    &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11]) != 12)
      return 1;
    if (i == 0) continue;
    for (int k = 0; k < 12; ++k) f[k].push_back(v[k]);
  }
  auto lo = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  auto hi = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
  const double file_mb = f[0][0];
  std::printf("%.2f MB GB18030 book, open command to first page painted: %.1f ms median of %zu (%.1f-%.1f), "
              "%.1f ms of processor time (target < 500 ms)\n",
              file_mb, Median(f[1]), f[1].size(), lo(f[1]), hi(f[1]), Median(f[2]));
  if (lo(f[3]) >= 0 && lo(f[4]) >= 0)
    std::printf("  of which storeLink's \"open_txt\" until its reply %.1f ms (%.1f-%.1f); the program's: the reply "
                "handled %.1f ms (%.1f-%.1f), then the first page painted %.1f ms (%.1f-%.1f)\n",
                Median(f[3]), lo(f[3]), hi(f[3]), Median(f[4]), lo(f[4]), hi(f[4]), Median(f[5]), lo(f[5]), hi(f[5]));
  std::printf("  longest stretch of the UI thread (one message) from the reply to the first page: %.1f ms median "
              "(%.1f-%.1f), %.1f ms of its processor time (target < 50 ms)\n",
              Median(f[10]), lo(f[10]), hi(f[10]), Median(f[11]));
  std::printf("page-down repaint at 1280 x 800: %.2f ms median (medians of the runs %.2f-%.2f), worst %.2f "
              "(target < 4 ms)\n",
              Median(f[6]), lo(f[6]), hi(f[6]), hi(f[7]));
  std::printf("peak memory with the book open: %.1f MB = %.2f x the file (%.2f-%.2f; %.1f MB before opening; "
              "target < 3 x)\n",
              Median(f[8]), Median(f[8]) / file_mb, lo(f[8]) / file_mb, hi(f[8]) / file_mb, Median(f[9]));

  const int rc = PageOptionFigures();
  std::filesystem::remove_all(data);
  return rc;
}
