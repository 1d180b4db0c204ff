// libVelmWebMon.so: the web view's browser library over WebKitGTK. Each browser is an offscreen
// WebKit view on the library's page thread; the view's slot calls are handed to that thread, and
// slot 8 copies the last rendered frame (kept under a lock) into the view's device context.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/utf_string_conversions.h"
#include "gui/special/zu_web_ctrl.h"
#include "webmon/web_input.h"
#include "webmon/velm_web_mon_export.h"
#include "webmon/web_page.h"

namespace {

bool IsWebUrl(const std::u16string& url) {
  auto starts = [&](std::u16string_view scheme) {
    if (url.size() <= scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i) {
      char16_t c = url[i];
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      if (c != scheme[i]) return false;
    }
    return true;
  };
  return starts(u"http://") || starts(u"https://");
}

unsigned HeldKeys() {
  unsigned held = 0;
  if (GetKeyState(VK_SHIFT) < 0) held |= webmon::kShift;
  if (GetKeyState(VK_CONTROL) < 0) held |= webmon::kControl;
  if (GetKeyState(VK_MENU) < 0) held |= webmon::kAlt;
  return held;
}

// Lives on the view's thread; only the page listener calls come from the page thread.
class WebMonBrowser final : public ZuWebBrowser, public webmon::PageListener {
 public:
  explicit WebMonBrowser(ZuWebCtrlClient* client) : client_(client) {}

  void Start(const std::u16string& url, int width, int height) {
    page_ = webmon::Page::Create(this, base::UTF16ToUTF8(url), width, height);
  }

  // Slots the view does not use.
  void LibrarySlot0() override {}
  void LibrarySlot1() override {}
  void LibrarySlot2() override {}
  void LibrarySlot3() override {}
  void LibrarySlot4() override {}
  void LibrarySlot9() override {}
  void LibrarySlot11() override {}

  void Close() override {
    // After this no listener call is under way or follows, so the client is never called again.
    page_->Close();
    if (dc_) DeleteDC(dc_);
    if (bitmap_) DeleteObject(bitmap_);
    delete this;
  }

  void Resize(int width, int height) override { page_->Resize(width, height); }

  void SendInput(UINT message, WPARAM wparam, LPARAM lparam) override {
    page_->SendInput(translator_.Translate(message, wparam, lparam, HeldKeys()));
  }

  void Paint(HDC hdc, int frame_left, int frame_top, int, int, int view_left, int view_top, int view_right,
             int view_bottom, int dirty_left, int dirty_top, int dirty_right, int dirty_bottom) override {
    page_->WithFrame([&](const uint32_t* pixels, int width, int height, uint64_t serial) {
      if (serial == shown_serial_ && bitmap_) return;
      if (!bitmap_ || width != bitmap_width_ || height != bitmap_height_) MakeBitmap(width, height);
      if (!bits_) return;
      std::memcpy(bits_, pixels, static_cast<size_t>(width) * height * 4);
      shown_serial_ = serial;
    });
    if (!bits_) return;
    RECT area{0, 0, std::min(bitmap_width_, view_right - view_left), std::min(bitmap_height_, view_bottom - view_top)};
    const RECT dirty{dirty_left, dirty_top, dirty_right, dirty_bottom};
    if (!IsRectEmpty(&dirty) && !IntersectRect(&area, &area, &dirty)) return;
    if (IsRectEmpty(&area)) return;
    BitBlt(hdc, frame_left + area.left, frame_top + area.top, area.right - area.left, area.bottom - area.top, dc_,
           area.left, area.top, SRCCOPY);
  }

  void InsertText(const WCHAR* text) override {
    if (text && *text) page_->InsertText(base::UTF16ToUTF8(text));
  }

  void GetCaretRect(RECT* out) override {
    if (!out) return;
    const webmon::CaretState caret = page_->LastCaret();
    *out = RECT{caret.left, caret.top, caret.right, caret.bottom};
  }

  bool IsEditable() override { return page_->LastCaret().editable; }

  // The page answers where its caret is a little later; slots 12 and 13 give the last answer.
  void PrepareCaret() override { page_->QueryCaret(); }

  // ---- webmon::PageListener (page thread) ----
  void OnFrameReady() override { client_->OnRepaintRequested(0); }

 private:
  ~WebMonBrowser() override = default;

  void MakeBitmap(int width, int height) {
    if (dc_) DeleteDC(dc_);
    if (bitmap_) DeleteObject(bitmap_);
    dc_ = nullptr;
    bitmap_ = nullptr;
    bits_ = nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows top first, as the frame
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap_) return;
    dc_ = CreateCompatibleDC(nullptr);
    SelectObject(dc_, bitmap_);
    bits_ = bits;
    bitmap_width_ = width;
    bitmap_height_ = height;
  }

  ZuWebCtrlClient* const client_;
  std::shared_ptr<webmon::Page> page_;
  webmon::InputTranslator translator_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  void* bits_ = nullptr;
  int bitmap_width_ = 0;
  int bitmap_height_ = 0;
  uint64_t shown_serial_ = 0;
};

}  // namespace

extern "C" VELM_WEBMON_EXPORT int VelmWebViewExecuteProcess(int) { return 0; }

// The browser is reported at once, before its page exists, so the view holds it (and closes it when
// it goes) from the start; the page is made on the page thread and loads `url` there.
extern "C" VELM_WEBMON_EXPORT void VelmWebViewCreateBrowser(ZuWebCtrlClient* client, const WCHAR* url, HWND, RECT rect) {
  if (!client || !url) return;
  const std::u16string address(url);
  if (!IsWebUrl(address)) return;
  auto* browser = new WebMonBrowser(client);
  browser->Start(address, std::max(0, static_cast<int>(rect.right - rect.left)),
                 std::max(0, static_cast<int>(rect.bottom - rect.top)));
  client->OnBrowserCreated(browser);
}

// Views that still exist on the page thread (diagnostics).
extern "C" VELM_WEBMON_EXPORT int VelmWebMonLivePages() { return webmon::Page::LivePages(); }
