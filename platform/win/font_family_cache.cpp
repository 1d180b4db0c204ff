/*
 * Turns the list of installed font families into text and back, so that a later process can load
 * it instead of working it out. FamilyCacheKey builds a text key from the listed faces, the
 * configuration files and this library. WriteFamilyCache stores that key, one encoded line per
 * family and a closing count. ReadFamilyCache gives the families back only if the file begins with
 * exactly the same key and the rest decodes up to that count. EncodeFamily and DecodeFamily must
 * agree on the order and number of fields.
 */
#include "win/font_family_cache.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/path_service.h"
#include "win/kernel_file_util.h"

namespace velm::fonts::internal {
namespace {

constexpr char kMagic[] = "velm font families 1";
constexpr size_t kMaxFile = size_t{16} << 20;

// "size time" of a file, or "-" when it cannot be looked at.
std::string Stamp(const std::string& path) {
  struct stat st {};
  // The time goes down to nanoseconds, so a file rewritten at the same size within one second can
  // still get another stamp.
  if (stat(path.c_str(), &st) != 0) return "-";
  char buf[96];
  std::snprintf(buf, sizeof buf, "%lld %lld.%09ld", static_cast<long long>(st.st_size),
                static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
  return buf;
}

// Names and paths go into the key as they are, bytes and all, with the two bytes that end its fields
// written as escapes.
void AppendField(std::string* out, std::string_view s) {
  // The backslash is escaped too, or a name holding a backslash and an n would give the same key
  // text as one holding a newline.
  for (char c : s) {
    if (c == '\n') *out += "\\n";
    else if (c == '\t') *out += "\\t";
    else if (c == '\\') *out += "\\\\";
    else out->push_back(c);
  }
}

std::string ThisLibrary() {
  Dl_info info{};
  // The address of a function in this library leads dladdr to the file it was loaded from. Its
  // stamp then goes into the key, so a rebuilt library does not take over families an older build
  // worked out.
  if (dladdr(reinterpret_cast<void*>(&FamilyCacheKey), &info) == 0 || !info.dli_fname) return "-";
  return info.dli_fname;
}

// One family as a line of fields: the name's UTF-16 units in hex, the character sets in hex, then numbers.
std::string EncodeFamily(const FamilyInfo& f) {
  std::string line;
  char buf[64];
  for (char16_t u : f.name) {
    std::snprintf(buf, sizeof buf, "%04x", static_cast<unsigned>(u));
    line += buf;
  }
  line += ' ';
  if (f.charsets.empty()) line += '-';
  for (uint8_t c : f.charsets) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    line += buf;
  }
  const FontMetrics& m = f.metrics;
  // DecodeFamily reads these by position: 0-2 and 15 are flags, 3-14 plain ints, 16 and 17 the
  // code page ranges, 18 the character set. A change here needs the same change there, and a new
  // kMagic so that files in the old layout no longer match.
  const long long numbers[] = {f.fixed_pitch, f.serif, f.has_metrics, m.ascent, m.descent, m.height,
                               m.internal_leading, m.external_leading, m.ave_char_width, m.max_char_width,
                               m.underline_position, m.underline_thickness, m.strikeout_position,
                               m.strikeout_thickness, m.units_per_em, m.fixed_pitch, m.code_page_range1,
                               m.code_page_range2, m.charset};
  for (long long n : numbers) {
    std::snprintf(buf, sizeof buf, " %lld", n);
    line += buf;
  }
  // Hexadecimal floating point keeps the double exact through strtod: 12 is written as 0x1.8p+3.
  std::snprintf(buf, sizeof buf, " %a", m.em);
  line += buf;
  return line;
}

// Reads groups of `width` lower-case hex digits: "4e2d" at width 4 gives the one value 0x4E2D. An
// empty string succeeds with no values; on failure `out` may already hold some.
bool ParseHex(std::string_view s, size_t width, std::vector<unsigned>* out) {
  if (s.size() % width) return false;
  for (size_t i = 0; i < s.size(); i += width) {
    unsigned v = 0;
    for (size_t k = 0; k < width; ++k) {
      const char c = s[i + k];
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + static_cast<unsigned>(d);
    }
    out->push_back(v);
  }
  return true;
}

bool ParseInt(const std::string& s, long long lo, long long hi, long long* out) {
  if (s.empty()) return false;
  // strtoll sets errno on overflow but does not clear it on success, so an old error would
  // otherwise refuse a good number.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool DecodeFamily(std::string_view line, FamilyInfo* f) {
  std::vector<std::string> fields;
  size_t at = 0;
  // With <=, a line that ends in a space yields a last empty field, which is then refused, rather
  // than losing it unnoticed.
  while (at <= line.size()) {
    size_t space = line.find(' ', at);
    if (space == std::string_view::npos) space = line.size();
    fields.emplace_back(line.substr(at, space - at));
    at = space + 1;
  }
  constexpr size_t kNumbers = 19;
  if (fields.size() != 2 + kNumbers + 1) return false;
  std::vector<unsigned> units, charsets;
  if (fields[0].empty() || !ParseHex(fields[0], 4, &units)) return false;
  if (fields[1] != "-" && !ParseHex(fields[1], 2, &charsets)) return false;
  long long n[kNumbers];
  for (size_t i = 0; i < kNumbers; ++i) {
    const bool flag = i < 3 || i == 15;
    // The bounds make the narrowing casts below lossless: flags are 0 or 1, code page ranges fill
    // 32 unsigned bits, and the character set fits a byte.
    const long long lo = flag ? 0 : i >= 16 && i <= 18 ? 0 : INT32_MIN;
    const long long hi = flag ? 1 : i == 16 || i == 17 ? UINT32_MAX : i == 18 ? 255 : INT32_MAX;
    if (!ParseInt(fields[2 + i], lo, hi, &n[i])) return false;
  }
  char* end = nullptr;
  const std::string& em = fields.back();
  const double em_value = std::strtod(em.c_str(), &end);
  if (em.empty() || *end) return false;
  // Filled apart and moved at the end, so `*f` stays as it was when a line is refused.
  FamilyInfo info;
  for (unsigned u : units) info.name.push_back(static_cast<char16_t>(u));
  for (unsigned c : charsets) info.charsets.push_back(static_cast<uint8_t>(c));
  info.fixed_pitch = n[0];
  info.serif = n[1];
  info.has_metrics = n[2];
  FontMetrics& m = info.metrics;
  int* const ints[] = {&m.ascent, &m.descent, &m.height, &m.internal_leading, &m.external_leading,
                       &m.ave_char_width, &m.max_char_width, &m.underline_position, &m.underline_thickness,
                       &m.strikeout_position, &m.strikeout_thickness, &m.units_per_em};
  // The pointers follow EncodeFamily's order: ascent comes from n[3], units_per_em from n[14].
  for (size_t i = 0; i < std::size(ints); ++i) *ints[i] = static_cast<int>(n[3 + i]);
  m.fixed_pitch = n[15];
  m.code_page_range1 = static_cast<uint32_t>(n[16]);
  m.code_page_range2 = static_cast<uint32_t>(n[17]);
  m.charset = static_cast<uint8_t>(n[18]);
  m.em = em_value;
  *f = std::move(info);
  return true;
}

}  // namespace

std::string FamilyCacheKey(const std::vector<ListedFace>& listed, const std::vector<std::string>& config_files) {
  std::string key = kMagic;
  key += "\nlibrary\t";
  const std::string self = ThisLibrary();
  AppendField(&key, self);
  key += '\t' + Stamp(self);
  for (const std::string& file : config_files) {
    key += "\nconfig\t";
    AppendField(&key, file);
    key += '\t' + Stamp(file);
  }
  for (const ListedFace& face : listed) {
    key += "\nface\t";
    AppendField(&key, face.family);
    key += '\t';
    AppendField(&key, face.file);
    key += '\t' + std::to_string(face.index) + '\t' + Stamp(face.file);
  }
  // Ending on a newline puts the first family on a line of its own. If a file was written for a
  // longer key that starts with this one, its next "face" or "config" line fails to decode, so it
  // is refused.
  key += '\n';
  return key;
}

std::string FamilyCachePath() {
  const std::string folder = base::UserCacheFolder();
  return folder.empty() ? "" : folder + "/velm-fonts/families";
}

bool ReadFamilyCache(const std::string& path, const std::string& key, std::vector<FamilyInfo>* out) {
  std::string data;
  DWORD error = 0;
  if (!velm::ReadWholeFile(path, kMaxFile, data, &error)) return false;
  // The key, the families a line each, and "end <count>" last: a file cut short is no answer.
  if (data.size() < key.size() || data.compare(0, key.size(), key) != 0) return false;
  std::string_view rest(data);
  rest.remove_prefix(key.size());
  std::vector<FamilyInfo> families;
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    if (nl == std::string_view::npos) return false;
    const std::string_view line = rest.substr(0, nl);
    rest.remove_prefix(nl + 1);
    // No family line can start this way, since names are written in hex digits and "n" is not one.
    if (line.substr(0, 4) == "end ") {
      long long count = -1;
      if (!rest.empty() || !ParseInt(std::string(line.substr(4)), 0, INT32_MAX, &count) ||
          static_cast<size_t>(count) != families.size())
        return false;
      *out = std::move(families);
      return true;
    }
    FamilyInfo f;
    if (!DecodeFamily(line, &f)) return false;
    families.push_back(std::move(f));
  }
  // The data ran out before an "end" line, as when the file stops right after the key.
  return false;
}

bool WriteFamilyCache(const std::string& path, const std::string& key, const std::vector<FamilyInfo>& families) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return false;
  const std::string dir = path.substr(0, slash);
  const size_t parent = dir.rfind('/');
  // Makes up to two levels, the cache folder and velm-fonts in it. The results are ignored because
  // a folder that exists also reports failure; one that is really missing makes the open below
  // fail.
  if (parent != std::string::npos && parent > 0) mkdir(dir.substr(0, parent).c_str(), 0700);
  mkdir(dir.c_str(), 0700);
  std::string data = key;
  for (const FamilyInfo& f : families) data += EncodeFamily(f) + '\n';
  data += "end " + std::to_string(families.size()) + '\n';
  // Written beside the target and renamed over it, so a reader finds the old file or the whole new
  // one. The process id keeps two processes from writing into the same temporary file.
  const std::string temp = path + "." + std::to_string(getpid()) + ".part";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  size_t put = 0;
  // write may take only part of the data or be interrupted by a signal, so it goes on from `put`
  // until all is written or a real error comes.
  while (put < data.size()) {
    const ssize_t n = write(fd, data.data() + put, data.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    put += static_cast<size_t>(n);
  }
  // Closed even after a failed write, and its result counts: some file systems report a write
  // error only here.
  const bool closed = close(fd) == 0;
  const bool ok = put == data.size() && closed;
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace velm::fonts::internal
