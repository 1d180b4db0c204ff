// ReaderWindow: the reader's application object and the client of its one framework window
// ("ReaderViewer.xml"). It drives the window only through the window handle: widget commands on
// elements named by frame and element id, event handlers bound to whole panels, tasks posted to the
// UI thread. Data commands go to storeLink's "obj_document".
//
// Sources by concern: reader_window.cpp (start-up, popup binder, shared routines), reader_open.cpp
// (opening a book), reader_close.cpp (closing), reader_panels.cpp (title and find bar, side panels,
// start page, bookmarks and chapters), reader_options.cpp (option bar and option popups),
// reader_history.cpp, reader_account.cpp, reader_userbar.cpp, reader_about.cpp, popup_values.cpp.
#pragma once
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/message_loop.h"
#include "common/zu_gui_args.h"
#include "common/zu_object.h"
#include "common/zu_string_util.h"
#include "data_obj.h"
#include "gui/public/zu_gui_client.h"
#include "gui/public/zu_widget_window.h"
#include "win32.h"

class ReaderWindow;

// --- Adapters that bind member functions of ReaderWindow ---------------------------------------
using ReaderEventMethod = void (ReaderWindow::*)(ZuObject* sender, ZuGuiArgs* args);
using ReaderReplyMethod = void (ReaderWindow::*)(dataObj* sender, ZuGuiArgs* args);
using ReaderTaskMethod = void (ReaderWindow::*)(ZuGuiArgs* args);

// A widget event handler (count 1; the caller releases it once bound).
ZuGuiEventHandler* MakeGuiEventHandler(ReaderEventMethod method, ReaderWindow* target);
// A storeLink reply listener (count 0; storeLink takes it over).
dataObjEventHandler* MakeObjEventHandler(ReaderReplyMethod method, ReaderWindow* target);
// A task for ZuWidgetWindow::PostTask (the framework runs it on the UI thread and deletes it).
ZuGuiTask* MakeGuiTask(ReaderTaskMethod method, ReaderWindow* target);

// A posted task that carries its own copy of a storeLink reply (replies live only while the
// listener runs). The page list a reply may carry ("pages" user pointer) is held until the task
// is gone.
class ReaderReplyTask : public ZuGuiTask {
 public:
  ReaderReplyTask(ReaderWindow* target, ReaderTaskMethod method, const ZuGuiArgs* reply);
  ~ReaderReplyTask() override;
  void Run(ZuGuiArgs* args) override;

 private:
  ReaderWindow* target_;
  ReaderTaskMethod method_;
  ZuGuiArgs* reply_ = nullptr;
  void* pages_ = nullptr;  // ZuRawData<std::u16string>*, one reference held
};

// --- Shared routines ------------------------------------------------------------------------------
// "Set" with a narrow / wide "Value" on (frame, element); nothing without a window handle.
void SetWidgetValue(ZuWidgetWindow* window, const WCHAR* frame, const WCHAR* element, const std::string& text);
void SetWidgetValueW(ZuWidgetWindow* window, const WCHAR* frame, const WCHAR* element, const std::u16string& text);
// NarrowToWide, WideToNarrow, IntToString and StringToInt come from common/zu_string_util.h.
// A colour (red in the low byte) as the widgets' commands carry it: decimal texts under
// prefix + "RValue", "GValue", "BValue"; and those three read back as numbers.
void SetColorArgs(ZuGuiArgs* args, uint32_t color, const std::string& prefix = std::string());
struct ColorChannels {
  int r = 0, g = 0, b = 0;
};
ColorChannels ReadColorArgs(const ZuGuiArgs& args);

// Popup values: each answers an empty string and runs nothing without a window handle.
std::string GetWidgetValue(const WCHAR* frame, const WCHAR* element, ZuWidgetWindow* window);
std::u16string GetProfileValueW(const WCHAR* element, ZuWidgetWindow* window);
void SetProfileValueW(ZuWidgetWindow* window, const WCHAR* element, const std::u16string& value);
std::u16string GetHistoryKeyWord(ZuWidgetWindow* window);
std::u16string GetLoginValueW(const WCHAR* element, ZuWidgetWindow* window);
// Local date ("%04d-%02d-%02d") and date and time ("%04d-%02d-%02d %02d:%02d:%02d") of seconds
// since 1970 UTC; empty when the time cannot be converted.
std::string FormatDate(int64_t seconds);
std::string FormatDateTime(int64_t seconds);
std::u16string Utf8ToWide(const std::string& text);

// Why a file cannot be read as a book (missing, a folder, unreadable, empty, binary), or empty.
std::u16string CheckBookFile(const std::u16string& path);

// Sends a data command to "obj_document".
void SendDataCommand(const char* command, ZuGuiArgs* args, dataObjEventHandler* listener = nullptr);
// Tests see the data commands instead of storeLink (null puts storeLink back). The hook owns
// nothing: a listener it is given is released by the hook's caller-side test.
using DataCommandHook = void (*)(const char* command, ZuGuiArgs* args, dataObjEventHandler* listener);
void SetDataCommandHookForTesting(DataCommandHook hook);
// Tests on a loaded machine: the start's bounds for the book sent ahead and for its page picture
// (both put back to their own with zero). What the first paint shows is what is tested; how soon
// it comes is the start-up benchmark's.
void SetStartupWaitsForTesting(std::chrono::milliseconds book, std::chrono::milliseconds picture);
// The start's bounds in force: kStartupBookWait and kStartupPictureWait (or what a test set).
std::chrono::milliseconds StartupBookWait();
std::chrono::milliseconds StartupPictureWait();

// The window's size after the first book of the first run (then centred in the work area and never
// larger than it): the layout's width, in which a page of the default font fits beside both side
// panels, and the full height of a tall screen.
constexpr int kFirstRunWidth = 1420;
constexpr int kFirstRunHeight = 992;

// Where a saved window rectangle goes on the screen it is restored on: as saved when it lies on the
// screen whole, else no larger than the screen and moved the least way onto it. A place kept on a
// larger or another screen (a monitor since unplugged) would otherwise open the window out of reach.
RECT FitRectOnScreen(RECT saved, const RECT& screen);

// The program's fixed texts, stored as UTF-8 (the ANSI code page here).
extern const char kOpenFilter1[];  // "txt文件(*.txt)|*.txt|所有文件(*.*)|*.*"
extern const char kOpenFilter2[];
extern const char kOpenTitle[];    // "打开文件"

class ReaderWindow : public ZuGuiClient {
 public:
  ReaderWindow();
  ~ReaderWindow() override;

  // ZuGuiClient.
  void OnCreated(HWND hwnd, ZuWidgetWindow* window) override;
  void OnDocumentCreated(const WCHAR* id) override;
  const WCHAR* GetLayoutName() override;
  void Create(HWND owner, int reserved = 0) override;

  // Runs a widget command through the handle; nothing without one. A null frame is the root frame.
  void Exec(const WCHAR* frame, const WCHAR* element, const WCHAR* command, ZuGuiArgs* args);
  // The same with an empty argument node.
  void Exec(const WCHAR* frame, const WCHAR* element, const WCHAR* command);
  // "BindAllEvent" on the element, then an "AllEvent" handler bound to the method.
  void BindPanel(const WCHAR* frame, const WCHAR* element, ReaderEventMethod method);
  // Posts the handling of a storeLink reply to the UI thread (or runs it at once there, or when
  // the window has no handle). The handling runs only while the window is still there.
  void PostReply(ReaderTaskMethod method, ZuGuiArgs* reply);
  // Ends the message loop and lets go of the window handle, which the framework destroys with the
  // window: replies that arrive later find no window and change nothing. For the program's own window
  // (`ends_program`) the way out begins: it keeps within the grace, and the settings still kept are
  // written meanwhile.
  void QuitLoop();

  // Start-up, opening and closing.
  void OnMainToolBarEvent(ZuObject* sender, ZuGuiArgs* args);
  void OnOpenTxtReply(dataObj* sender, ZuGuiArgs* reply);
  void HandleOpenTxtReply(ZuGuiArgs* reply);  // UI thread
  void OpenBookWithDialog();
  // Sends "open_txt" for the path (with the other request keys given) once the file looks like a
  // book; otherwise shows why on the start page and on standard error.
  void OpenBook(const std::u16string& path, ZuGuiArgs* request);
  // Sends "open_txt" for `startup_book` before the window is built (storeLink started), so that
  // the book is read beside the layouts; a book that is refused is left to OnCreated to report.
  // storeLink holds its record (recent books, history) until the reply is shown, when
  // HandleOpenTxtReply sends "record_opening".
  void OpenStartupBookAhead();
  // For a start that ends before its window exists: waits (a bounded time) for the book sent ahead
  // to be answered, so that the process does not end in the middle of storeLink's writes; the book
  // is not recorded.
  void SettleStartupBook();
  // At the end of OnCreated: handles the start-up book's reply when it comes within
  // kStartupBookWait (or leaves it to arrive through the UI loop), or opens the book now when it
  // was not sent ahead. A book shown so has its page picture in the window's first paint: the
  // picture's decode, asked for as the window was built, is waited for until kStartupPictureWait
  // after it was asked for.
  void TakeStartupBook();
  void ShowOpenError(const std::u16string& name, const std::u16string& reason);
  void PlaceWindowAfterOpen(bool was_open);
  void OnNativeClose(ZuObject* sender, ZuGuiArgs* args);
  void InitExitConfig();
  void OnExitConfigEvent(ZuObject* sender, ZuGuiArgs* args);
  void SaveAndQuit();
  void SaveWindowRect();

  // Title bar, find bar, side panels, start page, bookmarks and chapters.
  void OnTitleFuncBarEvent(ZuObject* sender, ZuGuiArgs* args);
  void RestoreSidePanels();
  void FoldBothPanels(bool fold);
  void HideBookmarkPanel();
  void ShowBookmarkPanel();
  void HidePageOptionPanel();
  void ShowPageOptionPanel();
  bool IsWidgetVisible(const WCHAR* element);
  void FillRecentBooks();
  void OnReaderPreviewEvent(ZuObject* sender, ZuGuiArgs* args);
  void OnBookMarkEvent(ZuObject* sender, ZuGuiArgs* args);

  // Option bar and option popups.
  void OnReaderOptionBarEvent(ZuObject* sender, ZuGuiArgs* args);
  void ApplyFontSettings();
  // What the option bar's font box shows: the chosen face, or the face drawn when none is.
  std::u16string FontBoxText() const;
  void ApplyPageSettings();
  void ApplyTextArgSettings();
  void FillTextOptionPage();
  // The page options open on the background in use, their sliders at the saved margins.
  void FillPageOptionPage();
  void SaveTextOptionPage();
  void OnMainOptionEvent(ZuObject* sender, ZuGuiArgs* args);
  void FillMainOptionPage();
  void OnTextColorOptionEvent(ZuObject* sender, ZuGuiArgs* args);
  void OnPageOptionEvent(ZuObject* sender, ZuGuiArgs* args);
  // The picture picked in the page options' file dialog, shown in their panel (decoded off the UI
  // thread) and remembered for 应用.
  void ShowPickedPagePicture(const std::u16string& picture);
  // 应用 of a picture of one's own: what the click asked for (its fresh paths, the page options'
  // transparency and margins, the arrangement once known), kept while the view writes the picture.
  struct OwnPictureApply {
    std::u16string md5, path, save_string;
    std::string trans;
    std::array<std::string, 4> margins;  // left, right (= left), top, bottom
  };
  // 应用 of a picture of one's own once the view has answered "SaveiMage" at once: the settings,
  // the pages and the pop-up's close, or the error tip.
  void FinishOwnPictureApply(ZuGuiArgs* answer, const OwnPictureApply& apply);
  // The view's "Saved" for a picture written off the UI thread: the apply under way is stored and
  // shown (the pop-up closed when `popup_open`), or the error tip; a file of an apply no longer
  // waited for is removed unless the settings name it.
  void OnOwnPictureSaved(ZuGuiArgs* args, bool popup_open);
  // The reading view's own events: "Saved" of a picture whose pop-up went before it was written.
  void OnReaderViewEvent(ZuObject* sender, ZuGuiArgs* args);
  // Stores and shows a page picture (`save_string` the arrangement of one of the person's own, null
  // for a built-in one) with its transparency and margins (left, right, top, bottom); closes the
  // panel when `close`. The picture named before goes once no longer named, when an apply wrote it.
  void ApplyPagePicture(const std::u16string& path, const std::u16string* save_string, const std::string& trans,
                        const std::array<std::string, 4>& margins, bool close = true);
  // A fresh file name for an apply's picture: storeLink's (named after the second), or one beside
  // it when that file is there already (an apply within the same second named it).
  std::u16string FreshPicturePath(const std::u16string& path);
  // The folder applies write their pictures in ("" when there is no data folder).
  std::u16string AppliedPictureFolder();
  // The picture named before an apply, removed once no longer named (off the UI thread), when an
  // apply of one's own picture wrote it.
  void RemoveReplacedPagePicture(const std::u16string& before);
  // At the start: the temporary files of page picture writes cut off in an earlier run are removed
  // from the folder applies write in (off the UI thread).
  void RemoveUnfinishedPagePictures();
  // On the way out, once the window is gone and before the settings' last writes: an apply whose
  // picture is still being written is finished within the grace (the picture written whole and
  // named, the settings stored) or not at all (the picture named before stays, with a line on
  // standard error); pictures it replaced are removed.
  void FinishOwnPictureWrite();
  void OnTextOptionEvent(ZuObject* sender, ZuGuiArgs* args);

  // History view.
  void StartHistoryQuery();
  void OnHistoryViewEvent(ZuObject* sender, ZuGuiArgs* args);
  void QueryHistoryPage(const std::string& page, bool all);
  void OnQueryLogReply(dataObj* sender, ZuGuiArgs* reply);
  void ShowQueryLogPage(ZuGuiArgs* args);
  void HandleQueryLogReply(ZuGuiArgs* reply);  // UI thread

  // Account: profile, avatar, sign-in, replies.
  void InitEditUserProfile();
  void OnEditUserProfileEvent(ZuObject* sender, ZuGuiArgs* args);
  void OnUserImageDownloaded(dataObj* sender, ZuGuiArgs* reply);
  void ShowDownloadedAvatar(ZuGuiArgs* args);
  void StartAutoLogin();
  void OnUserLoginEvent(ZuObject* sender, ZuGuiArgs* args);
  void InitUserLoginPopup();
  // Fills the pop-up from the settings; true when it put in a remembered address.
  bool FillUserLoginPopup();
  void OnUserReply(dataObj* sender, ZuGuiArgs* reply);
  // The account's own steps (UI thread): replies, sign-in, profile and introduction edits.
  void HandleUserReply(ZuGuiArgs* reply);
  void HandleUserImageDownloaded(ZuGuiArgs* reply);
  void HandleProfileReply(ZuGuiArgs* reply);
  void HandleIntroReply(ZuGuiArgs* reply);
  void HandleUploadReply(ZuGuiArgs* reply);
  void ShowSignInFailure(ZuGuiArgs* reply);
  void SignInFromPopup();
  ZuGuiArgs* BuildRememberedLogin();
  void RetryAutoLogin();
  void CancelAutoLogin();
  void ApplyUserProfile();
  std::u16string CurrentClientInfo();
  void ClosePopupIfOpen(const char16_t* popup_id);

  // System bar, user menu, user cards.
  void OnSystemBarEvent(ZuObject* sender, ZuGuiArgs* args);
  void OnUserMenuEvent(ZuGuiArgs* args);
  void OpenPopup(const std::string& layout);
  bool ShowStoredAvatar(const std::u16string& base_name);
  void RefreshUserCard();
  void ShowBigUserCard();
  void ShowSmallUserCard();
  void ChooseAvatarImage();
  void ApplyAvatar();
  void SignOut();
  void SaveIntroduction(std::u16string text);
  void SetCardTexts();
  void PlaceBigCardButton();
  void PlaceBigCardContext();
  void PlaceSmallCardContext();
  void PlaceSmallSysbar();
  void HideSmallSysbars();
  void SetSmallCardButtonHeight();
  // Puts the avatar set with base path `base` on the card button and the drop-down's avatar.
  void ShowAvatarSet(const std::u16string& base);

  // About and support pages: the texts of "tavo-version" / "tavo-support", then the events.
  void FillAboutPage(const std::u16string& popup_id);
  void OnAboutPageEvent(ZuObject* sender, ZuGuiArgs* args);

  // Fields.
  ZuWidgetWindow* window = nullptr;
  ZuGuiArgs* user_record = nullptr;  // owned
  std::u16string client_info;
  std::u16string downloaded_avatar_file;
  std::u16string startup_book;
  std::u16string last_key_word;
  std::u16string open_book_name;
  std::u16string picked_page_picture;  // the picture last picked in the page options
  // The panel found that picture broken once read: 应用 makes nothing of it, whenever it comes.
  bool picked_page_picture_broken = false;
  // The apply whose picture is being written; its path empty when none is.
  OwnPictureApply own_picture;
  // Pictures applies replaced this run, removed once no longer named (again at the end).
  std::vector<std::u16string> replaced_pictures;
  int32_t page_after_delete = 0;
  HICON app_icon = nullptr;
  int32_t login_counter = 0;
  int32_t total_record_count = 0;
  bool signed_in = false;
  bool book_open = false;
  // The program's main window (ReaderMain's): the end of its loop is the program's.
  bool ends_program = false;
  bool big_user_card = false;
  bool avatar_shown = false;
  bool intro_changed = false;
  bool profile_changed = false;
  // Account state beyond the fields above: an edit waiting for the server's answer, and the
  // remembered account whose token the sign-in pop-up's password mark stands for.
  ZuGuiArgs* pending_profile = nullptr;  // owned
  std::u16string pending_intro;
  bool pending_upload = false;  // an avatar upload waits for the server; its pop-up stays open
  std::u16string remembered_mail_;
  std::u16string remembered_pass_;

 private:
  // The UI loop, for replies that arrive on storeLink's threads; a gone loop drops what is posted.
  scoped_refptr<base::SingleThreadTaskRunner> ui_runner_;
  // Counts the books shown: a chapter list filled after a book's first page belongs to that book.
  int32_t opened_books_ = 0;
  // Fills the chapter list with a reply's chapters: after the first page is painted when the UI
  // loop runs (a long book's list takes as long as the page), else at once.
  void FillChapters(ZuGuiArgs* chapters);
  // The reply to the start-up book sent ahead: the window waits for it a little before it shows,
  // so its first paint is the book's page in its place, not the start page; a reply that comes
  // later is posted like any other.
  struct StartupReply {
    std::mutex mu;
    std::condition_variable arrived;
    bool waiting = false;
    bool worth_waiting = false;  // the book is small enough to be read within kStartupBookWait
    std::shared_ptr<ReaderReplyTask> task;
  } startup_reply_;
  // When OnCreated asked for the page picture (its decode runs off the UI thread).
  std::chrono::steady_clock::time_point startup_picture_asked_;
};

// How long a new window waits for the book it was started with before it shows the start page, and
// the largest book it waits for: one that is read in about that time (at 100 MB/s). A larger book
// would keep the window from showing for nothing; the start page shows while it is read.
constexpr std::chrono::milliseconds kStartupBookWait{150};
constexpr int64_t kStartupBookWaitBytes = int64_t{15} << 20;
// How long after the page picture was asked for the window's first page waits for it: the default
// picture decodes in a few milliseconds; a photo of many megapixels comes after the first paint,
// painted over the default page colour.
constexpr std::chrono::milliseconds kStartupPictureWait{150};
// The longest a start that failed waits for the book sent ahead (a very large book on a slow disk).
constexpr std::chrono::seconds kStartupBookSettle{10};

// The program's start-up and message loop; answers the process's exit code (0, or 1 when the book
// or the resource package is refused). `with_window`, when given, is called with the window once it
// is built, before the loop runs (the automated reader of the tests starts its script there).
int ReaderMain(void (*with_window)(ReaderWindow* window) = nullptr);

// The book path of a command line: the first argument after the program, or empty.
std::u16string BookPathFromCommandLine(const WCHAR* command_line);
// Whether the program takes a book of this path: no extension, or "txt" in any case.
bool IsAcceptedBookPath(const std::u16string& path);
