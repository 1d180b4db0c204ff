// Another program writing a settings file under the writers' lock its own way, as fast as it can: the
// lock of its open file on both bytes of ".module.ini.velm-lock" at once (F_OFD_SETLKW), the file
// read, a section appended, a temporary file of its own written and renamed over the file's name, the
// lock let go; again for every section. A child process of its own. No test framework.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace velm_test {

class OtherSettingsWriter {
 public:
  // Starts appending "[other_<i>]" sections with "k=<i>" to <folder>/module.ini (its name, never
  // followed: a link there is replaced by the program's file at its first write).
  OtherSettingsWriter(const std::string& folder, int sections) {
    pid_ = fork();
    if (pid_ != 0) return;
    const std::string file = folder + "/module.ini", temporary = folder + "/module.ini.other";
    const int fd = open((folder + "/.module.ini.velm-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) _exit(1);
    for (int i = 0; i < sections; ++i) {
      struct flock both {};
      both.l_type = F_WRLCK;
      both.l_whence = SEEK_SET;
      both.l_start = 0;
      both.l_len = 2;
      while (fcntl(fd, F_OFD_SETLKW, &both) != 0)
        if (errno != EINTR) _exit(2);
      std::ifstream in(file, std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      text += "[other_" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
      if (!(std::ofstream(temporary, std::ios::binary) << text)) _exit(3);
      if (rename(temporary.c_str(), file.c_str()) != 0) _exit(4);
      both.l_type = F_UNLCK;
      if (fcntl(fd, F_OFD_SETLK, &both) != 0) _exit(5);
    }
    _exit(0);
  }
  ~OtherSettingsWriter() { Wait(); }
  OtherSettingsWriter(const OtherSettingsWriter&) = delete;
  OtherSettingsWriter& operator=(const OtherSettingsWriter&) = delete;

  bool started() const { return pid_ > 0; }
  // Waits for it to end; true when every section was written.
  bool Wait() {
    if (pid_ > 0) {
      while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
    }
    return WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
  }

  // The sections of such a program a settings text holds.
  static int SectionsIn(const std::string& text) {
    int n = 0;
    for (size_t at = 0; (at = text.find("[other_", at)) != std::string::npos; ++at)
      if (at == 0 || text[at - 1] == '\n') ++n;
    return n;
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

}  // namespace velm_test
