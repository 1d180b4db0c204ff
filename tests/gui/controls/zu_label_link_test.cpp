// The label and the link: formats, wrapping by height, automatic size and hiding, binding, the
// check-box link, commands; the link's click, cursor and colours.
#include <gtest/gtest.h>

#include "controls_fixture.h"
#include "gui/controls/zu_check_box.h"
#include "gui/controls/zu_control_util.h"
#include "gui/controls/zu_label.h"
#include "gui/controls/zu_link.h"
#include "gui/core/widget_painter.h"
#include "test_support/test_environment.h"
#include "win/shell.h"

using namespace controls_test;

namespace {

using LabelTest = ControlTest;

TEST(NumberFormatTest, OnlyOneIntegerConversionIsUsed) {
  // A format is used when it holds exactly one integer conversion; "%%" does not count as one.
  // Flags, width, precision and the "h" and "l" sizes are accepted. Otherwise the number is
  // written plainly: "%d %d" with 45 gives "45", not a read of an argument that was not passed.
  const struct {
    const char16_t* format;
    int n;
    const char16_t* want;
  } cases[] = {
      {u"%d xyz", 45, u"45 xyz"},
      {u"%05d", 45, u"00045"},
      {u"%-4d|", 7, u"7   |"},
      {u"%x%%", 255, u"ff%"},
      {u"%%%lu%%", 3, u"%3%"},
      {u"%#X", 255, u"0XFF"},
      {u"%.3hd", 5, u"005"},
      {u"%s", 45, u"45"},        // would read the number as a pointer
      {u"%d %d", 45, u"45"},     // two conversions, one number
      {u"%c", 65, u"65"},
      {u"%I64d", 45, u"45"},     // would read 64 bits
      {u"%*d", 45, u"45"},
      {u"no number", 45, u"45"},
      {u"%", 45, u"45"},
      {u"", -3, u"-3"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatNumberText(c.format, c.n), c.want) << WideToNarrow(c.format, 0);
}

TEST(LooseColorTest, BlanksOrOneSeparatorBetweenNumbers) {
  // The text gives alpha, red, green, blue, while the value holds alpha, blue, green, red from the
  // top byte down: 255,1,2,3 becomes FF 03 02 01.
  EXPECT_EQ(ParseLooseColor("255,1,2,3"), 0xFF030201u);
  EXPECT_EQ(ParseLooseColor("255 1 2 3"), 0xFF030201u);
  EXPECT_EQ(ParseLooseColor("255, 1 ,2,  3"), 0xFF030201u);
  // Numbers that are absent count as 0, so alpha alone gives opaque black.
  EXPECT_EQ(ParseLooseColor("255"), 0xFF000000u);
  EXPECT_EQ(ParseLooseColor(""), 0u);
  // Each number keeps its low byte and a non-number counts as 0: alpha 256 gives 00, red 257 gives
  // 01, green -1 gives FF and blue "x" gives 00.
  EXPECT_EQ(ParseLooseColor("256,257,-1,x"), 0x0000FF01u);
}

TEST_F(LabelTest, SetNumberTextUsesTheFormat) {
  auto* l = new ZuLableWidget(&host_);
  l->SetAttribute("format", "%d xyz");
  l->SetNumberText(45);
  EXPECT_EQ(l->GetText(), u"45 xyz");
  l->SetAttribute("format", "%s");
  l->SetNumberText(45);
  EXPECT_EQ(l->GetText(), u"45");
  ZuGuiArgs a;
  a.SetChildString("Value", "abc");
  l->ExecCommand(u"SetFormatValue", &a);
  // Text that is not a number is read as 0, and the "%s" format still in force is passed over,
  // which leaves the plain "0".
  EXPECT_EQ(l->GetText(), u"0");
}

TEST_F(LabelTest, WrapsOnlyAboveTheHeightLimit) {
  auto* l = new ZuLableWidget(&host_);
  l->SetAttribute("auto_trim_height", "30");
  l->SetPos(ZuRect().SetXYWH(0, 0, 100, 30));
  // The limit itself still paints on one line; wrapping starts one pixel above it, at 31.
  EXPECT_TRUE(l->PaintsSingleLine());
  l->SetPos(ZuRect().SetXYWH(0, 0, 100, 31));
  EXPECT_FALSE(l->PaintsSingleLine());
  auto* m = new ZuLableWidget(&host_);
  EXPECT_TRUE(m->PaintsSingleLine());
  m->SetAttribute("trim", "false");
  EXPECT_FALSE(m->PaintsSingleLine());
}

TEST_F(LabelTest, DefaultsAndAutoWidth) {
  auto* l = new ZuLableWidget(&host_);
  EXPECT_EQ(l->GetWidgetClass(), u"Text");
  EXPECT_EQ(l->font_size(), 9);
  EXPECT_EQ(l->alignment(), 0);
  EXPECT_EQ(l->line_alignment(), 0);
  EXPECT_EQ(l->trimming(), 3);
  EXPECT_EQ(l->text_color(), 0xFF301C00u);
  EXPECT_EQ(l->hover_color(), 0xFF301C00u);
  const std::string long_text(40, 'w');
  l->SetAttribute("text", long_text.c_str());
  l->SetAttribute("auto", "true");
  WidgetPainter painter(l);
  int w = 0;
  // Measured with the label's default size of 9 and no font name, so the result can be compared
  // exactly with the automatic width.
  painter.MeasureTextWidth(NarrowToWide(long_text, 0), &w, u"", 9, false);
  EXPECT_EQ(l->GetWidth(), w);
  auto* m = new ZuLableWidget(&host_);
  m->SetAttribute("max_width", "60");
  // Here "auto" comes before the text, so the width has to follow a later text change as well, and
  // "max_width" caps it at 60.
  m->SetAttribute("auto", "true");
  m->SetAttribute("text", long_text.c_str());
  EXPECT_EQ(m->GetWidth(), 60);
}

TEST_F(LabelTest, AutoVisibleAndBoundValues) {
  auto* l = new ZuLableWidget(&host_);
  l->SetAttribute("text", "shown");
  l->SetAttribute("deftext", "none");
  l->SetAttribute("auto_visible", "true");
  // Setting the attribute hides the label at once, though it has a text; showing it again takes a
  // bound value that is not empty.
  EXPECT_FALSE(l->IsVisible());
  ZuGuiArgs empty{std::string("")};
  l->BindDocument("k", &empty);
  EXPECT_FALSE(l->IsVisible());
  // An empty value puts the default text in place, yet the label stays hidden: visibility follows
  // the bound value, not the text shown.
  EXPECT_EQ(l->GetText(), u"none");
  ZuGuiArgs value{std::string("value")};
  l->BindDocument("k", &value);
  EXPECT_TRUE(l->IsVisible());
  EXPECT_EQ(l->GetText(), u"value");
  // With wide values only hiding happens.
  l->SetAttribute("unicode", "true");
  ZuGuiArgs wide{std::u16string(u"wide")};
  // Hidden by hand, because the narrow value above had shown it. The wide value then changes the
  // text and leaves the label hidden.
  l->SetVisible(false);
  l->BindDocument("k", &wide);
  EXPECT_FALSE(l->IsVisible());
  EXPECT_EQ(l->GetText(), u"wide");
  ZuGuiArgs get;
  l->ExecCommand(u"Get", &get);
  EXPECT_EQ(get.GetChildWString("Value"), u"wide");
}

TEST_F(LabelTest, FollowsALinkedCheckBox) {
  auto* box = new ZuCheckBox(&host_);
  box->SetAttribute("id", "box");
  box->SetAttribute("true_text", "On");
  box->SetAttribute("false_text", "Off");
  auto* l = new ZuLableWidget(&host_);
  // The box is looked up by id when this attribute is set, so it must already exist and carry its
  // id and texts. The label takes over the box's current text right away.
  l->SetAttribute("LinkSiblingId", "box");
  EXPECT_EQ(l->GetText(), u"Off");
  // The cast gives the listener part of the label, which is the pointer type the box holds.
  EXPECT_EQ(box->check_listener(), static_cast<ZuCheckBoxListener*>(l));
  box->SetCheck(true);
  EXPECT_EQ(l->GetText(), u"On");
  auto* m = new ZuLableWidget(&host_);
  m->SetAttribute("LinkSiblingId", "nothing");
  EXPECT_EQ(m->GetText(), u"");
}

TEST_F(LabelTest, PaintsWithTheStyleColourAndCallout) {
  auto* l = new ZuLableWidget(&host_);
  l->SetAttribute("text_color", "255,255,0,0");
  l->SetAttribute("text", "MMMMMMMM");
  l->SetAttribute("font_size", "20");
  l->SetPos(ZuRect().SetXYWH(10, 10, 200, 40));
  const int red = CountNear(ZuRect().SetXYWH(10, 10, 200, 40), 0xFF0000);
  EXPECT_GT(red, 20);
  SavePng("label.png");
}

// ---- Link ----

struct ShellLog {
  std::vector<std::string> opened;
  // Replaces the shell runner, so a click starts no real program. The last argument, the address,
  // is recorded, and the return value reports success.
  ShellLog() {
    velm::SetShellRunnerForTesting([this](const std::vector<std::string>& argv) {
      opened.push_back(argv.empty() ? "" : argv.back());
      return true;
    });
  }
  // The runner captures `this`, so it has to be removed before the log goes away.
  ~ShellLog() { velm::SetShellRunnerForTesting(nullptr); }
};

TEST_F(LabelTest, LinkClickFiresOpensAndRunsItsScript) {
  ShellLog shell;
  std::vector<std::string> script;
  new Recorder(&host_, &script, "rec");
  auto* link = new ZuLinkWidget(&host_);
  link->SetAttribute("id", "lnk");
  link->SetAttribute("text", "home page");
  link->SetAttribute("url", "http://example.org");
  link->SetAttribute("event_traget", "{event:clicked,find_depth:1,id:rec,func:Script}");
  link->SetPos(ZuRect().SetXYWH(10, 10, 100, 20));
  EventLog log;
  log.Bind(link, u"AllEvent");
  // One click does three things: it fires the event, runs the "clicked" hook and opens the
  // address.
  Click(20, 15);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log.Get(0, "EventName"), "LinkClicked");
  EXPECT_EQ(log.Get(0, "ElementId"), "lnk");
  EXPECT_EQ(script, (std::vector<std::string>{"Script"}));
  EXPECT_EQ(shell.opened, (std::vector<std::string>{"http://example.org"}));
  // A press released outside fires nothing.
  Down(20, 15);
  Up(200, 200);
  EXPECT_EQ(log.size(), 1u);
  // Other addresses are not opened; the click goes on.
  link->SetAttribute("url", "/bin/sh");
  Down(20, 15);
  Up(20, 15);
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(shell.opened.size(), 1u);
}

TEST_F(LabelTest, LinkCommandsAndBinding) {
  auto* link = new ZuLinkWidget(&host_);
  link->SetAttribute("unicode", "true");
  ZuGuiArgs set;
  set.SetChildWString("Value", u"wide");
  link->ExecCommand(u"Set", &set);
  ZuGuiArgs get;
  link->ExecCommand(u"Get", &get);
  EXPECT_EQ(get.GetChildString("Value"), "wide");  // narrow whatever the flag
  ZuGuiArgs empty_wide{std::u16string()};
  link->BindDocument("k", &empty_wide);
  // An empty wide value keeps the old text, whereas the empty narrow one below clears it.
  EXPECT_EQ(link->link_text(), u"wide");
  link->SetAttribute("unicode", "false");
  ZuGuiArgs empty_narrow{std::string()};
  link->BindDocument("k", &empty_narrow);
  EXPECT_EQ(link->link_text(), u"");
  link->SetAttribute("format", "%d items");
  ZuGuiArgs fv;
  fv.SetChildString("Value", "3");
  link->ExecCommand(u"SetFormatValue", &fv);
  EXPECT_EQ(link->link_text(), u"3 items");
  ZuGuiArgs url;
  url.SetChildString("Value", "https://a.b");
  link->ExecCommand(u"SetUrl", &url);
  EXPECT_EQ(link->link_url(), u"https://a.b");
  link->SetAttribute("text", "abc");
  link->SetAttribute("auto", "true");
  WidgetPainter painter(link);
  int w = 0;
  painter.MeasureTextWidth(u"abc", &w, u"", 9, false);
  // A link adds 10 pixels to its measured text; a label takes the measured width as it is.
  EXPECT_EQ(link->GetWidth(), w + 10);
}

TEST_F(LabelTest, LinkTurnsToTheHoverColourUnderTheMouse) {
  auto* link = new ZuLinkWidget(&host_);
  link->SetAttribute("text", "MMMMMMMMMM");
  link->SetAttribute("normal_color", "255,0,0,255");
  link->SetAttribute("hover_color", "255,255,0,0");
  link->SetPos(ZuRect().SetXYWH(10, 10, 200, 20));
  // The second argument picks the colour channel by its bit position in 0xRRGGBB: 16 for red, 0
  // for blue.
  auto count = [&](uint32_t rgb) { return CountTinted(ZuRect().SetXYWH(10, 10, 200, 20), rgb == 0xFF0000 ? 16 : 0); };
  EXPECT_GT(count(0x0000FF), 5);
  SavePng("link_normal.png");
  EXPECT_EQ(count(0xFF0000), 0);
  Move(100, 20);
  EXPECT_GT(count(0xFF0000), 5);
  // No blue may remain, so the text must be repainted in the hover colour, not drawn over the old
  // one.
  EXPECT_EQ(count(0x0000FF), 0);
}

}  // namespace
