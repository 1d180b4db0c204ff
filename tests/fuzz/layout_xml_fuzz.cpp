// Layout documents through the widget factory: the input is a layout file in the skin folder, built
// under a parent and as a separate tree. Every table tag builds a plain widget here, so the build
// walks as deep as the document goes and every attribute reaches the widget base; "Frame" elements
// may name the document itself, and "stylesheet", "colormap" and "jsondata" may name it as their
// source.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "gui/core/zu_widget.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/zu_gui_services.h"
#include "gui/public/zu_gui_init.h"

namespace {

ZuWidget* PlainWidget(ZuWidget* parent) { return new ZuWidget(parent); }
ZuWidget* Row(ZuWidget*) { return new ZuWidget(nullptr); }

std::string Setup() {
  ZuGuiInitParams p;
  p.use_package = 0;
  StoreGuiSettings(p);
  for (const std::string& tag : GetWidgetTagNames())
    RegisterWidgetTag(tag.c_str(), tag == "ListItem" || tag == "TreeViewItem" ? &Row : &PlainWidget);
  const std::string folder = GetSkinDirectory();
  std::string mkdir = "mkdir -p '" + folder + "'";
  if (std::system(mkdir.c_str()) != 0) return std::string();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = Setup();
  static const std::string name = "fuzz_layout_" + std::to_string(getpid()) + ".xml";
  if (folder.empty()) return 0;
  FILE* f = std::fopen((folder + name).c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  const std::u16string wname(name.begin(), name.end());
  ResetWidgetFactoryForTesting();
  {
    ZuWidget parent(nullptr);
    ZuWidget* root = GetWidgetFactory()->LoadLayout(wname, &parent);
    if (root && !root->GetParent()) delete root;  // a row root is handed to the caller
  }
  std::unique_ptr<ZuWidget> tree(GetWidgetFactory()->LoadLayoutDocument(wname, nullptr));
  return 0;
}
