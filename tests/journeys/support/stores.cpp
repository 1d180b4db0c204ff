/*
 * Runs one query on a connection of its own and copies the rows out as strings, so they outlive
 * the handle.
 */
#include "journeys/support/stores.h"

#include <sqlite3.h>

namespace journey {

std::optional<std::vector<StoreRow>> StoreRows(const fs::path& db_path, const std::string& sql, int busy_ms) {
  // Read-only: opening must not make a file the program has not written yet.
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // A failed open can still leave a handle to release.
    sqlite3_close(db);
    return std::nullopt;
  }
  sqlite3_busy_timeout(db, busy_ms);
  std::vector<StoreRow> rows;
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      StoreRow row;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        const unsigned char* t = sqlite3_column_text(st, c);
        row.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
      }
      rows.push_back(std::move(row));
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  // rc is the prepare error or the last step's result, so a failure after some rows discards them.
  if (rc != SQLITE_DONE) return std::nullopt;
  return rows;
}

}  // namespace journey
