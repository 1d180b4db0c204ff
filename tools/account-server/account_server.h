// A small account server for development and tests: sign-in, profile and introduction edits,
// photo upload and avatar files, speaking the reader's envelope over HTTP (or HTTPS).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct sqlite3;
namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace accountserver {

struct Options {
  std::string key_hex;          // 32 hex digits shared with the readers
  std::string db_path;          // SQLite user store, created when missing
  std::string avatar_dir;       // uploaded pictures, served under /tavoavatars/
  std::string host = "127.0.0.1";
  int port = 0;                 // 0: any free port
  std::string cert_file;        // with cert_key_file: serve HTTPS
  std::string cert_key_file;
  std::function<void(const std::string&)> log;  // one line per request; never bodies or secrets
};

// A user as the store holds it; profile texts are kept in the clear and enciphered on the way out.
// `autoken` is never stored: a sign-in makes a token and the store keeps only its hash.
struct User {
  std::string user_id, mail, username, intro, city, country, timezone, male, birthday, countrycode,
      avatar, autoken;
};

class AccountServer {
 public:
  explicit AccountServer(Options options);
  ~AccountServer();
  AccountServer(const AccountServer&) = delete;
  AccountServer& operator=(const AccountServer&) = delete;

  // Opens the store, binds and serves on a thread of its own. False with `error` set on failure.
  bool Start(std::string* error = nullptr);
  void Stop();
  int port() const { return port_; }

  // Adds or replaces a user; the password is kept only as a salted hash of the sign-in digest.
  bool AddUser(const std::string& mail, const std::string& password, const User& profile = {});
  std::optional<User> FindUser(const std::string& mail);

  // For tests: answer `path` with this status and body, whatever the request.
  void ForceAnswer(const std::string& path, int status, const std::string& body);
  void ClearForcedAnswers();

 private:
  enum class Lookup { kFound, kMissing, kError };
  Lookup LoadUser(const std::string& mail, User* user, std::string* pass_hash, std::string* salt);
  bool OpenStore(std::string* error);
  // Checks an "authon" value; returns "" and fills `user` when mail and password match, else the code.
  std::string CheckAuthon(const std::string& authon, bool sign_in, User* user);
  bool SaveProfile(const User& u);
  // Sign-in tokens, stored as hashes (StoreToken holds no lock of its own).
  bool StoreToken(const std::string& mail, const std::string& token);
  std::string MintToken(const std::string& mail);
  bool KnownToken(const std::string& mail, const std::string& token);
  void Log(const std::string& line);

  void OnSignIn(const httplib::Request& req, httplib::Response& res);
  void OnEdit(const httplib::Request& req, httplib::Response& res, bool intro_only);
  void OnUpload(const httplib::Request& req, httplib::Response& res);
  void OnAvatar(const httplib::Request& req, httplib::Response& res);

  Options options_;
  std::unique_ptr<httplib::Server> http_;
  std::thread thread_;
  int port_ = 0;
  sqlite3* db_ = nullptr;
  std::mutex db_lock_;
  std::mutex forced_lock_;
  std::map<std::string, std::pair<int, std::string>> forced_;
};

}  // namespace accountserver
