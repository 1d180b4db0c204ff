// Another program holding a lock on a file (a settings writer stopped in the middle of its write, a
// tool that locks the file) until the test lets go: a child process of its own. No test framework.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace velm_test {

class FileLockHolder {
 public:
  // How the program locks: a POSIX lock (lockf, fcntl's F_SETLK) or a lock of its open file
  // (F_OFD_SETLK), over the whole file, which must exist.
  enum Kind { kPosix, kOpenFile };

  FileLockHolder(const std::string& path, Kind kind) {
    int ready[2], release[2];
    // Kept from programs the test starts later: a copy of the release pipe would hold the lock.
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    if (pipe2(release, O_CLOEXEC) != 0) {
      close(ready[0]);
      close(ready[1]);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release[1]);
      const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
      struct flock whole {};
      whole.l_type = F_WRLCK;
      whole.l_whence = SEEK_SET;
      const bool held =
          fd >= 0 && (kind == kPosix ? lockf(fd, F_LOCK, 0) == 0 : fcntl(fd, F_OFD_SETLK, &whole) == 0);
      char c = held ? 'y' : 'n';
      if (write(ready[1], &c, 1) != 1) _exit(1);
      while (read(release[0], &c, 1) < 0 && errno == EINTR) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char c = 'n';
    locked_ = pid_ > 0 && read(ready[0], &c, 1) == 1 && c == 'y';
    close(ready[0]);
  }
  ~FileLockHolder() { Release(); }
  FileLockHolder(const FileLockHolder&) = delete;
  FileLockHolder& operator=(const FileLockHolder&) = delete;

  bool locked() const { return locked_; }
  // Lets go; returns once the program has ended.
  void Release() {
    if (release_ >= 0) close(release_);
    release_ = -1;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool locked_ = false;
};

}  // namespace velm_test
