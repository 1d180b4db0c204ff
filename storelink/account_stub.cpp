// Account commands without an account server: every request ends as a request that got no
// answer. Replaced by the real account commands in account/.
#include <memory>

#include "account/account_commands.h"
#include "obj_document.h"
#include "worker_threads.h"

namespace account {
namespace {

std::unique_ptr<ZuGuiArgs> NoAnswer(bool login) {
  auto reply = std::make_unique<ZuGuiArgs>();
  if (login) reply->SetChildString("data_type", "login");
  reply->SetChildString("succeed", "false");
  reply->SetChildString("etype", "null");
  reply->SetChildString("error", "连接服务器时发生错误-1");
  return reply;
}

void PostNoAnswer(objDocument& doc, bool login) {
  GetWorkerThreadTable()->PostTask(kThreadDefault, [&doc, login] {
    auto reply = NoAnswer(login);
    doc.FireEvent("HandleUserLogin", reply.get());
  });
}

}  // namespace

void UserLogin(objDocument& doc, ZuGuiArgs*) { PostNoAnswer(doc, true); }
void UserEditProfile(objDocument&, ZuGuiArgs*) {}  // no event follows a profile edit
void UserEditIntro(objDocument&, ZuGuiArgs*) {}
void UploadPhoto(objDocument& doc, ZuGuiArgs*) { PostNoAnswer(doc, false); }
void DownloadUserImage(objDocument&, ZuGuiArgs*) {}  // a failed download sends nothing
void GetClientInfo(objDocument&, ZuGuiArgs* args) {
  args->SetChildString("succeed", "false");
  args->SetChildString("error", "读取用户信息失败-1");
}
void GenerateUserImagePath(objDocument&, ZuGuiArgs*) {}
void GetUserImageDir(objDocument&, ZuGuiArgs*) {}

}  // namespace account
