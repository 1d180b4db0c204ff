// The picture, icon, line, separator, progress bar, dragger and editable label.
#include <gtest/gtest.h>

#include "controls_fixture.h"
#include "gui/controls/zu_button.h"
#include "gui/controls/zu_dragger.h"
#include "gui/controls/zu_edit_label.h"
#include "gui/controls/zu_icon.h"
#include "gui/controls/zu_line.h"
#include "gui/controls/zu_picture.h"
#include "gui/controls/zu_progress_bar.h"
#include "gui/controls/zu_separator.h"
#include "gui/core/zu_control_interfaces.h"
#include "gui/draw/zu_style_sheet.h"

using namespace controls_test;

namespace {

using SmallControlTest = ControlTest;

// ---- Picture ----

TEST_F(SmallControlTest, PictureTakesTheImageSizeAndStretchesIt) {
  // Image colours here carry red in the lowest byte, while Pixel() returns red in the highest, so
  // 0xFF0000FF reads back as 0xFF0000.
  FrameImage(u"test/pic48.png", 48, 32, {0xFF0000FF});
  auto* p = new ZuPictureWidget(&host_);
  p->SetAttribute("image", "test/pic48.png");
  // Setting the image alone gives the widget its size; SetPos has not been called yet.
  EXPECT_EQ(p->GetWidth(), 48);
  EXPECT_EQ(p->GetHeight(), 32);
  p->SetPos(ZuRect().SetXYWH(10, 10, 100, 60));
  // At its own size the image would end at (58, 42). The point (105, 65) is red only if the image
  // is stretched to the full 100 x 60 bounds.
  EXPECT_EQ(Pixel(105, 65), 0xFF0000u);
  // A bound name of a missing image clears it.
  ZuGuiArgs missing{std::string("test/none.png")};
  // The bound value is the image name itself. A failed load must drop the old image rather than
  // leave it on screen, hence both the null check and the white pixel.
  p->BindDocument("k", &missing);
  EXPECT_EQ(p->image(), nullptr);
  EXPECT_EQ(Pixel(105, 65), 0xFFFFFFu);
}

TEST_F(SmallControlTest, PictureHoverLayerShowsOnceAndRelaysEvents) {
  ScopedPackage pkg({Entry("Hover.xml", R"(<Widget id="tip" width="80" height="30"><Button id="inner"/></Widget>)")});
  auto* p = new ZuPictureWidget(&host_);
  p->SetAttribute("id", "pic");
  p->SetAttribute("gui_arg", "{row:7}");
  p->SetAttribute("mouse_hover_layer", "Hover.xml");
  p->SetPos(ZuRect().SetXYWH(10, 10, 40, 40));
  // The layer is available from the attribute alone, before any hover, so its identity can be
  // compared with what the host shows later.
  ZuWidget* layer = p->GetHoverLayer();
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(layer->IsHoverLayer());
  EventLog log;
  log.Bind(p, u"AllEvent");
  Move(20, 20);
  EXPECT_EQ(host_.GetContextLayer(), layer);
  // The picture is the layer's parent, which gives events from inside the layer a way up to the
  // picture's handlers.
  EXPECT_EQ(layer->GetParent(), p);
  host_.HideContextLayer();  // as the window does when the pointer leaves the layer
  EXPECT_FALSE(layer->IsFocused());
  Move(21, 21);  // still inside: not shown again
  EXPECT_EQ(host_.GetContextLayer(), nullptr);
  // Showing is tied to entering the picture: the pointer has to leave its bounds and come back
  // before the layer appears a second time.
  Move(200, 200);
  Move(20, 20);
  EXPECT_EQ(host_.GetContextLayer(), layer);
  auto* inner = dynamic_cast<ZuButton*>(layer->FindElement(u"inner"));
  ASSERT_NE(inner, nullptr);
  inner->Click();
  ASSERT_EQ(log.size(), 1u);
  // The relayed event keeps the button's own event name and adds the picture's id, so a handler
  // can tell which picture the layer belongs to.
  EXPECT_EQ(log.Get(0, "CallerWidgetId"), "pic");
  EXPECT_EQ(log.Get(0, "EventName"), "BtnClicked");
  ASSERT_NE(log.bags[0]->GetChild("gui_arg"), nullptr);
  // The picture's "{row:7}" text arrives as a parsed child bag, not as a string.
  EXPECT_EQ(log.bags[0]->GetChild("gui_arg")->GetChildString("row"), "7");
  host_.SetContextLayer(nullptr);
}

// ---- Line and separator ----

TEST_F(SmallControlTest, LineAlongTheLeftEdgeInTheBackgroundColour) {
  auto* l = new ZuLineWidget(&host_);
  l->SetAttribute("horizon", "false");
  l->SetAttribute("line_width", "2");
  l->SetAttribute("bk_color", "255,255,0,0");
  l->SetPos(ZuRect().SetXYWH(50, 20, 40, 100));
  // A crisp line two pixels wide and 100 high covers 200 pixels. The four-pixel strip and the
  // limit of 150 leave room for the line to straddle x = 50 and for soft edges.
  EXPECT_GT(CountTinted(ZuRect().SetXYWH(48, 20, 4, 100), 16), 150);
  // The rest of the widget, x = 53 to 90, must stay untinted: the background colour is used for
  // the line and does not fill the bounds.
  EXPECT_EQ(CountTinted(ZuRect().SetXYWH(53, 20, 37, 100), 16), 0);
  auto* top = new ZuLineWidget(&host_);
  top->SetPos(ZuRect().SetXYWH(150, 20, 100, 10));
  EXPECT_EQ(top->GetBkColor(), 0xFFFFFFFFu);  // white when none is given
}

// Plays the layout that owns the separator. The separator reports a drag by calling ResizeChildBy
// on its parent, and this class keeps the offsets in order of arrival.
class ResizeRecorder : public ZuWidget {
 public:
  explicit ResizeRecorder(ZuWidget* parent) : ZuWidget(parent) {}
  void ResizeChildBy(ZuWidget*, int offset) override { offsets.push_back(offset); }
  std::vector<int> offsets;
};

TEST_F(SmallControlTest, SeparatorReportsOffsetsFromThePress) {
  auto* layout = new ResizeRecorder(&host_);
  layout->SetPos(ZuRect().SetXYWH(0, 0, 300, 200));
  auto* sep = new ZuSeparatorWidget(layout);
  sep->SetPos(ZuRect().SetXYWH(100, 0, 4, 200));
  Down(101, 50);
  EXPECT_TRUE(sep->dragging());
  EXPECT_TRUE(GetCaptureWidgetHolder()->Holds(sep));
  Move(131, 50, true);
  Move(121, 60, true);
  Up(121, 60);
  // Offsets are totals from the press at x = 101: 131 gives 30 and 121 gives 20, not -10 from the
  // previous move. The change in y has no effect, and the release adds no entry.
  EXPECT_EQ(layout->offsets, (std::vector<int>{30, 20}));
  EXPECT_FALSE(sep->dragging());
  EXPECT_FALSE(GetCaptureWidgetHolder()->Holds(sep));
  // The next drag starts from its own press.
  Down(101, 50);
  Move(106, 50, true);
  Up(106, 50);
  EXPECT_EQ(layout->offsets.back(), 5);
}

TEST_F(SmallControlTest, VerticalSeparatorDrawsAStyledLineAtTheTop) {
  ASSERT_TRUE(GetStyleSheet()->Parse("#sep_t{normal:{bkcolor:'255,255,0,0';};};"));
  auto* sep = new ZuSeparatorWidget(&host_);
  sep->SetAttribute("direction", "vertical");
  sep->SetAttribute("class", "sep_t");
  sep->SetPos(ZuRect().SetXYWH(20, 20, 100, 10));
  // "vertical" gives a line running across the top edge: y = 20 is coloured and y = 22 is already
  // background.
  EXPECT_EQ(Pixel(60, 20), 0xFF0000u);
  EXPECT_EQ(Pixel(60, 22), 0xFFFFFFu);
  // Horizontal (the default) with a bk_color: one pixel down the left edge.
  auto* h = new ZuSeparatorWidget(&host_);
  h->SetAttribute("bk_color", "255,0,0,255");
  h->SetPos(ZuRect().SetXYWH(200, 20, 10, 100));
  EXPECT_EQ(Pixel(200, 60), 0x0000FFu);
  EXPECT_EQ(Pixel(201, 60), 0xFFFFFFu);
}

// ---- Progress bar ----

// Two rows of five: the track (grey) and the fill, whose left cap, middle and right cap differ.
void InstallBarImage() {
  // Each row is 20 wide with caps of 5, leaving a middle of 10 to stretch. Three different fill
  // colours let a single pixel show which piece was drawn there.
  PixelImage(u"test/bar.png", 20, 10, [](int x, int y) -> uint32_t {
    if (y < 5) return 0xFF808080;
    if (x < 5) return 0xFF0000FF;
    if (x >= 15) return 0xFFFF0000;
    return 0xFF00FF00;
  });
}

TEST_F(SmallControlTest, ProgressFillOfHalfOnTwoHundredPixels) {
  InstallBarImage();
  auto* bar = new ZuProgressBar(&host_);
  bar->SetAttribute("image", "test/bar.png");
  // The image is 10 high but holds two rows, so the bar takes half of that as its height.
  EXPECT_EQ(bar->GetHeight(), 5);
  bar->SetPos(ZuRect().SetXYWH(10, 10, 200, 5));
  ZuGuiArgs set;
  set.SetChildString("Value", "50");
  bar->ExecCommand(u"Set", &set);
  // 50 of the default range 100 on 200 pixels gives 100. The bar starts at x = 10, so the pixel
  // checks below are at offsets 2, 50, 97 and 140.
  EXPECT_EQ(bar->FillWidth(200), 100);
  EXPECT_EQ(Pixel(12, 12), 0xFF0000u);    // fill left cap 0..5
  EXPECT_EQ(Pixel(60, 12), 0x00FF00u);    // middle 5..95
  EXPECT_EQ(Pixel(107, 12), 0x0000FFu);   // right cap 95..100
  EXPECT_EQ(Pixel(150, 12), 0x808080u);   // track beyond
  ZuGuiArgs get;
  bar->ExecCommand(u"Get", &get);
  EXPECT_EQ(get.GetChildString("Value"), "50");
  // A fill of at most two caps shows the two ends of the fill row; one pixel shows nothing.
  bar->SetValue(4);  // 8 px: halves of 4
  // The two caps need 10 pixels and the fill has 8, so each end gets 4: x = 10 to 14 shows the
  // left end and 14 to 18 the right end.
  EXPECT_EQ(Pixel(12, 12), 0xFF0000u);
  EXPECT_EQ(Pixel(16, 12), 0x0000FFu);
  bar->SetValue(0);
  bar->ExecCommand(u"Set", &set);  // back to 50 for the saved picture
  SavePng("progress.png");
}

TEST_F(SmallControlTest, ProgressValuesStayOnTheBar) {
  auto* bar = new ZuProgressBar(&host_);
  const struct {
    const char* attr;
    const char* value;
    int want;
  } steps[] = {{"pos", "150", 100}, {"pos", "-3", 0}, {"pos", "70", 70}, {"range", "50", 50}, {"range", "0", 0},
               {"range", "-5", 0},  {"pos", "9", 0}};
  // The steps share one bar, so their order matters. Shrinking the range to 50 pulls the stored 70
  // down with it, and once the range is 0 or negative the value stays at 0, even for a later "pos"
  // of 9.
  for (const auto& s : steps) {
    bar->SetAttribute(s.attr, s.value);
    EXPECT_EQ(bar->value(), s.want) << s.attr << "=" << s.value;
  }
  bar->SetAttribute("range", "100");
  ZuGuiArgs set;
  set.SetChildString("Value", "500");
  bar->ExecCommand(u"Set", &set);
  EXPECT_EQ(bar->value(), 100);
  ZuGuiArgs empty;
  // A command without "Value" leaves the bar as it was, whereas text that is no number, as below,
  // counts as 0.
  bar->ExecCommand(u"Set", &empty);
  EXPECT_EQ(bar->value(), 100);
  ZuGuiArgs text;
  text.SetChildString("Value", "abc");
  bar->ExecCommand(u"Set", &text);
  EXPECT_EQ(bar->value(), 0);
}

TEST_F(SmallControlTest, ProgressStyleFillAndDisabled) {
  ASSERT_TRUE(GetStyleSheet()->Parse(
      "#bar_t{normal:{round_offset:'0';};background:{bkcolor:'255,200,200,200';bordercolor:'255,200,200,200';};"
      "foreground:{bkcolor:'255,0,0,255';bordercolor:'255,0,0,255';};};"));
  auto* bar = new ZuProgressBar(&host_);
  bar->SetAttribute("class", "bar_t");
  bar->SetPos(ZuRect().SetXYWH(10, 10, 200, 10));
  bar->SetValue(50);
  // Half of 200 pixels puts the boundary at x = 110, so x = 50 lies in the foreground and x = 150
  // in the background.
  EXPECT_EQ(Pixel(50, 15), 0x0000FFu);
  EXPECT_EQ(Pixel(150, 15), 0xC8C8C8u);
  bar->SetEnabled(false);
  // Disabled, the bar paints no fill at this point, and no track either: the host's white shows
  // through.
  EXPECT_EQ(Pixel(50, 15), 0xFFFFFFu);
}

// ---- Dragger ----

class DragTarget : public ZuWidget {
 public:
  // The id is what the dragger's "target_id" is matched against.
  explicit DragTarget(ZuWidget* parent) : ZuWidget(parent) { SetAttribute("id", "tgt"); }
  void OnDragMove(ZuWidget*, const ZuPoint& p) override { moves.push_back(p); }
  void OnDragEnd(ZuWidget*, const ZuPoint& p) override { ends.push_back(p); }
  std::vector<ZuPoint> moves, ends;
};

TEST_F(SmallControlTest, DraggerTellsTheTargetTotals) {
  auto* target = new DragTarget(&host_);
  auto* d = new ZuDraggerWidget(&host_);
  d->SetAttribute("target_id", "tgt");
  d->SetPos(ZuRect().SetXYWH(20, 20, 200, 100));
  ASSERT_EQ(d->target(), target);
  EXPECT_EQ(d->GetWidgetClass(), u"ZuDrag");
  HWND w = hwnd();
  velm::testing::MouseMove(w, 50, 50);
  velm::testing::MouseDown(w, 50, 50);
  velm::testing::PumpUntilIdle();
  EXPECT_TRUE(d->dragging());
  // The dragger reads where the cursor is when it handles a move.
  velm::testing::MouseMove(w, 60, 52);
  // Pumping after each move matters: with both moves queued, the first would be handled when the
  // cursor is already at (80, 60), and the target would not see (10, 2).
  velm::testing::PumpUntilIdle();
  velm::testing::MouseMove(w, 80, 60);
  velm::testing::PumpUntilIdle();
  velm::testing::MouseUp(w, 80, 60);
  velm::testing::PumpUntilIdle();
  ASSERT_EQ(target->moves.size(), 2u);
  EXPECT_EQ(target->moves[0], ZuPoint(10, 2));
  // Totals from the press at (50, 50), not steps: (80, 60) gives (30, 10), where the step from the
  // previous move would be (20, 8).
  EXPECT_EQ(target->moves[1], ZuPoint(30, 10));
  ASSERT_EQ(target->ends.size(), 1u);
  EXPECT_EQ(target->ends[0], ZuPoint(30, 10));
  // Back at the press point before the release: no end.
  velm::testing::MouseDown(w, 80, 60);
  velm::testing::PumpUntilIdle();
  velm::testing::MouseMove(w, 90, 60);
  velm::testing::PumpUntilIdle();
  velm::testing::MouseMove(w, 80, 60);
  velm::testing::PumpUntilIdle();
  velm::testing::MouseUp(w, 80, 60);
  velm::testing::PumpUntilIdle();
  // The second drag went out by 10 and came back, so its total is (0, 0) and the count stays at
  // the one end from the first drag.
  EXPECT_EQ(target->ends.size(), 1u);
  EXPECT_FALSE(d->dragging());
}

// A host that is also a check box listener: the dragger's double-click arrives as
// OnCheckBoxClicked, the same call a check box click would make, and each one is counted.
class MaximizingHost : public velm::testing::WidgetTestHost, public ZuCheckBoxListener {
 public:
  MaximizingHost() : WidgetTestHost(200, 150, 400, 40) {}
  void OnCheckBoxChanged(ZuWidget*, bool) override {}
  void OnCheckBoxClicked(ZuWidget*) override { ++toggles; }
  int toggles = 0;
};

TEST_F(SmallControlTest, DraggerDoubleClickMaximizesOnItsBackgroundOnly) {
  MaximizingHost host;
  auto* d = new ZuDraggerWidget(&host);
  d->SetAttribute("root_mode", "false");  // any value turns root mode on
  d->SetAttribute("doublclk_max", "true");
  EXPECT_TRUE(d->root_mode());
  d->SetPos(ZuRect().SetXYWH(0, 0, 200, 100));
  auto* button = new ZuButton(d);
  button->SetPos(ZuRect().SetXYWH(10, 10, 40, 20));
  auto dbl = [&](int x, int y) {
    ZuHandledFlag handled = FALSE;
    host.RouteMessage(host.window(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y), &handled);
  };
  // (20, 20) lies on the button, which covers x 10 to 50 and y 10 to 30, so the dragger must not
  // act on it. (150, 50) is bare dragger.
  dbl(20, 20);
  EXPECT_EQ(host.toggles, 0);
  dbl(150, 50);
  EXPECT_EQ(host.toggles, 1);
  dbl(150, 50);
  EXPECT_EQ(host.toggles, 2);
  // This host is local to the test, so the dragger and the button inside it are removed while the
  // host is still a complete object.
  host.DeleteChildren();
}

// ---- Editable label ----

TEST_F(SmallControlTest, EditLabelHoverLookAndTrees) {
  ScopedPackage pkg({Entry("EditHover.xml", R"(<Widget id="over" bk_color="255,0,255,0"><Button id="ok"/></Widget>)"),
                     Entry("EditClick.xml", R"(<Widget id="menu"/>)")});
  auto* l = new ZuEditLableWidget(&host_);
  l->SetAttribute("text", "MMMMMM");
  l->SetAttribute("font_size", "16");
  l->SetAttribute("text_color", "255,0,0,255");
  l->SetAttribute("text_hover_color", "255,255,0,0");
  l->SetAttribute("hover_widget", "EditHover.xml");
  l->SetAttribute("click_widget", "EditClick.xml");
  l->SetAttribute("click_widget", "EditClick.xml");  // a second tree; both are owned
  l->SetPos(ZuRect().SetXYWH(10, 10, 150, 30));
  ASSERT_NE(l->hover_widget(), nullptr);
  // Setting the attribute loads the tree but keeps it hidden; until it is shown the label paints
  // its own text.
  EXPECT_FALSE(l->hover_widget()->IsVisible());
  ASSERT_NE(l->click_widget(), nullptr);
  EXPECT_EQ(l->click_widget()->GetParent(), l);
  EXPECT_EQ(l->GetWidgetClass(), u"Text");
  const ZuRect area = ZuRect().SetXYWH(10, 10, 150, 30);
  // The last argument selects the colour to look for: 0 goes with the blue normal text, 16 with
  // the red hover text.
  EXPECT_GT(CountTinted(area, 0), 5);
  Move(30, 20);
  EXPECT_EQ(l->mouse_state(), 1);
  EXPECT_GT(CountTinted(area, 16), 5);
  Down(30, 20);
  EXPECT_EQ(l->mouse_state(), 2);
  EXPECT_GT(CountTinted(area, 16), 5);
  Move(300, 200, true);
  EXPECT_EQ(l->mouse_state(), 0);
  // A press that starts outside and is released over the label leaves it hovered, not pressed.
  Down(300, 200);
  Move(30, 20, true);
  Up(30, 20);
  EXPECT_EQ(l->mouse_state(), 1);
  // The hover tree, once shown, replaces the label's painting.
  l->hover_widget()->SetVisible(true);
  l->hover_widget()->SetPos(area);
  // The label is still in its hover state, so red text would be found here if it went on painting
  // itself.
  EXPECT_EQ(CountTinted(area, 16), 0);
  EXPECT_EQ(Pixel(100, 20), 0x00FF00u);
  // Events end at the label.
  EventLog log;
  log.Bind(l, u"AllEvent");
  static_cast<ZuButton*>(l->hover_widget()->FindElement(u"ok"))->Click();
  // Unlike the picture's hover layer, a click inside this tree is not passed on to the label's
  // handlers.
  EXPECT_EQ(log.size(), 0u);
}

}  // namespace

namespace {

using IconTest = controls_test::ControlTest;

TEST_F(IconTest, ShellIconOfAnExtensionOrAFileDrawnOverTheBounds) {
  auto* icon = new ZuIconWidget(&host_);
  icon->SetPos(ZuRect().SetXYWH(10, 10, 16, 16));
  // Without an "ico" value nothing is painted, which makes the later pixel count proof of the
  // icon.
  EXPECT_EQ(CountOther(ZuRect().SetXYWH(10, 10, 16, 16), 0xFFFFFF), 0);
  icon->SetAttribute("ico", "txt");
  // Kept as the reference for the checks below, which compare handles and so expect the same HICON
  // for the same extension, whichever widget asked for it.
  const HICON txt = icon->icon();
  ASSERT_NE(txt, nullptr);
  EXPECT_GT(CountOther(ZuRect().SetXYWH(10, 10, 16, 16), 0xFFFFFF), 0);
  EXPECT_EQ(CountOther(ZuRect().SetXYWH(30, 10, 16, 16), 0xFFFFFF), 0);
  // "Set" with a path: the icon of its last extension; an empty value keeps the icon.
  auto* other = new ZuIconWidget(&host_);
  ZuGuiArgs set;
  // The folder name has a dot too: the extension must be taken after the last one, giving "txt"
  // and not "b/notes.txt".
  set.SetChildString("Value", "/books/a.b/notes.txt");
  other->ExecCommand(u"Set", &set);
  EXPECT_EQ(other->icon(), txt);
  ZuGuiArgs empty;
  empty.SetChildString("Value", "");
  other->ExecCommand(u"Set", &empty);
  EXPECT_EQ(other->icon(), txt);
  // A bound document value names a file too.
  auto* bound = new ZuIconWidget(&host_);
  ZuGuiArgs node("story.txt");
  bound->BindDocument("doc", &node);
  EXPECT_EQ(bound->icon(), txt);
}

}  // namespace
