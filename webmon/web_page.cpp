// The page thread and its offscreen WebKitGTK views. Everything that touches GTK or WebKit runs
// here, on the one thread that initialised them.
#include "webmon/web_page.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <set>
#include <thread>

namespace webmon {

// The one thread of the process that owns GTK and WebKit. Once started it lives until the process
// ends: WebKit binds itself to the first thread that used it and cannot move to another one.
class PageThread {
 public:
  static PageThread& Get() {
    static PageThread thread;
    return thread;
  }

  ~PageThread() { Stop(); }

  // Runs `task` on the page thread, after the tasks posted before it. Dropped once the thread ends.
  void Post(std::function<void()> task);

  // ---- page thread only ----
  bool has_display() const { return display_; }
  WebKitWebContext* context() const { return context_; }
  std::set<Page::Impl*>& pages() { return pages_; }
  bool stopping() const { return stopping_flag_; }

  int live_pages() {
    std::lock_guard<std::mutex> lock(mu_);
    return live_pages_;
  }
  void CountPage(int delta) {
    std::lock_guard<std::mutex> lock(mu_);
    live_pages_ += delta;
  }

 private:
  PageThread() = default;
  void Run();
  void Stop();
  static gboolean RunTasks(gpointer self);

  std::mutex mu_;
  std::condition_variable finished_cv_;
  std::deque<std::function<void()>> tasks_;
  bool started_ = false;
  bool stopping_ = false;
  bool finished_ = false;
  bool wake_pending_ = false;
  int live_pages_ = 0;
  std::thread thread_;

  // Page thread only.
  GMainLoop* loop_ = nullptr;
  bool display_ = false;
  bool stopping_flag_ = false;
  WebKitWebContext* context_ = nullptr;
  std::set<Page::Impl*> pages_;
};

// The page thread's part of a page: an offscreen toplevel holding the web view.
struct Page::Impl {
  explicit Impl(Page* owner);
  ~Impl();

  void Capture();
  void ScheduleCapture();
  void Dispatch(const PageInput& input);
  void FocusIn();
  GdkEvent* PointerEvent(GdkEventType type, const PageInput& input);

  Page* page;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  guint capture_source = 0;
  cairo_surface_t* image = nullptr;
  bool pointer_inside = false;
  bool focused = false;
};

namespace {

// A view larger than any screen is cut to this many pixels a side (its frame is kept in memory).
constexpr int kMaxSide = 8192;

int Side(int n) { return std::clamp(n, 1, kMaxSide); }

uint32_t EventTime() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool HasScheme(const char* uri, const char* scheme) {
  const size_t n = std::strlen(scheme);
  return g_ascii_strncasecmp(uri, scheme, n) == 0 && uri[n] == ':';
}

// Pages may move between web addresses and their own in-memory documents, never to local files or
// other programs' schemes.
bool IsAllowedNavigation(const char* uri) {
  if (!uri) return false;
  for (const char* s : {"http", "https", "about", "data", "blob"})
    if (HasScheme(uri, s)) return true;
  return false;
}

// A response the server marks to be saved ("Content-Disposition: attachment").
bool IsAttachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
  const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  if (!disposition) return false;
  while (*disposition == ' ' || *disposition == '\t') ++disposition;
  return g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      if (!IsAllowedNavigation(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)))) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // The view has no place for another window.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      // Nothing is ever downloaded: a response is shown or dropped. What the view cannot show and
      // what the server sends as an attachment are dropped; everything else is shown, decided here
      // so that WebKit's own default never turns a response into a download.
      auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_mime_type_supported(response_decision) ||
          IsAttachment(webkit_response_policy_decision_get_response(response_decision)))
        webkit_policy_decision_ignore(decision);
      else
        webkit_policy_decision_use(decision);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// A download that starts anyway (a link's "download" attribute, a blob saved by a script) is
// cancelled before it has a file: nothing of a page is written to disk.
gboolean OnDecideDestination(WebKitDownload* download, gchar*, gpointer) {
  webkit_download_cancel(download);
  return TRUE;
}

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), nullptr);
  webkit_download_cancel(download);
}

gboolean OnDamage(GtkWidget*, GdkEvent*, gpointer impl) {
  static_cast<Page::Impl*>(impl)->ScheduleCapture();
  return FALSE;
}

guint KeyvalOf(Key key) {
  switch (key) {
    case Key::kBackspace: return GDK_KEY_BackSpace;
    case Key::kTab: return GDK_KEY_Tab;
    case Key::kReturn: return GDK_KEY_Return;
    case Key::kEscape: return GDK_KEY_Escape;
    case Key::kPageUp: return GDK_KEY_Page_Up;
    case Key::kPageDown: return GDK_KEY_Page_Down;
    case Key::kEnd: return GDK_KEY_End;
    case Key::kHome: return GDK_KEY_Home;
    case Key::kLeft: return GDK_KEY_Left;
    case Key::kUp: return GDK_KEY_Up;
    case Key::kRight: return GDK_KEY_Right;
    case Key::kDown: return GDK_KEY_Down;
    case Key::kInsert: return GDK_KEY_Insert;
    case Key::kDelete: return GDK_KEY_Delete;
    case Key::kNone: return 0;
    default: {
      const int f = static_cast<int>(key) - static_cast<int>(Key::kF1);
      return f >= 0 && f < 12 ? GDK_KEY_F1 + f : 0;
    }
  }
}

GdkModifierType StateOf(unsigned modifiers) {
  unsigned s = 0;
  if (modifiers & kShift) s |= GDK_SHIFT_MASK;
  if (modifiers & kControl) s |= GDK_CONTROL_MASK;
  if (modifiers & kAlt) s |= GDK_MOD1_MASK;
  if (modifiers & kButton1) s |= GDK_BUTTON1_MASK;
  if (modifiers & kButton2) s |= GDK_BUTTON2_MASK;
  if (modifiers & kButton3) s |= GDK_BUTTON3_MASK;
  return static_cast<GdkModifierType>(s);
}

// Where the focused text field's caret is: "1,left,top,right,bottom" or "0" when no field has the
// focus. Runs in a script world of its own, out of the page's reach.
constexpr char kCaretScript[] =
    "(function(){var e=document.activeElement;if(!e)return '0';"
    "var t=(e.type||'').toLowerCase();"
    "var ed=e.isContentEditable||e.tagName=='TEXTAREA'||(e.tagName=='INPUT'&&"
    "!/^(button|checkbox|color|file|hidden|image|radio|range|reset|submit)$/.test(t));"
    "if(!ed)return '0';var r=null;var s=window.getSelection();"
    "if(e.isContentEditable&&s&&s.rangeCount){var rs=s.getRangeAt(0).getClientRects();"
    "if(rs.length)r=rs[rs.length-1];}"
    "if(!r){var b=e.getBoundingClientRect();r={left:b.left+2,top:b.top,right:b.left+3,bottom:b.bottom};}"
    "return [1,r.left,r.top,r.right,r.bottom].map(Math.round).join(',');})()";

void OnCaretAnswer(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::weak_ptr<Page>> weak(static_cast<std::weak_ptr<Page>*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    g_clear_error(&error);
    return;
  }
  CaretState caret;
  if (char* text = jsc_value_to_string(value)) {
    int editable = 0;
    if (std::sscanf(text, "%d,%d,%d,%d,%d", &editable, &caret.left, &caret.top, &caret.right, &caret.bottom) >= 1)
      caret.editable = editable == 1;
    g_free(text);
  }
  g_object_unref(value);
  if (std::shared_ptr<Page> page = weak->lock()) page->StoreCaret(caret);
}

}  // namespace

// ---- PageThread ----

void PageThread::Post(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(mu_);
  if (stopping_) return;
  tasks_.push_back(std::move(task));
  if (!started_) {
    started_ = true;
    thread_ = std::thread([this] { Run(); });
  }
  if (!wake_pending_) {
    wake_pending_ = true;
    // Attaching a source to the default context is safe from any thread and wakes the loop.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, &PageThread::RunTasks, this, nullptr);
    g_source_attach(source, nullptr);
    g_source_unref(source);
  }
}

gboolean PageThread::RunTasks(gpointer self) {
  auto* thread = static_cast<PageThread*>(self);
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard<std::mutex> lock(thread->mu_);
    tasks.swap(thread->tasks_);
    thread->wake_pending_ = false;
  }
  for (auto& task : tasks) task();
  return G_SOURCE_REMOVE;
}

void PageThread::Run() {
  pthread_setname_np(pthread_self(), "VelmWebMon");
  // The process keeps its own locale; GTK must not switch it to the user's.
  gtk_disable_setlocale();
  display_ = gtk_init_check(nullptr, nullptr);
  if (display_) {
    // Nothing of the pages stays on disk, and every page runs in WebKit's sandbox.
    context_ = webkit_web_context_new_ephemeral();
    webkit_web_context_set_sandbox_enabled(context_, TRUE);
    g_signal_connect(context_, "download-started", G_CALLBACK(OnDownloadStarted), nullptr);
  } else {
    g_printerr("VelmWebMon: no display can be opened; web views stay empty\n");
  }
  loop_ = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop_);

  // Stopping: every view goes, then the context; tasks still queued are dropped.
  stopping_flag_ = true;
  while (!pages_.empty()) delete *pages_.begin();
  if (context_) g_object_unref(context_);
  context_ = nullptr;
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  g_main_loop_unref(loop_);
  loop_ = nullptr;
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard<std::mutex> lock(mu_);
    dropped.swap(tasks_);
  }
  dropped.clear();
  std::lock_guard<std::mutex> lock(mu_);
  finished_ = true;
  finished_cv_.notify_all();
}

void PageThread::Stop() {
  std::unique_lock<std::mutex> lock(mu_);
  if (!started_ || stopping_) return;
  tasks_.push_back([this] { g_main_loop_quit(loop_); });
  stopping_ = true;
  if (!wake_pending_) {
    wake_pending_ = true;
    GSource* source = g_idle_source_new();
    g_source_set_callback(source, &PageThread::RunTasks, this, nullptr);
    g_source_attach(source, nullptr);
    g_source_unref(source);
  }
  // A thread that cannot finish in time is left behind rather than holding up the exit.
  if (finished_cv_.wait_for(lock, std::chrono::seconds(10), [this] { return finished_; })) {
    lock.unlock();
    thread_.join();
  } else {
    thread_.detach();
  }
}

// ---- Page::Impl ----

Page::Impl::Impl(Page* owner) : page(owner) {
  PageThread& thread = PageThread::Get();
  window = gtk_offscreen_window_new();
  view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(thread.context()));
  // An offscreen window takes the size its content asks for.
  gtk_widget_set_size_request(GTK_WIDGET(view), Side(page->width_), Side(page->height_));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), nullptr);
  g_signal_connect(window, "damage-event", G_CALLBACK(OnDamage), this);
  gtk_widget_show_all(window);
  FocusIn();
  thread.pages().insert(this);
  thread.CountPage(1);
  page->impl_ = this;
}

Page::Impl::~Impl() {
  PageThread& thread = PageThread::Get();
  thread.pages().erase(this);
  if (capture_source) g_source_remove(capture_source);
  capture_source = 0;
  g_signal_handlers_disconnect_by_data(window, this);
  gtk_widget_destroy(window);
  if (image) cairo_surface_destroy(image);
  page->impl_ = nullptr;
  thread.CountPage(-1);
}

void Page::Impl::FocusIn() {
  // The page edits and shows its caret only while the view has the focus. The focus change goes to
  // the view itself: the offscreen toplevel's own focus handling expects a window of the desktop.
  gtk_widget_grab_focus(GTK_WIDGET(view));
  if (gtk_widget_has_focus(GTK_WIDGET(view)) && focused) return;
  focused = true;
  GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
  event->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(view))));
  event->focus_change.send_event = TRUE;
  event->focus_change.in = TRUE;
  gtk_widget_send_focus_change(GTK_WIDGET(view), event);
  gdk_event_free(event);
}

void Page::Impl::ScheduleCapture() {
  if (capture_source) return;
  // After GTK has drawn the damaged area into the window's surface.
  capture_source = g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer self) -> gboolean {
        auto* impl = static_cast<Impl*>(self);
        impl->capture_source = 0;
        impl->Capture();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void Page::Impl::Capture() {
  cairo_surface_t* surface = gtk_offscreen_window_get_surface(GTK_OFFSCREEN_WINDOW(window));
  const int w = gtk_widget_get_allocated_width(window);
  const int h = gtk_widget_get_allocated_height(window);
  if (!surface || w <= 0 || h <= 0) return;
  if (!image || cairo_image_surface_get_width(image) != w || cairo_image_surface_get_height(image) != h) {
    if (image) cairo_surface_destroy(image);
    image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  }
  cairo_t* cr = cairo_create(image);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  {
    std::lock_guard<std::mutex> lock(page->mu_);
    page->frame_.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      std::memcpy(&page->frame_[static_cast<size_t>(y) * w], data + static_cast<size_t>(y) * stride,
                  static_cast<size_t>(w) * 4);
    page->frame_width_ = w;
    page->frame_height_ = h;
    ++page->frame_serial_;
  }
  page->NotifyFrame();
}

GdkEvent* Page::Impl::PointerEvent(GdkEventType type, const PageInput& input) {
  GdkEvent* event = gdk_event_new(type);
  GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(view));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(window)));
  const double x = input.x, y = input.y;
  const guint32 time = EventTime();
  const GdkModifierType state = StateOf(input.modifiers);
  // The pointer events share their window, time, place and modifier fields.
  auto place = [&](auto& e) {
    e.window = GDK_WINDOW(g_object_ref(target));
    e.time = time;
    e.x = x;
    e.y = y;
    e.x_root = x;
    e.y_root = y;
    e.state = state;
  };
  switch (type) {
    case GDK_MOTION_NOTIFY:
      place(event->motion);
      break;
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
      place(event->button);
      event->button.button = static_cast<guint>(input.button);
      break;
    case GDK_ENTER_NOTIFY:
    case GDK_LEAVE_NOTIFY:
      place(event->crossing);
      event->crossing.mode = GDK_CROSSING_NORMAL;
      event->crossing.detail = GDK_NOTIFY_ANCESTOR;
      break;
    case GDK_SCROLL:
      place(event->scroll);
      break;
    default:
      break;
  }
  gdk_event_set_device(event, pointer);
  return event;
}

void Page::Impl::Dispatch(const PageInput& input) {
  GdkEvent* event = nullptr;
  auto send = [](GdkEvent* e) {
    gtk_main_do_event(e);
    gdk_event_free(e);
  };
  switch (input.kind) {
    case PageInput::kMotion:
      if (!pointer_inside) {
        pointer_inside = true;
        send(PointerEvent(GDK_ENTER_NOTIFY, input));
      }
      event = PointerEvent(GDK_MOTION_NOTIFY, input);
      break;
    case PageInput::kLeave:
      if (!pointer_inside) return;
      pointer_inside = false;
      event = PointerEvent(GDK_LEAVE_NOTIFY, input);
      break;
    case PageInput::kButtonPress:
      FocusIn();
      event = PointerEvent(GDK_BUTTON_PRESS, input);
      break;
    case PageInput::kButtonRelease:
      event = PointerEvent(GDK_BUTTON_RELEASE, input);
      break;
    case PageInput::kScroll: {
      // One event per notch.
      auto notches = [&](int n, GdkScrollDirection forward, GdkScrollDirection back) {
        for (int i = 0; i < (n < 0 ? -n : n); ++i) {
          GdkEvent* e = PointerEvent(GDK_SCROLL, input);
          e->scroll.direction = n > 0 ? forward : back;
          send(e);
        }
      };
      notches(input.scroll_y, GDK_SCROLL_DOWN, GDK_SCROLL_UP);
      notches(input.scroll_x, GDK_SCROLL_RIGHT, GDK_SCROLL_LEFT);
      return;
    }
    case PageInput::kKeyPress:
    case PageInput::kKeyRelease: {
      const guint keyval = input.key != Key::kNone ? KeyvalOf(input.key) : gdk_unicode_to_keyval(input.character);
      if (!keyval) return;
      event = gdk_event_new(input.kind == PageInput::kKeyPress ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
      event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
      event->key.time = EventTime();
      event->key.state = StateOf(input.modifiers);
      event->key.keyval = keyval;
      GdkKeymapKey* keys = nullptr;
      gint n = 0;
      if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gtk_widget_get_display(window)), keyval, &keys,
                                            &n) &&
          n > 0) {
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        event->key.group = static_cast<guint8>(keys[0].group);
      }
      g_free(keys);
      gdk_event_set_device(event,
                           gdk_seat_get_keyboard(gdk_display_get_default_seat(gtk_widget_get_display(window))));
      break;
    }
    case PageInput::kText:
      if (!input.text.empty())
        webkit_web_view_execute_editing_command_with_argument(view, "InsertText", input.text.c_str());
      return;
  }
  if (event) send(event);
}

// ---- Page ----

Page::Page(PageListener* listener, std::string url, int width, int height)
    : listener_(listener), url_(std::move(url)), width_(width), height_(height) {}

Page::~Page() = default;

std::shared_ptr<Page> Page::Create(PageListener* listener, const std::string& url, int width, int height) {
  auto page = std::make_shared<Page>(listener, url, width, height);
  PageThread::Get().Post([page] {
    PageThread& thread = PageThread::Get();
    if (!thread.has_display() || thread.stopping()) return;
    {
      std::lock_guard<std::mutex> lock(page->listener_mu_);
      if (!page->listener_) return;  // closed before it was made
    }
    auto* impl = new Impl(page.get());
    webkit_web_view_load_uri(impl->view, page->url_.c_str());
  });
  return page;
}

void Page::Resize(int width, int height) {
  auto self = shared_from_this();
  PageThread::Get().Post([self, width, height] {
    if (!self->impl_) return;
    self->width_ = width;
    self->height_ = height;
    gtk_widget_set_size_request(GTK_WIDGET(self->impl_->view), Side(width), Side(height));
  });
}

void Page::SendInput(std::vector<PageInput> events) {
  if (events.empty()) return;
  auto self = shared_from_this();
  PageThread::Get().Post([self, events = std::move(events)] {
    for (const PageInput& e : events)
      if (self->impl_) self->impl_->Dispatch(e);
  });
}

void Page::InsertText(const std::string& utf8) {
  PageInput input;
  input.kind = PageInput::kText;
  input.text = utf8;
  SendInput({input});
}

void Page::QueryCaret() {
  auto self = shared_from_this();
  PageThread::Get().Post([self] {
    if (!self->impl_) return;
    webkit_web_view_evaluate_javascript(self->impl_->view, kCaretScript, -1, "velmwebmon", nullptr, nullptr,
                                        &OnCaretAnswer, new std::weak_ptr<Page>(self));
  });
}

void Page::StoreCaret(const CaretState& caret) {
  std::lock_guard<std::mutex> lock(mu_);
  caret_ = caret;
}

CaretState Page::LastCaret() const {
  std::lock_guard<std::mutex> lock(mu_);
  return caret_;
}

void Page::Close() {
  {
    std::lock_guard<std::mutex> lock(listener_mu_);
    listener_ = nullptr;
  }
  auto self = shared_from_this();
  PageThread::Get().Post([self] { delete self->impl_; });
}

void Page::NotifyFrame() {
  if (PageThread::Get().stopping()) return;
  std::lock_guard<std::mutex> lock(listener_mu_);
  if (listener_) listener_->OnFrameReady();
}

int Page::LivePages() { return PageThread::Get().live_pages(); }

}  // namespace webmon
