// A 1280 x 800 window's worth of widgets (about 200: panels, rows, labels with text, nine-patch
// images, rounded and bordered boxes) painted into the memory DC the window paints through, and laid
// out again with every widget placed and the repaint requests collected. Prints milliseconds per full
// repaint and per relayout (median of many runs), and the bytes a plain widget takes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/support/timing.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget.h"
#include "gui/draw/skin_image.h"

namespace {

// The window size every stage shares. It fixes the sizes below: four columns share 1280 px, so
// each gets 320 less a 4 px gap, and twelve rows share the 796 px left of the height, 66 px each.
constexpr int kW = 1280, kH = 800;

// The root collects repaint requests as the window would.
struct Root : ZuWidget {
  // The bounds are set here so that main can hand root.GetBounds() back to SetPos with the full
  // window size.
  Root() : ZuWidget(nullptr) { SetBoundsRect(ZuRect(0, 0, kW, kH)); }
  // Requests are appended unmerged, duplicates included, and nothing here empties the list.
  // Whoever counts one pass has to clear it first.
  void InvalidateChildRect(ZuWidget*, const ZuRect& r) override { requests.push_back(r); }
  std::vector<ZuRect> requests;
};

// The base class renders first so that the text lands on top of whatever it draws for the box.
struct Label : ZuWidget {
  Label(ZuWidget* p, std::u16string t) : ZuWidget(p), text(std::move(t)) {}
  void Render(HDC hdc) override {
    ZuWidget::Render(hdc);
    WidgetPainter painter(this);
    painter.DrawText(hdc, text, u"", bounds, ntext_color, 0, 1, true, 10, false);
  }
  std::u16string text;
};

// A box that places its children in a row, as the box layouts do.
struct Row : ZuWidget {
  explicit Row(ZuWidget* p) : ZuWidget(p) {}
  // Placing runs down the tree: each child's SetPos is virtual, so a nested Row or Column places
  // its own children in turn.
  void SetPos(const ZuRect& r) override {
    ZuWidget::SetPos(r);
    const int n = GetChildCount();
    // Guards the division below; an empty box also skips the Invalidate at the end.
    if (n == 0) return;
    // Integer division leaves any remainder unused at the right. A 316 px row with three children
    // gives w = 105, so the cells start at x = 2, 107 and 212, are 101 px wide, and 1 px is left
    // over.
    const int w = r.Width() / n;
    for (int i = 0; i < n; ++i) GetChild(i)->SetPos(ZuRect().SetXYWH(i * w + 2, 2, w - 4, r.Height() - 4));
    Invalidate();
  }
};

struct Column : ZuWidget {
  explicit Column(ZuWidget* p) : ZuWidget(p) {}
  void SetPos(const ZuRect& r) override {
    ZuWidget::SetPos(r);
    const int n = GetChildCount();
    if (n == 0) return;
    // Same scheme downwards, without gaps: 796 px over twelve rows gives 66 px each and leaves 4
    // px at the bottom.
    const int h = r.Height() / n;
    for (int i = 0; i < n; ++i) GetChild(i)->SetPos(ZuRect().SetXYWH(0, i * h, r.Width(), h));
    Invalidate();
  }
};

// Puts a generated image in the cache under the name that the icons' bkimage and main's
// GetSkinImage use, so it must run before either asks for it.
void InsertNinePatch() {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = 24;
  // A negative height makes the bitmap top-down, so px[0] is the top left pixel and i / 24 counts
  // rows from the top.
  bmi.bmiHeader.biHeight = -24;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* px = static_cast<uint32_t*>(bits);
  // i % 24 is the column and i / 24 the row, so a 5 px band along the left and top gets the first
  // colour. For example, i = 125 is column 5, row 5, the first pixel of the second colour.
  for (int i = 0; i < 24 * 24; ++i) px[i] = (i % 24 < 5 || i / 24 < 5) ? 0xC0806040u : 0xFFE0E0E0u;
  auto* image = new SkinImage();
  image->bitmap = bmp;
  image->width = image->height = 24;
  GetSkinImageCache()->Insert(u"bench/tile.png", image);
}

}  // namespace

int main() {
  InitFontLayer();
  InsertNinePatch();
  Root root;
  root.SetAttribute("bk_color", "255,245,245,245");
  auto* columns = new Row(&root);
  // Starts at 2 for root and columns. Each column adds itself and 12 rows of 4 widgets, 49 in all,
  // so the total is 2 + 4 * 49 = 198.
  int count = 2;
  const char16_t* texts[] = {u"第一章 风起", u"Bookmarks", u"阅读历史 2024-05-01", u"Chapter 12", u"设置"};
  for (int c = 0; c < 4; ++c) {
    auto* col = new Column(columns);
    col->SetAttribute("bk_color", "255,255,255,255");
    col->SetAttribute("border_color", "255,200,200,200");
    ++count;
    for (int r = 0; r < 12; ++r) {
      auto* row = new Row(col);
      // Rows 0, 3, 6 and 9 of each column are rounded: 16 in the tree, the number of rounded fills
      // timed on their own below.
      row->SetAttribute("round_radius", r % 3 == 0 ? "4" : "0");
      row->SetAttribute("bk_color", r % 2 ? "255,250,250,250" : "255,240,244,250");
      ++count;
      auto* icon = new ZuWidget(row);
      icon->SetAttribute("bkimage", "bench/tile.png");
      auto* label = new Label(row, texts[(c + r) % 5]);
      label->SetAttribute("ntext_color", "255,40,40,40");
      auto* value = new Label(row, u"123");
      value->SetAttribute("border_color", "255,180,180,180");
      count += 3;
    }
  }
  root.SetPos(root.GetBounds());
  root.Relayout();
  // Root has no placing code of its own, so its child is placed by hand. This gives every widget
  // its bounds before the first paint.
  columns->SetPos(ZuRect(0, 0, kW, kH));

  ZuMemoryDC mem;
  mem.Create(nullptr, kW, kH);
  const ZuRect all(0, 0, kW, kH);
  root.DoPaint(mem.GetDC(), all);  // warm the font and glyph caches
  const double paint = TimeMs([&] { root.DoPaint(mem.GetDC(), all); }, 41);
  size_t requests = 0;
  const double layout = TimeMs(
      [&] {
        // Without this the list would grow over the repeated runs and the printed count would
        // cover all of them instead of one pass.
        root.requests.clear();
        columns->SetPos(ZuRect(0, 0, kW, kH));
        requests = root.requests.size();
      },
      201);

  // Where the time goes: each kind of drawing on its own, as often as the tree does it.
  WidgetPainter painter(nullptr);
  // This painter belongs to no widget, so its origin is set by hand.
  painter.SetOrigin(0, 0);
  HDC dc = mem.GetDC();
  const double fills = TimeMs([&] {
    for (int i = 0; i < 150; ++i) painter.FillRect(dc, ZuRect().SetXYWH(0, (i % 12) * 66, 320, 66), 0xFFFAFAFA);
  }, 21);
  // Four column borders plus one for each of the 48 value labels, in the tree's own border colours
  // (C8 is 200, B4 is 180).
  const double outlines = TimeMs([&] {
    for (int i = 0; i < 4; ++i) painter.DrawRoundRect(dc, ZuRect().SetXYWH(i * 320, 0, 320, 800), 0xFFC8C8C8, 0, 0.5, 1);
    for (int i = 0; i < 48; ++i) painter.DrawRoundRect(dc, ZuRect().SetXYWH(0, i * 16, 102, 62), 0xFFB4B4B4, 0, 0.5, 1);
  }, 21);
  const double rounded = TimeMs([&] {
    for (int i = 0; i < 16; ++i) painter.FillRoundRect(dc, ZuRect().SetXYWH(0, i * 50, 316, 62), 0xFFFAF4F0, 4, 0.5);
  }, 21);
  WidgetPainter text_painter(&root);
  // Relies on InsertNinePatch having run, as the result is dereferenced below without a check.
  SkinImage* tile = GetSkinImage(u"bench/tile.png");
  const double nine = TimeMs([&] {
    for (int i = 0; i < 48; ++i)
      text_painter.DrawNinePatchMargins(dc, tile->bitmap, ZuRect().SetXYWH(0, i * 16, 102, 62), ZuRect(0, 0, 24, 24),
                                   ZuRect().SetXYWH(5, 5, 5, 5), 255);
  }, 21);
  // Two labels in each of 48 rows make 96 texts, drawn with the same arguments as Label::Render so
  // that the figures can be compared.
  const double texts_ms = TimeMs([&] {
    for (int i = 0; i < 96; ++i)
      text_painter.DrawText(dc, texts[i % 5], u"", ZuRect().SetXYWH(0, i * 8, 102, 62), 0xFF282828, 0, 1, true, 10,
                            false);
  }, 21);

  std::printf("widget tree %dx%d, %d widgets\n", kW, kH, count);
  std::printf("full repaint into the memory DC: %.2f ms (target < 4 ms)\n", paint);
  std::printf("relayout, every widget placed, %zu repaint requests collected: %.3f ms (target < 1 ms)\n", requests,
              layout);
  // The sizes and counts only approximate the tree, so these parts need not add up to the full
  // repaint time.
  std::printf("  of which: 150 opaque fills %.2f ms, 52 outlines %.2f ms, 16 rounded fills %.2f ms, 48 nine-grids %.2f ms, "
              "96 texts %.2f ms\n", fills, outlines, rounded, nine, texts_ms);
  std::printf("plain widget: %zu bytes; out-of-line blocks made on first use: texts %zu, data %zu, layers %zu\n",
              sizeof(ZuWidget), sizeof(ZuWidget::TextBlock), sizeof(ZuWidget::DataBlock),
              sizeof(ZuWidget::LayerBlock));
  // The targets are only printed; a slow run still exits with 0.
  return 0;
}
