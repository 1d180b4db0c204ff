// Inside the library: what the platform reads of its surroundings that its test build points
// elsewhere (test_support/test_environment.cpp): the runner of the programs the shell starts, the
// mount table and volume labels the drive functions read, and the fontconfig file families resolve
// with. Exported by neither build.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace velm::internal {

// Runs a program of the shell (argument vector); answers whether it started. Empty: the desktop's
// programs, found on the path.
using ProgramRunner = std::function<bool(const std::vector<std::string>& argv)>;
void SetShellProgramRunner(ProgramRunner runner);
// Empty strings put back /proc/self/mounts and /dev/disk/by-label.
void SetDriveSources(const std::string& mounts_file, const std::string& label_dir);
// Families resolve with this fontconfig file from now on (empty: the system's configuration again);
// fonts made before stay as they are, later requests are resolved anew.
void UseFontConfigFile(const std::string& path);
// The bytes the fonts' rendered glyphs take together now, and the bound they stay under.
size_t KeptGlyphBytes();
size_t KeptGlyphBound();

}  // namespace velm::internal
