/*
 * Checks how the growable array grows, replaces elements and behaves when memory runs out, then
 * how a position walks an array of runs. The array cases start from an empty array, so the
 * expected capacities follow from the calls in the test itself. The run cases build runs with
 * FillRuns or by hand, bind a CRunPosition to them and move it, each step starting where the last
 * one left off.
 */
#include "richtext/store/run_arrays.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The extra member makes an element larger than a CTxtRun, so the walks below come out right only
// when they step by the array's element size.
struct TestRun : CTxtRun {
  LONG tag;
};

void FillRuns(CArray<TestRun>* a, std::initializer_list<LONG> lengths) {
  for (LONG cch : lengths) a->Add(1)->_cch = cch;
}

TEST(ArrayBase, GrowsInStepsOfEight) {
  struct Case {
    LONG add;
    LONG alloc;
  } cases[] = {{1, 8}, {8, 16}, {9, 16}, {15, 16}, {16, 24}};
  // From an empty array the capacity becomes the next multiple of eight above the new count: 9
  // gives 16, and exactly 8 also gives 16.
  for (const Case& c : cases) {
    CArray<LONG> a;
    LONG* p = a.Add(c.add);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(a.AllocCount(), c.alloc) << "add " << c.add;
    for (LONG i = 0; i < c.add; i++) EXPECT_EQ(p[i], 0);  // added elements are zero-filled
  }
}

TEST(ArrayBase, ReplaceElementsRemovesToEndAndShrinks) {
  CArray<LONG> a;
  a.Add(32);
  // Add(32) has already reserved 40, so these eight fill the array without growing it.
  a.Add(8);
  for (LONG i = 0; i < 40; i++) a[i] = i;
  ASSERT_EQ(a.AllocCount(), 40);
  CArray<LONG> empty;
  EXPECT_EQ(a.ReplaceElements(20, -1, empty), 1);
  EXPECT_EQ(a.Count(), 20);
  EXPECT_EQ(a.AllocCount(), 24);
  EXPECT_EQ(a[19], 19);
}

TEST(ArrayBase, ReplaceElementsOverwritesInsertsAndRemoves) {
  CArray<LONG> a;
  a.Add(5);
  for (LONG i = 0; i < 5; i++) a[i] = i;  // 0 1 2 3 4
  CArray<LONG> src;
  src.Add(3);
  src[0] = 10, src[1] = 11, src[2] = 12;
  EXPECT_EQ(a.ReplaceElements(1, 1, src), 1);  // 0 10 11 12 2 3 4
  ASSERT_EQ(a.Count(), 7);
  LONG want[] = {0, 10, 11, 12, 2, 3, 4};
  for (LONG i = 0; i < 7; i++) EXPECT_EQ(a[i], want[i]);
  EXPECT_EQ(a.ReplaceElements(0, 4, src), 1);  // 10 11 12 2 3 4
  ASSERT_EQ(a.Count(), 6);
  EXPECT_EQ(a[3], 2);
}

TEST(ArrayBase, FailedGrowthLeavesArrayUnchanged) {
  CArray<LONG> a;
  a.Add(1);
  a.Add(7);
  ASSERT_EQ(a.AllocCount(), 8);
  a[7] = 77;
  // Count and capacity are both 8, so one more element needs memory; 0 makes the next allocation
  // fail and -1 turns the failures off.
  QuorSetAllocFailAfterForTesting(0);
  EXPECT_EQ(a.Add(1), nullptr);
  EXPECT_EQ(a.InsertAt(2, 3), nullptr);
  QuorSetAllocFailAfterForTesting(-1);
  EXPECT_EQ(a.Count(), 8);
  EXPECT_EQ(a[7], 77);
}

TEST(ArrayBase, MoveBytesHandlesOverlapBothWays) {
  char buf[16] = "abcdefghijklmno";
  // Copying upwards from the front would overwrite bytes still to be read; the downward move of w
  // below needs the opposite order.
  CArrayBase::MoveBytes(buf, 8, buf + 2);
  EXPECT_EQ(std::string(buf, 10), "ababcdefgh");
  alignas(4) uint32_t w[6] = {1, 2, 3, 4, 5, 6};
  CArrayBase::MoveBytes(w + 1, 16, w);
  EXPECT_EQ(w[0], 2u);
  EXPECT_EQ(w[3], 5u);
}

TEST(RunPosition, AdvanceForwardAndBackward) {
  CArray<TestRun> runs;
  FillRuns(&runs, {5, 3, 4});
  CRunPosition rp(&runs);
  EXPECT_EQ(rp.AdvanceBy(5), 5);  // exactly the rest of a run that is not the last
  EXPECT_EQ(rp.RunIndex(), 1);
  EXPECT_EQ(rp.Offset(), 0);
  EXPECT_EQ(rp.AdvanceBy(100), 7);  // stops at the end of the last run
  EXPECT_EQ(rp.RunIndex(), 2);
  EXPECT_EQ(rp.Offset(), 4);
  EXPECT_EQ(rp.Position(), 12);
  EXPECT_EQ(rp.AdvanceBy(-4), -4);  // lands on a boundary: offset 0 of the later run
  EXPECT_EQ(rp.RunIndex(), 2);
  EXPECT_EQ(rp.Offset(), 0);

  CRunPosition rq(&runs);
  rq.AdvanceBy(3);
  EXPECT_EQ(rq.AdvanceBy(-5), -3);
  EXPECT_EQ(rq.Offset(), 0);
  EXPECT_EQ(rq.AdvanceBy(0), 0);
}

TEST(RunPosition, WithoutRunsIsAPlainOffset) {
  CRunPosition rp(nullptr);
  EXPECT_EQ(rp.AdvanceBy(7), 7);
  EXPECT_EQ(rp.AdvanceBy(-10), -7);
  EXPECT_EQ(rp.Offset(), 0);
  EXPECT_EQ(rp.CurrentRun(), nullptr);
}

TEST(RunPosition, SnapsAndRunBoundaries) {
  CArray<TestRun> runs;
  FillRuns(&runs, {5, 3, 4});
  CRunPosition rp(&runs);
  rp.AdvanceBy(5);
  // Position 5 can be held as run 0, offset 5 or as run 1, offset 0; snapping switches between the
  // two.
  EXPECT_EQ(rp.SnapBackward(), 5);
  EXPECT_EQ(rp.RunIndex(), 0);
  EXPECT_EQ(rp.Offset(), 5);
  EXPECT_EQ(rp.SnapForward(), 5);
  EXPECT_EQ(rp.RunIndex(), 1);

  rp.AdvanceBy(1);  // run 1, offset 1
  LONG c = 2;
  EXPECT_EQ(rp.CharsToRunBoundaries(12, &c, 100), 2 + 4);
  EXPECT_EQ(c, 2);
  c = 5;
  EXPECT_EQ(rp.CharsToRunBoundaries(12, &c, 100), 6);
  EXPECT_EQ(c, 2);  // only the runs that exist
  c = -2;
  EXPECT_EQ(rp.CharsToRunBoundaries(12, &c, 100), -6);
  EXPECT_EQ(c, -2);
  c = 3;
  EXPECT_EQ(rp.CharsToRunBoundaries(12, &c, 1), 2);  // stops once the maximum is reached
  EXPECT_EQ(c, 1);

  LONG cpStart = -1, cpEnd = -1;
  // The span 2..6 touches run 0 (0..5) and run 1 (5..8) and widens to their outer edges.
  rp.RunBounds(2, 6, &cpStart, &cpEnd);
  EXPECT_EQ(cpStart, 0);
  EXPECT_EQ(cpEnd, 8);
}

// Binding from the end lands where a walk from the start does, empty runs included.
TEST(RunPositionTest, BindingFromTheEndMatchesTheWalkFromTheStart) {
  for (std::vector<LONG> cchs : {std::vector<LONG>{5, 3, 4}, {5, 0, 3}, {5, 3, 0}, {0, 2, 0, 0, 7, 1}, {9}}) {
    CArray<CTxtRun> runs;
    LONG total = 0;
    for (LONG cch : cchs) {
      runs.Add(1)->_cch = cch;
      total += cch;
    }
    // The loop goes one past the end, so both ways of binding must agree there too.
    for (LONG cp = 0; cp <= total + 1; cp++) {
      CRunPosition a(&runs), b(&runs);
      a.BindToPosition(cp);
      b.BindToPosition(cp, total);
      EXPECT_EQ(a.RunIndex(), b.RunIndex()) << cp;
      EXPECT_EQ(a.Offset(), b.Offset()) << cp;
    }
  }
}

}  // namespace
