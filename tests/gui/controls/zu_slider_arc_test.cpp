// The slider widget, the scaled slider, and the arc with its region and loading spinner.
#include <gtest/gtest.h>

#include "controls_fixture.h"
#include "gui/controls/zu_arc_widget.h"
#include "gui/controls/zu_label.h"
#include "gui/controls/zu_slider.h"
#include "gui/controls/zu_slider_widget.h"
#include "gui/core/zu_arc_container.h"
#include "gui/core/zu_widget_anime.h"
#include "gui/draw/zu_animation.h"
#include "gui/draw/zu_image.h"

using namespace controls_test;

namespace {

struct Moves : ZuSliderWidgetObserver {
  std::vector<int> positions;
  void OnSliderMoved(ZuSliderWidget*, int position) override { positions.push_back(position); }
};

class SliderTest : public ControlTest {
 protected:
  // A 255-range slider 218 wide: the ball (18) travels 200 pixels.
  ZuSliderWidget* Slider(Moves* observer) {
    auto* s = new ZuSliderWidget(&host_, observer, ZuRect(), 255);
    s->SetPos(ZuRect().SetXYWH(10, 50, 218, 20));
    return s;
  }
};

TEST_F(SliderTest, SetClampsAndTellsTheObserverOncePerChange) {
  Moves moves;
  auto* s = new ZuSliderWidget(&host_, &moves, ZuRect(), 255);
  s->SetAttribute("range", "10,60");
  s->SetPos(ZuRect().SetXYWH(10, 50, 218, 20));
  ZuGuiArgs get;
  s->ExecCommand(u"Get", &get);
  EXPECT_EQ(get.GetChildString("Value"), "10");
  const struct {
    const char* value;
    int position;
    size_t calls;
  } steps[] = {{"0", 0, 0}, {"30", 20, 1}, {"30", 20, 1}, {"100", 50, 2}, {"-5", 0, 3}, {"x", 0, 3}};
  for (const auto& st : steps) {
    ZuGuiArgs set;
    set.SetChildString("Value", st.value);
    s->ExecCommand(u"Set", &set);
    EXPECT_EQ(s->GetPosition(), st.position) << st.value;
    EXPECT_EQ(moves.positions.size(), st.calls) << st.value;
  }
  EXPECT_EQ(s->GetValue(), 10);
}

TEST_F(SliderTest, RangeAndValueAttributes) {
  auto* s = new ZuSliderWidget(&host_);
  ZuGuiArgs get;
  s->ExecCommand(u"Get", &get);
  EXPECT_EQ(get.GetChildString("Value"), "0");
  s->SetAttribute("range", "10,5");
  EXPECT_EQ(s->range(), 255);
  EXPECT_EQ(s->minimum(), 0);
  // "value" works with "link_text": it is applied when the label is looked up.
  auto* label = new ZuLableWidget(&host_);
  label->SetAttribute("id", "lbl");
  label->SetAttribute("format", "%d%%");
  s->SetAttribute("range", "0,100");
  s->SetAttribute("value", "40");
  s->SetAttribute("link_text", "lbl");
  s->SetPos(ZuRect().SetXYWH(10, 10, 118, 20));
  EXPECT_EQ(s->linked_label(), label);
  EXPECT_EQ(s->GetPosition(), 40);
  EXPECT_EQ(label->GetText(), u"40%");
  // Without an observer call the label is still written.
  Moves moves;
  s->SetObserver(&moves);
  s->SetPositionNoNotify(55);
  EXPECT_EQ(label->GetText(), u"55%");
  EXPECT_TRUE(moves.positions.empty());
}

TEST_F(SliderTest, ValueSetBeforeTheFirstLayoutKeepsItsPlaceAndShowsInTheLabel) {
  // A popup fills its sliders with stored values as soon as it is built, before it is laid out:
  // the layout's own "value" must not take the place back at the first layout.
  auto* label = new ZuLableWidget(&host_);
  label->SetAttribute("id", "lbl2");
  label->SetAttribute("text", "30");
  auto* s = new ZuSliderWidget(&host_);
  s->SetAttribute("range", "0,100");
  s->SetAttribute("value", "30");
  s->SetAttribute("link_text", "lbl2");
  ZuGuiArgs set;
  set.SetChildString("Value", "45");
  s->ExecCommand(u"Set", &set);
  s->SetPos(ZuRect().SetXYWH(10, 10, 118, 20));
  EXPECT_EQ(s->GetValue(), 45);
  EXPECT_EQ(label->GetText(), u"45");
}

TEST_F(SliderTest, PressesOnTheTrack) {
  Moves moves;
  ZuSliderWidget* s = Slider(&moves);
  Down(227, 60);  // at the far right
  EXPECT_EQ(s->GetPosition(), 255);
  Up(227, 60);
  Down(12, 60);  // the ball is at the right now; a press at the left edge gives 0
  EXPECT_EQ(s->GetPosition(), 2);
  Up(12, 60);
  Down(10, 60);
  EXPECT_EQ(s->GetPosition(), 0);
}

TEST_F(SliderTest, DraggingTheBallMovesItAndIgnoresLeftOfTheWindow) {
  Moves moves;
  ZuSliderWidget* s = Slider(&moves);
  Move(19, 60);
  EXPECT_EQ(s->ball_state(), 1);
  Down(19, 60);
  EXPECT_EQ(s->ball_state(), 2);
  EXPECT_TRUE(s->dragging());
  Move(119, 200, true);  // off the widget vertically: still horizontal
  EXPECT_EQ(s->GetPosition(), 127);
  Route(WM_MOUSEMOVE, 0xFFF0, 60, MK_LBUTTON);  // left of the window
  EXPECT_EQ(s->GetPosition(), 127);
  EXPECT_EQ(s->ball_rect().left, 10 + 99);  // 200 * 127 / 255
  // Released over the ball, it looks hovered and can be dragged again at once.
  Up(119 + 0, 60);
  EXPECT_FALSE(s->dragging());
  EXPECT_EQ(s->ball_state(), 1);
  Down(119, 60);
  EXPECT_TRUE(s->dragging());
  Up(300, 200);
  EXPECT_EQ(s->ball_state(), 0);
}

TEST_F(SliderTest, FaceFillsUpToTheBallAndNothingWhenDisabled) {
  Moves moves;
  ZuSliderWidget* s = Slider(&moves);
  s->SetPosition(128);
  // The filled part (0xCBCAC9 fill) left of the ball, the white track right of it.
  EXPECT_EQ(Pixel(40, 60), 0xC9CACBu);
  EXPECT_EQ(Pixel(200, 60), 0xFFFFFFu);
  SavePng("slider_widget.png");
  s->SetEnabled(false);
  EXPECT_EQ(Pixel(40, 60), 0xFFFFFFu);
  s->SetEnabled(true);
  PixelBuffer* first = s->shadow_cache();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Width(), 18);
  s->SetAttribute("ball_size", "24");
  s->Relayout();
  Pixel(40, 60);
  ASSERT_NE(s->shadow_cache(), nullptr);
  EXPECT_EQ(s->shadow_cache()->Width(), 24);
}

TEST_F(SliderTest, ZeroRangeKeepsTheBallAtTheStart) {
  Moves moves;
  auto* s = new ZuSliderWidget(&host_, &moves, ZuRect(), 0);
  s->SetPos(ZuRect().SetXYWH(10, 50, 218, 20));
  s->SetPosition(10);
  Down(200, 60);
  EXPECT_EQ(s->GetPosition(), 0);
  EXPECT_EQ(s->ball_rect().left, 10);
  EXPECT_TRUE(moves.positions.empty());
  EXPECT_EQ(Pixel(40, 60), 0xFFFFFFu);
}

// ---- Scaled slider ----

class ScaledSliderTest : public ControlTest {
 protected:
  ScaledSliderTest() {
    // Track: empty column grey, filled column green; thumb: three frames of 20 x 10.
    PixelImage(u"kvtr/CommCtrl/slider_bk.png", 20, 30,
               [](int x, int) -> uint32_t { return x < 10 ? 0xFF808080 : 0xFF00C000; });
    FrameImage(u"kvtr/CommCtrl/slider_btn.png", 20, 10, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000});
  }
  // Height 110 with a 10-pixel thumb: the thumb travels 100 pixels for a range of 100.
  ZuSlider* Slider() {
    auto* s = new ZuSlider(&host_);
    s->SetAttribute("id", "sc");
    s->SetPos(ZuRect().SetXYWH(10, 10, 20, 110));
    return s;
  }
};

TEST_F(ScaledSliderTest, ScaleCommandsCountFromTheBottom) {
  ZuSlider* s = Slider();
  EventLog log;
  log.Bind(s, u"AllEvent");
  ZuGuiArgs get;
  s->ExecCommand(u"GetScale", &get);
  EXPECT_EQ(get.GetChildString("Value"), "4");  // the top mark, position 0
  const struct {
    const char16_t* cmd;
    const char* value;
    int position;
    const char* scale;
  } steps[] = {{u"SetScale", "1", 100, "1"}, {u"Set", "4", 0, "4"}, {u"SetScale", "2", 66, "2"},
               {u"Set", "0", 66, "2"},       {u"Set", "5", 66, "2"}, {u"SetScale", "x", 66, "2"}};
  for (const auto& st : steps) {
    ZuGuiArgs a;
    a.SetChildString("Value", st.value);
    s->ExecCommand(st.cmd, &a);
    EXPECT_EQ(s->position(), st.position) << st.value;
    ZuGuiArgs g;
    s->ExecCommand(u"Get", &g);
    EXPECT_EQ(g.GetChildString("Value"), st.scale) << st.value;
  }
  EXPECT_EQ(log.size(), 0u);  // commands never raise the event
  EXPECT_EQ(s->thumb_rect().top, 10 + 66);
}

TEST_F(ScaledSliderTest, DragGlidesToTheNearestMarkAndRaisesOneEvent) {
  ZuSlider* s = Slider();
  EventLog log;
  log.Bind(s, u"ScaleChanged");
  Move(20, 15);
  EXPECT_EQ(s->thumb_state(), 1);
  Down(20, 15);
  Move(20, 55, true);  // 40 % of the travel
  EXPECT_EQ(s->position(), 40);
  Up(20, 55);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log.Get(0, "SliderScale"), "3");
  EXPECT_EQ(log.Get(0, "EventName"), "BtnClicked");
  EXPECT_EQ(log.Get(0, "ElementId"), "sc");
  EXPECT_EQ(s->ExternalScale(), 3);
  Run(320);
  EXPECT_EQ(s->position(), 33);
  SavePng("scaled_slider.png");
  // Released close to the current mark: it glides back and raises the event again. The thumb
  // keeps its pressed look until the pointer leaves it, and a press in that look starts no drag.
  Down(20, 48);
  Move(20, 50, true);
  EXPECT_EQ(s->position(), 33);
  Up(20, 50);  // on the thumb, no drag: nothing
  EXPECT_EQ(log.size(), 1u);
  Move(20, 200);
  Move(20, 48);
  Down(20, 48);
  Move(20, 53, true);
  EXPECT_EQ(s->position(), 38);
  Up(20, 53);
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(log.Get(1, "SliderScale"), "3");
  Run(320);
  EXPECT_EQ(s->position(), 33);
}

TEST_F(ScaledSliderTest, ClicksOnTheTrackAndTheMarkItSitsOn) {
  ZuSlider* s = Slider();
  EventLog log;
  log.Bind(s, u"AllEvent");
  // A click at r = 0.7 goes to the mark at 2/3.
  Down(20, 80);
  Up(20, 80);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log.Get(0, "SliderScale"), "2");
  Run(320);
  EXPECT_EQ(s->position(), 66);
  // The thumb sits on a mark that is not the current scale: the scale moves there and is told.
  ZuGuiArgs a;
  a.SetChildString("Value", "4");
  s->ExecCommand(u"Set", &a);
  s->SetPosition(100);  // on the bottom mark while the scale still says the top
  Down(20, 115);
  Up(20, 115);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log.Get(1, "SliderScale"), "1");
  EXPECT_EQ(s->position(), 100);
}

TEST_F(ScaledSliderTest, ZeroRangeKeepsTheThumbAtTheTopAndFillsNothing) {
  auto* s = new ZuSlider(&host_, ZuRect(), 0);
  s->SetPos(ZuRect().SetXYWH(10, 10, 20, 110));
  ZuGuiArgs a;
  a.SetChildString("Value", "1");
  s->ExecCommand(u"SetScale", &a);
  EXPECT_EQ(s->position(), 0);
  EXPECT_EQ(s->thumb_rect().top, 10);
  Down(20, 100);
  Up(20, 100);
  EXPECT_EQ(s->position(), 0);
  EXPECT_EQ(Pixel(17, 110), 0x808080u);  // the empty column only
}

TEST_F(ScaledSliderTest, PaintsTheFilledPartBelowTheThumb) {
  ZuSlider* s = Slider();
  ZuGuiArgs a;
  a.SetChildString("Value", "2");
  s->ExecCommand(u"SetScale", &a);  // position 66
  // Track x = 10 + (20 - 10) / 2 = 15; the filled column below the thumb, the empty one above.
  EXPECT_EQ(Pixel(17, 110), 0x00C000u);
  EXPECT_EQ(Pixel(17, 30), 0x808080u);
  EXPECT_EQ(Pixel(20, 80), 0xFF0000u);  // the thumb, normal frame, at 10 + 66
}

// ---- Arc ----

TEST(ArcRegionTest, SectorEdges) {
  ArcRegion r;
  r.SetCenter(ZuPoint(100, 100));
  r.SetRadii(50, 10);
  r.SetStart(0);
  r.SetSweep(90);
  EXPECT_TRUE(r.Contains(ZuPoint(100, 145)));   // exactly start + sweep
  EXPECT_TRUE(r.Contains(ZuPoint(145, 100)));   // exactly the start
  EXPECT_FALSE(r.Contains(ZuPoint(55, 100)));   // 180 degrees
  EXPECT_FALSE(r.Contains(ZuPoint(130, 100)));  // inside the inner circle
  EXPECT_FALSE(r.Contains(ZuPoint(160, 100)));  // outside the outer circle
  r.SetStart(300);
  r.SetSweep(120);  // crosses 0 degrees
  EXPECT_FALSE(r.Contains(ZuPoint(145, 100)));  // exactly 0 degrees
  EXPECT_TRUE(r.Contains(ZuPoint(139, 122)));   // about 30 degrees
  EXPECT_TRUE(r.Contains(ZuPoint(139, 78)));    // about 330 degrees
  EXPECT_FALSE(r.Contains(ZuPoint(122, 61)));   // just below 300 degrees
  EXPECT_FALSE(r.Contains(ZuPoint(100, 145)));  // 90 degrees
}

using ArcTest = ControlTest;

TEST_F(ArcTest, StandAloneArcPaintsFromTheLeftOverTheTop) {
  auto* arc = new ZuArcWidget(&host_);
  arc->SetPos(ZuRect().SetXYWH(100, 50, 100, 100));
  // Centre (150, 100), radius about 48: the right-hand bottom quarter is drawn, the left-hand
  // bottom quarter is not.
  const uint32_t arc_rgb = 0x56A8E7;
  EXPECT_GT(CountNear(ZuRect().SetXYWH(181, 131, 6, 6), arc_rgb), 0);
  EXPECT_EQ(CountOther(ZuRect().SetXYWH(113, 131, 6, 6), 0xFFFFFF), 0);
  EXPECT_GT(CountNear(ZuRect().SetXYWH(147, 50, 6, 4), arc_rgb), 0);
  SavePng("arc.png");
}

TEST_F(ArcTest, HoverGlidesInAndLeavingHidesIt) {
  auto* arc = new ZuArcWidget(&host_);
  arc->SetPos(ZuRect().SetXYWH(100, 50, 100, 100));
  Move(150, 52);  // on the ring at the top
  EXPECT_EQ(arc->hovered(), 1);
  Run(450);
  EXPECT_DOUBLE_EQ(arc->HoverValue(), 1.0);
  SavePng("arc_hover.png");
  // Held button: no change.
  Move(10, 10, true);
  EXPECT_EQ(arc->hovered(), 1);
  Leave();
  EXPECT_EQ(arc->hovered(), 0);
  Run(450);
  EXPECT_DOUBLE_EQ(arc->HoverValue(), 0.0);
}

TEST_F(ArcTest, ContainerSectorsAndPercentCommand) {
  auto* c = new ZuArcWidgetContainer(&host_);
  c->SetAttribute("element_margin", "8");
  ZuArcWidget* a = CreateArc(c);
  ZuArcWidget* b = CreateArc(c);
  a->SetAttribute("angle_percent", "25");
  b->SetAttribute("angle_percent", "50");
  c->SetPos(ZuRect().SetXYWH(0, 0, 200, 200));
  EXPECT_DOUBLE_EQ(a->sweep(), 90);
  EXPECT_DOUBLE_EQ(b->origin(), 90);
  EXPECT_DOUBLE_EQ(b->sweep(), 180);
  // The middle of a's sweep is 45 degrees: it moves out along it.
  EXPECT_EQ(a->offset_x(), 5);
  EXPECT_EQ(a->offset_y(), 5);
  ZuGuiArgs set;
  set.SetChildString("Value", "50");
  a->ExecCommand(u"Set", &set);
  EXPECT_DOUBLE_EQ(a->sweep(), 180);
  EXPECT_DOUBLE_EQ(b->origin(), 180);
  // Tags inside a container make arcs without loading.
  ZuWidget* loading = GetWidgetTagConstructor("Loading")(c);
  ASSERT_NE(dynamic_cast<ZuArcWidget*>(loading), nullptr);
  EXPECT_FALSE(static_cast<ZuArcWidget*>(loading)->loading_enabled());
  ZuWidget* alone = GetWidgetTagConstructor("Loading")(&host_);
  EXPECT_TRUE(static_cast<ZuArcWidget*>(alone)->loading_enabled());
}

TEST_F(ArcTest, LoadingPhaseAndSpinner) {
  auto* arc = new ZuArcWidget(&host_);
  arc->SetAttribute("loading_anime", "");
  arc->SetPos(ZuRect().SetXYWH(100, 50, 100, 100));
  EXPECT_TRUE(arc->loading());
  const double start = AnimationClockNow();
  EXPECT_DOUBLE_EQ(arc->LoadingPhase(start), 0.0);
  EXPECT_DOUBLE_EQ(arc->LoadingPhase(start + 750), 0.5);
  EXPECT_DOUBLE_EQ(arc->LoadingPhase(start + 1500 + 375), 0.25);
  // Phase 0: nothing visible; the hover does not react while loading.
  EXPECT_EQ(CountOther(ZuRect().SetXYWH(100, 50, 100, 100), 0xFFFFFF), 0);
  Move(150, 52);
  EXPECT_EQ(arc->hovered(), 0);
  Run(750);
  EXPECT_GT(CountOther(ZuRect().SetXYWH(100, 50, 100, 100), 0xFFFFFF), 50);
  SavePng("arc_loading.png");
  // Hidden from the screen, the next tick stops it.
  ShowWindow(hwnd(), SW_HIDE);
  Run(40);
  EXPECT_FALSE(arc->loading());
  ShowWindow(hwnd(), SW_SHOW);
}

// A 1 x 1 GIF with one frame per delay (hundredths of a second).
std::vector<uint8_t> AnimatedGif(int frames) {
  std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0};
  for (int i = 0; i < frames; ++i) {
    g.insert(g.end(), {0x21, 0xF9, 4, 0x04, 10, 0, 0, 0});
    g.insert(g.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0});
    g.insert(g.end(), {2, 2, 0x44, 0x01, 0});
  }
  g.push_back(0x3B);
  return g;
}

TEST_F(ArcTest, LoadingImageFramesAdvanceByTheFrameTime) {
  ScopedPackage pkg({{"default/pop_win/spin.gif", AnimatedGif(4)}});
  auto* arc = new ZuArcWidget(&host_);
  arc->SetAttribute("frame_ms", "0");  // ignored
  EXPECT_EQ(arc->frame_time(), 100);
  arc->SetAttribute("frame_ms", "50");
  arc->SetAttribute("image", "spin.gif");
  ASSERT_NE(arc->image(), nullptr);
  EXPECT_EQ(arc->image()->frame_count(), 4u);
  arc->EnableLoadingAnime();
  arc->StartLoading();
  const double t0 = AnimationClockNow();
  arc->AdvanceImageFrame(t0 + 50);  // not yet due
  EXPECT_EQ(arc->frame_index(), 0);
  arc->AdvanceImageFrame(t0 + 60);
  EXPECT_EQ(arc->frame_index(), 1);
  arc->AdvanceImageFrame(t0 + 60 + 160);  // three frames due
  EXPECT_EQ(arc->frame_index(), 4);
  arc->AdvanceImageFrame(t0 + 300);
  EXPECT_EQ(arc->frame_index(), 0);
}

TEST_F(ArcTest, ImageNamesStayInTheSkinFolder) {
  TempDir dir;
  WriteAll(dir / "spin.gif", AnimatedGif(3));
  AnimatedImage direct;
  ASSERT_TRUE(direct.Load(NarrowToWide(dir / "spin.gif", 0)));
  // "pop_win/" + a name that climbs out of the skin folder to the same file is refused.
  std::string climb;
  for (int i = 0; i < 16; ++i) climb += "../";
  auto* arc = new ZuArcWidget(&host_);
  arc->SetAttribute("image", (climb + dir.path.substr(1) + "/spin.gif").c_str());
  ASSERT_NE(arc->image(), nullptr);
  EXPECT_EQ(arc->image()->frame_count(), 0u);
}

}  // namespace
