// Shared pieces of the text-widget tests: a fixture with a UI loop, a test clock and a headless host
// window (with or without the fake engine), input helpers that place the cursor as the desktop does,
// and a listener that records what an edit reports.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <functional>

#include "base/clock.h"
#include "gui/draw/skin_image.h"
#include "gui/support/widget_test_host.h"
#include "gui/text/fake_engine.h"
#include "gui/text/zu_text_base.h"
#include "test_support/test_util.h"
#include "test_support/window_test_support.h"

namespace text_test {

// The cursor at a client point of the host window, as the desktop leaves it before a press.
inline void PlaceCursor(velm::testing::WidgetTestHost* host, int x, int y) {
  POINT pt = {x, y};
  ClientToScreen(host->window(), &pt);
  SetCursorPos(pt.x, pt.y);
}

// A skin image in the process's cache, opaque, each pixel 0x00RRGGBB from `color`. The cache keeps the
// first image of a name for the process: a test that needs another design uses another name.
inline SkinImage* PutSkin(const std::u16string& name, int width, int height,
                          const std::function<uint32_t(int x, int y)>& color) {
  return velm::testing::CachedPixelSkin(name, width, height,
                                        [&color](int x, int y) { return 0xFF000000u | (color(x, y) & 0x00FFFFFFu); });
}

inline LPARAM Point(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

// A message through the whole tree, as the host's window routes it.
inline void Route(velm::testing::WidgetTestHost* host, UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
  ZuHandledFlag handled = 0;
  host->RouteMessage(host->window(), msg, wp, lp, &handled);
}

// A left press (and release) at a client point, with the cursor placed there first.
inline void Press(velm::testing::WidgetTestHost* host, int x, int y) {
  PlaceCursor(host, x, y);
  Route(host, WM_LBUTTONDOWN, MK_LBUTTON, Point(x, y));
}
inline void Release(velm::testing::WidgetTestHost* host, int x, int y) { Route(host, WM_LBUTTONUP, 0, Point(x, y)); }

inline void Key(velm::testing::WidgetTestHost* host, int vk) {
  Route(host, WM_KEYDOWN, static_cast<WPARAM>(vk), 1);
  Route(host, WM_KEYUP, static_cast<WPARAM>(vk), 1);
}
inline void Type(velm::testing::WidgetTestHost* host, const std::u16string& text) {
  for (char16_t c : text) Route(host, WM_CHAR, c, 1);
}

// What an edit told its listener, in order ("char:a", "key:13", "changed:abc", ...).
class RecordingListener : public ZuEidtTextListener {
 public:
  bool OnChar(const std::u16string& ch) override {
    log.push_back("char:" + Narrow(ch));
    return accept_chars;
  }
  bool OnKeyDown(int vk, ZuWidget* edit) override {
    log.push_back("key:" + std::to_string(vk) + (edit ? "+edit" : ""));
    return accept_return;
  }
  void OnTextChanged(ZuWidget*, const std::u16string& text) override { log.push_back("changed:" + Narrow(text)); }
  void OnTextOverflow(ZuWidget*, const std::u16string& kept, const std::u16string& overflow) override {
    log.push_back("overflow:" + Narrow(kept) + "|" + Narrow(overflow));
  }
  void OnDotTyped(ZuWidget*) override { log.push_back("dot"); }
  void OnBackspaceKey(ZuWidget*, int s, int e) override { log.push_back(Sel("back", s, e)); }
  void OnLeftKey(ZuWidget*, int s, int e) override { log.push_back(Sel("left", s, e)); }
  void OnRightKey(ZuWidget*, int s, int e) override { log.push_back(Sel("right", s, e)); }
  void OnLButtonDown(ZuWidget*, int x, int y) override { log.push_back(Sel("press", x, y)); }
  bool IsImeDisabled() override { return ime_disabled; }
  void OnImeComposition(ZuWidget*) override { log.push_back("ime"); }

  int CountOf(const std::string& entry) const {
    int n = 0;
    for (const auto& e : log) n += e == entry;
    return n;
  }
  std::vector<std::string> log;
  bool accept_chars = true;
  bool accept_return = true;
  bool ime_disabled = false;

 private:
  static std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else {
        out += "\\u" + std::to_string(static_cast<int>(c));
      }
    }
    return out;
  }
  static std::string Sel(const char* what, int a, int b) {
    return std::string(what) + ":" + std::to_string(a) + "," + std::to_string(b);
  }
};

// A UI loop, a test clock, a host window; the fake engine unless the test asks for none.
class TextFixture : public ::testing::Test {
 protected:
  explicit TextFixture(bool with_engine = true, int width = 320, int height = 200)
      : engine_(with_engine ? std::make_unique<velm::testing::ScopedFakeEngine>() : nullptr),
        host_(std::make_unique<velm::testing::WidgetTestHost>(width, height)) {
    host_->SetAttribute("bk_color", "255,255,255,255");
  }
  ~TextFixture() override {
    host_.reset();  // the widgets go before the engine they talk to
    engine_.reset();
  }
  void Run(int ms) { base::test::RunFor(clock_, base::TimeDelta::FromMilliseconds(ms)); }
  static velm::testing::FakeTextServices* EngineOf(ZuTextBase* w) {
    return w && w->GetHost() ? velm::testing::ScopedFakeEngine::For(w->GetHost()) : nullptr;
  }

 public:
  velm::testing::WidgetTestHost* host() { return host_.get(); }

 protected:
  base::TestClock clock_;
  velm::testing::ScopedUiLoop loop_;
  std::unique_ptr<velm::testing::ScopedFakeEngine> engine_;
  std::unique_ptr<velm::testing::WidgetTestHost> host_;
};

}  // namespace text_test
