// Painting: order and face of widgets, the dashed lines, composing an animating layer over its owner,
// snapshots, the show and hide animations, and the memory DC.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget.h"
#include "gui/core/zu_widget_anime.h"
#include "gui/draw/skin_image.h"
#include "gui/draw/zu_style_sheet.h"
#include "gui/support/widget_test_host.h"
#include "test_support/test_util.h"

namespace {

using velm::testing::MemoryPixel;

constexpr uint32_t kWhite = 0xFFFFFFFF;  // colour words: 0xAABBGGRR
constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kBlue = 0xFFFF0000;

// A parentless root painted into a memory DC of its own size.
struct Canvas {
  explicit Canvas(int w, int h) : root(nullptr) {
    root.SetBoundsRect(ZuRect(0, 0, w, h));
    root.SetBkColor(kWhite);
    root.has_bk_color = true;
  }
  void Paint() {
    mem.Create(nullptr, root.GetWidth(), root.GetHeight());
    root.DoPaint(mem.GetDC(), root.GetBounds());
  }
  uint32_t At(int x, int y) const { return MemoryPixel(mem, x, y); }
  ZuWidget root;
  ZuMemoryDC mem;
};

ZuWidget* Box(ZuWidget* parent, const ZuRect& r, uint32_t color) {
  auto* w = new ZuWidget(parent);
  w->SetPos(r);
  w->SetBkColor(color);
  w->has_bk_color = true;
  return w;
}

// A 12 x 12 skin image: a red frame 5 pixels wide around a blue centre, in the skin cache.
SkinImage* FramedImage(const std::u16string& name) {
  if (SkinImage* cached = GetSkinImageCache()->Find(name)) return cached;
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = 12;
  bmi.bmiHeader.biHeight = -12;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* px = static_cast<uint32_t*>(bits);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      bool frame = x < 5 || y < 5 || x >= 7 || y >= 7;
      px[y * 12 + x] = frame ? 0xFFFF0000u : 0xFF0000FFu;  // premultiplied BGRA: red, blue
    }
  auto* image = new SkinImage();
  image->bitmap = bmp;
  image->width = image->height = 12;
  GetSkinImageCache()->Insert(name, image);
  return image;
}

class WidgetPaint : public ::testing::Test {
 protected:
  void SetUp() override { SetFontYahei(true); }
  void TearDown() override { SetFontYahei(false); }
  void Run(int ms) { base::test::RunFor(clock_, base::TimeDelta::FromMilliseconds(ms)); }
  velm::testing::ScopedUiLoop loop_;
  base::TestClock clock_;
};

TEST_F(WidgetPaint, FaceChildrenOrderAndHiddenSubtrees) {
  Canvas c(100, 60);
  ZuWidget* a = Box(&c.root, ZuRect().SetXYWH(10, 10, 40, 40), kRed);
  Box(&c.root, ZuRect().SetXYWH(30, 10, 40, 40), kBlue);  // later children cover earlier ones
  ZuWidget* inner = Box(a, ZuRect().SetXYWH(2, 2, 5, 5), kBlue);
  c.Paint();
  EXPECT_EQ(c.At(5, 5), 0xFFFFFFu);
  EXPECT_EQ(c.At(15, 30), 0xFF0000u);
  EXPECT_EQ(c.At(40, 30), 0x0000FFu);
  EXPECT_EQ(c.At(13, 13), 0x0000FFu);  // inner, at a's origin plus (2, 2)
  a->visible = false;
  inner->visible = true;
  c.Paint();
  EXPECT_EQ(c.At(15, 30), 0xFFFFFFu);
  EXPECT_EQ(c.At(13, 13), 0xFFFFFFu);  // the visible child of a hidden widget is not painted
}

// A child that covers the dirty area with an opaque face hides what lies under it, which is then not
// painted at all; everything that can show through a child still is. The canvas starts out green,
// so what was left unpainted would show green.
TEST_F(WidgetPaint, WhatShowsThroughAChildIsStillPainted) {
  struct Case {
    const char* what;
    void (*make)(ZuWidget* top);
    int x, y;
    uint32_t want;  // 0x00RRGGBB; kMixed: red and blue both
  };
  constexpr uint32_t kMixed = 1;
  const Case cases[] = {
      {"opaque: the top's own colour", [](ZuWidget*) {}, 50, 30, 0x0000FFu},
      {"translucent", [](ZuWidget* t) { t->SetBkColor(0x80FF0000u); }, 50, 30, kMixed},
      {"rounded corner", [](ZuWidget* t) { t->SetAttribute("round_radius", "12"); }, 0, 0, 0xFF0000u},
      {"hidden", [](ZuWidget* t) { t->visible = false; }, 50, 30, 0xFF0000u},
      {"smaller than the area", [](ZuWidget* t) { t->SetPos(ZuRect().SetXYWH(10, 10, 20, 20)); }, 50, 30, 0xFF0000u},
      {"no face, an opaque child", [](ZuWidget* t) {
         t->has_bk_color = false;
         Box(t, ZuRect().SetXYWH(0, 0, 100, 60), kWhite);
       }, 50, 30, 0xFFFFFFu},
      {"no face, a translucent child", [](ZuWidget* t) {
         t->has_bk_color = false;
         Box(t, ZuRect().SetXYWH(0, 0, 100, 60), 0x80FF0000u);
       }, 50, 30, kMixed},
  };
  for (const Case& k : cases) {
    Canvas c(100, 60);
    Box(&c.root, ZuRect().SetXYWH(0, 0, 100, 60), kRed);
    k.make(Box(&c.root, ZuRect().SetXYWH(0, 0, 100, 60), kBlue));
    c.mem.Create(nullptr, 100, 60);
    WidgetPainter(nullptr).FillRect(c.mem.GetDC(), ZuRect(0, 0, 100, 60), 0xFF00FF00u);
    c.root.DoPaint(c.mem.GetDC(), c.root.GetBounds());
    const uint32_t got = c.At(k.x, k.y);
    if (k.want == kMixed) {
      EXPECT_GT(got >> 16, 0x40u) << k.what;
      EXPECT_GT(got & 0xFF, 0x40u) << k.what;
      EXPECT_LT((got >> 8) & 0xFF, 0x40u) << k.what;
    } else {
      EXPECT_EQ(got, k.want) << k.what;
    }
  }
}

TEST_F(WidgetPaint, BorderRoundedFillAndClassStyle) {
  Canvas c(100, 60);
  ZuWidget* w = new ZuWidget(&c.root);
  w->SetPos(ZuRect().SetXYWH(10, 10, 50, 30));
  w->SetAttribute("border_color", "255,0,0,255");  // opaque blue, border on
  w->SetAttribute("border_width", "2");
  c.Paint();
  EXPECT_NE(c.At(11, 25), 0xFFFFFFu);  // on the border
  EXPECT_EQ(c.At(35, 25), 0xFFFFFFu);  // inside: no fill

  // A class style draws fill and border from its normal record instead of the plain face.
  ASSERT_TRUE(GetStyleSheet()->Parse("#paintstyle{normal:{bkcolor:'255,0,255,0';bordercolor:'255,255,0,0';};};"));
  StyleStateSet* style = GetStyleSheet()->FindClass(u"paintstyle");
  ASSERT_NE(style, nullptr);
  w->SetClassStyle(style);
  c.Paint();
  EXPECT_EQ(c.At(35, 25), 0x00FF00u);
  EXPECT_EQ(c.At(10, 25), 0xFF0000u);  // the style's 1-pixel red frame

  // PaintBorder with a class style draws the style's frame only while the widget is enabled.
  ZuMemoryDC mem;
  mem.Create(nullptr, 100, 60);
  w->PaintBorder(mem.GetDC());
  EXPECT_EQ(MemoryPixel(mem, 10, 25), 0xFF0000u);
  mem.Create(nullptr, 100, 60);
  w->SetEnabled(false);
  w->PaintBorder(mem.GetDC());
  EXPECT_EQ(MemoryPixel(mem, 10, 25), 0u);
}

TEST_F(WidgetPaint, NinePatchBackgroundKeepsCornersAndStretchesTheCentre) {
  FramedImage(u"test/framed.png");
  Canvas c(100, 60);
  ZuWidget* w = new ZuWidget(&c.root);
  w->SetAttribute("bkimage", "test/framed.png");
  ASSERT_NE(w->GetBackgroundImage(), nullptr);
  w->SetPos(ZuRect().SetXYWH(10, 10, 40, 30));
  c.Paint();
  EXPECT_EQ(c.At(12, 12), 0xFF0000u);   // corner
  EXPECT_EQ(c.At(30, 25), 0x0000FFu);   // centre, stretched
  EXPECT_EQ(c.At(47, 37), 0xFF0000u);   // opposite corner
  EXPECT_EQ(c.At(16, 25), 0x0000FFu);   // just inside the 5-pixel margin
  w->SetAttribute("nine_texture", "false");  // stretched whole: the frame grows with the widget
  c.Paint();
  EXPECT_EQ(c.At(16, 25), 0xFF0000u);
}

TEST_F(WidgetPaint, Dashline3DrawsThreeDashedRows) {
  Canvas c(60, 40);
  c.root.SetBkColor(0xFF000000);  // black
  ZuWidget* w = Box(&c.root, ZuRect().SetXYWH(10, 5, 30, 25), 0xFF000000);
  w->dashline3 = true;
  c.Paint();
  // c = (25 - 5) / 2 = 10: rows 15, 17 and 19.
  auto drawn = [&](int y) {
    std::vector<int> xs;
    for (int x = 0; x < 60; ++x)
      if (c.At(x, y) != 0) xs.push_back(x);
    return xs;
  };
  for (int y : {14, 16, 18, 20}) EXPECT_TRUE(drawn(y).empty()) << y;
  // Dashes of one pixel on, one off, from the left edge to the right edge; the middle line runs from
  // one pixel in to one pixel short.
  std::vector<int> outer, inner;
  for (int x = 10; x <= 40; x += 2) outer.push_back(x);
  for (int x = 11; x <= 39; x += 2) inner.push_back(x);
  EXPECT_EQ(drawn(15), outer);
  EXPECT_EQ(drawn(17), inner);
  EXPECT_EQ(drawn(19), outer);
  EXPECT_EQ(c.At(10, 15), 0x323232u);  // white at alpha 50 over black
}

struct LayerCase {
  ZuWidget* owner;
  ZuWidget* layer;
};

LayerCase OwnerWithLayer(Canvas& c) {
  ZuWidget* owner = Box(&c.root, ZuRect().SetXYWH(0, 0, 100, 60), kWhite);
  auto* l = new ZuWidget(nullptr);
  l->SetParent(owner);
  l->SetBkColor(kRed);
  l->has_bk_color = true;
  l->SetAttribute("layer_bk_color", "50,0,0,0");
  l->fixed_size = ZuRect(0, 0, 40, 20);
  owner->SetLayer(l);
  owner->SetPos(owner->GetBounds());  // places the layer at (30, 20, 40, 20)
  return {owner, l};
}

// The veil: white darkened by black at the given alpha.
uint32_t Veiled(int alpha) {
  int v = 255 - (255 * alpha + 127) / 255;
  return static_cast<uint32_t>((v << 16) | (v << 8) | v);
}

TEST_F(WidgetPaint, ShownLayerIsDrawnOverAFullVeil) {
  Canvas c(100, 60);
  LayerCase lc = OwnerWithLayer(c);
  ASSERT_EQ(lc.layer->GetBounds(), ZuRect().SetXYWH(30, 20, 40, 20));
  c.Paint();
  EXPECT_EQ(c.At(5, 5), Veiled(50));
  EXPECT_EQ(c.At(50, 30), 0xFF0000u);
}

TEST_F(WidgetPaint, ShowingAlphaLayerFadesInWithItsVeil) {
  Canvas c(100, 60);
  LayerCase lc = OwnerWithLayer(c);
  lc.layer->render_type = 1;  // alpha
  lc.layer->AnimateShow();    // "no_size": only the fade runs
  Run(400);                   // half of 800 ms
  ZuVisibleAnime* anime = lc.layer->FindVisibleAnime();
  ASSERT_TRUE(anime && anime->IsRunning());
  const double v = anime->GetFadeValue();
  EXPECT_NEAR(v, 0.95 * 0.75, 1e-9);
  c.Paint();
  const int veil = static_cast<int>(50 * v);
  EXPECT_EQ(c.At(5, 5), Veiled(veil));
  // The layer is blended at (int)(255 * v) over the veiled owner.
  const int a = static_cast<int>(255 * v);
  const int under = static_cast<int>(Veiled(veil) & 0xFF);
  const int expect_red = std::min(255, a + (under * (255 - a) + 127) / 255);
  const int expect_gb = (under * (255 - a) + 127) / 255;
  uint32_t px = c.At(50, 30);
  EXPECT_NEAR(static_cast<int>(px >> 16), expect_red, 1);
  EXPECT_NEAR(static_cast<int>(px & 0xFF), expect_gb, 1);
}

TEST_F(WidgetPaint, HidingLayerDisappearsBeforeItsAnimationEnds) {
  Canvas c(100, 60);
  LayerCase lc = OwnerWithLayer(c);
  lc.layer->anime_type = 4;
  lc.layer->GetVisibleAnime()->AnimateBounds(lc.layer, lc.layer->GetBounds());
  Run(400);  // v = 0.7125: u = 73 > 50, and 1 - v < 0.3 so no veil
  c.Paint();
  EXPECT_EQ(c.At(5, 5), 0xFFFFFFu);
  uint32_t px = c.At(50, 30);
  EXPECT_EQ(px >> 16, 0xFFu);
  EXPECT_LT(px & 0xFF, 0xFFu);  // faint red
  EXPECT_GT(px & 0xFF, 0x80u);
  Run(200);  // v = 0.89: u = 28 <= 50, nothing of the layer
  ASSERT_TRUE(lc.layer->FindVisibleAnime()->IsRunning());
  c.Paint();
  EXPECT_EQ(c.At(50, 30), 0xFFFFFFu);
}

TEST_F(WidgetPaint, VisibleTypeLayerIsNeverDrawnByItsOwner) {
  Canvas c(100, 60);
  LayerCase lc = OwnerWithLayer(c);
  lc.layer->anime_type = 2;
  c.Paint();
  EXPECT_EQ(c.At(50, 30), 0xFFFFFFu);
  EXPECT_EQ(c.At(5, 5), 0xFFFFFFu);
}

TEST_F(WidgetPaint, CachedParentOwnerIsDrawnFromItsSnapshot) {
  Canvas c(100, 60);
  ZuWidget* owner = &c.root;
  ZuWidget* child = Box(owner, ZuRect().SetXYWH(0, 0, 20, 20), kBlue);
  auto* l = new ZuWidget(nullptr);
  l->SetParent(owner);
  l->cache_parent = true;
  l->fixed_size = ZuRect(0, 0, 10, 10);
  owner->SetLayer(l);
  c.Paint();
  ASSERT_NE(owner->GetSnapshot(), nullptr);
  EXPECT_EQ(c.At(5, 5), 0x0000FFu);
  child->SetBkColor(kRed);  // not seen: the snapshot stands in for the owner
  c.Paint();
  EXPECT_EQ(c.At(5, 5), 0x0000FFu);
  owner->CacheSnapshot();  // a fresh snapshot shows the change
  EXPECT_TRUE(owner->IsSnapshotValid());
  c.Paint();
  EXPECT_EQ(c.At(5, 5), 0xFF0000u);
}

TEST_F(WidgetPaint, RenderToBitmapOfAWidgetCutsItsFrame) {
  Canvas c(100, 60);
  ZuWidget* a = Box(&c.root, ZuRect().SetXYWH(10, 10, 30, 20), kRed);
  Box(a, ZuRect().SetXYWH(0, 0, 5, 5), kBlue);
  std::unique_ptr<SkinImage, void (*)(SkinImage*)> image(a->RenderToBitmap(false), &DeleteSkinImage);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 30);
  EXPECT_EQ(image->height, 20);
  std::unique_ptr<SkinImage, void (*)(SkinImage*)> whole(c.root.RenderToBitmap(false), &DeleteSkinImage);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->width, 100);
  EXPECT_EQ(whole->height, 60);
  ZuMemoryDC mem;
  mem.Create(nullptr, 30, 20);
  HDC src = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(src, image->bitmap);
  BitBlt(mem.GetDC(), 0, 0, 30, 20, src, 0, 0, SRCCOPY);
  SelectObject(src, old);
  DeleteDC(src);
  EXPECT_EQ(MemoryPixel(mem, 2, 2), 0x0000FFu);
  EXPECT_EQ(MemoryPixel(mem, 20, 15), 0xFF0000u);
  EXPECT_FALSE(a->IsSnapshotting());
}

TEST_F(WidgetPaint, AnimateShowWithoutAnAnimationShowsPlainly) {
  Canvas c(100, 60);
  ZuWidget* w = Box(&c.root, ZuRect().SetXYWH(0, 0, 10, 10), kRed);
  w->visible = false;
  w->anime_interval = 0;
  w->AnimateShow();
  EXPECT_TRUE(w->visible);
  EXPECT_EQ(w->FindVisibleAnime(), nullptr);
  w->visible = false;
  w->anime_interval = 800;
  SetFontYahei(false);  // the font layer's switch turns all animations off
  w->AnimateShow();
  EXPECT_TRUE(w->visible);
  EXPECT_EQ(w->FindVisibleAnime(), nullptr);
}

TEST_F(WidgetPaint, DefaultShowGrowsFromTheCentre) {
  Canvas c(200, 100);
  ZuWidget* w = Box(&c.root, ZuRect().SetXYWH(20, 10, 100, 50), kRed);
  ZuWidget* first = Box(w, ZuRect().SetXYWH(0, 0, 100, 50), kBlue);
  w->anime_type = 0;
  w->AnimateShow();
  EXPECT_EQ(w->GetAnimeTarget(), ZuRect().SetXYWH(20, 10, 100, 50));
  EXPECT_EQ(first->GetBounds(), ZuRect());
  Run(20);
  ZuRect mid = w->GetBounds();
  EXPECT_GT(mid.Width(), 0);
  EXPECT_LT(mid.Width(), 100);
  EXPECT_EQ(w->GetFixedWidth(), mid.Width());  // fixed size follows the steps
  Run(800);
  EXPECT_EQ(w->GetBounds(), ZuRect().SetXYWH(20, 10, 100, 50));
  EXPECT_FALSE(w->FindVisibleAnime()->IsRunning());
}

TEST_F(WidgetPaint, HideAskedDuringShowRunsAfterItAndRetiresTheLayerOnce) {
  Canvas c(100, 60);
  LayerCase lc = OwnerWithLayer(c);
  lc.layer->AnimateShow();
  Run(100);
  lc.layer->AnimateHide();
  EXPECT_TRUE(lc.layer->IsHidePending());
  EXPECT_EQ(lc.layer->anime_type, 1);
  Run(750);  // the show ends; the posted hide starts
  EXPECT_FALSE(lc.layer->IsHidePending());
  EXPECT_EQ(lc.layer->anime_type, 4);
  EXPECT_TRUE(lc.layer->FindVisibleAnime()->IsRunning());
  Run(900);  // the hide ends (its end is reported twice): the layer is retired once and deleted
  EXPECT_EQ(lc.owner->GetLayer(), nullptr);
  EXPECT_FALSE(lc.owner->HasDetachedLayers());
}

TEST_F(WidgetPaint, APendingHideNeverReachesADestroyedWidget) {
  Canvas c(100, 60);
  LayerCase lc = OwnerWithLayer(c);
  lc.layer->hide_pending = true;
  lc.layer->AnimationEnded(lc.layer->GetVisibleAnime());  // the show's end posts the pending hide
  EXPECT_FALSE(lc.layer->IsHidePending());
  lc.owner->SetLayer(nullptr);
  delete lc.layer;             // gone before the posted task runs
  base::test::RunUntilIdle();  // the task finds nothing
  EXPECT_FALSE(lc.owner->HasDetachedLayers());
}

TEST_F(WidgetPaint, HideRetiresTheParentsLayerOnlyWhenItIsThatLayer) {
  Canvas c(100, 60);
  LayerCase lc = OwnerWithLayer(c);
  ZuWidget* child = Box(lc.owner, ZuRect().SetXYWH(0, 0, 5, 5), kBlue);
  child->anime_interval = 0;
  child->AnimateHide();
  base::test::RunUntilIdle();
  EXPECT_EQ(lc.owner->GetLayer(), lc.layer);
  lc.layer->anime_interval = 0;
  lc.layer->AnimateHide();
  EXPECT_EQ(lc.owner->GetLayer(), nullptr);
  base::test::RunUntilIdle();
  EXPECT_FALSE(lc.owner->HasDetachedLayers());
}

TEST(ZuMemoryDCTest, CreateGivesAZeroedBottomUpSection) {
  ZuMemoryDC mem;
  ASSERT_TRUE(mem.Create(nullptr, 7, 5));
  EXPECT_EQ(mem.GetBitmapInfo().bmiHeader.biSize, 40u);
  EXPECT_EQ(mem.GetBitmapInfo().bmiHeader.biHeight, 5);
  EXPECT_EQ(mem.GetBitmapInfo().bmiHeader.biBitCount, 32);
  EXPECT_EQ(mem.GetBitmapInfo().bmiHeader.biSizeImage, 7u * 5u * 4u);
  for (int i = 0; i < 35; ++i) EXPECT_EQ(mem.GetPixels()[i], 0u);
  SetPixel(mem.GetDC(), 0, 0, RGB(1, 2, 3));  // the top row is the last one in memory
  EXPECT_EQ(mem.GetPixels()[4 * 7] & 0xFFFFFF, 0x010203u);
  ASSERT_TRUE(mem.Create(nullptr, 3, 3));  // again: a fresh zeroed section
  EXPECT_EQ(mem.GetWidth(), 3);
  EXPECT_EQ(mem.GetPixels()[6], 0u);
  mem.Release();
  EXPECT_EQ(mem.GetDC(), nullptr);
  EXPECT_FALSE(mem.Create(nullptr, 0, 0));
}

TEST(ZuMemoryDCTest, ClearZeroesOnlyTheRectangleCountedFromTheTop) {
  ZuMemoryDC mem;
  ASSERT_TRUE(mem.Create(nullptr, 8, 6));
  RECT all{0, 0, 8, 6};
  HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
  FillRect(mem.GetDC(), &all, brush);
  DeleteObject(brush);
  mem.GetPixels()[0] |= 0xFF000000u;  // alpha goes too
  // Partly outside the bitmap: cut to it.
  mem.Clear(ZuRect(5, -3, 12, 2));
  mem.Clear(ZuRect(1, 4, 3, 6));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool cleared = (x >= 5 && y < 2) || (x >= 1 && x < 3 && y >= 4);
      EXPECT_EQ(velm::testing::MemoryPixel(mem, x, y), cleared ? 0u : 0x0A141Eu) << x << "," << y;
    }
  EXPECT_EQ(velm::testing::MemoryAlpha(mem, 0, 5), 0xFFu);  // bottom left: outside both
  mem.Clear(ZuRect(0, 5, 1, 6));
  EXPECT_EQ(mem.GetPixels()[0], 0u);
  mem.Clear(ZuRect(9, 0, 20, 6));  // wholly outside: nothing
  EXPECT_EQ(velm::testing::MemoryPixel(mem, 7, 5), 0x0A141Eu);
}

}  // namespace
