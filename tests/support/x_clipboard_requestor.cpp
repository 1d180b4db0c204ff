#include "support/x_clipboard_requestor.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

namespace velm_test {
namespace {

Display* D(void* p) { return static_cast<Display*>(p); }

}  // namespace

ClipboardRequestor::ClipboardRequestor(const std::string& display, int hold_after)
    : display_(display), hold_after_(hold_after) {
  dpy_ = XOpenDisplay(display.empty() ? nullptr : display.c_str());
  if (!dpy_) {
    ended_ = true;
    return;
  }
  XSetWindowAttributes attrs{};
  attrs.event_mask = PropertyChangeMask;
  win_ = XCreateWindow(D(dpy_), DefaultRootWindow(D(dpy_)), 0, 0, 1, 1, 0, CopyFromParent, InputOnly,
                       CopyFromParent, CWEventMask, &attrs);
  property_ = XInternAtom(D(dpy_), "VELM_TEST_REQUESTED", False);
  XConvertSelection(D(dpy_), XInternAtom(D(dpy_), "CLIPBOARD", False), XInternAtom(D(dpy_), "UTF8_STRING", False),
                    property_, win_, CurrentTime);
  XFlush(D(dpy_));
  thread_ = std::thread([this] { Run(); });
}

ClipboardRequestor::~ClipboardRequestor() {
  stop_ = true;
  {
    std::lock_guard<std::mutex> lock(mu_);
    released_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (dpy_) XCloseDisplay(D(dpy_));
}

bool ClipboardRequestor::WaitHeld(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait_for(lock, limit, [&] { return held_.load() || ended_; });
  return held_.load();
}

void ClipboardRequestor::Release() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    released_ = true;
  }
  cv_.notify_all();
}

bool ClipboardRequestor::WaitEnded(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, limit, [&] { return ended_; });
}

std::string ClipboardRequestor::text() {
  std::lock_guard<std::mutex> lock(mu_);
  return text_;
}

// Reads and deletes the property; `empty` when it holds nothing (or is gone), which ends an
// incremental transfer as xclip takes it.
bool ClipboardRequestor::TakeProperty(std::string* out, bool* empty) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* raw = nullptr;
  long offset = 0;
  *empty = true;
  for (;;) {
    if (XGetWindowProperty(D(dpy_), win_, property_, offset, 1 << 20, False, AnyPropertyType, &type, &format, &count,
                           &after, &raw) != Success)
      return false;
    if (raw) {
      if (count > 0) *empty = false;
      out->append(reinterpret_cast<const char*>(raw), count * (format / 8));
      XFree(raw);
      raw = nullptr;
    }
    if (after == 0) break;
    offset += static_cast<long>(count * (format / 8) / 4);
  }
  XDeleteProperty(D(dpy_), win_, property_);
  XFlush(D(dpy_));
  return type != None;
}

void ClipboardRequestor::Run() {
  const Atom incr = XInternAtom(D(dpy_), "INCR", False);
  bool incremental = false;
  std::string got;
  auto end = [&] {
    std::lock_guard<std::mutex> lock(mu_);
    text_ = got;
    ended_ = true;
    cv_.notify_all();
  };
  while (!stop_) {
    if (hold_after_ > 0 && pieces_.load() >= hold_after_) {
      std::unique_lock<std::mutex> lock(mu_);
      if (!released_) {
        held_ = true;
        cv_.notify_all();
        cv_.wait(lock, [&] { return released_; });
        held_ = false;
      }
    }
    bool hold_now = false;
    while (!stop_ && !hold_now && XPending(D(dpy_))) {
      XEvent e;
      XNextEvent(D(dpy_), &e);
      if (e.type == SelectionNotify && !incremental && e.xselection.requestor == win_) {
        if (e.xselection.property == None) {  // refused
          end();
          return;
        }
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* raw = nullptr;
        XGetWindowProperty(D(dpy_), win_, property_, 0, 0, False, AnyPropertyType, &type, &format, &count, &after,
                           &raw);
        if (raw) XFree(raw);
        bool empty = false;
        if (type == incr) {
          std::string size;
          TakeProperty(&size, &empty);  // the deletion asks for the first piece
          incremental = true;
          continue;
        }
        TakeProperty(&got, &empty);
        end();
        return;
      }
      if (e.type == PropertyNotify && incremental && e.xproperty.window == win_ && e.xproperty.atom == property_ &&
          e.xproperty.state == PropertyNewValue) {
        std::string piece;
        bool empty = false;
        TakeProperty(&piece, &empty);
        if (empty) {  // the last piece
          end();
          return;
        }
        got += piece;
        hold_now = ++pieces_ == hold_after_;
      }
    }
    if (hold_now) continue;
    pollfd p{ConnectionNumber(D(dpy_)), POLLIN, 0};
    poll(&p, 1, 20);
  }
}

}  // namespace velm_test
