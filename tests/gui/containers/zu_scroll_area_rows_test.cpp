// The row area's rows: adding and removing, hover and selection, search results, sorting, context
// menus and the bulk operations.
#include <gtest/gtest.h>

#include "container_fixtures.h"
#include "gui/core/zu_scroll_area.h"

namespace {

using namespace containers_test;

// Holds a 200 by 100 area with rows 20 high, so five rows fit before it has to scroll. Rows made
// through Row report their destruction to one counter, which lets the tests tell a removed row
// from a moved one and notice a double delete.
class AreaRowsTest : public ::testing::Test {
 protected:
  AreaRowsTest() {
    area_ = new ZuVerticalScrollArea(&root_, ZuRect(), 20, false);
    area_->SetPos(ZuRect().SetXYWH(0, 0, 200, 100));
    area_->SetAreaObserver(&observer_);
  }
  // The row has no parent yet: it belongs to the caller until an area accepts it.
  FixtureRow* Row(const std::string& name) {
    auto* r = new FixtureRow();
    r->With("name", name);
    r->destroyed = &destroyed_;
    return r;
  }
  // The returned pointers are the area's own rows and go stale once a row is removed.
  std::vector<FixtureRow*> Fill(ZuVerticalScrollArea* area, std::initializer_list<const char*> names) {
    std::vector<FixtureRow*> rows;
    for (const char* n : names) {
      rows.push_back(Row(n));
      area->AddItem(rows.back());
    }
    return rows;
  }
  // Rows are numbered from 1, so the loop runs up to and including the count.
  std::vector<std::string> Names(ZuVerticalScrollArea* area) {
    std::vector<std::string> out;
    for (int n = 1; n <= area->GetItemCount(); ++n) out.push_back(area->GetRow(n)->GetGuiArg("name"));
    return out;
  }

  // Members are destroyed in reverse order, so the counter and the observer, declared before
  // root_, outlive it and the rows that go with it can still report.
  int destroyed_ = 0;
  RecordingObserver observer_;
  TestRoot root_{400, 300};
  ZuVerticalScrollArea* area_;
};

TEST_F(AreaRowsTest, AddingInOrderAndAfterAnchors) {
  std::vector<FixtureRow*> rows = Fill(area_, {"a", "c"});
  area_->AddItem(Row("b"), rows[0]);
  area_->AddItemFront(Row("first"));
  area_->AddItemsAfter({Row("c1"), Row("c2")}, rows[1]);
  // The order so far grows from a, c to a, b, c, then first, a, b, c, and the pair lands behind c
  // in the order given.
  FixtureRow stranger;
  FixtureRow* lost = Row("lost");
  area_->AddItem(lost, &stranger);  // the anchor is no row: nothing
  EXPECT_EQ(Names(area_), (std::vector<std::string>{"first", "a", "b", "c", "c1", "c2"}));
  EXPECT_EQ(lost->GetParent(), nullptr);
  // The area refused the row, so the test still owns it.
  delete lost;
  // New rows start where the next row would be, narrower by the bar.
  EXPECT_EQ(area_->GetRow(6)->GetBounds(), ZuRect().SetXYWH(0, 100, 187, 20));
  // A row made with the area as parent is not listed twice.
  auto* own = new FixtureRow(0, area_);
  area_->AddItem(own);
  EXPECT_EQ(area_->GetItemCount(), 7);
  EXPECT_EQ(area_->GetRow(7), own);
}

TEST_F(AreaRowsTest, RemovingTheSelectedAndHoveredRows) {
  std::vector<FixtureRow*> rows = Fill(area_, {"a", "b", "c"});
  area_->SetSelectedItem(rows[1]);
  area_->SetHoverItem(rows[2]);
  area_->SetEditItem(rows[2]);
  // Removing the selected row destroys it, clears both the item and the index, and tells the
  // observer with a null selection.
  EXPECT_TRUE(area_->RemoveItem(rows[1]));
  EXPECT_EQ(area_->GetSelectedItem(), nullptr);
  EXPECT_EQ(area_->GetSelectedIndex(), -1);
  EXPECT_EQ(observer_.selected.back(), nullptr);
  EXPECT_EQ(destroyed_, 1);
  // Taken before the removal, since only the increase counts. The remaining row gets a leave
  // although it was not the hovered one.
  const int leaves_before = rows[0]->leaves;
  area_->RemoveContentChild(rows[2]);  // keeps the edit item, which is gone now all the same
  EXPECT_EQ(area_->GetHoverItem(), nullptr);
  EXPECT_GT(rows[0]->leaves, leaves_before);
  EXPECT_EQ(area_->GetEditItem(), nullptr);
  EXPECT_EQ(Names(area_), std::vector<std::string>{"a"});
  EXPECT_FALSE(area_->RemoveItem(nullptr));
  EXPECT_TRUE(area_->RemoveItemByKeyValue("name", "a"));
  EXPECT_FALSE(area_->RemoveItemByKeyValue("name", "a"));
  // All three ways of removing a row used here destroy it.
  EXPECT_EQ(destroyed_, 3);
}

TEST_F(AreaRowsTest, RowsDestroyedBehindTheAreasBackAreForgotten) {
  std::vector<FixtureRow*> rows = Fill(area_, {"a", "b", "c"});
  area_->SetSelectedItem(rows[0]);
  area_->SetHoverItem(rows[1]);
  // An empty key with an empty value matches every row, so the match list starts with all three.
  area_->FindItemsByKeyValue("", "");
  // The qualified call skips the area's own removal methods. Selection, hover and match list must
  // still drop the row, or they would keep pointers to destroyed widgets.
  area_->ZuWidget::RemoveChild(rows[0]);
  area_->ZuWidget::RemoveChild(rows[1]);
  EXPECT_EQ(area_->GetSelectedItem(), nullptr);
  EXPECT_EQ(area_->GetHoverItem(), nullptr);
  EXPECT_EQ(area_->GetMatchList(), std::vector<ZuWidget*>{rows[2]});
  ZuMemoryDC mem;
  mem.Create(nullptr, 100, 100);
  // There is no expectation here: the paint has to get through without using a row that is gone.
  area_->DoPaint(mem.GetDC(), ZuRect(0, 0, 100, 100));
}

TEST_F(AreaRowsTest, RemoveAllItemsKeepsTheBar) {
  Fill(area_, {"a", "b", "c", "d", "e", "f", "g"});
  // Seven rows of 20 make 140 in an area 100 high, so 40 is the furthest position. Emptying the
  // area has to bring it back to 0.
  area_->GetVScrollBar()->SetScrollPos(40);
  area_->SetSelectedItem(area_->GetRow(2));
  area_->RemoveAllItems();
  EXPECT_EQ(destroyed_, 7);
  EXPECT_EQ(area_->GetItemCount(), 0);
  EXPECT_EQ(area_->GetChildCount(), 1);
  EXPECT_EQ(area_->GetScrollY(), 0);
  EXPECT_FALSE(area_->FindVScrollBar()->IsVisible());
  EXPECT_EQ(area_->GetSelectedItem(), nullptr);
}

TEST_F(AreaRowsTest, LookupsByKeyAndValue) {
  std::vector<FixtureRow*> rows = Fill(area_, {"abc", "xaby", "zz"});
  rows[2]->With("tag", "ab");
  EXPECT_EQ(area_->FindItemByKeyValue("name", "zz"), rows[2]);
  // The single lookup compares the whole value, so "ab" does not find "abc". The list lookup below
  // accepts a part of the value, and with an empty key it looks at all of a row's values: the
  // third row matches through its tag.
  EXPECT_EQ(area_->FindItemByKeyValue("name", "ab"), nullptr);
  EXPECT_EQ(area_->FindItemsByKeyValue("", "ab"), (std::vector<ZuWidget*>{rows[0], rows[1], rows[2]}));
  EXPECT_EQ(area_->FindItemsByKeyValue("tag", "ab"), std::vector<ZuWidget*>{rows[2]});
  EXPECT_EQ(area_->FindItemsByKeyValue("name", "none"), std::vector<ZuWidget*>{});

  ZuGuiArgs values;
  // Rows without the key are skipped, so one item comes back from three rows.
  area_->CollectItemValues("tag", &values);
  ASSERT_EQ(values.ItemCount(), 1);
  EXPECT_EQ(values.GetItem(0)->GetChildString("Value"), "ab");
  ZuGuiArgs data;
  area_->CollectItemData(&data);
  ASSERT_EQ(data.ItemCount(), 3);
  // Items are numbered from 0 here, unlike rows, so this is the second row.
  EXPECT_EQ(data.GetItem(1)->GetChildString("name"), "xaby");
}

TEST_F(AreaRowsTest, BulkOperationsOnEveryRow) {
  std::vector<FixtureRow*> rows = Fill(area_, {"a", "b", "c"});
  std::vector<FixtureCheckBox*> boxes;
  for (FixtureRow* r : rows) boxes.push_back(new FixtureCheckBox(r, u"check"));
  new Probe(rows[0], u"label");
  area_->CheckAllItems(u"check");
  for (auto* b : boxes) EXPECT_TRUE(b->checked);
  // Setting the flag directly does not notify; it gives the toggle one clear and two checked boxes
  // to invert.
  boxes[1]->checked = false;
  area_->ToggleAllItems(u"check");
  EXPECT_FALSE(boxes[0]->checked);
  EXPECT_TRUE(boxes[1]->checked);
  area_->UncheckAllItems(u"check");
  EXPECT_FALSE(boxes[1]->checked);
  // One notification for each bulk call: check, toggle and uncheck. The last one counts although
  // the toggle had already cleared this box.
  EXPECT_EQ(boxes[0]->notified, 3);
  area_->CheckAllItems(u"label");  // no check box of that id: nothing
  boxes[2]->checked = true;
  rows[1]->With("id", "");
  ZuGuiArgs states;
  area_->CollectCheckStatesByKey(u"check", "name", &states);
  EXPECT_EQ(states.GetChildString("a"), "false");
  EXPECT_EQ(states.GetChildString("c"), "true");
  EXPECT_EQ(states.GetChildren().size(), 3u);

  ZuGuiArgs args;
  args.SetChildString("Value", "false");
  // Just the first row has an element with this id; the command passes over the others.
  area_->ExecCommandOnAllItems("label", "SetVisible", &args);
  EXPECT_FALSE(rows[0]->FindElement(u"label")->IsVisible());
}

TEST_F(AreaRowsTest, SortingByTheKey) {
  std::vector<FixtureRow*> rows = Fill(area_, {"b", "a", "c"});
  area_->SetSelectedItem(rows[0]);
  // The index is set apart from the item to show that sorting treats them differently: it resets
  // the index to -1, as positions have changed, but keeps the selected row.
  area_->SetSelectedIndex(1);
  area_->SetSortOrder(true, 1, "name");
  area_->SortItems();
  EXPECT_EQ(Names(area_), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(area_->GetSelectedIndex(), -1);
  EXPECT_EQ(area_->GetSelectedItem(), rows[0]);
  area_->SetSortOrder(false, 1, "name");
  area_->SortItems();
  EXPECT_EQ(Names(area_), (std::vector<std::string>{"c", "b", "a"}));
}

TEST_F(AreaRowsTest, SortKeyFromTheColumnsBoundElement) {
  std::vector<FixtureRow*> rows = Fill(area_, {"r1", "r2", "r3"});
  const char* titles[] = {"m", "k", "z"};
  for (int i = 0; i < 3; ++i) {
    auto* cell = new Probe(rows[i], u"2");
    auto* text = new Probe(cell);
    text->SetDataSource("title");
    rows[i]->With("title", titles[i]);
  }
  // With no key given, the sort looks in the rows for the element whose id is the column number
  // and takes the data source bound inside it. Column 2 leads to "title", whose values m, k, z put
  // r2 first, then r1 and r3.
  area_->SetSortOrder(true, 2, "");
  area_->SortItems();
  EXPECT_EQ(area_->GetSortKey(), "title");
  EXPECT_EQ(Names(area_), (std::vector<std::string>{"r2", "r1", "r3"}));
  // Without such an element nothing is sorted.
  area_->SetSortOrder(false, 5, "");
  area_->SortItems();
  EXPECT_EQ(Names(area_), (std::vector<std::string>{"r2", "r1", "r3"}));
}

TEST_F(AreaRowsTest, MixedRowsSortWithoutHarm) {
  Fill(area_, {"d", "b"});
  for (int i = 0; i < 40; ++i) {
    auto* plain = new PlainRow();
    // The letters repeat after 26 rows, so names from a to n occur twice and the sort also meets
    // equal keys.
    plain->GetGuiArgs()->SetChildString("name", std::string(1, static_cast<char>('a' + i % 26)));
    area_->AddItem(plain);
  }
  Fill(area_, {"c", "a"});
  area_->SetSortOrder(true, 1, "name");
  area_->SortItems();
  // Just the count is checked, 2 + 40 + 2: no order between the two kinds of row is promised here,
  // but none may be lost or doubled.
  EXPECT_EQ(area_->GetItemCount(), 44);
}

TEST_F(AreaRowsTest, RowHeightSettings) {
  // A height of 0 is refused and the old one stays.
  area_->SetRowHeight(0);
  EXPECT_EQ(area_->GetRowHeight(), 20);
  area_->SetRowHeight(30);
  EXPECT_EQ(area_->GetRowHeight(), 30);
  // The select height follows the row height until it is set on its own. After 50 is set, changing
  // the row height to 25 leaves it alone.
  EXPECT_EQ(area_->GetSelectHeight(), 30);
  area_->SetSelectHeight(50);
  area_->SetRowHeight(25);
  EXPECT_EQ(area_->GetSelectHeight(), 50);
  EXPECT_EQ(area_->GetValueOrMinCount(), 6);
  // This is the difference between the 200 of the area and the 187 given to a new row.
  EXPECT_EQ(area_->GetScrollBarWidth(), 13);
}

TEST_F(AreaRowsTest, ListInterfaceAnswersWithoutAListView) {
  Fill(area_, {"a", "b"});
  EXPECT_EQ(area_->GetColumnWidth(1), -1);
  EXPECT_EQ(area_->GetColumnCount(), -1);
  EXPECT_EQ(area_->GetTotalColumnWidth(), -1);
  EXPECT_FALSE(area_->HasHeader());
  // Without a list view the rectangle comes from the row height: row 2 starts at (2 - 1) * 20. It
  // spans the full 200, not the narrower width of a new row.
  EXPECT_EQ(area_->GetRowRect(2), ZuRect().SetXYWH(0, 20, 200, 20));
  EXPECT_TRUE(area_->IsRowRect(2, ZuRect().SetXYWH(0, 20, 200, 20)));
  ZuRect r = ZuRect().SetXYWH(0, 20, 210, 20);
  // The first call stores the 210 wide rectangle and returns true. Handed an empty one, the second
  // returns false and fills it with the stored value.
  EXPECT_TRUE(area_->UpdateItemRect(2, &r));
  r = ZuRect();
  EXPECT_FALSE(area_->UpdateItemRect(2, &r));
  EXPECT_EQ(r, ZuRect().SetXYWH(0, 20, 210, 20));
  EXPECT_TRUE(area_->IsHoverVisibleEnabled());
  area_->EnableHoverVisible(false);
  EXPECT_FALSE(area_->IsHoverVisibleEnabled());
}

// Gives the menu a fixed size so that its frame near the root's edges can be worked out.
class MenuProbe : public Probe {
 public:
  MenuProbe() : Probe(nullptr) {
    SetAttribute("width", "100");
    SetAttribute("height", "60");
    SetAttribute("anime_interval", "0");
  }
};

// Answers the column questions with values the area does not give by itself, such as 20 for column
// 2 instead of -1, and records the rows it is called with.
struct ListStub : ZuListViewItemController {
  bool IsRowRect(int, const ZuRect&) override { return true; }
  ZuRect GetRowRect(int) override { return ZuRect(); }
  bool HasHeader() override { return true; }
  int GetColumnWidth(int c) override { return c * 10; }
  int GetColumnCount() override { return 3; }
  int GetTotalColumnWidth() override { return 60; }
  std::string GetSortKey() override { return ""; }
  int GetTreeItemCount() override { return 0; }
  int GetTotalTreeRowHeight() override { return 0; }
  int GetRowHeight() override { return 0; }
  bool IsHoverVisibleEnabled() override { return true; }
  void RelayoutRowCells(ZuWidget* row) override { relayout.push_back(row); }
  void OnBeforeMenuShow(ZuWidget* row) override { before_menu.push_back(row); }
  std::vector<ZuWidget*> relayout, before_menu;
};

TEST_F(AreaRowsTest, ContextMenuOpensLeftNearTheEdge) {
  MenuProbe menu;
  ListStub list;
  area_->SetItemController(&list);
  area_->SetContextMenu(&menu);
  std::vector<FixtureRow*> rows = Fill(area_, {"a", "b"});
  area_->SetPos(ZuRect().SetXYWH(20, 10, 380, 100));
  // The menu would reach 350 + 100 = 450 in a root 400 wide, so it opens to the left, at 250.
  // Downwards it ends at 90 and fits.
  root_.cursor = ZuPoint(350, 30);
  area_->ShowItemContextMenu(rows[1]);
  EXPECT_EQ(list.before_menu, std::vector<ZuWidget*>{rows[1]});
  EXPECT_TRUE(menu.IsContextMenu());
  EXPECT_EQ(menu.GetParent(), area_);
  EXPECT_EQ(menu.GetFrameRect(), ZuRect().SetXYWH(250, 30, 100, 60));
  EXPECT_EQ(root_.GetContextLayer(), &menu);
  area_->CloseContextMenu();
  EXPECT_EQ(root_.GetContextLayer(), nullptr);
  // Near the bottom it opens upwards; the menu's padding shifts it when the area opens it.
  menu.SetAttribute("padding", "4,6,0,0");
  // The padding moves the opening point to 44, 286. From there the menu would end at 346, below
  // the root's 300, so its bottom edge is put at 286 instead.
  root_.cursor = ZuPoint(40, 280);
  area_->ShowContextMenu();
  EXPECT_EQ(menu.GetFrameRect(), ZuRect().SetXYWH(44, 286 - 60, 100, 60));
  // Column questions go to the list view.
  EXPECT_EQ(area_->GetColumnWidth(2), 20);
  EXPECT_TRUE(area_->HasHeader());
  area_->RelayoutRowCells(rows[0]);
  EXPECT_EQ(list.relayout, std::vector<ZuWidget*>{rows[0]});
  // The menu and the list view go before the area does.
  root_.SetContextLayer(nullptr);
  menu.SetParent(nullptr);
  area_->SetContextMenu(nullptr);
  area_->SetItemController(nullptr);
}

// A list view keeps a main area and a search-results area that borrows the main area's rows.
class SearchAreaTest : public AreaRowsTest {
 protected:
  // The two areas are linked in both directions before rows are added: the results area needs its
  // source to give rows back, and the source needs its results area to take removed rows out of
  // it.
  SearchAreaTest() {
    results_ = new ZuVerticalScrollArea(&root_, ZuRect(), 20, false);
    results_->SetPos(ZuRect().SetXYWH(0, 100, 200, 100));
    results_->SetSourceArea(area_);
    area_->SetSearchArea(results_);
    rows_ = Fill(area_, {"apple", "banana", "grape", "pineapple"});
  }
  // The empty key searches all values of a row, and ResetItems then moves the matches under the
  // results area.
  void Search(const std::string& text) { results_->ResetItems(area_->FindItemsByKeyValue("", text)); }
  ZuVerticalScrollArea* results_;
  std::vector<FixtureRow*> rows_;
};

TEST_F(SearchAreaTest, ResultsBorrowTheRows) {
  Search("apple");
  EXPECT_EQ(Names(results_), (std::vector<std::string>{"apple", "pineapple"}));
  // The main area goes on listing the borrowed rows although their parent has changed.
  EXPECT_EQ(Names(area_).size(), 4u);
  EXPECT_EQ(rows_[0]->GetParent(), results_);
  EXPECT_EQ(rows_[0]->controller, results_);
  EXPECT_TRUE(results_->HasSourceArea());
  EXPECT_TRUE(area_->HasSearchArea());
  results_->RestoreSourceItems();
  EXPECT_EQ(results_->GetItemCount(), 0);
  EXPECT_EQ(rows_[0]->GetParent(), area_);
  EXPECT_EQ(rows_[0]->controller, area_);
  // Giving the rows back restores parent, controller and list together, and destroys none.
  EXPECT_EQ(rows_[0]->list, area_);
  EXPECT_EQ(destroyed_, 0);
}

TEST_F(SearchAreaTest, RemovingARowTakesItOutOfTheResults) {
  Search("apple");
  results_->SetSelectedItem(rows_[3]);
  // The row is under the results area at this moment. It has to leave both lists and the results'
  // selection, and be destroyed once.
  area_->RemoveItem(rows_[3]);
  EXPECT_EQ(Names(results_), std::vector<std::string>{"apple"});
  EXPECT_EQ(results_->GetSelectedItem(), nullptr);
  EXPECT_EQ(destroyed_, 1);
  // Removing through the results area removes it from the list, once.
  results_->RemoveItem(rows_[0]);
  EXPECT_EQ(results_->GetItemCount(), 0);
  EXPECT_EQ(Names(area_), (std::vector<std::string>{"banana", "grape"}));
  EXPECT_EQ(destroyed_, 2);
}

TEST_F(SearchAreaTest, ResultsDestroyedFirstHandTheRowsBack) {
  // All four names contain this letter, so every row is borrowed when the results area goes. It
  // must hand them back before its children are destroyed, or the count would already be 4 on the
  // next check.
  Search("a");
  root_.DestroyChild(results_);
  EXPECT_EQ(destroyed_, 0);
  EXPECT_EQ(rows_[1]->GetParent(), area_);
  EXPECT_FALSE(area_->HasSearchArea());
  root_.DestroyChild(area_);
  EXPECT_EQ(destroyed_, 4);
}

TEST_F(SearchAreaTest, SourceDestroyedFirstLeavesNothingBehind) {
  RecordingObserver search_observer;
  results_->SetSearchAreaObserver(&search_observer);
  Search("a");
  // The opposite order: the source destroys its rows even while they sit under the results area,
  // which has to forget them and its source so that its own end deletes nothing again.
  root_.DestroyChild(area_);
  EXPECT_EQ(destroyed_, 4);
  EXPECT_EQ(results_->GetItemCount(), 0);
  EXPECT_FALSE(results_->HasSourceArea());
  root_.DestroyChild(results_);
  EXPECT_EQ(destroyed_, 4);
}

TEST_F(SearchAreaTest, RemoveAllItemsEmptiesBoth) {
  // Just "banana" matches, so one row is borrowed and three are not; emptying the main area must
  // destroy both kinds.
  Search("an");
  results_->GetVScrollBar();
  area_->RemoveAllItems();
  EXPECT_EQ(destroyed_, 4);
  EXPECT_EQ(results_->GetItemCount(), 0);
  // Emptying the results area deletes nothing.
  Fill(area_, {"x", "y"});
  Search("");
  results_->RemoveAllItems();
  EXPECT_EQ(destroyed_, 4);
  EXPECT_EQ(area_->GetItemCount(), 2);
}

TEST_F(SearchAreaTest, RowStyleIsSharedWithoutSharingOwnership) {
  auto* hover = new Probe(nullptr);
  area_->SetHoverItemWidget(hover);
  area_->SetRowHeight(24);
  area_->SetSelectHeight(30);
  // The style carries the heights and the hover overlay's pointer, but the overlay still belongs
  // to the main area. The results area is destroyed first and must leave it alone, as its owner
  // still uses it.
  results_->SetRowStyle(area_->GetRowStyle());
  EXPECT_EQ(results_->GetRowHeight(), 24);
  EXPECT_EQ(results_->GetSelectHeight(), 30);
  EXPECT_EQ(results_->GetHoverItemWidget(), hover);
  EXPECT_FALSE(results_->HasSelectItemWidget());
  root_.DestroyChild(results_);
  root_.DestroyChild(area_);  // the overlay goes once, with its owner
}

}  // namespace
