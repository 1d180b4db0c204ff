// The title and find bars, the two folding side panels, the start page with the recent books, and
// the bookmark and chapter panel.
#include "reader_settings.h"
#include "reader_window.h"
#include "win32.h"

namespace {

const char16_t kHomePage[] = u"https://tavoreader.org/";
const char16_t kSocialPage[] = u"https://tavoreader.org/social";

// The value is stored as the word "true" or "false" because RestoreSidePanels compares it with the
// exact text "false"; anything else found under the key counts as shown.
void WritePanelKey(const char16_t* key, bool shown) {
  WriteIniString(u"USERINTER", key, shown ? u"true" : u"false");
}

}  // namespace

// --- Title bar and find bar -----------------------------------------------------------------------

void ReaderWindow::OnTitleFuncBarEvent(ZuObject* sender, ZuGuiArgs* args) {
  if (!args) return;
  const std::string id = args->GetString();
  // The state travels as text under "Value", the form the other widget calls here use too.
  auto enable = [this](const WCHAR* element, bool on) {
    ZuGuiArgs a;
    a.SetChildString("Value", on ? "true" : "false");
    Exec(u"TitleFuncBar", element, u"Enable", &a);
  };
  // The two buttons work as a pair: the one pressed is disabled and its partner enabled, so the
  // disabled one marks the current mode.
  if (id == "btnDragView") {
    enable(u"btnDragView", false);
    enable(u"btnSelText", true);
  } else if (id == "btnSelText") {
    enable(u"btnDragView", true);
    enable(u"btnSelText", false);
  } else if (id == "btnHideFindBar") {
    ZuGuiArgs a;
    a.SetChildString("Value", "false");
    Exec(u"contentView", u"FindTextBar", u"SetVisible", &a);
    Exec(u"contentView", u"FindBarReDrawArea", u"Update");
  } else if (id == "checkSidebar") {
    // A checked box means folded, so "true" hides both panels and any other value opens them.
    FoldBothPanels(args->GetChildString("Value") == "true");
  } else if (id == "btnMainAdd") {
    OnMainToolBarEvent(sender, args);
  } else if (id == "MenuHistory" || id == "MenuOption" || id == "MenuNewWindow") {
    // The small bar ("SamllSysbar2") sits in this bar while a book is open: the same entries as
    // in the system bar.
    OnUserMenuEvent(args);
  }
}

// --- Side panels ----------------------------------------------------------------------------------

bool ReaderWindow::IsWidgetVisible(const WCHAR* element) {
  // The same object carries the question out and the answer back: the widget's reply is read from
  // "Value", and anything but "true" counts as hidden.
  ZuGuiArgs a;
  Exec(u"contentView", element, u"IsVisible", &a);
  return a.GetChildString("Value") == "true";
}

namespace {

// A short-lived helper that each panel method builds on its stack around `this`. It borrows the
// window and keeps no state of its own.
struct PanelOps {
  ReaderWindow* w;
  void Visible(const WCHAR* element, bool on) {
    ZuGuiArgs a;
    a.SetChildString("Value", on ? "true" : "false");
    w->Exec(u"contentView", element, u"SetVisible", &a);
  }
  // Page numbers are passed as text. RestoreSidePanels is the caller that asks for the silent
  // form; the methods answering a click use plain "Set".
  void Page(const WCHAR* element, const char* page, bool silent = false) {
    ZuGuiArgs a;
    a.SetChildString("Value", page);
    w->Exec(u"contentView", element, silent ? u"SetSilent" : u"Set", &a);
  }
  void Check(bool on) { SetWidgetValue(w->window, u"contentView", u"checkSidebar", on ? "true" : "false"); }
  void Update() { w->Exec(u"root", u"contentView", u"Update"); }
};

}  // namespace

// Folds or opens both panels in one go and records both keys. It leaves checkSidebar as it is,
// since a change of that box is what leads here from the title bar.
void ReaderWindow::FoldBothPanels(bool fold) {
  PanelOps p{this};
  WritePanelKey(u"SHOWBOOKMARK", !fold);
  WritePanelKey(u"SHOWTOOLBAR", !fold);
  p.Visible(u"BookMark", !fold);
  p.Visible(u"SepraterLeft", !fold);
  p.Visible(u"tabshowBookMarkArea", fold);
  // The tabs number their pages in opposite ways. With fold true, the two bookmark tabs go to page
  // "2" while PageShowHideTab goes to "1"; with fold false they become "1", "1" and "2".
  p.Page(u"tabshowBookMarkArea", fold ? "2" : "1");
  p.Page(u"tabHideBookMark", fold ? "2" : "1");
  p.Update();
  p.Visible(u"ReaderOptionBar", !fold);
  p.Update();
  p.Page(u"PageShowHideTab", fold ? "1" : "2");
}

void ReaderWindow::HideBookmarkPanel() {
  PanelOps p{this};
  WritePanelKey(u"SHOWBOOKMARK", false);
  // The box stands for both panels being folded, so it is checked here only if the option bar is
  // hidden already.
  if (!IsWidgetVisible(u"ReaderOptionBar")) p.Check(true);
  p.Visible(u"BookMark", false);
  p.Visible(u"SepraterLeft", false);
  p.Visible(u"tabshowBookMarkArea", true);
  p.Page(u"tabshowBookMarkArea", "2");
  p.Page(u"tabHideBookMark", "2");
  p.Update();
}

void ReaderWindow::ShowBookmarkPanel() {
  PanelOps p{this};
  WritePanelKey(u"SHOWBOOKMARK", true);
  // One visible panel is enough to make "both folded" untrue, so the box is cleared without asking
  // about the other panel.
  p.Check(false);
  p.Visible(u"BookMark", true);
  p.Visible(u"SepraterLeft", true);
  p.Visible(u"tabshowBookMarkArea", false);
  p.Page(u"tabshowBookMarkArea", "1");
  p.Page(u"tabHideBookMark", "1");
  p.Update();
}

void ReaderWindow::HidePageOptionPanel() {
  PanelOps p{this};
  WritePanelKey(u"SHOWTOOLBAR", false);
  // The mirror of HideBookmarkPanel: the box is checked only when the bookmark panel is already
  // gone.
  if (!IsWidgetVisible(u"BookMark")) p.Check(true);
  p.Visible(u"ReaderOptionBar", false);
  p.Update();
  p.Page(u"PageShowHideTab", "1");
}

void ReaderWindow::ShowPageOptionPanel() {
  PanelOps p{this};
  WritePanelKey(u"SHOWTOOLBAR", true);
  p.Check(false);
  p.Visible(u"ReaderOptionBar", true);
  p.Page(u"PageShowHideTab", "2");
  p.Update();
}

// Brings back the folded state kept by the other panel methods. It only hides: when neither key
// reads "false", no widget is touched. The keys themselves are not written again.
void ReaderWindow::RestoreSidePanels() {
  PanelOps p{this};
  const bool mark_hidden = ReadIniString(u"USERINTER", u"SHOWBOOKMARK") == u"false";
  const bool bar_hidden = ReadIniString(u"USERINTER", u"SHOWTOOLBAR") == u"false";
  // This case has to be tested first, because the branches below each fold a single panel and
  // would leave the other one open.
  if (mark_hidden && bar_hidden) {
    p.Check(true);
    p.Visible(u"BookMark", false);
    p.Visible(u"SepraterLeft", false);
    p.Visible(u"tabshowBookMarkArea", true);
    p.Page(u"tabshowBookMarkArea", "2", true);
    p.Page(u"tabHideBookMark", "2", true);
    p.Update();
    p.Visible(u"ReaderOptionBar", false);
    p.Update();
    p.Page(u"PageShowHideTab", "1", true);
  } else if (mark_hidden) {
    // The option bar's key does not ask for hiding here, so the widget itself is asked whether it
    // is hidden anyway.
    if (!IsWidgetVisible(u"ReaderOptionBar")) p.Check(true);
    p.Visible(u"BookMark", false);
    p.Visible(u"SepraterLeft", false);
    p.Visible(u"tabshowBookMarkArea", true);
    p.Page(u"tabshowBookMarkArea", "2", true);
    p.Page(u"tabHideBookMark", "2", true);
    p.Page(u"PageShowHideTab", "2", true);
  } else if (bar_hidden) {
    if (!IsWidgetVisible(u"BookMark")) p.Check(true);
    p.Visible(u"ReaderOptionBar", false);
    p.Update();
    p.Page(u"PageShowHideTab", "1", true);
  }
}

// --- Start page -----------------------------------------------------------------------------------

void ReaderWindow::FillRecentBooks() {
  // One object serves as request and reply: the command fills it with the books as items, and the
  // list then takes it as it stands.
  ZuGuiArgs recent;
  SendDataCommand("get_recent_read", &recent);
  if (recent.ItemCount() > 0) {
    Exec(u"ReaderPreview", u"ListRecentRead", u"AddItem", &recent);
  } else {
    // With no recent books there is nothing to delete, so the delete-all button is hidden.
    ZuGuiArgs hide;
    hide.SetChildString("Value", "false");
    Exec(u"ReaderPreview", u"btnAllDeleteRecent", u"SetVisible", &hide);
  }
}

void ReaderWindow::OnReaderPreviewEvent(ZuObject*, ZuGuiArgs* args) {
  if (!args) return;
  const std::string id = args->GetString();
  if (id == "btnPreviewOpen") {
    OpenBookWithDialog();
  } else if (id == "btnAllDeleteRecent") {
    ZuGuiArgs request;
    SendDataCommand("delete_all_recent", &request);
    // The stored list is cleared first, then the rows and the button, which leaves the page as
    // FillRecentBooks shows it with no books.
    Exec(u"ReaderPreview", u"ListRecentRead", u"RemoveAll");
    ZuGuiArgs hide;
    hide.SetChildString("Value", "false");
    Exec(u"ReaderPreview", u"btnAllDeleteRecent", u"SetVisible", &hide);
  } else if (id == "btnDeleteRecent") {
    ZuGuiArgs request;
    request.SetChildString("id", args->GetChildString("id"));
    SendDataCommand("delete_recent", &request);
    Exec(u"ReaderPreview", u"ListRecentRead", u"RemoveSelectDelay", &request);
  } else if (id == "btnLinkRecentRead") {
    std::u16string path = args->GetChildWString("path");
    // A row without a path names no book, so nothing is opened.
    if (path.empty()) return;
    ZuGuiArgs request;
    // The row's page and "other" values go along with the path, so OpenBook receives the stored
    // position as well as the file.
    request.SetChildWString("filew", path);
    request.SetChildWString("other", args->GetChildWString("other"));
    request.SetChildString("page", args->GetChildString("page"));
    OpenBook(path, &request);
  } else if (id == "btnHome") {
    ShellExecuteW(nullptr, u"open", kHomePage, nullptr, nullptr, SW_SHOWNORMAL);
  } else if (id == "btnTwitter") {
    ShellExecuteW(nullptr, u"open", kSocialPage, nullptr, nullptr, SW_SHOWNORMAL);
  }
}

// --- Bookmarks and chapters -----------------------------------------------------------------------

void ReaderWindow::OnBookMarkEvent(ZuObject*, ZuGuiArgs* args) {
  if (!args) return;
  const std::string id = args->GetString();
  if (id == "btnAddBookMark") {
    // This object gathers the bookmark step by step: the reading view fills in the current page,
    // the data command adds the stored id, and the list builds its row from the result.
    ZuGuiArgs mark;
    Exec(u"contentView", u"DefaultContet", u"GetCurrentPage", &mark);
    SendDataCommand("add_bookmark", &mark);
    // A row without the stored id would later delete the wrong bookmark: a failed add adds none.
    if (!mark.GetChildString("id").empty()) Exec(u"contentView", u"ListBookMark", u"AddItemFront", &mark);
  } else if (id == "btnEditBookMark") {
    // This only starts the editing; the new name is saved when the "EditEnd" event arrives below.
    Exec(u"contentView", u"ListBookMark", u"EditHoverNow");
  } else if (id == "btnDeleteBookMark") {
    ZuGuiArgs request;
    request.SetChildString("id", args->GetChildString("id"));
    SendDataCommand("delete_bookmark", &request);
    Exec(u"contentView", u"ListBookMark", u"RemoveHoverDelay");
  } else if (id == "btnHideBookmark") {
    HideBookmarkPanel();
  } else if (id == "btnShowBookmark") {
    ShowBookmarkPanel();
  }

  // The event name is looked at apart from the id, so this part also runs after one of the buttons
  // above was handled.
  const std::string event = args->GetChildString("EventName");
  if (event == "EditEnd") {
    std::u16string text = args->GetChildWString("text");
    // "name" holds the text before the edit; if it was left unchanged, no update is sent.
    if (text != args->GetChildWString("name")) {
      ZuGuiArgs request;
      request.SetChildString("id", args->GetChildString("id"));
      request.SetChildWString("name", text);
      SendDataCommand("update_bookmark", &request);
    }
  } else if (event == "ListViewSelectChanged" || event == "ListViewSelectActive") {
    const std::string list = args->GetChildString("ListView");
    // Chapters keep their position under "offset" and bookmarks under "page". A selection in any
    // other list moves nothing.
    const char* page_key = list == "ListChapter" ? "offset" : list == "ListBookMark" ? "page" : nullptr;
    if (!page_key) return;
    ZuGuiArgs pos;
    // Whichever key it came from, the position is handed on as "Value": a ListChapter row with
    // offset "12" scrolls to "12".
    pos.SetChildString("Value", args->GetChildString(page_key));
    pos.SetChildWString("other", args->GetChildWString("other"));
    Exec(u"contentView", u"DefaultContet", u"ScrollToPage", &pos);
  }
}
