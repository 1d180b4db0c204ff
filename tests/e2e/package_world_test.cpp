// The shipped resource package: the window shadow and the world data the combo box reads.
#include <gtest/gtest.h>
#include <unicode/coll.h>
#include <unicode/locid.h>

#include <cctype>
#include <memory>
#include <set>
#include <string>

#include "common/zu_string_util.h"
#include "gui/controls/zu_world_data_store.h"
#include "gui/draw/skin_image.h"
#include "gui/draw/world_data.h"
#include "gui/draw/zu_gui_services.h"
#include "gui/draw/zu_image.h"
#include "gui/public/zu_gui_init.h"

namespace {

const std::string kDist = VELM_DIST_DIR;

// A failed read and an empty file both give an empty string, so two missing files would compare
// equal. Callers therefore have to check that one side is not empty before comparing.
std::string ReadFile(const std::string& path) {
  size_t n = 0;
  std::unique_ptr<uint8_t[]> d(ReadWholeFile(path.c_str(), "rb", &n));
  return d ? std::string(reinterpret_cast<char*>(d.get()), n) : std::string();
}

class ShippedPackageTest : public ::testing::Test {
 protected:
  // The package reader is shared by the whole process. It is reset before the package is opened so
  // that nothing from an earlier test stays in it, and TearDown resets it again for the next one.
  // The assertion stops a test here when the package does not open, instead of letting each later
  // read fail.
  void SetUp() override {
    ZuGuiInitParams p;
    p.use_package = 1;
    StoreGuiSettings(p);
    GetPackageReader()->ResetForTesting();
    GetPackageReader()->Reopen((kDist + "/res.dat").c_str());
    ASSERT_TRUE(GetPackageReader()->IsOpen());
  }
  void TearDown() override { GetPackageReader()->ResetForTesting(); }

  // The entry decoded as a PNG.
  bool Decode(const std::string& entry, ImageDecoder* decoder) {
    // A missing entry gives a null buffer, which returns false before the decoder is called.
    size_t n = 0;
    std::unique_ptr<uint8_t[]> d(GetPackageReader()->ReadEntry((kDist + "/res.dat").c_str(), entry.c_str(), &n));
    return d && decoder->Decode(d.get(), n, 1);
  }
  // Pixels lie row after row with no padding, so (x, y) is at y * width + x, and alpha is the top
  // byte of the pixel. There is no bounds check: callers must keep x and y inside the image.
  static int Alpha(const ImageDecoder& img, int x, int y) { return img.pixels()[y * img.width() + x] >> 24; }
};

TEST_F(ShippedPackageTest, BothPackagesAndTheSkinFolderCarryTheSameFiles) {
  std::string res = ReadFile(kDist + "/res.dat");
  // Must come before the comparison below, because two unreadable files would both read as empty
  // and pass as equal.
  ASSERT_FALSE(res.empty());
  EXPECT_EQ(res, ReadFile(kDist + "/reader.res"));
  size_t n = 0;
  std::unique_ptr<uint8_t[]> css(GetPackageReader()->ReadEntry("res.dat", "world/image.css", &n));
  ASSERT_NE(css, nullptr);
  std::string entry(reinterpret_cast<char*>(css.get()), n);
  EXPECT_EQ(ReadFile(kDist + "/skin/world/image.css"), entry);
  EXPECT_EQ(ReadFile(kDist + "/world/image.css"), entry);
  EXPECT_FALSE(ReadFile(kDist + "/skin/default/pop_win/shadow.png").empty());
}

TEST_F(ShippedPackageTest, ShadowIsSoftOutsideAndClearInside) {
  ImageDecoder shadow;
  ASSERT_TRUE(Decode("default/pop_win/shadow.png", &shadow));
  ASSERT_GT(shadow.width(), 80);  // more than the two 40-pixel corners
  ASSERT_GT(shadow.height(), 80);
  int w = shadow.width(), h = shadow.height();
  // Clear from 10 pixels in; shadow in the outer band, darkest next to the window, fading outwards.
  for (int y = 10; y < h - 10; y += 7)
    for (int x = 10; x < w - 10; x += 7) EXPECT_EQ(Alpha(shadow, x, y), 0) << x << "," << y;
  // Column 9 is the last one before the clear area, which starts at 10. Row h - 10 is its
  // counterpart at the bottom, the first row the loop above does not reach.
  EXPECT_GT(Alpha(shadow, 9, h / 2), 40);
  EXPECT_GT(Alpha(shadow, w / 2, h - 10), 40);
  EXPECT_LT(Alpha(shadow, 0, h / 2), 8);
  // Three samples from the window outwards, columns 9, 4 and 1, must fall strictly, so a flat band
  // of shadow fails.
  EXPECT_GT(Alpha(shadow, 9, h / 2), Alpha(shadow, 4, h / 2));
  EXPECT_GT(Alpha(shadow, 4, h / 2), Alpha(shadow, 1, h / 2));
}

TEST_F(ShippedPackageTest, WorldDataResolvesEveryCountry) {
  WorldData world;
  ASSERT_TRUE(world.Load());
  ZuGuiArgs* countries = world.countries();
  ASSERT_EQ(countries->ItemCount(), 249);

  ImageDecoder flags;
  ASSERT_TRUE(Decode("default/pop_win/flags.png", &flags));
  // The sheet is a grid of 14 columns and 18 rows of 24 by 16 pixel cells, 252 in all. The 249
  // countries fill it row by row; the last, index 248, is in column 10 of row 17, which leaves
  // columns 11 to 13 of that row empty.
  ASSERT_EQ(flags.width(), 14 * 24);
  ASSERT_EQ(flags.height(), 18 * 16);

  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> chinese(icu::Collator::createInstance(icu::Locale("zh", "CN"), status));
  ASSERT_TRUE(U_SUCCESS(status));
  std::set<std::string> keys;
  std::u16string previous;
  for (int i = 0; i < countries->ItemCount(); ++i) {
    std::u16string name = countries->ItemAt(i)->GetChildWString("name");
    std::string key = WideToNarrow(countries->ItemAt(i)->GetChildWString("alias"), 0);
    SCOPED_TRACE(key);
    ASSERT_EQ(key.size(), 2u);
    EXPECT_TRUE(std::islower(static_cast<unsigned char>(key[0])) && std::islower(static_cast<unsigned char>(key[1])));
    // insert reports false in `second` for a key already in the set, so a repeated country code
    // fails here.
    EXPECT_TRUE(keys.insert(key).second);
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(world.GetCountryName(key), name);
    if (i > 0) {
      // This constructor only points at the characters and does not copy them; `false` says that
      // they need not end in a zero. `previous` and `name` must stay unchanged while `a` and `b`
      // are in use, so `previous` is updated only after the comparison.
      icu::UnicodeString a(false, previous.data(), static_cast<int32_t>(previous.size()));
      icu::UnicodeString b(false, name.data(), static_cast<int32_t>(name.size()));
      // Neighbours must be in Chinese collation order. Names that collate as equal are accepted,
      // since only GREATER fails.
      EXPECT_NE(chinese->compare(a, b, status), UCOL_GREATER) << i;
    }
    previous = name;
    // The flag cell is the i-th of the grid and holds a flag.
    ASSERT_TRUE(world.HasFlagOffset(key));
    // The size type carries a position here: width is the x offset and height the y offset.
    // Country 30 is in column 30 % 14 = 2 and row 30 / 14 = 2, so its cell starts at (48, 32).
    ZuSize cell = world.GetFlagOffset(key);
    EXPECT_EQ(cell.width, (i % 14) * 24);
    EXPECT_EQ(cell.height, (i / 14) * 16);
    int opaque = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 24; ++x) opaque += Alpha(flags, cell.width + x, cell.height + y) > 200;
    // More than 192 of the cell's 384 pixels must be nearly opaque, so an empty cell cannot pass
    // for a flag.
    EXPECT_GT(opaque, 24 * 16 / 2);
  }
  EXPECT_EQ(world.GetCountryName("cn"), u"中国");
  EXPECT_EQ(world.GetCountryName("fr"), u"法国");
  // The cells after the last country are empty.
  for (int x = 0; x < 24; ++x) EXPECT_EQ(Alpha(flags, 13 * 24 + x, 17 * 16 + 8), 0);
}

TEST_F(ShippedPackageTest, CitiesOfChinaAreItsProvinces) {
  WorldData world;
  ASSERT_TRUE(world.Load());
  ZuGuiArgs* cities = world.GetCities("CN");
  ASSERT_NE(cities, nullptr);
  EXPECT_EQ(cities->ItemCount(), 34);
  std::set<std::u16string> names;
  for (int i = 0; i < cities->ItemCount(); ++i) names.insert(cities->ItemAt(i)->GetChildWString("city"));
  for (const char16_t* want : {u"北京市", u"上海市", u"广东省", u"新疆维吾尔自治区", u"香港特别行政区"})
    EXPECT_EQ(names.count(want), 1u) << WideToNarrow(want);
  EXPECT_EQ(world.GetCities("cn"), nullptr);  // the combo box asks in upper case
  ASSERT_NE(world.GetCities("FR"), nullptr);
  EXPECT_GT(world.GetCities("FR")->ItemCount(), 10);
}

TEST_F(ShippedPackageTest, TimeZonesAreStandardOffsets) {
  std::vector<std::u16string> zones = LoadTimeZoneRecords();
  // Also keeps front() and back() below from being called on an empty list.
  ASSERT_GT(zones.size(), 20u);
  EXPECT_EQ(zones.front(), u"GMT-12:00");
  EXPECT_EQ(zones.back(), u"GMT+14:00");
  // The set drops repeats, so equal sizes prove that no zone is listed twice.
  std::set<std::u16string> all(zones.begin(), zones.end());
  EXPECT_EQ(all.size(), zones.size());
  for (const char16_t* want : {u"GMT+00:00", u"GMT+08:00", u"GMT+05:30", u"GMT-05:00"})
    EXPECT_EQ(all.count(want), 1u) << WideToNarrow(want);
  // Nine characters means a sign and a two-digit hour: "GMT+08:00" fits, while "GMT+8:00" has only
  // eight.
  for (const std::u16string& z : zones) EXPECT_EQ(z.size(), 9u) << WideToNarrow(z);
}

}  // namespace
