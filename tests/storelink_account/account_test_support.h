// A local account server on 127.0.0.1 for the account tests, with a known user.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "account_server.h"

namespace accounttest {

inline constexpr const char* kKey = "5f2a9c01d4e8b7360a1bc2d3e4f50617";
inline constexpr const char* kMail = "reader@example.com";
inline constexpr const char* kPassword = "pa\"ss\\word 1";

// A fresh folder under the temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class LocalServer {
 public:
  explicit LocalServer(bool tls = false);
  ~LocalServer();
  accountserver::AccountServer& server() { return *server_; }
  std::string base() const;
  std::vector<std::string> LogLines();
  const std::filesystem::path& avatar_dir() const { return avatars_; }
  std::filesystem::path cert_file() const { return dir_.path() / "server.crt"; }
  std::filesystem::path db_file() const { return dir_.path() / "users.db"; }

 private:
  TempDir dir_;
  std::filesystem::path avatars_;
  bool tls_ = false;
  std::mutex log_lock_;
  std::vector<std::string> log_;
  std::unique_ptr<accountserver::AccountServer> server_;
};

// A port on 127.0.0.1 that nothing listens on.
int ClosedPort();
// The bytes of a tiny valid PNG.
std::string TinyPng();

}  // namespace accounttest
