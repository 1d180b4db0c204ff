// Opening a book: the main tool bar's add button, the file dialog, and the reply of "open_txt".
#include <algorithm>

#include "reader_settings.h"
#include "reader_window.h"

void ReaderWindow::OnMainToolBarEvent(ZuObject*, ZuGuiArgs* args) {
  if (!args || args->GetString() != "btnMainAdd") return;
  OpenBookWithDialog();
}

void ReaderWindow::OpenBookWithDialog() {
  ReaderSettings* s = ReaderSettings::Instance();
  ZuGuiArgs dialog;
  if (!s->last_book_folder.empty()) dialog.SetChildWString("path", s->last_book_folder);
  dialog.SetChildString("filter1", kOpenFilter1);
  dialog.SetChildString("filter2", kOpenFilter2);
  dialog.SetChildString("ext", "txt");
  dialog.SetChildString("title", kOpenTitle);
  Exec(nullptr, u"root", u"OpenFile", &dialog);
  std::string result = dialog.GetChildString("result");
  std::u16string resultw = dialog.GetChildWString("resultw");
  if (resultw.empty()) return;
  s->SaveReadFolder(resultw, 0);
  ZuGuiArgs request;
  if (!book_open) {
    request.SetChildString("file", result);
    request.SetChildWString("filew", resultw);
    SendDataCommand("open_txt", &request, MakeObjEventHandler(&ReaderWindow::OnOpenTxtReply, this));
  } else {
    request.SetChildWString("file_name", resultw);
    SendDataCommand("open_new_window", &request);
  }
}

void ReaderWindow::OnOpenTxtReply(dataObj*, ZuGuiArgs* reply) {
  // storeLink answers on its worker thread; the window, its title and placement and the book-open
  // state are only touched on the UI thread.
  PostReply(&ReaderWindow::HandleOpenTxtReply, reply);
}

void ReaderWindow::HandleOpenTxtReply(ZuGuiArgs* reply) {
  if (!reply) return;
  if (reply->GetChildString("error") != "false") {
    SetWidgetValueW(window, u"ReaderPreview", u"ErrorOpenMsg",
                    u"载入文档" + reply->GetChildWString("doc_name") + u"时发生错误");
    SetWidgetValue(window, u"ReaderPreview", u"error_open_tab", "2");
    return;
  }
  std::u16string file_name = reply->GetChildWString("file_name");
  open_book_name = file_name;
  if (window) SetWindowTextW(window->GetHWND(), (file_name + u" - TavoReader").c_str());

  if (ZuGuiArgs* pages = reply->GetChild("pages")) {
    std::string max_line = reply->GetChildString("max_line_len");
    if (!max_line.empty()) pages->SetChildString("max_line_len", max_line);
    Exec(u"contentView", u"DefaultContet", u"Set", pages);
  }
  {
    ZuGuiArgs pos;
    pos.SetChildString("Value", reply->GetChildString("page"));
    pos.SetChildWString("other", reply->GetChildWString("other"));
    Exec(u"contentView", u"DefaultContet", u"ScrollToPage", &pos);
  }
  Exec(u"contentView", u"ListChapter", u"RemoveAll");
  if (ZuGuiArgs* chapters = reply->GetChild("chapter")) {
    int n = chapters->ItemCount();
    SetWidgetValue(window, u"contentView", u"LableIndexText", "目录(" + IntToString(n) + ")");
    if (n != 0) Exec(u"contentView", u"ListChapter", u"AddItem", chapters);
  }
  Exec(u"contentView", u"ListBookMark", u"RemoveAll");
  if (ZuGuiArgs* marks = reply->GetChild("bookmark")) {
    if (marks->ItemCount() > 0) Exec(u"contentView", u"ListBookMark", u"AddItem", marks);
  }
  PlaceWindowAfterOpen(book_open);
  book_open = true;
  RefreshUserCard();
  {
    ZuGuiArgs height;
    height.SetChildString("Value", big_user_card && signed_in ? "50" : "35");
    Exec(u"root", u"SystemBar", u"SetHeight", &height);
    ZuGuiArgs hide;
    hide.SetChildString("Value", "false");
    Exec(u"root", u"FirstCutLine", u"SetVisible", &hide);
  }
  SetWidgetValue(window, u"root", u"WorkTab", "2");
  SetWidgetValueW(window, u"root", u"file_name", file_name);
  Exec(u"contentView", u"DocTab", u"AddTab");
  for (const WCHAR* item : {u"MenuTextColor1", u"MenuTextColor2", u"MenuTextColor3", u"MenuPageStyle"}) {
    ZuGuiArgs enable;
    enable.SetChildString("Value", "true");
    Exec(u"ViewMenu", item, u"Enable", &enable);
  }
}

void ReaderWindow::PlaceWindowAfterOpen(bool was_open) {
  if (!window) return;
  HWND hwnd = window->GetHWND();
  ReaderSettings* s = ReaderSettings::Instance();
  if (s->first_run) {
    RECT area = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    // Centred, and never larger than the work area nor outside it.
    int width = std::min<int>(1086, area.right - area.left);
    int height = std::min<int>(992, area.bottom - area.top);
    int x = (area.left + area.right) / 2 - width / 2;
    int y = (area.top + area.bottom) / 2 - height / 2;
    if (x < area.left) x = area.left;
    else if (x + width > area.right) x = area.right - width;
    if (y < area.top) y = area.top;
    else if (y + height > area.bottom) y = area.bottom - height;
    SetWindowPos(hwnd, HWND_TOP, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    // The first-run size is given once; later books keep the place the user chose.
    s->first_run = false;
    return;
  }
  if (was_open) return;
  // A saved placement of any size on any monitor is restored (as it is saved).
  if (s->window_right > s->window_left && s->window_bottom > s->window_top && !IsZoomed(hwnd)) {
    MoveWindow(hwnd, s->window_left, s->window_top, s->window_right - s->window_left,
               s->window_bottom - s->window_top, TRUE);
  }
}
