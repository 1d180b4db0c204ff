// The number, search and address inputs over the edit box, against the fake engine, in a headless
// window: input goes through the host's message routing as the window delivers it.
#include "gui/core/zu_widget_factory.h"
#include "gui/text/zu_ip_address_widget.h"
#include "gui/text/zu_number_widget.h"
#include "gui/text/zu_search_widget.h"
#include "text_test_util.h"

namespace {

using text_test::Key;
using text_test::Press;
using text_test::PutSkin;
using text_test::Release;
using text_test::Route;
using text_test::TextFixture;
using text_test::Type;

// Gives every pixel one grey: the tests here read the size of a skin, not its picture.
uint32_t Solid(int, int) { return 0x808080; }

struct NumberHeard : ZuNumberWidgetListener {
  std::vector<int> values;
  void OnNumberChanged(ZuNumberWidget*, int value) override { values.push_back(value); }
};

// Clones each bag it is handed, so a test can read the events after the call that raised them has
// returned, without holding the sender's own bag.
struct EventsHeard {
  std::vector<std::unique_ptr<ZuGuiArgs>> bags;
  void On(ZuObject*, ZuGuiArgs* args) { bags.emplace_back(args->Clone()); }
};

class InputsTest : public TextFixture {
 protected:
  InputsTest() {
    // Buttons of 14 x 10 (three frames side by side).
    PutSkin(u"pop_win/btn_up.png", 42, 10, Solid);
    PutSkin(u"pop_win/btn_down.png", 42, 10, Solid);
  }
  // Returns null with a failed expectation when the factory gives nothing or an object of another
  // class. The test runs on after that, so check the result where a null would be dereferenced.
  template <class T>
  T* Make(const char* tag, const ZuRect& at) {
    auto* w = dynamic_cast<T*>(GetWidgetFactory()->CreateWidget(tag, host()));
    EXPECT_NE(w, nullptr) << tag;
    if (w) w->SetPos(at);
    return w;
  }
  // The command writes its answer into the bag it was given; the key picks one entry of it, such
  // as "has_empty" for the address.
  static std::string Get(ZuWidget* w, const char* key = "Value") {
    ZuGuiArgs args;
    w->ExecCommand(u"Get", &args);
    return args.GetChildString(key);
  }
  static void Set(ZuWidget* w, const std::string& value) {
    ZuGuiArgs args;
    args.SetChildString("Value", value);
    w->ExecCommand(u"Set", &args);
  }
  // The client point at the middle of a widget.
  static ZuPoint Middle(ZuWidget* w) {
    // Mouse messages carry client coordinates of the window, so this takes the frame rectangle.
    // GetBounds would not do: it is relative to the parent, as the field at x 3 inside a widget
    // placed at x 10 shows.
    const ZuRect r = w->GetFrameRect();
    return ZuPoint(r.left + r.Width() / 2, r.top + r.Height() / 2);
  }
  // Press and release are separate steps so that a test can let time pass while the button is
  // held.
  void PressOn(ZuWidget* w) {
    const ZuPoint p = Middle(w);
    Press(host(), p.x, p.y);
  }
  void ReleaseOn(ZuWidget* w) {
    const ZuPoint p = Middle(w);
    Release(host(), p.x, p.y);
  }
  void ClickOn(ZuWidget* w) {
    PressOn(w);
    ReleaseOn(w);
  }
};

// ---- Number ----

TEST_F(InputsTest, NumberBuildsItsFieldAndButtons) {
  auto* n = Make<ZuNumberWidget>("Number", ZuRect().SetXYWH(10, 10, 80, 30));
  ASSERT_NE(n, nullptr);
  ASSERT_NE(n->GetEdit(), nullptr);
  EXPECT_TRUE(n->GetEdit()->IsNumberMode());
  EXPECT_FALSE(n->GetEdit()->IsDefaultBackground());
  // Both button heights plus 5, which is 25. The height of 30 asked for above does not count: the
  // field below is 25 high as well.
  EXPECT_EQ(n->GetFixedHeight(), 10 + 10 + 5);
  EXPECT_EQ(n->GetFixedWidth(), 14 + 32);
  // The field covers x 3 to 60 and the buttons begin at 80 - 14 - 3 = 63, so 3 pixels stay free
  // between them. The down button starts one pixel under the up button: 2 + 10 + 1 = 13.
  EXPECT_EQ(n->GetEdit()->GetBounds(), ZuRect().SetXYWH(3, 0, 80 - 23, 25));
  EXPECT_EQ(n->GetUpButton()->GetBounds(), ZuRect().SetXYWH(80 - 14 - 3, 2, 14, 10));
  EXPECT_EQ(n->GetDownButton()->GetBounds(), ZuRect().SetXYWH(80 - 14 - 3, 13, 14, 10));
  // Without a parent there is no field: "Get" answers the control error.
  ZuNumberWidget orphan(nullptr);
  EXPECT_EQ(orphan.GetEdit(), nullptr);
  EXPECT_EQ(Get(&orphan), "控件发生错误");
  EXPECT_EQ(orphan.GetNumber(), 0);
}

TEST_F(InputsTest, NumberAtItsMaximumStillAnnouncesTheValue) {
  auto* n = Make<ZuNumberWidget>("Number", ZuRect().SetXYWH(10, 10, 80, 30));
  NumberHeard heard;
  n->SetListener(&heard);
  EventsHeard events;
  auto* handler = MakeZuEventHandler<EventsHeard>(&events, &EventsHeard::On);
  n->BindEvent(u"AllEvent", handler);
  // Gives back the test's own reference. Events still arrive below, so the binding keeps the
  // handler alive by itself.
  handler->Release();
  n->SetAttribute("max_number", "10");
  // "Set" announces nothing: after the click below there is exactly one event, and the listener
  // has heard one value.
  Set(n, "10");
  ClickOn(n->GetUpButton());
  EXPECT_EQ(Get(n), "10");
  ASSERT_EQ(events.bags.size(), 1u);
  EXPECT_EQ(events.bags[0]->GetChildString("EventName"), "NumberChanged");
  EXPECT_EQ(events.bags[0]->GetChildString("Number"), "10");
  EXPECT_EQ(heard.values, std::vector<int>({10}));
  // Down steps one.
  ClickOn(n->GetDownButton());
  EXPECT_EQ(Get(n), "9");
  EXPECT_EQ(events.bags.back()->GetChildString("Number"), "9");
}

TEST_F(InputsTest, HoldingDownRepeatsFromTheFourthTickAndStopsAtTheMinimum) {
  auto* n = Make<ZuNumberWidget>("Number", ZuRect().SetXYWH(10, 10, 80, 30));
  NumberHeard heard;
  n->SetListener(&heard);
  // Set after the listener is in place, yet 5 is missing from the values heard: a number given by
  // code is not reported, while a step by button is.
  n->SetNumber(5);
  PressOn(n->GetDownButton());
  EXPECT_TRUE(n->IsRepeating());
  // A tick comes every 100 ms and the first three change nothing, so 300 ms leave the 5 alone. The
  // 1000 ms in all make ten ticks; ticks 4 to 10 each report a value, seven in total.
  Run(300);
  EXPECT_EQ(Get(n), "5");
  Run(100);  // the fourth tick
  EXPECT_EQ(Get(n), "4");
  Run(400);
  EXPECT_EQ(Get(n), "0");
  Run(200);
  EXPECT_EQ(Get(n), "0");
  // Each tick told the value shown, the bound 0 included.
  EXPECT_EQ(heard.values, std::vector<int>({4, 3, 2, 1, 0, 0, 0}));
  ReleaseOn(n->GetDownButton());
  EXPECT_FALSE(n->IsRepeating());
  Run(500);
  EXPECT_EQ(Get(n), "0");
}

TEST_F(InputsTest, DisabledNumberGreysItsTextAndRefusesTyping) {
  auto* n = Make<ZuNumberWidget>("Number", ZuRect().SetXYWH(10, 10, 80, 30));
  ZuRichEdit* field = n->GetEdit()->GetRichEdit();
  n->OnEnableChanged(false);
  EXPECT_EQ(field->GetTextColor(), 0xff9d9da1u);
  // The field gets the focus first, so the digit has a place to go and its absence comes from the
  // disabled state.
  field->SetFocus();
  Type(host(), u"7");
  EXPECT_EQ(Get(n), "");
  n->OnEnableChanged(true);
  EXPECT_EQ(field->GetTextColor(), 0xfe3a1c00u);
}

TEST_F(InputsTest, NumberBindingShowsTheValue) {
  auto* n = Make<ZuNumberWidget>("Number", ZuRect().SetXYWH(10, 10, 80, 30));
  ZuGuiArgs with_value;
  // The binding reads the lower-case child "value", unlike the "Value" of "Set". When that child
  // is empty, the bag's own text is used, which is how "12" gets in below.
  with_value.SetChildString("value", "7");
  n->BindDocument("doc", &with_value);
  EXPECT_EQ(Get(n), "7");
  ZuGuiArgs own("12");
  own.SetChildString("value", "");
  n->BindDocument("doc", &own);
  EXPECT_EQ(Get(n), "12");
  // "SetNumber" takes any text; the next typed change corrects it.
  ZuGuiArgs abc;
  abc.SetChildString("Number", "abc");
  n->ExecCommand(u"SetNumber", &abc);
  EXPECT_EQ(Get(n), "abc");
}

// ---- Search ----

struct SearchHeard : ZuSearchWidgetListener {
  std::vector<std::u16string> texts;
  void OnSearchTextChanged(const std::u16string& text) override { texts.push_back(text); }
};

TEST_F(InputsTest, SearchImageSizesTheWidget) {
  PutSkin(u"test/search_bk.png", 200, 24, Solid);
  auto* s = Make<ZuSearchWidget>("Search", ZuRect().SetXYWH(10, 10, 100, 24));
  ASSERT_NE(s, nullptr);
  s->SetAttribute("image", "test/search_bk.png");
  // The image is 200 wide and the widget takes half of that, with the full height of 24.
  EXPECT_EQ(s->GetFixedWidth(), 100);
  EXPECT_EQ(s->GetFixedHeight(), 24);
}

TEST_F(InputsTest, SearchClearButtonFollowsTheText) {
  PutSkin(u"test/search_clear.png", 36, 12, Solid);
  auto* s = Make<ZuSearchWidget>("Search", ZuRect().SetXYWH(10, 10, 200, 24));
  s->SetAttribute("btn_image", "test/search_clear.png");
  s->SetAttribute("tip_text", "find");
  // Make placed the widget before it had a button image, so it is placed again once the attributes
  // are in.
  s->SetPos(ZuRect().SetXYWH(10, 10, 200, 24));
  SearchHeard heard;
  static_cast<ZuSearchWidgetInterface*>(s)->SetSearchListener(&heard);
  EXPECT_FALSE(s->GetClearButton()->IsVisible());
  EXPECT_TRUE(s->IsTipShown());
  ZuRichEdit* field = s->GetEdit()->GetRichEdit();
  const ZuRect fr = field->GetFrameRect();
  Press(host(), fr.left + 5, fr.top + 5);
  Release(host(), fr.left + 5, fr.top + 5);
  EXPECT_TRUE(field->IsFocused());
  // Focus is enough to hide the tip; no character has been typed yet.
  EXPECT_FALSE(s->IsTipShown());
  Type(host(), u"a");
  EXPECT_TRUE(s->GetClearButton()->IsVisible());
  Type(host(), u"\b");
  EXPECT_FALSE(s->GetClearButton()->IsVisible());
  // Two characters make two reports, "a" and then "ab", while the clear button empties the field
  // with a single report of "".
  Type(host(), u"ab");
  ASSERT_TRUE(s->GetClearButton()->IsVisible());
  ClickOn(s->GetClearButton());
  EXPECT_FALSE(s->GetClearButton()->IsVisible());
  EXPECT_EQ(s->GetEdit()->GetText(), u"");
  EXPECT_EQ(heard.texts, std::vector<std::u16string>({u"a", u"", u"a", u"ab", u""}));
}

// ---- Address ----

class AddressTest : public InputsTest {
 protected:
  AddressTest() {
    ip = Make<ZuIpAddressWidget>("IpAddr", ZuRect().SetXYWH(10, 10, 174, 30));
  }
  ZuRichEdit* Field(int i) { return ip->GetOctet(i)->GetRichEdit(); }
  // Clicks just inside the left edge. No test relies on where the caret lands in a filled octet:
  // the octet is empty, or the next key is the dot.
  void Focus(int i) {
    const ZuRect r = ip->GetOctet(i)->GetFrameRect();
    Press(host(), r.left + 2, r.top + 5);
    Release(host(), r.left + 2, r.top + 5);
  }
  // Looks at all four octets even after a hit, so a second focused one is reported as a failure.
  // Gives -1 when none has the focus.
  int Focused() {
    int which = -1;
    for (int i = 0; i < 4; ++i)
      if (Field(i)->IsFocused()) {
        EXPECT_EQ(which, -1) << "two octets focused";
        which = i;
      }
    return which;
  }
  // Start and end of the octet's selection; the two are equal when there is just a caret.
  std::pair<int, int> Sel(int i) {
    int a = 0, b = 0;
    Field(i)->GetSelection(&a, &b);
    return {a, b};
  }
  ZuIpAddressWidget* ip = nullptr;
};

TEST_F(AddressTest, GetAndSet) {
  ASSERT_NE(ip, nullptr);
  // An empty octet reads as 0 in the address, so "has_empty" is what tells an untouched field from
  // a typed zero.
  EXPECT_EQ(Get(ip), "0.0.0.0");
  EXPECT_EQ(Get(ip, "has_empty"), "true");
  // A part of "0" leaves its octet empty. The address still reads back the same, but "has_empty"
  // stays true.
  Set(ip, "10.0.2.1");
  EXPECT_EQ(ip->GetOctet(0)->GetText(), u"10");
  EXPECT_EQ(ip->GetOctet(1)->GetText(), u"");
  EXPECT_EQ(Get(ip), "10.0.2.1");
  EXPECT_EQ(Get(ip, "has_empty"), "true");
  // Parts after the fourth are dropped, here the 99.
  Set(ip, "192.168.1.20.99");
  EXPECT_EQ(Get(ip), "192.168.1.20");
  EXPECT_EQ(Get(ip, "has_empty"), "false");
  Set(ip, "");
  EXPECT_EQ(Get(ip), "0.0.0.0");
}

TEST_F(AddressTest, FullOctetMovesTheNextDigitOn) {
  Focus(0);
  ASSERT_EQ(Focused(), 0);
  // Three digits fill the first octet; the fourth lands in the next one, with the caret behind it
  // at 1.
  Type(host(), u"1234");
  EXPECT_EQ(ip->GetOctet(0)->GetText(), u"123");
  EXPECT_EQ(ip->GetOctet(1)->GetText(), u"4");
  EXPECT_EQ(Focused(), 1);
  EXPECT_EQ(Sel(1), std::make_pair(1, 1));
}

TEST_F(AddressTest, DotBackspaceAndRightMoveBetweenOctets) {
  Set(ip, "1.22.33.4");
  Focus(1);
  ASSERT_EQ(Focused(), 1);
  // "." selects the next octet's text.
  Type(host(), u".");
  EXPECT_EQ(Focused(), 2);
  EXPECT_EQ(Sel(2), std::make_pair(0, 2));
  // Right at the end of the third goes to the start of the fourth.
  Key(host(), VK_END);
  Key(host(), VK_RIGHT);
  EXPECT_EQ(Focused(), 3);
  EXPECT_EQ(Sel(3), std::make_pair(0, 0));
  // At the end of the fourth nothing happens.
  Key(host(), VK_END);
  Key(host(), VK_RIGHT);
  EXPECT_EQ(Focused(), 3);
  // Backspace in an empty third octet puts the caret at the end of the second.
  Set(ip, "1.22.0.4");
  Focus(2);
  ASSERT_EQ(Focused(), 2);
  Key(host(), VK_BACK);
  EXPECT_EQ(Focused(), 1);
  EXPECT_EQ(Sel(1), std::make_pair(2, 2));
}

}  // namespace
