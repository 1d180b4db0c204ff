// The check box and the expander: frames of the classic face, clicks, refusals and commits, the
// switch's slide, commands, binding and the event bag.
#include "gui/controls/zu_check_box.h"

#include <gtest/gtest.h>

#include "controls_fixture.h"
#include "gui/core/zu_document_registry.h"
#include "gui/core/zu_widget_anime.h"
#include "gui/draw/zu_image.h"
#include "gui/draw/zu_style_sheet.h"

using namespace controls_test;

namespace {

// Drives check boxes and an expander with simulated mouse input, then checks the pixels drawn and
// who hears of a change. A change can reach the listener, bound event handlers and, for a bound
// box, the document observer, and either of the last two can turn a click back. The fixture builds
// the box, its binding and a small stored document, while the listener and logs keep what arrived,
// in order. Document tests set up the observer and the stored document before they bind and click.
struct CheckListener : ZuCheckBoxListener {
  std::vector<bool> states;
  int clicks = 0;
  void OnCheckBoxChanged(ZuWidget*, bool checked) override { states.push_back(checked); }
  void OnCheckBoxClicked(ZuWidget*) override { ++clicks; }
};

// The document observer: answers every commit with `reply` ("" leaves it unanswered).
class DocumentObserver : public ZuWidget {
 public:
  explicit DocumentObserver(ZuWidget* parent) : ZuWidget(parent) {
    // Reads reply when a commit arrives, not when the observer is built, so a test can change the
    // answer between two clicks.
    log.answer = [this](ZuGuiArgs* a) {
      if (!reply.empty()) a->SetChildString("succeed", reply);
    };
    log.Bind(this, u"DocumentEvent");
    GetRemoteDocumentRegistry()->SetObserver(this);
  }
  std::string reply = "true";
  EventLog log;
};

class CheckBoxTest : public ControlTest {
 protected:
  // The box takes its own size, 14 by 14 in the classic look, and so covers 10 to 23 both ways.
  // That is why the tests aim at (15, 15).
  ZuCheckBox* Box(CheckListener* listener = nullptr) {
    auto* box = new ZuCheckBox(&host_, listener);
    box->SetAttribute("id", "box");
    box->SetPos(ZuRect().SetXYWH(10, 10, box->GetWidth(), box->GetHeight()));
    return box;
  }
  void Bind(ZuCheckBox* box) {
    ZuGuiArgs node;
    node.SetChildString("bind_document", "true");
    node.SetChildString("document", "doc");
    node.SetChildString("data_key", "opts");
    node.SetChildString("data_source", "flag");
    // The qualified call runs the base class's binding directly. The box's own BindDocument, which
    // can take a check state from the node, stays out of it.
    box->ZuWidget::BindDocument("flag", &node);
  }
  // Builds doc / opts / flag with the value "0", the same path that Bind names through document,
  // data_key and data_source.
  void StoreDocument() {
    auto* doc = new ZuGuiArgs();
    auto* opts = new ZuGuiArgs();
    opts->SetChild("flag", new ZuGuiArgs(std::string("0")));
    doc->SetChild("opts", opts);
    GetRemoteDocumentRegistry()->StoreDocument("doc", doc);
  }
  // Gives an empty string when the document is not stored. A stored document must have both opts
  // and flag, since neither lookup is checked.
  std::string StoredFlag() {
    ZuGuiArgs* doc = GetRemoteDocumentRegistry()->FindDocument("doc");
    return doc ? doc->GetChild("opts")->GetChild("flag")->GetString() : "";
  }
};

TEST_F(CheckBoxTest, ClassicFramesByStateAndCheck) {
  ZuCheckBox* box = Box();
  EXPECT_EQ(box->GetWidth(), 14);
  EXPECT_EQ(box->GetHeight(), 14);
  // Frame i starts at x = 14 * i, so c[4] is the checked hover frame at 56 and c[5] the checked
  // pressed frame at 70.
  const std::vector<uint32_t> c = FrameColors(9);
  // Unchecked normal, hover, pressed: x 0, 14, 28; checked: x 42, 56, 70.
  EXPECT_EQ(Pixel(15, 15), Rgb(c[0]));
  Move(15, 15);
  EXPECT_EQ(Pixel(15, 15), Rgb(c[1]));
  Down(15, 15);
  EXPECT_EQ(Pixel(15, 15), Rgb(c[2]));
  Up(15, 15);
  EXPECT_TRUE(box->IsChecked());
  // The pointer is still over the box after the release, so the hover frame shows. The normal
  // frame c[3] needs the Leave below.
  EXPECT_EQ(Pixel(15, 15), Rgb(c[4]));
  Leave();
  EXPECT_EQ(Pixel(15, 15), Rgb(c[3]));
  Move(15, 15);
  Down(15, 15);
  EXPECT_EQ(Pixel(15, 15), Rgb(c[5]));
  SavePng("check_box.png");
}

TEST_F(CheckBoxTest, HalfCheckLookAndClick) {
  ZuCheckBox* box = Box();
  box->SetAttribute("half_check", "true");
  // The rectangle is set again because it must use the size the box reports after half_check is
  // on.
  box->SetPos(ZuRect().SetXYWH(10, 10, box->GetWidth(), box->GetHeight()));
  EXPECT_EQ(box->GetWidth(), 14);
  box->SetHalfCheck();
  // Three check states with three pointer states each make nine frames, 9 * 14 = 126 pixels. The
  // frame at x = 112 is therefore index 112 / 14 = 8.
  const std::vector<uint32_t> c = FrameColors(9);
  Move(15, 15);
  Down(15, 15);
  // Half-checked pressed: x = 126 * 2 / 3 + 14 * 2 = 112.
  EXPECT_EQ(Pixel(15, 15), Rgb(c[8]));
  Up(15, 15);
  // A click on a half-checked box checks it.
  EXPECT_TRUE(box->IsChecked());
  EXPECT_FALSE(box->IsHalfChecked());
}

TEST_F(CheckBoxTest, EventBagAndListenerOrder) {
  CheckListener listener;
  ZuCheckBox* box = Box(&listener);
  box->SetAttribute("data_source", "src");
  box->SetAttribute("text", "Label");
  EventLog log;
  // This runs inside the event, so comparing the two counts shows whether the listener heard of
  // the change before the handlers did.
  log.answer = [&](ZuGuiArgs*) { EXPECT_EQ(listener.states.size(), log.size()); };
  log.Bind(box, u"CheckBoxChanged");
  Click(15, 15);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log.bags[0]->GetString(), "box");
  EXPECT_EQ(log.Get(0, "ElementId"), "box");
  EXPECT_EQ(log.Get(0, "data_source"), "src");
  EXPECT_EQ(log.Get(0, "CheckValue"), "true");
  EXPECT_EQ(log.Get(0, "Value"), "true");
  // Child names are case-sensitive: "Value" carries the word and "value" the digit for the same
  // state.
  EXPECT_EQ(log.Get(0, "value"), "1");
  EXPECT_EQ(log.Get(0, "EventName"), "CheckBoxChanged");
  EXPECT_EQ(log.Get(0, "Text"), "Label");
  EXPECT_EQ(log.senders[0], static_cast<ZuObject*>(box));
  // "clicked" handlers are not taken by a box.
  EventLog clicked;
  clicked.Bind(box, u"clicked");
  Click(15, 15);
  EXPECT_EQ(clicked.size(), 0u);
  // The second CheckBoxChanged proves that the click landed, so the empty clicked log is not just
  // a missed press.
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(CheckBoxTest, RefusedClickRevertsAndCommitsNothing) {
  std::vector<std::string> script;
  new Recorder(&host_, &script, "rec");
  // This observer would accept a commit, so a stored flag that is still "0" at the end means none
  // was made.
  new DocumentObserver(&host_);
  StoreDocument();
  CheckListener listener;
  ZuCheckBox* box = Box(&listener);
  box->SetAttribute("event_traget", "{event:on_true,find_depth:1,id:rec,func:OnTrue};{event:on_false,find_depth:1,id:rec,func:OnFalse}");
  Bind(box);
  EventLog log;
  log.answer = [](ZuGuiArgs* a) { a->SetChildString("succeed", "false"); };
  log.Bind(box, u"CheckBoxChanged");
  Click(15, 15);
  EXPECT_FALSE(box->IsChecked());
  // The listener saw the new state, then the one the box shows again.
  EXPECT_EQ(listener.states, (std::vector<bool>{true, false}));
  // The target follows the state the box ends in, not the one the click tried to set, so only
  // OnFalse runs.
  EXPECT_EQ(script, (std::vector<std::string>{"OnFalse"}));
  EXPECT_EQ(StoredFlag(), "0");
}

TEST_F(CheckBoxTest, CommitsToTheBoundDocument) {
  std::vector<std::string> script;
  new Recorder(&host_, &script, "rec");
  auto* observer = new DocumentObserver(&host_);
  StoreDocument();
  CheckListener listener;
  ZuCheckBox* box = Box(&listener);
  box->SetAttribute("event_traget",
                    "{event:commit_succeed,find_depth:1,id:rec,func:Ok};{event:commit_error,find_depth:1,id:rec,func:Err};"
                    "{event:on_true,find_depth:1,id:rec,func:OnTrue};{event:on_false,find_depth:1,id:rec,func:OnFalse}");
  Bind(box);
  Click(15, 15);
  EXPECT_TRUE(box->IsChecked());
  EXPECT_EQ(StoredFlag(), "1");
  ASSERT_EQ(observer->log.size(), 1u);
  EXPECT_EQ(observer->log.Get(0, "data_type"), "bool");
  EXPECT_EQ(observer->log.Get(0, "bool"), "1");
  EXPECT_EQ(observer->log.Get(0, "Value"), "true");
  EXPECT_EQ(observer->log.Get(0, "document"), "doc");
  // The commit result is reported before the state event, so Ok comes ahead of OnTrue.
  EXPECT_EQ(script, (std::vector<std::string>{"Ok", "OnTrue"}));

  // Unanswered: the box shows its state from before the click; the listener heard twice.
  script.clear();
  listener.states.clear();
  observer->reply = "";
  Click(15, 15);
  EXPECT_TRUE(box->IsChecked());
  EXPECT_EQ(listener.states, (std::vector<bool>{false, true}));
  // The click tried to clear a checked box. The failed commit restores the check, so OnTrue
  // follows Err although the state is the same as before.
  EXPECT_EQ(script, (std::vector<std::string>{"Err", "OnTrue"}));
  EXPECT_EQ(StoredFlag(), "1");

  // The command "CommitData" unanswered keeps the state and reports the error.
  script.clear();
  ZuGuiArgs none;
  box->ExecCommand(u"CommitData", &none);
  EXPECT_TRUE(box->IsChecked());
  // The command tries no new state, so unlike the failed click it runs neither OnTrue nor OnFalse.
  EXPECT_EQ(script, (std::vector<std::string>{"Err"}));
}

TEST_F(CheckBoxTest, UnboundBoxKeepsItsStateWithoutACommit) {
  auto* observer = new DocumentObserver(&host_);
  // With no answer, a commit would fail and undo the click. A box that stays checked and an empty
  // log together show that no commit was tried.
  observer->reply = "";
  ZuCheckBox* box = Box();
  Click(15, 15);
  EXPECT_TRUE(box->IsChecked());
  EXPECT_EQ(observer->log.size(), 0u);
}

TEST_F(CheckBoxTest, SwitchSlidesAndIgnoresClicksMeanwhile) {
  ASSERT_TRUE(GetStyleSheet()->Parse(
      "#switch_t{basic:{width:'40';height:'20';cursor:'hand';};"
      "normal:{bkcolor:'255,200,200,200';bordercolor:'255,255,255,255';};"
      "selected:{bkcolor:'255,0,160,0';bordercolor:'255,255,255,255';textcolor:'50,0,0,0';};};"));
  CheckListener listener;
  auto* box = new ZuCheckBox(&host_, &listener);
  box->SetAttribute("class", "switch_t");
  EXPECT_EQ(box->GetWidth(), 40);
  EXPECT_EQ(box->GetHeight(), 20);
  box->SetPos(ZuRect().SetXYWH(100, 100, 40, 20));
  // The selected bkcolor '255,0,160,0' is alpha, red, green, blue, and 160 is 0xA0, which gives
  // 0x00A000 without the alpha.
  const uint32_t track_on = 0x00A000;
  // Knob body at the left end while off: the left of the knob is white, the right end shows track.
  EXPECT_EQ(Pixel(110, 110), 0xFFFFFFu);
  Click(120, 110);
  EXPECT_TRUE(box->IsChecked());
  EXPECT_TRUE(box->IsSlideRunning());
  // A second click during the slide toggles nothing.
  Run(100);
  Click(120, 110);
  EXPECT_TRUE(box->IsChecked());
  EXPECT_EQ(listener.states.size(), 1u);
  Run(300);
  EXPECT_FALSE(box->IsSlideRunning());
  // The knob sits at the right end: its body there, the track showing at the left.
  EXPECT_EQ(Pixel(130, 110), 0xFFFFFFu);
  // The knob is 20 wide in a 40-wide box at x 100, so when on it covers 120 to 139 and x 112 is
  // bare track.
  EXPECT_EQ(Pixel(112, 110), track_on);
  ASSERT_NE(box->knob_shadow(), nullptr);
  EXPECT_EQ(box->knob_shadow()->Width(), 20);
  SavePng("switch_on.png");
}

TEST_F(CheckBoxTest, CommandsAndSetters) {
  CheckListener listener;
  ZuCheckBox* box = Box(&listener);
  ZuGuiArgs a;
  a.SetChildString("CheckValue", "true");
  box->ExecCommand(u"SetCheck", &a);
  EXPECT_TRUE(box->IsChecked());
  ZuGuiArgs g;
  box->ExecCommand(u"Get", &g);
  EXPECT_EQ(g.GetChildString("Value"), "true");
  EXPECT_EQ(g.GetChildString("value"), "1");
  ZuGuiArgs gc;
  box->ExecCommand(u"GetCheck", &gc);
  EXPECT_EQ(gc.GetChildString("CheckValue"), "true");
  // "Set" "0" on a hidden box with "assign_visible" shows and clears it.
  box->SetAttribute("assign_visible", "true");
  box->SetVisible(false);
  ZuGuiArgs s;
  s.SetChildString("Value", "0");
  box->ExecCommand(u"Set", &s);
  EXPECT_TRUE(box->IsVisible());
  EXPECT_FALSE(box->IsChecked());
  ZuGuiArgs h;
  h.SetChildString("Value", "half");
  box->ExecCommand(u"Set", &h);
  EXPECT_TRUE(box->IsHalfChecked());
  // SetCheckFireEvent with the state it has fires nothing; a change fires without the listener.
  EventLog log;
  log.Bind(box, u"AllEvent");
  // Earlier commands may already have reached the listener, so the later checks compare with this
  // count instead of zero.
  const size_t heard = listener.states.size();
  // The box is half-checked at this point, yet asking for false raises no event: half counts as
  // not checked in that comparison.
  box->SetCheckFireEvent(false);
  EXPECT_EQ(log.size(), 0u);
  box->SetCheckFireEvent(true);
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(listener.states.size(), heard);
  box->SetCheckNoNotify(false);
  EXPECT_EQ(listener.states.size(), heard);
}

TEST_F(CheckBoxTest, BindDocumentValues) {
  const struct {
    const char* own;
    const char* bool_child;
    int want;  // 1 checked, 0 cleared, -1 unchanged
  } cases[] = {{"1", nullptr, 1},      {"true", nullptr, 1},  {"0", nullptr, 0}, {"false", nullptr, 0},
               {"maybe", nullptr, -1}, {"maybe", "1", 1},     {"", "0", 0},      {"", "x", -1}};
  for (const auto& c : cases) {
    CheckListener listener;
    ZuCheckBox* box = Box(&listener);
    // Starting checked makes a clear visible and lets "unchanged" be told from "cleared". The
    // silent setter keeps the listener's list empty until the bind.
    box->SetCheckNoNotify(true);
    ZuGuiArgs node{std::string(c.own)};
    if (c.bool_child) node.SetChildString("bool", c.bool_child);
    node.SetChildString("extra", "kept");
    box->BindDocument("k", &node);
    if (c.want < 0) {
      EXPECT_TRUE(box->IsChecked()) << c.own;
      EXPECT_TRUE(listener.states.empty()) << c.own;
    } else {
      EXPECT_EQ(box->IsChecked(), c.want == 1) << c.own;
      // A readable value notifies the listener even when it matches the current state, as "1" does
      // on this checked box.
      EXPECT_EQ(listener.states.size(), 1u) << c.own;
    }
    // The node's other children are kept in every case, including those where the check state is
    // left alone.
    EXPECT_EQ(box->GetGuiArgs()->GetChildString("extra"), "kept");
    // The box holds a pointer to this turn's listener, so it has to go before the listener leaves
    // scope.
    host_.DeleteChildren();
  }
}

TEST_F(CheckBoxTest, ExpanderTogglesOnPressAndLeavesValueOut) {
  CheckListener listener;
  auto* ex = new ZuExpander(&host_, &listener);
  ex->SetAttribute("data_source", "src");
  ex->SetPos(ZuRect().SetXYWH(10, 10, 14, 14));
  EventLog log;
  log.Bind(ex, u"AllEvent");
  // The state flips on the press itself, and the release that follows must not flip it back.
  Down(15, 15);
  EXPECT_TRUE(ex->IsChecked());
  Up(15, 15);
  EXPECT_TRUE(ex->IsChecked());
  // A double click toggles twice.
  Route(WM_LBUTTONDBLCLK, 15, 15, MK_LBUTTON);
  Up(15, 15);
  EXPECT_FALSE(ex->IsChecked());
  EXPECT_EQ(listener.states, (std::vector<bool>{true, false}));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log.bags[0]->FindChild("value"), nullptr);
  // The data_source attribute was set above, so its absence shows that the expander leaves it out
  // of the bag, where a check box includes it.
  EXPECT_EQ(log.bags[0]->FindChild("data_source"), nullptr);
  EXPECT_EQ(ex->GetWidgetClass(), u"ZuCheckBox");
}

}  // namespace
