// A small host for GUI tests: a root widget that owns a plain top-level window (headless under SDL's
// offscreen driver), answers the parent-chain questions from that window, paints the whole tree in
// WM_PAINT through a ZuMemoryDC copied to the window in one transfer, and routes the window's mouse,
// key, character and input-method messages into the tree, as the framework's native root does.
//
// Use:
//   velm::testing::ScopedUiLoop loop;              // a UI loop registered for the framework
//   velm::testing::WidgetTestHost host(320, 200);  // the window and its root widget
//   auto* w = new MyWidget(&host);                 // build the tree under the host
//   w->SetPos(ZuRect().SetXYWH(10, 10, 100, 40));
//   host.PaintNow();                               // paint and pump until idle
//   uint32_t rgb = host.PixelAt(15, 15);           // 0x00RRGGBB as the window shows it
//   velm::testing::Click(host.window(), 15, 15); velm::testing::PumpUntilIdle();
// Link the test with velm_gui_test_host (tests/gui/support/CMakeLists.txt).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/message_loop.h"
#include "gui/core/zu_widget.h"
#include "gui/draw/skin_image.h"
#include "test_support/window_test_support.h"

namespace velm::testing {

// Registers a UI loop of the calling thread with the framework's UI-loop holder for its lifetime.
class ScopedUiLoop {
 public:
  ScopedUiLoop();
  ~ScopedUiLoop();
  base::MessageLoop* loop() { return loop_.get(); }

 private:
  std::unique_ptr<base::MessageLoopForUI> loop_;
  void* previous_ = nullptr;
};

class WidgetTestHost : public ZuWidget {
 public:
  WidgetTestHost(int width, int height, int x = 40, int y = 40);
  ~WidgetTestHost() override;

  HWND window() const { return window_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // Paints what is invalid and runs the queue until idle.
  void PaintNow();
  // Marks the whole client area invalid, then PaintNow.
  void RepaintAll();
  // What the window shows, 0x00RRGGBB, rows top first.
  std::vector<uint32_t> Pixels();
  uint32_t PixelAt(int x, int y);
  bool SavePng(const std::string& path);

  // What the host saw.
  int paint_count() const { return paint_count_; }
  ZuWidget* last_mouse_target() const { return last_target_; }
  // Rectangles that reached the window as repaint requests since the last call.
  std::vector<ZuRect> TakeInvalidations();

  // The parent-chain questions, answered from the window.
  HWND GetHwnd() override { return window_; }
  ZuRect GetScreenRect() override;
  ZuPoint ClientToScreen(int x, int y) override;
  ZuPoint GetCursorClientPos() override;
  bool HasCapture() override;
  void CaptureMouse() override;
  void ReleaseMouse() override;
  bool IsShownOnScreen(ZuWidget* widget = nullptr) override;
  void InvalidateChildRect(ZuWidget* child, const ZuRect& rect) override;
  ZuWidgetWindow* GetWidgetWindow() override;
  std::u16string GetWidgetClass() override { return u"WidgetTestHost"; }

  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);

 private:
  class Window;
  HWND window_ = nullptr;
  int width_;
  int height_;
  ZuMemoryDC memory_;
  int paint_count_ = 0;
  ZuWidget* last_target_ = nullptr;
  std::vector<ZuRect> invalidations_;
  std::unique_ptr<Window> window_object_;
};

}  // namespace velm::testing

namespace velm::testing {
// A pixel of a ZuMemoryDC (bottom-up DIB) at a point counted from the top, as 0x00RRGGBB.
inline uint32_t MemoryPixel(const ZuMemoryDC& mem, int x, int y) {
  if (!mem.GetPixels() || x < 0 || y < 0 || x >= mem.GetWidth() || y >= mem.GetHeight()) return 0xFFFFFFFFu;
  const int row = mem.GetHeight() - 1 - y;
  return mem.GetPixels()[static_cast<size_t>(row) * static_cast<size_t>(mem.GetWidth()) + static_cast<size_t>(x)] &
         0x00FFFFFFu;
}
inline uint32_t MemoryAlpha(const ZuMemoryDC& mem, int x, int y) {
  if (!mem.GetPixels() || x < 0 || y < 0 || x >= mem.GetWidth() || y >= mem.GetHeight()) return 0;
  const int row = mem.GetHeight() - 1 - y;
  return mem.GetPixels()[static_cast<size_t>(row) * static_cast<size_t>(mem.GetWidth()) + static_cast<size_t>(x)] >>
         24;
}

// A skin image of `width` x `height` whose pixel (x, y) is the stored word pixel(x, y) (premultiplied
// BGRA, as skin images hold them); the caller owns it.
SkinImage* NewPixelSkin(int width, int height, const std::function<uint32_t(int x, int y)>& pixel);
// The same, put into the skin cache under the name the first time; the cache keeps it for the process,
// and later calls answer the cached one.
SkinImage* CachedPixelSkin(const std::u16string& name, int width, int height,
                           const std::function<uint32_t(int x, int y)>& pixel);
}  // namespace velm::testing
