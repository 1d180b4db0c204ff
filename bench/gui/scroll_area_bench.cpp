// The row area with 100,000 text rows in a 1280 x 800 area, scrolled from top to bottom in wheel
// steps (5 rows of 20 px); each step lays the area out again and repaints it into a memory DC.
// Prints milliseconds per step, the rows painted per step and the memory each row costs.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "gui/core/widget_painter.h"
#include "gui/core/zu_list_interfaces.h"
#include "gui/core/zu_scroll_area.h"

namespace {

int g_painted = 0;

// A plain text row: it takes the place the area gives it when painted and draws its text.
class TextRow : public ZuWidget, public BaseListItemInterface {
 public:
  explicit TextRow(std::u16string text) : ZuWidget(nullptr), text_(std::move(text)) {}
  void SetItemController(BaseListItemController* c) override { controller_ = c; }
  void SetListArea(ZuListViewItemController*) override {}
  void OnSelectChanged() override {}
  void OnSelectActive() override {}
  bool HasHoverHeight() override { return false; }
  int GetHoverHeight() override { return 0; }
  void ReportSelectedIndex() override {}
  int DoPaint(HDC hdc, const ZuRect& dirty) override {
    auto* area = static_cast<ZuVerticalScrollArea*>(parent);
    ZuRect r = bounds;
    if (controller_ && !controller_->UpdateItemRect(area->GetWalkIndex(), &r)) SetBoundsRect(r);
    ++g_painted;
    return ZuWidget::DoPaint(hdc, dirty);
  }
  void MapRectToFrame(ZuWidget* w, ZuRect* r) override {
    ZuWidget::MapRectToFrame(w, r);
    if (parent && r) r->Offset(-parent->GetScrollX(), -parent->GetScrollY());
  }
  void Render(HDC hdc) override {
    WidgetPainter painter(this);
    painter.DrawTextGdi(hdc, text_, bounds, u"DejaVu Sans", 0xFF301C00u, 13);
  }

 private:
  std::u16string text_;
  BaseListItemController* controller_ = nullptr;
};

// The C heap plus the widget arena, where widgets live.
size_t HeapInUse() { return mallinfo2().uordblks + ZuWidgetArenaBytesInUse(); }

}  // namespace

int main() {
  const int kRows = 100000, W = 1280, H = 800, kRowHeight = 20, kStep = 5 * kRowHeight;
  ZuWidget root(nullptr);
  root.SetBoundsRect(ZuRect(0, 0, W, H));
  auto* area = new ZuVerticalScrollArea(&root, ZuRect(), kRowHeight, false);
  area->SetPos(ZuRect(0, 0, W, H));

  // Warm the text path so that the first step does not pay for the font.
  ZuMemoryDC mem;
  mem.Create(nullptr, W, H);
  {
    TextRow probe(u"warm up");
    WidgetPainter(&probe).DrawTextGdi(mem.GetDC(), u"warm up", ZuRect(0, 0, 200, 20), u"DejaVu Sans", 0xFF301C00u, 13);
  }

  const size_t before = HeapInUse();
  for (int i = 0; i < kRows; ++i) area->AddItem(new TextRow(u"Chapter " + std::u16string(1, u'A' + i % 26) + u" row"));
  const size_t after = HeapInUse();
  const double bytes_per_row = static_cast<double>(after - before) / kRows;

  ZuScrollBar* bar = area->GetVScrollBar();
  const int range = bar->GetRange();
  std::vector<double> times;
  int most_painted = 0;
  for (int pos = 0;; pos += kStep) {
    const auto a = std::chrono::steady_clock::now();
    g_painted = 0;
    bar->SetScrollPos(std::min(pos, range));
    area->SetPos(ZuRect(0, 0, W, H));
    PatBlt(mem.GetDC(), 0, 0, W, H, WHITENESS);
    area->DoPaint(mem.GetDC(), ZuRect(0, 0, W, H));
    const auto b = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(b - a).count());
    most_painted = std::max(most_painted, g_painted);
    if (pos >= range) break;
  }
  // The last screen has text on it: count the inked pixels.
  size_t ink = 0;
  for (int i = 0; i < W * H; ++i) ink += (mem.GetPixels()[i] & 0x00FFFFFFu) != 0x00FFFFFFu;
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  double total = 0;
  for (double t : times) total += t;
  std::printf("row area, %d rows in %dx%d, %zu wheel steps of %d px: %.3f ms per step (median %.3f, max %.3f; "
              "target < 2 ms)\n",
              kRows, W, H, times.size(), kStep, total / static_cast<double>(times.size()), sorted[sorted.size() / 2],
              sorted.back());
  std::printf("rows painted per step: at most %d (a screenful is %d); inked pixels on the last screen: %zu\n",
              most_painted, H / kRowHeight, ink);
  std::printf("memory per row: %.0f bytes (the row widget is %zu bytes of them)\n", bytes_per_row, sizeof(TextRow));
  return most_painted <= H / kRowHeight + 3 && ink > 0 ? 0 : 1;
}
