/*
 * Passes each test override straight to the internal setter or getter of the code it concerns and
 * keeps no state here, so an override outlives the call and lasts until another call replaces it
 * or restores the default.
 */
#include "test_support/test_environment.h"

#include "win/environment_internal.h"
#include "win/kernel_file_util.h"

namespace velm {

void SetShellRunnerForTesting(ShellRunner runner) { internal::SetShellProgramRunner(std::move(runner)); }

void SetDriveSourcesForTesting(const std::string& mounts_file, const std::string& label_dir) {
  internal::SetDriveSources(mounts_file, label_dir);
}

void SetFileReplaceLockWaitForTesting(int milliseconds) { SetFileReplaceLockWait(milliseconds); }

namespace fonts {
void UseConfigFileForTesting(const std::string& path) { internal::UseFontConfigFile(path); }
size_t KeptGlyphBytesForTesting() { return internal::KeptGlyphBytes(); }
size_t KeptGlyphBoundForTesting() { return internal::KeptGlyphBound(); }
}  // namespace fonts

}  // namespace velm
