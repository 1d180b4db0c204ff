// Events and script calls: the parsers as tables of cases, events passed outward through binding
// containers, event targets, and click calls run through the window object.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gui/core/zu_widget.h"
#include "gui/support/widget_test_host.h"

namespace {

// A null bag gives an empty string, and a child with a null value prints as nothing after its "=".
// Pairs come in the order of GetChildren(), not the order written: {row:3,kind:book} prints as
// "kind=book;row=3;", and the expected strings in this file depend on that.
std::string Args(const ZuGuiArgs* args) {
  std::string out;
  if (!args) return out;
  for (const auto& [k, v] : args->GetChildren()) out += k + "=" + (v ? v->GetString() : "") + ";";
  return out;
}

TEST(WidgetParsers, KeyValueItems) {
  struct Case {
    const char* item;
    bool ok;
    const char* key;
    const char* value;
  } cases[] = {
      {"k:v", true, "k", "v"},   {"'k':'v'", true, "k", "v"}, {"k", true, "k", ""},    {"k:", true, "k", ""},
      {"k:v:w", false, "", ""},  {":v", false, "", ""},       {":", false, "", ""},     {"", false, "", ""},
      {"''", false, "", ""},     {"a b:c", true, "a b", "c"},
  };
  for (const Case& c : cases) {
    // Both outputs start as "x", so an empty expected value, as for "k:", proves that the parser
    // cleared the string instead of leaving it alone. After a failed parse the outputs are not
    // compared.
    std::string k = "x", v = "x";
    EXPECT_EQ(ParseKeyValue(c.item, &k, &v), c.ok) << c.item;
    if (c.ok) {
      EXPECT_EQ(k, c.key) << c.item;
      EXPECT_EQ(v, c.value) << c.item;
    }
  }
  std::string a, b;
  // Quotes go before the split at "#", so 'pop#list' gives "pop" and "list". A second "#", an
  // empty first part or no "#" at all makes the parse fail.
  EXPECT_TRUE(ParseIdPair("'pop#list'", &a, &b));
  EXPECT_EQ(a + "|" + b, "pop|list");
  EXPECT_FALSE(ParseIdPair("a#b#c", &a, &b));
  EXPECT_FALSE(ParseIdPair("#b", &a, &b));
  EXPECT_FALSE(ParseIdPair("ab", &a, &b));
}

TEST(WidgetParsers, CallStatements) {
  // A single inner "#" splits the id into frame and element, but '#a#b#c' stays whole as the
  // element id. A bad argument drops out alone: of 'k:v:w', ':v', 'k:' and 'ok:1' the last two
  // survive and give "k=;ok=1;". The four columns after ok are placeholders where ok is false.
  struct Case {
    const char* statement;
    bool ok;
    const char16_t* frame;
    const char16_t* element;
    const char16_t* function;
    const char* args;
  } cases[] = {
      {"$('#btnOk').SetVisible('Value:true');", true, u"", u"btnOk", u"SetVisible", "Value=true;"},
      {"$('#pop#list').Update();", true, u"pop", u"list", u"Update", ""},
      {"$('#a').f('x','y');", true, u"", u"a", u"f", "x=;y=;"},
      {"$('#a#b#c').f();", true, u"", u"a#b#c", u"f", ""},
      {"$('#a').f('k:v:w',':v','k:','ok:1');", true, u"", u"a", u"f", "k=;ok=1;"},
      {" $('#a').f();", false, u"", u"", u"", ""},  // must start at the first character
      {"$('#').f();", false, u"", u"", u"", ""},
      {"$('#a').();", false, u"", u"", u"", ""},
      {"$('#a').('x');", false, u"", u"", u"", ""},
      {"$('#a').f(", false, u"", u"", u"", ""},
      {"$('#a').f(x);", false, u"", u"", u"", ""},  // an argument list must begin with a quote
      {"$('#a')", false, u"", u"", u"", ""},
      {"", false, u"", u"", u"", ""},
  };
  for (const Case& c : cases) {
    auto call = ParseCall(c.statement);
    ASSERT_EQ(call != nullptr, c.ok) << c.statement;
    // A statement that was meant to fail has no call to look into. A mismatch with ok never gets
    // here, because ASSERT_EQ leaves the whole test, not just this row.
    if (!call) continue;
    EXPECT_EQ(call->frame_id, c.frame) << c.statement;
    EXPECT_EQ(call->element_id, c.element) << c.statement;
    EXPECT_EQ(call->function, c.function) << c.statement;
    EXPECT_EQ(Args(call->args.get()), c.args) << c.statement;
  }
}

TEST(WidgetParsers, CallListsDropBlanksAndBadStatements) {
  std::vector<std::unique_ptr<ZuScriptCall>> calls;
  // Five statements go in and three come out, in their order: "junk" is no call and h(x) has an
  // argument without a quote. Neither stops the parsing of what follows.
  ParseCallList(" $('#a').f('x y');\r\n\t$('#b').g(); junk; $('#c').h(x);$('#d').i();", &calls);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0]->element_id, u"a");
  EXPECT_EQ(Args(calls[0]->args.get()), "xy=;");  // blanks go before parsing, inside quotes too
  EXPECT_EQ(calls[1]->function, u"g");
  EXPECT_EQ(calls[2]->element_id, u"d");
  // The list is added to, not cleared: after an empty text the three calls from before are still
  // there.
  ParseCallList("", &calls);
  EXPECT_EQ(calls.size(), 3u);
}

TEST(WidgetParsers, BraceMaps) {
  struct Case {
    const char* text;
    bool ok;
    std::map<std::string, std::string> pairs;
  } cases[] = {
      {"{a:1, b:2}", true, {{"a", "1"}, {"b", "2"}}},
      {"{a:1,:2}", false, {{"a", "1"}}},  // the pairs before the bad item stay
      {"{}", false, {}},
      {"", false, {}},
      {"{a:1,a:2}", true, {{"a", "2"}}},
      {"{'event':'losefocus',\n 'id':'x'}", true, {{"event", "losefocus"}, {"id", "x"}}},
      {"{a}", true, {{"a", ""}}},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> out;
    EXPECT_EQ(ParseBraceMap(c.text, &out), c.ok) << c.text;
    // The map is compared for failing rows too. A repeated key keeps its last value, so
    // "{a:1,a:2}" leaves a=2, and braces without a pair count as a failure.
    EXPECT_EQ(out, c.pairs) << c.text;
  }
  std::map<std::u16string, std::u16string> wide;
  // The two overloads differ in their input: this one takes bytes and has to convert them to
  // UTF-16, while the one below takes text that is UTF-16 already.
  EXPECT_TRUE(ParseBraceMapWide(std::string("{名:值}"), &wide));
  EXPECT_EQ(wide[u"名"], u"值");
  EXPECT_TRUE(ParseBraceMapWide(std::u16string(u"{k:v}"), &wide));
  EXPECT_EQ(wide[u"k"], u"v");
}

TEST(WidgetParsers, EventTargetsAndGuiArgs) {
  // The keys event, find_depth, id and func fill fields of the target and its call. The pair left
  // over, Value:false, becomes an argument of the call.
  auto t = ParseEventTarget("{event:losefocus,find_depth:2,id:box,func:SetVisible,Value:false}");
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->valid);
  EXPECT_EQ(t->event, u"losefocus");
  EXPECT_EQ(t->find_depth, 2);
  EXPECT_EQ(t->call.element_id, u"box");
  EXPECT_EQ(t->call.function, u"SetVisible");
  EXPECT_EQ(Args(t->call.args.get()), "Value=false;");
  // Here one bad item costs the whole target, unlike ParseBraceMap, which keeps the pairs it read
  // before the bad one.
  EXPECT_EQ(ParseEventTarget("{event:x,:bad}"), nullptr);

  ZuGuiArgs bag;
  EXPECT_TRUE(ParseGuiArgs("{row:3,kind:book}", &bag));
  // The pairs land in a child named "gui_arg", not in the bag itself. That child's own text is
  // "gui_arg" too, so printing the parent bag shows "gui_arg=gui_arg;" and hides the pairs.
  ZuGuiArgs* node = bag.GetChild("gui_arg");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetString(), "gui_arg");
  EXPECT_EQ(Args(node), "kind=book;row=3;");
  EXPECT_FALSE(ParseGuiArgs("{,}", &bag));
  EXPECT_EQ(bag.GetChild("gui_arg"), node);  // a bad map changes nothing
}

TEST(WidgetParsers, StrReplaceAllResumesAfterTheReplacement) {
  std::string s = "a'b'c";
  EXPECT_TRUE(StrReplaceAll(&s, "'", ""));
  EXPECT_EQ(s, "abc");
  s = "a'b";
  // If the search resumed at the start of the replacement, it would find the quote it had just
  // written and never finish.
  EXPECT_TRUE(StrReplaceAll(&s, "'", "''"));  // a replacement holding the pattern ends
  EXPECT_EQ(s, "a''b");
}

// Senders and container ids grow together, one entry per call, so the same index in both belongs
// to the same call. The printed text is a snapshot, needed because containers overwrite
// "ContainerId" in the one bag they share. The sender pointers are for comparing, and do not keep
// the widgets alive.
struct Recorder : ZuGuiEventHandler {
  void Invoke(ZuObject* sender, ZuGuiArgs* args) override {
    senders.push_back(sender);
    container_ids.push_back(args ? args->GetChildString("ContainerId") : "");
    if (args) last = Args(args);
  }
  std::vector<ZuObject*> senders;
  std::vector<std::string> container_ids;
  std::string last;
};

TEST(WidgetEvents, EventsTravelOutwardThroughBindingContainers) {
  std::vector<std::string> order;
  struct Logged : Recorder {
    explicit Logged(std::vector<std::string>* o) : order(o) {}
    // Both handlers write to one shared log, which shows the order between containers that their
    // separate records cannot. The event must carry a bag, as it is read here without a null
    // check.
    void Invoke(ZuObject* sender, ZuGuiArgs* args) override {
      Recorder::Invoke(sender, args);
      order->push_back(args->GetChildString("ContainerId"));
    }
    std::vector<std::string>* order;
  };
  ZuWidget outer(nullptr);
  outer.element_id = u"outer";
  auto* inner = new ZuWidget(&outer);
  inner->element_id = u"inner";
  auto* button = new ZuWidget(inner);
  button->element_id = u"btn";
  inner->SetAttribute("gui_arg", "{row:7}");
  // Containers are bound from the inside out, each followed by its application handler.
  auto* inner_rec = new Logged(&order);
  auto* outer_rec = new Logged(&order);
  inner->BindAllEvent();
  inner->BindEvent(u"AllEvent", inner_rec);
  outer.BindAllEvent();
  outer.BindEvent(u"AllEvent", outer_rec);
  EXPECT_EQ(outer.GetAllEventHandlers().Count(), 1u);  // its own BindAllEvent bound nothing on itself
  // One handler comes from inner and one from outer, so BindAllEvent reaches descendants at any
  // depth here, not just direct children.
  EXPECT_EQ(button->GetAllEventHandlers().Count(), 2u);

  ZuGuiArgs event("btn");
  event.SetChildString("ElementId", "btn");
  event.SetChildString("EventName", "BtnClicked");
  // The result equals the number of handlers on the button itself, two here and zero for the
  // widget without handlers below.
  EXPECT_EQ(button->FireEvent(button, &event), 2);
  // The inner container's handlers see it first, with its id and its gui_arg text; then the event
  // goes out to the outer container, each container overwriting "ContainerId" with its own id.
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], "inner");
  EXPECT_EQ(order[1], "outer");
  // The row=7 pair sits one level deeper, under the "gui_arg" child, and Args prints a single
  // level.
  EXPECT_EQ(inner_rec->last, "ContainerId=inner;ElementId=btn;EventName=BtnClicked;gui_arg=gui_arg;");
  EXPECT_EQ(outer_rec->senders[0], static_cast<ZuObject*>(button));
  // These releases give up the references from creation. They come after the checks because the
  // test reads the recorders' fields until then.
  outer_rec->Release();
  inner_rec->Release();

  // Without handlers nothing is called, but the bag still gains "ContainerId".
  ZuWidget lonely(nullptr);
  lonely.element_id = u"lonely";
  ZuGuiArgs e2;
  EXPECT_EQ(lonely.FireEvent(&lonely, &e2), 0);
  EXPECT_EQ(e2.GetChildString("ContainerId"), "lonely");
}

TEST(WidgetEvents, BindEventNamesAndTheFrameDataEvent) {
  ZuWidget w(nullptr);
  w.element_id = u"frame1";
  auto* rec = new Recorder();
  // An unknown event name and a null handler are both ignored, so the list is still empty after
  // these two calls.
  w.BindEvent(u"Other", rec);
  w.BindEvent(u"AllEvent", nullptr);
  EXPECT_EQ(w.GetAllEventHandlers().Count(), 0u);
  w.BindEvent(u"DocumentEvent", rec);
  EXPECT_EQ(w.GetAllEventHandlers().Count(), 0u);
  EXPECT_EQ(w.GetDocumentEventHandlers().Count(), 1u);
  w.BindEvent(u"AllEvent", rec);
  // That is 1 + 2 + 1 = 4: the document list reports one handler but holds two references to it,
  // and the ignored "Other" binding added none.
  EXPECT_EQ(rec->RefCount(), 4);  // creation, document list twice, all list
  w.SetAttribute("load_data", "true");
  EXPECT_TRUE(w.IsLoadData());
  // Firing clears the flag that load_data set, and the event carries the widget's element id as
  // "FrameId".
  w.FireFrameNeedData();
  EXPECT_FALSE(w.IsLoadData());
  EXPECT_EQ(rec->last, "EventName=FrameNeedData;FrameId=frame1;");
  ZuGuiArgs commit;
  w.CommitToRemoteDocument(&commit);
  EXPECT_EQ(commit.GetChildString("EventName"), "CommitToRemoteDocument");
  EXPECT_EQ(rec->senders.back(), static_cast<ZuObject*>(&w));
  rec->Release();
}

TEST(WidgetEvents, EventTargetsRunCommandsOnTheirElements) {
  ZuWidget root(nullptr);
  auto* panel = new ZuWidget(&root);
  panel->element_id = u"panel";
  auto* field = new ZuWidget(panel);
  field->element_id = u"field";
  auto* box = new ZuWidget(&root);
  box->element_id = u"box";
  field->SetAttribute("event_traget",
                      "{event:losefocus,find_depth:2,id:box,func:SetVisible,Value:false};{event:x,:bad}");
  // Setting the attribute again adds targets, so two count for "losefocus"; the malformed one for
  // "x" was dropped alone. A depth of 2 climbs from field over panel to root, where box can be
  // found, while depth 0 stays at field. Had this second target found box, its Value:true would
  // have shown it again.
  field->SetAttribute("event_traget", "{event:losefocus,id:box,func:SetVisible,Value:true}");  // depth 0: not found
  EXPECT_EQ(field->GetEventTargets()->CountFor(u"losefocus"), 2u);
  EXPECT_EQ(field->GetEventTargets()->CountFor(u"x"), 0u);
  field->SetFocused(true);
  field->OnLoseFocus();
  EXPECT_FALSE(field->IsFocused());
  EXPECT_FALSE(box->IsVisible());
  // The flag is reset by hand, so that an event name without targets can be seen to leave it
  // alone.
  box->visible = true;
  field->FireScriptEvent(u"nothing");
  EXPECT_TRUE(box->IsVisible());
}

TEST(WidgetEvents, ClickCallsRunThroughTheWindowObject) {
  velm::testing::ScopedUiLoop loop;
  velm::testing::WidgetTestHost host(120, 80);
  host.element_id = u"root";
  auto* button = new ZuWidget(&host);
  auto* target = new ZuWidget(&host);
  target->element_id = u"target";
  // The layer is made without a parent, then joined to the host by SetParent and SetLayer.
  // '#pop#list' then finds "list" inside it, with "pop" as the frame part of the id.
  auto* layer = new ZuWidget(nullptr);
  layer->element_id = u"pop";
  layer->SetParent(&host);
  host.SetLayer(layer);
  host.forward_mode = 1;
  auto* in_layer = new ZuWidget(layer);
  in_layer->element_id = u"list";
  button->SetAttribute("onclick", "$('#target').SetVisible('Value:false'); $('#pop#list').Enable('Value:false');");
  button->SetAttribute("onclick", "$('#target').SetBkColor('RValue:300');");  // appended
  ASSERT_EQ(button->GetClickCalls().size(), 3u);
  button->RunOnClickCalls();
  EXPECT_FALSE(target->IsVisible());
  EXPECT_FALSE(in_layer->IsEnabled());
  // Of 300 just the low eight bits count: 300 - 256 = 44, which is 0x2C.
  EXPECT_EQ(target->GetBkColor(), 0xFF00002Cu);
  // The calls' own argument bags are not touched by the commands.
  EXPECT_EQ(Args(button->GetClickCalls()[0]->args.get()), "Value=false;");
}

}  // namespace
