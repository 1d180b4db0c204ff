// Where the platform's test build points what the platform reads of its surroundings: the programs
// the shell starts, the mount table and volume labels of the drive functions, and the fontconfig
// file families resolve with; and how long a settings writer waits for another. Test build only
// (test_support/, README.md).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace velm {

// Replaces the program runner of ShellExecuteW and SHOpenFolderAndSelectItems; the function gets the
// argument vector and answers whether it started. nullptr restores the desktop's programs.
using ShellRunner = std::function<bool(const std::vector<std::string>& argv)>;
void SetShellRunnerForTesting(ShellRunner runner);

// Where the drive functions read the mount table and the volume labels (fixtures); empty strings put
// back /proc/self/mounts and /dev/disk/by-label.
void SetDriveSourcesForTesting(const std::string& mounts_file, const std::string& label_dir);

// How long a writer of a settings file waits for another one's lock before it gives up
// (win/kernel_file_util.h); a negative value puts back the shipped wait.
void SetFileReplaceLockWaitForTesting(int milliseconds);

namespace fonts {
// Resolves family names with the fontconfig configuration of this file from now on (empty: the
// system's again); fonts made before stay as they are, later requests are resolved anew.
void UseConfigFileForTesting(const std::string& path);
// The bytes all fonts' kept (rendered) glyphs take now, and the bound they stay under.
size_t KeptGlyphBytesForTesting();
size_t KeptGlyphBoundForTesting();
}  // namespace fonts

}  // namespace velm

VELM_PLATFORM_API_END
