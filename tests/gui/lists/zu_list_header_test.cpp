// The list header in a real (headless) window: header items ask for sorts (ascending, then
// descending), resize their column by the right edge (clamped at the minimum width) and never sort
// at the end of a drag; one item spreads over the header at the first placement.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "gui/lists/zu_list_header.h"
#include "gui/lists/zu_list_header_item.h"
#include "gui/support/widget_test_host.h"
#include "lists_fixture.h"

namespace {

using velm::testing::PumpUntilIdle;

class Spy : public ZuListHeaderObserver {
 public:
  void OnColumnsResized() override { ++resized; }
  // Both vectors grow in the same call, so index i of sorts and index i of keys describe one
  // request.
  void SortByColumn(bool ascending, int column, const std::string& key) override {
    sorts.emplace_back(ascending, column);
    keys.push_back(key);
  }
  int resized = 0;
  std::vector<std::pair<bool, int>> sorts;
  std::vector<std::string> keys;
};

class HeaderTest : public ::testing::Test {
 protected:
  HeaderTest() : host_(500, 100) {
    header_ = new ZuListViewHeader(&host_);
    header_->SetHeaderObserver(&spy_);
  }
  // Adds n items and then places the header, so that its first placement already sees them. A
  // width of 0 skips SetWidth and leaves the size to that placement.
  std::vector<ZuListHeaderItem*> Items(int n, int width) {
    std::vector<ZuListHeaderItem*> out;
    for (int i = 0; i < n; ++i) {
      out.push_back(header_->AddHeaderItem());
      if (width) out.back()->SetWidth(width);
    }
    header_->SetPos(ZuRect().SetXYWH(0, 0, 400, 22));
    host_.RepaintAll();
    return out;
  }

  // Declared before host_, so the loop exists when the window is made and is still there when the
  // window goes.
  velm::testing::ScopedUiLoop loop_;
  velm::testing::WidgetTestHost host_;
  ZuListViewHeader* header_;
  Spy spy_;
};

TEST_F(HeaderTest, ClicksAskForAscendingThenDescendingSorts) {
  std::vector<ZuListHeaderItem*> items = Items(3, 100);
  // Columns count from 1, so the item at index 2 is column 3.
  EXPECT_EQ(items[2]->GetColumnNumber(), 3);
  EXPECT_EQ(header_->GetColumnWidths(), (std::vector<int>{100, 100, 100}));
  HWND w = host_.window();
  // With items of 100 px, x = 150 falls in the second one, hence column 2 in both requests below.
  velm::testing::Click(w, 150, 10);
  PumpUntilIdle();
  velm::testing::Click(w, 150, 10);
  PumpUntilIdle();
  EXPECT_EQ(spy_.sorts, (std::vector<std::pair<bool, int>>{{true, 2}, {false, 2}}));
  EXPECT_EQ(spy_.keys, (std::vector<std::string>{"", ""}));

  // A release over an item that is only hovered asks for nothing.
  velm::testing::MouseMove(w, 250, 10);
  PumpUntilIdle();
  EXPECT_EQ(items[2]->GetItemState(), 1);
  velm::testing::MouseUp(w, 250, 10);
  PumpUntilIdle();
  EXPECT_EQ(spy_.sorts.size(), 2u);
}

TEST_F(HeaderTest, DraggingTheRightEdgeResizesWithoutSortingAndStopsAtTheMinimum) {
  std::vector<ZuListHeaderItem*> items = Items(3, 100);
  HWND w = host_.window();
  // The right edge lies at 100, so this press grabs it 2 px inside. Moving on to 128 adds 30 to
  // the width and gives 130.
  velm::testing::MouseDown(w, 98, 10);
  PumpUntilIdle();
  EXPECT_TRUE(items[0]->IsResizing());
  velm::testing::MouseMove(w, 128, 10);
  PumpUntilIdle();
  EXPECT_EQ(items[0]->GetWidth(), 130);
  EXPECT_EQ(items[1]->GetX(), 130) << "the header places its items again";
  EXPECT_GE(spy_.resized, 1);
  velm::testing::MouseUp(w, 128, 10);
  PumpUntilIdle();
  EXPECT_FALSE(items[0]->IsResizing());
  EXPECT_TRUE(spy_.sorts.empty()) << "the end of a drag never sorts";

  const int resized = spy_.resized;
  // The edge is now at 130 and the press is again 2 px inside it. Moving to 5 asks for 130 - 123 =
  // 7, which is held at 30.
  velm::testing::MouseDown(w, 128, 10);
  velm::testing::MouseMove(w, 5, 10);
  velm::testing::MouseUp(w, 5, 10);
  PumpUntilIdle();
  EXPECT_EQ(items[0]->GetWidth(), 30);
  EXPECT_GT(spy_.resized, resized);
  EXPECT_TRUE(spy_.sorts.empty());
}

TEST_F(HeaderTest, OneItemSpreadsOverTheHeaderAtTheFirstPlacement) {
  std::vector<ZuListHeaderItem*> items = Items(1, 0);
  EXPECT_EQ(items[0]->GetWidth(), 400);
  EXPECT_EQ(items[0]->GetMaxWidth(), 3000);
  ZuListViewHeader* two = new ZuListViewHeader(&host_);
  ZuListHeaderItem* first = two->AddHeaderItem();
  first->SetWidth(150);
  // This item gets no width, so the placement gives it what the first leaves, 400 - 150 = 250, and
  // makes that its minimum width too.
  ZuListHeaderItem* second = two->AddHeaderItem();
  two->SetPos(ZuRect().SetXYWH(0, 30, 400, 22));
  EXPECT_EQ(second->GetWidth(), 250);
  EXPECT_EQ(second->GetMinWidth(), 250);
}

}  // namespace
