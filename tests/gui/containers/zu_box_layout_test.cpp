/*
 * Checks how horizontal and vertical layouts divide their space among fixed, flexible and hidden
 * children, and what they do while dragged, hovered or edited in place. Most tests attach Probe
 * children, call SetPos to run the layout, and read the bounds back. The pointer tests place the
 * layout under a TestRoot and send it window messages in root coordinates. The edit tests replace
 * the panel loader and log events, and the last test builds widgets from their tag names.
 */
#include <gtest/gtest.h>

#include "container_fixtures.h"
#include "gui/core/zu_box_layout.h"
#include "gui/core/zu_scroll_bar.h"
#include "gui/core/zu_scroll_layout.h"
#include "gui/core/zu_widget_factory.h"

namespace {

using namespace containers_test;

// A child with the layout attributes a layout reads.
Probe* Child(ZuWidget* parent, const char* width = nullptr, const char* height = nullptr,
             const char* padding = nullptr) {
  // An attribute passed as null stays unset, and a child without a size along the layout's axis is
  // a flexible one that shares the leftover space.
  auto* c = new Probe(parent);
  if (width) c->SetAttribute("width", width);
  if (height) c->SetAttribute("height", height);
  if (padding) c->SetAttribute("padding", padding);
  return c;
}

TEST(HorizontalLayoutTest, FixedAndSharedWidths) {
  struct Case {
    const char* name;
    int width;
    std::vector<const char*> widths;  // null: flexible; "hidden": a hidden flexible child
    std::vector<ZuRect> want;         // per child; hidden children keep their bounds
    int content;
  };
  // Fixed widths come off first and the rest is divided in whole pixels: 301 between two children
  // gives 150 each, and the content is 300 wide with one pixel unused. When the fixed children
  // already need 160 of 100, the share is 0 rather than negative, so the last child is an empty
  // slot at 160.
  const Case cases[] = {
      {"fixed first", 300, {"100", nullptr, nullptr},
       {ZuRect(0, 0, 100, 50), ZuRect(100, 0, 200, 50), ZuRect(200, 0, 300, 50)}, 300},
      {"remainder stays empty", 301, {nullptr, nullptr}, {ZuRect(0, 0, 150, 50), ZuRect(150, 0, 300, 50)}, 300},
      {"fixed beyond the width", 100, {"80", "80", nullptr},
       {ZuRect(0, 0, 80, 50), ZuRect(80, 0, 160, 50), ZuRect(160, 0, 160, 50)}, 160},
      {"hidden child takes no space", 300, {nullptr, "hidden", nullptr},
       {ZuRect(0, 0, 150, 50), ZuRect(), ZuRect(150, 0, 300, 50)}, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZuHorizontalLayout row(nullptr);
    std::vector<Probe*> kids;
    for (const char* w : c.widths) {
      // The word is a marker of this table and must not reach the width attribute. The null test
      // comes first because a std::string cannot be built from a null pointer.
      const bool hidden = w && std::string(w) == "hidden";
      Probe* k = Child(&row, hidden ? nullptr : w);
      if (hidden) k->SetAttribute("visible", "false");
      kids.push_back(k);
    }
    // The row sits at 7, 9 while the wanted rectangles start at 0, 0: children are placed relative
    // to the row.
    row.SetPos(ZuRect().SetXYWH(7, 9, c.width, 50));
    for (size_t i = 0; i < kids.size(); ++i) EXPECT_EQ(kids[i]->GetBounds(), c.want[i]) << i;
    EXPECT_EQ(row.GetLayoutWidth(), c.content);
  }
}

TEST(HorizontalLayoutTest, PaddingMovesAndEnlargesTheSlot) {
  ZuHorizontalLayout row(nullptr);
  // The first two padding values shift the child, the last two are added to its width and height.
  // The 40 by 20 child below with -2,3,4,-1 therefore moves by -2 and 3 and becomes 44 by 19.
  Probe* padded = Child(&row, nullptr, nullptr, "5,5,5,5");
  Probe* tall = Child(&row, "40", "20", "-2,3,4,-1");
  row.SetPos(ZuRect().SetXYWH(0, 0, 140, 30));
  // The flexible child shares 100: at 5, 5, 105 wide, 35 high.
  EXPECT_EQ(padded->GetBounds(), ZuRect().SetXYWH(5, 5, 105, 35));
  // The fixed one follows the share, not the padded width.
  EXPECT_EQ(tall->GetBounds(), ZuRect().SetXYWH(100 - 2, 3, 44, 19));
}

TEST(VerticalLayoutTest, FixedAndSharedHeights) {
  ZuVerticalLayout col(nullptr);
  Probe* top = Child(&col, nullptr, "40");
  Probe* fill = Child(&col, "70");  // flexible: the full width all the same
  Probe* narrow = Child(&col, "60", "30", "2,0,0,0");
  Probe* hidden = Child(&col);
  hidden->SetAttribute("visible", "false");
  Probe* fill2 = Child(&col);
  // The fixed heights 40 and 30 leave 101 of 171, so the two visible flexible children get 50 each
  // and one pixel stays empty. The tops are then 0, 40, 90 and 120.
  col.SetPos(ZuRect().SetXYWH(0, 0, 200, 171));
  EXPECT_EQ(top->GetBounds(), ZuRect().SetXYWH(0, 0, 200, 40));
  EXPECT_EQ(fill->GetBounds(), ZuRect().SetXYWH(0, 40, 200, 50));
  EXPECT_EQ(narrow->GetBounds(), ZuRect().SetXYWH(2, 90, 60, 30));
  EXPECT_EQ(fill2->GetBounds(), ZuRect().SetXYWH(0, 120, 200, 50));
  EXPECT_EQ(hidden->placed, 0);
}

TEST(BoxLayoutTest, AutoWidthFollowsTheContent) {
  TestRoot root(500, 300);
  auto* row = new ZuHorizontalLayout(&root);
  row->SetAttribute("auto_width", "true");
  Child(row, "30");
  Child(row, "45");
  row->SetPos(ZuRect().SetXYWH(0, 0, 400, 20));
  // A row adds its children's widths, 30 + 45, and the sum replaces the 400 it was given.
  EXPECT_EQ(row->GetFixedWidth(), 75);
  EXPECT_EQ(row->GetWidth(), 75);

  auto* col = new ZuVerticalLayout(&root);
  col->SetAttribute("auto_width", "true");
  Child(col, "30", "10");
  Child(col, "90", "10");
  Probe* hidden = Child(col, "200", "10");
  hidden->SetAttribute("visible", "false");
  col->SetPos(ZuRect().SetXYWH(0, 30, 400, 100));
  // A column takes its widest visible child instead of a sum; the hidden 200 does not count.
  EXPECT_EQ(col->GetFixedWidth(), 90);

  auto* none = new ZuVerticalLayout(&root);
  none->SetAttribute("auto_width", "true");
  Child(none, nullptr, "10");
  // With auto width on, this explicit 50 does not last: no child states a width, so the layout
  // computes 0.
  none->SetAttribute("width", "50");
  none->SetPos(ZuRect().SetXYWH(0, 0, 50, 100));
  EXPECT_EQ(none->GetFixedWidth(), 0);
}

// Stands in for the separator: what it calls while dragged.
TEST(BoxLayoutTest, SeparatorResizesTheChildBefore) {
  struct Case {
    const char* name;
    int start_width;
    int offset;
    int want;
  };
  // The test sets neither limit itself. 60 - 40 would be 20 and stops at 30, and 280 + 40 would be
  // 320 and stops at 300.
  const Case cases[] = {
      {"shrinks", 120, -40, 80},
      {"not below min_width", 60, -40, 30},
      {"not above max_width", 280, 40, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZuHorizontalLayout row(nullptr);
    Probe* left = Child(&row, std::to_string(c.start_width).c_str());
    Probe* sep = Child(&row, "4");
    // A flexible last child takes up whatever the drag frees or needs.
    Child(&row);
    row.SetPos(ZuRect().SetXYWH(0, 0, 600, 40));
    row.ResizeChildBy(sep, 0);  // the press: remembers the child before
    EXPECT_EQ(sep->GetDragTarget(), left);
    EXPECT_EQ(left->GetWidth(), c.start_width);
    // Two steps show that offsets do not add up: from 120, -20 gives 100 and -40 then gives 80,
    // where summing them would give 60.
    row.ResizeChildBy(sep, c.offset / 2);
    row.ResizeChildBy(sep, c.offset);  // offsets count from the press
    EXPECT_EQ(left->GetWidth(), c.want);
    EXPECT_EQ(sep->GetX(), c.want);
    sep->SetDragTarget(nullptr);
  }
}

TEST(BoxLayoutTest, SeparatorFirstOrForeignResizesNothing) {
  ZuVerticalLayout col(nullptr);
  Probe* sep = Child(&col, nullptr, "4");
  Probe* below = Child(&col, nullptr, "50");
  Probe stranger(nullptr);
  col.SetPos(ZuRect().SetXYWH(0, 0, 100, 200));
  // None of these three has a child before it in the column: the first is at the top, the second
  // belongs to no layout and the third is null. No drag target is stored, so a later offset would
  // have nothing to resize.
  col.ResizeChildBy(sep, 0);
  col.ResizeChildBy(&stranger, 0);
  col.ResizeChildBy(nullptr, 10);
  EXPECT_EQ(sep->GetDragTarget(), nullptr);
  EXPECT_EQ(stranger.GetDragTarget(), nullptr);
  EXPECT_EQ(below->GetHeight(), 50);

  // Vertical resizing is not clamped.
  Probe* sep2 = Child(&col, nullptr, "4");
  col.ResizeChildBy(sep2, 0);
  // 50 - 45 leaves 5, well under the 30 at which the horizontal case stops.
  col.ResizeChildBy(sep2, -45);
  EXPECT_EQ(below->GetHeight(), 5);
}

// Counts loads instead of fetching a document. The override replaces the whole load, so it has to
// clear the pending flag itself.
class RemoteDocLayout : public ZuHorizontalLayout {
 public:
  RemoteDocLayout() : ZuHorizontalLayout(nullptr) {}
  int LoadRemoteDocument() override {
    ++loads;
    remote_doc_pending = false;
    return 0;
  }
  int loads = 0;
};

TEST(BoxLayoutTest, RemoteDocumentLoadsOnceWhenFirstPlaced) {
  RemoteDocLayout row;
  row.SetAttribute("resize_load_remote_doc", "books");
  row.SetPos(ZuRect().SetXYWH(0, 0, 10, 10));
  row.SetPos(ZuRect().SetXYWH(0, 0, 20, 10));
  EXPECT_EQ(row.loads, 1);
  // Setting the attribute again arms another load even with the same value, and the next SetPos
  // performs it although the size stays 20 by 10.
  row.SetAttribute("resize_load_remote_doc", "books");
  row.SetPos(ZuRect().SetXYWH(0, 0, 20, 10));
  EXPECT_EQ(row.loads, 2);
}

TEST(HorizontalLayoutTest, HoverVisibleShowsTheElementWhilePointerIsOver) {
  TestRoot root(400, 200);
  auto* row = new ZuHorizontalLayout(&root);
  row->SetAttribute("hover_visible", "tools");
  Child(row);
  Probe* tools = new Probe(row, u"tools");
  tools->SetAttribute("visible", "false");
  row->SetPos(ZuRect().SetXYWH(10, 10, 200, 40));
  // The row covers x from 10 to 210 in the root, so 50 is over it and 300 is outside.
  Send(row, WM_MOUSEMOVE, 50, 20);
  EXPECT_TRUE(tools->IsVisible());
  EXPECT_EQ(row->GetHoverTarget(), tools);
  Send(row, WM_MOUSEMOVE, 300, 20);
  EXPECT_FALSE(tools->IsVisible());
  Send(row, WM_MOUSEMOVE, 50, 20);
  EXPECT_TRUE(tools->IsVisible());
  // The stored element may go away; the layout does not reach it.
  row->DestroyChild(tools);
  EXPECT_EQ(row->GetHoverTarget(), nullptr);
  // These moves have no expectation after them: they pass by not reaching the destroyed element.
  Send(row, WM_MOUSEMOVE, 300, 20);
  Send(row, WM_MOUSEMOVE, 50, 20);
}

// The panel that "edit_widget" names, built here instead of by the widget factory.
class EditLayout : public ZuHorizontalLayout {
 public:
  explicit EditLayout(ZuWidget* parent) : ZuHorizontalLayout(parent) {}
  ZuWidget* LoadEditPanel(const std::u16string& name) override {
    // Any other name yields no panel, which the tests use as the failed load.
    if (name != u"edit_panel.xml") return nullptr;
    auto* panel = new Probe(nullptr, u"panel");
    edit = new FixtureEdit(panel, u"editor");
    // These bounds put the editor under the click at 30, 25 used later: with the row at 20, 20
    // that is 10, 5 inside the panel.
    edit->SetBoundsRect(ZuRect(0, 0, 50, 30));
    return panel;
  }
  // Null until the panel is loaded; the widget hangs under the panel and is not deleted here.
  FixtureEdit* edit = nullptr;
};

// Keeps one entry per event in each of the four vectors, so the same index describes the same
// event.
struct EventLog {
  void On(ZuObject*, ZuGuiArgs* a) {
    names.push_back(a->GetChildString("EventName"));
    ids.push_back(a->GetChildString("ElementId"));
    values.push_back(a->GetString());
    texts.push_back(a->GetChildWString("text"));
  }
  std::vector<std::string> names, ids, values;
  std::vector<std::u16string> texts;
};

TEST(HorizontalLayoutTest, InPlaceEditEndsWithAnOutsideClick) {
  TestRoot root(400, 200);
  auto* row = new EditLayout(&root);
  row->SetAttribute("id", "title_row");
  row->SetAttribute("edit_widget", "missing.xml");
  EXPECT_EQ(row->GetEditPanel(), nullptr);
  row->SetAttribute("edit_widget", "edit_panel.xml");
  row->SetAttribute("edit_element_id", "editor");
  Probe* label = Child(row);
  row->SetPos(ZuRect().SetXYWH(20, 20, 200, 30));
  EventLog log;
  auto* handler = MakeZuEventHandler(&log, &EventLog::On);
  row->BindEvent(u"AllEvent", handler);
  // The test gives up its own reference at once; the event still arrives later, so the binding
  // keeps the handler alive.
  handler->Release();

  ZuGuiArgs args;
  args.SetChildWString("Value", u"Chapter one");
  row->ExecCommand(u"EditHoverNow", &args);
  // The panel and editor are dereferenced next, so a failed start must end the test.
  ASSERT_TRUE(row->IsEditing());
  EXPECT_EQ(row->GetEditPanel()->GetBounds(), ZuRect(0, 0, 200, 30));
  EXPECT_EQ(row->edit->text, u"Chapter one");
  EXPECT_TRUE(GetCaptureWidgetHolder()->Holds(row->edit));
  EXPECT_EQ(row->FindTargetAtPoint(30, 25), row->edit);

  // Inside: the panel gets it, the children do not, and it counts as handled.
  EXPECT_TRUE(Send(row, WM_LBUTTONDOWN, 30, 25));
  EXPECT_EQ(row->edit->downs, 1);
  EXPECT_EQ(label->downs, 0);
  EXPECT_TRUE(log.names.empty());

  row->edit->text = u"Chapter 1";
  // The point lies outside the row, which spans 20 to 220 by 20 to 50. The press ends the edit,
  // sends the edited text in one event and gives up the capture, yet returns false because the
  // click itself was not consumed. The editor does not see it, so its count stays at 1.
  EXPECT_FALSE(Send(row, WM_LBUTTONDOWN, 300, 100));
  EXPECT_FALSE(row->IsEditing());
  ASSERT_EQ(log.names, std::vector<std::string>{"LayoutEditEnd"});
  EXPECT_EQ(log.ids[0], "title_row");
  EXPECT_EQ(log.values[0], "title_row");
  EXPECT_EQ(log.texts[0], u"Chapter 1");
  EXPECT_EQ(row->edit->completed, 1);
  EXPECT_EQ(row->edit->downs, 1);
  EXPECT_EQ(GetCaptureWidgetHolder()->GetWidget(), nullptr);

  // After the edit the children get the clicks again; another outside press fires nothing.
  Send(row, WM_LBUTTONDOWN, 30, 25);
  Send(row, WM_LBUTTONDOWN, 300, 100);
  // Both presses reach the label, including the one outside the row: the layout passes presses on
  // without testing the position.
  EXPECT_EQ(label->downs, 2);
  EXPECT_EQ(log.names.size(), 1u);
}

TEST(HorizontalLayoutTest, EditWithoutPanelOrEditElement) {
  TestRoot root(400, 200);
  auto* bare = new ZuHorizontalLayout(&root);
  bare->SetPos(ZuRect().SetXYWH(0, 0, 100, 20));
  // Without a factory no panel is built: the command only repaints.
  bare->SetAttribute("edit_widget", "edit_panel.xml");
  // Dropping the earlier repaints leaves just the command's own to be counted.
  root.invalidations.clear();
  ZuGuiArgs args;
  bare->ExecCommand(u"EditHoverNow", &args);
  EXPECT_FALSE(bare->IsEditing());
  EXPECT_EQ(root.invalidations.size(), 1u);

  auto* row = new EditLayout(&root);
  row->SetAttribute("edit_widget", "edit_panel.xml");
  row->SetAttribute("edit_element_id", "nothing_here");
  row->SetPos(ZuRect().SetXYWH(0, 50, 100, 20));
  EventLog log;
  auto* handler = MakeZuEventHandler(&log, &EventLog::On);
  row->BindEvent(u"AllEvent", handler);
  handler->Release();
  row->ExecCommand(u"EditHoverNow", &args);
  EXPECT_TRUE(row->IsEditing());
  // A double click outside ends the edit like a single press. No event follows, since the panel
  // has no element with the configured id to take a text from.
  Send(row, WM_LBUTTONDBLCLK, 300, 150);
  EXPECT_FALSE(row->IsEditing());
  EXPECT_TRUE(log.names.empty());
}

TEST(ContainerTagsTest, EachTagBuildsItsClass) {
  ZuWidget parent(nullptr);
  // The casts below pick children by position, so this list and those indexes must keep the same
  // order.
  for (const char* tag : {"HLayout", "VLayout", "VScrollLayout", "ArcContainer", "ScrollBar"}) {
    ZuWidgetConstructor make = GetWidgetTagConstructor(tag);
    ASSERT_NE(make, nullptr) << tag;
    ZuWidget* w = make(&parent);
    ASSERT_NE(w, nullptr) << tag;
    EXPECT_EQ(w->GetParent(), &parent);
  }
  EXPECT_NE(dynamic_cast<ZuHorizontalLayout*>(parent.GetChild(0)), nullptr);
  EXPECT_NE(dynamic_cast<ZuVerticalLayout*>(parent.GetChild(1)), nullptr);
  EXPECT_NE(dynamic_cast<ZuScrollVerticalLayout*>(parent.GetChild(2)), nullptr);
  EXPECT_NE(dynamic_cast<ZuArcWidgetContainer*>(parent.GetChild(3)), nullptr);
  auto* bar = dynamic_cast<ZuScrollBar*>(parent.GetChild(4));
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->IsHorizontal());
  EXPECT_EQ(bar->GetListener(), nullptr);
}

}  // namespace
