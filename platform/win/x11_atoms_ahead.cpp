// SDL's video start asks the X server for some fifty atoms one at a time, each a round trip, and each
// of its windows for a few more; under load every round trip waits for the server to be scheduled.
// A connection opened while the display starts asks for all of them in one batch first, so Xlib
// answers SDL's requests from its atom cache. XOpenDisplay is taken here on its way to libX11.
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <iterator>

#include "win/x11_window.h"

namespace win::display {
namespace {

thread_local int t_ahead = 0;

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

AtomsAhead::AtomsAhead() { ++t_ahead; }
AtomsAhead::~AtomsAhead() { --t_ahead; }

}  // namespace win::display

extern "C" __attribute__((visibility("default"))) Display* XOpenDisplay(_Xconst char* name) {
  using Open = Display* (*)(_Xconst char*);
  static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "XOpenDisplay"));
  if (!real) return nullptr;
  Display* dpy = real(name);
  if (dpy && win::display::t_ahead > 0) {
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
