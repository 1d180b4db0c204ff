/*
 * Looks up shell icons by file-name extension: a name is reduced to its extension, and only a miss
 * in icons_ asks the shell.
 */
#include "gui/controls/file_icon_cache.h"

FileIconCache* GetFileIconCache() {
  static FileIconCache* cache = new FileIconCache();
  return cache;
}

HICON FileIconCache::GetIconForFile(const std::u16string& file_name) {
  const size_t dot = file_name.rfind(u'.');
  return GetIconForExtension(dot == std::u16string::npos ? std::u16string() : file_name.substr(dot + 1));
}

HICON FileIconCache::GetIconForExtension(const std::u16string& extension) {
  auto it = icons_.find(extension);
  if (it != icons_.end()) return it->second;
  SHFILEINFOW info = {};
  const std::u16string name = u"foo." + extension;
  // SHGFI_USEFILEATTRIBUTES makes the shell go by name and attributes alone, so no file "foo"
  // needs to exist.
  SHGetFileInfoW(name.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                 SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES);
  icons_[extension] = info.hIcon;
  return info.hIcon;
}
