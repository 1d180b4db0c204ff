// The list view with 100,000 rows of a three-cell template (a header of three columns): one
// "AddItem" batch, the memory each row costs and how much of it is the list's own beyond the row's
// widgets, a header-click sort, and one wheel step with its repaint at 100,000 rows against the same
// step at 1,000 rows. Templates are loose files of the skin folder.
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "gui/core/zu_scroll_area.h"
#include "gui/core/zu_scroll_bar.h"
#include "gui/core/zu_widget.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/zu_gui_services.h"
#include "gui/lists/zu_list_header.h"
#include "gui/lists/zu_list_header_item.h"
#include "gui/lists/zu_list_view.h"
#include "gui/public/zu_gui_init.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }
#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer the C library's counters stay at zero; its own allocator counts.
size_t HeapInUse() { return __sanitizer_get_current_allocated_bytes(); }
#else
// Widgets and their blocks live in the widget arena, the rest in the C heap.
size_t HeapInUse() { return mallinfo2().uordblks + ZuWidgetArenaBytesInUse(); }
#endif

const char kRow[] = R"(<ListItem>
 <SubListItem id="1"><Lable data_source="a"/></SubListItem>
 <SubListItem id="2"><Lable data_source="b"/></SubListItem>
 <SubListItem id="3"><Lable data_source="c"/></SubListItem>
</ListItem>)";

bool Setup() {
  ZuGuiInitParams p;
  p.use_package = 0;
  StoreGuiSettings(p);
  const std::string folder = GetSkinDirectory();
  if (std::system(("mkdir -p '" + folder + "'").c_str()) != 0) return false;
  FILE* f = std::fopen((folder + "bench_row3.xml").c_str(), "wb");
  if (!f) return false;
  std::fwrite(kRow, 1, sizeof kRow - 1, f);
  std::fclose(f);
  return true;
}

ZuListView* MakeList(ZuWidget* root, int w, int h) {
  auto* list = new ZuListView(root, false);
  list->SetAttribute("header", "true");
  list->SetAttribute("can_sort", "true");
  list->SetAttribute("list_item_src", "bench_row3.xml");
  ZuListViewHeader* header = list->GetHeader();
  header->SetHeight(22);
  for (int i = 0; i < 3; ++i) header->AddHeaderItem()->SetWidth(200);
  list->SetPos(ZuRect(0, 0, w, h));
  return list;
}

ZuGuiArgs* Batch(int rows) {
  auto* batch = new ZuGuiArgs();
  for (int i = 0; i < rows; ++i) {
    auto* item = new ZuGuiArgs();
    item->SetChildString("a", std::to_string((i * 7919) % rows));
    item->SetChildString("b", "row " + std::to_string(i));
    item->SetChildString("c", "c");
    batch->AddItem(item);
  }
  return batch;
}

// One wheel step (5 rows) of the row area with a full repaint, median of `steps` steps.
double WheelStep(ZuListView* list, ZuMemoryDC* mem, int w, int h, int steps) {
  ZuVerticalScrollArea* area = list->FindRowArea();
  ZuScrollBar* bar = area->GetVScrollBar();
  double* times = new double[steps];
  for (int s = 0; s < steps; ++s) {
    const auto a = Clock::now();
    bar->SetScrollPos(std::min(bar->GetScrollPos() + 100, bar->GetRange()));
    list->SetPos(ZuRect(0, 0, w, h));
    PatBlt(mem->GetDC(), 0, 0, w, h, WHITENESS);
    list->DoPaint(mem->GetDC(), ZuRect(0, 0, w, h));
    times[s] = Ms(a, Clock::now());
  }
  std::sort(times, times + steps);
  const double median = times[steps / 2];
  delete[] times;
  return median;
}

}  // namespace

int main(int argc, char** argv) {
  if (!Setup()) return 1;
  // The row count can be given (for profiling); 100,000 by default.
  const int kRows = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;
  const int kSmall = 1000, W = 640, H = 600;
  ZuMemoryDC mem;
  mem.Create(nullptr, W, H);

  ZuWidget root(nullptr);
  root.SetBoundsRect(ZuRect(0, 0, W, H));
  std::unique_ptr<ZuGuiArgs> batch(Batch(kRows));
  ZuListView* list = MakeList(&root, W, H);
  const size_t heap0 = HeapInUse();
  const size_t arena0 = ZuWidgetArenaBytesInUse();
  auto a = Clock::now();
  list->ExecCommand(u"AddItem", batch.get());
  const double add_ms = Ms(a, Clock::now());
  const double per_row = static_cast<double>(HeapInUse() - heap0) / kRows;
  const double arena_per_row = static_cast<double>(ZuWidgetArenaBytesInUse() - arena0) / kRows;
  // What the row's widgets alone cost: template rows built without a list, holding one value.
  size_t rows_alone = 0;
  {
    const size_t h0 = HeapInUse();
    auto* holder = new ZuWidget(nullptr);
    for (int i = 0; i < kSmall; ++i) {
      ZuWidget* row = GetWidgetFactory()->LoadLayout(u"bench_row3.xml", holder);
      if (row) row->GetGuiArgs()->SetChildString("a", "12345");
    }
    rows_alone = (HeapInUse() - h0) / kSmall;
    delete holder;
  }
  std::printf("AddItem of %d rows in one batch: %.0f ms (target < 3000 ms)\n", kRows, add_ms);
  std::printf("memory per row: %.0f bytes; the row's widgets %zu bytes; the list's own share %.0f bytes "
              "(target < 1024)\n",
              per_row, rows_alone, per_row - static_cast<double>(rows_alone));
  std::printf("of each row, in the widget arena: %.0f bytes (%zu MB mapped, %zu huge-page chunks)\n", arena_per_row,
              GetWidgetArena()->BytesReserved() >> 20, GetWidgetArena()->HugeChunkCount());

  a = Clock::now();
  list->SortByColumn(true, 1, std::string());
  const double sort_ms = Ms(a, Clock::now());
  std::printf("header-click sort of %d rows: %.0f ms (target < 300 ms)\n", kRows, sort_ms);

  const double big = WheelStep(list, &mem, W, H, 41);
  ZuListView* small = MakeList(&root, W, H);
  std::unique_ptr<ZuGuiArgs> small_batch(Batch(kSmall));
  small->ExecCommand(u"AddItem", small_batch.get());
  list->SetVisible(false);
  const double little = WheelStep(small, &mem, W, H, 41);
  std::printf("one wheel step with repaint: %.3f ms at %d rows, %.3f ms at %d rows (target < 4 ms, within 25%%)\n",
              big, kRows, little, kSmall);
  return 0;
}
