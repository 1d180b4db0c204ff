// The reading history as the history view asks for it: a log of 100,000 openings spread over a
// year, and "query_log" for one page of 30 with a key word, for one day and for the whole log,
// timed from the command to the reply through storeLink's exported functions.
//
//   bench_history_query [records]        target: < 50 ms per page query
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "storelink/data_obj.h"
#include "storelink/store_link.h"
#include "storelink/text_convert.h"

namespace {

// Carries one reply from the handler to the waiting thread. It holds a single result, so only one
// query may be under way at a time.
struct Waiter {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::string count, success;
  int rows = 0;
  // The results are stored before done is set, all under the lock, so the thread that wakes sees a
  // complete reply. A reply without a list counts as 0 rows.
  void OnEvent(dataObj*, ZuGuiArgs* args) {
    std::lock_guard<std::mutex> lock(mu);
    count = args->GetChildString("total_count");
    success = args->GetChildString("success");
    ZuGuiArgs* list = args->GetChild("list");
    rows = list ? list->ItemCount() : 0;
    done = true;
    cv.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mu);
    // Testing done covers a reply that arrives before the wait begins, and spurious wake-ups.
    cv.wait(lock, [&] { return done; });
    // Rearms the waiter; otherwise the next query would return at once with the old results.
    done = false;
  }
};

// FillHistory picks from these with rng() % 12, so that number has to follow the length of the
// list.
const char* const kTitles[] = {"三国演义", "水浒传", "西游记", "红楼梦", "聊斋志异", "儒林外史", "镜花缘",
                               "封神演义", "东周列国志", "说岳全传", "隋唐演义", "老残游记"};

// Writes the log straight into history.db, in the table the store makes, in one transaction.
bool FillHistory(const std::string& db_path, int records) {
  sqlite3* db = nullptr;
  if (sqlite3_open(db_path.c_str(), &db) != SQLITE_OK) return false;
  const char* create =
      "CREATE TABLE IF NOT EXISTS [history]([id] INTEGER NOT NULL PRIMARY KEY, [path] TEXT, [name] TEXT, "
      "[size] BIGINT, [other] TEXT, [time] DATETIME NOT NULL DEFAULT "
      "(datetime(CURRENT_TIMESTAMP,'localtime')));";
  sqlite3_exec(db, create, nullptr, nullptr, nullptr);
  // Without an open transaction SQLite would commit every insert separately, which makes filling
  // far slower.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  // The column other is a literal, so the fourth parameter is the time.
  sqlite3_prepare_v2(db, "INSERT INTO history(path,name,size,other,time) VALUES(?,?,?,'',?)", -1, &st, nullptr);
  // The fixed seed gives each run the same log for the same number of records.
  std::mt19937 rng(7);
  for (int i = 0; i < records; ++i) {
    // Runs from 365 for the first record down to 0 for the last. The product has to fit in an int,
    // which holds up to about 5.8 million records.
    const int days_ago = (records - i) * 365 / records;  // oldest first, a year of reading
    const std::string title = std::string(kTitles[rng() % 12]) + " 第" + std::to_string(rng() % 120 + 1) + "卷";
    const std::string path = "/home/reader/书库/" + std::to_string(rng() % 40) + "/" + title + ".txt";
    char when[32];
    // A synthetic date that is valid in any month, as the day stays within 1 to 28. For days_ago =
    // 205 the month is 12 - 6 = 6 and the day 205 % 28 + 1 = 10, giving 2026-06-10, the day the
    // one-day query asks for.
    std::snprintf(when, sizeof when, "2026-%02d-%02d %02d:%02d:00", 12 - days_ago / 31 > 0 ? 12 - days_ago / 31 : 1,
                  days_ago % 28 + 1, int(rng() % 24), int(rng() % 60));
    sqlite3_bind_text(st, 1, path.c_str(), -1, SQLITE_TRANSIENT);
    // SQLITE_TRANSIENT makes SQLite copy the text, which is needed here because the temporary
    // string is gone before the statement is stepped.
    sqlite3_bind_text(st, 2, (title + ".txt").c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 3, 100000 + int64_t(rng() % 5000000));
    sqlite3_bind_text(st, 4, when, -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    // A stepped statement must be reset before new values can be bound to it.
    sqlite3_reset(st);
  }
  // Finalized before the close, since sqlite3_close refuses while a statement is still open.
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return true;
}

// Sends one query and blocks until its reply, whose count and rows stay in w until the next call.
// The day is sent even when all is true.
double QueryMs(Waiter& w, const char* day, const std::u16string& key_word, bool all, int page) {
  ZuGuiArgs args;
  args.SetChildWString("start_time", Utf8ToUtf16(std::string(day) + " 00:00:00"));
  args.SetChildWString("end_time", Utf8ToUtf16(std::string(day) + " 23:59:59"));
  args.SetChildWString("key_word", key_word);
  args.SetChildString("log_page", std::to_string(page));
  args.SetChildString("alldata", all ? "true" : "false");
  // The clock starts after the arguments are built, so only the command and its reply are timed.
  // args outlives both because Wait returns first.
  auto start = std::chrono::steady_clock::now();
  StoreLinkExecCmd(nullptr, "obj_document", "query_log", &args,
                   new qvObjEventHandlerImpl<Waiter>(&w, &Waiter::OnEvent));
  w.Wait();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  // At least 1, also for text that is not a number, because FillHistory divides by it.
  const int records = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
  std::string tmp = std::filesystem::temp_directory_path() / "history_bench_XXXXXX";
  if (!mkdtemp(tmp.data())) return 1;
  // Set before any storeLink call, so that the bench works in its temporary directory and leaves
  // the user's own data alone.
  setenv("XDG_DATA_HOME", tmp.c_str(), 1);
  std::filesystem::create_directories(GetObjectConfigDir());
  std::filesystem::copy_file(STORELINK_MODULE_XML, GetObjectConfigDir() + "module.xml",
                             std::filesystem::copy_options::overwrite_existing);
  const std::filesystem::path data = std::filesystem::path(tmp) / "TavoReader" / "data";
  std::filesystem::create_directories(data);
  // The log is complete and its connection closed before the store starts.
  if (!FillHistory((data / "history.db").string(), records)) return 1;

  StoreLinkInit();
  Waiter w;
  QueryMs(w, "2026-12-01", u"", true, 1);  // opens the database
  struct Case {
    const char* label;
    const char* day;
    std::u16string key;
    bool all;
    int page;
  };
  // Titles are drawn evenly from twelve, so a title key matches about 8,300 of 100,000 records,
  // while one volume number in 120 matches about 830. Page 3334 is the last only for the default
  // size: 3333 pages hold 99,990 records, leaving 10 rows.
  const Case cases[] = {
      {"all, key word, page 1", "2026-12-01", u"红楼", true, 1},
      {"all, key word, page 50", "2026-12-01", u"红楼", true, 50},
      {"all, rare key word", "2026-12-01", u"第7卷", true, 1},
      {"all, no match (% _ ')", "2026-12-01", u"50%_'", true, 1},
      {"one day, key word", "2026-06-10", u"西游", false, 1},
      {"all, no key word, last", "2026-12-01", u"", true, 3334},
  };
  std::printf("history of %d records, one page of 30 per query (best of 5)\n", records);
  std::printf("%-26s %10s %8s %6s\n", "query", "ms", "matches", "rows");
  int failures = 0;
  for (const Case& c : cases) {
    double best = 1e9;
    // The fastest of five runs is the least disturbed by other load. The count and rows printed
    // next come from the fifth run of the same query.
    for (int i = 0; i < 5; ++i) best = std::min(best, QueryMs(w, c.day, c.key, c.all, c.page));
    std::printf("%-26s %10.2f %8s %6d\n", c.label, best, w.count.c_str(), w.rows);
    if (best >= 50.0) ++failures;
  }
  // When nothing was missed the format has no %d, and printf ignores the spare argument.
  std::printf(failures ? "target < 50 ms: missed by %d queries\n" : "target < 50 ms: met\n", failures);
  std::filesystem::remove_all(tmp);
  return 0;
}
