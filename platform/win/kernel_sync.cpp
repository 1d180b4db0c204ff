// Critical sections (recursive locks), named mutexes shared between processes, process and thread ids.
#include "win/kernel.h"
#include "win/kernel_file_util.h"
#include "win/kernel_handles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Builds critical sections on heap-allocated recursive mutexes and named mutexes on locked files.
// Both enter functions fetch their mutex through Lock, which publishes it in cs->impl with a
// compare-and-swap, so threads racing on first use end up sharing one; the losers delete theirs.
// For named mutexes, MutexPath turns the name into a file path, OpenNamed probes and locks that
// file, and a registered MutexObject owns the descriptor. The name counts as existing for as long
// as such a descriptor stays open.
std::recursive_mutex* Lock(LPCRITICAL_SECTION cs) {
  // A section used before InitializeCriticalSection gets its lock on first use.
  auto* m = static_cast<std::recursive_mutex*>(__atomic_load_n(&cs->impl, __ATOMIC_ACQUIRE));
  if (m) return m;
  auto* fresh = new std::recursive_mutex();
  void* expected = nullptr;
  if (__atomic_compare_exchange_n(&cs->impl, &expected, static_cast<void*>(fresh), false, __ATOMIC_ACQ_REL,
                                  __ATOMIC_ACQUIRE))
    return fresh;
  delete fresh;
  return static_cast<std::recursive_mutex*>(expected);
}

// A named mutex exists while some process holds a shared lock on its file; a process that can
// take the exclusive lock knows nobody does.
class MutexObject : public velm::KernelObject {
 public:
  explicit MutexObject(int fd) : fd_(fd) {}
  ~MutexObject() override {
    if (fd_ >= 0) ::close(fd_);  // drops the lock
  }

 private:
  // Is -1 for an unnamed mutex, which has no file.
  int fd_;
};

// The readable part drops special characters and stops at 64, so the hash of the full name keeps
// apart names that look alike after that. The user id separates users who share /tmp.
std::string MutexPath(const std::u16string& name) {
  std::string utf8 = velm::Utf16ToUtf8(name);
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : utf8) h = (h ^ c) * 1099511628211ull;
  std::string safe;
  for (char c : utf8)
    if (safe.size() < 64 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      safe.push_back(c);
  // Sixteen hex digits plus the terminator.
  char hex[17];
  snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  std::string dir = (run && run[0] == '/') ? run : "/tmp";
  return dir + "/velm-mutex-" + std::to_string(getuid()) + "-" + safe + "-" + hex;
}

// Opens the name's lock file and says whether another holder exists. Returns -1 on failure.
int OpenNamed(const std::u16string& name, bool create, bool inherit, bool* exists) {
  std::string path = MutexPath(name);
  // An inheritable descriptor survives exec, and a child holding it keeps the lock, and so the
  // name, alive.
  int flags = O_RDWR | O_NOFOLLOW | (inherit ? 0 : O_CLOEXEC) | (create ? O_CREAT : 0);
  int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : velm::Win32ErrorFromErrno(errno));
    return -1;
  }
  int r;
  // Non-blocking probe: the exclusive lock is granted only when no other descriptor holds a lock
  // on the file.
  do r = ::flock(fd, LOCK_EX | LOCK_NB); while (r != 0 && errno == EINTR);
  *exists = r != 0;
  // Nothing here unlinks the file, so finding it proves nothing. If the exclusive lock was
  // granted, the file is a leftover and the mutex does not exist.
  if (!*exists && !create) {
    ::close(fd);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return -1;
  }
  // Goes from exclusive to shared so that several holders can coexist while a later exclusive
  // probe still fails. This call may wait for another process that is in the middle of its probe.
  do r = ::flock(fd, LOCK_SH); while (r != 0 && errno == EINTR);
  return fd;
}

}  // namespace

extern "C" {

void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  if (!cs) return;
  *cs = CRITICAL_SECTION{};
  cs->impl = new std::recursive_mutex();
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spin) {
  if (!cs) return FALSE;
  InitializeCriticalSection(cs);
  // Set after initializing, which resets the whole struct.
  cs->SpinCount = spin;
  return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
  if (!cs) return;
  Lock(cs)->lock();
  // Counted after the lock is taken and uncounted before it is released, so the count changes only
  // under the lock. Two enters by one thread need two leaves.
  __atomic_add_fetch(&cs->RecursionCount, 1, __ATOMIC_RELAXED);
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  if (!cs || !Lock(cs)->try_lock()) return FALSE;
  __atomic_add_fetch(&cs->RecursionCount, 1, __ATOMIC_RELAXED);
  return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  if (!cs || !cs->impl) return;
  __atomic_sub_fetch(&cs->RecursionCount, 1, __ATOMIC_RELAXED);
  static_cast<std::recursive_mutex*>(cs->impl)->unlock();
}

// No thread may hold or wait for the section at this point. With impl cleared, a later enter would
// create a new lock.
void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  if (!cs) return;
  delete static_cast<std::recursive_mutex*>(cs->impl);
  cs->impl = nullptr;
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES sa, BOOL, LPCWSTR name) {
  bool inherit = sa && sa->bInheritHandle;
  if (!name) return velm::RegisterKernelObject(std::make_unique<MutexObject>(-1));
  bool exists = false;
  int fd = OpenNamed(name, true, inherit, &exists);
  if (fd < 0) return nullptr;
  HANDLE h = velm::RegisterKernelObject(std::make_unique<MutexObject>(fd));
  // Set last so that registration cannot overwrite it. An existing name still yields a valid
  // handle, and only the error code tells the caller.
  SetLastError(exists ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE OpenMutexW(DWORD, BOOL inherit, LPCWSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool exists = false;
  int fd = OpenNamed(name, false, inherit, &exists);
  if (fd < 0) return nullptr;
  return velm::RegisterKernelObject(std::make_unique<MutexObject>(fd));
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }
// The kernel's thread id, which on the main thread equals the process id.
DWORD GetCurrentThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }

}  // extern "C"
