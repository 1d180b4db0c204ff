// The page side of libVelmWebMon: one offscreen WebKitGTK view per browser, all of them living on
// one thread of the library's own (GTK and WebKit may only be used from one thread). Callers on
// any other thread hand their work to that thread and read the last rendered frame under a lock.
// This header carries no GTK or Win32 types, so the two halves of the library stay apart.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace webmon {

enum Modifier : unsigned {
  kShift = 1u << 0,
  kControl = 1u << 1,
  kAlt = 1u << 2,
  kButton1 = 1u << 3,
  kButton2 = 1u << 4,
  kButton3 = 1u << 5,
};

// Keys that carry no text of their own.
enum class Key {
  kNone,
  kBackspace,
  kTab,
  kReturn,
  kEscape,
  kPageUp,
  kPageDown,
  kEnd,
  kHome,
  kLeft,
  kUp,
  kRight,
  kDown,
  kInsert,
  kDelete,
  kF1,  // kF1 + n for F(n + 1), up to F12
};

// One input event for a page; positions are pixels relative to the view.
struct PageInput {
  enum Kind { kMotion, kButtonPress, kButtonRelease, kLeave, kScroll, kKeyPress, kKeyRelease, kText };
  Kind kind = kMotion;
  int x = 0;
  int y = 0;
  int button = 0;  // 1 left, 2 middle, 3 right
  unsigned modifiers = 0;
  int scroll_x = 0;  // notches, right is positive
  int scroll_y = 0;  // notches, down is positive
  Key key = Key::kNone;
  char32_t character = 0;  // a key event with a character instead of a named key
  std::string text;        // kText: committed text, UTF-8
};

struct CaretState {
  bool editable = false;
  int left = 0, top = 0, right = 0, bottom = 0;
};

// What a page tells its owner, always on the page thread. Calls never overlap with Page::Close.
class PageListener {
 public:
  virtual void OnFrameReady() = 0;

 protected:
  virtual ~PageListener() = default;
};

class Page : public std::enable_shared_from_this<Page> {
 public:
  // Starts the page thread on first use and asks it for a page of `width` x `height` showing `url`
  // (UTF-8, http or https). Without a display no view is made and the listener hears nothing.
  static std::shared_ptr<Page> Create(PageListener* listener, const std::string& url, int width, int height);

  ~Page();

  // Work handed to the page thread, run in the order given.
  void Resize(int width, int height);
  void SendInput(std::vector<PageInput> events);
  void InsertText(const std::string& utf8);
  // Asks the page where its caret is; the answer arrives later (LastCaret).
  void QueryCaret();

  CaretState LastCaret() const;
  void StoreCaret(const CaretState& caret);
  // Runs `use` on the last frame (BGRA words, rows top first) under the frame lock; false when no
  // frame has arrived yet. `serial` grows with every new frame.
  template <class F>
  bool WithFrame(F use) const {
    std::lock_guard<std::mutex> lock(mu_);
    if (frame_serial_ == 0) return false;
    use(static_cast<const uint32_t*>(frame_.data()), frame_width_, frame_height_, frame_serial_);
    return true;
  }

  // The owner lets go: waits for a listener call under way, then no call follows; the view is
  // torn down on the page thread.
  void Close();

  // Pages whose view still exists on the page thread (for diagnostics and tests).
  static int LivePages();

  struct Impl;  // the page thread's part (GTK objects), only touched on that thread

  Page(PageListener* listener, std::string url, int width, int height);

 private:
  friend struct Impl;
  friend class PageThread;

  void NotifyFrame();

  mutable std::mutex mu_;
  std::mutex listener_mu_;
  PageListener* listener_ = nullptr;
  std::vector<uint32_t> frame_;
  int frame_width_ = 0;
  int frame_height_ = 0;
  uint64_t frame_serial_ = 0;
  CaretState caret_;
  std::string url_;
  int width_ = 0;
  int height_ = 0;
  // Set and cleared on the page thread only; null before the view exists and after it is gone.
  Impl* impl_ = nullptr;
};

}  // namespace webmon
