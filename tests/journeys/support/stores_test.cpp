// The journeys' reads of the program's databases while the program writes them.
#include "journeys/support/stores.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace journey {
namespace {

class StoreRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("journey_stores_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    db_path_ = dir_ / "bookmark.db";
    ASSERT_EQ(sqlite3_open(db_path_.c_str(), &writer_), SQLITE_OK);
    Exec("CREATE TABLE bookmark(id INTEGER PRIMARY KEY, name TEXT);"
         "INSERT INTO bookmark(name) VALUES('开篇');");
  }
  void TearDown() override {
    sqlite3_close(writer_);
    fs::remove_all(dir_);
  }
  void Exec(const char* sql) { ASSERT_EQ(sqlite3_exec(writer_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

  fs::path dir_, db_path_;
  sqlite3* writer_ = nullptr;
};

// The program writes its stores in rollback-journal mode: while a write commits, a reader's lock is
// refused. A read then waits for the write instead of coming back empty.
TEST_F(StoreRowsTest, AStoreBeingWrittenIsReadWholeOnceTheWriteEnds) {
  Exec("BEGIN EXCLUSIVE; INSERT INTO bookmark(name) VALUES('月下独酌');");
  std::thread commit([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(sqlite3_exec(writer_, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  });
  const auto rows = StoreRows(db_path_, "SELECT name FROM bookmark ORDER BY id");
  commit.join();
  ASSERT_TRUE(rows.has_value()) << "the store locked by a write was not read";
  EXPECT_EQ(*rows, (std::vector<StoreRow>{{"开篇"}, {"月下独酌"}}));
}

// A write held past the wait is said as such, not read as a store with no rows.
TEST_F(StoreRowsTest, AWriteHeldPastTheWaitIsNoRead) {
  Exec("BEGIN EXCLUSIVE; INSERT INTO bookmark(name) VALUES('月下独酌');");
  EXPECT_FALSE(StoreRows(db_path_, "SELECT name FROM bookmark", /*busy_ms=*/200).has_value());
  Exec("COMMIT");
}

TEST_F(StoreRowsTest, NullReadsAsEmptyTextAndAMissingStoreOrTableIsNoRead) {
  Exec("INSERT INTO bookmark(name) VALUES(NULL);");
  EXPECT_EQ(StoreRows(db_path_, "SELECT id, name FROM bookmark ORDER BY id"),
            (std::vector<StoreRow>{{"1", "开篇"}, {"2", ""}}));
  EXPECT_FALSE(StoreRows(db_path_, "SELECT name FROM record").has_value());
  EXPECT_FALSE(StoreRows(dir_ / "record.db", "SELECT name FROM history").has_value());
  EXPECT_FALSE(fs::exists(dir_ / "record.db")) << "the read made a store";
}

}  // namespace
}  // namespace journey
