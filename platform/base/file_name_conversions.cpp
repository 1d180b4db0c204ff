#include "base/file_name_conversions.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <deque>
#include <iterator>
#include <string>

#include "base/utf_string_conversions.h"

namespace base {
namespace {

constexpr char16_t kCarrierFirst = 0xDC80;
constexpr char16_t kCarrierLast = 0xDCFF;

bool IsCarrier(char16_t c) { return c >= kCarrierFirst && c <= kCarrierLast; }
bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void AppendUtf8(char32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The kernel's own bound on the links followed in one name.
constexpr int kMaxLinks = 40;

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) {
      reset(o.fd_);
      o.fd_ = -1;
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// The parts of a name between its slashes, empty ones left out.
void PushParts(std::string_view name, std::deque<std::string>* parts) {
  while (!name.empty()) {
    const size_t slash = name.find('/');
    const std::string_view part = name.substr(0, slash);
    name = slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
    if (!part.empty()) parts->emplace_back(part);
  }
}

// The text of the link `name` in `folder`; false for an empty one, which names nothing.
bool ReadLinkAt(int folder, const std::string& name, std::string* target) {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = ::readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      break;
    }
    if (buffer.size() > (1u << 20)) return false;
    buffer.assign(buffer.size() * 2, '\0');
  }
  if (buffer.empty()) return false;
  *target = std::move(buffer);
  return true;
}

}  // namespace

std::u16string FileNameToWide(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t i = 0;
  while (i < bytes.size()) {
    const Utf8Form f = ReadUtf8Form(p + i, bytes.size() - i, true);
    if (f.invalid) {
      // Each byte of a form that is no text is carried on its own.
      out.push_back(static_cast<char16_t>(0xDC00 + p[i]));
      ++i;
      continue;
    }
    out.append(f.u, static_cast<size_t>(f.units));
    i += f.bytes;
  }
  return out;
}

bool WideToFileName(std::u16string_view wide, std::string* bytes) {
  std::string out;
  out.reserve(wide.size());
  bool carried = false;
  for (size_t i = 0; i < wide.size(); ++i) {
    const char16_t c = wide[i];
    if (c == 0) {
      bytes->clear();
      return false;
    }
    if (IsHigh(c) && i + 1 < wide.size() && IsLow(wide[i + 1])) {
      AppendUtf8(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (wide[i + 1] - 0xDC00), &out);
      ++i;
    } else if (IsCarrier(c)) {
      out.push_back(static_cast<char>(c - 0xDC00));
      carried = true;
    } else if (IsSurrogate(c)) {
      bytes->clear();
      return false;
    } else {
      AppendUtf8(c, &out);
    }
  }
  // Carried bytes that join into a character (U+DCC3 U+DCA9 would be "é") name the file that the
  // character's own wide form names: such a name is refused, so each file has one wide name.
  if (carried && FileNameToWide(out) != wide) {
    bytes->clear();
    return false;
  }
  *bytes = std::move(out);
  return true;
}

bool HasCarriedBytes(std::u16string_view wide) {
  for (size_t i = 0; i < wide.size(); ++i) {
    if (IsHigh(wide[i]) && i + 1 < wide.size() && IsLow(wide[i + 1])) {
      ++i;
      continue;
    }
    if (IsCarrier(wide[i])) return true;
  }
  return false;
}

std::string FileNameToUri(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  out.reserve(out.size() + bytes.size());
  for (const unsigned char c : bytes) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

bool UriToFileName(std::string_view uri, std::string* bytes) {
  bytes->clear();
  constexpr std::string_view kScheme = "file://";
  if (uri.substr(0, kScheme.size()) != kScheme || uri.size() == kScheme.size() || uri[kScheme.size()] != '/')
    return false;
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(uri.size());
  for (size_t i = kScheme.size(); i < uri.size(); ++i) {
    if (uri[i] != '%') {
      out.push_back(uri[i]);
      continue;
    }
    const int high = i + 2 < uri.size() ? hex(uri[i + 1]) : -1;
    const int low = i + 2 < uri.size() ? hex(uri[i + 2]) : -1;
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return false;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  *bytes = std::move(out);
  return true;
}

bool AbsoluteFileName(std::string_view name, std::string* absolute) {
  absolute->clear();
  if (name.empty()) return false;
  // Walked part by part through folder handles, as the kernel walks a name: no call is given more
  // than one part, so a name of any length resolves (whole names past PATH_MAX are refused by
  // every call that takes one). `path` is the real path of the folder `folder` holds, "" at the
  // root; `real` is how much of `path` has been seen to exist; past it come parts that do not.
  std::string path;
  UniqueFd folder;
  if (name[0] == '/') {
    folder.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  } else {
    std::string here(4096, '\0');
    while (!::getcwd(here.data(), here.size())) {
      if (errno != ERANGE || here.size() > (1u << 24)) return false;
      here.assign(here.size() * 2, '\0');
    }
    here.resize(here.find('\0'));
    // Linux answers a folder outside this process's root in a form that is no path.
    if (here.empty() || here[0] != '/') return false;
    if (here != "/") path = std::move(here);
    folder.reset(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  if (folder.get() < 0) return false;
  size_t real = path.size();
  const std::string start = path;
  bool too_many_links = false;

  std::deque<std::string> parts;
  PushParts(name, &parts);
  int links = 0;
  while (!parts.empty()) {
    std::string part = std::move(parts.front());
    parts.pop_front();
    if (part == ".") continue;
    if (path.size() > real) {
      // Below a part that does not exist the system finds nothing, ".." included ("gone/../x" is
      // no file, however "x" stands): the rest is kept as given, so it names nothing either, and
      // the file a folder made there later would give.
      path += '/';
      path += part;
      continue;
    }
    if (part == "..") {
      // The real path holds no link, so its parent by name is the folder the system goes up to.
      if (path.empty()) continue;
      UniqueFd up(::openat(folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (up.get() < 0) {
        parts.push_front(std::move(part));
        break;
      }
      folder = std::move(up);
      path.resize(path.rfind('/'));
      real = path.size();
      continue;
    }
    struct stat st;
    if (::fstatat(folder.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) {
        path += '/';
        path += part;
        continue;
      }
      parts.push_front(std::move(part));  // may not be looked into: kept as given
      break;
    }
    if (S_ISLNK(st.st_mode)) {
      // The link's text takes its place, read from the folder it stands in (or from the root).
      std::string target;
      if (++links > kMaxLinks) {
        // The system gives up on the name (ELOOP): so must the result, which names the same links
        // again only when it is the name as given, from where it was given.
        too_many_links = true;
        break;
      }
      if (!ReadLinkAt(folder.get(), part, &target)) {
        parts.push_front(std::move(part));
        break;
      }
      if (target[0] == '/') {
        UniqueFd root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (root.get() < 0) {
          parts.push_front(std::move(part));
          break;
        }
        folder = std::move(root);
        path.clear();
        real = 0;
      }
      std::deque<std::string> more;
      PushParts(target, &more);
      parts.insert(parts.begin(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      UniqueFd down(::openat(folder.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (down.get() < 0) {
        parts.push_front(std::move(part));
        break;
      }
      folder = std::move(down);
      path += '/';
      path += part;
      real = path.size();
      continue;
    }
    // A file: the end of the name, or a part nothing can be found below.
    if (!parts.empty()) {
      parts.push_front(std::move(part));
      break;
    }
    path += '/';
    path += part;
  }
  // What the walk could not pass (a file taken for a folder, a folder that may not be looked into)
  // stays as it was given, "." and ".." too: the name then names what the given one named, nothing,
  // and never another file. Past the system's bound on links the whole name stays as given.
  if (too_many_links) {
    path = start;
    parts.clear();
    PushParts(name, &parts);
  }
  for (const std::string& part : parts) {
    path += '/';
    path += part;
  }
  *absolute = std::move(path);
  if (absolute->empty() || name.back() == '/') absolute->push_back('/');
  return true;
}

bool AbsoluteWideFileName(std::u16string_view name, std::u16string* absolute) {
  absolute->clear();
  std::string bytes, whole;
  if (!WideToFileName(name, &bytes) || !AbsoluteFileName(bytes, &whole)) return false;
  *absolute = FileNameToWide(whole);
  return true;
}

int OpenFileName(const std::string& name, int flags, unsigned mode) {
  const int fd = ::open(name.c_str(), flags, static_cast<mode_t>(mode));
  if (fd >= 0 || errno != ENAMETOOLONG || name.find('\0') != std::string::npos) return fd;
  // Stretches that end at a slash and are well within the bound, each opened as a folder from the
  // last: a link at a stretch's end is followed there, and ".." after it goes up from where it
  // leads, as in a whole name.
  constexpr size_t kStretch = PATH_MAX / 2;
  UniqueFd folder;
  size_t at = 0;
  if (name[0] == '/') {
    folder.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    at = name.find_first_not_of('/');
    if (at == std::string::npos) at = name.size();
  } else {
    folder.reset(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  if (folder.get() < 0) return -1;
  while (name.size() - at >= kStretch) {
    const size_t slash = name.rfind('/', at + kStretch);
    if (slash == std::string::npos || slash <= at) {
      errno = ENAMETOOLONG;  // one part past every bound: no folder holds such a name
      return -1;
    }
    const std::string stretch = name.substr(at, slash - at);
    UniqueFd next(::openat(folder.get(), stretch.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (next.get() < 0) return -1;
    folder = std::move(next);
    at = name.find_first_not_of('/', slash);
    if (at == std::string::npos) {
      // The name ends with slashes: it names this folder.
      return ::openat(folder.get(), ".", flags, static_cast<mode_t>(mode));
    }
  }
  return ::openat(folder.get(), name.c_str() + at, flags, static_cast<mode_t>(mode));
}

bool StatFileName(const std::string& name, struct stat* st) {
  if (::stat(name.c_str(), st) == 0) return true;
  if (errno != ENAMETOOLONG) return false;
  UniqueFd fd(OpenFileName(name, O_PATH | O_CLOEXEC));
  return fd.get() >= 0 && ::fstat(fd.get(), st) == 0;
}

}  // namespace base
