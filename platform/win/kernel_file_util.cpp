#include "win/kernel_file_util.h"

#include "win/kernel.h"

#include "base/file_name_conversions.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm {

DWORD Win32ErrorFromErrno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    default: return ERROR_ACCESS_DENIED;
  }
}

bool PathFromWide(const char16_t* name, std::string& path) {
  if (!name) return false;
  return base::WideToFileName(name, &path);
}

bool ReadWholeFile(const std::string& path, size_t max_bytes, std::string& data, DWORD* error) {
  data.clear();
  // Opened without waiting: a named pipe must not block the caller. Only regular files are read.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = Win32ErrorFromErrno(errno);
    if (errno == ENOENT) {
      // A missing folder is a path error, as on Windows.
      std::string dir = path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
      struct stat st {};
      if (!dir.empty() && ::stat(dir.c_str(), &st) != 0) *error = ERROR_PATH_NOT_FOUND;
    }
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *error = ERROR_ACCESS_DENIED;
    return false;
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = ERROR_READ_FAULT;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    if (data.size() + static_cast<size_t>(n) > max_bytes) {
      *error = ERROR_NOT_ENOUGH_MEMORY;
      ::close(fd);
      return false;
    }
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

namespace {

// A replacement is written to a hidden file beside the file: "." + the file's name + this tag + 16
// random hexadecimal digits, made with O_EXCL. No person and no other tool makes such a name, so a
// leftover of a cut-off write is known by it beyond doubt; any other name beside the file (a
// backup, a note, a copy) is the user's and is never touched.
constexpr char kReplacementTag[] = ".velm-unfinished-";
constexpr size_t kReplacementDigits = 16;
// A writer holds its temporary file's lock from the moment it has made it; the age covers that
// moment.
constexpr time_t kStaleReplacementSeconds = 60;

std::string ReplacementPrefix(const std::string& file_name) { return "." + file_name + kReplacementTag; }

bool IsReplacementDigits(const std::string& digits) {
  if (digits.size() != kReplacementDigits) return false;
  for (char c : digits)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Makes the temporary file for `path` in its folder, exclusively (`mode` before the umask); its
// name goes to *tmp.
int MakeReplacementFile(const std::string& path, std::string* tmp, unsigned mode = 0600) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string prefix = ReplacementPrefix(path.substr(slash == std::string::npos ? 0 : slash + 1));
  static std::atomic<uint64_t> counter{0};
  for (int attempt = 0; attempt < 16; ++attempt) {
    uint64_t random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
      // Unique enough without the system's randomness: the name is still made exclusively.
      timespec now {};
      ::clock_gettime(CLOCK_REALTIME, &now);
      random = (static_cast<uint64_t>(now.tv_nsec) << 20) ^ (static_cast<uint64_t>(now.tv_sec) << 40) ^
               (static_cast<uint64_t>(::getpid()) << 8) ^ counter.fetch_add(1);
    }
    char digits[kReplacementDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random));
    *tmp = folder + prefix + digits;
    const int fd = ::open(tmp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

bool FollowLinks(const std::string& path, std::string* target) {
  std::string p = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *target = p;
      return true;
    }
    std::string link(4096, '\0');
    ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<size_t>(n) >= link.size()) return false;
    link.resize(static_cast<size_t>(n));
    if (link[0] != '/') {
      size_t slash = p.find_last_of('/');
      link = (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + link;
    }
    p = link;
  }
  return false;
}

namespace {

// Beside the file as "." + its name + this tag. It ends in letters that are no hexadecimal digit, so
// no leftover's name form ever takes it.
constexpr char kLockTag[] = ".velm-lock";
// A write holds the lock for a read, a parse and a synced write of a small file. Writers queued
// behind one another on a loaded machine and disk take seconds; a wait this long means a writer is
// stuck (stopped, or on a disk that does not answer).
constexpr int kLockWaitMs = 30000;
std::atomic<int> lock_wait_ms{kLockWaitMs};

// Two one-byte ranges of the lock file, locked per open file (so threads exclude each other as
// processes do). The write lock is held from reading the file to replacing it. The turn is held by
// the writer next in line while it waits for the write lock, and let go once it has it: a writer
// that has just finished and comes back at once waits for the turn behind those already waiting,
// instead of taking the write lock again before they see it free.
constexpr off_t kWriteByte = 0;
constexpr off_t kTurnByte = 1;

int64_t MonotonicMillis() {
  timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool LockByte(int fd, short type, off_t byte) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = byte;
  range.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &range) == 0;
}

enum class Taken { kYes, kTimeUp, kError };

// Takes the byte's lock, waiting until the deadline (a negative one: as long as it takes). The
// system would wait without a bound, so a bounded wait is taken in pauses, all of one short length: a writer that has waited long looks as often as
// one that has just come, and has the same chance at the turn.
Taken TakeByte(int fd, off_t byte, int64_t deadline) {
  constexpr long kPauseNs = 200 * 1000;
  if (deadline < 0) {
    // No bound: asleep in the system until the holder lets go.
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = byte;
    range.l_len = 1;
    for (;;) {
      if (::fcntl(fd, F_OFD_SETLKW, &range) == 0) return Taken::kYes;
      if (errno != EINTR) return Taken::kError;
    }
  }
  for (;;) {
    if (LockByte(fd, F_WRLCK, byte)) return Taken::kYes;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EACCES) return Taken::kError;
    if (MonotonicMillis() >= deadline) return Taken::kTimeUp;
    const timespec pause = {0, kPauseNs};
    ::nanosleep(&pause, nullptr);
  }
}

// Whoever may write the file may take its lock, and nobody else: a lock file others could open
// would let them hold every write back.
mode_t LockFileMode(const struct stat* target) {
  mode_t mode = 0600;
  if (target && (target->st_mode & S_IWGRP)) mode |= 0060;
  if (target && (target->st_mode & S_IWOTH)) mode |= 0006;
  return mode;
}

// Opens the lock file at `lock_path` for writing (a write lock needs it), making it when it is not
// there; -1 with errno set.
int OpenLockFile(const std::string& lock_path, const struct stat* target) {
  constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = ::open(lock_path.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      ::fchmod(fd, LockFileMode(target));
      return fd;
    }
    if (errno != EEXIST) return -1;
    fd = ::open(lock_path.c_str(), kFlags);
    if (fd >= 0 || errno != ENOENT) return fd;
    // Removed between the two opens: made anew.
  }
  return -1;
}

}  // namespace

FileReplaceLock::~FileReplaceLock() {
  if (fd_ < 0) return;
  // Let go by name first: a process forked meanwhile shares the open file, and closing ours alone
  // would leave the lock held until that one ends.
  LockByte(fd_, F_UNLCK, kWriteByte);
  ::close(fd_);
}

bool FileReplaceLock::Acquire(const std::string& path, DWORD* error) { return Take(path, true, error); }

bool FileReplaceLock::AcquireWithoutBound(const std::string& path, DWORD* error) { return Take(path, false, error); }

bool FileReplaceLock::Take(const std::string& path, bool bounded, DWORD* error) {
  if (fd_ >= 0) {
    LockByte(fd_, F_UNLCK, kWriteByte);
    ::close(fd_);
    fd_ = -1;
  }
  const int64_t deadline = bounded ? MonotonicMillis() + lock_wait_ms.load() : -1;
  for (;;) {
    // Where the name leads is looked at again each time: a link replaced or pointed elsewhere while
    // this writer waited names another file, with a lock of its own.
    if (!FollowLinks(path, &target_)) {
      *error = ERROR_CANT_RESOLVE_FILENAME;
      return false;
    }
    struct stat target {};
    const bool exists = ::stat(target_.c_str(), &target) == 0;
    if (exists && !S_ISREG(target.st_mode)) {
      *error = ERROR_ACCESS_DENIED;
      return false;
    }
    const size_t slash = target_.find_last_of('/');
    const std::string lock_path = (slash == std::string::npos ? std::string() : target_.substr(0, slash + 1)) + "." +
                                  target_.substr(slash == std::string::npos ? 0 : slash + 1) + kLockTag;
    const int fd = OpenLockFile(lock_path, exists ? &target : nullptr);
    if (fd < 0) {
      *error = errno == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(errno);
      return false;
    }
    struct stat held {};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      ::close(fd);
      *error = ERROR_ACCESS_DENIED;
      return false;
    }
    Taken taken = TakeByte(fd, kTurnByte, deadline);
    int lock_errno = errno;
    if (taken == Taken::kYes) {
      taken = TakeByte(fd, kWriteByte, deadline);
      lock_errno = errno;
      LockByte(fd, F_UNLCK, kTurnByte);
    }
    if (taken != Taken::kYes) {
      // A writer that holds the lock this long is stuck: this write fails rather than lose its
      // key or another's.
      *error = taken == Taken::kTimeUp ? ERROR_SHARING_VIOLATION : Win32ErrorFromErrno(lock_errno);
      ::close(fd);
      return false;
    }
    // The lock counts only while its file still has the name every writer opens (one a person
    // removed or replaced meanwhile is taken again by the name), and only for the file the name
    // still leads to.
    struct stat named {};
    std::string now;
    if (::lstat(lock_path.c_str(), &named) == 0 && named.st_ino == held.st_ino && named.st_dev == held.st_dev &&
        FollowLinks(path, &now) && now == target_) {
      fd_ = fd;
      return true;
    }
    LockByte(fd, F_UNLCK, kWriteByte);
    ::close(fd);
    if (bounded && MonotonicMillis() >= deadline) {
      *error = ERROR_SHARING_VIOLATION;
      return false;
    }
  }
}

void SetFileReplaceLockWait(int milliseconds) { lock_wait_ms.store(milliseconds < 0 ? kLockWaitMs : milliseconds); }

bool ReplaceFileContents(const std::string& link_path, const std::string& data, unsigned new_mode, DWORD* error) {
  // A link is written through: its target gets the new contents and the link stays.
  std::string path;
  if (!FollowLinks(link_path, &path)) {
    *error = ERROR_CANT_RESOLVE_FILENAME;
    return false;
  }
  // A read-only file is not replaced, as the system refuses to write it (also for the
  // administrator, who could write it here).
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 &&
      ((existing.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0 || !S_ISREG(existing.st_mode))) {
    *error = ERROR_ACCESS_DENIED;
    return false;
  }
  std::string tmp;
  int fd = MakeReplacementFile(path, &tmp);
  if (fd < 0) {
    *error = errno == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(errno);
    return false;
  }
  // Held until the file has its name: another process tidying the folder leaves it alone.
  ::flock(fd, LOCK_EX | LOCK_NB);
  struct stat st {};
  ::fchmod(fd, ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : new_mode);
  size_t off = 0;
  while (off < data.size()) {
    ssize_t n = ::write(fd, data.data() + off, data.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = Win32ErrorFromErrno(errno);
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    off += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) {
    *error = ERROR_WRITE_FAULT;
    ::close(fd);
    ::unlink(tmp.c_str());
    return false;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    *error = Win32ErrorFromErrno(errno);
    ::close(fd);
    ::unlink(tmp.c_str());
    return false;
  }
  ::close(fd);  // written and synced: nothing is lost by an error here
  return true;
}

ReplacementWrite::~ReplacementWrite() { Abandon(); }

bool ReplacementWrite::Begin(const std::string& link_path) {
  Abandon();
  std::string path;
  if (!FollowLinks(link_path, &path)) {
    errno = ELOOP;
    return false;
  }
  // Made as a new file of its own would be (the umask applies); an existing file's mode is kept.
  fd_ = MakeReplacementFile(path, &temporary_, 0666);
  if (fd_ < 0) {
    temporary_.clear();
    return false;
  }
  // Held until the file has its name: another process tidying the folder leaves it alone.
  ::flock(fd_, LOCK_EX | LOCK_NB);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd_, st.st_mode & 07777);
  path_ = path;
  return true;
}

bool ReplacementWrite::Write(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (fd_ >= 0 && size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return fd_ >= 0;
}

bool ReplacementWrite::Commit(const std::function<bool(const std::string& temporary, const std::string& path)>& name) {
  if (fd_ < 0) return false;
  bool named = false;
  if (::fsync(fd_) == 0) {
    named = name ? name(temporary_, path_) : ::rename(temporary_.c_str(), path_.c_str()) == 0;
  }
  if (named) {
    ::close(fd_);
    fd_ = -1;
    temporary_.clear();
    return true;
  }
  Abandon();
  return false;
}

void ReplacementWrite::Abandon() {
  if (fd_ < 0) return;
  ::unlink(temporary_.c_str());
  ::close(fd_);
  fd_ = -1;
  temporary_.clear();
}

namespace {

// Removes the leftovers in `folder` whose names `ours` takes: regular files of this user with one
// name, left alone for a while, that no writer holds locked.
void RemoveStaleReplacementsWhere(const std::string& folder, const std::function<bool(const std::string&)>& ours) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const int dir_fd = ::dirfd(dir);
  const time_t now = ::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!ours(name)) continue;
    // A leftover is a regular file of this user with one name, left alone for a while.
    struct stat st {};
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || st.st_nlink != 1 || now - st.st_mtime < kStaleReplacementSeconds)
      continue;
    const int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {};
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    // Still that file, and nobody writing it (no lock of either kind): removed while its lock is ours.
    if (::fstat(fd, &held) == 0 && held.st_ino == st.st_ino && held.st_dev == st.st_dev &&
        ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type == F_UNLCK && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      struct stat named {};
      if (::fstatat(dir_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == st.st_ino &&
          named.st_dev == st.st_dev)
        ::unlinkat(dir_fd, name.c_str(), 0);
    }
    ::close(fd);
  }
  ::closedir(dir);
}

}  // namespace

void RemoveStaleReplacements(const std::string& link_path) {
  // Through a link the cleanup looks beside its target, where the writes went; there too it takes
  // only names that this program's writes alone make.
  std::string path;
  if (!FollowLinks(link_path, &path)) return;
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string prefix = ReplacementPrefix(path.substr(slash == std::string::npos ? 0 : slash + 1));
  RemoveStaleReplacementsWhere(folder, [&prefix](const std::string& name) {
    return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           IsReplacementDigits(name.substr(prefix.size()));
  });
}

void RemoveStaleReplacementsIn(const std::string& folder) {
  // "." + a name of at least one character + the tag + the digits, and nothing else.
  const std::string tag = kReplacementTag;
  RemoveStaleReplacementsWhere(folder, [&tag](const std::string& name) {
    if (name.size() < 2 + tag.size() + kReplacementDigits || name[0] != '.') return false;
    const size_t at = name.size() - kReplacementDigits - tag.size();
    return name.compare(at, tag.size(), tag) == 0 && IsReplacementDigits(name.substr(name.size() - kReplacementDigits));
  });
}

}  // namespace velm
