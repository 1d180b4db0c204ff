/*
 * Keeps reading data in SQLite files: bookmarks and named records in a bookmark.db per key folder,
 * openings in history.db, and a short list of recent books in record.db. Each store opens its file
 * and creates missing tables before its first query. HistoryDb and RecentDb are single
 * process-wide instances whose queries run under mu_, while BookmarkDb takes no lock of its own
 * here. Numbers are formatted into the SQL, whereas names, paths and times are bound as
 * parameters.
 */
#include "stores.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "data_dir.h"
#include "md5.h"
#include "text_convert.h"

using sqlite3x::database_error;
using sqlite3x::sqlite3_command;
using sqlite3x::sqlite3_reader;

namespace {

// Statements with numbers are formatted first (ASCII only) and then prepared.
std::u16string Fmt(const char* fmt, ...) {
  // Longer output is cut at 1023 characters, so text of open length belongs in a bound parameter,
  // not in the format.
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return Utf8ToUtf16(buf);
}

std::u16string DataDirOrThrow() {
  std::u16string dir;
  if (!GetDataDir(&dir)) throw database_error("no application-data folder");
  return dir;
}

// The first string goes to placeholder number `first`. The strings must match the clause's
// question marks in number and order: a surplus one raises database_error, and a placeholder left
// unbound counts as NULL.
void BindAll(sqlite3_command& cmd, const std::vector<std::u16string>& params, int first = 1) {
  for (size_t i = 0; i < params.size(); ++i) cmd.bind(first + int(i), params[i]);
}

// An INTEGER PRIMARY KEY is SQLite's own row id, so an insert that leaves out id gets one
// assigned, and last_insert_rowid() returns it.
constexpr char16_t kBookmarkTable[] =
    u"CREATE TABLE [bookmark](\t\t\t\t\t\t\t\t\t [id]\t\tINTEGER NOT NULL PRIMARY KEY,\t\t\t\t\t\t\t\t\t "
    u"[page]\t\tINTEGER,\t\t\t\t\t\t\t\t\t [line]\t\tINTEGER,\t\t\t\t\t\t\t\t\t [offset]\tBIGINT,\t\t\t\t\t\t\t\t\t "
    u"[other]\tTEXT,\t\t\t\t\t\t\t\t\t [name]\tTEXT);";
constexpr char16_t kRecordTable[] =
    u"CREATE TABLE [record](\t\t\t\t\t\t\t\t\t [id]\t\tINTEGER NOT NULL PRIMARY KEY,\t\t\t\t\t\t\t\t\t "
    u"[page]\t\tINTEGER,\t\t\t\t\t\t\t\t\t [line]\t\tINTEGER,\t\t\t\t\t\t\t\t\t [offset]\tBIGINT,\t\t\t\t\t\t\t\t\t "
    u"[other]\tTEXT,\t\t\t\t\t\t\t\t\t [name]\tTEXT);";
constexpr char16_t kHistoryTable[] =
    u"CREATE TABLE [history](\t\t\t\t\t\t\t\t\t [id]\t\tINTEGER NOT NULL PRIMARY KEY,\t\t\t\t\t\t\t\t\t "
    u"[path]\t\tTEXT,\t\t\t\t\t\t\t\t\t [name]\tTEXT,\t\t\t\t\t\t\t\t\t [size]\tBIGINT,\t\t\t\t\t\t\t\t\t "
    u"[other] TEXT,\t\t\t\t\t\t\t\t\t [time]\tDATETIME NOT NULL DEFAULT (datetime(CURRENT_TIMESTAMP,'localtime'))"
    u"\t\t\t\t\t\t\t\t\t );";
// The table is called history as in history.db but lives in record.db, and adds the page and
// offset of the reading position.
constexpr char16_t kRecentTable[] =
    u"CREATE TABLE [history](\t\t\t\t\t\t\t\t\t [id]\t\tINTEGER NOT NULL PRIMARY KEY,\t\t\t\t\t\t\t\t\t "
    u"[path]\t\tTEXT,\t\t\t\t\t\t\t\t\t [name]\tTEXT,\t\t\t\t\t\t\t\t\t [size]\tBIGINT,\t\t\t\t\t\t\t\t\t "
    u"[page]\tINTEGER,\t\t\t\t\t\t\t\t\t [offset]\tINTEGER,\t\t\t\t\t\t\t\t\t [other] TEXT,\t\t\t\t\t\t\t\t\t "
    u"[time]\tDATETIME NOT NULL DEFAULT (datetime(CURRENT_TIMESTAMP,'localtime'))\t\t\t\t\t\t\t\t\t );";

// `name` must be lower case, since only the stored name is lowered before comparing. A table that
// already exists is left as it is, whatever its columns.
void EnsureTable(sqlite3x::sqlite3_connection& conn, const char* name, const char16_t* create) {
  if (conn.executeint(Fmt("select count(*) from sqlite_master where lower(name)='%s';", name)) == 0)
    conn.executenonquery(create);
}

// A row of the path: stored as text (by this program for a name that is text, by another program
// with any bytes) or as the name's bytes; a text that is not UTF-8 compares by its bytes.
constexpr char16_t kSamePath[] = u"(path = ? or CAST(path AS BLOB) = ?)";

// Fills two neighbouring placeholders, `first` and `first` + 1, so the next free one is `first` +
// 2: with `first` 1, the name that follows is number 3.
void BindSamePath(sqlite3_command& cmd, int first, const std::u16string& path) {
  cmd.bind_path(first, path);
  cmd.bind_path_bytes(first + 1, path);
}

}  // namespace

// Fields run from year to second with leading zeros, so comparing two such texts compares their
// times; RecentDb's ordering by time rests on this. The form is that of SQLite's datetime(), the
// tables' default. Empty when the local time cannot be worked out.
std::u16string LocalTimeText() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  if (!localtime_r(&now, &tm)) return {};
  return Fmt("%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
             tm.tm_sec);
}

std::string SizeText(int64_t size) {
  double s = double(size);
  char buf[64];
  // Exactly 1073741824 bytes is not above the limit and shows as 1024.00MB, so the cast to 32 bits
  // below meets no larger value. 1572864 gives 1.50MB. Kilobytes drop the fraction: 1536 gives 1KB
  // and 1023 gives 0KB.
  if (s > 1073741824.0)
    std::snprintf(buf, sizeof buf, "%0.2lfG", s / 1073741824.0);
  else if (s >= 1048576.0)
    std::snprintf(buf, sizeof buf, "%0.2lfMB", double(int32_t(s)) / 1048576.0);
  else
    std::snprintf(buf, sizeof buf, "%dKB", int(s / 1024));
  return buf;
}

// ---- BookmarkDb ------------------------------------------------------------------------------

bool IsBookKey(const std::u16string& key) {
  // Hex digits in either case and nothing else means no separator or dot can get into the folder
  // name built from the key. An empty key fails here; Open admits it separately.
  if (key.size() != 32) return false;
  for (char16_t c : key)
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) return false;
  return true;
}

std::unique_ptr<BookmarkDb> BookmarkDb::Open(const std::u16string& key) {
  // The key names a folder: only a digest (or no key, the data folder itself) may do so.
  if (!key.empty() && !IsBookKey(key)) throw database_error("not a book key");
  std::u16string dir = DataDirOrThrow();
  // The key is appended without a separator, so the data folder's text must already end in one.
  if (!key.empty()) dir += key + u"/";
  // SQLite creates a missing database file but not its folder, so the folder has to come first.
  CreateDirectoryPath(dir);
  auto db = std::unique_ptr<BookmarkDb>(new BookmarkDb());
  db->conn_.open(dir + u"bookmark.db");
  EnsureTable(db->conn_, "bookmark", kBookmarkTable);
  EnsureTable(db->conn_, "record", kRecordTable);
  return db;
}

int BookmarkDb::AddBookmark(const std::u16string& name, const std::u16string& other, int page, int line) {
  // Line numbers below 1 are stored as 1; the page is stored as given.
  if (line < 1) line = 1;
  sqlite3_command cmd(conn_, Fmt("INSERT INTO bookmark(name,page,line, other) VALUES(?, %d, %d, ?)", page, line));
  cmd.bind(1, name);
  cmd.bind(2, other);
  cmd.executenonquery();
  // The query yields the same id once for every row and executeint takes the first. The id is this
  // connection's own last insert, so inserts through other connections do not disturb it.
  return conn_.executeint(u"SELECT last_insert_rowid() FROM bookmark");
}

std::vector<BookmarkRow> BookmarkDb::ListBookmarks() {
  std::vector<BookmarkRow> rows;
  sqlite3_command cmd(conn_, u"SELECT id, name,other,page,line FROM bookmark order by [id] DESC;");
  sqlite3_reader r = cmd.executereader();
  while (r.read()) rows.push_back(BookmarkRow{r.getint(0), r.getstring16(1), r.getstring16(2), r.getint(3), r.getint(4)});
  return rows;
}

void BookmarkDb::DeleteBookmark(int id) { conn_.executenonquery(Fmt("DELETE FROM bookmark where id=%d;", id)); }

void BookmarkDb::RenameBookmark(int id, const std::u16string& name) {
  sqlite3_command cmd(conn_, Fmt("UPDATE bookmark SET name= ? WHERE id=%d;", id));
  cmd.bind(1, name);
  cmd.executenonquery();
}

bool BookmarkDb::PutRecord(const std::u16string& name, const std::u16string& other) {
  bool found;
  {
    // The block finalizes the lookup before the write starts, so no read is left open on the table
    // being changed.
    sqlite3_command q(conn_, u"select * from record where name = ?;");
    q.bind(1, name);
    sqlite3_reader r = q.executereader();
    found = r.read();
  }
  // Both statements name `other` first and `name` second, which lets one pair of binds serve
  // either.
  sqlite3_command cmd(conn_, found ? u"UPDATE record SET other=? WHERE name=?;" : u"INSERT INTO record(other, name) VALUES(?, ?)");
  cmd.bind(1, other);
  cmd.bind(2, name);
  cmd.executenonquery();
  return true;
}

std::u16string BookmarkDb::GetRecord(const std::u16string& name) {
  sqlite3_command q(conn_, u"select other from record where name = ?;");
  q.bind(1, name);
  sqlite3_reader r = q.executereader();
  // A missing record and one holding empty text both come back as an empty string.
  return r.read() ? r.getstring16(0) : std::u16string();
}

// ---- HistoryDb -------------------------------------------------------------------------------

HistoryDb::HistoryDb(const std::u16string& path) {
  conn_.open(path);
  EnsureTable(conn_, "history", kHistoryTable);
  // Day and period queries and deletes go through the time.
  conn_.executenonquery(u"CREATE INDEX IF NOT EXISTS history_time ON history(time)");
}

HistoryDb& HistoryDb::Get() {
  static std::mutex mu;
  static HistoryDb* instance = nullptr;
  std::lock_guard<std::mutex> lock(mu);
  // If the constructor throws, the pointer stays null and the next call tries again. The instance
  // is never deleted, so references to it stay valid until the process ends. This lock covers
  // creation only; queries take mu_.
  if (!instance) instance = new HistoryDb(DataDirOrThrow() + u"history.db");
  return *instance;
}

std::u16string HistoryDb::AddOpening(const std::u16string& path, const std::u16string& name, int64_t size,
                                     const std::u16string* known_key) {
  // The key is worked out before mu_ is taken, so reading the file does not hold up other queries.
  std::u16string key = known_key ? *known_key : FileMd5Hex(path);
  std::u16string dir = PeekDataDir();
  // An empty key would name the data folder itself, so no folder is made then; the history row is
  // still written. Each call adds a row, so a book opened twice is listed twice.
  if (!dir.empty() && !key.empty()) CreateDirectoryPath(dir + key + u"/");
  std::u16string time = LocalTimeText();
  std::lock_guard<std::mutex> lock(mu_);
  sqlite3_command cmd(
      conn_, Fmt("INSERT INTO history(path,name,size,other,time) VALUES(?, ?, %lld,  '', ?)", (long long)size));
  cmd.bind_path(1, path);
  cmd.bind(2, name);
  cmd.bind(3, time);
  cmd.executenonquery();
  return key;
}

int HistoryDb::CountWhere(const SqlClause& clause) {
  std::lock_guard<std::mutex> lock(mu_);
  // An empty clause would leave a bare "where", which is not valid SQL.
  if (clause.empty()) return conn_.executeint(u"select count(*) from history");
  sqlite3_command cmd(conn_, u"select count(*) from history where " + clause.text);
  BindAll(cmd, clause.params);
  return cmd.executeint();
}

int HistoryDb::MaxId() {
  std::lock_guard<std::mutex> lock(mu_);
  // On an empty table max(id) is NULL, which reads as 0; QueryPage given 0 then finds nothing, as
  // assigned ids start at 1.
  return conn_.executeint(u"select max(id) from history");
}

int HistoryDb::CountAll() {
  std::lock_guard<std::mutex> lock(mu_);
  return conn_.executeint(u"select count(*) from history");
}

void HistoryDb::DeleteWhere(const SqlClause& clause) {
  // An empty clause deletes nothing rather than everything; clearing the table is left to
  // DeleteAll.
  if (clause.empty()) return;
  std::lock_guard<std::mutex> lock(mu_);
  sqlite3_command cmd(conn_, u"DELETE FROM history where " + clause.text);
  BindAll(cmd, clause.params);
  cmd.executenonquery();
}

void HistoryDb::DeleteById(int id) {
  std::lock_guard<std::mutex> lock(mu_);
  conn_.executenonquery(Fmt("DELETE FROM history where id=%d", id));
}

void HistoryDb::DeleteAll() {
  std::lock_guard<std::mutex> lock(mu_);
  conn_.executenonquery(u"DELETE FROM history");
}

int HistoryDb::FirstIdWhere(const SqlClause& clause) {
  // Without a condition the answer is 1 without asking the database, even if that row is gone.
  // With one, 0 means that nothing matched.
  if (clause.empty()) return 1;
  std::lock_guard<std::mutex> lock(mu_);
  sqlite3_command cmd(conn_, u"select id from history where " + clause.text + u" order by [id] ASC");
  BindAll(cmd, clause.params);
  return cmd.executeint();
}

std::vector<HistoryRow> HistoryDb::QueryPage(const SqlClause& clause, int page, int max_id, int* count) {
  // A page below 1 reads from the start, as a negative offset does in the database; counted in 64
  // bits, so no page number overflows.
  const long long offset = std::max(0LL, static_cast<long long>(page) * 30 - 30);
  // A caller that keeps the same max_id while turning pages is not disturbed by rows added above
  // it. The clause is joined with "and", so an "or" at its top level needs brackets of its own.
  std::u16string where = Fmt("id <= %d", max_id);
  if (!clause.empty()) where += u" and " + clause.text;
  std::vector<HistoryRow> rows;
  // The total travels with the rows, so a page past the end leaves it at 0 even when earlier pages
  // have matches.
  if (count) *count = 0;
  std::lock_guard<std::mutex> lock(mu_);
  // Pages hold 30 rows: page 3 skips 60 and returns the 61st to the 90th. The window count is
  // taken before the limit applies, so every row carries the number of all matches as column 5,
  // present only when the caller asked for it.
  sqlite3_command cmd(conn_, std::u16string(u"select id, path, name, size, time") +
                                 (count ? u", count(*) over ()" : u"") + u" from history where " + where +
                                 Fmt(" order by id asc limit %d offset %lld", 30, offset));
  BindAll(cmd, clause.params);
  sqlite3_reader r = cmd.executereader();
  while (r.read()) {
    HistoryRow row;
    row.id = r.getint(0);
    row.path = r.getpath(1);
    row.name = r.getstring16(2);
    row.size = r.getint64(3);
    row.time = r.getstring16(4);
    if (count) *count = r.getint(5);
    // A relative path (kept by an older version) is never looked for in this process's folder.
    row.exists = IsAbsolutePath(row.path) && PathFileExists(row.path);
    rows.push_back(std::move(row));
  }
  return rows;
}

// ---- RecentDb --------------------------------------------------------------------------------

RecentDb::RecentDb(const std::u16string& path) {
  conn_.open(path);
  EnsureTable(conn_, "history", kRecentTable);
}

RecentDb& RecentDb::Get() {
  static std::mutex mu;
  static RecentDb* instance = nullptr;
  std::lock_guard<std::mutex> lock(mu);
  if (!instance) instance = new RecentDb(DataDirOrThrow() + u"record.db");
  return *instance;
}

std::u16string RecentDb::AddRecent(const std::u16string& path, const std::u16string& name, int64_t size,
                                   const std::u16string* known_key) {
  std::u16string key = known_key ? *known_key : FileMd5Hex(path);
  std::u16string time = LocalTimeText();
  std::lock_guard<std::mutex> lock(mu_);
  int n = conn_.executeint(u"select count(*) from history;");
  // A book already listed only gets a new time; its page and `other` stay, so the reading position
  // survives reopening.
  if (n > 0 && TouchRecentLocked(path, name)) return key;
  if (n >= 7) {
    // With seven rows the one with the earliest time is overwritten in place, so the list stays at
    // seven. It keeps its id but starts over at page 1, offset 0 and empty `other`, leaving
    // nothing of the old book's position.
    int oldest = conn_.executeint(u"SELECT id FROM history order by [time] ASC;");
    sqlite3_command cmd(conn_, Fmt("UPDATE history SET path=?,name=?,size=%lld, page=%d, offset=%d, other=?,time=?WHERE id=%d;",
                                   (long long)size, 1, 0, oldest));
    cmd.bind_path(1, path);
    cmd.bind(2, name);
    cmd.bind(3, std::u16string());
    cmd.bind(4, time);
    cmd.executenonquery();
    return key;
  }
  sqlite3_command cmd(conn_, Fmt("INSERT INTO history(path,name,size, page, offset, other,time) VALUES(?, ?, %lld, %d, %d, ?, ?)",
                                 (long long)size, 1, 0));
  cmd.bind_path(1, path);
  cmd.bind(2, name);
  cmd.bind(3, std::u16string());
  cmd.bind(4, time);
  cmd.executenonquery();
  return key;
}

// The caller must hold mu_. AddRecent calls this and not TouchRecent, because a std::mutex must
// not be locked again by the thread that holds it.
bool RecentDb::TouchRecentLocked(const std::u16string& path, const std::u16string& name) {
  int id;
  {
    sqlite3_command q(conn_, u"select id from history where " + std::u16string(kSamePath) + u" and name = ?;");
    BindSamePath(q, 1, path);
    q.bind(3, name);
    sqlite3_reader r = q.executereader();
    if (!r.read()) return false;
    id = r.getint(0);
  }
  sqlite3_command cmd(conn_, Fmt("UPDATE history SET time=?WHERE id=%d;", id));
  cmd.bind(1, LocalTimeText());
  cmd.executenonquery();
  return true;
}

bool RecentDb::TouchRecent(const std::u16string& path, const std::u16string& name) {
  std::lock_guard<std::mutex> lock(mu_);
  return TouchRecentLocked(path, name);
}

std::u16string RecentDb::SavePosition(const std::u16string& path, const std::u16string& name,
                                      const std::u16string& other, int page) {
  std::u16string key = FileMd5Hex(path);
  std::lock_guard<std::mutex> lock(mu_);
  int id;
  {
    sqlite3_command q(conn_, u"select * from history where name = ? and " + std::u16string(kSamePath) + u";");
    q.bind(1, name);
    BindSamePath(q, 2, path);
    sqlite3_reader r = q.executereader();
    // A book that is not in the list has no position stored, yet its key is still returned.
    if (!r.read()) return key;
    // Column 0 of "select *" is id because the table declares it first.
    id = r.getint(0);
  }
  // The time is left alone, so saving a position does not move the book up the list.
  sqlite3_command cmd(conn_, Fmt("UPDATE history SET page=%d, other=? WHERE id=%d;", page, id));
  cmd.bind(1, other);
  cmd.executenonquery();
  return key;
}

std::vector<RecentRow> RecentDb::GetRecent() {
  std::vector<RecentRow> rows, gone;
  {
    std::lock_guard<std::mutex> lock(mu_);
    sqlite3_command q(conn_, u"SELECT id, path, name, other, page FROM history order by [time] DESC;");
    sqlite3_reader r = q.executereader();
    // Only the six newest rows are looked at, one fewer than AddRecent keeps. Missing files count
    // among the six: with two gone, four rows come back, and older ones move up on the next call.
    for (int looked = 0; looked < 6 && r.read(); ++looked) {
      RecentRow row{r.getint(0), r.getpath(1), r.getstring16(2), r.getstring16(3), r.getint(4)};
      // A relative path, kept by an older version, says nothing about the folder this process runs
      // in: its row is listed and kept (opening it fails as for a missing file), never judged here.
      (!IsAbsolutePath(row.path) || PathFileExists(row.path) ? rows : gone).push_back(std::move(row));
    }
  }
  // Deleting waits until the block has released mu_, since DeleteRecent locks it itself, and until
  // the reader over the same table is finished.
  for (const RecentRow& row : gone) DeleteRecent(row.id);
  return rows;
}

void RecentDb::DeleteAllRecent() {
  std::lock_guard<std::mutex> lock(mu_);
  conn_.executenonquery(u"DELETE FROM history");
}

void RecentDb::DeleteRecent(int id) {
  std::lock_guard<std::mutex> lock(mu_);
  conn_.executenonquery(Fmt("DELETE FROM history where id=%d;", id));
}
