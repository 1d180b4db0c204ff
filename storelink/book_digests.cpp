/*
 * Keeps a text list of file stamps and digests, so that a file whose stamps have not moved need
 * not be hashed again. A Reading stamps the file and looks it up when constructed; if nothing was
 * found, its caller hashes the file and calls Keep, which stamps it again and passes both stamps
 * to Remember. Known and Remember each read the list afresh from disk under one process-wide lock.
 * A list that cannot be read or written raises no error and just leaves the digest unkept.
 */
#include "book_digests.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <vector>

#include "base/path_service.h"

namespace book_digests {
namespace {

constexpr char kFirstLine[] = "storeLink book digests 1\n";
constexpr size_t kMaxEntries = 256;
// Leaves room for a full list: a line takes at most five numbers of 20 characters, 32 of digest,
// five spaces and a newline, 138 bytes, so 256 lines need 35,328.
constexpr size_t kMaxFile = size_t{64} << 10;
// How long before the reading began a file must have been left alone for its digest to be kept:
// the file system's clock moves in steps, and a change in the same step as the last one would
// leave the stamps as they were.
constexpr int64_t kSettledNs = int64_t{2} * 1000 * 1000 * 1000;

std::mutex& ListLock() {
  static std::mutex mu;
  return mu;
}

struct Entry {
  Stamp stamp;
  std::string hex;
};

bool IsDigest(const std::string& hex) {
  if (hex.size() != 32) return false;
  for (char c : hex)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::vector<Entry> ReadList(const std::string& path) {
  std::vector<Entry> entries;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return entries;
  std::string data;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buf, size_t(n));
    // Stops an oversized file from being read to its end; the check after the loop then treats it
    // as an empty list.
    if (data.size() > kMaxFile) break;
  }
  ::close(fd);
  if (data.size() > kMaxFile || data.compare(0, sizeof kFirstLine - 1, kFirstLine) != 0) return entries;
  size_t at = sizeof kFirstLine - 1;
  while (at < data.size() && entries.size() < kMaxEntries) {
    const size_t nl = data.find('\n', at);
    if (nl == std::string::npos) break;  // a line cut short is not read
    const std::string line = data.substr(at, nl - at);
    at = nl + 1;
    Entry e;
    char hex[33] = {};
    unsigned long long device, inode, size;
    long long modified, changed;
    int used = 0;
    // %n is not counted among the six fields; comparing it with the line's length refuses anything
    // trailing, such as a 33rd digest character that %32s left unread.
    if (std::sscanf(line.c_str(), "%llu %llu %llu %lld %lld %32s%n", &device, &inode, &size, &modified, &changed, hex,
                    &used) != 6 ||
        size_t(used) != line.size())
      continue;
    e.stamp = Stamp{device, inode, size, modified, changed};
    e.hex = hex;
    if (IsDigest(e.hex)) entries.push_back(std::move(e));
  }
  return entries;
}

bool WriteList(const std::string& path, const std::vector<Entry>& entries) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return false;
  const std::string dir = path.substr(0, slash);
  const size_t parent = dir.rfind('/');
  if (parent != std::string::npos && parent > 0) ::mkdir(dir.substr(0, parent).c_str(), 0700);
  ::mkdir(dir.c_str(), 0700);
  std::string data = kFirstLine;
  char line[160];
  for (const Entry& e : entries) {
    std::snprintf(line, sizeof line, "%" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRId64 " %" PRId64 " %s\n", e.stamp.device,
                  e.stamp.inode, e.stamp.size, e.stamp.modified_ns, e.stamp.changed_ns, e.hex.c_str());
    data += line;
  }
  // The process id keeps two processes off the same temporary file, and the rename swaps the list
  // whole, so a reader finds either the old one or the new.
  const std::string temp = path + "." + std::to_string(::getpid()) + ".part";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  size_t put = 0;
  while (put < data.size()) {
    const ssize_t n = ::write(fd, data.data() + put, data.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    put += size_t(n);
  }
  // close can report a write error that came late, so its result counts before the old list is
  // replaced.
  const bool closed = ::close(fd) == 0;
  if (put != data.size() || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

int64_t Ns(const struct timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

}  // namespace

bool StampOf(int fd, Stamp* out) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *out = Stamp{uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size), Ns(st.st_mtim), Ns(st.st_ctim)};
  return true;
}

int64_t NowNs() {
  struct timespec t {};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return Ns(t);
}

std::string ListPath() {
  const std::string folder = base::UserCacheFolder();
  return folder.empty() ? "" : folder + "/storeLink/book-digests";
}

std::string Known(const Stamp& stamp) {
  const std::string path = ListPath();
  if (path.empty()) return "";
  std::lock_guard<std::mutex> lock(ListLock());
  for (const Entry& e : ReadList(path))
    if (e.stamp == stamp) return e.hex;
  return "";
}

void Remember(const Stamp& before, const Stamp& after, int64_t read_from_ns, const std::string& hex) {
  if (!(before == after) || !IsDigest(hex)) return;
  // With a reading begun at second 10, a stamp of 8 s exactly is accepted and anything later
  // refused, including stamps in the future.
  if (before.modified_ns > read_from_ns - kSettledNs || before.changed_ns > read_from_ns - kSettledNs) return;
  const std::string path = ListPath();
  if (path.empty()) return;
  std::lock_guard<std::mutex> lock(ListLock());
  std::vector<Entry> entries = ReadList(path);
  // One entry per file, the newest last; the oldest go first when the list is full.
  std::erase_if(entries, [&](const Entry& e) { return e.stamp.device == before.device && e.stamp.inode == before.inode; });
  entries.push_back(Entry{before, hex});
  // With 257 entries this erases one, the first, which is the oldest because new ones are
  // appended.
  if (entries.size() > kMaxEntries) entries.erase(entries.begin(), entries.end() - kMaxEntries);
  WriteList(path, entries);
}

// The stamp and the clock are both taken before the caller reads any content, so a change during
// the reading shows up as a different stamp in Keep.
Reading::Reading(int fd) : fd_(fd) {
  stamped_ = StampOf(fd, &stamp_);
  if (stamped_) known_ = Known(stamp_);
  read_from_ = NowNs();
}

void Reading::Keep(const std::string& hex, bool whole) {
  Stamp after;
  if (stamped_ && known_.empty() && whole && StampOf(fd_, &after)) Remember(stamp_, after, read_from_, hex);
}

}  // namespace book_digests
