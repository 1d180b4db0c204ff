/*
 * Follows an image from its name to its pixels: packages and loose files are written to disk, read
 * back through the shared package reader, then decoded, cached or loaded as animations.
 * PackageTest resets that reader around each test, because the first package opened goes on
 * serving reads until Reopen. SkinTest adds the setting that chooses between package and loose
 * files; its tests set the mode first and, in package mode, make one plain read to open the
 * package before asking for images by name.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <atomic>
#include <memory>
#include <thread>

#include "gui/draw/skin_image.h"
#include "gui/draw/zu_gui_services.h"
#include "gui/public/zu_gui_init.h"
#include "png_fixture.h"
#include "zip_fixture.h"

namespace {

std::vector<uint8_t> SolidPng(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  PngSpec s;
  s.width = w;
  s.height = h;
  for (int i = 0; i < w * h; ++i) s.data.insert(s.data.end(), {r, g, b, a});
  return EncodePng(s);
}

std::string Text(const uint8_t* data, size_t n) { return std::string(reinterpret_cast<const char*>(data), n); }

// The reader is one object shared by the whole process, so it is reset on both sides of a test;
// otherwise a package opened by one test would answer the reads of the next.
class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override { GetPackageReader()->ResetForTesting(); }
  void TearDown() override { GetPackageReader()->ResetForTesting(); }
  std::string Read(const std::string& package, const std::string& entry) {
    // Starts at a value no failure should leave behind, so that the check below proves a failed
    // read sets the size to 0. The "<null>" text keeps a missing entry apart from an empty one,
    // which reads as "".
    size_t n = 99;
    std::unique_ptr<uint8_t[]> d(GetPackageReader()->ReadEntry(package.c_str(), entry.c_str(), &n));
    if (!d) {
      EXPECT_EQ(n, 0u);
      return "<null>";
    }
    return Text(d.get(), n);
  }
  TempDir dir;
};

TEST(ReplaceAllTest, ResumesAfterEachReplacement) {
  std::string s = "a///b";
  // The first two slashes become one and the search goes on after it, so the new slash is not
  // paired with the third: "a///b" gives "a//b" and a count of 1.
  EXPECT_EQ(ReplaceAll(&s, "//", "/"), 1);
  EXPECT_EQ(s, "a//b");
  s = "x\\\\\\y\\z";
  // In the escaped literals this is three backslashes replaced by one. Running it before the
  // single replacement matters: the other way round, the run of three would end up as three
  // slashes.
  ReplaceAll(&s, "\\\\\\", "\\");
  ReplaceAll(&s, "\\", "/");
  EXPECT_EQ(s, "x/y/z");
  // An empty pattern would match at every position, so it must replace nothing and report 0.
  EXPECT_EQ(ReplaceAll(&s, "", "q"), 0);
}

TEST_F(PackageTest, EntryNamesAreNormalisedAndCaseInsensitive) {
  std::string pkg = dir / "reader.res";
  ASSERT_TRUE(WriteZip(pkg, {{"default/pop_win/Radio.png", Bytes("radio")},
                             {"layout/Main.xml", Bytes("<Window/>")},
                             {"Dup.txt", Bytes("first")},
                             {"dup.TXT", Bytes("second")}}));
  const struct { const char* name; const char* want; } cases[] = {
      {"default/pop_win/Radio.png", "radio"},
      {"default\\\\\\pop_win\\Radio.png", "radio"},
      {"default//pop_win//Radio.png", "radio"},
      {"DEFAULT\\POP_WIN\\radio.PNG", "radio"},
      {"layout\\main.xml", "<Window/>"},
      {"default/pop_win/missing.png", "<null>"},
      {"DUP.txt", "first"},  // of two names that differ only in case, the first in the package
  };
  for (const auto& c : cases) EXPECT_EQ(Read(pkg, c.name), c.want) << c.name;
  size_t n = 5;
  EXPECT_EQ(GetPackageReader()->ReadEntry(nullptr, "x", &n), nullptr);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(GetPackageReader()->ReadEntry("", "x", &n), nullptr);
}

TEST_F(PackageTest, FirstOpenedPackageWinsUntilReopen) {
  std::string a = dir / "reader.res", b = dir / "res.dat";
  ASSERT_TRUE(WriteZip(a, {{"layout/a.xml", Bytes("A")}}));
  ASSERT_TRUE(WriteZip(b, {{"layout/b.xml", Bytes("B")}}));
  EXPECT_EQ(Read(a, "layout/a.xml"), "A");
  EXPECT_EQ(Read(b, "layout/a.xml"), "A");     // "res.dat" reads the package already open
  EXPECT_EQ(Read(b, "layout/b.xml"), "<null>");  // and does not open another one
  GetPackageReader()->Reopen(b.c_str());
  EXPECT_EQ(Read(a, "layout/b.xml"), "B");
  GetPackageReader()->Reopen("");  // ignored
  EXPECT_EQ(Read(a, "layout/b.xml"), "B");
  GetPackageReader()->Reopen(a.c_str());  // back to the first: its own entries, none of the other's
  EXPECT_EQ(Read(a, "layout/a.xml"), "A");
  EXPECT_EQ(Read(a, "layout/b.xml"), "<null>");
}

TEST_F(PackageTest, FailedFirstOpenDoesNotPoisonLaterReads) {
  std::string a = dir / "reader.res";
  ASSERT_TRUE(WriteZip(a, {{"x.txt", Bytes("x")}}));
  // The failed open must leave the reader with nothing open; the next read then opens the package
  // it names instead of being answered by the missing one.
  EXPECT_EQ(Read(dir / "missing.res", "x.txt"), "<null>");
  EXPECT_EQ(Read(a, "x.txt"), "x");
}

TEST_F(PackageTest, WideReadOpensWhenNothingIsOpenYet) {
  std::string a = dir / "world.res";
  ASSERT_TRUE(WriteZip(a, {{"world/timezone.data", Bytes("tz")}}));
  // Widening character by character is correct only while the temporary path is plain ASCII.
  std::u16string wpkg(a.begin(), a.end());
  size_t n = 0;
  std::unique_ptr<uint8_t[]> d(GetPackageReader()->ReadEntryW(wpkg.c_str(), u"world\\timezone.data", &n));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Text(d.get(), n), "tz");
  EXPECT_EQ(GetPackageReader()->ReadEntryW(u"", u"world\\timezone.data", &n), nullptr);
}

TEST_F(PackageTest, DamagedOrOversizedEntriesAreNotReturned) {
  std::string pkg = dir / "reader.res";
  std::string payload = "PAYLOAD-0123456789-PAYLOAD";
  ASSERT_TRUE(WriteZip(pkg, {{"ok.txt", Bytes("fine"), true}, {"bad.txt", Bytes(payload), true},
                             {"big.txt", Bytes("small really"), true}}));
  std::vector<uint8_t> zip = ReadAll(pkg);
  // Damage one byte of the stored payload: the CRC no longer matches.
  std::string all(zip.begin(), zip.end());
  // Finding the payload in the raw file works because the entry is stored without compression.
  // Offset 3 is the first 'L', and flipping 0x20 turns it into 'l', so the length stays right and
  // only the checksum can tell.
  size_t at = all.find(payload);
  ASSERT_NE(at, std::string::npos);
  zip[at + 3] ^= 0x20;
  // Claim 300 MiB for big.txt in the central directory.
  for (size_t i = 0; i + 46 < zip.size(); ++i) {
    // A central directory record starts with "PK", 1, 2. Its uncompressed size lies at offset 24
    // and the entry name at offset 46, so the name check picks out the record for big.txt.
    if (zip[i] == 0x50 && zip[i + 1] == 0x4B && zip[i + 2] == 1 && zip[i + 3] == 2 &&
        std::memcmp(&zip[i + 46], "big.txt", 7) == 0) {
      uint32_t big = 300u << 20;
      std::memcpy(&zip[i + 24], &big, 4);
    }
  }
  // The altered bytes must be on disk before the first Read, since that read opens the package.
  // ok.txt shows that one bad entry does not spoil the others.
  WriteAll(pkg, zip);
  EXPECT_EQ(Read(pkg, "ok.txt"), "fine");
  EXPECT_EQ(Read(pkg, "bad.txt"), "<null>");
  EXPECT_EQ(Read(pkg, "big.txt"), "<null>");
}

TEST_F(PackageTest, ReadsFromManyThreadsAtOnce) {
  std::string pkg = dir / "reader.res";
  std::vector<std::pair<std::string, std::string>> entries;
  // Each entry has its own letter and length, from 3000 times 'a' to 6500 times 'h', so data mixed
  // up between threads shows in the comparison.
  for (int i = 0; i < 8; ++i)
    entries.push_back({"default/e" + std::to_string(i) + ".txt", std::string(3000 + i * 500, char('a' + i))});
  std::vector<ZipEntry> zip;
  for (const auto& e : entries) zip.push_back({e.first, Bytes(e.second), true});
  ASSERT_TRUE(WriteZip(pkg, zip));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < 150; ++k) {
        // Thread t starts at entry t and moves on by one each round, wrapping after eight, so the
        // threads tend to read different entries at the same time.
        const auto& e = entries[size_t(t + k) % entries.size()];
        size_t n = 0;
        std::unique_ptr<uint8_t[]> d(GetPackageReader()->ReadEntry(pkg.c_str(), e.first.c_str(), &n));
        if (!d || Text(d.get(), n) != e.second) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(ReadWholeFileTest, OnlyRegularFilesAreRead) {
  TempDir dir;
  size_t n = 7;
  // A folder would claim a length of 2^63.
  EXPECT_EQ(ReadWholeFile(dir.path.c_str(), "rb", &n), nullptr);
  EXPECT_EQ(n, 0u);
  // A named pipe without a writer would block for ever.
  std::string fifo = dir / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ReadWholeFile(fifo.c_str(), "rb", &n), nullptr);
  EXPECT_EQ(n, 0u);
}

TEST(ReadWholeFileTest, EmptyMissingAndWide) {
  TempDir dir;
  WriteAll(dir / "empty", {});
  size_t n = 7;
  std::unique_ptr<uint8_t[]> d(ReadWholeFile((dir / "empty").c_str(), "rb", &n));
  // An empty file gives a non-null block and size 0, while a missing one gives null and size 0, so
  // a caller has to test the pointer rather than the size.
  EXPECT_NE(d, nullptr);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(ReadWholeFile((dir / "none").c_str(), "rb", &n), nullptr);
  EXPECT_EQ(n, 0u);
  WriteAll(dir / "f.txt", Bytes("abc"));
  std::string p = dir / "f.txt";
  std::u16string wp(p.begin(), p.end());
  std::unique_ptr<uint8_t[]> w(ReadWholeFileW(wp.c_str(), u"rb", &n));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Text(w.get(), n), "abc");
}

class SkinTest : public PackageTest {
 protected:
  // Writes to settings that outlive the fixture, which is why each test here picks its mode before
  // it does anything else.
  void UsePackage(bool on) {
    ZuGuiInitParams p;
    p.use_package = on ? 1 : 0;
    StoreGuiSettings(p);
  }
};

// GetObjectW returns 0 for a handle that is no longer a GDI object, so -1 means the bitmap has
// been deleted. The reload test uses this to prove that the old bitmap was freed.
int BitmapWidth(HBITMAP b) {
  BITMAP bm;
  return GetObjectW(b, sizeof bm, &bm) ? bm.bmWidth : -1;
}

TEST_F(SkinTest, PackageImagesAreDecodedOnceAndCached) {
  UsePackage(true);
  std::string pkg = dir / "reader.res";
  ASSERT_TRUE(WriteZip(pkg, {{"default/btn/ok.png", SolidPng(3, 2, 255, 0, 0, 255)},
                             {"default/broken.png", Bytes("\x89PNG\r\n\x1a\nnot really")}}));
  // The first window's read opens the configured package; skin reads name "res.dat" and share it.
  EXPECT_EQ(Read(pkg, "layout/none.xml"), "<null>");
  SkinImage* a = GetSkinImage(u"btn\\ok.png");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->width, 3);
  EXPECT_EQ(a->height, 2);
  EXPECT_EQ(a->scaled_width, 0);
  EXPECT_TRUE(a->valid);
  EXPECT_EQ(GetSkinImage(u"btn\\ok.png"), a);
  EXPECT_EQ(GetSkinImageCache()->Find(u"btn\\ok.png"), a);
  // A corrupt package image gives null and no loose file is tried; nothing is cached.
  std::string loose = GetSkinDirectory() + "broken.png";
  WriteAll(loose, SolidPng(1, 1, 0, 0, 0, 255));
  EXPECT_EQ(GetSkinImage(u"broken.png"), nullptr);
  std::remove(loose.c_str());
  EXPECT_EQ(GetSkinImageCache()->Find(u"broken.png"), nullptr);
  EXPECT_EQ(GetSkinImage(u"nothing.png"), nullptr);
  // A caller-owned load is a fresh record.
  std::unique_ptr<SkinImage> own(LoadSkinImage(u"btn/ok.png"));
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own.get(), a);
  // The test frees the GDI bitmap itself while the record holding its handle is still alive; the
  // unique_ptr then frees the record.
  DeleteObject(own->bitmap);
}

TEST_F(SkinTest, ReloadKeepsRecordsAndTakesNewSizes) {
  UsePackage(true);
  std::string a = dir / "reader.res", b = dir / "other.res";
  ASSERT_TRUE(WriteZip(a, {{"default/bg.png", SolidPng(2, 2, 0, 0, 255, 255)}}));
  ASSERT_TRUE(WriteZip(b, {{"default/bg.png", SolidPng(5, 4, 0, 255, 0, 255)}}));
  EXPECT_EQ(Read(a, "x"), "<null>");
  SkinImage* img = GetSkinImage(u"bg.png");
  ASSERT_NE(img, nullptr);
  HBITMAP old = img->bitmap;
  // The order matters: ReloadAll reads from whichever package is open, so the new one has to be in
  // place first. The record's address must stay the same because callers hold on to the pointer,
  // and only its bitmap and sizes change, here from 2 x 2 to 5 x 4.
  GetPackageReader()->Reopen(b.c_str());
  GetSkinImageCache()->ReloadAll();
  EXPECT_EQ(GetSkinImage(u"bg.png"), img);
  EXPECT_NE(img->bitmap, old);
  EXPECT_EQ(img->width, 5);
  EXPECT_EQ(img->height, 4);
  EXPECT_EQ(BitmapWidth(old), -1);  // the replaced bitmap was freed
  // A name the new package lacks keeps its bitmap.
  HBITMAP now = img->bitmap;
  ReloadSkinImage(img, u"absent.png");
  EXPECT_EQ(img->bitmap, now);
}

TEST_F(SkinTest, LooseFilesOnlyUnderTheExecutableFolder) {
  UsePackage(false);
  std::string skin = GetSkinDirectory();  // <exe dir>/skin/
  ASSERT_EQ(skin.substr(skin.size() - 5), "skin/");
  std::string folder = skin + "default";
  ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
  // This folder lies beside the executable rather than in the temporary directory, so the process
  // id keeps two runs at the same time from using the same file.
  std::string name = "loose_" + std::to_string(getpid()) + ".png";
  WriteAll(folder + "/" + name, SolidPng(4, 1, 10, 20, 30, 128));
  std::u16string wname(name.begin(), name.end());
  SkinImage* img = GetSkinImage(wname);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->width, 4);
  std::remove((folder + "/" + name).c_str());
  // Absolute names and names that climb out are refused, even when the file exists.
  std::string outside = dir / "outside.png";
  WriteAll(outside, SolidPng(1, 1, 1, 2, 3, 255));
  std::u16string wabs(outside.begin(), outside.end());
  EXPECT_EQ(GetSkinImage(wabs), nullptr);
  // The outside path is absolute, so its own leading slash continues the climb. Steps above the
  // root stay at the root, so there may be more of them than the folder is deep.
  std::string rel = "../../../../../../../../.." + outside;
  EXPECT_EQ(GetSkinImage(std::u16string(rel.begin(), rel.end())), nullptr);
}

TEST(LoadBitmapFileTest, ComposesOverOpaqueBlack) {
  TempDir dir;
  WriteAll(dir / "half.png", SolidPng(1, 1, 200, 100, 0, 128));
  std::string p = dir / "half.png";
  HBITMAP b = LoadBitmapFile(std::u16string(p.begin(), p.end()));
  ASSERT_NE(b, nullptr);
  DIBSECTION ds;
  ASSERT_TRUE(GetObjectW(b, sizeof ds, &ds));
  // The bitmap is a single 32-bit pixel, read as one word with alpha in the top byte; the expected
  // 100 and 50 appear there as 0x64 and 0x32.
  uint32_t px = *static_cast<uint32_t*>(ds.dsBm.bmBits);
  EXPECT_EQ(px, 0xFF643200u);  // 200 * 129 >> 8 = 100, 100 * 129 >> 8 = 50, opaque
  DeleteObject(b);
  EXPECT_EQ(LoadBitmapFile(u"/nonexistent/x.png"), nullptr);
}

}  // namespace

namespace {

// A 1 x 1 GIF with one frame per delay (hundredths of a second).
std::vector<uint8_t> AnimatedGif(const std::vector<int>& delays) {
  std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,
                            0xFF, 0xFF, 0xFF, 0, 0, 0};  // two-colour global table
  for (int d : delays) {
    // The delay is written low byte first: 20 hundredths become the bytes 20 and 0, and 300 would
    // become 44 and 1.
    g.insert(g.end(), {0x21, 0xF9, 4, 0x04, static_cast<uint8_t>(d & 0xFF), static_cast<uint8_t>(d >> 8), 0, 0});
    g.insert(g.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0});
    g.insert(g.end(), {2, 2, 0x44, 0x01, 0});
  }
  g.push_back(0x3B);
  return g;
}

TEST_F(SkinTest, AnimatedGifDelaysAndStillImages) {
  UsePackage(false);
  std::string gif = dir / "spin.gif";
  WriteAll(gif, AnimatedGif({0, 5, 20}));
  AnimatedImage a;
  ASSERT_TRUE(a.Load(std::u16string(gif.begin(), gif.end())));
  EXPECT_TRUE(a.IsAnimated());
  EXPECT_EQ(a.frame_count(), 3u);
  // Delays come back in milliseconds and short ones are raised to 100: 0 gives 100, 5 (50 ms)
  // gives 100, and 20 gives 200.
  EXPECT_EQ(a.delays(), (std::vector<int>{100, 100, 200}));
  a.SelectFrame(2);
  EXPECT_EQ(a.current_frame(), 2);
  a.SelectFrame(3);  // out of range
  EXPECT_EQ(a.current_frame(), 2);
  std::string still = dir / "still.png";
  WriteAll(still, SolidPng(2, 2, 1, 2, 3, 255));
  // Loading into the same object must replace what the GIF left behind: the delays are gone and
  // the current frame, 2 until now, is 0 again.
  ASSERT_TRUE(a.Load(std::u16string(still.begin(), still.end())));
  EXPECT_FALSE(a.IsAnimated());
  EXPECT_TRUE(a.delays().empty());
  a.SelectFrame(0);
  EXPECT_EQ(a.current_frame(), 0);
  EXPECT_FALSE(a.Load(u""));
  EXPECT_FALSE(a.Load(u"/nonexistent/none.gif"));
  EXPECT_FALSE(a.DrawFrame(nullptr, ZuRect(0, 0, 1, 1), -1));
}

TEST_F(SkinTest, PackageImagesAsGdiplusImages) {
  UsePackage(true);
  std::string pkg = dir / "reader.res";
  ASSERT_TRUE(WriteZip(pkg, {{"default/anim/wait.gif", AnimatedGif({10, 10})}}));
  EXPECT_EQ(Read(pkg, "none"), "<null>");
  AnimatedImage a;
  ASSERT_TRUE(a.Load(u"anim\\wait.gif"));
  EXPECT_EQ(a.frame_count(), 2u);
  EXPECT_EQ(a.delays(), (std::vector<int>{100, 100}));
  EXPECT_FALSE(a.Load(u"anim\\missing.gif"));
  UsePackage(false);
  // The package is still open and still holds this entry, so the null comes from the mode and not
  // from a missing file.
  EXPECT_EQ(LoadSkinGdipImage(u"anim\\wait.gif"), nullptr);  // package mode only
}

}  // namespace
