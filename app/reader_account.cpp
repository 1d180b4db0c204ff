// The account: sign-in (typed and automatic), the replies of the account server, the profile
// editor and the downloaded avatar. Replies arrive on storeLink's threads and are handled on the
// UI thread (PostReply), so the user record and the window flags are only touched there.
#include <sys/stat.h>

#include "base/file_name_conversions.h"
#include "reader_settings.h"
#include "reader_window.h"

namespace {

const char16_t kLogin[] = u"user-login";
const char16_t kProfile[] = u"edit-user-profile";
const char kSignInFailed[] = "登录失败";
const char kSigningIn[] = "正在登录..";
const char16_t kEditIntroText[] = u"编辑个人简介";
const char16_t kUnknownArea[] = u"UnknownArea";

// The wide form of a narrow value of the server's user tree (UTF-8 as sent).
void WidenChild(ZuGuiArgs* node, const char* key, const std::string& narrow) {
  // The wide form is stored under the key the narrow value came from, so later GetChildWString
  // calls on that key find converted text.
  node->SetChildWString(key, Utf8ToWide(narrow));
}

// Tells a timestamp from a date text: "631152000" passes, while "1990-01-01", a signed number and
// an empty text do not.
bool IsDecimal(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Only the last dot counts: "a.b.jpg" gives "a.b". A text without a dot, or one like ".jpg", gives
// an empty result, which ShowDownloadedAvatar takes as a reason to stop.
std::u16string StemBeforeLastDot(const std::u16string& text) {
  const size_t dot = text.find_last_of(u'.');
  if (dot == std::u16string::npos) return {};
  return text.substr(0, dot);
}

}  // namespace

// The placeholder shown in the password field of a remembered account: it is no password; a
// sign-in that still carries it uses the remembered token instead.
const char16_t kRememberedPasswordMark[] = u"\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";

// --- Profile editing ---------------------------------------------------------------------------

void ReaderWindow::InitEditUserProfile() {
  // The popup is filled from the record of the signed-in account, so without a record its fields
  // stay untouched.
  if (!user_record) return;
  // Cleared so that the first edit in the popup enables the apply button again in
  // OnEditUserProfileEvent.
  profile_changed = false;
  std::string birthday = user_record->GetChildString("birthday");
  // A birthday of "0" counts as not set, and the registration time stands in for it. An empty
  // birthday is not replaced.
  if (birthday == "0") birthday = user_record->GetChildString("regtime");
  // A value the account does not have shows as an empty choice, not as the list's first entry.
  const std::string male = user_record->GetChildString("male");
  // "0" is male and any other non-empty value shows as female. ApplyUserProfile maps the choice
  // back the same way, so both places must change together.
  if (male.empty())
    Exec(kProfile, u"ComboMale", u"SetEmpty");
  else
    SetWidgetValue(window, kProfile, u"ComboMale", male == "0" ? "男" : "女");
  const std::string time_zone = user_record->GetChildString("timezone");
  if (time_zone.empty())
    Exec(kProfile, u"ComboTimeZone", u"SetEmpty");
  else
    SetWidgetValue(window, kProfile, u"ComboTimeZone", time_zone);
  const std::string code = user_record->GetChildString("countrycode");
  // The region is chosen by its country code through a command of its own, not by the country's
  // name as a plain value.
  if (!code.empty()) {
    ZuGuiArgs args;
    args.SetChildString("Value", code);
    Exec(kProfile, u"ComboRegion", u"SetCountryCode", &args);
  } else {
    Exec(kProfile, u"ComboRegion", u"SetEmpty");
  }
  const std::u16string city = user_record->GetChildWString("city");
  if (!city.empty()) SetProfileValueW(window, u"ComboCity", city);
  // The birthday as the account has it: its date text, a timestamp shown as a date, or none.
  std::string birthday_text = user_record->GetChildString("birthdaystr");
  // The date text wins if there is one. Otherwise an all-digit birthday is formatted as a local
  // date and other text is shown as it is. FormatDate's empty answer for an out-of-range time also
  // ends in "SetEmpty" below.
  if (birthday_text.empty() && !birthday.empty())
    birthday_text = IsDecimal(birthday) ? FormatDate(StringToInt(birthday)) : birthday;
  if (birthday_text.empty())
    Exec(kProfile, u"time_birthday", u"SetEmpty");
  else
    SetWidgetValue(window, kProfile, u"time_birthday", birthday_text);
  SetProfileValueW(window, u"editUserName", user_record->GetChildWString("username"));
  const std::u16string intro = user_record->GetChildWString("intro");
  if (!intro.empty()) SetProfileValueW(window, u"editUserIntro", intro);
}

// Serves two editors, the full profile and the short introduction. Each has its own changed flag,
// so its button is enabled once at the first edit and not again at every keystroke.
void ReaderWindow::OnEditUserProfileEvent(ZuObject*, ZuGuiArgs* event) {
  if (!event) return;
  const std::string id = event->GetString();
  const std::string name = event->GetChildString("EventName");
  // The birthday field counts as edited only on "TimeSelect"; its other events do not enable the
  // apply button. For the other fields, whatever event arrives counts.
  const bool change = id == "editUserIntro" || id == "editUserName" || id == "ComboRegion" || id == "ComboCity" ||
                      id == "ComboTimeZone" || id == "ComboMale" || (id == "time_birthday" && name == "TimeSelect");
  if (change && !profile_changed) {
    ZuGuiArgs enable;
    enable.SetChildString("Value", "true");
    Exec(kProfile, u"btnApplyUserProfile", u"Enable", &enable);
    profile_changed = true;
  }
  if (id == "btnApplyUserProfile") ApplyUserProfile();
  if (!intro_changed && id == "editUserIntro2") {
    ZuGuiArgs enable;
    enable.SetChildString("Value", "true");
    Exec(u"edit-selfintro", u"SaveUserIntro", u"Enable", &enable);
    intro_changed = true;
  }
}

// The token of this session: the one kept in memory since the sign-in, else the remembered one.
std::u16string ReaderWindow::CurrentClientInfo() {
  // The stored token is read only while the one in memory is empty, and is then kept. Memory must
  // come first: HandleUserReply stores an empty CLIENT when the account is not to be remembered,
  // though the session still has its token.
  if (client_info.empty()) client_info = ReadIniString(u"USER", u"CLIENT");
  return client_info;
}

// The close command goes to the popup layer and does not name a popup. Asking popup_id first keeps
// the command from being sent when that popup is not up.
void ReaderWindow::ClosePopupIfOpen(const char16_t* popup_id) {
  if (!window) return;
  ZuGuiArgs visible;
  window->ExecCmd(nullptr, popup_id, u"IsVisible", &visible);
  if (visible.GetChildString("Value").empty()) return;  // not open
  ZuGuiArgs close;
  close.SetChildString("command", "anime_destory");
  Exec(nullptr, u"root", u"popup_layer", &close);
}

// Checks the fields, signs the edit with the mail and token decoded from the client info, and
// sends it. The user record is left alone here; HandleProfileReply copies pending_profile into it
// once the server accepts.
void ReaderWindow::ApplyUserProfile() {
  const std::u16string name = GetProfileValueW(u"editUserName", window);
  if (name.empty()) {
    SetWidgetValue(window, kProfile, u"ProfileTipTab", "2");
    return;
  }
  const std::u16string intro = GetProfileValueW(u"editUserIntro", window);
  {
    ZuGuiArgs limit;
    Exec(kProfile, u"editUserIntro", u"CheckLimit", &limit);
    // Only an explicit "true" passes, so an element that gives no answer also stops the edit.
    if (limit.GetChildString("Value") != "true") {
      SetWidgetValue(window, kProfile, u"ProfileTipTab2", "2");
      return;
    }
  }
  // Both tips return to their neutral tab, which clears a warning left by an earlier attempt.
  SetWidgetValue(window, kProfile, u"ProfileTipTab", "1");
  SetWidgetValue(window, kProfile, u"ProfileTipTab2", "1");
  ZuGuiArgs region;
  Exec(kProfile, u"ComboRegion", u"Get", &region);
  const std::u16string country = region.GetChildWString("ValueW");
  const std::string country_code = region.GetChildString("countrycode");
  const std::u16string city = GetProfileValueW(u"ComboCity", window);
  const std::string time_zone = GetWidgetValue(kProfile, u"ComboTimeZone", window);
  const std::string gender = GetWidgetValue(kProfile, u"ComboMale", window);
  const std::string birthday = GetWidgetValue(kProfile, u"time_birthday", window);
  // No gender chosen stays none: it is not sent as "1" (female).
  const std::string male = gender == "男" ? "0" : gender.empty() ? "" : "1";

  // The same object carries the question and the answer: "ClientInfo" goes in, "succeed" and
  // "TavoUser" come back. CurrentClientInfo is used because the token may exist only in memory.
  ZuGuiArgs info;
  info.SetChildWString("ClientInfo", CurrentClientInfo());
  SendDataCommand("get_client_info", &info);
  ZuGuiArgs* user = info.GetChild("TavoUser");
  if (info.GetChildString("succeed") != "true" || !user) {
    // Nothing is known to sign the edit with: nothing is sent and nothing changes.
    ClosePopupIfOpen(kProfile);
    return;
  }
  // This function holds its own reference to the request and releases it after the send at the
  // end.
  ZuGuiArgs* request = new ZuGuiArgs();
  request->SetChildWString("mail", NarrowToWide(user->GetChildString("mail"), 0));
  request->SetChildWString("pass", NarrowToWide(user->GetChildString("pass"), 0));
  request->SetChildWString("country", country);
  request->SetChildWString("city", city);
  request->SetChildWString("username", name);
  request->SetChildWString("userintro", intro);
  request->SetChildString("timezone", time_zone);
  request->SetChildString("male", male);
  request->SetChildString("birthday", birthday);
  request->SetChildString("countrycode", country_code);

  // Kept until the server answers; the record and the card change only when it accepts.
  if (pending_profile) pending_profile->Release();
  // A second object is needed because the record's keys differ from the request's: "intro" here is
  // "userintro" there, and "birthdaystr" and "country_city" are not sent. A newer edit replaces
  // the one still waiting.
  pending_profile = new ZuGuiArgs();
  pending_profile->SetChildWString("username", name);
  pending_profile->SetChildWString("country", country);
  pending_profile->SetChildWString("city", city);
  pending_profile->SetChildWString("intro", intro);
  pending_profile->SetChildString("male", male);
  pending_profile->SetChildString("birthday", birthday);
  pending_profile->SetChildString("birthdaystr", birthday);
  pending_profile->SetChildString("timezone", time_zone);
  pending_profile->SetChildString("countrycode", country_code);
  // Country "A" with city "B" gives "A/B"; without a city it is just "A", with no trailing slash.
  // HandleUserReply builds the same form at sign-in.
  pending_profile->SetChildWString("country_city", city.empty() ? country : country + u"/" + city);
  ZuGuiArgs enable;
  enable.SetChildString("Value", "false");
  // The button is disabled and the flag cleared before the send, so an edit made while the answer
  // is awaited enables the button again.
  Exec(kProfile, u"btnApplyUserProfile", u"Enable", &enable);
  profile_changed = false;
  SendDataCommand("user_edit_profile", request, MakeObjEventHandler(&ReaderWindow::OnUserReply, this));
  request->Release();
}

// Takes pending_profile out of the window first, so both ways out release it exactly once and a
// repeated reply finds nothing to apply.
void ReaderWindow::HandleProfileReply(ZuGuiArgs* reply) {
  ZuGuiArgs* pending = pending_profile;
  pending_profile = nullptr;
  // A success with no edit waiting is treated like a refusal: the tip changes to tab "3", and the
  // record and the popup stay as they are.
  if (reply->GetChildString("succeed") != "true" || !pending) {
    if (pending) pending->Release();
    SetWidgetValue(window, kProfile, u"ProfileTipTab", "3");
    return;
  }
  if (user_record) {
    // The keys are split by how ApplyUserProfile stored them: these as wide texts, the next group
    // as narrow ones. A new profile field must join the matching list, or the record keeps its old
    // value.
    for (const char* key : {"username", "country", "city", "intro", "country_city"})
      user_record->SetChildWString(key, pending->GetChildWString(key));
    for (const char* key : {"male", "birthday", "birthdaystr", "timezone", "countrycode"})
      user_record->SetChildString(key, pending->GetChildString(key));
    const std::u16string name = pending->GetChildWString("username");
    SetWidgetValueW(window, u"BigAvatarProfile", u"username", name);
    if (!big_user_card) SetWidgetValueW(window, u"SystemBar", u"btnTavoUser", name);
    const std::u16string intro = pending->GetChildWString("intro");
    // The prompt for an empty introduction is shown on the card only; the record keeps the empty
    // text, so the prompt never comes back as the user's own words.
    SetWidgetValueW(window, u"BigAvatarProfile", u"intro", intro.empty() ? kEditIntroText : intro);
    Exec(u"SystemBar", u"btnTavoUser", u"LoadJsonData", user_record);
  }
  pending->Release();
  ClosePopupIfOpen(kProfile);
}

// --- Avatar download ---------------------------------------------------------------------------

void ReaderWindow::OnUserImageDownloaded(dataObj*, ZuGuiArgs* reply) {
  // This runs on the download's thread, so it only checks and hands over. A reply without a file
  // is dropped here and the current avatar stays.
  if (!reply || !window) return;
  if (reply->GetChildWString("file").empty()) return;
  PostReply(&ReaderWindow::HandleUserImageDownloaded, reply);
}

void ReaderWindow::HandleUserImageDownloaded(ZuGuiArgs* reply) {
  // The path is kept in the window because ShowDownloadedAvatar reads it from there and not from
  // its argument, which is why null can be passed.
  downloaded_avatar_file = reply->GetChildWString("file");
  ShowDownloadedAvatar(nullptr);
}

// Converts the downloaded picture, restricts access to the resulting set, stores its paths and
// name, then shows it. For "/p/u7.jpg" the base is "/p/u7", giving "/p/u7.png", "/p/u760.png" and
// so on.
void ReaderWindow::ShowDownloadedAvatar(ZuGuiArgs*) {
  {
    ZuGuiArgs convert;
    convert.SetChildWString("path", downloaded_avatar_file);
    Exec(nullptr, u"root", u"ConvertImage", &convert);
  }
  if (!user_record) return;
  const std::u16string base = StemBeforeLastDot(downloaded_avatar_file);
  if (base.empty()) return;
  // The stored name comes from the account's picture and not from the local file. HandleUserReply
  // adds ".jpg" to it and compares: picture "u7.jpg" is stored as "u7" and matches at the next
  // sign-in, so no new download starts.
  const std::u16string name = StemBeforeLastDot(NarrowToWide(user_record->GetChildString("picture"), 0));
  if (name.empty()) return;
  // The picture set is the user's own: readable by no one else.
  for (const char16_t* suffix : {u".png", u"60.png", u"60.jpg", u"30.png", u"30.jpg", u"20.png", u"20.jpg"}) {
    std::string file;
    // A name that cannot be converted is skipped, and the result of chmod is not looked at, so one
    // absent size does not hold up the others.
    if (base::WideToFileName(base + suffix, &file)) chmod(file.c_str(), 0600);
  }
  WriteIniPath(u"USER", u"PHOTOBIG", base + u".png");
  WriteIniPath(u"USER", u"PHOTOSMALL", base + u"20.png");
  WriteIniString(u"USER", u"PHOTONAME", name);
  ShowStoredAvatar(name);
}

// --- Sign-in -----------------------------------------------------------------------------------

// The "user_login" request of the remembered account (the window's client info) with the next
// sign-in count; null when nothing is remembered.
ZuGuiArgs* ReaderWindow::BuildRememberedLogin() {
  // The window's client_info must be set before this call: StartAutoLogin loads it, while
  // RetryAutoLogin relies on what is already there. The caller owns the returned request and must
  // release it.
  ZuGuiArgs info;
  info.SetChildWString("ClientInfo", client_info);
  SendDataCommand("get_client_info", &info);
  ZuGuiArgs* user = info.GetChild("TavoUser");
  if (info.GetChildString("succeed") != "true" || !user) return nullptr;
  ZuGuiArgs* request = new ZuGuiArgs();
  request->SetChildWString("mail", NarrowToWide(user->GetChildString("mail"), 0));
  request->SetChildWString("pass", NarrowToWide(user->GetChildString("pass"), 0));
  // Counted only after the credentials were found, so an attempt that has nothing to send does not
  // use up a number.
  ++login_counter;
  request->SetChildString("login_session_count", IntToString(login_counter));
  return request;
}

// With nothing remembered the buttons stay as they are. Otherwise the automatic sign-in button
// takes the place of the login button before the request goes out; HandleUserReply hides both on
// success.
void ReaderWindow::StartAutoLogin() {
  client_info = ReadIniString(u"USER", u"CLIENT");
  ZuGuiArgs* request = BuildRememberedLogin();
  if (!request) return;
  ZuGuiArgs show;
  show.SetChildString("Value", "true");
  Exec(u"SystemBar", u"btnAutoLogin", u"SetVisible", &show);
  ZuGuiArgs hide;
  hide.SetChildString("Value", "false");
  Exec(u"SystemBar", u"btnLogin", u"SetVisible", &hide);
  SendDataCommand("user_login", request, MakeObjEventHandler(&ReaderWindow::OnUserReply, this));
  request->Release();
}

// Turns back what ShowSignInFailure displayed, from the label to the context tab and the retry
// button, before sending again. The button stays disabled until another failure, so one attempt
// cannot be started twice from it.
void ReaderWindow::RetryAutoLogin() {
  ZuGuiArgs* request = BuildRememberedLogin();
  if (!request) return;
  SetWidgetValue(window, u"SystemBar", u"btnAutoLogin", kSigningIn);
  // Asks for a repaint of the whole client area without erasing the background first.
  if (window) InvalidateRect(window->GetHWND(), nullptr, FALSE);
  SetWidgetValue(window, u"root", u"AutoLoginContextTab", "1");
  ZuGuiArgs disable;
  disable.SetChildString("Value", "false");
  Exec(u"root", u"RetryAutoLogin", u"Enable", &disable);
  SendDataCommand("user_login", request, MakeObjEventHandler(&ReaderWindow::OnUserReply, this));
  request->Release();
}

// Only the buttons are swapped back. A request already sent is not withdrawn, and its reply is
// still handled by HandleUserReply.
void ReaderWindow::CancelAutoLogin() {
  ZuGuiArgs hide;
  hide.SetChildString("Value", "false");
  Exec(u"SystemBar", u"btnAutoLogin", u"SetVisible", &hide);
  ZuGuiArgs show;
  show.SetChildString("Value", "true");
  Exec(u"SystemBar", u"btnLogin", u"SetVisible", &show);
}

void ReaderWindow::InitUserLoginPopup() {
  // The popup has to be filled first, since the result decides which field gets the focus.
  const bool mail_filled = FillUserLoginPopup();
  // Keys typed at once go into the popup: the mail box, or the password box after a remembered address.
  ZuGuiArgs none;
  Exec(kLogin, mail_filled ? u"UserPassWord" : u"EditUserEmail", u"SetFocus", &none);
}

// Returns true only when a remembered address was put into the mail box. The two check boxes are
// restored from the settings even when no account can be decoded.
bool ReaderWindow::FillUserLoginPopup() {
  const std::u16string remembered = ReadIniString(u"USER", u"CLIENT");
  const std::u16string rem_pass = ReadIniString(u"USER", u"REMPASS");
  const std::u16string auto_login = ReadIniString(u"USER", u"AUTOLOGIN");
  SetWidgetValue(window, kLogin, u"chkRemPass", WideToNarrow(rem_pass, 0));
  SetWidgetValue(window, kLogin, u"chkAutoLogin", WideToNarrow(auto_login, 0));
  // Cleared before the lookup, so the early return below cannot leave the token of a previously
  // shown account for SignInFromPopup to use.
  remembered_mail_.clear();
  remembered_pass_.clear();
  ZuGuiArgs info;
  info.SetChildWString("ClientInfo", remembered);
  SendDataCommand("get_client_info", &info);
  ZuGuiArgs* user = info.GetChild("TavoUser");
  if (info.GetChildString("succeed") != "true" || !user) return false;
  const std::u16string mail = NarrowToWide(user->GetChildString("mail"), 0);
  SetWidgetValueW(window, kLogin, u"EditUserEmail", mail);
  if (rem_pass == u"true") {
    // The field never holds the password: a mark that the remembered token signs in.
    remembered_mail_ = mail;
    remembered_pass_ = NarrowToWide(user->GetChildString("pass"), 0);
    SetWidgetValueW(window, kLogin, u"UserPassWord", kRememberedPasswordMark);
  }
  return !mail.empty();
}

// Keeps one rule between the two check boxes: automatic sign-in implies remembering. Switching
// remembering off also switches automatic sign-in off, and switching automatic sign-in on also
// switches remembering on; both settings are stored at once.
void ReaderWindow::OnUserLoginEvent(ZuObject*, ZuGuiArgs* event) {
  if (!event) return;
  const std::string id = event->GetString();
  const std::string value = event->GetChildString("Value");
  if (id == "btnUserLogin" || id == "user-login") {
    SignInFromPopup();
  } else if (id == "chkRemPass") {
    // An event without a value carries no new state of the box, so the setting is not overwritten
    // with an empty text.
    if (value.empty()) return;
    WriteIniString(u"USER", u"REMPASS", NarrowToWide(value, 0));
    if (value == "false") {
      SetWidgetValue(window, kLogin, u"chkAutoLogin", "false");
      // Only the stored settings change here. client_info in memory is kept, so a session that is
      // already signed in goes on working.
      WriteIniString(u"USER", u"AUTOLOGIN", u"false");
      // Not remembered any more: the stored token goes at once.
      WriteIniString(u"USER", u"CLIENT", u"");
    }
  } else if (id == "chkAutoLogin") {
    if (value.empty()) return;
    WriteIniString(u"USER", u"AUTOLOGIN", NarrowToWide(value, 0));
    if (value == "true") {
      SetWidgetValue(window, kLogin, u"chkRemPass", "true");
      WriteIniString(u"USER", u"REMPASS", u"true");
    }
  }
}

// Checks the input in order, mail first and password second, and stops at the first problem with a
// tip. The request is sent only when both pass; its answer arrives through OnUserReply.
void ReaderWindow::SignInFromPopup() {
  {
    ZuGuiArgs focus;
    Exec(kLogin, u"btnCancelUserLogin", u"IsFocus", &focus);
    // The sign-in event can come while the cancel button has the focus. It then means cancel: the
    // popup closes and nothing is checked, stored or sent.
    if (focus.GetChildString("Value") == "true") {
      ZuGuiArgs close;
      close.SetChildString("command", "anime_destory");
      Exec(nullptr, u"root", u"popup_layer", &close);
      return;
    }
  }
  // Each field is read once in both forms: the narrow text serves the checks, the wide text goes
  // into the request.
  ZuGuiArgs mail_args, pass_args;
  Exec(kLogin, u"EditUserEmail", u"Get", &mail_args);
  Exec(kLogin, u"UserPassWord", u"Get", &pass_args);
  const std::u16string mail_w = mail_args.GetChildWString("ValueW");
  const std::string mail = mail_args.GetChildString("Value");
  // Not const, because the mark may be exchanged for the remembered token below. That also needs
  // the mail to be unchanged: with another address in the box, the field's text is sent as it
  // stands.
  std::u16string pass_w = pass_args.GetChildWString("ValueW");
  const std::string pass = pass_args.GetChildString("Value");
  const std::string rem_pass = GetWidgetValue(kLogin, u"chkRemPass", window);
  const std::string auto_login = GetWidgetValue(kLogin, u"chkAutoLogin", window);

  if (mail.empty()) {
    SetWidgetValue(window, kLogin, u"TabTipMailEmpty", "2");
    return;
  }
  const size_t at = mail.find('@');
  const size_t dot = at == std::string::npos ? std::string::npos : mail.find('.', at);
  if (at == std::string::npos || dot == std::string::npos || dot == at + 1) {
    SetWidgetValue(window, kLogin, u"TabTipMailEmpty", "3");
    return;
  }
  SetWidgetValue(window, kLogin, u"TabTipMailEmpty", "1");
  if (pass.empty()) {
    SetWidgetValue(window, kLogin, u"TabTipPassEmpty", "2");
    return;
  }
  SetWidgetValue(window, kLogin, u"TabTipPassEmpty", "1");
  SetWidgetValue(window, kLogin, u"TabTipOther", "1");
  // Stored before the request goes out, because HandleUserReply reads REMPASS back from the
  // settings to decide whether the new token may be written to disk.
  WriteIniString(u"USER", u"REMPASS", NarrowToWide(rem_pass, 0));
  WriteIniString(u"USER", u"AUTOLOGIN", NarrowToWide(auto_login, 0));
  // The remembered account still shows its mark: sign in with its token.
  if (pass_w == kRememberedPasswordMark && !remembered_pass_.empty() && mail_w == remembered_mail_)
    pass_w = remembered_pass_;
  // Shows the working state; ShowSignInFailure sets this tab back to "1", and a success closes the
  // popup.
  SetWidgetValue(window, kLogin, u"loginWorkTab", "2");
  ZuGuiArgs* request = new ZuGuiArgs();
  request->SetChildWString("mail", mail_w);
  request->SetChildWString("pass", pass_w);
  SendDataCommand("user_login", request, MakeObjEventHandler(&ReaderWindow::OnUserReply, this));
  request->Release();
}

// --- Account replies ---------------------------------------------------------------------------

void ReaderWindow::OnUserReply(dataObj*, ZuGuiArgs* reply) {
  // Sorts the replies on the thread they arrive on and touches no window state; the posted
  // handlers do the work on the UI thread.
  if (!reply) return;
  const std::string type = reply->GetChildString("data_type");
  // The avatar upload's answer is the one reply of this event without a "data_type".
  if (type.empty()) {
    PostReply(&ReaderWindow::HandleUploadReply, reply);
    return;
  }
  // Other types are dropped before posting, so a new kind of reply must be added here as well as
  // in HandleUserReply.
  if (type != "login" && type != "profile" && type != "intro") return;
  PostReply(&ReaderWindow::HandleUserReply, reply);
}

// Passes profile and introduction replies on and handles the sign-in itself: it rebuilds the user
// record, picks the avatar, updates the system bar and last stores the token.
void ReaderWindow::HandleUserReply(ZuGuiArgs* reply) {
  const std::string type = reply->GetChildString("data_type");
  if (type == "profile") {
    HandleProfileReply(reply);
    return;
  }
  if (type == "intro") {
    HandleIntroReply(reply);
    return;
  }
  if (type != "login") return;
  if (reply->GetChildString("succeed") != "true") {
    ShowSignInFailure(reply);
    return;
  }
  const std::string client = reply->GetChildString("ClientInfo");
  const std::u16string photo_name = ReadIniString(u"USER", u"PHOTONAME");
  // Rebuilds the server's file name from the stored stem: "u7" becomes "u7.jpg". With nothing
  // stored it is just ".jpg".
  const std::string stored_name = WideToNarrow(photo_name, 0) + ".jpg";
  // The old record goes even if the reply has no "TavoUser"; the window then holds an empty record
  // instead of the previous account's data.
  if (user_record) user_record->Release();
  user_record = new ZuGuiArgs();
  ZuGuiArgs* user = reply->GetChild("TavoUser");
  std::string picture;
  if (user) {
    // The narrow values are copied out before WidenChild writes to the same keys, since they are
    // still needed below for the joined place and the emptiness checks.
    const std::string username = user->GetChildString("username");
    const std::string country = user->GetChildString("country");
    const std::string city = user->GetChildString("city");
    const std::string intro = user->GetChildString("intro");
    picture = user->GetChildString("picture");
    WidenChild(user, "username", username);
    WidenChild(user, "country", country);
    WidenChild(user, "city", city);
    WidenChild(user, "intro", intro);
    const std::u16string wide_country = Utf8ToWide(country), wide_city = Utf8ToWide(city);
    user->SetChildWString("country_city", wide_city.empty() ? wide_country : wide_country + u"/" + wide_city);
    // Comes after the joined text was set, because it replaces both values when neither country
    // nor city is known. If only one is missing, the joined text above stands.
    if (country.empty() && city.empty()) {
      user->SetChildWString("country", kUnknownArea);
      user->SetChildWString("country_city", u"UnknownArea/city");
    }
    if (intro.empty()) SetWidgetValueW(window, u"BigAvatarProfile", u"intro", kEditIntroText);
    // Copied after the widening, so the record holds the wide texts and the joined place. It must
    // also hold "picture" before a download ends, as ShowDownloadedAvatar reads the name from it.
    user->CopyTo(user_record);

    // The avatar.
    auto download = [&] {
      // The lambda captures by reference and is called only within this block, while picture still
      // exists.
      ZuGuiArgs* request = new ZuGuiArgs();
      request->SetChildString("url", picture);
      SendDataCommand("download_user_image", request,
                      MakeObjEventHandler(&ReaderWindow::OnUserImageDownloaded, this));
      request->Release();
    };
    // With "u7" stored, picture "u8.jpg" is downloaded, while "u7.jpg" is shown from disk and
    // fetched again only if that fails. An account without a picture still shows a stored one;
    // with neither, the avatar is cleared.
    if (!picture.empty() && picture != stored_name) {
      download();
    } else if (!photo_name.empty()) {
      if (!ShowStoredAvatar(photo_name) && !picture.empty()) download();
    } else if (picture.empty()) {
      Exec(u"SystemBar", u"btnTavoUser", u"SetAvatarClear");
      Exec(u"SystemBar", u"btnTavoUserDropDown", u"SetAvatarClear");
      RefreshUserCard();
      avatar_shown = false;
    }

    // The system bar.
    Exec(u"SystemBar", u"btnTavoUser", u"LoadJsonData", user);
    ZuGuiArgs hide;
    hide.SetChildString("Value", "false");
    Exec(u"SystemBar", u"btnLogin", u"SetVisible", &hide);
    Exec(u"SystemBar", u"btnAutoLogin", u"SetVisible", &hide);
    signed_in = true;
    SetWidgetValueW(window, u"SystemBar", u"btnTavoUser", user_record->GetChildWString("username"));
    ZuGuiArgs enable;
    enable.SetChildString("Value", "true");
    Exec(u"MenuUser", u"MenuEditProfile", u"Enable", &enable);
    Exec(u"MenuUser", u"MenuEditAvatar", u"Enable", &enable);
    RefreshUserCard();
  }
  // The token of this sign-in: kept for the session, and in module.ini only when remembered.
  client_info = NarrowToWide(client, 0);
  // Writing the empty text matters too: it removes a token that an earlier, remembered sign-in
  // left in the settings.
  WriteIniString(u"USER", u"CLIENT", ReadIniString(u"USER", u"REMPASS") == u"true" ? client_info : u"");
  // An automatic sign-in may finish with no popup open; the check inside then sends nothing.
  ClosePopupIfOpen(kLogin);
  Exec(nullptr, u"root", u"Update");
}

// The reply does not say whether the sign-in was typed or automatic, so both places are updated:
// the popup's tips and the automatic sign-in display.
void ReaderWindow::ShowSignInFailure(ZuGuiArgs* reply) {
  const std::string etype = reply->GetChildString("etype");
  const std::string error = reply->GetChildString("error");
  SetWidgetValue(window, kLogin, u"loginWorkTab", "1");
  // "enouer" puts the server's text beside the mail field, "epass" switches to a password tip
  // without that text, and the rest, including an empty type, goes to the general tip.
  if (etype == "enouer") {
    SetWidgetValue(window, kLogin, u"LoginErrorMsg", error);
    SetWidgetValue(window, kLogin, u"TabTipMailEmpty", "4");
  } else if (etype == "epass") {
    SetWidgetValue(window, kLogin, u"TabTipPassEmpty", "3");
  } else {
    SetWidgetValue(window, kLogin, u"LoginErrorMsg2", error);
    SetWidgetValue(window, kLogin, u"TabTipOther", "2");
  }
  // An empty error leaves the text shown before in place instead of blanking it.
  if (!error.empty()) SetWidgetValue(window, u"root", u"SignInErrorInfo", error);
  SetWidgetValue(window, u"SystemBar", u"btnAutoLogin", kSignInFailed);
  SetWidgetValue(window, u"root", u"AutoLoginContextTab", "2");
  ZuGuiArgs enable;
  enable.SetChildString("Value", "true");
  // Undoes the disabling in RetryAutoLogin, so another attempt can be started.
  Exec(u"root", u"RetryAutoLogin", u"Enable", &enable);
  ZuGuiArgs update;
  update.SetChildString("Value", "true");
  Exec(nullptr, u"root", u"Update", &update);
}
