// Arbitrary bytes as a file shown by an edit box over the engine (linked in, attached once): "LoadFile",
// then "ANSI" and "UTF8" decode the same bytes again. Nothing may crash; the box answers its text.
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "common/zu_gui_args.h"
#include "gui/text/text_host.h"
#include "gui/text/zu_rich_edit_wrapper.h"
#include "richtext/engine/library.h"

namespace {

struct Setup {
  Setup() {
    QuorProcessAttach(QuorModuleHandle());
    SetVelmQuorExportForTesting(&VelmQuor);
    path = "/tmp/edit_box_load_fuzz." + std::to_string(static_cast<long>(::getpid())) + ".txt";
  }
  std::string path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (FILE* f = std::fopen(setup.path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  ZuRichEditWrapper box(nullptr, nullptr, 0x202044, true);
  box.SetPos(ZuRect().SetXYWH(0, 0, 200, 100));
  ZuGuiArgs args;
  args.SetChildString("Value", setup.path);
  box.ExecCommand(u"LoadFile", &args);
  box.ExecCommand(u"ANSI", &args);
  box.ExecCommand(u"UTF8", &args);
  ZuGuiArgs get;
  box.ExecCommand(u"Get", &get);
  (void)get.GetChildWString("ValueW").size();
  return 0;
}
