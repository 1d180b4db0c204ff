// Opens a generated GBK book of about 50 MB with chapters through storeLink's exported functions
// and prints the speed from "open_txt" to the reply, and the peak memory.
//
//   bench_open_book [size in MB]
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

#include "storelink/data_obj.h"
#include "storelink/pagination.h"
#include "storelink/store_link.h"
#include "storelink/text_convert.h"

namespace {

long StatusKb(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return -1;
}

// Writes the book piece by piece, so making it costs no memory worth counting.
size_t WriteBook(const std::string& path, size_t target) {
  const std::u16string pool =
      u"的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后"
      u"多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还"
      u"因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结";
  std::mt19937 rng(20240506);
  std::ofstream out(path, std::ios::binary);
  size_t written = 0;
  int line_no = 0, chapter = 0;
  std::u16string chunk;
  while (written < target) {
    chunk.clear();
    for (int k = 0; k < 200; ++k, ++line_no) {
      if (line_no % 300 == 0) {
        chunk += u"第" + Utf8ToUtf16(std::to_string(++chapter)) + u"章 远方的来客\r\n";
        continue;
      }
      chunk += u"　　";
      int sentences = 1 + int(rng() % 4);
      for (int s = 0; s < sentences; ++s) {
        int len = 8 + int(rng() % 24);
        for (int i = 0; i < len; ++i) chunk += pool[rng() % pool.size()];
        chunk += (rng() % 3) ? u'，' : u'。';
      }
      chunk += u"。\r\n";
    }
    std::string bytes = WideToMultiByte(chunk, 936);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    written += bytes.size();
  }
  return written;
}

struct Waiter {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::string error, pages, lines;
  ZuRawData<std::u16string>* data = nullptr;
  void OnEvent(dataObj*, ZuGuiArgs* args) {
    std::lock_guard<std::mutex> lock(mu);
    // Keep the pages past the reply, as the reader does.
    if (ZuGuiArgs* node = args->GetChild("pages"))
      if ((data = static_cast<ZuRawData<std::u16string>*>(node->GetUserData()))) data->AddRef();
    error = args->GetChildString("error");
    pages = args->GetChildString("total_page");
    if (ZuGuiArgs* chapter = args->GetChild("chapter")) lines = std::to_string(chapter->ItemCount());
    done = true;
    cv.notify_all();
  }
};

}  // namespace

int main(int argc, char** argv) {
  size_t mb = argc > 1 ? size_t(std::atol(argv[1])) : 50;

  std::string tmp = std::filesystem::temp_directory_path() / "open_book_bench_XXXXXX";
  if (!mkdtemp(tmp.data())) return 1;
  setenv("XDG_DATA_HOME", tmp.c_str(), 1);
  std::filesystem::create_directories(GetObjectConfigDir());
  std::string mine = GetObjectConfigDir() + "module.xml." + std::to_string(getpid());
  std::filesystem::copy_file(STORELINK_MODULE_XML, mine, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::rename(mine, GetObjectConfigDir() + "module.xml");
  std::string book = tmp + "/book.txt";
  size_t size = WriteBook(book, mb * 1024 * 1024);

  StoreLinkInit();
  // Warm the measuring font and the stores with a small book, as a running reader would be.
  Waiter warm;
  std::string small = tmp + "/small.txt";
  std::ofstream(small) << "warm up";
  {
    ZuGuiArgs args;
    args.SetChildWString("filew", Utf8ToUtf16(small));
    StoreLinkExecCmd(nullptr, "obj_document", "open_txt", &args, new qvObjEventHandlerImpl<Waiter>(&warm, &Waiter::OnEvent));
    std::unique_lock<std::mutex> lock(warm.mu);
    warm.cv.wait(lock, [&] { return warm.done; });
    warm.done = false;
    if (warm.data) warm.data->Release();
    warm.data = nullptr;
  }
  long base_kb = StatusKb("VmRSS:");

  ZuGuiArgs args;
  args.SetChildWString("filew", Utf8ToUtf16(book));
  // The road from command to reply runs on one worker thread; its CPU time is the process's
  // (the other threads wait), which a busy machine does not inflate as it does the wall clock.
  auto cpu = [] {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  double cpu_start = cpu();
  auto start = std::chrono::steady_clock::now();
  StoreLinkExecCmd(nullptr, "obj_document", "open_txt", &args, nullptr);  // the first listener answers
  {
    std::unique_lock<std::mutex> lock(warm.mu);
    warm.cv.wait(lock, [&] { return warm.done; });
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double cpu_secs = cpu() - cpu_start;
  long peak_kb = StatusKb("VmHWM:");

  // The reader then takes the lines as well (to find the widest one).
  auto lines_start = std::chrono::steady_clock::now();
  size_t line_count = warm.data ? warm.data->GetData(1)->size() : 0;
  double lines_secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - lines_start).count();
  long lines_peak_kb = StatusKb("VmHWM:");
  if (warm.data) warm.data->Release();

  double file_mb = double(size) / (1024.0 * 1024.0);
  std::printf("book: %.1f MB GBK, %s pages, %s chapters, error=%s\n", file_mb, warm.pages.c_str(), warm.lines.c_str(),
              warm.error.c_str());
  std::printf("open_txt to reply: %.3f s wall, %.1f MB/s; %.3f s CPU on one core, %.1f MB/s (target >= 100)\n", secs,
              file_mb / secs, cpu_secs, file_mb / cpu_secs);
  std::printf("peak memory: %.1f MB above the %.1f MB before opening = %.2f x the file (target < 3)\n",
              double(peak_kb - base_kb) / 1024.0, double(base_kb) / 1024.0, double(peak_kb - base_kb) / 1024.0 / file_mb);
  std::printf("taking the %zu lines afterwards: %.3f s; peak memory then %.2f x the file\n", line_count, lines_secs,
              double(lines_peak_kb - base_kb) / 1024.0 / file_mb);
  std::filesystem::remove_all(tmp);
  return warm.error == "false" ? 0 : 1;
}
