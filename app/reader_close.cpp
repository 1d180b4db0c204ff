// Closing the reader: the native close, the exit dialog, and save-and-quit.
#include "reader_settings.h"
#include "reader_window.h"

// The page widget fills position, and that same object goes out as the argument of "exit_module".
// Both steps come before QuitLoop, while the window is still there to ask.
void ReaderWindow::SaveAndQuit() {
  ZuGuiArgs position;
  Exec(u"contentView", u"DefaultContet", u"GetCurrentPage", &position);
  SendDataCommand("exit_module", &position);
  QuitLoop();
}

void ReaderWindow::SaveWindowRect() {
  if (!window) return;
  RECT r = {};
  if (!GetWindowRect(window->GetHWND(), &r)) return;
  SaveWindowPos(r.left, r.top, r.right, r.bottom);
}

void ReaderWindow::OnNativeClose(ZuObject*, ZuGuiArgs*) {
  if (book_open) SaveAndQuit();
  else QuitLoop();
}

void ReaderWindow::InitExitConfig() {
  BindPanel(nullptr, u"ExitConfig", &ReaderWindow::OnExitConfigEvent);
  SetWidgetValueW(window, u"ExitConfig", u"FileName", u" " + open_book_name);
}

void ReaderWindow::OnExitConfigEvent(ZuObject*, ZuGuiArgs* args) {
  if (!args) return;
  const std::string id = args->GetString();
  // Done for each event of the panel before its id is looked at, so the rectangle is stored before
  // either way of quitting.
  if (window && book_open) SaveWindowRect();
  if (id == "ExitNow") {
    if (book_open) SaveAndQuit();
    else QuitLoop();
  } else if (id == "checkCloseQuery") {
    // Stored inverted: a ticked box ("true") writes CLOSEQUERY "false", any other value writes
    // "true".
    WriteIniString(u"USER", u"CLOSEQUERY", args->GetChildString("Value") == "true" ? u"false" : u"true");
  }
}
