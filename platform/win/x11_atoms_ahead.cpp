// Shortcuts through SDL's X video start, taken in the platform library on SDL's way to libX11.
// - Atoms: SDL asks the X server for some fifty atoms one at a time, each a round trip, and each of
//   its windows for a few more; under load every round trip waits for the server to be scheduled.
//   The first connection opened while the display starts asks for all of them in one batch, so Xlib
//   answers SDL from its atom cache. (SDL's second connection only sends wake-ups: it asks for none.)
// - Input method: opening it parses the locale's compose table (half a megabyte) a character at a
//   time through stdio, and in a process with threads every character takes and drops the file's
//   lock. The files Xlib opens while the input method opens are its own and closed before it
//   returns, so they are read without the lock.
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdio_ext.h>

#include <iterator>

#include "win/x11_window.h"

namespace win::display {
namespace {

thread_local int t_ahead = 0;
thread_local bool t_atoms_asked = false;  // by this start's first connection
thread_local Display* t_first = nullptr;    // that connection
thread_local int t_opening_im = 0;

// What SDL's video start and its windows intern (with only_if_exists False), in the order it asks.
const char* const kAtoms[] = {
    "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_NAME", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_FOCUSED", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
    "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
    "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_NAME", "_NET_WM_ICON_NAME", "_NET_WM_ICON",
    "_NET_WM_PING", "_NET_WM_WINDOW_OPACITY", "_NET_WM_USER_TIME", "_NET_ACTIVE_WINDOW", "_NET_FRAME_EXTENTS",
    "_SDL_WAKEUP", "UTF8_STRING", "PRIMARY", "XdndEnter", "XdndPosition", "XdndStatus", "XdndTypeList",
    "XdndActionCopy", "XdndDrop", "XdndFinished", "XdndSelection", "XKLAVIER_STATE", "_NET_SUPPORTING_WM_CHECK",
    "EDID", "WM_LOCALE_NAME", "_NET_WM_PID", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_WINDOW_TYPE_UTILITY",
    "_NET_WM_WINDOW_TYPE_DIALOG", "STRING", "XdndAware", "_NET_WORKAREA", "CLIPBOARD", "TARGETS"};

}  // namespace

AtomsAhead::AtomsAhead() {
  if (t_ahead++ == 0) {
    t_atoms_asked = false;
    t_first = nullptr;
  }
}
AtomsAhead::~AtomsAhead() { --t_ahead; }

void* AtomsAhead::display() const { return t_first; }

void AtomsAhead::Again() {
  t_atoms_asked = false;
  t_first = nullptr;
}

}  // namespace win::display

extern "C" __attribute__((visibility("default"))) Display* XOpenDisplay(_Xconst char* name) {
  using Open = Display* (*)(_Xconst char*);
  static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "XOpenDisplay"));
  if (!real) return nullptr;
  Display* dpy = real(name);
  if (dpy && win::display::t_ahead > 0 && !win::display::t_atoms_asked) {
    win::display::t_atoms_asked = true;
    win::display::t_first = dpy;
    Atom atoms[std::size(win::display::kAtoms)];
    XInternAtoms(dpy, const_cast<char**>(win::display::kAtoms), static_cast<int>(std::size(win::display::kAtoms)),
                 False, atoms);
    // Asked for only if it exists (SDL's windows look for the window manager's hints this way).
    char* motif[] = {const_cast<char*>("_MOTIF_WM_HINTS")};
    Atom motif_atom = None;
    XInternAtoms(dpy, motif, 1, True, &motif_atom);
  }
  return dpy;
}

extern "C" __attribute__((visibility("default"))) XIM XOpenIM(Display* dpy, XrmDatabase db, char* res_name,
                                                              char* res_class) {
  using Open = XIM (*)(Display*, XrmDatabase, char*, char*);
  static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "XOpenIM"));
  if (!real) return nullptr;
  ++win::display::t_opening_im;
  XIM im = real(dpy, db, res_name, res_class);
  --win::display::t_opening_im;
  return im;
}

extern "C" __attribute__((visibility("default"))) FILE* fopen(const char* path, const char* mode) {
  using Open = FILE* (*)(const char*, const char*);
  static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "fopen"));
  if (!real) return nullptr;
  FILE* f = real(path, mode);
  if (f && win::display::t_opening_im > 0) __fsetlocking(f, FSETLOCKING_BYCALLER);
  return f;
}
