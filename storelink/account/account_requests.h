// The account commands' work, free of the library's object tree: each takes the settings, talks
// to the server and returns what the reply carries. The document object wraps these.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "account_envelope.h"

namespace account {

// Where the server is and the key it shares. Without both, no request leaves the program.
struct AccountSettings {
  std::string server;  // "http(s)://host[:port]", no trailing slash
  std::string ca_file;  // PEM authorities trusted besides the system's; empty: the system's only
  AesKey key{};
  bool valid = false;
};

// Checks a base address (http or https, a host, nothing that could break the URL) and a key of
// exactly 32 hex digits.
AccountSettings MakeAccountSettings(const std::string& server, const std::string& key_hex);

// A reply: narrow key/value pairs in order, and the server's user record as JSON where one came.
struct AccountReply {
  std::vector<std::pair<std::string, std::string>> values;
  std::optional<Json::Value> user;  // to be converted into the child "TavoUser"
  bool decrypt_user = false;        // "username", "intro", "city", "country" are enciphered

  void Set(const std::string& key, const std::string& value);
  const std::string* Find(const std::string& key) const;
  std::string Get(const std::string& key) const;
};

// The answers the server gives instead of a record, and what the reader shows for them.
const char* ErrorTextForCode(const std::string& answer, bool with_version);

inline constexpr const char* kNoAnswerText = "连接服务器时发生错误-1";
inline constexpr const char* kUnknownText = "未知错误-1";
inline constexpr const char* kBadUserText = "读取用户信息失败-1";

// The profile texts of an edit; wide texts are the user's, narrow ones pass as they are.
struct ProfileRecord {
  std::u16string country, city, username, userintro;
  std::string timezone, male, birthday, countrycode;
};

// "user_login": the sign-in reply ("data_type" "login", "succeed", "error", "etype", user, "ClientInfo").
AccountReply SignIn(const AccountSettings& s, const std::u16string& mail, const std::u16string& pass);
// "user_edit_profile" / "user_edit_intro": true when the server took the request (it answered
// anything but an error code).
bool EditProfile(const AccountSettings& s, const std::u16string& mail, const std::u16string& pass,
                 const ProfileRecord& profile);
bool EditIntro(const AccountSettings& s, const std::u16string& mail, const std::u16string& pass,
               const ProfileRecord& profile);
// "upload_photo": the upload reply ("succeed", "error", "etype", user as sent).
AccountReply UploadPhoto(const AccountSettings& s, const std::u16string& mail,
                         const std::u16string& autoken, const std::u16string& file);
// "download_user_image": the full path of the saved picture, or nullopt (nothing is written).
std::optional<std::u16string> DownloadUserImage(const AccountSettings& s, const std::u16string& url,
                                                const std::u16string& avatar_dir);
// "get_client_info": "succeed" and "error", and the token's fields as the user record.
AccountReply ReadClientInfo(const AccountSettings& s, const std::u16string& token);
// "generate_user_image_path": the file name for a user id at a local time.
std::u16string MakeUserImageName(const std::u16string& user_id, int year, int month, int day,
                                 int hour, int minute, int second);

// The server's avatar name reduced to a plain file name: letters, digits, '-', '_', '.', no "..".
// Empty when nothing usable remains.
std::string SafeAvatarName(const std::string& name);

}  // namespace account
