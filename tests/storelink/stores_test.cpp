// The SQLite stores: bookmarks and saved positions, the recent list and the reading history.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "base/file_name_conversions.h"
#include "storelink/data_dir.h"
#include "storelink/obj_document.h"
#include "storelink/stores.h"
#include "test_support.h"

namespace {

using sltest::U16;

// The stores are singletons over files in one data folder that lasts for the whole process, so
// rows, and even table layouts, outlive a test. SetUp empties the recent list and the history for
// each test and makes a new folder for its book files. It makes no call for bookmark databases, so
// a test that uses one needs a book key of its own.
class Stores : public ::testing::Test {
 protected:
  // DataHome() has to come before the first Get(): it sets XDG_DATA_HOME, and without it the two
  // deletes would run on the reading history of whoever runs the tests.
  void SetUp() override {
    home_ = sltest::DataHome();
    dir_ = sltest::TempDir();
    RecentDb::Get().DeleteAllRecent();
    HistoryDb::Get().DeleteAll();
  }
  // Returns the path as UTF-16 made from UTF-8, so the name must be valid UTF-8. Tests with other
  // bytes in a name write the file themselves and convert with base::FileNameToWide.
  std::u16string Book(const std::string& name, const std::string& content) {
    sltest::WriteFile(dir_ + "/" + name, content);
    return U16(dir_ + "/" + name);
  }
  // Sets a recent row's time, so the order does not hang on the clock's second.
  void SetRecentTime(const std::u16string& path, const char* time) {
    // Changes the row over a second connection, past RecentDb, whose table is called history in
    // this file too. A failed ASSERT here leaves only this helper, not the test that called it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((home_ + "/TavoReader/data/record.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "UPDATE history SET time=? WHERE path=?", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, time, -1, SQLITE_TRANSIENT);
    std::string p = sltest::Utf8(path);
    sqlite3_bind_text(st, 2, p.c_str(), -1, SQLITE_TRANSIENT);
    // An UPDATE ends with SQLITE_DONE even when no row matches, so the book must already be listed
    // when this is called.
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  std::string home_, dir_;
};

TEST_F(Stores, DataFolderIsCreatedOwnerOnly) {
  std::u16string data = GetDataDir();
  EXPECT_EQ(sltest::Utf8(data), home_ + "/TavoReader/data/");
  struct stat st;
  ASSERT_EQ(stat((home_ + "/TavoReader").c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves the nine permission bits.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((home_ + "/TavoReader/data").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A book folder below it creates only itself.
  std::u16string book = data + u"0123abcd/";
  // Holds only while no other test makes a folder called 0123abcd, because the data folder is
  // shared by all the tests of the process.
  EXPECT_FALSE(IsDirectory(book));
  EXPECT_TRUE(CreateDirectoryPath(book));
  EXPECT_TRUE(IsDirectory(book));
  EXPECT_EQ(PeekDataDir(), data);
}

TEST_F(Stores, BookmarkDatabase) {
  // The key is 32 hex digits; Open throws for other shapes. No other test here uses it, so the
  // table starts empty and the row counts below are exact.
  auto db = BookmarkDb::Open(u"b00c0000b00c0000b00c0000b00c0000");
  int a = db->AddBookmark(u"开头", u"1,0,1", 1, 0);
  // The last two arguments are page and line, so this asks for page 7 and line -4. The quote and
  // the percent sign must come back unchanged.
  int b = db->AddBookmark(u"It's 100% here", u"3,5000,7", 7, -4);
  int c = db->AddBookmark(u"third", u"", 9, 3);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(c, b + 1);
  std::vector<BookmarkRow> rows = db->ListBookmarks();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].id, c);  // newest first
  EXPECT_EQ(rows[1].name, u"It's 100% here");
  EXPECT_EQ(rows[1].line, 1);  // lines below 1 become 1
  EXPECT_EQ(rows[1].page, 7);
  EXPECT_EQ(rows[2].line, 1);
  db->RenameBookmark(b, u"renamed 'x'");
  db->DeleteBookmark(c);
  // An id without a row is accepted by both calls and changes nothing, as the two remaining rows
  // show.
  db->DeleteBookmark(9999);
  db->RenameBookmark(9999, u"none");
  rows = db->ListBookmarks();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, u"renamed 'x'");
  // Ids count on from the highest one in the table.
  EXPECT_EQ(db->AddBookmark(u"again", u"", 1, 1), b + 1);

  // A book without a saved record reads as empty text, not as an error. Of the two puts that
  // follow, the second replaces the first.
  EXPECT_EQ(db->GetRecord(u"b00c0000b00c0000b00c0000b00c0000"), u"");
  db->PutRecord(u"b00c0000b00c0000b00c0000b00c0000", u"1,100,2");
  db->PutRecord(u"b00c0000b00c0000b00c0000b00c0000", u"4,200,3");
  EXPECT_EQ(db->GetRecord(u"b00c0000b00c0000b00c0000b00c0000"), u"4,200,3");
  EXPECT_TRUE(IsDirectory(GetDataDir() + u"b00c0000b00c0000b00c0000b00c0000/"));
}

TEST_F(Stores, RecentListKeepsSevenBooksAndShowsSix) {
  std::vector<std::u16string> books;
  // The files must really exist, because GetRecent drops rows whose file is gone.
  for (int i = 0; i < 8; ++i) books.push_back(Book("book" + std::to_string(i) + ".txt", "content " + std::to_string(i)));
  RecentDb& db = RecentDb::Get();
  for (int i = 0; i < 7; ++i) {
    db.AddRecent(books[i], FileNameOfPath(books[i]), 100);
    // Book i gets the day i + 1, so book 0 on 1 January is the oldest row and book 6 on 7 January
    // the newest.
    SetRecentTime(books[i], ("2024-01-0" + std::to_string(i + 1) + " 10:00:00").c_str());
  }
  // Gives the oldest row a page and a position, so that the takeover below has something to reset.
  // Saving must not renew the row's time: book 6 still has to be first and book 0 still the
  // oldest.
  db.SavePosition(books[0], FileNameOfPath(books[0]), u"1,500,9", 9);
  std::vector<RecentRow> list = db.GetRecent();
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[0].path, books[6]);  // most recent first

  // The eighth book takes over the oldest row, which starts again at page 1 with no position.
  std::u16string key = db.AddRecent(books[7], FileNameOfPath(books[7]), 100);
  EXPECT_EQ(key.size(), 32u);
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((home_ + "/TavoReader/data/record.db").c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  // In SQLite a comparison is 0 or 1. The sum therefore counts rows that still hold book 0, and
  // the max is 1 if some row holds book 7 at page 1 with an empty position.
  sqlite3_prepare_v2(raw, "select count(*), sum(path=?), max(page=1 and other='' and path=?) from history", -1, &st, nullptr);
  std::string p0 = sltest::Utf8(books[0]), p7 = sltest::Utf8(books[7]);
  sqlite3_bind_text(st, 1, p0.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, p7.c_str(), -1, SQLITE_TRANSIENT);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  // Seven rows are kept although the list shows six: the new book replaced a row and did not add
  // an eighth.
  EXPECT_EQ(sqlite3_column_int(st, 0), 7);
  EXPECT_EQ(sqlite3_column_int(st, 1), 0);
  EXPECT_EQ(sqlite3_column_int(st, 2), 1);
  sqlite3_finalize(st);
  sqlite3_close(raw);

  // Reopening a listed book moves it to the top and keeps its position.
  SetRecentTime(books[7], "2024-02-01 10:00:00");
  db.SavePosition(books[3], FileNameOfPath(books[3]), u"2,0,4", 4);
  // True means that the book was found in the list. The position saved just before must survive
  // the touch.
  EXPECT_TRUE(db.TouchRecent(books[3], FileNameOfPath(books[3])));
  list = db.GetRecent();
  EXPECT_EQ(list[0].path, books[3]);
  EXPECT_EQ(list[0].page, 4);
  EXPECT_EQ(list[0].other, u"2,0,4");
}

TEST_F(Stores, DeletedBooksLeaveTheRecentList) {
  std::u16string a = Book("a.txt", "aaa"), b = Book("b.txt", "bbb");
  RecentDb::Get().AddRecent(a, u"a.txt", 3);
  RecentDb::Get().AddRecent(b, u"b.txt", 3);
  // Only the file goes and no store is told, so GetRecent has to notice by itself that the book is
  // missing.
  std::remove(sltest::Utf8(a).c_str());
  std::vector<RecentRow> list = RecentDb::Get().GetRecent();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].path, b);
  EXPECT_EQ(RecentDb::Get().GetRecent().size(), 1u);
  RecentDb::Get().DeleteRecent(12345);  // no such id: nothing changes
  EXPECT_EQ(RecentDb::Get().GetRecent().size(), 1u);
}

TEST_F(Stores, NamesWithQuotesAndPercentSignsAreStoredSafely) {
  std::u16string path = Book("it's 100%_done.txt", "quote book");
  std::u16string name = FileNameOfPath(path);
  EXPECT_EQ(name, u"it's 100%_done.txt");
  std::u16string key = RecentDb::Get().AddRecent(path, name, 10);
  // Saving gives back the same key that adding the book gave.
  EXPECT_EQ(RecentDb::Get().SavePosition(path, name, u"1,0,3", 3), key);
  std::vector<RecentRow> list = RecentDb::Get().GetRecent();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, name);
  EXPECT_EQ(list[0].page, 3);
  HistoryDb::Get().AddOpening(path, name, 10);
  // A second row that the key words below must not match; without it a count of 1 could not tell a
  // literal match from a wildcard.
  HistoryDb::Get().AddOpening(Book("other.txt", "x"), u"other.txt", 1);
  // The key word is a literal: "%" and "_" match only themselves.
  std::u16string kw = u"100%_";
  // With "true" and empty range ends the time sets no limit, so only the key word decides.
  SqlClause clause = BuildHistoryClause("true", u"", u"", &kw);
  EXPECT_EQ(HistoryDb::Get().CountWhere(clause), 1);
  std::u16string quote = u"it's";
  EXPECT_EQ(HistoryDb::Get().CountWhere(BuildHistoryClause("true", u"", u"", &quote)), 1);
  std::u16string pct = u"%";
  // As a wildcard, "%" would match both openings and count 2. As a literal it is found only in the
  // first name.
  EXPECT_EQ(HistoryDb::Get().CountWhere(BuildHistoryClause("true", u"", u"", &pct)), 1);
  std::u16string injection = u"') or 1=1 --";
  // The text closes a quoted string and adds a condition that holds for every row, and it is
  // passed as both range ends and as the key word. Taken as SQL it could match both openings;
  // taken as plain text it matches none.
  EXPECT_EQ(HistoryDb::Get().CountWhere(BuildHistoryClause("false", injection, injection, &injection)), 0);
  EXPECT_EQ(HistoryDb::Get().CountAll(), 2);
}

// A log whose table holds its columns in another order (the table is made only where it is missing,
// so a log kept from before is read as it stands): the pages read every field by its name.
TEST_F(Stores, HistoryPagesReadTheirColumnsByName) {
  std::u16string book = Book("n.txt", "named");
  HistoryDb& db = HistoryDb::Get();
  db.AddOpening(book, u"n.txt", 2048);
  // Copies the rows by column name into a table with the given columns and puts it in the old
  // one's place. Dropping the old table drops its index as well, so the index is made again. The
  // test calls this twice, since SetUp clears rows but does not restore a changed layout.
  auto rebuild = [this](const char* columns, const char* copied) {
    sqlite3* conn = nullptr;
    ASSERT_EQ(sqlite3_open((home_ + "/TavoReader/data/history.db").c_str(), &conn), SQLITE_OK);
    const std::string sql = std::string("CREATE TABLE h2(") + columns + "); INSERT INTO h2(" + copied +
                            ") SELECT " + copied + " FROM history; DROP TABLE history; ALTER TABLE h2 RENAME TO history; " +
                            "CREATE INDEX IF NOT EXISTS history_time ON history(time);";
    EXPECT_EQ(sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(conn);
    sqlite3_close(conn);
  };
  const char* kCopied = "id, path, name, size, other, time";
  // Against the usual order, path and time trade places, and so do name and other, while id and
  // size stay put. Reading by position would return the time as the path.
  rebuild("[id] INTEGER NOT NULL PRIMARY KEY, [time] DATETIME NOT NULL, [other] TEXT, [size] BIGINT, [name] TEXT, "
          "[path] TEXT",
          kCopied);
  for (const bool counted : {false, true}) {
    SCOPED_TRACE(counted ? "with its count" : "the whole log");
    // Starts at -1 so that the last check can tell a count that was written from one that was left
    // alone.
    int count = -1;
    std::vector<HistoryRow> rows = db.QueryPage(SqlClause{}, 1, db.MaxId(), counted ? &count : nullptr);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].path, book);
    EXPECT_EQ(rows[0].name, u"n.txt");
    EXPECT_EQ(rows[0].size, 2048);
    EXPECT_EQ(rows[0].time.size(), 19u);  // "YYYY-MM-DD hh:mm:ss"
    EXPECT_EQ(count, counted ? 1 : -1);
  }
  // The other tests keep the order the program makes.
  rebuild("[id] INTEGER NOT NULL PRIMARY KEY, [path] TEXT, [name] TEXT, [size] BIGINT, [other] TEXT, "
          "[time] DATETIME NOT NULL DEFAULT (datetime(CURRENT_TIMESTAMP,'localtime'))",
          kCopied);
}

TEST_F(Stores, HistoryPagesAndRanges) {
  std::u16string book = Book("h.txt", "history");
  // One row more than a page of 30 holds. Each opening adds a row, even for the same book.
  for (int i = 0; i < 31; ++i) HistoryDb::Get().AddOpening(book, u"h.txt", 2048);
  HistoryDb& db = HistoryDb::Get();
  SqlClause all;
  EXPECT_EQ(db.CountWhere(all), 31);
  // The first id is 1 whatever earlier tests logged, because SetUp emptied the table and numbering
  // starts again in an empty one.
  EXPECT_EQ(db.FirstIdWhere(all), 1);
  int max_id = db.MaxId();
  std::vector<HistoryRow> page1 = db.QueryPage(all, 1, max_id);
  std::vector<HistoryRow> page2 = db.QueryPage(all, 2, max_id);
  ASSERT_EQ(page1.size(), 30u);
  ASSERT_EQ(page2.size(), 1u);
  // Pages run from the oldest opening to the newest, so the single row of page 2 has the highest
  // id.
  EXPECT_LT(page1.front().id, page1.back().id);
  EXPECT_EQ(page2[0].id, max_id);
  EXPECT_EQ(page1[0].size, 2048);
  EXPECT_EQ(page1[0].time.size(), 19u);
  // Ranges include both ends.
  std::u16string t = page1[0].time, last = page2[0].time;
  EXPECT_EQ(db.CountWhere(BuildHistoryClause("false", t, last, nullptr)), 31);
  // At least 1 and not exactly 1: the 31 openings can fall within the same second, and then
  // several rows share the time t.
  EXPECT_GE(db.CountWhere(BuildHistoryClause("false", t, t, nullptr)), 1);
  EXPECT_EQ(db.CountWhere(BuildHistoryClause("false", u"2000-01-01 00:00:00", u"2000-01-02 00:00:00", nullptr)), 0);
  // The counted page is the same page, with the count of every match.
  std::u16string word = u"h.t";
  SqlClause range_and_word = BuildHistoryClause("false", t, last, &word);
  int counted = -1;
  std::vector<HistoryRow> again = db.QueryPage(range_and_word, 2, max_id, &counted);
  EXPECT_EQ(counted, db.CountWhere(range_and_word));
  EXPECT_EQ(counted, 31);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].id, page2[0].id);
  EXPECT_EQ(again[0].time, page2[0].time);
  // Past the last page there are no rows to carry a count, so it reads 0 although 31 openings
  // match. A caller must not take this 0 for an empty result on every page.
  EXPECT_TRUE(db.QueryPage(range_and_word, 3, max_id, &counted).empty());
  EXPECT_EQ(counted, 0);
  // In CountWhere and QueryPage the same empty clause stands for the whole log.
  db.DeleteWhere(SqlClause{});  // an empty clause deletes nothing
  EXPECT_EQ(db.CountAll(), 31);
  db.DeleteById(page2[0].id);
  EXPECT_EQ(db.CountAll(), 30);
  // The range still reaches to the time of the row just deleted and takes the other 30 with it.
  db.DeleteWhere(BuildHistoryClause("false", t, last, nullptr));
  EXPECT_EQ(db.CountAll(), 0);
  EXPECT_EQ(db.MaxId(), 0);
}

// KB are cut, not rounded: 1023 bytes give 0KB and 1048575 give 1023KB. MB start at exactly
// 1048576, but G start only one byte above 1073741824, which is why that size itself reads
// 1024.00MB.
TEST(SizeText, Boundaries) {
  struct {
    int64_t size;
    const char* text;
  } cases[] = {{500, "0KB"},           {1023, "0KB"},           {2048, "2KB"},
               {1048575, "1023KB"},    {1048576, "1.00MB"},     {1073741824, "1024.00MB"},
               {1073741825, "1.00G"},  {5368709120LL, "5.00G"}};
  for (auto& c : cases) EXPECT_EQ(SizeText(c.size), c.text) << c.size;
}

// Hour 0 shows as 12 in the morning, hour 12 as 12 in the afternoon, and 13 as 1. Only the minute
// is padded to two digits; hour, month and day are not.
TEST(Clock, TwelveHourText) {
  struct {
    int hour, minute;
    const char16_t* text;
  } cases[] = {{9, 5, u"上午 9:05 2024/5/6"},  {15, 30, u"下午 3:30 2024/5/6"}, {0, 5, u"上午 12:05 2024/5/6"},
               {12, 5, u"下午 12:05 2024/5/6"}, {13, 0, u"下午 1:00 2024/5/6"}, {11, 59, u"上午 11:59 2024/5/6"}};
  for (auto& c : cases) EXPECT_EQ(ClockText(2024, 5, 6, c.hour, c.minute), c.text);
  EXPECT_EQ(ClockText(2024, 12, 31, 23, 9), u"下午 11:09 2024/12/31");
}

}  // namespace

namespace {

TEST_F(Stores, PathsThatAreBytesAreStoredAsThoseBytesAndReadBackWhole) {
  // bad\xff\xfe.txt and its look-alike bad\uFFFD\uFFFD.txt are two books.
  const std::string bytes = dir_ + "/bad\xff\xfe.txt";
  sltest::WriteFile(bytes, "its own");
  const std::u16string path = base::FileNameToWide(bytes);
  // EF BF BD is U+FFFD in UTF-8, the character that commonly replaces bytes a decoder cannot read.
  // A lossy conversion of the first path would give exactly this name.
  const std::u16string look_alike = Book("bad\xef\xbf\xbd\xef\xbf\xbd.txt", "another");
  const std::u16string name = FileNameOfPath(path);
  // The shown name spells each unreadable byte as four plain characters, so it is valid text,
  // while the path keeps leading to the file.
  EXPECT_EQ(name, u"bad\\xFF\\xFE.txt");
  RecentDb& recent = RecentDb::Get();
  recent.AddRecent(look_alike, FileNameOfPath(look_alike), 7);
  recent.AddRecent(path, name, 7);
  SetRecentTime(look_alike, "2024-01-01 10:00:00");
  recent.SavePosition(path, name, u"0,7,2", 2);
  std::vector<RecentRow> list = recent.GetRecent();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].path, path);
  EXPECT_EQ(list[0].other, u"0,7,2");
  EXPECT_EQ(list[1].path, look_alike);
  EXPECT_EQ(list[1].other, u"");
  EXPECT_TRUE(recent.TouchRecent(path, name));

  HistoryDb::Get().AddOpening(path, name, 7);
  std::vector<HistoryRow> rows = HistoryDb::Get().QueryPage(SqlClause(), 1, HistoryDb::Get().MaxId());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].path, path);
  // The look-alike exists too, so this means something only together with the path check before
  // it.
  EXPECT_TRUE(rows[0].exists);

  // In the files: the name's bytes, not a text that reads as the look-alike; the name is text.
  for (const char* file : {"record.db", "history.db"}) {
    SCOPED_TRACE(file);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((home_ + "/TavoReader/data/" + file).c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "select path, name from history", -1, &st, nullptr), SQLITE_OK);
    int found = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      // Takes the stored bytes with their length and without any text conversion, which could hide
      // the difference being tested.
      const std::string stored(static_cast<const char*>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0));
      // record.db lists both books and history.db only the one, so skipping the look-alike leaves
      // one row to find in each.
      if (stored == sltest::Utf8(look_alike)) continue;
      ++found;
      EXPECT_EQ(stored, bytes);
      EXPECT_EQ(sqlite3_column_type(st, 1), SQLITE_TEXT);
      EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), "bad\\xFF\\xFE.txt");
    }
    sqlite3_finalize(st);
    sqlite3_close(raw);
    EXPECT_EQ(found, 1);
  }
}

TEST_F(Stores, TextPathsThatAreNotUtf8NameTheirOwnFileNotALookAlike) {
  // Rows written by another program: the path as text holding bytes that are not UTF-8. Read as
  // UTF-16 it would be bad\uFFFD.txt, a look-alike that exists beside the book.
  const std::string bytes = dir_ + "/bad\xff.txt";
  sltest::WriteFile(bytes, "its own");
  const std::u16string path = base::FileNameToWide(bytes);
  Book("bad\xef\xbf\xbd.txt", "another");
  const std::u16string name = FileNameOfPath(path);
  for (const char* file : {"record.db", "history.db"}) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((home_ + "/TavoReader/data/" + file).c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // The tables exist already, because SetUp has used both stores. No id is given, so SQLite
    // assigns one.
    ASSERT_EQ(sqlite3_prepare_v2(raw, "INSERT INTO history(path, name, size, other, time) VALUES(?, ?, 7, '', '2024-01-01 10:00:00')",
                                 -1, &st, nullptr),
              SQLITE_OK);
    // SQLite does not check that bound text is valid UTF-8, so the byte FF goes into the table as
    // it is.
    sqlite3_bind_text(st, 1, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, sltest::Utf8(name).c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    sqlite3_close(raw);
  }

  RecentDb& recent = RecentDb::Get();
  std::vector<RecentRow> list = recent.GetRecent();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].path, path);
  // Opened again and closed: the same row, found by its bytes; no second row for the book.
  recent.AddRecent(path, name, 7);
  recent.SavePosition(path, name, u"0,9,3", 3);
  list = recent.GetRecent();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].path, path);
  EXPECT_EQ(list[0].other, u"0,9,3");
  EXPECT_EQ(list[0].page, 3);

  std::vector<HistoryRow> rows = HistoryDb::Get().QueryPage(SqlClause(), 1, HistoryDb::Get().MaxId());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].path, path);
  EXPECT_TRUE(rows[0].exists);
}

}  // namespace
