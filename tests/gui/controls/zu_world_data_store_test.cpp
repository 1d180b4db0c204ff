/*
 * Checks two things: the reader that turns little-endian UTF-16 bytes into time zone records, and
 * the process-wide WorldData store. The reader tests build bytes with Le and compare the strings
 * that come back; one of them supplies its bytes through a document callback instead. The store
 * lives until the at-exit callbacks run, so the store tests put a ShadowingAtExitManager in scope
 * before they first ask for it.
 */
#include "gui/controls/zu_world_data_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "base/at_exit.h"

namespace {

using Strings = std::vector<std::u16string>;

// The text is written low byte first whatever the mark, so u"a" gives FF FE 61 00 by default. A
// different mark therefore changes nothing but the mark.
std::vector<uint8_t> Le(const std::u16string& text, std::vector<uint8_t> mark = {0xFF, 0xFE}) {
  std::vector<uint8_t> out = mark;
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c & 0xff));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

Strings Records(const std::vector<uint8_t>& bytes) { return ReadTimeZoneRecords(bytes.data(), bytes.size()); }

// In "GMT+08:00 Beijing" the first colon is at index 6, so the cut falls after index 8. With fewer
// than two characters behind the colon the record stays whole. Empty text still gives one empty
// record.
TEST(TimeZoneFileTest, RecordsSplitAtEveryAt) {
  const struct {
    std::u16string text;
    Strings want;
  } cases[] = {
      {u"Beijing@Tokyo@Paris", {u"Beijing", u"Tokyo", u"Paris"}},
      {u"a@@c", {u"a", u"", u"c"}},
      {u"a@b@", {u"a", u"b", u""}},
      {u"", {u""}},
      // Only the last record is cut, after the two characters that follow its first ":".
      {u"x:123@GMT+08:00\r\n", {u"x:123", u"GMT+08:00"}},
      {u"GMT+08:00 Beijing", {u"GMT+08:00"}},
      {u"no colon here", {u"no colon here"}},
      {u"GMT+08:", {u"GMT+08:"}},
      {u"GMT+08:0", {u"GMT+08:0"}},
      {u"GMT+08:00", {u"GMT+08:00"}},
      {u"(GMT+08:00) 北京@中国", {u"(GMT+08:00) 北京", u"中国"}},
      {std::u16string(u"a@b\0@c", 6), {u"a", u"b"}},  // the text ends at the first U+0000
  };
  for (const auto& c : cases) EXPECT_EQ(Records(Le(c.text)), c.want) << c.text.size();
}

TEST(TimeZoneFileTest, OnlyTheLittleEndianMarkIsRead) {
  EXPECT_TRUE(Records(Le(u"GMT+08:00", {0xFE, 0xFF})).empty());
  EXPECT_TRUE(Records(Le(u"GMT+08:00", {0xEF, 0xBB, 0xBF})).empty());
  EXPECT_TRUE(Records(Le(u"GMT+08:00", {})).empty());
  EXPECT_TRUE(Records({0xFF}).empty());
  EXPECT_TRUE(ReadTimeZoneRecords(nullptr, 10).empty());
  // Le gives 8 bytes here; the ninth has no partner and is dropped without spoiling "b".
  std::vector<uint8_t> odd = Le(u"a@b");
  odd.push_back('c');  // half a code unit is not text
  EXPECT_EQ(Records(odd), (Strings{u"a", u"b"}));
}

TEST(TimeZoneFileTest, LoadAsksTheDocumentReader) {
  std::u16string asked;
  std::vector<uint8_t> bytes = Le(u"GMT-12:00@GMT+14:00\r\n");
  Strings got = LoadTimeZoneRecords([&](const std::u16string& name, size_t* length) -> uint8_t* {
    asked = name;
    // The array is handed over with the return value; the test keeps no pointer to it.
    uint8_t* data = new uint8_t[bytes.size()];
    std::memcpy(data, bytes.data(), bytes.size());
    *length = bytes.size();
    return data;
  });
  EXPECT_EQ(asked, u"world/timezone.data");
  EXPECT_EQ(got, (Strings{u"GMT-12:00", u"GMT+14:00"}));
  EXPECT_TRUE(LoadTimeZoneRecords([](const std::u16string&, size_t* length) -> uint8_t* {
                *length = 0;
                return nullptr;
              }).empty());
}

TEST(WorldDataStoreTest, OneStoreUntilTheAtExitCallbacksRun) {
  {
    base::ShadowingAtExitManager at_exit;
    WorldData* a = GetWorldData();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetWorldData(), a);
    // Before any load the store is empty: no name, no flag, no cities.
    EXPECT_EQ(a->GetCountryName("cn"), u"");
    EXPECT_FALSE(a->HasFlagOffset("cn"));
    EXPECT_EQ(a->GetCities("CN"), nullptr);
    // The flag offset and the loaded state set here are what the second store must not show. Load
    // counts as done even though the reader supplies nothing.
    std::vector<uint8_t> css = Le(u".cn{-24px 0px}");
    a->ParseImageCss(css.data(), css.size());
    a->Load([](const std::u16string&, size_t* length) -> uint8_t* {
      *length = 0;
      return nullptr;
    });
    EXPECT_TRUE(a->loaded());
  }
  // The manager deleted it; the next call makes a fresh, empty one.
  base::ShadowingAtExitManager at_exit;
  // State is compared, not addresses, because the allocator may reuse the deleted store's address.
  WorldData* b = GetWorldData();
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(b->loaded());
  EXPECT_FALSE(b->HasFlagOffset("cn"));
}

TEST(WorldDataStoreTest, ThreadsAskingAtOnceShareOneStore) {
  base::ShadowingAtExitManager at_exit;
  constexpr int kThreads = 8;
  WorldData* seen[kThreads] = {};
  std::vector<std::thread> threads;
  // Each thread writes its own slot and is joined before the slots are read, so no lock is needed.
  for (int i = 0; i < kThreads; ++i) threads.emplace_back([&seen, i] { seen[i] = GetWorldData(); });
  for (std::thread& t : threads) t.join();
  ASSERT_NE(seen[0], nullptr);
  for (WorldData* w : seen) EXPECT_EQ(w, seen[0]);
}

}  // namespace
