// The account commands of the document object. The dispatcher has already registered the
// caller's listener under the command's key ("handleLogin" or "handleDownload") when one of these
// runs; each runs on the caller's thread, reads its request keys from `args` and either answers in
// `args` at once or posts its work to a worker thread (GetWorkerThreadTable()) and answers later
// through doc.FireEvent("HandleUserLogin" / "handleDownload", reply) on that thread.
#pragma once

class objDocument;
class ZuGuiArgs;

namespace account {

void UserLogin(objDocument& doc, ZuGuiArgs* args);             // "user_login"
void UserEditProfile(objDocument& doc, ZuGuiArgs* args);       // "user_edit_profile"
void UserEditIntro(objDocument& doc, ZuGuiArgs* args);         // "user_edit_intro"
void UploadPhoto(objDocument& doc, ZuGuiArgs* args);           // "upload_photo"
void DownloadUserImage(objDocument& doc, ZuGuiArgs* args);     // "download_user_image"
void GetClientInfo(objDocument& doc, ZuGuiArgs* args);         // "get_client_info"
void GenerateUserImagePath(objDocument& doc, ZuGuiArgs* args); // "generate_user_image_path"
void GetUserImageDir(objDocument& doc, ZuGuiArgs* args);       // "get_user_image_dir"

}  // namespace account
