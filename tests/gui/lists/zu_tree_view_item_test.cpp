// Tree rows: levels and indents, expanding and collapsing with the area's heights, the check state
// shared with the children, the count caption, removal of children and subtrees, and the push of
// rows with their own height.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/core/zu_scroll_area.h"
#include "gui/lists/zu_tree_view_item.h"
#include "gui/support/widget_test_host.h"
#include "lists_fixture.h"

namespace {

using namespace lists_test;

// A check box as the controls give it, enough for the tree: state, half state, "SetHalf".
class FakeCheckBox : public ZuWidget, public ZuCheckBoxInterface {
 public:
  // The default id matters: the tests look the box up with FindElement(u"CHECK") and name the same
  // id as "ElementId" in the events they fire.
  explicit FakeCheckBox(ZuWidget* parent, const std::u16string& id = u"CHECK") : ZuWidget(parent) { element_id = id; }
  bool IsChecked() override { return checked; }
  // A full check or uncheck ends the half state, while SetHalfCheck leaves `checked` as it was, so
  // a box can be half and checked at once. None of the setters raises an event; a test that needs
  // "CheckBoxChanged" fires it by hand.
  void SetCheck(bool on) override {
    checked = on;
    half = false;
    ++set_calls;
  }
  void SetCheckNoNotify(bool on) override { checked = on; }
  void SetHalfCheck() override { half = true; }
  bool checked = false;
  bool half = false;
  int set_calls = 0;
};

// A caption element remembering the last "Set".
class Caption : public ZuWidget {
 public:
  explicit Caption(ZuWidget* parent) : ZuWidget(parent) { element_id = u"count"; }
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override {
    // Other commands, and a "Set" without arguments, leave the last text standing.
    if (name == u"Set" && args) text = args->GetChildString("Value");
  }
  std::string text;
};

// The row starts without a parent; the caller puts it into the area. The box is given the row as
// its parent and is later reached by its id, so its pointer need not be kept.
ZuTreeViewItem* NewRow(const char* id, bool with_box = false) {
  auto* row = new ZuTreeViewItem(nullptr, nullptr);
  row->GetGuiArgs()->SetChildString("TREEID", id);
  if (with_box) new FakeCheckBox(row);
  return row;
}

class TreeRowTest : public ::testing::Test {
 protected:
  TreeRowTest() : host_(300, 300) {
    area_ = new ZuVerticalScrollArea(&host_, ZuRect(), 20, false);
    area_->SetTreeMode(true);
    area_->SetPos(ZuRect().SetXYWH(0, 0, 200, 100));
  }
  // The corrector is what links a top row's expanding and collapsing to the area's extra height.
  // Rows made by Children() are not given one here.
  ZuTreeViewItem* Top(const char* id, bool box = false) {
    ZuTreeViewItem* row = NewRow(id, box);
    area_->AddItem(row);
    row->SetExpandCorrector(area_->AsExpandCorrector());
    return row;
  }
  // Children appended under a parent as the list view adds them.
  std::vector<ZuTreeViewItem*> Children(ZuTreeViewItem* parent, int n, bool expanded, bool box = false) {
    std::vector<ZuWidget*> batch;
    std::vector<ZuTreeViewItem*> rows;
    // Both values are taken before the loop, since AddChildItem would change them while rows are
    // being added. The anchor is the parent's last descendant, not its last child, so new rows
    // land below the whole subtree: with a.0.0 under a.0, a further child of a goes after a.0.0.
    const bool had = parent->HasChildren();
    ZuWidget* anchor = had ? parent->GetLastDescendant() : parent;
    for (int i = 0; i < n; ++i) {
      // Ids extend the parent's, so the first child of "a" is "a.0" and that row's first child is
      // "a.0.0".
      ZuTreeViewItem* row = NewRow((std::string(parent->GetGuiArg("TREEID")) + "." + std::to_string(i)).c_str(), box);
      row->SetParentItem(parent);
      if (had) parent->AddChildItem(row);
      if (!expanded) row->SetVisible(false);
      batch.push_back(row);
      rows.push_back(row);
    }
    // A first batch is handed to the parent in one call; rows for a parent that already had
    // children were added one by one in the loop.
    if (!had) parent->AddChildItems(batch);
    area_->AddItemsAfter(batch, anchor);
    // The flag is set before ApplyExpand, which gets only the number of rows just added.
    parent->SetExpandedFlag(expanded);
    parent->ApplyExpand(n);
    return rows;
  }

  // Members are built in this order and destroyed in reverse, so the loop exists before the host
  // and outlives it.
  velm::testing::ScopedUiLoop loop_;
  velm::testing::WidgetTestHost host_;
  ZuVerticalScrollArea* area_;
};

TEST_F(TreeRowTest, LevelsIndentTwentyPixelsEach) {
  ZuTreeViewItem* a = Top("a");
  ZuTreeViewItem* b = Children(a, 1, true)[0];
  ZuTreeViewItem* c = Children(b, 1, true)[0];
  EXPECT_EQ(c->GetLevel(), 2);
  c->SetPos(ZuRect().SetXYWH(0, 40, 200, 20));
  // Level 2 gives an indent of 2 * 20 = 40, taken from the width as well: 200 - 40 = 160.
  EXPECT_EQ(c->GetBounds(), ZuRect().SetXYWH(40, 40, 160, 20));
  c->SetAttribute("standard_tree", "true");
  c->SetPos(ZuRect().SetXYWH(0, 40, 200, 20));
  // With "standard_tree" the row is still shifted by 40 but keeps its full width, so its right
  // edge lies at 240.
  EXPECT_EQ(c->GetBounds(), ZuRect().SetXYWH(40, 40, 200, 20));
  EXPECT_EQ(a->GetLastDescendant(), c);
  EXPECT_EQ(a->FindChildByTreeId("a.0"), b);
  EXPECT_EQ(a->FindChildByTreeId("zz"), nullptr);
}

TEST_F(TreeRowTest, CollapsingHidesDescendantsAndTheAreaFollowsTheHeights) {
  ZuTreeViewItem* a = Top("a");
  std::vector<ZuTreeViewItem*> kids = Children(a, 3, true);
  std::vector<ZuTreeViewItem*> grand = Children(kids[0], 2, true);
  EXPECT_EQ(area_->GetExtraHeight(), 0) << "rows added under expanded rows change no extra height";
  a->Collapse();
  EXPECT_FALSE(kids[0]->IsVisible());
  EXPECT_FALSE(grand[0]->IsVisible()) << "not visible through the collapsed grandparent";
  EXPECT_TRUE(grand[0]->visible) << "its own flag stays";
  // Five rows go out of view, three children and two grandchildren, at 20 pixels each. Counting
  // only the direct children would give -60.
  EXPECT_EQ(area_->GetExtraHeight(), -100);
  a->Expand();
  // Expanding the top row alone brings the grandchild back, because its own flag was never
  // cleared.
  EXPECT_TRUE(grand[1]->IsVisible());
  EXPECT_EQ(area_->GetExtraHeight(), 0);
  const int extra = area_->GetExtraHeight();
  a->Expand();
  EXPECT_EQ(area_->GetExtraHeight(), extra) << "expanding an expanded row changes nothing";
  // Rows added under a collapsed row report their height as taken away.
  ZuTreeViewItem* b = Top("b");
  // The extra height was back at 0, so the -40 comes from these two hidden rows alone.
  Children(b, 2, false);
  EXPECT_EQ(area_->GetExtraHeight(), -40);
  EXPECT_TRUE(b->IsCollapseReported());
}

TEST_F(TreeRowTest, CheckingARowChecksItsChildrenAndCountsThem) {
  ZuTreeViewItem* a = Top("a", true);
  a->SetAttribute("check_children", "true");
  std::vector<ZuTreeViewItem*> kids = Children(a, 3, true, true);
  // The grandchild has a box too, so a check that spread further than one level would show.
  Children(kids[0], 1, true, true);
  RecorderHandle rec;
  rec.BindTo(a);
  auto* own = static_cast<FakeCheckBox*>(a->FindElement(u"CHECK"));
  own->checked = true;
  ZuGuiArgs change;
  change.SetChildString("EventName", "CheckBoxChanged");
  change.SetChildString("ElementId", "CHECK");
  change.SetChildString("Value", "true");
  a->FireEvent(own, &change);
  for (ZuTreeViewItem* k : kids) EXPECT_TRUE(k->IsItemChecked());
  auto* grand_box = static_cast<FakeCheckBox*>(kids[0]->GetChildItems()[0]->FindElement(u"CHECK"));
  EXPECT_FALSE(grand_box->checked) << "grandchildren are left";
  EXPECT_EQ(a->GetCheckCount(), 3);
  EXPECT_EQ(rec->Last()->GetChildString("TreeItemCheckCount"), "3");

  // Unchecking one child marks the parent half-checked and counts one lower.
  RecorderHandle child_rec;
  child_rec.BindTo(kids[1]);
  auto* box = static_cast<FakeCheckBox*>(kids[1]->FindElement(u"CHECK"));
  box->checked = false;
  ZuGuiArgs off;
  off.SetChildString("EventName", "CheckBoxChanged");
  off.SetChildString("ElementId", "CHECK");
  off.SetChildString("Value", "false");
  kids[1]->FireEvent(box, &off);
  EXPECT_TRUE(own->half);
  EXPECT_TRUE(own->checked) << "the half state keeps the checked flag";
  EXPECT_EQ(a->GetCheckCount(), 2);
  // The event seen at the child carries the parent's count, 3 - 1 = 2, not one of its own.
  EXPECT_EQ(child_rec->Last()->GetChildString("TreeItemCheckCount"), "2");

  // Removing a checked child lowers the count by one, an unchecked one not; never below 0.
  kids[0]->RemoveSubtree();
  // kids[0] was still checked, so 2 becomes 1; kids[1] was unchecked above and no longer counts,
  // which leaves kids[2].
  EXPECT_EQ(a->GetCheckCount(), 1);
  kids[1]->RemoveSubtree();
  EXPECT_EQ(a->GetCheckCount(), 1);
}

TEST_F(TreeRowTest, InitCheckCountsAttachedChildren) {
  ZuTreeViewItem* a = Top("a");
  // Set before the children are attached. These rows have no check box, so the count of 3 can only
  // come from attaching them.
  a->SetAttribute("init_check", "true");
  for (int i = 0; i < 3; ++i) {
    ZuTreeViewItem* x = NewRow("x");
    area_->AddItem(x);
    a->AttachChild(x);
  }
  EXPECT_EQ(a->GetCheckCount(), 3);
}

TEST_F(TreeRowTest, RemovingTheLastChildUpdatesTheCaptionAndRaisesChildEmpty) {
  ZuTreeViewItem* a = Top("a");
  auto* caption = new Caption(a);
  // The id names the caption element above, which is filled as children are attached and removed.
  a->SetAttribute("child_info", "{id:count,format:%d 项}");
  ZuTreeViewItem* child = NewRow("c");
  area_->AddItem(child);
  child->SetParentItem(a);
  a->AttachChild(child);
  EXPECT_EQ(caption->text, "1项") << "the brace map drops blanks";
  RecorderHandle rec;
  rec.BindTo(a);
  child->RemoveSubtree();
  area_->RemoveItem(child);
  EXPECT_EQ(caption->text, "0项");
  // The order is part of the check, and both events carry the parent's id "a" rather than the
  // removed row's "c".
  EXPECT_EQ(rec->Names(), (std::vector<std::string>{"ChildEmpty", "TreeItemRemoved"}));
  EXPECT_EQ(rec->Find("ChildEmpty")->GetChildString("TREEID"), "a");
  EXPECT_EQ(rec->Find("TreeItemRemoved")->GetChildString("TREEID"), "a");
}

TEST(ChildCountFormat, OnlyOneIntegerConversionIsFormatted) {
  struct Case {
    const char16_t* format;
    const char16_t* text;
  };
  // The number stands alone when the format has no integer conversion, has one of another type, or
  // has more than one, as a printf-style call with a single int could not serve those. "%%" is not
  // counted as a conversion, so "100%% %d" is still formatted.
  const Case cases[] = {{u"%d 项", u"7 项"},   {u"(%03d)", u"(007)"}, {u"%s", u"7"},
                        {u"%d/%d", u"7"},      {u"100%% %d", u"100% 7"}, {u"none", u"7"}};
  for (const Case& c : cases) EXPECT_EQ(FormatChildCount(c.format, 7), c.text) << std::u16string(c.format).size();
}

TEST_F(TreeRowTest, RemovingASubtreeTakesEveryDescendantFromTheArea) {
  ZuTreeViewItem* a = Top("a");
  std::vector<ZuTreeViewItem*> kids = Children(a, 2, true);
  Children(kids[0], 2, true);
  Children(kids[1], 2, true);
  ZuTreeViewItem* b = Top("b");
  // Two top rows, two children and four grandchildren. Removing a's children takes six of them,
  // while GetChildCount sees just the two direct ones.
  ASSERT_EQ(area_->GetItemCount(), 8);
  EXPECT_EQ(a->GetChildCount(), 2);
  a->RemoveChildren();
  EXPECT_EQ(area_->GetItemCount(), 2);
  EXPECT_EQ(area_->GetRow(1), a);
  // Rows are numbered from 1, and b moves up to directly follow a.
  EXPECT_EQ(area_->GetRow(2), b);
  EXPECT_EQ(a->GetChildCount(), 0);
}

TEST_F(TreeRowTest, ARowWithItsOwnHeightPushesLaterRowsDown) {
  struct Positions : ZuTreeViewItemDifferentController {
    // Positions start at 1; 0 means the row is not in the list.
    int GetTopLevelPosition(ZuWidget* row) override {
      for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == row) return static_cast<int>(i) + 1;
      return 0;
    }
    std::vector<ZuWidget*> rows;
  } positions;
  area_->EnableMultiHeight();
  std::vector<ZuTreeViewItem*> tops;
  for (const char* id : {"a", "b", "c"}) {
    ZuTreeViewItem* row = Top(id);
    row->SetAttribute("height", "40");
    row->SetDifferentController(&positions);
    positions.rows.push_back(row);
    tops.push_back(row);
  }
  // The bounds are read only after a repaint. Each top is (position - 1) * 40, where rows of the
  // area's 20 pixels would stand at 0, 20 and 40.
  host_.RepaintAll();
  EXPECT_EQ(tops[0]->GetBounds().top, 0);
  EXPECT_EQ(tops[1]->GetBounds().top, 40);
  EXPECT_EQ(tops[2]->GetBounds().top, 80);
  EXPECT_EQ(tops[1]->GetBounds().Height(), 40);
}

}  // namespace
