// The JSON data of layouts ("jsondata"): parsed with comments allowed and turned into an argument tree.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "common/zu_gui_args.h"
#include "gui/core/zu_layout_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZuGuiArgs* tree = nullptr;
  if (!ParseLayoutJson(reinterpret_cast<const char*>(data), size, &tree) || !tree) return 0;
  // Whatever came out is a proper tree: walk it whole.
  std::function<size_t(ZuGuiArgs*)> count = [&](ZuGuiArgs* n) {
    size_t c = 1;
    for (const auto& [key, child] : n->GetChildren())
      if (child) c += count(child);
    return c;
  };
  count(tree);
  delete tree;
  return 0;
}
