// A named pipe that a launcher or log relay holds open and stopped reading: its whole room (64 KiB)
// written and never read. The test holds it open, so that a program opens it without waiting for a
// reader, and takes out what it holds at the end. No test framework.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <string>

namespace velm_test {

class FullPipe {
 public:
  static constexpr size_t kRoom = 64 * 1024;
  static constexpr char kFiller = 'x';

  explicit FullPipe(const std::string& path) {
    if (::mkfifo(path.c_str(), 0600) != 0) return;
    fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    const std::string filler(4096, kFiller);
    while (fd_ >= 0) {
      const ssize_t n = ::write(fd_, filler.data(), filler.size());
      if (n <= 0) break;
      held_ += static_cast<size_t>(n);
    }
  }
  ~FullPipe() {
    if (fd_ >= 0) ::close(fd_);
  }
  FullPipe(const FullPipe&) = delete;
  FullPipe& operator=(const FullPipe&) = delete;

  bool full() const { return held_ == kRoom; }
  // What the pipe holds now, taken out of it.
  std::string Drain() {
    std::string out;
    char buf[4096];
    for (ssize_t n; fd_ >= 0 && (n = ::read(fd_, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    return out;
  }
  // Nothing but the filler: no writer got a byte into it.
  static std::string Untouched() { return std::string(kRoom, kFiller); }

 private:
  int fd_ = -1;
  size_t held_ = 0;
};

}  // namespace velm_test
