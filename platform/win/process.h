// Processes through Win32 names: start a program from a command line (split into an argument
// vector, never a shell), open a running process by id, end it, wait for it, read its exit code.
// Finding processes by executable name is the kit's (base/process_util.h); named mutexes are in the
// kernel area (CreateMutexW/OpenMutexW).
#pragma once
#include "win/kernel.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

#define PROCESS_TERMINATE 0x0001
#define PROCESS_QUERY_INFORMATION 0x0400
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000
#define PROCESS_ALL_ACCESS 0x001FFFFF
#define STILL_ACTIVE 259
#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define CREATE_NO_WINDOW 0x08000000
#define CREATE_NEW_CONSOLE 0x00000010
#define DETACHED_PROCESS 0x00000008
#define CREATE_UNICODE_ENVIRONMENT 0x00000400
#define STARTF_USESHOWWINDOW 0x00000001

typedef struct _STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
} STARTUPINFOW, *LPSTARTUPINFOW;

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;

extern "C" {
// The command line is split as CommandLineToArgvW splits it; lpApplicationName, when given, is the
// program instead of the first element. Environment blocks and other users are not supported.
BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES lpProcessAttributes,
                    LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                    LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                    LPPROCESS_INFORMATION lpProcessInformation);
HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId);
// Ends the process at once; GetExitCodeProcess then answers uExitCode.
BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode);
BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
DWORD GetProcessId(HANDLE Process);
// Process handles only (signalled when the process has ended); other handles answer WAIT_FAILED.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
}

namespace velm {

// The absolute path of a program found on $PATH (or the name itself when it holds a '/' and is an
// executable file), or empty.
std::string FindProgram(const std::string& name);

// Starts the argument vector without waiting; the process is reaped in the background.
bool SpawnDetached(const std::vector<std::string>& argv);

// Runs the argument vector with its standard output captured and waits for it to end, calling
// idle() about every 20 ms meanwhile (so a UI thread keeps handling its messages). The run ends when
// the program exits, not when its output closes: what it printed is taken as it stands then, so a
// child it left behind holding the output open does not hold the caller. At most
// kMaxCapturedOutput bytes are taken: a program that prints more is ended and its run `refused`.
// The exit code is -1 when it could not be started, was ended or refused, or was ended by a signal
// (then `signal` names it).
constexpr size_t kMaxCapturedOutput = 64 * 1024;
struct CapturedRun {
  int exit_code = -1;
  std::string output;
  bool ended = false;    // ended by the caller (RunOwnedAndCapture)
  bool refused = false;  // printed more than kMaxCapturedOutput; output is empty
  int signal = 0;        // the signal the program died of, by its own doing or another's
};
CapturedRun RunAndCapture(const std::vector<std::string>& argv, const std::function<void()>& idle);

// The same for a program that belongs to the calling thread, as a dialog belongs to its owner. It
// runs in a process group of its own, which is ended whole (every process still in it killed) once
// the program has exited, was refused, or is ended; the program itself also dies with the calling
// thread (so with the process, however the process ends). It is ended (killed and reaped; `ended` is
// set) as soon as end_now() answers true, which is asked about every 20 ms. `started`, when given,
// is told the program's process id once it runs, before the first wait.
CapturedRun RunOwnedAndCapture(const std::vector<std::string>& argv, const std::function<void()>& idle,
                               const std::function<bool()>& end_now,
                               const std::function<void(int pid)>& started = nullptr);

}  // namespace velm

VELM_PLATFORM_API_END
