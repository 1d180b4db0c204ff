// The reader window's handlers against a recording window handle: the widget commands they send,
// in order, and the data commands they give storeLink.
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/file_name_conversions.h"
#include "common/zu_string_util.h"
#include "support/deep_folder.h"
#include "reader_settings.h"
#include "reader_window.h"

namespace fs = std::filesystem;

namespace {

// One widget command as the handler sent it. The arguments are copied out at the time of the call,
// so a test can read them after the handler has freed its own bag. Str() gives the form that the
// tests search for, such as "contentView/ListBookMark:AddItem".
struct Call {
  std::string frame, element, command;
  std::map<std::string, std::string> args;  // narrow or wide values, as UTF-8
  int items = 0;
  std::string Str() const { return frame + "/" + element + ":" + command; }
};

// Copies one level of children into a map; a null bag gives an empty map. A key whose value is
// empty both ways stays in the map as "", so a test can tell an empty argument (at() returns "")
// from an absent one (count() is 0).
std::map<std::string, std::string> Flatten(const ZuGuiArgs* a) {
  std::map<std::string, std::string> out;
  if (!a) return out;
  for (const auto& [k, c] : a->GetChildren()) {
    if (!c) continue;
    std::string v = c->GetString();
    // The narrow value wins; the wide one is read only when the narrow one is empty.
    if (v.empty()) v = WideToNarrow(c->GetWString());
    out[k] = v;
  }
  return out;
}

class RecordingWindow : public ZuWidgetWindow {
 public:
  HWND GetHWND() override { return nullptr; }
  void Close(int) override {}
  void Spare1(int) override {}
  void Spare4(int, int, int, int) override {}
  // Records the command first and lets the test answer second. The arguments in calls are
  // therefore what the handler sent, without the values that answer writes into the live bag for
  // the handler to read back.
  void ExecCmd(const WCHAR* frame, const WCHAR* element, const WCHAR* command, ZuGuiArgs* args) override {
    // A null frame is written as "-", which is why commands to the root window read
    // "-/root:ExitMainLoop".
    Call c{frame ? WideToNarrow(frame) : "-", WideToNarrow(element), WideToNarrow(command), Flatten(args),
           args ? args->ItemCount() : 0};
    calls.push_back(c);
    if (answer) answer(c, args);
  }
  // Notes the binding and keeps a reference to the handler, so that the pointers in handlers stay
  // valid for comparison until this window is destroyed. Entry i of bound belongs to entry i of
  // handlers.
  void AddEventHandler(const WCHAR* frame, const WCHAR* element, const WCHAR* event, ZuGuiEventHandler* h) override {
    bound.push_back((frame ? WideToNarrow(frame) : "-") + "/" + WideToNarrow(element) + ":" + WideToNarrow(event));
    h->AddRef();
    handlers.push_back(h);
  }
  // The window owns a posted task. This one deletes it without running it, so the effects of
  // posted work do not show in these tests.
  void PostTask(ZuGuiTask* task) override { delete task; }
  // Answers true on whatever thread asks, including the helper thread from which the startup-book
  // test delivers its reply.
  bool IsUiThread() override { return true; }
  int ShowMessageBox(int) override { return 0; }
  // Gives back the one reference taken for each binding in AddEventHandler.
  ~RecordingWindow() override {
    for (ZuGuiEventHandler* h : handlers) h->Release();
  }

  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    for (const Call& c : calls) out.push_back(c.Str());
    return out;
  }
  // Returns the first recorded match, or null. The pointer leads into calls, so it holds only
  // until the next command is recorded or calls is cleared; copy or check what is needed before
  // running another handler.
  const Call* Find(const std::string& str) const {
    for (const Call& c : calls)
      if (c.Str() == str) return &c;
    return nullptr;
  }

  std::vector<Call> calls;
  std::vector<std::string> bound;
  std::vector<ZuGuiEventHandler*> handlers;
  // Plays the widgets' side of a query: called after each recorded command, it may write results
  // into the handler's own bag, such as "page" for GetCurrentPage. Left empty, queries come back
  // unanswered.
  std::function<void(const Call&, ZuGuiArgs*)> answer;
};

// One command given to storeLink. The listener flag says only whether the caller asked for a
// reply, not whether one was delivered.
struct DataCall {
  std::string command;
  std::map<std::string, std::string> args;
  bool listener = false;
};
// The hook is a plain function without a fixture to write to, so its record is global. SetUp
// empties g_data and g_data_answer for each test.
std::vector<DataCall> g_data;
// Set only by the startup-book test's own hook, which keeps a reference here until it has sent the
// reply. That test resets it in each round.
dataObjEventHandler* g_listener = nullptr;
std::function<void(const char*, ZuGuiArgs*)> g_data_answer;

void RecordData(const char* command, ZuGuiArgs* args, dataObjEventHandler* listener) {
  // The answer runs before the arguments are flattened, the reverse of RecordingWindow::ExecCmd.
  // An entry in g_data therefore also holds what the answer added, such as the "id" given back for
  // add_bookmark.
  if (g_data_answer) g_data_answer(command, args);
  g_data.push_back({command, Flatten(args), listener != nullptr});
  // Takes a reference and gives it up at once, as a receiver that is done with the listener would.
  // OnEvent is not called, so under this hook an open_txt is sent but its reply never comes.
  if (listener) {
    listener->AddRef();
    ReleaseDataObj(listener);
  }
}

// Gives each test a program folder of its own, empty data records and a reader already tied to the
// recording window. Handlers are called directly with made-up events, and the results are read
// from window_.calls, g_data and the ini file.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep tests that run at the same time apart, for
    // example tavo_window_4711_StartPageRecentBooks.
    dir_ = fs::temp_directory_path() / ("tavo_window_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was broken off may have left a folder of the same name; its ini file would
    // otherwise feed old settings into this test.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "object_config");
    // The program folder is given with its closing slash. It is set before the settings are reset,
    // so that the test's own object_config is the one in place from then on.
    ReaderSettings::SetProgramDirForTesting(NarrowToWide(dir_.string() + "/"));
    ReaderSettings::ResetForTesting();
    g_data.clear();
    g_data_answer = nullptr;
    SetDataCommandHookForTesting(&RecordData);
    // Set directly instead of through OnCreated, so that calls and bound start empty and a test
    // sees just the commands of the handler it runs.
    reader_.window = &window_;
  }
  // Undoes SetUp's process-wide changes, since the hook, the settings and the program folder
  // outlive the fixture. The folder on disk goes last, once nothing points to it.
  void TearDown() override {
    SetDataCommandHookForTesting(nullptr);
    ReaderSettings::ResetForTesting();
    ReaderSettings::SetProgramDirForTesting(u"");
    fs::remove_all(dir_);
  }
  // Builds the bag a handler gets for a widget event: ElementId says which widget, EventName what
  // happened to it. The caller owns the result.
  static ZuGuiArgs* NewEvent(const std::string& id, const std::string& name) {
    auto* e = new ZuGuiArgs(id);
    e->SetChildString("ElementId", id);
    e->SetChildString("EventName", name);
    return e;
  }
  // Owns an event that a test goes on editing. The overloaded & yields the ZuGuiArgs inside, so
  // &event can be passed to a handler as if the bag were a local variable; the address of the
  // EventBag itself would need std::addressof.
  struct EventBag {
    std::unique_ptr<ZuGuiArgs> bag;
    ZuGuiArgs* operator&() { return bag.get(); }
    void SetChildString(const std::string& k, const std::string& v) { bag->SetChildString(k, v); }
    void SetChildWString(const std::string& k, const std::u16string& v) { bag->SetChildWString(k, v); }
  };
  static EventBag Event(const std::string& id, const std::string& name = "BtnClicked") {
    return EventBag{std::unique_ptr<ZuGuiArgs>(NewEvent(id, name))};
  }
  // For events that need no further values. The fixture keeps the bag until the test is over, and
  // growth of events_ moves the owning pointers, not the bags, so earlier results stay valid.
  ZuGuiArgs* Ev(const std::string& id, const std::string& name = "BtnClicked") {
    events_.emplace_back(NewEvent(id, name));
    return events_.back().get();
  }
  std::vector<std::unique_ptr<ZuGuiArgs>> events_;
  // Declared before reader_ and so destroyed after it: the reader's pointer to this window stays
  // good for the reader's whole life.
  RecordingWindow window_;
  ReaderWindow reader_;
  fs::path dir_;
};

TEST_F(WindowTest, OnCreatedBindsThePanelsAppliesTheSettingsAndFillsTheStartPage) {
  // Written before Load(), which reads it. TEXTCLR has four numbers, of which the last three are
  // red, green and blue: 255,10,20,30 must arrive as RValue 10 and BValue 30.
  std::ofstream(dir_ / "object_config/module.ini") << "[VIEW]\nFONT=Noto\nFONTSIZE=18\nZOOM=150\nBOLD=1\n"
                                                      "TEXTCLR=255,10,20,30\n";
  ReaderSettings::Instance()->Load();
  // A second reader, because reader_ already has its window. It ends with the test body while
  // window_ still holds its handlers, which therefore have to live on by reference count until the
  // window releases them.
  ReaderWindow fresh;
  fresh.OnCreated(nullptr, &window_);
  const std::vector<std::string> expected_bound = {
      "WorkTab/ReaderPreview:AllEvent", "rootlayout/MainToolBar:AllEvent", "WorkTab/BookMark:AllEvent",
      "WorkTab/tabshowBookMarkArea:AllEvent", "WorkTab/ReaderOptionBar:AllEvent", "WorkTab/TitleFuncBar:AllEvent",
      "WorkTab/FindTextBar:AllEvent", "root/SystemBar:AllEvent", "WorkTab/PageShowHideTab:AllEvent",
      "contentView/DefaultContet:AllEvent", "-/root:NativeClose"};
  // Compares the whole list, so a binding added, dropped or moved in OnCreated has to be changed
  // here too.
  EXPECT_EQ(window_.bound, expected_bound);
  // Entries 2 and 3 are BookMark and tabshowBookMarkArea in the list above.
  EXPECT_NE(window_.handlers[2], window_.handlers[3]) << "each panel gets its own handler";
  // No sign-in without AUTOLOGIN=true: the folder of the applied pictures (whose unfinished writes
  // are cleared) and the recent books only.
  std::vector<std::string> commands;
  for (const DataCall& call : g_data) commands.push_back(call.command);
  EXPECT_EQ(commands, (std::vector<std::string>{"generate_image_path", "get_recent_read"}));
  EXPECT_NE(window_.Find("ReaderPreview/btnAllDeleteRecent:SetVisible"), nullptr);
  const Call* color = window_.Find("contentView/DefaultContet:SetTextColor");
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(color->args.at("RValue"), "10");
  EXPECT_EQ(color->args.at("BValue"), "30");
  // The same ZOOM=150 goes out in two forms: with a percent sign for the box the user sees, as a
  // bare number for the text view.
  EXPECT_EQ(window_.Find("contentView/ComboZoomPage:Set")->args.at("Value"), "150%");
  EXPECT_EQ(window_.Find("contentView/DefaultContet:SetZomm")->args.at("Value"), "150");
  EXPECT_EQ(window_.Find("contentView/checkBOLD:Set")->args.at("Value"), "true");
  EXPECT_EQ(window_.Find("contentView/ComboFont:Set")->args.at("Value"), "Noto");
  // Pins the end of the sequence: OnCreated may send nothing to the window after this command.
  EXPECT_EQ(window_.Commands().back(), "contentView/DefaultContet:FixBug");
}

TEST_F(WindowTest, NullHandleLeavesTheObjectUntouched) {
  ReaderWindow fresh;
  fresh.OnCreated(nullptr, nullptr);
  EXPECT_EQ(fresh.window, nullptr);
  EXPECT_TRUE(g_data.empty());
  // Neither a known id nor a null one may be acted on while there is no window; both calls have to
  // return without using the null handle.
  fresh.OnDocumentCreated(u"page-option");
  fresh.OnDocumentCreated(nullptr);
  EXPECT_TRUE(window_.calls.empty());
}

TEST_F(WindowTest, PopupBinderMatchesIdsExactly) {
  // Differs from the known id "page-option" in case alone, and must bind nothing.
  reader_.OnDocumentCreated(u"Page-Option");
  reader_.OnDocumentCreated(u"unknown");
  EXPECT_TRUE(window_.calls.empty());
  // The name has to be there before the popup's document is created, for that is when the binder
  // copies it into the label. The blank in front of the name is the binder's.
  reader_.open_book_name = u"三国.txt";
  reader_.OnDocumentCreated(u"ExitConfig");
  EXPECT_EQ(window_.bound, std::vector<std::string>{"-/ExitConfig:AllEvent"});
  EXPECT_EQ(window_.Find("ExitConfig/FileName:Set")->args.at("Value"), " 三国.txt");
  // PackColor takes the three colours after its first argument, so 1, 2, 3 are red, green and blue
  // and GValue must be 2.
  ReaderSettings::Instance()->selection_color = PackColor(255, 1, 2, 3);
  reader_.OnDocumentCreated(u"color-revise-select");
  const Call* c = window_.Find("color-revise-select/ColorSelReviseSelect:SetBkColor");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->args.at("GValue"), "2");
}

TEST_F(WindowTest, OpenReplyFillsTheReadingPageAndFailureShowsTheError) {
  ZuGuiArgs fail;
  // An empty "error" counts as a failure; the successful reply below says "false" outright. Since
  // no reason comes with it, the message ends after the words for "an error occurred", without the
  // colon and reason that refused books show.
  fail.SetChildString("error", "");
  fail.SetChildWString("doc_name", u"坏书.txt");
  reader_.HandleOpenTxtReply(&fail);
  EXPECT_EQ(window_.Find("ReaderPreview/ErrorOpenMsg:Set")->args.at("Value"), "载入文档坏书.txt时发生错误");
  EXPECT_EQ(window_.Find("ReaderPreview/error_open_tab:Set")->args.at("Value"), "2");
  EXPECT_FALSE(reader_.book_open);
  // Find returns the first match, so the failure's commands are cleared away before the successful
  // reply is checked.
  window_.calls.clear();

  ZuGuiArgs ok;
  ok.SetChildString("error", "false");
  ok.SetChildWString("file_name", u"书.txt");
  ok.SetChildString("page", "3");
  // The page alone does not describe the position: "other" has to reach ScrollToPage unchanged
  // along with it.
  ok.SetChildWString("other", u"10,20,3");
  ok.SetChildString("max_line_len", "42");
  ok.SetChild("pages", new ZuGuiArgs());
  // Two items under the same key make two chapters, which is where the 2 in the heading 目录(2)
  // comes from.
  auto* chapters = new ZuGuiArgs();
  chapters->AddItemKeyValue("title", "第1章");
  chapters->AddItemKeyValue("title", "第2章");
  ok.SetChild("chapter", chapters);
  ok.SetChild("bookmark", new ZuGuiArgs());
  reader_.HandleOpenTxtReply(&ok);
  const std::vector<std::string> expected = {
      "contentView/DefaultContet:Set",       "contentView/DefaultContet:ScrollToPage", "contentView/ListChapter:RemoveAll",
      "contentView/LableIndexText:Set",      "contentView/ListChapter:AddItem",        "contentView/ListBookMark:RemoveAll",
      // The user card's signed-out look (the card refresh that follows an opening).
      "SystemBar/SamllSysbar:SetVisible",    "TitleFuncBar/SamllSysbar2:SetVisible",   "root/file_name:SetPadding",
      "root/SystemBar:SetHeight",            "root/FirstCutLine:SetVisible",           "root/WorkTab:Set",
      "root/file_name:Set",                  "contentView/DocTab:AddTab",              "ViewMenu/MenuTextColor1:Enable",
      "ViewMenu/MenuTextColor2:Enable",      "ViewMenu/MenuTextColor3:Enable",         "ViewMenu/MenuPageStyle:Enable"};
  // In this order; the user card's own commands (laid out again after an open) may come between.
  std::vector<std::string> got = window_.Commands();
  // Walks the recorded commands once and moves on in expected at each match, so extra commands in
  // between are allowed but a missing or late one is not. With A, B, C expected and A, X, C
  // recorded, at stops at 1 and the message names B.
  size_t at = 0;
  for (const std::string& c : got)
    if (at < expected.size() && c == expected[at]) ++at;
  EXPECT_EQ(at, expected.size()) << "missing or out of order: " << (at < expected.size() ? expected[at] : "");
  EXPECT_EQ(window_.Find("contentView/DefaultContet:Set")->args.at("max_line_len"), "42");
  EXPECT_EQ(window_.Find("contentView/DefaultContet:ScrollToPage")->args.at("other"), "10,20,3");
  EXPECT_EQ(window_.Find("contentView/LableIndexText:Set")->args.at("Value"), "目录(2)");
  EXPECT_EQ(window_.Find("root/SystemBar:SetHeight")->args.at("Value"), "35");
  EXPECT_TRUE(reader_.book_open);
  EXPECT_EQ(reader_.open_book_name, u"书.txt");
}

TEST_F(WindowTest, BookmarkPanelAddRenameDeleteAndJump) {
  // The view knows the current page, so the handler asks for it with GetCurrentPage and reads the
  // answer from the bag it sent.
  window_.answer = [](const Call& c, ZuGuiArgs* a) {
    if (c.command == "GetCurrentPage") {
      a->SetChildString("page", "7");
      a->SetChildWString("name", u"第7页");
    }
  };
  // A failed add (no id back) adds no row.
  reader_.OnBookMarkEvent(nullptr, Ev("btnAddBookMark"));
  EXPECT_EQ(window_.Find("contentView/ListBookMark:AddItemFront"), nullptr);
  // From here on storage answers with an id. The handler reads it from the same bag as soon as the
  // command returns; no listener is involved.
  g_data_answer = [](const char* cmd, ZuGuiArgs* a) {
    if (std::string(cmd) == "add_bookmark") a->SetChildString("id", "12");
  };
  reader_.OnBookMarkEvent(nullptr, Ev("btnAddBookMark"));
  const Call* row = window_.Find("contentView/ListBookMark:AddItemFront");
  ASSERT_NE(row, nullptr);
  // The new row combines two answers: the id from storage and the page from the view. Without the
  // id, later renames and deletions could not name the bookmark.
  EXPECT_EQ(row->args.at("id"), "12");
  EXPECT_EQ(row->args.at("page"), "7");

  g_data.clear();
  // At the end of an edit the event carries the old label in "name" and the typed one in "text";
  // only a difference between them is sent.
  auto same = Event("ListBookMark", "EditEnd");
  same.SetChildString("id", "12");
  same.SetChildWString("name", u"旧");
  same.SetChildWString("text", u"旧");
  reader_.OnBookMarkEvent(nullptr, &same);
  EXPECT_TRUE(g_data.empty()) << "the same label sends nothing";
  // Clearing the label is a change like any other: it is sent with an empty name, not taken as a
  // cancelled edit.
  same.SetChildWString("text", u"");
  reader_.OnBookMarkEvent(nullptr, &same);
  ASSERT_EQ(g_data.size(), 1u);
  EXPECT_EQ(g_data[0].command, "update_bookmark");
  EXPECT_EQ(g_data[0].args.at("name"), "");

  auto del = Event("btnDeleteBookMark");
  del.SetChildString("id", "12");
  reader_.OnBookMarkEvent(nullptr, &del);
  EXPECT_EQ(g_data.back().command, "delete_bookmark");
  EXPECT_EQ(g_data.back().args.at("id"), "12");
  EXPECT_NE(window_.Find("contentView/ListBookMark:RemoveHoverDelay"), nullptr);

  // Both events lead to the jump. What counts is the "ListView" value, the list the row belongs
  // to, since ElementId names just the row; "offset" becomes the page to scroll to.
  for (const char* name : {"ListViewSelectChanged", "ListViewSelectActive"}) {
    window_.calls.clear();
    auto pick = Event("row", name);
    pick.SetChildString("ListView", "ListChapter");
    pick.SetChildString("offset", "5");
    pick.SetChildWString("other", u"1,2,5");
    reader_.OnBookMarkEvent(nullptr, &pick);
    const Call* jump = window_.Find("contentView/DefaultContet:ScrollToPage");
    ASSERT_NE(jump, nullptr) << name;
    EXPECT_EQ(jump->args.at("Value"), "5");
    EXPECT_EQ(jump->args.at("other"), "1,2,5");
  }
  window_.calls.clear();
  // The same event from a list that is not handled here must not move the text.
  auto other = Event("row", "ListViewSelectChanged");
  other.SetChildString("ListView", "ListRecentRead");
  reader_.OnBookMarkEvent(nullptr, &other);
  EXPECT_TRUE(window_.calls.empty());
}

TEST_F(WindowTest, SidePanelsFoldTickTheBoxOnlyWhenBothAreHidden) {
  // Captured by reference, so changing it below changes what the next IsVisible query answers.
  bool bar_visible = true;
  window_.answer = [&bar_visible](const Call& c, ZuGuiArgs* a) {
    if (c.command == "IsVisible") a->SetChildString("Value", bar_visible ? "true" : "false");
  };
  // The toolbar is still visible, so folding the bookmarks stores their state but leaves
  // checkSidebar alone. That box means "both hidden".
  reader_.OnBookMarkEvent(nullptr, Ev("btnHideBookmark"));
  EXPECT_EQ(ReadIniString(u"USERINTER", u"SHOWBOOKMARK"), u"false");
  EXPECT_EQ(window_.Find("contentView/checkSidebar:Set"), nullptr);
  window_.calls.clear();
  bar_visible = false;
  reader_.OnBookMarkEvent(nullptr, Ev("btnHideBookmark"));
  EXPECT_EQ(window_.Find("contentView/checkSidebar:Set")->args.at("Value"), "true");
  window_.calls.clear();
  // One visible panel is enough to clear the box, even though the toolbar still answers that it is
  // hidden.
  reader_.OnBookMarkEvent(nullptr, Ev("btnShowBookmark"));
  EXPECT_EQ(window_.Find("contentView/checkSidebar:Set")->args.at("Value"), "false");
  EXPECT_EQ(ReadIniString(u"USERINTER", u"SHOWBOOKMARK"), u"true");

  window_.calls.clear();
  // Ticking the box hides both panels. The bookmarks were stored as shown a moment ago, so this
  // step has to store them as hidden too for RestoreSidePanels below to find both hidden.
  auto tick = Event("checkSidebar", "CheckBoxChanged");
  tick.SetChildString("Value", "true");
  reader_.OnTitleFuncBarEvent(nullptr, &tick);
  EXPECT_EQ(ReadIniString(u"USERINTER", u"SHOWTOOLBAR"), u"false");
  EXPECT_EQ(window_.Commands().back(), "contentView/PageShowHideTab:Set");
  EXPECT_EQ(window_.calls.back().args.at("Value"), "1");

  // Restored at the next start: both hidden.
  window_.calls.clear();
  reader_.RestoreSidePanels();
  EXPECT_EQ(window_.Find("contentView/checkSidebar:Set")->args.at("Value"), "true");
  EXPECT_EQ(window_.Find("contentView/PageShowHideTab:SetSilent")->args.at("Value"), "1");
  // Any stored value other than exactly "false" counts as shown.
  WriteIniString(u"USERINTER", u"SHOWBOOKMARK", u"FALSE");
  // "FALSE" and "0" are not the exact word, so both panels count as shown. That is the layout's
  // normal state, and restoring it sends no command at all.
  WriteIniString(u"USERINTER", u"SHOWTOOLBAR", u"0");
  window_.calls.clear();
  reader_.RestoreSidePanels();
  EXPECT_TRUE(window_.calls.empty());
}

TEST_F(WindowTest, ReadingModeButtonsKeepExactlyOneEnabled) {
  reader_.OnTitleFuncBarEvent(nullptr, Ev("btnDragView"));
  // Checked with ASSERT because the lines below index into calls. The clicked button is disabled
  // first, then its counterpart is enabled.
  ASSERT_EQ(window_.calls.size(), 2u);
  EXPECT_EQ(window_.calls[0].Str(), "TitleFuncBar/btnDragView:Enable");
  EXPECT_EQ(window_.calls[0].args.at("Value"), "false");
  EXPECT_EQ(window_.calls[1].args.at("Value"), "true");
}

TEST_F(WindowTest, ClosingSavesThePositionOnlyWithABookOpen) {
  reader_.OnNativeClose(nullptr, nullptr);
  EXPECT_TRUE(g_data.empty()) << "no book: no data command on any path";
  EXPECT_EQ(window_.Commands(), std::vector<std::string>{"-/root:ExitMainLoop"});
  EXPECT_EQ(reader_.window, nullptr) << "the handle is let go with the loop";
  // The system may report the close again while the loop is ending; with the handle already null
  // this has to do nothing.
  reader_.OnNativeClose(nullptr, nullptr);
  EXPECT_EQ(window_.calls.size(), 1u) << "nothing reaches a window that is going";
  // The first close set the handle to null, so it is put back by hand for the case with a book.
  reader_.window = &window_;
  window_.calls.clear();
  window_.answer = [](const Call& c, ZuGuiArgs* a) {
    if (c.command == "GetCurrentPage") a->SetChildString("page", "9");
  };
  // This flag alone decides whether the page is asked for and exit_module is sent. The page, 9,
  // has to be fetched before ExitMainLoop, while the view can still answer.
  reader_.book_open = true;
  reader_.OnNativeClose(nullptr, nullptr);
  ASSERT_EQ(g_data.size(), 1u);
  EXPECT_EQ(g_data[0].command, "exit_module");
  EXPECT_EQ(g_data[0].args.at("page"), "9");
  EXPECT_EQ(window_.Commands().back(), "-/root:ExitMainLoop");
  EXPECT_TRUE(ReadIniString(u"WINDOW", u"POS").empty()) << "the native close never saves the rectangle";
  reader_.window = &window_;

  auto tick = Event("checkCloseQuery", "CheckBoxChanged");
  // The box and the setting are opposites: ticked stores CLOSEQUERY=false, cleared stores true.
  tick.SetChildString("Value", "true");
  reader_.OnExitConfigEvent(nullptr, &tick);
  EXPECT_EQ(ReadIniString(u"USER", u"CLOSEQUERY"), u"false");
  tick.SetChildString("Value", "false");
  reader_.OnExitConfigEvent(nullptr, &tick);
  EXPECT_EQ(ReadIniString(u"USER", u"CLOSEQUERY"), u"true");
}

TEST_F(WindowTest, CloseButtonWithoutABookQuitsLikeEveryOtherQuit) {
  // Whatever CLOSEQUERY says: no question, no data command, and the handle goes with the loop.
  WriteIniString(u"USER", u"CLOSEQUERY", u"true");
  auto close = Event("BtnClose", "BtnClicked");
  reader_.OnSystemBarEvent(nullptr, &close);
  EXPECT_TRUE(g_data.empty());
  EXPECT_EQ(window_.Commands(), std::vector<std::string>{"-/root:ExitMainLoop"});
  EXPECT_EQ(reader_.window, nullptr);
  reader_.OnSystemBarEvent(nullptr, &close);
  EXPECT_EQ(window_.calls.size(), 1u) << "a second click reaches no window that is going";
}

TEST_F(WindowTest, StartPageRecentBooks) {
  auto link = Event("btnLinkRecentRead");
  reader_.OnReaderPreviewEvent(nullptr, &link);
  EXPECT_TRUE(g_data.empty()) << "a row without a path is ignored";

  // A real file with text in it, because OpenBook checks the file before anything is sent to
  // storeLink.
  const fs::path book = dir_ / "书.txt";
  std::ofstream(book) << "第1章 开始\r\n正文\r\n";
  link.SetChildWString("path", NarrowToWide(book.string()));
  link.SetChildString("page", "4");
  link.SetChildWString("other", u"0,0,4");
  reader_.OnReaderPreviewEvent(nullptr, &link);
  ASSERT_EQ(g_data.size(), 1u);
  EXPECT_EQ(g_data[0].command, "open_txt");
  EXPECT_EQ(g_data[0].args.at("page"), "4");
  // The path does not travel under the narrow key "file"; the startup-book test shows it under
  // "filew".
  EXPECT_EQ(g_data[0].args.count("file"), 0u);
  EXPECT_TRUE(g_data[0].listener);

  auto clear = Event("btnAllDeleteRecent");
  reader_.OnReaderPreviewEvent(nullptr, &clear);
  EXPECT_EQ(g_data.back().command, "delete_all_recent");
  EXPECT_EQ(window_.Commands().back(), "ReaderPreview/btnAllDeleteRecent:SetVisible");
}

// A recent row an older version kept relative is not looked for in the folder the reader runs in,
// even where a file of that name lies there (another book): it is refused, as a path that does not
// say where its file is.
TEST_F(WindowTest, ARecentRowKeptRelativeIsRefusedAsIncompleteNotTakenFromTheCurrentFolder) {
  // The file does exist under the current folder, so the refusal can only come from the path being
  // relative.
  fs::create_directories(dir_ / "books");
  std::ofstream(dir_ / "books/x.txt") << "第1章 别的书\r\n正文\r\n";
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  EXPECT_EQ(CheckBookFile(u"books/x.txt"), u"文件路径不完整");
  EXPECT_EQ(CheckBookFile(u"./books/x.txt"), u"文件路径不完整");
  auto link = Event("btnLinkRecentRead");
  link.SetChildWString("path", u"books/x.txt");
  link.SetChildString("page", "4");
  reader_.OnReaderPreviewEvent(nullptr, &link);
  // The current folder belongs to the whole process. It is put back before the checks, so that a
  // failing one cannot leave later tests in a folder that TearDown removes.
  fs::current_path(before);
  EXPECT_TRUE(g_data.empty()) << "no book is opened";
  // The message names the file without its folders.
  EXPECT_EQ(window_.Find("ReaderPreview/ErrorOpenMsg:Set")->args.at("Value"), "载入文档x.txt时发生错误：文件路径不完整");
  // Its absolute path is the book.
  EXPECT_EQ(CheckBookFile(NarrowToWide((dir_ / "books/x.txt").string())), u"");
}

// A book deep in folders, its full path past the kernel's bound for one name, is looked at as any
// other: read when it is a book, refused with the reason that holds when it is not.
TEST_F(WindowTest, ABookWhoseFullPathIsPastTheBoundOfANameIsCheckedAsAnyOther) {
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  const std::string here = fs::current_path().string();
  {
    // 24 folders of 200 letters come to at least 4800 characters, past the 4096 of PATH_MAX on
    // Linux.
    testsupport::DeepFolder deep(std::string(200, 'd'), 24);
    EXPECT_TRUE(deep.made());
    // Made by their short names from inside the deepest folder, since a single open call does not
    // take the full path.
    std::ofstream("x.txt") << "第1章 深处\r\n正文\r\n";
    std::ofstream("empty.txt").close();
    // The checks must start from outside the deep folder, so that they depend on the full path and
    // not on where the test stands.
    EXPECT_TRUE(deep.Leave());
    const std::string full = here + "/" + deep.name();
    EXPECT_GT(full.size(), size_t{PATH_MAX});
    EXPECT_EQ(CheckBookFile(base::FileNameToWide(full + "/x.txt")), u"");
    EXPECT_EQ(CheckBookFile(base::FileNameToWide(full + "/empty.txt")), u"文件是空的");
    EXPECT_EQ(CheckBookFile(base::FileNameToWide(full + "/none.txt")), u"文件不存在");
    EXPECT_EQ(CheckBookFile(base::FileNameToWide(full)), u"这是一个文件夹，不是文本文件");
  }
  fs::current_path(before);
}

// The book named on the command line is sent to storeLink before the window is built; the window
// takes the reply before it shows when it has come, and as it comes otherwise. storeLink holds its
// record until the window shows it: a window that is never built leaves none.
TEST_F(WindowTest, AStartupBookIsOpenedAheadAndTakenBeforeTheWindowShows) {
  const fs::path book = dir_ / "书.txt", empty = dir_ / "empty.txt", big = dir_ / "big.txt";
  std::ofstream(book) << "第1章 开始\r\n正文\r\n";
  std::ofstream(empty).close();
  {
    // Whole lines of 1024 bytes, and the <= adds one past the bound. With a bound of 4096 the loop
    // would write five lines, 5120 bytes, so the file is larger than the bound whatever its value.
    std::ofstream out(big, std::ios::binary);
    const std::string line(1023, 'a');
    for (int64_t n = 0; n <= kStartupBookWaitBytes; n += 1024) out << line << '\n';
  }
  // Replaces RecordData for this test: the listener is kept, with a reference of its own, so that
  // the test decides when the reply comes. Each round that got a listener must release it.
  SetDataCommandHookForTesting([](const char* command, ZuGuiArgs* args, dataObjEventHandler* l) {
    g_data.push_back({command, Flatten(args), l != nullptr});
    if (!l) return;
    l->AddRef();
    g_listener = l;
  });
  auto reply = [] {
    ZuGuiArgs ok;
    ok.SetChildString("error", "false");
    ok.SetChildWString("file_name", u"书.txt");
    ok.SetChild("pages", new ZuGuiArgs());
    ok.SetChild("chapter", new ZuGuiArgs());
    ok.SetChild("bookmark", new ZuGuiArgs());
    // Joined at once, so the reply has been handled in full when reply() returns, and the bag on
    // this stack outlives its use on the other thread.
    ok.SetChildString("record", "held");  // as storeLink answers a held opening
    // storeLink answers on a thread of its own.
    std::thread([&] { g_listener->OnEvent(nullptr, &ok); }).join();
  };
  // kBig: a book too big to be read within the wait; the window shows without waiting for it.
  // kNoWindow: the main layout was refused; the program ends once the book has been answered.
  enum When { kBeforeTheWindow, kAfterItShowed, kRefused, kBig, kNoWindow };
  // Each round uses a new reader and clears the records, but window_ keeps the bindings of earlier
  // rounds.
  for (When when : {kBeforeTheWindow, kAfterItShowed, kRefused, kBig, kNoWindow}) {
    SCOPED_TRACE(when);
    g_data.clear();
    g_listener = nullptr;
    window_.calls.clear();
    ReaderWindow fresh;
    fresh.startup_book = NarrowToWide((when == kRefused ? empty : when == kBig ? big : book).string());
    fresh.OpenStartupBookAhead();
    // An empty file is turned down by the check ahead of the command, so there is no listener and
    // no reply to wait for.
    if (when == kRefused) {
      EXPECT_TRUE(g_data.empty()) << "nothing is read ahead";
    } else {
      ASSERT_EQ(g_data.size(), 1u);
      EXPECT_EQ(g_data[0].command, "open_txt");
      EXPECT_EQ(g_data[0].args.at("filew"), (when == kBig ? big : book).string());
      // Asks storeLink to hold back the entry for this opening until record_opening is sent.
      EXPECT_EQ(g_data[0].args.at("record"), "held");
      ASSERT_NE(g_listener, nullptr);
    }
    auto recorded = [] {
      return std::count_if(g_data.begin(), g_data.end(), [](const DataCall& d) { return d.command == "record_opening"; });
    };
    // No OnCreated in this round: the answer has come, yet SettleStartupBook must close with
    // exit_module and leave out record_opening, since nobody saw the book.
    if (when == kNoWindow) {
      reply();
      fresh.SettleStartupBook();
      EXPECT_EQ(g_data.back().command, "exit_module");
      EXPECT_EQ(recorded(), 0) << "a book never shown was recorded";
      EXPECT_FALSE(fresh.book_open);
      ReleaseDataObj(g_listener);
      continue;
    }
    if (when == kBeforeTheWindow) reply();
    // Timed for the big book only. In the kAfterItShowed round the reader may use up the whole
    // wait before it shows without the book, so no such limit holds there.
    const auto created = std::chrono::steady_clock::now();
    fresh.OnCreated(nullptr, &window_);
    if (when == kBig) {
      EXPECT_LT(std::chrono::steady_clock::now() - created, kStartupBookWait);
    }
    // What OnCreated leaves is what the window shows first.
    EXPECT_EQ(fresh.book_open, when == kBeforeTheWindow);
    EXPECT_EQ(window_.Find("root/WorkTab:Set") != nullptr, when == kBeforeTheWindow);
    EXPECT_EQ(recorded(), when == kBeforeTheWindow ? 1 : 0);
    // Late replies have to fill the window after OnCreated has returned, by the same listener.
    if (when == kAfterItShowed || when == kBig) reply();
    EXPECT_EQ(recorded(), when == kRefused ? 0 : 1) << "recorded once, when shown";
    EXPECT_EQ(fresh.book_open, when != kRefused);
    // Adds one for each open_txt. OnCreated must take up the opening already under way instead of
    // sending a second one.
    size_t opens = 0;
    for (const DataCall& d : g_data) opens += d.command == "open_txt";
    EXPECT_EQ(opens, when == kRefused ? 0u : 1u) << "the book is read once";
    if (when == kRefused) {
      EXPECT_EQ(window_.Find("ReaderPreview/ErrorOpenMsg:Set")->args.at("Value"), "载入文档empty.txt时发生错误：文件是空的");
    }
    // Gives back the hook's reference. It is null in the refused round, where no command was sent.
    if (g_listener) ReleaseDataObj(g_listener);
  }
}

TEST_F(WindowTest, BooksThatCannotBeReadAreRefusedWithAReason) {
  const fs::path empty = dir_ / "empty.txt", binary = dir_ / "bin.txt", folder = dir_ / "folder.txt";
  const fs::path utf16 = dir_ / "u16.txt";
  std::ofstream(empty).close();
  {
    std::ofstream b(binary, std::ios::binary);
    // 7919 is odd, so each run of 256 steps goes through all 256 byte values once, NUL and control
    // bytes included; the file holds each of them eight times.
    for (int i = 0; i < 2048; ++i) b.put(static_cast<char>((i * 7919) & 0xFF));
  }
  {
    std::ofstream u(utf16, std::ios::binary);
    // Low byte first and no mark in front: 第, U+7B2C, is written as 2C 7B.
    for (char16_t c : std::u16string(u"第1章 开始\r\n正文\r\n")) {
      u.put(static_cast<char>(c & 0xFF));
      u.put(static_cast<char>(c >> 8));
    }
  }
  // A folder whose name ends in .txt: the name must not decide what it is.
  fs::create_directories(folder);
  EXPECT_EQ(CheckBookFile(NarrowToWide((dir_ / "missing.txt").string())), u"文件不存在");
  EXPECT_EQ(CheckBookFile(NarrowToWide(folder.string())), u"这是一个文件夹，不是文本文件");
  EXPECT_EQ(CheckBookFile(NarrowToWide(empty.string())), u"文件是空的");
  // A byte-order mark alone is as empty; with one character after it the file is a book.
  for (const std::string& mark : {std::string("\xEF\xBB\xBF"), std::string("\xFF\xFE"), std::string("\xFE\xFF")}) {
    const fs::path marked = dir_ / "marked.txt";
    std::ofstream(marked, std::ios::binary) << mark;
    EXPECT_EQ(CheckBookFile(NarrowToWide(marked.string())), u"文件是空的") << mark.size();
    // One "a" in the encoding its mark announces: a single byte for UTF-8, "a\0" for little-endian
    // and "\0a" for big-endian UTF-16. The length 2 is given because a plain literal would end at
    // its NUL.
    const std::string one = mark.size() == 3 ? "a" : mark[0] == '\xFF' ? std::string("a\0", 2) : std::string("\0a", 2);
    std::ofstream(marked, std::ios::binary) << mark << one;
    EXPECT_EQ(CheckBookFile(NarrowToWide(marked.string())), u"") << mark.size();
  }
  EXPECT_EQ(CheckBookFile(NarrowToWide(binary.string())), u"这不是文本文件");
  EXPECT_EQ(CheckBookFile(NarrowToWide(utf16.string())), u"") << "mark-less UTF-16 is text";

  ZuGuiArgs request;
  // The check comes before the command: the reason is shown on the start page and storeLink hears
  // nothing.
  reader_.OpenBook(NarrowToWide(binary.string()), &request);
  EXPECT_TRUE(g_data.empty());
  EXPECT_EQ(window_.Find("ReaderPreview/ErrorOpenMsg:Set")->args.at("Value"),
            "载入文档bin.txt时发生错误：这不是文本文件");

  // A name too long for the start page's line loses its middle (never half a character), so that the
  // reason stays in view.
  std::string long_name, emoji_name;
  for (int i = 0; i < 5; ++i) long_name += "这是一本名字非常非常长的小说";
  for (int i = 0; i < 20; ++i) emoji_name += "\xF0\x9F\x93\x96";  // U+1F4D6, a pair of UTF-16 units
  // Ten characters are kept in front and seven behind, ".txt" included, counted as whole
  // characters and not as UTF-16 units. The first 40 bytes of emoji_name are ten emoji of four
  // bytes, the 12 behind are three; together with ".txt" those make the seven.
  const std::pair<std::string, std::string> long_names[] = {
      {long_name + ".txt", "这是一本名字非常非常…的小说.txt"},
      {emoji_name + ".txt", std::string(emoji_name, 0, 40) + "…" + std::string(emoji_name, 0, 12) + ".txt"},
  };
  for (const auto& [file, shown] : long_names) {
    const fs::path path = dir_ / file;
    // A copy of the binary file, so the reason stays the same and just the name differs.
    fs::copy_file(binary, path);
    window_.calls.clear();
    reader_.OpenBook(NarrowToWide(path.string()), &request);
    EXPECT_EQ(window_.Find("ReaderPreview/ErrorOpenMsg:Set")->args.at("Value"),
              "载入文档" + shown + "时发生错误：这不是文本文件");
  }
}

// What `check` answers for a user who has no rights over files but his own: root, who may look into
// any folder, runs it on a thread of his that becomes "nobody" (the thread's own credentials: the
// process keeps its own).
std::u16string WithoutRoot(const std::function<std::u16string()>& check) {
  // Neither this text nor the one below is a reason CheckBookFile gives, so a check that did not
  // run fails the comparison instead of passing unnoticed.
  std::u16string answer = u"(not run)";
  std::thread([&] {
    // The raw system call changes the calling thread alone, while the C library's setresuid()
    // changes every thread of the process. Nothing has to be switched back, as the identity ends
    // with the thread. Without root the check simply runs as the current user.
    if (::geteuid() == 0 && ::syscall(SYS_setresuid, 65534, 65534, 65534) != 0) {
      answer = u"(could not become another user)";
      return;
    }
    answer = check();
  }).join();
  return answer;
}

// A book the system cannot reach is refused for the system's reason, its name as the command line
// gives it: through a folder that does not exist, or where a dangling link leads, the book is
// missing even where taking that part out by name would reach one; a folder on the way that may
// not be looked into, and links in a loop or more of them than the system follows (40), are said as
// such.
TEST_F(WindowTest, BooksTheSystemCannotReachAreRefusedForItsReason) {
  const fs::path books = dir_ / "books";
  fs::create_directories(books / "locked");
  // Both places hold a real book, so a path shortened by its text would find one:
  // nosuch/../plain.txt would turn into plain.txt and be accepted. The expected refusals show that
  // the path is followed step by step.
  for (const fs::path& book : {books / "plain.txt", books / "locked" / "plain.txt"})
    std::ofstream(book, std::ios::binary) << "第1章 开始\r\n正文\r\n";
  // dl points to a name that does not exist, loop to itself.
  fs::create_symlink("gone", books / "dl");
  fs::create_symlink("loop", books / "loop");
  // c0 -> c1 -> ... -> c40 -> plain.txt: 41 links from c0, 40 from c1.
  for (int i = 0; i <= 40; ++i)
    fs::create_symlink(i < 40 ? "c" + std::to_string(i + 1) : std::string("plain.txt"), books / ("c" + std::to_string(i)));
  const fs::path before = fs::current_path();
  // The names on the command lines below are relative, and are meant from this folder.
  fs::current_path(books);
  // BookPathFromCommandLine has to make each name absolute, as CheckBookFile refuses relative
  // ones, and must keep the ".." parts so that the system can judge them. c1 needs 40 links and
  // passes; c0 needs 41 and is refused.
  const struct {
    const char16_t* line;
    std::u16string reason;
  } cases[] = {
      {u"TavoReader plain.txt", u""},
      {u"TavoReader nosuch/../plain.txt", u"文件不存在"},
      {u"TavoReader locked/nosuch/../plain.txt", u"文件不存在"},
      {u"TavoReader dl/../plain.txt", u"文件不存在"},
      {u"TavoReader c1", u""},
      {u"TavoReader c0", u"文件路径中的链接太多或成环"},
      {u"TavoReader loop", u"文件路径中的链接太多或成环"},
      {u"TavoReader loop/../plain.txt", u"文件路径中的链接太多或成环"},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckBookFile(BookPathFromCommandLine(c.line)), c.reason) << WideToNarrow(c.line);
  fs::current_path(before);

  // A folder that may not be looked into: the book in it is there, and not to be had.
  const std::u16string locked = NarrowToWide((books / "locked" / "plain.txt").string());
  // The control: with the folder still open the other user can read the book, so the refusal below
  // is due to the permissions alone.
  EXPECT_EQ(WithoutRoot([&] { return CheckBookFile(locked); }), u"");
  fs::permissions(books / "locked", fs::perms::none);
  EXPECT_EQ(WithoutRoot([&] { return CheckBookFile(locked); }), u"没有进入文件所在文件夹的权限");
  // Restored so that TearDown can enter the folder and remove it when the tests do not run as
  // root.
  fs::permissions(books / "locked", fs::perms::owner_all);
}

TEST_F(WindowTest, BooksNamedByBytesAreCheckedAsThemselvesAndNamedAsText) {
  // bad\xff\xfe.txt is a book; its look-alike bad\uFFFD\uFFFD.txt is empty.
  const std::string bad = (dir_ / "bad\xff\xfe.txt").string();
  std::ofstream(bad, std::ios::binary) << "第1章 开始\r\n正文\r\n";
  // Two U+FFFD, the character a lossy conversion would put in place of the two bytes. If the name
  // were changed that way, the check would land on this empty file and report it as empty instead
  // of accepting the book.
  std::ofstream((dir_ / "bad\xef\xbf\xbd\xef\xbf\xbd.txt").string()).close();
  const std::string gbk = (dir_ / "\xcc\xec\xb5\xd8.txt").string();  // 天地.txt in GBK
  std::ofstream(gbk, std::ios::binary).close();
  EXPECT_EQ(CheckBookFile(base::FileNameToWide(bad)), u"");
  // A wide name that stands for no file name is no file.
  EXPECT_EQ(CheckBookFile(NarrowToWide(dir_.string()) + u"/bad\xDCEF\xDCBF\xDCBD\xDCEF\xDCBF\xDCBD.txt"),
            u"文件不存在");

  // A refused book is named as text: its GBK name as it was meant.
  ZuGuiArgs request;
  // The bytes have to survive the way through the wide name to find the file, and are decoded as
  // GBK just for the message.
  reader_.OpenBook(base::FileNameToWide(gbk), &request);
  EXPECT_TRUE(g_data.empty());
  EXPECT_EQ(window_.Find("ReaderPreview/ErrorOpenMsg:Set")->args.at("Value"), "载入文档天地.txt时发生错误：文件是空的");
}

TEST(SavedWindowPlace, StaysAsSavedOnTheScreenAndIsBroughtBackOntoItOtherwise) {
  // Edges are in the order left, top, right, bottom, here and in the cases.
  const RECT screen = {0, 0, 1440, 900};
  // A rectangle that fits keeps its size and is moved: 1000 by 600 at 1500,800 gets its right edge
  // at 1440 and its bottom at 900, so it starts at 440,300. One too large in a direction is cut to
  // the screen in that direction alone: 2000 wide becomes 0 to 1440, while its top, 100, and
  // bottom, 500, stay.
  struct Case {
    RECT saved, want;
    const char* why;
  } cases[] = {
      {{100, 60, 1100, 860}, {100, 60, 1100, 860}, "on the screen whole: as saved"},
      {{0, 0, 1440, 900}, {0, 0, 1440, 900}, "the screen exactly"},
      {{1500, 800, 2500, 1400}, {440, 300, 1440, 900}, "beyond the right and bottom: moved the least way"},
      {{-3000, -200, -2000, 400}, {0, 0, 1000, 600}, "beyond the left and top"},
      {{1300, 100, 2300, 700}, {440, 100, 1440, 700}, "partly off the right edge"},
      {{-5000, -3000, 3192, 5192}, {0, 0, 1440, 900}, "larger than the screen: the screen"},
      {{200, 100, 2200, 500}, {0, 100, 1440, 500}, "wider than the screen only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const RECT got = FitRectOnScreen(c.saved, screen);
    EXPECT_EQ(got.left, c.want.left);
    EXPECT_EQ(got.top, c.want.top);
    EXPECT_EQ(got.right, c.want.right);
    EXPECT_EQ(got.bottom, c.want.bottom);
  }
}

TEST_F(WindowTest, PopupValuesAnswerEmptyWithoutAWindow) {
  EXPECT_EQ(GetWidgetValue(u"a", u"b", nullptr), "");
  EXPECT_EQ(GetProfileValueW(u"b", nullptr), u"");
  EXPECT_EQ(GetHistoryKeyWord(nullptr), u"");
  EXPECT_EQ(GetLoginValueW(u"b", nullptr), u"");
  // Returns nothing to compare; it has to come back without using the null window.
  SetProfileValueW(nullptr, u"b", u"x");
  // The typed text comes back under "ValueW" as a wide string, with the narrow side left empty.
  window_.answer = [](const Call& c, ZuGuiArgs* a) {
    if (c.command == "Get") a->SetChildStrings("ValueW", "", u"关键词");
  };
  EXPECT_EQ(GetHistoryKeyWord(&window_), u"关键词");
  EXPECT_EQ(window_.calls.back().Str(), "history-view/EditKeyWord:Get");
}

}  // namespace
