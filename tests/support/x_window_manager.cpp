/*
 * Brings up a window manager and proves by trial that it handles windows before a test relies on
 * it. StartWindowManager first polls the root window for the manager's mark, then maps a throwaway
 * window until the server reports it shown. StartProcessDesktop puts a virtual screen under it
 * once per process and registers the exit handler that stops both. The title search is independent
 * of these and walks the window tree depth first.
 */
#include "x_window_manager.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "x_session.h"

namespace velm_test {

unsigned long FindWindowTitled(Display* display, unsigned long under, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(display, under, &name) && name) {
    const bool same = name == title;
    XFree(name);
    if (same) return under;
  }
  ::Window root, parent, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(display, under, &root, &parent, &kids, &n)) return 0;
  unsigned long found = 0;
  for (unsigned i = 0; i < n && !found; ++i) found = FindWindowTitled(display, kids[i], title);
  if (kids) XFree(kids);
  return found;
}
namespace {

// One unit of the property is enough: only its presence is asked, not which window it names.
bool NamedOnRoot(Display* dpy) {
  const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, left = 0;
  unsigned char* data = nullptr;
  const bool named = XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, AnyPropertyType, &type,
                                        &format, &n, &left, &data) == Success &&
                     n > 0;
  if (data) XFree(data);
  return named;
}

}  // namespace

pid_t StartWindowManager(const std::string& display) {
  if (std::system("command -v openbox >/dev/null 2>&1") != 0) return 0;
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return 0;
  const pid_t wm = SpawnChild({"openbox", "--sm-disable"}, {{"DISPLAY", display}});
  // One deadline covers both waits, so time spent waiting for the name is taken from the time left
  // for the window.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool ready = false;
  while (!ready && std::chrono::steady_clock::now() < end) {
    ready = NamedOnRoot(dpy);
    if (!ready) ::usleep(20000);
  }
  // Then a window of ours, asked to show again until it does.
  const ::Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0);
  XSelectInput(dpy, w, StructureNotifyMask);
  bool mapped = false;
  while (ready && !mapped && std::chrono::steady_clock::now() < end) {
    XMapWindow(dpy, w);
    XSync(dpy, False);
    // Ten looks 10 ms apart give each request about 100 ms. The window is then unmapped, so that
    // the next round makes a fresh request rather than repeating one already made.
    for (int i = 0; i < 10 && !mapped; ++i) {
      XEvent e;
      mapped = XCheckTypedWindowEvent(dpy, w, MapNotify, &e);
      if (!mapped) ::usleep(10000);
    }
    if (!mapped) XUnmapWindow(dpy, w);
  }
  XDestroyWindow(dpy, w);
  XCloseDisplay(dpy);
  if (mapped) return wm;
  StopChild(wm);
  return 0;
}

const ProcessDesktop& StartProcessDesktop(const std::string& screen) {
  // The static initialiser runs once, so later calls get the same desktop and their screen
  // argument is ignored. The object is never deleted, which keeps it valid for the exit handler.
  static ProcessDesktop* d = [&] {
    auto* d = new ProcessDesktop;
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) return d;
    d->display = StartXvfb(screen, {}, &d->xvfb);
    if (d->display.empty()) return d;
    setenv("DISPLAY", d->display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    d->wm = StartWindowManager(d->display);
    static ProcessDesktop* stopped = d;
    std::atexit([] {
      // The manager goes first, while its server still runs. A wm of 0 is ignored by StopChild.
      StopChild(stopped->wm);
      StopChild(stopped->xvfb);
    });
    return d;
  }();
  return *d;
}

}  // namespace velm_test
