// The widget arena: size classes, reuse of freed objects, the switch to aligned huge chunks, the
// objects it refuses, and use from several threads. Each test runs on an arena of its own.
#include "gui/core/zu_widget_arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

bool Aligned(const void* p, size_t a) { return reinterpret_cast<uintptr_t>(p) % a == 0; }

TEST(ZuSlabArenaTest, SizesRoundToTheGranuleAndObjectsDoNotOverlap) {
  // The third argument is how many bytes may be reserved in small chunks before the huge ones
  // start; at 1 GB this test never reaches the switch.
  ZuSlabArena arena(64 * 1024, 2 * 1024 * 1024, 1 << 30);
  struct Case {
    size_t size;
    size_t rounded;
  };
  // Sizes go up to the next multiple of 16: 552 is 34.5 granules, so it takes 35, which is 560
  // bytes.
  const Case cases[] = {{1, 16}, {16, 16}, {17, 32}, {552, 560}, {4095, 4096}, {4096, 4096}};
  std::vector<std::pair<char*, size_t>> taken;
  size_t expected = 0;
  for (const Case& c : cases) {
    char* p = static_cast<char*>(arena.Allocate(c.size));
    ASSERT_NE(p, nullptr) << c.size;
    EXPECT_TRUE(Aligned(p, ZuSlabArena::kGranule)) << c.size;
    std::memset(p, 0xA5, c.size);
    taken.emplace_back(p, c.size);
    expected += c.rounded;
    EXPECT_EQ(arena.BytesInUse(), expected) << c.size;
  }
  for (size_t i = 0; i < taken.size(); ++i)
    for (size_t j = i + 1; j < taken.size(); ++j) {
      const bool apart = taken[i].first + taken[i].second <= taken[j].first ||
                         taken[j].first + taken[j].second <= taken[i].first;
      EXPECT_TRUE(apart) << i << " " << j;
    }
  // Free gets the requested size, not the rounded one, and must round it the same way for the
  // total to come back to 0.
  for (auto& [p, size] : taken) arena.Free(p, size);
  EXPECT_EQ(arena.BytesInUse(), 0u);
}

TEST(ZuSlabArenaTest, AFreedObjectServesTheNextOfItsClassOnly) {
  ZuSlabArena arena(64 * 1024, 2 * 1024 * 1024, 1 << 30);
  void* a = arena.Allocate(552);
  void* b = arena.Allocate(552);
  arena.Free(a, 552);
  // Another class does not take it.
  void* other = arena.Allocate(712);
  EXPECT_NE(other, a);
  // Sizes of the same class do (552 and 548 both round to 560).
  EXPECT_EQ(arena.Allocate(548), a);
  EXPECT_NE(arena.Allocate(552), b);
  // Live here are b, the reused a and the last object at 560 each, plus 712 rounded to 720: 2400
  // bytes.
  EXPECT_EQ(arena.BytesInUse(), 560u * 3 + 720u);
}

TEST(ZuSlabArenaTest, RefusesWhatItDoesNotServe) {
  ZuSlabArena arena(64 * 1024, 2 * 1024 * 1024, 1 << 30);
  EXPECT_EQ(arena.Allocate(0), nullptr);
  EXPECT_EQ(arena.Allocate(ZuSlabArena::kMaxArenaObject + 1), nullptr);
  arena.Free(nullptr, 32);  // nothing happens
  EXPECT_EQ(arena.BytesInUse(), 0u);
  EXPECT_EQ(arena.BytesReserved(), 0u);
}

TEST(ZuSlabArenaTest, LaterChunksAreLargeAndAlignedToTheirSize) {
  const size_t kSmall = 64 * 1024, kHuge = 2 * 1024 * 1024;
  ZuSlabArena arena(kSmall, kHuge, 2 * kSmall);
  // Fill the two small chunks (16 objects of 4 KB each).
  std::vector<void*> objects;
  // 32 objects of 4096 bytes are exactly 2 * 64 KB, which only fits if a chunk spends none of its
  // space on bookkeeping.
  for (int i = 0; i < 32; ++i) objects.push_back(arena.Allocate(4096));
  EXPECT_EQ(arena.BytesReserved(), 2 * kSmall);
  void* first_huge = arena.Allocate(4096);
  EXPECT_EQ(arena.BytesReserved(), 2 * kSmall + kHuge);
  EXPECT_TRUE(Aligned(first_huge, kHuge));
  // Every byte of it is usable.
  std::memset(first_huge, 1, 4096);
  // A huge chunk holds 2 MB / 4096 = 512 objects; first_huge is one, so the loop starts at 1 and
  // takes the other 511.
  for (int i = 1; i < static_cast<int>(kHuge / 4096); ++i) ASSERT_NE(arena.Allocate(4096), nullptr);
  EXPECT_EQ(arena.BytesReserved(), 2 * kSmall + kHuge);
  arena.Allocate(16);
  EXPECT_EQ(arena.BytesReserved(), 2 * kSmall + 2 * kHuge);
}

TEST(ZuSlabArenaTest, ThreadsShareItWithoutHandingAnObjectOutTwice) {
  ZuSlabArena arena(64 * 1024, 2 * 1024 * 1024, 1 << 20);
  constexpr int kThreads = 4, kObjects = 5000;
  std::vector<std::thread> threads;
  // Each thread writes only its own element, so the counts need no lock; they are read after the
  // joins.
  std::vector<int> bad(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&arena, &bad, t] {
      std::vector<uint32_t*> mine;
      for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < kObjects; ++i) {
          // Per round a thread takes 1250 objects each of 48, 64, 80 and 96 bytes, 360000 bytes in
          // all; four threads holding theirs together pass the 1 MB limit, so the switch to huge
          // chunks can happen under contention.
          auto* p = static_cast<uint32_t*>(arena.Allocate(48 + 16 * (i % 4)));
          p[0] = static_cast<uint32_t>(t);
          p[1] = static_cast<uint32_t>(i);
          mine.push_back(p);
        }
        // The stamps are checked only once the whole batch is held, so an object given to two
        // threads shows up as a foreign or wrong stamp.
        for (size_t i = 0; i < mine.size(); ++i)
          if (mine[i][0] != static_cast<uint32_t>(t) || mine[i][1] != i) ++bad[t];
        for (size_t i = 0; i < mine.size(); ++i) arena.Free(mine[i], 48 + 16 * (i % 4));
        mine.clear();
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(bad[t], 0) << t;
  EXPECT_EQ(arena.BytesInUse(), 0u);
}

}  // namespace
