// The installed families kept between starts: read back as written, for the same fonts only, and a
// damaged file is no answer.
#include "win/font_family_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velm::fonts::internal {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    char templ[] = "/tmp/velm_font_cache_XXXXXX";
    path = mkdtemp(templ);
  }
  ~TempDir() { fs::remove_all(path); }
};

void Touch(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

bool Same(const FamilyInfo& a, const FamilyInfo& b) {
  const FontMetrics &x = a.metrics, &y = b.metrics;
  return a.name == b.name && a.charsets == b.charsets && a.fixed_pitch == b.fixed_pitch && a.serif == b.serif &&
         a.has_metrics == b.has_metrics && x.ascent == y.ascent && x.descent == y.descent && x.height == y.height &&
         x.internal_leading == y.internal_leading && x.external_leading == y.external_leading &&
         x.ave_char_width == y.ave_char_width && x.max_char_width == y.max_char_width &&
         x.underline_position == y.underline_position && x.underline_thickness == y.underline_thickness &&
         x.strikeout_position == y.strikeout_position && x.strikeout_thickness == y.strikeout_thickness &&
         x.units_per_em == y.units_per_em && x.em == y.em && x.fixed_pitch == y.fixed_pitch &&
         x.code_page_range1 == y.code_page_range1 && x.code_page_range2 == y.code_page_range2 && x.charset == y.charset;
}

std::vector<FamilyInfo> SomeFamilies() {
  FamilyInfo a;
  a.name = u"文泉驿微米黑";
  a.charsets = {0, 134, 136};
  a.has_metrics = true;
  a.metrics = {11, 3, 14, 2, 0, 8, 14, 2, 1, 3, 1, 2048, 12.5, false, 0xE01602FFu, 0xFFFF0000u, 134};
  FamilyInfo b;  // a name beyond the BMP, with spaces and a tab; no character sets; negative metrics
  b.name = u"A \tB\U0001F600";
  b.fixed_pitch = true;
  b.serif = true;
  b.metrics.underline_position = -2;
  b.metrics.em = 0.1;
  return {a, b};
}

TEST(FontFamilyCache, ReadsBackWhatWasWrittenForTheSameKeyOnly) {
  TempDir dir;
  const std::string file = (dir.path / "sub" / "families").string();
  const std::vector<FamilyInfo> families = SomeFamilies();
  ASSERT_TRUE(WriteFamilyCache(file, "key one\n", families));
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::vector<FamilyInfo> read;
  ASSERT_TRUE(ReadFamilyCache(file, "key one\n", &read));
  ASSERT_EQ(read.size(), families.size());
  for (size_t i = 0; i < read.size(); ++i) EXPECT_TRUE(Same(read[i], families[i])) << i;
  EXPECT_FALSE(ReadFamilyCache(file, "key two\n", &read));
  EXPECT_FALSE(ReadFamilyCache((dir.path / "none").string(), "key one\n", &read));
  // An empty list is an answer too.
  ASSERT_TRUE(WriteFamilyCache(file, "key one\n", {}));
  ASSERT_TRUE(ReadFamilyCache(file, "key one\n", &read));
  EXPECT_TRUE(read.empty());
}

TEST(FontFamilyCache, ADamagedFileIsNoAnswer) {
  TempDir dir;
  const std::string file = (dir.path / "families").string();
  ASSERT_TRUE(WriteFamilyCache(file, "k\n", SomeFamilies()));
  std::string whole;
  {
    std::ifstream in(file, std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> damaged;
  for (size_t cut = 0; cut < whole.size(); ++cut) damaged.push_back(whole.substr(0, cut));  // cut short anywhere
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"end 2", "end 3"},  // a count that does not match
           {" 134 0x", " 256 0x"},  // a character set past a byte
           {" 0x1.9p+3", " 0x1.9p+3x"},  // a number with something after it
           {"6587", "65g7"}}) {  // a name that is no hex
    std::string s = whole;
    const size_t at = s.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    damaged.push_back(s.replace(at, from.size(), to));
  }
  damaged.push_back(whole + "more\n");  // something after the end
  for (const std::string& text : damaged) {
    Touch(file, text);
    std::vector<FamilyInfo> read = {FamilyInfo{}};
    EXPECT_FALSE(ReadFamilyCache(file, "k\n", &read)) << text;
    EXPECT_EQ(read.size(), 1u);  // untouched
  }
  // A folder in the file's place, and a file where its folder would be made.
  fs::create_directories(dir.path / "folder");
  Touch(dir.path / "file", "");
  std::vector<FamilyInfo> read;
  EXPECT_FALSE(ReadFamilyCache((dir.path / "folder").string(), "k\n", &read));
  // A named pipe in its place is no answer, and is not waited on (nothing ever writes to it).
  ASSERT_EQ(mkfifo((dir.path / "pipe").c_str(), 0600), 0);
  EXPECT_FALSE(ReadFamilyCache((dir.path / "pipe").string(), "k\n", &read));
  EXPECT_FALSE(WriteFamilyCache((dir.path / "file" / "x" / "families").string(), "k\n", SomeFamilies()));
}

TEST(FontFamilyCache, TheKeyChangesWithAFontOrConfigurationFile) {
  TempDir dir;
  const fs::path font = dir.path / "a.ttf", conf = dir.path / "fonts.conf";
  Touch(font, "font");
  Touch(conf, "<fontconfig/>");
  const std::vector<ListedFace> listed = {{"A", font.string(), 0}};
  const std::string key = FamilyCacheKey(listed, {conf.string()});
  EXPECT_EQ(FamilyCacheKey(listed, {conf.string()}), key);
  Touch(font, "font, changed");  // another size
  const std::string font_changed = FamilyCacheKey(listed, {conf.string()});
  EXPECT_NE(font_changed, key);
  Touch(conf, "<fontconfig></fontconfig>");
  EXPECT_NE(FamilyCacheKey(listed, {conf.string()}), font_changed);
  EXPECT_NE(FamilyCacheKey({{"A", font.string(), 1}}, {conf.string()}), FamilyCacheKey(listed, {conf.string()}));
  // A name with the bytes that end the key's fields cannot pass for another list.
  EXPECT_NE(FamilyCacheKey({{"A\tB", "f", 0}}, {}), FamilyCacheKey({{"A", "B\tf", 0}}, {}));
}

TEST(FontFamilyCache, LivesInTheUsersCacheFolder) {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  const std::string saved_xdg = xdg ? xdg : "";
  const char* home = std::getenv("HOME");
  const std::string saved_home = home ? home : "";
  setenv("XDG_CACHE_HOME", "/x/cache", 1);
  EXPECT_EQ(FamilyCachePath(), "/x/cache/velm-fonts/families");
  setenv("XDG_CACHE_HOME", "relative", 1);
  setenv("HOME", "/h", 1);
  EXPECT_EQ(FamilyCachePath(), "/h/.cache/velm-fonts/families");
  unsetenv("XDG_CACHE_HOME");
  unsetenv("HOME");
  EXPECT_EQ(FamilyCachePath(), "");
  if (xdg) setenv("XDG_CACHE_HOME", saved_xdg.c_str(), 1);
  if (home) setenv("HOME", saved_home.c_str(), 1);
}

}  // namespace
}  // namespace velm::fonts::internal
