// The web view: the library binding, browser creation, painting through the browser, the repaint
// throttle, message forwarding and the input-method caret.
#include "gui/special/zu_web_view.h"

#include <algorithm>
#include <cstring>

#include "base/message_loop.h"
#include "common/zu_string_util.h"
#include "gui/core/zu_ui_context.h"
#include "gui/core/zu_widget_factory.h"

namespace {

// The value of WM_MOUSELEAVE. OnMessage sends it to the page in place of a move that falls outside
// the view, so that hover effects can end.
constexpr UINT kMouseLeave = 0x2A3;

// Only web addresses reach the library: no local files or other schemes.
bool IsWebUrl(const std::u16string& url) {
  auto starts = [&](const char16_t* scheme) {
    const size_t n = std::char_traits<char16_t>::length(scheme);
    if (url.size() <= n) return false;
    for (size_t i = 0; i < n; ++i) {
      char16_t c = url[i];
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      if (c != scheme[i]) return false;
    }
    return true;
  };
  return starts(u"http://") || starts(u"https://");
}

// Runs `call` on the UI thread: at once when already there, else posted to the UI loop.
template <class F>
void OnUiThread(F call) {
  // On the UI thread the call has finished when this returns, and it runs ahead of tasks posted
  // earlier. From another thread it runs later, so it must hold copies and weak pointers, not
  // references to the caller's locals. Without a UI loop the call is dropped.
  if (IsUiThread()) {
    call();
    return;
  }
  if (base::MessageLoop* loop = GetUiLoopHolder()->GetUiLoop()) loop->PostTask(FROM_HERE, std::move(call));
}

}  // namespace

// ---- Library ----

WebMonLibrary::WebMonLibrary() {
  WCHAR path[MAX_PATH] = {0};
  // A failed query gives 0 and so an empty folder, which skips the load below. A path that does
  // not fit gives at most MAX_PATH, so the string stays inside the buffer.
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::u16string folder(path, std::min<DWORD>(n, MAX_PATH));
  const size_t cut = folder.find_last_of(u"/\\");
  // The separator is kept (cut + 1), so the library's name can be appended directly. A path
  // without a separator gives an empty folder, and then no load by bare name is tried.
  folder = cut == std::u16string::npos ? std::u16string() : folder.substr(0, cut + 1);
  if (!folder.empty()) {
    // Kept loaded for the life of the process.
    if (HMODULE module = LoadLibraryW((folder + u"VelmWebMon.dll").c_str())) {
      execute_process_ =
          reinterpret_cast<VelmWebViewExecuteProcessFn>(GetProcAddress(module, "VelmWebViewExecuteProcess"));
      create_browser_ =
          reinterpret_cast<VelmWebViewCreateBrowserFn>(GetProcAddress(module, "VelmWebViewCreateBrowser"));
    }
  }
  // Runs once the exports are looked up and before a browser can be asked for, because
  // GetWebMonLibrary returns the object only after this constructor. The result is ignored:
  // without the export it is just -1.
  ExecuteProcess(0);
}

int WebMonLibrary::ExecuteProcess(int arg) { return execute_process_ ? execute_process_(arg) : -1; }

void WebMonLibrary::CreateBrowser(ZuWebCtrlClient* client, const WCHAR* url, HWND parent, const RECT& rect) {
  if (create_browser_) create_browser_(client, url, parent, rect);
}

WebMonLibrary* GetWebMonLibrary() {
  // A function-local static: a second thread asking meanwhile waits until it exists.
  static std::unique_ptr<WebMonLibrary> library(new WebMonLibrary());
  return library.get();
}

// ---- View ----

ZuWebView::ZuWebView(ZuWidget* parent) : ZuWidget(parent) { self_ = GetWeakPtr(); }

ZuWebView::~ZuWebView() {
  // The timers stop first because their callbacks use this view and its browser. Close then tells
  // the browser not to call the view again. A browser still on its way in a posted task is closed
  // by that task, which finds the weak pointer empty.
  caret_timer_.Stop();
  deferred_repaint_.Stop();
  if (browser_) browser_->Close();
}

void ZuWebView::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (!name || !value) return;
  if (std::strcmp(name, "url") == 0) CreateBrowser(NarrowToWide(value, 0));
}

// Only starts the request. The browser comes back through OnBrowserCreated, possibly on another
// thread, and until then browser_ keeps its old value. A refused address leaves the current page
// as it is.
void ZuWebView::CreateBrowser(const std::u16string& url) {
  if (!IsWebUrl(url)) return;
  WebMonLibrary* library = GetWebMonLibrary();
  const ZuRect f = GetFrameRect();
  library->CreateBrowser(static_cast<ZuWebCtrlClient*>(this), url.c_str(), GetHwnd(), f.ToRECT());
}

void ZuWebView::StoreBrowser(ZuWebBrowser* browser) {
  // Each "url" makes a new browser; the one reported last is kept, the one it replaces is closed.
  if (browser_ && browser_ != browser) browser_->Close();
  browser_ = browser;
  // The view may have been laid out anew between the request and this moment, so the browser is
  // given the present size and not the one it was asked for with.
  if (browser_) browser_->Resize(GetWidth(), GetHeight());
}

void ZuWebView::OnBrowserCreated(ZuWebBrowser* browser) {
  if (IsUiThread()) {
    StoreBrowser(browser);
    return;
  }
  // The weak pointer is copied here but tested only in the posted task, on the UI thread. If the
  // view has died by then, the task closes the browser, since the view's destructor can no longer
  // do it.
  base::WeakPtr<ZuWidget> self = self_;
  OnUiThread([self, browser] {
    if (auto* view = static_cast<ZuWebView*>(self.get()))
      view->StoreBrowser(browser);
    else if (browser)
      browser->Close();
  });
}

void ZuWebView::OnRepaintRequested(int) {
  base::WeakPtr<ZuWidget> self = self_;
  OnUiThread([self] {
    // Goes through the throttled Invalidate, so a burst of requests from the library ends in few
    // repaints.
    if (ZuWidget* view = self.get()) view->Invalidate();
  });
}

void ZuWebView::OnPaint(void*, uint8_t flag, void*, void*) {
  if (flag == 0) OnRepaintRequested(0);
}

void ZuWebView::OnInvalidateRect(void*, int left, int top, int right, int bottom) {
  base::WeakPtr<ZuWidget> self = self_;
  OnUiThread([self, left, top, right, bottom] {
    if (auto* view = static_cast<ZuWebView*>(self.get())) view->InvalidateRelativeRect(left, top, right, bottom);
  });
}

// Moves the rectangle by the view's position, then lets the parent map it to the frame and repaint
// just that part. This path does not pass through the throttle in Invalidate. A view without a
// parent repaints nothing here.
void ZuWebView::InvalidateRelativeRect(int left, int top, int right, int bottom) {
  ZuRect r(left, top, right, bottom);
  r.Offset(GetX(), GetY());
  if (parent) {
    parent->MapRectToFrame(this, &r);
    parent->InvalidateChildRect(this, r);
  }
}

uint32_t ZuWebView::GetViewOrigin() {
  // Reads the atomic copies that SetPos keeps, because the library may ask from another thread
  // while the UI thread lays out. A view at left 300, top 20 gives (20 << 16) | 300 = 1311020.
  return (static_cast<uint32_t>(frame_top_.load() & 0xFFFF) << 16) | static_cast<uint32_t>(frame_left_.load() & 0xFFFF);
}

// ---- Repaint throttle ----

void ZuWebView::Invalidate() {
  // The unsigned difference stays right when the tick count wraps. With the last repaint at 1000
  // and a request at 1004, the difference is 4 and the timer is set for the remaining 6 ms.
  // Further requests in that window find the timer running and add nothing.
  const DWORD now = GetTickCount();
  if (now - last_repaint_ < kRepaintInterval) {
    // Served at the end of the window instead of being lost.
    if (!deferred_repaint_.IsRunning())
      deferred_repaint_.Start(FROM_HERE, base::TimeDelta::FromMilliseconds(kRepaintInterval - (now - last_repaint_)),
                              this, &ZuWebView::RunDeferredRepaint);
    return;
  }
  last_repaint_ = now;
  // This repaint covers what a pending deferred one would have shown, so that one is cancelled.
  deferred_repaint_.Stop();
  ZuWidget::Invalidate();
}

void ZuWebView::RunDeferredRepaint() {
  // Calls the base directly: going through Invalidate could meet the throttle again. Setting the
  // time here opens a new window, so deferred repaints keep the interval too.
  last_repaint_ = GetTickCount();
  ZuWidget::Invalidate();
}

// ---- Painting and layout ----

int ZuWebView::DoPaint(HDC hdc, const ZuRect& dirty) {
  // Render gets no dirty rectangle, so it is kept here for the Render call made during the base's
  // painting.
  dirty_ = dirty;
  return ZuWidget::DoPaint(hdc, dirty);
}

void ZuWebView::Render(HDC hdc) {
  if (!browser_) return;
  const ZuRect f = GetFrameRect();
  ZuRect d = dirty_;
  // Converts the dirty corner to view coordinates. With the frame at left 100, a dirty left of 130
  // becomes 30, while 80 lies before the view and becomes 0.
  d.MoveTo(std::max(0, dirty_.left - f.left), std::max(0, dirty_.top - f.top));
  browser_->Paint(hdc, f.left, f.top, f.right, f.bottom, 0, 0, f.Width(), f.Height(), d.left, d.top, d.right,
                  d.bottom);
}

void ZuWebView::SetPos(const ZuRect& rect) {
  // The window may not exist at the first layout, so the handle is asked for again on each call
  // until one is found. Users of window_ fall back to GetHwnd meanwhile.
  if (!window_fetched_) {
    window_ = GetHwnd();
    window_fetched_ = window_ != nullptr;
  }
  SetBoundsRect(rect);
  const ZuRect f = GetFrameRect();
  // Must follow SetBoundsRect, so that GetViewOrigin answers with the new position.
  frame_left_ = f.left;
  frame_top_ = f.top;
  if (browser_) browser_->Resize(GetWidth(), GetHeight());
}

// ---- Messages ----

LPARAM ZuWebView::RelativeLParam(LPARAM lp, const ZuRect& frame) {
  const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
  // Each difference is cut to 16 bits, so a negative one survives as a signed word and does not
  // spill into the other half. With x = 90 and the frame at 100, the low word is 0xFFF6, which
  // GET_X_LPARAM reads back as -10.
  return static_cast<LPARAM>(static_cast<uint32_t>((x - frame.left) & 0xFFFF) |
                             (static_cast<uint32_t>((y - frame.top) & 0xFFFF) << 16));
}

void ZuWebView::Forward(UINT msg, WPARAM wp, LPARAM lp) {
  if (browser_) browser_->SendInput(msg, wp, lp);
}

int ZuWebView::OnMessage(HWND, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) {
  const ZuRect f = GetFrameRect();
  bool forward = true;
  switch (msg) {
    case WM_NCHITTEST:
    case WM_KILLFOCUS:
    case WM_PAINT:
      return 0;
    case WM_INPUTLANGCHANGE:
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_SETCONTEXT:
      HandleIme(msg, wp, lp, &forward);
      if (msg == WM_IME_COMPOSITION && handled) *handled = TRUE;
      break;
    case WM_MOUSEMOVE: {
      const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
      // Tested before lp is rewritten, because the frame rectangle is in window coordinates.
      const bool outside = !f.Contains(x, y);
      if ((wp & MK_LBUTTON) && !outside) pressed_inside_ = true;
      lp = RelativeLParam(lp, f);
      if (outside) {
        // A drag that began inside goes on as moves, so the page can keep selecting beyond its
        // edge. Returning here keeps the message from being forwarded a second time below.
        Forward(pressed_inside_ ? WM_MOUSEMOVE : kMouseLeave, wp, lp);
        return 0;
      }
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: {
      if (msg == WM_LBUTTONDOWN && f.Contains(GET_X_LPARAM(lp), GET_Y_LPARAM(lp))) pressed_inside_ = true;
      if (!pressed_inside_) return 0;
      // Cleared after the test above, so the release that ends a drag still reaches the page even
      // outside the view.
      if (msg == WM_LBUTTONUP) pressed_inside_ = false;
      lp = RelativeLParam(lp, f);
      break;
    }
    case WM_MOUSEWHEEL: {
      // Wheel messages carry screen coordinates, unlike the other mouse messages here, so they are
      // converted to the client area before the hit test and the shift to the view.
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      ScreenToClient(window_ ? window_ : GetHwnd(), &pt);
      if (!HitTest(pt.x, pt.y)) return 0;
      lp = static_cast<LPARAM>(static_cast<uint32_t>((pt.x - f.left) & 0xFFFF) |
                               (static_cast<uint32_t>((pt.y - f.top) & 0xFFFF) << 16));
      break;
    }
    case WM_MOUSEHOVER:
      lp = RelativeLParam(lp, f);
      Forward(msg, wp, lp);
      Invalidate();
      return 0;
    default:
      break;
  }
  if (forward) Forward(msg, wp, lp);
  return 0;
}

void ZuWebView::HandleIme(UINT msg, WPARAM wp, LPARAM lp, bool* forward) {
  HWND hwnd = window_ ? window_ : GetHwnd();
#ifdef ZU_WEB_VIEW_HAS_IME
  switch (msg) {
    case WM_INPUTLANGCHANGE:
      UpdateCaretTimer();
      break;
    case WM_IME_STARTCOMPOSITION:
      ime_.CreateImeWindow(hwnd);
      ime_.ResetComposition(hwnd);
      UpdateCaretTimer();
      *forward = false;
      break;
    case WM_IME_ENDCOMPOSITION:
      if (ime_.is_composing()) {
        ime_.CancelComposition(hwnd);
        ime_.ResetComposition(hwnd);
      }
      ime_.DestroyImeWindow(hwnd);
      break;
    case WM_IME_COMPOSITION: {
      ime_.UpdateImeWindow(hwnd);
      std::u16string result;
      // Only committed text reaches the page; strings still being composed stay with the input method.
      if (ime_.GetResult(hwnd, lp, &result)) {
        // Without a browser the committed text is dropped, but the composition is still reset.
        if (browser_) browser_->InsertText(result.c_str());
        ime_.ResetComposition(hwnd);
      }
      break;
    }
    case WM_IME_SETCONTEXT:
      // A wParam of 1 means the window is becoming active for input. The flag is set before
      // UpdateCaretTimer, which starts or stops the polling by it.
      ime_enabled_ = wp == 1;
      if (ime_enabled_) ime_.CreateImeWindow(hwnd);
      ime_.CleanupComposition(hwnd);
      ime_.SetImeWindowStyle(hwnd, msg, wp, lp);
      UpdateCaretTimer();
      break;
    default:
      break;
  }
#else
  (void)hwnd;
  (void)lp;
  if (msg == WM_IME_STARTCOMPOSITION) *forward = false;
  if (msg == WM_IME_SETCONTEXT) {
    ime_enabled_ = wp == 1;
    UpdateCaretTimer();
  }
#endif
}

void ZuWebView::UpdateCaretTimer() {
  if (ime_enabled_) {
    // A running timer is left alone, since repeated input-method messages would otherwise keep
    // putting off its next tick.
    if (!caret_timer_.IsRunning())
      caret_timer_.Start(FROM_HERE, base::TimeDelta::FromMilliseconds(kCaretTimerMs), this, &ZuWebView::OnCaretTimer);
  } else {
    caret_timer_.Stop();
  }
}

void ZuWebView::OnCaretTimer() {
  if (!ime_enabled_) {
    UpdateCaretTimer();
    return;
  }
  if (!browser_) return;
  HWND hwnd = window_ ? window_ : GetHwnd();
  // The browser expects this call before each caret query, so it stays ahead of GetCaretRect.
  browser_->PrepareCaret();
  RECT caret{0, 0, 0, 0};
  browser_->GetCaretRect(&caret);
  if (browser_->IsEditable()) {
    // Gives the window its default input context back while a text field has the focus. The other
    // branch associates none, so keys outside a field do not start a composition.
    ImmAssociateContextEx(hwnd, nullptr, IACE_DEFAULT);
    const ZuRect r = ZuRect::FromRECT(caret);
    // Polling repeats every 200 ms, so the input method is told only when the caret has really
    // moved.
    if (r != last_caret_) {
      last_caret_ = r;
#ifdef ZU_WEB_VIEW_HAS_IME
      ime_.UpdateCaretRect(hwnd, caret);
#endif
    }
  } else {
    ImmAssociateContextEx(hwnd, nullptr, 0);
  }
}

namespace {
ZuWidget* NewWebView(ZuWidget* parent) { return new ZuWebView(parent); }
[[maybe_unused]] const bool kRegistered = RegisterWidgetTag("WebView", &NewWebView);
}  // namespace
