// The button: sizing from its state image, the face's frames by state, the click sequence, keys and
// focus, the url rule, events, auto width, commands and the click context layer.
#include "gui/controls/zu_button.h"

#include <gtest/gtest.h>

#include "controls_fixture.h"
#include "gui/controls/zu_control_util.h"
#include "gui/core/widget_painter.h"
#include "gui/public/zu_gui_init.h"
#include "test_support/test_environment.h"
#include "win/shell.h"

using namespace controls_test;

namespace {

// Three frames of 30 x 20: red, green, blue.
constexpr char16_t kImage90[] = u"test/btn90.png";
// Four frames of 30 x 20: the fourth (disabled) one yellow.
constexpr char16_t kImage120[] = u"test/btn120.png";

// Puts both test images into the skin cache before a button asks for them by name. The colours are
// 0xAABBGGRR words, so 0xFF0000FF is red, while Pixel() answers 0xRRGGBB.
class ButtonTest : public ControlTest {
 protected:
  ButtonTest() {
    FrameImage(kImage90, 30, 20, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000});
    FrameImage(kImage120, 30, 20, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF00FFFF});
  }
  // The image is set first because it gives the button its size, which SetPos then reuses. With
  // the default image the button covers x 10 to 40 and y 10 to 30, so the tests' point (25, 20) is
  // its middle.
  ZuButton* ImageButton(const char* image = "test/btn90.png") {
    auto* b = new ZuButton(&host_);
    b->SetAttribute("image", image);
    b->SetPos(ZuRect().SetXYWH(10, 10, b->GetWidth(), b->GetHeight()));
    return b;
  }
};

// Writes each callback's name into a log owned by the test, which other recorders can share, so
// that one vector shows the order across all of them.
struct ListenerLog : ZuButtonListener {
  std::vector<std::string>* log;
  explicit ListenerLog(std::vector<std::string>* l) : log(l) {}
  void OnClicked(ZuButton*, int) override { log->push_back("OnClicked"); }
  void OnPressed(ZuButton*, int) override { log->push_back("OnPressed"); }
  void OnReleased(ZuButton*, int) override { log->push_back("OnReleased"); }
  void OnLostFocus(ZuButton*, int) override { log->push_back("OnLostFocus"); }
};

// Records what the shell was asked to open.
struct ShellLog {
  // Holds the last argument of each command line, which is where the address is expected.
  std::vector<std::string> opened;
  ShellLog() {
    // The runner captures this object, so it has to be removed before the object goes away; the
    // destructor does that. Answering true reports a successful launch without starting anything.
    velm::SetShellRunnerForTesting([this](const std::vector<std::string>& argv) {
      opened.push_back(argv.empty() ? "" : argv.back());
      return true;
    });
  }
  ~ShellLog() { velm::SetShellRunnerForTesting(nullptr); }
};

TEST_F(ButtonTest, ImageSizesTheButtonToOneFrame) {
  auto* b = new ZuButton(&host_);
  b->SetAttribute("image", "test/btn90.png");
  // Without a count the image is cut into three frames: 90 / 3 = 30.
  EXPECT_EQ(b->GetWidth(), 30);
  EXPECT_EQ(b->GetHeight(), 20);
  // A count given after the image does not resize; given before it, it does.
  b->SetAttribute("image_count", "2");
  EXPECT_EQ(b->GetWidth(), 30);
  auto* c = new ZuButton(&host_);
  c->SetAttribute("image_count", "2");
  c->SetAttribute("image", "test/btn90.png");
  // The count was known when the image was loaded, so the width is 90 / 2 = 45.
  EXPECT_EQ(c->GetWidth(), 45);
  // Counts below one are ignored.
  auto* d = new ZuButton(&host_);
  d->SetAttribute("image_count", "0");
  d->SetAttribute("ico_image_count", "-2");
  d->SetAttribute("image", "test/btn90.png");
  EXPECT_EQ(d->GetWidth(), 30);
  EXPECT_EQ(d->frame_count(), 3);
  // A rejected count also does not mark the count as given, so the button still behaves as if
  // "image_count" had never been set.
  EXPECT_FALSE(d->frame_count_given());
  EXPECT_EQ(d->icon_frame_count(), 1);
  // A missing image keeps the size.
  auto* e = new ZuButton(&host_);
  e->SetWidth(50);
  e->SetAttribute("image", "test/none.png");
  EXPECT_EQ(e->GetWidth(), 50);
  // The failed load leaves no state image behind, and the width set by hand stays.
  EXPECT_EQ(e->state_image(), nullptr);
}

TEST_F(ButtonTest, FaceShowsTheFrameOfTheMouseState) {
  ZuButton* b = ImageButton();
  // Normal, hover, pressed: frames at x 0, 30 and 60.
  EXPECT_EQ(Pixel(25, 20), 0xFF0000u);
  // The state follows the routed mouse messages, and each Pixel() call repaints the host first, so
  // every check sees the face of the current state.
  Move(25, 20);
  EXPECT_EQ(b->mouse_state(), ZuButton::kHover);
  EXPECT_EQ(Pixel(25, 20), 0x00FF00u);
  Down(25, 20);
  EXPECT_EQ(b->mouse_state(), ZuButton::kPressed);
  EXPECT_EQ(Pixel(25, 20), 0x0000FFu);
  SavePng("button_pressed.png");
}

TEST_F(ButtonTest, DisabledFaces) {
  // Without a count: the first frame at alpha 150 over the white host.
  ZuButton* b = ImageButton();
  b->SetEnabled(false);
  const uint32_t p = Pixel(25, 20);
  // Red stays full because the frame gives 150 and the white host behind it 105, together 255;
  // green and blue come from the host alone.
  EXPECT_NEAR(static_cast<int>(p >> 16), 255, 1);
  EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 105, 2);  // 255 * (1 - 150/255)
  EXPECT_NEAR(static_cast<int>(p & 0xFF), 105, 2);
  // With "image_count" 4: the fourth frame (x 90) at full strength.
  auto* c = new ZuButton(&host_);
  // The count has to come before the image so that the width is 120 / 4 = 30 and a fourth frame
  // exists to show.
  c->SetAttribute("image_count", "4");
  c->SetAttribute("image", "test/btn120.png");
  c->SetPos(ZuRect().SetXYWH(100, 10, c->GetWidth(), c->GetHeight()));
  c->SetEnabled(false);
  EXPECT_EQ(c->GetWidth(), 30);
  // x 115 is the middle of the button at 100 to 130; the frame's word 0xFF00FFFF reads back as
  // yellow.
  EXPECT_EQ(Pixel(115, 20), 0xFFFF00u);
}

TEST_F(ButtonTest, DrawerControllerChoosesThePaintedState) {
  struct Drawer : ZuButtonDrawerController {
    bool active = true;
    bool IsActive() override { return active; }
    int GetButtonState() override { return 1; }
  } drawer;
  ZuButton* b = ImageButton();
  b->SetDrawerController(&drawer);
  // The mouse never touched the button: the controller's state 1 alone selects the second, green
  // frame.
  EXPECT_EQ(Pixel(25, 20), 0x00FF00u);
  drawer.active = false;
  // Once the controller says it is inactive, the button's own normal state decides again, without
  // the controller being detached.
  EXPECT_EQ(Pixel(25, 20), 0xFF0000u);
}

// Three sources write into one log: the listener its callback names, the recorder the commands it
// is sent ("Script" from the event target, "OnClick" from the onclick script), and the bound event
// its EventName. The shell has a log of its own, so only the number and address of its launches
// are checked, not their place in the order.
TEST_F(ButtonTest, ClickRunsItsStepsInOrder) {
  ShellLog shell;
  std::vector<std::string> log;
  ListenerLog listener(&log);
  new Recorder(&host_, &log, "rec");
  auto* b = new ZuButton(&host_, ZuRect(), u"", u"", &listener);
  b->SetAttribute("id", "ok");
  b->SetAttribute("url", "https://example.org/");
  b->SetAttribute("event_traget", "{event:clicked,find_depth:1,id:rec,func:Script}");
  b->SetAttribute("onclick", "$('#rec').OnClick();");
  b->SetPos(ZuRect().SetXYWH(10, 10, 60, 30));
  EventLog events;
  // Runs while the event is being delivered, so the entry lands at the event's true place among
  // the steps.
  events.answer = [&](ZuGuiArgs* a) { log.push_back(a->GetChildString("EventName")); };
  events.Bind(b, u"clicked");
  Move(20, 20);
  Down(20, 20);
  Up(20, 20);
  const std::vector<std::string> want = {"OnPressed", "Script", "OnClicked", "OnClick", "BtnClicked", "OnReleased"};
  EXPECT_EQ(log, want);
  ASSERT_EQ(shell.opened.size(), 1u);
  EXPECT_EQ(shell.opened[0], "https://example.org/");
  ASSERT_EQ(events.size(), 1u);
  // The handler is bound under "clicked", but the bag names the event "BtnClicked"; the bag's own
  // string and its ElementId both carry the button's id.
  EXPECT_EQ(events.bags[0]->GetString(), "ok");
  EXPECT_EQ(events.Get(0, "ElementId"), "ok");
  // The release happened over the button, so it falls back to hover and not to normal.
  EXPECT_EQ(b->mouse_state(), ZuButton::kHover);
  // The "Click" command (a page's Escape key) runs the same steps, without the mouse's own.
  log.clear();
  ZuGuiArgs none;
  b->ExecCommand(u"Click", &none);
  // OnPressed belongs to the mouse press and is missing here, while OnReleased still closes the
  // sequence.
  EXPECT_EQ(log, (std::vector<std::string>{"Script", "OnClicked", "OnClick", "BtnClicked", "OnReleased"}));
  // The log was cleared but the shell's was not, so this is one launch per click.
  EXPECT_EQ(shell.opened.size(), 2u);
}

TEST_F(ButtonTest, OnlyWebAndMailAddressesGoToTheShell) {
  const struct {
    const char* url;
    bool opened;
  } cases[] = {
      {"http://example.org", true},   {"HTTPS://example.org", true}, {"mailto:a@b.c", true},
      {"file:///etc/passwd", false},  {"/usr/bin/xterm", false},     {"javascript:alert(1)", false},
      {"ftp://example.org", false},
  };
  // Each round gets a fresh shell log and event log, so the counts start at zero. The scheme is
  // compared without regard to case, as the "HTTPS" entry shows.
  for (const auto& c : cases) {
    ShellLog shell;
    auto* b = new ZuButton(&host_);
    b->SetAttribute("url", c.url);
    b->SetPos(ZuRect().SetXYWH(10, 10, 60, 30));
    EventLog events;
    events.Bind(b, u"clicked");
    b->Click();
    EXPECT_EQ(shell.opened.size(), c.opened ? 1u : 0u) << c.url;
    // The click goes on either way.
    EXPECT_EQ(events.size(), 1u) << c.url;
    // The button is bound to this round's event log, so it is deleted before that log goes out of
    // scope.
    host_.DeleteChildren();
  }
}

TEST_F(ButtonTest, PressReleasedOutsideIsNoClick) {
  std::vector<std::string> log;
  ListenerLog listener(&log);
  auto* b = new ZuButton(&host_, ZuRect(), u"", u"", &listener);
  b->SetPos(ZuRect().SetXYWH(10, 10, 60, 30));
  EventLog events;
  // Bound to "AllEvent" so that an event of whatever name would be noticed, not just a click.
  events.Bind(b, u"AllEvent");
  Move(20, 20);
  Down(20, 20);
  // Moves with the button held, as in a real drag off the button.
  Move(200, 200, true);
  Up(200, 200);
  EXPECT_EQ(events.size(), 0u);
  EXPECT_EQ(b->mouse_state(), ZuButton::kNormal);
  // The listener still hears exactly one release, so an OnPressed is not left without its
  // counterpart.
  EXPECT_EQ(std::count(log.begin(), log.end(), "OnReleased"), 1);
  // A release over it after a press elsewhere: hover, no click.
  Down(200, 200);
  Move(20, 20, true);
  Up(20, 20);
  EXPECT_EQ(events.size(), 0u);
  EXPECT_EQ(b->mouse_state(), ZuButton::kHover);
}

TEST_F(ButtonTest, KeyCodeAndEnterWithTheTabFocus) {
  auto* b = new ZuButton(&host_);
  b->SetAttribute("key_code", "a");
  b->SetPos(ZuRect().SetXYWH(10, 10, 60, 30));
  EventLog events;
  events.Bind(b, u"clicked");
  // The lower-case "a" of the attribute matches the virtual key 'A' (0x41), and the click leaves
  // the mouse state alone.
  Key('A');
  EXPECT_EQ(events.size(), 1u);
  EXPECT_EQ(b->mouse_state(), ZuButton::kNormal);
  Key('B');
  Key(0x61);  // VK_NUMPAD1: 0x61 is 'a' as a character, not the A key
  EXPECT_EQ(events.size(), 1u);
  Key(VK_RETURN);
  // Enter is ignored until the button has the tab focus, so the count is still the one from the
  // 'A' key.
  EXPECT_EQ(events.size(), 1u);
  b->SetTabFocus();
  EXPECT_TRUE(b->HasTabFocus());
  Key(VK_RETURN);
  EXPECT_EQ(events.size(), 2u);
  ZuGuiArgs is_focus;
  b->ExecCommand(u"IsFocus", &is_focus);
  // The command answers by writing text into the caller's own bag.
  EXPECT_EQ(is_focus.GetChildString("Value"), "true");
}

TEST_F(ButtonTest, TabMovesTheFocusOnALaterTurn) {
  auto* a = new ZuButton(&host_);
  a->SetAttribute("id", "a");
  a->SetAttribute("tab_id", "b");
  auto* b = new ZuButton(&host_);
  b->SetAttribute("id", "b");
  a->SetTabFocus();
  Key(VK_TAB);
  // The focus stays put until the loop runs, so a check right after the key sees the old owner.
  EXPECT_TRUE(a->HasTabFocus());  // the move is a posted task
  velm::testing::PumpUntilIdle();
  EXPECT_FALSE(a->HasTabFocus());
  EXPECT_TRUE(b->HasTabFocus());
  // A button gone before the task ran is skipped.
  b->SetAttribute("tab_id", "a");
  // Posts a move from b to a, then deletes both buttons before the loop runs it; the task must
  // cope with its widgets being gone, and neither pointer may be used after this.
  Key(VK_TAB);
  host_.DeleteChildren();
  velm::testing::PumpUntilIdle();
}

TEST_F(ButtonTest, AllEventHearsClicksAndRaisedEvents) {
  auto* b = new ZuButton(&host_);
  b->SetAttribute("id", "btn");
  b->SetAttribute("gui_arg", "{k:v}");
  EventLog all, clicked;
  all.Bind(b, u"AllEvent");
  clicked.Bind(b, u"clicked");
  // A click reaches both logs: "clicked" handlers and the catch-all.
  b->Click();
  ZuGuiArgs raised;
  raised.SetChildString("EventName", "Other");
  // An event raised with its own name goes to the "AllEvent" handler but not to the "clicked" one,
  // so the two logs end at 2 and 1.
  EXPECT_EQ(b->FireEvent(nullptr, &raised), 1);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all.Get(0, "EventName"), "BtnClicked");
  EXPECT_EQ(all.Get(1, "EventName"), "Other");
  // The button adds to the raised bag its id as the caller and its "gui_arg" text parsed into a
  // nested bag, so {k:v} is read as child k with value v.
  EXPECT_EQ(all.Get(1, "CallerBtnId"), "btn");
  ASSERT_NE(all.bags[1]->GetChild("gui_arg"), nullptr);
  EXPECT_EQ(all.bags[1]->GetChild("gui_arg")->GetChildString("k"), "v");
  EXPECT_EQ(all.Get(1, "ContainerId"), "");
  ASSERT_EQ(clicked.size(), 1u);
  EXPECT_EQ(clicked.Get(0, "EventName"), "BtnClicked");
}

TEST_F(ButtonTest, FontSizeAndAutoWidth) {
  // The flag is shared outside this test, so its value is kept and put back after the font checks.
  const bool yahei = IsFontYahei();
  auto* b = new ZuButton(&host_);
  SetFontYahei(false);
  b->SetAttribute("font_size", "6");
  // With the flag off a size of 6 is raised to 9; with it on, 6 is taken as given. The attribute
  // is set again after the flag changes so that it is read under the new setting.
  EXPECT_EQ(b->font_size(), 9);
  SetFontYahei(true);
  b->SetAttribute("font_size", "6");
  EXPECT_EQ(b->font_size(), 6);
  SetFontYahei(yahei);

  auto* c = new ZuButton(&host_);
  c->SetAttribute("text", "Hello");
  c->SetAttribute("padding", "0,0,7,0");
  // Has to follow the text, because switching it on measures the text already there; that first
  // measurement leaves out the padding.
  c->SetAttribute("auto", "true");
  WidgetPainter painter(c);
  int w = 0;
  painter.MeasureTextWidth(u"Hello", &w, u"", 9, false);
  ASSERT_GT(w, 0);
  EXPECT_EQ(c->GetWidth(), w);
  // A later text adds the right padding.
  c->SetText(u"Hello");
  // The padding's third number, 7, is the right side.
  EXPECT_EQ(c->GetWidth(), w + 7);
  c->SetAttribute("max_width", "20");
  c->SetText(u"Hello");
  // The limit is applied when the next text is measured, and it caps text and padding together.
  EXPECT_EQ(c->GetWidth(), 20);
}

TEST_F(ButtonTest, TextCommands) {
  auto* b = new ZuButton(&host_);
  b->SetPos(ZuRect().SetXYWH(0, 0, 80, 20));
  ZuGuiArgs set;
  set.SetChildString("Value", "中文");
  b->ExecCommand(u"Set", &set);
  // The narrow "Value" is converted to the UTF-16 text, and Get converts it back.
  EXPECT_EQ(b->GetText(), u"中文");
  ZuGuiArgs get;
  b->ExecCommand(u"Get", &get);
  EXPECT_EQ(get.GetChildString("Value"), "中文");
  // From here Set and Get exchange "Value" as a wide string; the button's own text type does not
  // change.
  b->SetAttribute("unicode", "true");
  ZuGuiArgs wide;
  wide.SetChildWString("Value", u"wide");
  b->ExecCommand(u"Set", &wide);
  ZuGuiArgs get_w;
  b->ExecCommand(u"Get", &get_w);
  EXPECT_EQ(get_w.GetChildWString("Value"), u"wide");
  ZuGuiArgs empty;
  b->ExecCommand(u"SetEmpty", &empty);
  EXPECT_EQ(b->GetText(), u"");
  // Without "auto" a change of text, even to empty, leaves the width from SetPos.
  EXPECT_EQ(b->GetWidth(), 80);
  ZuGuiArgs pad;
  pad.SetChildString("Value", "4,2,4,2");
  b->ExecCommand(u"text_padding", &pad);
  EXPECT_EQ(b->text_padding.left, 4);
  // Left and right together: 4 + 4 = 8.
  EXPECT_EQ(b->text_padding.Width(), 8);
}

TEST_F(ButtonTest, ShortFourNumberValuesReadMissingNumbersAsZero) {
  auto* b = new ZuButton(&host_);
  b->SetAttribute("ico_padding", "5,6");
  EXPECT_EQ(b->icon_offset(), ZuRect(5, 6, 0, 0));
  b->SetAttribute("ico_padding", "7");
  // The second value replaces the whole rectangle, so the 6 from before does not linger.
  EXPECT_EQ(b->icon_offset(), ZuRect(7, 0, 0, 0));
  b->SetAttribute("text_color", "255,255");
  // The numbers run alpha, red, green, blue, so "255,255" is opaque red, stored as 0xAABBGGRR.
  EXPECT_EQ(b->ntext_color, 0xFF0000FFu);
  b->SetAttribute("text_color", "");
  // One attribute sets the pressed colour along with the normal one, and empty text reads as four
  // zeros.
  EXPECT_EQ(b->ptext_color, 0u);
}

TEST_F(ButtonTest, FocusFrameInsets) {
  // Image face: dashed frame 5, 5, 5, 7 inside the bounds.
  auto* b = new ZuButton(&host_);
  // All frames are white, so a darker pixel can only come from the focus frame.
  FrameImage(u"test/white90.png", 30, 30, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
  b->SetAttribute("image", "test/white90.png");
  b->SetPos(ZuRect().SetXYWH(100, 100, 30, 30));
  b->SetTabFocus();
  host_.RepaintAll();
  // Reads the surface painted above, without the repaint that Pixel() would do for each of the
  // many points.
  auto dark = [&](int x, int y) { return (host_.PixelAt(x, y) & 0xFF) < 0xF0; };
  bool top_row = false;
  // The line is dashed, so one dark pixel in the row is enough to prove it is there.
  for (int x = 105; x < 125; ++x) top_row |= dark(x, 105);
  EXPECT_TRUE(top_row);
  for (int x = 100; x < 130; ++x) EXPECT_FALSE(dark(x, 103)) << x;
  bool bottom_row = false;
  // The bottom inset is 7, so the row is at 130 - 7 = 123; the light row at 125 shows that it is
  // not 5 like the other sides.
  for (int x = 105; x < 125; ++x) bottom_row |= dark(x, 123);
  EXPECT_TRUE(bottom_row);
  for (int x = 100; x < 130; ++x) EXPECT_FALSE(dark(x, 125)) << x;
  SavePng("button_focus.png");
}

}  // namespace
