// The MD5 of a book file kept from one run to the next: a book is hashed whole each time it is opened
// (its key), and a second start on the same book need not read it twice over. A digest is found by
// the file's identity and every stamp the system keeps of its changes (device, inode, size,
// modification and status-change times to the nanosecond); a file written since, even to the same
// size and with its modification time set back, has a new status-change time and is hashed again.
// A file changed within the last moments before it was hashed is not kept (its next change could
// carry the same stamps). The list lives in the user's cache folder; one that cannot be read is
// no list.
#pragma once
#include <cstdint>
#include <string>

namespace book_digests {

struct Stamp {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modified_ns = 0, changed_ns = 0;
  bool operator==(const Stamp&) const = default;
};

// The stamp of an open file; false when the system gives none.
bool StampOf(int fd, Stamp* out);
// The digest kept for these stamps (lowercase hex), or empty.
std::string Known(const Stamp& stamp);
// Keeps `hex` as the digest of the file read under `before` when the file still has those stamps
// (`after`, taken once it was read) and they are older than a moment before it was read.
void Remember(const Stamp& before, const Stamp& after, int64_t read_from_ns, const std::string& hex);
// The clock the stamps are on, for `read_from_ns`.
int64_t NowNs();
// Where the list is kept (empty when there is no cache folder).
std::string ListPath();

// One reading of an open file for its digest: the digest kept for the file as it stands, or, when
// there is none, the keeping of the one its reader works out.
class Reading {
 public:
  explicit Reading(int fd);
  // The kept digest; empty when the file is to be hashed (and Keep told the result).
  const std::string& known() const { return known_; }
  // Keeps `hex` for the file when it was read `whole` and its stamps did not move meanwhile.
  void Keep(const std::string& hex, bool whole);

 private:
  int fd_;
  bool stamped_ = false;
  Stamp stamp_;
  std::string known_;
  int64_t read_from_ = 0;
};

}  // namespace book_digests
