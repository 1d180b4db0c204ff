// The per-thread message queue: posting, sending (also across threads), retrieving, dispatching,
// the quit flag and timers. Input waits behind posted messages; WM_PAINT and WM_TIMER are made when
// asked for, after both.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <unordered_set>

#include "base/clock.h"
#include "base/platform_thread.h"
#include "win/window_queue.h"

namespace win::internal {
namespace {

std::mutex& RegistryLock() {
  static auto* mu = new std::mutex;
  return *mu;
}
std::unordered_map<DWORD, std::weak_ptr<ThreadQueue>>& Registry() {
  static auto* map = new std::unordered_map<DWORD, std::weak_ptr<ThreadQueue>>;
  return *map;
}

void ReplyTo(const std::shared_ptr<SentMessage>& sm, LRESULT result) {
  ThreadQueue& s = *sm->sender;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    sm->result = result;
    sm->done = true;
  }
  s.Wake();
}

// Ends with the thread: its windows go (without messages) and senders waiting on it get 0.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    if (!queue) return;
    {
      std::lock_guard<std::mutex> lock(RegistryLock());
      Registry().erase(queue->thread_id);
    }
    std::deque<std::shared_ptr<SentMessage>> pending;
    {
      std::lock_guard<std::mutex> lock(queue->mu);
      queue->alive = false;
      pending.swap(queue->inbox);
    }
    for (auto& sm : pending) ReplyTo(sm, 0);
    RemoveWindowsOfThread(queue->thread_id);
  }
};
thread_local QueueHolder t_queue;

DWORD NowMillis() { return static_cast<DWORD>(base::MonotonicMillis()); }

bool InRange(UINT msg, UINT min, UINT max) {
  if (min == 0 && max == 0) return true;
  if (msg == WM_QUIT) return true;
  return msg >= min && msg <= max;
}

// Which windows a filter lets through: none given means all; (HWND)-1 means thread messages only;
// a window means it and its descendants.
struct Filter {
  bool all = true;
  bool thread_only = false;
  std::unordered_set<HWND> windows;
  bool Matches(HWND h) const {
    if (all) return true;
    if (thread_only) return h == nullptr;
    return windows.count(h) > 0;
  }
};

bool MakeFilter(HWND hwnd, Filter* f) {
  if (!hwnd) return true;
  f->all = false;
  if (hwnd == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
    f->thread_only = true;
    return true;
  }
  std::lock_guard<std::mutex> lock(TableLock());
  auto rec = FindWindowLocked(hwnd);
  if (!rec) return false;
  std::vector<HWND> stack{hwnd};
  while (!stack.empty()) {
    HWND h = stack.back();
    stack.pop_back();
    f->windows.insert(h);
    if (auto r = FindWindowLocked(h))
      for (HWND c : r->children) stack.push_back(c);
  }
  return true;
}

void ProcessSentMessages(ThreadQueue& q) {
  for (;;) {
    std::shared_ptr<SentMessage> sm;
    {
      std::lock_guard<std::mutex> lock(q.mu);
      if (q.inbox.empty()) return;
      sm = q.inbox.front();
      q.inbox.pop_front();
    }
    LRESULT result = 0;
    auto rec = FindWindow(sm->hwnd);
    if (rec && rec->thread_id == q.thread_id) result = CallProc(rec, sm->msg, sm->wp, sm->lp);
    ReplyTo(sm, result);
  }
}

MSG MakeMsg(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  MSG m{};
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = wp;
  m.lParam = lp;
  m.time = NowMillis();
  return m;
}

// The first message of a deque the filter lets through; taken out when `remove`.
bool TakeFirst(ThreadQueue& q, std::deque<ThreadQueue::Posted>& from, MSG* out, const Filter& f, UINT min, UINT max,
               bool remove) {
  for (auto it = from.begin(); it != from.end(); ++it) {
    if (f.Matches(it->msg.hwnd) && InRange(it->msg.message, min, max)) {
      *out = it->msg;
      if (remove) {
        if (it->keys) q.key_state = *it->keys;
        it = from.erase(it);
        // The characters a key makes are posted when the key is taken, as key translation posts
        // them: ahead of whatever the key's handler posts (a Tab that moves the focus by a posted
        // task types its tab where the key was typed, not into the box it moves to).
        if (&from == &q.input && (out->message == WM_KEYDOWN || out->message == WM_SYSKEYDOWN)) {
          while (it != from.end() && it->msg.hwnd == out->hwnd &&
                 (it->msg.message == WM_CHAR || it->msg.message == WM_SYSCHAR)) {
            q.posted.push_back(std::move(*it));
            it = from.erase(it);
          }
        }
      }
      q.last_message_time = out->time;
      return true;
    }
  }
  return false;
}

// Posted messages taken in a row before the rest of the queue (the quit, input, paint, timers) gets
// one turn all the same: what a click posts, and what that posts in turn, comes before the next key,
// but a stream of posts (a task that posts itself again and again) holds neither the input nor the
// painting up for ever.
constexpr int kPostedInARow = 256;

// One look at the queue in Windows order: sent, posted, quit, input, paint, timers. Input comes after
// what is posted, so the tasks and messages a click posts are handled before the key typed after it,
// however late the thread gets to both; and the display's events become input one at a time, only
// when the input before them is done, so a key goes to the focus that input left.
bool PeekOnce(ThreadQueue& q, MSG* out, const Filter& f, UINT min, UINT max, bool remove) {
  bool posted_last = false;
  {
    std::lock_guard<std::mutex> lock(q.mu);
    if (remove && q.posted_in_a_row >= kPostedInARow) posted_last = true;
  }
  auto took = [&](bool posted) {
    if (remove) q.posted_in_a_row = posted && !posted_last ? q.posted_in_a_row + 1 : 0;
    return true;
  };
  for (int pumped = 0;; ++pumped) {
    ProcessSentMessages(q);
    {
      std::lock_guard<std::mutex> lock(q.mu);
      q.woken = false;
      if (!posted_last && TakeFirst(q, q.posted, out, f, min, max, remove)) return took(true);
      if (q.quit) {
        *out = MakeMsg(nullptr, WM_QUIT, static_cast<WPARAM>(q.quit_code), 0);
        if (remove) q.quit = false;
        return took(false);
      }
      if (TakeFirst(q, q.input, out, f, min, max, remove)) return took(false);
    }
    // Past a stream of posts, one native event at most is turned into input.
    if (!q.native || (posted_last && pumped > 0) || !q.native->Pump()) break;
  }
  ProcessSentMessages(q);
  std::lock_guard<std::mutex> lock(q.mu);
  if (InRange(WM_PAINT, min, max)) {
    for (HWND h : q.paint) {
      if (f.Matches(h)) {
        *out = MakeMsg(h, WM_PAINT, 0, 0);
        return took(false);
      }
    }
  }
  if (InRange(WM_TIMER, min, max)) {
    int64_t now = base::MonotonicMicros();
    auto best = q.timers.end();
    for (auto it = q.timers.begin(); it != q.timers.end(); ++it) {
      if (it->due_us <= now && f.Matches(it->hwnd) && (best == q.timers.end() || it->due_us < best->due_us))
        best = it;
    }
    if (best != q.timers.end()) {
      *out = MakeMsg(best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc));
      if (remove) {
        if (best->period_ms == 0)
          q.timers.erase(best);
        else
          best->due_us = now + static_cast<int64_t>(best->period_ms) * 1000;
      }
      q.last_message_time = out->time;
      return took(false);
    }
  }
  if (posted_last && TakeFirst(q, q.posted, out, f, min, max, remove)) return took(true);
  return false;
}

// Sleeps until something may have arrived: a post, a send, a wake-up, or the next timer.
void WaitForWork(ThreadQueue& q) {
  std::unique_lock<std::mutex> lock(q.mu);
  if (q.woken || !q.inbox.empty()) {
    q.woken = false;
    return;
  }
  int64_t timeout = -1;
  if (!q.timers.empty()) {
    int64_t next = q.timers.front().due_us;
    for (auto& t : q.timers) next = std::min(next, t.due_us);
    // Long waits are cut into hours; the caller looks again after each.
    timeout = std::clamp<int64_t>(next - base::MonotonicMicros(), 0, int64_t{3600} * 1000000);
    if (timeout == 0) return;
  }
  if (q.native) {
    NativeEventSource* native = q.native;
    lock.unlock();
    native->Wait(timeout);
    lock.lock();
  } else if (timeout < 0) {
    q.cv.wait(lock, [&] { return q.woken || !q.inbox.empty(); });
  } else {
    q.cv.wait_for(lock, std::chrono::microseconds(timeout), [&] { return q.woken || !q.inbox.empty(); });
  }
  q.woken = false;
}

enum class Kind { kPosted, kInput };

BOOL PostTo(const std::shared_ptr<ThreadQueue>& q, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, Kind kind = Kind::kPosted,
            std::shared_ptr<const KeyStateSnapshot> keys = nullptr) {
  {
    std::lock_guard<std::mutex> lock(q->mu);
    if (!q->alive) return FALSE;
    auto& to = kind == Kind::kInput ? q->input : q->posted;
    to.push_back(ThreadQueue::Posted{MakeMsg(hwnd, msg, wp, lp), std::move(keys)});
  }
  q->Wake();
  return TRUE;
}

}  // namespace

ThreadQueue::ThreadQueue(DWORD tid) : thread_id(tid) { base::AddClockWaiter(this); }
ThreadQueue::~ThreadQueue() { base::RemoveClockWaiter(this); }

void ThreadQueue::Wake() {
  std::lock_guard<std::mutex> lock(mu);
  woken = true;
  cv.notify_all();
  if (native) native->Wake();
}

ThreadQueue& CurrentQueue() {
  if (!t_queue.queue) {
    DWORD tid = base::PlatformThread::CurrentId();
    t_queue.queue = std::make_shared<ThreadQueue>(tid);
    std::lock_guard<std::mutex> lock(RegistryLock());
    Registry()[tid] = t_queue.queue;
  }
  return *t_queue.queue;
}

std::shared_ptr<ThreadQueue> QueueForThread(DWORD tid) {
  if (tid == base::PlatformThread::CurrentId()) {
    CurrentQueue();
    return t_queue.queue;
  }
  std::lock_guard<std::mutex> lock(RegistryLock());
  auto it = Registry().find(tid);
  return it == Registry().end() ? nullptr : it->second.lock();
}

void PurgeWindow(DWORD tid, HWND hwnd) {
  auto q = QueueForThread(tid);
  if (!q) return;
  std::lock_guard<std::mutex> lock(q->mu);
  for (auto* messages : {&q->posted, &q->input})
    messages->erase(std::remove_if(messages->begin(), messages->end(),
                                   [&](const ThreadQueue::Posted& p) { return p.msg.hwnd == hwnd; }),
                    messages->end());
  q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(), [&](const QueueTimer& t) { return t.hwnd == hwnd; }),
                  q->timers.end());
  q->paint.erase(std::remove(q->paint.begin(), q->paint.end(), hwnd), q->paint.end());
}

void SetNativeEventSource(NativeEventSource* source) {
  ThreadQueue& q = CurrentQueue();
  std::lock_guard<std::mutex> lock(q.mu);
  q.native = source;
}

void MarkPaintPending(HWND hwnd) {
  auto rec = FindWindow(hwnd);
  if (!rec) return;
  auto q = QueueForThread(rec->thread_id);
  if (!q) return;
  {
    std::lock_guard<std::mutex> lock(q->mu);
    if (std::find(q->paint.begin(), q->paint.end(), hwnd) != q->paint.end()) return;
    q->paint.push_back(hwnd);
  }
  q->Wake();
}

void ClearPaintPending(HWND hwnd) {
  auto rec = FindWindow(hwnd);
  if (!rec) return;
  auto q = QueueForThread(rec->thread_id);
  if (!q) return;
  std::lock_guard<std::mutex> lock(q->mu);
  q->paint.erase(std::remove(q->paint.begin(), q->paint.end(), hwnd), q->paint.end());
}

BOOL SetTimerAt(HWND hwnd, UINT_PTR id, int64_t due_us) {
  ThreadQueue& q = CurrentQueue();
  std::lock_guard<std::mutex> lock(q.mu);
  for (auto& t : q.timers) {
    if (t.hwnd == hwnd && t.id == id) {
      t = QueueTimer{hwnd, id, 0, due_us, nullptr};
      return TRUE;
    }
  }
  q.timers.push_back(QueueTimer{hwnd, id, 0, due_us, nullptr});
  return TRUE;
}

BOOL PostInputMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, std::shared_ptr<const KeyStateSnapshot> keys) {
  auto rec = FindWindow(hwnd);
  if (!rec) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  auto q = QueueForThread(rec->thread_id);
  if (!q || !PostTo(q, hwnd, msg, wp, lp, Kind::kInput, std::move(keys))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

uint8_t ThreadKeyState(int vk) {
  if (vk <= 0 || vk > 255) return 0;
  ThreadQueue& q = CurrentQueue();
  std::lock_guard<std::mutex> lock(q.mu);
  return q.key_state[static_cast<size_t>(vk)];
}

int64_t NextTimerDue() {
  ThreadQueue& q = CurrentQueue();
  std::lock_guard<std::mutex> lock(q.mu);
  int64_t next = 0;
  for (auto& t : q.timers)
    if (next == 0 || t.due_us < next) next = t.due_us;
  return next;
}

}  // namespace win::internal

using namespace win::internal;

extern "C" {

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Filter f;
  if (!MakeFilter(hwnd, &f)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return PeekOnce(CurrentQueue(), msg, f, filter_min, filter_max, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove) {
  return PeekMessageW(msg, hwnd, filter_min, filter_max, remove);
}

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filter_min, UINT filter_max) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  Filter f;
  if (!MakeFilter(hwnd, &f)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  ThreadQueue& q = CurrentQueue();
  for (;;) {
    if (PeekOnce(q, msg, f, filter_min, filter_max, true)) return msg->message == WM_QUIT ? 0 : 1;
    WaitForWork(q);
  }
}

BOOL WaitMessage() {
  ThreadQueue& q = CurrentQueue();
  MSG m;
  Filter all;
  if (PeekOnce(q, &m, all, 0, 0, false)) return TRUE;
  WaitForWork(q);
  return TRUE;
}

DWORD GetMessageTime() {
  ThreadQueue& q = CurrentQueue();
  std::lock_guard<std::mutex> lock(q.mu);
  return q.last_message_time;
}

BOOL PostThreadMessageW(DWORD thread_id, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto q = QueueForThread(thread_id);
  if (!q || !PostTo(q, nullptr, msg, wparam, lparam)) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return TRUE;
}

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (!hwnd) return PostThreadMessageW(base::PlatformThread::CurrentId(), msg, wparam, lparam);
  if (hwnd == HWND_BROADCAST) {
    // Every top-level window; message-only windows are not reached by broadcasts.
    for (HWND h : WindowsOfThread(0)) {
      auto r = FindWindow(h);
      if (r && !r->message_only && !(r->style & WS_CHILD))
        if (auto q = QueueForThread(r->thread_id)) PostTo(q, h, msg, wparam, lparam);
    }
    return TRUE;
  }
  auto rec = FindWindow(hwnd);
  if (!rec) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  auto q = QueueForThread(rec->thread_id);
  if (!q || !PostTo(q, hwnd, msg, wparam, lparam)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) { return PostMessageW(hwnd, msg, wparam, lparam); }

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto rec = FindWindow(hwnd);
  if (!rec) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  ThreadQueue& self = CurrentQueue();
  if (rec->thread_id == self.thread_id) return CallProc(rec, msg, wparam, lparam);

  auto target = QueueForThread(rec->thread_id);
  if (!target) return 0;
  auto sm = std::make_shared<SentMessage>();
  sm->hwnd = hwnd;
  sm->msg = msg;
  sm->wp = wparam;
  sm->lp = lparam;
  sm->sender = QueueForThread(self.thread_id);
  {
    std::lock_guard<std::mutex> lock(target->mu);
    if (!target->alive) return 0;
    target->inbox.push_back(sm);
  }
  target->Wake();
  // While waiting, handle what other threads send to this one, so two threads sending to each
  // other do not lock up.
  for (;;) {
    ProcessSentMessages(self);
    std::unique_lock<std::mutex> lock(self.mu);
    if (sm->done) return sm->result;
    if (!self.inbox.empty()) continue;
    if (self.native) {
      NativeEventSource* native = self.native;
      lock.unlock();
      native->Wait(-1);
      continue;
    }
    self.cv.wait(lock, [&] { return sm->done || !self.inbox.empty(); });
    if (sm->done) return sm->result;
  }
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) { return SendMessageW(hwnd, msg, wparam, lparam); }

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    // Only a procedure that a live timer of this thread carries is called.
    ThreadQueue& q = CurrentQueue();
    TIMERPROC proc = nullptr;
    {
      std::lock_guard<std::mutex> lock(q.mu);
      for (auto& t : q.timers)
        if (t.hwnd == msg->hwnd && t.id == msg->wParam && reinterpret_cast<LPARAM>(t.proc) == msg->lParam) proc = t.proc;
    }
    if (proc) proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  if (!msg->hwnd) return 0;  // thread messages have no window to go to
  auto rec = FindWindow(msg->hwnd);
  if (!rec) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (rec->thread_id != base::PlatformThread::CurrentId()) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return 0;
  }
  return CallProc(rec, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMessage(const MSG* msg) {
  // Characters come from the display's text input, not from key translation; report key messages
  // as translated, as Windows does.
  if (!msg) return FALSE;
  switch (msg->message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      return TRUE;
    default:
      return FALSE;
  }
}

void PostQuitMessage(int exit_code) {
  ThreadQueue& q = CurrentQueue();
  {
    std::lock_guard<std::mutex> lock(q.mu);
    q.quit = true;
    q.quit_code = exit_code;
  }
  q.Wake();
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc) {
  ThreadQueue& q = CurrentQueue();
  if (hwnd) {
    auto rec = FindWindow(hwnd);
    if (!rec) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (rec->thread_id != q.thread_id) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  elapse_ms = std::clamp<UINT>(elapse_ms, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  int64_t due = base::MonotonicMicros() + static_cast<int64_t>(elapse_ms) * 1000;
  std::lock_guard<std::mutex> lock(q.mu);
  if (!hwnd) {
    // A thread timer: an existing id is reset, otherwise a new id is given.
    for (auto& t : q.timers) {
      if (!t.hwnd && id != 0 && t.id == id) {
        t.period_ms = elapse_ms;
        t.due_us = due;
        t.proc = proc;
        return id;
      }
    }
    UINT_PTR new_id = 0x7FFF + q.next_thread_timer_id++;
    q.timers.push_back(QueueTimer{nullptr, new_id, elapse_ms, due, proc});
    return new_id;
  }
  for (auto& t : q.timers) {
    if (t.hwnd == hwnd && t.id == id) {
      t.period_ms = elapse_ms;
      t.due_us = due;
      t.proc = proc;
      return id ? id : 1;
    }
  }
  q.timers.push_back(QueueTimer{hwnd, id, elapse_ms, due, proc});
  return id ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  ThreadQueue& q = CurrentQueue();
  std::lock_guard<std::mutex> lock(q.mu);
  for (auto it = q.timers.begin(); it != q.timers.end(); ++it) {
    if (it->hwnd == hwnd && it->id == id) {
      q.timers.erase(it);
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

}  // extern "C"
