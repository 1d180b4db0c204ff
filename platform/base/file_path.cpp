/*
 * Splits and joins paths purely as text: nothing here asks the system whether a path exists, and
 * links and ".." are not resolved. The path held is never changed; results come back as new
 * values. DirName and BaseName first drop trailing slashes, so "/a/b/" is handled as "/a/b", and
 * Extension works on what BaseName returns.
 */
#include "base/file_path.h"

#include "base/file_name_conversions.h"
#include "base/utf_string_conversions.h"

namespace base {

FilePath FilePath::StripTrailingSeparators() const {
  StringType p = path_;
  while (p.size() > 1 && p.back() == kSeparator) p.pop_back();
  return FilePath(p);
}

FilePath FilePath::AsEndingWithSeparator() const {
  if (path_.empty() || EndsWithSeparator()) return *this;
  return FilePath(path_ + kSeparator);
}

FilePath FilePath::DirName() const {
  StringType p = StripTrailingSeparators().path_;
  size_t slash = p.rfind(kSeparator);
  if (slash == StringType::npos) return FilePath(u".");
  if (slash == 0) return FilePath(u"/");
  p.resize(slash);
  // Strips again because of doubled slashes: "/a//b" is cut to "/a/" here and then becomes "/a".
  return FilePath(p).StripTrailingSeparators();
}

FilePath FilePath::BaseName() const {
  StringType p = StripTrailingSeparators().path_;
  if (p == u"/") return FilePath(p);
  size_t slash = p.rfind(kSeparator);
  return FilePath(slash == StringType::npos ? p : p.substr(slash + 1));
}

FilePath::StringType FilePath::Extension() const {
  StringType base = BaseName().path_;
  size_t dot = base.rfind(kExtensionSeparator);
  // The last dot of ".." is at 1, so the dot == 0 test misses it and it needs its own.
  if (dot == StringType::npos || dot == 0 || base == u"..") return {};
  return base.substr(dot);
}

FilePath FilePath::RemoveExtension() const {
  StringType ext = Extension();
  if (ext.empty()) return *this;
  StringType p = StripTrailingSeparators().path_;
  return FilePath(p.substr(0, p.size() - ext.size()));
}

FilePath FilePath::Append(std::u16string_view component) const {
  FilePath c{StringType(component)};
  // Callers must check for an empty result, which here means refusal: "/x" and "a/../b" both give
  // it.
  if (c.IsAbsolute() || c.ReferencesParent()) return FilePath();
  if (component.empty()) return *this;
  if (path_.empty() || path_ == u".") return c;
  StringType p = path_;
  if (p.back() != kSeparator) p += kSeparator;
  return FilePath(p + c.path_);
}

FilePath FilePath::AppendASCII(std::string_view component) const { return Append(ASCIIToUTF16(component)); }

bool FilePath::ReferencesParent() const {
  size_t start = 0;
  while (start <= path_.size()) {
    size_t end = path_.find(kSeparator, start);
    if (end == StringType::npos) end = path_.size();
    // Compares whole components, so "a/../b" matches and "a..b" does not.
    if (path_.compare(start, end - start, u"..") == 0) return true;
    start = end + 1;
  }
  return false;
}

bool FilePath::GetFileName(std::string* bytes) const { return WideToFileName(path_, bytes); }
FilePath FilePath::FromFileName(std::string_view bytes) { return FilePath(FileNameToWide(bytes)); }

}  // namespace base
