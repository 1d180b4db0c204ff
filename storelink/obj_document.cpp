#include "obj_document.h"

#include <atomic>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <exception>
#include <system_error>
#include <thread>

#include "account_commands.h"
#include "base/file_name_conversions.h"
#include "win/file_name_display.h"
#include "win/process_launch.h"
#include "book_stream.h"
#include "data_dir.h"
#include "md5.h"
#include "text_convert.h"
#include "worker_threads.h"

namespace {

std::tm LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm;
}

std::string Num(long long v) { return std::to_string(v); }

std::u16string EscapeLike(const std::u16string& text) {
  std::u16string out;
  for (char16_t c : text) {
    if (c == u'\\' || c == u'%' || c == u'_') out += u'\\';
    out += c;
  }
  return out;
}

}  // namespace

// ---- helpers shared with the tests ---------------------------------------------------------

std::u16string FileNameOfPath(const std::u16string& path) {
  size_t cut = path.rfind(u'/');
  return cut == std::u16string::npos ? std::u16string() : velm::FileNameForDisplay(path.substr(cut + 1));
}

std::u16string ClockText(int year, int month, int day, int hour, int minute) {
  const char* period = hour < 12 ? "上午" : "下午";
  int shown = hour % 12 == 0 ? 12 : hour % 12;
  char buf[128];
  std::snprintf(buf, sizeof buf, "%s %d:%02d %04d/%d/%d", period, shown, minute, year, month, day);
  return Utf8ToUtf16(buf);
}

SqlClause BuildHistoryClause(const std::string& alldata, const std::u16string& start, const std::u16string& end,
                             const std::u16string* key_word) {
  SqlClause clause;
  if (alldata != "true") {
    // Stored times are already in the canonical form datetime() gives, so the column is compared
    // as it is and the time index answers a day or a period without reading the whole log.
    clause.text = u"time >= datetime(?) and time <= datetime(?)";
    clause.params = {start, end};
  }
  if (key_word && !key_word->empty()) {
    std::u16string pattern = u"%" + EscapeLike(*key_word) + u"%";
    std::u16string part = u"(name like ? escape '\\' or path like ? escape '\\')";
    clause.text = clause.text.empty() ? part : clause.text + u" and " + part;
    clause.params.push_back(pattern);
    clause.params.push_back(pattern);
  }
  return clause;
}

void AddBookmarkItems(ZuGuiArgs* node, const std::vector<BookmarkRow>& rows) {
  for (const BookmarkRow& r : rows) {
    auto* item = new ZuGuiArgs();
    item->SetChildString("id", Num(r.id));
    item->SetChildWString("name", r.name);
    item->SetChildWString("other", r.other);
    item->SetChildString("page", Num(r.page));
    item->SetChildString("line", Num(r.line));
    node->AddItem(item);
  }
}

void AddChapterItems(ZuGuiArgs* node, const std::vector<ChapterEntry>& chapters) {
  for (const ChapterEntry& c : chapters) {
    auto* item = new ZuGuiArgs();
    item->SetChildWString("title", c.title);
    item->SetChildString("offset", Num(c.page));
    item->SetChildWString("other", c.other());
    node->AddItem(item);
  }
}

void AddHistoryItems(ZuGuiArgs* node, const std::vector<HistoryRow>& rows) {
  for (const HistoryRow& r : rows) {
    auto* item = new ZuGuiArgs();
    if (!r.exists) item->SetChildString("exist", "文件已删除 ");
    item->SetChildString("id", Num(r.id));
    item->SetChildWString("path", r.path);
    item->SetChildWString("display_path", velm::FileNameForDisplay(r.path));
    item->SetChildWString("name", r.name);
    item->SetChildWString("time", r.time);
    item->SetChildWString("size", Utf8ToUtf16(SizeText(r.size)));
    node->AddItem(item);
  }
}

// ---- the object ------------------------------------------------------------------------------

objDocument::~objDocument() = default;

objDocument* GetObjDocument() {
  static objDocument* instance = new objDocument();
  return instance;
}

dataConnObj* AsConnObj(objDocument* doc) { return doc; }

std::u16string objDocument::book_path() {
  std::lock_guard<std::mutex> lock(book_mu_);
  return book_path_;
}

std::u16string objDocument::book_name() {
  std::lock_guard<std::mutex> lock(book_mu_);
  return book_name_;
}

void objDocument::AddListener(const char* key, dataObjEventHandler* listener) {
  if (!key || !listener) return;
  dataObjEvent* list = nullptr;
  if (!std::strcmp(key, "handleData"))
    list = &data_event_;
  else if (!std::strcmp(key, "handleTime"))
    list = &time_event_;
  else if (!std::strcmp(key, "handleLogin"))
    list = &login_event_;
  else if (!std::strcmp(key, "handleDownload"))
    list = &download_event_;
  else if (!std::strcmp(key, "handleQuery"))
    list = &query_event_;
  if (!list) return;
  if (list->Empty()) {
    list->Add(listener);
    return;
  }
  // The event has its listener already; the library took this one over and drops it.
  listener->AddRef();
  ReleaseDataObj(listener);
}

void objDocument::FireEvent(const char* event, ZuGuiArgs* args) {
  if (!event) return;
  if (!std::strcmp(event, "HandleDocumentDone"))
    data_event_.Fire(this, args);
  else if (!std::strcmp(event, "HandleTimeReget"))
    time_event_.Fire(this, args);
  else if (!std::strcmp(event, "HandleUserLogin"))
    login_event_.Fire(this, args);
  else if (!std::strcmp(event, "handleDownload"))
    download_event_.Fire(this, args);
  else if (!std::strcmp(event, "handleQuery"))
    query_event_.Fire(this, args);
}

void objDocument::FireReply(const char* event, std::unique_ptr<ZuGuiArgs> reply) { FireEvent(event, reply.get()); }

void objDocument::WaitForOpeningStores() {
  std::unique_lock<std::mutex> lock(stores_mu_);
  // The reply's listener runs on the opening's thread, before its writes are waited for.
  if (stores_pending_ > 0 && stores_thread_ == std::this_thread::get_id()) return;
  stores_done_.wait(lock, [this] { return stores_pending_ == 0; });
}

void objDocument::ExecCmd(const char* command, ZuGuiArgs* args, dataObjEventHandler* listener) {
  if (!command) return;
  // Commands without a request bag have nowhere to read from or answer into.
  ZuGuiArgs empty;
  if (!args) args = &empty;
  auto is = [command](const char* name) { return std::strcmp(command, name) == 0; };
  WorkerThreadTable* threads = GetWorkerThreadTable();
  // What reads or changes the recent list or the history sees the books opened before it.
  for (const char* name : {"get_recent_read", "delete_all_recent", "delete_recent", "exit_module", "query_log",
                           "query_log_delete", "query_log_delete_id"})
    if (is(name)) WaitForOpeningStores();

  if (is("open_txt")) {
    AddListener("handleData", listener);
    // The book is named now, from this process's folder: it is kept by the full path of the file
    // the system opens for that name, which names the same file from wherever the reader starts
    // later.
    std::u16string path = args->GetChildWString("filew");
    if (std::u16string absolute; !path.empty() && base::AbsoluteWideFileName(path, &absolute)) path = absolute;
    std::u16string other = args->GetChildWString("other");
    std::string page = args->GetChildString("page");
    const bool hold = args->GetChildString("record") == "held";
    threads->PostTask(kThreadBasic, [this, path, other, page, hold] { OpenTxt(path, other, page, hold); });
  } else if (is("add_bookmark")) {
    AddBookmark(args);
  } else if (is("delete_bookmark")) {
    DeleteBookmark(args);
  } else if (is("update_time")) {
    AddListener("handleTime", listener);
    threads->PostTask(kThreadBasic, [this] { UpdateTime(); });
  } else if (is("user_login")) {
    AddListener("handleLogin", listener);
    account::UserLogin(*this, args);
  } else if (is("user_edit_profile")) {
    AddListener("handleLogin", listener);
    account::UserEditProfile(*this, args);
  } else if (is("user_edit_intro")) {
    AddListener("handleLogin", listener);
    account::UserEditIntro(*this, args);
  } else if (is("upload_photo")) {
    AddListener("handleLogin", listener);
    account::UploadPhoto(*this, args);
  } else if (is("download_user_image")) {
    AddListener("handleDownload", listener);
    account::DownloadUserImage(*this, args);
  } else if (is("get_client_info")) {
    account::GetClientInfo(*this, args);
  } else if (is("update_bookmark")) {
    UpdateBookmark(args);
  } else if (is("get_recent_read")) {
    GetRecentRead(args);
  } else if (is("delete_all_recent")) {
    try {
      RecentDb::Get().DeleteAllRecent();
    } catch (const std::exception&) {
    }
  } else if (is("delete_recent")) {
    try {
      RecentDb::Get().DeleteRecent(StringToInt(args->GetChildString("id")));
    } catch (const std::exception&) {
    }
  } else if (is("generate_image_path")) {
    GenerateImagePath(args);
  } else if (is("generate_user_image_path")) {
    account::GenerateUserImagePath(*this, args);
  } else if (is("get_user_image_dir")) {
    account::GetUserImageDir(*this, args);
  } else if (is("exit_module")) {
    ExitModule(args);
  } else if (is("query_log")) {
    StartQueryLog(args, listener);
  } else if (is("query_log_delete")) {
    StartQueryLogDelete(args, listener);
  } else if (is("query_log_delete_id")) {
    // Its reply goes to the history listener: a listener given with it joins (or is dropped)
    // there rather than being left to leak.
    AddListener("handleQuery", listener);
    StartQueryLogDeleteId(args);
  } else if (is("open_new_window")) {
    OpenNewWindow(args);
  } else if (is("record_opening")) {
    RecordHeldOpening();
  }
}

// ---- opening a book --------------------------------------------------------------------------

namespace {

// An opening in the history and in the recent list, each written on a thread of its own; a store
// that fails keeps what it had.
struct OpeningWrites {
  OpeningWrites(const std::u16string& path, const std::u16string& name, int64_t size, const std::u16string& key)
      : history([path, name, size, key] {
          try {
            HistoryDb::Get().AddOpening(path, name, size, &key);
          } catch (const std::exception&) {
          }
        }),
        recent([path, name, size, key] {
          try {
            RecentDb::Get().AddRecent(path, name, size, &key);
          } catch (const std::exception&) {
          }
        }) {}
  ~OpeningWrites() {
    history.join();
    recent.join();
  }
  std::thread history, recent;
};

}  // namespace

void objDocument::RecordHeldOpening() {
  std::shared_ptr<Opening> opening;
  {
    std::lock_guard<std::mutex> lock(stores_mu_);
    if (!held_opening_) return;
    opening = std::move(held_opening_);
    ++stores_pending_;
  }
  // Counted until written, or until the writing could not start.
  class Pending {
   public:
    explicit Pending(objDocument* document) : document_(document) {}
    ~Pending() { Done(); }
    void Done() {
      if (done_.exchange(true)) return;
      std::lock_guard<std::mutex> lock(document_->stores_mu_);
      --document_->stores_pending_;
      document_->stores_done_.notify_all();
    }

   private:
    objDocument* document_;
    std::atomic<bool> done_{false};
  };
  auto pending = std::make_shared<Pending>(this);
  // A thread of its own: a listener on a worker thread that reads the lists never waits for work
  // queued behind it.
  try {
    std::thread([opening, pending] {
      { OpeningWrites writes(opening->path, opening->name, opening->size, opening->key); }
      pending->Done();
    }).detach();
  } catch (const std::system_error&) {
  }
}

void objDocument::OpenTxt(const std::u16string& path, const std::u16string& other, const std::string& page, bool hold) {
  const std::u16string name = FileNameOfPath(path);
  auto failure = [&] {
    auto reply = std::make_unique<ZuGuiArgs>();
    reply->SetChildWString("doc_name", name);
    reply->SetChildString("error", "true");
    FireReply("HandleDocumentDone", std::move(reply));
  };

  // One pass over the file: read, hashed beside, detected, decoded and paginated piece by piece.
  OpenedBook book;
  if (!ReadBook(path, *GetTextDocumentParser(), &book)) {
    // An unreadable book answers like an empty one, so the reader can tell the user.
    failure();
    return;
  }
  TextPages* pages = book.pages;
  if (!pages || pages->page_count() == 0) {
    if (pages) pages->Release();
    failure();
    return;
  }
  const int64_t size = book.size;
  const std::u16string& key = book.key;
  const std::u16string& info = book.info;
  std::vector<ChapterEntry>& chapters = book.chapters;

  // Store work: a failure here leaves the reply without what the stores would have added. The
  // history and the recent list are written beside the bookmark database's reading; each waits
  // for its file to reach the disk, which the reply (the first page) does not: the commands that
  // read or change those lists wait for them instead. A held opening is only kept for later.
  std::unique_ptr<OpeningWrites> writes;
  {
    std::lock_guard<std::mutex> lock(stores_mu_);
    if (hold) {
      held_opening_ = std::make_unique<Opening>(Opening{path, name, key, size});
    } else {
      ++stores_pending_;
      stores_thread_ = std::this_thread::get_id();
    }
  }
  if (!hold) writes = std::make_unique<OpeningWrites>(path, name, size, key);
  struct Join {
    objDocument* document;
    std::unique_ptr<OpeningWrites>& writes;
    ~Join() {
      if (!writes) return;
      writes.reset();
      std::lock_guard<std::mutex> lock(document->stores_mu_);
      --document->stores_pending_;
      document->stores_done_.notify_all();
    }
  } join_stores{this, writes};
  // The reply's chapter list (thousands of nodes in a long book) is made while they write.
  auto chapter_node = std::make_unique<ZuGuiArgs>();
  AddChapterItems(chapter_node.get(), chapters);
  {
    std::lock_guard<std::mutex> lock(book_mu_);
    book_path_ = path;
    book_name_ = name;
  }
  std::vector<BookmarkRow> bookmarks;
  std::u16string saved;
  bool have_db = false;
  try {
    have_db = WithBookmarkDb(key, [&](BookmarkDb& db) {
      bookmarks = db.ListBookmarks();
      saved = db.GetRecord(key);
    });
  } catch (const std::exception&) {
    have_db = false;
  }
  auto reply = std::make_unique<ZuGuiArgs>();
  reply->SetChildString("error", "false");
  reply->SetChildWString("file_info", info);
  reply->SetChildWString("file_name", name);
  reply->SetChildWString("file_md5", key);
  reply->SetChildString("page", page);
  reply->SetChildWString("other", other.empty() && have_db ? saved : other);
  reply->SetChildString("total_page", Num(pages->page_count()));
  reply->SetChildString("max_line_len", Num(pages->max_line_len()));
  reply->SetChild("chapter", chapter_node.release());
  auto* pages_node = new ZuGuiArgs();
  pages_node->SetUserData(static_cast<ZuRawData<std::u16string>*>(pages));
  reply->SetChild("pages", pages_node);
  auto* bookmark_node = new ZuGuiArgs();
  AddBookmarkItems(bookmark_node, bookmarks);
  reply->SetChild("bookmark", bookmark_node);
  if (hold) reply->SetChildString("record", "held");
  FireReply("HandleDocumentDone", std::move(reply));
  pages->Release();
}

// ---- clock -----------------------------------------------------------------------------------

void objDocument::UpdateTime() {
  std::tm tm = LocalNow();
  auto reply = std::make_unique<ZuGuiArgs>();
  reply->SetChildString("type", "update_time");
  reply->SetChildString("time", WideToNarrow(ClockText(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min)));
  FireReply("HandleTimeReget", std::move(reply));
  GetWorkerThreadTable()->PostDelayedTask(kThreadBasic, [this] { UpdateTime(); }, 60000);
}

// ---- bookmarks, recent books, exit -------------------------------------------------------------

void objDocument::AddBookmark(ZuGuiArgs* args) {
  try {
    int id = 0;
    bool held = WithHeldBookmarkDb([&](BookmarkDb& db) {
      id = db.AddBookmark(args->GetChildWString("name"), args->GetChildWString("other"),
                          StringToInt(args->GetChildString("page")), StringToInt(args->GetChildString("line")));
    });
    if (held) args->SetChildString("id", Num(id));
  } catch (const std::exception&) {
  }
}

void objDocument::DeleteBookmark(ZuGuiArgs* args) {
  try {
    WithHeldBookmarkDb([&](BookmarkDb& db) { db.DeleteBookmark(StringToInt(args->GetChildString("id"))); });
  } catch (const std::exception&) {
  }
}

void objDocument::UpdateBookmark(ZuGuiArgs* args) {
  try {
    WithHeldBookmarkDb(
        [&](BookmarkDb& db) { db.RenameBookmark(StringToInt(args->GetChildString("id")), args->GetChildWString("name")); });
  } catch (const std::exception&) {
  }
}

void objDocument::GetRecentRead(ZuGuiArgs* args) {
  try {
    for (const RecentRow& r : RecentDb::Get().GetRecent()) {
      auto* item = new ZuGuiArgs();
      item->SetChildString("id", Num(r.id));
      item->SetChildWString("path", r.path);
      item->SetChildWString("display_path", velm::FileNameForDisplay(r.path));
      item->SetChildWString("name", r.name);
      item->SetChildWString("other", r.other);
      item->SetChildString("page", Num(r.page));
      args->AddItem(item);
    }
  } catch (const std::exception&) {
  }
}

void objDocument::GenerateImagePath(ZuGuiArgs* args) {
  std::tm tm = LocalNow();
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::u16string data = GetDataDir();
  if (data.empty()) return;
  std::u16string folder = data + u"res/";
  CreateDirectoryPath(folder);
  args->SetChildWString("md5", folder + Utf8ToUtf16(stamp) + u".png");
  args->SetChildWString("path", folder + Utf8ToUtf16(stamp) + u"srcimage.png");
}

void objDocument::ExitModule(ZuGuiArgs* args) {
  SetStoreLinkClosing();
  {
    // A book still held was never shown: the reader ends without a record of it.
    std::lock_guard<std::mutex> lock(stores_mu_);
    held_opening_.reset();
  }
  int page = StringToInt(args->GetChildString("page"));
  std::u16string other = args->GetChildWString("other");
  if (page <= 0) return;
  std::u16string path = book_path(), name = book_name();
  if (path.empty()) return;  // no book was opened
  try {
    std::u16string key = RecentDb::Get().SavePosition(path, name, other, page);
    if (!key.empty()) WithBookmarkDb(key, [&](BookmarkDb& db) { db.PutRecord(key, other); });
  } catch (const std::exception&) {
  }
}

void objDocument::OpenNewWindow(ZuGuiArgs* args) {
  // Without a book ("新窗口") the second reader starts on its start page.
  std::u16string file = args->GetChildWString("file_name");
  std::string program = GetExecutableDir() + "TavoReader";
  std::string book;
  if (!file.empty() && !PathBytes(file, &book)) return;  // names no file: no reader is started with a look-alike
  // A relative path (an older version's history row) would be taken from the folder the new reader
  // starts in, where another file may have that name.
  if (!file.empty() && !IsAbsolutePath(file)) return;
  std::vector<std::string> argv{program};
  if (!file.empty()) argv.push_back(book);
  // The person asked for it: the new reader's window takes the keyboard as one of this reader's
  // would. It is reaped in the background when it ends; nothing waits for it here.
  velm::SpawnForUserRequest(argv);
}

// ---- history log -------------------------------------------------------------------------------

// Queries and period deletes run one after the other on "HISTORY_LOG" in the order they came:
// one that arrives while another runs waits for it and then gets its own reply.
void objDocument::StartQueryLog(ZuGuiArgs* args, dataObjEventHandler* listener) {
  AddListener("handleQuery", listener);
  std::u16string key_word = args->GetChildWString("key_word");
  SqlClause clause = BuildHistoryClause(args->GetChildString("alldata"), args->GetChildWString("start_time"),
                                        args->GetChildWString("end_time"), &key_word);
  int page = StringToInt(args->GetChildString("log_page"));
  GetWorkerThreadTable()->PostTask(kThreadHistoryLog, [this, clause, page] { QueryLog(clause, page); });
}

void objDocument::StartQueryLogDelete(ZuGuiArgs* args, dataObjEventHandler* listener) {
  AddListener("handleQuery", listener);
  SqlClause clause = BuildHistoryClause(args->GetChildString("alldata"), args->GetChildWString("start_time"),
                                        args->GetChildWString("end_time"), nullptr);
  bool all = clause.empty();
  GetWorkerThreadTable()->PostTask(kThreadHistoryLog, [this, clause, all] { QueryLogDelete(clause, all); });
}

void objDocument::StartQueryLogDeleteId(ZuGuiArgs* args) {
  std::string id = args->GetChildString("id");
  if (id.empty()) return;
  std::string current = args->GetChildString("current_page");
  GetWorkerThreadTable()->PostTask(kThreadHistoryLog, [this, id, current] { QueryLogDeleteId(id, current); });
}

void objDocument::QueryLog(const SqlClause& clause, int page) {
  auto reply = std::make_unique<ZuGuiArgs>();
  try {
    HistoryDb& db = HistoryDb::Get();
    const int max_id = db.MaxId();
    int count = 0;
    std::vector<HistoryRow> rows;
    if (clause.empty()) {
      // The whole log: its count needs no pass over the records.
      count = db.CountWhere(clause);
      if (count > 0) {
        if (page > int(std::ceil(count / 30.0))) page = int(std::ceil(count / 30.0));
        rows = db.QueryPage(clause, page, max_id);
      }
    } else {
      // A filter: the page and its count come from one pass over the log; only a page past the
      // end needs the count on its own (an empty first page means nothing matches).
      rows = db.QueryPage(clause, page, max_id, &count);
      if (rows.empty() && page > 1) {
        count = db.CountWhere(clause);
        if (count > 0) {
          page = int(std::ceil(count / 30.0));
          rows = db.QueryPage(clause, page, max_id, &count);
        }
      }
    }
    if (count == 0 || rows.empty()) {
      reply->SetChildString("total_count", Num(db.CountAll()));
      reply->SetChildString("success", "false");
    } else {
      int total_page = int(std::ceil(count / 30.0));
      auto list = std::make_unique<ZuGuiArgs>();
      AddHistoryItems(list.get(), rows);
      reply->SetChildString("success", "true");
      reply->SetChildString("total_page", Num(total_page));
      reply->SetChildString("total_count", Num(count));
      reply->SetChildString("cur_page", Num(page));
      reply->SetChild("list", list.release());
    }
  } catch (const std::exception&) {
    reply = std::make_unique<ZuGuiArgs>();
    reply->SetChildString("total_count", "0");
    reply->SetChildString("success", "false");
  }
  FireReply("handleQuery", std::move(reply));
}

void objDocument::QueryLogDelete(const SqlClause& clause, bool all) {
  auto reply = std::make_unique<ZuGuiArgs>();
  reply->SetChildString("type", "delete");
  try {
    if (all)
      HistoryDb::Get().DeleteAll();
    else
      HistoryDb::Get().DeleteWhere(clause);
  } catch (const std::exception&) {
    reply->SetChildString("success", "false");
  }
  FireReply("handleQuery", std::move(reply));
}

void objDocument::QueryLogDeleteId(const std::string& id, const std::string& current_page) {
  auto reply = std::make_unique<ZuGuiArgs>();
  try {
    HistoryDb::Get().DeleteById(StringToInt(id));
  } catch (const std::exception&) {
    reply->SetChildString("success", "false");
  }
  reply->SetChildString("current_page", current_page);
  reply->SetChildString("type", "delete");
  FireReply("handleQuery", std::move(reply));
}
