// The reader's scroll layout in a headless window: its bars, the find tip, "ScrollTo", and the reader
// widget as a partner that may take every mouse message.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/file_name_conversions.h"
#include "gui/draw/skin_image.h"
#include "gui/text/zu_text_element.h"
#include "win/codec_image.h"
#include "reader_fixture.h"

namespace {

using reader_test::ReaderFixture;

LPARAM Pt(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

class LayoutTest : public ReaderFixture {
 protected:
  // "SetImage" with a file, and the loop run until it has been read: its answer's "Error".
  std::string SetBackground(const std::string& file) {
    ZuGuiArgs args;
    args.SetChildWString("image_path", base::FileNameToWide(file));
    layout_->ExecCommand(u"SetImage", &args);
    reader_test::PumpWhile([&] { return layout_->BackgroundPending(); });
    return args.GetChildString("Error");
  }
  void Route(UINT msg, WPARAM wp, LPARAM lp) {
    ZuHandledFlag handled = 0;
    host_->RouteMessage(host_->window(), msg, wp, lp, &handled);
  }
  // The layout passes mouse moves on only while the cursor is over it.
  void PlaceCursor(int x, int y) {
    POINT pt = {x, y};
    ClientToScreen(host_->window(), &pt);
    SetCursorPos(pt.x, pt.y);
  }
  void Wheel(int notches) {
    velm::testing::MouseMove(host_->window(), 300, 300);
    velm::testing::PumpUntilIdle();
    velm::testing::Wheel(host_->window(), static_cast<float>(notches));
    velm::testing::PumpUntilIdle();
    Run(600);
  }
};

TEST_F(LayoutTest, BarsFollowTheContentAndTheReadersWidth) {
  SetFont("12");
  SetBook({});
  ZuScrollBar* v = layout_->GetVScrollBar();
  ZuScrollBar* h = layout_->GetHScrollBar();
  EXPECT_FALSE(v->IsVisible());
  EXPECT_FALSE(h->IsVisible());
  // A stale position under a hidden bar goes back to 0 at the next notch, without scrolling.
  layout_->OnScrollPosChanged(120, v);
  EXPECT_EQ(layout_->GetScrollY(), 120);
  Wheel(-1);
  EXPECT_EQ(layout_->GetScrollY(), 0);

  SetBook(reader_test::ChineseBook(20));
  EXPECT_TRUE(v->IsVisible());
  EXPECT_EQ(v->GetRange(), layout_->GetContentSize().height - 600);
  // The horizontal range is the pages' width beyond the view, which ends where the vertical bar
  // begins (the bar never lies over the text).
  const int pages = reader_->GetFixedWidth();
  const int bar = layout_->GetScrollBarWidth();
  layout_->SetPos(ZuRect().SetXYWH(0, 0, pages - 70, 600));
  EXPECT_TRUE(h->IsVisible());
  EXPECT_EQ(h->GetRange(), 70 + bar);
  layout_->SetPos(ZuRect().SetXYWH(0, 0, pages + bar - 1, 600));
  EXPECT_TRUE(h->IsVisible());
  EXPECT_EQ(h->GetRange(), 1);
  layout_->SetPos(ZuRect().SetXYWH(0, 0, pages + bar, 600));
  EXPECT_FALSE(h->IsVisible());
}

// A page wider than the view: neither bar lies over the text. Scrolled sideways, the text moves
// left of the vertical bar and above the horizontal one, never under them; the last line scrolls up
// above the horizontal bar.
TEST_F(LayoutTest, BarsNeverLieOverTheText) {
  SetFont("12");
  SetBook(reader_test::ChineseBook(20));
  const int pages = reader_->GetFixedWidth();
  const int bar = layout_->GetScrollBarWidth();
  layout_->SetPos(ZuRect().SetXYWH(0, 0, pages - 200, 600));
  ZuScrollBar* v = layout_->GetVScrollBar();
  ZuScrollBar* h = layout_->GetHScrollBar();
  ASSERT_TRUE(h->IsVisible());
  ASSERT_TRUE(v->IsVisible());
  EXPECT_EQ(v->GetRange(), layout_->GetContentSize().height - (600 - bar));
  layout_->SetScrollPos(60);  // the text rows of the first page fill the view
  Paint();
  const std::vector<uint32_t> before = host_->Pixels();
  h->SetScrollPos(90);
  Paint();
  const std::vector<uint32_t> after = host_->Pixels();
  ASSERT_TRUE(host_->SavePng(::testing::TempDir() + "/reader_bars.png"));
  auto changed = [&](const ZuRect& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const size_t i = static_cast<size_t>(y) * static_cast<size_t>(host_->width()) + static_cast<size_t>(x);
        n += before[i] != after[i];
      }
    return n;
  };
  const ZuRect vf = v->GetFrameRect(), hf = h->GetFrameRect();
  // The text moved: left of the vertical bar plenty of pixels changed ...
  EXPECT_GT(changed(ZuRect(vf.left - 120, vf.top, vf.left, hf.top)), 500);
  // ... and under the vertical bar none did (its thumb stays where it was).
  EXPECT_EQ(changed(ZuRect(vf.left, vf.top, vf.right, hf.top)), 0);
}

// "选择背景图片": the chosen file is a picture anywhere, named by its own bytes, not a skin name.
TEST_F(LayoutTest, ABackgroundPictureTheUserChoseShowsWhateverItsName) {
  const std::string file = ::testing::TempDir() + "/background_" + std::to_string(::getpid()) + "\xff.png";
  {
    velm::testing::WidgetTestHost picture(40, 40);
    picture.SetAttribute("bk_color", "255,200,20,20");
    picture.RepaintAll();
    ASSERT_TRUE(picture.SavePng(file));
  }
  EXPECT_EQ(SetBackground(file), "");
  std::remove(file.c_str());
  Paint();
  EXPECT_EQ(host_->PixelAt(400, 20), 0xC81414u);
}

namespace {

// A PNG of w x h in one colour (0xRRGGBB, opaque) in the temporary folder; its path.
std::string OneColourPng(const std::string& name, int w, int h, uint32_t rgb) {
  const std::string path = ::testing::TempDir() + "/" + name + "_" + std::to_string(::getpid()) + ".png";
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0xFF000000u | rgb);
  std::vector<uint8_t> bytes;
  if (!velm::codec::EncodePng(w, h, pixels.data(), &bytes)) return "";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

}  // namespace

// "选择背景图片" reads the chosen file on the picture thread: the command answers at once, the view
// shows the background it had and takes keys while the picture is read, and the picture is kept
// within the screen's size (it is stretched over the view, never drawn larger), not as large as its
// file. (It was decoded in the command, whole: an 8192 x 8192 picture held the window for seconds,
// and longer on a busy machine.)
TEST_F(LayoutTest, ABackgroundPictureIsReadOffTheWindowsThreadWithinTheScreensSize) {
  SetFont("12");
  SetBook(reader_test::ChineseBook(12));
  const std::string blue = OneColourPng("view_blue", 40, 30, 0x2040C0);
  const std::string red = OneColourPng("view_red", 3000, 2000, 0xC02020);
  ASSERT_FALSE(blue.empty());
  ASSERT_FALSE(red.empty());
  ASSERT_EQ(SetBackground(blue), "");
  Paint();
  ASSERT_EQ(host_->PixelAt(400, 20), 0x2040C0u);
  {
    reader_test::HeldPictureWork held;
    ZuGuiArgs args;
    args.SetChildWString("image_path", base::FileNameToWide(red));
    layout_->ExecCommand(u"SetImage", &args);
    ASSERT_TRUE(held.Entered()) << "the picture was not read on the picture thread";
    EXPECT_FALSE(held.OnUiThread());
    EXPECT_EQ(args.GetChildString("Error"), "");
    // Meanwhile the view keeps its background and turns its pages.
    Paint();
    EXPECT_EQ(host_->PixelAt(400, 20), 0x2040C0u);
    EXPECT_TRUE(PageDownTurnsThePage());
    held.Release();
    reader_test::PumpWhile([&] { return layout_->BackgroundPending(); });
  }
  Paint();
  EXPECT_EQ(host_->PixelAt(400, 20), 0xC02020u);
  const SkinImage* kept = layout_->GetBackground();
  ASSERT_NE(kept, nullptr);
  EXPECT_LE(kept->width, std::max(GetSystemMetrics(SM_CXVIRTUALSCREEN), layout_->GetWidth()));
  EXPECT_LE(kept->height, std::max(GetSystemMetrics(SM_CYVIRTUALSCREEN), layout_->GetHeight()));
  EXPECT_LT(kept->width, 3000) << "the picture was kept as large as its file";
  std::remove(blue.c_str());
  std::remove(red.c_str());
}

// A chosen file that is no picture is said at once; one whose first bytes are a picture's but
// whose rest is cut short is found broken on the picture thread. Either way the view keeps the
// background it had.
TEST_F(LayoutTest, ABackgroundFileThatIsNoPictureOrCutShortKeepsTheViewsBackground) {
  const std::string blue = OneColourPng("keep_blue", 40, 30, 0x2040C0);
  const std::string whole = OneColourPng("keep_cut", 600, 400, 0xC02020);
  ASSERT_FALSE(blue.empty());
  ASSERT_FALSE(whole.empty());
  ASSERT_EQ(SetBackground(blue), "");
  Paint();
  ASSERT_EQ(host_->PixelAt(400, 20), 0x2040C0u);
  const std::string text = ::testing::TempDir() + "/keep_text_" + std::to_string(::getpid()) + ".png";
  { std::ofstream(text) << "no picture here"; }
  const std::string cut = ::testing::TempDir() + "/keep_short_" + std::to_string(::getpid()) + ".png";
  {
    std::ifstream in(whole, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  const struct {
    const std::string& path;
    const char* error;  // said at once
  } cases[] = {{text, "NoPicture"}, {cut, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(SetBackground(c.path), c.error);
    Paint();
    EXPECT_EQ(host_->PixelAt(400, 20), 0x2040C0u);
  }
  for (const std::string& f : {blue, whole, text, cut}) std::remove(f.c_str());
}

// The pages show only inside the view: not in the bars' strips nor in the corner between them, at
// any scroll position, after the layout is made narrower (the horizontal bar comes) and wider again
// (it goes). Two books of the same geometry but other characters paint those strips alike.
class ViewClipTest : public ReaderFixture {
 protected:
  ViewClipTest() : ReaderFixture(1400, 600) {}
};

TEST_F(ViewClipTest, ThePagesShowOnlyInsideTheView) {
  // Every line as wide as the widest: at the right edge the text runs down to the view's bottom.
  std::vector<std::u16string> book;
  uint32_t seed = 11;
  for (int p = 0; p < 12; ++p) {
    std::u16string page;
    for (int l = 0; l < 35; ++l) page += reader_test::ChineseLine(&seed, 30) + u"\r\n";
    book.push_back(std::move(page));
  }
  std::vector<std::u16string> other = book;
  for (std::u16string& page : other)
    for (char16_t& c : page)
      if (c >= 0x4E00) c = u'国';  // as wide as every other character of the book
  SetFont("20");
  const int bar = layout_->GetScrollBarWidth();
  struct Split {
    std::vector<uint32_t> inside, outside;  // of the view; outside: the shown bars' strips
  };
  auto paint = [&](const std::vector<std::u16string>& pages, int width, int v, bool h_end) {
    SetBook(pages);
    layout_->SetPos(ZuRect().SetXYWH(0, 0, width, 600));
    ZuScrollBar* h = layout_->GetHScrollBar();
    ZuScrollBar* vb = layout_->GetVScrollBar();
    layout_->SetScrollPos(std::min(v, vb->GetRange()));
    if (h->IsVisible()) h->SetScrollPos(h_end ? h->GetRange() : 0);
    Paint();
    const std::vector<uint32_t> px = host_->Pixels();
    Split split;
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < width; ++x) {
        const bool out = (vb->IsVisible() && x >= width - bar) || (h->IsVisible() && y >= 600 - bar);
        (out ? split.outside : split.inside)
            .push_back(px[static_cast<size_t>(y) * static_cast<size_t>(host_->width()) + static_cast<size_t>(x)]);
      }
    return split;
  };
  SetBook(book);
  const int pages = reader_->GetFixedWidth();
  // Narrower than the pages (both bars), wider (the vertical bar alone), and narrower again.
  for (int width : {pages - 150, pages + bar + 20, pages - 90}) {
    for (int v : {60, 1000000}) {
      for (bool h_end : {false, true}) {
        const Split a = paint(book, width, v, h_end), b = paint(other, width, v, h_end);
        ASSERT_FALSE(a.outside.empty());
        ASSERT_EQ(a.outside.size(), b.outside.size());
        int differ = 0;
        for (size_t i = 0; i < a.outside.size(); ++i) differ += a.outside[i] != b.outside[i];
        EXPECT_NE(a.inside, b.inside);  // the text is there, up to the view's edges
        EXPECT_EQ(differ, 0) << "width " << width << ", position " << v << (h_end ? ", scrolled right" : "");
      }
    }
  }
}

TEST_F(LayoutTest, FindTipStaysAtTheTopAndScrollToFindsItsChild) {
  auto* tip = new ZuWidget(layout_);
  tip->element_id = u"text_find_tip";
  tip->SetFixedSize(ZuRect().SetXYWH(0, 0, 0, 50));
  reader_->element_id = u"DefaultContet";
  SetBook(reader_test::ChineseBook(20));
  SetFont("12");
  layout_->SetScrollPos(400);
  // Content coordinates: twice the position plus 10 is 10 below the view's top on screen.
  EXPECT_EQ(tip->GetBounds(), ZuRect().SetXYWH(0, 810, 800, 50));
  EXPECT_EQ(tip->GetFrameRect().top, 410);
  ZuGuiArgs none;
  none.SetChildString("Value", "nothing");
  layout_->ExecCommand(u"ScrollTo", &none);
  EXPECT_EQ(layout_->GetScrollPos(), 400);
  ZuGuiArgs reader;
  reader.SetChildString("Value", "DefaultContet");
  layout_->ExecCommand(u"ScrollTo", &reader);
  EXPECT_EQ(layout_->GetScrollPos(), 0);
  EXPECT_EQ(reader_->CurrentPageNumber(), 1);
}

TEST_F(LayoutTest, ADragSelectionTakesEveryMessageAndAPressOutsideEndsThePress) {
  SetBook(reader_test::ChineseBook(6));
  SetFont("12");
  Paint();
  ZuScrollBar* v = layout_->GetVScrollBar();
  const ZuRect thumb = v->GetFrameRect();
  const int bx = thumb.left + thumb.Width() / 2, by = thumb.top + 5;
  // Without a drag selection a press on the bar's thumb drags it.
  Route(WM_LBUTTONDOWN, MK_LBUTTON, Pt(bx, by));
  EXPECT_TRUE(v->IsDragging());
  Route(WM_LBUTTONUP, 0, Pt(bx, by));
  EXPECT_FALSE(v->IsDragging());

  const ZuRect text = reader_->PageAt(0)->GetTextWidget()->GetFrameRect();
  const int x = text.left + 30, y = text.top + 10;
  PlaceCursor(x, y);
  Route(WM_LBUTTONDOWN, MK_LBUTTON, Pt(x, y));
  Route(WM_MOUSEMOVE, MK_LBUTTON, Pt(x, y + 30));
  ASSERT_TRUE(reader_->IsSelecting());
  Route(WM_LBUTTONDOWN, MK_LBUTTON, Pt(bx, by));
  EXPECT_FALSE(v->IsDragging());
  Route(WM_LBUTTONUP, 0, Pt(x, y + 30));
  EXPECT_FALSE(reader_->IsSelecting());

  // A press in the page that is released outside the layout is over: moving on selects nothing.
  layout_->SetPos(ZuRect().SetXYWH(0, 0, 800, 500));
  Route(WM_LBUTTONDOWN, MK_LBUTTON, Pt(x, y));
  Route(WM_LBUTTONUP, 0, Pt(x, 560));
  Route(WM_MOUSEMOVE, MK_LBUTTON, Pt(x, y + 30));
  EXPECT_FALSE(reader_->IsSelecting());
}

}  // namespace
