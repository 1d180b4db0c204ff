// The document object "obj_document": the one object the reader talks to. It dispatches the 22
// commands (and "record_opening", below), opens books on "BASIC", runs the clock and the history
// queries, and holds the bookmark database of the book opened last.
#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data_obj.h"
#include "pagination.h"
#include "stores.h"

class objDocument : public dataConnObj {
 public:
  struct post_user_profile {
    std::u16string country, city, username, userintro;
    std::string timezone, male, birthday, countrycode;
  };

  objDocument() = default;
  ~objDocument() override;

  void ExecCmd(const char* command, ZuGuiArgs* args, dataObjEventHandler* listener) override;
  void FireEvent(const char* event, ZuGuiArgs* args) override;
  void AddListener(const char* key, dataObjEventHandler* listener) override;

  // Worker tasks. An opening asked to be held ("open_txt" with "record" = "held": the reader's book
  // of the command line, read before its window exists) is not written to the history and the
  // recent list until "record_opening" says the book is shown; a reader that ends first leaves no
  // record of it.
  void OpenTxt(const std::u16string& path, const std::u16string& other, const std::string& page, bool hold = false);
  void UpdateTime();
  void QueryLog(const SqlClause& clause, int page);
  void QueryLogDelete(const SqlClause& clause, bool all);
  void QueryLogDeleteId(const std::string& id, const std::string& current_page);

  // Runs `fn` on the held bookmark database of `key` (opening it when another is held), under the
  // lock that keeps the book opener from replacing it meanwhile. False when none could be had.
  template <class Fn>
  bool WithBookmarkDb(const std::u16string& key, Fn&& fn);
  // The same on the database held now; false when no book is held.
  template <class Fn>
  bool WithHeldBookmarkDb(Fn&& fn);

  // The open book (the last one paginated).
  std::u16string book_path();
  std::u16string book_name();

 private:
  void ExitModule(ZuGuiArgs* args);
  void OpenNewWindow(ZuGuiArgs* args);
  void GenerateImagePath(ZuGuiArgs* args);
  void AddBookmark(ZuGuiArgs* args);
  void DeleteBookmark(ZuGuiArgs* args);
  void UpdateBookmark(ZuGuiArgs* args);
  void GetRecentRead(ZuGuiArgs* args);
  void StartQueryLog(ZuGuiArgs* args, dataObjEventHandler* listener);
  void StartQueryLogDelete(ZuGuiArgs* args, dataObjEventHandler* listener);
  void StartQueryLogDeleteId(ZuGuiArgs* args);
  void FireReply(const char* event, std::unique_ptr<ZuGuiArgs> reply);
  // Writes the held opening beside the caller; the list commands wait for it.
  void RecordHeldOpening();
  // Waits until the history and recent-list writes of the books being opened have reached their
  // files (a book's reply comes before them).
  void WaitForOpeningStores();

  std::recursive_mutex db_mu_;
  std::unique_ptr<BookmarkDb> db_;
  std::u16string db_key_;
  bool db_held_ = false;

  std::mutex book_mu_;
  std::u16string book_path_, book_name_;

  std::mutex stores_mu_;
  std::condition_variable stores_done_;
  int stores_pending_ = 0;
  std::thread::id stores_thread_;  // the opening's thread: a listener it calls must not wait on it
  struct Opening {
    std::u16string path, name, key;
    int64_t size = 0;
  };
  std::unique_ptr<Opening> held_opening_;  // under stores_mu_

  dataObjEvent data_event_, time_event_, login_event_, download_event_, query_event_;
};

objDocument* GetObjDocument();

// The book's name as it is shown and stored beside its path: the part of the path after its last '/'
// (empty when there is none), as text (a name whose bytes are not UTF-8 shows as well as it can,
// velm::FileNameForDisplay); the path itself is what names the file.
std::u16string FileNameOfPath(const std::u16string& path);
// The clock text: "上午 9:05 2024/5/6" (12-hour clock).
std::u16string ClockText(int year, int month, int day, int hour, int minute);
// The history condition of a query (range and key word, values bound).
SqlClause BuildHistoryClause(const std::string& alldata, const std::u16string& start, const std::u16string& end,
                             const std::u16string* key_word);
// Row lists of the replies.
void AddBookmarkItems(ZuGuiArgs* node, const std::vector<BookmarkRow>& rows);
void AddChapterItems(ZuGuiArgs* node, const std::vector<ChapterEntry>& chapters);
void AddHistoryItems(ZuGuiArgs* node, const std::vector<HistoryRow>& rows);

template <class Fn>
bool objDocument::WithBookmarkDb(const std::u16string& key, Fn&& fn) {
  std::lock_guard<std::recursive_mutex> lock(db_mu_);
  if (!db_held_ || !db_ || key != db_key_) {
    std::unique_ptr<BookmarkDb> fresh = BookmarkDb::Open(key);  // raises on failure
    if (db_) db_->Close();
    db_ = std::move(fresh);
    db_key_ = key;
    db_held_ = true;
  }
  fn(*db_);
  return true;
}

template <class Fn>
bool objDocument::WithHeldBookmarkDb(Fn&& fn) {
  std::lock_guard<std::recursive_mutex> lock(db_mu_);
  if (!db_held_ || !db_) return false;
  fn(*db_);
  return true;
}
