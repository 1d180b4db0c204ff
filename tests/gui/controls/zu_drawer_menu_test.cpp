// The flat menu row and the drawer menu.
#include <gtest/gtest.h>

#include "controls_fixture.h"
#include "gui/lists/zu_drawer_menu.h"
#include "gui/lists/zu_simple_menu_item.h"

using namespace controls_test;

namespace {

using RowMenuTest = ControlTest;

TEST_F(RowMenuTest, MenuRowFiresOnReleaseOverIt) {
  auto* row = new ZuSimpleMenuItem(&host_);
  row->SetAttribute("id", "r1");
  row->SetAttribute("menu_id", "open");
  row->SetAttribute("text", "Open");
  row->SetPos(ZuRect().SetXYWH(10, 10, 120, 24));
  EventLog log;
  log.Bind(row, u"AllEvent");
  Move(30, 20);
  EXPECT_TRUE(row->hovered());
  EXPECT_EQ(Pixel(15, 15), 0xFFFFFFu);  // no hover fill unless the layout gives one
  Up(30, 20);
  EXPECT_FALSE(row->hovered());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log.bags[0]->GetString(), "r1");
  EXPECT_EQ(log.Get(0, "MenuId"), "open");
  EXPECT_EQ(log.Get(0, "EventName"), "MenuClicked");
  // Pressed on the row, released elsewhere: nothing.
  Down(30, 20);
  Up(300, 200);
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(RowMenuTest, MenuRowColoursReadBlanksAndCommas) {
  auto* row = new ZuSimpleMenuItem(&host_);
  EXPECT_EQ(row->text_color(), 0xFF301C00u);
  EXPECT_EQ(row->hover_text_color(), 0xFF301C00u);
  row->SetAttribute("text_color", "255 1 2 3");
  EXPECT_EQ(row->text_color(), 0xFF030201u);
  row->SetAttribute("hover_color", "255,0,0,255");
  EXPECT_EQ(row->hover_fill_color(), 0xFFFF0000u);
  row->SetAttribute("hover_text_color", "255, 10 ,20,30");
  EXPECT_EQ(row->hover_text_color(), 0xFF1E140Au);
  row->SetPos(ZuRect().SetXYWH(10, 10, 120, 24));
  Move(30, 20);
  EXPECT_EQ(Pixel(15, 15), 0x0000FFu);  // the hover fill
  EXPECT_EQ(Pixel(125, 15), 0xFFFFFFu);  // the last 10 px stay clear
}

// ---- Drawer menu ----

struct PageLog : ZuSimpleTabEventListener {
  std::vector<std::u16string> pages;
  void SwitchToPage(ZuWidget*, int) override {}
  void SwitchToPageQuiet(ZuWidget*, int) override {}
  void SwitchToPageById(ZuWidget*, const std::u16string& id) override { pages.push_back(id); }
  void SwitchToPageQuietById(ZuWidget*, const std::u16string&) override {}
};

class DrawerTest : public ControlTest {
 protected:
  // A menu of two items, each with two nested items; the nested ones name pages.
  ZuDrawerMenuBase* Menu() {
    auto* menu = new ZuDrawerMenuBase(&host_, nullptr);
    menu->SetTabEventListener(&pages_);
    for (int i = 0; i < 2; ++i) {
      ZuDrawerMenuBase* item = menu->AddItem();
      item->SetAttribute("item_height", "30");
      item->SetAttribute("text", ("Item " + std::to_string(i)).c_str());
      for (int j = 0; j < 2; ++j) {
        ZuDrawerMenuBase* sub = item->AddItem();
        sub->SetAttribute("item_height", "30");
        sub->SetAttribute("href", ("page" + std::to_string(i) + std::to_string(j)).c_str());
      }
    }
    menu->SetPos(ZuRect().SetXYWH(0, 0, 176, 200));
    return menu;
  }
  PageLog pages_;
};

TEST_F(DrawerTest, SelectingAnItemCollapsesTheOtherAndSelectsItsFirstNestedItem) {
  ZuDrawerMenuBase* menu = Menu();
  auto* first = static_cast<ZuDrawerMenuBase*>(menu->GetChild(0));
  auto* second = static_cast<ZuDrawerMenuBase*>(menu->GetChild(1));
  EXPECT_EQ(menu->selected_item(), first);
  menu->SelectTab(second, true);
  EXPECT_EQ(menu->selected_item(), second);
  EXPECT_TRUE(second->IsAnimating());
  Run(400);
  EXPECT_FALSE(second->IsAnimating());
  EXPECT_EQ(second->selected_item(), second->GetChild(0));
  EXPECT_EQ(first->selected_item(), nullptr);
  ASSERT_FALSE(pages_.pages.empty());
  EXPECT_EQ(pages_.pages.back(), u"page10");
  // Selected: header and its nested items; the other: its header only.
  EXPECT_EQ(second->GetHeight(), 30 + 60);
  EXPECT_EQ(first->GetHeight(), 30);
  // The selected nested item again: the page is told again, nothing else changes.
  const size_t told = pages_.pages.size();
  second->SelectTab(static_cast<SimpleBaseTab*>(second->GetChild(0)), true);
  EXPECT_EQ(pages_.pages.size(), told + 1);
  EXPECT_EQ(second->selected_item(), second->GetChild(0));
}

TEST_F(DrawerTest, AnEmptyHrefChangesTheSelectionSilentlyAndPressesBelowTheHeaderMiss) {
  ZuDrawerMenuBase* menu = Menu();
  auto* first = static_cast<ZuDrawerMenuBase*>(menu->GetChild(0));
  const size_t told = pages_.pages.size();
  menu->SelectTab(static_cast<SimpleBaseTab*>(menu->GetChild(1)), true);
  Run(400);
  // The items have no href: only the nested item selected at the end names a page.
  EXPECT_EQ(pages_.pages.size(), told + 1);
  // The header row of the first item is at its top; a press below it does not select it.
  const ZuRect f = first->GetFrameRect();
  EXPECT_TRUE(first->HitTest(f.left + 5, f.top + 5));
  EXPECT_FALSE(first->HitTest(f.left + 5, f.top + 35));
}

TEST_F(DrawerTest, ItemWithoutImageStyleOrTextDrawsNothing) {
  auto* menu = new ZuDrawerMenuBase(&host_, nullptr);
  ZuDrawerMenuBase* item = menu->AddItem();
  menu->SetPos(ZuRect().SetXYWH(0, 0, 176, 100));
  (void)item;
  EXPECT_EQ(CountOther(ZuRect().SetXYWH(0, 0, 176, 100), 0xFFFFFF), 0);
}

}  // namespace
