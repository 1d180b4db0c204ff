// The system bar, the user menu and the user cards.
#include "reader_window.h"

void ReaderWindow::OnSystemBarEvent(ZuObject*, ZuGuiArgs*) {}           // lands with the system bar
void ReaderWindow::OnUserMenuEvent(ZuGuiArgs*) {}                       // lands with the system bar
void ReaderWindow::OpenPopup(const std::string&) {}                     // lands with the system bar
bool ReaderWindow::ShowStoredAvatar(const std::u16string&) { return false; }  // lands with the system bar
void ReaderWindow::RefreshUserCard() {}                                 // lands with the user cards
void ReaderWindow::ShowBigUserCard() {}                                 // lands with the user cards
void ReaderWindow::ShowSmallUserCard() {}                               // lands with the user cards
