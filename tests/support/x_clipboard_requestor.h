// Another program reading the desktop clipboard's text (CLIPBOARD as UTF8_STRING) on an X display,
// on a connection and thread of its own, as `xclip -o` does: a whole answer, or an incremental one
// taken piece by piece (each piece read and deleted on its PropertyNotify) until an empty piece. It
// waits for pieces as xclip does, without end: an owner that goes away mid-transfer without the empty
// piece leaves it waiting. It can be held after some pieces (it takes no event then, as a program
// the machine does not get to) and let go. Links Xlib; no test framework.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace velm_test {

class ClipboardRequestor {
 public:
  // Asks CLIPBOARD's owner on `display` (the environment's when empty) for its text at once. With
  // `hold_after` > 0 it stops taking pieces once it has taken that many, until Release().
  explicit ClipboardRequestor(const std::string& display = "", int hold_after = 0);
  ~ClipboardRequestor();
  ClipboardRequestor(const ClipboardRequestor&) = delete;
  ClipboardRequestor& operator=(const ClipboardRequestor&) = delete;

  // Pieces of an incremental answer taken so far.
  int pieces() const { return pieces_.load(); }
  // Whether it is held (it took `hold_after` pieces and was not let go yet).
  bool held() const { return held_.load(); }
  // Waits until it is held; false at the time limit or when it ended first.
  bool WaitHeld(std::chrono::milliseconds limit);
  // Goes on taking pieces.
  void Release();
  // Waits until the transfer has ended (its empty piece, a whole answer or a refusal); false at the
  // time limit.
  bool WaitEnded(std::chrono::milliseconds limit);
  // What arrived, once ended.
  std::string text();

 private:
  void Run();
  bool TakeProperty(std::string* out, bool* empty);

  std::string display_;
  int hold_after_;
  std::atomic<int> pieces_{0};
  std::atomic<bool> held_{false};
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::condition_variable cv_;
  bool released_ = false;
  bool ended_ = false;
  std::string text_;
  void* dpy_ = nullptr;  // Display*
  unsigned long win_ = 0, property_ = 0;
  std::thread thread_;
};

}  // namespace velm_test
