// Top-level windows on an X display, where SDL's way costs the start of the program time: the
// window's pixels go to the screen from a shared-memory image of our own (so the X server can map
// its pages while the first paint is drawn, not when it is presented), and a window not shown yet
// is placed without waiting for the window manager. Display thread only.
#pragma once
#include <SDL.h>

#include <atomic>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace win::display {

// While one lives on a thread, the first X connection opened on that thread first asks for the atoms
// SDL's video start and windows use, in one round trip instead of one each.
class AtomsAhead {
 public:
  AtomsAhead();
  ~AtomsAhead();
  AtomsAhead(const AtomsAhead&) = delete;
  AtomsAhead& operator=(const AtomsAhead&) = delete;

  // That connection (SDL's own), or null before one opened.
  void* display() const;
  // The start begins again (SDL's connections of the last try are closed): the next connection is
  // the first again.
  void Again();
};

// Why windows cannot be shown on the default screen of the X connection, as the end of a sentence
// naming the display (empty when they can, or for no connection): a screen without true colour of
// 15 bits or more (8-bit PseudoColor, say) has no pixel format the windows' pixels can be put into.
std::string UnpaintableScreen(void* x_display);

class X11Frame {
 public:
  // A frame of w x h pixels for the window; null when the window is not on a local X display that
  // shares memory with us in a true-colour visual of 32 bits a pixel: SDL's window surface serves
  // then. A visual of our pixel layout (0x00RRGGBB) takes the pixels as they are; another one (the
  // 10 bits a channel of a 30-bit screen) has them converted as they are written.
  static std::unique_ptr<X11Frame> Make(SDL_Window* window, int w, int h);
  ~X11Frame();
  X11Frame(const X11Frame&) = delete;
  X11Frame& operator=(const X11Frame&) = delete;

  int width() const { return w_; }
  int height() const { return h_; }
  // Writes n pixels (0x00RRGGBB) from column x of row y, in the screen's layout.
  void WriteRow(int y, int x, const uint32_t* rgb, int n);
  // The pixel at (x, y) as 0x00RRGGBB (channels of more than 8 bits keep their top 8).
  uint32_t RgbAt(int x, int y) const;
  uint8_t* pixels() { return pixels_; }
  ptrdiff_t pitch() const { return pitch_; }
  size_t bytes() const { return static_cast<size_t>(pitch_) * h_; }

  // The server reads a pixel of every page of the image into a scratch pixmap, and the caller goes
  // on without waiting: the server's first touch of each page of a new segment costs a fault, which
  // it then pays while the first paint is drawn rather than while that paint is presented.
  void PrefaultInServer();
  // Puts the rectangle on the window and waits until the server has read it (the image may then be
  // written again).
  void Put(int x, int y, int w, int h);

 private:
  X11Frame() = default;
  uint32_t* Row(int y) { return reinterpret_cast<uint32_t*>(pixels_ + y * pitch()); }
  const uint32_t* Row(int y) const { return reinterpret_cast<const uint32_t*>(pixels_ + y * pitch()); }
  void* dpy_ = nullptr;  // SDL's connection
  unsigned long window_ = 0;
  void* gc_ = nullptr;
  void* image_ = nullptr;
  unsigned long segment_ = 0;  // the server's name for the shared memory
  int shmid_ = -1;
  int depth_ = 0;
  uint8_t* pixels_ = nullptr;
  int w_ = 0, h_ = 0, pitch_ = 0;
  // Another layout than ours: each 8-bit channel value's bits in the screen's pixel, and where each
  // channel lies (shift, width) for reading back.
  bool convert_ = false;
  uint32_t red_[256] = {}, green_[256] = {}, blue_[256] = {};
  int shift_[3] = {}, bits_[3] = {};
};

// While it lives, a top-level window that is not shown is out of the window manager's hands
// (override-redirect), so SDL's moves and resizes of it take effect at once: SDL waits for the
// window manager to carry each out and otherwise sleeps 10 ms before it looks again. Nothing for a
// shown window, one that is always override-redirect, or a window not on an X display.
class UnmanagedWhileHidden {
 public:
  explicit UnmanagedWhileHidden(SDL_Window* window);
  ~UnmanagedWhileHidden();
  UnmanagedWhileHidden(const UnmanagedWhileHidden&) = delete;
  UnmanagedWhileHidden& operator=(const UnmanagedWhileHidden&) = delete;

 private:
  void* dpy_ = nullptr;
  unsigned long window_ = 0;
};

// A title that is not plain ASCII goes into WM_NAME as UTF-8 (type UTF8_STRING), as desktops read
// it: SDL writes the title's UTF-8 bytes there as Latin-1 text (STRING). _NET_WM_NAME is SDL's.
// Nothing for an ASCII title or a window not on X.
void SetUtf8WmName(SDL_Window* window, const std::string& title);

// Asks for the window to be mapped, again and again until it is, for at most `limit_ms`; true once
// it is mapped (or it is not on X). A window manager that is starting drops the requests to map a
// window that come meanwhile, and SDL waits for the window to be mapped without limit: a window
// shown then would stay unmapped and the display thread wait for ever.
bool MapUntilMapped(SDL_Window* window, int limit_ms);

// Before a window is mapped: a window of the window manager's (not override-redirect) is given the
// launcher's startup id (_NET_STARTUP_ID, UTF-8; none when empty) and the server time of the input
// that asked for it (_NET_WM_USER_TIME), as `user_time` answers it (none when 0, which would ask for
// no keyboard at all). `user_time` is told the server's time now where the id was put on the window
// (the time of the server's notice of that change, taken in the round trip that asks for the
// window's attributes: no wait of its own), else 0. SDL sets the time only as input reaches a
// window, so a new window had none. False for a window that is not the window manager's, or not on X.
bool MarkForTheWindowManager(SDL_Window* window, const std::string& startup_id,
                             const std::function<uint32_t(uint32_t server_time)>& user_time);
// Tells the desktop's launcher the start under that id is over: "remove: ID=<id>" in
// _NET_STARTUP_INFO_BEGIN / _NET_STARTUP_INFO messages to the root window (the startup-notification
// convention), from the window.
void EndStartupNotice(SDL_Window* window, const std::string& startup_id);

// The X window that shows the SDL window, 0 when it is not on X.
unsigned long X11WindowOf(SDL_Window* window);

// Asks the window manager to give the keyboard to the newest window of another program that is
// transient for this one (a desktop dialog shown for it: zenity's --attach, kdialog's), as an
// application asking at the server time `time` of the person's input (_NET_ACTIVE_WINDOW). False
// when there is none, or the window is not on X.
bool ActivateTransientOf(SDL_Window* window, uint32_t time);

// Makes the window the process `pid` shows (the newest the window manager manages with that
// _NET_WM_PID: a desktop dialog's, whose program may not say whose it is itself, as zenity's file
// selection ignores --attach) transient for this window. True once that window is transient for this
// one; false while the program shows none yet, or the window is not on X.
bool MakeTransientFor(SDL_Window* window, int pid);

// The X connection is what the program's windows live on: once it is lost (the server went away,
// or the desktop killed our connection) nothing of them can be shown or taken down any more. The
// handler installed here ends the process at once with exit code 1, without running window or
// other destructors against the dead connection (stores are left as a sudden end leaves them:
// intact). Installed (again) around the display's start, so that it is ours whatever the display
// library set up meanwhile. A connection named with SurviveLossOf (the clipboard's own) is left to
// its own exit handler instead.
void EndProcessWhenDisplayLost();
void SurviveLossOf(void* x_display);

// An event sent to a window that is gone meanwhile (the display library's wake-up goes out on a
// connection of its own, which may reach the server after the window's end on ours) has nobody to
// tell: that error is dropped instead of ending the program as Xlib's default handler does. Every
// other error goes to the handler that was there before. Installed once the display has started.
void IgnoreEventsSentToWindowsGone();

// What a connection of its own to the X display the environment names found.
struct XProbe {
  std::atomic<bool> answered{false};  // the server answered or refused, or there was nothing to connect to
  std::atomic<bool> opened{false};    // it answered: the display is there
};
// Opens (and closes) that connection on a thread of its own, which may stay blocked for ever when the
// server accepts and never answers.
std::shared_ptr<XProbe> ProbeXDisplay();

}  // namespace win::display
