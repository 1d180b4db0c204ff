// End to end: a widget tree with colours, a border, a nine-patch skin image and text shown in a real
// (headless) window; the window's pixels show each at its frame rectangle, and an injected click is
// routed to the widget under it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget.h"
#include "gui/draw/skin_image.h"
#include "gui/support/widget_test_host.h"

namespace {

// A label: the plain face, then its text through the painter.
struct Label : ZuWidget {
  Label(ZuWidget* parent, const std::u16string& t) : ZuWidget(parent), text(t) {}
  void Render(HDC hdc) override {
    ZuWidget::Render(hdc);
    WidgetPainter painter(this);
    painter.DrawText(hdc, text, u"", bounds, ntext_color, 0, 1, true, 12, false);
  }
  std::u16string text;
};

// Records the left presses that fall on it.
struct ClickTarget : ZuWidget {
  explicit ClickTarget(ZuWidget* parent) : ZuWidget(parent) {}
  int OnLButtonDown(HWND, UINT, WPARAM, LPARAM lp) override {
    ZuPoint p = ZuPoint::FromLParam(lp);
    if (HitTest(p.x, p.y)) ++presses;
    return 0;
  }
  int OnLButtonUp(HWND, UINT, WPARAM, LPARAM lp) override {
    ZuPoint p = ZuPoint::FromLParam(lp);
    if (HitTest(p.x, p.y)) {
      ++clicks;
      RunOnClickCalls();
    }
    return 0;
  }
  int presses = 0;
  int clicks = 0;
};

void InsertFramedSkinImage(const std::u16string& name) {
  if (GetSkinImageCache()->Find(name)) return;
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = 16;
  bmi.bmiHeader.biHeight = -16;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* px = static_cast<uint32_t*>(bits);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) px[y * 16 + x] = (x < 5 || y < 5 || x >= 11 || y >= 11) ? 0xFF008000u : 0xFFF0F000u;
  auto* image = new SkinImage();
  image->bitmap = bmp;
  image->width = image->height = 16;
  GetSkinImageCache()->Insert(name, image);
}

class WidgetWindow : public ::testing::Test {
 protected:
  void SetUp() override { SetFontYahei(true); }
  void TearDown() override { SetFontYahei(false); }
  velm::testing::ScopedUiLoop loop_;
};

TEST_F(WidgetWindow, TreeIsShownAtItsFrameRectanglesAndClicksReachTheWidgetUnderThem) {
  InsertFramedSkinImage(u"test/window_frame.png");
  velm::testing::WidgetTestHost host(320, 200);
  ASSERT_NE(host.window(), nullptr);
  host.element_id = u"root";
  host.SetAttribute("bk_color", "255,240,240,240");

  auto* panel = new ZuWidget(&host);
  panel->SetAttribute("bk_color", "255,30,60,200");
  panel->SetAttribute("border_color", "255,200,20,20");
  panel->SetAttribute("border_width", "2");
  panel->SetPos(ZuRect().SetXYWH(20, 20, 140, 90));

  auto* skin = new ZuWidget(panel);
  skin->SetAttribute("bkimage", "test/window_frame.png");
  skin->SetPos(ZuRect().SetXYWH(10, 10, 60, 40));  // at (30, 30) in the window

  auto* label = new Label(&host, u"书签 Bookmarks");
  label->SetAttribute("bk_color", "255,255,255,255");
  label->SetAttribute("ntext_color", "255,0,0,0");
  label->SetPos(ZuRect().SetXYWH(180, 20, 120, 30));

  auto* button = new ClickTarget(&host);
  button->SetAttribute("id", "button");
  button->SetAttribute("bk_color", "255,20,160,60");
  button->SetAttribute("onclick", "$('#panel').SetBkColor('RValue:255','GValue:128','BValue:0');");
  button->SetPos(ZuRect().SetXYWH(180, 120, 100, 50));
  panel->SetAttribute("id", "panel");
  auto* under = new ClickTarget(&host);  // later in the list, below the button: never the target
  under->SetPos(ZuRect().SetXYWH(180, 120, 100, 50));

  host.RepaintAll();
  EXPECT_GE(host.paint_count(), 1);
  if (const char* out = std::getenv("VELM_WIDGET_PNG")) host.SavePng(out);

  EXPECT_EQ(host.PixelAt(5, 5), 0xF0F0F0u);        // the root's background
  EXPECT_EQ(host.PixelAt(100, 90), 0x1E3CC8u);     // the panel's fill
  EXPECT_EQ(host.PixelAt(20, 60), 0xC81414u);      // the panel's border
  EXPECT_EQ(host.PixelAt(31, 31), 0x008000u);      // the nine-patch's corner
  EXPECT_EQ(host.PixelAt(50, 50), 0xF0F000u);      // its centre, stretched
  EXPECT_EQ(host.PixelAt(88, 48), 0x008000u);      // the far corner, kept at its size
  EXPECT_EQ(host.PixelAt(250, 160), 0x14A03Cu);    // the button
  // The label shows dark text inside its rectangle and white around it.
  std::vector<uint32_t> px = host.Pixels();
  int dark = 0;
  for (int y = 20; y < 50; ++y)
    for (int x = 180; x < 300; ++x)
      if ((px[static_cast<size_t>(y) * 320 + static_cast<size_t>(x)] & 0xFF) < 0x80) ++dark;
  EXPECT_GT(dark, 40);
  EXPECT_EQ(host.PixelAt(298, 22), 0xFFFFFFu);

  // A click lands on the button (the first child in list order under the point).
  velm::testing::Click(host.window(), 230, 140);
  ASSERT_TRUE(velm::testing::PumpUntilIdle());
  EXPECT_EQ(host.last_mouse_target(), button);
  EXPECT_EQ(button->presses, 1);
  EXPECT_EQ(button->clicks, 1);
  // Every visible widget sees routed mouse messages; each decides by its own hit test.
  EXPECT_EQ(under->presses, 1);
  velm::testing::Click(host.window(), 10, 190);
  ASSERT_TRUE(velm::testing::PumpUntilIdle());
  EXPECT_EQ(host.last_mouse_target(), &host);
  EXPECT_EQ(button->presses, 1);

  // The button's click call recoloured the panel, whose repaint request reached the window.
  host.PaintNow();
  EXPECT_EQ(host.PixelAt(100, 90), 0xFF8000u);
}

TEST_F(WidgetWindow, RepaintRequestsCoverOnlyWhatChanged) {
  velm::testing::WidgetTestHost host(200, 100);
  host.SetAttribute("bk_color", "255,0,0,0");
  auto* a = new ZuWidget(&host);
  a->SetAttribute("bk_color", "255,255,0,0");
  a->SetPos(ZuRect().SetXYWH(10, 10, 30, 30));
  auto* b = new ZuWidget(a);
  b->SetPos(ZuRect().SetXYWH(5, 5, 10, 10));
  host.RepaintAll();
  host.TakeInvalidations();
  b->Invalidate();
  std::vector<ZuRect> requests = host.TakeInvalidations();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], ZuRect().SetXYWH(15, 15, 10, 10));
  a->Hide();
  host.PaintNow();
  EXPECT_EQ(host.PixelAt(12, 12), 0x000000u);
  a->Show();
  host.PaintNow();
  EXPECT_EQ(host.PixelAt(12, 12), 0xFF0000u);
}

}  // namespace
