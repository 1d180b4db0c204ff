// The page-number box of the reading page in a headless window built from the reading page's own
// title-bar markup: a click on the page counter turns it into the box, and the keys typed next land
// in that box however soon they follow the click (the box slides in for a while).
#include <gtest/gtest.h>

#include <string>

#include "base/clock.h"
#include "gui/core/window_fixture.h"
#include "gui/lists/zu_tab_layout.h"
#include "gui/text/zu_rich_edit_wrapper.h"
#include "reader_fixture.h"

namespace {

using factory_test::RecordingClient;
using factory_test::RootOf;
using factory_test::ScopedFramework;
using factory_test::TestPackage;

// The counter, the box and the prompt as the reading page lays them out.
const char kLayout[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window Size="900,600" Title="reader" id="root">
  <VLayout id="contentView" bk_color="255,250,250,248">
    <HLayout id="TitleFuncBar" height="36">
      <Widget id="TitleFuncSpace"/>
      <TabLayout id="TabNumPage" width="90">
        <Button id="btnPageNumsControl" text="页码" font_size="10"
                onclick="$('#TabNumPage').Set('Value':'2');$('#NumberPageEdit').SetFocus();"/>
        <HLayout id="PageNumInput">
          <Edit id="NumberPageEdit" width="50" height="24" padding="0,6,0,0" number="true" default_bk="true" tab_id="btnGotoPage" disable_tab="true"/>
          <Button id="btnGotoPage" tab_id="NumberPageEdit" width="36" text="跳转" font_size="9"/>
        </HLayout>
        <Button id="btnPageNumPrompt" text="请输入页码" font_size="9"
                onclick="$('#TabNumPage').Set('Value':'2');$('#NumberPageEdit').SetFocus();"/>
      </TabLayout>
      <Widget id="TitleFuncEnd" width="8"/>
    </HLayout>
    <ReaderScrollLayout id="ReaderViewScroll">
      <HLayout id="ReaderBox" padding="0,50,0,0">
        <ZuReaderWidget id="DefaultContet"/>
      </HLayout>
    </ReaderScrollLayout>
  </VLayout>
</Window>)";

class PageBoxWindowTest : public ::testing::Test {
 protected:
  PageBoxWindowTest() : pkg_({{"Main.xml", kLayout}}) {
    client_.Create(nullptr);
    Pump();
    hwnd_ = client_.hwnd;
    root_ = RootOf(client_.window);
  }
  ~PageBoxWindowTest() override {
    if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
    Pump();
  }
  void Pump() { velm::testing::PumpUntilIdle(); }
  void Run(int ms) {
    base::test::RunFor(clock_, base::TimeDelta::FromMilliseconds(ms));
    Pump();
  }
  template <class T>
  T* Find(const char16_t* id) {
    return root_ ? dynamic_cast<T*>(root_->FindElement(id)) : nullptr;
  }
  // A book of 76 pages shown at page 23, as the application hands one over.
  void OpenBookAtPage23() {
    auto* book = new reader_test::FakeBook(reader_test::ChineseBook(76));
    ZuGuiArgs args;
    args.SetUserData(static_cast<ZuRawData<std::u16string>*>(book));
    reader_->ExecCommand(u"Set", &args);
    book->Release();  // the reader keeps its own reference
    reader_->GetScrollLayout()->Relayout();
    reader_->GoToPage(23);
    Pump();
  }
  // One key as the desktop delivers it: the press, the text it types, the release.
  void Key(int vk, const char* text) {
    velm::testing::KeyDown(hwnd_, vk);
    if (text) velm::testing::TypeText(hwnd_, text);
    velm::testing::KeyUp(hwnd_, vk);
  }

  base::TestClock clock_;
  ScopedFramework fw_;
  TestPackage pkg_;
  RecordingClient client_;
  HWND hwnd_ = nullptr;
  NativeWidget* root_ = nullptr;
  ZuNovelWidget* reader_ = nullptr;
};

// The click, "40" and Enter: all in the queue before the program takes any of them, or at a
// person's pace, each well within the time the box takes to slide in.
TEST_F(PageBoxWindowTest, KeysRightAfterTheClickOnTheCounterLandInTheBox) {
  struct Case {
    const char* name;
    int press_ms;  // between press and release; -1: nothing taken in between
    int after_click_ms;
    int between_keys_ms;
  };
  const Case cases[] = {
      {"all queued at once", -1, -1, -1},
      {"a person's pace", 80, 250, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reader_ = Find<ZuNovelWidget>(u"DefaultContet");
    auto* tabs = Find<ZuTablLayout>(u"TabNumPage");
    auto* counter = Find<ZuWidget>(u"btnPageNumsControl");
    auto* box = Find<ZuRichEditWrapper>(u"NumberPageEdit");
    ASSERT_TRUE(reader_ && tabs && counter && box);
    // Each case starts from the counter, whatever the one before left.
    tabs->SelectPage(1, true);
    box->SetText(u"");
    OpenBookAtPage23();
    ASSERT_EQ(reader_->CurrentPage(), 23);
    ASSERT_EQ(tabs->GetCurrentPageNumber(), 1);
    int slide_ms = 0;
    auto wait = [&](int ms) {
      if (ms < 0) return;
      Run(ms);
      slide_ms += ms;
    };

    const ZuRect r = counter->GetFrameRect();
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    velm::testing::MouseMove(hwnd_, x, y);
    Pump();
    velm::testing::MouseDown(hwnd_, x, y);
    wait(c.press_ms);
    velm::testing::MouseUp(hwnd_, x, y);
    wait(c.after_click_ms);
    Key('4', "4");
    wait(c.between_keys_ms);
    Key('0', "0");
    Key(VK_RETURN, nullptr);
    Pump();
    ASSERT_LT(slide_ms, tabs->GetAnimeIntervalMs()) << "the case must type while the box slides in";

    EXPECT_EQ(reader_->CurrentPage(), 40) << "the box held \"" << WideToNarrow(box->GetText(), 0) << "\"";
    EXPECT_EQ(tabs->GetCurrentPageNumber(), 1) << "the box did not give way to the number (3 is the prompt)";
    EXPECT_TRUE(box->GetText().empty());
    Run(700);  // the counter's own switch back ends
  }
}

}  // namespace
