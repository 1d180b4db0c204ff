// Model documents of list and tree views: the input is the model document (a file in the skin
// folder), loaded into a list view and a tree view whose row templates are small documents of the
// same folder. Every element becomes a row, its child elements child rows of the tree, and every
// attribute a row value bound into the row.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "gui/core/zu_scroll_area.h"
#include "gui/core/zu_widget.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/zu_gui_services.h"
#include "gui/lists/zu_list_view.h"
#include "gui/public/zu_gui_init.h"

namespace {

bool WriteFile(const std::string& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return true;
}

std::string Setup() {
  ZuGuiInitParams p;
  p.use_package = 0;
  StoreGuiSettings(p);
  const std::string folder = GetSkinDirectory();
  std::string mkdir = "mkdir -p '" + folder + "'";
  if (std::system(mkdir.c_str()) != 0) return std::string();
  static const char kRow[] = "<ListItem><SubListItem id=\"1\"><Widget data_source=\"name\"/></SubListItem></ListItem>";
  static const char kTreeRow[] = "<TreeViewItem><Widget id=\"CHECK\"/><Widget data_source=\"TREEID\"/></TreeViewItem>";
  if (!WriteFile(folder + "fuzz_model_row.xml", kRow, sizeof kRow - 1)) return std::string();
  if (!WriteFile(folder + "fuzz_model_tree_row.xml", kTreeRow, sizeof kTreeRow - 1)) return std::string();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = Setup();
  static const std::string name = "fuzz_model_" + std::to_string(getpid()) + ".xml";
  if (folder.empty()) return 0;
  if (!WriteFile(folder + name, data, size)) return 0;
  const std::u16string wname(name.begin(), name.end());
  ZuWidget root(nullptr);
  root.SetBoundsRect(ZuRect(0, 0, 300, 300));
  for (bool tree : {false, true}) {
    auto* view = new ZuListView(&root, tree);
    view->SetAttribute("list_item_src", tree ? "fuzz_model_tree_row.xml" : "fuzz_model_row.xml");
    view->SetAttribute("check_box_id", "CHECK");
    view->SetPos(ZuRect(0, 0, 300, 300));
    view->LoadModelDocument(wname);
    if (ZuVerticalScrollArea* area = view->FindRowArea()) (void)area->GetItemCount();
    ZuGuiArgs all;
    view->ExecCommand(u"RemoveAll", &all);
  }
  return 0;
}
