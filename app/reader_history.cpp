// The reading-history view ("history-view"): pages of 30 records for one day or for the whole log,
// a key word, opening or showing a record, and deleting a record or a period.
#include "reader_window.h"

namespace {

const char16_t kHistory[] = u"history-view";

// The five entries of the period combo box and the time picker's period for each.
struct PeriodEntry {
  const char* text;
  const char* type;
};
// The text is compared with what ComboPeriod shows, so it must match the combo box entry exactly;
// the type is what the time picker's GetPeriod is asked with.
const PeriodEntry kPeriods[] = {
    {"过去一小时", "prev_hour"},
    {"过去一天", "prev_day"},
    {"过去一周", "prev_week"},
    {"过去一个月", "prev_month"},
};
const char kAllPeriods[] = "全部";
const char kLoadingText[] = "正在加载...";
const char kNothingFound[] = "未搜索到任何记录";

// Covers one whole day, from 00:00:00 to 23:59:59 of the given date, and leaves the page and
// "alldata" to the caller. The caller owns the returned object and must Release it after sending.
ZuGuiArgs* MakeDayQuery(const std::string& date, const std::u16string& key_word) {
  auto* args = new ZuGuiArgs();
  args->SetChildWString("start_time", NarrowToWide(date + " 00:00:00", 0));
  args->SetChildWString("end_time", NarrowToWide(date + " 23:59:59", 0));
  args->SetChildWString("key_word", key_word);
  return args;
}

}  // namespace

// Asks for page 1 of the picked day and sends no "alldata". Forgetting the last key word makes the
// next TextChangeEvent with a non-empty word count as a change, even if it is the word used
// before.
void ReaderWindow::StartHistoryQuery() {
  last_key_word.clear();
  const std::string date = GetWidgetValue(kHistory, u"date_time", window);
  const std::u16string key_word = GetHistoryKeyWord(window);
  ZuGuiArgs* args = MakeDayQuery(date, key_word);
  args->SetChildString("log_page", "1");
  SendDataCommand("query_log", args, MakeObjEventHandler(&ReaderWindow::OnQueryLogReply, this));
  args->Release();
}

// The list is emptied and the loading text shown at once; HandleQueryLogReply later replaces both.
// The day's bounds are sent even when all is true, so "alldata" is what tells the two kinds of
// query apart.
void ReaderWindow::QueryHistoryPage(const std::string& page, bool all) {
  const std::u16string key_word = GetHistoryKeyWord(window);
  if (window) {
    SetWidgetValue(window, kHistory, u"EmptyText", kLoadingText);
    Exec(kHistory, u"HistoryListView", u"RemoveAll");
  }
  const std::string date = GetWidgetValue(kHistory, u"date_time", window);
  ZuGuiArgs* args = MakeDayQuery(date, key_word);
  args->SetChildString("log_page", page);
  args->SetChildString("alldata", all ? "true" : "false");
  SendDataCommand("query_log", args, MakeObjEventHandler(&ReaderWindow::OnQueryLogReply, this));
  args->Release();
}

void ReaderWindow::OnHistoryViewEvent(ZuObject*, ZuGuiArgs* event) {
  if (!event) return;
  const std::string id = event->GetString();
  const std::string name = event->GetChildString("EventName");
  // Anything but "false" counts as checked, an empty value included; ShowQueryLogPage follows the
  // same rule.
  auto all_checked = [this] { return GetWidgetValue(kHistory, u"checkQueryAllData", window) != "false"; };

  // Some branches test the id and others the event name, so their order matters: an event of
  // LogPageWidget other than PageSelect ends in its own branch and never reaches the name tests
  // below.
  if (id == "btnQueryHistory") {
    QueryHistoryPage("1", all_checked());
  } else if (id == "LogPageWidget") {
    if (name == "PageSelect") QueryHistoryPage(event->GetChildString("Value"), all_checked());
  } else if (name == "TimeSelect") {
    // Picking a day asks for that day alone, whatever checkQueryAllData says.
    QueryHistoryPage("1", false);
  } else if (name == "TextChangeEvent") {
    const std::u16string key_word = GetHistoryKeyWord(window);
    // An event that leaves the key word as it was sends nothing, so the list is not emptied and
    // loaded again for the same word.
    if (key_word == last_key_word) return;
    last_key_word = key_word;
    if (window) {
      SetWidgetValue(window, kHistory, u"EmptyText", kLoadingText);
      Exec(kHistory, u"HistoryListView", u"RemoveAll");
    }
    const std::string date = GetWidgetValue(kHistory, u"date_time", window);
    ZuGuiArgs* args = MakeDayQuery(date, key_word);
    args->SetChildString("log_page", "1");
    args->SetChildString("alldata", GetWidgetValue(kHistory, u"checkQueryAllData", window));
    SendDataCommand("query_log", args, MakeObjEventHandler(&ReaderWindow::OnQueryLogReply, this));
    args->Release();
  } else if (id == "checkQueryAllData") {
    // The new state is taken from the event. The date picker is enabled only while single days are
    // shown: Value "true" sends Enable "false" and queries page 1 with "alldata" "true".
    const bool all = event->GetChildString("Value") == "true";
    ZuGuiArgs enable;
    enable.SetChildString("Value", all ? "false" : "true");
    Exec(kHistory, u"date_time", u"Enable", &enable);
    QueryHistoryPage("1", all);
  } else if (id == "btnDeleteRecord") {
    const std::string period = GetWidgetValue(kHistory, u"ComboPeriod", window);
    ZuGuiArgs* args = new ZuGuiArgs();
    bool known = false;
    // For a known period the time picker works out the bounds: "过去一天" asks GetPeriod with
    // "prev_day", and its "prev" and "now" become the start and end of the deletion.
    for (const PeriodEntry& p : kPeriods) {
      if (period != p.text) continue;
      ZuGuiArgs span;
      span.SetChildString("type", p.type);
      Exec(kHistory, u"date_time", u"GetPeriod", &span);
      args->SetChildWString("start_time", NarrowToWide(span.GetChildString("prev"), 0));
      args->SetChildWString("end_time", NarrowToWide(span.GetChildString("now"), 0));
      args->SetChildString("alldata", "false");
      known = true;
    }
    // No table entry matched, so both bounds stay empty. Only the "全部" entry sets "alldata" to
    // "true"; any other text sends "false".
    if (!known) {
      args->SetChildWString("start_time", u"");
      args->SetChildWString("end_time", u"");
      args->SetChildString("alldata", period == kAllPeriods ? "true" : "false");
    }
    SendDataCommand("query_log_delete", args, MakeObjEventHandler(&ReaderWindow::OnQueryLogReply, this));
    args->Release();
    ZuGuiArgs close;
    close.SetChildString("command", "anime_destory");
    Exec(u"root", kHistory, u"popup_layer", &close);
  } else if (id == "btnDeleteRecordConfig") {
    // The count comes from the latest query reply; with no records the confirmation layer is not
    // opened.
    if (total_record_count == 0) return;
    ZuGuiArgs open;
    open.SetChildString("document", "message_box/delete_history_configure.xml");
    open.SetChildString("command", "create");
    Exec(u"root", kHistory, u"popup_layer", &open);
  } else if (id == "MenuDeleteRecord") {
    ZuGuiArgs selected;
    Exec(kHistory, u"HistoryListView", u"GetSelectData", &selected);
    ZuGuiArgs page;
    Exec(kHistory, u"LogPageWidget", u"GetCurrentPage", &page);
    // The selected row's id and the page on view are read before RemoveSelect below takes the row
    // away. The page number goes with the request so that a "delete" reply can bring the same page
    // back.
    ZuGuiArgs* args = new ZuGuiArgs();
    args->SetChildString("id", selected.GetChildString("id"));
    args->SetChildString("current_page", page.GetChildString("Value"));
    SendDataCommand("query_log_delete_id", args, MakeObjEventHandler(&ReaderWindow::OnQueryLogReply, this));
    args->Release();
    // The row disappears at once, without waiting for the reply.
    Exec(kHistory, u"HistoryListView", u"RemoveSelect");
    Exec(nullptr, u"root", u"HideContextLayer");
  } else if (id == "MenuShowFolder") {
    ZuGuiArgs selected;
    Exec(kHistory, u"HistoryListView", u"GetSelectData", &selected);
    Exec(nullptr, u"root", u"HideContextLayer");
    const std::u16string path = selected.GetChildWString("path");
    // A row without a path only closes the menu.
    if (!path.empty()) {
      ZuGuiArgs show;
      show.SetChildWString("Value", path);
      Exec(nullptr, u"root", u"FileInFolder", &show);
    }
  } else if (id == "MenuOpen") {
    ZuGuiArgs selected;
    Exec(kHistory, u"HistoryListView", u"GetSelectData", &selected);
    Exec(nullptr, u"root", u"HideContextLayer");
    ZuGuiArgs* args = new ZuGuiArgs();
    args->SetChildWString("file_name", selected.GetChildWString("path"));
    SendDataCommand("open_new_window", args);
    args->Release();
  } else if (name == "BeforeMenuShow") {
    // A non-empty "exist" marks the record's file as gone. The menu then hides MenuOpen and
    // MenuShowFolder and shrinks from 185 by 102 to 165 by 46.
    const bool gone = !event->GetChildString("exist").empty();
    ZuGuiArgs menu;
    menu.SetChildString("menuid1", "MenuOpen");
    menu.SetChildString("menuid2", "MenuShowFolder");
    menu.SetChildString("Value", gone ? "false" : "true");
    menu.SetChildString("newwidth", gone ? "165" : "185");
    menu.SetChildString("newheight", gone ? "46" : "102");
    Exec(kHistory, u"HistoryListView", u"SetVisibleSubMenu", &menu);
  }
}

// storeLink's "HISTORY_LOG" thread: the reply is copied and handled on the UI thread, where the
// counts it leaves are read.
void ReaderWindow::OnQueryLogReply(dataObj*, ZuGuiArgs* reply) {
  if (!reply) return;
  PostReply(&ReaderWindow::HandleQueryLogReply, reply);
}

// Serves both queries and deletions. A reply of type "delete" carries no rows to show: it only
// leads to a new query, whose own reply then fills the list.
void ReaderWindow::HandleQueryLogReply(ZuGuiArgs* reply) {
  const std::string success = reply->GetChildString("success");
  if (reply->GetChildString("type") == "delete") {
    if (!window) return;
    // Kept in a member because ShowQueryLogPage takes the page from there, not from its argument.
    page_after_delete = StringToInt(reply->GetChildString("current_page"));
    ShowQueryLogPage(nullptr);
    return;
  }
  // Set before the window check and for failed queries too, since btnDeleteRecordConfig relies on
  // it.
  total_record_count = StringToInt(reply->GetChildString("total_count"));
  if (!window) return;
  if (success == "true") {
    ZuGuiArgs total;
    total.SetChildString("Value", reply->GetChildString("total_page"));
    Exec(kHistory, u"LogPageWidget", u"SetTotalPage", &total);
    ZuGuiArgs current;
    current.SetChildString("Value", reply->GetChildString("cur_page"));
    Exec(kHistory, u"LogPageWidget", u"SetCurrentPage", &current);
    SetWidgetValue(window, kHistory, u"EmptyText", "");
    // Emptied here as well, because StartHistoryQuery does not empty the list and two replies in a
    // row would otherwise add their rows together.
    Exec(kHistory, u"HistoryListView", u"RemoveAll");
    if (ZuGuiArgs* list = reply->GetChild("list")) Exec(kHistory, u"HistoryListView", u"AddItem", list);
  } else {
    SetWidgetValue(window, kHistory, u"EmptyText", kNothingFound);
    Exec(kHistory, u"HistoryListView", u"RemoveAll");
    // With nothing found, the pager falls back to page 1 of 1.
    ZuGuiArgs one;
    one.SetChildString("Value", "1");
    Exec(kHistory, u"LogPageWidget", u"SetTotalPage", &one);
    Exec(kHistory, u"LogPageWidget", u"SetCurrentPage", &one);
  }
}

// Loads the page remembered from the deletion, under the current state of the all-records box: 3
// asks for page "3", while 1, 0 or a negative number asks for "1".
void ReaderWindow::ShowQueryLogPage(ZuGuiArgs*) {
  const bool all = GetWidgetValue(kHistory, u"checkQueryAllData", window) != "false";
  QueryHistoryPage(page_after_delete > 1 ? IntToString(page_after_delete) : std::string("1"), all);
}
