/*
 * Turns each account command into one HTTP exchange, or into local work, and reports the outcome
 * as an AccountReply, a bool or an optional path. MakeAccountSettings comes first: the commands
 * that use the settings check its valid flag before they touch the key or the network. Requests
 * are then sealed by the envelope functions and sent through the shared HttpClient. Answers are
 * compared with the server's plain error codes before they are decoded or parsed. A sign-in also
 * yields a token that ReadClientInfo later opens without a request.
 */
#include "account_requests.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "base/file_name_conversions.h"
#include "http_client.h"

namespace account {

namespace {

struct CodeText {
  const char* code;
  const char* text;
};

// Tested in this order; "eversion" only applies to the sign-in.
constexpr CodeText kCodes[] = {
    {"e0", "未知错误-1"},          {"edecode", "服务器解析失败-1"}, {"equery", "查询用户失败-1"},
    {"epass", "密码错误"},         {"enouer", "该邮箱还没有注册"},  {"eversion", "版本过低  请升级客户端"},
};

// Milliseconds of the steady clock cut to 32 bits, so the value wraps after about 49.7 days and
// can be negative. It varies the request and must not be read as a time of day.
int TickCount() {
  using namespace std::chrono;
  return static_cast<int>(static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()));
}

bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == ':' || c == '[' || c == ']' || c == '_';
}

void NoAnswer(AccountReply& r) {
  r.Set("succeed", "false");
  r.Set("etype", "null");
  r.Set("error", kNoAnswerText);
}

// The form body of an edit: "authon=...&data=..." with the profile JSON mapped into "data".
std::optional<std::string> BuildEditBody(const AccountSettings& s, const std::u16string& mail,
                                         const std::u16string& pass, const Json::Value& data) {
  // DigestForPass passes a marked digest through, so a remembered sign-in can edit without the
  // clear password.
  auto authon = BuildAuthon(s.key, WideToAnsi(mail), DigestForPass(WideToAnsi(pass)), TickCount(), false);
  if (!authon) return std::nullopt;
  std::string json = WriteJson(data);
  // The bound is 2,047 bytes of JSON, counted before Base64. One text of 1,023 bytes becomes 1,024
  // cipher bytes and 1,368 Base64 characters, so one such text fits but two do not.
  if (json.size() > 2 * kMaxProfileField + 1) return std::nullopt;
  std::string encoded = EncodeBase64(json);
  MapForTransport(encoded);
  return AnsiToUtf8(*authon + "&data=") + encoded;
}

// Encrypts one profile text, refusing texts the server cannot take.
bool SealField(const AesKey& key, const std::u16string& text, Json::Value& out) {
  // The limit counts UTF-8 bytes, not characters: 341 Chinese characters of three bytes each just
  // reach 1,023.
  std::string utf8 = WideToAnsi(text);
  if (utf8.size() > kMaxProfileField) return false;
  out = EncryptField(key, utf8);
  return true;
}

bool PostEdit(const AccountSettings& s, const std::string& path, const std::optional<std::string>& body) {
  if (!body) return false;
  ReplyBuffer reply;
  // PostForm returns 0 even when the transfer broke off, and -1 only when none could start. A
  // failed transfer has its data dropped, so HasAnswer is the test that catches it.
  if (GetHttpClient()->PostForm(&reply, s.server + path, *body, s.ca_file) != 0 || !reply.HasAnswer()) return false;
  std::string answer = Utf8ToAnsi(reply.Text());
  return ErrorTextForCode(answer, false) == nullptr;
}

}  // namespace

AccountSettings MakeAccountSettings(const std::string& server, const std::string& key_hex) {
  AccountSettings s;
  std::string base = server;
  while (!base.empty() && base.back() == '/') base.pop_back();
  size_t host_at = 0;
  if (base.rfind("http://", 0) == 0) host_at = 7;
  else if (base.rfind("https://", 0) == 0) host_at = 8;
  else return s;
  if (base.size() <= host_at) return s;
  for (size_t i = host_at; i < base.size(); ++i)
    if (!IsHostChar(base[i])) return s;  // a path, user info, query or blank has no place here
  // HexToKey stops quietly at a bad digit and does not report a short text, so length and digits
  // must be checked before it is called.
  if (key_hex.size() != 32) return s;
  for (char c : key_hex)
    if (!isxdigit(static_cast<unsigned char>(c))) return s;
  s.server = base;
  HexToKey(s.key, key_hex);
  s.valid = true;
  return s;
}

// Overwrites in place, so keys stay unique and keep the position of their first Set.
void AccountReply::Set(const std::string& key, const std::string& value) {
  for (auto& kv : values)
    if (kv.first == key) {
      kv.second = value;
      return;
    }
  values.emplace_back(key, value);
}

// The pointer refers into values; a later Set that adds a key can move the storage and leave it
// dangling.
const std::string* AccountReply::Find(const std::string& key) const {
  for (auto& kv : values)
    if (kv.first == key) return &kv.second;
  return nullptr;
}

// A missing key and an empty value look the same here; use Find to tell them apart.
std::string AccountReply::Get(const std::string& key) const {
  const std::string* v = Find(key);
  return v ? *v : std::string();
}

const char* ErrorTextForCode(const std::string& answer, bool with_version) {
  for (const auto& c : kCodes) {
    if (!with_version && strcmp(c.code, "eversion") == 0) continue;
    // The whole answer must equal the code, so a record that merely begins with "e0" is not taken
    // for an error.
    if (answer == c.code) return c.text;
  }
  return nullptr;
}

AccountReply SignIn(const AccountSettings& s, const std::u16string& mail, const std::u16string& pass) {
  AccountReply r;
  // Set before the first exit, so failed replies carry it too.
  r.Set("data_type", "login");
  if (!s.valid) {
    NoAnswer(r);
    return r;
  }
  std::string narrow_mail = WideToAnsi(mail);
  // The same digest goes into the request and into the ClientInfo token, which keeps the clear
  // password out of both.
  std::string digest = DigestForPass(WideToAnsi(pass));
  auto body = BuildAuthon(s.key, narrow_mail, digest, TickCount(), true);
  if (!body) {
    // Too long for the server's buffers: refused here rather than cut.
    r.Set("succeed", "false");
    r.Set("error", kUnknownText);
    return r;
  }
  ReplyBuffer reply;
  if (GetHttpClient()->PostForm(&reply, s.server + "/authon/signin", AnsiToUtf8(*body), s.ca_file) != 0 ||
      !reply.HasAnswer()) {
    NoAnswer(r);
    return r;
  }
  std::string answer = reply.Text();
  if (const char* text = ErrorTextForCode(answer, true)) {
    r.Set("succeed", "false");
    r.Set("error", text);
    r.Set("etype", answer);
    return r;
  }
  UnmapFromTransport(answer);
  std::string bytes;
  if (DecodeBase64(answer, bytes) == -1) {
    r.Set("error", kUnknownText);
    return r;
  }
  std::string clear;
  Json::Value user;
  // c_str() ends the text at the first zero byte, which drops the cipher's block filling. A JSON
  // text of 20 bytes is enciphered as 32, and the 12 zero bytes after it must not reach the
  // parser.
  if (!AesDecryptBytes(bytes, s.key, clear) || !ParseJson(clear.c_str(), user)) {
    r.Set("succeed", "false");
    r.Set("error", kBadUserText);
    return r;
  }
  r.Set("succeed", "true");
  r.user = std::move(user);
  r.decrypt_user = true;
  r.Set("ClientInfo", BuildClientInfo(s.key, narrow_mail, digest));
  return r;
}

bool EditProfile(const AccountSettings& s, const std::u16string& mail, const std::u16string& pass,
                 const ProfileRecord& p) {
  if (!s.valid) return false;
  Json::Value data(Json::objectValue);
  data["timezone"] = p.timezone;
  data["male"] = p.male;
  data["birthday"] = p.birthday;
  data["countrycode"] = p.countrycode;
  // The first pair fixes the element type for the braces after it. An oversized text ends the edit
  // before anything is sent.
  for (const auto& [name, text] : {std::pair<const char*, const std::u16string*>{"username", &p.username},
                                   {"userintro", &p.userintro},
                                   {"country", &p.country},
                                   {"city", &p.city}})
    if (!SealField(s.key, *text, data[name])) return false;
  return PostEdit(s, "/upload/profile", BuildEditBody(s, mail, pass, data));
}

bool EditIntro(const AccountSettings& s, const std::u16string& mail, const std::u16string& pass,
               const ProfileRecord& p) {
  if (!s.valid) return false;
  Json::Value data(Json::objectValue);
  // Only the intro is sent; the other members of p are ignored.
  if (!SealField(s.key, p.userintro, data["userintro"])) return false;
  return PostEdit(s, "/profile/userintro", BuildEditBody(s, mail, pass, data));
}

AccountReply UploadPhoto(const AccountSettings& s, const std::u16string& mail,
                         const std::u16string& autoken, const std::u16string& file) {
  AccountReply r;
  if (!s.valid) {
    NoAnswer(r);
    return r;
  }
  Json::Value v(Json::objectValue);
  v["mail"] = WideToAnsi(mail);
  v["autoken"] = WideToAnsi(autoken);
  // This value travels as its own multipart field rather than in a form body, hence the larger
  // limit than the one for sign-in.
  auto authon = SealJson(s.key, v, kMaxUploadJson);
  if (!authon) {
    r.Set("succeed", "false");
    r.Set("etype", "e0");
    r.Set("error", kUnknownText);
    return r;
  }
  // The picture is opened by its own bytes (a folder named in GBK stays itself).
  std::string file_bytes;
  if (!base::WideToFileName(file, &file_bytes)) {
    NoAnswer(r);
    return r;
  }
  ReplyBuffer reply;
  bool sent = GetHttpClient()->UploadFile(&reply, s.server + "/index.php/upload/do_upload", file_bytes,
                                          AnsiToUtf8(*authon), s.ca_file);
  if (!sent || !reply.HasAnswer()) {
    NoAnswer(r);
    return r;
  }
  std::string answer = Utf8ToAnsi(reply.Text());
  if (const char* text = ErrorTextForCode(answer, false)) {
    r.Set("succeed", "false");
    r.Set("error", text);
    r.Set("etype", answer);
    return r;
  }
  Json::Value user;
  // The record arrives as plain JSON, so decrypt_user stays false, unlike after a sign-in.
  if (!ParseJson(answer, user)) {
    r.Set("succeed", "false");
    r.Set("error", kBadUserText);
    return r;
  }
  r.Set("succeed", "true");
  r.user = std::move(user);
  return r;
}

std::string SafeAvatarName(const std::string& name) {
  size_t cut = name.find_last_of("/\\");
  std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
  std::string out;
  for (char c : base)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.')
      out += c;
  // Removing one dot per pass shrinks any run to a single dot, and each pass shortens the text, so
  // the loop ends. "a/x..y.png" gives "x.y.png"; "...png" becomes ".png" here and "png" after the
  // next loop.
  for (size_t at; (at = out.find("..")) != std::string::npos;) out.erase(at, 1);
  while (!out.empty() && out.front() == '.') out.erase(0, 1);  // no hidden or dot-only names
  return out;
}

std::optional<std::u16string> DownloadUserImage(const AccountSettings& s, const std::u16string& url,
                                                const std::u16string& avatar_dir) {
  if (!s.valid) return std::nullopt;
  // Only the last part of url counts: the host and folders in it are ignored, and the picture
  // comes from the configured server. The reduced name also keeps the target inside avatar_dir.
  std::string name = SafeAvatarName(WideToAnsi(url));
  if (name.empty()) return std::nullopt;
  HttpClient* client = GetHttpClient();
  // The remaining characters need no escaping, but this fails when libcurl is absent, and so
  // returns before a folder is created.
  std::optional<std::string> escaped = client->Escape(name);
  if (!escaped) return std::nullopt;
  std::string address = s.server + "/tavoavatars/" + *escaped;
  std::u16string dir = avatar_dir;
  if (!dir.empty() && dir.back() != u'/') dir += u'/';
  std::string dir_bytes;
  if (!base::WideToFileName(dir, &dir_bytes)) return std::nullopt;
  std::error_code ec;
  // The error is ignored because a folder that could not be made shows up when DownloadToFile
  // opens its file there.
  std::filesystem::create_directories(std::filesystem::path(dir_bytes), ec);
  std::u16string target = dir + AnsiToWide(name);
  if (!client->DownloadToFile(address, target, s.ca_file)) return std::nullopt;
  return target;
}

// Works without a request. Empty and malformed tokens both fail the "< 1" test, and the zero
// filling is cut by c_str() as in SignIn. The "pass" in the record is the marked digest, which
// EditProfile and EditIntro accept as a password.
AccountReply ReadClientInfo(const AccountSettings& s, const std::u16string& token) {
  AccountReply r;
  std::string bytes, clear;
  Json::Value user;
  // The token never holds more than a short JSON text; anything bigger is not ours.
  if (!s.valid || DecodeBase64(WideToAnsi(token), bytes, 1024) < 1 ||
      !AesDecryptBytes(bytes, s.key, clear) || !ParseJson(clear.c_str(), user)) {
    r.Set("succeed", "false");
    r.Set("error", kBadUserText);
    return r;
  }
  r.Set("succeed", "true");
  r.user = std::move(user);
  return r;
}

std::u16string MakeUserImageName(const std::u16string& user_id, int year, int month, int day,
                                 int hour, int minute, int second) {
  char stamp[64];
  snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", year, month, day, hour, minute, second);
  // User "7" at 2024-01-02 03:04:05 gives "720240102030405", 15 bytes; the first Base64 makes 20
  // characters, the second 28 with one "=" at the end, which becomes "S". The result holds letters
  // and digits only and has no extension.
  std::string text = EncodeBase64(EncodeBase64(WideToAnsi(user_id) + stamp));
  std::string name;
  for (char c : text) {
    if (c == '+' || c == '/') continue;
    name += c == '=' ? 'S' : c;
  }
  return AnsiToWide(name);
}

}  // namespace account
