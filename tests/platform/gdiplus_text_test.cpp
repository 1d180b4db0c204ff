// GDI+ text: trimming and alignment as a table; what MeasureString reports is what DrawString draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "gdiplus.h"
#include "win32.h"
#include "win/font_service.h"

using namespace Gdiplus;

namespace {

// Checks that text layout in GDI+ agrees with itself: strings are measured, drawn onto transparent
// bitmaps, and the painted pixels are compared with the reported box. The fixture loads one font
// file, whose path an environment variable can override, and stores that font's own advances and
// line height. Expected sizes are computed from these metrics, so the table depends on the fixture
// accepting the font first. The last test covers the ways to create a font and the status codes of
// failing calls.
std::string PinnedFont() {
  const char* p = std::getenv("VELM_TEST_FONT");
  return p ? p : "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
}

// Bounds of the painted pixels, with right and bottom exclusive. The start values are inverted so
// the first pixel replaces all four, and right stays at -1 when nothing was painted.
struct InkBox {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool empty() const { return right < 0; }
};

InkBox Ink(Bitmap& bmp) {
  InkBox b;
  Color c;
  for (UINT y = 0; y < bmp.GetHeight(); ++y)
    for (UINT x = 0; x < bmp.GetWidth(); ++x) {
      bmp.GetPixel(static_cast<INT>(x), static_cast<INT>(y), &c);
      // Any nonzero alpha counts as ink, so faint antialiased edges widen the box too. This relies
      // on the bitmap starting out transparent.
      if (c.GetA() == 0) continue;
      b.left = std::min<int>(b.left, static_cast<int>(x));
      b.top = std::min<int>(b.top, static_cast<int>(y));
      // One past the pixel, so ink in columns 12 to 14 gives left 12 and right 15, directly
      // comparable with X + Width.
      b.right = std::max<int>(b.right, static_cast<int>(x) + 1);
      b.bottom = std::max<int>(b.bottom, static_cast<int>(y) + 1);
    }
  return b;
}

class GdiplusText : public ::testing::Test {
 protected:
  void SetUp() override {
    // A missing file must report FileNotFound and leave the collection able to accept the real
    // font next.
    ASSERT_EQ(collection_.AddFontFile(u"/nonexistent.ttf"), FileNotFound);
    const std::string pinned = PinnedFont();
    // Widens byte by byte without decoding, so the font path has to be ASCII.
    std::u16string path(pinned.begin(), pinned.end());
    ASSERT_EQ(collection_.AddFontFile(path.c_str()), Ok);
    FontFamily fams[4];
    INT found = 0;
    ASSERT_EQ(collection_.GetFamilies(4, fams, &found), Ok);
    ASSERT_GE(found, 1);
    WCHAR name[LF_FACESIZE];
    fams[0].GetFamilyName(name);
    EXPECT_EQ(std::u16string(name), u"WenQuanYi Micro Hei");
    font_ = std::make_unique<Font>(&fams[0], 16.0f, FontStyleRegular, UnitPixel);
    ASSERT_EQ(font_->GetLastStatus(), Ok);
    cjk_ = font_->impl()->Advance(U'中');
    ellipsis_ = font_->impl()->Advance(0x2026);
    lh_ = font_->impl()->metrics().height;
    // The table's literal widths assume 16 pixels per ideograph: a 50 pixel line holds 50 / 16 = 3
    // of them, 48 pixels wide. A fatal failure here keeps the test body from running.
    ASSERT_EQ(cjk_, 16);
  }
  // Declared before font_, so the font is destroyed before the collection it came from.
  PrivateFontCollection collection_;
  std::unique_ptr<Font> font_;
  int cjk_ = 0, ellipsis_ = 0, lh_ = 0;
};

TEST_F(GdiplusText, TrimmingAndAlignmentTable) {
  const int e = ellipsis_, lh = lh_;
  // Measures a run with the fixture's font, letting Latin cases state widths relative to real
  // glyph advances instead of fixed pixel counts.
  auto word = [&](const char16_t* s) { return font_->impl()->MeasureRun(s, std::char_traits<char16_t>::length(s)); };
  struct Case {
    const char* name;
    std::u16string text;
    RectF rect;
    INT flags;
    StringAlignment align, line_align;
    StringTrimming trim;
    int lines;
    // Counts UTF-16 units of the source text, not the added ellipsis. Break characters count as
    // well: "aaa bbb ccc" on two lines gives 11, and the newline in the two-line centred case
    // makes 4.
    int fitted;
    // Expected box. Trailing spaces at a break add no width, and alignment moves the origin: 32
    // pixels centred in 200 from x = 10 start at 10 + (200 - 32) / 2 = 94. In the comma case four
    // ideographs would fill 64 pixels, but one moves down with the comma, leaving 48.
    float box_x, box_y, box_w, box_h;
  } cases[] = {
      {"ellipsis char", u"中文中文中文", {10, 5, 50, 40}, StringFormatFlagsNoWrap, StringAlignmentNear, StringAlignmentNear,
       StringTrimmingEllipsisCharacter, 1, (50 - e) / 16, 10, 5, float((50 - e) / 16 * 16 + e), float(lh)},
      {"character", u"中文中文中文", {10, 5, 50, 40}, StringFormatFlagsNoWrap, StringAlignmentNear, StringAlignmentNear,
       StringTrimmingCharacter, 1, 3, 10, 5, 48, float(lh)},
      {"none clips", u"中文中文中文", {10, 5, 50, 40}, StringFormatFlagsNoWrap, StringAlignmentNear, StringAlignmentNear,
       StringTrimmingNone, 1, 6, 10, 5, 96, float(lh)},
      {"fits untouched", u"中文", {10, 5, 50, 40}, StringFormatFlagsNoWrap, StringAlignmentNear, StringAlignmentNear,
       StringTrimmingEllipsisCharacter, 1, 2, 10, 5, 32, float(lh)},
      {"word", u"alpha beta gamma", {0, 0, float(word(u"alpha beta g")), 40}, StringFormatFlagsNoWrap,
       StringAlignmentNear, StringAlignmentNear, StringTrimmingWord, 1, 10, 0, 0, float(word(u"alpha beta")),
       float(lh)},
      {"ellipsis word", u"alpha beta gamma", {0, 0, float(word(u"alpha beta g") + e), 40}, StringFormatFlagsNoWrap,
       StringAlignmentNear, StringAlignmentNear, StringTrimmingEllipsisWord, 1, 10, 0, 0,
       float(word(u"alpha beta") + e), float(lh)},
      {"ellipsis path", u"C:\\books\\novels\\long.txt", {0, 0, float(word(u"C:\\bo\\long.txt") + e), 40},
       StringFormatFlagsNoWrap, StringAlignmentNear, StringAlignmentNear, StringTrimmingEllipsisPath, 1, 24, 0, 0,
       float(word(u"C:\\bo\\long.txt") + e), float(lh)},
      {"wrap cjk", u"中文中文中文", {0, 0, 50, 100}, 0, StringAlignmentNear, StringAlignmentNear, StringTrimmingNone, 2, 6,
       0, 0, 48, float(2 * lh)},
      {"wrap latin at spaces", u"aaa bbb ccc", {0, 0, float(word(u"aaa bbb c")), 100}, 0, StringAlignmentNear,
       StringAlignmentNear, StringTrimmingNone, 2, 11, 0, 0, float(word(u"aaa bbb")), float(2 * lh)},
      {"no line starts with a comma", u"中文中文，中", {0, 0, 64, 100}, 0, StringAlignmentNear, StringAlignmentNear,
       StringTrimmingNone, 2, 6, 0, 0, 48, float(2 * lh)},
      {"line limit drops a partial line", u"中文中文中文中文中", {0, 0, 50, float(lh * 2 + lh / 2)},
       StringFormatFlagsLineLimit, StringAlignmentNear, StringAlignmentNear, StringTrimmingNone, 2, 6, 0, 0, 48,
       float(2 * lh)},
      {"partial line shows without limit", u"中文中文中文中文中", {0, 0, 50, float(lh * 2 + lh / 2)}, 0,
       StringAlignmentNear, StringAlignmentNear, StringTrimmingNone, 3, 9, 0, 0, 48, float(3 * lh)},
      {"last line takes the ellipsis", u"中文中文中文中文中", {0, 0, 50, float(lh * 2)}, 0, StringAlignmentNear,
       StringAlignmentNear, StringTrimmingEllipsisCharacter, 2, 3 + (50 - e) / 16, 0, 0, 48, float(2 * lh)},
      {"centre", u"中文", {10, 0, 200, 100}, 0, StringAlignmentCenter, StringAlignmentCenter, StringTrimmingNone, 1, 2,
       10 + 84, float((100 - lh) / 2.0), 32, float(lh)},
      {"far", u"中文", {10, 0, 200, 100}, 0, StringAlignmentFar, StringAlignmentFar, StringTrimmingNone, 1, 2, 10 + 168,
       float(100 - lh), 32, float(lh)},
      {"two lines centred", u"中文\n中", {0, 0, 100, 100}, 0, StringAlignmentCenter, StringAlignmentNear,
       StringTrimmingNone, 2, 4, 34, 0, 32, float(2 * lh)},
  };
  // Format and bitmap are rebuilt for each row, so neither settings nor ink carry over to the
  // next.
  for (const auto& c : cases) {
    StringFormat fmt(c.flags);
    fmt.SetAlignment(c.align);
    fmt.SetLineAlignment(c.line_align);
    fmt.SetTrimming(c.trim);
    Bitmap bmp(320, 120, PixelFormat32bppARGB);
    Graphics g(&bmp);
    RectF box;
    // Starts at -1, a value no row expects, so an output left unwritten fails the comparison.
    INT fitted = -1, lines = -1;
    ASSERT_EQ(g.MeasureString(c.text.c_str(), -1, font_.get(), c.rect, &fmt, &box, &fitted, &lines), Ok) << c.name;
    EXPECT_EQ(lines, c.lines) << c.name;
    EXPECT_EQ(fitted, c.fitted) << c.name;
    EXPECT_FLOAT_EQ(box.X, c.box_x) << c.name;
    EXPECT_FLOAT_EQ(box.Y, c.box_y) << c.name;
    EXPECT_FLOAT_EQ(box.Width, c.box_w) << c.name;
    EXPECT_FLOAT_EQ(box.Height, c.box_h) << c.name;

    SolidBrush black(Color(255, 0, 0, 0));
    ASSERT_EQ(g.DrawString(c.text.c_str(), -1, font_.get(), c.rect, &fmt, &black), Ok) << c.name;
    InkBox ink = Ink(bmp);
    ASSERT_FALSE(ink.empty()) << c.name;
    // Ink stays inside what was measured and inside the layout rectangle (clipping).
    EXPECT_GE(ink.left, static_cast<int>(std::floor(std::max(box.X, c.rect.X)))) << c.name;
    // The smaller edge wins because an untrimmed box can exceed the rectangle: in "none clips" the
    // box ends at 10 + 96 = 106, but ink must stop at 10 + 50 = 60.
    EXPECT_LE(ink.right, static_cast<int>(std::ceil(std::min(box.X + box.Width, c.rect.X + c.rect.Width)))) << c.name;
    EXPECT_GE(ink.top, static_cast<int>(std::floor(box.Y))) << c.name;
    EXPECT_LE(ink.bottom, static_cast<int>(std::ceil(std::min(box.Y + box.Height, c.rect.Y + c.rect.Height)))) << c.name;
  }
}

// Uses the overloads that take a point and no format, so nothing wraps or clips and the box must
// hug the ink by itself.
TEST_F(GdiplusText, MeasuredBoxMatchesDrawnInkAtBothEnds) {
  const std::u16string text = u"第一章 Reader 阅读 quick brown 狐狸";
  for (float size : {12.0f, 16.0f, 21.0f}) {
    Font f(u"WenQuanYi Micro Hei", size, FontStyleRegular, UnitPixel, &collection_);
    ASSERT_EQ(f.GetLastStatus(), Ok);
    Bitmap bmp(600, 60, PixelFormat32bppARGB);
    Graphics g(&bmp);
    g.SetTextRenderingHint(TextRenderingHintAntiAlias);
    RectF box;
    ASSERT_EQ(g.MeasureString(text.c_str(), -1, &f, PointF(5, 5), &box), Ok);
    SolidBrush brush(Color(255, 10, 20, 30));
    ASSERT_EQ(g.DrawString(text.c_str(), -1, &f, PointF(5, 5), &brush), Ok);
    InkBox ink = Ink(bmp);
    EXPECT_GE(ink.left, 5);
    // Leaves up to three pixels for the blank space before the first glyph.
    EXPECT_LE(ink.left, 5 + 3);
    EXPECT_LE(ink.right, static_cast<int>(box.X + box.Width));
    // The last glyph may end short of its advance, by at most half the font size: 6 pixels at size
    // 12, 10 at size 21.
    EXPECT_GE(ink.right, static_cast<int>(box.X + box.Width) - static_cast<int>(size / 2));
    EXPECT_GE(ink.top, 5);
    EXPECT_LE(ink.bottom, static_cast<int>(box.Y + box.Height));
    // One line of GDI text measures the same.
    EXPECT_EQ(static_cast<int>(box.Width), f.impl()->MeasureRun(text.data(), text.size()));
  }
}

TEST_F(GdiplusText, FontsFromPointsLogfontsAndHandles) {
  Font pt(u"WenQuanYi Micro Hei", 12.0f, FontStyleBold, UnitPoint);
  ASSERT_EQ(pt.GetLastStatus(), Ok);
  // Points convert at 96 dpi: 12 * 96 / 72 = 16 pixels.
  EXPECT_DOUBLE_EQ(pt.impl()->metrics().em, 16.0);
  EXPECT_EQ(pt.impl()->weight(), 700);
  LOGFONTW lf{};
  // A negative height asks for the em size instead of the cell height; 9 points become 12 pixels,
  // the em expected below.
  lf.lfHeight = -MulDiv(9, 96, 72);
  lf.lfCharSet = DEFAULT_CHARSET;
  std::u16string face = u"微软雅黑";
  // No terminator is copied; the zero-initialised structure already supplies it.
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  GpFont* gp = nullptr;
  ASSERT_EQ(GdipCreateFontFromLogfontW(nullptr, &lf, &gp), Ok);
  ASSERT_NE(gp, nullptr);
  EXPECT_DOUBLE_EQ(gp->impl()->metrics().em, 12.0);
  // The requested face resolves to a substitute family, so the LOGFONT route does not fail on this
  // name.
  EXPECT_EQ(gp->impl()->family(), u"WenQuanYi Micro Hei");
  EXPECT_EQ(GdipDeleteFont(gp), Ok);
  HFONT h = CreateFontIndirectW(&lf);
  Font fromHandle(nullptr, h);
  ASSERT_EQ(fromHandle.GetLastStatus(), Ok);
  // The handle and the LOGFONT must lead to the same implementation object, not merely to equal
  // metrics.
  EXPECT_EQ(fromHandle.impl(), Font(nullptr, &lf).impl());
  DeleteObject(h);
  // The cast selects the HFONT constructor, since a bare null would also match the LOGFONT
  // pointer.
  Font bad(nullptr, static_cast<HFONT>(nullptr));
  EXPECT_NE(bad.GetLastStatus(), Ok);
  Font missing(u"Nothing Here", 10.0f, FontStyleRegular, UnitPoint, &collection_);
  // Naming a collection gets no substitute: an unknown family is an error, and drawing with that
  // font then returns InvalidParameter.
  EXPECT_EQ(missing.GetLastStatus(), FontFamilyNotFound);
  EXPECT_FALSE(missing.IsAvailable());
  Bitmap bmp(10, 10);
  Graphics g(&bmp);
  SolidBrush b(Color::Black);
  EXPECT_EQ(g.DrawString(u"x", 1, &missing, RectF(0, 0, 10, 10), nullptr, &b), InvalidParameter);
  RectF box;
  // An empty string is valid input that measures zero wide.
  EXPECT_EQ(g.MeasureString(u"", 0, &pt, RectF(0, 0, 10, 10), &box), Ok);
  EXPECT_EQ(box.Width, 0);
  // Measuring on an information DC, as the painter does; drawing there has nothing to draw on.
  HDC display = CreateDCW(u"display", nullptr, nullptr, nullptr);
  ASSERT_NE(display, nullptr);
  {
    // The inner scope destroys the Graphics before its device context is deleted.
    Graphics gd(display);
    ASSERT_EQ(gd.GetLastStatus(), Ok);
    RectF m;
    // A layout width of 0 means unbounded, so both glyphs are still measured on one line: 2 * (16
    // + 1) = 34.
    ASSERT_EQ(gd.MeasureString(u"中文", -1, &pt, RectF(1, 1, 0, 30), nullptr, &m), Ok);
    EXPECT_EQ(m.Width, 2 * 17.0f);  // synthetic bold: one more pixel per glyph
    EXPECT_NE(gd.DrawString(u"中文", -1, &pt, RectF(0, 0, 50, 30), nullptr, &b), Ok);
  }
  DeleteDC(display);
  InstalledFontCollection installed;
  EXPECT_GT(installed.GetFamilyCount(), 2);
}

}  // namespace
