// GDI text: widths, extents and drawn pen positions agree; drawing stays inside its boxes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "win32.h"
#include "win/font_service.h"
#include "win/font_text.h"

namespace {

// Holds the GDI text calls to agreement with one another, with the pixels they draw and with the
// font service in velm::fonts. The drawing tests build a Canvas, which registers the pinned font
// and exposes a DC's pixels, select a font into it, measure and draw, then scan the bitmap for
// changed pixels. The enumeration tests collect records through callbacks and compare whole lists,
// before and after a registration or between threads. Registration is not tied to a DC: a font
// file added later shows up through a DC made earlier. Each font created and selected here leaves
// its DC before it is deleted.
std::string PinnedFont() {
  const char* p = std::getenv("VELM_TEST_FONT");
  return p ? p : "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
}

// A memory DC over a top-down 32-bit DIB section filled with a sentinel.
struct Canvas {
  // The font is registered before the DC exists, so a test can ask for the pinned family as soon
  // as it has a Canvas. The fill is a value the test's drawing should not produce, since a pixel
  // counts as touched only when it differs from it.
  Canvas(int w, int h, uint32_t fill = 0x12345678) : w(w), h(h) {
    velm::fonts::AddFontFile(PinnedFont());
    dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = w;
    // A negative height makes the bitmap top-down, so row 0 is the top one. At 32 bits a pixel the
    // rows have no padding, which is why at() can use w as the stride: on a 300-wide canvas (5, 2)
    // is px[605].
    bmi.bmiHeader.biHeight = -h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bmp = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    px = static_cast<uint32_t*>(bits);
    old = SelectObject(dc, bmp);
    for (int i = 0; i < w * h; ++i) px[i] = fill;
  }
  ~Canvas() {
    // The bitmap has to leave the DC before it is deleted, because GDI does not delete a bitmap
    // that is still selected. This is why the constructor keeps the previous object in old.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  // There is no bounds check; callers stay within 0..w-1 and 0..h-1.
  uint32_t at(int x, int y) const { return px[y * w + x]; }
  int w, h;
  HDC dc;
  HBITMAP bmp;
  HGDIOBJ old;
  uint32_t* px = nullptr;
};

HFONT MakeFont(const char16_t* face, int height, int weight = FW_NORMAL, bool italic = false) {
  // The zero width leaves the horizontal scale to the font, and the zeros after italic turn
  // underline and strikeout off. The sign of height matters: negative asks for an em size,
  // positive for a whole cell height.
  return CreateFontW(height, 0, 0, 0, weight, italic, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
}

// Mixes Latin, Chinese, digits and punctuation so that one string can need glyphs from more than
// one font. Each character is a single UTF-16 unit, which lets the width test add up widths unit
// by unit.
const std::u16string kSample = u"Reader 阅读器: 第一章, the quick brown fox 你好世界! 123";

// Measures one string three ways: the sum of single character widths, the text extent, and the
// distance the pen moves when the text is drawn. All three must match to the pixel, so rounding
// has to happen per character and not once over the whole string.
TEST(FontGdi, WidthsExtentAndPenPositionAgree) {
  Canvas c(1200, 80);
  struct Face {
    const char16_t* name;
    int height;
    int weight;
  } faces[] = {{u"WenQuanYi Micro Hei", -16, 400}, {u"微软雅黑", -13, 700}, {u"宋体", -12, 400},
               {u"Arial", -20, 400},             {u"Times New Roman", 24, 400}, {u"WenQuanYi Micro Hei", 18, 700}};
  for (const auto& f : faces) {
    HFONT font = MakeFont(f.name, f.height, f.weight);
    ASSERT_NE(font, nullptr);
    HGDIOBJ prev = SelectObject(c.dc, font);
    int sum = 0;
    for (char16_t u : kSample) {
      INT w = -1;
      ASSERT_TRUE(GetCharWidthW(c.dc, u, u, &w));
      INT w32 = -1;
      ASSERT_TRUE(GetCharWidth32W(c.dc, u, u, &w32));
      EXPECT_EQ(w, w32);
      EXPECT_GT(w, 0);
      sum += w;
    }
    SIZE ext{};
    ASSERT_TRUE(GetTextExtentPoint32W(c.dc, kSample.c_str(), static_cast<int>(kSample.size()), &ext));
    EXPECT_EQ(ext.cx, sum) << f.height;
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
    EXPECT_EQ(ext.cy, tm.tmHeight);
    // A negative height is the em without internal leading, so -16 must give tmHeight -
    // tmInternalLeading = 16. A positive height such as 24 is the full cell, where one pixel of
    // rounding is allowed.
    if (f.height < 0) EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -f.height);
    else EXPECT_NEAR(tm.tmHeight, f.height, 1);
    EXPECT_EQ(tm.tmWeight, f.weight);

    // With TA_UPDATECP the text starts at the current position and the 0, 0 passed to ExtTextOutW
    // is ignored. The pen starts at x = 7, so 7 is taken off again before comparing. The alignment
    // is put back afterwards because the next face uses the same DC.
    SetTextAlign(c.dc, TA_UPDATECP);
    MoveToEx(c.dc, 7, 5, nullptr);
    ASSERT_TRUE(ExtTextOutW(c.dc, 0, 0, 0, nullptr, kSample.c_str(), static_cast<UINT>(kSample.size()), nullptr));
    POINT pen{};
    GetCurrentPositionEx(c.dc, &pen);
    EXPECT_EQ(pen.x - 7, sum);
    SetTextAlign(c.dc, TA_LEFT | TA_TOP);
    SelectObject(c.dc, prev);
    DeleteObject(font);
  }
}

TEST(FontGdi, SurrogatePairMeasuresAsOneCharacter) {
  Canvas c(200, 40);
  HFONT font = MakeFont(u"DejaVu Sans", -16);
  SelectObject(c.dc, font);
  // Four UTF-16 units: a, the two halves of U+1D400, b. So pair + 1 with a count of 2 is exactly
  // the surrogate pair.
  const char16_t pair[] = u"a\U0001D400b";
  SIZE whole{}, a{}, b{};
  GetTextExtentPoint32W(c.dc, pair, 4, &whole);
  GetTextExtentPoint32W(c.dc, u"a", 1, &a);
  GetTextExtentPoint32W(c.dc, u"b", 1, &b);
  SIZE mid{};
  GetTextExtentPoint32W(c.dc, pair + 1, 2, &mid);
  EXPECT_EQ(whole.cx, a.cx + mid.cx + b.cx);
  EXPECT_GT(mid.cx, 0);
  // At a 16-pixel em, two halves measured as separate full-em glyphs would come to 32 and fail
  // here.
  EXPECT_LT(mid.cx, 2 * 16);
  // SelectObject returns the font it replaces, so this one line takes the font out of the DC and
  // then deletes it.
  DeleteObject(SelectObject(c.dc, GetStockObject(SYSTEM_FONT)));
}

TEST(FontGdi, DrawnTextLiesInsideItsMeasuredBox) {
  for (int height : {-12, -16, -24}) {
    Canvas c(900, 100, 0xFFFFFFFF);
    HFONT font = MakeFont(u"WenQuanYi Micro Hei", height);
    SelectObject(c.dc, font);
    // Without TRANSPARENT the background would be painted as well, and the scan could not tell ink
    // from the text's box.
    SetBkMode(c.dc, TRANSPARENT);
    SetTextColor(c.dc, RGB(0, 0, 0));
    SIZE ext{};
    GetTextExtentPoint32W(c.dc, kSample.c_str(), static_cast<int>(kSample.size()), &ext);
    const int x0 = 30, y0 = 20;
    ASSERT_TRUE(TextOutW(c.dc, x0, y0, kSample.c_str(), static_cast<int>(kSample.size())));
    int inked = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        if (c.at(x, y) != 0xFFFFFFFF) {
          ++inked;
          ASSERT_GE(x, x0);
          // The box is half open: with x0 = 30 and an extent of 200, ink may lie in columns 30 to
          // 229.
          ASSERT_LT(x, x0 + ext.cx);
          ASSERT_GE(y, y0);
          ASSERT_LT(y, y0 + ext.cy);
        }
    // Guards against an empty result: if nothing were drawn, the bounds checks above would never
    // run and the test would pass.
    EXPECT_GT(inked, 100);
    DeleteObject(SelectObject(c.dc, GetStockObject(SYSTEM_FONT)));
  }
}

TEST(FontGdi, OpaqueClippedTextTouchesNothingOutsideItsRectangle) {
  Canvas c(300, 60);
  HFONT font = MakeFont(u"WenQuanYi Micro Hei", -20);
  SelectObject(c.dc, font);
  SetBkColor(c.dc, RGB(0, 0, 255));
  SetTextColor(c.dc, RGB(255, 255, 0));
  SetBkMode(c.dc, OPAQUE);
  const RECT r{40, 10, 120, 30};
  // The text starts left of the rectangle and runs far past it.
  ASSERT_TRUE(ExtTextOutW(c.dc, 20, 5, ETO_OPAQUE | ETO_CLIPPED, &r, kSample.c_str(),
                          static_cast<UINT>(kSample.size()), nullptr));
  int inside_changed = 0;
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
      if (!inside) ASSERT_EQ(c.at(x, y), 0x12345678u) << x << "," << y;
      else if (c.at(x, y) != 0x12345678u) ++inside_changed;
    }
  // Every pixel of the rectangle must change, 80 * 20 = 1600 of them, so the background has to
  // cover the parts the glyphs leave free, including the rows below the text.
  EXPECT_EQ(inside_changed, (r.right - r.left) * (r.bottom - r.top));
  // The background is the colour GDI paints: blue, alpha 0.
  EXPECT_EQ(c.at(r.left, r.bottom - 1), 0x000000FFu);
  DeleteObject(SelectObject(c.dc, GetStockObject(SYSTEM_FONT)));
}

// A caller's advances replace the font's own widths: three glyphs about 16 pixels wide are set 100
// apart, and the pen ends at 300 because the last advance counts too.
TEST(FontGdi, AdvanceArraysPlaceTheGlyphs) {
  Canvas c(300, 40, 0xFFFFFFFF);
  HFONT font = MakeFont(u"WenQuanYi Micro Hei", -16);
  SelectObject(c.dc, font);
  SetBkMode(c.dc, TRANSPARENT);
  const INT dx[3] = {100, 100, 100};
  SetTextAlign(c.dc, TA_UPDATECP);
  MoveToEx(c.dc, 0, 0, nullptr);
  ASSERT_TRUE(ExtTextOutW(c.dc, 0, 0, 0, nullptr, u"中中中", 3, dx));
  POINT pen{};
  GetCurrentPositionEx(c.dc, &pen);
  EXPECT_EQ(pen.x, 300);
  // Ink sits in three groups, starting near 0, 100 and 200.
  for (int g = 0; g < 3; ++g) {
    // Columns 16 to 19 of each group are not checked either way, which leaves room for a glyph
    // that reaches slightly past its em. From column 20 up to the next group the canvas must still
    // be blank.
    bool ink = false;
    for (int y = 0; y < c.h; ++y)
      for (int x = g * 100; x < g * 100 + 16; ++x) ink |= c.at(x, y) != 0xFFFFFFFF;
    EXPECT_TRUE(ink) << g;
    for (int y = 0; y < c.h; ++y)
      for (int x = g * 100 + 20; x < g * 100 + 100; ++x) ASSERT_EQ(c.at(x, y), 0xFFFFFFFFu);
  }
  DeleteObject(SelectObject(c.dc, GetStockObject(SYSTEM_FONT)));
}

TEST(FontGdi, FontObjectsStockFontsAndMetrics) {
  LOGFONTW lf{};
  // Ten points at 96 dpi: 10 * 96 / 72 = 13.33, rounded to 13, so the height is -13. The check of
  // tmHeight - tmInternalLeading further down expects that same 13.
  lf.lfHeight = -MulDiv(10, 96, 72);
  lf.lfWeight = FW_BOLD;
  lf.lfItalic = 1;
  lf.lfCharSet = DEFAULT_CHARSET;
  // Four characters and the terminator. The rest of the name is already zero from the initializer,
  // which the byte-for-byte comparison with the structure read back depends on.
  std::memcpy(lf.lfFaceName, u"微软雅黑", 5 * sizeof(WCHAR));
  HFONT f = CreateFontIndirectW(&lf);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(GetObjectType(f), static_cast<DWORD>(OBJ_FONT));
  LOGFONTW back{};
  EXPECT_EQ(GetObjectW(f, sizeof back, &back), static_cast<int>(sizeof(LOGFONTW)));
  EXPECT_EQ(std::memcmp(&back, &lf, sizeof lf), 0);
  // With no buffer, GetObjectW reports the size needed and writes nothing.
  EXPECT_EQ(GetObjectW(f, 0, nullptr), static_cast<int>(sizeof(LOGFONTW)));

  LOGFONTW gui{};
  ASSERT_EQ(GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui), static_cast<int>(sizeof gui));
  EXPECT_EQ(gui.lfHeight, -12);
  EXPECT_EQ(gui.lfWeight, FW_NORMAL);
  LOGFONTW sys{};
  ASSERT_EQ(GetObjectW(GetStockObject(SYSTEM_FONT), sizeof sys, &sys), static_cast<int>(sizeof sys));
  EXPECT_EQ(sys.lfWeight, FW_BOLD);
  EXPECT_FALSE(DeleteObject(GetStockObject(DEFAULT_GUI_FONT)) && GetObjectW(GetStockObject(DEFAULT_GUI_FONT), 0, nullptr) == 0);
  LOGFONTW icon{};
  VelmGetIconTitleLogFont(&icon);
  EXPECT_EQ(std::u16string(icon.lfFaceName), u"微软雅黑");

  Canvas c(10, 10);
  SelectObject(c.dc, f);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 13);
  EXPECT_EQ(tm.tmItalic, 1);
  // The font was created with DEFAULT_CHARSET, but the metrics name the concrete character set
  // that was chosen.
  EXPECT_EQ(tm.tmCharSet, GB2312_CHARSET);
  // First call for the size, second for the data. The size exceeds the structure because the name
  // strings are stored behind it.
  UINT need = GetOutlineTextMetricsW(c.dc, 0, nullptr);
  ASSERT_GT(need, sizeof(OUTLINETEXTMETRICW));
  std::vector<uint8_t> buf(need);
  auto* otm = reinterpret_cast<OUTLINETEXTMETRICW*>(buf.data());
  ASSERT_EQ(GetOutlineTextMetricsW(c.dc, need, otm), need);
  // Positions are measured upwards from the baseline, so an underline is negative and a strikeout
  // positive.
  EXPECT_LT(otm->otmsUnderscorePosition, 0);
  EXPECT_GE(otm->otmsUnderscoreSize, 1);
  EXPECT_GT(otm->otmsStrikeoutPosition, 0);
  EXPECT_EQ(otm->otmTextMetrics.tmHeight, tm.tmHeight);
  // In this structure otmpFamilyName holds a byte offset from the start of the buffer, not an
  // address, so it is added to buf.data(). The name found is that of the font actually used, which
  // differs from the face asked for.
  const auto* family = reinterpret_cast<const char16_t*>(buf.data() + reinterpret_cast<uintptr_t>(otm->otmpFamilyName));
  EXPECT_EQ(std::u16string(family), u"WenQuanYi Micro Hei");
  OUTLINETEXTMETRICA otma{};
  EXPECT_EQ(GetOutlineTextMetricsA(c.dc, sizeof otma, &otma), static_cast<UINT>(sizeof otma));
  EXPECT_EQ(otma.otmsUnderscorePosition, otm->otmsUnderscorePosition);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  EXPECT_TRUE(DeleteObject(f));
}

TEST(FontGdi, UnderlineAndStrikeoutDrawBars) {
  Canvas c(200, 40, 0xFFFFFFFF);
  HFONT f = CreateFontW(-20, 0, 0, 0, 400, 0, 1, 1, DEFAULT_CHARSET, 0, 0, 0, 0, u"WenQuanYi Micro Hei");
  SelectObject(c.dc, f);
  SetBkMode(c.dc, TRANSPARENT);
  TextOutW(c.dc, 10, 5, u"    ", 4);  // spaces: only the bars are drawn
  SIZE ext{};
  GetTextExtentPoint32W(c.dc, u"    ", 4, &ext);
  // Also keeps the loop below honest: with a width of zero no column would be looked at and every
  // row would count as full.
  ASSERT_GT(ext.cx, 8);
  int rows = 0;
  for (int y = 0; y < c.h; ++y) {
    bool full = true;
    // A row counts only if the bar covers the whole text width without a gap. The columns just
    // left and right of the text must stay blank, so a bar may not overhang. Two full rows are the
    // least an underline and a strikeout can give.
    for (int x = 10; x < 10 + ext.cx; ++x) full &= c.at(x, y) != 0xFFFFFFFF;
    EXPECT_EQ(c.at(9, y), 0xFFFFFFFFu);
    EXPECT_EQ(c.at(10 + ext.cx, y), 0xFFFFFFFFu);
    rows += full;
  }
  EXPECT_GE(rows, 2);
  DeleteObject(SelectObject(c.dc, GetStockObject(SYSTEM_FONT)));
}

TEST(FontGdi, ColoursModesAlignmentAndBadHandles) {
  Canvas c(10, 10);
  // Each setter returns the value it replaces, so these first calls also pin the defaults of a new
  // DC: black text on white, opaque background, left and top alignment.
  EXPECT_EQ(SetTextColor(c.dc, RGB(1, 2, 3)), RGB(0, 0, 0));
  EXPECT_EQ(GetTextColor(c.dc), RGB(1, 2, 3));
  EXPECT_EQ(SetBkColor(c.dc, RGB(4, 5, 6)), RGB(255, 255, 255));
  EXPECT_EQ(GetBkColor(c.dc), RGB(4, 5, 6));
  EXPECT_EQ(SetBkMode(c.dc, TRANSPARENT), OPAQUE);
  EXPECT_EQ(GetBkMode(c.dc), TRANSPARENT);
  EXPECT_EQ(SetTextAlign(c.dc, TA_RIGHT | TA_BASELINE), static_cast<UINT>(TA_LEFT | TA_TOP));
  EXPECT_EQ(GetTextAlign(c.dc), static_cast<UINT>(TA_RIGHT | TA_BASELINE));
  HDC bogus = reinterpret_cast<HDC>(static_cast<uintptr_t>(0xdead));
  EXPECT_EQ(SetTextColor(bogus, 0), CLR_INVALID);
  EXPECT_FALSE(TextOutW(bogus, 0, 0, u"x", 1));
  INT w;
  EXPECT_FALSE(GetCharWidthW(bogus, 'a', 'a', &w));
  // A range whose first character lies after its last is refused, even on a valid DC.
  EXPECT_FALSE(GetCharWidthW(c.dc, 'b', 'a', &w));
  SIZE s;
  EXPECT_FALSE(GetTextExtentPoint32W(c.dc, nullptr, 3, &s));
  EXPECT_FALSE(ExtTextOutW(c.dc, 0, 0, 0, nullptr, nullptr, 2, nullptr));
  EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);
  TEXTMETRICW tm;
  EXPECT_FALSE(GetTextMetricsW(bogus, &tm));
  // Extreme advance arrays draw what lies on the surface and overflow nothing.
  const INT huge[3] = {INT_MAX, INT_MAX, -INT_MAX};
  EXPECT_TRUE(ExtTextOutW(c.dc, 0, 0, 0, nullptr, u"abc", 3, huge));
  SetTextAlign(c.dc, TA_UPDATECP | TA_RIGHT);
  EXPECT_TRUE(ExtTextOutW(c.dc, 0, 0, 0, nullptr, u"abc", 3, huge));
}

TEST(FontGdi, MulDivRoundsHalvesAwayFromZero) {
  struct {
    // 5 * 1 / 2 = 2.5 gives 3 and -2.5 gives -3. Dividing by zero, or a result that does not fit
    // (2^30 * 8 / 2 = 2^32), gives -1. In 2^30 * 4 / 8 only the product passes 32 bits, so it must
    // be held in a wider type to give 2^29.
    int a, b, c, want;
  } cases[] = {{10, 96, 72, 13},  {9, 96, 72, 12},  {-10, 96, 72, -13}, {5, 1, 2, 3},
               {-5, 1, 2, -3},    {7, 1, 0, -1},    {1 << 30, 8, 2, -1}, {1 << 30, 4, 8, 1 << 29},
               {3, -1, 2, -2},    {0, 5, 3, 0}};
  for (const auto& t : cases) EXPECT_EQ(MulDiv(t.a, t.b, t.c), t.want) << t.a << "*" << t.b << "/" << t.c;
}

// lp carries the address of the caller's vector. The LOGFONTW is the first member of an
// ENUMLOGFONTEXW, which is what makes the cast possible. Returning 1 continues the enumeration; 0
// would end it.
int CALLBACK CollectFamily(const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM lp) {
  auto* out = reinterpret_cast<std::vector<std::pair<std::u16string, int>>*>(lp);
  EXPECT_EQ(type, static_cast<DWORD>(TRUETYPE_FONTTYPE));
  const auto* elf = reinterpret_cast<const ENUMLOGFONTEXW*>(lf);
  out->emplace_back(std::u16string(elf->elfLogFont.lfFaceName), elf->elfLogFont.lfCharSet);
  return 1;
}

TEST(FontGdi, EnumeratesFamiliesWithTheirCharsets) {
  Canvas c(4, 4);
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  std::vector<std::pair<std::u16string, int>> all;
  // An empty face name with DEFAULT_CHARSET asks for every family in each of its character sets,
  // so one name can appear several times. The return value is that of the last callback, hence
  // nonzero.
  EXPECT_NE(EnumFontFamiliesExW(c.dc, &lf, CollectFamily, reinterpret_cast<LPARAM>(&all), 0), 0);
  bool wqy_gb = false, dejavu_ansi = false;
  for (auto& [name, cs] : all) {
    wqy_gb |= name == u"WenQuanYi Micro Hei" && cs == GB2312_CHARSET;
    dejavu_ansi |= name == u"DejaVu Sans" && cs == ANSI_CHARSET;
  }
  EXPECT_TRUE(wqy_gb);
  EXPECT_TRUE(dejavu_ansi);
  std::vector<std::pair<std::u16string, int>> gb;
  lf.lfCharSet = GB2312_CHARSET;
  EnumFontFamiliesExW(c.dc, &lf, CollectFamily, reinterpret_cast<LPARAM>(&gb), 0);
  for (auto& [name, cs] : gb) EXPECT_EQ(cs, GB2312_CHARSET);
  EXPECT_LT(gb.size(), all.size());
  // The call must fail before it reaches the callback, which would otherwise write through a null
  // vector pointer.
  EXPECT_EQ(EnumFontFamiliesExW(nullptr, &lf, CollectFamily, 0, 0), 0);
}

// One enumerated record, whole.
struct EnumRecord {
  ENUMLOGFONTEXW elf;
  NEWTEXTMETRICEXW ntm;
  DWORD type;
  bool operator==(const EnumRecord& o) const {
    // Compares raw bytes, so the unused tail of each name buffer counts too: the enumerator has to
    // fill whole records the same way every time.
    return std::memcmp(&elf, &o.elf, sizeof elf) == 0 && std::memcmp(&ntm, &o.ntm, sizeof ntm) == 0 && type == o.type;
  }
};

// Copies the full extended structures, which reach beyond the LOGFONTW and TEXTMETRICW in the
// signature. The record keeps values and not the pointers, so it stays usable after the callback
// returns.
int CALLBACK CollectRecord(const LOGFONTW* lf, const TEXTMETRICW* tm, DWORD type, LPARAM lp) {
  EnumRecord r;
  std::memcpy(&r.elf, lf, sizeof r.elf);
  std::memcpy(&r.ntm, tm, sizeof r.ntm);
  r.type = type;
  reinterpret_cast<std::vector<EnumRecord>*>(lp)->push_back(r);
  return 1;
}

std::vector<EnumRecord> EnumerateAll(HDC dc) {
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  std::vector<EnumRecord> out;
  EnumFontFamiliesExW(dc, &lf, CollectRecord, reinterpret_cast<LPARAM>(&out), 0);
  return out;
}

std::u16string FaceName(const EnumRecord& r) { return std::u16string(r.elf.elfLogFont.lfFaceName); }

// A copy of DejaVu Sans whose names say "Zyxwvu" (a family nothing installed carries).
std::string RenamedFontCopy() {
  FILE* in = std::fopen("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "rb");
  if (!in) return {};
  std::string bytes;
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) bytes.append(buf, n);
  std::fclose(in);
  const std::string from8 = "DejaVu", to8 = "Zyxwvu";
  std::string from16, to16;
  for (size_t i = 0; i < from8.size(); ++i) {
    // Names are also stored as big-endian UTF-16, a zero byte before each ASCII letter. The
    // explicit one-character string is needed because a plain "\0" literal would convert to an
    // empty string.
    from16 += std::string(1, '\0') + from8[i];
    to16 += std::string(1, '\0') + to8[i];
  }
  for (const auto& [from, to] : {std::pair{from8, to8}, std::pair{from16, to16}})
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
      bytes.replace(at, from.size(), to);
  const std::string path = "/tmp/velm_zyxwvu_" + std::to_string(::getpid()) + ".ttf";
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return {};
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  return path;
}

TEST(FontGdi, EnumeratingAgainGivesTheSameRecordsAndAFileRegisteredSinceJoinsIt) {
  Canvas c(4, 4);
  // This list has to be taken before the copy is registered, as it is the baseline for everything
  // below.
  const std::vector<EnumRecord> first = EnumerateAll(c.dc);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(EnumerateAll(c.dc), first);

  const std::string path = RenamedFontCopy();
  ASSERT_FALSE(path.empty());
  const std::vector<std::u16string> added = velm::fonts::AddFontFile(path);
  ASSERT_EQ(added, std::vector<std::u16string>{u"Zyxwvu Sans"});
  const std::vector<EnumRecord> next = EnumerateAll(c.dc);
  std::remove(path.c_str());
  // The new family, with the character sets and metrics of its face, sorted in among the others.
  std::vector<EnumRecord> mine, others;
  // The split keeps the order, so comparing others with first shows that the earlier records
  // changed neither in content nor in sequence.
  for (const EnumRecord& r : next) (FaceName(r) == u"Zyxwvu Sans" ? mine : others).push_back(r);
  EXPECT_EQ(others, first);
  ASSERT_FALSE(mine.empty());
  const EnumRecord* dejavu = nullptr;
  for (const EnumRecord& r : first)
    if (FaceName(r) == u"DejaVu Sans" && !dejavu) dejavu = &r;
  ASSERT_NE(dejavu, nullptr);
  EXPECT_EQ(mine[0].ntm.ntmTm.tmHeight, dejavu->ntm.ntmTm.tmHeight);
  EXPECT_EQ(mine[0].ntm.ntmTm.tmAveCharWidth, dejavu->ntm.ntmTm.tmAveCharWidth);
  EXPECT_EQ(mine[0].ntm.ntmFontSig.fsCsb[0], dejavu->ntm.ntmFontSig.fsCsb[0]);
  EXPECT_EQ(mine[0].elf.elfLogFont.lfCharSet, dejavu->elf.elfLogFont.lfCharSet);
  size_t at = 0;
  while (at < next.size() && FaceName(next[at]) != u"Zyxwvu Sans") ++at;
  // Needed before next[at - 1] is read. The neighbour is compared in lower case because the list
  // is sorted without regard to case.
  ASSERT_GT(at, 0u);
  EXPECT_LT(velm::fonts::Lower(FaceName(next[at - 1])), u"zyxwvu sans");
  // The file is already gone from disk here, yet the list must stay the same.
  EXPECT_EQ(EnumerateAll(c.dc), next);
}

TEST(FontGdi, EnumeratedMetricsAreThoseOfTheFamilysOwnFont) {
  // Each record reports the family's regular face at a 12-pixel em, for installed families and
  // for the registered file alike.
  Canvas c(4, 4);
  const std::vector<EnumRecord> all = EnumerateAll(c.dc);
  ASSERT_FALSE(all.empty());
  bool registered_seen = false;
  for (const EnumRecord& r : all) {
    const std::u16string name = FaceName(r);
    registered_seen |= name == u"WenQuanYi Micro Hei";
    auto font = velm::fonts::GetFont({name, 12});
    ASSERT_TRUE(font);
    const velm::fonts::FontMetrics& m = font->metrics();
    const NEWTEXTMETRICW& tm = r.ntm.ntmTm;
    SCOPED_TRACE(velm::fonts::ToUtf8(name));
    EXPECT_EQ(tm.tmHeight, m.height);
    EXPECT_EQ(tm.tmAscent, m.ascent);
    EXPECT_EQ(tm.tmDescent, m.descent);
    EXPECT_EQ(tm.tmInternalLeading, m.internal_leading);
    EXPECT_EQ(tm.tmExternalLeading, m.external_leading);
    EXPECT_EQ(tm.tmAveCharWidth, m.ave_char_width);
    EXPECT_EQ(tm.tmMaxCharWidth, m.max_char_width);
    // The em is reported in the font's design units, unlike the heights and widths around it,
    // which are pixels.
    EXPECT_EQ(tm.ntmSizeEM, static_cast<UINT>(m.units_per_em));
    EXPECT_EQ(r.ntm.ntmFontSig.fsCsb[0], m.code_page_range1);
    EXPECT_EQ(r.ntm.ntmFontSig.fsCsb[1], m.code_page_range2);
    EXPECT_EQ(r.elf.elfLogFont.lfHeight, m.height);
    EXPECT_EQ(tm.tmCharSet, r.elf.elfLogFont.lfCharSet);
  }
  EXPECT_TRUE(registered_seen);
}

TEST(FontGdi, FirstEnumerationAskedForByTwoThreadsAtOnceIsWhole) {
  Canvas a(4, 4), b(4, 4);
  std::vector<EnumRecord> from_a, from_b;
  std::atomic<int> ready{0};
  auto run = [&](HDC dc, std::vector<EnumRecord>* out) {
    ++ready;
    while (ready.load() < 2) std::this_thread::yield();
    *out = EnumerateAll(dc);
  };
  std::thread ta(run, a.dc, &from_a), tb(run, b.dc, &from_b);
  ta.join();
  tb.join();
  ASSERT_FALSE(from_a.empty());
  EXPECT_EQ(from_a, from_b);
  EXPECT_EQ(EnumerateAll(a.dc), from_a);
  bool wqy_gb = false, dejavu_ansi = false;
  for (const EnumRecord& r : from_a) {
    wqy_gb |= FaceName(r) == u"WenQuanYi Micro Hei" && r.elf.elfLogFont.lfCharSet == GB2312_CHARSET;
    dejavu_ansi |= FaceName(r) == u"DejaVu Sans" && r.elf.elfLogFont.lfCharSet == ANSI_CHARSET;
  }
  EXPECT_TRUE(wqy_gb);
  EXPECT_TRUE(dejavu_ansi);
}

TEST(FontGdi, EndingTheProcessWhileFontsArePreparedIsClean) {
  // The preparing thread is still loading the configuration when the process exits: exit waits for
  // it and releases everything once (the sanitizers fail the child otherwise).
  EXPECT_EXIT(
      {
        velm::fonts::PrepareInBackground();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // The same ending, but with the main thread asking for a font while preparation may still be
  // under way.
  EXPECT_EXIT(
      {
        velm::fonts::PrepareInBackground();
        velm::fonts::GetFont({u"DejaVu Sans", 12});
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
