// Processes: launch with an argument vector (never through a shell), terminate, wait, and find
// running processes by executable name.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/command_line.h"
#include "base/file_path.h"
#include "base/time.h"
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace base {

typedef pid_t ProcessHandle;
typedef pid_t ProcessId;
const ProcessHandle kNullProcessHandle = 0;

struct LaunchOptions {
  bool wait = false;            // wait for the process to end before returning
  FilePath current_directory;   // empty: inherit
  // Variables the child gets over this process's environment (name, value). A name that is empty or
  // holds '=' starts nothing.
  std::vector<std::pair<std::string, std::string>> environment;
};

// Starts argv[0] with the arguments. A program path ending in ".exe" that does not exist is tried
// without the suffix (programs here drop it). With handle, the caller gets the process id and must
// wait for it (WaitForExitCode or KillProcess with wait); without, the process is not kept and is
// reaped in the background. False when it cannot be started.
bool LaunchProcess(const CommandLine& cmdline, const LaunchOptions& options, ProcessHandle* handle);
bool LaunchProcess(const std::vector<std::string>& argv, const LaunchOptions& options, ProcessHandle* handle);

// Ends the process at once (there is no exit code to give on this system; the code is ignored).
// With wait, returns once it has ended, up to 60 seconds.
bool KillProcess(ProcessHandle process, int exit_code, bool wait);
// For processes this one started.
bool WaitForExitCode(ProcessHandle process, int* exit_code);
bool WaitForExitCodeWithTimeout(ProcessHandle process, int* exit_code, TimeDelta timeout);

ProcessId GetCurrentProcId();

struct ProcessEntry {
  ProcessId pid = 0;
  ProcessId parent_pid = 0;
  std::u16string exe_file;  // the executable's file name
  std::u16string exe_path;  // its full path; empty when it cannot be read (another user's process)
  uid_t uid = static_cast<uid_t>(-1);  // the real user id; -1 when unknown
  uint64_t start_ticks = 0;  // start time after boot in clock ticks: with pid, names one process
};

// Running processes whose executable file name equals the given one without regard to case;
// a ".exe" suffix on either side is ignored.
class NamedProcessIterator {
 public:
  explicit NamedProcessIterator(const std::u16string& executable_name);
  // The next match, or null at the end.
  const ProcessEntry* NextProcessEntry();

 private:
  std::vector<ProcessEntry> entries_;
  size_t next_ = 0;
  ProcessEntry current_;
};

// Ends the process an entry describes: SIGTERM first, so it may save its state, then SIGKILL when
// it is still there after grace; then waits up to wait for it to end. The process is taken hold of
// (a pidfd where the system has them) and checked to be the listed one (same start time) before it
// is signalled, so a reused id is never hit. A child of the caller is left for the caller to reap.
// True when the listed process has ended.
bool EndProcessGracefully(const ProcessEntry& entry, TimeDelta grace, TimeDelta wait);

int GetProcessCount(const std::u16string& executable_name);
// Terminates every process of that name and waits up to wait for each one. Processes that cannot be
// ended (another user's) are skipped. True when all of them ended.
bool KillProcesses(const std::u16string& executable_name, int exit_code, TimeDelta wait);

}  // namespace base

VELM_PLATFORM_API_END
