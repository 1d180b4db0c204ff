// The account server's own defences: what its store keeps, how large a request may be, which
// picture names it serves.
#include <gtest/gtest.h>
#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "account_envelope.h"
#include "account_requests.h"
#include "account_test_support.h"

using namespace account;
using namespace accounttest;

namespace {

// A file that cannot be opened reads as an empty string, and a search for a token in that finds
// nothing, so pair a search with a check that the file exists, such as its mode.
std::string FileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky. It
// can give 0xFFF at most, so the 0xFFFF of a failed stat never equals an expected mode.
unsigned ModeOf(const std::filesystem::path& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
}

// A reply without a user gives an empty token, so a refused sign-in fails the length check in the
// test instead of reading an empty optional.
std::string TokenOf(const AccountReply& r) { return r.user ? (*r.user)["autoken"].asString() : std::string(); }

// Two sign-ins of the same user give two tokens that are valid side by side; the server can check
// them but its files do not show them.
TEST(AccountServer, TokensAreKeptOnlyAsHashesInAnOwnerOnlyStore) {
  LocalServer local;
  AccountSettings s = MakeAccountSettings(local.base(), kKey);
  std::string first = TokenOf(SignIn(s, AnsiToWide(kMail), AnsiToWide(kPassword)));
  std::string second = TokenOf(SignIn(s, AnsiToWide(kMail), AnsiToWide(kPassword)));
  // The lengths come first because an empty token would be "found" at position 0 of the store and
  // make the searches below fail for the wrong reason.
  ASSERT_EQ(first.size(), 32u);
  ASSERT_EQ(second.size(), 32u);
  EXPECT_NE(first, second);
  EXPECT_EQ(local.server().FindUser(kMail)->autoken, "");
  // Nothing in the store reads as a token.
  std::string store = FileBytes(local.db_file());
  EXPECT_EQ(store.find(first), std::string::npos);
  EXPECT_EQ(store.find(second), std::string::npos);
  EXPECT_EQ(ModeOf(local.db_file()), 0600u);
  EXPECT_EQ(ModeOf(local.avatar_dir()), 0700u);
  // Both tokens still upload; a made-up one does not.
  TempDir tmp;
  std::filesystem::path pic = tmp.path() / "me.png";
  // The unnamed stream is closed at the end of this statement, so the picture is fully on disk
  // before the upload reads it.
  std::ofstream(pic, std::ios::binary) << TinyPng();
  // The first token is used after the second was issued: a later sign-in must not end an earlier
  // one.
  EXPECT_EQ(UploadPhoto(s, AnsiToWide(kMail), AnsiToWide(first), pic.u16string()).Get("succeed"), "true");
  EXPECT_EQ(UploadPhoto(s, AnsiToWide(kMail), AnsiToWide(second), pic.u16string()).Get("succeed"), "true");
  // The made-up token has the right length, so it is its value that is refused.
  EXPECT_EQ(UploadPhoto(s, AnsiToWide(kMail), AnsiToWide(std::string(32, '0')), pic.u16string()).Get("etype"),
            "epass");
  // The folder now holds what the accepted uploads stored, and each file there must be readable by
  // its owner only.
  for (const auto& entry : std::filesystem::directory_iterator(local.avatar_dir()))
    EXPECT_EQ(ModeOf(entry.path()), 0600u) << entry.path();
}

// A server started on a store with clear tokens must replace them by hashes, tighten the file mode
// and still accept the old token from a client that remembers it.
TEST(AccountServer, ClearTokensOfAnOlderStoreBecomeHashes) {
  TempDir dir;
  std::filesystem::path db = dir.path() / "users.db";
  const std::string old_token = "00112233445566778899aabbccddeeff";
  {
    // An older server's store: the token in the clear, the file readable by everyone.
    accountserver::Options o;
    o.key_hex = kKey;
    o.db_path = db.string();
    o.avatar_dir = (dir.path() / "avatars").string();
    // This server only creates the tables and the user. It is never started, and the end of the
    // block destroys it before the file is edited by hand.
    accountserver::AccountServer seed(o);
    ASSERT_TRUE(seed.AddUser(kMail, kPassword));
  }
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
  // Emptying the tokens table and filling users.autoken puts the store back into the older layout;
  // sqlite3_exec runs both statements in turn.
  ASSERT_EQ(sqlite3_exec(raw, ("DELETE FROM tokens; UPDATE users SET autoken='" + old_token + "'").c_str(), nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  // The mode is loosened on purpose, so that the 0600 seen later can only come from the new
  // server.
  chmod(db.c_str(), 0644);

  accountserver::Options o;
  o.key_hex = kKey;
  o.db_path = db.string();
  o.avatar_dir = (dir.path() / "avatars").string();
  o.host = "127.0.0.1";
  accountserver::AccountServer server(o);
  ASSERT_TRUE(server.Start());
  EXPECT_EQ(ModeOf(db), 0600u);
  // The raw file is searched, not just its rows, because SQLite can leave old bytes in freed space
  // after an update.
  EXPECT_EQ(FileBytes(db).find(old_token), std::string::npos);
  AccountSettings s = MakeAccountSettings("http://127.0.0.1:" + std::to_string(server.port()), kKey);
  std::filesystem::path pic = dir.path() / "me.png";
  std::ofstream(pic, std::ios::binary) << TinyPng();
  EXPECT_EQ(UploadPhoto(s, AnsiToWide(kMail), AnsiToWide(old_token), pic.u16string()).Get("succeed"), "true");
  server.Stop();
}

int PortOf(LocalServer& local) { return std::stoi(local.base().substr(local.base().rfind(':') + 1)); }

// Sends a request head and a body of that many bytes and returns the first line of the answer.
std::string StatusLine(int port, const std::string& head, size_t body_bytes) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  // The text returned here cannot equal a status line, so a failed connection shows plainly in the
  // comparison.
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return "no connection";
  }
  std::string request = head + std::string(body_bytes, 'x');
  for (size_t at = 0; at < request.size();) {
    // The server may answer and close before the whole body is sent. MSG_NOSIGNAL turns that into
    // an error return, where SIGPIPE would end the test process; the loop then stops and the
    // answer is still read.
    ssize_t n = send(fd, request.data() + at, request.size() - at, MSG_NOSIGNAL);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  std::string answer;
  char buf[512];
  ssize_t n;
  // The answer may arrive in pieces, so reading goes on until the first line is complete or the
  // connection ends. With no answer at all the result is empty.
  while (answer.find("\r\n") == std::string::npos && (n = recv(fd, buf, sizeof buf, 0)) > 0)
    answer.append(buf, static_cast<size_t>(n));
  close(fd);
  return answer.substr(0, answer.find("\r\n"));
}

TEST(AccountServer, RequestsLargerThanAPictureAreRefusedByTheirLength) {
  // The server answers from the announced length: the body is passed over, never held.
  LocalServer local;
  // The upload body is 6 MiB (6,291,456 bytes) and the form body is one byte over 5 MiB
  // (5,242,881).
  const size_t upload = 6u << 20, form = (5u << 20) + 1;
  EXPECT_EQ(StatusLine(PortOf(local), "POST /index.php/upload/do_upload HTTP/1.1\r\nHost: x\r\n"
                                      "Content-Type: multipart/form-data; boundary=b\r\n"
                                      "Content-Length: " + std::to_string(upload) + "\r\n\r\n", upload),
            "HTTP/1.1 413 Payload Too Large");
  EXPECT_EQ(StatusLine(PortOf(local), "POST /authon/signin HTTP/1.1\r\nHost: x\r\n"
                                      "Content-Type: application/x-www-form-urlencoded\r\n"
                                      "Content-Length: " + std::to_string(form) + "\r\n\r\n", form),
            "HTTP/1.1 413 Payload Too Large");
  // A request of ordinary size is still served.
  httplib::Client client("127.0.0.1", PortOf(local));
  // An empty authon field reaches the sign-in handler, which answers status 200 with its own error
  // code in the body.
  auto ok = client.Post("/authon/signin", "authon=", "application/x-www-form-urlencoded");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->body, "e0");
}

TEST(AccountServer, UnsafePictureNamesAreNotFound) {
  LocalServer local;
  // A folder with a picture's name has to be refused although the name itself is plain and exists.
  std::filesystem::create_directories(local.avatar_dir() / "folder.png");
  std::ofstream(local.avatar_dir() / "real.png", std::ios::binary) << TinyPng();
  httplib::Client client("127.0.0.1", PortOf(local));
  // The names cover an encoded slash leading to the store, a space, a leading dot, a subfolder, a
  // folder, a missing file and an extra suffix.
  for (const char* path : {"/tavoavatars/..%2Fusers.db", "/tavoavatars/a%20b.png", "/tavoavatars/.hidden",
                           "/tavoavatars/sub/real.png", "/tavoavatars/folder.png", "/tavoavatars/missing.png",
                           "/tavoavatars/real.png.part"}) {
    auto res = client.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
    EXPECT_NE(res->body.find("404 Not Found"), std::string::npos) << path;
  }
  // A good name in the same folder is served byte for byte, so the 404 answers above do not come
  // from a route that serves nothing.
  auto real = client.Get("/tavoavatars/real.png");
  ASSERT_TRUE(real);
  EXPECT_EQ(real->status, 200);
  EXPECT_EQ(real->body, TinyPng());
}

}  // namespace
