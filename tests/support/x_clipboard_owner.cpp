/*
 * Claims the X11 CLIPBOARD selection on a display connection of its own and answers requests for
 * it promptly, late, piecemeal or not at all, by kind. The constructor takes ownership, then
 * starts a thread running Serve, which passes each request to Take. Take answers at once, queues
 * the answer in due_, or opens an INCR transfer in drips_; Serve then carries both queues on
 * between events.
 */
#include "support/x_clipboard_owner.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>

namespace velm_test {
namespace {

Display* D(void* p) { return static_cast<Display*>(p); }

}  // namespace

ClipboardOwner::ClipboardOwner(Kind kind, std::string text, const std::string& display,
                               std::chrono::milliseconds delay, std::function<void()> on_request)
    : kind_(kind), text_(std::move(text)), delay_(delay), on_request_(std::move(on_request)) {
  dpy_ = XOpenDisplay(display.empty() ? nullptr : display.c_str());
  if (!dpy_) return;
  clipboard_ = XInternAtom(D(dpy_), "CLIPBOARD", False);
  targets_ = XInternAtom(D(dpy_), "TARGETS", False);
  utf8_ = XInternAtom(D(dpy_), "UTF8_STRING", False);
  incr_ = XInternAtom(D(dpy_), "INCR", False);
  string_ = XA_STRING;
  win_ = XCreateSimpleWindow(D(dpy_), DefaultRootWindow(D(dpy_)), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(D(dpy_), clipboard_, win_, CurrentTime);
  // Waits until the server has handled the claim, so other clients see this owner as soon as the
  // constructor returns.
  XSync(D(dpy_), False);
  thread_ = std::thread([this] { Serve(); });
}

// The thread uses the connection, so it is joined before the display closes; it was never started
// if the display didn't open.
ClipboardOwner::~ClipboardOwner() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (dpy_) XCloseDisplay(D(dpy_));
}

bool ClipboardOwner::owns() { return dpy_ && XGetSelectionOwner(D(dpy_), clipboard_) == win_; }

void ClipboardOwner::Serve() {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::seconds(60);
  while (!stop_ && Clock::now() < end) {
    while (XPending(D(dpy_))) {
      XEvent e;
      XNextEvent(D(dpy_), &e);
      if (e.type == SelectionRequest) {
        const XSelectionRequestEvent& s = e.xselectionrequest;
        Take(SelectionAsk{s.requestor, s.selection, s.target, s.property, s.time});
      }
      // In an INCR transfer the requestor deletes the property once it has read it, which asks for
      // the next piece.
      if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete)
        for (Drip& d : drips_)
          if (d.requestor == e.xproperty.window && d.property == e.xproperty.atom && d.waiting_for_delete) {
            d.waiting_for_delete = false;
            d.next = Clock::now() + (delay_.count() > 0 ? delay_ : std::chrono::milliseconds(1000));
          }
    }
    for (Drip& d : drips_)
      if (!d.ended && !d.waiting_for_delete && Clock::now() >= d.next) {
        std::string piece = "x";
        // The other kind here keeps sending "x": its transfer is never marked ended.
        if (kind_ == Kind::kPieces) {
          // A few characters at a time, whole UTF-8 forms; the empty piece ends the transfer.
          size_t n = std::min<size_t>(d.left.size(), 8);
          while (n < d.left.size() && (static_cast<unsigned char>(d.left[n]) & 0xC0) == 0x80) ++n;
          // If bytes 7 and 8 form one character, n has grown from 8 to 9 to keep it whole.
          piece = d.left.substr(0, n);
          d.left.erase(0, n);
          d.ended = piece.empty();
        }
        XChangeProperty(D(dpy_), d.requestor, d.property, utf8_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(piece.data()), static_cast<int>(piece.size()));
        d.waiting_for_delete = true;
      }
    for (auto it = due_.begin(); it != due_.end();) {
      if (Clock::now() < it->at) {
        ++it;
        continue;
      }
      Answer(it->request);
      it = due_.erase(it);
    }
    // Sends buffered answers before the sleep; the 20 ms limit lets stop_, due answers and pieces
    // be looked at without new events.
    XFlush(D(dpy_));
    pollfd p{ConnectionNumber(D(dpy_)), POLLIN, 0};
    poll(&p, 1, 20);
  }
}

void ClipboardOwner::Notify(const SelectionAsk& r, unsigned long target, unsigned long property) {
  XSelectionEvent n{};
  n.type = SelectionNotify;
  n.requestor = r.requestor;
  n.selection = r.selection;
  n.target = target;
  n.property = property;
  n.time = r.time;
  XSendEvent(D(dpy_), r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&n));
}

void ClipboardOwner::Take(const SelectionAsk& r) {
  ++requests_;
  // Runs on the serving thread before any answer, so a slow callback delays every requestor.
  if (on_request_) on_request_();
  switch (kind_) {
    case Kind::kSilent:
      return;
    case Kind::kLate:
      due_.push_back(Due{r, std::chrono::steady_clock::now() + delay_});
      return;
    case Kind::kPieces:
      // Only the text goes in pieces; a TARGETS request is answered directly.
      if (r.target != utf8_) {
        Answer(r);
        return;
      }
      [[fallthrough]];
    case Kind::kDrip: {
      // Selected before the property is written, or the requestor's first deletion could be
      // missed.
      XSelectInput(D(dpy_), r.requestor, PropertyChangeMask);
      // A long, because Xlib takes format 32 data as longs; 1 MiB is announced whatever the text's
      // length.
      const long size = 1 << 20;
      XChangeProperty(D(dpy_), r.requestor, r.property, incr_, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&size), 1);
      drips_.push_back(Drip{r.requestor, r.property, {}, true, text_, false});
      Notify(r, r.target, r.property);
      return;
    }
    // For a UTF8_STRING request the notices alternate between TARGETS and STRING.
    case Kind::kForger:
      // Notices for the other targets first, each saying "refused", then the answer.
      for (int i = 0; i < 5000; ++i) Notify(r, i % 2 ? string_ : (r.target == targets_ ? utf8_ : targets_), None);
      Answer(r);
      return;
  }
}

// The property is written before the notice that tells the requestor to read it; targets other
// than these two are refused with None.
void ClipboardOwner::Answer(const SelectionAsk& r) {
  if (r.target == targets_) {
    const Atom list[] = {targets_, utf8_};
    XChangeProperty(D(dpy_), r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(list), 2);
  } else if (r.target == utf8_) {
    XChangeProperty(D(dpy_), r.requestor, r.property, utf8_, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text_.data()), static_cast<int>(text_.size()));
  } else {
    Notify(r, r.target, None);
    return;
  }
  Notify(r, r.target, r.property);
}

}  // namespace velm_test
