// A thin object wrapper over SQLite: connection, command, reader and error. Text travels as UTF-16;
// file paths travel as the files' names (see bind_path).
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace sqlite3x {

// Every failure of the wrapper (open, prepare, bind, step) is raised as this error.
class database_error : public std::runtime_error {
 public:
  explicit database_error(const std::string& what) : std::runtime_error(what) {}
};

class sqlite3_connection {
 public:
  sqlite3_connection() = default;
  explicit sqlite3_connection(const std::u16string& path) { open(path); }
  ~sqlite3_connection();
  sqlite3_connection(const sqlite3_connection&) = delete;
  sqlite3_connection& operator=(const sqlite3_connection&) = delete;

  // Opens (and creates) the database file the wide path names, by its bytes.
  void open(const std::u16string& path);
  void close();
  bool is_open() const { return db_ != nullptr; }
  sqlite3* handle() const { return db_; }

  void executenonquery(const std::u16string& sql);
  int executeint(const std::u16string& sql);  // first column of the first row, 0 when none
  int64_t insertid() const;

 private:
  friend class sqlite3_command;
  [[noreturn]] void fail(const char* what) const;
  sqlite3* db_ = nullptr;
};

class sqlite3_reader;

class sqlite3_command {
 public:
  sqlite3_command(sqlite3_connection& conn, const std::u16string& sql);
  ~sqlite3_command();
  sqlite3_command(const sqlite3_command&) = delete;
  sqlite3_command& operator=(const sqlite3_command&) = delete;

  // Parameters are numbered from 1.
  void bind(int index, const std::u16string& text);
  void bind(int index, int value);
  void bind(int index, int64_t value);
  // A file path, stored so that it names the same file when read back (getpath): as text when its
  // name is text, else as the name's bytes (a blob), never as look-alike text. A path that names
  // no file raises database_error.
  void bind_path(int index, const std::u16string& path);
  // The path's bytes as a blob, whatever they are: compared with CAST(column AS BLOB) it finds a
  // path stored either way, also one stored as text by another program.
  void bind_path_bytes(int index, const std::u16string& path);

  sqlite3_reader executereader();
  void executenonquery();
  int executeint();  // first column of the first row, 0 when none

 private:
  friend class sqlite3_reader;
  bool step();  // true while a row is available
  sqlite3_connection& conn_;
  sqlite3_stmt* stmt_ = nullptr;
};

class sqlite3_reader {
 public:
  explicit sqlite3_reader(sqlite3_command& cmd) : cmd_(&cmd) {}
  bool read();
  int getint(int column) const;
  int64_t getint64(int column) const;
  std::u16string getstring16(int column) const;
  // A path stored with bind_path, or as text by anyone: read as the bytes it holds either way.
  std::u16string getpath(int column) const;

 private:
  sqlite3_command* cmd_;
};

}  // namespace sqlite3x
