// Another program owning the desktop clipboard (the CLIPBOARD selection) on an X display, on a
// connection and thread of its own, for tests of a paste from it: one that answers late, never, one
// byte a second without end, or after thousands of forged notices. It stops with the object. Links
// Xlib; no test framework.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace velm_test {

class ClipboardOwner {
 public:
  enum class Kind {
    kLate,    // answers TARGETS and the text properly, each after `delay`
    kSilent,  // never answers
    kDrip,    // starts an incremental transfer and sends one byte a second (each `delay`) without end
    kPieces,  // answers TARGETS at once, then sends the text incrementally, one piece each `delay`
    kForger,  // floods the requestor with notices for other targets, then answers properly
  };
  // Takes CLIPBOARD on `display` (the environment's when empty). `on_request` runs on the owner's
  // thread as each request arrives, before anything is answered.
  ClipboardOwner(Kind kind, std::string text, const std::string& display = "",
                 std::chrono::milliseconds delay = std::chrono::milliseconds(0),
                 std::function<void()> on_request = nullptr);
  ~ClipboardOwner();
  ClipboardOwner(const ClipboardOwner&) = delete;
  ClipboardOwner& operator=(const ClipboardOwner&) = delete;

  // Whether it owns CLIPBOARD now (false too when the display could not be opened).
  bool owns();
  // The requests it was sent so far.
  int requests() const { return requests_.load(); }

 private:
  struct SelectionAsk {
    unsigned long requestor, selection, target, property, time;
  };
  struct Drip {
    unsigned long requestor, property;
    std::chrono::steady_clock::time_point next;
    bool waiting_for_delete;
    std::string left;  // kPieces: the text still to send (the empty piece ends it)
    bool ended;
  };
  struct Due {
    SelectionAsk request;
    std::chrono::steady_clock::time_point at;
  };

  void Serve();
  void Take(const SelectionAsk& r);
  void Answer(const SelectionAsk& r);
  void Notify(const SelectionAsk& r, unsigned long target, unsigned long property);

  Kind kind_;
  std::string text_;
  std::chrono::milliseconds delay_;
  std::function<void()> on_request_;
  void* dpy_ = nullptr;  // Display*
  unsigned long clipboard_ = 0, targets_ = 0, utf8_ = 0, incr_ = 0, string_ = 0;
  unsigned long win_ = 0;
  std::vector<Drip> drips_;
  std::vector<Due> due_;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

}  // namespace velm_test
