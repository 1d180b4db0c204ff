// Helpers shared by the kernel's file, INI and module code (not part of the Win32 surface).
#pragma once
#include "win/types.h"

#include <string>

namespace velm {

// Win32 error code for an errno value.
DWORD Win32ErrorFromErrno(int err);
// The bytes a wide file name stands for (base/file_name_conversions.h); false for null and for a
// name that stands for no bytes (the caller refuses it, never aiming at a look-alike).
bool PathFromWide(const char16_t* name, std::string& path);
// Reads a whole file of at most max_bytes; on failure sets *error to the Win32 code.
bool ReadWholeFile(const std::string& path, size_t max_bytes, std::string& data, DWORD* error);
// Replaces the file's contents atomically (temporary file + rename); keeps an existing file's mode,
// new files get `new_mode`. The temporary file is made exclusively beside the file as
// ".<name>.velm-unfinished-" + 16 lowercase hexadecimal digits, a name nothing else makes, and is
// locked while it is written.
bool ReplaceFileContents(const std::string& path, const std::string& data, unsigned new_mode, DWORD* error);
// Removes what replacements of the file that were cut off (the process killed) left behind: files of
// that name form alone (beside the target of a link, where its writes went), that are this user's
// regular files with one name, unchanged for a minute and not locked, so that a writer in another
// process at this moment keeps its own. Any other name is left, also an older form's leftover.
void RemoveStaleReplacements(const std::string& path);

}  // namespace velm
