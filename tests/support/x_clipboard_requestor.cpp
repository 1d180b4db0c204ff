/*
 * Asks for the clipboard on the caller's thread, then hands the X connection to a thread running
 * Run(), which alone uses it until the destructor has joined that thread. Run() drains events,
 * gathers the text in a local string and copies it to text_ under mu_ when the transfer ends. The
 * Wait methods sleep on cv_ and look at the end flag and the atomics, so each change they wait for
 * is followed by a notify made with mu_ held. Pace and hold only change when, or whether, a
 * piece's property is deleted and the next event is taken.
 */
#include "support/x_clipboard_requestor.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>

namespace velm_test {
namespace {

Display* D(void* p) { return static_cast<Display*>(p); }

}  // namespace

ClipboardRequestor::ClipboardRequestor(const std::string& display, int hold_after)
    : display_(display), hold_after_(hold_after) {
  Start();
}

ClipboardRequestor::ClipboardRequestor(const std::string& display, RequestorPace pace)
    : display_(display), pace_(pace) {
  Start();
}

void ClipboardRequestor::Start() {
  dpy_ = XOpenDisplay(display_.empty() ? nullptr : display_.c_str());
  if (!dpy_) {
    // No thread exists yet, so no lock is needed. Marking the transfer ended makes every later
    // wait return at once instead of running to its limit.
    ended_ = true;
    ended_at_ = std::chrono::steady_clock::now();
    return;
  }
  XSetWindowAttributes attrs{};
  // Selected as the window is created, before the request goes out, so the notice of the first
  // piece cannot be missed.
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
  // Set before the release, so that a held thread wakes, sees stop_ and takes no further piece.
  // The connection is closed only after the join, as Run() uses it to the last.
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
  // The end counts as a wake-up too, or a transfer shorter than hold_after pieces would keep the
  // caller here for the whole limit.
  cv_.wait_for(lock, limit, [&] { return held_.load() || ended_; });
  return held_.load();
}

bool ClipboardRequestor::WaitPieces(int n, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait_for(lock, limit, [&] { return pieces_.load() >= n || ended_; });
  // Once the transfer has ended the answer is false, even if n pieces came before the end.
  return pieces_.load() >= n && !ended_;
}

void ClipboardRequestor::Release() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Nothing sets this back to false: a release made before the hold is reached cancels that
    // hold.
    released_ = true;
  }
  cv_.notify_all();
}

bool ClipboardRequestor::WaitEnded(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, limit, [&] { return ended_; });
}

std::optional<std::chrono::steady_clock::time_point> ClipboardRequestor::ended_at() {
  std::lock_guard<std::mutex> lock(mu_);
  if (!ended_) return std::nullopt;
  return ended_at_;
}

bool ClipboardRequestor::ended_by_empty_piece() {
  std::lock_guard<std::mutex> lock(mu_);
  return ended_ && empty_piece_;
}

std::string ClipboardRequestor::text() {
  std::lock_guard<std::mutex> lock(mu_);
  return text_;
}

// Reads the property whole, leaving it in place; false when it does not exist. `empty` when it holds
// nothing: that piece ends an incremental transfer.
bool ClipboardRequestor::ReadProperty(std::string* out, bool* empty) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* raw = nullptr;
  long offset = 0;
  *empty = true;
  // Length and offset count units of 4 bytes, so one round reads up to 4 MiB. For a 5 MiB text the
  // first round returns 4194304 bytes, the offset moves on by 1048576, and the second round reads
  // the remaining 1 MiB.
  for (;;) {
    if (XGetWindowProperty(D(dpy_), win_, property_, offset, 1 << 20, False, AnyPropertyType, &type, &format, &count,
                           &after, &raw) != Success)
      return false;
    if (raw) {
      // Goes by the count, not the pointer: Xlib can return a buffer for a property of length
      // zero.
      if (count > 0) *empty = false;
      out->append(reinterpret_cast<const char*>(raw), count * (format / 8));
      XFree(raw);
      raw = nullptr;
    }
    if (type == None || after == 0) break;
    offset += static_cast<long>(count * (format / 8) / 4);
  }
  return type != None;
}

void ClipboardRequestor::DeleteProperty() {
  XDeleteProperty(D(dpy_), win_, property_);
  // The owner waits for this deletion before it writes the next piece, so it must not sit in
  // Xlib's buffer while the thread sleeps.
  XFlush(D(dpy_));
}

bool ClipboardRequestor::TakeProperty(std::string* out, bool* empty) {
  const bool there = ReadProperty(out, empty);
  DeleteProperty();
  return there;
}

void ClipboardRequestor::Run() {
  const Atom incr = XInternAtom(D(dpy_), "INCR", False);
  bool incremental = false;
  std::string got;
  // Text, flags and time change under one lock, so a waiter that sees ended_ also sees the final
  // text.
  auto end = [&](bool empty_piece) {
    std::lock_guard<std::mutex> lock(mu_);
    text_ = got;
    ended_ = true;
    empty_piece_ = empty_piece;
    ended_at_ = std::chrono::steady_clock::now();
    cv_.notify_all();
  };
  while (!stop_) {
    // With hold_after 2, the second piece is read and deleted, then the thread stops here. The
    // count stays at or above 2 afterwards, and released_ is what lets later rounds pass.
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
    // Empties Xlib's own queue before poll(): events already read from the socket no longer make
    // it readable.
    while (!stop_ && !hold_now && XPending(D(dpy_))) {
      XEvent e;
      XNextEvent(D(dpy_), &e);
      if (e.type == SelectionNotify && !incremental && e.xselection.requestor == win_) {
        if (e.xselection.property == None) {  // refused
          end(false);
          return;
        }
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* raw = nullptr;
        // A read of length zero learns the type without fetching data, so the size announced by an
        // INCR answer never gets into the text.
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
        end(false);
        return;
      }
      if (e.type == PropertyNotify && incremental && e.xproperty.window == win_ && e.xproperty.atom == property_ &&
          e.xproperty.state == PropertyNewValue) {
        std::string piece;
        bool empty = false;
        if (!ReadProperty(&piece, &empty)) continue;  // gone already: no piece, and not the end
        if (empty) {  // the last piece
          DeleteProperty();
          end(true);
          return;
        }
        // With stall_at 2, piece 1 is deleted as usual and piece 2 is counted but left in place.
        // Later values with content are skipped, while an empty one has already ended the transfer
        // above.
        const int stall_at = pace_.stall_at;
        if (stall_at > 0 && pieces_.load() >= stall_at) continue;  // stalled: holds the piece it has
        got += piece;
        const int n = ++pieces_;
        {
          // The count changed outside the lock. Taking the lock before notifying keeps the wake-up
          // from falling between a waiter's check and its sleep.
          std::lock_guard<std::mutex> lock(mu_);
          cv_.notify_all();
        }
        if (stall_at > 0 && n >= stall_at) continue;  // read, and never deleted
        // At work on the piece (or behind a relay): no event is taken meanwhile.
        const auto until = std::chrono::steady_clock::now() + pace_.delete_after;
        // Sleeps in steps of at most 10 ms so that the destructor need not wait out a long delay.
        while (!stop_ && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
              until - std::chrono::steady_clock::now(), std::chrono::milliseconds(10)));
        DeleteProperty();
        hold_now = n == hold_after_;
      }
    }
    if (hold_now) continue;
    // The 20 ms limit lets the loop notice stop_ when no event comes.
    pollfd p{ConnectionNumber(D(dpy_)), POLLIN, 0};
    poll(&p, 1, 20);
  }
}

}  // namespace velm_test
