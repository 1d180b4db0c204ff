/*
 * Feeds hand-written text to the parsers of WorldData and checks what its lookups answer. Most
 * tests build a u16 string, turn it into marked UTF-16LE bytes, pass them to one parser and then
 * ask for country names, city lists or flag offsets by key. The load tests go one level up: a
 * reader callback or the default reader supplies the three files, and a store asks for them only
 * once. The default reader depends on settings and a package reader shared by the whole process,
 * so those tests set both up before they read. The last tests cover the string helpers for numbers
 * and replacement.
 */
#include "gui/draw/world_data.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <map>
#include <memory>

#include "gui/draw/skin_image.h"
#include "gui/draw/zu_gui_services.h"
#include "gui/public/zu_gui_init.h"
#include "zip_fixture.h"

namespace {

// UTF-16LE bytes of the text, after the given mark (FF FE unless told otherwise).
std::vector<uint8_t> Le(const std::u16string& text, std::vector<uint8_t> mark = {0xFF, 0xFE}) {
  std::vector<uint8_t> out = mark;
  for (char16_t c : text) {
    // The low byte goes first: 中 (U+4E2D) is written as 2D 4E.
    out.push_back(static_cast<uint8_t>(c & 0xff));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

// The size passed on counts bytes, mark included. The buffer dies when the helper returns, so
// later lookups can only work on what the store took out of it.
void Names(WorldData* w, const std::u16string& text) {
  std::vector<uint8_t> b = Le(text);
  w->ParseWorldNames(b.data(), b.size());
}
void Cities(WorldData* w, const std::u16string& text) {
  std::vector<uint8_t> b = Le(text);
  w->ParseCityData(b.data(), b.size());
}
void Css(WorldData* w, const std::u16string& text) {
  std::vector<uint8_t> b = Le(text);
  w->ParseImageCss(b.data(), b.size());
}

// A null list and an empty list both give an empty vector, so tests that care about the difference
// compare GetCities with nullptr themselves.
std::vector<std::u16string> CityNames(ZuGuiArgs* list) {
  std::vector<std::u16string> out;
  if (!list) return out;
  for (int i = 0; i < list->ItemCount(); ++i) out.push_back(list->ItemAt(i)->GetChildWString("city"));
  return out;
}

using Strings = std::vector<std::u16string>;

TEST(WorldNamesTest, RecordsGiveNamesByKeyInFileOrder) {
  WorldData w;
  // The text stops at the closing quote of the last alias, as the parser drops just one character
  // at the end: Y" becomes Y.
  Names(&w, u"[{n:\"A\",i:\"X\"},{n:\"B\",i:\"Y\"");
  EXPECT_EQ(w.GetCountryName("X"), u"A");
  EXPECT_EQ(w.GetCountryName("Y"), u"B");
  ASSERT_EQ(w.countries()->ItemCount(), 2);
  EXPECT_EQ(w.countries()->ItemAt(0)->GetChildWString("name"), u"A");
  EXPECT_EQ(w.countries()->ItemAt(0)->GetChildWString("alias"), u"X");
  EXPECT_EQ(w.countries()->ItemAt(1)->GetChildWString("alias"), u"Y");
}

TEST(WorldNamesTest, TextAfterTheLastClosingQuoteJoinsTheLastAlias) {
  WorldData w;
  // Here the one dropped character is the bracket, so Y"}] leaves Y"} as the key and a lookup of
  // plain Y finds nothing.
  Names(&w, u"[{n:\"A\",i:\"X\"},{n:\"B\",i:\"Y\"}]");
  EXPECT_EQ(w.GetCountryName("X"), u"A");
  EXPECT_EQ(w.GetCountryName("Y"), u"");
  EXPECT_EQ(w.GetCountryName("Y\"}"), u"B");
}

TEST(WorldNamesTest, BrokenRecordsAreSkippedAndLaterKeysWin) {
  WorldData w;
  // No name marker; no alias marker; alias marker before the name marker; a repeated key.
  Names(&w, u"[{x:\"Q\",i:\"q\"},{n:\"R\"i:\"r\"},{\",i:\"s\" n:\"S\"},{n:\"A\",i:\"k\"},{n:\"B\",i:\"k\"},"
            u"{n:\"C\",i:");
  EXPECT_EQ(w.GetCountryName("q"), u"");
  EXPECT_EQ(w.GetCountryName("r"), u"");
  EXPECT_EQ(w.GetCountryName("s"), u"");
  // Both records of "k" parse, but the map holds one name per key, so B replaces A.
  EXPECT_EQ(w.GetCountryName("k"), u"B");
  // The countries list keeps both records of "k"; a record cut right after the alias marker has
  // an empty alias.
  ASSERT_EQ(w.countries()->ItemCount(), 3);
  EXPECT_EQ(w.countries()->ItemAt(0)->GetChildWString("name"), u"A");
  EXPECT_EQ(w.countries()->ItemAt(1)->GetChildWString("name"), u"B");
  EXPECT_EQ(w.countries()->ItemAt(2)->GetChildWString("alias"), u"");
}

TEST(WorldNamesTest, WideNamesAndKeysConvertToTheAnsiCodePage) {
  WorldData w;
  Names(&w, u"[{n:\"中国\",i:\"cn\"},{n:\"Åland\",i:\"ä\"");
  EXPECT_EQ(w.GetCountryName("cn"), u"中国");
  // The lookup key is a narrow string holding the UTF-8 bytes of ä: U+00E4 is C3 A4.
  EXPECT_EQ(w.GetCountryName("\xC3\xA4"), u"Åland");
}

TEST(CityListTest, OnlyItemsFollowedByTheSeparatorCount) {
  const struct {
    std::u16string list;
    Strings want;
  } cases[] = {
      {u"a~1|b~2", {u"a"}},
      {u"a~1|b~2|", {u"a", u"b"}},
      {u"c|", {}},
      {u"~x|d~|", {u"d"}},        // an empty name is skipped, an empty rest is fine
      {u"e~1~2|f~|", {u"e", u"f"}},  // cut at the first "~"
      {u"", {}},
      {u"||", {}},
  };
  // In the first case "b~2" has no "|" after it and is dropped, while in the second the closing
  // "|" makes it count. "c|" has its separator but no "~", so it gives no city either.
  for (const auto& c : cases) {
    ZuGuiArgs list;
    ParseCityList(c.list, u"|", &list);
    EXPECT_EQ(CityNames(&list), c.want);
  }
}

TEST(CityDataTest, ThreeFieldRecordsGiveCityListsByKey) {
  WorldData w;
  // The second field is the key and the third the city list; the first is not used for lookups.
  // "Lyon" is lost because no "|" follows it.
  Cities(&w, u"[[\"cn\",\"CN\",\"北京~BJ|上海~SH|\"],[\"fr\",\"FR\",\"Paris~75|Lyon\"]]");
  EXPECT_EQ(CityNames(w.GetCities("CN")), (Strings{u"北京", u"上海"}));
  EXPECT_EQ(CityNames(w.GetCities("FR")), Strings{u"Paris"});
  EXPECT_EQ(w.GetCities("cn"), nullptr);  // keys compare exactly
}

TEST(CityDataTest, OtherFieldCountsAndEmptyFieldsAreIgnored) {
  WorldData w;
  Cities(&w, u"[[\"aa\",\"AA\"],"                    // two fields
             u"[\"bb\",\"BB\",\"x~|\",\"more\"],"     // four fields
             u"[\"cc\",\"\",\"y~|\"],"                // empty key
             u"[\"dd\",\"DD\",\"\"],"                 // a list without cities is still a list
             u"[\"ee\",\"EE\",\"z~1|\"],"
             u"[\"ee2\",\"EE\",\"w~1|\"]]");          // same key: replaces
  EXPECT_EQ(w.GetCities("AA"), nullptr);
  EXPECT_EQ(w.GetCities("BB"), nullptr);
  EXPECT_EQ(w.GetCities(""), nullptr);
  // Asserted rather than expected, because the next line dereferences the list and a null pointer
  // would crash the test run.
  ASSERT_NE(w.GetCities("DD"), nullptr);
  EXPECT_EQ(w.GetCities("DD")->ItemCount(), 0);
  // Only "w" is left: the second record for "EE" replaces the whole list and does not add to "z".
  EXPECT_EQ(CityNames(w.GetCities("EE")), Strings{u"w"});
}

// In a rule such as .de{-48px 0px} the selector without its dot is the key and the two numbers
// become x and y without their signs. For {-1-2px 3px} the text of x shrinks to 12, hence 12. A
// number too large for an int stops at INT_MAX and leaves y untouched.
TEST(ImageCssTest, RulesGiveAbsolutePixelOffsets) {
  const struct {
    std::u16string css;
    std::string key;
    int x, y;
    bool has;
  } cases[] = {
      {u".CN{0px -176px}", "CN", 0, 176, true},
      {u".CN{background-position:0 -176px}", "CN", 0, 176, true},
      {u".cn{-24px -16px}\n.de{-48px 0px}\n", "de", 48, 0, true},
      {u".a{1px 2px}.b{3px 4px}", "b", 3, 4, true},
      {u".a{-1-2px 3px}", "a", 12, 3, true},          // every minus goes, then the number is read
      {u".x{12px}", "x", 0, 0, false},                 // no space in the body
      {u".y}1px 2px{", "y", 0, 0, false},              // closing brace first
      {u".z 1px 2px", "z 1px 2px", 0, 0, false},       // no braces
      {u".{1px 2px}", "", 0, 0, false},                // empty key
      {u".q{99999999999px 5px}", "q", INT_MAX, 5, true},
  };
  for (const auto& c : cases) {
    // A new store for each case keeps a key such as "a" or "b" from being answered by an earlier
    // rule.
    WorldData w;
    Css(&w, c.css);
    // Presence is checked apart from the value, since a rejected rule also reports the offset 0,
    // 0.
    EXPECT_EQ(w.HasFlagOffset(c.key), c.has) << WideToNarrow(c.css);
    ZuSize got = w.GetFlagOffset(c.key);
    EXPECT_EQ(got.width, c.x) << WideToNarrow(c.css);
    EXPECT_EQ(got.height, c.y) << WideToNarrow(c.css);
  }
}

TEST(WorldDataTest, UnknownKeysAnswerEmptyResults) {
  WorldData w;
  Names(&w, u"[{n:\"A\",i:\"X\"");
  Css(&w, u".X{24px 16px}");
  EXPECT_EQ(w.GetCountryName("nowhere"), u"");
  EXPECT_EQ(w.GetCities("nowhere"), nullptr);
  EXPECT_EQ(w.GetFlagOffset("nowhere"), ZuSize(0, 0));
  // An unknown key gives the same 0, 0 as a flag at the top left corner, so only HasFlagOffset
  // tells the two apart.
  EXPECT_FALSE(w.HasFlagOffset("nowhere"));
  EXPECT_EQ(w.GetFlagOffset("X"), ZuSize(24, 16));
}

TEST(WorldDataTest, OnlyTheLittleEndianMarkIsRead) {
  const std::u16string names = u"[{n:\"A\",i:\"X\"";
  const struct {
    std::vector<uint8_t> bytes;
    bool read;
  } cases[] = {
      {Le(names), true},
      {Le(names, {0xFE, 0xFF}), false},
      {Le(names, {0xEF, 0xBB, 0xBF}), false},
      {Le(names, {}), false},
      {{0xFF}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    WorldData w;
    // For the empty case data() may be null, so the parsers have to go by the length. The single
    // byte FF is shorter than a mark and must be refused too.
    w.ParseWorldNames(c.bytes.data(), c.bytes.size());
    w.ParseCityData(c.bytes.data(), c.bytes.size());
    w.ParseImageCss(c.bytes.data(), c.bytes.size());
    // The bytes hold name records, so only the name lookup shows whether they were read; the other
    // two parsers just have to cope with foreign text.
    EXPECT_EQ(w.GetCountryName("X") == u"A", c.read);
  }
  // An odd last byte is not part of the text.
  std::vector<uint8_t> odd = Le(u".K{2px 3px}");
  // The mark and eleven characters take 24 bytes; this one makes 25 and has no partner to form a
  // character.
  odd.push_back(0x7d);
  WorldData w;
  w.ParseImageCss(odd.data(), odd.size());
  EXPECT_EQ(w.GetFlagOffset("K"), ZuSize(2, 3));
}

TEST(WorldDataTest, LoadReadsTheThreeFilesOnce) {
  std::map<std::u16string, std::vector<uint8_t>> files = {
      {u"world/worldname.js", Le(u"[{n:\"中国\",i:\"cn\"")},
      {u"world/citydata.js", Le(u"[[\"cn\",\"CN\",\"北京~BJ|\"]]")},
      {u"world/image.css", Le(u".cn{-24px -16px}")},
  };
  std::vector<std::u16string> asked;
  // The buffer comes from new[] and the test keeps no pointer to it, so ownership passes to the
  // caller. A missing name returns null with a length of 0. The maps and lists are captured by
  // reference, so clearing them later changes what the same reader answers.
  ResourceDocumentReader reader = [&](const std::u16string& name, size_t* length) -> uint8_t* {
    asked.push_back(name);
    *length = 0;
    auto it = files.find(name);
    if (it == files.end()) return nullptr;
    uint8_t* data = new uint8_t[it->second.size()];
    std::memcpy(data, it->second.data(), it->second.size());
    *length = it->second.size();
    return data;
  };
  WorldData w;
  EXPECT_FALSE(w.loaded());
  EXPECT_TRUE(w.Load(reader));
  EXPECT_EQ(asked, (Strings{u"world/worldname.js", u"world/citydata.js", u"world/image.css"}));
  EXPECT_EQ(w.GetCountryName("cn"), u"中国");
  EXPECT_EQ(CityNames(w.GetCities("CN")), Strings{u"北京"});
  EXPECT_EQ(w.GetFlagOffset("cn"), ZuSize(24, 16));
  EXPECT_TRUE(w.Load(reader));
  EXPECT_EQ(asked.size(), 3u);  // a second load reads no file

  // Missing files: nothing loads, the store counts as loaded all the same.
  files.clear();
  // The count starts again for the second store. It asks for three names, finds none, and must not
  // ask again on its second Load, so the size stays at 3.
  asked.clear();
  WorldData empty;
  EXPECT_TRUE(empty.Load(reader));
  EXPECT_TRUE(empty.loaded());
  EXPECT_EQ(empty.countries()->ItemCount(), 0);
  EXPECT_TRUE(empty.Load(reader));
  EXPECT_EQ(asked.size(), 3u);
}

TEST(WorldDataTest, DefaultReaderTakesTheOpenPackage) {
  ZuGuiInitParams p;
  p.use_package = 1;
  StoreGuiSettings(p);
  // The package reader is shared by the process, so a package opened by an earlier test must be
  // dropped before this one opens its own.
  GetPackageReader()->ResetForTesting();
  TempDir dir;
  std::string pkg = dir / "reader.res";
  ASSERT_TRUE(WriteZip(pkg, {{"world/worldname.js", Le(u"[{n:\"A\",i:\"a\"")},
                             {"world/image.css", Le(u".a{-48px 0px}")}}));
  GetPackageReader()->Reopen(pkg.c_str());
  WorldData w;
  EXPECT_TRUE(w.Load());
  EXPECT_EQ(w.GetCountryName("a"), u"A");
  EXPECT_EQ(w.GetFlagOffset("a"), ZuSize(48, 0));
  // The package has no city file, yet Load still answers true; only the city lookups stay empty.
  EXPECT_EQ(w.GetCities("A"), nullptr);
  GetPackageReader()->ResetForTesting();
}

TEST(WorldDataTest, DefaultReaderInSkinFolderModeStaysInTheFolder) {
  ZuGuiInitParams p;
  p.use_package = 0;
  StoreGuiSettings(p);
  std::string skin = GetSkinDirectory();
  // With -p an existing folder is no error. The path and file name are joined without a separator
  // below, so the skin path has to end in a slash.
  ASSERT_EQ(std::system(("mkdir -p '" + skin + "'").c_str()), 0);
  // The process id keeps test runs in parallel from sharing one file.
  std::string name = "world_doc_" + std::to_string(getpid()) + ".txt";
  WriteAll(skin + name, Bytes("abc"));
  size_t n = 0;
  std::unique_ptr<uint8_t[]> d(ReadResourceDocument(std::u16string(name.begin(), name.end()), &n));
  // Removed before the assertion, so a failed read leaves no file behind in the skin folder.
  std::remove((skin + name).c_str());
  ASSERT_NE(d, nullptr);
  // The string is built from pointer and length, so the document needs no terminating zero.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(d.get()), n), "abc");
  TempDir dir;
  WriteAll(dir / "out.txt", Bytes("x"));
  std::string outside = dir / "out.txt";
  EXPECT_EQ(ReadResourceDocument(std::u16string(outside.begin(), outside.end()), &n), nullptr);
  // The outside path starts with a slash and can be appended directly. Surplus ".." steps stop at
  // the root, so the path would reach the file if it were followed.
  std::string climb = "../../../../../../../../.." + outside;
  EXPECT_EQ(ReadResourceDocument(std::u16string(climb.begin(), climb.end()), &n), nullptr);
  // The first read left 3 here, so this shows that a refused read clears the length.
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(ReadResourceDocument(u"missing_world_doc.txt", &n), nullptr);
}

// Leading blanks are skipped and reading stops at the first character that is no ASCII digit: "
// 12x" gives 12, full-width digits give 0. Values out of range stop at the int limits.
TEST(WStringToIntTest, ReadsLeadingNumbers) {
  const struct {
    std::u16string text;
    int want;
  } cases[] = {{u"176", 176}, {u"abc", 0}, {u" 12x", 12}, {u"-5", -5}, {u"", 0},
               {u"99999999999", INT_MAX}, {u"-99999999999", INT_MIN}, {u"１２", 0}};
  for (const auto& c : cases) EXPECT_EQ(WStringToInt(c.text), c.want) << WideToNarrow(c.text);
}

TEST(ReplaceAllWTest, ResumesAfterEachReplacement) {
  std::u16string s = u"aaa";
  // Each "a" becomes "aa" and the search goes on behind it, so three replacements give six
  // letters. Searching the inserted text again would never end.
  EXPECT_EQ(ReplaceAllW(&s, u"a", u"aa"), 3);
  EXPECT_EQ(s, u"aaaaaa");
  s = u"-1px-2px";
  EXPECT_EQ(ReplaceAllW(&s, u"px", u""), 2);
  EXPECT_EQ(s, u"-1-2");
  // An empty pattern would match at every position, so it counts as no match.
  EXPECT_EQ(ReplaceAllW(&s, u"", u"x"), 0);
  EXPECT_EQ(ReplaceAllW(nullptr, u"a", u"b"), 0);
}

}  // namespace
