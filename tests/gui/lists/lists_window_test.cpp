// End to end: a window built from a layout document (the factory, a native window under the
// headless driver) holding a three-column list of 200 rows with a sorting header, a tree with
// expanders and a tab bar driving a tab layout. Everything is driven by injected input and read
// back from the screen or by hit tests at screen points.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "gui/core/window_fixture.h"
#include "gui/core/zu_scroll_area.h"
#include "gui/draw/zu_style_sheet.h"
#include "gui/lists/zu_list_header_item.h"
#include "gui/lists/zu_list_item.h"
#include "gui/lists/zu_list_view.h"
#include "gui/lists/zu_tab_layout.h"
#include "gui/lists/zu_tree_view_item.h"
#include "lists_fixture.h"
#include "test_support/test_util.h"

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


TEST_F(ListsWindowTest, HeaderClicksKeepRowsWithEqualKeysInTheirOrder) {
  LayoutWindow w(kWindow, {{"row3.xml", kRow}, {"tree.xml", kTreeRow}});
  auto* list = dynamic_cast<ZuListView*>(w.root->FindElement(u"list"));
  ASSERT_NE(list, nullptr);
  // 120 rows, numbered in "b", with only two values of "c".
  ZuGuiArgs batch;
  for (int i = 0; i < 120; ++i) {
    auto* item = new ZuGuiArgs();
    item->SetChildString("a", Key(i));
    item->SetChildString("b", std::to_string(i));
    item->SetChildString("c", (i * 7) % 3 == 0 ? "x" : "y");
    batch.AddItem(item);
  }
  list->ExecCommand(u"AddItem", &batch);
  w.root->Invalidate();
  PumpUntilIdle();
  ZuVerticalScrollArea* area = list->FindRowArea();
  auto order = [&] {
    std::vector<std::pair<std::string, int>> out;
    for (int n = 1; n <= area->GetItemCount(); ++n)
      out.emplace_back(area->GetRow(n)->GetGuiArg("c"), std::stoi(area->GetRow(n)->GetGuiArg("b")));
    return out;
  };
  // Each click sorts by "c"; rows of one value keep their numbering order, click after click.
  for (const char* first : {"x", "y", "x", "y"}) {
    velm::testing::MouseMove(w.hwnd(), 250, 11);
    velm::testing::Click(w.hwnd(), 250, 11);
    PumpUntilIdle();
    velm::testing::MouseMove(w.hwnd(), 600, 200);
    PumpUntilIdle();
    const auto rows = order();
    ASSERT_EQ(rows.size(), 120u);
    EXPECT_EQ(rows.front().first, first);
    for (size_t k = 1; k < rows.size(); ++k) {
      if (rows[k].first == rows[k - 1].first) {
        EXPECT_LT(rows[k - 1].second, rows[k].second) << first << " " << k;
      }
    }
  }
}

// A list with a search area beside a tree whose rows have heights of their own.
const char kFindAndTree[] = R"(<Window Size="640,300" id="root">
<HLayout bk_color="255,250,251,252">
 <ListView id="found" width="300" header="true" find_area="true" list_item_src="rowc.xml">
  <ListHeader height="22"><HeaderItem text="A" width="100"/><HeaderItem text="B" width="100"/></ListHeader>
 </ListView>
 <TreeView id="mixed" width="240" multi_height="true" list_item_src="red.xml"
           item_src_list="{blue:blue.xml,tall:tall.xml,mid:mid.xml}"/>
 <Widget/>
</HLayout>
</Window>)";

const char kCellRow[] = R"(<ListItem class="e2e_row">
 <SubListItem id="1"><Widget bk_color="255,200,200,255"/></SubListItem>
 <SubListItem id="2"><Widget bk_color="255,255,220,180"/></SubListItem>
</ListItem>)";

// Tree rows painted whole in one colour: 20-px red (opened) and blue rows, a 40-px green one and a
// 30-px yellow one.
const std::vector<std::pair<std::string, std::string>> kTreeTemplates = {
    {"rowc.xml", kCellRow},
    {"red.xml", R"(<TreeViewItem expand="true"><Widget bk_color="255,255,0,0"/></TreeViewItem>)"},
    {"blue.xml", R"(<TreeViewItem><Widget bk_color="255,0,0,255"/></TreeViewItem>)"},
    {"tall.xml", R"(<TreeViewItem height="40"><Widget bk_color="255,0,160,0"/></TreeViewItem>)"},
    {"mid.xml", R"(<TreeViewItem height="30"><Widget bk_color="255,255,200,0"/></TreeViewItem>)"},
};

ZuGuiArgs* RowItem(const std::string& a) {
  auto* item = new ZuGuiArgs();
  item->SetChildString("a", a);
  return item;
}

// The list "found" with 30 rows "r00" .. "r29", laid out and painted.
ZuListView* FilledFindList(LayoutWindow& w) {
  auto* list = dynamic_cast<ZuListView*>(w.root->FindElement(u"found"));
  if (!list) return nullptr;
  ZuGuiArgs batch;
  for (int i = 0; i < 30; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "r%02d", i);
    batch.AddItem(RowItem(id));
  }
  list->ExecCommand(u"AddItem", &batch);
  w.root->Invalidate();
  PumpUntilIdle();
  return list;
}

TEST_F(ListsWindowTest, TheFirstFindShowsItsRowsAndTheyTakeClicks) {
  lists_test::RecorderHandle events;
  LayoutWindow w(kFindAndTree, kTreeTemplates);
  ASSERT_NE(w.root, nullptr);
  ZuListView* list = FilledFindList(w);
  ASSERT_NE(list, nullptr);
  events.BindTo(list);
  auto at = [&](int y) -> std::string {
    ZuWidget* row = RowAt(w.root, 50, y);
    return row ? row->GetGuiArg("a") : std::string("none");
  };
  // Rows under the 22-px header, 20 px each: the blue cell colour at the right end of column 1.
  EXPECT_EQ(at(32), "r00");
  EXPECT_EQ(PixelAt(w.hwnd(), 95, 32), 0xC8C8FFu);

  // The first search ever: the rows holding "1" in their order.
  ZuGuiArgs find;
  find.SetChildString("Key", "");
  find.SetChildString("Value", "1");
  list->ExecCommand(u"Find", &find);
  PumpUntilIdle();
  const std::vector<std::string> want = {"r01", "r10", "r11", "r12", "r13", "r14",
                                         "r15", "r16", "r17", "r18", "r19", "r21"};
  for (size_t k = 0; k < want.size(); ++k) {
    const int y = 22 + 20 * static_cast<int>(k) + 10;
    EXPECT_EQ(at(y), want[k]) << k;
    EXPECT_EQ(PixelAt(w.hwnd(), 95, y), 0xC8C8FFu) << k;
  }
  // Below the last match: no row, the layout's background.
  EXPECT_EQ(at(22 + 20 * 12 + 10), "none");
  EXPECT_EQ(PixelAt(w.hwnd(), 95, 22 + 20 * 12 + 10), 0xFAFBFCu);
  velm::testing::SavePng(w.hwnd(), ::testing::TempDir() + "lists_first_find.png");

  // A click picks the found row.
  events->Clear();
  velm::testing::Click(w.hwnd(), 150, 22 + 20 * 2 + 10);
  PumpUntilIdle();
  ASSERT_NE(events->Find("ListViewSelectChanged"), nullptr);
  EXPECT_EQ(events->Find("ListViewSelectChanged")->GetChildString("a"), "r11");
  ZuGuiArgs selected;
  list->ExecCommand(u"GetSelectData", &selected);
  EXPECT_EQ(selected.GetChildString("a"), "r11");
}

TEST_F(ListsWindowTest, TheFirstTextOfALinkedSearchBoxShowsItsRows) {
  LayoutWindow w(kFindAndTree, kTreeTemplates);
  ZuListView* list = FilledFindList(w);
  ASSERT_NE(list, nullptr);
  // What a linked search box reports as the user types.
  list->OnSearchTextChanged(u"2");
  w.root->Invalidate();
  PumpUntilIdle();
  ZuWidget* first = RowAt(w.root, 50, 32);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetGuiArg("a"), "r02");
  EXPECT_EQ(PixelAt(w.hwnd(), 95, 32), 0xC8C8FFu);
}

TEST_F(ListsWindowTest, TreeRowsOfMixedHeightsFollowEachOtherWithoutGapsOrOverlaps) {
  LayoutWindow w(kFindAndTree, kTreeTemplates);
  auto* tree = dynamic_cast<ZuListView*>(w.root->FindElement(u"mixed"));
  ASSERT_NE(tree, nullptr);
  // Top-level rows r0 .. r5, and under the opened r0 a 30-px child.
  const std::pair<const char*, const char*> rows[] = {{"r0", ""},    {"r1", "blue"}, {"r2", "tall"},
                                                      {"r3", ""},    {"r4", "mid"},  {"r5", "blue"}};
  for (const auto& [id, kind] : rows) {
    ZuGuiArgs add;
    add.SetChildString("AddAfter", "");
    add.SetChildString("TREEID", id);
    add.SetChildString("list_item_src", kind);
    tree->ExecCommand(u"TreeViewAdd", &add);
  }
  ZuGuiArgs child;
  child.SetChildString("AddAfter", "r0");
  child.SetChildString("TREEID", "c0");
  child.SetChildString("list_item_src", "mid");
  tree->ExecCommand(u"TreeViewAdd", &child);
  w.root->Invalidate();
  PumpUntilIdle();
  velm::testing::SavePng(w.hwnd(), ::testing::TempDir() + "lists_mixed_heights.png");

  const int x = 300 + 120;  // inside every row, indented or not
  const struct {
    const char* id;
    int top, bottom;  // the band the row covers, bottom exclusive
    uint32_t colour;
  } bands[] = {{"r0", 0, 20, 0xFF0000u},   {"c0", 20, 50, 0xFFC800u},  {"r1", 50, 70, 0x0000FFu},
               {"r2", 70, 110, 0x00A000u}, {"r3", 110, 130, 0xFF0000u}, {"r4", 130, 160, 0xFFC800u},
               {"r5", 160, 180, 0x0000FFu}};
  for (const auto& b : bands) {
    for (int y : {b.top, (b.top + b.bottom) / 2, b.bottom - 1}) {
      EXPECT_EQ(PixelAt(w.hwnd(), x, y), b.colour) << b.id << " at " << y;
      ZuWidget* row = RowAt(w.root, x, y);
      EXPECT_EQ(row ? row->GetGuiArg("TREEID") : std::string("none"), b.id) << y;
    }
  }
  // Nothing after the last row.
  EXPECT_EQ(PixelAt(w.hwnd(), x, 185), 0xFAFBFCu);
  EXPECT_EQ(RowAt(w.root, x, 185), nullptr);
}

}  // namespace
