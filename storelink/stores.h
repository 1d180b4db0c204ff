// The SQLite stores: one bookmark database per book, the reading history and the recent books.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sqlite3x.h"

// Local time as "YYYY-MM-DD hh:mm:ss".
std::u16string LocalTimeText();
// Size text of the history view: "0KB", "1.00MB", "1.00G".
std::string SizeText(int64_t size);

struct BookmarkRow {
  int id = 0;
  std::u16string name, other;
  int page = 0, line = 0;
};

// A book key: the 32 hex digits of an MD5 digest.
bool IsBookKey(const std::u16string& key);

class BookmarkDb {
 public:
  // Opens (and creates) <data>/<key>/bookmark.db, or <data>/bookmark.db for the empty key. Raises
  // sqlite3x::database_error on failure and for a key that is not a book key.
  static std::unique_ptr<BookmarkDb> Open(const std::u16string& key);

  int AddBookmark(const std::u16string& name, const std::u16string& other, int page, int line);
  std::vector<BookmarkRow> ListBookmarks();
  void DeleteBookmark(int id);
  void RenameBookmark(int id, const std::u16string& name);
  bool PutRecord(const std::u16string& name, const std::u16string& other);
  std::u16string GetRecord(const std::u16string& name);
  void Close() { conn_.close(); }

 private:
  sqlite3x::sqlite3_connection conn_;
};

// A condition pasted after "where", with its values bound in order.
struct SqlClause {
  std::u16string text;
  std::vector<std::u16string> params;
  bool empty() const { return text.empty(); }
};

struct HistoryRow {
  int id = 0;
  std::u16string path, name, time;
  int64_t size = 0;
  bool exists = true;
};

class HistoryDb {
 public:
  // The process-wide log in <data>/history.db, opened on first use. Raises database_error when
  // it cannot be opened (it is tried again on the next call).
  static HistoryDb& Get();

  // Records one opening; returns the book key. `key` may carry the key already computed.
  std::u16string AddOpening(const std::u16string& path, const std::u16string& name, int64_t size,
                            const std::u16string* key = nullptr);
  int CountWhere(const SqlClause& clause);
  int MaxId();
  int CountAll();
  void DeleteWhere(const SqlClause& clause);
  void DeleteById(int id);
  void DeleteAll();
  int FirstIdWhere(const SqlClause& clause);
  // Page `page` (30 records from 1) of the records up to max_id that match, oldest first. With
  // `count`, also the number of all of them, read in the same pass over the log; the count is 0 when
  // the page holds no record (none match, or the page is past the end).
  std::vector<HistoryRow> QueryPage(const SqlClause& clause, int page, int max_id, int* count = nullptr);

 private:
  explicit HistoryDb(const std::u16string& path);
  std::mutex mu_;
  sqlite3x::sqlite3_connection conn_;
};

struct RecentRow {
  int id = 0;
  std::u16string path, name, other;
  int page = 0;
};

class RecentDb {
 public:
  static RecentDb& Get();

  std::u16string AddRecent(const std::u16string& path, const std::u16string& name, int64_t size,
                           const std::u16string* key = nullptr);
  bool TouchRecent(const std::u16string& path, const std::u16string& name);
  std::u16string SavePosition(const std::u16string& path, const std::u16string& name, const std::u16string& other,
                              int page);
  std::vector<RecentRow> GetRecent();
  void DeleteAllRecent();
  void DeleteRecent(int id);

 private:
  explicit RecentDb(const std::u16string& path);
  bool TouchRecentLocked(const std::u16string& path, const std::u16string& name);
  std::mutex mu_;
  sqlite3x::sqlite3_connection conn_;
};
