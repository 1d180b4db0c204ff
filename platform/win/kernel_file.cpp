// Files through CreateFileW handles, and the path functions around them. Sharing modes are not
// enforced; overlapped handles are not offered (an OVERLAPPED only supplies the file offset).
#include "win/kernel.h"
#include "win/kernel_file_util.h"
#include "win/kernel_handles.h"

#include "base/file_name_conversions.h"

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Owns an open descriptor for as long as the object lives. Callers reach it through the shared_ptr
// from File(), so a call in progress keeps the descriptor open, and the close and the optional
// deletion wait until the last reference is gone.
class FileObject : public velm::KernelObject {
 public:
  FileObject(int fd, std::string path, bool delete_on_close)
      : fd_(fd), path_(std::move(path)), delete_on_close_(delete_on_close) {}
  ~FileObject() override {
    ::close(fd_);
    // Deletion goes by the path saved at open time, since unlink takes a name and not a
    // descriptor.
    if (delete_on_close_) ::unlink(path_.c_str());
  }
  int fd() const { return fd_; }

 private:
  int fd_;
  std::string path_;
  bool delete_on_close_;
};

// Gives null, with the last error already set, when the handle does not lead to a FileObject.
// Callers then simply return their failure value.
std::shared_ptr<FileObject> File(HANDLE h) {
  auto f = velm::LookupKernelObjectAs<FileObject>(h);
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

// ENOENT says "file not found" only when the folder exists.
DWORD MissingError(const std::string& path) {
  size_t s = path.find_last_of('/');
  // Without a slash the parent is the current folder, and with the only slash in front it is the
  // root, so there is no parent to check. For "/a/b/c.txt" the code below tests "/a/b" instead.
  if (s == std::string::npos || s == 0) return ERROR_FILE_NOT_FOUND;
  struct stat st {};
  std::string dir = path.substr(0, s);
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  return ERROR_FILE_NOT_FOUND;
}

// Takes the errno value as an argument because the stat in MissingError may overwrite errno
// itself.
DWORD ErrorFor(int err, const std::string& path) {
  return err == ENOENT ? MissingError(path) : velm::Win32ErrorFromErrno(err);
}

// Turns a wide name into a system path for the functions below. Null, unconvertible and empty
// names each get their own last error, and path is meant for use only when this returns true.
bool PathArg(LPCWSTR name, std::string& path) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!velm::PathFromWide(name, path)) {
    SetLastError(ERROR_INVALID_NAME);  // stands for no file name: refused, never a look-alike
    return false;
  }
  if (path.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  return true;
}

// Trailing slashes are dropped except for the root itself: "/var/tmp//" gives "/var/tmp", and "/"
// stays "/". GetTempPathW depends on this when it adds its own slash.
std::string TempDir() {
  const char* t = std::getenv("TMPDIR");
  std::string d = (t && t[0] == '/') ? t : "/tmp";
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return d;
}

}  // namespace

extern "C" {

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES sa, DWORD disposition, DWORD flags,
                   HANDLE) {
  std::string path;
  if (!PathArg(name, path)) return INVALID_HANDLE_VALUE;
  bool read = access & (GENERIC_READ | GENERIC_ALL | 0x0001u /*FILE_READ_DATA*/);
  bool write = access & (GENERIC_WRITE | GENERIC_ALL | 0x0002u /*FILE_WRITE_DATA*/ | 0x0004u /*FILE_APPEND_DATA*/);
  int oflags = O_CLOEXEC | O_NOCTTY;
  // Descriptors are closed on exec unless the caller's security attributes ask for inheritance.
  if (sa && sa->bInheritHandle) oflags &= ~O_CLOEXEC;
  switch (disposition) {
    case CREATE_NEW: oflags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: oflags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: oflags |= O_CREAT; break;
    case TRUNCATE_EXISTING:
      // Truncating an existing file needs write access from the caller; CREATE_ALWAYS does not,
      // and gets it added below.
      if (!write) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      oflags |= O_TRUNC;
      break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
  }
  // POSIX leaves O_TRUNC with O_RDONLY undefined, so truncation forces write access. CREATE_ALWAYS
  // with GENERIC_READ alone therefore opens with O_RDWR.
  if (oflags & O_TRUNC) write = true;
  // O_RDONLY is also the result when neither access was asked for, because open has no mode
  // without access.
  oflags |= (read && write) ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  struct stat st {};
  // Has to run before open, which may create the file; afterwards an old file and a new one look
  // alike. The answer is used again for the last error at the end.
  bool existed = ::stat(path.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) {
    // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS and without write access, which includes
    // the write access added for truncation.
    if (!(flags & FILE_FLAG_BACKUP_SEMANTICS) || write) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
  }
  // The mode matters only if open creates the file, and the umask narrows it further. A new 0444
  // file can still be written through this first descriptor.
  mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  int fd = ::open(path.c_str(), oflags, mode);
  if (fd < 0) {
    SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : ErrorFor(errno, path));
    return INVALID_HANDLE_VALUE;
  }
  HANDLE h = velm::RegisterKernelObject(
      std::make_unique<FileObject>(fd, path, (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0));
  // A valid handle may come with ERROR_ALREADY_EXISTS; this is how callers learn that
  // CREATE_ALWAYS or OPEN_ALWAYS met an existing file.
  SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                       : ERROR_SUCCESS);
  return h;
}

BOOL ReadFile(HANDLE h, LPVOID buf, DWORD n, LPDWORD done, LPOVERLAPPED ov) {
  if (done) *done = 0;
  auto f = File(h);
  if (!f) return FALSE;
  if (!buf && n) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  // Joins the two halves into one offset: OffsetHigh 1 and Offset 0x10 give 0x100000010. Without
  // an OVERLAPPED, -1 selects plain read, which uses and advances the descriptor's own position.
  off_t off = ov ? static_cast<off_t>((static_cast<uint64_t>(ov->OffsetHigh) << 32) | ov->Offset) : -1;
  size_t got = 0;
  // One read may return less than asked for, so the loop goes on until n bytes or the end of the
  // file. With n = 0 it does not run and the call succeeds.
  while (got < n) {
    char* p = static_cast<char*>(buf) + got;
    ssize_t r = off >= 0 ? ::pread(f->fd(), p, n - got, off + static_cast<off_t>(got)) : ::read(f->fd(), p, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      // EBADF here typically means a handle opened for writing only, and EISDIR a folder handle,
      // so both are reported as denied access.
      SetLastError(errno == EISDIR || errno == EBADF ? ERROR_ACCESS_DENIED : ERROR_READ_FAULT);
      // Bytes that arrived before the failure are still counted for the caller.
      if (done) *done = static_cast<DWORD>(got);
      return FALSE;
    }
    if (r == 0) break;  // end of file: success with fewer bytes
    got += static_cast<size_t>(r);
  }
  if (done) *done = static_cast<DWORD>(got);
  return TRUE;
}

BOOL WriteFile(HANDLE h, LPCVOID buf, DWORD n, LPDWORD done, LPOVERLAPPED ov) {
  if (done) *done = 0;
  auto f = File(h);
  if (!f) return FALSE;
  if (!buf && n) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  off_t off = ov ? static_cast<off_t>((static_cast<uint64_t>(ov->OffsetHigh) << 32) | ov->Offset) : -1;
  size_t put = 0;
  // Short writes are continued from the first unwritten byte, and a signal that interrupts the
  // call only causes a retry. On failure, done holds the bytes already written.
  while (put < n) {
    const char* p = static_cast<const char*>(buf) + put;
    ssize_t r = off >= 0 ? ::pwrite(f->fd(), p, n - put, off + static_cast<off_t>(put)) : ::write(f->fd(), p, n - put);
    if (r < 0) {
      if (errno == EINTR) continue;
      SetLastError(errno == EBADF ? ERROR_ACCESS_DENIED : velm::Win32ErrorFromErrno(errno));
      if (done) *done = static_cast<DWORD>(put);
      return FALSE;
    }
    put += static_cast<size_t>(r);
  }
  if (done) *done = static_cast<DWORD>(put);
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE h, LARGE_INTEGER* size) {
  auto f = File(h);
  if (!f) return FALSE;
  struct stat st {};
  if (!size || ::fstat(f->fd(), &st) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  size->QuadPart = st.st_size;
  return TRUE;
}

DWORD GetFileSize(HANDLE h, LPDWORD high) {
  LARGE_INTEGER s;
  if (!GetFileSizeEx(h, &s)) return INVALID_FILE_SIZE;
  // The size is split into halves: 5 GiB is 0x140000000, so high gets 1 and the return value is
  // 0x40000000.
  if (high) *high = static_cast<DWORD>(static_cast<uint64_t>(s.QuadPart) >> 32);
  SetLastError(ERROR_SUCCESS);  // INVALID_FILE_SIZE can be a real low part
  return static_cast<DWORD>(s.QuadPart & 0xFFFFFFFF);
}

BOOL SetFilePointerEx(HANDLE h, LARGE_INTEGER dist, LARGE_INTEGER* pos, DWORD method) {
  auto f = File(h);
  if (!f) return FALSE;
  // An unknown method becomes -1, which none of the SEEK_ constants equals, and is refused before
  // lseek.
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  off_t r = ::lseek(f->fd(), static_cast<off_t>(dist.QuadPart), whence);
  if (r < 0) {
    // The method is already checked, so EINVAL points to a target before the start of the file.
    // Seeking past the end is allowed and does not change the file's size.
    SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : velm::Win32ErrorFromErrno(errno));
    return FALSE;
  }
  if (pos) pos->QuadPart = r;
  return TRUE;
}

DWORD SetFilePointer(HANDLE h, LONG dist, LONG* high, DWORD method) {
  LARGE_INTEGER d, pos;
  // With high given, the two halves form one signed 64-bit distance. The cast of dist to uint32_t
  // stops sign extension from filling the upper half: high 1 and dist -1 give 0x1FFFFFFFF. Without
  // high, dist keeps its sign, so -16 moves back 16 bytes.
  d.QuadPart = high ? static_cast<LONGLONG>((static_cast<uint64_t>(static_cast<uint32_t>(*high)) << 32) |
                                            static_cast<uint32_t>(dist))
                    : dist;
  if (!SetFilePointerEx(h, d, &pos, method)) return INVALID_SET_FILE_POINTER;
  if (high) *high = static_cast<LONG>(static_cast<uint64_t>(pos.QuadPart) >> 32);
  // INVALID_SET_FILE_POINTER can also be the low half of a real position, so callers need the
  // cleared last error to tell them apart.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(pos.QuadPart & 0xFFFFFFFF);
}

BOOL SetEndOfFile(HANDLE h) {
  auto f = File(h);
  if (!f) return FALSE;
  // A seek by zero reads the current position, which becomes the new file size. ftruncate cuts off
  // what lies beyond it or extends the file with zeros.
  off_t pos = ::lseek(f->fd(), 0, SEEK_CUR);
  if (pos < 0 || ::ftruncate(f->fd(), pos) != 0) {
    SetLastError(errno == EINVAL || errno == EBADF ? ERROR_ACCESS_DENIED : velm::Win32ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE h) {
  auto f = File(h);
  if (!f) return FALSE;
  // fsync gives EINVAL for descriptors that do not support syncing, such as pipes; that counts as
  // success.
  if (::fsync(f->fd()) != 0 && errno != EINVAL) {
    SetLastError(velm::Win32ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR name) {
  std::string path;
  if (!PathArg(name, path)) return FALSE;
  struct stat st {};
  // lstat looks at the name itself, so a symbolic link to a folder is not taken for a folder and
  // the link is what gets removed.
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (::unlink(path.c_str()) != 0) {
    SetLastError(ErrorFor(errno, path));
    return FALSE;
  }
  return TRUE;
}

BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL fail_if_exists) {
  std::string src, dst;
  if (!PathArg(from, src) || !PathArg(to, dst)) return FALSE;
  int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    SetLastError(ErrorFor(errno, src));
    return FALSE;
  }
  struct stat st {};
  // Opening a folder read-only succeeds on POSIX systems, so folders have to be turned away here.
  if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(in);
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The mode given here is narrowed by the umask and ignored for an existing file, which is why
  // fchmod sets the source's permission bits again after the copy.
  int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (fail_if_exists ? O_EXCL : O_TRUNC), st.st_mode & 0777);
  if (out < 0) {
    // close may change errno, so the reason for the failed open is saved first.
    int e = errno;
    ::close(in);
    SetLastError(e == EEXIST ? ERROR_FILE_EXISTS : ErrorFor(e, dst));
    return FALSE;
  }
  char buf[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    // write may take only part of the block. If it takes 40000 of 65536 bytes, the next round
    // sends the remaining 25536 from buf + 40000.
    for (ssize_t off = 0; off < n;) {
      ssize_t w = ::write(out, buf + off, static_cast<size_t>(n - off));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      off += w;
    }
    // The break in the inner loop leaves only that loop; this one ends the copy.
    if (!ok) break;
  }
  ::fchmod(out, st.st_mode & 0777);
  ::close(in);
  // Some file systems report a delayed write error only at close, so its result decides success
  // too.
  if (::close(out) != 0) ok = false;
  if (!ok) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}

BOOL MoveFileW(LPCWSTR from, LPCWSTR to) {
  std::string src, dst;
  if (!PathArg(from, src) || !PathArg(to, dst)) return FALSE;
  struct stat st {};
  // rename would silently replace an existing file, so any existing target is refused first. lstat
  // also notices a symbolic link whose own target is missing.
  if (::lstat(dst.c_str(), &st) == 0) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (::rename(src.c_str(), dst.c_str()) != 0) {
    SetLastError(ErrorFor(errno, src));
    return FALSE;
  }
  return TRUE;
}

// New folders are private to the user.
BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES) {
  std::string path;
  if (!PathArg(name, path)) return FALSE;
  if (::mkdir(path.c_str(), 0700) != 0) {
    // For mkdir, ENOENT means that a parent is missing, so it maps straight to
    // ERROR_PATH_NOT_FOUND without going through ErrorFor.
    SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : errno == ENOENT ? ERROR_PATH_NOT_FOUND
                                                                          : velm::Win32ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR name) {
  std::string path;
  if (!PathArg(name, path)) return FALSE;
  if (::rmdir(path.c_str()) != 0) {
    SetLastError(errno == ENOTDIR ? ERROR_DIRECTORY : ErrorFor(errno, path));
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR name) {
  std::string path;
  if (!PathArg(name, path)) return INVALID_FILE_ATTRIBUTES;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    SetLastError(ErrorFor(errno, path));
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD a = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
  // Read-only is judged by whether this user may write the file, not by its mode bits alone.
  // Folders never get the flag.
  if (!S_ISDIR(st.st_mode) && ::access(path.c_str(), W_OK) != 0) a |= FILE_ATTRIBUTE_READONLY;
  // FILE_ATTRIBUTE_NORMAL stands for having no other attribute, so it replaces zero and is not
  // combined with the others.
  return a ? a : FILE_ATTRIBUTE_NORMAL;
}

// The temporary folder with a trailing '/'. Too small a buffer answers the size it needs.
DWORD GetTempPathW(DWORD size, LPWSTR buf) {
  std::u16string p = base::FileNameToWide(TempDir() == "/" ? "/" : TempDir() + "/");
  // For "/tmp/", size 5 answers 6 and copies nothing, while size 6 copies and answers 5.
  if (!buf || p.size() >= size) return static_cast<DWORD>(p.size() + 1);
  std::char_traits<char16_t>::copy(buf, p.data(), p.size());
  buf[p.size()] = 0;
  return static_cast<DWORD>(p.size());
}

// Reports failure through the returned errno value and not through SetLastError. Once f is known
// to be valid, *f is null on each failing path.
int _wfopen_s(FILE** f, const WCHAR* name, const WCHAR* mode) {
  if (!f) return EINVAL;
  *f = nullptr;
  if (!name || !mode || !*mode) return EINVAL;
  std::string path;
  if (!base::WideToFileName(name, &path)) return EINVAL;
  std::string m = velm::Utf16ToUtf8(mode);
  // The letter must come before any comma, where options such as ccs= begin: "r,ccs=UTF-8" becomes
  // "re,ccs=UTF-8". Without a comma, find gives npos and min picks the end, so "rb" becomes "rbe".
  m.insert(std::min(m.find(','), m.size()), 1, 'e');  // not inherited by programs we start
  *f = std::fopen(path.c_str(), m.c_str());
  return *f ? 0 : errno;
}

}  // extern "C"
