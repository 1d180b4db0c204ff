// Inside USER: one message queue per thread (posted messages, input messages, sent messages from other
// threads, the quit flag, timers, windows waiting for WM_PAINT) and the calls between queues.
#pragma once
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "base/clock.h"
#include "win/window_table.h"

namespace win::internal {

class ThreadQueue;

struct SentMessage {
  HWND hwnd;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
  LRESULT result = 0;
  bool done = false;  // guarded by the sender's queue lock
  std::shared_ptr<ThreadQueue> sender;
};

struct QueueTimer {
  HWND hwnd;
  UINT_PTR id;
  UINT period_ms;  // 0: fires once (the kit's UI loop)
  int64_t due_us;
  TIMERPROC proc;
};

class ThreadQueue final : public base::ClockWaiter {
 public:
  explicit ThreadQueue(DWORD tid);
  ~ThreadQueue();
  // Any thread: something changed; a waiting owner looks again.
  void Wake();
  void OnClockAdvanced() override { Wake(); }

  const DWORD thread_id;
  std::mutex mu;
  std::condition_variable cv;
  struct Posted {
    MSG msg;
    std::shared_ptr<const KeyStateSnapshot> keys;  // input messages: the key state they bring
  };
  std::deque<Posted> posted;
  std::deque<Posted> input;  // mouse and key messages, with the key state they bring
  int posted_in_a_row = 0;   // posted messages taken since anything else was (owner thread only)
  KeyStateSnapshot key_state{};  // as of the last input message taken (owner thread only)
  std::deque<std::shared_ptr<SentMessage>> inbox;
  bool quit = false;
  int quit_code = 0;
  std::vector<QueueTimer> timers;
  std::vector<HWND> paint;
  NativeEventSource* native = nullptr;
  bool woken = false;
  bool alive = true;
  DWORD last_message_time = 0;
  UINT_PTR next_thread_timer_id = 1;
};

// The calling thread's queue, created on first use.
ThreadQueue& CurrentQueue();
// The queue of a thread, or null when that thread has none (or has ended).
std::shared_ptr<ThreadQueue> QueueForThread(DWORD tid);
// Drops everything queued for a window that is going away (posted messages, timers, paint).
void PurgeWindow(DWORD tid, HWND hwnd);
// Called at thread exit: windows of the thread are removed without messages.
void RemoveWindowsOfThread(DWORD tid);

}  // namespace win::internal
