// Opens generated books through storeLink's exported functions and prints the speed from
// "open_txt" to the reply and the peak memory, for prose and for books of short lines (poetry),
// in GBK and in UTF-8.
//
//   bench_open_book [size in MB] [kind ...]     kinds: gbk-prose gbk-poetry utf8-prose utf8-poetry
//
// Each book is opened five times, each time in a fresh process (so each peak is its own); the
// median speed with its spread and the highest peak are printed. Targets: >= 200 MB/s; peak < 2.5 x the file at the
// reply and < 3 x once the lines are taken.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "storelink/data_obj.h"
#include "storelink/pagination.h"
#include "storelink/store_link.h"
#include "storelink/text_convert.h"
#include "support/book_generator.h"

using bench_books::WriteBook;

namespace {

constexpr int kRuns = 5;

long StatusKb(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return -1;
}

struct Waiter {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::string error, pages, chapters;
  ZuRawData<std::u16string>* data = nullptr;
  void OnEvent(dataObj*, ZuGuiArgs* args) {
    std::lock_guard<std::mutex> lock(mu);
    // Keep the pages past the reply, as the reader does.
    if (ZuGuiArgs* node = args->GetChild("pages"))
      if ((data = static_cast<ZuRawData<std::u16string>*>(node->GetUserData()))) data->AddRef();
    error = args->GetChildString("error");
    pages = args->GetChildString("total_page");
    if (ZuGuiArgs* chapter = args->GetChild("chapter")) chapters = std::to_string(chapter->ItemCount());
    done = true;
    cv.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return done; });
    done = false;
  }
};

struct Result {
  double secs = 0, cpu = 0, warm_secs = 0, reply_x = 0, lines_x = 0, sys = 0;
  long faults = 0;
  long lines = 0, widest = 0, pages = 0, chapters = 0;
  bool ok = false;
};

// One opening, in this process: warms up with a small book, then opens `book`.
Result OpenOnce(const std::string& tmp, const std::string& book, size_t size) {
  StoreLinkInit();
  Waiter w;
  std::string small = tmp + "/small.txt";
  std::ofstream(small) << "warm up";
  {
    ZuGuiArgs args;
    args.SetChildWString("filew", Utf8ToUtf16(small));
    StoreLinkExecCmd(nullptr, "obj_document", "open_txt", &args, new qvObjEventHandlerImpl<Waiter>(&w, &Waiter::OnEvent));
    w.Wait();
    if (w.data) w.data->Release();
    w.data = nullptr;
  }
  long base_kb = StatusKb("VmRSS:");
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts from here

  ZuGuiArgs args;
  args.SetChildWString("filew", Utf8ToUtf16(book));
  auto cpu = [] {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  auto sys = [] {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) / 1e6;
  };
  auto faults = [] {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return long(u.ru_minflt + u.ru_majflt);
  };
  double cpu_start = cpu(), sys_start = sys();
  long faults_start = faults();
  auto start = std::chrono::steady_clock::now();
  StoreLinkExecCmd(nullptr, "obj_document", "open_txt", &args, nullptr);  // the first listener answers
  w.Wait();
  Result r;
  r.secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.cpu = cpu() - cpu_start;
  r.sys = sys() - sys_start;
  r.faults = faults() - faults_start;
  if (std::getenv("OPEN_BOOK_VERBOSE"))
    std::fprintf(stderr, "  %.3f s wall, %.3f s CPU (%.3f s system), %ld page faults\n", r.secs, r.cpu, r.sys, r.faults);
  const double file = double(size);
  r.reply_x = double(StatusKb("VmHWM:") - base_kb) * 1024.0 / file;
  // The reader then reads every line as well (to find the widest one).
  if (w.data) {
    size_t widest = 0;
    r.lines = long(w.data->GetLineCount());
    for (size_t i = 0; i < size_t(r.lines); ++i) widest = std::max(widest, w.data->GetLine(i).size());
    r.widest = long(widest);
  }
  r.lines_x = double(StatusKb("VmHWM:") - base_kb) * 1024.0 / file;
  if (w.data) w.data->Release();
  w.data = nullptr;
  r.pages = std::atol(w.pages.c_str());
  r.chapters = std::atol(w.chapters.c_str());
  r.ok = w.error == "false";
  // The same book again: the memory of the first opening is there to be reused, as in a reader
  // that has opened a book before. This is the speed of the work itself.
  auto warm = std::chrono::steady_clock::now();
  StoreLinkExecCmd(nullptr, "obj_document", "open_txt", &args, nullptr);
  w.Wait();
  r.warm_secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - warm).count();
  if (w.data) w.data->Release();
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  size_t mb = argc > 1 ? size_t(std::atol(argv[1])) : 50;
  std::vector<std::string> kinds;
  for (int i = 2; i < argc; ++i) kinds.push_back(argv[i]);
  if (kinds.empty()) kinds = {"gbk-prose", "gbk-poetry", "utf8-prose", "utf8-poetry"};

  std::string tmp = std::filesystem::temp_directory_path() / "open_book_bench_XXXXXX";
  if (!mkdtemp(tmp.data())) return 1;
  setenv("XDG_DATA_HOME", tmp.c_str(), 1);
  std::filesystem::create_directories(GetObjectConfigDir());
  std::string mine = GetObjectConfigDir() + "module.xml." + std::to_string(getpid());
  std::filesystem::copy_file(STORELINK_MODULE_XML, mine, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::rename(mine, GetObjectConfigDir() + "module.xml");

  int failures = 0;
  std::printf("%-12s %6s %9s %7s %6s %15s %9s %8s %11s %11s\n", "book", "MB", "lines", "pages", "chapt",
              "MB/s med (min-max)", "CPU MB/s", "again", "peak@reply", "peak+lines");
  for (const std::string& kind : kinds) {
    const bool poetry = kind.find("poetry") != std::string::npos;
    const int cp = kind.rfind("utf8", 0) == 0 ? 65001 : 936;
    std::string book = tmp + "/" + kind + ".txt";
    size_t size = WriteBook(book, mb * 1024 * 1024, poetry, cp);
    const double file_mb = double(size) / (1024.0 * 1024.0);
    std::vector<Result> runs;
    for (int run = 0; run < kRuns; ++run) {
      int pipefd[2];
      if (pipe(pipefd) != 0) return 1;
      pid_t pid = fork();
      if (pid == 0) {
        close(pipefd[0]);
        // Each run opens the book for the first time: no digest kept from an earlier run.
        setenv("XDG_CACHE_HOME", (tmp + "/cache" + std::to_string(run)).c_str(), 1);
        Result r = OpenOnce(tmp, book, size);
        if (write(pipefd[1], &r, sizeof r) != sizeof r) _exit(2);
        _exit(0);
      }
      close(pipefd[1]);
      Result r;
      bool got = read(pipefd[0], &r, sizeof r) == sizeof r;
      close(pipefd[0]);
      int status = 0;
      waitpid(pid, &status, 0);
      if (!got || !r.ok) {
        ++failures;
        continue;
      }
      runs.push_back(r);
    }
    if (runs.empty()) continue;
    auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    std::vector<double> speed, cpu_speed, warm_speed;
    double worst_reply = 0, worst_lines = 0;
    for (const Result& r : runs) {
      speed.push_back(file_mb / r.secs);
      cpu_speed.push_back(r.cpu > 0 ? file_mb / r.cpu : 0.0);
      warm_speed.push_back(file_mb / r.warm_secs);
      worst_reply = std::max(worst_reply, r.reply_x);
      worst_lines = std::max(worst_lines, r.lines_x);
    }
    const Result& first = runs.front();
    char spread[64];
    std::snprintf(spread, sizeof spread, "%.0f (%.0f-%.0f)", median(speed), *std::min_element(speed.begin(), speed.end()),
                  *std::max_element(speed.begin(), speed.end()));
    std::printf("%-12s %6.1f %9ld %7ld %6ld %18s %9.1f %8.1f %10.2fx %10.2fx\n", kind.c_str(), file_mb, first.lines,
                first.pages, first.chapters, spread, median(cpu_speed), median(warm_speed), worst_reply, worst_lines);
    std::fflush(stdout);
    std::filesystem::remove(book);
  }
  std::printf("MB/s: median (lowest-highest) of %d first openings, each in a fresh process, from \"open_txt\" to\n"
              "the reply, wall clock (target >= 200); CPU MB/s: the median by the CPU time of all the process's\n"
              "threads; again: median of the same book opened a second time in that process, whose memory is\n"
              "then reused (a fresh process pays for first touching every page the book's pages take). Peaks:\n"
              "the highest of the first openings above the memory before, as a multiple of the file (targets\n"
              "< 2.5 at the reply, < 3 once every line is read).\n",
              kRuns);
  std::filesystem::remove_all(tmp);
  return failures == 0 ? 0 : 1;
}
