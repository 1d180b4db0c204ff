// Another program reading the desktop clipboard's text (CLIPBOARD as UTF8_STRING) on an X display,
// on a connection and thread of its own, as `xclip -o` does: a whole answer, or an incremental one
// taken piece by piece (each piece read on its PropertyNotify, then its property deleted, which asks
// for the next) until a piece of length zero. It waits for pieces as xclip does, without end: an
// owner that goes away mid-transfer without the empty piece leaves it waiting. A notice of a new value
// whose property is gone when it reads it is no piece and no end (the property was deleted under it):
// it waits on, as a requestor keeping to the letter of the rules does.
// Its pace can be set: it can delete each piece a while after reading it (a program at work on each
// piece, or one behind a relay), stall (read pieces but delete none from some piece on), or be held
// after some pieces (it takes no event then, as a program the machine does not get to) and let go.
// Links Xlib; no test framework.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace velm_test {

// How a requestor takes the pieces of an incremental answer.
struct RequestorPace {
  // Between reading a piece and deleting its property (the deletion asks for the next); it takes no
  // event meanwhile. 40 ms: a program at work on each piece; 200 ms: one behind a relay. Zero: at
  // once, as xclip.
  std::chrono::milliseconds delete_after{0};
  // From this piece on (counting from 1) it reads pieces but deletes none (0: never): a requestor
  // that stalls mid-transfer. It still reads what the owner writes in the property's place, so an
  // empty piece written over the one it holds ends it.
  int stall_at = 0;
};

class ClipboardRequestor {
 public:
  // Asks CLIPBOARD's owner on `display` (the environment's when empty) for its text at once. With
  // `hold_after` > 0 it stops taking pieces once it has taken that many, until Release().
  explicit ClipboardRequestor(const std::string& display = "", int hold_after = 0);
  // Asks at once and takes the pieces at `pace`.
  ClipboardRequestor(const std::string& display, RequestorPace pace);
  ~ClipboardRequestor();
  ClipboardRequestor(const ClipboardRequestor&) = delete;
  ClipboardRequestor& operator=(const ClipboardRequestor&) = delete;

  // Pieces of an incremental answer taken so far.
  int pieces() const { return pieces_.load(); }
  // Whether it is held (it took `hold_after` pieces and was not let go yet).
  bool held() const { return held_.load(); }
  // Waits until it is held; false at the time limit or when it ended first.
  bool WaitHeld(std::chrono::milliseconds limit);
  // Waits until it has taken `n` pieces; false at the time limit or when it ended first.
  bool WaitPieces(int n, std::chrono::milliseconds limit);
  // Goes on taking pieces.
  void Release();
  // Waits until the transfer has ended (its empty piece, a whole answer or a refusal); false at the
  // time limit.
  bool WaitEnded(std::chrono::milliseconds limit);
  // When it ended (on the steady clock); none before.
  std::optional<std::chrono::steady_clock::time_point> ended_at();
  // Whether an incremental transfer ended with its piece of length zero, as the owner ends one.
  bool ended_by_empty_piece();
  // What arrived, once ended.
  std::string text();

 private:
  void Start();
  void Run();
  bool ReadProperty(std::string* out, bool* empty);
  void DeleteProperty();
  bool TakeProperty(std::string* out, bool* empty);

  std::string display_;
  int hold_after_ = 0;
  RequestorPace pace_;
  std::atomic<int> pieces_{0};
  std::atomic<bool> held_{false};
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::condition_variable cv_;
  bool released_ = false;
  bool ended_ = false;
  bool empty_piece_ = false;
  std::chrono::steady_clock::time_point ended_at_;
  std::string text_;
  void* dpy_ = nullptr;  // Display*
  unsigned long win_ = 0, property_ = 0;
  std::thread thread_;
};

}  // namespace velm_test
