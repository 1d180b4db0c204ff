// Radio groups and check-box groups: placement, selection and its events, refusals and commits,
// commands, hooks and painting.
#include <gtest/gtest.h>

#include "controls_fixture.h"
#include "gui/controls/zu_check_box.h"
#include "gui/controls/zu_check_box_group.h"
#include "gui/controls/zu_radio_button.h"
#include "gui/core/zu_document_registry.h"
#include "gui/core/zu_widget_factory.h"

using namespace controls_test;

namespace {

// Builds radio and check-box groups under the fixture's host, places them with SetPos, then drives
// them with mouse input, commands and document values. An EventLog bound to a group records what
// its handlers hear, and a Recorder notes the hook calls made through "event_traget". For bound
// groups an Observer stands in for the document and answers each commit; it is created before the
// selection that commits. Events, hooks and the shown selection are checked separately, because
// one can change without the others.
class GroupTest : public ControlTest {
 protected:
  ZuRadioButton* RadioGroup(int items, bool horizontal = true) {
    auto* g = new ZuRadioButton(&host_, horizontal);
    g->SetAttribute("id", "grp");
    for (int i = 0; i < items; ++i) {
      ZuBaseRadioButton* item = g->AddRadioButton();
      item->SetAttribute("id", ("r" + std::to_string(i)).c_str());
      item->SetAttribute("text", ("Item " + std::to_string(i)).c_str());
    }
    return g;
  }
};

// Answers the document commits with `reply` ("" leaves them unanswered).
class Observer : public ZuWidget {
 public:
  // The answer callback writes "succeed" into the bag of the commit event itself, so the
  // committing group can read it there. It looks at `reply` when the event arrives, which lets a
  // test change the answer between two commits.
  explicit Observer(ZuWidget* parent) : ZuWidget(parent) {
    log.answer = [this](ZuGuiArgs* a) {
      if (!reply.empty()) a->SetChildString("succeed", reply);
    };
    log.Bind(this, u"DocumentEvent");
    GetRemoteDocumentRegistry()->SetObserver(this);
  }
  std::string reply = "true";
  EventLog log;
};

void BindGroup(ZuWidget* g) {
  ZuGuiArgs node;
  node.SetChildString("bind_document", "true");
  node.SetChildString("document", "doc");
  node.SetChildString("data_key", "k");
  node.SetChildString("data_source", "choice");
  // The qualified call runs the base class's version and bypasses an override in the group. This
  // bag describes the binding; a delivered value goes through the group's own BindDocument
  // instead.
  g->ZuWidget::BindDocument("choice", &node);
}

TEST_F(GroupTest, FirstItemIsSelectedAtOnceAndClicksChangeIt) {
  ZuRadioButton* g = RadioGroup(3);
  EXPECT_EQ(g->selected(), g->GetChild(0));
  g->SetPos(ZuRect().SetXYWH(0, 0, 200, 40));
  EventLog log;
  // Bound after the items were added, so the automatic selection of the first item is not in the
  // log.
  log.Bind(g, u"RadioSelect");
  // The item at x 33 (item width 15 + space 18).
  EXPECT_EQ(g->GetChild(1)->GetBounds(), ZuRect().SetXYWH(33, 0, 15, 15));
  Down(5, 5);  // the selected one again: nothing
  EXPECT_EQ(log.size(), 0u);
  // The press alone selects; no release is needed. x 36 lies in the second item, which covers 33
  // to 47.
  Down(36, 5);
  EXPECT_EQ(g->selected(), g->GetChild(1));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log.bags[0]->GetString(), "grp");
  EXPECT_EQ(log.Get(0, "ElementId"), "grp");
  EXPECT_EQ(log.Get(0, "RadioId"), "r1");
  EXPECT_EQ(log.Get(0, "RadioText"), "Item 1");
  EXPECT_EQ(log.Get(0, "EventName"), "RadioSelected");
  // A refusal keeps the previous item.
  log.answer = [](ZuGuiArgs* a) { a->SetChildString("succeed", "false"); };
  Up(36, 5);
  // The third item starts at 2 * (15 + 18) = 66, so x 69 hits it. The handler is asked, which
  // makes the second log entry, and its "false" leaves the second item selected.
  Down(69, 5);
  EXPECT_EQ(g->selected(), g->GetChild(1));
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(GroupTest, RadioPaintsTheSelectedFrames) {
  ZuRadioButton* g = RadioGroup(2);
  g->SetPos(ZuRect().SetXYWH(10, 10, 200, 40));
  const std::vector<uint32_t> c = FrameColors(6);
  EXPECT_EQ(Pixel(12, 12), Rgb(c[3]));  // selected normal
  EXPECT_EQ(Pixel(45, 12), Rgb(c[0]));  // unselected normal
  Move(45, 12);
  // The second item starts at 10 + 33 = 43, so x 45 is two pixels inside it. Its hover frame is
  // the one after its normal frame.
  EXPECT_EQ(Pixel(45, 12), Rgb(c[1]));
  // Disabled: no images; only the selected item's text.
  g->SetEnabled(false);
  // Disabling the group reaches its items too.
  EXPECT_FALSE(g->GetChild(1)->IsEnabled());
  EXPECT_EQ(Pixel(12, 12), 0xFFFFFFu);
}

TEST_F(GroupTest, RadioLayoutRowsAndColumns) {
  ZuRadioButton* row = RadioGroup(3);
  row->SetAttribute("text", "Title");
  row->SetPos(ZuRect().SetXYWH(0, 0, 300, 60));
  // A title does not move the items of a horizontal group: the third stays at y 0 and x 2 * 33 =
  // 66.
  EXPECT_EQ(row->GetChild(2)->GetBounds(), ZuRect().SetXYWH(66, 0, 15, 15));
  ZuRadioButton* col = RadioGroup(3, false);
  col->SetAttribute("item_space", "10");
  col->SetAttribute("item_width", "80");
  col->SetPos(ZuRect().SetXYWH(0, 0, 300, 200));
  // A column starts one item space, here 10, below the group's top.
  EXPECT_EQ(col->GetChild(0)->GetBounds(), ZuRect().SetXYWH(0, 10, 80, 15));
  col->SetAttribute("text", "Title");
  col->SetPos(ZuRect().SetXYWH(0, 0, 300, 200));
  // In a column the title takes 20 pixels: 20 + 10 = 30. Each further item is 15 + 10 lower, so
  // the third lies at 30 + 2 * 25 = 80.
  EXPECT_EQ(col->GetChild(0)->GetBounds(), ZuRect().SetXYWH(0, 30, 80, 15));
  EXPECT_EQ(col->GetChild(2)->GetBounds(), ZuRect().SetXYWH(0, 80, 80, 15));
}

TEST_F(GroupTest, RadioCommands) {
  ZuRadioButton* g = RadioGroup(3);
  EventLog log;
  log.Bind(g, u"AllEvent");
  // The rows run in order on one group, so the failing ones must keep "r1" from the second row.
  // The group's own id does not count as an item, and an empty id gives no reply at all.
  const struct {
    const char16_t* cmd;
    const char* key;
    const char* value;
    const char* reply;
    int selected;
  } cases[] = {
      {u"Set", "Value", "r2", "Ok", 2},        {u"Select", "id", "r1", "Ok", 1},
      {u"Select", "id", "grp", "NotFound", 1}, {u"Set", "Value", "nothing", "NotFound", 1},
      {u"Select", "id", "", "", 1},
  };
  for (const auto& c : cases) {
    ZuGuiArgs a;
    a.SetChildString(c.key, c.value);
    g->ExecCommand(c.cmd, &a);
    EXPECT_EQ(a.GetChildString("ReturnValue"), c.reply) << c.value;
    EXPECT_EQ(g->selected(), g->GetChild(c.selected)) << c.value;
  }
  // Selecting by command is silent, though the log listens to "AllEvent".
  EXPECT_EQ(log.size(), 0u);
  ZuGuiArgs get;
  g->ExecCommand(u"Get", &get);
  EXPECT_EQ(get.GetChildString("Value"), "r1");
  // Other commands do nothing to a group.
  ZuGuiArgs hide;
  hide.SetChildString("Value", "false");
  g->ExecCommand(u"SetVisible", &hide);
  EXPECT_TRUE(g->IsVisible());
  auto* empty = new ZuRadioButton(&host_);
  ZuGuiArgs none;
  empty->ExecCommand(u"Get", &none);
  // With no item to report, "Get" answers under "Error", not under "ReturnValue".
  EXPECT_EQ(none.GetChildString("Error"), "NotFound");
}

TEST_F(GroupTest, BoundRadioGroupCommitsFirst) {
  std::vector<std::string> script;
  new Recorder(&host_, &script, "rec");
  auto* observer = new Observer(&host_);
  ZuRadioButton* g = RadioGroup(3);
  g->SetAttribute("event_traget",
                  "{event:commit_succeed,find_depth:1,id:rec,func:Ok};{event:commit_error,find_depth:1,id:rec,func:Err}");
  // Bound after the items were added, so the first item's automatic selection happens before there
  // is a binding.
  BindGroup(g);
  EventLog log;
  log.Bind(g, u"RadioSelect");
  g->SelectItem(static_cast<ZuBaseRadioButton*>(g->GetChild(2)));
  // Committed: the event fires, the shown item waits for the document.
  ASSERT_EQ(observer->log.size(), 1u);
  // The chosen item's id travels under both "Value" and "value".
  EXPECT_EQ(observer->log.Get(0, "data_type"), "value");
  EXPECT_EQ(observer->log.Get(0, "Value"), "r2");
  EXPECT_EQ(observer->log.Get(0, "value"), "r2");
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(g->selected(), g->GetChild(0));
  EXPECT_EQ(script, (std::vector<std::string>{"Ok"}));
  // The document delivers the value: shown and told.
  ZuGuiArgs value;
  value.SetChildString("value", "r2");
  // This takes the group's own override, which moves the selection and fires the event a second
  // time for the same choice: once at the commit, once at the delivery.
  g->BindDocument("choice", &value);
  EXPECT_EQ(value.GetChildString("ReturnValue"), "Ok");
  EXPECT_EQ(g->selected(), g->GetChild(2));
  EXPECT_EQ(log.size(), 2u);
  // A commit that is not confirmed keeps the item and only reports the error.
  observer->reply = "";
  // Without a "succeed" answer the commit counts as failed: the error hook runs, and the select
  // event is not fired.
  g->SelectItem(static_cast<ZuBaseRadioButton*>(g->GetChild(1)));
  EXPECT_EQ(g->selected(), g->GetChild(2));
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(script, (std::vector<std::string>{"Ok", "Err"}));
}

TEST_F(GroupTest, RadioTagsNeedAGroup) {
  ZuWidgetConstructor item = GetWidgetTagConstructor("RadioButton");
  ZuWidgetConstructor group = GetWidgetTagConstructor("RadioButtonGroup");
  ASSERT_NE(item, nullptr);
  ASSERT_NE(group, nullptr);
  // The item's constructor returns null under a parent that is not a radio group, so a caller must
  // check the result.
  EXPECT_EQ(item(&host_), nullptr);
  ZuWidget* g = group(&host_);
  ZuWidget* r = item(g);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetParent(), g);
  // An item made through its tag joins the group as one from AddRadioButton does, so the first is
  // selected at once.
  EXPECT_EQ(static_cast<ZuRadioButton*>(g)->selected(), r);
}

// ---- Check-box groups ----

ZuCheckBoxGroup* CheckGroup(ZuWidget* host, int boxes, bool horizontal) {
  auto* g = new ZuCheckBoxGroup(host);
  g->SetAttribute("id", "cg");
  if (horizontal) g->SetAttribute("layout", "horizon");
  // The boxes are made through the tag constructor with the group as parent.
  // CheckBoxOutsideAGroupStandsAlone shows the same constructor leaving the listener null
  // elsewhere.
  ZuWidgetConstructor make = GetWidgetTagConstructor("CheckBox");
  for (int i = 0; i < boxes; ++i) {
    ZuWidget* box = make(g);
    box->SetAttribute("id", ("c" + std::to_string(i)).c_str());
  }
  return g;
}

TEST_F(GroupTest, CheckGroupWrapsRowsAtItsWidth) {
  ZuCheckBoxGroup* g = CheckGroup(&host_, 4, true);
  g->SetAttribute("item_width", "40");
  g->SetAttribute("item_space", "10");
  g->SetPos(ZuRect().SetXYWH(0, 0, 100, 100));
  // 0, 50, 100 in the first row, then 0 one row (item space + 17) lower.
  EXPECT_EQ(g->GetChild(0)->GetBounds(), ZuRect().SetXYWH(0, 10, 40, 17));
  EXPECT_EQ(g->GetChild(1)->GetBounds(), ZuRect().SetXYWH(50, 10, 40, 17));
  // x 100 equals the group's width and still fits. The next box would start at 150, so it wraps to
  // x 0 and y 10 + 17 + 10 = 37.
  EXPECT_EQ(g->GetChild(2)->GetBounds(), ZuRect().SetXYWH(100, 10, 40, 17));
  EXPECT_EQ(g->GetChild(3)->GetBounds(), ZuRect().SetXYWH(0, 37, 40, 17));
  ZuCheckBoxGroup* col = CheckGroup(&host_, 2, false);
  col->SetAttribute("text", "Title");
  col->SetAttribute("item_space", "5");
  col->SetPos(ZuRect().SetXYWH(0, 0, 100, 100));
  // The title's 20 plus the space of 5 gives 25; the next box is 17 + 5 lower, at 47. The width is
  // the default 15.
  EXPECT_EQ(col->GetChild(0)->GetBounds(), ZuRect().SetXYWH(0, 25, 15, 17));
  EXPECT_EQ(col->GetChild(1)->GetBounds(), ZuRect().SetXYWH(0, 47, 15, 17));
}

TEST_F(GroupTest, CheckGroupDefaults) {
  auto* g = new ZuCheckBoxGroup(&host_);
  // Unlike a radio group, a check-box group is a column unless its layout says otherwise.
  EXPECT_FALSE(g->horizontal());
  EXPECT_EQ(g->item_space(), 18);
  EXPECT_EQ(g->item_width(), 15);
  EXPECT_TRUE(g->hooks_on());
  auto* r = new ZuRadioButton(&host_);
  EXPECT_TRUE(r->horizontal());
  EXPECT_EQ(r->item_space(), 18);
  EXPECT_EQ(r->item_width(), 15);
  // The bytes run alpha, blue, green, red from the top: this is red 0, green 28, blue 48.
  EXPECT_EQ(r->title_color(), 0xFF301C00u);
}

TEST_F(GroupTest, CheckGroupCommandsEventsAndHooks) {
  std::vector<std::string> script;
  new Recorder(&host_, &script, "rec");
  ZuCheckBoxGroup* g = CheckGroup(&host_, 3, false);
  g->SetAttribute("event_traget",
                  "{event:on_full_check,find_depth:1,id:rec,func:Full};{event:on_half_check,find_depth:1,id:rec,func:Half}");
  EventLog log;
  log.Bind(g, u"AllEvent");
  // "Set" checks every box without events or hooks.
  ZuGuiArgs set;
  set.SetChildString("Value", "true");
  g->ExecCommand(u"Set", &set);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(static_cast<ZuCheckBox*>(g->GetChild(i))->IsChecked());
  EXPECT_EQ(log.size(), 0u);
  EXPECT_TRUE(script.empty());
  ZuGuiArgs odd;
  odd.SetChildString("Value", "1");
  g->ExecCommand(u"Set", &odd);
  EXPECT_TRUE(static_cast<ZuCheckBox*>(g->GetChild(0))->IsChecked());
  // Clearing one box runs "on_half_check"; checking the last one "on_full_check".
  auto* box1 = static_cast<ZuCheckBox*>(g->GetChild(1));
  // SetCheck on a box runs the group's hooks but fires no event; the log is still empty when
  // SetCheckFireEvent is called below.
  box1->SetCheck(false);
  box1->SetCheck(true);
  EXPECT_EQ(script, (std::vector<std::string>{"Half", "Full"}));
  ZuGuiArgs items;
  // Leaves the first and third boxes checked for "GetCheck", which lists checked boxes and gives
  // just the id of each.
  box1->SetCheck(false);
  g->ExecCommand(u"GetCheck", &items);
  ZuGuiArgs* list = items.GetChild("check_items");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->ItemCount(), 2);
  EXPECT_EQ(list->ItemAt(0)->GetChildString("id"), "c0");
  EXPECT_EQ(list->ItemAt(1)->GetChildString("id"), "c2");
  EXPECT_EQ(list->ItemAt(1)->GetChildren().size(), 1u);
  // A box's change reaches the group's handlers with the group's id and the group as sender.
  box1->SetCheckFireEvent(true);
  // The single entry comes from SetCheckFireEvent; the SetCheck calls before it added none.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log.Get(0, "CheckBoxGroup"), "cg");
  EXPECT_EQ(log.Get(0, "ElementId"), "c1");
  EXPECT_EQ(log.senders[0], static_cast<ZuObject*>(g));
  // "trigger_event" "true" turns the hooks off.
  script.clear();
  g->SetAttribute("trigger_event", "true");
  // The box was checked just before, so this is a real change from full to half that would run
  // "on_half_check" if the hooks were on.
  box1->SetCheck(false);
  EXPECT_TRUE(script.empty());
  g->SetAttribute("trigger_event", "false");
  box1->SetCheck(true);
  EXPECT_EQ(script, (std::vector<std::string>{"Full"}));
}

TEST_F(GroupTest, CheckBoxOutsideAGroupStandsAlone) {
  ZuWidget* box = GetWidgetTagConstructor("CheckBox")(&host_);
  auto* cb = dynamic_cast<ZuCheckBox*>(box);
  ASSERT_NE(cb, nullptr);
  EXPECT_EQ(cb->check_listener(), nullptr);
}

}  // namespace
