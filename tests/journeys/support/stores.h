// The program's databases read as another process reads them while the program runs: a store the
// program is writing at that moment is read once the write has ended, never as fewer rows than it holds.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace journey {

namespace fs = std::filesystem;

using StoreRow = std::vector<std::string>;

// Every row of `sql` on the database at `db`, read-only: each column's text, NULL as "". The read
// waits (up to `busy_ms`) for a write under way to end, as the program's own connections do; without
// that wait a store locked by a write reads as empty or cut short. nullopt when the store cannot be
// read whole (no such file or table, a write held past the wait).
std::optional<std::vector<StoreRow>> StoreRows(const fs::path& db, const std::string& sql, int busy_ms = 5000);

}  // namespace journey
