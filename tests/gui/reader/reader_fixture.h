// Shared pieces of the book-view tests: a page source like storeLink's snapshot, a generated Chinese
// book, and a fixture with a headless window holding the reader's tree (scroll layout, container,
// reader widget), a UI loop and the test clock.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/waitable_event.h"
#include "common/zu_gui_args.h"
#include "common/zu_raw_data.h"
#include "gui/reader/zu_novel_widget.h"
#include "gui/reader/zu_page_image_oprate.h"
#include "gui/reader/zu_page_picture.h"
#include "gui/reader/zu_reader_page.h"
#include "gui/reader/zu_reader_scroll_layout.h"
#include "gui/support/reader_container.h"
#include "gui/support/widget_test_host.h"
#include "test_support/test_util.h"
#include "test_support/window_test_support.h"

namespace reader_test {

// An immutable page list with a reference count, as storeLink hands one over.
class FakeBook : public ZuRawData<std::u16string> {
 public:
  explicit FakeBook(std::vector<std::u16string> pages) : pages_(std::move(pages)), views_(pages_.begin(), pages_.end()) {
    ++live_;
  }
  const std::vector<std::u16string_view>* GetData(int which) override {
    if (which != 0) ++line_requests_;
    return which == 0 ? &views_ : nullptr;
  }
  size_t GetLineCount() override {
    ++line_requests_;
    return 0;
  }
  std::u16string_view GetLine(size_t) override {
    ++line_requests_;
    return {};
  }
  void AddRef() override { ++refs_; }
  void Release() override {
    if (--refs_ == 0) delete this;
  }
  int refs() const { return refs_; }
  int line_requests() const { return line_requests_; }
  static int live() { return live_; }

 private:
  ~FakeBook() override { --live_; }
  std::vector<std::u16string> pages_;
  std::vector<std::u16string_view> views_;
  // A search's scan holds the book on a thread of its own, as storeLink's snapshot allows.
  std::atomic<int> refs_{1};
  int line_requests_ = 0;
  static inline std::atomic<int> live_{0};
};

// A line of generated Chinese prose: `n` characters from a fixed set, picked by a simple generator.
inline std::u16string ChineseLine(uint32_t* seed, int n) {
  static const char16_t kChars[] = u"天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏闰余成岁律吕调阳云腾致雨露结为霜";
  const size_t count = sizeof(kChars) / sizeof(kChars[0]) - 1;
  std::u16string line;
  for (int i = 0; i < n; ++i) {
    *seed = *seed * 1103515245u + 12345u;
    line.push_back(kChars[(*seed >> 16) % count]);
  }
  return line;
}

// Pages of 35 lines each ending in CR LF, lines of 10 to 30 characters.
inline std::vector<std::u16string> ChineseBook(int pages, uint32_t seed = 7) {
  std::vector<std::u16string> out;
  for (int p = 0; p < pages; ++p) {
    std::u16string page;
    for (int l = 0; l < 35; ++l) {
      seed = seed * 1103515245u + 12345u;
      page += ChineseLine(&seed, 10 + static_cast<int>((seed >> 16) % 21));
      page += u"\r\n";
    }
    out.push_back(std::move(page));
  }
  return out;
}


// The UI loop runs until the reader's page picture, decoded off the UI thread, has come back to it
// (at once when none is being decoded).
inline void WaitForPagePicture(ZuNovelWidget* reader) {
  for (int i = 0; i < 60000 && reader->PagePicturePending(); ++i) {
    base::test::RunUntilIdle();
    if (reader->PagePicturePending()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(reader->PagePicturePending()) << "the page picture never came back";
}

// Runs the UI loop (the widgets' own messages and the tasks posted to it) while `busy` holds, for
// half a minute at most.
inline void PumpWhile(const std::function<bool()>& busy) {
  for (int i = 0; i < 6000 && busy(); ++i) {
    velm::testing::PumpUntilIdle();
    base::test::RunUntilIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Picture work held where a picture thread begins it (a decode, or a copy for the panel) until the
// test lets it go: never longer than 20 s, so that work done on the UI thread, which the test then
// waits for, ends the test instead of hanging it.
class HeldPictureWork {
 public:
  using Setter = void (*)(std::function<void()>);
  explicit HeldPictureWork(Setter set = &page_picture::SetDecodeHookForTesting)
      : set_(set), state_(std::make_shared<State>()) {
    // The hook keeps the state alive: work may still be leaving it after this object is gone.
    std::shared_ptr<State> state = state_;
    state->ui_thread = std::this_thread::get_id();
    set_([state] {
      state->on_ui_thread = std::this_thread::get_id() == state->ui_thread;
      state->entered.Signal();
      state->release.TimedWait(base::TimeDelta::FromSeconds(20));
    });
  }
  ~HeldPictureWork() {
    state_->release.Signal();
    set_(nullptr);
  }
  HeldPictureWork(const HeldPictureWork&) = delete;
  HeldPictureWork& operator=(const HeldPictureWork&) = delete;
  bool Entered() { return state_->entered.TimedWait(base::TimeDelta::FromSeconds(60)); }
  bool OnUiThread() const { return state_->on_ui_thread; }
  void Release() { state_->release.Signal(); }

 private:
  struct State {
    State() : entered(true, false), release(true, false) {}
    std::thread::id ui_thread;
    std::atomic<bool> on_ui_thread{false};
    base::WaitableEvent entered, release;
  };
  Setter set_;
  std::shared_ptr<State> state_;
};

// Runs the loop until a picture the page options' panel is decoding off the UI thread has come
// back (or a minute has passed).
inline void WaitForPanelPicture(ZuPageImageOprate* panel) {
  for (int i = 0; i < 60000 && panel->LoadPending(); ++i) {
    base::test::RunUntilIdle();
    if (panel->LoadPending()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(panel->LoadPending()) << "the panel's picture never came back";
}

class ReaderFixture : public ::testing::Test {
 protected:
  explicit ReaderFixture(int width = 800, int height = 600)
      : host_(std::make_unique<velm::testing::WidgetTestHost>(width, height)) {
    host_->SetAttribute("bk_color", "255,255,255,255");
    layout_ = new ZuReaderScrollVerticalLayout(host_.get());
    container_ = new ReaderContainer(layout_);
    container_->padding = ZuRect().SetXYWH(0, 50, 0, 0);
    reader_ = new ZuNovelWidget(container_);
    layout_->SetPos(ZuRect().SetXYWH(0, 0, width, height));
  }
  ~ReaderFixture() override { host_.reset(); }

  // Hands a book over as the application does: the reply's node carries the source, the node goes.
  FakeBook* SetBook(std::vector<std::u16string> pages) {
    auto* book = new FakeBook(std::move(pages));
    ZuGuiArgs args;
    args.SetUserData(static_cast<ZuRawData<std::u16string>*>(book));
    book->AddRef();  // this function's own, to look at the count afterwards
    reader_->ExecCommand(u"Set", &args);
    book->Release();  // the reply is over; the reader keeps its own reference
    layout_->Relayout();
    const bool kept = book->refs() > 1;
    book->Release();
    return kept ? book : nullptr;
  }
  void SetFont(const char* points, const std::u16string& face = u"WenQuanYi Micro Hei") {
    ZuGuiArgs args;
    args.SetChildWString("font_name", face);
    args.SetChildString("font_size", points);
    reader_->ExecCommand(u"SetFont", &args);
    layout_->Relayout();
  }
  void Run(int ms) { base::test::RunFor(clock_, base::TimeDelta::FromMilliseconds(ms)); }
  // Page Down pressed on the window and its messages handled: whether the view scrolled on.
  bool PageDownTurnsThePage() {
    const int before = layout_->GetScrollPos();
    velm::testing::KeyDown(host_->window(), VK_NEXT);
    velm::testing::KeyUp(host_->window(), VK_NEXT);
    velm::testing::PumpUntilIdle();
    return layout_->GetScrollPos() > before;
  }
  void Paint() { host_->RepaintAll(); }
  // The frame rectangle of a page on screen.
  ZuRect PageFrame(int index) { return reader_->PageAt(index)->GetFrameRect(); }

  base::TestClock clock_;
  velm::testing::ScopedUiLoop loop_;
  std::unique_ptr<velm::testing::WidgetTestHost> host_;
  ZuReaderScrollVerticalLayout* layout_ = nullptr;
  ReaderContainer* container_ = nullptr;
  ZuNovelWidget* reader_ = nullptr;
};

}  // namespace reader_test
