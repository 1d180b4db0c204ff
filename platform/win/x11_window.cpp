#include "win/x11_window.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/huge_pages.h"

namespace win::display {
namespace {

bool X11Of(SDL_Window* window, Display** dpy, ::Window* xwin) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  *dpy = info.info.x11.display;
  *xwin = info.info.x11.window;
  return *dpy && *xwin;
}

// Shared memory works only with a server on this machine.
bool LocalDisplay(Display* dpy) {
  const char* name = DisplayString(dpy);
  return name && (name[0] == ':' || std::strncmp(name, "unix:", 5) == 0);
}

// Requests that may fail as a matter of course (an attach the server refuses, a window of another
// program gone meanwhile) are made with their display marked here: its errors are noted, and every
// other error goes where it went before.
std::atomic<Display*> g_attaching{nullptr};
std::atomic<bool> g_attach_failed{false};
XErrorHandler g_previous_handler = nullptr;

int OnAttachError(Display* dpy, XErrorEvent* e) {
  if (dpy == g_attaching.load()) {
    g_attach_failed = true;
    return 0;
  }
  return g_previous_handler ? g_previous_handler(dpy, e) : 0;
}

// The handler above, installed once. The previous handler is taken then: SDL and the clipboard put
// theirs back as they found them.
void NoteErrorsOfMarkedDisplay() {
  static const bool installed = [] {
    g_previous_handler = XSetErrorHandler(OnAttachError);
    return true;
  }();
  (void)installed;
}

XErrorHandler g_before_sends = nullptr;

int OnSendError(Display* dpy, XErrorEvent* e) {
  if (e->request_code == X_SendEvent && e->error_code == BadWindow) return 0;
  return g_before_sends ? g_before_sends(dpy, e) : 0;
}

std::atomic<Display*> g_survivor{nullptr};

int OnDisplayLost(Display* dpy) {
  if (dpy && dpy == g_survivor.load()) return 0;
  // Only what is safe here: other threads may hold any lock, and the connection is gone.
  static const char kMessage[] = "The connection to the X display was lost; the program ends.\n";
  ssize_t n = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  (void)n;
  _exit(1);
}

// A true-colour visual of another layout than ours whose pixels we can write: each channel a run of
// 8 to 16 bits, all of them within 32 bits (a 30-bit screen keeps 10 bits a channel). SDL gives its
// windows DirectColor visuals where the screen has them, with a colour map of straight ramps.
bool OtherTrueColour(const Visual* v) {
  if (v->c_class != TrueColor && v->c_class != DirectColor) return false;
  for (unsigned long m : {v->red_mask, v->green_mask, v->blue_mask}) {
    if (m == 0 || m > 0xFFFFFFFFul) return false;
    const int bits = __builtin_popcountl(m);
    if (bits < 8 || bits > 16 || (m >> __builtin_ctzl(m)) != (1ul << bits) - 1) return false;
  }
  return (v->red_mask & v->green_mask) == 0 && (v->red_mask & v->blue_mask) == 0 && (v->green_mask & v->blue_mask) == 0;
}

}  // namespace

void EndProcessWhenDisplayLost() { XSetIOErrorHandler(OnDisplayLost); }

void SurviveLossOf(void* x_display) { g_survivor = static_cast<Display*>(x_display); }

void IgnoreEventsSentToWindowsGone() {
  static const bool installed = [] {
    g_before_sends = XSetErrorHandler(OnSendError);
    return true;
  }();
  (void)installed;
}

unsigned long X11WindowOf(SDL_Window* window) {
  Display* dpy = nullptr;
  ::Window xwin = 0;
  return X11Of(window, &dpy, &xwin) ? xwin : 0;
}

namespace {

// A 32-bit list property of a window (windows, cardinals), empty when it has none.
std::vector<unsigned long> ListProperty(Display* dpy, ::Window w, const char* name, Atom type) {
  std::vector<unsigned long> out;
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 4096, False, type, &actual, &format, &count, &after,
                         &data) == Success &&
      data && format == 32) {
    const auto* v = reinterpret_cast<const unsigned long*>(data);
    out.assign(v, v + count);
  }
  if (data) XFree(data);
  return out;
}

// While it lives, requests about other programs' windows are made: one may be gone by the time it
// is asked about, and its error is noted rather than ending the program.
class OtherWindowsAsked {
 public:
  explicit OtherWindowsAsked(Display* dpy) : dpy_(dpy) {
    NoteErrorsOfMarkedDisplay();
    XSync(dpy_, False);
    g_attaching = dpy_;
  }
  ~OtherWindowsAsked() {
    XSync(dpy_, False);
    g_attaching = nullptr;
  }
  OtherWindowsAsked(const OtherWindowsAsked&) = delete;
  OtherWindowsAsked& operator=(const OtherWindowsAsked&) = delete;

 private:
  Display* dpy_;
};

// The windows the window manager manages, newest first, for which `pick` holds.
std::vector<::Window> ManagedWindows(Display* dpy, const std::function<bool(::Window)>& pick) {
  std::vector<::Window> out;
  const std::vector<unsigned long> clients = ListProperty(dpy, DefaultRootWindow(dpy), "_NET_CLIENT_LIST", XA_WINDOW);
  for (auto it = clients.rbegin(); it != clients.rend(); ++it)
    if (pick(*it)) out.push_back(*it);
  return out;
}

::Window TransientForOf(Display* dpy, ::Window w) {
  ::Window parent = 0;
  return XGetTransientForHint(dpy, w, &parent) ? parent : 0;
}

}  // namespace

bool MakeTransientFor(SDL_Window* window, int pid) {
  Display* dpy = nullptr;
  ::Window xwin = 0;
  if (pid <= 0 || !X11Of(window, &dpy, &xwin)) return false;
  OtherWindowsAsked asked(dpy);
  const std::vector<::Window> shown = ManagedWindows(dpy, [&](::Window w) {
    const std::vector<unsigned long> owner = ListProperty(dpy, w, "_NET_WM_PID", XA_CARDINAL);
    return w != xwin && !owner.empty() && static_cast<int>(owner[0]) == pid;
  });
  if (shown.empty()) return false;
  // The window manager follows the change (the property is watched for as long as it manages it).
  if (TransientForOf(dpy, shown.front()) != xwin) XSetTransientForHint(dpy, shown.front(), xwin);
  XFlush(dpy);
  return true;
}

bool ActivateTransientOf(SDL_Window* window, uint32_t time) {
  Display* dpy = nullptr;
  ::Window xwin = 0;
  if (!X11Of(window, &dpy, &xwin)) return false;
  const ::Window root = DefaultRootWindow(dpy);
  OtherWindowsAsked asked(dpy);
  const std::vector<::Window> dialogs =
      ManagedWindows(dpy, [&](::Window w) { return w != xwin && TransientForOf(dpy, w) == xwin; });
  if (dialogs.empty()) return false;
  const ::Window dialog = dialogs.front();
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.display = dpy;
  e.xclient.window = dialog;
  e.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 1;  // an application asking
  e.xclient.data.l[1] = static_cast<long>(time);
  e.xclient.data.l[2] = static_cast<long>(xwin);  // its window, active now
  XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(dpy);
  return true;
}

void SetUtf8WmName(SDL_Window* window, const std::string& title) {
  if (std::all_of(title.begin(), title.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return;
  Display* dpy = nullptr;
  ::Window xwin = 0;
  if (!X11Of(window, &dpy, &xwin)) return;
  XChangeProperty(dpy, xwin, XA_WM_NAME, XInternAtom(dpy, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
  XFlush(dpy);
}

bool MapUntilMapped(SDL_Window* window, int limit_ms) {
  Display* dpy = nullptr;
  ::Window xwin = 0;
  if (!X11Of(window, &dpy, &xwin)) return true;
  XWindowAttributes a{};
  if (XGetWindowAttributes(dpy, xwin, &a) && a.map_state != IsUnmapped) return true;
  auto is_mapped = [](Display*, XEvent* e, XPointer w) -> Bool {
    return e->type == MapNotify && e->xmap.window == *reinterpret_cast<::Window*>(w);
  };
  const auto now = [] { return std::chrono::steady_clock::now(); };
  const auto end = now() + std::chrono::milliseconds(limit_ms);
  constexpr auto kAgain = std::chrono::milliseconds(200);
  while (now() < end) {
    XMapRaised(dpy, xwin);
    XFlush(dpy);
    const auto again = std::min(end, now() + kAgain);
    while (now() < again) {
      XEvent e;
      if (XCheckIfEvent(dpy, &e, is_mapped, reinterpret_cast<XPointer>(&xwin))) {
        XPutBackEvent(dpy, &e);  // SDL learns of the map as it would have
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(again - now()).count();
      pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(std::max<long long>(1, left)));
    }
    if (XGetWindowAttributes(dpy, xwin, &a) && a.map_state != IsUnmapped) return true;
  }
  return false;
}

namespace {

// The server time of the last notice in Xlib's queue of a new value of `property` on `xwin`, 0 when
// there is none. Every event stays where it is, for SDL.
uint32_t ChangeNoticeTime(Display* dpy, ::Window xwin, Atom property) {
  struct Look {
    ::Window window;
    Atom property;
    Time time;
  } look{xwin, property, 0};
  auto see = [](Display*, XEvent* e, XPointer arg) -> Bool {
    auto* l = reinterpret_cast<Look*>(arg);
    if (e->type == PropertyNotify && e->xproperty.window == l->window && e->xproperty.atom == l->property &&
        e->xproperty.state == PropertyNewValue)
      l->time = e->xproperty.time;
    return False;
  };
  XEvent unused;
  XCheckIfEvent(dpy, &unused, see, reinterpret_cast<XPointer>(&look));
  return static_cast<uint32_t>(look.time);
}

}  // namespace

bool MarkForTheWindowManager(SDL_Window* window, const std::string& startup_id,
                             const std::function<uint32_t(uint32_t server_time)>& user_time) {
  Display* dpy = nullptr;
  ::Window xwin = 0;
  if (!X11Of(window, &dpy, &xwin)) return false;
  // The id first: the server's notice of it comes before its answer about the attributes, and
  // carries the server's time now.
  Atom id_property = 0;
  if (!startup_id.empty()) {
    id_property = XInternAtom(dpy, "_NET_STARTUP_ID", False);
    XChangeProperty(dpy, xwin, id_property, XInternAtom(dpy, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(startup_id.data()), static_cast<int>(startup_id.size()));
  }
  XWindowAttributes a{};
  if (!XGetWindowAttributes(dpy, xwin, &a) || a.override_redirect) {
    if (id_property) {
      XDeleteProperty(dpy, xwin, id_property);
      XFlush(dpy);
    }
    return false;
  }
  if (const uint32_t time = user_time(id_property ? ChangeNoticeTime(dpy, xwin, id_property) : 0)) {
    const long value = static_cast<long>(time);
    XChangeProperty(dpy, xwin, XInternAtom(dpy, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
  }
  XFlush(dpy);
  return true;
}

void EndStartupNotice(SDL_Window* window, const std::string& startup_id) {
  Display* dpy = nullptr;
  ::Window xwin = 0;
  if (startup_id.empty() || !X11Of(window, &dpy, &xwin)) return;
  // The value quoted, its quotes and backslashes escaped; the message ends with its NUL.
  std::string message = "remove: ID=\"";
  for (char c : startup_id) {
    if (c == '"' || c == '\\') message.push_back('\\');
    message.push_back(c);
  }
  message += "\"";
  message.push_back('\0');
  const Atom begin = XInternAtom(dpy, "_NET_STARTUP_INFO_BEGIN", False);
  const Atom more = XInternAtom(dpy, "_NET_STARTUP_INFO", False);
  constexpr size_t kPiece = 20;  // the bytes of a client message
  for (size_t at = 0; at < message.size(); at += kPiece) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = dpy;
    e.xclient.window = xwin;
    e.xclient.message_type = at == 0 ? begin : more;
    e.xclient.format = 8;
    std::memcpy(e.xclient.data.b, message.data() + at, std::min(kPiece, message.size() - at));
    XSendEvent(dpy, DefaultRootWindow(dpy), False, PropertyChangeMask, &e);
  }
  XFlush(dpy);
}

std::string UnpaintableScreen(void* x_display) {
  auto* dpy = static_cast<Display*>(x_display);
  if (!dpy) return std::string();
  const int screen = DefaultScreen(dpy);
  const int depth = DefaultDepth(dpy, screen);
  XVisualInfo want{};
  want.screen = screen;
  want.depth = depth;
  want.c_class = TrueColor;
  int n = 0;
  XVisualInfo* found = XGetVisualInfo(dpy, VisualScreenMask | VisualDepthMask | VisualClassMask, &want, &n);
  if (found) XFree(found);
  if (depth >= 15 && n > 0) return std::string();
  return "has " + std::to_string(depth) + "-bit colour" + (n > 0 ? std::string() : std::string(" without true colour")) +
         ": windows need a true-colour screen of 15 bits or more";
}

std::shared_ptr<XProbe> ProbeXDisplay() {
  auto probe = std::make_shared<XProbe>();
  std::thread([probe] {
    if (Display* d = XOpenDisplay(nullptr)) {
      XCloseDisplay(d);
      probe->opened = true;
    }
    probe->answered = true;
  }).detach();
  return probe;
}

std::unique_ptr<X11Frame> X11Frame::Make(SDL_Window* window, int w, int h) {
  Display* dpy = nullptr;
  ::Window xwin = 0;
  if (w <= 0 || h <= 0 || !X11Of(window, &dpy, &xwin) || !LocalDisplay(dpy) || !XShmQueryExtension(dpy)) return nullptr;
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(dpy, xwin, &attrs) || !attrs.visual) return nullptr;
  const Visual* v = attrs.visual;
  const bool ours = v->red_mask == 0xFF0000 && v->green_mask == 0xFF00 && v->blue_mask == 0xFF;
  if (ImageByteOrder(dpy) != LSBFirst || (ours ? attrs.depth != 24 && attrs.depth != 32 : !OtherTrueColour(v)))
    return nullptr;
  std::unique_ptr<X11Frame> f(new X11Frame());
  f->dpy_ = dpy;
  f->window_ = xwin;
  f->depth_ = attrs.depth;
  if (!ours) {
    f->convert_ = true;
    const unsigned long masks[3] = {v->red_mask, v->green_mask, v->blue_mask};
    uint32_t* tables[3] = {f->red_, f->green_, f->blue_};
    for (int c = 0; c < 3; ++c) {
      f->shift_[c] = __builtin_ctzl(masks[c]);
      f->bits_[c] = __builtin_popcountl(masks[c]);
      const uint32_t top = (1u << f->bits_[c]) - 1;
      for (uint32_t i = 0; i < 256; ++i) tables[c][i] = ((i * top + 127) / 255) << f->shift_[c];
    }
  }
  auto* info = new XShmSegmentInfo{};
  XImage* image = XShmCreateImage(dpy, attrs.visual, static_cast<unsigned>(attrs.depth), ZPixmap, nullptr, info, w, h);
  if (!image || image->bits_per_pixel != 32) {
    if (image) XDestroyImage(image);
    delete info;
    return nullptr;
  }
  f->image_ = image;
  f->w_ = w;
  f->h_ = h;
  f->pitch_ = image->bytes_per_line;
  f->shmid_ = shmget(IPC_PRIVATE, f->bytes(), IPC_CREAT | 0600);
  if (f->shmid_ < 0) return nullptr;
  void* addr = shmat(f->shmid_, nullptr, 0);
  if (addr == reinterpret_cast<void*>(-1)) return nullptr;
  f->pixels_ = static_cast<uint8_t*>(addr);
  image->data = static_cast<char*>(addr);
  info->shmid = f->shmid_;
  info->shmaddr = image->data;
  info->readOnly = True;
  NoteErrorsOfMarkedDisplay();
  g_attach_failed = false;
  g_attaching = dpy;
  const bool sent = XShmAttach(dpy, info);
  XSync(dpy, False);
  g_attaching = nullptr;
  if (!sent || g_attach_failed) return nullptr;
  f->segment_ = info->shmseg;
  // Both sides have it: the segment goes when both let go, even if the program ends abruptly.
  shmctl(f->shmid_, IPC_RMID, nullptr);
  f->gc_ = XCreateGC(dpy, xwin, 0, nullptr);
  if (!f->gc_) return nullptr;
  return f;
}

X11Frame::~X11Frame() {
  auto* dpy = static_cast<Display*>(dpy_);
  auto* image = static_cast<XImage*>(image_);
  if (segment_) {
    XShmSegmentInfo info{};
    info.shmseg = segment_;
    info.shmid = shmid_;
    info.shmaddr = reinterpret_cast<char*>(pixels_);
    XShmDetach(dpy, &info);
    XSync(dpy, False);
  }
  if (gc_) XFreeGC(dpy, static_cast<GC>(gc_));
  if (pixels_) {
    base::SettleBackgroundTouches();  // a thread may be touching its pages
    shmdt(pixels_);
  }
  if (shmid_ >= 0 && !segment_) shmctl(shmid_, IPC_RMID, nullptr);
  if (image) {
    image->data = nullptr;  // the segment is not XDestroyImage's to free
    delete reinterpret_cast<XShmSegmentInfo*>(image->obdata);
    image->obdata = nullptr;
    XDestroyImage(image);
  }
}

void X11Frame::WriteRow(int y, int x, const uint32_t* rgb, int n) {
  uint32_t* out = Row(y) + x;
  if (!convert_) {
    std::copy_n(rgb, n, out);
    return;
  }
  for (int i = 0; i < n; ++i) {
    const uint32_t p = rgb[i];
    out[i] = red_[(p >> 16) & 0xFF] | green_[(p >> 8) & 0xFF] | blue_[p & 0xFF];
  }
}

uint32_t X11Frame::RgbAt(int x, int y) const {
  const uint32_t p = Row(y)[x];
  if (!convert_) return p & 0xFFFFFF;
  uint32_t rgb = 0;
  for (int c = 0; c < 3; ++c) {
    const uint32_t value = (p >> shift_[c]) & ((1u << bits_[c]) - 1);
    rgb |= (value >> (bits_[c] - 8)) << (16 - 8 * c);
  }
  return rgb;
}

void X11Frame::PrefaultInServer() {
  auto* dpy = static_cast<Display*>(dpy_);
  // One pixel every 1024 (4 KiB apart in a row) and the last of each row: every page of the image.
  std::vector<int> columns;
  for (int x = 0; x < w_; x += 1024) columns.push_back(x);
  if (columns.back() != w_ - 1) columns.push_back(w_ - 1);
  const Pixmap scratch = XCreatePixmap(dpy, window_, static_cast<unsigned>(columns.size()), static_cast<unsigned>(h_),
                                       static_cast<unsigned>(depth_));
  for (size_t i = 0; i < columns.size(); ++i)
    XShmPutImage(dpy, scratch, static_cast<GC>(gc_), static_cast<XImage*>(image_), columns[i], 0, static_cast<int>(i), 0,
                 1, static_cast<unsigned>(h_), False);
  XFreePixmap(dpy, scratch);
  XFlush(dpy);
}

void X11Frame::Put(int x, int y, int w, int h) {
  auto* dpy = static_cast<Display*>(dpy_);
  XShmPutImage(dpy, window_, static_cast<GC>(gc_), static_cast<XImage*>(image_), x, y, x, y, static_cast<unsigned>(w),
               static_cast<unsigned>(h), False);
  XSync(dpy, False);
}

UnmanagedWhileHidden::UnmanagedWhileHidden(SDL_Window* window) {
  const Uint32 flags = window ? SDL_GetWindowFlags(window) : 0;
  if (!window || (flags & (SDL_WINDOW_SHOWN | SDL_WINDOW_TOOLTIP | SDL_WINDOW_POPUP_MENU))) return;
  Display* dpy = nullptr;
  ::Window xwin = 0;
  if (!X11Of(window, &dpy, &xwin)) return;
  XSetWindowAttributes a{};
  a.override_redirect = True;
  XChangeWindowAttributes(dpy, xwin, CWOverrideRedirect, &a);
  dpy_ = dpy;
  window_ = xwin;
}

UnmanagedWhileHidden::~UnmanagedWhileHidden() {
  if (!dpy_) return;
  // Before it is shown the window manager takes it over as it would have.
  XSetWindowAttributes a{};
  a.override_redirect = False;
  XChangeWindowAttributes(static_cast<Display*>(dpy_), window_, CWOverrideRedirect, &a);
}

}  // namespace win::display
