// Inside USER: windows on the SDL display. One SDL window per top-level HWND created on the display
// thread (the first thread that makes a top-level window); top-level windows of other threads and
// child windows draw into memory only. The display thread's queue takes its events from SDL.
#pragma once
#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "win/gdi_internal.h"
#include "win/user.h"
#include "win/window_table.h"

namespace win::display {

class X11Frame;

// The pixels of a top-level window: our own 32-bit backing store, copied to the SDL window surface
// when presented. Dirty rectangles collect between presents.
class WindowSurface : public gdi::Surface {
 public:
  uint8_t* Origin() override { return px_.get(); }
  ptrdiff_t Stride() const override { return static_cast<ptrdiff_t>(w_) * 4; }
  int Width() const override { return w_; }
  int Height() const override { return h_; }
  void Changed(const RECT& r) override;
  // Keeps the old pixels at the top left; new area is black. Under gdi::Lock.
  void Resize(int w, int h);
  RECT TakeDirty();
  uint32_t Pixel(int x, int y) const { return Px()[static_cast<size_t>(y) * w_ + x]; }
  // The screen lost the window's pixels, or never had them (it was just shown): everything goes up
  // at the next present. False, marking nothing, for a surface nothing was drawn on yet: its zeros
  // are no picture worth copying (reading and writing them faults in every page of both buffers
  // just before the first paint replaces them), and the dirty area it has since it was made or
  // resized stays, so that its first paint presents all of it.
  bool MarkWholeIfDrawn();
  bool Drawn() const { return drawn_; }
  // Its window shows and its first paint follows: a large surface has its pages faulted in by a
  // background thread meanwhile. Under gdi::Lock.
  void PrepareFirstPaint();
  // The bounds of every change since the last TakeTouched (everything for a new or resized
  // surface); unlike the dirty rectangle, presenting does not clear it.
  RECT Touched() const { return touched_; }
  void ClearTouched() { touched_ = RECT{0, 0, 0, 0}; }

 private:
  uint32_t* Px() const { return reinterpret_cast<uint32_t*>(px_.get()); }
  // Zeroed by the system, with no clearing pass, and only the pages painted on become resident;
  // window-sized surfaces come in huge pages, as bitmaps of that size do.
  gdi::ZeroedBytes px_;
  static constexpr RECT kEverything{-0x3FFFFFFF, -0x3FFFFFFF, 0x3FFFFFFF, 0x3FFFFFFF};
  int w_ = 0, h_ = 0;
  RECT dirty_{0, 0, 0, 0};
  RECT touched_ = kEverything;
  // A surface nothing was drawn on is all zero: a resize then copies nothing, so the new pixels
  // stay untouched memory (a window that never shows, such as a refused drop shadow, costs none).
  bool drawn_ = false;
};

struct Window : public internal::NativeWindow {
  HWND hwnd = nullptr;
  SDL_Window* sdl = nullptr;  // null off the display thread or without a display
  Uint32 sdl_id = 0;
  std::shared_ptr<WindowSurface> surface = std::make_shared<WindowSurface>();
  RECT restore_rect{};       // before maximising
  bool layered_shown = false;  // a layered window shows once it got content
  std::optional<gdi::Region> window_rgn;  // window coordinates
  // On an X display, what is presented goes through this frame rather than SDL's window surface;
  // made at the window's size when first needed.
  std::unique_ptr<X11Frame> frame;
  bool no_frame = false;          // the display has no place for one: SDL's surface serves
  bool prefault_frame = false;    // a new frame, for the first paint of a window just shown
  ~Window() override;
};

// The native part of a top-level window, or null (children, message-only windows).
Window* NativeOf(const internal::WindowRecord& rec);
// The record and native part of a window, under no lock. Null when not a live window.
std::shared_ptr<internal::WindowRecord> Record(HWND hwnd);
// The top-level window of a window (itself for top-level windows).
HWND TopLevelOf(HWND hwnd);

// Windows that never take the focus: tooltips, and pop-ups that say they are not to be activated
// (WS_EX_NOACTIVATE) or are tool windows (WS_EX_TOOLWINDOW), such as pop-up menus. On the desktop
// they are override-redirect windows (SDL's tooltip and pop-up menu types) that the window manager
// leaves alone; here neither the desktop's focus nor a click activates them.
enum class NonFocusKind { kNone, kTooltip, kMenu };
NonFocusKind NonFocusKindOf(const internal::WindowRecord& rec);
bool IsNonFocusWindow(HWND hwnd);
// Offset of a window's client area inside its top-level window's client area.
POINT OffsetInTop(HWND hwnd);
// Screen position of a window's client origin.
POINT ClientOrigin(HWND hwnd);

// SDL's drivers that show nothing on any screen (tests ask for them).
bool HeadlessDriver(const char* driver);
// True once SDL video runs on this process's display thread.
bool DisplayReady();
// Why the display could not start (naming it), once its start failed; empty otherwise. No top-level
// window can be made then: none could ever be shown.
std::string DisplayFailure();
// velm::PrepareDisplayInBackground.
void PrepareEarly();
bool OnDisplayThread();
// SDL_GetWindowSurface, once the background thread touches no screen buffer (SDL may free one).
SDL_Surface* ScreenSurface(SDL_Window* window);
// Copies the dirty part of a window's backing store to its SDL window.
void Present(HWND top);
// A paint of the window begins: the first one after it was shown has the X server map the pages of
// its new frame meanwhile.
void PaintBegins(HWND top);
// The desktop's title of a top-level window (WM_NAME and, as UTF-8, _NET_WM_NAME on X); nothing for
// other windows or off the display thread.
void SetNativeTitle(HWND hwnd, LPCWSTR text);
// Ensures the SDL window shows or hides as the HWND's state says.
void SyncShown(HWND top);
// The top-level window behind an SDL window id (display thread).
HWND HwndFromSdl(Uint32 id);
// Top-level windows, front first (z-order as this layer knows it).
std::vector<HWND> ZOrder();
void RaiseInZOrder(HWND hwnd);
void DropFromZOrder(HWND hwnd);

// --- Paint (paint.cpp) ---
void InvalidateAll(HWND hwnd);
void ForgetPaint(HWND hwnd);
// A DC over the whole window rectangle (client area and scroll-bar strips), window coordinates.
HDC MakeFrameDC(HWND hwnd);
void FreeFrameDC(HDC dc);

// --- Standard scroll bars (user_scroll.cpp) ---
// Draws the scroll bars of every window under a top-level window that shows one (they lie outside
// the client areas, so window painting never covers them, but a parent's painting may).
void DrawScrollBarsIn(HWND top);
// WM_NCHITTEST for the bar strips: HTVSCROLL / HTHSCROLL, or 0 outside them (window coordinates).
LRESULT ScrollBarHitTest(HWND hwnd, POINT window_pt);
// WM_NCLBUTTONDOWN on a bar: clicks, repeats while held, thumb drags, until the button comes up.
void TrackScrollBar(HWND hwnd, int bar, POINT screen_pt);

// --- Input (input_*.cpp) ---
void TranslateEvent(const SDL_Event& e);
// Hover timers and the like: when the queue next has to look (monotonic us, 0 none).
int64_t NextInputDeadline();
// Posts what is due (a hover); true when it posted anything.
bool CheckInputDeadlines();
void ForgetInput(HWND hwnd);
// Sets the key state as if the key went down or up (tests and translation).
void SetKeyDown(int vk, bool down);

// --- Windows (user_window_pos.cpp) ---
void AfterCreate(HWND hwnd);
void BeforeDestroyNative(HWND hwnd, HWND owner);
// Placement from the desktop (the user moved or sized an SDL window): updates the record and sends
// WM_WINDOWPOSCHANGING/CHANGED like SetWindowPos.
void PlacedByDesktop(HWND hwnd, int x, int y, int w, int h);
void ActivateFromDesktop(HWND hwnd, bool active);
// The deepest visible, enabled child of `top` under a client point of `top` (or `top`).
HWND ChildAt(HWND top, POINT client);
int HitTestToSdl(LRESULT ht);
// SDL's hit test of a frameless window at a client point: asks WM_NCHITTEST (SDL_HitTestResult).
int HitTestAt(HWND hwnd, int x, int y);

// --- Default procedure (user_window_defproc.cpp) ---
bool DefProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);

// --- Modal loops (modal_loop.cpp, velm::ModalLoop) ---
// The close of a window (SC_CLOSE) that comes while the calling thread runs modal loops: every one
// of them is told to end, and the window is sent the close again once the last is over (true). False
// when no loop runs: the close is the caller's to carry out now.
bool CloseAfterModalLoops(HWND hwnd);

// --- Windows on the desktop that stand over a disabled one (user_window_pos.cpp) ---
// What the person reaches for a window that takes no input while a box or dialog of its own is up
// (a click on it, its close, the keyboard the desktop gives it): that box (the shown, enabled window
// it owns) is activated and raised, or the desktop's dialog shown for it (another program's window,
// transient for it) is asked to the front. False when there is neither.
bool BringModalToFront(HWND disabled);

// --- Caret: hidden while a window paints (BeginPaint), shown again after (EndPaint). ---
void CaretBeforePaint(HWND hwnd);
void CaretAfterPaint(HWND hwnd);

// --- Cursors ---
void ApplyClassCursor(HWND hwnd);

}  // namespace win::display
