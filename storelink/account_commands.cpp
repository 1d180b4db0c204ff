// The account commands of the document object: read the request, post the work to "DEFAULT" (or
// "DOWNLOAD"), and fire the reply there. The server's address and key come from module.ini.
#include "account_commands.h"

#include <ctime>
#include <memory>

#include "account_requests.h"
#include "win/kernel.h"
#include "data_dir.h"
#include "data_obj.h"
#include "json_args.h"
#include "obj_document.h"
#include "worker_threads.h"

namespace account {

namespace {

// One value of module.ini through the platform's profile functions. Anything longer than a base
// address or a key is cut here and then refused by the settings check.
std::string ReadIniValue(const std::u16string& file, const char16_t* section, const char16_t* key) {
  WCHAR buf[512] = {};
  DWORD n = GetPrivateProfileStringW(section, key, u"", buf, 512, file.c_str());
  return WideToAnsi(std::u16string(buf, n));
}

// Read at every command, so that a changed module.ini takes effect without a restart. CAFILE
// names a PEM file of authorities trusted besides the system's (a server with a certificate of
// its own); a relative name is taken from the folder of module.ini.
AccountSettings LoadSettings() {
  const std::string config_dir = GetObjectConfigDir();
  std::u16string ini = AnsiToWide(config_dir + "module.ini");
  AccountSettings s =
      MakeAccountSettings(ReadIniValue(ini, u"ACCOUNT", u"SERVER"), ReadIniValue(ini, u"ACCOUNT", u"KEY"));
  std::string ca_file = ReadIniValue(ini, u"ACCOUNT", u"CAFILE");
  if (!ca_file.empty() && ca_file.front() != '/') ca_file = config_dir + ca_file;
  s.ca_file = ca_file;
  return s;
}

// The avatar folder "user/" of the data folder, created; empty when there is no data folder.
std::u16string AvatarDir() {
  std::u16string data = GetDataDir();
  if (data.empty()) return {};
  std::u16string dir = data + u"user/";
  CreateDirectoryPath(dir);
  return dir;
}

// Adds the user record as "TavoUser"; the sign-in's profile texts are deciphered in the tree.
void AddUser(ZuGuiArgs* node, const AccountReply& r, const AccountSettings& s) {
  if (!r.user) return;
  ZuGuiArgs* user = ServerJsonToArgs(*r.user);
  if (!user) return;
  node->SetChild("TavoUser", user);
  if (!r.decrypt_user) return;
  for (const char* key : {"username", "intro", "city", "country"})
    user->SetChildString(key, DecryptField(s.key, user->GetChildString(key)));
}

std::unique_ptr<ZuGuiArgs> ToArgs(const AccountReply& r, const AccountSettings& s) {
  auto node = std::make_unique<ZuGuiArgs>();
  for (const auto& [key, value] : r.values) node->SetChildString(key, value);
  AddUser(node.get(), r, s);
  return node;
}

std::u16string NarrowToWideKey(ZuGuiArgs* args, const char* key) { return AnsiToWide(args->GetChildString(key)); }

}  // namespace

void UserLogin(objDocument& doc, ZuGuiArgs* args) {
  std::u16string mail = args->GetChildWString("mail"), pass = args->GetChildWString("pass");
  AccountSettings s = LoadSettings();
  GetWorkerThreadTable()->PostTask(kThreadDefault, [&doc, s, mail, pass] {
    auto reply = ToArgs(SignIn(s, mail, pass), s);
    doc.FireEvent("HandleUserLogin", reply.get());
  });
}

namespace {

// The answer of an edit: "data_type" names the edit, "succeed" whether the server took it.
void FireEditReply(objDocument& doc, const char* type, bool ok) {
  ZuGuiArgs reply;
  reply.SetChildString("data_type", type);
  reply.SetChildString("succeed", ok ? "true" : "false");
  doc.FireEvent("HandleUserLogin", &reply);
}

}  // namespace

void UserEditProfile(objDocument& doc, ZuGuiArgs* args) {
  std::u16string mail = args->GetChildWString("mail"), pass = args->GetChildWString("pass");
  ProfileRecord p;
  p.country = args->GetChildWString("country");
  p.city = args->GetChildWString("city");
  p.username = args->GetChildWString("username");
  p.timezone = args->GetChildString("timezone");
  p.male = args->GetChildString("male");
  p.birthday = args->GetChildString("birthday");
  p.userintro = args->GetChildWString("userintro");
  p.countrycode = args->GetChildString("countrycode");
  AccountSettings s = LoadSettings();
  GetWorkerThreadTable()->PostTask(kThreadDefault, [&doc, s, mail, pass, p] {
    FireEditReply(doc, "profile", EditProfile(s, mail, pass, p));
  });
}

void UserEditIntro(objDocument& doc, ZuGuiArgs* args) {
  std::u16string mail = args->GetChildWString("mail"), pass = args->GetChildWString("pass");
  ProfileRecord p;
  p.userintro = args->GetChildWString("userintro");
  AccountSettings s = LoadSettings();
  GetWorkerThreadTable()->PostTask(kThreadDefault, [&doc, s, mail, pass, p] {
    FireEditReply(doc, "intro", EditIntro(s, mail, pass, p));
  });
}

void UploadPhoto(objDocument& doc, ZuGuiArgs* args) {
  std::u16string file = args->GetChildWString("file");
  std::u16string autoken = NarrowToWideKey(args, "autoken"), mail = NarrowToWideKey(args, "mail");
  AccountSettings s = LoadSettings();
  GetWorkerThreadTable()->PostTask(kThreadDefault, [&doc, s, mail, autoken, file] {
    auto reply = ToArgs(UploadPhoto(s, mail, autoken, file), s);
    doc.FireEvent("HandleUserLogin", reply.get());
  });
}

void DownloadUserImage(objDocument& doc, ZuGuiArgs* args) {
  std::u16string url = NarrowToWideKey(args, "url");
  AccountSettings s = LoadSettings();
  GetWorkerThreadTable()->PostTask(kThreadDownload, [&doc, s, url] {
    std::u16string dir = AvatarDir();
    if (dir.empty()) return;
    auto saved = DownloadUserImage(s, url, dir);
    if (!saved) return;  // a failed download sends nothing
    auto reply = std::make_unique<ZuGuiArgs>();
    reply->SetChildWString("file", *saved);
    doc.FireEvent("handleDownload", reply.get());
  });
}

void GetClientInfo(objDocument&, ZuGuiArgs* args) {
  AccountSettings s = LoadSettings();
  AccountReply r = ReadClientInfo(s, args->GetChildWString("ClientInfo"));
  for (const auto& [key, value] : r.values) args->SetChildString(key, value);
  AddUser(args, r, s);
}

void GenerateUserImagePath(objDocument&, ZuGuiArgs* args) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::u16string name = MakeUserImageName(args->GetChildWString("user_id"), tm.tm_year + 1900, tm.tm_mon + 1,
                                          tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::u16string dir = AvatarDir();
  if (dir.empty()) return;
  args->SetChildWString("file_name", name);
  args->SetChildWString("file_path", dir + name);
}

void GetUserImageDir(objDocument&, ZuGuiArgs* args) {
  std::u16string dir = AvatarDir();
  if (!dir.empty()) args->SetChildWString("image_dir", dir);
}

}  // namespace account
