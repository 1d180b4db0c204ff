// Helpers shared by the kernel's file, INI and module code (not part of the Win32 surface).
#pragma once
#include "velm_platform_export.h"
#include "win/types.h"

#include <functional>
#include <string>

namespace velm {

// Win32 error code for an errno value.
VELM_PLATFORM_EXPORT DWORD Win32ErrorFromErrno(int err);
// The bytes a wide file name stands for (base/file_name_conversions.h); false for null and for a
// name that stands for no bytes (the caller refuses it, never aiming at a look-alike).
bool PathFromWide(const char16_t* name, std::string& path);
// Reads a whole file of at most max_bytes; on failure sets *error to the Win32 code.
bool ReadWholeFile(const std::string& path, size_t max_bytes, std::string& data, DWORD* error);
// Replaces the file's contents atomically (temporary file + rename); keeps an existing file's mode,
// new files get `new_mode`. The temporary file is made exclusively beside the file as
// ".<name>.velm-unfinished-" + 16 lowercase hexadecimal digits, a name nothing else makes, and is
// locked while it is written.
bool ReplaceFileContents(const std::string& path, const std::string& data, unsigned new_mode, DWORD* error);
// A file written whole under a temporary name beside the one it is for, made as ReplaceFileContents
// makes it (locked while it is written, a new file's mode under the umask, an existing file's kept),
// and given that name only once whole and synced: a write cut off (the process ended, the write
// stopped or failed) leaves the file named as it was. Through a link the target is written.
class ReplacementWrite {
 public:
  ReplacementWrite() = default;
  ~ReplacementWrite();  // a write never named is removed
  ReplacementWrite(const ReplacementWrite&) = delete;
  ReplacementWrite& operator=(const ReplacementWrite&) = delete;

  // Makes the temporary file for `path`; false (errno set) when it cannot be made.
  bool Begin(const std::string& path);
  const std::string& temporary() const { return temporary_; }
  // Appends to it; false when the system refuses the bytes.
  bool Write(const void* data, size_t size);
  // Synced and given the path's name: by `name` when given (it renames, or refuses with false),
  // else renamed here. False, the temporary file removed, when that fails or is refused.
  bool Commit(const std::function<bool(const std::string& temporary, const std::string& path)>& name = nullptr);
  // The temporary file removed; the path is left as it was.
  void Abandon();

 private:
  int fd_ = -1;
  std::string temporary_;
  std::string path_;
};

// The file a path names once its links are followed (a link to a file not yet there names that
// file); the path itself when it is no link. False for a loop of links.
bool FollowLinks(const std::string& path, std::string* target);
// Held by every writer of a file from reading it to replacing it, so that writers in other threads
// and processes wait for each other, in turn, instead of one losing what another wrote: a lock of
// the open file (fcntl's F_OFD_SETLK) on ".<name>.velm-lock" beside the file the path names once its
// links are followed (two names of one file share it). The lock file is never removed (a writer
// could be waiting on it): it is empty, and readers never take it. The cleanup of leftovers never
// takes its name.
class FileReplaceLock {
 public:
  FileReplaceLock() = default;
  ~FileReplaceLock();
  FileReplaceLock(const FileReplaceLock&) = delete;
  FileReplaceLock& operator=(const FileReplaceLock&) = delete;

  // Takes the lock for `path`, waiting a bounded time for another writer to finish: a writer that
  // holds it longer is taken for stuck, and the answer is false with ERROR_SHARING_VIOLATION. A path
  // that names something other than a regular file gets no lock file (ERROR_ACCESS_DENIED).
  bool Acquire(const std::string& path, DWORD* error);
  // The same, waiting as long as another writer holds the lock, asleep in the system (no time is
  // taken meanwhile): for a writer no one waits on, the settings' writer thread. Fails only where no
  // lock can be had at all.
  bool AcquireWithoutBound(const std::string& path, DWORD* error);
  // The file the lock is for: the path with its links followed. Read and replace this one.
  const std::string& target() const { return target_; }

 private:
  bool Take(const std::string& path, bool bounded, DWORD* error);

  int fd_ = -1;
  std::string target_;
};
// How long Acquire waits for another writer (the test build shortens it); negative: the usual wait.
void SetFileReplaceLockWait(int milliseconds);

// Removes what replacements of the file that were cut off (the process killed) left behind: files of
// that name form alone (beside the target of a link, where its writes went), that are this user's
// regular files with one name, unchanged for a minute and not locked, so that a writer in another
// process at this moment keeps its own. Any other name is left, also an older form's leftover.
void RemoveStaleReplacements(const std::string& path);
// The same for every such leftover in a folder, whatever file it was for (a folder this program
// alone writes replacements into, such as the one its page pictures go to): only those names, and
// only files left alone for a while that no writer holds locked.
VELM_PLATFORM_EXPORT void RemoveStaleReplacementsIn(const std::string& folder);

}  // namespace velm
