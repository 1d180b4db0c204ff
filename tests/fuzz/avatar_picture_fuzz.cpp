// Picture bytes through the avatar picker: written to a file, loaded with "Set", then the boxed part
// saved with "SaveToFile" into a temporary folder (eight files), which is emptied after each input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/zu_gui_args.h"
#include "gui/special/zu_avatar.h"

namespace {

const std::string& WorkDir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/fuzz_avatar_XXXXXX";
    const char* made = mkdtemp(tmpl);
    return std::string(made ? made : "/tmp");
  }();
  return dir;
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string dir = WorkDir();
  const std::string picture = dir + "/in.img";
  if (FILE* f = std::fopen(picture.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  Zuavatar picker(nullptr, ZuRect(0, 0, 300, 300), false);
  picker.SetPos(ZuRect(0, 0, 300, 300));
  ZuGuiArgs set;
  set.SetChildWString("Value", Wide(picture));
  picker.ExecCommand(u"Set", &set);
  ZuGuiArgs save;
  save.SetChildWString("Value", Wide(dir + "/out"));
  picker.ExecCommand(u"SaveToFile", &save);
  for (const char* n : {"", "60", "30", "20"})
    for (const char* ext : {".jpg", ".png"}) std::remove((dir + "/out" + n + ext).c_str());
  std::remove(picture.c_str());
  return 0;
}
