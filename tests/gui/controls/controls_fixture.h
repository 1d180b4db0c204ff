// Shared pieces of the control tests: skin images of solid-coloured frames put straight into the skin
// cache, a host window with the framework's UI loop and at-exit manager, mouse messages routed
// through the tree as the window routes them, and recorders for events, listeners and commands.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/at_exit.h"
#include "base/clock.h"
#include "gui/core/zu_widget.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/skin_image.h"
#include "gui/draw/zip_fixture.h"
#include "gui/draw/zu_gui_services.h"
#include "gui/public/zu_gui_init.h"
#include "gui/support/widget_test_host.h"
#include "test_support/test_util.h"
#include "test_support/window_test_support.h"

namespace controls_test {

// 0x00RRGGBB of a colour word (0xAABBGGRR).
inline uint32_t Rgb(uint32_t word) { return ((word & 0xFF) << 16) | (word & 0xFF00) | ((word >> 16) & 0xFF); }

// A skin image whose pixel (x, y) is color(x, y) (colour words), inserted into the skin cache under
// the name the first time (the cache keeps it for the process); later calls answer the cached one.
inline SkinImage* PixelImage(const std::u16string& name, int width, int height,
                             const std::function<uint32_t(int, int)>& color) {
  return velm::testing::CachedPixelSkin(name, width, height, [&color](int x, int y) {
    const uint32_t c = color(x, y);
    const uint32_t a = c >> 24;
    auto pm = [a](uint32_t v) { return v * a / 255; };
    // Premultiplied BGRA.
    return (a << 24) | (pm(c & 0xFF) << 16) | (pm((c >> 8) & 0xFF) << 8) | pm((c >> 16) & 0xFF);
  });
}

// Frames side by side, each one opaque colour word.
inline SkinImage* FrameImage(const std::u16string& name, int frame_width, int height,
                             const std::vector<uint32_t>& frame_colors) {
  const int width = frame_width * static_cast<int>(frame_colors.size());
  return PixelImage(name, width, height,
                    [&](int x, int) { return frame_colors[static_cast<size_t>(x / frame_width)]; });
}

// Distinct opaque colours for frames (colour words).
inline std::vector<uint32_t> FrameColors(int n) {
  static const uint32_t kColors[] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF00FFFF, 0xFFFF00FF,
                                     0xFFFFFF00, 0xFF000080, 0xFF008000, 0xFF800000, 0xFF808080};
  std::vector<uint32_t> out;
  for (int i = 0; i < n; ++i) out.push_back(kColors[i % 10]);
  return out;
}

// The standard fixture images the controls load by name.
inline void InstallStandardSkins() {
  FrameImage(u"pop_win/check_box.png", 14, 14, FrameColors(6));
  FrameImage(u"pop_win/check_half.png", 14, 14, FrameColors(9));
  FrameImage(u"pop_win/radio.png", 15, 15, FrameColors(6));
}

// Layout documents (and other entries) in a package opened as the process's one package, with the
// framework in package mode and a fresh factory; everything is put back at the end.
class ScopedPackage {
 public:
  explicit ScopedPackage(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
    ZuGuiInitParams p;
    p.use_package = 1;
    StoreGuiSettings(p);
    ResetWidgetFactoryForTesting();
    std::vector<ZipEntry> zip;
    for (const auto& [name, data] : entries) zip.push_back({name, data});
    path_ = dir_.path + "/res.dat";
    EXPECT_TRUE(WriteZip(path_, zip));
    GetPackageReader()->Reopen(path_.c_str());
  }
  ~ScopedPackage() {
    GetPackageReader()->ResetForTesting();
    ResetWidgetFactoryForTesting();
    StoreGuiSettings(ZuGuiInitParams());
  }

 private:
  TempDir dir_;
  std::string path_;
};

inline std::pair<std::string, std::vector<uint8_t>> Entry(const std::string& name, const std::string& text) {
  return {name, Bytes(text)};
}

// A host window with the UI loop, a test clock and an at-exit manager for the singletons made.
class ControlTest : public ::testing::Test {
 protected:
  ControlTest() : host_(320, 240) {
    host_.SetAttribute("bk_color", "255,255,255,255");
    InstallStandardSkins();
  }
  ~ControlTest() override { host_.DeleteChildren(); }

  HWND hwnd() { return host_.window(); }
  // Messages through the tree as the window routes them.
  void Route(UINT msg, int x, int y, WPARAM wp = 0) {
    ZuHandledFlag handled = FALSE;
    host_.RouteMessage(hwnd(), msg, wp, MAKELPARAM(x, y), &handled);
  }
  void Down(int x, int y) { Route(WM_LBUTTONDOWN, x, y, MK_LBUTTON); }
  void Up(int x, int y) { Route(WM_LBUTTONUP, x, y); }
  void Move(int x, int y, bool held = false) { Route(WM_MOUSEMOVE, x, y, held ? MK_LBUTTON : 0); }
  void Leave() { Route(WM_MOUSELEAVE, 0, 0); }
  void Click(int x, int y) {
    Move(x, y);
    Down(x, y);
    Up(x, y);
  }
  void Key(int vk) {
    ZuHandledFlag handled = FALSE;
    host_.RouteMessage(hwnd(), WM_KEYDOWN, static_cast<WPARAM>(vk), 0, &handled);
  }
  void Run(int ms) { base::test::RunFor(clock_, base::TimeDelta::FromMilliseconds(ms)); }
  uint32_t Pixel(int x, int y) {
    host_.RepaintAll();
    return host_.PixelAt(x, y);
  }
  // Pixels of a rectangle close to a colour (each channel within 0x40), read in one pass.
  int CountNear(const ZuRect& r, uint32_t rgb) {
    host_.RepaintAll();
    const std::vector<uint32_t> px = host_.Pixels();
    const int w = host_.width();
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const uint32_t p = px[static_cast<size_t>(y) * w + x] & 0xFFFFFF;
        bool near = true;
        for (int s = 0; s < 24; s += 8) {
          const int a = static_cast<int>((p >> s) & 0xFF), b = static_cast<int>((rgb >> s) & 0xFF);
          near = near && (a - b < 0x40 && b - a < 0x40);
        }
        n += near;
      }
    return n;
  }
  // Pixels of a rectangle where one channel (16 red, 8 green, 0 blue) stands 0x50 above the others.
  int CountTinted(const ZuRect& r, int shift) {
    host_.RepaintAll();
    const std::vector<uint32_t> px = host_.Pixels();
    const int w = host_.width();
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const uint32_t p = px[static_cast<size_t>(y) * w + x];
        const int c = static_cast<int>((p >> shift) & 0xFF);
        bool tinted = true;
        for (int s = 0; s < 24; s += 8)
          if (s != shift) tinted = tinted && c - static_cast<int>((p >> s) & 0xFF) > 0x50;
        n += tinted;
      }
    return n;
  }
  // Pixels of a rectangle that are not exactly the colour.
  int CountOther(const ZuRect& r, uint32_t rgb) {
    host_.RepaintAll();
    const std::vector<uint32_t> px = host_.Pixels();
    const int w = host_.width();
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += (px[static_cast<size_t>(y) * w + x] & 0xFFFFFF) != rgb;
    return n;
  }
  void SavePng(const std::string& name) {
    if (const char* dir = std::getenv("VELM_SAVE_PNG")) host_.SavePng(std::string(dir) + "/" + name);
  }

  base::ShadowingAtExitManager at_exit_;
  base::TestClock clock_;
  velm::testing::ScopedUiLoop loop_;
  velm::testing::WidgetTestHost host_;
};

// Bags an event handler received (deep copies), with their senders.
struct EventLog {
  std::vector<std::unique_ptr<ZuGuiArgs>> bags;
  std::vector<ZuObject*> senders;
  std::function<void(ZuGuiArgs*)> answer;  // runs on the live bag (a handler's reply)
  void On(ZuObject* sender, ZuGuiArgs* args) {
    senders.push_back(sender);
    bags.emplace_back(args ? args->Clone() : new ZuGuiArgs());
    if (answer && args) answer(args);
  }
  size_t size() const { return bags.size(); }
  std::string Get(size_t i, const char* key) const { return bags[i]->GetChildString(key); }
  // Binds this log on the widget for an event name.
  void Bind(ZuWidget* w, const std::u16string& name) {
    auto* h = MakeZuEventHandler<EventLog>(this, &EventLog::On);
    w->BindEvent(name, h);
    h->Release();
  }
};

// A widget whose commands are written into a shared log ("name" or "name:key=value" for one arg).
class Recorder : public ZuWidget {
 public:
  Recorder(ZuWidget* parent, std::vector<std::string>* log, const char* id) : ZuWidget(parent), log_(log) {
    SetAttribute("id", id);
  }
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override {
    std::string entry = WideToNarrow(name, 0);
    if (args && args->HasChildren()) {
      const auto& first = *args->GetChildren().begin();
      entry += ":" + first.first + "=" + (first.second ? first.second->GetString() : "");
    }
    log_->push_back(entry);
  }

 private:
  std::vector<std::string>* log_;
};

}  // namespace controls_test
