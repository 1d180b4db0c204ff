/*
 * Serves accounts over HTTP or HTTPS from an SQLite store and a folder of pictures. Start checks
 * the key, opens the store, registers the routes and listens on a thread of its own; AddUser may
 * come before it and then opens the store itself. Sign-in, edit and upload requests pass through
 * CheckAuthon, which loads the user and answers an error code or an empty string, and the handlers
 * send that code as the body without setting an HTTP status. Handlers run on server threads, so
 * db_lock_ guards the store and forced_lock_ the forced answers.
 */
#include "account_server.h"

#include <fcntl.h>
#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "account_envelope.h"
#include "account_requests.h"
#include "http_client.h"

namespace accountserver {

namespace {

// The count is not stored beside the hashes, so changing it makes the stored passwords fail to
// match.
constexpr int kHashRounds = 20000;
// 4 << 20 is 4,194,304 bytes; OnUpload checks the picture alone against it, while kMaxPayload
// limits the whole request.
constexpr size_t kMaxPicture = 4u << 20;
// No request may carry more than a picture and its form around it; a larger one is refused by
// its length (413) before it is read.
constexpr size_t kMaxPayload = kMaxPicture + (64u << 10);
// Sign-in tokens kept per user (each sign-in adds one): several readers may be signed in at once.
constexpr int kTokensPerUser = 8;
constexpr const char* kNotFoundPage = "<html><head><title>404 Not Found</title></head><body><h1>404 Not Found</h1></body></html>";

// Two lower-case digits per byte, high half first: 0x4f gives "4f". Stored hashes are compared as
// this text, so the letter case matters.
std::string Hex(const unsigned char* p, size_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += kHex[p[i] >> 4];
    s += kHex[p[i] & 15];
  }
  return s;
}

// The result is twice as long as the argument: 16 bytes give 32 digits.
std::string RandomHex(size_t bytes) {
  std::string buf(bytes, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(buf.data()), static_cast<int>(bytes));
  return Hex(reinterpret_cast<const unsigned char*>(buf.data()), bytes);
}

// What is stored for a password: PBKDF2 over the digest the reader sends, never the digest itself.
std::string HashDigest(const std::string& digest, const std::string& salt) {
  unsigned char out[32];
  // The salt goes in as its hex text, not as the bytes it spells. AddUser and CheckAuthon both
  // pass that text, and they must agree or no password matches. The 32 bytes of output become 64
  // digits.
  PKCS5_PBKDF2_HMAC(digest.data(), static_cast<int>(digest.size()),
                    reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                    kHashRounds, EVP_sha256(), sizeof out, out);
  return Hex(out, sizeof out);
}

// Tokens are stored only as this hash: the store holds nothing that signs anybody in.
std::string TokenHash(const std::string& token) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // No salt is mixed in, so the same token gives the same hash and KnownToken can find it with a
  // plain SQL comparison.
  EVP_Digest(token.data(), token.size(), out, &n, EVP_sha256(), nullptr);
  return Hex(out, n);
}

bool SameText(const std::string& a, const std::string& b) {
  // CRYPTO_memcmp reads a.size() bytes from both, so the sizes must be equal first. Its running
  // time does not depend on where the texts differ.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Answers 0 to 15, or -1 for any other character, which FormField uses to leave a malformed escape
// as it stands.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Form fields as the reader sends them: '&' between fields, the first '=' ends the name; '+' is
// not a blank here (the envelope never carries one), only %XX is decoded.
std::string FormField(const std::string& body, const std::string& name) {
  size_t at = 0;
  while (at <= body.size()) {
    size_t end = body.find('&', at);
    if (end == std::string::npos) end = body.size();
    std::string pair = body.substr(at, end - at);
    size_t eq = pair.find('=');
    // The name must match in full, so "data" does not find "database=1". The first field of that
    // name wins; a missing field and an empty one both come back as an empty string.
    if (eq != std::string::npos && pair.compare(0, eq, name) == 0 && eq == name.size()) {
      std::string raw = pair.substr(eq + 1), out;
      for (size_t i = 0; i < raw.size(); ++i) {
        int h, l;
        // Both digits must lie inside the value: "%2B" becomes 2 * 16 + 11 = 43, a '+', while a
        // cut-off "%2" at the end is copied unchanged.
        if (raw[i] == '%' && i + 2 < raw.size() && (h = HexDigit(raw[i + 1])) >= 0 &&
            (l = HexDigit(raw[i + 2])) >= 0) {
          out += char(h * 16 + l);
          i += 2;
        } else {
          out += raw[i];
        }
      }
      return out;
    }
    at = end + 1;
  }
  return {};
}

// Owns one prepared statement and finalizes it at the end of its scope. A failed prepare leaves s
// null, so ok() has to be asked before the statement's result means anything. Bind counts
// parameters from 1, Col counts columns from 0.
struct Stmt {
  sqlite3_stmt* s = nullptr;
  Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
  ~Stmt() { sqlite3_finalize(s); }
  bool ok() const { return s != nullptr; }
  // SQLITE_TRANSIENT makes SQLite copy the text, so the string may go away before the statement is
  // stepped.
  void Bind(int i, const std::string& v) { sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); }
  std::string Col(int i) {
    const unsigned char* t = sqlite3_column_text(s, i);
    // The byte count is asked for after the text, so it is the length of that text. SQL NULL
    // becomes an empty string.
    return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(s, i)) : std::string();
  }
};

// The order is shared by the INSERT in AddUser and the SELECT in LoadUser. A new column also needs
// its place in both pointer arrays, another '?' in the INSERT, new loop limits and new numbers for
// the hash and salt columns.
const char* kUserColumns =
    "user_id, mail, username, intro, city, country, timezone, male, birthday, countrycode, avatar, "
    "autoken, pass_hash, salt";

// User holds plain text; the name, intro, city and country are enciphered on the way out here, and
// OnEdit deciphers the same four on the way in. The two lists must stay alike.
Json::Value RecordJson(const account::AesKey& key, const User& u) {
  Json::Value v(Json::objectValue);
  v["user_id"] = u.user_id;
  v["mail"] = u.mail;
  v["username"] = account::EncryptField(key, u.username);
  v["intro"] = account::EncryptField(key, u.intro);
  v["city"] = account::EncryptField(key, u.city);
  v["country"] = account::EncryptField(key, u.country);
  v["timezone"] = u.timezone;
  v["male"] = u.male;
  v["birthday"] = u.birthday;
  v["countrycode"] = u.countrycode;
  v["avatar"] = u.avatar;
  v["autoken"] = u.autoken;
  // The same values under the names the reader reads them by (its user card and avatar).
  v["uid"] = u.user_id;
  v["email"] = u.mail;
  v["picture"] = u.avatar;
  return v;
}

}  // namespace

AccountServer::AccountServer(Options options) : options_(std::move(options)) {}

AccountServer::~AccountServer() {
  // The server thread is joined before the store is closed, so no handler is still using db_.
  Stop();
  if (db_ != nullptr) sqlite3_close(db_);
}

// Called from server threads, possibly several at once, so the callback must cope with that. For a
// forced answer forced_lock_ is held during the call, so a callback that called ForceAnswer or
// ClearForcedAnswers would deadlock.
void AccountServer::Log(const std::string& line) {
  if (options_.log) options_.log(line);
}

bool AccountServer::OpenStore(std::string* error) {
  // The store is the owner's alone, also when an older server left it readable to others.
  int fd = ::open(options_.db_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // The mode given to open applies to a new file only, hence the fchmod. SQLite then finds the
  // file in place and takes an empty one as a new database. The descriptor is closed before SQLite
  // opens the file, because closing it later would drop the POSIX locks SQLite holds on it.
  if (fd >= 0) {
    ::fchmod(fd, 0600);
    ::close(fd);
  }
  if (sqlite3_open(options_.db_path.c_str(), &db_) != SQLITE_OK) {
    if (error) *error = "cannot open the user store " + options_.db_path;
    return false;
  }
  const char* schema =
      "CREATE TABLE IF NOT EXISTS users (user_id TEXT, mail TEXT PRIMARY KEY, username TEXT, intro TEXT,"
      " city TEXT, country TEXT, timezone TEXT, male TEXT, birthday TEXT, countrycode TEXT, avatar TEXT,"
      " autoken TEXT, pass_hash TEXT, salt TEXT);"
      "CREATE TABLE IF NOT EXISTS tokens (mail TEXT, hash TEXT)";
  if (sqlite3_exec(db_, schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    if (error) *error = "cannot set up the user store";
    return false;
  }
  // A store of an older server kept tokens in the clear in users.autoken: keep them working as
  // hashes and clear them.
  std::vector<std::pair<std::string, std::string>> clear;
  {
    // The rows are collected first and the statement ends with this block, so the updates below do
    // not change a table that is still being read.
    Stmt st(db_, "SELECT mail, autoken FROM users WHERE autoken IS NOT NULL AND autoken != ''");
    while (st.ok() && sqlite3_step(st.s) == SQLITE_ROW) clear.emplace_back(st.Col(0), st.Col(1));
  }
  for (const auto& [mail, token] : clear) {
    // When the hash cannot be stored the plain token stays in its row, and the next opening of the
    // store tries again.
    if (!StoreToken(mail, token)) continue;
    Stmt up(db_, "UPDATE users SET autoken='' WHERE mail=?");
    up.Bind(1, mail);
    if (up.ok()) sqlite3_step(up.s);
  }
  return true;
}

// Takes no lock: MintToken and AddUser already hold db_lock_, and std::mutex cannot be locked
// twice by one thread. Adds the hash, then removes this user's oldest rows beyond the limit.
bool AccountServer::StoreToken(const std::string& mail, const std::string& token) {
  Stmt ins(db_, "INSERT INTO tokens (mail, hash) VALUES (?, ?)");
  if (!ins.ok()) return false;
  ins.Bind(1, mail);
  ins.Bind(2, TokenHash(token));
  if (sqlite3_step(ins.s) != SQLITE_DONE) return false;
  // A later insert gets a higher rowid, so descending order is newest first. With nine rows
  // numbered 1 to 9 for one mail, the inner query keeps 9 down to 2 and row 1 goes.
  Stmt prune(db_, "DELETE FROM tokens WHERE mail=? AND rowid NOT IN "
                  "(SELECT rowid FROM tokens WHERE mail=? ORDER BY rowid DESC LIMIT ?)");
  if (!prune.ok()) return false;
  prune.Bind(1, mail);
  prune.Bind(2, mail);
  sqlite3_bind_int(prune.s, 3, kTokensPerUser);
  return sqlite3_step(prune.s) == SQLITE_DONE;
}

// Gives the caller the plain token, 32 hex digits, while the store gets its hash. An empty string
// means it could not be stored; OnSignIn answers "equery" then.
std::string AccountServer::MintToken(const std::string& mail) {
  std::lock_guard<std::mutex> hold(db_lock_);
  std::string token = RandomHex(16);
  return StoreToken(mail, token) ? token : std::string();
}

bool AccountServer::KnownToken(const std::string& mail, const std::string& token) {
  std::lock_guard<std::mutex> hold(db_lock_);
  // Mail and hash must be in the same row, so one user's token does not sign in another. A failed
  // query counts as an unknown token.
  Stmt st(db_, "SELECT 1 FROM tokens WHERE mail=? AND hash=?");
  if (!st.ok()) return false;
  st.Bind(1, mail);
  st.Bind(2, TokenHash(token));
  return sqlite3_step(st.s) == SQLITE_ROW;
}

bool AccountServer::Start(std::string* error) {
  // 32 digits are the 16 bytes of an AES key. The handlers call HexToKey later without looking at
  // its result, so they rely on this check.
  if (options_.key_hex.size() != 32 ||
      account::MakeAccountSettings("http://h", options_.key_hex).valid == false) {
    if (error) *error = "the key must be 32 hex digits";
    return false;
  }
  // AddUser may have opened the store already; a second opening would lose the first handle.
  if (db_ == nullptr && !OpenStore(error)) return false;
  std::error_code ec;
  std::filesystem::create_directories(options_.avatar_dir, ec);
  std::filesystem::permissions(options_.avatar_dir, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, ec);

  if (!options_.cert_file.empty())
    http_ = std::make_unique<httplib::SSLServer>(options_.cert_file.c_str(), options_.cert_key_file.c_str());
  else
    http_ = std::make_unique<httplib::Server>();
  // With a certificate, this is where files that cannot be loaded show up, before any port is
  // taken.
  if (!http_->is_valid()) {
    if (error) *error = "cannot set up the server (certificate?)";
    return false;
  }
  http_->set_payload_max_length(kMaxPayload);
  // Runs ahead of the routes for any method. Handled ends the request here, so a forced path never
  // reaches its real handler; Unhandled lets routing go on. The lock is needed because ForceAnswer
  // may change the map while requests come in.
  http_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> hold(forced_lock_);
    auto it = forced_.find(req.path);
    if (it == forced_.end()) return httplib::Server::HandlerResponse::Unhandled;
    res.status = it->second.first;
    res.set_content(it->second.second, "text/html");
    Log(req.method + " " + req.path + " -> forced " + std::to_string(res.status));
    return httplib::Server::HandlerResponse::Handled;
  });
  http_->Post("/authon/signin", [this](const httplib::Request& q, httplib::Response& r) { OnSignIn(q, r); });
  http_->Post("/upload/profile", [this](const httplib::Request& q, httplib::Response& r) { OnEdit(q, r, false); });
  http_->Post("/profile/userintro", [this](const httplib::Request& q, httplib::Response& r) { OnEdit(q, r, true); });
  http_->Post("/index.php/upload/do_upload", [this](const httplib::Request& q, httplib::Response& r) { OnUpload(q, r); });
  // The group in the pattern is what OnAvatar reads as matches[1].
  http_->Get(R"(/tavoavatars/(.*))", [this](const httplib::Request& q, httplib::Response& r) { OnAvatar(q, r); });
  // Other error statuses, such as 413 for a payload that is too large, keep the body they have.
  http_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.status == 404) res.set_content(kNotFoundPage, "text/html");
  });

  // Port 0 lets the system pick a free port, and port_ then holds the real number. Both ways give
  // -1 on failure, which the check below catches.
  port_ = options_.port == 0 ? http_->bind_to_any_port(options_.host)
                             : (http_->bind_to_port(options_.host, options_.port) ? options_.port : -1);
  if (port_ <= 0) {
    if (error) *error = "cannot listen on " + options_.host + ":" + std::to_string(options_.port);
    return false;
  }
  // The port was bound above on the caller's thread, so a port in use is reported by Start itself;
  // the new thread only runs the accept loop.
  thread_ = std::thread([this] { http_->listen_after_bind(); });
  // stop() only reaches a server whose loop is running; wait for it so a quick Stop never hangs.
  for (int i = 0; i < 5000 && !http_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

// May be called before Start or twice, as the destructor does after an explicit Stop: both steps
// are skipped when there is nothing to stop.
void AccountServer::Stop() {
  if (http_) http_->stop();
  if (thread_.joinable()) thread_.join();
}

void AccountServer::ForceAnswer(const std::string& path, int status, const std::string& body) {
  std::lock_guard<std::mutex> hold(forced_lock_);
  // A second call for the same path replaces the first. The answer stays in force for each request
  // until ClearForcedAnswers.
  forced_[path] = {status, body};
}

void AccountServer::ClearForcedAnswers() {
  std::lock_guard<std::mutex> hold(forced_lock_);
  forced_.clear();
}

// Holds db_lock_ throughout, including the opening of the store, and answers false when any step
// fails. mail wins over the address in profile.
bool AccountServer::AddUser(const std::string& mail, const std::string& password, const User& profile) {
  std::lock_guard<std::mutex> hold(db_lock_);
  if (db_ == nullptr && !OpenStore(nullptr)) return false;
  User u = profile;
  u.mail = mail;
  // 4 random bytes make an id of 8 digits. The id also begins the names of the user's picture
  // files.
  if (u.user_id.empty()) u.user_id = RandomHex(4);
  // A token given here is kept as its hash; sign-ins make their own.
  if (!u.autoken.empty() && !StoreToken(mail, u.autoken)) return false;
  // Cleared after its hash was stored, so the users row never receives the plain token.
  u.autoken.clear();
  std::string salt = RandomHex(16);
  // The reader sends a digest, not the password, so the password goes through SignInDigest first.
  // CheckAuthon hashes the received digest with the same salt and must arrive at the same text.
  std::string hash = HashDigest(account::SignInDigest(password), salt);
  // mail is the primary key, so adding a known address replaces the whole row, password hash and
  // salt included.
  Stmt st(db_, ("INSERT OR REPLACE INTO users (" + std::string(kUserColumns) +
                ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)").c_str());
  if (!st.ok()) return false;
  const std::string* vals[] = {&u.user_id, &u.mail,   &u.username, &u.intro,    &u.city,
                               &u.country, &u.timezone, &u.male,   &u.birthday, &u.countrycode,
                               &u.avatar,  &u.autoken, &hash,      &salt};
  for (int i = 0; i < 14; ++i) st.Bind(i + 1, *vals[i]);
  return sqlite3_step(st.s) == SQLITE_DONE;
}

// Keeps "no such user" apart from "the store failed", because CheckAuthon answers them with
// different codes. The user is filled in only on kFound; hash and salt may be null when the caller
// does not want them.
AccountServer::Lookup AccountServer::LoadUser(const std::string& mail, User* u, std::string* hash,
                                              std::string* salt) {
  std::lock_guard<std::mutex> hold(db_lock_);
  if (db_ == nullptr) return Lookup::kError;
  Stmt st(db_, ("SELECT " + std::string(kUserColumns) + " FROM users WHERE mail = ?").c_str());
  if (!st.ok()) return Lookup::kError;
  st.Bind(1, mail);
  int rc = sqlite3_step(st.s);
  if (rc == SQLITE_DONE) return Lookup::kMissing;
  if (rc != SQLITE_ROW) return Lookup::kError;
  std::string* cols[] = {&u->user_id, &u->mail, &u->username, &u->intro, &u->city, &u->country,
                         &u->timezone, &u->male, &u->birthday, &u->countrycode, &u->avatar, &u->autoken};
  // The first 12 columns of kUserColumns go to the fields in order; numbers 12 and 13 are
  // pass_hash and salt.
  for (int i = 0; i < 12; ++i) *cols[i] = st.Col(i);
  if (hash) *hash = st.Col(12);
  if (salt) *salt = st.Col(13);
  return Lookup::kFound;
}

// A missing user and a failed query both give an empty result here.
std::optional<User> AccountServer::FindUser(const std::string& mail) {
  User u;
  if (LoadUser(mail, &u, nullptr, nullptr) != Lookup::kFound) return std::nullopt;
  return u;
}

bool AccountServer::SaveProfile(const User& u) {
  std::lock_guard<std::mutex> hold(db_lock_);
  // user_id, autoken, pass_hash and salt are left out, so saving a profile cannot change how the
  // user signs in. The mail is bound last, as the tenth value, for the WHERE.
  Stmt st(db_,
          "UPDATE users SET username=?, intro=?, city=?, country=?, timezone=?, male=?, birthday=?,"
          " countrycode=?, avatar=? WHERE mail=?");
  if (!st.ok()) return false;
  const std::string* vals[] = {&u.username, &u.intro,    &u.city,        &u.country, &u.timezone,
                               &u.male,     &u.birthday, &u.countrycode, &u.avatar,  &u.mail};
  for (int i = 0; i < 10; ++i) st.Bind(i + 1, *vals[i]);
  return sqlite3_step(st.s) == SQLITE_DONE;
}

// Answers an empty string on success, else the code to send back. The checks go from form to
// content: empty, unreadable, wrong version (at sign-in only), unknown user, wrong token or
// password. *user is already filled when the last check fails, so callers may use it only after an
// empty answer.
std::string AccountServer::CheckAuthon(const std::string& authon, bool sign_in, User* user) {
  account::AesKey key{};
  account::HexToKey(key, options_.key_hex);
  if (authon.empty()) return "e0";
  Json::Value v;
  // The object test has to come before the lookups by name below, which JsonCpp does not allow on
  // an array or a plain value.
  if (!account::OpenSealed(key, authon, v, 4096) || !v.isObject()) return "edecode";
  if (sign_in && (!v["version"].isString() || v["version"].asString() != "1.0")) return "eversion";
  if (!v["mail"].isString()) return "edecode";
  std::string hash, salt;
  switch (LoadUser(v["mail"].asString(), user, &hash, &salt)) {
    case Lookup::kError: return "equery";
    case Lookup::kMissing: return "enouer";
    case Lookup::kFound: break;
  }
  // isMember is asked before v["autoken"] is touched, because that lookup would create the member
  // as null. A request that carries a token is judged by the token alone; its "pass" is not looked
  // at.
  if (v.isMember("autoken")) {
    if (!v["autoken"].isString() || !KnownToken(v["mail"].asString(), v["autoken"].asString())) return "epass";
    return "";
  }
  if (!v["pass"].isString() || !SameText(HashDigest(v["pass"].asString(), salt), hash)) return "epass";
  return "";
}

void AccountServer::OnSignIn(const httplib::Request& req, httplib::Response& res) {
  account::AesKey key{};
  account::HexToKey(key, options_.key_hex);
  User u;
  std::string code = CheckAuthon(FormField(req.body, "authon"), true, &u);
  if (!code.empty()) {
    res.set_content(code, "text/plain");
    Log("POST /authon/signin -> " + code);
    return;
  }
  // Each sign-in gets a new token, put into the record so that RecordJson sends it along. If it
  // could not be stored, no record is sealed and the answer is "equery".
  u.autoken = MintToken(u.mail);
  auto sealed = u.autoken.empty() ? std::nullopt : account::SealJson(key, RecordJson(key, u), SIZE_MAX);
  res.set_content(sealed ? *sealed : "equery", "text/plain");
  Log("POST /authon/signin -> ok user " + u.user_id);
}

// Serves both edit routes. code runs through all the steps: once it is set, the later ones are
// skipped and it becomes the answer.
void AccountServer::OnEdit(const httplib::Request& req, httplib::Response& res, bool intro_only) {
  account::AesKey key{};
  account::HexToKey(key, options_.key_hex);
  const char* path = intro_only ? "/profile/userintro" : "/upload/profile";
  User u;
  std::string code = CheckAuthon(FormField(req.body, "authon"), false, &u);
  Json::Value data;
  if (code.empty()) {
    // The field is unpacked in the reverse order of its packing: form escapes, transport mapping,
    // Base64, then JSON. A decoded length below 1 is refused, so an empty edit gives "edecode".
    std::string text = FormField(req.body, "data"), json;
    account::UnmapFromTransport(text);
    if (account::DecodeBase64(text, json, 65536) < 1 || !account::ParseJson(json, data) || !data.isObject())
      code = "edecode";
  }
  if (code.empty()) {
    auto text = [&](const char* name, std::string& field, bool enciphered) {
      // u was loaded by CheckAuthon, so a field that is absent or not a string keeps its stored
      // value when the whole profile is written back.
      if (!data[name].isString()) return;
      field = enciphered ? account::DecryptField(key, data[name].asString()) : data[name].asString();
    };
    text("userintro", u.intro, true);
    // On the intro route the other fields are ignored even if they were sent.
    if (!intro_only) {
      text("username", u.username, true);
      text("city", u.city, true);
      text("country", u.country, true);
      text("timezone", u.timezone, false);
      text("male", u.male, false);
      text("birthday", u.birthday, false);
      text("countrycode", u.countrycode, false);
    }
    if (!SaveProfile(u)) code = "equery";
  }
  res.set_content(code.empty() ? "ok" : code, "text/plain");
  Log(std::string("POST ") + path + " -> " + (code.empty() ? "ok user " + u.user_id : code));
}

void AccountServer::OnUpload(const httplib::Request& req, httplib::Response& res) {
  User u;
  std::string code = CheckAuthon(req.has_file("authon") ? req.get_file_value("authon").content : "", false, &u);
  std::string ext;
  if (code.empty()) {
    // The conditional yields a temporary string, and binding it to a const reference keeps it
    // alive to the end of the block.
    const std::string& pic = req.has_file("userfile") ? req.get_file_value("userfile").content : std::string();
    if (pic.empty() || pic.size() > kMaxPicture || !account::LooksLikeImage(pic.data(), pic.size())) {
      code = "e0";
    } else {
      // 0x89 is the first byte of the PNG signature; whatever else passed LooksLikeImage is named
      // .jpg. The emptiness test above makes pic[0] valid.
      ext = static_cast<unsigned char>(pic[0]) == 0x89 ? ".png" : ".jpg";
      std::string name = u.user_id + "-" + RandomHex(8) + ext;
      std::filesystem::path dir(options_.avatar_dir);
      // Written under a temporary name and renamed when complete, so the final name never shows
      // half a picture. Being in the same folder, the rename stays on one file system. OnAvatar
      // refuses names containing ".part".
      std::filesystem::path temp = dir / (name + ".part");
      std::error_code ec;
      std::ofstream out(temp, std::ios::binary);
      out.write(pic.data(), static_cast<std::streamsize>(pic.size()));
      // Closed before the stream is tested, because the last buffered bytes are written here and a
      // full disk may show only now. A failed open leaves the stream in error too.
      out.close();
      std::filesystem::permissions(temp, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::replace, ec);
      if (!out) {
        code = "e0";
      } else {
        std::filesystem::rename(temp, dir / name, ec);
        if (ec) code = "e0";
      }
      // After a successful rename there is nothing left under this name; after a failure this
      // removes the remains.
      std::filesystem::remove(temp, ec);
      if (code.empty()) {
        // The bare file name is stored, without the folder, which is the form OnAvatar expects in
        // its path.
        u.avatar = name;
        if (!SaveProfile(u)) code = "equery";
      }
    }
  }
  if (!code.empty()) {
    res.set_content(code, "text/plain");
    Log("POST /index.php/upload/do_upload -> " + code);
    return;
  }
  Json::Value v(Json::objectValue);
  v["user_id"] = u.user_id;
  v["mail"] = u.mail;
  v["avatar"] = u.avatar;
  res.set_content(account::WriteJson(v), "application/json");
  Log("POST /index.php/upload/do_upload -> ok user " + u.user_id);
}

void AccountServer::OnAvatar(const httplib::Request& req, httplib::Response& res) {
  std::string name = req.matches.size() > 1 ? std::string(req.matches[1]) : std::string();
  // The path is only put together here; the file is opened after the name has passed the checks
  // below.
  std::filesystem::path file = std::filesystem::path(options_.avatar_dir) / name;
  // Only a plain picture name that names a regular file is served; anything else is not found
  // (an unopened stream reads as empty, which must not pass for a picture).
  std::ifstream in;
  std::error_code ec;
  // The name must come back from SafeAvatarName unchanged: a name it would alter is refused, not
  // served in its altered form.
  if (!name.empty() && account::SafeAvatarName(name) == name && name.find(".part") == std::string::npos &&
      std::filesystem::is_regular_file(file, ec))
    in.open(file, std::ios::binary);
  if (!in.is_open() || !in) {
    res.status = 404;
    res.set_content(kNotFoundPage, "text/html");
    Log("GET /tavoavatars/ -> 404");
    return;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::string body = ss.str();
  // The type is read from the first byte, by the same rule OnUpload uses to choose the extension,
  // so it does not depend on the name.
  bool png = !body.empty() && static_cast<unsigned char>(body[0]) == 0x89;
  res.set_content(body, png ? "image/png" : "image/jpeg");
  Log("GET /tavoavatars/" + name + " -> 200");
}

}  // namespace accountserver
