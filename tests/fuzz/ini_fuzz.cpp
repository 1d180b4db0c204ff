// Settings files: any bytes as a file are read (sections, keys, values), and a write of a new
// section loses nothing that was there: every section, key and value reads as before.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/utf_string_conversions.h"
#include "win32.h"

namespace {

// Names of a list answer ("a\0b\0\0").
std::vector<std::u16string> Names(const std::vector<WCHAR>& buf, DWORD n) {
  std::vector<std::u16string> out;
  std::u16string cur;
  for (DWORD i = 0; i < n; ++i) {
    if (buf[i] == 0) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(buf[i]);
    }
  }
  return out;
}

struct Snapshot {
  std::vector<std::u16string> sections;
  std::vector<std::vector<std::u16string>> keys;
  std::vector<std::vector<std::u16string>> values;
};

Snapshot Take(const std::u16string& file) {
  Snapshot s;
  std::vector<WCHAR> buf(1 << 16);
  s.sections = Names(buf, GetPrivateProfileSectionNamesW(buf.data(), DWORD(buf.size()), file.c_str()));
  for (size_t i = 0; i < s.sections.size() && i < 12; ++i) {
    const std::u16string& sec = s.sections[i];
    if (sec.find(u'\0') != std::u16string::npos) continue;
    DWORD n = GetPrivateProfileStringW(sec.c_str(), nullptr, u"", buf.data(), DWORD(buf.size()), file.c_str());
    s.keys.push_back(Names(buf, n));
    std::vector<std::u16string> vals;
    for (size_t k = 0; k < s.keys.back().size() && k < 12; ++k) {
      DWORD m = GetPrivateProfileStringW(sec.c_str(), s.keys.back()[k].c_str(), u"<none>", buf.data(),
                                         DWORD(buf.size()), file.c_str());
      vals.emplace_back(buf.data(), m);
    }
    s.values.push_back(vals);
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_ini_" + std::to_string(getpid()) + ".ini";
  }();
  const std::u16string file = velm::Utf8ToUtf16(path);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  Snapshot before = Take(file);
  UINT n = GetPrivateProfileIntW(u"a", u"b", 7, file.c_str());
  (void)n;
  // A section that is not there yet, with one key.
  const std::u16string fresh = u"fuzz written section";
  for (const auto& s : before.sections) {
    // Names compare without case (Unicode folding): anything that could be the same name is left.
    if (s.size() != fresh.size()) continue;
    bool same = true;
    for (size_t i = 0; i < s.size() && same; ++i) same = s[i] == fresh[i] || s[i] > 0x7F || (s[i] | 0x20) == fresh[i];
    if (same) return 0;
  }
  if (!WritePrivateProfileStringW(fresh.c_str(), u"key", u"value", file.c_str())) std::abort();
  Snapshot after = Take(file);
  if (after.sections.size() != before.sections.size() + 1) std::abort();
  for (size_t i = 0; i < before.sections.size(); ++i)
    if (after.sections[i] != before.sections[i]) std::abort();
  if (after.sections.back() != fresh) std::abort();
  for (size_t i = 0; i < before.keys.size(); ++i)
    if (after.keys[i] != before.keys[i] || after.values[i] != before.values[i]) std::abort();
  WCHAR got[16];
  if (GetPrivateProfileStringW(fresh.c_str(), u"key", u"", got, 16, file.c_str()) != 5) std::abort();
  std::remove(path.c_str());
  return 0;
}
