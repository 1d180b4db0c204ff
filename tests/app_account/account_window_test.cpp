// The reader window's account and history pages end to end: the real ReaderWindow over the shipped
// package in a headless window, storeLink with its worker threads, and a local account server on
// 127.0.0.1 over HTTPS with a certificate made for the run ([ACCOUNT] CAFILE names it; one case
// keeps plain HTTP, which the reader also speaks). Input goes in as clicks
// and commands through the window handle; what is checked is what the window, module.ini, the
// server and the data folder hold afterwards.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "account_test_support.h"
#include "base/file_name_conversions.h"
#include "gui/core/window_fixture.h"
#include "gui/draw/agg_canvas.h"
#include "gui/lists/zu_list_view.h"
#include "gui/lists/zu_tab_layout.h"
#include "gui/core/zu_scroll_area.h"
#include "gui/controls/zu_button.h"
#include "gui/controls/zu_label.h"
#include "platform/win/dialog.h"
#include "reader_settings.h"
#include "reader_window.h"
#include "store_link.h"
#include "stores.h"
#include "win/profile_writes.h"

namespace {

namespace fs = std::filesystem;
using accounttest::kKey;
using accounttest::kMail;
using accounttest::kPassword;
using accounttest::LocalServer;

std::string ExeDir() { return fs::canonical("/proc/self/exe").parent_path().string() + "/"; }
std::string IniPath() { return ExeDir() + "object_config/module.ini"; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The process's data folder, set before storeLink or the settings first look at it.
struct DataFolder : ::testing::Environment {
  accounttest::TempDir dir;
  void SetUp() override {
    setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    StoreLinkInit();
    // The program's start-up loads the icon font before any layout names a glyph.
    GetIconFontCanvas();
  }
};
DataFolder* g_data = static_cast<DataFolder*>(::testing::AddGlobalTestEnvironment(new DataFolder));

// The one reader window of the process: storeLink keeps the first listener of each reply event, as
// the program makes one window per process. A "new start" closes its window and builds the object
// afresh at the same place, so those listeners reach the new one.
ReaderWindow* TheReader() {
  static ReaderWindow* reader = new ReaderWindow();
  return reader;
}

// Pumps the UI loop until the condition holds or a real-time bound passes (replies come from the
// network on storeLink's threads).
bool WaitFor(const std::function<bool()>& done, int ms = 15000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    velm::testing::PumpUntilIdle();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  velm::testing::PumpUntilIdle();
  return done();
}

class PickFile : public velm::DialogProvider {
 public:
  std::u16string path;
  bool ChooseFile(const velm::FileDialogRequest&, std::u16string* out) override {
    if (path.empty()) return false;
    *out = path;
    return true;
  }
  bool ChooseColor(const velm::ColorDialogRequest&, COLORREF*) override { return false; }
};

class AccountWindow : public ::testing::Test {
 protected:
  AccountWindow() {
    server_ = std::make_unique<LocalServer>(/*tls=*/true);
    WriteIni(AccountIni(*server_));
    velm::SetDialogProvider(&files_);
  }
  ~AccountWindow() override {
    velm::SetDialogProvider(nullptr);
    CloseReader(TheReader());
  }

  static std::string AccountIni(const LocalServer& server) {
    return "[ACCOUNT]\nSERVER=" + server.base() + "\nKEY=" + kKey + "\nCAFILE=" + server.cert_file().string() + "\n";
  }
  // The file as a person edits it, once the changes the program kept are in it.
  static void WriteIni(const std::string& text) {
    velm::FlushQueuedProfileWrites();
    std::ofstream(IniPath(), std::ios::trunc) << text;
    ReaderSettings::ResetForTesting();
  }
  // The file once the program's kept changes are written.
  static std::string Ini() {
    velm::FlushQueuedProfileWrites();
    return ReadFile(IniPath());
  }

  // A reader window over the shipped package, as the program makes it at start-up.
  ReaderWindow* OpenReader() {
    ReaderWindow* r = TheReader();
    CloseReader(r);
    r->~ReaderWindow();
    new (r) ReaderWindow();
    ReaderSettings::ResetForTesting();
    ReaderSettings::Instance()->Load();
    GetPackageReader()->Reopen((std::string(VELM_DIST_DIR) + "/reader.res").c_str());
    r->Create(nullptr);
    velm::testing::PumpUntilIdle();
    return r;
  }
  static void CloseReader(ReaderWindow* r) {
    if (!r->window) return;
    // Replies still on their way are handled first.
    velm::testing::PumpUntilIdle();
    HWND hwnd = r->window->GetHWND();
    r->window = nullptr;
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    velm::testing::PumpUntilIdle();
  }

  static ZuWidget* Root(ReaderWindow* r) { return factory_test::RootOf(r->window); }
  static ZuWidget* Find(ReaderWindow* r, const char16_t* id) { return Root(r)->FindElement(id); }
  static int Page(ReaderWindow* r, const char16_t* tab) {
    auto* t = dynamic_cast<ZuTablLayout*>(Find(r, tab));
    return t ? t->GetCurrentPageNumber() : -1;
  }
  static void ClickOn(ReaderWindow* r, const char16_t* id) {
    ZuWidget* w = Find(r, id);
    ASSERT_NE(w, nullptr) << WideToNarrow(id, 0);
    ClickOn(r, w);
  }
  // True while a tab layout of the tree (pop-up layers included) slides a page in: a tab layout takes
  // no input until its page is in place (600 ms by default).
  static bool AnyPageSliding(ZuWidget* w) {
    if (!w) return false;
    if (auto* t = dynamic_cast<ZuTablLayout*>(w); t && t->IsPageAnimating()) return true;
    if (AnyPageSliding(w->layer)) return true;
    for (ZuWidget* c : w->children)
      if (AnyPageSliding(c)) return true;
    return false;
  }
  static void ClickOn(ReaderWindow* r, ZuWidget* w) {
    // Tab pages and pop-ups slide in: let them come to rest first, as a user waits for them. Waiting
    // past the double-click time also keeps two clicks on one spot from reaching the window as a
    // double click.
    WaitFor([] { return false; }, std::max(350, static_cast<int>(GetDoubleClickTime()) + 50));
    EXPECT_TRUE(WaitFor([&] { return !AnyPageSliding(Root(r)); }, 5000)) << "a tab page keeps sliding";
    const ZuRect f = w->GetFrameRect();
    velm::testing::Click(r->window->GetHWND(), (f.left + f.right) / 2, (f.top + f.bottom) / 2);
    velm::testing::PumpUntilIdle();
  }
  static void Check(ReaderWindow* r, const char16_t* frame, const char16_t* id, bool on) {
    ZuGuiArgs args;
    args.SetChildString("Value", on ? "true" : "false");
    r->Exec(frame, id, u"Set", &args);
  }
  static void Set(ReaderWindow* r, const char16_t* frame, const char16_t* id, const std::u16string& value) {
    ZuGuiArgs args;
    args.SetChildWString("Value", value);
    r->Exec(frame, id, u"Set", &args);
  }
  static std::u16string CardName(ReaderWindow* r) {
    auto* b = dynamic_cast<ZuButton*>(Find(r, u"btnTavoUser"));
    return b ? b->GetText() : u"(none)";
  }

  // Opens the sign-in pop-up with the system bar's button and signs in with what is given.
  void SignIn(ReaderWindow* r, const std::u16string& mail, const std::u16string& pass, bool remember) {
    ClickOn(r, u"btnLogin");
    ASSERT_TRUE(WaitFor([&] { return Find(r, u"user-login") != nullptr; }, 3000));
    Set(r, u"user-login", u"EditUserEmail", mail);
    Set(r, u"user-login", u"UserPassWord", pass);
    Check(r, u"user-login", u"chkRemPass", remember);
    Check(r, u"user-login", u"chkAutoLogin", remember);
    ClickOn(r, u"btnUserLogin");
  }

  factory_test::ScopedFramework fw_;
  PickFile files_;
  std::unique_ptr<LocalServer> server_;
};

const std::u16string kWideMail = u"reader@example.com";
std::u16string WidePass() { return NarrowToWide(kPassword, 0); }

TEST_F(AccountWindow, SignInShowsTheCardAndKeepsOnlyTheTokenWhenRemembered) {
  ASSERT_EQ(server_->base().rfind("https://", 0), 0u);
  ReaderWindow* r = OpenReader();
  ASSERT_NE(r->window, nullptr);
  SignIn(r, kWideMail, WidePass(), /*remember=*/false);
  ASSERT_TRUE(WaitFor([&] { return r->signed_in; }));
  EXPECT_EQ(CardName(r), u"读者 \"Q\"");
  EXPECT_TRUE(Find(r, u"btnTavoUser")->IsVisible());
  EXPECT_FALSE(Find(r, u"btnLogin")->IsVisible());
  EXPECT_TRUE(WaitFor([&] { return Find(r, u"user-login") == nullptr; }, 3000)) << "the pop-up closes";
  // Not remembered: module.ini holds no token and no password.
  std::string ini = Ini();
  EXPECT_EQ(ini.find("CLIENT=\n") != std::string::npos || ini.find("CLIENT") == std::string::npos, true) << ini;
  EXPECT_EQ(ini.find(kPassword), std::string::npos);
  EXPECT_NE(ini.find("REMPASS=false"), std::string::npos);

  // Remembered: the token is kept, never the password, and the next start signs in by itself.
  CloseReader(r);
  ReaderWindow* second = OpenReader();
  SignIn(second, kWideMail, WidePass(), /*remember=*/true);
  ASSERT_TRUE(WaitFor([&] { return second->signed_in; }));
  ini = Ini();
  EXPECT_NE(ini.find("CLIENT="), std::string::npos);
  EXPECT_EQ(ini.find("CLIENT=\n"), std::string::npos) << ini;
  EXPECT_EQ(ini.find(kPassword), std::string::npos) << ini;
  EXPECT_NE(ini.find("AUTOLOGIN=true"), std::string::npos);
  CloseReader(second);

  ReaderWindow* third = OpenReader();
  EXPECT_EQ(third->login_counter, 1);
  ASSERT_TRUE(WaitFor([&] { return third->signed_in; })) << "automatic sign-in";
  EXPECT_EQ(CardName(third), u"读者 \"Q\"");
  // The pop-up of a remembered account shows the address and a mark, not a password.
  ZuGuiArgs open;
  open.SetChildString("document", "viewclient/userlogin.xml");
  open.SetChildString("command", "create");
  third->Exec(nullptr, u"root", u"popup_layer", &open);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(GetLoginValueW(u"EditUserEmail", third->window), kWideMail);
  const std::u16string shown = GetLoginValueW(u"UserPassWord", third->window);
  EXPECT_FALSE(shown.empty());
  EXPECT_NE(shown, WidePass());
  // Signing in with the mark uses the remembered token.
  third->signed_in = false;
  ClickOn(third, u"btnUserLogin");
  ASSERT_TRUE(WaitFor([&] { return third->signed_in; }));
  CloseReader(third);
}

TEST_F(AccountWindow, PlainHttpServerStillSignsIn) {
  LocalServer plain;
  ASSERT_EQ(plain.base().rfind("http://", 0), 0u);
  WriteIni("[ACCOUNT]\nSERVER=" + plain.base() + "\nKEY=" + kKey + "\n");
  ReaderWindow* r = OpenReader();
  SignIn(r, kWideMail, WidePass(), false);
  ASSERT_TRUE(WaitFor([&] { return r->signed_in; }));
  EXPECT_EQ(CardName(r), u"读者 \"Q\"");
  CloseReader(r);
}

TEST_F(AccountWindow, EachBadSignInShowsItsTip) {
  ReaderWindow* r = OpenReader();
  // An empty address and a malformed one are refused at once.
  SignIn(r, u"", u"x", false);
  EXPECT_EQ(Page(r, u"TabTipMailEmpty"), 2);
  Set(r, u"user-login", u"EditUserEmail", u"a@.b");
  ClickOn(r, u"btnUserLogin");
  EXPECT_EQ(Page(r, u"TabTipMailEmpty"), 3);
  Set(r, u"user-login", u"EditUserEmail", kWideMail);
  Set(r, u"user-login", u"UserPassWord", u"");
  ClickOn(r, u"btnUserLogin");
  EXPECT_EQ(Page(r, u"TabTipPassEmpty"), 2);
  // A wrong password and an unknown address come back from the server.
  Set(r, u"user-login", u"UserPassWord", u"not the password");
  ClickOn(r, u"btnUserLogin");
  ASSERT_TRUE(WaitFor([&] { return Page(r, u"TabTipPassEmpty") == 3; }));
  EXPECT_EQ(Page(r, u"loginWorkTab"), 1);
  Set(r, u"user-login", u"EditUserEmail", u"nobody@example.com");
  ClickOn(r, u"btnUserLogin");
  ASSERT_TRUE(WaitFor([&] { return Page(r, u"TabTipMailEmpty") == 4; }));
  EXPECT_FALSE(r->signed_in);
  // A reply that is not JSON is a failure with a message, not a crash.
  server_->server().ForceAnswer("/authon/signin", 200, "<html>not json</html>");
  Set(r, u"user-login", u"EditUserEmail", kWideMail);
  Set(r, u"user-login", u"UserPassWord", WidePass());
  ClickOn(r, u"btnUserLogin");
  ASSERT_TRUE(WaitFor([&] { return Page(r, u"TabTipOther") == 2; }));
  EXPECT_FALSE(r->signed_in);
  server_->server().ClearForcedAnswers();
}

TEST_F(AccountWindow, ServerDownOrMissingSaysSoAtOnce) {
  for (const std::string& ini : {std::string("[ACCOUNT]\nSERVER=http://127.0.0.1:") +
                                    std::to_string(accounttest::ClosedPort()) + "\nKEY=" + kKey + "\n",
                                std::string("[USER]\nREMPASS=false\n")}) {
    WriteIni(ini);
    ReaderWindow* r = OpenReader();
    SignIn(r, kWideMail, WidePass(), false);
    ASSERT_TRUE(WaitFor([&] { return Page(r, u"TabTipOther") == 2; }, 12000)) << ini;
    auto* msg = dynamic_cast<ZuLableWidget*>(Find(r, u"LoginErrorMsg2"));
    ASSERT_NE(msg, nullptr);
    EXPECT_FALSE(msg->GetText().empty());
    EXPECT_FALSE(r->signed_in);
    CloseReader(r);
  }
}

TEST_F(AccountWindow, SlowServerGivesUpAfterItsLimit) {
  // A socket that listens but never answers.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  WriteIni("[ACCOUNT]\nSERVER=http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "\nKEY=" + kKey + "\n");
  ReaderWindow* r = OpenReader();
  const auto start = std::chrono::steady_clock::now();
  SignIn(r, kWideMail, WidePass(), false);
  EXPECT_EQ(Page(r, u"loginWorkTab"), 2);
  ASSERT_TRUE(WaitFor([&] { return Page(r, u"TabTipOther") == 2; }, 20000));
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(secs, 4.5);
  EXPECT_LT(secs, 15.0);
  close(fd);
}

TEST_F(AccountWindow, ProfileEditReachesTheServerAndARefusedOneLeavesTheCard) {
  ReaderWindow* r = OpenReader();
  SignIn(r, kWideMail, WidePass(), false);
  ASSERT_TRUE(WaitFor([&] { return r->signed_in; }));
  r->OpenPopup("viewclient/editprofile.xml");
  velm::testing::PumpUntilIdle();
  ASSERT_NE(Find(r, u"edit-user-profile"), nullptr);
  EXPECT_EQ(GetProfileValueW(u"editUserName", r->window), u"读者 \"Q\"");
  // The account has no gender, country code and birthday: those choices are empty, not the lists'
  // first entries; its own time zone shows.
  EXPECT_EQ(GetWidgetValue(u"edit-user-profile", u"ComboMale", r->window), "");
  EXPECT_EQ(GetWidgetValue(u"edit-user-profile", u"ComboRegion", r->window), "");
  EXPECT_EQ(GetWidgetValue(u"edit-user-profile", u"time_birthday", r->window), "");
  EXPECT_EQ(GetWidgetValue(u"edit-user-profile", u"ComboTimeZone", r->window), "8");
  SetProfileValueW(r->window, u"editUserName", u"新名字");
  r->ApplyUserProfile();
  ASSERT_TRUE(WaitFor([&] { return server_->server().FindUser(kMail)->username == "新名字"; }));
  EXPECT_EQ(server_->server().FindUser(kMail)->male, "") << "no gender was chosen";
  EXPECT_EQ(server_->server().FindUser(kMail)->birthday, "");
  ASSERT_TRUE(WaitFor([&] { return CardName(r) == u"新名字"; }));
  EXPECT_EQ(r->user_record->GetChildWString("username"), u"新名字");

  // The server refuses the next edit: the card and the record stay as they were, the tip shows.
  server_->server().ForceAnswer("/upload/profile", 200, "epass");
  r->OpenPopup("viewclient/editprofile.xml");
  velm::testing::PumpUntilIdle();
  SetProfileValueW(r->window, u"editUserName", u"Refused");
  r->ApplyUserProfile();
  ASSERT_TRUE(WaitFor([&] { return Page(r, u"ProfileTipTab") == 3; }));
  EXPECT_EQ(CardName(r), u"新名字");
  EXPECT_EQ(r->user_record->GetChildWString("username"), u"新名字");
  EXPECT_EQ(server_->server().FindUser(kMail)->username, "新名字");
  // An empty name is refused before anything is sent.
  SetProfileValueW(r->window, u"editUserName", u"");
  r->ApplyUserProfile();
  EXPECT_EQ(Page(r, u"ProfileTipTab"), 2);
  server_->server().ClearForcedAnswers();
}

TEST_F(AccountWindow, AvatarIsCroppedSavedUploadedAndDownloadedOnTheNextSignIn) {
  ReaderWindow* r = OpenReader();
  SignIn(r, kWideMail, WidePass(), false);
  ASSERT_TRUE(WaitFor([&] { return r->signed_in; }));
  r->OpenPopup("viewclient/uploadavatar.xml");
  velm::testing::PumpUntilIdle();
  ASSERT_NE(Find(r, u"upload-avatar"), nullptr);
  // A file that is not a picture is refused with the tip.
  accounttest::TempDir pics;
  const fs::path bad = pics.path() / "not_a_picture.png";
  std::ofstream(bad) << "plain text, not an image";
  files_.path = NarrowToWide(bad.string(), 0);
  ClickOn(r, u"btnSelectAvatarImage");
  EXPECT_EQ(Page(r, u"AvatarTipTab"), 2);
  EXPECT_EQ(Page(r, u"AvatarTab"), 1);
  // A picture is taken whatever its name: Chinese, or bytes that are not UTF-8 (头像 in GBK).
  for (const char* name : {"头像.png", "\xcd\xb7\xcf\xf1.png"}) {
    SCOPED_TRACE(name);
    files_.path = NarrowToWide(bad.string(), 0);
    ClickOn(r, u"btnSelectAvatarImage");
    ASSERT_EQ(Page(r, u"AvatarTipTab"), 2);
    const fs::path named = pics.path() / name;
    std::ofstream(named, std::ios::binary) << accounttest::TinyPng();
    files_.path = base::FileNameToWide(named.string());
    ClickOn(r, u"btnSelectAvatarImage");
    EXPECT_EQ(Page(r, u"AvatarTipTab"), 1);
    EXPECT_EQ(Page(r, u"AvatarTab"), 2);
  }
  // A real picture is loaded, cropped and saved in its sizes, owner-only, and uploaded.
  const fs::path good = pics.path() / "me.png";
  std::ofstream(good, std::ios::binary) << accounttest::TinyPng();
  files_.path = NarrowToWide(good.string(), 0);
  ClickOn(r, u"btnSelectAvatarImage");
  EXPECT_EQ(Page(r, u"AvatarTab"), 2);
  // The server refuses the upload: the pop-up stays and says so, and "保存" can be pressed again.
  server_->server().ForceAnswer("/index.php/upload/do_upload", 200, "epass");
  r->ApplyAvatar();
  ASSERT_TRUE(WaitFor([&] { return Page(r, u"AvatarTipTab") == 4; })) << "a refused upload is not said";
  ASSERT_NE(Find(r, u"upload-avatar"), nullptr);
  EXPECT_TRUE(Find(r, u"btnApplyAvatar")->IsEnabled());
  server_->server().ClearForcedAnswers();
  r->ApplyAvatar();
  EXPECT_TRUE(WaitFor([&] { return Find(r, u"upload-avatar") == nullptr; })) << "the pop-up stays after the upload";
  const std::u16string name = ReadIniString(u"USER", u"PHOTONAME");
  ASSERT_FALSE(name.empty());
  const std::string base = WideToNarrow(ReadIniString(u"USER", u"PHOTOBIG"), 0);
  ASSERT_GT(base.size(), 4u);
  const std::string stem = base.substr(0, base.size() - 4);
  for (const char* suffix : {".png", "60.png", "60.jpg", "30.png", "30.jpg", "20.png", "20.jpg"}) {
    struct stat st {};
    ASSERT_EQ(stat((stem + suffix).c_str(), &st), 0) << suffix;
    EXPECT_EQ(st.st_mode & 077, 0u) << suffix;
  }
  EXPECT_TRUE(r->avatar_shown);
  ASSERT_TRUE(WaitFor([&] { return !server_->server().FindUser(kMail)->avatar.empty(); }));

  // The next sign-in, with no pictures kept, downloads the uploaded one and shows it.
  for (const char* suffix : {".png", "60.png", "20.png"}) fs::remove(stem + suffix);
  WriteIniString(u"USER", u"PHOTONAME", u"");
  CloseReader(r);
  ReaderWindow* again = OpenReader();
  SignIn(again, kWideMail, WidePass(), false);
  ASSERT_TRUE(WaitFor([&] { return again->signed_in && again->avatar_shown; }));
  const std::u16string downloaded = ReadIniString(u"USER", u"PHOTOSMALL");
  EXPECT_TRUE(fs::exists(WideToNarrow(downloaded, 0)));
}

TEST_F(AccountWindow, SignOutClearsTheCardAndTheToken) {
  ReaderWindow* r = OpenReader();
  SignIn(r, kWideMail, WidePass(), true);
  ASSERT_TRUE(WaitFor([&] { return r->signed_in; }));
  ASSERT_EQ(Ini().find("CLIENT=\n"), std::string::npos);
  ZuGuiArgs out("SignOut");
  out.SetChildString("EventName", "BtnClicked");
  r->OnSystemBarEvent(nullptr, &out);
  velm::testing::PumpUntilIdle();
  EXPECT_FALSE(r->signed_in);
  EXPECT_FALSE(Find(r, u"btnTavoUser")->IsVisible());
  EXPECT_TRUE(Find(r, u"btnLogin")->IsVisible());
  EXPECT_TRUE(CardName(r).empty());
  EXPECT_TRUE(r->client_info.empty());
  EXPECT_NE(Ini().find("CLIENT=\n"), std::string::npos);
}

TEST_F(AccountWindow, CardSizesFollowTheSwitchAndAreRemembered) {
  ReaderWindow* r = OpenReader();
  SignIn(r, kWideMail, WidePass(), false);
  ASSERT_TRUE(WaitFor([&] { return r->signed_in; }));
  ZuWidget* bar = Find(r, u"SystemBar");
  ZuWidget* card = Find(r, u"btnTavoUser");
  const std::u16string name = CardName(r);
  const int small_width = card->GetWidth();
  ASSERT_FALSE(name.empty());
  ZuGuiArgs big("checkBIGAVATAR");
  big.SetChildString("Value", "true");
  r->OnSystemBarEvent(nullptr, &big);
  WaitFor([] { return false; }, 300);
  EXPECT_EQ(bar->GetHeight(), 80) << "big card, no book";
  // The window's buttons stand in one row in the tall bar: the maximise box level with – and ×.
  const ZuRect min = Find(r, u"BtnMin")->GetFrameRect(), max = Find(r, u"BtnMax")->GetFrameRect();
  const ZuRect close = Find(r, u"BtnClose")->GetFrameRect();
  for (const ZuRect& b : {min, close}) {
    EXPECT_EQ(b.top, max.top);
    EXPECT_EQ(b.bottom, max.bottom);
  }
  EXPECT_TRUE(Find(r, u"BigAvatarProfile")->IsVisible());
  EXPECT_FALSE(Find(r, u"MainToolBar")->IsVisible());
  EXPECT_NE(Ini().find("VIEWBIG=true"), std::string::npos);
  if (const char* dir = std::getenv("VELM_ACCOUNT_PNG")) velm::testing::SavePng(r->window->GetHWND(), std::string(dir) + "/card_big.png");
  ZuGuiArgs small("checkBIGAVATAR");
  small.SetChildString("Value", "false");
  r->OnSystemBarEvent(nullptr, &small);
  WaitFor([] { return false; }, 300);
  EXPECT_EQ(bar->GetHeight(), 35);
  // The small card comes back as it was, the whole name on it.
  EXPECT_EQ(CardName(r), name);
  EXPECT_EQ(card->GetWidth(), small_width);
  EXPECT_FALSE(Find(r, u"BigAvatarProfile")->IsVisible());
  EXPECT_TRUE(Find(r, u"MainToolBar")->IsVisible());
  EXPECT_NE(Ini().find("VIEWBIG=false"), std::string::npos);
  if (const char* dir = std::getenv("VELM_ACCOUNT_PNG")) velm::testing::SavePng(r->window->GetHWND(), std::string(dir) + "/card_small.png");
}

// The reading page's ‹ and › turn a page back and on, and their tips say so.
TEST_F(AccountWindow, ThePageButtonsTipsNameThePageTheyTurnTo) {
  ReaderWindow* r = OpenReader();
  EXPECT_EQ(Find(r, u"btnBack")->GetTooltip(), u"上一页");
  EXPECT_EQ(Find(r, u"btnForward")->GetTooltip(), u"下一页");
}

TEST_F(AccountWindow, BigCardsSmallBarMovesToTheTitleBarWithABookAndOpensItsEntries) {
  ReaderWindow* r = OpenReader();
  SignIn(r, kWideMail, WidePass(), false);
  ASSERT_TRUE(WaitFor([&] { return r->signed_in; }));
  ZuGuiArgs big("checkBIGAVATAR");
  big.SetChildString("Value", "true");
  r->OnSystemBarEvent(nullptr, &big);
  WaitFor([] { return false; }, 300);
  ZuWidget* in_system_bar = Find(r, u"SamllSysbar");
  ZuWidget* in_title_bar = Find(r, u"SamllSysbar2");
  ASSERT_NE(in_title_bar, nullptr);
  EXPECT_TRUE(in_system_bar->IsVisible()) << "no book: the small bar is in the system bar";
  EXPECT_FALSE(in_title_bar->IsVisible());

  accounttest::TempDir books;
  const fs::path book = books.path() / "书.txt";
  std::ofstream(book) << "第一章 开始\r\n正文\r\n";
  ZuGuiArgs open;
  open.SetChildWString("filew", NarrowToWide(book.string(), 0));
  r->OpenBook(NarrowToWide(book.string(), 0), &open);
  ASSERT_TRUE(WaitFor([&] { return r->book_open; }));
  WaitFor([] { return false; }, 400);
  EXPECT_FALSE(in_system_bar->IsVisible());
  EXPECT_TRUE(in_title_bar->IsVisible()) << "a book is open: the small bar moves to the title bar";
  EXPECT_EQ(Find(r, u"SystemBar")->GetHeight(), 50);
  // Its three icons are drawn inside the title bar: dark glyph pixels on the light bar.
  const ZuRect f = in_title_bar->GetFrameRect();
  const ZuRect bar = Find(r, u"TitleFuncBar")->GetFrameRect();
  EXPECT_GE(f.top, bar.top);
  EXPECT_LE(f.bottom, bar.bottom);
  int w = 0, h = 0;
  const std::vector<uint32_t> px = velm::testing::ReadPixels(r->window->GetHWND(), &w, &h);
  int ink = 0;
  for (int y = std::max(0, f.top); y < std::min(h, f.bottom); ++y)
    for (int x = std::max(0, f.left); x < std::min(w, f.right); ++x) {
      const uint32_t c = px[static_cast<size_t>(y) * w + x];
      if (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 3 * 180) ++ink;
    }
  EXPECT_GT(ink, 20) << "icons drawn";
  if (const char* dir = std::getenv("VELM_ACCOUNT_PNG"))
    velm::testing::SavePng(r->window->GetHWND(), std::string(dir) + "/card_big_book.png");
  // Its history entry opens the history view, as the system bar's does.
  ZuWidget* history = in_title_bar->FindElement(u"MenuHistory");
  ASSERT_NE(history, nullptr);
  ClickOn(r, history);
  EXPECT_TRUE(WaitFor([&] { return Find(r, u"history-view") != nullptr; }, 3000));
}

TEST_F(AccountWindow, IntroductionIsCutTo128AndChangesTheCardOnlyWhenTaken) {
  ReaderWindow* r = OpenReader();
  SignIn(r, kWideMail, WidePass(), false);
  ASSERT_TRUE(WaitFor([&] { return r->signed_in; }));
  const std::u16string long_text(200, u'书');
  ZuGuiArgs end("LayoutUserIntro");
  end.SetChildString("EventName", "LayoutEditEnd");
  end.SetChildWString("text", long_text);
  r->OnSystemBarEvent(nullptr, &end);
  ASSERT_TRUE(WaitFor([&] { return r->user_record->GetChildWString("intro") == long_text.substr(0, 128); }));
  EXPECT_EQ(Utf8ToWide(server_->server().FindUser(kMail)->intro), long_text.substr(0, 128));
  // Refused: the record and the server keep the text they had.
  server_->server().ForceAnswer("/profile/userintro", 200, "epass");
  end.SetChildWString("text", u"refused");
  r->OnSystemBarEvent(nullptr, &end);
  ASSERT_TRUE(WaitFor([&] { return r->pending_intro.empty(); }));
  EXPECT_EQ(r->user_record->GetChildWString("intro"), long_text.substr(0, 128));
  server_->server().ClearForcedAnswers();
}

TEST_F(AccountWindow, AboutPagesFillTheirTexts) {
  ReaderWindow* r = OpenReader();
  for (const char* doc : {"viewclient/about.xml", "viewclient/support.xml"}) {
    r->OpenPopup(doc);
    velm::testing::PumpUntilIdle();
  }
  // The second pop-up replaced the first on the root; the support address is shown.
  auto* mail = dynamic_cast<ZuLableWidget*>(Find(r, u"TavoMail"));
  ASSERT_NE(mail, nullptr);
  EXPECT_NE(mail->GetText().find(u"@"), std::u16string::npos);
}

// --- History -------------------------------------------------------------------------------------

class HistoryWindow : public AccountWindow {
 protected:
  void AddBooks(const std::vector<std::string>& names) {
    for (const std::string& n : names) {
      const fs::path p = books_.path() / n;
      std::ofstream(p) << "第一章\n" << n << "\n";
      HistoryDb::Get().AddOpening(NarrowToWide(p.string(), 0), NarrowToWide(n, 0), 42);
    }
  }
  ZuListView* List(ReaderWindow* r) { return dynamic_cast<ZuListView*>(Find(r, u"HistoryListView")); }
  // The last child of the row area is a row (its scroll bar, when it has one, comes first).
  void SelectFirstRow(ReaderWindow* r) {
    ZuVerticalScrollArea* area = List(r)->FindRowArea();
    ASSERT_GT(area->GetItemCount(), 0);
    area->SetSelectedItem(area->GetChild(area->GetChildCount() - 1));
  }
  int Rows(ReaderWindow* r) {
    ZuListView* l = List(r);
    return l && l->FindRowArea() ? l->FindRowArea()->GetItemCount() : -1;
  }
  void Query(ReaderWindow* r, const std::u16string& key, bool all) {
    SetWidgetValueW(r->window, u"history-view", u"EditKeyWord", key);
    Check(r, u"history-view", u"checkQueryAllData", all);
    ZuGuiArgs click("btnQueryHistory");
    click.SetChildString("EventName", "BtnClicked");
    r->OnHistoryViewEvent(nullptr, &click);
  }
  accounttest::TempDir books_;
};

TEST_F(HistoryWindow, ListsPagesFiltersAndDeletes) {
  HistoryDb::Get().DeleteAll();
  AddBooks({"三国 1.txt", "50% off.txt", "a_b.txt", "it's.txt", "axb.txt"});
  for (int i = 0; i < 31; ++i) HistoryDb::Get().AddOpening(u"/nowhere/gone.txt", u"gone.txt", 1);
  ReaderWindow* r = OpenReader();
  r->OpenPopup("viewclient/history.xml");
  ASSERT_TRUE(WaitFor([&] { return Rows(r) == 30; })) << "today, first page of 30";
  EXPECT_EQ(r->total_record_count, 36);
  Query(r, u"", true);
  ASSERT_TRUE(WaitFor([&] { return Rows(r) == 30; }));
  ZuGuiArgs second("LogPageWidget");
  second.SetChildString("EventName", "PageSelect");
  second.SetChildString("Value", "2");
  r->OnHistoryViewEvent(nullptr, &second);
  ASSERT_TRUE(WaitFor([&] { return Rows(r) == 6; })) << "second page";
  // Key words match literally: %, _ and quotes are no patterns.
  for (const auto& [key, rows] : std::vector<std::pair<std::u16string, int>>{
           {u"50%", 1}, {u"a_b", 1}, {u"it's", 1}, {u"_", 1}, {u"三国", 1}, {u"%", 1}, {u"zzz", 0}}) {
    Query(r, key, true);
    ASSERT_TRUE(WaitFor([&, rows = rows] { return Rows(r) == rows && r->total_record_count == (rows ? rows : 36); }))
        << WideToNarrow(key, 0);
  }
  // A record: selected, then deleted from its menu.
  Query(r, u"axb", true);
  ASSERT_TRUE(WaitFor([&] { return Rows(r) == 1; }));
  SelectFirstRow(r);
  ZuGuiArgs del("MenuDeleteRecord");
  del.SetChildString("EventName", "BtnClicked");
  r->OnHistoryViewEvent(nullptr, &del);
  ASSERT_TRUE(WaitFor([&] { return HistoryDb::Get().CountAll() == 35; }));
  // Opening a listed book starts a new reader with it.
  fs::remove(ExeDir() + "new_windows.txt");
  Query(r, u"三国", true);
  ASSERT_TRUE(WaitFor([&] { return Rows(r) == 1; }));
  SelectFirstRow(r);
  ZuGuiArgs open("MenuOpen");
  open.SetChildString("EventName", "BtnClicked");
  r->OnHistoryViewEvent(nullptr, &open);
  ASSERT_TRUE(WaitFor([&] { return ReadFile(ExeDir() + "new_windows.txt").find("三国 1.txt") != std::string::npos; }));
  // A period: everything of the last hour goes after the confirmation, clicked in the window (its
  // button's event reaches the history's handler through the pop-up it stands in).
  ClickOn(r, u"btnDeleteRecordConfig");
  ASSERT_TRUE(WaitFor([&] { return Find(r, u"ComboPeriod") != nullptr; }, 3000));
  ClickOn(r, u"btnDeleteRecord");
  ASSERT_TRUE(WaitFor([&] { return HistoryDb::Get().CountAll() == 0; }));
  ASSERT_TRUE(WaitFor([&] { return r->total_record_count == 0 && Rows(r) == 0; }));
  EXPECT_TRUE(WaitFor([&] { return Find(r, u"ComboPeriod") == nullptr; }, 3000)) << "the confirmation stays open";
  EXPECT_NE(Find(r, u"history-view"), nullptr);
  // With nothing left the confirmation does not open.
  ZuGuiArgs none("btnDeleteRecordConfig");
  r->OnHistoryViewEvent(nullptr, &none);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(Find(r, u"ComboPeriod"), nullptr);
}

}  // namespace
