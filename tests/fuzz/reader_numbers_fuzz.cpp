// The reader widget's number texts: "save_string", "textshadow_color" (from the settings file) and a
// reading position's "other", each taken from the input. Missing numbers keep their defaults and
// nothing is read past the end; nothing may crash.
#include <cstdint>
#include <string>

#include "common/zu_gui_args.h"
#include "gui/reader/zu_novel_widget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t a = text.find('\n'), b = a == std::string::npos ? a : text.find('\n', a + 1);
  const std::string save = text.substr(0, a);
  const std::string shadow = a == std::string::npos ? std::string() : text.substr(a + 1, b == std::string::npos ? b : b - a - 1);
  const std::string other = b == std::string::npos ? std::string() : text.substr(b + 1);
  ZuNovelWidget reader(nullptr);
  ZuGuiArgs image;
  image.SetChildString("save_string", save);
  image.SetChildString("textshadow_color", shadow);
  image.SetChildString("textshadow_trans", other);
  image.SetChildString("textshadow_radius", save);
  image.SetChildString("TRANS", shadow);
  reader.ExecCommand(u"SetPageImage", &image);
  ZuGuiArgs color;
  color.SetChildString("R", other);
  color.SetChildString("Lvalue", save);
  color.SetChildString("TRANS", save);
  reader.ExecCommand(u"SetPageColor", &color);
  ZuGuiArgs position;
  position.SetChildWString("other", std::u16string(other.begin(), other.end()));
  position.SetChildString("Value", save);
  reader.ExecCommand(u"ScrollToPage", &position);
  ZuGuiArgs shadow_out;
  reader.ExecCommand(u"GetCurrentShadow", &shadow_out);
  ZuGuiArgs arg;
  arg.SetChildWString("TRANS", std::u16string(save.begin(), save.end()));
  reader.ExecCommand(u"SetTextArg", &arg);
  return 0;
}
