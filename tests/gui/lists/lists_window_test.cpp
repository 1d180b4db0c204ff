// End to end: a window built from a layout document (the factory, a native window under the
// headless driver) holding a three-column list of 200 rows with a sorting header, a tree with
// expanders and a tab bar driving a tab layout. Everything is driven by injected input and read
// back from the screen or by hit tests at screen points.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/test_util.h"
#include "gui/core/window_fixture.h"
#include "gui/core/zu_scroll_area.h"
#include "gui/draw/zu_style_sheet.h"
#include "gui/lists/zu_list_header_item.h"
#include "gui/lists/zu_list_item.h"
#include "gui/lists/zu_list_view.h"
#include "gui/lists/zu_tab_layout.h"
#include "gui/lists/zu_tree_view_item.h"
#include "lists_fixture.h"

namespace {

using factory_test::LayoutWindow;
using factory_test::PixelAt;
using velm::testing::PumpUntilIdle;

const char kWindow[] = R"(<Window Size="640,420" id="root">
<VLayout bk_color="255,250,251,252">
 <HLayout height="240">
  <ListView id="list" width="320" header="true" can_sort="true" list_item_src="row3.xml">
   <ListHeader height="22">
    <HeaderItem text="A" width="100"/><HeaderItem text="B" width="100"/><HeaderItem text="C" width="100"/>
   </ListHeader>
  </ListView>
  <TreeView id="tree" width="240" list_item_src="tree.xml"/>
 </HLayout>
 <Tab id="bar" height="50"><TabItem text="one"/><TabItem text="two"/></Tab>
 <TabLayout id="pages" height="100" attach_tab_id="bar">
  <Widget id="p1" bk_color="255,0,200,0"/><Widget id="p2" bk_color="255,0,0,200"/>
 </TabLayout>
</VLayout>
</Window>)";

const char kRow[] = R"(<ListItem class="e2e_row">
 <SubListItem id="1"><Lable data_source="a"/></SubListItem>
 <SubListItem id="2"><Lable data_source="b"/></SubListItem>
 <SubListItem id="3"><Lable data_source="c"/></SubListItem>
</ListItem>)";

const char kTreeRow[] = R"(<TreeViewItem class="e2e_row">
 <HLayout><Expander id="EXPANDER" width="16"/><Lable data_source="TREEID"/></HLayout>
</TreeViewItem>)";

// The row shown at a window point, found as the window finds mouse targets.
ZuWidget* RowAt(ZuWidget* root, int x, int y) {
  for (ZuWidget* w = root->FindWidgetAtPoint(x, y, 0); w; w = w->GetParent())
    if (dynamic_cast<ZuListItemBase*>(w)) return w;
  return nullptr;
}

std::string Key(int i) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%03d", (i * 37) % 200);
  return buf;
}

class ListsWindowTest : public ::testing::Test {
 protected:
  ListsWindowTest() {
    GetStyleSheet()->Parse(
        "#e2e_row{onmouseover:{bkcolor:'255,230,230,230';bordercolor:'255,230,230,230';};"
        "onmousepress:{bkcolor:'255,0,128,0';bordercolor:'255,0,128,0';};};");
  }
  void Run(int ms) { base::test::RunFor(clock_, base::TimeDelta::FromMilliseconds(ms)); }

  base::TestClock clock_;
};

TEST_F(ListsWindowTest, ListTreeAndTabsAnswerTheMouse) {
  lists_test::RecorderHandle events;
  LayoutWindow w(kWindow, {{"row3.xml", kRow}, {"tree.xml", kTreeRow}});
  ASSERT_NE(w.root, nullptr);
  HWND hwnd = w.hwnd();
  auto* list = dynamic_cast<ZuListView*>(w.root->FindElement(u"list"));
  auto* tree = dynamic_cast<ZuListView*>(w.root->FindElement(u"tree"));
  ASSERT_NE(list, nullptr);
  ASSERT_NE(tree, nullptr);
  ASSERT_NE(list->FindHeader(), nullptr);
  EXPECT_EQ(list->GetColumnWidths(), (std::vector<int>{100, 100, 100}));
  events.BindTo(list);

  ZuGuiArgs batch;
  for (int i = 0; i < 200; ++i) {
    auto* item = new ZuGuiArgs();
    item->SetChildString("a", Key(i));
    item->SetChildString("b", "b" + std::to_string(i));
    item->SetChildString("c", "c");
    batch.AddItem(item);
  }
  list->ExecCommand(u"AddItem", &batch);
  ASSERT_EQ(list->FindRowArea()->GetItemCount(), 200);
  auto at = [&](int x, int y) -> std::string {
    ZuWidget* row = RowAt(w.root, x, y);
    return row ? row->GetGuiArg("a") : std::string("none");
  };
  w.root->Invalidate();
  PumpUntilIdle();
  // Rows start under the 22-px header, 20 px each.
  EXPECT_EQ(at(50, 30), Key(0));
  EXPECT_EQ(at(50, 50), Key(1));

  // A header click sorts ascending, the next one descending.
  velm::testing::Click(hwnd, 50, 11);
  PumpUntilIdle();
  EXPECT_EQ(at(50, 30), "000");
  EXPECT_EQ(at(50, 50), "001");
  velm::testing::MouseMove(hwnd, 60, 150);
  velm::testing::Click(hwnd, 50, 11);
  PumpUntilIdle();
  EXPECT_EQ(at(50, 30), "199");

  // A wheel step moves the rows up.
  velm::testing::MouseMove(hwnd, 150, 120);
  velm::testing::Wheel(hwnd, -1);
  PumpUntilIdle();
  Run(600);
  PumpUntilIdle();
  // One notch moves five 20-px rows.
  EXPECT_EQ(at(50, 30), "194");
  const std::string shown = at(50, 100);

  // A click selects the row under it: the event and the select background.
  events->Clear();
  velm::testing::Click(hwnd, 150, 100);
  PumpUntilIdle();
  ZuWidget* selected = list->FindRowArea()->GetSelectedItem();
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->GetGuiArg("a"), shown);
  ASSERT_NE(events->Find("ListViewSelectChanged"), nullptr);
  EXPECT_EQ(events->Find("ListViewSelectChanged")->GetChildString("a"), shown);
  w.root->Invalidate();
  PumpUntilIdle();
  const ZuRect frame = selected->GetFrameRect();
  EXPECT_EQ(PixelAt(hwnd, 295, frame.top + frame.Height() / 2), 0x008000u);

  // The tree: a collapsed parent opens by its expander.
  const std::pair<const char*, const char*> nodes[] = {{"", "a"}, {"a", "c1"}, {"a", "c2"}, {"", "z"}};
  for (const auto& node : nodes) {
    ZuGuiArgs add;
    add.SetChildString("AddAfter", node.first);
    add.SetChildString("TREEID", node.second);
    tree->ExecCommand(u"TreeViewAdd", &add);
  }
  auto* a = dynamic_cast<ZuTreeViewItem*>(tree->FindTreeItemByPath("a"));
  ASSERT_NE(a, nullptr);
  a->Collapse();
  w.root->Invalidate();
  PumpUntilIdle();
  ZuWidget* first_child = a->GetChildItems().at(0);
  EXPECT_FALSE(first_child->IsVisible());
  const ZuRect expander = a->FindElement(u"EXPANDER")->GetFrameRect();
  velm::testing::Click(hwnd, expander.left + 5, expander.top + 5);
  PumpUntilIdle();
  Run(400);
  EXPECT_TRUE(a->IsExpanded());
  EXPECT_TRUE(first_child->IsVisible());
  ZuWidget* below = RowAt(w.root, 400, a->GetFrameRect().bottom + 5);
  EXPECT_EQ(below, first_child);

  // The tab bar shows the second page.
  EXPECT_EQ(PixelAt(hwnd, 300, 350), 0x00C800u);
  velm::testing::Click(hwnd, 90, 265);
  PumpUntilIdle();
  Run(1000);
  w.root->Invalidate();
  PumpUntilIdle();
  EXPECT_EQ(PixelAt(hwnd, 300, 350), 0x0000C8u);
  // The layout's light background shows under the lists where no row is.
  EXPECT_EQ(PixelAt(hwnd, 600, 200), 0xFAFBFCu);
  velm::testing::SavePng(hwnd, ::testing::TempDir() + "lists_window.png");
}

}  // namespace
