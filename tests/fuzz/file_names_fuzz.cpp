// File names through wide text: any bytes come back byte for byte; any wide name either stands for
// bytes that read back as that very name, or is refused; a name shown as text holds no lone
// surrogate; and a name carried through a command line (as the uninstaller hands its folder to its
// copy) reaches the started program as the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/file_name_conversions.h"
#include "win/file_name_display.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool HasLoneSurrogate(const std::u16string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      ++i;
      continue;
    }
    if (s[i] >= 0xD800 && s[i] <= 0xDFFF) return true;
  }
  return false;
}

}  // namespace

// Input: the bytes as a name (NUL bytes left out: no name holds one); the same bytes read as UTF-16
// units (little end first) as a wide name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string name;
  for (size_t i = 0; i < size; ++i)
    if (data[i]) name.push_back(static_cast<char>(data[i]));
  const std::u16string wide = base::FileNameToWide(name);
  std::string back;
  Check(base::WideToFileName(wide, &back));
  Check(back == name);
  Check(!HasLoneSurrogate(velm::FileNameForDisplay(wide)));

  std::u16string units;
  for (size_t i = 0; i + 1 < size; i += 2) units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  std::string bytes = "x";
  if (base::WideToFileName(units, &bytes)) Check(base::FileNameToWide(bytes) == units);
  else Check(bytes.empty());
  Check(!HasLoneSurrogate(velm::FileNameForDisplay(units)));

  // Through a command line and out to exec: the same bytes.
  base::CommandLine command(base::FilePath(u"/bin/program"));
  command.AppendArgNative(wide);
  const base::CommandLine split = base::CommandLine::FromString(command.GetCommandLineString());
  std::vector<std::string> argv;
  Check(split.GetArgvBytes(&argv));
  Check(argv.size() == 2 && argv[1] == name);
  return 0;
}
