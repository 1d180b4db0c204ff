// The account: profile editing, the avatar download, sign-in and the account replies.
#include "reader_window.h"

void ReaderWindow::InitEditUserProfile() {}                           // lands with the profile editor
void ReaderWindow::OnEditUserProfileEvent(ZuObject*, ZuGuiArgs*) {}   // lands with the profile editor
void ReaderWindow::OnUserImageDownloaded(dataObj*, ZuGuiArgs*) {}     // lands with the avatar download
void ReaderWindow::ShowDownloadedAvatar(ZuGuiArgs*) {}                // lands with the avatar download
void ReaderWindow::StartAutoLogin() {}                                // lands with the sign-in
void ReaderWindow::OnUserLoginEvent(ZuObject*, ZuGuiArgs*) {}         // lands with the sign-in
void ReaderWindow::InitUserLoginPopup() {}                            // lands with the sign-in
void ReaderWindow::OnUserReply(dataObj*, ZuGuiArgs*) {}               // lands with the account replies
