// End to end, headless: a window built from a test layout holding a button, a switch, a slider, a menu
// item whose sub menu holds menu rows, and a combo box. Input is injected as the desktop delivers it;
// what the window's handler hears and what the window shows are checked.
#include <gtest/gtest.h>

#include "base/clock.h"
#include "gui/controls/zu_check_box.h"
#include "gui/controls/zu_menu.h"
#include "gui/controls/zu_slider_widget.h"
#include "gui/core/window_fixture.h"
#include "gui/draw/png_fixture.h"
#include "gui/draw/zu_style_sheet.h"
#include "gui/lists/zu_combo_box.h"
#include "test_support/test_util.h"

using namespace factory_test;

namespace {

const char kLayout[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window Size="420,320" Title="controls" id="root">
  <VLayout id="body" bk_color="255,255,255,255">
    <Button id="ok" width="80" height="30" padding="20,20,0,0" class="e2e_btn" text="OK" tab_focus="true"/>
    <CheckBox id="sw" width="40" height="20" padding="20,30,0,0" class="e2e_switch"/>
    <ZuSliderWidget id="vol" width="218" height="20" padding="20,40,0,0" range="0,100"/>
    <ZuMenuItem id="menu" width="80" height="24" padding="20,50,0,0" class="e2e_btn" text="Menu" submenu="Sub.xml"/>
    <ComboBox id="combo" width="150" height="25" padding="20,100,0,0" value="{Alpha, Beta, Gamma}"/>
  </VLayout>
</Window>)";

const char kSubMenu[] = R"(<?xml version="1.0" encoding="utf-8"?>
<ZuMenuContainer id="sub" width="120" height="60">
  <VLayout id="rows" bk_color="255,0,0,255">
    <MenuItem id="open" height="30" text="Open" menu_id="m_open" hover_color="255,0,255,0"/>
    <MenuItem id="close" height="30" text="Close" menu_id="m_close" hover_color="255,0,255,0"/>
  </VLayout>
</ZuMenuContainer>)";

const char kStyles[] =
    "#e2e_btn{normal:{bkcolor:'255,230,230,230';bordercolor:'255,160,160,160';textcolor:'255,40,40,40';};"
    "onmouseover:{bkcolor:'255,200,220,250';bordercolor:'255,60,140,231';textcolor:'255,40,40,40';};"
    "onmousepress:{bkcolor:'255,160,190,240';bordercolor:'255,60,140,231';textcolor:'255,40,40,40';};};"
    "#e2e_switch{basic:{width:'40';height:'20';};"
    "normal:{bkcolor:'255,200,200,200';bordercolor:'255,255,255,255';};"
    "selected:{bkcolor:'255,0,160,0';bordercolor:'255,255,255,255';textcolor:'60,0,0,0';};};"
    "#e2e_drawer{normal:{bkcolor:'255,200,200,200';bordercolor:'255,200,200,200';textcolor:'255,40,40,40';};"
    "onmouseover:{bkcolor:'255,0,0,200';bordercolor:'255,0,0,200';textcolor:'255,40,40,40';};"
    "selected:{bkcolor:'255,0,160,0';bordercolor:'255,0,160,0';textcolor:'255,40,40,40';};};";

// A drawer menu of two items, each with two nested items naming pages of a tab layout beside it; the
// faces come from a style class.
const char kDrawerLayout[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window Size="320,240" Title="drawer" id="root">
  <HLayout id="body" bk_color="255,255,255,255">
    <DrawerMenu id="drawer" width="150" padding="20,20,0,0" item_width="150">
      <DrawerMenuItem id="d1" class="e2e_drawer" text="One" item_height="30">
        <DrawerMenuItem id="d11" class="e2e_drawer" text="One A" item_height="30" href="p11"/>
        <DrawerMenuItem id="d12" class="e2e_drawer" text="One B" item_height="30" href="p12"/>
      </DrawerMenuItem>
      <DrawerMenuItem id="d2" class="e2e_drawer" text="Two" item_height="30">
        <DrawerMenuItem id="d21" class="e2e_drawer" text="Two A" item_height="30" href="p21"/>
        <DrawerMenuItem id="d22" class="e2e_drawer" text="Two B" item_height="30" href="p22"/>
      </DrawerMenuItem>
    </DrawerMenu>
    <TabLayout id="pages" width="100" height="100" padding="20,20,0,0" attach_tab_id="drawer">
      <Widget id="p11" bk_color="255,255,0,0"/>
      <Widget id="p12" bk_color="255,0,255,0"/>
      <Widget id="p21" bk_color="255,0,0,255"/>
      <Widget id="p22" bk_color="255,255,255,0"/>
    </TabLayout>
  </HLayout>
</Window>)";

// A solid 40 x 40 panel for the drop-down list's background.
std::string ListBackground() {
  PngSpec spec;
  spec.width = 40;
  spec.height = 40;
  for (int i = 0; i < 40 * 40; ++i) spec.data.insert(spec.data.end(), {0xFF, 0xF0, 0xC0, 0xFF});
  const std::vector<uint8_t> png = EncodePng(spec);
  return std::string(png.begin(), png.end());
}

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
  explicit ControlsWindowTest(const char* layout = kLayout)
      : pkg_({{"Main.xml", layout}, {"Sub.xml", kSubMenu}, {"default/pop_win/ComboBoxList_bkg.png", ListBackground()}}) {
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
  // (The sub menu covers (100, 120, 120, 60); its rows' texts start 35 pixels in.)
  EXPECT_EQ(At(110, 135), 0xFFFFFFu);
  velm::testing::MouseMove(hwnd_, 40, 130);
  Pump();
  EXPECT_EQ(At(110, 135), 0x0000FFu);
  Save("e2e_menu.png");
  // Over the second row: its hover fill.
  velm::testing::MouseMove(hwnd_, 150, 160);
  Pump();
  EXPECT_EQ(At(110, 165), 0x00FF00u);
  EXPECT_EQ(At(110, 135), 0x0000FFu);
  velm::testing::Click(hwnd_, 150, 160);
  Pump();
  ASSERT_EQ(heard_.Count("MenuClicked"), 1);
  EXPECT_EQ(heard_.bags.back()->GetChildString("MenuId"), "m_close");
  EXPECT_EQ(heard_.bags.back()->GetString(), "close");
  EXPECT_EQ(heard_.bags.back()->GetChildString("CallerBtnId"), "menu");
}

TEST_F(ControlsWindowTest, TheComboOpensItsListAndAClickChoosesARow) {
  // The combo lies at (20, 194, 150, 25), clear of the menu item's sub menu; its list of three rows
  // (66 pixels) opens below it, the rows starting 3 pixels into the panel.
  const int box = 206, panel = 259, second_row = 252;
  EXPECT_EQ(At(150, panel), 0xFFFFFFu);
  velm::testing::MouseMove(hwnd_, 60, box);
  velm::testing::Click(hwnd_, 60, box);
  Pump();
  EXPECT_EQ(At(150, panel), 0xFFF0C0u);  // the list's panel under the box
  Save("e2e_combo_open.png");
  // The second row: the box shows it and the handler hears the choice.
  velm::testing::MouseMove(hwnd_, 60, second_row);
  Pump();
  velm::testing::Click(hwnd_, 60, second_row);
  Pump();
  ASSERT_EQ(heard_.Count("ComboSelect"), 1);
  EXPECT_EQ(heard_.bags.back()->GetChildString("Value"), "Beta");
  EXPECT_EQ(Get(u"combo"), "Beta");
  EXPECT_EQ(At(150, panel), 0xFFFFFFu);  // closed
  Save("e2e_combo_chosen.png");
  // Open again, then a wheel turn closes it.
  velm::testing::Click(hwnd_, 60, box);
  Pump();
  EXPECT_EQ(At(150, panel), 0xFFF0C0u);
  velm::testing::MouseMove(hwnd_, 60, second_row);
  velm::testing::Wheel(hwnd_, -1);
  Pump();
  EXPECT_EQ(At(150, panel), 0xFFFFFFu);
  EXPECT_EQ(heard_.Count("ComboSelect"), 1);
}

class DrawerWindowTest : public ControlsWindowTest {
 protected:
  DrawerWindowTest() : ControlsWindowTest(kDrawerLayout) {}
};

TEST_F(DrawerWindowTest, AClickOnTheSecondItemFoldsTheFirstAndOpensTheSecond) {
  // The menu lies at (20, 20, 150, ...): "One" (expanded, "One A" selected), "One A", "One B", "Two".
  const uint32_t kGreen = 0x00A000u, kGrey = 0xC8C8C8u, kBlue = 0x0000C8u, kWhite = 0xFFFFFFu;
  auto row = [this](int i) { return At(160, 20 + 30 * i + 15); };  // right of the texts
  EXPECT_EQ(row(0), kGreen);
  EXPECT_EQ(row(1), kGreen);
  EXPECT_EQ(row(2), kGrey);
  EXPECT_EQ(row(3), kGrey);
  EXPECT_EQ(row(4), kWhite);
  EXPECT_EQ(At(240, 60), 0xFF0000u);  // the tab layout's first page
  Save("e2e_drawer_before.png");
  // Hovering "Two" shows its hover face; a click selects it and its items slide open.
  velm::testing::MouseMove(hwnd_, 60, 20 + 90 + 15);
  Pump();
  EXPECT_EQ(row(3), kBlue);
  velm::testing::Click(hwnd_, 60, 20 + 90 + 15);
  Pump();
  Run(400);
  Pump();
  // Now: "One" (folded), "Two" (selected), "Two A" (selected when the slide ended), "Two B".
  velm::testing::MouseMove(hwnd_, 300, 230);
  Pump();
  EXPECT_EQ(row(0), kGrey);
  EXPECT_EQ(row(1), kGreen);
  EXPECT_EQ(row(2), kGreen);
  EXPECT_EQ(row(3), kGrey);
  EXPECT_EQ(row(4), kWhite);
  // "Two A" named its page when it was selected.
  Run(1000);
  Pump();
  EXPECT_EQ(At(240, 60), 0x0000FFu);
  Save("e2e_drawer_after.png");
  // A click on "Two B" shows its page.
  velm::testing::MouseMove(hwnd_, 60, 20 + 90 + 15);
  velm::testing::Click(hwnd_, 60, 20 + 90 + 15);
  Pump();
  Run(1000);
  Pump();
  EXPECT_EQ(row(2), kGrey);
  EXPECT_EQ(row(3), kGreen);
  EXPECT_EQ(At(240, 60), 0xFFFF00u);
}

}  // namespace
