// The process's one caret blinker: the edit widget that holds the keyboard focus registers itself;
// a 550 ms repeating timer toggles the caret's visibility and asks the widget to repaint the caret's
// rectangle. The widget draws the caret itself while IsVisible() says so.
#pragma once
#include "base/timer.h"
#include "base/weak_ptr.h"
#include "common/zu_geometry.h"
#include "win32.h"

class ZuWidget;

// What the blinker asks of a rich edit owner (the rich edit implements it): in password mode the
// caret is repainted through the edit's grandparent.
class ZuCaretPasswordOwner {
 public:
  virtual bool IsPasswordMode() = 0;

 protected:
  virtual ~ZuCaretPasswordOwner() = default;
};

class ZuCaretMgr {
 public:
  static constexpr int kBlinkMs = 550;

  ZuCaretMgr();
  ~ZuCaretMgr();
  ZuCaretMgr(const ZuCaretMgr&) = delete;
  ZuCaretMgr& operator=(const ZuCaretMgr&) = delete;

  // False when the widget owns the caret already.
  bool SetOwner(ZuWidget* widget);
  // Stores the window and starts blinking.
  void SetWindow(HWND hwnd);
  void SetWindowAndStart(HWND hwnd) { SetWindow(hwnd); }
  // Only for the owner: owner cleared, blinking stopped, caret hidden.
  void ReleaseOwner(ZuWidget* widget);
  // Another control takes the input: the owner is forgotten; the next tick stops the timer.
  void ClearOwner();
  void SetRestart(bool restart) { restart_ = restart; }
  void ShowAtNextTick(bool restart) { SetRestart(restart); }
  void StartBlink();
  void StopBlink();
  void OnBlinkTimer();

  ZuWidget* GetOwner() const { return owner_.get(); }
  bool IsOwner(const ZuWidget* widget) const { return widget && owner_.get() == widget; }
  bool IsActive() const { return active_; }
  bool IsVisible() const { return visible_; }
  bool IsCaretShown() const { return visible_; }
  bool IsRestart() const { return restart_; }
  bool IsBlinking() const { return timer_.IsRunning(); }
  HWND GetWindow() const { return window_; }

 private:
  HWND window_ = nullptr;
  bool active_ = false;
  bool restart_ = false;
  bool visible_ = false;
  base::WeakPtr<ZuWidget> owner_;  // a destroyed owner reads null
  base::RepeatingTimer timer_;
};

ZuCaretMgr* GetCaretBlinker();
