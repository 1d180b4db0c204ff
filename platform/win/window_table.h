// Inside USER: the process-wide window table, window classes and the per-thread message queues.
// Not for the Parts; for the platform's own files (windows on a display, painting, input, dialogs).
#pragma once
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "win/user.h"
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace win::internal {

struct WindowClass {
  ATOM atom = 0;
  std::u16string name;  // as registered
  UINT style = 0;
  WNDPROC proc = nullptr;
  int cls_extra = 0;
  int wnd_extra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON icon_small = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::vector<BYTE> extra;  // class extra bytes
  int window_count = 0;     // guarded by the table lock
  bool narrow = false;      // registered with RegisterClassA: creation records carry UTF-8 names
};

// One standard scroll bar of a window (SB_HORZ, SB_VERT). Shown while the window style has
// WS_HSCROLL / WS_VSCROLL; it then takes a strip off the right or bottom of the window.
struct ScrollBarState {
  int min = 0;
  int max = 0;
  UINT page = 0;
  int pos = 0;
  int track_pos = 0;
  UINT disabled = 0;  // ESB_DISABLE_LTUP / ESB_DISABLE_RTDN bits
  bool tracking = false;
};

// What a top-level window on a display carries beyond the record (an SDL window, surfaces, ...).
// Created and destroyed by the window backend.
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
};

struct WindowRecord {
  HWND hwnd = nullptr;
  DWORD thread_id = 0;  // the thread whose queue gets its messages
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD ex_style = 0;
  HWND parent = nullptr;  // for WS_CHILD windows
  HWND owner = nullptr;   // for top-level windows
  bool message_only = false;
  UINT_PTR id = 0;  // child id (hMenu of a child); the menu of a top-level window
  HINSTANCE instance = nullptr;
  LONG_PTR user_data = 0;
  std::vector<BYTE> extra;  // window extra bytes
  std::map<std::u16string, HANDLE> props;  // keys: case-folded names, or "#<atom>"
  std::u16string text;
  RECT rect{};         // window rectangle: screen coordinates for top-level, parent client for children
  RECT client_rect{};  // client rectangle in client coordinates (the window less its scroll bars)
  ScrollBarState scroll[2];  // SB_HORZ, SB_VERT
  std::vector<HWND> children;  // z-order, top first
  bool destroying = false;
  bool destroyed = false;
  // The desktop draws a frame round the window. Decided at creation by WM_NCCALCSIZE: a window that
  // keeps its whole rectangle as client area has none (and is moved and sized through WM_NCHITTEST).
  bool desktop_frame = false;
  std::unique_ptr<NativeWindow> native;  // top-level windows on a display
};

// Plugged in by the display layer; without one, top-level windows exist as records only.
class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  // After the record exists and before WM_NCCREATE, for windows that are neither children nor
  // message-only. False (with the last error set) fails the creation.
  virtual bool CreateNative(WindowRecord& rec, const CREATESTRUCTW& cs) = 0;
  // After WM_NCDESTROY.
  virtual void DestroyNative(WindowRecord& rec) = 0;
  // After WM_NCCALCSIZE at creation, for top-level windows: whether the desktop frames the window.
  virtual void FrameDecided(HWND hwnd, bool desktop_frame) { (void)hwnd, (void)desktop_frame; }
  // After WM_CREATE succeeded, for every window: WM_SIZE, WM_MOVE, and showing WS_VISIBLE windows.
  virtual void AfterCreate(HWND hwnd) { (void)hwnd; }
  // Asked first by DefWindowProcW; true when it handled the message (the result in *result).
  virtual bool DefProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    (void)hwnd, (void)msg, (void)wp, (void)lp, (void)result;
    return false;
  }
};
void SetWindowBackend(WindowBackend* backend);

// The source of a thread's native (display) events, plugged into that thread's queue. The queue calls
// Pump() only when no posted message and no input message waits, and again after each event it took:
// Pump turns the next native event (one, if any) into input, posted or sent messages and says whether
// there was one. So an event is given its window, its key focus and its capture only once everything
// before it has been handled, what that posted included, as Windows decides them when the input is
// taken. When the queue has nothing to do it calls Wait(); Wake() (from any thread, possibly under
// the queue's lock, so it must not call back into the queue) must make the current or the next Wait
// return.
class NativeEventSource {
 public:
  virtual ~NativeEventSource() = default;
  virtual bool Pump() = 0;
  // Waits until a native event arrives, Wake() is called, or timeout_us passes (-1: no limit).
  virtual void Wait(int64_t timeout_us) = 0;
  virtual void Wake() = 0;
};
// Installs a source for the calling thread's queue (null removes it). Not owned.
void SetNativeEventSource(NativeEventSource* source);

// --- Table access. The lock guards every record field; never call a window procedure under it. ---
std::mutex& TableLock();
// The record of a live window, or null. Takes the lock itself.
std::shared_ptr<WindowRecord> FindWindow(HWND hwnd);
// Same, with the lock already held.
std::shared_ptr<WindowRecord> FindWindowLocked(HWND hwnd);
// Live windows of a thread, or of every thread for 0. Takes the lock itself.
std::vector<HWND> WindowsOfThread(DWORD thread_id);

// --- Queue hooks for painting (the paint layer marks windows with an update region). ---
// WM_PAINT is generated for a marked window when its queue has nothing else but timers, and keeps
// being generated until the mark is cleared (BeginPaint / ValidateRect clear it).
void MarkPaintPending(HWND hwnd);
void ClearPaintPending(HWND hwnd);

// Timer of a thread at an exact point of the monotonic clock, for the kit's UI loop (no 10 ms floor).
// The WM_TIMER it produces carries id and no procedure; it fires once per call.
BOOL SetTimerAt(HWND hwnd, UINT_PTR id, int64_t due_us);

// --- Key state as Win32 keeps it: each input message carries the state of the keys and buttons just
// after its event, and the receiving thread's state (GetKeyState) becomes that state when the message
// is taken from the queue (GetMessage, PeekMessage with PM_REMOVE). So a handler sees the Ctrl of its
// own Ctrl+Z even when the release is already queued behind it. Bits: 0x80 down, 0x01 toggled.
// Input messages wait in a queue of their own, taken after the posted ones (Windows' order), so what
// a click posts runs before the key typed after it. ---
using KeyStateSnapshot = std::array<uint8_t, 256>;
BOOL PostInputMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, std::shared_ptr<const KeyStateSnapshot> keys);
// The calling thread's key state of a virtual key.
uint8_t ThreadKeyState(int vk);

// Tests: the monotonic time of the calling thread's earliest timer (0 when none).
int64_t NextTimerDue();

// Width of a vertical and height of a horizontal scroll bar (SM_CXVSCROLL, SM_CYHSCROLL, ...).
constexpr int kScrollBarSize = 17;

// The client rectangle of a window of this size and style: less the strips of shown scroll bars.
RECT ClientRectFor(DWORD style, int width, int height);

// The window procedure of a window, called with the message (no lock held).
LRESULT CallProc(const std::shared_ptr<WindowRecord>& rec, UINT msg, WPARAM wp, LPARAM lp);
// Asks a top-level window for WM_NCCALCSIZE and tells the backend whether the desktop frames it
// (at creation, and again when SetWindowPos says the frame changed).
void DecideDesktopFrame(HWND hwnd);

}  // namespace win::internal

VELM_PLATFORM_API_END
