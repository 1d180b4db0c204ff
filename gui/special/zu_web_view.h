// ZuWebView ("WebView"): a web page inside a layout, rendered by the outside library VelmWebMon. The
// view asks the library for a browser for its "url" (http and https only), forwards mouse, keyboard
// and input-method messages to it with coordinates relative to the view, lets it paint into the
// window's device context, and turns its repaint requests into invalidations (at most one full
// repaint per 10 ms; a request inside that window is served at its end). Without the library the
// view shows and sends nothing.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "base/timer.h"
#include "gui/core/zu_widget.h"
#include "gui/special/zu_web_ctrl.h"

#if __has_include("win/ime_input.h")
#include "win/ime_input.h"
#define ZU_WEB_VIEW_HAS_IME 1
#endif

// The library binding: loaded once per process from the executable's folder.
class WebMonLibrary {
 public:
  WebMonLibrary();
  // -1 when the export is missing.
  int ExecuteProcess(int arg);
  // Nothing when the export is missing.
  void CreateBrowser(ZuWebCtrlClient* client, const WCHAR* url, HWND parent, const RECT& rect);
  bool loaded() const { return create_browser_ != nullptr; }

 private:
  VelmWebViewExecuteProcessFn execute_process_ = nullptr;
  VelmWebViewCreateBrowserFn create_browser_ = nullptr;
};

// Made on first use (safe when two threads ask at once); lives until the process ends.
WebMonLibrary* GetWebMonLibrary();

class ZuWebView : public ZuWidget, public ZuWebCtrlClient, public ZuWebCtrlDisplayHandler {
 public:
  static constexpr DWORD kRepaintInterval = 10;
  static constexpr int kCaretTimerMs = 200;

  explicit ZuWebView(ZuWidget* parent);
  ~ZuWebView() override;

  // ---- ZuWidget ----
  int OnMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) override;
  int DoPaint(HDC hdc, const ZuRect& dirty) override;
  void Render(HDC hdc) override;
  void SetPos(const ZuRect& rect) override;
  void SetAttribute(const char* name, const char* value) override;
  void Invalidate() override;
  std::u16string GetWidgetClass() override { return u"ZuWebView"; }

  // ---- ZuWebCtrlClient ----
  void OnBrowserCreated(ZuWebBrowser* browser) override;
  void OnRepaintRequested(int arg) override;
  ZuWebCtrlDisplayHandler* GetDisplayHandler() override { return this; }

  // ---- ZuWebCtrlDisplayHandler ----
  void OnPaint(void* arg, uint8_t flag, void* arg2, void* arg3) override;
  void OnInvalidateRect(void* arg, int left, int top, int right, int bottom) override;
  uint32_t GetViewOrigin() override;

  // Asks the library for a browser (only for http and https addresses).
  void CreateBrowser(const std::u16string& url);
  void UpdateCaretTimer();
  void OnCaretTimer();

  ZuWebBrowser* browser() const { return browser_; }
  bool pressed_inside() const { return pressed_inside_; }
  bool ime_enabled() const { return ime_enabled_; }
  bool IsCaretTimerRunning() const { return caret_timer_.IsRunning(); }
  bool IsRepaintDeferred() const { return deferred_repaint_.IsRunning(); }

 private:
  // Makes the mouse position of lParam relative to the frame rectangle (16-bit words).
  static LPARAM RelativeLParam(LPARAM lp, const ZuRect& frame);
  void Forward(UINT msg, WPARAM wp, LPARAM lp);
  void RunDeferredRepaint();
  void HandleIme(UINT msg, WPARAM wp, LPARAM lp, bool* forward);
  void StoreBrowser(ZuWebBrowser* browser);
  void InvalidateRelativeRect(int left, int top, int right, int bottom);

  DWORD last_repaint_ = 0;
  std::atomic<int> frame_left_{0};
  std::atomic<int> frame_top_{0};
  bool pressed_inside_ = false;
  ZuRect dirty_;
#ifdef ZU_WEB_VIEW_HAS_IME
  velm::ImeInput ime_;
#endif
  ZuWebBrowser* browser_ = nullptr;
  bool ime_enabled_ = false;
  base::RepeatingTimer caret_timer_;
  ZuRect last_caret_;
  HWND window_ = nullptr;
  bool window_fetched_ = false;
  base::OneShotTimer deferred_repaint_;
  // Copied by calls from other threads, which reach the view only through the UI loop.
  base::WeakPtr<ZuWidget> self_;
};
