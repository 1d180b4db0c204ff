// End to end, headless: a window built from a test layout holding a button, a switch, a slider and a
// menu item with a sub menu. Input is injected as the desktop delivers it; what the window's handler
// hears and what the window shows are checked.
#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/test_util.h"
#include "gui/controls/zu_check_box.h"
#include "gui/controls/zu_menu.h"
#include "gui/controls/zu_slider_widget.h"
#include "gui/core/window_fixture.h"
#include "gui/draw/zu_style_sheet.h"

using namespace factory_test;

namespace {

const char kLayout[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window Size="420,320" Title="controls" id="root">
  <VLayout id="body" bk_color="255,255,255,255">
    <Button id="ok" width="80" height="30" padding="20,20,0,0" class="e2e_btn" text="OK" tab_focus="true"/>
    <CheckBox id="sw" width="40" height="20" padding="20,30,0,0" class="e2e_switch"/>
    <ZuSliderWidget id="vol" width="218" height="20" padding="20,40,0,0" range="0,100"/>
    <ZuMenuItem id="menu" width="80" height="24" padding="20,50,0,0" class="e2e_btn" text="Menu" submenu="Sub.xml"/>
  </VLayout>
</Window>)";

const char kSubMenu[] = R"(<?xml version="1.0" encoding="utf-8"?>
<ZuMenuContainer id="sub" width="120" height="60">
  <VLayout id="rows" bk_color="255,0,0,255">
    <Button id="open" height="30" text="Open"/>
    <Button id="close" height="30" text="Close"/>
  </VLayout>
</ZuMenuContainer>)";

const char kStyles[] =
    "#e2e_btn{normal:{bkcolor:'255,230,230,230';bordercolor:'255,160,160,160';textcolor:'255,40,40,40';};"
    "onmouseover:{bkcolor:'255,200,220,250';bordercolor:'255,60,140,231';textcolor:'255,40,40,40';};"
    "onmousepress:{bkcolor:'255,160,190,240';bordercolor:'255,60,140,231';textcolor:'255,40,40,40';};};"
    "#e2e_switch{basic:{width:'40';height:'20';};"
    "normal:{bkcolor:'255,200,200,200';bordercolor:'255,255,255,255';};"
    "selected:{bkcolor:'255,0,160,0';bordercolor:'255,255,255,255';textcolor:'60,0,0,0';};};";

struct Heard {
  std::vector<std::unique_ptr<ZuGuiArgs>> bags;
  void On(ZuObject*, ZuGuiArgs* args) { bags.emplace_back(args->Clone()); }
  int Count(const std::string& event) const {
    int n = 0;
    for (const auto& b : bags) n += b->GetChildString("EventName") == event;
    return n;
  }
};

class ControlsWindowTest : public ::testing::Test {
 protected:
  ControlsWindowTest() : pkg_({{"Main.xml", kLayout}, {"Sub.xml", kSubMenu}}) {
    GetStyleSheet()->Parse(kStyles);
    client_.on_created = [this](HWND, ZuWidgetWindow* window) {
      ZuGuiArgs none;
      window->ExecCmd(nullptr, u"body", u"BindAllEvent", &none);
      auto* handler = MakeZuEventHandler<Heard>(&heard_, &Heard::On);
      window->AddEventHandler(nullptr, u"body", u"AllEvent", handler);
      handler->Release();
      window_ = window;
    };
    client_.Create(nullptr);
    velm::testing::PumpUntilIdle();
    hwnd_ = client_.hwnd;
  }
  ~ControlsWindowTest() override {
    if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
    velm::testing::PumpUntilIdle();
  }
  void Pump() { velm::testing::PumpUntilIdle(); }
  void Run(int ms) { base::test::RunFor(clock_, base::TimeDelta::FromMilliseconds(ms)); }
  uint32_t At(int x, int y) { return PixelAt(hwnd_, x, y); }
  std::string Get(const char16_t* id) {
    ZuGuiArgs args;
    window_->ExecCmd(nullptr, id, u"Get", &args);
    return args.GetChildString("Value");
  }
  void Save(const char* name) {
    if (const char* dir = std::getenv("VELM_SAVE_PNG")) velm::testing::SavePng(hwnd_, std::string(dir) + "/" + name);
  }

  base::TestClock clock_;
  ScopedFramework fw_;
  TestPackage pkg_;
  RecordingClient client_;
  Heard heard_;
  ZuWidgetWindow* window_ = nullptr;
  HWND hwnd_ = nullptr;
};

TEST_F(ControlsWindowTest, ButtonClicksAndEnterReachTheWindowHandlerOnce) {
  ASSERT_NE(hwnd_, nullptr);
  ASSERT_NE(window_, nullptr);
  velm::testing::MouseMove(hwnd_, 50, 35);
  velm::testing::Click(hwnd_, 50, 35);
  Pump();
  EXPECT_EQ(heard_.Count("BtnClicked"), 1);
  velm::testing::Click(hwnd_, 50, 35);
  Pump();
  EXPECT_EQ(heard_.Count("BtnClicked"), 2);
  // Enter while the button holds the Tab focus.
  velm::testing::KeyDown(hwnd_, VK_RETURN);
  velm::testing::KeyUp(hwnd_, VK_RETURN);
  Pump();
  EXPECT_EQ(heard_.Count("BtnClicked"), 3);
  ASSERT_FALSE(heard_.bags.empty());
  EXPECT_EQ(heard_.bags.back()->GetChildString("ElementId"), "ok");
}

TEST_F(ControlsWindowTest, SwitchFiresAndItsKnobSlidesToTheRight) {
  // The switch lies at (20, 60, 40, 20); its knob body starts at the left end.
  EXPECT_EQ(At(30, 70), 0xFFFFFFu);
  velm::testing::MouseMove(hwnd_, 40, 70);
  velm::testing::Click(hwnd_, 40, 70);
  Pump();
  ASSERT_EQ(heard_.Count("CheckBoxChanged"), 1);
  EXPECT_EQ(heard_.bags.back()->GetChildString("CheckValue"), "true");
  Run(300);
  Pump();
  // The knob body (white) at the right end, the green track showing at the left.
  EXPECT_EQ(At(50, 70), 0xFFFFFFu);
  EXPECT_EQ(At(32, 70), 0x00A000u);
  Save("e2e_switch.png");
}

TEST_F(ControlsWindowTest, DraggingTheSliderBallChangesItsValueAndPixels) {
  // The slider lies at (20, 90, 218, 20); its ball (18) at the left end.
  EXPECT_EQ(Get(u"vol"), "0");
  const uint32_t before = At(130, 100);
  velm::testing::MouseMove(hwnd_, 29, 100);
  Pump();
  velm::testing::MouseDown(hwnd_, 29, 100);
  Pump();
  velm::testing::MouseMove(hwnd_, 129, 100);
  Pump();
  velm::testing::MouseUp(hwnd_, 129, 100);
  Pump();
  EXPECT_EQ(Get(u"vol"), "50");
  // The filled part now reaches where the white track was.
  EXPECT_NE(At(80, 100), before);
  EXPECT_EQ(At(80, 100), 0xC9CACBu);
  Save("e2e_slider.png");
}

TEST_F(ControlsWindowTest, HoveringTheMenuItemShowsItsSubMenu) {
  // The menu item lies at (20, 120, 80, 24); the sub menu opens right of it.
  EXPECT_EQ(At(150, 135), 0xFFFFFFu);
  velm::testing::MouseMove(hwnd_, 40, 130);
  Pump();
  EXPECT_EQ(At(150, 135), 0x0000FFu);
  Save("e2e_menu.png");
  velm::testing::MouseMove(hwnd_, 150, 160);
  Pump();
  velm::testing::Click(hwnd_, 150, 160);
  Pump();
  ASSERT_GE(heard_.bags.size(), 1u);
  EXPECT_EQ(heard_.bags.back()->GetChildString("ElementId"), "close");
  EXPECT_EQ(heard_.bags.back()->GetChildString("CallerBtnId"), "menu");
}

}  // namespace
