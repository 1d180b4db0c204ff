// Shared pieces of the window, factory and script tests: a UI loop registered for the framework, a
// resource package written from a few strings, a test button registered for "Button" (click event,
// "onclick" calls, "BtnClicked"), and a client that records what the factory reports.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/at_exit.h"
#include "base/message_loop.h"
#include "gui/core/zu_native_widget.h"
#include "gui/core/zu_widget.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/core/zu_widget_window_impl.h"
#include "gui/draw/skin_image.h"
#include "gui/draw/zip_fixture.h"
#include "gui/draw/zu_gui_services.h"
#include "gui/public/zu_gui_client.h"
#include "gui/public/zu_gui_init.h"
#include "gui/public/zu_widget_window.h"
#include "test_support/window_test_support.h"

namespace factory_test {

// A UI loop of this thread, registered as the framework's UI loop, with its own at-exit manager for
// the singletons made meanwhile. The factory's caches and the package are reset on both ends.
class ScopedFramework {
 public:
  explicit ScopedFramework(bool package_mode = true) {
    ZuGuiInitParams p;
    p.use_package = package_mode ? 1 : 0;
    StoreGuiSettings(p);
    GetPackageReader()->ResetForTesting();
    ResetWidgetFactoryForTesting();
    loop_ = std::make_unique<base::MessageLoopForUI>();
    GetUiLoopHolder()->Set(loop_.get());
  }
  ~ScopedFramework() {
    // Windows left open are closed while the loop still runs their last tasks.
    velm::testing::PumpUntilIdle();
    GetUiLoopHolder()->Set(nullptr);
    loop_.reset();
    GetPackageReader()->ResetForTesting();
    ResetWidgetFactoryForTesting();
  }
  base::MessageLoop* loop() { return loop_.get(); }

 private:
  base::ShadowingAtExitManager at_exit_;
  std::unique_ptr<base::MessageLoopForUI> loop_;
};

// A package of text entries, opened as the process's one package.
class TestPackage {
 public:
  TestPackage(std::initializer_list<std::pair<std::string, std::string>> entries)
      : TestPackage(std::vector<std::pair<std::string, std::string>>(entries)) {}
  explicit TestPackage(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<ZipEntry> zip;
    for (const auto& [name, text] : entries) zip.push_back({name, Bytes(text)});
    path_ = dir_ / "res.dat";
    EXPECT_TRUE(WriteZip(path_, zip));
    GetPackageReader()->Reopen(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  TempDir dir_;
  std::string path_;
};

// A push button as the controls give it: the press and release over it click it; a click runs its
// "onclick" calls, fires "BtnClicked" to the handlers bound for "clicked" or "AllEvent", and raises
// the script event "clicked".
class TestButton : public ZuWidget {
 public:
  explicit TestButton(ZuWidget* parent) : ZuWidget(parent) {}
  std::u16string GetWidgetClass() override { return u"ZuButton"; }
  // Like the real button: a press on it never drags the window.
  bool IsWindowDragArea() override { return false; }
  void BindEvent(std::u16string name, ZuGuiEventHandler* handler) override {
    if (!handler) return;
    if (name == u"clicked") {
      click_event_.AddHandler(handler);
    } else if (name == u"AllEvent") {
      click_event_.AddHandler(handler);
      all_event_handlers.AddHandler(handler);
    }
  }
  // Like the real button: the "Click" command clicks it.
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override {
    ZuWidget::ExecCommand(name, args);
    if (name == u"Click") Click();
  }
  int OnLButtonDown(HWND, UINT, WPARAM, LPARAM lp) override {
    pressed_ = HitTest(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
    return 0;
  }
  int OnLButtonUp(HWND, UINT, WPARAM, LPARAM lp) override {
    const bool click = pressed_ && HitTest(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
    pressed_ = false;
    if (click) Click();
    return 0;
  }
  void Click() {
    ++clicks;
    base::WeakPtr<ZuWidget> self = GetWeakPtr();
    RunOnClickCalls();
    if (!self.get()) return;
    const std::string id = WideToNarrow(element_id, 0);
    ZuGuiArgs bag{std::string(id)};
    bag.SetChildString("ElementId", id);
    bag.SetChildString("EventName", "BtnClicked");
    click_event_.Fire(this, &bag);
    if (self.get()) FireScriptEvent(u"clicked");
  }
  int clicks = 0;

 private:
  ZuGuiEvent click_event_;
  bool pressed_ = false;
};

inline ZuWidget* NewTestButton(ZuWidget* parent) { return new TestButton(parent); }

// Runs steps inside a modal loop (a message box's): each step runs once the previous one's input was
// taken. A step answers false while what it waits for has not happened yet; one that waits too long
// fails the test and closes the active window, so the modal run ends.
class ModalSteps {
 public:
  explicit ModalSteps(std::vector<std::function<bool()>> steps) : steps_(std::move(steps)) {}
  void Start() { Post(); }
  size_t done() const { return next_; }

 private:
  static constexpr int kMaxWaits = 10000;
  void Post() {
    GetUiLoopHolder()->GetUiLoop()->PostTask(FROM_HERE, [this] { Run(); });
  }
  void Run() {
    if (next_ >= steps_.size()) return;
    if (steps_[next_]()) {
      ++next_;
      waits_ = 0;
    } else if (++waits_ > kMaxWaits) {
      ADD_FAILURE() << "step " << next_ << " kept waiting";
      if (HWND active = GetActiveWindow()) PostMessageW(active, WM_CLOSE, 0, 0);
      next_ = steps_.size();
    }
    if (next_ < steps_.size()) Post();
  }
  std::vector<std::function<bool()>> steps_;
  size_t next_ = 0;
  int waits_ = 0;
};

// A test button of a window built by the factory, by element id.
inline TestButton* ButtonOf(HWND hwnd, const char16_t* id) {
  auto* native = static_cast<NativeWidget*>(GetPropW(hwnd, u"ZuWidget"));
  return native ? dynamic_cast<TestButton*>(native->FindElement(id)) : nullptr;
}

// What a client is told.
class RecordingClient : public ZuGuiClient {
 public:
  explicit RecordingClient(std::u16string layout = u"Main.xml") : layout_(std::move(layout)) {}
  void OnCreated(HWND hwnd, ZuWidgetWindow* window) override {
    ++created;
    this->hwnd = hwnd;
    this->window = window;
    visible_when_created = hwnd && IsWindowVisible(hwnd);
    if (on_created) on_created(hwnd, window);
  }
  void OnDocumentCreated(const WCHAR* id) override { documents.push_back(id ? id : u""); }
  const WCHAR* GetLayoutName() override { return layout_.c_str(); }

  int created = 0;
  HWND hwnd = nullptr;
  ZuWidgetWindow* window = nullptr;
  bool visible_when_created = false;
  std::vector<std::u16string> documents;
  std::function<void(HWND, ZuWidgetWindow*)> on_created;

 private:
  std::u16string layout_;
};

inline NativeWidget* RootOf(ZuWidgetWindow* w) {
  auto* impl = dynamic_cast<ZuWidgetWindowImpl*>(w);
  return impl ? dynamic_cast<NativeWidget*>(impl->root()) : nullptr;
}

// A window built from one layout, its root and handle.
struct LayoutWindow {
  ScopedFramework fw;
  ScopedWidgetTag button{"Button", &NewTestButton};
  std::unique_ptr<TestPackage> pkg;
  RecordingClient client;
  NativeWidget* root = nullptr;
  explicit LayoutWindow(const std::string& layout, std::vector<std::pair<std::string, std::string>> more = {}) {
    more.emplace_back("Main.xml", layout);
    pkg = std::make_unique<TestPackage>(more);
    client.Create(nullptr);
    root = RootOf(client.window);
    velm::testing::PumpUntilIdle();
  }
  ~LayoutWindow() {
    if (IsWindow(client.hwnd)) DestroyWindow(client.hwnd);
  }
  HWND hwnd() const { return client.hwnd; }
};

// The colour a window shows at a client point, 0x00RRGGBB.
inline uint32_t PixelAt(HWND hwnd, int x, int y) {
  int w = 0, h = 0;
  std::vector<uint32_t> px = velm::testing::ReadPixels(hwnd, &w, &h);
  if (x < 0 || y < 0 || x >= w || y >= h) return 0xFFFFFFFF;
  return px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] & 0x00FFFFFF;
}

}  // namespace factory_test
