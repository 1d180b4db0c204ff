// Layout documents with scripts and includes, as the factory reads them into a window: the input
// is up to four documents separated by NUL bytes, "Main.xml" (the window) and "a.xml", "b.xml",
// "c.xml" for its "Frame" elements, in the skin folder. The window is made with the script engine
// on (each window's isolate with its heap limit, array-buffer budget and time limit), shown, its
// onload run, then closed. Every table tag builds a plain widget, so the scripts' commands reach
// the widget base. Nothing may crash, and no input may keep the window from appearing for long:
// libFuzzer's -timeout reports one that does.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "base/at_exit.h"
#include "base/message_loop.h"
#include "gui/core/zu_widget.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/zu_gui_services.h"
#include "gui/public/zu_gui_client.h"
#include "gui/public/zu_gui_init.h"
#include "gui/public/zu_widget_window.h"
#include "test_support/window_test_support.h"

namespace {

ZuWidget* PlainWidget(ZuWidget* parent) { return new ZuWidget(parent); }
ZuWidget* Row(ZuWidget*) { return new ZuWidget(nullptr); }

class Client : public ZuGuiClient {
 public:
  void OnCreated(HWND h, ZuWidgetWindow*) override { hwnd = h; }
  void OnDocumentCreated(const WCHAR*) override {}
  const WCHAR* GetLayoutName() override { return u"Main.xml"; }
  HWND hwnd = nullptr;
};

struct Setup {
  Setup() {
    ZuGuiInitParams p;
    p.use_package = 0;
    StoreGuiSettings(p);
    for (const std::string& tag : GetWidgetTagNames())
      RegisterWidgetTag(tag.c_str(), tag == "ListItem" || tag == "TreeViewItem" ? &Row : &PlainWidget);
    GetUiLoopHolder()->Set(&loop);
    folder = GetSkinDirectory();
    const std::string mkdir = "mkdir -p '" + folder + "'";
    if (std::system(mkdir.c_str()) != 0) folder.clear();
  }
  base::AtExitManager at_exit;
  base::MessageLoopForUI loop;
  std::string folder;
};

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup* setup = new Setup();
  if (setup->folder.empty()) return 0;
  const char* names[] = {"Main.xml", "a.xml", "b.xml", "c.xml"};
  size_t start = 0;
  for (const char* name : names) {
    size_t end = start;
    while (end < size && data[end] != 0) ++end;
    if (!WriteFile(setup->folder + name, data + start, end - start)) return 0;
    start = end < size ? end + 1 : size;
  }
  ResetWidgetFactoryForTesting();
  Client client;
  GetWidgetFactory()->CreateWindow(u"Main.xml", &client, nullptr);
  velm::testing::PumpUntilIdle();
  if (client.hwnd && IsWindow(client.hwnd)) DestroyWindow(client.hwnd);
  velm::testing::PumpUntilIdle();
  return 0;
}
