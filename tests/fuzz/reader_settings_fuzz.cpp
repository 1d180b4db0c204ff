// module.ini as the reader reads it: the input is the file, loaded by the real loader
// (ReaderSettings::Load), then every value goes through the reader window's option routines
// (font, page, text arguments, text colour, zoom, the window's saved place) into a real reading
// view holding a small book, which is then laid out and painted. Nothing may crash or overflow.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/at_exit.h"
#include "base/message_loop.h"
#include "common/zu_gui_args.h"
#include "common/zu_raw_data.h"
#include "gui/public/zu_gui_init.h"
#include "gui/public/zu_widget_window.h"
#include "gui/reader/zu_novel_widget.h"
#include "gui/reader/zu_reader_scroll_layout.h"
#include "gui/text/text_host.h"
#include "reader_fuzz_book.h"
#include "reader_settings.h"
#include "reader_window.h"
#include "richtext/engine/library.h"
#include "test_support/window_test_support.h"

// The reader links the argument-bag code twice by design (its own static copy and the framework's),
// as the test programs do: the duplicate definitions are not a finding.
extern "C" const char* __asan_default_options() { return "detect_odr_violation=0"; }

namespace {

using fuzz_reader::Book;

// The window handle the option routines use: commands go to the element of that id in the tree;
// the handle is a real top-level window (the saved place moves it).
class RoutingWindow : public ZuWidgetWindow {
 public:
  RoutingWindow(ZuWidget* root, HWND hwnd) : root_(root), hwnd_(hwnd) {}
  HWND GetHWND() override { return hwnd_; }
  void Close(int) override {}
  void Spare1(int) override {}
  void Spare4(int, int, int, int) override {}
  void ExecCmd(const WCHAR*, const WCHAR* element_id, const WCHAR* command, ZuGuiArgs* args) override {
    ZuWidget* target = element_id ? root_->FindElement(element_id) : nullptr;
    if (target && command) target->ExecCommand(command, args);
  }
  void AddEventHandler(const WCHAR*, const WCHAR*, const WCHAR*, ZuGuiEventHandler*) override {}
  void PostTask(ZuGuiTask* task) override { delete task; }
  bool IsUiThread() override { return true; }
  int ShowMessageBox(int) override { return 0; }

 private:
  ZuWidget* root_;
  HWND hwnd_;
};

struct Setup {
  Setup() {
    QuorProcessAttach(QuorModuleHandle());
    SetVelmQuorExportForTesting(&VelmQuor);
    GetUiLoopHolder()->Set(&loop);
    char tmpl[] = "/tmp/velm_fuzz_settings_XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir = tmpl;
    if (std::system(("mkdir -p '" + dir + "/object_config'").c_str()) != 0) dir.clear();
    ReaderSettings::SetProgramDirForTesting(std::u16string(dir.begin(), dir.end()) + u"/");
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"VelmFuzzSettings";
    RegisterClassW(&wc);
    hwnd = CreateWindowExW(0, u"VelmFuzzSettings", u"settings", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                           nullptr, nullptr);
  }
  base::AtExitManager at_exit;
  base::MessageLoopForUI loop;
  std::string dir;
  HWND hwnd = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup* setup = new Setup();
  if (setup->dir.empty()) return 0;
  // The last input's fill-ins reach the file before this input replaces it.
  ReaderSettings::ResetForTesting();
  FILE* f = std::fopen((setup->dir + "/object_config/module.ini").c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  ReaderSettings* s = ReaderSettings::Instance();
  s->Load();

  ZuWidget root(nullptr);
  root.SetElementId(u"contentView");
  root.SetPos(ZuRect().SetXYWH(0, 0, 640, 480));
  auto* layout = new ZuReaderScrollVerticalLayout(&root);
  auto* container = new ReaderContainer(layout);
  auto* reader = new ZuNovelWidget(container);
  reader->SetElementId(u"DefaultContet");
  layout->SetPos(ZuRect().SetXYWH(0, 0, 640, 480));
  auto* book = new Book({u"第一章 远行\n山高水长，云起时看月色入户。\nThe first page of the book.",
                         u"第二章\nA second page, with a longer line that wraps somewhere along the way.",
                         u"Third page."});
  ZuGuiArgs set;
  set.SetUserData(static_cast<ZuRawData<std::u16string>*>(book));
  reader->ExecCommand(u"Set", &set);
  book->Release();

  // What the window does with the settings when it starts, in its order.
  RoutingWindow handle(&root, setup->hwnd);
  ReaderWindow window;
  window.window = &handle;
  window.ApplyFontSettings();
  window.ApplyPageSettings();
  window.ApplyTextArgSettings();
  ZuGuiArgs color;
  SetColorArgs(&color, s->text_color);
  window.Exec(u"contentView", u"DefaultContet", u"SetTextColor", &color);
  ZuGuiArgs zoom;
  zoom.SetChildString("Value", std::to_string(s->zoom));
  window.Exec(u"contentView", u"DefaultContet", u"SetZomm", &zoom);
  window.Exec(u"contentView", u"DefaultContet", u"FixBug");
  window.PlaceWindowAfterOpen(false);
  window.window = nullptr;

  layout->Relayout();
  ZuMemoryDC mem;
  if (mem.Create(nullptr, 640, 480)) layout->DoPaint(mem.GetDC(), ZuRect().SetXYWH(0, 0, 640, 480));
  velm::testing::PumpUntilIdle();
  return 0;
}
