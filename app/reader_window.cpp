// The reader window's start-up, its popup binder, the adapters and the shared routines.
#include "reader_window.h"

#include "common/zu_raw_data.h"
#include "gui/public/zu_gui_init.h"
#include "reader_settings.h"
#include "store_link.h"
#include "win/icon_image.h"
#include "win/termination.h"

#ifndef WM_SETICON
// Starts the reader window and connects it with its settings, panels and data commands. OnCreated
// keeps the window pointer, binds the panels' events to methods, applies the settings and finally
// takes the start-up book; OnDocumentCreated does the same binding for pop-ups, chosen by document
// id. Data commands leave through SendDataCommand, and PostReply brings a reply to the UI thread.
// The window pointer doubles as the sign that the window is alive: it is set first in OnCreated
// and cleared in QuitLoop, after which Exec, BindPanel and PostReply do nothing.
#define WM_SETICON 0x0080
#endif
#ifndef ICON_SMALL
#define ICON_SMALL 0
#define ICON_BIG 1
#endif

const char kOpenFilter1[] = "txt文件(*.txt)|*.txt|所有文件(*.*)|*.*";
const char kOpenFilter2[] = "*.txt;*.txt;";
const char kOpenTitle[] = "打开文件";

namespace {

// The one-line notice of the start page.
const char16_t kStartNotice[] = u"打开一本 txt 小说，TavoReader 会记住你读到的地方。";

// The program icon: resource 107 of the executable, image bytes of type RT_ICON.
HICON LoadProgramIcon() {
  // Null when any step fails, and OnCreated then leaves the window's icon as it is. The locked
  // bytes belong to the loaded module and need no freeing.
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceW(self, MAKEINTRESOURCEW(107), RT_ICON);
  if (!info) return nullptr;
  HGLOBAL data = LoadResource(self, info);
  const void* bytes = data ? LockResource(data) : nullptr;
  DWORD size = SizeofResource(self, info);
  if (!bytes || size == 0) return nullptr;
  return velm::icon::CreateFromImageBytes(static_cast<const uint8_t*>(bytes), size);
}

}  // namespace

// --- Adapters -------------------------------------------------------------------------------------

ZuGuiEventHandler* MakeGuiEventHandler(ReaderEventMethod method, ReaderWindow* target) {
  // The caller owns the new handler and releases it after adding it to an element, as BindPanel
  // does.
  return new ZuGuiEventHandlerImpl<ReaderWindow>(target, method);
}

dataObjEventHandler* MakeObjEventHandler(ReaderReplyMethod method, ReaderWindow* target) {
  return new qvObjEventHandlerImpl<ReaderWindow>(target, method);
}

ZuGuiTask* MakeGuiTask(ReaderTaskMethod method, ReaderWindow* target) {
  return new ZuGuiTaskImpl<ReaderWindow>(target, method);
}

ReaderReplyTask::ReaderReplyTask(ReaderWindow* target, ReaderTaskMethod method, const ZuGuiArgs* reply)
    : target_(target), method_(method) {
  // A copy, because the task runs after the sender's call has returned. A null reply becomes an
  // empty one, so the method always gets arguments it can read.
  reply_ = reply ? reply->Clone() : new ZuGuiArgs();
  if (const ZuGuiArgs* pages = reply ? reply->FindChild("pages") : nullptr) {
    if (void* raw = pages->GetUserData()) {
      // The pages travel as a raw pointer to counted data. The task takes its own reference so
      // that they stay alive until it has run, whatever the sender releases meanwhile.
      static_cast<ZuRawData<std::u16string>*>(raw)->AddRef();
      pages_ = raw;
    }
  }
}

ReaderReplyTask::~ReaderReplyTask() {
  // Also runs for a task that was dropped without running, so both references are given back here
  // and not in Run.
  if (reply_) reply_->Release();
  if (pages_) static_cast<ZuRawData<std::u16string>*>(pages_)->Release();
}

void ReaderReplyTask::Run(ZuGuiArgs*) {
  // The method borrows the reply: the task releases it in its destructor, so a method that wants
  // to keep it needs a reference or a copy.
  if (target_ && method_) (target_->*method_)(reply_);
}

// --- Shared routines ------------------------------------------------------------------------------

void SetWidgetValue(ZuWidgetWindow* window, const WCHAR* frame, const WCHAR* element, const std::string& text) {
  // Callers may pass a window that is already gone; the value is then dropped.
  if (!window) return;
  ZuGuiArgs args;
  args.SetChildString("Value", text);
  window->ExecCmd(frame, element, u"Set", &args);
}

void SetWidgetValueW(ZuWidgetWindow* window, const WCHAR* frame, const WCHAR* element,
                     const std::u16string& text) {
  if (!window) return;
  // The narrow form goes along for widgets that show only narrow text (the ANSI code page is
  // UTF-8 here, so nothing is lost).
  ZuGuiArgs args;
  args.SetChildStrings("Value", WideToNarrow(text), text);
  window->ExecCmd(frame, element, u"Set", &args);
}

// Unpacks the order PackColor uses, red in the low byte: 0x00F0F7FA gives 250, 247 and 240. The
// alpha byte is left out. The prefix goes before each name, so one set of arguments can hold
// several colours.
void SetColorArgs(ZuGuiArgs* args, uint32_t color, const std::string& prefix) {
  args->SetChildString(prefix + "RValue", IntToString(color & 0xFF));
  args->SetChildString(prefix + "GValue", IntToString((color >> 8) & 0xFF));
  args->SetChildString(prefix + "BValue", IntToString((color >> 16) & 0xFF));
}

// Reads the names SetColorArgs writes with an empty prefix. The numbers are not clamped here.
ColorChannels ReadColorArgs(const ZuGuiArgs& args) {
  return {StringToInt(args.GetChildString("RValue")), StringToInt(args.GetChildString("GValue")),
          StringToInt(args.GetChildString("BValue"))};
}

// The tests' builds only: what ships sends every command to storeLink.
#ifdef VELM_TEST_HOOKS
namespace {
// While set, it takes the place of the store for all commands; null restores the normal way.
DataCommandHook g_data_hook = nullptr;
}  // namespace

void SetDataCommandHookForTesting(DataCommandHook hook) { g_data_hook = hook; }

namespace {
// Zero means not set: the functions below use only a positive wait and otherwise fall back to the
// built-in one.
std::chrono::milliseconds g_startup_book_wait{0};
std::chrono::milliseconds g_startup_picture_wait{0};
}  // namespace

void SetStartupWaitsForTesting(std::chrono::milliseconds book, std::chrono::milliseconds picture) {
  g_startup_book_wait = book;
  g_startup_picture_wait = picture;
}
#endif

std::chrono::milliseconds StartupBookWait() {
#ifdef VELM_TEST_HOOKS
  if (g_startup_book_wait.count() > 0) return g_startup_book_wait;
#endif
  return kStartupBookWait;
}
std::chrono::milliseconds StartupPictureWait() {
#ifdef VELM_TEST_HOOKS
  if (g_startup_picture_wait.count() > 0) return g_startup_picture_wait;
#endif
  return kStartupPictureWait;
}

// Without a listener the answer is expected in args when the call returns, as ApplyAvatar does
// with "file_path". With a listener it comes later through that handler.
void SendDataCommand(const char* command, ZuGuiArgs* args, dataObjEventHandler* listener) {
#ifdef VELM_TEST_HOOKS
  if (g_data_hook) return g_data_hook(command, args, listener);
#endif
  StoreLinkExecCmd(nullptr, "obj_document", command, args, listener);
}

// --- ReaderWindow ---------------------------------------------------------------------------------

ReaderWindow::ReaderWindow() = default;

ReaderWindow::~ReaderWindow() {
  // Both are counted arguments the window holds a reference to, and either may still be null.
  if (user_record) user_record->Release();
  if (pending_profile) pending_profile->Release();
}

const WCHAR* ReaderWindow::GetLayoutName() { return u"ReaderViewer.xml"; }

void ReaderWindow::Create(HWND owner, int) { ZuGuiCreateWindow(this, GetLayoutName(), owner, 0); }

// Does nothing after QuitLoop or before OnCreated, and args then stay as they were; a caller that
// reads an answer must allow for its absence.
void ReaderWindow::Exec(const WCHAR* frame, const WCHAR* element, const WCHAR* command, ZuGuiArgs* args) {
  if (!window) return;
  window->ExecCmd(frame, element, command, args);
}

// For commands whose answer nobody needs: the arguments are dropped on return.
void ReaderWindow::Exec(const WCHAR* frame, const WCHAR* element, const WCHAR* command) {
  ZuGuiArgs args;
  Exec(frame, element, command, &args);
}

// The element is first told to report all its events, then gets the handler for them under the
// name "AllEvent". The same method may serve several elements, as OnBookMarkEvent does.
void ReaderWindow::BindPanel(const WCHAR* frame, const WCHAR* element, ReaderEventMethod method) {
  if (!window) return;
  ZuGuiArgs args;
  window->ExecCmd(frame, element, u"BindAllEvent", &args);
  ZuGuiEventHandler* handler = MakeGuiEventHandler(method, this);
  window->AddEventHandler(frame, element, u"AllEvent", handler);
  handler->Release();  // the element holds its own reference now
}

void ReaderWindow::PostReply(ReaderTaskMethod method, ZuGuiArgs* reply) {
  // On the UI thread, or before a runner is known, the method runs at once on the caller's own
  // reply, without a copy.
  if (!ui_runner_ || ui_runner_->BelongsToCurrentThread()) {
    if (window) (this->*method)(reply);
    return;
  }
  std::shared_ptr<ReaderReplyTask> task(new ReaderReplyTask(this, method, reply));
  ui_runner_->PostTask(FROM_HERE, [this, task] {
    // The window is tested when the task runs, not when it is posted, since QuitLoop may have
    // cleared it in between. The closure holds this as a plain pointer, so the ReaderWindow itself
    // must outlive the tasks posted here.
    if (window) task->Run(nullptr);
  });
}

void ReaderWindow::QuitLoop() {
  // The place read is kept (SaveAndQuit): what follows is the way out, which keeps within the grace
  // however loaded the machine; the settings still kept are written beside the window's teardown.
  if (ends_program) win::display::EndWithinGrace();
  // Has to come before the pointer is cleared, as Exec needs the window to pass the command on.
  Exec(nullptr, u"root", u"ExitMainLoop");
  window = nullptr;
  if (ends_program) StartFinishingSettingsWrites();
}

void ReaderWindow::OnCreated(HWND, ZuWidgetWindow* handle) {
  if (!handle) return;
  // Kept before anything else, since all the calls below that go through Exec, BindPanel or
  // SetWidgetValue would silently do nothing without it.
  window = handle;
  // Needed before StartAutoLogin: PostReply runs a method on the calling thread as long as no
  // runner is known.
  if (base::MessageLoop* loop = base::MessageLoop::current()) ui_runner_ = loop->task_runner();
  app_icon = LoadProgramIcon();
  if (app_icon) {
    SendMessageW(window->GetHWND(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(app_icon));
    SendMessageW(window->GetHWND(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(app_icon));
  }
  std::u16string auto_login = ReadIniString(u"USER", u"AUTOLOGIN");
  std::u16string view_big = ReadIniString(u"USER", u"VIEWBIG");
  if (auto_login == u"true") StartAutoLogin();
  // Only "true" chooses the big card; a missing key gives the small one.
  big_user_card = view_big == u"true";
  SetWidgetValueW(window, u"ReaderPreview", u"RightComment", kStartNotice);

  BindPanel(u"WorkTab", u"ReaderPreview", &ReaderWindow::OnReaderPreviewEvent);
  BindPanel(u"rootlayout", u"MainToolBar", &ReaderWindow::OnMainToolBarEvent);
  BindPanel(u"WorkTab", u"BookMark", &ReaderWindow::OnBookMarkEvent);
  BindPanel(u"WorkTab", u"tabshowBookMarkArea", &ReaderWindow::OnBookMarkEvent);
  BindPanel(u"WorkTab", u"ReaderOptionBar", &ReaderWindow::OnReaderOptionBarEvent);
  BindPanel(u"WorkTab", u"TitleFuncBar", &ReaderWindow::OnTitleFuncBarEvent);
  BindPanel(u"WorkTab", u"FindTextBar", &ReaderWindow::OnTitleFuncBarEvent);
  BindPanel(u"root", u"SystemBar", &ReaderWindow::OnSystemBarEvent);
  SetWidgetValue(window, u"WorkTab", u"PageShowHideTab", "2");
  BindPanel(u"WorkTab", u"PageShowHideTab", &ReaderWindow::OnReaderOptionBarEvent);
  // The reading view's own events (not those of its pages): a picture written after its pop-up went.
  ZuGuiEventHandler* view_handler = MakeGuiEventHandler(&ReaderWindow::OnReaderViewEvent, this);
  // Added directly instead of through BindPanel, so the view is not sent "BindAllEvent".
  window->AddEventHandler(u"contentView", u"DefaultContet", u"AllEvent", view_handler);
  view_handler->Release();
  RemoveUnfinishedPagePictures();
  ZuGuiEventHandler* close_handler = MakeGuiEventHandler(&ReaderWindow::OnNativeClose, this);
  window->AddEventHandler(nullptr, u"root", u"NativeClose", close_handler);
  close_handler->Release();

  FillRecentBooks();

  ApplyFontSettings();
  // Taken before ApplyPageSettings, so that the time this call itself needs is counted too.
  startup_picture_asked_ = std::chrono::steady_clock::now();
  ApplyPageSettings();
  ApplyTextArgSettings();
  RestoreSidePanels();

  ReaderSettings* s = ReaderSettings::Instance();
  {
    ZuGuiArgs args;
    SetColorArgs(&args, s->text_color);
    Exec(u"contentView", u"DefaultContet", u"SetTextColor", &args);
  }
  SetWidgetValue(window, u"contentView", u"ComboFont", WideToNarrow(FontBoxText()));
  SetWidgetValue(window, u"contentView", u"ComboFontSize", IntToString(s->font_size));
  {
    ZuGuiArgs args;
    // The view takes the bare number while the box shows it with a sign: a zoom of 120 is sent as
    // "120" and displayed as "120%".
    args.SetChildString("Value", IntToString(s->zoom));
    Exec(u"contentView", u"DefaultContet", u"SetZomm", &args);
  }
  SetWidgetValue(window, u"contentView", u"ComboZoomPage", IntToString(s->zoom) + "%");
  SetWidgetValue(window, u"contentView", u"checkBOLD", s->bold ? "true" : "false");
  SetWidgetValue(window, u"contentView", u"checkUNDERLINE", s->underline ? "true" : "false");
  SetWidgetValue(window, u"contentView", u"checkIMAGE", s->view_image ? "true" : "false");
  Exec(u"contentView", u"DefaultContet", u"FixBug");

  // Last on purpose: the book then meets bound panels and a view that already has its font,
  // colours and zoom.
  TakeStartupBook();
}

// The id doubles as the element's name under "root" when the events are bound. Most pop-ups are
// bound first and filled after; an id not listed here is left alone.
void ReaderWindow::OnDocumentCreated(const WCHAR* id_text) {
  if (!id_text) return;
  const std::u16string id = id_text;
  ReaderSettings* s = ReaderSettings::Instance();
  if (id == u"ExitConfig") {
    InitExitConfig();
  } else if (id == u"text-color-option" || id == u"text-shadow-option") {
    BindPanel(u"root", id_text, &ReaderWindow::OnTextColorOptionEvent);
  } else if (id == u"page-option") {
    BindPanel(u"root", id_text, &ReaderWindow::OnPageOptionEvent);
    FillPageOptionPage();
  } else if (id == u"text-option") {
    BindPanel(u"root", id_text, &ReaderWindow::OnTextOptionEvent);
    FillTextOptionPage();
  } else if (id == u"color-revise-select" || id == u"color-revise-text") {
    // One branch serves both colour pop-ups: it paints the current colour into the element that
    // belongs to the id and binds no events.
    uint32_t c = id == u"color-revise-select" ? s->selection_color : s->selected_text_color;
    ZuGuiArgs args;
    SetColorArgs(&args, c);
    Exec(id_text, id == u"color-revise-select" ? u"ColorSelReviseSelect" : u"ColorSelReviseText", u"SetBkColor",
         &args);
  } else if (id == u"user-login") {
    BindPanel(u"root", id_text, &ReaderWindow::OnUserLoginEvent);
    InitUserLoginPopup();
  } else if (id == u"upload-avatar") {
    // The system bar's handler also holds the avatar's choose and apply steps, so the pop-up needs
    // none of its own.
    BindPanel(u"root", id_text, &ReaderWindow::OnSystemBarEvent);
  } else if (id == u"tavo-main-option") {
    BindPanel(u"root", id_text, &ReaderWindow::OnMainOptionEvent);
    FillMainOptionPage();
  } else if (id == u"edit-user-profile") {
    BindPanel(u"root", id_text, &ReaderWindow::OnEditUserProfileEvent);
    InitEditUserProfile();
  } else if (id == u"history-view") {
    BindPanel(u"root", id_text, &ReaderWindow::OnHistoryViewEvent);
    StartHistoryQuery();
  } else if (id == u"tavo-version" || id == u"tavo-support") {
    // Two documents share this branch, and the id tells FillAboutPage which of them to fill.
    FillAboutPage(id);
    BindPanel(u"root", id_text, &ReaderWindow::OnAboutPageEvent);
  }
}
