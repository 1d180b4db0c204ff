// Menu items with sub menus: opening beside, left and up; staying open over the sub menu; events of
// the sub menu; closing; roots that are not menu containers.
#include "gui/controls/zu_menu.h"

#include <gtest/gtest.h>

#include "controls_fixture.h"

using namespace controls_test;

namespace {

const char kSubMenu[] = R"(<ZuMenuContainer id="sub" width="100" height="60" bk_color="255,0,0,255">
  <Widget id="body" bk_color="255,0,0,255"><Button id="m1" bounds="0,0,100,20"/></Widget>
</ZuMenuContainer>)";

class MenuTest : public ControlTest {
 protected:
  MenuTest() : pkg_({Entry("Sub.xml", kSubMenu), Entry("Plain.xml", R"(<Widget id="plain"><Button id="p1"/></Widget>)")}) {}
  MenuWidgetItem* Item(int x, int y, const char* layout = "Sub.xml") {
    auto* item = new MenuWidgetItem(&host_);
    item->SetAttribute("id", "item");
    item->SetAttribute("submenu", layout);
    item->SetPos(ZuRect().SetXYWH(x, y, 80, 24));
    return item;
  }
  ScopedPackage pkg_;
};

TEST_F(MenuTest, HoverOpensTheSubMenuBesideTheItem) {
  MenuWidgetItem* item = Item(10, 10);
  ASSERT_TRUE(item->has_sub_menu());
  MenuWidgetContainer* sub = item->sub_menu();
  ASSERT_NE(sub, nullptr);
  EXPECT_FALSE(item->IsSubMenuShown());
  Move(20, 20);
  EXPECT_TRUE(item->IsSubMenuShown());
  EXPECT_TRUE(GetOpenMenuHolder()->Holds(sub));
  EXPECT_EQ(sub->GetBounds(), ZuRect().SetXYWH(80, 0, 100, 60));
  EXPECT_EQ(sub->GetFrameRect(), ZuRect().SetXYWH(90, 10, 100, 60));
  EXPECT_EQ(Pixel(150, 50), 0x0000FFu);
  SavePng("menu_open.png");
  // Into the sub menu: it stays open; out of both: it closes.
  Move(150, 50);
  EXPECT_TRUE(item->IsSubMenuShown());
  Move(150, 200);
  EXPECT_FALSE(item->IsSubMenuShown());
  EXPECT_FALSE(GetOpenMenuHolder()->Holds(sub));
  EXPECT_EQ(Pixel(150, 50), 0xFFFFFFu);
}

TEST_F(MenuTest, OpensLeftAndUpNearTheEdges) {
  MenuWidgetItem* item = Item(250, 200);
  Move(260, 210);
  ASSERT_TRUE(item->IsSubMenuShown());
  // Left of the item, bottoms aligned.
  EXPECT_EQ(item->sub_menu()->GetBounds(), ZuRect().SetXYWH(-100, -36, 100, 60));
  EXPECT_EQ(item->sub_menu()->GetFrameRect(), ZuRect().SetXYWH(150, 164, 100, 60));
}

TEST_F(MenuTest, SubMenuEventsReachTheItemsHandlers) {
  MenuWidgetItem* item = Item(10, 10);
  EventLog log;
  log.Bind(item, u"AllEvent");
  Move(20, 20);
  // A click on the sub menu's button, routed through the item.
  Move(120, 15);
  Down(120, 15);
  Up(120, 15);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log.Get(0, "ElementId"), "m1");
  EXPECT_EQ(log.Get(0, "EventName"), "BtnClicked");
  EXPECT_EQ(log.Get(0, "CallerBtnId"), "item");
  EXPECT_NE(item->FindElement(u"m1"), nullptr);
}

TEST_F(MenuTest, LosingTheFocusClosesTheSubMenus) {
  MenuWidgetItem* item = Item(10, 10);
  Move(20, 20);
  ASSERT_TRUE(item->IsSubMenuShown());
  item->CloseSubMenus();
  EXPECT_FALSE(item->IsSubMenuShown());
  EXPECT_EQ(GetOpenMenuHolder()->GetWidget(), nullptr);
  Move(200, 200);
  Move(20, 20);
  ASSERT_TRUE(item->IsSubMenuShown());
  item->sub_menu()->OnLoseFocus();
  EXPECT_FALSE(item->IsSubMenuShown());
}

TEST_F(MenuTest, ARootThatIsNoMenuContainerForwardsButNeverOpens) {
  MenuWidgetItem* item = Item(10, 10, "Plain.xml");
  EXPECT_TRUE(item->has_sub_menu());
  EXPECT_EQ(item->sub_menu(), nullptr);
  Move(20, 20);
  EXPECT_FALSE(item->IsSubMenuShown());
  EXPECT_EQ(GetOpenMenuHolder()->GetWidget(), nullptr);
  // The tree is the item's: it goes with it (the leak checker sees to that).
}

TEST_F(MenuTest, ItemKeepsTheButtonBehaviour) {
  MenuWidgetItem* item = Item(10, 10);
  EventLog log;
  log.Bind(item, u"clicked");
  Move(20, 20);
  EXPECT_EQ(item->mouse_state(), ZuButton::kHover);
  Down(20, 20);
  Up(20, 20);
  EXPECT_EQ(log.size(), 1u);
  Move(20, 20, true);
  Move(300, 230);
  EXPECT_EQ(item->mouse_state(), ZuButton::kNormal);
}

}  // namespace
