// The book in a headless window: pages painted with text and numbers, only near the view, scrolled
// by the wheel, and the text runs with and without their shadows.
#include <algorithm>
#include <cstdlib>

#include "gui/text/zu_text_element.h"
#include "reader_fixture.h"

namespace {

using reader_test::ReaderFixture;

int DarkPixels(velm::testing::WidgetTestHost* host, const ZuRect& r) {
  int n = 0;
  const std::vector<uint32_t> pixels = host->Pixels();
  for (int y = std::max(0, r.top); y < std::min(host->height(), r.bottom); ++y)
    for (int x = std::max(0, r.left); x < std::min(host->width(), r.right); ++x) {
      const uint32_t p = pixels[static_cast<size_t>(y) * static_cast<size_t>(host->width()) + static_cast<size_t>(x)];
      if (((p >> 16) & 0xFF) < 128 && ((p >> 8) & 0xFF) < 128 && (p & 0xFF) < 128) ++n;
    }
  return n;
}

class PaintTest : public ReaderFixture {
 protected:
  PaintTest() : ReaderFixture(1000, 700) {}
};

TEST_F(PaintTest, FirstPageShowsTextAndItsNumber) {
  reader_test::FakeBook* book = SetBook(reader_test::ChineseBook(40));
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(book->refs(), 1);  // the reader's own reference
  EXPECT_EQ(book->line_requests(), 0);
  SetFont("12");
  Paint();
  ASSERT_TRUE(host_->SavePng(::testing::TempDir() + "/reader_first_page.png"));
  const ZuRect page = PageFrame(0);
  EXPECT_EQ(page.top, 50);
  ASSERT_TRUE(reader_->PageAt(0)->IsLoaded());
  // Text in the page's text area.
  const ZuRect text = reader_->PageAt(0)->GetTextWidget()->GetFrameRect();
  EXPECT_GT(DarkPixels(host_.get(), ZuRect(text.left, text.top, text.right, text.top + 40)), 50);
  // Pages far from the view made no engine.
  EXPECT_FALSE(reader_->PageAt(10)->IsLoaded());
  EXPECT_LE(reader_->LoadedPageCount(), 3);
}

// A turn to pages never shown asks to repaint the view alone, and once: the engines the paint makes
// for the new pages ask for nothing more (their text is the same whether an engine holds it or not).
TEST_F(PaintTest, ATurnToNewPagesRepaintsOnlyTheViewAndOnlyOnce) {
  SetBook(reader_test::ChineseBook(40));
  SetFont("12");
  layout_->SetPos(ZuRect().SetXYWH(0, 0, 1000, 600));  // the window's last 100 rows are no part of it
  Paint();
  const HWND w = host_->window();
  RECT r{};
  ASSERT_FALSE(GetUpdateRect(w, &r, FALSE));
  ASSERT_FALSE(reader_->PageAt(6)->IsLoaded());
  layout_->SetScrollPos(reader_->PageAt(6)->GetBounds().top);
  ASSERT_TRUE(GetUpdateRect(w, &r, FALSE));
  EXPECT_LE(r.bottom, 600);
  UpdateWindow(w);
  EXPECT_TRUE(reader_->PageAt(6)->IsLoaded());
  EXPECT_FALSE(GetUpdateRect(w, &r, FALSE)) << r.left << "," << r.top << "-" << r.right << "," << r.bottom;
}

TEST_F(PaintTest, PageNumberBandAtTheBottom) {
  SetBook(reader_test::ChineseBook(3));
  SetFont("12");
  ZuGuiArgs a;
  a.SetChildString("Value", "150");
  reader_->ExecCommand(u"SetZomm", &a);
  ZuReaderPage* page = reader_->PageAt(0);
  Paint();
  EXPECT_EQ(page->PageNumberBand().Height(), 75);
  EXPECT_EQ(page->PageNumberBand().bottom, page->GetBounds().bottom);
  EXPECT_EQ(ZuReaderPage::PageNumberPoints(150), 15);
  EXPECT_EQ(ZuReaderPage::PageNumberPoints(95), 10);
}

TEST_F(PaintTest, PageNumberIsDrawn) {
  SetBook(reader_test::ChineseBook(3));
  SetFont("12");
  layout_->SetScrollPos(400);
  Paint();
  ZuRect band = reader_->PageAt(0)->PageNumberBand();
  // Into window coordinates (the page's bounds are in the reader's).
  const ZuRect frame = PageFrame(0);
  band.Offset(frame.left - reader_->PageAt(0)->GetBounds().left, frame.top - reader_->PageAt(0)->GetBounds().top);
  band = band.Intersect(ZuRect(0, 0, host_->width(), host_->height()));
  ASSERT_FALSE(band.IsEmpty());
  EXPECT_GT(DarkPixels(host_.get(), band), 5);
}

TEST_F(PaintTest, WheelNotchesMoveTheView) {
  SetBook(reader_test::ChineseBook(20));
  SetFont("12");
  Paint();
  velm::testing::MouseMove(host_->window(), 300, 300);
  velm::testing::PumpUntilIdle();
  velm::testing::Wheel(host_->window(), -3);
  velm::testing::PumpUntilIdle();
  Run(600);
  EXPECT_EQ(layout_->GetScrollPos(), 300);
  Paint();
  velm::testing::Wheel(host_->window(), 1);
  velm::testing::PumpUntilIdle();
  Run(600);
  EXPECT_EQ(layout_->GetScrollPos(), 200);
}

TEST_F(PaintTest, TheWidthTableIsMadeAtIdleAfterAFontChangeBeforeAnyBook) {
  SetFont("12");
  EXPECT_FALSE(reader_->WidthTableMade());
  Run(200);
  EXPECT_TRUE(reader_->WidthTableMade());
  // A book handed over then measures with that table: the same widths as one made on demand.
  const int made_ahead = reader_->CharWidth(u'天');
  SetFont("16");
  SetFont("12");
  EXPECT_EQ(reader_->CharWidth(u'天'), made_ahead);
  // The widget gone before its idle task runs is no fault.
  SetFont("14");
  container_->DestroyChild(reader_);
  reader_ = nullptr;
  Run(200);
}

TEST_F(PaintTest, WidthsMeasuredBlockByBlockAreTheFontsOwn) {
  SetFont("12");
  HFONT font = reader_->BaseFont();
  ASSERT_NE(font, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc, &tm));
  const int average = tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 1;
  const int widest = std::max(average, static_cast<int>(tm.tmMaxCharWidth));
  // Units of many blocks, asked in no particular order; the table's first block is not the first asked.
  for (char16_t c : {u'天', u'a', u'\u0301', u'\u3000', u'W', u'\uFF01', u'\u00E9', u'\u4E00', u'\u9FA5', u'\uFFFD'}) {
    int own = 0;
    ASSERT_TRUE(GetCharWidthW(dc, c, c, &own));
    EXPECT_EQ(reader_->CharWidth(c), own > 0 ? own : average) << static_cast<int>(c);
  }
  // Surrogate halves count as the widest glyph.
  EXPECT_EQ(reader_->CharWidth(u'\xD83D'), widest);
  EXPECT_EQ(reader_->CharWidth(u'\xDE00'), widest);
  SelectObject(dc, old);
  DeleteDC(dc);
}

TEST_F(PaintTest, ATabMeasures48AndACarriageReturnNothing) {
  SetBook(reader_test::ChineseBook(1));
  SetFont("12");
  EXPECT_EQ(reader_->CharWidth(u'\t'), 48);
  EXPECT_EQ(reader_->CharWidth(u'\r'), 0);
  EXPECT_GT(reader_->CharWidth(u'天'), 0);
}

TEST_F(PaintTest, NoShadowBitmapWithTheShadowOff) {
  SetBook(reader_test::ChineseBook(2));
  SetFont("12");
  reader_->MutableStyle().text_shadow = false;
  Paint();
  EXPECT_EQ(reader_->ShadowBitmapsMade(), 0);
  EXPECT_EQ(reader_->ShadowCacheSize(), 0u);
  reader_->MutableStyle().text_shadow = true;
  Paint();
  EXPECT_GT(reader_->ShadowBitmapsMade(), 0);
  const ShadowCacheEntry* e = reader_->ShadowCacheFront();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->radius, 5);
}

// Where the ink of a run lies: the mean column and row of the pixels darker than white, weighed by
// how much darker they are.
struct Centroid {
  double x = 0, y = 0;
  double weight = 0;
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // pixels clearly darker than white
};

Centroid InkCentroid(const ZuMemoryDC& dc) {
  Centroid c;
  for (int y = 0; y < dc.GetHeight(); ++y)
    for (int x = 0; x < dc.GetWidth(); ++x) {
      const uint32_t p = dc.GetPixels()[static_cast<size_t>(y) * static_cast<size_t>(dc.GetWidth()) + static_cast<size_t>(x)];
      const double dark = 255.0 * 3 - (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF));
      c.x += x * dark;
      c.y += y * dark;
      c.weight += dark;
      if (dark > 3 * 24) {
        c.left = std::min(c.left, x);
        c.right = std::max(c.right, x);
        c.top = std::min(c.top, y);
        c.bottom = std::max(c.bottom, y);
      }
    }
  if (c.weight > 0) {
    c.x /= c.weight;
    c.y /= c.weight;
  }
  return c;
}

// A run drawn by the view into a white bitmap in `font`, as the engine draws it: with `shadow`
// only its shadow shows (the text is white), without it only the text.
Centroid DrawRun(ZuNovelWidget* reader, HFONT font, const std::u16string& text, bool shadow) {
  ZuMemoryDC dc;
  EXPECT_TRUE(dc.Create(nullptr, 400, 120));
  for (int i = 0; i < 400 * 120; ++i) dc.GetPixels()[i] = 0xFFFFFFFFu;
  HGDIOBJ old = SelectObject(dc.GetDC(), font);
  SetBkMode(dc.GetDC(), TRANSPARENT);
  SetTextColor(dc.GetDC(), shadow ? RGB(255, 255, 255) : RGB(0, 0, 0));
  SIZE extent{};
  GetTextExtentPoint32W(dc.GetDC(), text.data(), static_cast<int>(text.size()), &extent);
  const RECT clip = {40, 30, 40 + extent.cx, 30 + extent.cy};
  reader->MutableStyle().text_shadow = shadow;
  EXPECT_TRUE(reader->DrawText(0, 0, dc.GetDC(), 40, 30, 0, &clip, reinterpret_cast<const WCHAR*>(text.data()),
                               static_cast<int>(text.size()), nullptr));
  SelectObject(dc.GetDC(), old);
  return InkCentroid(dc);
}

TEST_F(PaintTest, TheShadowFollowsTheFontTheRunIsDrawnIn) {
  // At a zoom other than 100 the engine draws in a font of its own size, which may differ from the
  // view's zoomed font: the shadow is the blur of the glyphs as drawn, centred on them, whatever
  // the view's font; a run of the same characters and size in another face casts its own shadow.
  SetBook(reader_test::ChineseBook(1));
  SetFont("12");
  Paint();  // the paint clip covers the view
  const std::u16string text = u"兰叶春葳蕤，桂华秋皎洁。";
  for (const int px : {24, 16, 11}) {
    for (const char16_t* face : {u"WenQuanYi Micro Hei", u"AR PL UMing CN"}) {
      HFONT font = CreateFontW(-px, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, face);
      ASSERT_NE(font, nullptr);
      const Centroid ink = DrawRun(reader_, font, text, false);
      const Centroid shade = DrawRun(reader_, font, text, true);
      ASSERT_GT(ink.weight, 0);
      ASSERT_GT(shade.weight, 0);
      EXPECT_NEAR(shade.x, ink.x, 4) << px << " px";
      EXPECT_NEAR(shade.y, ink.y, 4) << px << " px";
      // The blur spreads the glyphs by at most its radius (5) on every side; its faint edge fades.
      EXPECT_GE(shade.right - shade.left, ink.right - ink.left) << px << " px";
      EXPECT_LE(shade.right - shade.left, ink.right - ink.left + 2 * 5) << px << " px";
      EXPECT_GE(shade.bottom - shade.top, ink.bottom - ink.top) << px << " px";
      EXPECT_LE(shade.bottom - shade.top, ink.bottom - ink.top + 2 * 5) << px << " px";
      DeleteObject(font);
    }
  }
}

}  // namespace
