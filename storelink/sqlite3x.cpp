/*
 * Wraps SQLite's C calls so that handles are released by destructors and failures surface as
 * database_error. A connection is opened first, a command is prepared on it, its parameters are
 * bound, and one of the execute methods resets the statement and steps it. A reader owns nothing
 * and steps its command's own statement, so the command must outlive it, and the connection object
 * must outlive the command.
 */
#include "sqlite3x.h"

#include <sqlite3.h>

#include "base/file_name_conversions.h"

namespace sqlite3x {

sqlite3_connection::~sqlite3_connection() { close(); }

void sqlite3_connection::open(const std::u16string& path) {
  close();
  sqlite3* db = nullptr;
  std::string name;
  if (!base::WideToFileName(path, &name) || name.empty()) throw database_error("open failed: the path names no file");
  if (sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails. Its message is copied before the
    // close that frees it, and db_ stays null, so a failed open leaves the connection closed.
    std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
    if (db) sqlite3_close(db);
    throw database_error("open failed: " + msg);
  }
  db_ = db;
  // Waiting a little on a locked file is kinder than failing at once.
  sqlite3_busy_timeout(db_, 2000);
}

void sqlite3_connection::close() {
  if (db_) {
    // Unlike sqlite3_close, the v2 call accepts statements not yet finalized: SQLite keeps the
    // database alive until the last of them is gone.
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

// The text is that of the latest SQLite call on this connection, so this must run before any other
// call replaces it.
void sqlite3_connection::fail(const char* what) const {
  throw database_error(std::string(what) + ": " + (db_ ? sqlite3_errmsg(db_) : "not open"));
}

void sqlite3_connection::executenonquery(const std::u16string& sql) {
  sqlite3_command cmd(*this, sql);
  cmd.executenonquery();
}

int sqlite3_connection::executeint(const std::u16string& sql) {
  sqlite3_command cmd(*this, sql);
  return cmd.executeint();
}

int64_t sqlite3_connection::insertid() const {
  if (!db_) fail("insertid");
  return sqlite3_last_insert_rowid(db_);
}

sqlite3_command::sqlite3_command(sqlite3_connection& conn, const std::u16string& sql) : conn_(conn) {
  if (!conn_.db_) conn_.fail("prepare");
  const void* tail = nullptr;
  if (sqlite3_prepare16_v2(conn_.db_, sql.c_str(), static_cast<int>(sql.size() * sizeof(char16_t)), &stmt_,
                           &tail) != SQLITE_OK) {
    stmt_ = nullptr;
    conn_.fail("prepare");
  }
  // SQL that is blank or only a comment prepares without error but yields no statement.
  if (!stmt_) conn_.fail("empty statement");
}

sqlite3_command::~sqlite3_command() {
  if (stmt_) sqlite3_finalize(stmt_);
}

void sqlite3_command::bind(int index, const std::u16string& text) {
  // The length is in bytes, not units. SQLITE_TRANSIENT makes SQLite copy the text at once, so a
  // temporary string may be bound.
  if (sqlite3_bind_text16(stmt_, index, text.c_str(), static_cast<int>(text.size() * sizeof(char16_t)),
                          SQLITE_TRANSIENT) != SQLITE_OK)
    conn_.fail("bind");
}

void sqlite3_command::bind_path(int index, const std::u16string& path) {
  if (!base::HasCarriedBytes(path)) {
    // The converted name serves only as a check here; what is bound is the wide path, as text.
    std::string name;
    if (!base::WideToFileName(path, &name)) throw database_error("bind: the path names no file");
    bind(index, path);
    return;
  }
  bind_path_bytes(index, path);
}

void sqlite3_command::bind_path_bytes(int index, const std::u16string& path) {
  std::string name;
  if (!base::WideToFileName(path, &name)) throw database_error("bind: the path names no file");
  if (sqlite3_bind_blob(stmt_, index, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    conn_.fail("bind");
}

void sqlite3_command::bind(int index, int value) {
  if (sqlite3_bind_int(stmt_, index, value) != SQLITE_OK) conn_.fail("bind");
}

void sqlite3_command::bind(int index, int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) conn_.fail("bind");
}

bool sqlite3_command::step() {
  // Any code but a row or the end raises, including a file still locked after the two-second busy
  // timeout.
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  conn_.fail("step");
}

sqlite3_reader sqlite3_command::executereader() {
  // A reset rewinds the statement but keeps its bound parameters.
  sqlite3_reset(stmt_);
  return sqlite3_reader(*this);
}

void sqlite3_command::executenonquery() {
  sqlite3_reset(stmt_);
  while (step()) {
  }
}

int sqlite3_command::executeint() {
  sqlite3_reset(stmt_);
  // No row gives 0, and so does a NULL in the first column.
  if (!step()) return 0;
  return sqlite3_column_int(stmt_, 0);
}

bool sqlite3_reader::read() { return cmd_->step(); }

int sqlite3_reader::getint(int column) const { return sqlite3_column_int(cmd_->stmt_, column); }

int64_t sqlite3_reader::getint64(int column) const { return sqlite3_column_int64(cmd_->stmt_, column); }

std::u16string sqlite3_reader::getstring16(int column) const {
  // The text must be fetched before its length: this call may convert the value to UTF-16, and the
  // byte count then refers to the converted form.
  const void* p = sqlite3_column_text16(cmd_->stmt_, column);
  if (!p) return {};
  int bytes = sqlite3_column_bytes16(cmd_->stmt_, column);
  return std::u16string(static_cast<const char16_t*>(p), static_cast<size_t>(bytes) / sizeof(char16_t));
}

std::u16string sqlite3_reader::getpath(int column) const {
  // Text is read as its bytes too: a path stored as text by another program may hold bytes that
  // are not UTF-8, and read as UTF-16 they would name a look-alike. (Text of a UTF-16 database
  // comes back as its UTF-8, which is the same name.)
  const bool blob = sqlite3_column_type(cmd_->stmt_, column) == SQLITE_BLOB;
  const void* p = blob ? sqlite3_column_blob(cmd_->stmt_, column) : sqlite3_column_text(cmd_->stmt_, column);
  const int bytes = sqlite3_column_bytes(cmd_->stmt_, column);
  return p ? base::FileNameToWide(std::string_view(static_cast<const char*>(p), static_cast<size_t>(bytes))) : std::u16string();
}

}  // namespace sqlite3x
