// Random page texts (control characters, lone surrogates, long lines) through the reader widget over
// the engine (linked in): "Set", painting, find in both directions and copying a selection. Nothing
// may crash, and the pages answer their lines loaded as they did unloaded.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/zu_gui_args.h"
#include "common/zu_raw_data.h"
#include "gui/reader/zu_novel_widget.h"
#include "gui/reader/zu_reader_page.h"
#include "gui/reader/zu_reader_scroll_layout.h"
#include "gui/text/text_host.h"
#include "gui/text/zu_text_element.h"
#include "reader_fuzz_book.h"
#include "richtext/engine/library.h"

namespace {

using fuzz_reader::Book;

struct Setup {
  Setup() {
    QuorProcessAttach(QuorModuleHandle());
    SetVelmQuorExportForTesting(&VelmQuor);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size < 2) return 0;
  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  // The first unit sets the search's length; pages are split at U+0000 (at most 12).
  const size_t needle_len = units[0] % 8 + 1;
  const std::u16string needle = units.substr(1, needle_len);
  std::vector<std::u16string> pages;
  size_t start = std::min(units.size(), 1 + needle_len);
  while (start <= units.size() && pages.size() < 12) {
    size_t end = units.find(u'\0', start);
    if (end == std::u16string::npos) end = units.size();
    pages.push_back(units.substr(start, end - start));
    start = end + 1;
  }

  ZuWidget root(nullptr);
  root.SetPos(ZuRect().SetXYWH(0, 0, 640, 480));
  auto* layout = new ZuReaderScrollVerticalLayout(&root);
  auto* container = new ReaderContainer(layout);
  container->padding = ZuRect().SetXYWH(0, 50, 0, 0);
  auto* reader = new ZuNovelWidget(container);
  layout->SetPos(ZuRect().SetXYWH(0, 0, 640, 480));
  ZuGuiArgs font;
  font.SetChildWString("font_name", u"DejaVu Sans");
  font.SetChildString("font_size", "10");
  reader->ExecCommand(u"SetFont", &font);
  auto* book = new Book(pages);
  ZuGuiArgs set;
  set.SetUserData(static_cast<ZuRawData<std::u16string>*>(book));
  reader->ExecCommand(u"Set", &set);
  book->Release();
  layout->Relayout();
  // With an empty first page nothing is measured (storeLink never makes one before others): the pages
  // keep the default width, so a longer line may wrap once loaded. The rows are compared only when
  // the pages were measured.
  const bool measured = !pages.empty() && !pages[0].empty();
  for (int i = 0; measured && i < reader->PageCount(); ++i) {
    ZuReaderPage* page = reader->PageAt(i);
    const int rows = page->GetLineCount();
    const std::u16string first = page->GetLine(0), last = page->GetLine(rows - 1);
    page->EnsureLoaded();
    if (page->GetTextWidget()->GetHost() && (page->GetLineCount() != rows || page->GetLine(0) != first ||
                                             page->GetLine(rows - 1) != last))
      std::abort();
  }
  ZuMemoryDC mem;
  if (mem.Create(nullptr, 640, 480)) layout->DoPaint(mem.GetDC(), ZuRect().SetXYWH(0, 0, 640, 480));
  reader->Find(needle, true);
  reader->Find(needle, true);
  reader->Find(needle, false);
  if (ZuReaderPage* page = reader->SelectionPage()) {
    reader->SetSelectionRangeForTesting(0, reader->PageCount() - 1);
    ZuGuiArgs copy;
    copy.SetChildString("EventName", "BtnClicked");
    copy.SetChildString("ElementId", "COPY");
    (void)page;
    reader->FireEvent(nullptr, &copy);
  }
  layout->SetScrollPos(static_cast<int>(reader->PagePitch()));
  if (mem.GetDC()) layout->DoPaint(mem.GetDC(), ZuRect().SetXYWH(0, 0, 640, 480));
  return 0;
}
