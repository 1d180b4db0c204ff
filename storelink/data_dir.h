// The per-user data folder: <application data>/TavoReader/data/.
#pragma once
#include <string>

// Value of an environment variable as wide text ("APPDATA" is the user's application-data folder).
std::u16string ReadEnvironmentString(const std::u16string& name);
// The data folder (ends with '/'), created when missing. Empty when the application-data folder
// is unknown.
std::u16string GetDataDir();
bool GetDataDir(std::u16string* out);
// The same path, nothing created.
std::u16string PeekDataDir();
// Creates every missing directory of a path, owner-only (0700).
bool CreateDirectoryPath(const std::u16string& path);
bool IsDirectory(const std::u16string& path);
bool PathFileExists(const std::u16string& path);
// True for a path from the root ("/..."): one that names the same file from any folder.
inline bool IsAbsolutePath(const std::u16string& path) { return !path.empty() && path[0] == u'/'; }
