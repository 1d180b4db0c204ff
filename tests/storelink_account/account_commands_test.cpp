// The account commands as the reader sends them: StoreLinkExecCmd to "obj_document", replies on
// the worker threads, against the local account server.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>

#include "account_envelope.h"
#include "account_test_support.h"
#include "data_obj.h"
#include "md5.h"
#include "store_link.h"

using namespace accounttest;

namespace {

// Collects every reply; the first listener of an event hears all its later replies.
class Collector {
 public:
  // Runs on a worker thread while the test waits in Next(), hence the lock. The reply is cloned
  // because the bag belongs to the sender.
  void OnReply(dataObj*, ZuGuiArgs* args) {
    std::lock_guard<std::mutex> hold(mu_);
    replies_.emplace_back(args->Clone());
    cv_.notify_all();
  }
  // The next reply, or null when none comes within a generous bound.
  std::unique_ptr<ZuGuiArgs> Next() {
    std::unique_lock<std::mutex> hold(mu_);
    // The condition is checked before waiting, so a reply that came earlier is returned at once.
    if (!cv_.wait_for(hold, std::chrono::seconds(30), [this] { return !replies_.empty(); })) return nullptr;
    std::unique_ptr<ZuGuiArgs> r = std::move(replies_.front());
    replies_.pop_front();
    return r;
  }
  size_t Pending() {
    std::lock_guard<std::mutex> hold(mu_);
    return replies_.size();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::unique_ptr<ZuGuiArgs>> replies_;
};

// Shared by all tests and never deleted. An event keeps its first listener, so a collector owned
// by one test would be gone when the replies of the next one arrive.
Collector& Logins() {
  static Collector* c = new Collector();
  return *c;
}
Collector& Downloads() {
  static Collector* c = new Collector();
  return *c;
}

std::string ExeDir() {
  char buf[4096];
  // readlink adds no terminating zero, so the string is built from the returned length. On failure
  // it is empty, and so is the resulting folder.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string p(buf, n > 0 ? size_t(n) : 0);
  // Keeps the last slash: "/opt/t/run" gives "/opt/t/".
  return p.substr(0, p.rfind('/') + 1);
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every test runs its own local server but shares one StoreLinkInit and one data folder. SetUp
// therefore writes module.ini anew, naming the current server, and the commands have to follow the
// file as it stands.
class AccountCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static TempDir* data = new TempDir();  // the user's application-data folder for the whole run
    // Must come before StoreLinkInit, so that start-up already works in the temporary folder. Both
    // statics are set up once for the process.
    setenv("XDG_DATA_HOME", data->path().c_str(), 1);
    static bool started = StoreLinkInit();
    ASSERT_TRUE(started);
  }

  void SetUp() override { WriteIni(true); }
  void TearDown() override {
    // The two files lie beside the test program and not in a temporary folder, so they have to be
    // removed here.
    std::filesystem::remove(ExeDir() + "object_config/module.ini");
    std::filesystem::remove(ExeDir() + "object_config/account-ca.pem");
    // Whatever a test did, its server's log must show neither the password, nor its digest, nor
    // the key.
    for (const std::string& line : local_.LogLines())
      for (const std::string& secret : {std::string(kPassword), account::SignInDigest(kPassword), std::string(kKey)})
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }

  void WriteIni(bool with_account) {
    // Opening the file empties it, so a call with false also takes away an account section written
    // before.
    std::ofstream ini(ExeDir() + "object_config/module.ini");
    ini << "[USER]\nREMPASS=false\n";
    // The server speaks TLS with a certificate of its own, named as an extra authority by a
    // name relative to module.ini's folder.
    std::filesystem::copy_file(local_.cert_file(), ExeDir() + "object_config/account-ca.pem",
                               std::filesystem::copy_options::overwrite_existing);
    // The section mixes CRLF line ends, blanks around "=", names in upper case, a quoted value and
    // a slash after the address, and a successful sign-in has to get through all of these.
    if (with_account)
      ini << "[account]\r\nserver = " << local_.base() << "/\r\nKEY=\"" << kKey << "\"\r\nCAFILE=account-ca.pem\r\n";
  }

  // Without a listener the command leaves its answer in args, which the caller reads as soon as
  // this returns.
  static void Send(const char* command, ZuGuiArgs* args, Collector* to = nullptr) {
    dataObjEventHandler* listener =
        to ? new qvObjEventHandlerImpl<Collector>(to, &Collector::OnReply) : nullptr;
    StoreLinkExecCmd(nullptr, "obj_document", command, args, listener);
  }

  // Blocks until the next reply in the shared queue. Replies of earlier commands must have been
  // taken by then, or this returns one of those.
  std::unique_ptr<ZuGuiArgs> Login(const std::u16string& mail, const std::u16string& pass) {
    ZuGuiArgs args;
    args.SetChildWString("mail", mail);
    args.SetChildWString("pass", pass);
    Send("user_login", &args, &Logins());
    return Logins().Next();
  }

  LocalServer local_{/*tls=*/true};
};

const std::u16string kWideMail = u"reader@example.com";

TEST_F(AccountCommands, SignInAndRememberedToken) {
  std::unique_ptr<ZuGuiArgs> r = Login(kWideMail, account::AnsiToWide(kPassword));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->GetChildString("data_type"), "login");
  EXPECT_EQ(r->GetChildString("succeed"), "true");
  const ZuGuiArgs* user = r->FindChild("TavoUser");
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->GetChildString("mail"), kMail);
  // The quotes and the Chinese characters show that the name survives the way through the server's
  // answer.
  EXPECT_EQ(user->GetChildString("username"), "读者 \"Q\"");
  EXPECT_EQ(user->GetChildString("intro"), "hello");
  EXPECT_EQ(user->GetChildString("city"), "Hangzhou");
  EXPECT_EQ(user->GetChildString("country"), "China");
  std::string token = r->GetChildString("ClientInfo");
  ASSERT_FALSE(token.empty());

  ZuGuiArgs info;
  info.SetChildWString("ClientInfo", account::AnsiToWide(token));
  Send("get_client_info", &info);
  EXPECT_EQ(info.GetChildString("succeed"), "true");
  const ZuGuiArgs* carried = info.FindChild("TavoUser");
  ASSERT_NE(carried, nullptr);
  EXPECT_EQ(carried->GetChildString("mail"), kMail);
  std::string pass = carried->GetChildString("pass");
  // The token carries a digest behind a prefix, not the password itself. Sending that text as the
  // password signs in as well, so the prefix must keep it from being digested again.
  EXPECT_EQ(pass, "md5md5:" + PasswordDigest(kPassword));
  // Automatic sign-in sends what the token holds.
  r = Login(kWideMail, account::AnsiToWide(pass));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->GetChildString("succeed"), "true");

  // A token whose JSON is nested deeper than the reader goes is a broken token, not an exception
  // out of the command.
  account::AesKey key{};
  // Encrypts with the configured key, so the token decrypts properly and fails only when its JSON
  // is read.
  account::HexToKey(key, kKey);
  std::string cipher;
  ASSERT_GT(account::AesEncryptText(std::string(1010, '['), key, cipher), 0);
  ZuGuiArgs deep;
  deep.SetChildWString("ClientInfo", account::AnsiToWide(account::EncodeBase64(cipher)));
  Send("get_client_info", &deep);
  EXPECT_EQ(deep.GetChildString("succeed"), "false");
  EXPECT_EQ(deep.GetChildString("error"), "读取用户信息失败-1");

  ZuGuiArgs broken;
  // The star is no Base64 character, so this token already fails at decoding, yet it gives the
  // same error text as the one with deep nesting.
  broken.SetChildWString("ClientInfo", u"garbage*");
  Send("get_client_info", &broken);
  EXPECT_EQ(broken.GetChildString("succeed"), "false");
  EXPECT_EQ(broken.GetChildString("error"), "读取用户信息失败-1");
  EXPECT_EQ(broken.FindChild("TavoUser"), nullptr);
}

TEST_F(AccountCommands, FailuresReachTheListener) {
  std::unique_ptr<ZuGuiArgs> r = Login(kWideMail, u"wrong");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->GetChildString("succeed"), "false");
  EXPECT_EQ(r->GetChildString("etype"), "epass");
  EXPECT_EQ(r->GetChildString("error"), "密码错误");
  EXPECT_EQ(r->FindChild("TavoUser"), nullptr);
  EXPECT_EQ(r->FindChild("ClientInfo"), nullptr);

  // The status is still 200: the refusal is the word in the body, so the client has to read the
  // body to know that it failed.
  local_.server().ForceAnswer("/authon/signin", 200, "eversion");
  r = Login(kWideMail, account::AnsiToWide(kPassword));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->GetChildString("error"), "版本过低  请升级客户端");

  // Without settings nothing is sent and the reply says no answer came.
  WriteIni(false);
  // Compared with the log at the end of the test to prove that neither command reached the server.
  size_t before = local_.LogLines().size();
  r = Login(kWideMail, account::AnsiToWide(kPassword));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->GetChildString("data_type"), "login");
  EXPECT_EQ(r->GetChildString("succeed"), "false");
  EXPECT_EQ(r->GetChildString("etype"), "null");
  EXPECT_EQ(r->GetChildString("error"), "连接服务器时发生错误-1");
  ZuGuiArgs up;
  up.SetChildWString("file", u"/nonexistent.png");
  // Uploads answer through the same event as sign-ins, so their replies land in Logins() too. This
  // one has no data_type, which the sign-in reply does have.
  Send("upload_photo", &up, &Logins());
  r = Logins().Next();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->GetChildString("etype"), "null");
  EXPECT_EQ(r->FindChild("data_type"), nullptr);
  EXPECT_EQ(local_.LogLines().size(), before);
}

TEST_F(AccountCommands, EditsArriveAndAnswerWhetherTheServerTookThem) {
  ZuGuiArgs edit;
  edit.SetChildWString("mail", kWideMail);
  edit.SetChildWString("pass", account::AnsiToWide(kPassword));
  edit.SetChildString("autoken", "ignored");
  edit.SetChildWString("country", u"中国");
  // The quote here and the backslash in the intro below must be escaped on their way to the
  // server.
  edit.SetChildWString("city", u"Su\"zhou");
  edit.SetChildWString("username", u"新名字");
  edit.SetChildString("timezone", "8");
  edit.SetChildString("male", "false");
  edit.SetChildString("birthday", "2000-02-29");
  // Overwritten by the second edit, so the final checks expect that later text.
  edit.SetChildWString("userintro", u"line\\one");
  edit.SetChildString("countrycode", "86");
  Send("user_edit_profile", &edit, &Logins());
  std::unique_ptr<ZuGuiArgs> answer = Logins().Next();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->GetChildString("data_type"), "profile");
  EXPECT_EQ(answer->GetChildString("succeed"), "true");
  ZuGuiArgs intro;
  intro.SetChildWString("mail", kWideMail);
  intro.SetChildWString("pass", account::AnsiToWide(kPassword));
  intro.SetChildWString("userintro", u"简介");
  Send("user_edit_intro", &intro, &Logins());
  answer = Logins().Next();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->GetChildString("data_type"), "intro");
  EXPECT_EQ(answer->GetChildString("succeed"), "true");
  // An edit the server refuses (a wrong password) answers "succeed" "false".
  ZuGuiArgs refused;
  refused.SetChildWString("mail", kWideMail);
  refused.SetChildWString("pass", u"wrong password");
  refused.SetChildWString("userintro", u"never stored");
  Send("user_edit_intro", &refused, &Logins());
  answer = Logins().Next();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->GetChildString("data_type"), "intro");
  EXPECT_EQ(answer->GetChildString("succeed"), "false");
  // Signs in again to read the profile back from the server. The intro must still be that of the
  // second edit, since the refused one may not change it.
  std::unique_ptr<ZuGuiArgs> r = Login(kWideMail, account::AnsiToWide(kPassword));
  ASSERT_TRUE(r);
  // Each command gave exactly one reply; a second one would still be waiting here and would be
  // taken for the answer to a later command.
  EXPECT_EQ(Logins().Pending(), 0u);
  const ZuGuiArgs* user = r->FindChild("TavoUser");
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->GetChildString("username"), "新名字");
  EXPECT_EQ(user->GetChildString("city"), "Su\"zhou");
  EXPECT_EQ(user->GetChildString("country"), "中国");
  EXPECT_EQ(user->GetChildString("intro"), "简介");
  EXPECT_EQ(user->GetChildString("birthday"), "2000-02-29");
  auto stored = local_.server().FindUser(kMail);
  EXPECT_EQ(stored->intro, "简介");
  EXPECT_EQ(stored->countrycode, "86");
}

TEST_F(AccountCommands, PhotoUploadAndAvatarDownloadIntoTheUserFolder) {
  ZuGuiArgs dir_args;
  Send("get_user_image_dir", &dir_args);
  std::u16string dir = dir_args.GetChildWString("image_dir");
  ASSERT_FALSE(dir.empty());
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(dir)));
  const std::u16string tail = u"/TavoReader/data/user/";
  // Keeps the subtraction in the next line from wrapping round when the path is shorter than the
  // tail.
  ASSERT_GT(dir.size(), tail.size());
  EXPECT_EQ(dir.substr(dir.size() - tail.size()), tail);

  ZuGuiArgs name_args;
  name_args.SetChildWString("user_id", u"7");
  Send("generate_user_image_path", &name_args);
  std::u16string name = name_args.GetChildWString("file_name");
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(name_args.GetChildWString("file_path"), dir + name);

  // The block below closes the stream before the upload starts, so the whole picture is on disk
  // when it is read.
  std::filesystem::path pic = std::filesystem::path(name_args.GetChildWString("file_path"));
  { std::ofstream(pic, std::ios::binary) << TinyPng(); }
  ZuGuiArgs up;
  up.SetChildWString("file", pic.u16string());
  up.SetChildString("mail", kMail);
  std::unique_ptr<ZuGuiArgs> in = Login(kWideMail, account::AnsiToWide(kPassword));
  ASSERT_TRUE(in && in->FindChild("TavoUser"));
  // The upload proves who the user is by the autoken from a fresh sign-in; no password is put in
  // its bag.
  up.SetChildString("autoken", in->FindChild("TavoUser")->GetChildString("autoken"));
  Send("upload_photo", &up, &Logins());
  std::unique_ptr<ZuGuiArgs> r = Logins().Next();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->GetChildString("succeed"), "true");
  // Without data_type a listener can tell an upload's reply from those of "login", "profile" and
  // "intro".
  EXPECT_EQ(r->FindChild("data_type"), nullptr);
  ASSERT_NE(r->FindChild("TavoUser"), nullptr);
  std::string avatar = r->FindChild("TavoUser")->GetChildString("avatar");
  ASSERT_FALSE(avatar.empty());

  // A non-picture and a hostile name first: the DOWNLOAD thread answers in order, so the first
  // reply that comes must be the good download.
  local_.server().ForceAnswer("/tavoavatars/fake.png", 200, "<html>not a picture</html>");
  local_.server().ForceAnswer("/tavoavatars/evil.png", 200, TinyPng());
  for (const char* url : {"fake.png", "../../../evil.png", avatar.c_str()}) {
    ZuGuiArgs down;
    down.SetChildString("url", url);
    Send("download_user_image", &down, &Downloads());
  }
  std::unique_ptr<ZuGuiArgs> d = Downloads().Next();
  ASSERT_TRUE(d);
  // The page that is no picture gave no reply at all. For "../../../evil.png" only the last part
  // of the name was used, so the file went into the user folder.
  EXPECT_EQ(d->GetChildWString("file"), dir + u"evil.png");
  d = Downloads().Next();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->GetChildWString("file"), dir + account::AnsiToWide(avatar));
  EXPECT_EQ(ReadFile(std::filesystem::path(dir + account::AnsiToWide(avatar))), TinyPng());
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir) / "fake.png"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir).parent_path().parent_path() / "evil.png"));
}

// Compares the digest on the client side with the one the tests use, for empty, plain, quoted and
// non-ASCII passwords. If they differed, a correct password would not match.
TEST(AccountDigest, SignInDigestIsTheLibraryPasswordDigest) {
  for (const char* p : {"", "a", "pa\"ss\\word 1", "密码"}) EXPECT_EQ(account::SignInDigest(p), PasswordDigest(p)) << p;
}

}  // namespace
