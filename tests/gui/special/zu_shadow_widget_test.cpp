// The shadow frame: its defaults and attributes, vertical or horizontal stacking, where the frame is
// drawn on screen, the shadow buffer's life (made at the first highlighted paint, kept at the same
// size, renewed on resize and after "SetArrowOffset") and the looks that draw nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "gui/controls/zu_shadow_widget.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/zu_image.h"
#include "gui/draw/zu_style_sheet.h"
#include "gui/support/widget_test_host.h"

namespace {

class ShadowWidgetTest : public ::testing::Test {
 protected:
  ShadowWidgetTest() : host_(240, 160) {
    host_.SetAttribute("bk_color", "255,255,255,255");
    host_.SetPos(ZuRect(0, 0, 240, 160));
  }
  velm::testing::ScopedUiLoop loop_;
  velm::testing::WidgetTestHost host_;
};

TEST_F(ShadowWidgetTest, DefaultsAndAttributes) {
  auto* w = new ZuShadowWidget(&host_);
  EXPECT_EQ(w->arrow_offset(), 8);
  EXPECT_EQ(w->arrow_height(), 5);
  EXPECT_EQ(w->arrow_width(), 10);
  EXPECT_FALSE(w->arrow_tip());
  EXPECT_FALSE(w->horizontal());
  EXPECT_EQ(w->GetWidgetClass(), u"ZuShadowWidget");

  w->SetAttribute("arrow_tip", "true");
  w->SetAttribute("arrow_tip", "yes");  // neither word: unchanged
  EXPECT_TRUE(w->arrow_tip());
  w->SetAttribute("arrow_tip", "false");
  EXPECT_FALSE(w->arrow_tip());
  w->SetAttribute("arrow_h", "7");
  w->SetAttribute("arrow_w", "12");
  w->SetAttribute("arrow_offset", "30");
  w->SetAttribute("pos_padding", "4,6,4,10");
  EXPECT_EQ(w->arrow_height(), 7);
  EXPECT_EQ(w->arrow_width(), 12);
  EXPECT_EQ(w->arrow_offset(), 30);
  w->SetPos(ZuRect().SetXYWH(10, 20, 100, 60));
  EXPECT_EQ(w->FrameRect(), ZuRect(14, 26, 106, 70));

  ZuGuiArgs args;
  args.SetChildString("Value", "44");
  w->ExecCommand(u"SetArrowOffset", &args);
  EXPECT_EQ(w->arrow_offset(), 44);

  ZuWidgetConstructor make = GetWidgetTagConstructor("ZuShadowWidget");
  ASSERT_NE(make, nullptr);
  ZuWidget* made = make(&host_);
  EXPECT_NE(dynamic_cast<ZuShadowWidget*>(made), nullptr);
}

TEST_F(ShadowWidgetTest, StacksVerticallyOrSideBySideWithHorizon) {
  auto* v = new ZuShadowWidget(&host_);
  auto* a = new ZuWidget(v);
  auto* b = new ZuWidget(v);
  v->SetPos(ZuRect().SetXYWH(0, 0, 100, 80));
  EXPECT_EQ(a->GetBounds(), ZuRect(0, 0, 100, 40));
  EXPECT_EQ(b->GetBounds(), ZuRect(0, 40, 100, 80));

  auto* h = new ZuShadowWidget(&host_);
  h->SetAttribute("horizon", "");
  auto* c = new ZuWidget(h);
  auto* d = new ZuWidget(h);
  auto* e = new ZuWidget(h);
  d->SetAttribute("width", "30");
  h->SetPos(ZuRect().SetXYWH(0, 0, 131, 20));
  EXPECT_EQ(c->GetBounds(), ZuRect(0, 0, 50, 20));
  EXPECT_EQ(d->GetBounds(), ZuRect(50, 0, 80, 20));
  EXPECT_EQ(e->GetBounds(), ZuRect(80, 0, 130, 20));
}

TEST_F(ShadowWidgetTest, PositionPaddingPlacesTheFrameOnScreen) {
  auto* w = new ZuShadowWidget(&host_);
  w->SetAttribute("bk_color", "255,200,0,0");
  w->SetAttribute("pos_padding", "4,6,4,10");
  w->SetPos(ZuRect().SetXYWH(20, 20, 100, 60));
  host_.RepaintAll();
  EXPECT_EQ(host_.PixelAt(23, 40), 0xFFFFFFu);   // 4 px in from the left: outside
  EXPECT_EQ(host_.PixelAt(24, 40), 0xC80000u);
  EXPECT_EQ(host_.PixelAt(115, 40), 0xC80000u);  // 4 px in from the right
  EXPECT_EQ(host_.PixelAt(116, 40), 0xFFFFFFu);
  EXPECT_EQ(host_.PixelAt(60, 25), 0xFFFFFFu);   // 6 px from the top
  EXPECT_EQ(host_.PixelAt(60, 26), 0xC80000u);
  EXPECT_EQ(host_.PixelAt(60, 69), 0xC80000u);   // 10 px from the bottom
  EXPECT_EQ(host_.PixelAt(60, 70), 0xFFFFFFu);
}

TEST_F(ShadowWidgetTest, ShadowIsRenewedOnResizeAndAfterSetArrowOffset) {
  ASSERT_TRUE(GetStyleSheet()->Parse(
      "#shadow_test{normal:{bkcolor:'255,255,255,255';bordercolor:'255,0,0,0';};"
      "onmouseover:{bkcolor:'255,240,240,240';bordercolor:'255,0,0,0';shadow-color:'160,0,0,0';"
      "shadow-padding:'6,6,6,6';};};"));
  auto* w = new ZuShadowWidget(&host_);
  w->SetAttribute("class", "shadow_test");
  ASSERT_NE(w->GetClassStyle(), nullptr);
  w->SetAttribute("pos_padding", "6,6,6,6");
  w->SetPos(ZuRect().SetXYWH(20, 20, 120, 80));
  host_.RepaintAll();
  EXPECT_EQ(w->GetShadowBuffer(), nullptr);  // the plain look has no shadow

  w->SetActiveMark(1);
  host_.RepaintAll();
  PixelBuffer* first = w->GetShadowBuffer();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Width(), 120);
  EXPECT_EQ(first->Height(), 80);
  // The blurred shadow shows in the margin around the frame; the frame is drawn over it.
  const uint32_t margin = host_.PixelAt(22, 60);
  EXPECT_NE(margin, 0xFFFFFFu);
  EXPECT_EQ(host_.PixelAt(80, 60), 0xF0F0F0u);
  if (const char* dir = std::getenv("VELM_SPECIAL_PNG")) host_.SavePng(std::string(dir) + "/shadow_frame.png");

  host_.RepaintAll();
  EXPECT_EQ(w->GetShadowBuffer(), first);  // same size: reused

  w->SetPos(ZuRect().SetXYWH(20, 20, 150, 90));
  host_.RepaintAll();
  PixelBuffer* second = w->GetShadowBuffer();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Width(), 150);
  EXPECT_EQ(second->Height(), 90);

  ZuGuiArgs args;
  args.SetChildString("Value", "20");
  w->ExecCommand(u"SetArrowOffset", &args);
  EXPECT_EQ(w->GetShadowBuffer(), nullptr);
  host_.RepaintAll();
  EXPECT_NE(w->GetShadowBuffer(), nullptr);
}

TEST_F(ShadowWidgetTest, TheShadowSurroundsTheInsetFrameNotTheWholeWidget) {
  // A frame inset 30 px from the widget's bottom: the shadow hugs the frame, and the bottom of the
  // widget, far below the frame, stays clear.
  auto* w = new ZuShadowWidget(&host_);
  w->SetAttribute("bk_color", "255,255,255,255");
  w->SetAttribute("shadow_color", "255,0,0,0");
  w->SetAttribute("shadow_padding", "4,4,4,4");
  w->SetAttribute("pos_padding", "8,8,8,40");
  w->SetPos(ZuRect().SetXYWH(20, 20, 160, 120));
  host_.RepaintAll();
  if (const char* dir = std::getenv("VELM_SPECIAL_PNG")) host_.SavePng(std::string(dir) + "/shadow_inset.png");
  // The frame covers (28, 28) .. (172, 100).
  EXPECT_EQ(host_.PixelAt(100, 60), 0xFFFFFFu);
  auto dark = [&](int x, int y) { return (host_.PixelAt(x, y) & 0xFF) < 0xF0; };
  // Just outside the frame, on every side: shadow.
  for (const auto& [x, y] : {std::pair{100, 100}, {100, 101}, {27, 60}, {172, 60}, {100, 27}})
    EXPECT_TRUE(dark(x, y)) << x << "," << y << ": " << std::hex << host_.PixelAt(x, y);
  // Well below the frame, where the widget's own bottom edge is: nothing.
  for (int y : {115, 125, 134, 136}) EXPECT_EQ(host_.PixelAt(100, y), 0xFFFFFFu) << y;
  ASSERT_NE(w->GetShadowBuffer(), nullptr);
  EXPECT_EQ(w->GetShadowBuffer()->Width(), 160);
  EXPECT_EQ(w->GetShadowBuffer()->Height(), 120);
}

TEST_F(ShadowWidgetTest, LooksThatDrawNothing) {
  ASSERT_TRUE(GetStyleSheet()->Parse("#shadow_plain{normal:{bkcolor:'255,200,0,0';};"
                                     "onmouseover:{bkcolor:'255,200,0,0';};};"));
  auto* styled = new ZuShadowWidget(&host_);
  styled->SetAttribute("class", "shadow_plain");
  styled->SetPos(ZuRect().SetXYWH(10, 10, 60, 40));
  // No class and no background colour: not even the border is drawn.
  auto* bare = new ZuShadowWidget(&host_);
  bare->SetAttribute("border_color", "255,0,0,0");
  bare->SetPos(ZuRect().SetXYWH(100, 10, 60, 40));
  host_.RepaintAll();
  EXPECT_EQ(host_.PixelAt(30, 30), 0xC80000u);
  EXPECT_EQ(host_.PixelAt(100, 30), 0xFFFFFFu);
  EXPECT_EQ(host_.PixelAt(130, 10), 0xFFFFFFu);

  styled->SetActiveMark(2);
  host_.RepaintAll();
  EXPECT_EQ(host_.PixelAt(30, 30), 0xFFFFFFu);
  EXPECT_EQ(host_.PixelAt(10, 10), 0xFFFFFFu);
}

}  // namespace
