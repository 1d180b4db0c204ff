// A path held as wide text, '/' as the separator (the platform's convention). The system's names are
// bytes; they are held in the wide form that carries every byte (base/file_name_conversions.h).
#pragma once
#include <string>
#include <string_view>
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace base {

class FilePath {
 public:
  using StringType = std::u16string;
  using CharType = char16_t;
  static constexpr CharType kSeparator = u'/';
  static constexpr CharType kExtensionSeparator = u'.';

  FilePath() = default;
  explicit FilePath(StringType path) : path_(std::move(path)) {}

  const StringType& value() const { return path_; }
  bool empty() const { return path_.empty(); }
  bool IsAbsolute() const { return !path_.empty() && path_[0] == kSeparator; }
  bool EndsWithSeparator() const { return !path_.empty() && path_.back() == kSeparator; }

  // "/a/b/c.txt" -> "/a/b"; "c.txt" -> "."; "/" -> "/".
  FilePath DirName() const;
  // "/a/b/c.txt" -> "c.txt"; "/a/b/" -> "b".
  FilePath BaseName() const;
  // ".txt" of "c.txt", empty without a dot in the last component (a leading dot does not count).
  StringType Extension() const;
  FilePath RemoveExtension() const;
  // Joins with one separator; an absolute or parent-referencing component is refused (returns empty).
  FilePath Append(std::u16string_view component) const;
  FilePath Append(const FilePath& component) const { return Append(component.value()); }
  FilePath AppendASCII(std::string_view component) const;
  FilePath StripTrailingSeparators() const;
  FilePath AsEndingWithSeparator() const;
  bool ReferencesParent() const;

  // The path as the system's bytes; false (and empty) for a path that names no file.
  bool GetFileName(std::string* bytes) const;
  // A path as the system gave it, every byte kept.
  static FilePath FromFileName(std::string_view bytes);

  bool operator==(const FilePath& o) const { return path_ == o.path_; }
  bool operator!=(const FilePath& o) const { return path_ != o.path_; }
  bool operator<(const FilePath& o) const { return path_ < o.path_; }

 private:
  StringType path_;
};

}  // namespace base

VELM_PLATFORM_API_END
