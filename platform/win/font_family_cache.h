// The installed families as the last process worked them out, kept in the user's cache folder: working
// them out opens a face of every family (tens of milliseconds, more with many fonts), and the list
// seldom changes between two starts. The file is used only while its key, which names every listed
// face with its file's size and time, the configuration files and this library, still holds.
#pragma once
#include <string>
#include <vector>

#include "velm_platform_export.h"
#include "win/font_service.h"

VELM_PLATFORM_API_BEGIN

namespace velm::fonts::internal {

struct ListedFace {
  std::string family;  // UTF-8, as fontconfig lists it
  std::string file;
  int index = 0;
};

// The key of a configuration's installed families: the listed faces (with their files' sizes and
// times), the configuration's files (`config_files`, with theirs) and the library that works them out.
std::string FamilyCacheKey(const std::vector<ListedFace>& listed, const std::vector<std::string>& config_files);

// $XDG_CACHE_HOME/velm-fonts/families (~/.cache when XDG_CACHE_HOME is not an absolute path); empty
// when neither names a folder.
std::string FamilyCachePath();

// The families of the file at `path` when it was written for `key`; false (and `out` untouched) when
// it is missing, was written for another key, or is damaged in any way.
bool ReadFamilyCache(const std::string& path, const std::string& key, std::vector<FamilyInfo>* out);

// Writes the families for `key` (owner-only, replaced whole); false when it could not.
bool WriteFamilyCache(const std::string& path, const std::string& key, const std::vector<FamilyInfo>& families);

}  // namespace velm::fonts::internal

VELM_PLATFORM_API_END
