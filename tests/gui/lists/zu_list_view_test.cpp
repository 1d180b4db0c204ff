// The list and tree view driven by commands, with row templates from a small package: adding rows and
// their cells, removing (now and deferred), selection data, check boxes, search, the context menu,
// the commit of a deletion; tree paths, the cached parent, check depth, insertion under parents,
// removal with descendants; model documents; the event hub.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui/core/window_fixture.h"
#include "gui/core/zu_document_registry.h"
#include "gui/core/zu_scroll_area.h"
#include "gui/lists/zu_list_item.h"
#include "gui/lists/zu_list_view.h"
#include "gui/lists/zu_tree_view_item.h"
#include "lists_fixture.h"
#include "test_support/test_util.h"

namespace {

using namespace lists_test;
using factory_test::ScopedFramework;
using factory_test::TestPackage;

// The ids 1 to 3 tie the cells to columns of the same number. Only the third label asks for the
// wide value, which rows filled through SetChildString do not have.
const char kRow3[] = R"(<ListItem>
  <SubListItem id="1"><Lable data_source="a"/></SubListItem>
  <SubListItem id="2"><Lable data_source="b"/></SubListItem>
  <SubListItem id="3"><Lable data_source="c" unicode="true"/></SubListItem>
</ListItem>)";
// Has no cell for column 1, and a cell 9 for which the three-column header below has no column.
const char kRowNo1[] = R"(<ListItem><SubListItem id="2"/><SubListItem id="9"/></ListItem>)";
const char kBare[] = R"(<ListItem type="normal"/>)";
const char kBoxRow[] = R"(<ListItem><Lable id="1" data_source="id"/><CheckBox id="box"/></ListItem>)";
// The check box with the id EXPANDER opens and closes the row, and TREEID is the value from which
// tree paths are built.
const char kTree[] = R"(<TreeViewItem><CheckBox id="EXPANDER"/><Lable data_source="TREEID"/></TreeViewItem>)";
// Used as the trailing row under the key "more"; its different layout keeps it apart from an
// ordinary tree row.
const char kMore[] = R"(<TreeViewItem type="normal"><Lable data_source="more"/></TreeViewItem>)";
const char kMenu[] = R"(<Widget width="120" height="90"><Widget id="m1"/><Widget id="m2"/></Widget>)";
const char kEditor[] = R"(<Widget id="editor"/>)";
const char kModel[] = R"(<model>
  <row TREEID="1" name="一"><row TREEID="1a" name="child"/></row>
  <row TREEID="2" name="二"/>
</model>)";

class ListViewTest : public ::testing::Test {
 protected:
  // The templates are stored under the file names that the lists' attributes use. The two tags are
  // registered so that templates build fixture widgets, whose text and checked state the tests can
  // read directly.
  ListViewTest()
      : pkg_({{"row3.xml", kRow3},
              {"row_no1.xml", kRowNo1},
              {"bare.xml", kBare},
              {"box_row.xml", kBoxRow},
              {"tree.xml", kTree},
              {"more.xml", kMore},
              {"menu.xml", kMenu},
              {"model.xml", kModel},
              {"editor.xml", kEditor}}),
        label_("Lable", &NewFixtureLabel),
        box_("CheckBox", &NewFixtureCheckBox),
        root_(nullptr) {
    root_.SetBoundsRect(ZuRect(0, 0, 400, 400));
  }
  // Attributes are set before the list gets its size, and the recorder is bound last, so events
  // raised while the list is being set up are not recorded. Lists made in one test share root_ and
  // events_.
  ZuListView* MakeList(bool tree, std::initializer_list<std::pair<const char*, const char*>> attrs) {
    auto* list = new ZuListView(&root_, tree);
    list->SetElementId(tree ? u"tree" : u"list");
    for (const auto& [k, v] : attrs) list->SetAttribute(k, v);
    list->SetPos(ZuRect().SetXYWH(0, 0, 300, 200));
    events_.BindTo(list);
    return list;
  }
  // Makes the bag with new and keeps no hold on it; callers pass it straight to AddItem of a
  // larger bag.
  static ZuGuiArgs* Item(std::initializer_list<std::pair<const char*, const char*>> data) {
    auto* item = new ZuGuiArgs();
    for (const auto& [k, v] : data) item->SetChildString(k, v);
    return item;
  }
  static void Exec(ZuWidget* w, const char16_t* command, ZuGuiArgs* args) { w->ExecCommand(command, args); }
  // Reads the rows' data, not what their labels show. Rows count from 1, and a list without a row
  // area gives an empty result.
  static std::vector<std::string> Column(ZuListView* list, const char* key) {
    std::vector<std::string> out;
    ZuVerticalScrollArea* area = list->FindRowArea();
    for (int n = 1; area && n <= area->GetItemCount(); ++n) out.push_back(area->GetRow(n)->GetGuiArg(key));
    return out;
  }
  static ZuWidget* Row(ZuListView* list, int n) { return list->FindRowArea()->GetRow(n); }
  // Deferred removals and commits run from the loop, so a test calls this before it checks their
  // results.
  void RunTasks() { velm::testing::PumpUntilIdle(); }

  // The framework, package and tags are declared before root_, so they are still there while root_
  // is destroyed.
  ScopedFramework fw_;
  TestPackage pkg_;
  ScopedWidgetTag label_;
  ScopedWidgetTag box_;
  ZuWidget root_;
  RecorderHandle events_;
};

// ---- Adding rows and their cells ----

TEST_F(ListViewTest, CellsShareTheWidthWithoutColumnsAndTakeColumnWidthsWithThem) {
  ZuListView* list = MakeList(false, {{"list_item_src", "row3.xml"}});
  ZuGuiArgs batch;
  for (const char* a : {"x", "y", "z"}) batch.AddItem(Item({{"a", a}, {"b", "2"}, {"c", "3"}}));
  Exec(list, u"AddItem", &batch);
  ASSERT_EQ(list->FindRowArea()->GetItemCount(), 3);
  ZuWidget* row = Row(list, 2);
  // Without columns the 300 px are split evenly, 100 for each of three cells. The position is
  // relative to the row: row 2 lies at y = 20 in the area, yet its cells start at y = 0.
  for (int j = 1; j <= 3; ++j)
    EXPECT_EQ(row->FindElement(IntToWString(j))->GetBounds(), ZuRect().SetXYWH((j - 1) * 100, 0, 100, 20)) << j;
  EXPECT_EQ(row->GetGuiArg("a"), "y");
  auto* label = static_cast<FixtureLabel*>(row->FindByDataSource("a"));
  EXPECT_EQ(label->text, u"y") << "every key is bound into its element";
  EXPECT_EQ(static_cast<FixtureLabel*>(row->FindByDataSource("c"))->text, u"") << "a unicode element takes the wide value";

  // With header columns 80 and 120 and no cell "1", cell "2" starts at 0 and is 120 wide.
  ZuListView* with_header = MakeList(false, {{"header", "true"}, {"list_item_src", "row_no1.xml"}});
  for (int w : {80, 120, 100}) (new ZuWidget(with_header->GetHeader()))->SetWidth(w);
  // The columns were added after MakeList had placed the list, so it is placed once more with them
  // present.
  with_header->SetPos(ZuRect().SetXYWH(0, 0, 300, 200));
  EXPECT_EQ(with_header->GetColumnWidths(), (std::vector<int>{80, 120, 100}));
  ZuGuiArgs one;
  Exec(with_header, u"AddItem", &one);
  ZuWidget* cell = Row(with_header, 1)->FindElement(u"2");
  EXPECT_EQ(cell->GetBounds(), ZuRect().SetXYWH(0, 0, 120, 20));
  EXPECT_EQ(Row(with_header, 1)->FindElement(u"9")->GetBounds(), ZuRect()) << "a cell without a column stays";
  // Columns count from 1, so with three of them both 0 and 4 are out of range and give -1.
  EXPECT_EQ(with_header->GetColumnWidth(0), -1);
  EXPECT_EQ(with_header->GetColumnWidth(4), -1);
  // Column 0 does not exist, and the answer is still true although no column is 55 px wide.
  EXPECT_TRUE(with_header->IsColumnWidth(0, 55));
}

TEST_F(ListViewTest, AChildlessTemplateRowIsPlacedInItsSlot) {
  ZuListView* list = MakeList(false, {{"list_item_src", "bare.xml"}});
  ZuGuiArgs a, b;
  a.SetChildString("id", "1");
  b.SetChildString("id", "2");
  // A bag without items is itself the data of one row, so the two calls add one row each.
  Exec(list, u"AddItem", &a);
  Exec(list, u"AddItem", &b);
  ASSERT_EQ(list->FindRowArea()->GetItemCount(), 2);
  EXPECT_EQ(Column(list, "id"), (std::vector<std::string>{"1", "2"}));
}

TEST_F(ListViewTest, AddItemFrontReversesABatchAndTemplatesComeFromTheMap) {
  ZuListView* list = MakeList(false, {{"list_item_src", "row3.xml"}, {"item_src_list", "{bare:bare.xml}"}});
  ZuGuiArgs batch;
  for (const char* a : {"a", "b", "c"}) batch.AddItem(Item({{"a", a}}));
  Exec(list, u"AddItemFront", &batch);
  // Rows go to the front one at a time: a, then b a, then c b a.
  EXPECT_EQ(Column(list, "a"), (std::vector<std::string>{"c", "b", "a"}));
  // A bag naming a key of the map builds that template; any other name falls back.
  ZuGuiArgs mapped;
  mapped.SetChildString("list_item_src", "bare");
  Exec(list, u"AddItem", &mapped);
  EXPECT_EQ(Row(list, 4)->GetChildCount(), 0);
  ZuGuiArgs unknown;
  // "bare.xml" is a file of the package but not a key of the map, whose key is "bare". The list
  // falls back to its own row3.xml, hence the three cells.
  unknown.SetChildString("list_item_src", "bare.xml");
  Exec(list, u"AddItem", &unknown);
  EXPECT_EQ(Row(list, 5)->GetChildCount(), 3);
  // "append_doc" adds one trailing row without data.
  ZuGuiArgs with_tail;
  with_tail.SetChildString("append_doc", "bare");
  with_tail.AddItem(Item({{"a", "t"}}));
  Exec(list, u"AddItem", &with_tail);
  // Three rows from the batch, one mapped, one fallen back, then the row with "t" and its trailing
  // row make 7.
  EXPECT_EQ(list->FindRowArea()->GetItemCount(), 7);
  EXPECT_FALSE(Row(list, 7)->GetGuiArgs()->HasChildren());
}

TEST_F(ListViewTest, AddItemIfNeedUpdatesMatchingRowsAndAddsTheRest) {
  ZuListView* list = MakeList(false, {{"list_item_src", "row3.xml"}});
  ZuGuiArgs first;
  first.AddItem(Item({{"a", "1"}, {"b", "old"}}));
  Exec(list, u"AddItem", &first);
  ZuGuiArgs update;
  // "Key" names the field to compare. Item 1 matches the row that is there and updates it, item 2
  // matches none and is added, and item 3 lacks the field and adds nothing.
  update.SetChildString("Key", "a");
  update.AddItem(Item({{"a", "1"}, {"b", "new"}}));
  update.AddItem(Item({{"a", "2"}}));
  update.AddItem(Item({{"b", "no key"}}));
  Exec(list, u"AddItemIfNeedByKeyValue", &update);
  EXPECT_EQ(Column(list, "a"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(Row(list, 1)->GetGuiArg("b"), "new");
  // The update has to reach the bound label as well as the row's data.
  EXPECT_EQ(static_cast<FixtureLabel*>(Row(list, 1)->FindByDataSource("b"))->text, u"new");
}

// ---- Removing ----

TEST_F(ListViewTest, RemoveItemGoesByTheFirstKeyInKeyOrder) {
  ZuListView* list = MakeList(false, {{"list_item_src", "bare.xml"}});
  ZuGuiArgs batch;
  batch.AddItem(Item({{"id", "3"}, {"name", "y"}}));
  batch.AddItem(Item({{"id", "4"}, {"name", "x"}}));
  Exec(list, u"AddItem", &batch);
  struct Case {
    const char* id;
    const char* name;
    const char* reply_key;
    const char* reply;
    std::vector<std::string> left;
  };
  // The cases build on each other. Keys are taken in sorted order, so "id" comes before "name":
  // the first case removes row 3 although "x" is the name of row 4. The second no longer finds 3
  // and does not fall back to the name, so row 4 stays.
  const Case cases[] = {
      {"3", "x", "提示", "删除成功", {"4"}},
      {"3", "x", "Error", "找不到元素", {"4"}},
  };
  for (const Case& c : cases) {
    ZuGuiArgs args;
    args.SetChildString("id", c.id);
    args.SetChildString("name", c.name);
    Exec(list, u"RemoveItem", &args);
    // The command writes its reply into the bag that carried the request, under a different key
    // for success and for failure.
    EXPECT_EQ(args.GetChildString(c.reply_key), c.reply);
    EXPECT_EQ(Column(list, "id"), c.left);
  }
  ZuGuiArgs none;
  Exec(list, u"RemoveSelect", &none);
  EXPECT_FALSE(none.HasChildren()) << "nothing selected: no reply";
}

TEST_F(ListViewTest, DeferredRemovalsRunAfterTheHandlerOnceEach) {
  ZuListView* list = MakeList(false, {{"list_item_src", "bare.xml"}});
  ZuGuiArgs batch;
  for (const char* id : {"1", "2", "3", "4"}) batch.AddItem(Item({{"id", id}}));
  Exec(list, u"AddItem", &batch);
  ZuVerticalScrollArea* area = list->FindRowArea();
  ZuGuiArgs empty;
  Exec(list, u"RemoveSelectDelay", &empty);
  EXPECT_EQ(list->PendingRowRemovalCount(), 0u) << "nothing selected: nothing queued";
  // Two different rows in one go, and one of them queued twice.
  area->SetSelectedItem(area->GetRow(1));
  Exec(list, u"RemoveSelectDelay", &empty);
  Exec(list, u"RemoveSelectDelay", &empty);
  area->SetSelectedItem(area->GetRow(3));
  Exec(list, u"RemoveSelectDelay", &empty);
  // Row 1 was queued twice and row 3 once; the repeat is dropped, which leaves two entries.
  EXPECT_EQ(list->PendingRowRemovalCount(), 2u);
  EXPECT_EQ(area->GetItemCount(), 4) << "nothing goes before the task runs";
  // A queued row removed by other means meanwhile is skipped.
  area->SetHoverItem(area->GetRow(2));
  Exec(list, u"RemoveHoverDelay", &empty);
  ZuGuiArgs by_key;
  by_key.SetChildString("id", "2");
  Exec(list, u"RemoveItem", &by_key);
  RunTasks();
  // Rows 1 and 3 went by the task and row 2 by RemoveItem, so 4 is what remains.
  EXPECT_EQ(Column(list, "id"), (std::vector<std::string>{"4"}));
  EXPECT_EQ(list->PendingRowRemovalCount(), 0u);
}

// ---- Selection data ----

TEST_F(ListViewTest, SelectionDataRepliesAndErrors) {
  ZuListView* list = MakeList(false, {{"list_item_src", "row3.xml"}, {"find_area", "true"}});
  ZuGuiArgs args;
  Exec(list, u"GetSelectData", &args);
  // The three error texts tell an empty list, a missing selection and a selected row without data
  // apart. They are compared letter by letter, "not_fond" included.
  EXPECT_EQ(args.GetChildString("error"), "no_child");
  ZuGuiArgs batch;
  batch.AddItem(Item({{"a", "1"}, {"b", "x"}}));
  // A row without data, needed for the "no_data" reply.
  batch.AddItem(Item({}));
  Exec(list, u"AddItem", &batch);
  ZuGuiArgs not_selected;
  Exec(list, u"GetSelectData", &not_selected);
  EXPECT_EQ(not_selected.GetChildString("error"), "not_fond");
  ZuVerticalScrollArea* area = list->FindRowArea();
  area->SetSelectedItem(area->GetRow(2));
  ZuGuiArgs no_data;
  Exec(list, u"GetSelectData", &no_data);
  EXPECT_EQ(no_data.GetChildString("error"), "no_data");
  area->SetSelectedItem(area->GetRow(1));
  ZuGuiArgs data;
  Exec(list, u"GetSelectData", &data);
  EXPECT_EQ(data.GetChildString("b"), "x");
  ZuGuiArgs modify;
  modify.SetChildString("b", "changed");
  // ModifySelectData writes into the row's data, whereas SetSelectData further down changes just
  // the bound element. After both, the data says "changed" and the label "shown".
  Exec(list, u"ModifySelectData", &modify);
  EXPECT_EQ(Row(list, 1)->GetGuiArg("b"), "changed");
  ZuGuiArgs show_only;
  show_only.SetChildString("b", "shown");
  Exec(list, u"SetSelectData", &show_only);
  EXPECT_EQ(Row(list, 1)->GetGuiArg("b"), "changed") << "SetSelectData leaves the data";
  EXPECT_EQ(static_cast<FixtureLabel*>(Row(list, 1)->FindByDataSource("b"))->text, u"shown");

  // "no_child" is counted on the row area even while a search result is shown.
  Exec(list, u"RemoveAll", &args);
  ZuGuiArgs find;
  find.SetChildString("Key", "a");
  find.SetChildString("Value", "1");
  // The list is empty by now, so the search finds nothing, but its area still counts as in use.
  // The reply below must nevertheless be the one for an empty row area.
  Exec(list, u"Find", &find);
  ASSERT_TRUE(list->IsSearchAreaInUse());
  ZuGuiArgs after;
  Exec(list, u"GetSelectData", &after);
  EXPECT_EQ(after.GetChildString("error"), "no_child");
}

// ---- Check boxes ----

TEST_F(ListViewTest, CheckBoxCommandsReadTheirValues) {
  ZuListView* list = MakeList(false, {{"list_item_src", "box_row.xml"}, {"header", "true"}, {"check_box_id", "box"}});
  // Stands in the header under the id "all", by which the commands further down find it.
  ZuWidget* header_box = NewFixtureCheckBox(list->GetHeader());
  header_box->SetElementId(u"all");
  ZuGuiArgs batch;
  for (const char* id : {"1", "2", "3"}) batch.AddItem(Item({{"id", id}}));
  Exec(list, u"AddItem", &batch);
  auto box = [&](int n) { return static_cast<FixtureCheckBox*>(Row(list, n)->FindElement(u"box")); };
  struct Case {
    const char16_t* command;
    const char* value;
    bool checked;
  };
  // For CheckAllItemCheckBox "1" does not check the boxes, while ExecCheckItemCheckBox takes both
  // "1" and "true". A word such as "yes" leaves them unchecked.
  const Case cases[] = {
      {u"CheckAllItemCheckBox", "1", false},  {u"CheckAllItemCheckBox", "true", true},
      {u"ExecCheckItemCheckBox", "0", false}, {u"ExecCheckItemCheckBox", "1", true},
      {u"ExecCheckItemCheckBox", "false", false}, {u"ExecCheckItemCheckBox", "yes", false},
      {u"ExecCheckItemCheckBox", "true", true},
  };
  for (const Case& c : cases) {
    ZuGuiArgs args;
    args.SetChildString("Value", c.value);
    args.SetChildString("check_id", "box");
    Exec(list, c.command, &args);
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(box(n)->checked, c.checked) << c.value;
  }
  // Three is one event for each box over both CheckAllItemCheckBox cases; the five other cases add
  // none.
  EXPECT_EQ(events_->Count("CheckBoxChanged"), 3) << "only \"CheckAllItemCheckBox\" makes the boxes raise events";
  box(2)->checked = false;
  ZuGuiArgs mixed;
  // The key is spelled this way in the command's interface and has to be written the same here.
  mixed.SetChildString("heaer_check_id", "all");
  mixed.SetChildString("check_id", "box");
  Exec(list, u"CheckItemCheckBox", &mixed);
  // Boxes 1 and 3 are checked and box 2 is not, so the header box shows the half state.
  EXPECT_TRUE(static_cast<FixtureCheckBox*>(header_box)->half);
  ZuGuiArgs clear;
  // The bag names no box, so the list goes by its own "check_box_id" attribute. The same holds for
  // ReverseSelect and GetSelectByKey.
  Exec(list, u"ClearSelect", &clear);
  for (int n = 1; n <= 3; ++n) EXPECT_FALSE(box(n)->checked);
  Exec(list, u"ReverseSelect", &clear);
  for (int n = 1; n <= 3; ++n) EXPECT_TRUE(box(n)->checked);
  ZuGuiArgs by_key;
  by_key.SetChildString("Key", "id");
  box(3)->checked = false;
  Exec(list, u"GetSelectByKey", &by_key);
  // The reply uses the value of each row's "id" as the key and the state of its box as the value.
  // Box 3 was cleared just before, hence "false".
  EXPECT_EQ(by_key.GetChildString("1"), "true");
  EXPECT_EQ(by_key.GetChildString("3"), "false");
  // A header box over rows without such boxes is checked.
  ZuGuiArgs none;
  none.SetChildString("heaer_check_id", "all");
  none.SetChildString("check_id", "nothing");
  Exec(list, u"CheckItemCheckBox", &none);
  EXPECT_TRUE(static_cast<FixtureCheckBox*>(header_box)->checked);
}

// ---- Search ----

TEST_F(ListViewTest, FindShowsMatchesEmptyResultsAndRestores) {
  ZuListView* list = MakeList(false, {{"list_item_src", "row3.xml"}, {"find_area", "true"}});
  ZuGuiArgs batch;
  for (const char* a : {"apple", "banana", "cherry"}) batch.AddItem(Item({{"a", a}}));
  Exec(list, u"AddItem", &batch);
  ZuVerticalScrollArea* search = list->GetSearchArea();
  struct Case {
    const char* key;
    const char* value;
    int shown;
    bool in_use;
  };
  // The order matters for the last case, which has to end a search that is in use. "zzz" shows
  // that a search without matches stays in use with zero rows instead of bringing the full list
  // back.
  const Case cases[] = {{"", "an", 1, true}, {"a", "cherry", 1, true}, {"", "zzz", 0, true}, {"", "", 0, false}};
  for (const Case& c : cases) {
    ZuGuiArgs args;
    args.SetChildString("Key", c.key);
    args.SetChildString("Value", c.value);
    Exec(list, u"Find", &args);
    EXPECT_EQ(search->GetItemCount(), c.shown) << c.value;
    EXPECT_EQ(list->IsSearchAreaInUse(), c.in_use) << c.value;
    EXPECT_EQ(list->FindRowArea()->GetItemCount(), 3) << "the rows stay the list's";
  }
  // The text callback searches too, without a command bag. "err" occurs inside "cherry" alone, so
  // a match may start in the middle of a value.
  list->OnSearchTextChanged(u"err");
  ASSERT_EQ(search->GetItemCount(), 1);
  EXPECT_EQ(search->GetRow(1)->GetGuiArg("a"), "cherry");
}

// ---- Context menu, disabled commands ----

TEST_F(ListViewTest, SetVisibleSubMenuChangesNothingWithHeightZero) {
  ZuListView* list = MakeList(false, {{"context_menu_src", "menu.xml"}});
  ZuWidget* menu = list->FindRowArea()->GetContextMenu();
  ASSERT_NE(menu, nullptr);
  ZuGuiArgs zero;
  zero.SetChildString("Value", "false");
  zero.SetChildString("menuid1", "m1");
  zero.SetChildString("menuid2", "m2");
  // A height of 0 makes the whole command do nothing: the entries stay visible and the width of 80
  // is not taken either.
  zero.SetChildString("newheight", "0");
  zero.SetChildString("newwidth", "80");
  Exec(list, u"SetVisibleSubMenu", &zero);
  EXPECT_TRUE(menu->FindElement(u"m1")->IsVisible());
  EXPECT_EQ(menu->GetFixedHeight(), 90);
  // Same bag with one value changed, so the height alone decides whether the entries are hidden
  // and the new size is set.
  zero.SetChildString("newheight", "40");
  Exec(list, u"SetVisibleSubMenu", &zero);
  EXPECT_FALSE(menu->FindElement(u"m1")->IsVisible());
  EXPECT_FALSE(menu->FindElement(u"m2")->IsVisible());
  EXPECT_EQ(menu->GetFixedHeight(), 40);
  EXPECT_EQ(menu->GetFixedWidth(), 80);
}

TEST_F(ListViewTest, DisableExecStopsListCommandsButNotTheBase) {
  ZuListView* list = MakeList(false, {{"list_item_src", "bare.xml"}});
  ZuGuiArgs off;
  off.SetChildString("Value", "true");
  Exec(list, u"disable_exec", &off);
  ZuGuiArgs add;
  // An empty bag would normally add one row, as the header test above shows, so a count of 0 means
  // that the command was stopped.
  Exec(list, u"AddItem", &add);
  EXPECT_EQ(list->FindRowArea()->GetItemCount(), 0);
  ZuGuiArgs hide;
  hide.SetChildString("Value", "false");
  Exec(list, u"SetVisible", &hide);
  // SetVisible is handled by the base widget and still works while the list's own commands are
  // off.
  EXPECT_FALSE(list->IsVisible());
}

// ---- Commit of a deletion ----

class CommitAnswer : public ZuWidget {
 public:
  // Takes part as a widget because the registry reports commits to its observer as a
  // "DocumentEvent".
  CommitAnswer() : ZuWidget(nullptr) {
    auto* h = MakeZuEventHandler<CommitAnswer>(this, &CommitAnswer::OnDocument);
    BindEvent(u"DocumentEvent", h);
    // The binding keeps the handler, so the reference from its creation is given up here.
    h->Release();
  }
  void OnDocument(ZuObject*, ZuGuiArgs* args) {
    ++commits;
    // The answer goes back in the same bag as the event. Without "succeed" the commit counts as
    // not confirmed.
    if (succeed) args->SetChildString("succeed", "true");
  }
  int commits = 0;
  bool succeed = true;
};

TEST_F(ListViewTest, DeleteSelCommitsOnlyForABoundList) {
  CommitAnswer observer;
  GetRemoteDocumentRegistry()->SetObserver(&observer);
  auto* doc = new ZuGuiArgs();
  auto* key = new ZuGuiArgs();
  auto* source = new ZuGuiArgs();
  // The document nests as library, shelf, books and then the items. The binding further down names
  // the same path through "document", "data_key" and "data_source".
  source->AddItem(Item({{"id", "1"}}));
  source->AddItem(Item({{"id", "2"}}));
  key->SetChild("books", source);
  doc->SetChild("shelf", key);
  GetRemoteDocumentRegistry()->StoreDocument("library", doc);
  // The unbound list comes first and changes nothing, so the bound one still finds both entries in
  // the document.
  for (bool bound : {false, true}) {
    ZuListView* list = MakeList(false, {{"list_item_src", "bare.xml"}});
    if (bound) {
      ZuGuiArgs binding;
      binding.SetChildString("bind_document", "true");
      binding.SetChildString("document", "library");
      binding.SetChildString("data_key", "shelf");
      binding.SetChildString("data_source", "books");
      // The qualified call runs the base widget's version directly and no override of it. The rows
      // come from the batch below, not from this binding.
      list->ZuWidget::BindDocument("library", &binding);
    }
    ZuGuiArgs batch;
    batch.AddItem(Item({{"id", "1"}}));
    batch.AddItem(Item({{"id", "2"}}));
    Exec(list, u"AddItem", &batch);
    list->FindRowArea()->SetSelectedItem(Row(list, 2));
    ZuGuiArgs commit;
    commit.SetChildString("Value", "DeleteSel");
    list->CommitData(&commit);
    RunTasks();
    if (!bound) {
      EXPECT_EQ(observer.commits, 0);
      EXPECT_EQ(list->FindRowArea()->GetItemCount(), 2);
    } else {
      // Once the observer has confirmed, the row leaves the list and its entry leaves the
      // document, so both end up with id 1 alone.
      EXPECT_EQ(observer.commits, 1);
      EXPECT_EQ(Column(list, "id"), std::vector<std::string>{"1"});
      EXPECT_EQ(source->ItemCount(), 1);
      EXPECT_EQ(source->GetItem(0)->GetChildString("id"), "1");
    }
  }
  // The observer is a local while the registry outlives the test, so the pointer is taken back
  // before it dangles.
  GetRemoteDocumentRegistry()->SetObserver(nullptr);
}

// ---- The event hub ----

TEST_F(ListViewTest, EditHoverNowEditsARowOfAListTooShortToScroll) {
  // Two rows never needed a scroll bar: the hovered one is still edited in place.
  ZuListView* list = MakeList(false, {{"list_item_src", "row3.xml"}, {"edit_element_id", "a"}, {"new_edit_src", "editor.xml"}});
  ZuGuiArgs items;
  items.AddItem(Item({{"a", "1"}}));
  items.AddItem(Item({{"a", "2"}}));
  Exec(list, u"AddItem", &items);
  ZuVerticalScrollArea* area = list->FindRowArea();
  ASSERT_EQ(area->GetItemCount(), 2);
  area->SetHoverItem(Row(list, 2));
  ZuGuiArgs none;
  Exec(list, u"EditHoverNow", &none);
  EXPECT_TRUE(list->IsEditing());
  // The type is "update" because the editor works on a row that already exists.
  EXPECT_EQ(list->GetEditType(), "update");
  EXPECT_EQ(area->GetEditItem(), Row(list, 2));
  ASSERT_NE(list->GetEditorWidget(), nullptr);
  // The row's position is relative to the area, so the area's own offset is added to compare it
  // with the editor's.
  EXPECT_EQ(list->GetEditorWidget()->GetY(), Row(list, 2)->GetY() + area->GetY()) << "over the edited row";
}

TEST_F(ListViewTest, RowEventsReachTheHandlersMarkedWithTheList) {
  ZuListView* list = MakeList(false, {{"list_item_src", "box_row.xml"}});
  ZuGuiArgs batch;
  batch.AddItem(Item({{"id", "7"}}));
  Exec(list, u"AddItem", &batch);
  // The event starts at the box and passes the row, which adds its data, and then the list, which
  // adds its element id under "ListView". That is why id 7 and "list" arrive in one bag.
  static_cast<FixtureCheckBox*>(Row(list, 1)->FindElement(u"box"))->Toggle();
  const ZuGuiArgs* e = events_->Find("CheckBoxChanged");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetChildString("ListView"), "list");
  EXPECT_EQ(e->GetChildString("id"), "7") << "the row adds its data";
  list->FindRowArea()->SetSelectedItem(Row(list, 1));
  EXPECT_EQ(events_->Count("ListViewSelectChanged"), 1);
  list->FindRowArea()->ClearSelection();
  EXPECT_EQ(events_->Count("ListViewSelectClear"), 1);
  // A context-menu "DELETE" removes the selected row first; the event still carries its data.
  list->FindRowArea()->SetSelectedItem(Row(list, 1));
  ZuGuiArgs menu;
  menu.SetChildString("EventName", "MenuClicked");
  menu.SetChildString("MenuId", "DELETE");
  // Fired on the list itself, so the list has to find the selected row, take its data and remove
  // it before handlers are called.
  list->FireEvent(list, &menu);
  EXPECT_EQ(list->FindRowArea()->GetItemCount(), 0);
  EXPECT_EQ(events_->Find("MenuClicked")->GetChildString("id"), "7");
}

TEST_F(ListViewTest, ModelDocumentGivesRowsInOrder) {
  ZuListView* tree = MakeList(true, {{"list_item_src", "tree.xml"}, {"model", "model.xml"}});
  // A parent comes directly before its children, so the nested "1a" stands between "1" and "2".
  EXPECT_EQ(Column(tree, "TREEID"), (std::vector<std::string>{"1", "1a", "2"}));
  EXPECT_EQ(Row(tree, 1)->GetGuiArg("name"), "一");
  auto* child = dynamic_cast<ZuTreeViewItem*>(Row(tree, 2));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->GetParentItem(), Row(tree, 1));
  EXPECT_EQ(child->GetLevel(), 1);
  // Three rows are in the area, but just "1" and "2" are top-level items.
  EXPECT_EQ(tree->GetTreeItemCount(), 2);
  // Bytes that are no XML, or stop at a NUL, add nothing or only what comes before the NUL.
  ZuListView* other = MakeList(true, {{"list_item_src", "tree.xml"}});
  const char cut[] = "<model><r TREEID='x'/>\0<r TREEID='y'/></model>";
  // sizeof less 1 leaves out the literal's closing NUL but keeps the one in the middle. What
  // stands before that one has no closing root tag, and no row comes of it.
  other->LoadModelData(cut, sizeof(cut) - 1);
  other->LoadModelData("not xml", 7);
  EXPECT_EQ(other->FindRowArea()->GetItemCount(), 0);
  // The same list still loads a proper document after the two failures. The names of the tags do
  // not matter: "m" and "r" work like "model" and "row".
  const char ok[] = "<m><r TREEID='x'/><r TREEID='y'/></m>";
  other->LoadModelData(ok, sizeof(ok) - 1);
  EXPECT_EQ(Column(other, "TREEID"), (std::vector<std::string>{"x", "y"}));
}

// ---- Trees ----

class TreeViewTest : public ListViewTest {
 protected:
  ZuListView* tree_ = nullptr;
  // Each test starts with an empty tree whose rows come from tree.xml; "more" is the map key of
  // the trailing row.
  void SetUp() override { tree_ = MakeList(true, {{"list_item_src", "tree.xml"}, {"item_src_list", "{more:more.xml}"}}); }
  // parent is a path of TREEID values joined by backslashes. An empty one adds at the top level.
  void Add(const char* parent, const char* id) {
    ZuGuiArgs args;
    args.SetChildString("AddAfter", parent);
    args.SetChildString("TREEID", id);
    Exec(tree_, u"TreeViewAdd", &args);
  }
  // Sends the ids as items of one command, so they are inserted together and keep their order.
  void AddBatch(const char* parent, std::initializer_list<const char*> ids) {
    ZuGuiArgs args;
    args.SetChildString("AddAfter", parent);
    for (const char* id : ids) args.AddItem(Item({{"TREEID", id}}));
    Exec(tree_, u"TreeViewAdd", &args);
  }
  // Gives null for a path that names no row. Tests that use the result directly rely on the path
  // being there.
  ZuTreeViewItem* At(const char* path) { return dynamic_cast<ZuTreeViewItem*>(tree_->FindTreeItemByPath(path)); }
  // The answer comes back in the request's own bag under "Value". If the command finds no row and
  // sets nothing, the result is empty.
  std::string Reply(const char16_t* command, const char* path) {
    ZuGuiArgs args;
    args.SetChildString("TREEID", path);
    Exec(tree_, command, &args);
    return args.GetChildString("Value");
  }
};

TEST_F(TreeViewTest, PathsNameRowsFromTheTopDown) {
  Add("", "a");
  Add("a", "b");
  Add("a\\b", "c");
  // "a\x" names no row, so the child is dropped and not added somewhere else.
  Add("a\\x", "lost");
  EXPECT_EQ(Column(tree_, "TREEID"), (std::vector<std::string>{"a", "b", "c"}));
  // Levels count from 0, so the third row of the path has level 2.
  EXPECT_EQ(At("a\\b\\c")->GetLevel(), 2);
  EXPECT_EQ(At("a\\x"), nullptr);
  EXPECT_EQ(At(""), nullptr);
  EXPECT_EQ(At("a\\b\\"), At("a\\b")) << "an empty last segment is dropped";
  EXPECT_EQ(At("\\a"), nullptr) << "an empty first segment names no row";
  ZuGuiArgs load;
  Exec(tree_, u"LoadFromModel", &load);
  ZuGuiArgs add_item;
  Exec(tree_, u"AddItem", &add_item);
  EXPECT_EQ(tree_->FindRowArea()->GetItemCount(), 3) << "list commands do nothing on a tree";
}

TEST_F(TreeViewTest, TheParentPathIsCachedUntilRemoveAll) {
  Add("", "a");
  Add("a", "b1");
  EXPECT_EQ(tree_->GetLastParentPath(), "a");
  ZuTreeViewItem* a = At("a");
  // The cache is used without resolving: a renamed parent still takes children by its old path.
  a->GetGuiArgs()->SetChildString("TREEID", "renamed");
  Add("a", "b2");
  EXPECT_EQ(a->GetChildCount(), 2);
  ZuGuiArgs all;
  Exec(tree_, u"RemoveAll", &all);
  // The cached parent was one of the removed rows, so it has to be forgotten with them. Otherwise
  // b3 below would go to a row that no longer exists.
  EXPECT_EQ(tree_->GetLastParentItem(), nullptr);
  EXPECT_EQ(tree_->GetTreeItemCount(), 0);
  Add("", "a");
  Add("a", "b3");
  EXPECT_EQ(At("a")->GetChildCount(), 1);
}

TEST_F(TreeViewTest, CheckDepthRefusesDuplicateIdsAtItsDepth) {
  // Depth counts from 1 at the top level, one more than GetLevel: depth 2 means the children of
  // top-level rows.
  tree_->SetAttribute("check_depth", "2");
  Add("", "a");
  Add("", "a");
  Add("", "");
  Add("", "");
  // One "a" and two rows with empty ids make 3.
  EXPECT_EQ(tree_->GetTreeItemCount(), 3) << "a second top-level a is refused, empty ids always add";
  Add("a", "b");
  Add("a", "k");
  Add("a", "k");
  EXPECT_EQ(At("a")->GetChildCount(), 2) << "depth 2 compares the TREEID";
  Add("a\\b", "k");
  Add("a\\b", "k");
  // Both rows called "k" are kept here, whereas the second "k" under "a" was refused.
  EXPECT_EQ(At("a\\b")->GetChildCount(), 2) << "depth 3 is not the check depth";
  EXPECT_EQ(tree_->GetLastParentItem(), nullptr) << "with a check depth the cache is not used";
  ZuListView* unchecked = MakeList(true, {{"check_depth", "0"}});
  // A value of 0 does not switch the check on.
  EXPECT_FALSE(unchecked->IsCheckDepthSet());
}

TEST_F(TreeViewTest, ChildrenOfACollapsedParentStayHiddenAndBatchesFollowTheLastDescendant) {
  Add("", "a");
  Add("", "z");
  // Closed before it has a child, so the new child has to take its visibility from the parent's
  // state when it is added.
  At("a")->SetExpandedFlag(false);
  Add("a", "hidden");
  EXPECT_FALSE(At("a\\hidden")->IsVisible());
  At("a")->Expand();
  EXPECT_TRUE(At("a\\hidden")->IsVisible());
  Add("a\\hidden", "deep");
  AddBatch("a", {"p", "q", "r"});
  // The batch goes after "deep", the last descendant of "a", and not after "hidden", its last
  // direct child. Otherwise it would separate "hidden" from its own child.
  EXPECT_EQ(Column(tree_, "TREEID"), (std::vector<std::string>{"a", "hidden", "deep", "p", "q", "r", "z"}));
  std::vector<std::string> children;
  for (ZuWidget* c : At("a")->GetChildItems()) children.push_back(c->GetGuiArg("TREEID"));
  // "deep" is missing because it belongs to "hidden"; the list of children holds direct children
  // in the order of the rows.
  EXPECT_EQ(children, (std::vector<std::string>{"hidden", "p", "q", "r"}));
  EXPECT_TRUE(At("a\\q")->IsVisible());
}

TEST_F(TreeViewTest, CountsAndChildDataCoverDirectChildrenOnly) {
  Add("", "a");
  AddBatch("a", {"b", "c"});
  AddBatch("a\\b", {"b1", "b2"});
  AddBatch("a\\c", {"c1", "c2"});
  // Six rows lie below "a", but two of them are its own children.
  EXPECT_EQ(Reply(u"GetChildCount", "a"), "2");
  ZuGuiArgs data;
  data.SetChildString("TREEID", "a");
  Exec(tree_, u"GetTreeItemChildData", &data);
  // The children's data is appended as items to the bag that carried the path.
  ASSERT_EQ(data.ItemCount(), 2);
  EXPECT_EQ(data.GetItem(1)->GetChildString("TREEID"), "c");
  EXPECT_EQ(Reply(u"GetChildCount", "nothing"), "");
}

TEST_F(TreeViewTest, RemovalTakesDescendantsAndForgetsTheRow) {
  Add("", "a");
  AddBatch("a", {"b", "c"});
  AddBatch("a\\b", {"b1"});
  Add("", "z");
  ZuGuiArgs remove;
  remove.SetChildString("TREEID", "a");
  Exec(tree_, u"TreeViewRemove", &remove);
  // Removing "a" takes b, b1 and c along, and the top-level count drops to the one row that is
  // left.
  EXPECT_EQ(Column(tree_, "TREEID"), std::vector<std::string>{"z"});
  EXPECT_EQ(tree_->GetTreeItemCount(), 1);
  // Deferred: the children of z go, z stays and is still found by its path.
  AddBatch("z", {"z1", "z2"});
  ZuGuiArgs children;
  children.SetChildString("TREEID", "z");
  Exec(tree_, u"TreeViewRemoveChildDelay", &children);
  // Asking twice before the task runs must not remove the children twice.
  Exec(tree_, u"TreeViewRemoveChildDelay", &children);
  // Nothing has gone yet: z and its two children are still in the area.
  EXPECT_EQ(tree_->FindRowArea()->GetItemCount(), 3);
  RunTasks();
  EXPECT_EQ(Column(tree_, "TREEID"), std::vector<std::string>{"z"});
  // The path still leads to z after its children went, so the removal of the children leaves the
  // parent's entry in place.
  EXPECT_NE(At("z"), nullptr);
  EXPECT_EQ(tree_->GetTreeItemCount(), 1);
  ZuGuiArgs later;
  later.SetChildString("TREEID", "z");
  Exec(tree_, u"TreeViewRemoveDelay", &later);
  RunTasks();
  EXPECT_EQ(tree_->FindRowArea()->GetItemCount(), 0);
  EXPECT_EQ(tree_->GetTreeItemCount(), 0);
}

TEST_F(TreeViewTest, MenuDeleteRemovesTheSubtreeSoTreeCommandsGoOn) {
  Add("", "a");
  AddBatch("a", {"b"});
  AddBatch("a\\b", {"c"});
  Add("", "z");
  tree_->FindRowArea()->SetSelectedItem(At("a\\b"));
  ZuGuiArgs menu;
  menu.SetChildString("EventName", "MenuClicked");
  menu.SetChildString("MenuId", "DELETE");
  tree_->FireEvent(tree_, &menu);
  EXPECT_EQ(Column(tree_, "TREEID"), (std::vector<std::string>{"a", "z"}));
  // The parent's own list of children has to lose "b" as well; a count of 1 would mean that it
  // still holds a removed row.
  EXPECT_EQ(Reply(u"GetChildCount", "a"), "0");
  Add("a", "again");
  EXPECT_EQ(Reply(u"GetChildCount", "a"), "1");
  tree_->FindRowArea()->SetSelectedItem(At("a"));
  menu.SetChildString("EventName", "MenuClicked");
  tree_->FireEvent(tree_, &menu);
  // "a" goes together with "again", and the commands that follow still work on z.
  EXPECT_EQ(tree_->GetTreeItemCount(), 1);
  EXPECT_EQ(Reply(u"GetChildCount", "z"), "0");
}

TEST_F(TreeViewTest, ARowRemovesItselfFromItsOwnEvent) {
  Add("", "a");
  Add("", "b");
  class Remover : public ZuGuiEventHandler {
   public:
    explicit Remover(ZuListView* tree) : tree_(tree) {}
    void Invoke(ZuObject*, ZuGuiArgs* args) override {
      // The selection made further down also raises an event here. Without this test the row would
      // be queued for removal by that event instead of by its check box.
      if (args->GetChildString("EventName") != "CheckBoxChanged") return;
      ZuGuiArgs empty;
      // Runs while the row is still raising its event, so the removal has to be the deferred one;
      // an immediate one would destroy the row underneath its own call.
      tree_->ExecCommand(u"RemoveSelectDelay", &empty);
    }
    ZuListView* tree_;
  };
  auto* remover = new Remover(tree_);
  tree_->BindEvent(u"ListViewEvent", remover);
  // The tree keeps the handler through the binding, so the reference from new is given up.
  remover->Release();
  ZuTreeViewItem* a = At("a");
  tree_->FindRowArea()->SetSelectedItem(a);
  static_cast<FixtureCheckBox*>(a->FindElement(u"EXPANDER"))->Toggle();
  EXPECT_EQ(tree_->FindRowArea()->GetItemCount(), 2) << "the row outlives its own handler";
  RunTasks();
  EXPECT_EQ(Column(tree_, "TREEID"), std::vector<std::string>{"b"});
}

TEST_F(TreeViewTest, TheExpanderAsksForDataOnceAndThenOnlyOpensAndCloses) {
  Add("", "a");
  auto* expander = static_cast<FixtureCheckBox*>(At("a")->FindElement(u"EXPANDER"));
  expander->Toggle();
  ASSERT_NE(events_->Find("CheckBoxChanged"), nullptr);
  // The row has no children yet, so the first opening marks its event with a request for data.
  EXPECT_EQ(events_->Find("CheckBoxChanged")->GetChildString("TreeNeedLoadData"), "true");
  Add("a", "child");
  // The first toggle opened the row, so this one closes it and hides the child.
  expander->Toggle();
  EXPECT_FALSE(At("a")->IsExpanded());
  EXPECT_FALSE(At("a\\child")->IsVisible());
  // Find would otherwise also see the events of the first two toggles, and the first one carries
  // the request.
  events_->Clear();
  expander->Toggle();
  EXPECT_TRUE(At("a\\child")->IsVisible());
  EXPECT_EQ(events_->Find("CheckBoxChanged")->GetChildString("TreeNeedLoadData"), "");
}

TEST_F(TreeViewTest, AFolderRowListsItsEntriesButNotDotAndDotDot) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test runs that happen at the same time out of each other's
  // folder.
  const fs::path dir = fs::temp_directory_path() / ("velm-tree-" + std::to_string(::getpid()));
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "note.txt") << "x";
  // A folder and a file whose names are not UTF-8: each lists as itself, shown by its bytes.
  fs::create_directories(dir / "odd\xff");
  std::ofstream(dir / "odd\xff" / "in\xfe.txt") << "x";
  ZuListView* dirs = MakeList(true, {{"list_item_src", "tree.xml"}});
  // In this mode the test can put in its own root row before the tree is switched to directories.
  dirs->SetAttribute("tree_view_type", "type_custom");
  ZuGuiArgs root;
  root.AddItem(Item({{"TREEID", "r"}, {"IS_DIR", "true"}, {"DIR_STR", dir.string().c_str()}}));
  // Called directly because a tree ignores the "AddItem" command, as the path test shows.
  dirs->AddListItems(u"AddItem", &root, nullptr, true);
  // Directory mode from here on (its drives are those of this machine).
  dirs->SetAttribute("tree_view_type", "type_dir");
  ASSERT_EQ(dirs->GetTreeViewType(), 1);
  ZuWidget* row = nullptr;
  // The drives of the machine are top-level rows too, so the test's row is found by its id and not
  // by its position.
  for (ZuWidget* top : dirs->GetTreeItems())
    if (top->GetGuiArg("TREEID") == "r") row = top;
  ASSERT_NE(row, nullptr);
  auto* expander = static_cast<FixtureCheckBox*>(row->FindElement(u"EXPANDER"));
  expander->Toggle();
  std::vector<std::string> names;
  ZuWidget* odd = nullptr;
  for (ZuWidget* c : static_cast<ZuTreeViewItem*>(row)->GetChildItems()) {
    names.push_back(c->GetGuiArg("DIR_NAME"));
    // DIR_STR holds the real bytes of the path and is therefore what identifies the folder;
    // DIR_NAME holds text made for display.
    if (c->GetGuiArg("DIR_STR") == (dir / "odd\xff").string()) odd = c;
  }
  // A directory gives its entries in no fixed order, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  // Folders show their full path and files just their name. The byte 0xFF appears as the four
  // characters \xFF.
  EXPECT_EQ(names, (std::vector<std::string>{(dir / "odd\\xFF").string(), (dir / "sub").string(), "note.txt"}));
  ASSERT_NE(odd, nullptr);
  static_cast<FixtureCheckBox*>(odd->FindElement(u"EXPANDER"))->Toggle();
  ASSERT_EQ(static_cast<ZuTreeViewItem*>(odd)->GetChildCount(), 1);
  // The file keeps its raw byte in DIR_STR, while DIR_NAME spells the same byte out as \xFE.
  EXPECT_EQ(static_cast<ZuTreeViewItem*>(odd)->GetChildItems()[0]->GetGuiArg("DIR_STR"), "in\xfe.txt");
  EXPECT_EQ(static_cast<ZuTreeViewItem*>(odd)->GetChildItems()[0]->GetGuiArg("DIR_NAME"), "in\\xFE.txt");
  // The second expansion only opens the row again, and raises nothing.
  expander->Toggle();
  events_->Clear();
  expander->Toggle();
  EXPECT_TRUE(events_->Names().empty());
  // Still 3 after closing and opening again; a second listing would have doubled the children.
  EXPECT_EQ(static_cast<ZuTreeViewItem*>(row)->GetChildCount(), 3);
  fs::remove_all(dir);
}

TEST_F(TreeViewTest, TrailingRowsAskForMoreChildrenOfTheirParent) {
  Add("", "a");
  ZuGuiArgs args;
  args.SetChildString("AddAfter", "a");
  args.SetChildString("append_doc", "more");
  args.AddItem(Item({{"TREEID", "b"}}));
  Exec(tree_, u"TreeViewAdd", &args);
  ASSERT_EQ(tree_->FindRowArea()->GetItemCount(), 3);
  ZuWidget* trailing = Row(tree_, 3);
  // The trailing row learns the path of its parent through "AddAfter", so its handler knows where
  // further children belong.
  EXPECT_EQ(trailing->GetGuiArg("AddAfter"), "a");
  // The trailing row counts as a child of "a" next to "b".
  EXPECT_EQ(At("a")->GetChildCount(), 2);
}

}  // namespace
