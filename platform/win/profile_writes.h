// Settings changes kept for a writer thread, for windows that must never wait for a settings file's
// lock (another program may hold it for long). WritePrivateProfileStringW (win/kernel.h) stays as
// Win32 has it: it has written when it returns, answers whether it did, waits for the lock a bounded
// time (30 s), and writes the changes the process kept before it in the same replacement.
#pragma once
#include "win/types.h"

#include <functional>
#include <string>
#include <vector>
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace velm {

// A change checked as WritePrivateProfileStringW checks it (FALSE, ERROR_INVALID_PARAMETER) and kept
// at once, so that every profile read of the file in this process answers with it from now on. A
// writer thread of the file writes the kept changes in their order, together, under the writers'
// lock, waiting for that lock as long as another holds it (asleep: nothing runs meanwhile). Changes
// that cannot be written at all (no lock file can be made beside the file, a folder or a file that
// refuses writes) stay kept for this run, and are tried again with the next change and at the flush.
BOOL QueuePrivateProfileStringW(LPCWSTR app, LPCWSTR key, LPCWSTR value, LPCWSTR file);

// A file whose kept changes were not written at a flush, and why (the Win32 error of its last try;
// ERROR_SHARING_VIOLATION when its writer still waited for the lock another program holds, or was
// not done in time).
struct UnwrittenProfile {
  std::u16string file;  // as its first change named it
  DWORD error = ERROR_SUCCESS;
};

// Waits until every kept change is written, or was found not writable once more, within the grace a
// program on its way out has: until the steps of the way out give up (win::display::WindDownDeadline)
// when the program is ending (the desktop asked, or velm::EndWithinGrace), else 5 s. True when nothing
// is left unwritten; otherwise the files left so are added to `unwritten` when given. For a program
// whose loop has ended (the platform flushes at exit too).
bool FlushQueuedProfileWrites(std::vector<UnwrittenProfile>* unwritten = nullptr);

// Told, on a writer thread, when a file's kept changes cannot be written (the Win32 error), once until
// they are written after all (ERROR_SUCCESS); also, when set, of the files failing already. The file
// is named as its first change named it. nullptr: nobody is told.
using ProfileWriteObserver = std::function<void(const std::u16string& file, DWORD error)>;
void SetProfileWriteObserver(ProfileWriteObserver observer);

}  // namespace velm

VELM_PLATFORM_API_END
