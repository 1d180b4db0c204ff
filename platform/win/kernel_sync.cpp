// Critical sections (recursive locks), named mutexes shared between processes, process and thread ids.
#include "win/kernel.h"
#include "win/kernel_file_util.h"
#include "win/kernel_handles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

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
// take the exclusive lock knows nobody does. The last holder removes the file while it holds the
// exclusive lock, and an opener checks after locking that its file is still the one at the path.
class MutexObject : public velm::KernelObject {
 public:
  MutexObject(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~MutexObject() override {
    if (fd_ < 0) return;
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) ::unlink(path_.c_str());
    ::close(fd_);  // drops the lock
  }

 private:
  int fd_;
  std::string path_;
};

std::string MutexPath(const std::u16string& name) {
  std::string utf8 = velm::Utf16ToUtf8(name);
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : utf8) h = (h ^ c) * 1099511628211ull;
  std::string safe;
  for (char c : utf8)
    if (safe.size() < 64 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      safe.push_back(c);
  char hex[17];
  snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  std::string dir = (run && run[0] == '/') ? run : "/tmp";
  return dir + "/velm-mutex-" + std::to_string(getuid()) + "-" + safe + "-" + hex;
}

int Flock(int fd, int op) {
  int r;
  do r = ::flock(fd, op); while (r != 0 && errno == EINTR);
  return r;
}

// Opens the name's lock file holding a shared lock, and says whether another holder exists.
// Returns -1 (last error set) on failure or when the mutex does not exist and `create` is false.
int OpenNamed(const std::string& path, bool create, bool inherit, bool* exists) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    int flags = O_RDWR | O_NOFOLLOW | (inherit ? 0 : O_CLOEXEC) | (create ? O_CREAT : 0);
    int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) {
      SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : velm::Win32ErrorFromErrno(errno));
      return -1;
    }
    *exists = Flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!*exists && !create) {
      ::close(fd);
      SetLastError(ERROR_FILE_NOT_FOUND);
      return -1;
    }
    Flock(fd, LOCK_SH);
    struct stat held {}, now {};
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
        held.st_ino == now.st_ino)
      return fd;
    ::close(fd);  // the last holder removed this file meanwhile: start again
  }
  SetLastError(ERROR_ACCESS_DENIED);
  return -1;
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
  cs->SpinCount = spin;
  return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
  if (!cs) return;
  Lock(cs)->lock();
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

void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  if (!cs) return;
  delete static_cast<std::recursive_mutex*>(cs->impl);
  cs->impl = nullptr;
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES sa, BOOL, LPCWSTR name) {
  bool inherit = sa && sa->bInheritHandle;
  if (!name) return velm::RegisterKernelObject(std::make_unique<MutexObject>(-1, std::string()));
  bool exists = false;
  std::string path = MutexPath(name);
  int fd = OpenNamed(path, true, inherit, &exists);
  if (fd < 0) return nullptr;
  HANDLE h = velm::RegisterKernelObject(std::make_unique<MutexObject>(fd, path));
  SetLastError(exists ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE OpenMutexW(DWORD, BOOL inherit, LPCWSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool exists = false;
  std::string path = MutexPath(name);
  int fd = OpenNamed(path, false, inherit, &exists);
  if (fd < 0) return nullptr;
  return velm::RegisterKernelObject(std::make_unique<MutexObject>(fd, path));
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }
DWORD GetCurrentThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }

}  // extern "C"
