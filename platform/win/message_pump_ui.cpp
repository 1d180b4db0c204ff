/*
 * Turns scheduling calls into window messages and timers, and offers helpers that drain the
 * calling thread's queue. ScheduleWork and ScheduleDelayedWork only post or set a timer. The
 * window procedure later finds the pump in the window's user data and calls its handler, which
 * clears the pending mark and then calls DoWork. Run never calls DoWork itself, so whichever loop
 * dispatches the message runs the work.
 */
#include "win/message_pump_ui.h"

#include <mutex>

#include "base/logging.h"
#include "win/user.h"
#include "win/window_table.h"

namespace base {
namespace {

constexpr UINT kMsgHaveWork = WM_USER + 1;
constexpr UINT_PTR kDelayedTimerId = 1;
constexpr char16_t kClassName[] = u"VelmMessageLoopWindow";

LRESULT CALLBACK PumpWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Null until the constructor stores the pointer, so messages sent during creation go to
  // DefWindowProcW.
  auto* pump = reinterpret_cast<MessagePumpForUI*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (pump) {
    if (msg == kMsgHaveWork) {
      pump->HandleWorkMessage();
      return 0;
    }
    if (msg == WM_TIMER && wp == kDelayedTimerId) {
      pump->HandleTimerMessage();
      return 0;
    }
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void RegisterPumpClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = PumpWndProc;
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);
  });
}

}  // namespace

MessagePumpForUI::MessagePumpForUI(Delegate* delegate) : delegate_(delegate) {
  RegisterPumpClass();
  hwnd_ = CreateWindowExW(0, kClassName, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  CHECK(hwnd_) << "the UI loop could not create its message window";
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

MessagePumpForUI::~MessagePumpForUI() {
  // Cleared first, so that messages sent by DestroyWindow no longer reach a pump being destroyed.
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  DestroyWindow(hwnd_);
}

void MessagePumpForUI::Run(Delegate* delegate) {
  for (;;) {
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // Asked only with an empty queue; otherwise GetMessageW sleeps until something arrives.
      if (delegate->ShouldQuitWhenIdle()) return;
      BOOL r = GetMessageW(&msg, nullptr, 0, 0);
      if (r <= 0) return;  // WM_QUIT ends this level only
    } else if (msg.message == WM_QUIT) {
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void MessagePumpForUI::Quit() { PostQuitMessage(0); }

void MessagePumpForUI::ScheduleWork() {
  // Calls made while a message is still unhandled add no second one. A failed post takes the mark
  // back, or no later call would post again.
  if (work_scheduled_.exchange(true)) return;
  if (!PostMessageW(hwnd_, kMsgHaveWork, 0, 0)) work_scheduled_ = false;
}

void MessagePumpForUI::ScheduleDelayedWork(int64_t due_us) {
  // Zero stands for no timer, both as the argument and in timer_due_.
  if (due_us == timer_due_) return;
  timer_due_ = due_us;
  if (due_us == 0)
    KillTimer(hwnd_, kDelayedTimerId);
  else
    win::internal::SetTimerAt(hwnd_, kDelayedTimerId, due_us);
}

void MessagePumpForUI::HandleWorkMessage() {
  // Cleared before DoWork, so that a ScheduleWork made inside it posts a new message instead of
  // being lost.
  work_scheduled_ = false;
  delegate_->DoWork();
}

void MessagePumpForUI::HandleTimerMessage() {
  // Cleared before DoWork too, so that setting the same due time again passes the equality test in
  // ScheduleDelayedWork.
  timer_due_ = 0;  // the timer fires once
  delegate_->DoWork();
}

namespace {

// The system uses the low four bits of a WM_SYSCOMMAND's wParam: 0xF063 masks to 0xF060, which is
// SC_CLOSE.
bool IsCloseRequest(const MSG& m) {
  return m.message == WM_QUIT || m.message == WM_CLOSE ||
         (m.message == WM_SYSCOMMAND && (m.wParam & 0xFFF0) == SC_CLOSE);
}

// One pass over the thread's messages, stopping before a close request when asked to.
bool DispatchPending(bool before_close) {
  if (before_close && CloseRequested()) return false;
  MSG msg;
  for (;;) {
    if (!before_close) {
      if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return true;
    } else {
      // Looks without removing, so that a close request found here stays queued.
      if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) return true;
      if (IsCloseRequest(msg)) return false;
      // The message looked at is the first of its kind: the same one is taken (a quit may come first).
      if (!PeekMessageW(&msg, nullptr, msg.message, msg.message, PM_REMOVE)) continue;
    }
    if (msg.message == WM_QUIT) {
      // Leave it for the loop it belongs to.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

bool CloseRequested() {
  MSG msg;
  // A quit passes every filter.
  if (PeekMessageW(&msg, nullptr, WM_CLOSE, WM_CLOSE, PM_NOREMOVE)) return true;
  return PeekMessageW(&msg, nullptr, WM_SYSCOMMAND, WM_SYSCOMMAND, PM_NOREMOVE) && IsCloseRequest(msg);
}

bool DispatchPendingMessages() { return DispatchPending(false); }

bool DispatchPendingMessagesUntilClose() { return DispatchPending(true); }

void MessagePumpForUI::RunUntilIdle(Delegate*) { DispatchPendingMessages(); }

std::unique_ptr<MessagePump> CreateMessagePumpForUI(MessagePump::Delegate* delegate) {
  return std::make_unique<MessagePumpForUI>(delegate);
}

}  // namespace base
