// Well-known paths: the executable and its folder, this library's folder, the temp folder, the
// per-user data folder. Tests may override any key.
#pragma once
#include <string>

#include "base/file_path.h"
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace base {

enum BasePathKey {
  PATH_START = 0,
  DIR_CURRENT,   // the current directory
  DIR_EXE,       // the folder of the running executable
  DIR_MODULE,    // the folder of the platform library
  DIR_TEMP,      // $TMPDIR or /tmp
  FILE_EXE,      // the running executable
  FILE_MODULE,   // the platform library
  DIR_APP_DATA,  // the per-user data folder: $APPDATA, else $XDG_DATA_HOME, else ~/.local/share
  PATH_END
};

// The per-user cache folder as the system's bytes: $XDG_CACHE_HOME, else ~/.cache, each taken only
// as an absolute path; empty when neither is set.
std::string UserCacheFolder();

class PathService {
 public:
  // False (and result untouched) for an unknown key or a path that cannot be found.
  static bool Get(int key, FilePath* result);
  static bool Override(int key, const FilePath& path);
  static bool RemoveOverride(int key);
};

}  // namespace base

VELM_PLATFORM_API_END
