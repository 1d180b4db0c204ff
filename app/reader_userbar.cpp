// The system bar and the user menu: the avatar (choose, crop, save, upload), sign-out, the
// introduction line, retry and cancel of the automatic sign-in, the card size, the close button,
// and the card geometry of the three looks (signed out, big card, small card).
#include <sys/stat.h>

#include <cstdio>

#include "base/file_name_conversions.h"
#include "reader_settings.h"
#include "reader_window.h"

namespace {

// Turns events of the system bar, the user menu and the avatar pop-up into widget and data
// commands, and lays out the user card. OnSystemBarEvent sees the events first and hands on all
// but the close button's to OnUserMenuEvent. Saving an avatar or an introduction sends a request
// that is answered later in HandleUploadReply or HandleIntroReply; pending_upload and
// pending_intro link the two halves. RefreshUserCard draws the card from signed_in, big_user_card,
// avatar_shown, book_open and user_record, so a change to one of these has to be stored before the
// call.
const char16_t kUpload[] = u"upload-avatar";
const char16_t kEditIntroText[] = u"编辑个人简介";
const char16_t kUploadFailed[] = u"头像上传失败";
const char kImageFilter1[] = "图像文件 (*.jpg;*.jpeg;*.png;*.bmp)";
const char kImageFilter2[] = "*.jpg;*.jpg;*.jpeg;*.png;*.bmp";
const char kOpenImageTitle[] = "打开文件";
// The largest picture the avatar picker takes (the server's own limit).
constexpr long kMaxAvatarBytes = 4 * 1024 * 1024;
// Counted in UTF-16 units, because SaveIntroduction compares it with the size of a u16string.
constexpr size_t kMaxIntroLength = 128;

// A wide path as the file's own name (bytes that are not UTF-8 included); empty for none.
std::string FileName(const std::u16string& path) {
  // A failed conversion gives the empty string as well, so callers need only the one test for
  // empty before they open or stat the file.
  std::string bytes;
  return base::WideToFileName(path, &bytes) ? bytes : std::string();
}

// True only for a regular file: a folder of that name, a failed stat and an unconvertible path all
// count as absent.
bool FileExists(const std::u16string& path) {
  struct stat st {};
  const std::string name = FileName(path);
  return !name.empty() && stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A PNG or JPEG file of at most kMaxAvatarBytes, by its first bytes.
bool IsAcceptedAvatarPicture(const std::u16string& path) {
  // The content decides, not the extension: a text file renamed to .png is refused, a PNG named
  // .dat is taken. A file that cannot be opened is refused too.
  const std::string name = FileName(path);
  FILE* f = name.empty() ? nullptr : std::fopen(name.c_str(), "rb");
  if (!f) return false;
  unsigned char head[8] = {};
  const size_t n = std::fread(head, 1, sizeof head, f);
  // Stays -1 when the seek fails, and ftell gives -1 on its own failure, so the size test below
  // turns both into a refusal. The first bytes are read before the seek moves the position to the
  // end.
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  std::fclose(f);
  // An empty file is refused here; one of exactly 4194304 bytes still passes, one byte more does
  // not.
  if (size <= 0 || size > kMaxAvatarBytes) return false;
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // The count read matters: a PNG needs its full 8-byte signature, a JPEG only its first 3 bytes,
  // so a shorter file can never match on the zeros head was filled with.
  const bool png = n == 8 && std::equal(head, head + 8, kPng);
  const bool jpeg = n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
  return png || jpeg;
}

// For commands other than "Set", which SetWidgetValue covers. It goes through Exec and so does
// nothing once the window is gone.
void SetValue(ReaderWindow* w, const char16_t* frame, const char16_t* element, const char16_t* command,
              const char* value) {
  ZuGuiArgs args;
  args.SetChildString("Value", value);
  w->Exec(frame, element, command, &args);
}

}  // namespace

// An open menu or user card is a context layer and is hidden first, so that it does not stay up
// along with the pop-up. The pop-up's own events are bound when its document arrives, in
// OnDocumentCreated.
void ReaderWindow::OpenPopup(const std::string& layout) {
  Exec(nullptr, u"root", u"HideContextLayer");
  ZuGuiArgs args;
  args.SetChildString("document", layout);
  args.SetChildString("command", "create");
  Exec(nullptr, u"root", u"popup_layer", &args);
}

// Also bound to the upload-avatar pop-up, which is why that pop-up's choose and apply buttons are
// handled beside those of the bar. The id says which element sent the event; the event name
// matters only for the introduction line, which reports the end of its editing that way.
void ReaderWindow::OnSystemBarEvent(ZuObject* sender, ZuGuiArgs* event) {
  if (!event) return;
  const std::string id = event->GetString();
  const std::string name = event->GetChildString("EventName");
  if (id == "btnChangeAvatar" || id == "btnTavoUserDropDown") {
    OpenPopup("viewclient/uploadavatar.xml");
  } else if (id == "btnSelectAvatarImage") {
    ChooseAvatarImage();
  } else if (id == "btnApplyAvatar") {
    ApplyAvatar();
  } else if (id == "checkBIGAVATAR") {
    if (event->GetChildString("Value") == "true")
      ShowBigUserCard();
    else
      ShowSmallUserCard();
  } else if (id == "SignOut") {
    SignOut();
  } else if (id == "RetryAutoLogin") {
    RetryAutoLogin();
  } else if (id == "CancelAutoLogin") {
    CancelAutoLogin();
  } else if (id == "EditUserProfile") {
    OpenPopup("viewclient/editprofile.xml");
  } else if (id == "btnEditUserIntro") {
    // Editing starts from the text in the record, not from the one on the card: for an empty
    // introduction the card shows a prompt, which must not become the text being edited.
    if (user_record) {
      intro_changed = false;
      ZuGuiArgs args;
      args.SetChildWString("Value", user_record->GetChildWString("intro"));
      Exec(u"SystemBar", u"LayoutUserIntro", u"EditHoverNow", &args);
    }
  } else if (id == "LayoutUserIntro" && name == "LayoutEditEnd") {
    SaveIntroduction(event->GetChildWString("text"));
  } else if (id == "btnMainAdd") {
    OnMainToolBarEvent(sender, event);
  } else if (id == "BtnClose") {
    // With no book open there is no reading place to keep, so the loop ends without a question.
    if (!book_open) {
      QuitLoop();
      return;
    }
    // Only the exact value "false" turns the question off; a missing key reads as empty and still
    // asks.
    if (ReadIniString(u"USER", u"CLOSEQUERY") != u"false") {
      OpenPopup("message_box/logout.xml");
      return;
    }
    // Each way through the close button returns, so nothing is sent to the menu handler after the
    // loop was told to end.
    SaveWindowRect();
    SaveAndQuit();
    return;
  }
  // Reached by handled and unhandled ids alike. That is harmless as long as the ids of the two
  // methods stay distinct: an id added to both would be acted on twice.
  OnUserMenuEvent(event);
}

void ReaderWindow::OnUserMenuEvent(ZuGuiArgs* event) {
  if (!event) return;
  const std::string id = event->GetString();
  if (id == "MenuHistory") {
    OpenPopup("viewclient/history.xml");
  } else if (id == "MenuOption") {
    OpenPopup("viewclient/option.xml");
  } else if (id == "MenuOpen") {
    // OpenPopup hides the menu for the other entries; the file dialog and the new window do not
    // pass through it, so these two hide the menu themselves.
    Exec(nullptr, u"root", u"HideContextLayer");
    OpenBookWithDialog();
  } else if (id == "MenuNewWindow") {
    Exec(nullptr, u"root", u"HideContextLayer");
    ZuGuiArgs args;
    // An empty name, as no book is chosen for the new window here.
    args.SetChildWString("file_name", u"");
    SendDataCommand("open_new_window", &args);
  } else if (id == "MenuEditProfile") {
    OpenPopup("viewclient/editprofile.xml");
  } else if (id == "MenuEditAvatar") {
    OpenPopup("viewclient/uploadavatar.xml");
  } else if (id == "MenuAbout") {
    OpenPopup("viewclient/about.xml");
  } else if (id == "MenuSupport") {
    OpenPopup("viewclient/support.xml");
  } else if (id == "MenuClearData") {
    // Empties the stored sign-in only. The session in memory goes on, unlike in SignOut, which
    // clears client_info as well.
    WriteIniString(u"USER", u"CLIENT", u"");
    SetWidgetValue(window, u"MenuUser", u"TabClearUserData", "2");
  }
}

// Only shows the chosen picture in the pop-up; nothing is written or sent before ApplyAvatar.
void ReaderWindow::ChooseAvatarImage() {
  ZuGuiArgs args;
  args.SetChildString("filter1", kImageFilter1);
  args.SetChildString("filter2", kImageFilter2);
  args.SetChildString("ext", "*.jpg");
  args.SetChildString("title", kOpenImageTitle);
  const std::u16string folder = ReaderSettings::Instance()->last_image_folder;
  if (!folder.empty()) args.SetChildWString("path", folder);
  Exec(nullptr, u"root", u"OpenFile", &args);
  // The arguments carry the answer back: OpenFile puts the chosen path in "resultw". Empty means
  // nothing was chosen, and the pop-up stays as it was.
  const std::u16string file = args.GetChildWString("resultw");
  if (file.empty()) return;
  if (!IsAcceptedAvatarPicture(file)) {
    // Not a picture the avatar takes: say so and keep what was chosen before.
    SetWidgetValue(window, kUpload, u"AvatarTipTab", "2");
    return;
  }
  // AvatarTipTab picks the message in the pop-up: 1 after a picture was accepted, 2 when it was
  // refused, 3 when saving failed, 4 when the upload failed and 5 while it runs.
  SetWidgetValue(window, kUpload, u"AvatarTipTab", "1");
  SetWidgetValue(window, kUpload, u"AvatarTab", "2");
  SetWidgetValueW(window, kUpload, u"AvatarSelect", file);
  // Enabled only once AvatarSelect holds a picture, because ApplyAvatar saves whatever that
  // element shows.
  SetValue(this, kUpload, u"btnApplyAvatar", u"Enable", "true");
}

// Saves the picture on this computer first and uploads it second. The settings and the card
// therefore change even if the server later refuses the picture; only the message in the pop-up
// depends on the reply.
void ReaderWindow::ApplyAvatar() {
  ZuGuiArgs uid;
  uid.SetChildString("key", "uid");
  Exec(u"SystemBar", u"btnTavoUser", u"ClientGetArgs", &uid);
  ZuGuiArgs path;
  // The file is named per account: uid 42 gives "user42" as the id the path is made from.
  path.SetChildWString("user_id", u"user" + NarrowToWide(uid.GetChildString("uid"), 0));
  SendDataCommand("generate_user_image_path", &path);
  // A path without extension, to which each use adds its own ending: for ".../a" the big picture
  // is ".../a.png", the small one ".../a20.png" and the one uploaded ".../a.jpg".
  const std::u16string file = path.GetChildWString("file_path");
  const std::u16string file_name = path.GetChildWString("file_name");
  if (file.empty()) return;  // no data folder to keep the pictures in
  ZuGuiArgs save;
  save.SetChildWString("Value", file);
  Exec(kUpload, u"AvatarSelect", u"SaveToFile", &save);
  // Exec leaves the arguments untouched when there is no window, so a missing "succeed" counts as
  // a failure only while there is one. Returning here keeps the earlier avatar in the settings and
  // on the card.
  if (window && save.GetChildString("succeed") != "true") {
    SetWidgetValue(window, kUpload, u"AvatarTipTab", "3");
    return;
  }
  // Set before RefreshUserCard below, which picks button size and padding by it.
  avatar_shown = true;
  WriteIniPath(u"USER", u"PHOTOBIG", file + u".png");
  WriteIniPath(u"USER", u"PHOTOSMALL", file + u"20.png");
  WriteIniString(u"USER", u"PHOTONAME", file_name);
  ZuGuiArgs token;
  token.SetChildString("key", "autoken");
  Exec(u"SystemBar", u"btnTavoUser", u"ClientGetArgs", &token);
  ZuGuiArgs mail;
  mail.SetChildString("key", "email");
  Exec(u"SystemBar", u"btnTavoUser", u"ClientGetArgs", &mail);
  {
    // The pop-up stays until the server has answered: a refused upload is said there
    // (HandleUploadReply), not lost behind a closed pop-up.
    pending_upload = true;
    // Disabled until the reply, so a second click cannot start another upload while pending_upload
    // stands for this one. HandleUploadReply enables it again after a failure.
    SetValue(this, kUpload, u"btnApplyAvatar", u"Enable", "false");
    SetWidgetValue(window, kUpload, u"AvatarTipTab", "5");
    ZuGuiArgs* upload = new ZuGuiArgs();
    upload->SetChildWString("file", file + u".jpg");
    upload->SetChildString("autoken", token.GetChildString("autoken"));
    upload->SetChildString("mail", mail.GetChildString("email"));
    SendDataCommand("upload_photo", upload, MakeObjEventHandler(&ReaderWindow::OnUserReply, this));
    // Gives up the reference this method got from new; the arguments must not be touched after it.
    upload->Release();
  }
  ShowAvatarSet(file);
  RefreshUserCard();
}

void ReaderWindow::HandleUploadReply(ZuGuiArgs* reply) {
  // Only the first reply after an apply counts; one that finds nothing pending must not close the
  // pop-up or change its message.
  if (!pending_upload) return;
  pending_upload = false;
  if (reply->GetChildString("succeed") == "true") {
    ClosePopupIfOpen(kUpload);
    return;
  }
  // The picture is kept here, but the account's avatar did not change: say so and allow a retry.
  const std::string error = reply->GetChildString("error");
  // The server's reason is added when there is one: "timeout" gives "头像上传失败：timeout", an empty
  // error just "头像上传失败".
  SetWidgetValueW(window, kUpload, u"AvatarTipUploadFailed",
                  error.empty() ? std::u16string(kUploadFailed) : kUploadFailed + (u"：" + NarrowToWide(error, 0)));
  SetWidgetValue(window, kUpload, u"AvatarTipTab", "4");
  SetValue(this, kUpload, u"btnApplyAvatar", u"Enable", "true");
}

// Sets bar height, toolbar, big card and menu entries here because the signed-out branch of
// RefreshUserCard leaves them alone: it only hides the small system bars and moves the file name.
void ReaderWindow::SignOut() {
  Exec(nullptr, u"root", u"HideContextLayer");
  SetValue(this, u"SystemBar", u"btnTavoUser", u"SetVisible", "false");
  SetValue(this, u"SystemBar", u"btnLogin", u"SetVisible", "true");
  SetValue(this, u"root", u"SystemBar", u"SetHeight", "35");
  SetValue(this, u"root", u"MainToolBar", u"SetVisible", "true");
  SetValue(this, u"root", u"BigAvatarProfile", u"SetVisible", "false");
  SetValue(this, u"MenuUser", u"MenuEditProfile", u"Enable", "false");
  SetValue(this, u"MenuUser", u"MenuEditAvatar", u"Enable", "false");
  // Has to be false before the RefreshUserCard at the end, which would otherwise draw a card for
  // the account just signed out.
  signed_in = false;
  // The session's token goes, in memory and in module.ini; the card shows nobody.
  client_info.clear();
  WriteIniString(u"USER", u"CLIENT", u"");
  Exec(u"SystemBar", u"btnTavoUser", u"SetAvatarClear");
  Exec(u"SystemBar", u"btnTavoUserDropDown", u"SetAvatarClear");
  SetWidgetValueW(window, u"SystemBar", u"btnTavoUser", u"");
  SetWidgetValueW(window, u"BigAvatarProfile", u"username", u"");
  SetWidgetValueW(window, u"BigAvatarProfile", u"intro", u"");
  avatar_shown = false;
  RefreshUserCard();
}

// Takes the text by value because it may be cut: 200 units become the first 128.
void ReaderWindow::SaveIntroduction(std::u16string text) {
  if (!user_record) return;
  if (text.size() > kMaxIntroLength) text.resize(kMaxIntroLength);
  // Compared after the cut, so a text that differs from the stored one only beyond the limit sends
  // no request.
  if (text == user_record->GetChildWString("intro")) return;
  ZuGuiArgs info;
  info.SetChildWString("ClientInfo", CurrentClientInfo());
  SendDataCommand("get_client_info", &info);
  ZuGuiArgs* user = info.GetChild("TavoUser");
  // Without the account's data no request can be made; returning before pending_intro is set
  // leaves nothing waiting for a reply.
  if (info.GetChildString("succeed") != "true" || !user) return;
  // The card changes when the server has taken the text (HandleIntroReply).
  pending_intro = text;
  // pending_intro is filled before the request goes out, so the reply finds it however soon it
  // comes.
  ZuGuiArgs* request = new ZuGuiArgs();
  request->SetChildWString("mail", NarrowToWide(user->GetChildString("mail"), 0));
  request->SetChildWString("pass", NarrowToWide(user->GetChildString("pass"), 0));
  request->SetChildWString("userintro", text);
  SendDataCommand("user_edit_intro", request, MakeObjEventHandler(&ReaderWindow::OnUserReply, this));
  request->Release();
}

// Taken and cleared before the result is looked at: a refused text is dropped and cannot be
// applied by a later reply.
void ReaderWindow::HandleIntroReply(ZuGuiArgs* reply) {
  const std::u16string text = pending_intro;
  pending_intro.clear();
  if (reply->GetChildString("succeed") != "true" || !user_record) return;
  user_record->SetChildWString("intro", text);
  // The record keeps the empty text while the card shows the prompt, the same rule as in
  // SetCardTexts.
  SetWidgetValueW(window, u"BigAvatarProfile", u"intro", text.empty() ? kEditIntroText : text);
  Exec(u"SystemBar", u"btnTavoUser", u"LoadJsonData", user_record);
}

// Returns false without changing anything unless the folder is known and all three sizes exist, so
// the card never shows a half-present set. For the name "a" these are a60.png, a20.png and a.png.
bool ReaderWindow::ShowStoredAvatar(const std::u16string& base_name) {
  ZuGuiArgs dir;
  SendDataCommand("get_user_image_dir", &dir);
  const std::u16string folder = dir.GetChildWString("image_dir");
  if (folder.empty() || base_name.empty()) return false;
  const std::u16string p = folder + base_name;
  if (!FileExists(p + u"60.png") || !FileExists(p + u"20.png") || !FileExists(p + u".png")) return false;
  avatar_shown = true;
  ShowAvatarSet(p);
  RefreshUserCard();
  return true;
}

// Expects the path without size or extension and does not check the files. The bar's button takes
// the 60 and 20 pictures in the current card size; the drop-down takes the full picture and is
// always big.
void ReaderWindow::ShowAvatarSet(const std::u16string& base) {
  ZuGuiArgs card;
  card.SetChildWString("ValueBig", base + u"60.png");
  card.SetChildWString("ValueSmall", base + u"20.png");
  card.SetChildWString("Size", big_user_card ? u"Big" : u"small");
  Exec(u"SystemBar", u"btnTavoUser", u"SetAvatarValue", &card);
  SetValue(this, u"SystemBar", u"btnTavoUserDropDown", u"SetPadding", "10,10,0,0");
  ZuGuiArgs drop_down;
  drop_down.SetChildWString("ValueBig", base + u".png");
  drop_down.SetChildWString("ValueSmall", base + u"20.png");
  drop_down.SetChildWString("Size", u"Big");
  Exec(u"SystemBar", u"btnTavoUserDropDown", u"SetAvatarValue", &drop_down);
}

// --- User cards ----------------------------------------------------------------------------------

namespace {

// The small card's width as the layout gives it: the big card sets its own (65 or 70), which would
// cut the name once the card is small again.
constexpr char kSmallCardWidth[] = "120";

// The size and the font go together: 55 with font 11 for the big card, 13 with font 9 for the
// small one.
void SetAvatarSize(ReaderWindow* w, bool big) {
  ZuGuiArgs args;
  args.SetChildWString("Size", big ? u"Big" : u"Small");
  args.SetChildString("size_value", big ? "55" : "13");
  args.SetChildString("font_size", big ? "11" : "9");
  args.SetChildString("circle", "true");
  w->Exec(u"SystemBar", u"btnTavoUser", u"SetAvatarSize", &args);
}

}  // namespace

void ReaderWindow::SetCardTexts() {
  if (!user_record) return;
  SetWidgetValueW(window, u"BigAvatarProfile", u"username", user_record->GetChildWString("username"));
  const std::u16string intro = user_record->GetChildWString("intro");
  SetWidgetValueW(window, u"BigAvatarProfile", u"intro", intro.empty() ? kEditIntroText : intro);
}

// The button is square, 65 with a picture and 70 without one; with a picture it also sits 8 lower.
// Both depend on avatar_shown, so this has to run again whenever that changes.
void ReaderWindow::PlaceBigCardButton() {
  Exec(u"SystemBar", u"btnTavoUser", u"SetEmpty");
  const char* size = avatar_shown ? "65" : "70";
  SetValue(this, u"SystemBar", u"btnTavoUser", u"SetWidth", size);
  SetValue(this, u"SystemBar", u"btnTavoUser", u"SetHeight", size);
  SetValue(this, u"SystemBar", u"btnTavoUser", u"SetPadding", avatar_shown ? "20,8,0,0" : "20,0,0,0");
}

// Bounds and arrow offset form a pair that PlaceSmallCardContext overwrites with its own, so a
// change of look has to set both.
void ReaderWindow::PlaceBigCardContext() {
  SetValue(this, u"root", u"UserInfoContext", u"SetBounds", avatar_shown ? "-10,60,330,305" : "-10,70,330,305");
  SetValue(this, u"root", u"UserInfoContextShadow", u"SetArrowOffset", "30");
}

void ReaderWindow::PlaceSmallCardContext() {
  SetValue(this, u"root", u"UserInfoContext", u"SetBounds", "-202,20,330,305");
  SetValue(this, u"root", u"UserInfoContextShadow", u"SetArrowOffset", "228");
}

void ReaderWindow::HideSmallSysbars() {
  SetValue(this, u"SystemBar", u"SamllSysbar", u"SetVisible", "false");
  SetValue(this, u"TitleFuncBar", u"SamllSysbar2", u"SetVisible", "false");
}

void ReaderWindow::SetSmallCardButtonHeight() {
  SetValue(this, u"SystemBar", u"btnTavoUser", u"SetHeight", avatar_shown ? "30" : "27");
}

// Called for the big card only. An open book moves the small bar into the title bar, matching the
// lower system bar of that state (50 instead of 80).
void ReaderWindow::PlaceSmallSysbar() {
  if (book_open) {
    SetValue(this, u"TitleFuncBar", u"SamllSysbar2", u"SetVisible", "true");
    SetValue(this, u"SystemBar", u"SamllSysbar", u"SetVisible", "false");
  } else {
    SetValue(this, u"SystemBar", u"SamllSysbar", u"SetPadding", "0,20,0,0");
    SetValue(this, u"SystemBar", u"SamllSysbar", u"SetVisible", "true");
    SetValue(this, u"SystemBar", u"SamllSysbar", u"Update", "true");
  }
}

// Can be called at any time to bring the card in line with the state. Signed out comes first and
// returns early, as the other two looks need an account.
void ReaderWindow::RefreshUserCard() {
  if (!signed_in) {
    HideSmallSysbars();
    SetValue(this, u"root", u"file_name", u"SetPadding", "90,0,0,0");
    return;
  }
  if (big_user_card) {
    PlaceBigCardContext();
    PlaceBigCardButton();
    SetValue(this, u"root", u"SystemBar", u"SetHeight", book_open ? "50" : "80");
    SetCardTexts();
    SetAvatarSize(this, true);
    SetValue(this, u"root", u"MainToolBar", u"SetVisible", "false");
    Exec(u"SystemBar", u"btnTavoUser", u"toFisrt");
    SetValue(this, u"SystemBar", u"btnTavoUser", u"SetVisible", "true");
    SetValue(this, u"root", u"BigAvatarProfile", u"SetVisible", "true");
    SetValue(this, u"UserInfoContext", u"checkBIGAVATAR", u"Set", "true");
    // The card is the system bar button's click context layer, which a layer lookup does not enter:
    // the root's element lookup reaches its check box.
    SetValue(this, u"root", u"checkBIGAVATAR", u"Set", "true");
    SetValue(this, u"root", u"file_name", u"SetPadding", "-100,0,0,0");
    PlaceSmallSysbar();
    return;
  }
  HideSmallSysbars();
  SetValue(this, u"root", u"file_name", u"SetPadding", "90,0,0,0");
  SetValue(this, u"root", u"BigAvatarProfile", u"SetVisible", "false");
  SetValue(this, u"root", u"MainToolBar", u"SetVisible", "true");
  PlaceSmallCardContext();
  SetValue(this, u"root", u"SystemBar", u"SetHeight", "35");
  // Without a record there is no name to show, so the button is left as it is.
  if (user_record) {
    SetSmallCardButtonHeight();
    SetCardTexts();
    SetValue(this, u"SystemBar", u"btnTavoUser", u"SetVisible", "true");
  }
}

// Undoes what ShowBigUserCard set, including the button's width, padding and place, which the
// small branch of RefreshUserCard does not restore. The choice is stored in VIEWBIG, which
// OnCreated reads at the next start.
void ReaderWindow::ShowSmallUserCard() {
  HideSmallSysbars();
  WriteIniString(u"USER", u"VIEWBIG", u"false");
  big_user_card = false;
  SetValue(this, u"root", u"file_name", u"SetPadding", "90,0,0,0");
  SetAvatarSize(this, false);
  // The small card shows the name on the button itself, while the big one has it in
  // BigAvatarProfile, so it is put back here.
  if (user_record) SetWidgetValueW(window, u"SystemBar", u"btnTavoUser", user_record->GetChildWString("username"));
  SetSmallCardButtonHeight();
  SetValue(this, u"SystemBar", u"btnTavoUser", u"SetWidth", kSmallCardWidth);
  SetValue(this, u"SystemBar", u"btnTavoUser", u"SetPadding", "-16,2,0,0");
  PlaceSmallCardContext();
  SetValue(this, u"root", u"MainToolBar", u"SetVisible", "true");
  SetValue(this, u"SystemBar", u"btnTavoUser", u"toBefore", "2");
  SetValue(this, u"root", u"BigAvatarProfile", u"SetVisible", "false");
  SetValue(this, u"root", u"SystemBar", u"SetHeight", "35");
}

// The counterpart of ShowSmallUserCard: the profile panel takes the place of the toolbar, and the
// system bar grows to 80, or to 50 with a book open. It repeats layout values of the big branch in
// RefreshUserCard, so the two must be changed together.
void ReaderWindow::ShowBigUserCard() {
  WriteIniString(u"USER", u"VIEWBIG", u"true");
  big_user_card = true;
  SetCardTexts();
  SetAvatarSize(this, true);
  PlaceBigCardButton();
  PlaceBigCardContext();
  SetValue(this, u"root", u"MainToolBar", u"SetVisible", "false");
  Exec(u"SystemBar", u"btnTavoUser", u"toFisrt");
  SetValue(this, u"root", u"BigAvatarProfile", u"SetVisible", "true");
  SetValue(this, u"root", u"file_name", u"SetPadding", "-100,0,0,0");
  SetValue(this, u"root", u"SystemBar", u"SetHeight", book_open ? "50" : "80");
  PlaceSmallSysbar();
}
