// Closing the reader: the native close, the exit dialog, and save-and-quit.
#include "reader_settings.h"
#include "reader_window.h"

#include <cstdio>
#include <ctime>
// ENDMARK-TEMP
static inline void EndMarkTemp(const char* what) { timespec t; clock_gettime(CLOCK_MONOTONIC, &t); std::fprintf(stderr, "[endmark %ld.%03ld] %s\n", (long)t.tv_sec, t.tv_nsec / 1000000, what); }


void ReaderWindow::SaveAndQuit() {
  ZuGuiArgs position;
  Exec(u"contentView", u"DefaultContet", u"GetCurrentPage", &position);
  EndMarkTemp("got page");
  SendDataCommand("exit_module", &position);
  EndMarkTemp("exit_module sent");
  QuitLoop();
  EndMarkTemp("quit loop asked");
}

void ReaderWindow::SaveWindowRect() {
  if (!window) return;
  RECT r = {};
  if (!GetWindowRect(window->GetHWND(), &r)) return;
  SaveWindowPos(r.left, r.top, r.right, r.bottom);
}

void ReaderWindow::OnNativeClose(ZuObject*, ZuGuiArgs*) {
  EndMarkTemp("native close");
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
  if (window && book_open) SaveWindowRect();
  if (id == "ExitNow") {
    if (book_open) SaveAndQuit();
    else QuitLoop();
  } else if (id == "checkCloseQuery") {
    WriteIniString(u"USER", u"CLOSEQUERY", args->GetChildString("Value") == "true" ? u"false" : u"true");
  }
}
