// The row area: geometry, scrolling, painting, routing and hit tests.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/clock.h"
#include "base/message_loop.h"
#include "container_fixtures.h"
#include "gui/core/zu_scroll_area.h"
#include "test_support/test_util.h"

namespace {

using namespace containers_test;

// Puts a 200x100 area of 20 px rows at (10, 30) under a 400x300 root. Messages carry root
// coordinates, so y = 30 + 25 is 25 px down the area and falls on its second row, while row bounds
// count from the top of the content.
class ScrollAreaTest : public ::testing::Test {
 protected:
  ScrollAreaTest() {
    mem_.Create(nullptr, 400, 300);
    area_ = new ZuVerticalScrollArea(&root_, ZuRect(), 20, false);
    area_->SetPos(ZuRect().SetXYWH(10, 30, 200, 100));
  }
  // Adds n rows to the given area, or to area_ when none is named. The returned vector counts from
  // 0 but the area counts its rows from 1, so rows[4] has index 5. Nothing here deletes the rows;
  // the pointers serve to read their counters.
  std::vector<FixtureRow*> AddRows(int n, ZuVerticalScrollArea* area = nullptr) {
    std::vector<FixtureRow*> rows;
    for (int i = 0; i < n; ++i) {
      rows.push_back(new FixtureRow());
      (area ? area : area_)->AddItem(rows.back());
    }
    return rows;
  }
  // Paints into the memory DC with a clip that covers the whole root. The tests paint before they
  // read row bounds or press on rows.
  void Paint() { area_->DoPaint(mem_.GetDC(), ZuRect(0, 0, 400, 300)); }
  // Rows from 1 whose frame top is y, after a paint.
  ZuRect RowRect(FixtureRow* row) { return row->GetBounds(); }
  // Eased scrolling advances only when this moves the test clock.
  void Run(int ms) { base::test::RunFor(clock_, base::TimeDelta::FromMilliseconds(ms)); }

  // Members are destroyed in reverse order, so the root goes first, while the clock and the
  // message loop still exist.
  base::TestClock clock_;
  base::MessageLoop loop_;
  ZuMemoryDC mem_;
  TestRoot root_{400, 300};
  ZuVerticalScrollArea* area_;
};

TEST_F(ScrollAreaTest, PaintWindowFollowsTheOffset) {
  // The 100 px height holds five 20 px rows, but the window counts 8, and this is already so
  // before a row exists.
  EXPECT_EQ(area_->GetVisibleRowCount(), 8);
  std::vector<FixtureRow*> rows = AddRows(30);
  ZuScrollBar* bar = area_->FindVScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->IsVisible());
  // 30 rows of 20 px make 600 px of content, less the 100 px in view.
  EXPECT_EQ(bar->GetRange(), 500);
  // The bar sits in front of the rows as child 0, which is why row indexes start at 1.
  EXPECT_EQ(area_->GetChild(0), bar);
  EXPECT_EQ(bar->GetBounds(), ZuRect().SetXYWH(187, 0, 13, 100));
  // 250 / 20 is 12 with 10 px over, so twelve rows are skipped and the next one is cut at the top
  // edge. The window then covers rows[12] to rows[19], and only these may be painted.
  bar->SetScrollPos(250);
  EXPECT_EQ(area_->GetFirstRow(), 12);
  Paint();
  for (int i = 0; i < 30; ++i) EXPECT_EQ(rows[i]->paints, (i >= 12 && i < 20) ? 1 : 0) << i;
  EXPECT_EQ(rows[12]->last_walk, 13);
  EXPECT_EQ(rows[12]->GetBounds(), ZuRect().SetXYWH(0, 240, 210, 20));
  // The bounds stay in content coordinates (top 240); the frame is where the row lands on the
  // root: 30 + 240 - 250 = 20.
  EXPECT_EQ(rows[12]->GetFrameRect(), ZuRect().SetXYWH(10, 30 - 10, 200, 20));
  EXPECT_EQ(area_->GetScrollY(), 250);
}

TEST_F(ScrollAreaTest, ATallerSelectedRowPushesTheRowsBelow) {
  area_->SetSelectHeight(40);
  area_->ComputeVisibleRowCount();
  // Selecting a row can change the layout by one tall row, and the budget keeps one row more than
  // the visible count.
  EXPECT_EQ(area_->GetRowBudget(), area_->GetVisibleRowCount() + 1);
  std::vector<FixtureRow*> rows = AddRows(10);
  EXPECT_EQ(area_->FindVScrollBar()->GetRange(), 100);
  area_->SetSelectedItem(rows[4]);
  EXPECT_EQ(area_->GetSelectedIndex(), 5);
  // One row grows from 20 to 40 px, so the content is 220 px and the range rises from 100 to 120.
  EXPECT_EQ(area_->FindVScrollBar()->GetRange(), 120);
  Paint();
  // The selected row starts at 80 and is 40 px tall, so the row after it starts at 120 instead of
  // 100.
  const int tops[] = {0, 20, 40, 60, 80, 120};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(rows[i]->GetBounds().top, tops[i]) << i;
  EXPECT_EQ(rows[4]->GetBounds().Height(), 40);
  EXPECT_EQ(rows[5]->GetBounds().Height(), 20);
}

TEST_F(ScrollAreaTest, AHoveredRowMayBeTallerInVariousHeightMode) {
  area_->EnableVariousHeight();
  std::vector<FixtureRow*> rows = AddRows(10);
  // The row itself supplies its hover height; the area takes it up once the row is set as the
  // hover item.
  rows[2]->hover_height = 60;
  area_->SetHoverItem(rows[2]);
  Paint();
  EXPECT_EQ(area_->GetHoverIndex(), 3);
  EXPECT_EQ(rows[2]->GetBounds(), ZuRect().SetXYWH(0, 40, 210, 60));
  EXPECT_EQ(rows[3]->GetBounds(), ZuRect().SetXYWH(0, 100, 210, 20));
  // Nine rows of 20 px and one of 60 make 240 px, less the 100 in view.
  EXPECT_EQ(area_->FindVScrollBar()->GetRange(), 140);
  // Also selected (select height 40): the hover height wins.
  area_->SetSelectHeight(40);
  area_->SetSelectedItem(rows[2]);
  Paint();
  EXPECT_EQ(rows[2]->GetBounds().Height(), 60);
  EXPECT_EQ(rows[3]->GetBounds().top, 100);
  // The bar at its end stays there while the hovered row grows.
  EXPECT_TRUE(area_->IsScrollActive(area_->FindVScrollBar()));
  // The extent is the growth of the hovered row, 60 - 20. A bar resting at its end follows a range
  // that grows by no more than this.
  EXPECT_EQ(area_->GetScrollExtent(area_->FindVScrollBar()), 40);
  area_->ClearHoverItem();
  EXPECT_EQ(area_->GetHoverIndex(), -1);
  // With the hover gone the select height counts again: 9 * 20 + 40 - 100 = 120.
  EXPECT_EQ(area_->FindVScrollBar()->GetRange(), 120);
}

TEST_F(ScrollAreaTest, GridCells) {
  area_->SetPos(ZuRect().SetXYWH(0, 0, 300, 40));
  area_->SetTabColumns(3);
  area_->SetTabColumns(0);  // ignored: a grid keeps at least one column
  EXPECT_EQ(area_->GetTabColumns(), 3);
  std::vector<FixtureRow*> rows = AddRows(7);
  // Items count from 1 and fill the grid row by row. Item 5 has offset 4: 4 / 3 gives the second
  // row and 4 % 3 the middle column, each column being 300 / 3 = 100 px wide.
  EXPECT_EQ(area_->GetItemRect(5), ZuRect().SetXYWH(100, 20, 100, 20));
  EXPECT_EQ(area_->GetItemRect(7), ZuRect().SetXYWH(0, 40, 100, 20));
  // Seven items in three columns take three grid rows, the last one partly filled, so the content
  // is 60 px tall.
  EXPECT_EQ(area_->FindVScrollBar()->GetRange(), 60 - 40);
  // The padding is added to the cell's x, y, width and height: (100, 20, 100, 20) becomes (102,
  // 23, 96, 14). Negative sizes therefore shrink the cell.
  area_->SetTabItemPadding(ZuRect().SetXYWH(2, 3, -4, -6));
  EXPECT_EQ(area_->GetItemRect(5), ZuRect().SetXYWH(102, 23, 96, 14));
  EXPECT_EQ(area_->GetRowBudget(), area_->GetVisibleRowCount() * 3);
}

TEST_F(ScrollAreaTest, WheelScrollsFiveRowsPerNotch) {
  AddRows(30);
  root_.cursor = ZuPoint(50, 50);
  Send(area_, WM_MOUSEWHEEL, 0, 0, WheelWp(-120));
  // The scroll is eased, so the position is checked only after the run has had time to end. One
  // notch is 5 * 20 = 100 px.
  Run(320);
  EXPECT_EQ(area_->GetScrollY(), 100);
  EXPECT_EQ(area_->GetFirstRow(), 5);
  EXPECT_EQ(area_->FindWheelTargetAt(ZuPoint(50, 50)), area_);
  // A hidden bar with an offset left over: the wheel only resets it.
  area_->FindVScrollBar()->Hide();
  Send(area_, WM_MOUSEWHEEL, 0, 0, WheelWp(-120));
  // No time passes here: the reset to 0 happens within the message, not as an eased run.
  EXPECT_EQ(area_->GetScrollY(), 0);
  EXPECT_EQ(area_->FindWheelTargetAt(ZuPoint(50, 50)), nullptr);
}

TEST_F(ScrollAreaTest, BarIsMadeOnlyWhenNeeded) {
  auto* idle = new ZuVerticalScrollArea(&root_, ZuRect().SetXYWH(0, 0, 100, 100), 20, false);
  EXPECT_EQ(idle->GetChildCount(), 0);
  EXPECT_EQ(idle->FindVScrollBar(), nullptr);
  std::vector<FixtureRow*> rows = AddRows(4, idle);
  // Four rows take 80 of the 100 px, so there is nothing to scroll and no bar. Three more make 140
  // px.
  EXPECT_EQ(idle->FindVScrollBar(), nullptr);
  EXPECT_EQ(idle->GetItemCount(), 4);
  EXPECT_EQ(idle->GetRow(1), rows[0]);
  EXPECT_EQ(rows[0]->controller, idle);
  EXPECT_EQ(rows[0]->list, idle);
  EXPECT_FALSE(idle->HasManyRows());
  AddRows(3, idle);
  EXPECT_TRUE(idle->HasManyRows());
  ASSERT_NE(idle->FindVScrollBar(), nullptr);
  // The bar is made after the rows yet goes in front of them. GetRow(1) gives the same row before
  // and after, and the item count leaves the bar out.
  EXPECT_EQ(idle->GetChild(0), idle->FindVScrollBar());
  EXPECT_EQ(idle->GetRow(1), rows[0]);
  EXPECT_EQ(idle->GetItemCount(), 7);
  // The bar is part of the area.
  idle->RemoveChild(idle->FindVScrollBar());
  EXPECT_EQ(idle->GetItemCount(), 7);
}

TEST_F(ScrollAreaTest, HiddenBarStripStillTakesClicks) {
  std::vector<FixtureRow*> rows = AddRows(3);
  ASSERT_EQ(area_->FindVScrollBar(), nullptr);
  // A second row is selected so that the press on the strip would show up if it selected the first
  // row or cleared the selection.
  area_->SetSelectedItem(rows[1]);
  Paint();
  // On the strip along the right edge, over row 1.
  Send(area_, WM_LBUTTONDOWN, 10 + 195, 30 + 5);
  EXPECT_EQ(rows[0]->downs, 0);
  EXPECT_EQ(area_->GetSelectedItem(), rows[1]);
  // The same with a bar that exists but is hidden.
  AddRows(5);
  area_->GetVScrollBar()->SetScrollPos(0);
  // Eight rows take 160 px, which needed a bar at height 100; at height 300 they fit and the bar
  // hides.
  area_->SetPos(ZuRect().SetXYWH(10, 30, 200, 300));
  ASSERT_FALSE(area_->FindVScrollBar()->IsVisible());
  Send(area_, WM_LBUTTONDOWN, 10 + 195, 30 + 5);
  EXPECT_EQ(rows[0]->downs, 0);
  EXPECT_EQ(area_->GetSelectedItem(), rows[1]);
  // Left of the strip the row takes the press.
  Send(area_, WM_LBUTTONDOWN, 10 + 50, 30 + 5);
  EXPECT_EQ(area_->GetSelectedItem(), rows[0]);
  EXPECT_EQ(rows[0]->select_changed, 1);
}

TEST_F(ScrollAreaTest, PressOffTheSelectionClearsIt) {
  RecordingObserver observer;
  area_->SetAreaObserver(&observer);
  std::vector<FixtureRow*> rows = AddRows(3);
  Paint();
  Send(area_, WM_LBUTTONDOWN, 50, 30 + 25);
  ASSERT_EQ(area_->GetSelectedItem(), rows[1]);
  EXPECT_EQ(observer.selected, std::vector<ZuWidget*>{rows[1]});
  // Below the rows, inside the area.
  Send(area_, WM_LBUTTONDOWN, 50, 30 + 90);
  // The rows end at 60, so a press at 90 hits none of them. It clears the selection, and the
  // observer is told with a null widget.
  EXPECT_EQ(area_->GetSelectedItem(), nullptr);
  EXPECT_EQ(area_->GetSelectedIndex(), -1);
  EXPECT_EQ(observer.selected.back(), nullptr);
  // Pressing the selected row again activates it.
  Send(area_, WM_LBUTTONDOWN, 50, 30 + 5);
  Send(area_, WM_LBUTTONDOWN, 50, 30 + 5);
  EXPECT_EQ(area_->GetSelectedItem(), rows[0]);
  // The first of the two presses selects the row; only the second, on a row already selected,
  // counts as activation.
  EXPECT_EQ(rows[0]->select_active, 1);
  // A point left of the window wraps to a large word: outside, ignored.
  Send(area_, WM_LBUTTONDOWN, -5, 30 + 5);
  EXPECT_EQ(area_->GetSelectedItem(), rows[0]);
}

TEST_F(ScrollAreaTest, ViewOnlyRowsSeeMovesButNoClicks) {
  std::vector<FixtureRow*> rows = AddRows(3);
  area_->SetOnlyCanView(true);
  Paint();
  Send(area_, WM_MOUSEMOVE, 50, 30 + 5);
  Send(area_, WM_LBUTTONDOWN, 50, 30 + 5);
  // View-only mode still passes moves on and sets the hover item, but a press neither reaches the
  // row nor selects it.
  EXPECT_EQ(rows[0]->moves, 1);
  EXPECT_EQ(rows[0]->downs, 0);
  EXPECT_EQ(area_->GetHoverItem(), rows[0]);
  EXPECT_EQ(area_->GetSelectedItem(), nullptr);
}

TEST_F(ScrollAreaTest, PointerLeavingClearsTheHover) {
  std::vector<FixtureRow*> rows = AddRows(3);
  Paint();
  Send(area_, WM_MOUSEMOVE, 50, 30 + 5);
  ASSERT_EQ(area_->GetHoverItem(), rows[0]);
  // The bar's strip counts as outside.
  Send(area_, WM_MOUSEMOVE, 10 + 195, 30 + 5);
  EXPECT_EQ(area_->GetHoverItem(), nullptr);
  // This row was never the hovered one, yet it has heard a leave by now: leave messages are not
  // limited to the hover item.
  EXPECT_GE(rows[1]->leaves, 1);
  Send(area_, WM_MOUSEMOVE, 50, 30 + 25);
  EXPECT_EQ(area_->GetHoverItem(), rows[1]);
  // Called directly, without a pointer position; the hover is dropped at once.
  area_->OnMouseLeave(nullptr, WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(area_->GetHoverItem(), nullptr);
}

TEST_F(ScrollAreaTest, HitTestsTouchTheWindowAndTheFirstMatchWins) {
  std::vector<FixtureRow*> rows = AddRows(30);
  Paint();
  EXPECT_EQ(area_->FindWidgetAtPoint(50, 30 + 25, 0), rows[1]);
  EXPECT_EQ(area_->FindTargetAtPoint(50, 30 + 25), rows[1]);
  EXPECT_EQ(area_->FindTargetAtPoint(10 + 195, 30 + 25), area_->FindVScrollBar());
  // A row outside the window that claims the point is not asked.
  rows[25]->SetBoundsRect(rows[0]->GetBounds());
  rows[1]->SetBoundsRect(rows[0]->GetBounds());
  EXPECT_EQ(area_->FindWidgetAtPoint(50, 30 + 5, 0), rows[0]);
  rows[0]->SetVisible(false);
  EXPECT_EQ(area_->FindWidgetAtPoint(50, 30 + 5, 0), rows[1]);
  area_->SetEnabled(false);
  // A disabled area answers for itself and does not ask its rows.
  EXPECT_EQ(area_->FindWidgetAtPoint(50, 30 + 5, 0), area_);
}

TEST_F(ScrollAreaTest, OverlaysLieOverTheHoveredAndSelectedRows) {
  std::vector<FixtureRow*> rows = AddRows(5);
  auto* hover = new FixtureTabs(nullptr, u"hover", u"pages", 1);
  auto* select = new Probe(nullptr);
  area_->SetHoverItemWidget(hover);
  area_->SetSelectItemWidget(select);
  // The hover overlay starts on page 1. The hovered row contains tabs called "pages" at page 3,
  // and the overlay takes that page over.
  new FixtureTabs(rows[2], u"pages", u"", 3);
  Paint();
  area_->SetHoverItem(rows[2]);
  area_->SetSelectedItem(rows[3]);
  Paint();
  // Both overlays were made without a parent; the area becomes the parent when it takes them.
  EXPECT_EQ(hover->GetParent(), area_);
  EXPECT_EQ(hover->GetBounds(), rows[2]->GetBounds());
  EXPECT_EQ(hover->page, 3);
  EXPECT_EQ(select->GetBounds(), rows[3]->GetBounds());
  EXPECT_EQ(select->paints, 1);
  // The overlays hear messages too; the selected one only while its row is in view.
  Send(area_, WM_LBUTTONUP, 50, 30 + 45);
  // The point lies on the hovered third row, not on the selected fourth, so the overlay hears the
  // message although the pointer is elsewhere.
  EXPECT_EQ(select->ups, 1);
  // Five rows need no scrolling, so the range is set by hand. At 150 the window starts past the
  // fifth row, which takes the selected row out of view.
  area_->GetVScrollBar()->SetRange(200);
  area_->GetVScrollBar()->Show();
  area_->GetVScrollBar()->SetScrollPos(150);
  Send(area_, WM_LBUTTONUP, 50, 30 + 45);
  EXPECT_EQ(select->ups, 1);
  // Hovering over the overlay: the overlay answers hit tests.
  area_->GetVScrollBar()->SetScrollPos(0);
  EXPECT_EQ(area_->FindWidgetAtPoint(50, 30 + 45, 0), hover);
}

TEST_F(ScrollAreaTest, EmptyWidgetWhileFewRows) {
  auto* empty = new Probe(nullptr, u"nothing_yet");
  empty->SetAttribute("width", "80");
  empty->SetAttribute("height", "40");
  empty->SetAttribute("list_auto_center", "true");
  new Probe(empty, u"hint");
  area_->SetEmptyWidget(empty);
  // Up to this many rows still count as empty: with one row the area shows the empty widget, with
  // two it has items.
  area_->SetNumberOrEmptyCount(1);
  FixtureRow* only = AddRows(1)[0];
  only->SetElementId(u"row1");
  EXPECT_FALSE(area_->HasItems());
  EXPECT_TRUE(area_->ShouldShowEmptyWidget());
  EXPECT_EQ(area_->FindElement(u"hint"), root_.FindElement(u"hint"));
  EXPECT_NE(area_->FindElement(u"hint"), nullptr);
  // Element lookup follows what is shown: the empty widget's children are found now and the row is
  // not, until a second row turns this round.
  EXPECT_EQ(area_->FindElement(u"row1"), nullptr);
  Paint();
  // Centred both ways: (200 - 80) / 2 = 60 and (100 - 40) / 2 = 30, relative to the area.
  EXPECT_EQ(empty->GetBounds(), ZuRect().SetXYWH(60, 30, 80, 40));
  EXPECT_EQ(empty->paints, 1);
  Send(area_, WM_LBUTTONDOWN, 100, 80);
  EXPECT_EQ(empty->downs, 1);
  AddRows(1);
  EXPECT_TRUE(area_->HasItems());
  EXPECT_EQ(area_->FindElement(u"row1"), only);
  Paint();
  EXPECT_EQ(empty->paints, 1);
}

TEST_F(ScrollAreaTest, UpCentredEmptyWidget) {
  auto* empty = new Probe(nullptr);
  empty->SetAttribute("height", "30");
  empty->SetAttribute("list_up_center", "true");
  area_->SetEmptyWidget(empty);
  Paint();
  // Without a width the widget takes the area's full 200 px. With a width of 50 it is centred
  // across, (200 - 50) / 2 = 75, and stays at the top.
  EXPECT_EQ(empty->GetBounds(), ZuRect().SetXYWH(0, 0, 200, 30));
  empty->SetAttribute("width", "50");
  Paint();
  EXPECT_EQ(empty->GetBounds(), ZuRect().SetXYWH(75, 0, 50, 30));
}

TEST_F(ScrollAreaTest, FitsItsHeightToTheRows) {
  auto* holder = new Probe(&root_);
  holder->SetBoundsRect(ZuRect(0, 0, 200, 300));
  auto* list = new ZuVerticalScrollArea(holder, ZuRect(), 20, false);
  RecordingObserver observer;
  list->SetAreaObserver(&observer);
  list->FitHeightToItemCount();
  // The list keeps 3 px from its parent's edges, so its width is 200 - 6 = 194. With no rows it
  // still keeps the height of one.
  EXPECT_EQ(list->GetBounds(), ZuRect().SetXYWH(3, 3, 194, 20));
  std::vector<FixtureRow*> rows = AddRows(2, list);
  list->SetSelectedItem(rows[0]);
  list->FitHeightToItemCount();
  EXPECT_EQ(list->GetBounds(), ZuRect().SetXYWH(3, 3, 194, 40));
  // Fitting the height drops the selection and reports this to the observer.
  EXPECT_EQ(list->GetSelectedItem(), nullptr);
  EXPECT_EQ(observer.selected.back(), nullptr);
  AddRows(8, list);
  list->FitHeightToItemCount();
  // Ten rows would need 200 px, which the holder has room for, but the height stops at six rows.
  EXPECT_EQ(list->GetHeight(), 120);
  list->SetMinCount(3);
  list->FitHeightToMinCount();
  EXPECT_EQ(list->GetHeight(), 60);
}

// A tree: a group row (level 0, always shown) with five children, scrolled so that the window starts
// at its second child.
class PinnedGroupTest : public ScrollAreaTest {
 protected:
  // Builds the group, its five children and ten plain rows. Without the plain rows the content
  // would be 120 px and could scroll by only 20, too little for the offsets the tests use.
  void Build(bool with_hbar) {
    area_->SetTreeMode(true);
    area_->EnableMultiHeight();
    area_->EnableVariousHeight();
    area_->SetAlwaysShowLevel(0);
    if (with_hbar) {
      area_->EnableHScroll();
      // The result is dropped; the call is there so that the horizontal bar exists.
      area_->GetHScrollBar();
    }
    group_ = new FixtureTreeRow(0, nullptr);
    group_->always_show = true;
    group_->has_children = true;
    area_->AddItem(group_);
    for (int i = 0; i < 5; ++i) {
      kids_.push_back(new FixtureTreeRow(1, group_));
      area_->AddItem(kids_.back());
    }
    // Set once the children exist, because it marks where the group's pinning ends.
    group_->last_descendant = kids_.back();
    for (int i = 0; i < 10; ++i) area_->AddItem(new FixtureTreeRow(0, nullptr));
    // The group and its children write to one shared list, which shows who heard a press and in
    // what order.
    for (FixtureRow* r : std::vector<FixtureRow*>{group_, kids_[0], kids_[1], kids_[2], kids_[3], kids_[4]})
      r->order = &order_;
  }
  FixtureTreeRow* group_ = nullptr;
  std::vector<FixtureTreeRow*> kids_;
  std::vector<ZuWidget*> order_;
};

TEST_F(PinnedGroupTest, GroupRowStaysAtTheTopEdge) {
  Build(false);
  area_->GetVScrollBar()->SetScrollPos(40);
  EXPECT_EQ(area_->GetFirstRow(), 2);
  EXPECT_EQ(area_->GetSkippedVisibleRows(), 2);
  Paint();
  EXPECT_EQ(group_->background, 1);
  // The group's own place is at 0. While pinned it gets the scroll offset as its top, so it
  // appears at the upper edge of the area.
  EXPECT_EQ(group_->GetBounds(), ZuRect().SetXYWH(0, 40, 200, 20));
  EXPECT_EQ(kids_[1]->foreground, 1);
  EXPECT_EQ(kids_[0]->foreground, 0);
  // Without a horizontal bar the rows hear a press first, the group row after them.
  Send(area_, WM_LBUTTONDOWN, 50, 30 + 5);
  ASSERT_FALSE(order_.empty());
  // The pinned group covers the child at this point. Both hear the press, but the group comes last
  // and ends up selected.
  EXPECT_EQ(order_.back(), group_);
  EXPECT_GT(order_.size(), 1u);
  EXPECT_EQ(area_->GetSelectedItem(), group_);
}

TEST_F(PinnedGroupTest, WithAHorizontalBarTheGroupRowKeepsThePress) {
  Build(true);
  area_->GetVScrollBar()->SetScrollPos(40);
  Paint();
  Send(area_, WM_LBUTTONDOWN, 50, 30 + 5);
  // The press stops at the group row, so no child adds itself to the list.
  EXPECT_EQ(order_, std::vector<ZuWidget*>{group_});
}

TEST_F(PinnedGroupTest, NothingIsPinnedAtTheGroupsLastDescendant) {
  Build(false);
  area_->GetVScrollBar()->SetScrollPos(100);  // the window starts at the last child
  // 100 / 20 skips five rows, the group and four children, so the last descendant is the first row
  // in view.
  EXPECT_EQ(area_->GetFirstRow(), 5);
  Paint();
  EXPECT_EQ(group_->background, 0);
  Send(area_, WM_LBUTTONDOWN, 50, 30 + 5);
  EXPECT_EQ(std::count(order_.begin(), order_.end(), group_), 0);
}

TEST_F(PinnedGroupTest, ExpansionChangesTheContentHeight) {
  Build(false);
  const int range = area_->FindVScrollBar()->GetRange();
  area_->OnHeightChanged(0, group_, 100);  // rows added under an expanded row: ignored
  EXPECT_EQ(area_->FindVScrollBar()->GetRange(), range);
  // With 2 as the first argument the change counts: -60 is kept as extra height and added to the
  // range.
  area_->OnHeightChanged(2, group_, -60);
  EXPECT_EQ(area_->GetExtraHeight(), -60);
  EXPECT_EQ(area_->FindVScrollBar()->GetRange(), range - 60);
  EXPECT_EQ(area_->AsExpandCorrector(), static_cast<ExpandCorrector*>(area_));
}

}  // namespace
