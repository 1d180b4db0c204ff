// The command line the uninstaller's first stage hands to its copy: for any program and folder,
// splitting the built line gives both back unchanged whenever the program can be carried at all
// (the first stage refuses to start anything else), and the kit's splitter, which makes that
// check, reads every line as CommandLineToArgvW, which the copy uses, does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "uninstall_tavo.h"
#include "win32.h"

namespace {

std::vector<std::u16string> Split(const std::u16string& line) {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::u16string> out;
  for (int i = 0; argv && i < count; ++i) out.emplace_back(argv[i]);
  LocalFree(argv);
  return out;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

// Input: UTF-16 units (two bytes each, little end first); the first zero unit ends the program,
// the rest (zero units left out: a command line cannot hold them) is the folder.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string program, folder;
  bool in_folder = false;
  for (size_t i = 0; i + 1 < size; i += 2) {
    char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (unit == 0) in_folder = true;
    else (in_folder ? folder : program).push_back(unit);
  }

  std::u16string line = uninstall::BuildCommandLine(program, folder);
  std::vector<std::u16string> split = Split(line);
  Check(split == base::CommandLine::SplitString(line));
  // The program name is read without escapes: it cannot hold a quote, and backslashes doubled
  // before its closing quote stay doubled.
  bool carried = program.find(u'"') == std::u16string::npos && (program.empty() || program.back() != u'\\');
  if (carried) {
    Check(split == (std::vector<std::u16string>{program, folder}));
    std::optional<std::u16string> argument = uninstall::FolderArgument(line);
    Check(folder.empty() ? !argument : argument == folder);
  }

  // Any line at all: both splitters agree. (Never an empty one: that names the running program.)
  std::u16string raw = program + u" " + folder;
  Check(Split(raw) == base::CommandLine::SplitString(raw));
  return 0;
}
