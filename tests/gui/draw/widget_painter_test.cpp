// The painter and the font layer: the version classes, the three text paths (alpha, offset, line
// limit), measuring, the origin shift, the blurred text and shadow recipes, pixel blits and shapes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "gdiplus.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget.h"
#include "gui/draw/agg_canvas.h"
#include "gui/draw/zu_image.h"
#include "gui/support/widget_test_host.h"

namespace {

using velm::testing::MemoryAlpha;
using velm::testing::MemoryPixel;

// The tests that load this font use ASSERT_TRUE on the result, so on a machine without the file
// they fail there.
constexpr char kUming[] = "/usr/share/fonts/truetype/arphic/uming.ttc";

// Bounding box of the pixels with any alpha in a memory DC (rows from the top).
struct Ink {
  // The starting values lie beyond any real pixel, so the first one with alpha sets all four
  // edges. Right and bottom are exclusive: a lone pixel at (3, 5) gives left 3, top 5, right 4,
  // bottom 6. With nothing drawn right stays -1, which is what empty() tests.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  unsigned max_alpha = 0;
  bool empty() const { return right < 0; }
};

Ink InkOf(const ZuMemoryDC& mem) {
  Ink ink;
  for (int y = 0; y < mem.GetHeight(); ++y)
    for (int x = 0; x < mem.GetWidth(); ++x) {
      unsigned a = MemoryAlpha(mem, x, y);
      if (!a) continue;
      ink.max_alpha = std::max(ink.max_alpha, a);
      ink.left = std::min(ink.left, x);
      ink.top = std::min(ink.top, y);
      ink.right = std::max(ink.right, x + 1);
      ink.bottom = std::max(ink.bottom, y + 1);
    }
  return ink;
}

// The font choice is state shared by the process, so SetUp selects the YaHei path and TearDown
// undoes both that and any private font a test loaded. Tests that want another path switch YaHei
// off themselves.
class Painter : public ::testing::Test {
 protected:
  void SetUp() override {
    widget_.SetBoundsRect(ZuRect(0, 0, 200, 80));
    SetFontYahei(true);
  }
  void TearDown() override {
    SetFontYahei(false);
    ResetPrivateFontForTesting();
  }
  Ink DrawInk(const std::u16string& text, const ZuRect& rect, bool single_line = true, double size = 12,
              bool bold = false) {
    // A new memory DC for each call means that the box returned comes from this text alone, which
    // lets two calls be compared edge by edge.
    ZuMemoryDC mem;
    mem.Create(nullptr, 200, 80);
    WidgetPainter painter(&widget_);
    painter.DrawText(mem.GetDC(), text, u"", rect, 0xFF000000, 0, 0, single_line, size, bold);
    return InkOf(mem);
  }
  ZuWidget widget_{nullptr};
};

TEST(FontLayer, VersionClasses) {
  struct Case {
    DWORD major, minor;
    bool workstation;
    int cls;
  } cases[] = {{4, 0, true, 0}, {5, 0, true, 0}, {5, 1, true, 1}, {5, 2, false, 2}, {6, 0, true, 3},
               {6, 0, false, 4}, {6, 1, false, 4}, {6, 1, true, 5}, {6, 3, true, 5}, {10, 0, false, 5}};
  // The version number alone does not settle the class: 6.0 gives 3 for a workstation and 4 for a
  // server, and 6.1 gives 5 and 4.
  for (const Case& c : cases) EXPECT_EQ(ComputeOsVersionClass(c.major, c.minor, c.workstation), c.cls);
  // The platform reports a 6.1 workstation: the YaHei path, no server flag.
  InitFontLayer();
  EXPECT_EQ(GetFontLayerVersionClass(), 5);
  EXPECT_TRUE(IsFontYahei());
  EXPECT_FALSE(IsServer2008());
  EXPECT_TRUE(IsNotServer2003Or2008());
  EXPECT_EQ(CurrentTextPath(), TextPath::kYahei);
  EXPECT_TRUE(GetPrivateFontFamilyName().empty());
  // This test has no fixture to clean up after it, so it switches the YaHei flag off itself, as
  // the Painter fixture does in TearDown.
  SetFontYahei(false);
}

TEST_F(Painter, TextAlphaAndOffsetPerPath) {
  // YaHei path: a full alpha stays 255.
  // Large bold strokes, so that some pixels are fully covered.
  Ink yahei = DrawInk(u"中文", ZuRect(10, 10, 190, 70), true, 30, true);
  ASSERT_FALSE(yahei.empty());
  EXPECT_EQ(yahei.max_alpha, 255u);
  // The private path (here the AR PL UMing file) draws full alpha as 254.
  SetFontYahei(false);
  ASSERT_TRUE(LoadPrivateFontForTesting(NarrowToWide(kUming, 0)));
  EXPECT_EQ(CurrentTextPath(), TextPath::kPrivate);
  Ink priv = DrawInk(u"中文", ZuRect(10, 10, 190, 70), true, 30, true);
  ASSERT_FALSE(priv.empty());
  EXPECT_EQ(priv.max_alpha, 254u);
  // The SimSun path maps to the same face and draws 2 pixels lower.
  ResetPrivateFontForTesting();
  EXPECT_EQ(CurrentTextPath(), TextPath::kSimSun);
  Ink simsun = DrawInk(u"中文", ZuRect(10, 10, 190, 70), true, 30, true);
  ASSERT_FALSE(simsun.empty());
  EXPECT_EQ(simsun.max_alpha, 254u);
  // Both drawings use the same face, text and rectangle, so any difference comes from the path
  // itself: 2 pixels down and none sideways.
  EXPECT_EQ(simsun.top, priv.top + 2);
  EXPECT_EQ(simsun.left, priv.left);
}

TEST_F(Painter, APrivateFontWithoutAFamilyIsNotUsed) {
  SetFontYahei(false);
  // A failed load must leave no family name behind, because the path then falls back to SimSun;
  // the successful load below moves it on to the private font.
  EXPECT_FALSE(LoadPrivateFontForTesting(u"/nonexistent/font.ttf"));
  EXPECT_TRUE(GetPrivateFontFamilyName().empty());
  EXPECT_EQ(CurrentTextPath(), TextPath::kSimSun);
  ASSERT_TRUE(LoadPrivateFontForTesting(NarrowToWide(kUming, 0)));
  EXPECT_FALSE(GetPrivateFontFamilyName().empty());
  EXPECT_EQ(CurrentTextPath(), TextPath::kPrivate);
}

TEST_F(Painter, OnlyTheYaheiPathStopsAtTheLastWholeLine) {
  // A rectangle one and a half lines high: line limit on the YaHei path, clipping on the others.
  const std::u16string text = u"中文 中文 中文 中文 中文 中文 中文 中文";
  Ink yahei = DrawInk(text, ZuRect(0, 0, 60, 25), false);
  SetFontYahei(false);
  ASSERT_TRUE(LoadPrivateFontForTesting(NarrowToWide(kUming, 0)));
  Ink priv = DrawInk(text, ZuRect(0, 0, 60, 25), false);
  // These checks have to come first: an empty box has a bottom of -1, which would pass the upper
  // limits below without a line having been drawn.
  ASSERT_FALSE(yahei.empty());
  ASSERT_FALSE(priv.empty());
  EXPECT_LE(yahei.bottom, 17);  // one line of a 16-pixel font
  EXPECT_GT(priv.bottom, 18);   // the second line shows, cut at the rectangle
  EXPECT_LE(priv.bottom, 24);
}

TEST_F(Painter, NullWidgetDrawsNoTextButDrawTextWithFontDoes) {
  ZuMemoryDC mem;
  mem.Create(nullptr, 100, 40);
  // DrawText does nothing for a painter without a widget, while DrawTextWithFont draws the same
  // arguments. The blur test below relies on this to draw its reference text.
  WidgetPainter none(nullptr);
  none.DrawText(mem.GetDC(), u"abc", u"", ZuRect(0, 0, 100, 40), 0xFF000000, 0, 0, true, 12, false);
  EXPECT_TRUE(InkOf(mem).empty());
  none.DrawTextWithFont(mem.GetDC(), u"abc", u"", ZuRect(0, 0, 100, 40), 0xFF000000, 0, 0, true, 12, false);
  EXPECT_FALSE(InkOf(mem).empty());
}

TEST_F(Painter, MeasuringRoundsUpAndAddsWholeAdvances) {
  // Only a fraction rounds up: 10.2 becomes 11, while a whole 10.0 stays 10 and gains no spare
  // pixel.
  EXPECT_EQ(RoundUpMeasure(10.2), 11);
  EXPECT_EQ(RoundUpMeasure(10.0), 10);
  EXPECT_EQ(RoundUpMeasure(0.0), 0);
  WidgetPainter painter(&widget_);
  int one = 0, three = 0, w = 0, h = 0;
  painter.MeasureTextWidth(u"中", &one, u"", 12, false);
  painter.MeasureTextWidth(u"中中中", &three, u"", 12, false);
  EXPECT_EQ(one, 16);  // 12 points are 16 pixels: one CJK advance
  EXPECT_EQ(three, 3 * one);
  painter.MeasureTextSize(u"中", &w, &h, u"", 12, false);
  EXPECT_EQ(w, one);
  EXPECT_GE(h, 16);
  EXPECT_LE(h, 24);
  int bold = 0;
  painter.MeasureTextWidth(u"abc", &bold, u"", 12, true);
  int plain = 0;
  painter.MeasureTextWidth(u"abc", &plain, u"", 12, false);
  EXPECT_GE(bold, plain);
}

TEST_F(Painter, OriginIsTheParentsFrameCorner) {
  ZuWidget root(nullptr);
  root.SetBoundsRect(ZuRect(0, 0, 100, 100));
  auto* a = new ZuWidget(&root);
  a->SetPos(ZuRect().SetXYWH(20, 30, 50, 50));
  auto* b = new ZuWidget(a);
  b->SetPos(ZuRect().SetXYWH(5, 6, 10, 10));
  WidgetPainter painter(b);
  int x = 0, y = 0;
  // The origin is where the parent of b starts, (20, 30), and not b's own corner. The bounds of b
  // already hold its place in the parent, (5, 6), so the fill begins at (20 + 5, 30 + 6) = (25,
  // 36).
  painter.GetOrigin(&x, &y);
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 30);
  ZuMemoryDC mem;
  mem.Create(nullptr, 100, 100);
  painter.FillRect(mem.GetDC(), b->GetBounds(), 0xFF0000FF);
  // Painter colours keep red in the lowest byte, while MemoryPixel returns red in the highest of
  // its three, so 0xFF0000FF reads back as 0xFF0000.
  EXPECT_EQ(MemoryPixel(mem, 25, 36), 0xFF0000u);
  EXPECT_EQ(MemoryPixel(mem, 24, 36), 0u);
  // The offset adds to the origin, so (-20, -30) brings it to (0, 0), while SetOrigin below
  // replaces it outright.
  painter.OffsetOrigin(-20, -30);
  painter.GetOrigin(&x, &y);
  EXPECT_EQ(x + y, 0);
  painter.SetOrigin(1, 2);
  painter.GetOrigin(&x, &y);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 2);
}

TEST_F(Painter, BlurredTextBlendsTheBufferAfterThreePasses) {
  const ZuRect rect(0, 0, 60, 30);
  auto white = [] {
    auto mem = std::make_unique<ZuMemoryDC>();
    mem->Create(nullptr, 60, 30);
    // Opaque white gives the blend something to darken, so a difference in the blurred alpha shows
    // up in the colour as well.
    for (int i = 0; i < 60 * 30; ++i) mem->GetPixels()[i] = 0xFFFFFFFF;
    return mem;
  };
  auto blurred = white();
  WidgetPainter painter(&widget_);
  painter.DrawBlurredText(blurred->GetDC(), u"中文", u"", rect, 0xFF0000FF, 0, 0, true, 12, false);

  // The same text, drawn the same way, blurred by hand: the destination buffer holds three of the
  // four one-dimensional passes, the source all four.
  ZuMemoryDC text;
  text.Create(nullptr, 60, 30);
  WidgetPainter plain(nullptr);
  plain.DrawTextWithFont(text.GetDC(), u"中文", u"", rect, 0xFF0000FF, 0, 0, true, 12, false);
  ZuMemoryDC dest;
  dest.Create(nullptr, 60, 30);
  // The buffers wrap the pixels of the two memory DCs, 60 * 30 * 4 = 7200 bytes each, so the blur
  // works in place and its result can be blended straight from those DCs.
  PixelBuffer src, dst;
  src.Wrap(60 * 30 * 4, text.GetPixels());
  dst.Wrap(60 * 30 * 4, dest.GetPixels());
  BoxBlur(&src, &dst, 5, 5, ZuSize(60, 30), 2);
  auto expected = white();
  // The constant 155 scales the whole blend to about 61 percent, on top of the alpha of each
  // pixel. The painter must use the same weight for the comparison to be exact.
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 155, AC_SRC_ALPHA};
  GdiAlphaBlend(expected->GetDC(), 0, 0, 60, 30, dest.GetDC(), 0, 0, 60, 30, bf);
  // A control: the same blend made from the source buffer. If it matched the painter's output too,
  // the comparison below could not tell three passes from four.
  auto four = white();
  GdiAlphaBlend(four->GetDC(), 0, 0, 60, 30, text.GetDC(), 0, 0, 60, 30, bf);
  int differs_from_four = 0;
  for (int i = 0; i < 60 * 30; ++i) {
    // ASSERT stops at the first wrong pixel, where EXPECT could print up to 1800 failures.
    ASSERT_EQ(blurred->GetPixels()[i], expected->GetPixels()[i]) << i;
    if (blurred->GetPixels()[i] != four->GetPixels()[i]) ++differs_from_four;
  }
  EXPECT_GT(differs_from_four, 0);
}

TEST_F(Painter, ShadowIntoABufferDrawsNothingAndIsSoft) {
  ZuMemoryDC mem;
  mem.Create(nullptr, 80, 60);
  WidgetPainter painter(&widget_);
  PixelBuffer out;
  const ZuRect shadow = ZuRect().SetXYWH(8, 0, 6, 6);  // inset 8, box 6 x 6
  painter.DrawShadowRoundRect(mem.GetDC(), ZuRect(0, 0, 60, 40), shadow, 0xFF000000, 4, 0.5, 1, &out);
  EXPECT_TRUE(InkOf(mem).empty());
  // The buffer covers the 60 x 40 rectangle, not the 80 x 60 DC, so it holds 9600 bytes.
  ASSERT_EQ(out.ByteSize(), 60u * 40u * 4u);
  const uint32_t* px = reinterpret_cast<const uint32_t*>(out.Pixels());
  // Rows are stored from the bottom up, so row 0 of the picture is found at 39 * 60, and the shift
  // leaves the top byte, the alpha.
  auto alpha = [&](int x, int y) { return px[(39 - y) * 60 + x] >> 24; };
  EXPECT_GT(alpha(30, 20), 200u);  // inside the shape
  EXPECT_EQ(alpha(0, 0), 0u);      // far outside
  // The shape starts 8 pixels in, so column 7 is the first one outside it. It must be touched by
  // the blur, yet be fainter than column 12, which is inside.
  EXPECT_GT(alpha(7, 20), 0u);     // blurred past the shape's edge
  EXPECT_LT(alpha(7, 20), alpha(12, 20));
  // Drawn, it lands at the rectangle; a colour of 0 draws nothing.
  painter.DrawShadowRoundRect(mem.GetDC(), ZuRect(0, 0, 60, 40), shadow, 0xFF000000, 4, 0.5, 1);
  EXPECT_GT(MemoryAlpha(mem, 30, 20), 200u);
  ZuMemoryDC none;
  none.Create(nullptr, 80, 60);
  painter.DrawShadowRoundRect(none.GetDC(), ZuRect(0, 0, 60, 40), shadow, 0, 4, 0.5, 1);
  EXPECT_TRUE(InkOf(none).empty());
}

TEST_F(Painter, DrawPixelsCopiesOnlyTheOverlap) {
  // A 40 x 30 bottom-up buffer into a 20 x 10 destination: only its top-left part shows.
  std::vector<uint32_t> buffer(40 * 30, 0);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) buffer[static_cast<size_t>((29 - y) * 40 + x)] = x < 20 && y < 10 ? 0xFFFF0000 : 0xFF0000FF;
  ZuMemoryDC mem;
  mem.Create(nullptr, 50, 50);
  WidgetPainter painter(&widget_);
  painter.DrawPixels(mem.GetDC(), reinterpret_cast<const uint8_t*>(buffer.data()), ZuRect().SetXYWH(5, 5, 20, 10),
                     ZuRect(0, 0, 40, 30), 255);
  // Buffer words are not painter colours: red is in the third byte here, so 0xFFFF0000 reads back
  // as 0xFF0000. The destination spans columns 5 to 24 and rows 5 to 14, so the last two checks
  // sit just past its right and bottom edges.
  EXPECT_EQ(MemoryPixel(mem, 5, 5), 0xFF0000u);
  EXPECT_EQ(MemoryPixel(mem, 24, 14), 0xFF0000u);
  EXPECT_EQ(MemoryPixel(mem, 25, 14), 0u);
  EXPECT_EQ(MemoryPixel(mem, 24, 15), 0u);
  // A smaller buffer fills the destination's top-left and leaves the rest transparent.
  ZuMemoryDC small;
  small.Create(nullptr, 50, 50);
  std::vector<uint32_t> tiny(4 * 4, 0xFF00FF00);
  painter.DrawPixels(small.GetDC(), reinterpret_cast<const uint8_t*>(tiny.data()), ZuRect().SetXYWH(0, 0, 10, 10),
                     ZuRect(0, 0, 4, 4), 255);
  // Nothing is stretched: the 4 x 4 buffer fills columns 0 to 3 of the 10-pixel destination and
  // column 4 stays clear.
  EXPECT_EQ(MemoryPixel(small, 3, 3), 0x00FF00u);
  EXPECT_EQ(MemoryPixel(small, 4, 3), 0u);
}

TEST_F(Painter, ShapesAndTheirGuards) {
  WidgetPainter painter(&widget_);
  ZuMemoryDC mem;
  mem.Create(nullptr, 100, 60);
  painter.DrawRoundRect(mem.GetDC(), ZuRect(10, 10, 10, 40), 0xFF0000FF, 3, 0.5, 1);  // width 0
  painter.FillRoundRect(mem.GetDC(), ZuRect(10, 10, 60, 40), 0, 3, 0.5);              // colour 0
  EXPECT_TRUE(InkOf(mem).empty());
  painter.FillRoundRect(mem.GetDC(), ZuRect(10, 10, 60, 40), 0xFF0000FF, 8, 0.5);
  EXPECT_EQ(MemoryPixel(mem, 35, 25), 0xFF0000u);
  EXPECT_EQ(MemoryAlpha(mem, 10, 10), 0u);  // the rounded corner leaves the corner pixel
  // The gradient runs from black to white across the width, so one colour byte is compared near
  // each end, at columns 2 and 97, without fixing exact values.
  painter.FillGradientRect(mem.GetDC(), ZuRect(0, 0, 100, 4), 0xFF000000, 0xFFFFFFFF, 0);
  EXPECT_LT(MemoryPixel(mem, 2, 1) & 0xFF, MemoryPixel(mem, 97, 1) & 0xFF);
  painter.DrawLine(mem.GetDC(), ZuPoint(0, 50), ZuPoint(50, 50), 1, 0xFF00FF00, false);
  EXPECT_EQ(MemoryPixel(mem, 20, 50), 0x00FF00u);
  painter.SetPixel(mem.GetDC(), ZuPoint(99, 59), 0xFFFF0000);
  EXPECT_EQ(MemoryPixel(mem, 99, 59), 0x0000FFu);
  std::vector<ZuPoint> tri = {ZuPoint(70, 45), ZuPoint(95, 45), ZuPoint(82, 58)};
  painter.FillPolygon(mem.GetDC(), tri, 0xFF0000FF);
  // At row 48 the triangle spans about columns 73 to 92, so column 82 is well inside.
  EXPECT_EQ(MemoryPixel(mem, 82, 48), 0xFF0000u);
  painter.DrawGradientRoundRect(mem.GetDC(), ZuRect(0, 0, 10, 10), 0xFF0000FF, 0x00FF0000, 2, 0.5, 1);  // bottom alpha 0
  // Neither this call nor the one before it is followed by a check; they only have to return, one
  // with a transparent end colour and one with a null DC.
  painter.DrawBorderedRoundRect(nullptr, ZuRect(0, 0, 10, 10), 0xFF0000FF, 0xFF0000FF, 2, 0.5, 1);
}

// The painter's shortcuts (direct fills, band blends, kept canvases and composed nine-grids) must
// give exactly the pixels of the plain way of drawing.
struct Noisy {
  Noisy() {
    mem.Create(nullptr, 120, 90);
    // A fixed seed gives every Noisy the same pixels, so a pair can be drawn on in two ways and
    // compared as a whole. The multiplication wraps at 32 bits, which is well defined for unsigned
    // values.
    uint32_t seed = 7;
    for (int i = 0; i < 120 * 90; ++i) {
      seed = seed * 1664525u + 1013904223u;
      uint32_t a = seed >> 24, r = (seed >> 8) & 0xFF, g = (seed >> 16) & 0xFF, b = seed & 0xFF;
      // Colours are scaled by alpha to make valid premultiplied pixels. The first word gives alpha
      // 61 and red 189, stored as 189 * 61 / 255 = 45.
      r = r * a / 255;
      g = g * a / 255;
      b = b * a / 255;
      mem.GetPixels()[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  std::vector<uint32_t> Pixels() const { return std::vector<uint32_t>(mem.GetPixels(), mem.GetPixels() + 120 * 90); }
  ZuMemoryDC mem;
};

TEST_F(Painter, ShortcutsDrawExactlyWhatThePlainWayDraws) {
  WidgetPainter painter(&widget_);
  const ZuRect r = ZuRect().SetXYWH(7, 9, 80, 60);
  for (uint32_t color : {0xFF3366CCu, 0x803366CCu}) {
    Noisy fast, plain;
    painter.FillRect(fast.mem.GetDC(), r, color);
    {
      Gdiplus::Graphics g(plain.mem.GetDC());
      Gdiplus::SolidBrush brush(Gdiplus::Color(ColorWordToArgb(color)));
      g.FillRectangle(&brush, Gdiplus::Rect(r.left, r.top, r.Width(), r.Height()));
    }
    EXPECT_EQ(fast.Pixels(), plain.Pixels()) << std::hex << color;
  }
  {
    // A clipped DC takes the stretched-pixel way; the clip holds for it too.
    Noisy fast, plain;
    // The clip lies wholly inside the filled rectangle, which spans (7, 9) to (87, 69), so a fill
    // that ignored it would spill over on all four sides.
    for (Noisy* n : {&fast, &plain}) IntersectClipRect(n->mem.GetDC(), 20, 20, 50, 50);
    painter.FillRect(fast.mem.GetDC(), r, 0xFF3366CC);
    Gdiplus::Graphics g(plain.mem.GetDC());
    Gdiplus::SolidBrush brush(Gdiplus::Color(ColorWordToArgb(0xFF3366CC)));
    g.FillRectangle(&brush, Gdiplus::Rect(r.left, r.top, r.Width(), r.Height()));
    EXPECT_EQ(fast.Pixels(), plain.Pixels());
  }
  // The shapes vary opacity, corner radius and border. A radius of 40 is more than half of the
  // 60-pixel height, so the corners cannot have their full size.
  struct Shape {
    uint32_t color;
    int radius, border;
  } shapes[] = {{0xFF3366CC, 0, 1}, {0xFF3366CC, 6, 2}, {0x803366CC, 4, 1}, {0xFF3366CC, 8, 0}, {0x803366CC, 8, 0},
                {0xFF3366CC, 40, 0}};
  for (const Shape& sh : shapes) {
    for (int pass = 0; pass < 2; ++pass) {  // drawn, then from the kept canvas
      Noisy fast, plain;
      painter.DrawRoundRect(fast.mem.GetDC(), r, sh.color, sh.radius, 0.5, sh.border);
      AggCanvas canvas;
      canvas.Attach(r.Width(), r.Height(), true);
      // Takes the colour word apart by hand: 0xFF3366CC passes as alpha 0xFF, then 0xCC, 0x66 and
      // 0x33, starting from the lowest byte.
      canvas.RoundRect(sh.color >> 24, sh.color & 0xFF, (sh.color >> 8) & 0xFF, (sh.color >> 16) & 0xFF, sh.radius,
                       sh.border, 0.5);
      canvas.BlitTo(plain.mem.GetDC(), r.left, r.top);
      EXPECT_EQ(fast.Pixels(), plain.Pixels()) << sh.radius << "/" << sh.border << " pass " << pass;
    }
  }
}

TEST_F(Painter, ComposedNineGridsMatchPartByPartBlends) {
  // A 12 x 12 premultiplied image with varied alpha.
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = 12;
  // The negative height makes the rows run from the top down, so px[0] is the top-left pixel.
  bmi.bmiHeader.biHeight = -12;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* px = static_cast<uint32_t*>(bits);
  for (int i = 0; i < 144; ++i) {
    // No channel exceeds the alpha, as premultiplied pixels require. For i = 10 the alpha is 370 %
    // 256 = 114, red is 57, green 114 and blue 28.
    uint32_t a = (i * 37) % 256, c = a / 2;
    px[i] = (a << 24) | (c << 16) | (a << 8) | (c / 2);
  }
  WidgetPainter painter(&widget_);
  // The margins rectangle is only a carrier for four numbers. In the third case just 20 x 10
  // pixels of the destination lie on the 120 x 90 surface; in the last, margins of 5 + 5 do not
  // fit into a width of 8.
  struct Case {
    ZuRect dest, margins;
    int alpha;
  } cases[] = {{ZuRect().SetXYWH(3, 4, 60, 40), ZuRect().SetXYWH(5, 5, 5, 5), 255},
               {ZuRect().SetXYWH(3, 4, 60, 40), ZuRect().SetXYWH(2, 3, 4, 5), 128},
               {ZuRect().SetXYWH(100, 80, 60, 40), ZuRect().SetXYWH(5, 5, 5, 5), 255},  // partly outside
               {ZuRect().SetXYWH(3, 4, 8, 6), ZuRect().SetXYWH(5, 5, 5, 5), 255}};       // parts overlap
  for (const Case& c : cases) {
    // The same painter draws each case twice, so that the second pass can use what the first one
    // kept; both must match the part-by-part result.
    for (int pass = 0; pass < 2; ++pass) {
      Noisy fast, plain;
      painter.DrawNinePatchMargins(fast.mem.GetDC(), bmp, c.dest, ZuRect(0, 0, 12, 12), c.margins, c.alpha);
      // Margins go in as left, top, Width and Height, so the second case means 2, 3, 4 and 5; its
      // right and bottom fields would be 6 and 8.
      DrawNinePatchBitmap(plain.mem.GetDC(), bmp, c.dest, ZuRect(0, 0, 12, 12), c.margins.left, c.margins.top,
                          c.margins.Width(), c.margins.Height(), static_cast<BYTE>(c.alpha));
      EXPECT_EQ(fast.Pixels(), plain.Pixels()) << c.dest.left << "," << c.dest.Width() << " alpha " << c.alpha;
    }
  }
  DeleteObject(bmp);
}

}  // namespace
