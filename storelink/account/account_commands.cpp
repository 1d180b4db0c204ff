// The account commands of the document object: read the request, post the work to "DEFAULT" (or
// "DOWNLOAD"), and fire the reply there. The server's address and key come from module.ini.
#include "account_commands.h"

#include <cctype>
#include <ctime>
#include <fstream>
#include <memory>

#include "account_requests.h"
#include "data_dir.h"
#include "data_obj.h"
#include "json_args.h"
#include "obj_document.h"
#include "worker_threads.h"

namespace account {

namespace {

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  // A blank text has no first character to find and gives an empty string; past this check the
  // search from the end is sure to succeed.
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

bool SameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // The cast to unsigned char matters: tolower is undefined for negative values, which a plain
  // char can hold for bytes above 127.
  for (size_t i = 0; i < a.size(); ++i)
    if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// One value of an INI file, names compared without case, the value trimmed and unquoted.
std::string ReadIniValue(const std::string& file, const std::string& section, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    // Trimming also removes the '\r' that getline leaves at the end of each line in a file with
    // Windows line ends.
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';') continue;
    if (t[0] == '[') {
      size_t close = t.find(']');
      // For "[ACCOUNT]" close is 8, so substr(1, 7) gives "ACCOUNT". A header without "]" closes
      // the current section, and the keys below it are skipped.
      inside = close != std::string::npos && SameNoCase(Trim(t.substr(1, close - 1)), section);
      continue;
    }
    size_t eq = t.find('=');
    // Only the first "=" splits the line, so a value may contain more of them: "KEY = a=b" gives
    // "a=b".
    if (!inside || eq == std::string::npos || !SameNoCase(Trim(t.substr(0, eq)), key)) continue;
    std::string v = Trim(t.substr(eq + 1));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    // The first match wins; a later duplicate of the key is never reached.
    return v;
  }
  // A missing file, section or key all end here, and the caller can't tell them from a key with an
  // empty value.
  return {};
}

// Read at every command, so that a changed module.ini takes effect without a restart.
AccountSettings LoadSettings() {
  // The two parts are joined without a separator, so the folder must already end in one.
  std::string ini = GetObjectConfigDir() + "module.ini";
  return MakeAccountSettings(ReadIniValue(ini, "ACCOUNT", "SERVER"), ReadIniValue(ini, "ACCOUNT", "KEY"));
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
  ZuGuiArgs* user = JsonToArgs(*r.user);
  if (!user) return;
  // The record is attached before its texts are deciphered, and user is still written to below, so
  // the node has to keep this same object.
  node->SetChild("TavoUser", user);
  if (!r.decrypt_user) return;
  // DecryptField returns a text unchanged when it can't be decoded, so a field that arrives in
  // clear normally survives this loop.
  for (const char* key : {"username", "intro", "city", "country"})
    user->SetChildString(key, DecryptField(s.key, user->GetChildString(key)));
}

// Builds the event arguments from a reply: plain values first, then the user record, which
// therefore is set last if a value has the same name.
std::unique_ptr<ZuGuiArgs> ToArgs(const AccountReply& r, const AccountSettings& s) {
  auto node = std::make_unique<ZuGuiArgs>();
  for (const auto& [key, value] : r.values) node->SetChildString(key, value);
  AddUser(node.get(), r, s);
  return node;
}

std::u16string NarrowToWideKey(ZuGuiArgs* args, const char* key) { return AnsiToWide(args->GetChildString(key)); }

}  // namespace

void UserLogin(objDocument& doc, ZuGuiArgs* args) {
  // The request is read here, before the task is posted. The task works on copies of the texts and
  // settings and never touches args, but it holds doc by reference, so the document must outlive
  // it.
  std::u16string mail = args->GetChildWString("mail"), pass = args->GetChildWString("pass");
  AccountSettings s = LoadSettings();
  GetWorkerThreadTable()->PostTask(kThreadDefault, [&doc, s, mail, pass] {
    auto reply = ToArgs(SignIn(s, mail, pass), s);
    // The reply is freed when the task ends, so a handler must not keep the pointer after
    // FireEvent returns.
    doc.FireEvent("HandleUserLogin", reply.get());
  });
}

void UserEditProfile(objDocument&, ZuGuiArgs* args) {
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
  // The server's answer is read and dropped: no event follows an edit.
  GetWorkerThreadTable()->PostTask(kThreadDefault, [s, mail, pass, p] { EditProfile(s, mail, pass, p); });
}

// Works like UserEditProfile, but only userintro is filled in; the other fields of the record stay
// at their defaults. No event follows here either.
void UserEditIntro(objDocument&, ZuGuiArgs* args) {
  std::u16string mail = args->GetChildWString("mail"), pass = args->GetChildWString("pass");
  ProfileRecord p;
  p.userintro = args->GetChildWString("userintro");
  AccountSettings s = LoadSettings();
  GetWorkerThreadTable()->PostTask(kThreadDefault, [s, mail, pass, p] { EditIntro(s, mail, pass, p); });
}

void UploadPhoto(objDocument& doc, ZuGuiArgs* args) {
  std::u16string file = args->GetChildWString("file");
  std::u16string autoken = NarrowToWideKey(args, "autoken"), mail = NarrowToWideKey(args, "mail");
  AccountSettings s = LoadSettings();
  GetWorkerThreadTable()->PostTask(kThreadDefault, [&doc, s, mail, autoken, file] {
    // The five arguments select the request function of the same name, not this command. Its reply
    // goes out as "HandleUserLogin", so the handler of a sign-in also receives the result of an
    // upload.
    auto reply = ToArgs(UploadPhoto(s, mail, autoken, file), s);
    doc.FireEvent("HandleUserLogin", reply.get());
  });
}

void DownloadUserImage(objDocument& doc, ZuGuiArgs* args) {
  std::u16string url = NarrowToWideKey(args, "url");
  AccountSettings s = LoadSettings();
  // Downloads are posted to their own worker thread, apart from the sign-in and edit requests. The
  // avatar folder is created inside the task, and without one the task ends with no event.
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

// Unlike the commands above, this one posts no task and fires no event: it works on the calling
// thread and writes the results into args, where the caller finds them on return.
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
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become year 2024 and month 1. The
  // name uses local time, to the second.
  std::u16string name = MakeUserImageName(args->GetChildWString("user_id"), tm.tm_year + 1900, tm.tm_mon + 1,
                                          tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::u16string dir = AvatarDir();
  // Checked before either value is set, so the caller gets both file_name and file_path or
  // neither.
  if (dir.empty()) return;
  args->SetChildWString("file_name", name);
  args->SetChildWString("file_path", dir + name);
}

void GetUserImageDir(objDocument&, ZuGuiArgs* args) {
  std::u16string dir = AvatarDir();
  if (!dir.empty()) args->SetChildWString("image_dir", dir);
}

}  // namespace account
