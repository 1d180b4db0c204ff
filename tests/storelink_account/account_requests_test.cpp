#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "account_envelope.h"
#include "base/file_name_conversions.h"
#include "account_requests.h"
#include "account_test_support.h"
#include "curl_library.h"
#include "http_client.h"

using namespace account;
using namespace accounttest;

namespace {

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

std::u16string W(const std::string& s) { return AnsiToWide(s); }

class AccountRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::internal::CaptureStderr();
    settings_ = MakeAccountSettings(local_.base(), kKey);
    ASSERT_TRUE(settings_.valid);
  }
  void TearDown() override {
    // No secret may reach a log line: not the password, its digest, the key, a token.
    std::string err = testing::internal::GetCapturedStderr();
    std::vector<std::string> lines = local_.LogLines();
    lines.push_back(err);
    for (const std::string& line : lines)
      for (const std::string& secret : secrets_) {
        ASSERT_FALSE(secret.empty());
        EXPECT_EQ(line.find(secret), std::string::npos) << "log line holds a secret: " << line;
      }
  }
  AccountReply SignInAs(const std::string& mail, const std::string& pass) {
    return SignIn(settings_, W(mail), W(pass));
  }
  void Remember(const std::string& secret) { secrets_.push_back(secret); }

  LocalServer local_;
  AccountSettings settings_;
  std::vector<std::string> secrets_{kPassword, SignInDigest(kPassword), kKey};
};

TEST_F(AccountRequests, SignInGivesTheUserRecordAndAToken) {
  AccountReply r = SignInAs(kMail, kPassword);
  EXPECT_EQ(r.Get("data_type"), "login");
  EXPECT_EQ(r.Get("succeed"), "true");
  EXPECT_EQ(r.Find("error"), nullptr);
  ASSERT_TRUE(r.user.has_value());
  EXPECT_TRUE(r.decrypt_user);
  const Json::Value& u = *r.user;
  EXPECT_EQ(u["mail"].asString(), kMail);
  // Profile texts travel enciphered and come back whole.
  EXPECT_NE(u["username"].asString(), "读者 \"Q\"");
  EXPECT_EQ(DecryptField(settings_.key, u["username"].asString()), "读者 \"Q\"");
  EXPECT_EQ(DecryptField(settings_.key, u["intro"].asString()), "hello");
  EXPECT_EQ(DecryptField(settings_.key, u["city"].asString()), "Hangzhou");
  EXPECT_EQ(DecryptField(settings_.key, u["country"].asString()), "China");
  Remember(u["autoken"].asString());

  // The token holds the digest, marked as such, and signs in again without the password.
  std::string token = r.Get("ClientInfo");
  ASSERT_FALSE(token.empty());
  Remember(token);
  AccountReply info = ReadClientInfo(settings_, W(token));
  EXPECT_EQ(info.Get("succeed"), "true");
  ASSERT_TRUE(info.user.has_value());
  EXPECT_EQ((*info.user)["mail"].asString(), kMail);
  std::string pass = (*info.user)["pass"].asString();
  EXPECT_EQ(pass, std::string(kDigestPrefix) + SignInDigest(kPassword));
  EXPECT_EQ(pass.find(kPassword), std::string::npos);
  EXPECT_EQ(SignInAs(kMail, pass).Get("succeed"), "true");
}

TEST_F(AccountRequests, EachServerCodeGivesItsReply) {
  struct Case {
    const char* code;
    const char* text;
  };
  const Case cases[] = {{"e0", "未知错误-1"},   {"edecode", "服务器解析失败-1"},   {"equery", "查询用户失败-1"},
                        {"epass", "密码错误"},  {"enouer", "该邮箱还没有注册"}, {"eversion", "版本过低  请升级客户端"}};
  for (const Case& c : cases) {
    local_.server().ForceAnswer("/authon/signin", 200, c.code);
    AccountReply r = SignInAs(kMail, kPassword);
    EXPECT_EQ(r.values, (std::vector<std::pair<std::string, std::string>>{
                            {"data_type", "login"}, {"succeed", "false"}, {"error", c.text}, {"etype", c.code}}))
        << c.code;
    EXPECT_FALSE(r.user.has_value());
  }
  local_.server().ClearForcedAnswers();

  // The server's own judgement reaches the reader the same way.
  EXPECT_EQ(SignInAs(kMail, "wrong").Get("etype"), "epass");
  EXPECT_EQ(SignInAs(kMail, "wrong").Get("error"), "密码错误");
  EXPECT_EQ(SignInAs("nobody@example.com", kPassword).Get("etype"), "enouer");
  // Quotes in the mail stay inside the JSON text: the server reads it and finds no such user.
  EXPECT_EQ(SignInAs("a\"b\\@example.com", kPassword).Get("etype"), "enouer");
  AccountSettings other = MakeAccountSettings(local_.base(), "ffeeddccbbaa99887766554433221100");
  EXPECT_EQ(SignIn(other, W(kMail), W(kPassword)).Get("etype"), "edecode");
}

TEST_F(AccountRequests, AnswersThatAreNotARecord) {
  local_.server().ForceAnswer("/authon/signin", 200, "this*is not base64");
  AccountReply r = SignInAs(kMail, kPassword);
  EXPECT_EQ(r.values, (std::vector<std::pair<std::string, std::string>>{{"data_type", "login"}, {"error", "未知错误-1"}}));

  std::string cipher;
  AesEncryptText("{ not json", settings_.key, cipher);
  std::string text = EncodeBase64(cipher);
  MapForTransport(text);
  local_.server().ForceAnswer("/authon/signin", 200, text);
  r = SignInAs(kMail, kPassword);
  EXPECT_EQ(r.Get("succeed"), "false");
  EXPECT_EQ(r.Get("error"), "读取用户信息失败-1");
  EXPECT_EQ(r.Find("ClientInfo"), nullptr);
}

TEST_F(AccountRequests, OverlongInputIsRefusedWithoutARequest) {
  size_t before = local_.LogLines().size();
  AccountReply r = SignInAs(std::string(900, 'm') + "@example.com", kPassword);
  EXPECT_EQ(r.Get("succeed"), "false");
  EXPECT_EQ(r.Get("error"), "未知错误-1");
  ProfileRecord p;
  p.userintro = std::u16string(2000, u'x');
  EXPECT_FALSE(EditIntro(settings_, W(kMail), W(kPassword), p));
  EXPECT_EQ(local_.LogLines().size(), before);
  EXPECT_EQ(local_.server().FindUser(kMail)->intro, "hello");
}

TEST_F(AccountRequests, WithoutSettingsNothingIsSent) {
  AccountSettings none = MakeAccountSettings("", "");
  AccountReply r = SignIn(none, W(kMail), W(kPassword));
  EXPECT_EQ(r.values, (std::vector<std::pair<std::string, std::string>>{
                          {"data_type", "login"}, {"succeed", "false"}, {"etype", "null"}, {"error", "连接服务器时发生错误-1"}}));
  EXPECT_EQ(UploadPhoto(none, W(kMail), u"tok", u"/nonexistent").Get("etype"), "null");
  EXPECT_FALSE(EditIntro(none, W(kMail), W(kPassword), ProfileRecord{}));
  EXPECT_FALSE(DownloadUserImage(none, u"a.png", u"/tmp").has_value());
  EXPECT_TRUE(local_.LogLines().empty());
}

TEST_F(AccountRequests, NoServerMeansNoAnswer) {
  AccountSettings closed = MakeAccountSettings("http://127.0.0.1:" + std::to_string(ClosedPort()), kKey);
  AccountReply r = SignIn(closed, W(kMail), W(kPassword));
  EXPECT_EQ(r.Get("succeed"), "false");
  EXPECT_EQ(r.Get("etype"), "null");
  EXPECT_EQ(r.Get("error"), "连接服务器时发生错误-1");
}

TEST_F(AccountRequests, WithoutLibcurlEveryRequestFailsAsNoConnection) {
  // libcurl is loaded by the first transfer; a system without it gets the answer of a server that
  // cannot be reached, and nothing reaches the (running) server.
  const CurlApi* missing = LoadCurlForTesting("libcurl-missing-for-test.so.4");
  ASSERT_EQ(missing, nullptr);
  GetHttpClient()->SetCurlForTesting(missing);
  TempDir tmp;
  std::filesystem::path pic = tmp.path() / "me.png";
  WriteFile(pic, TinyPng());
  local_.server().ForceAnswer("/tavoavatars/a.png", 200, TinyPng());
  AccountReply in = SignInAs(kMail, kPassword);
  AccountReply up = UploadPhoto(settings_, W(kMail), u"token", pic.u16string());
  bool edited = EditIntro(settings_, W(kMail), W(kPassword), ProfileRecord{});
  auto saved = DownloadUserImage(settings_, u"a.png", (tmp.path() / "user").u16string());
  GetHttpClient()->SetCurlForTesting(Curl());

  EXPECT_EQ(in.values, (std::vector<std::pair<std::string, std::string>>{
                           {"data_type", "login"}, {"succeed", "false"}, {"etype", "null"}, {"error", "连接服务器时发生错误-1"}}));
  EXPECT_EQ(up.Get("succeed"), "false");
  EXPECT_EQ(up.Get("etype"), "null");
  EXPECT_FALSE(edited);
  EXPECT_FALSE(saved.has_value());
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "user" / "a.png"));
  EXPECT_TRUE(local_.LogLines().empty());
  // The process's own libcurl is untouched: the next request goes through.
  EXPECT_EQ(SignInAs(kMail, kPassword).Get("succeed"), "true");
}

TEST(AccountTls, UntrustedCertificateIsRefused) {
  // The server speaks TLS with a certificate nobody vouches for: the reader must not talk to it.
  LocalServer tls(true);
  AccountSettings s = MakeAccountSettings(tls.base(), kKey);
  ASSERT_EQ(tls.base().rfind("https://", 0), 0u);
  AccountReply r = SignIn(s, AnsiToWide(kMail), AnsiToWide(kPassword));
  EXPECT_EQ(r.Get("etype"), "null");
  EXPECT_EQ(r.Get("error"), "连接服务器时发生错误-1");
  TempDir tmp;
  tls.server().ForceAnswer("/tavoavatars/a.png", 200, TinyPng());
  EXPECT_FALSE(DownloadUserImage(s, u"a.png", tmp.path().u16string()).has_value());
  EXPECT_TRUE(tls.LogLines().empty());  // no request got through the handshake

  // The same server answers a client that trusts its certificate: it is the check that refused.
  const CurlApi* api = Curl();
  ASSERT_NE(api, nullptr);
  CURL* curl = api->easy_init();
  ReplyBuffer reply;
  std::string url = tls.base() + "/authon/signin";
  std::string cert = tls.cert_file().string();
  api->easy_setopt(curl, CURLOPT_URL, url.c_str());
  api->easy_setopt(curl, CURLOPT_CAINFO, cert.c_str());
  api->easy_setopt(curl, CURLOPT_POSTFIELDS, "authon=");
  api->easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
  api->easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendReplyData);
  EXPECT_EQ(api->easy_perform(curl), CURLE_OK);
  api->easy_cleanup(curl);
  EXPECT_EQ(reply.Text(), "e0");
}

TEST(AccountTls, ServerOfAnExtraAuthorityIsTrustedAndNoOther) {
  // The setting names the server's own certificate: the whole account protocol runs over TLS.
  LocalServer tls(true);
  AccountSettings s = MakeAccountSettings(tls.base(), kKey);
  s.ca_file = tls.cert_file().string();
  AccountReply r = SignIn(s, AnsiToWide(kMail), AnsiToWide(kPassword));
  EXPECT_EQ(r.Get("succeed"), "true") << r.Get("error");
  ASSERT_TRUE(r.user.has_value());
  TempDir tmp;
  tls.server().ForceAnswer("/tavoavatars/a.png", 200, TinyPng());
  EXPECT_TRUE(DownloadUserImage(s, u"a.png", tmp.path().u16string()).has_value());
  tls.server().ClearForcedAnswers();

  // Another server's certificate, an unreadable file or a file of no certificates trusts nothing
  // more: the check still refuses this server.
  LocalServer other(true);
  const std::filesystem::path junk = tmp.path() / "junk.pem";
  std::ofstream(junk) << "not a certificate\n";
  for (const std::string& wrong : {other.cert_file().string(), (tmp.path() / "missing.pem").string(), junk.string()}) {
    s.ca_file = wrong;
    AccountReply refused = SignIn(s, AnsiToWide(kMail), AnsiToWide(kPassword));
    EXPECT_EQ(refused.Get("etype"), "null") << wrong;
    EXPECT_EQ(refused.Get("error"), "连接服务器时发生错误-1") << wrong;
  }
}

TEST_F(AccountRequests, SilentServerTimesOutAsNoAnswer) {
  // A socket that listens but never accepts: the connection completes and no answer ever comes.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  AccountSettings silent = MakeAccountSettings("http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)), kKey);
  AccountReply r = SignIn(silent, W(kMail), W(kPassword));
  close(fd);
  EXPECT_EQ(r.Get("etype"), "null");
  EXPECT_EQ(r.Get("error"), "连接服务器时发生错误-1");
}

TEST_F(AccountRequests, ProfileAndIntroEditsArriveAtTheServer) {
  ProfileRecord p;
  p.username = u"新名字 \"x\\y\"";
  p.city = u"Zürich";
  p.country = u"CH";
  p.userintro = u"about me";
  p.timezone = "1";
  p.male = "true";
  p.birthday = "1990-01-02";
  p.countrycode = "41\"";
  EXPECT_TRUE(EditProfile(settings_, W(kMail), W(kPassword), p));
  auto u = local_.server().FindUser(kMail);
  ASSERT_TRUE(u.has_value());
  EXPECT_EQ(u->username, "新名字 \"x\\y\"");
  EXPECT_EQ(u->city, "Zürich");
  EXPECT_EQ(u->country, "CH");
  EXPECT_EQ(u->intro, "about me");
  EXPECT_EQ(u->male, "true");
  EXPECT_EQ(u->birthday, "1990-01-02");
  EXPECT_EQ(u->countrycode, "41\"");

  ProfileRecord intro;
  intro.userintro = u"只改简介";
  EXPECT_TRUE(EditIntro(settings_, W(kMail), W(kPassword), intro));
  u = local_.server().FindUser(kMail);
  EXPECT_EQ(u->intro, "只改简介");
  EXPECT_EQ(u->username, "新名字 \"x\\y\"");

  // The wrong password changes nothing; the remembered digest works like the password.
  intro.userintro = u"intruder";
  EXPECT_FALSE(EditIntro(settings_, W(kMail), u"wrong", intro));
  EXPECT_EQ(local_.server().FindUser(kMail)->intro, "只改简介");
  intro.userintro = u"via token";
  EXPECT_TRUE(EditIntro(settings_, W(kMail), W(std::string(kDigestPrefix) + SignInDigest(kPassword)), intro));
  EXPECT_EQ(local_.server().FindUser(kMail)->intro, "via token");
}

// A user folder named in GBK ("中文", as the system gives its bytes): the photo is read from it and
// the avatar written into it, each by its own bytes.
TEST_F(AccountRequests, PhotoAndAvatarInAFolderNamedInGbk) {
  TempDir tmp;
  const std::filesystem::path dir = tmp.path() / "\xD6\xD0\xCE\xC4";
  std::filesystem::create_directories(dir);
  AccountReply in = SignInAs(kMail, kPassword);
  ASSERT_TRUE(in.user.has_value());
  const std::string autoken = (*in.user)["autoken"].asString();
  Remember(autoken);
  WriteFile(dir / "me.png", TinyPng());

  AccountReply up = UploadPhoto(settings_, W(kMail), W(autoken), base::FileNameToWide((dir / "me.png").string()));
  ASSERT_EQ(up.Get("succeed"), "true") << up.Get("error");
  ASSERT_TRUE(up.user.has_value());
  const std::string avatar = (*up.user)["avatar"].asString();
  EXPECT_EQ(ReadFile(local_.avatar_dir() / avatar), TinyPng());

  auto saved = DownloadUserImage(settings_, W(avatar), base::FileNameToWide((dir / "user").string()));
  ASSERT_TRUE(saved.has_value());
  std::string saved_bytes;
  ASSERT_TRUE(base::WideToFileName(*saved, &saved_bytes));
  EXPECT_EQ(std::filesystem::path(saved_bytes), dir / "user" / avatar);
  EXPECT_EQ(ReadFile(dir / "user" / avatar), TinyPng());
}

TEST_F(AccountRequests, PhotoUploadAndAvatarDownload) {
  TempDir tmp;
  AccountReply in = SignInAs(kMail, kPassword);
  ASSERT_TRUE(in.user.has_value());
  std::string autoken = (*in.user)["autoken"].asString();
  ASSERT_FALSE(autoken.empty());
  Remember(autoken);
  std::filesystem::path pic = tmp.path() / "me.png";
  WriteFile(pic, TinyPng());

  AccountReply up = UploadPhoto(settings_, W(kMail), W(autoken), pic.u16string());
  EXPECT_EQ(up.Get("succeed"), "true");
  EXPECT_EQ(up.Find("data_type"), nullptr);
  ASSERT_TRUE(up.user.has_value());
  std::string avatar = (*up.user)["avatar"].asString();
  ASSERT_FALSE(avatar.empty());
  EXPECT_EQ(ReadFile(local_.avatar_dir() / avatar), TinyPng());

  std::filesystem::path user_dir = tmp.path() / "user";
  auto saved = DownloadUserImage(settings_, W(avatar), user_dir.u16string());
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(std::filesystem::path(*saved), user_dir / avatar);
  EXPECT_EQ(ReadFile(*saved), TinyPng());

  // The wrong token, and a file that is not a picture, are refused by the server.
  AccountReply bad = UploadPhoto(settings_, W(kMail), u"not-the-token", pic.u16string());
  EXPECT_EQ(bad.values, (std::vector<std::pair<std::string, std::string>>{
                            {"succeed", "false"}, {"error", "密码错误"}, {"etype", "epass"}}));
  WriteFile(tmp.path() / "x.txt", "plain text");
  EXPECT_EQ(UploadPhoto(settings_, W(kMail), W(autoken), (tmp.path() / "x.txt").u16string()).Get("etype"), "e0");
  // A picture that cannot be read is not sent at all.
  EXPECT_EQ(UploadPhoto(settings_, W(kMail), W(autoken), (tmp.path() / "missing.png").u16string()).Get("etype"),
            "null");
  local_.server().ForceAnswer("/index.php/upload/do_upload", 200, "{ broken");
  EXPECT_EQ(UploadPhoto(settings_, W(kMail), W(autoken), pic.u16string()).Get("error"), "读取用户信息失败-1");
  // An answer nested deeper than the JSON reader goes is an answer that does not read, not an
  // exception that leaves the upload without a reply.
  local_.server().ForceAnswer("/index.php/upload/do_upload", 200, std::string(1010, '[') + std::string(1010, ']'));
  AccountReply deep = UploadPhoto(settings_, W(kMail), W(autoken), pic.u16string());
  EXPECT_EQ(deep.Get("succeed"), "false");
  EXPECT_EQ(deep.Get("error"), "读取用户信息失败-1");
}

// A socket that listens but never accepts: connections complete and nothing ever comes back.
struct SilentPort {
  SilentPort() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 4);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~SilentPort() { close(fd); }
  int fd = -1;
  int port = 0;
};

TEST_F(AccountRequests, StalledDownloadsAndUploadsAreGivenUp) {
  // Downloads and uploads have no overall time limit (a large picture may take long); a transfer
  // that moves nothing for the stall time is given up. The test shortens that time to 1 s.
  SilentPort silent;
  AccountSettings s = MakeAccountSettings("http://127.0.0.1:" + std::to_string(silent.port), kKey);
  GetHttpClient()->SetStallSecondsForTesting(1);
  TempDir tmp;
  EXPECT_FALSE(DownloadUserImage(s, u"a.png", (tmp.path() / "user").u16string()).has_value());
  std::filesystem::path pic = tmp.path() / "me.png";
  WriteFile(pic, TinyPng());
  AccountReply up = UploadPhoto(s, W(kMail), u"token", pic.u16string());
  GetHttpClient()->SetStallSecondsForTesting(HttpClient::kStallSeconds);
  EXPECT_EQ(up.Get("etype"), "null");
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "user" / "a.png"));
}

TEST_F(AccountRequests, DownloadsThatAreNotPicturesWriteNothing) {
  TempDir tmp;
  std::filesystem::path user_dir = tmp.path() / "user";
  std::filesystem::create_directories(user_dir);
  WriteFile(user_dir / "old.png", "older picture");

  // An unknown name: the server's 404 page; the older picture stays.
  EXPECT_FALSE(DownloadUserImage(settings_, u"old.png", user_dir.u16string()).has_value());
  EXPECT_EQ(ReadFile(user_dir / "old.png"), "older picture");
  // A 200 answer that is not a picture, and a picture sent with an error status.
  local_.server().ForceAnswer("/tavoavatars/old.png", 200, "<html>hello</html>");
  EXPECT_FALSE(DownloadUserImage(settings_, u"old.png", user_dir.u16string()).has_value());
  local_.server().ForceAnswer("/tavoavatars/old.png", 500, TinyPng());
  EXPECT_FALSE(DownloadUserImage(settings_, u"old.png", user_dir.u16string()).has_value());
  EXPECT_EQ(ReadFile(user_dir / "old.png"), "older picture");
  // A good picture replaces it.
  local_.server().ForceAnswer("/tavoavatars/old.png", 200, TinyPng());
  EXPECT_TRUE(DownloadUserImage(settings_, u"old.png", user_dir.u16string()).has_value());
  EXPECT_EQ(ReadFile(user_dir / "old.png"), TinyPng());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(user_dir), {}), 1);
}

TEST_F(AccountRequests, HostileAvatarNameStaysInTheUserFolder) {
  TempDir tmp;
  std::filesystem::path user_dir = tmp.path() / "a" / "user";
  local_.server().ForceAnswer("/tavoavatars/evil.png", 200, TinyPng());
  for (const char16_t* name : {u"../../evil.png", u"..\\..\\evil.png", u"/abs/../evil.png"}) {
    auto saved = DownloadUserImage(settings_, name, user_dir.u16string());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(std::filesystem::path(*saved), user_dir / "evil.png");
  }
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "evil.png"));
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "a" / "evil.png"));
  EXPECT_FALSE(DownloadUserImage(settings_, u"../..", user_dir.u16string()).has_value());
}

// A server that answers every request with a reply that never ends: without a length, in chunks
// or until the connection closes, as fast as it can or one byte at a time. It stops by itself
// after `cap` bytes or the test's time, whichever comes first, and counts what it sent.
class EndlessServer {
 public:
  enum class Mode { kChunked, kUntilClose, kDrip };
  EndlessServer(Mode mode, size_t cap) : mode_(mode), cap_(cap) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 4);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~EndlessServer() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  size_t sent() const { return sent_.load(); }

 private:
  void Serve() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!stop_ && std::chrono::steady_clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      Answer(c, end);
      close(c);
    }
  }
  void Answer(int c, std::chrono::steady_clock::time_point end) {
    // The request's head; a body (the upload's) is read along as it comes and ignored.
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      pollfd p{c, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) return;
      const ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) return;
      head.append(buf, static_cast<size_t>(n));
    }
    std::string start = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n";
    start += mode_ == Mode::kChunked ? "Transfer-Encoding: chunked\r\n\r\n" : "Connection: close\r\n\r\n";
    if (!Send(c, start)) return;
    // A picture's start, so that only the bound can refuse it.
    std::string piece = TinyPng().substr(0, 8) + std::string(64 * 1024 - 8, 'x');
    if (mode_ == Mode::kDrip) piece = "x";
    for (bool first = true; !stop_ && sent_ < cap_ && std::chrono::steady_clock::now() < end; first = false) {
      std::string body = first || mode_ == Mode::kDrip ? piece : std::string(piece.size(), 'y');
      if (mode_ == Mode::kChunked) {
        char size[32];
        snprintf(size, sizeof size, "%zx\r\n", body.size());
        body = size + body + "\r\n";
      }
      if (!Send(c, body)) return;
      if (mode_ == Mode::kDrip) std::this_thread::sleep_for(std::chrono::milliseconds(200));
      // Drain what the client sends meanwhile (an upload's body), so neither side waits.
      while (recv(c, buf, sizeof buf, MSG_DONTWAIT) > 0) {
      }
    }
  }
  bool Send(int c, const std::string& bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
      pollfd p{c, POLLOUT, 0};
      if (poll(&p, 1, 2000) <= 0) return false;
      const ssize_t n = send(c, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return false;
      off += static_cast<size_t>(n);
      sent_ += static_cast<size_t>(n);
    }
    return true;
  }

  Mode mode_;
  size_t cap_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> sent_{0};
  std::thread thread_;
};

// Every reply is bounded: one that never ends fails like a network error, whichever request it
// answers, and the client hangs up long before the server would stop by itself.
TEST_F(AccountRequests, RepliesThatNeverEndFailAsNoAnswer) {
  using Mode = EndlessServer::Mode;
  constexpr size_t kCap = size_t{256} << 20;  // far past the client's bound
  TempDir tmp;
  const std::filesystem::path pic = tmp.path() / "me.png";
  WriteFile(pic, TinyPng());
  // Downloads and uploads are bounded in time too; the test shortens that bound to 2 s (a form
  // post has its own 5 s), and the size bound to 1 MB (the sanitizer's copying reallocation makes
  // collecting the full bound slow).
  GetHttpClient()->SetReplyBoundsForTesting(size_t{1} << 20, 2);
  for (Mode mode : {Mode::kChunked, Mode::kUntilClose, Mode::kDrip}) {
    for (const char* request : {"sign-in", "download", "upload"}) {
      SCOPED_TRACE(std::string(request) + " mode " + std::to_string(static_cast<int>(mode)));
      EndlessServer server(mode, kCap);
      AccountSettings s = MakeAccountSettings(server.base(), kKey);
      const auto start = std::chrono::steady_clock::now();
      if (std::string(request) == "sign-in") {
        AccountReply r = SignIn(s, W(kMail), W(kPassword));
        EXPECT_EQ(r.Get("etype"), "null");
        EXPECT_EQ(r.Get("error"), "连接服务器时发生错误-1");
      } else if (std::string(request) == "download") {
        EXPECT_FALSE(DownloadUserImage(s, u"a.png", (tmp.path() / "user").u16string()).has_value());
        EXPECT_FALSE(std::filesystem::exists(tmp.path() / "user" / "a.png"));
      } else {
        EXPECT_EQ(UploadPhoto(s, W(kMail), u"token", pic.u16string()).Get("etype"), "null");
      }
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      EXPECT_LT(seconds, 8.0);
      EXPECT_LT(server.sent(), kCap / 4) << "the client took the reply far past its bound";
    }
  }
  GetHttpClient()->SetReplyBoundsForTesting(HttpClient::kMaxReplyBytes, HttpClient::kTransferTimeoutSeconds);
}

}  // namespace
