// A folder deeper than any whole name the kernel takes (PATH_MAX), made below the current folder
// part by part through folder handles, and removed the same way. Needs no test framework.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace testsupport {

class DeepFolder {
 public:
  // `depth` folders named `part`, one in the other, below the current folder; the current folder is
  // then the deepest of them. made() says whether all of them were.
  DeepFolder(const std::string& part, int depth) : part_(part), top_(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {
    for (int i = 0; i < depth; ++i) {
      if (::mkdir(part.c_str(), 0700) != 0 || ::chdir(part.c_str()) != 0) return;
      name_ += (i ? "/" : "") + part;
    }
    made_ = top_ >= 0;
  }
  ~DeepFolder() {
    Remove();
    if (top_ >= 0) ::close(top_);
  }
  DeepFolder(const DeepFolder&) = delete;
  DeepFolder& operator=(const DeepFolder&) = delete;

  bool made() const { return made_; }
  // The deepest folder, named from the folder the tree was made in.
  const std::string& name() const { return name_; }
  // Back to the folder the tree was made in.
  bool Leave() const { return top_ >= 0 && ::fchdir(top_) == 0; }
  // Back there, and the tree (with all it holds) removed through handles: its names are too long
  // for the calls that take a whole name.
  void Remove() {
    if (top_ < 0 || removed_) return;
    removed_ = true;
    if (Leave()) RemoveAt(top_, part_, 0);
  }

 private:
  static void RemoveAt(int folder, const std::string& name, int depth) {
    if (depth > 256) return;
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      const int listed = ::dup(fd);
      if (DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr) {
        std::vector<std::string> names;
        while (dirent* e = ::readdir(dir)) {
          const std::string n = e->d_name;
          if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(dir);
        for (const std::string& n : names)
          if (::unlinkat(fd, n.c_str(), 0) != 0) RemoveAt(fd, n, depth + 1);
      } else if (listed >= 0) {
        ::close(listed);
      }
      ::close(fd);
    }
    ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
  }

  std::string part_;
  int top_;
  bool made_ = false;
  bool removed_ = false;
  std::string name_;
};

}  // namespace testsupport
