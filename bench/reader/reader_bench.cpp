// The book view's speed and memory over a generated Chinese book in GB18030 (42 MB by default),
// paginated by storeLink and shown in a 1280 x 800 window under the offscreen driver, with a CJK face
// at 12 points, zoom 100, margins 50 and the text shadow on.
//
//   reader_bench [size in MB]
//
// The UI thread runs its loop while storeLink opens the book, as the program's does (the reader
// makes ahead, at idle after its font is set, what the first page needs once).
//
// Prints: reply to first page painted (target < 100 ms), with this thread's CPU time (the wall clock
// of a busy machine counts other processes too), the same "Set" to painted repeated five times, and
// what copying the reply takes; repaint after scrolling one screen with the
// shadow off, and over text shown before with it on (< 4 ms; the last screens, which the shadow cache
// holds) and over new text; jumps to random pages until painted
// (< 20 ms each); find from the top of the book, for a word it lacks (< 30 ms at 42 MB, < 150 ms at
// 200 MB) and for one only near its end, until the hit is painted (< 40 ms), medians of seven, with
// the UI thread's longest stretch without a turn of its loop meanwhile; memory after each 500 of
// 2,000 page jumps and of 2,000 page turns (flat within 2 MB) and the peak after opening (< 1.3x the
// file + 50 MB); the memory the view adds to the snapshot (< 1x the file); how many pages reached
// the engine. (FBReader offers no way to time its search or its memory from outside alike; the
// start-up bench measures it beside us.)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "gui/reader/zu_novel_widget.h"
#include "gui/reader/zu_reader_page.h"
#include "gui/reader/zu_reader_scroll_layout.h"
#include "gui/support/reader_container.h"
#include "gui/support/widget_test_host.h"
#include "storelink/data_obj.h"
#include "storelink/store_link.h"
#include "support/book_generator.h"
#include "support/timing.h"
#include "test_support/test_util.h"
#include "test_support/window_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// The CPU time of this thread: on a busy machine the wall clock also counts the time others had.
double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

long RssKb() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

long PeakKb() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

struct Waiter {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  Clock::time_point at;
  double copy_ms = 0;
  std::unique_ptr<ZuGuiArgs> reply;
  void OnEvent(dataObj*, ZuGuiArgs* args) {
    std::lock_guard<std::mutex> lock(mu);
    at = Clock::now();
    // The program copies the reply to take it to the UI thread; so does this.
    reply.reset(args->Clone());
    copy_ms = Ms(at, Clock::now());
    if (ZuGuiArgs* node = reply->GetChild("pages"))
      if (auto* data = static_cast<ZuRawData<std::u16string>*>(node->GetUserData())) data->AddRef();
    done = true;
    cv.notify_all();
  }
  // The UI thread runs its loop while the book opens, as the program's does.
  void WaitPumping() {
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mu);
        if (cv.wait_for(lock, std::chrono::milliseconds(5), [&] { return done; })) {
          done = false;
          return;
        }
      }
      velm::testing::PumpUntilIdle();
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  const size_t mb = argc > 1 ? size_t(std::atol(argv[1])) : 42;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  std::string tmp = std::filesystem::temp_directory_path() / "reader_bench_XXXXXX";
  if (!mkdtemp(tmp.data())) return 1;
  setenv("XDG_DATA_HOME", tmp.c_str(), 1);
  std::filesystem::create_directories(GetObjectConfigDir());
  std::filesystem::copy_file(STORELINK_MODULE_XML, GetObjectConfigDir() + "module.xml",
                             std::filesystem::copy_options::overwrite_existing);
  const std::string book = tmp + "/book.txt";
  size_t size = bench_books::WriteBook(book, mb * 1024 * 1024, false, 936);
  {
    // A word the book holds only near its end, for the search that finds.
    std::ofstream tail(book, std::ios::binary | std::ios::app);
    std::u16string lines = u"　　青鸟殷勤为探看。\r\n";
    for (int i = 0; i < 200; ++i) lines += u"　　蓬山此去无多路，夕阳无限好。\r\n";
    const std::string bytes = WideToMultiByte(lines, 936);
    tail.write(bytes.data(), std::streamsize(bytes.size()));
    size += bytes.size();
  }

  velm::testing::ScopedUiLoop loop;
  auto host = std::make_unique<velm::testing::WidgetTestHost>(1280, 800);
  host->SetAttribute("bk_color", "255,255,255,255");
  auto* layout = new ZuReaderScrollVerticalLayout(host.get());
  auto* container = new ReaderContainer(layout);
  container->padding = ZuRect().SetXYWH(0, 50, 0, 0);
  auto* reader = new ZuNovelWidget(container);
  layout->SetPos(ZuRect().SetXYWH(0, 0, 1280, 800));
  ZuGuiArgs font;
  font.SetChildWString("font_name", u"宋体");
  font.SetChildString("font_size", "12");
  reader->ExecCommand(u"SetFont", &font);
  host->PaintNow();

  StoreLinkInit();
  Waiter w;
  ZuGuiArgs open;
  open.SetChildWString("filew", Utf8ToUtf16(book));
  StoreLinkExecCmd(nullptr, "obj_document", "open_txt", &open, new qvObjEventHandlerImpl<Waiter>(&w, &Waiter::OnEvent));
  w.WaitPumping();
  ZuGuiArgs* pages = w.reply ? w.reply->GetChild("pages") : nullptr;
  auto* data = pages ? static_cast<ZuRawData<std::u16string>*>(pages->GetUserData()) : nullptr;
  if (!data) {
    std::printf("no pages in the reply\n");
    return 1;
  }
  const long rss_snapshot = RssKb();

  // Reply to first page painted.
  const Clock::time_point set_start = Clock::now();
  const double cpu_start = ThreadCpuMs();
  reader->ExecCommand(u"Set", pages);
  data->Release();  // the reply's reference; the reader keeps its own
  const Clock::time_point set_done = Clock::now();
  const double cpu_set = ThreadCpuMs() - cpu_start;
  layout->Relayout();
  host->RepaintAll();
  const Clock::time_point first = Clock::now();
  const double cpu_first = ThreadCpuMs() - cpu_start;
  const long rss_first = RssKb();
  const long peak_first = PeakKb();
  const double first_ms = Ms(w.at, first);
  const double set_ms = Ms(set_start, first);

  // The same reply handed over again, five times: "Set" to painted without the first time's luck.
  std::vector<double> again;
  for (int i = 0; i < 5; ++i) {
    const Clock::time_point a = Clock::now();
    reader->ExecCommand(u"Set", pages);
    layout->Relayout();
    host->RepaintAll();
    again.push_back(Ms(a, Clock::now()));
  }
  std::sort(again.begin(), again.end());
  const int paints_before = host->paint_count();

  // One screen at a time, the shadow off, then over the same text with it on.
  const int screen = 800;
  auto scroll_paint = [&](int y) {
    layout->SetScrollPos(y);
    const Clock::time_point a = Clock::now();
    host->RepaintAll();
    return Ms(a, Clock::now());
  };
  reader->MutableStyle().text_shadow = false;
  double off_sum = 0, off_max = 0;
  for (int i = 1; i <= 50; ++i) {
    const double t = scroll_paint(i * screen);
    off_sum += t;
    off_max = std::max(off_max, t);
  }
  // With the shadow on, text met for the first time: every run is blurred.
  reader->MutableStyle().text_shadow = true;
  double new_sum = 0, new_max = 0;
  for (int i = 1; i <= 50; ++i) {
    const double t = scroll_paint(i * screen);
    new_sum += t;
    new_max = std::max(new_max, t);
  }
  // Back and forth over the last screens shown, whose runs the shadow cache (301 runs) still holds:
  // the repaint the cache is for.
  const int made_before = reader->ShadowBitmapsMade();
  double on_sum = 0, on_max = 0;
  for (int i = 0; i < 50; ++i) {
    const int back = i % 8 < 4 ? i % 8 : 8 - i % 8;  // 0 1 2 3 4 3 2 1 ...
    const double t = scroll_paint((50 - back) * screen);
    on_sum += t;
    on_max = std::max(on_max, t);
  }
  const int made_again = reader->ShadowBitmapsMade() - made_before;

  // Jumps to random pages until painted.
  std::mt19937 rng(42);
  double jump_sum = 0, jump_max = 0;
  for (int i = 0; i < 20; ++i) {
    const int page = 1 + int(rng() % unsigned(reader->PageCount()));
    const Clock::time_point a = Clock::now();
    reader->GoToPage(page);
    host->RepaintAll();
    const double t = Ms(a, Clock::now());
    jump_sum += t;
    jump_max = std::max(jump_max, t);
  }

  // Searches, each from the top of the book until its answer is on the screen: the far pages are
  // scanned on threads of their own and the answer comes back through the UI loop, so the loop runs
  // meanwhile (as the window's does). The UI thread's longest stretch without a turn of its loop is
  // what a person would feel as the window not answering.
  auto timed_find = [&](const std::u16string& text, double* longest_turn) {
    layout->SetScrollPos(0);
    host->RepaintAll();
    const Clock::time_point a = Clock::now();
    reader->Find(text, true);
    Clock::time_point turn = Clock::now();
    double longest = Ms(a, turn);
    while (reader->FindUnderWay()) {
      velm::testing::PumpUntilIdle();
      base::test::RunUntilIdle();
      const Clock::time_point now = Clock::now();
      longest = std::max(longest, Ms(turn, now));
      turn = now;
    }
    host->RepaintAll();
    if (longest_turn) *longest_turn = std::max(*longest_turn, longest);
    return Ms(a, Clock::now());
  };
  const int loaded_before = reader->PagesLoadedEver();
  double miss_turn = 0, hit_turn = 0;
  std::vector<double> misses, hits;
  // Two texts in turn: each search is a new one from the top (the same text again would go on from
  // where the last ended).
  for (int i = 0; i < 7; ++i) misses.push_back(timed_find(i % 2 ? u"不存在的词" : u"不存在的词语", &miss_turn));
  for (int i = 0; i < 7; ++i) {
    // Two texts in turn, both only near the end.
    hits.push_back(timed_find(i % 2 ? u"青鸟殷勤" : u"青鸟殷勤为", &hit_turn));
    if (!reader->SelectionPage() || reader->SelectionPage()->GetPageNumber() < reader->PageCount() * 9 / 10) {
      std::printf("the hit near the end was not found\n");
      return 1;
    }
  }
  const int search_loaded = reader->PagesLoadedEver() - loaded_before;
  const long rss_end = RssKb();

  // Memory over many page jumps and page turns, after each 500.
  std::vector<long> jump_rss, turn_rss;
  for (int i = 1; i <= 2000; ++i) {
    reader->GoToPage(i % 2 ? reader->PageCount() : 1 + int(rng() % unsigned(reader->PageCount())));
    host->RepaintAll();
    if (i % 500 == 0) jump_rss.push_back(RssKb());
  }
  reader->GoToPage(1);
  host->RepaintAll();
  for (int i = 1; i <= 2000; ++i) {
    layout->SetScrollPos(layout->GetScrollPos() + int(reader->PagePitch()));
    host->RepaintAll();
    if (i % 500 == 0) turn_rss.push_back(RssKb());
  }

  // The best of five: the pass alone, without what a busy machine adds.
  double widest = 0, measure_ms = 1e9;
  for (int i = 0; i < 5; ++i) {
    const Clock::time_point m0 = Clock::now();
    widest = reader->WidestLine();
    measure_ms = std::min(measure_ms, Ms(m0, Clock::now()));
  }
  const double file_mb = double(size) / (1024.0 * 1024.0);
  std::printf("book: %.1f MB GB18030, %d pages, line height %d, page %.0f px wide\n", file_mb, reader->PageCount(),
              reader->LineHeight(), reader->PageTextWidth());
  std::printf("reply to first page painted: %8.1f ms  (\"Set\" %.1f ms, to painted %.1f ms, of which %.1f ms of this "
              "thread's CPU, %.1f ms in \"Set\"; target < 100)\n",
              first_ms, Ms(set_start, set_done), set_ms, cpu_first, cpu_set);
  std::printf("  \"Set\" to painted again with the same reply: best %.1f ms, median %.1f ms\n", again.front(),
              again[again.size() / 2]);
  std::printf("  of which copying the reply %.1f ms (%d chapters), waking the UI thread %.1f ms\n", w.copy_ms,
              w.reply->GetChild("chapter") ? w.reply->GetChild("chapter")->ItemCount() : 0,
              Ms(w.at, set_start) - w.copy_ms);
  std::printf("  of which the widest line over all pages (%.0f px): %.1f ms (best of five)\n", widest, measure_ms);
  std::printf("paints: %d of the window after the first\n", host->paint_count() - paints_before);
  std::printf("scroll one screen, shadow off: %6.2f ms mean, %6.2f ms max  (target < 4)\n", off_sum / 50, off_max);
  std::printf("scroll one screen, shadow on over text shown before: %6.2f ms mean, %6.2f ms max  (target < 4; %d "
              "shadows made again)\n",
              on_sum / 50, on_max, made_again);
  std::printf("scroll one screen, shadow on over text not shown before: %6.2f ms mean, %6.2f ms max\n", new_sum / 50,
              new_max);
  std::printf("jump to a random page until painted: %6.2f ms mean, %6.2f ms max  (target < 20)\n", jump_sum / 20,
              jump_max);
  std::printf("find, no hit, whole book: %6.1f ms median of 7 (best %.1f)  (target < 30 at 42 MB, < 150 at 200 MB)\n",
              Median(misses), *std::min_element(misses.begin(), misses.end()));
  std::printf("find, a hit near the end, from the call to the hit painted: %6.1f ms median of 7 (best %.1f)  "
              "(target < 40 at 42 MB)\n",
              Median(hits), *std::min_element(hits.begin(), hits.end()));
  std::printf("  longest stretch of the UI thread without a turn of its loop during a search: %.1f ms (no hit), "
              "%.1f ms (hit); %d pages loaded by the searches\n",
              miss_turn, hit_turn, search_loaded);
  auto in_mb = [](long kb) { return kb / 1024.0; };
  std::printf("memory over 2000 page jumps (after each 500): %.1f %.1f %.1f %.1f MB (growth %.1f MB; target "
              "flat within 2)\n",
              in_mb(jump_rss[0]), in_mb(jump_rss[1]), in_mb(jump_rss[2]), in_mb(jump_rss[3]), in_mb(jump_rss[3] - jump_rss[0]));
  std::printf("memory over 2000 page turns (after each 500): %.1f %.1f %.1f %.1f MB (growth %.1f MB; target flat "
              "within 2)\n",
              in_mb(turn_rss[0]), in_mb(turn_rss[1]), in_mb(turn_rss[2]), in_mb(turn_rss[3]), in_mb(turn_rss[3] - turn_rss[0]));
  std::printf("peak memory of the process after opening and the first page: %.1f MB (target < 1.3x the file + 50 "
              "= %.1f MB)\n",
              in_mb(peak_first), 1.3 * file_mb + 50);
  std::printf("memory the view adds to the snapshot: %.1f MB after the first page, %.1f MB after 50 screens, 20 "
              "jumps and the search (%.2fx the file; target < 1x)\n",
              (rss_first - rss_snapshot) / 1024.0, (rss_end - rss_snapshot) / 1024.0,
              (rss_end - rss_snapshot) * 1024.0 / double(size));
  std::printf("pages that reached the engine: %d of %d (%d loaded now)\n", reader->PagesLoadedEver(),
              reader->PageCount(), reader->LoadedPageCount());
  host.reset();
  std::filesystem::remove_all(tmp);
  return 0;
}
