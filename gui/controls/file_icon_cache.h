// FileIconCache: the shell's small icon of each file-name extension, asked for once and kept for the
// life of the process (the icon widget shows file types with it).
#pragma once
#include <map>
#include <string>

#include "win32.h"

class FileIconCache {
 public:
  // The icon of the text after the last "." (the empty extension without one).
  HICON GetIconForFile(const std::u16string& file_name);
  // The cached icon; on a miss the shell's icon of "foo." + extension, cached (also when null).
  HICON GetIconForExtension(const std::u16string& extension);
  size_t size() const { return icons_.size(); }

 private:
  std::map<std::u16string, HICON> icons_;  // never destroyed
};

// The process's cache, made on first use.
FileIconCache* GetFileIconCache();
