// A page's own vertical scroll bar, in headless windows: pages whose text fits (the reader sizes
// them so) never make one; a page whose text is taller than its text element shows it at its right
// edge, its drag scrolls the text, and the wheel still scrolls the book.
#include <cstdlib>

#include "gui/text/zu_text_element.h"
#include "reader_fixture.h"

namespace {

using reader_test::ReaderFixture;

uint32_t PixelAt(velm::testing::WidgetTestHost* host, const std::vector<uint32_t>& pixels, int x, int y) {
  return pixels[static_cast<size_t>(y) * static_cast<size_t>(host->width()) + static_cast<size_t>(x)];
}

int Brightness(uint32_t p) { return static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)); }

// Pixels that differ between two captures inside r.
int ChangedPixels(velm::testing::WidgetTestHost* host, const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                  const ZuRect& r) {
  int n = 0;
  for (int y = std::max(0, r.top); y < std::min(host->height(), r.bottom); ++y)
    for (int x = std::max(0, r.left); x < std::min(host->width(), r.right); ++x)
      if (PixelAt(host, a, x, y) != PixelAt(host, b, x, y)) ++n;
  return n;
}

int ScrollPosOf(ZuTextElement* e) {
  LONG min = 0, max = 0, pos = 0, page = 0;
  BOOL enabled = FALSE;
  e->GetVScrollInfo(&min, &max, &pos, &page, &enabled);
  return static_cast<int>(pos);
}

// The drag of a bar's thumb by dy pixels, in steps, as a user makes it.
void DragThumb(HWND window, ZuScrollBar* bar, int dy) {
  const ZuRect frame = bar->GetFrameRect();
  const ZuRect thumb = bar->GetThumbRect();
  const int x = frame.left + frame.Width() / 2;
  const int y = frame.top + (thumb.top - bar->GetBounds().top) + thumb.Height() / 2;
  velm::testing::MouseMove(window, x, y);
  velm::testing::MouseDown(window, x, y);
  velm::testing::PumpUntilIdle();
  for (int step = 1; step <= 4; ++step) {
    velm::testing::MouseMove(window, x, y + dy * step / 4);
    velm::testing::PumpUntilIdle();
  }
  velm::testing::MouseUp(window, x, y + dy);
  velm::testing::PumpUntilIdle();
}

// A page of `lines` lines of Chinese text, each ending in CR LF.
std::u16string LongPage(int lines, uint32_t seed = 11) {
  std::u16string page;
  for (int l = 0; l < lines; ++l) {
    page += reader_test::ChineseLine(&seed, 12 + l % 9);
    page += u"\r\n";
  }
  return page;
}

class PageBarTest : public ReaderFixture {
 protected:
  PageBarTest() : ReaderFixture(1000, 700) {}
  void SetZoom(const char* percent) {
    ZuGuiArgs a;
    a.SetChildString("Value", percent);
    reader_->ExecCommand(u"SetZomm", &a);
    layout_->Relayout();
  }
};

TEST_F(PageBarTest, PagesWhoseTextFitsMakeNoBar) {
  SetBook(reader_test::ChineseBook(12));
  struct Case {
    const char* points;
    const char* zoom;
  };
  // Font and zoom changes reach a painted page before its new place does: the text may outgrow
  // the old place for a moment, but the page that ends up painted shows no bar.
  for (const Case& c : {Case{"16", "100"}, Case{"9", "150"}, Case{"20", "80"}}) {
    SCOPED_TRACE(std::string(c.points) + " points, zoom " + c.zoom);
    SetFont(c.points);
    SetZoom(c.zoom);
    for (int pos : {0, 2600}) {
      layout_->SetScrollPos(pos);
      Paint();
      int loaded = 0;
      for (int i = 0; i < reader_->PageCount(); ++i) {
        ZuReaderPage* page = reader_->PageIfMade(i);
        if (!page || !page->IsLoaded()) continue;
        ++loaded;
        EXPECT_FALSE(page->IsScrollBarShown()) << "page " << i + 1 << ", content " << page->GetContentHeight();
      }
      EXPECT_GT(loaded, 0);
    }
  }
  // Not one bar was made: a fitting page costs and paints as before.
  for (int i = 0; i < reader_->PageCount(); ++i) {
    if (ZuReaderPage* page = reader_->PageIfMade(i)) {
      EXPECT_EQ(page->FindVScrollBar(), nullptr) << "page " << i + 1;
    }
  }
  layout_->SetScrollPos(0);
  Paint();
  ASSERT_TRUE(host_->SavePng(::testing::TempDir() + "/reader_fitting_pages.png"));
}

TEST_F(PageBarTest, TallTextShowsTheBarWhoseDragScrollsItAndTheWheelScrollsTheBook) {
  // The first page holds 60 lines, the second the usual 35: the reader sizes pages for 36.
  std::vector<std::u16string> pages = reader_test::ChineseBook(4);
  pages[0] = LongPage(60);
  SetBook(pages);
  SetFont("12");
  Paint();
  ZuReaderPage* tall = reader_->PageAt(0);
  ZuReaderPage* usual = reader_->PageAt(1);
  ASSERT_TRUE(tall->IsLoaded());
  ASSERT_TRUE(tall->IsScrollBarShown());
  ZuScrollBar* bar = tall->FindVScrollBar();
  ZuTextElement* text = tall->GetTextWidget();
  EXPECT_EQ(bar->GetRange(), tall->GetContentHeight() - text->GetHeight());
  EXPECT_GT(bar->GetRange(), 20 * reader_->LineHeight());
  // At the page's right edge, over the margin, as high as the text element; the text keeps its width.
  const ZuRect page_frame = tall->GetFrameRect();
  const ZuRect bar_frame = bar->GetFrameRect();
  const ZuRect text_frame = text->GetFrameRect();
  EXPECT_EQ(bar_frame.right, page_frame.right);
  EXPECT_GE(bar_frame.left, text_frame.right);
  EXPECT_EQ(bar_frame.top, text_frame.top);
  EXPECT_EQ(bar_frame.Height(), text_frame.Height());
  ASSERT_TRUE(usual->EnsureLoaded());
  EXPECT_EQ(text->GetWidth(), usual->GetTextWidget()->GetWidth());
  EXPECT_EQ(text->GetHeight(), usual->GetTextWidget()->GetHeight());
  EXPECT_EQ(usual->FindVScrollBar(), nullptr);

  // The thumb is drawn: darker than the margin beside it.
  std::vector<uint32_t> before = host_->Pixels();
  const int thumb_y = bar_frame.top + (bar->GetThumbRect().top - bar->GetBounds().top) + 10;
  const int bar_x = bar_frame.left + 7;
  EXPECT_LT(Brightness(PixelAt(host_.get(), before, bar_x, thumb_y)) + 90,
            Brightness(PixelAt(host_.get(), before, bar_frame.left - 12, thumb_y)));

  // Dragging the thumb scrolls the text, not the book, and selects nothing.
  const int book_pos = layout_->GetScrollPos();
  DragThumb(host_->window(), bar, 120);
  Paint();
  EXPECT_GT(bar->GetScrollPos(), 0);
  EXPECT_GT(ScrollPosOf(text), 0);
  EXPECT_EQ(layout_->GetScrollPos(), book_pos);
  EXPECT_FALSE(reader_->IsSelecting());
  EXPECT_FALSE(tall->HasSelection());
  std::vector<uint32_t> after = host_->Pixels();
  const ZuRect top_rows(text_frame.left, text_frame.top, text_frame.right, text_frame.top + 3 * reader_->LineHeight());
  EXPECT_GT(ChangedPixels(host_.get(), before, after, top_rows), 100);
  ASSERT_TRUE(host_->SavePng(::testing::TempDir() + "/reader_page_bar.png"));
  // The thumb moved down with it.
  EXPECT_GT(bar->GetThumbRect().top, bar->GetBounds().top + 60);

  // The wheel over the page scrolls the book; the page's own bar stays.
  const int page_pos = bar->GetScrollPos();
  velm::testing::MouseMove(host_->window(), text_frame.left + 40, text_frame.top + 100);
  velm::testing::PumpUntilIdle();
  velm::testing::Wheel(host_->window(), -1);
  velm::testing::PumpUntilIdle();
  Run(600);
  EXPECT_EQ(layout_->GetScrollPos(), book_pos + 100);
  EXPECT_EQ(bar->GetScrollPos(), page_pos);

  // A press in the text still starts a selection there.
  Paint();
  const ZuRect text_now = text->GetFrameRect();
  velm::testing::MouseDown(host_->window(), text_now.left + 5, text_now.top + 5);
  velm::testing::PumpUntilIdle();
  velm::testing::MouseMove(host_->window(), text_now.left + 120, text_now.top + 5);
  velm::testing::PumpUntilIdle();
  velm::testing::MouseMove(host_->window(), text_now.left + 160, text_now.top + 5);
  velm::testing::PumpUntilIdle();
  Run(60);
  velm::testing::MouseUp(host_->window(), text_now.left + 160, text_now.top + 5);
  velm::testing::PumpUntilIdle();
  EXPECT_TRUE(tall->HasSelection());
  EXPECT_EQ(bar->GetScrollPos(), page_pos);
}

// A page made directly, outside the reader, with a small height.
class SmallPageTest : public ::testing::Test {
 protected:
  SmallPageTest() : host_(std::make_unique<velm::testing::WidgetTestHost>(300, 200)) {
    host_->SetAttribute("bk_color", "255,255,255,255");
  }
  ~SmallPageTest() override { host_.reset(); }
  ZuReaderPage* NewPage(bool scroll_bar) {
    auto* page = new ZuReaderPage(host_.get(), IntQuad(), nullptr, host_->window(), 0x804, scroll_bar, nullptr);
    page->SetPos(ZuRect().SetXYWH(10, 10, 220, 90));
    return page;
  }
  static std::u16string Lines(int n) {
    std::u16string text;
    for (int i = 0; i < n; ++i) text += u"line " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u"\r";
    return text;
  }

  velm::testing::ScopedUiLoop loop_;
  std::unique_ptr<velm::testing::WidgetTestHost> host_;
};

TEST_F(SmallPageTest, BarFollowsTheTextHeightAndItsDragScrolls) {
  ZuReaderPage* page = NewPage(true);
  page->SetText(Lines(30));
  host_->PaintNow();
  ASSERT_TRUE(page->IsLoaded());
  ASSERT_TRUE(page->IsScrollBarShown());
  ZuScrollBar* bar = page->FindVScrollBar();
  EXPECT_EQ(bar->GetRange(), page->GetContentHeight() - page->GetTextWidget()->GetHeight());
  const std::vector<uint32_t> before = host_->Pixels();
  DragThumb(host_->window(), bar, 30);
  host_->PaintNow();
  EXPECT_GT(bar->GetScrollPos(), 0);
  EXPECT_GT(ScrollPosOf(page->GetTextWidget()), 0);
  EXPECT_GT(ChangedPixels(host_.get(), before, host_->Pixels(), ZuRect(10, 10, 200, 40)), 20);

  // Text that fits again takes the bar away.
  page->SetText(u"one line");
  host_->PaintNow();
  EXPECT_FALSE(page->IsScrollBarShown());
  EXPECT_EQ(bar->GetScrollPos(), 0);
  // And taller text brings it back.
  page->SetText(Lines(40));
  host_->PaintNow();
  EXPECT_TRUE(page->IsScrollBarShown());
}

TEST_F(SmallPageTest, NoBarWithTheFlagOffOrWithAutoHeight) {
  ZuReaderPage* off = NewPage(false);
  off->SetText(Lines(30));
  ZuReaderPage* grows = NewPage(true);
  grows->SetPos(ZuRect().SetXYWH(10, 110, 220, 80));
  grows->SetAttribute("auto_height", "true");
  grows->SetText(Lines(30));
  host_->PaintNow();
  ASSERT_TRUE(off->IsLoaded());
  ASSERT_TRUE(grows->IsLoaded());
  EXPECT_EQ(off->FindVScrollBar(), nullptr);
  EXPECT_FALSE(grows->IsScrollBarShown());
}

}  // namespace
