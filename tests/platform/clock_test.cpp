/*
 * Checks that monotonic time stands still under a live TestClock until advanced, and that two
 * successive real readings never decrease.
 */
#include <gtest/gtest.h>

#include "test_support/test_clock.h"

TEST(Clock, TestClockMovesOnlyWhenAdvanced) {
  base::TestClock clock;
  int64_t t0 = base::MonotonicMicros();
  EXPECT_EQ(base::MonotonicMicros(), t0);
  clock.AdvanceMillis(60000);
  EXPECT_EQ(base::MonotonicMillis(), t0 / 1000 + 60000);
}

TEST(Clock, RealClockNeverGoesBack) {
  int64_t a = base::MonotonicMicros();
  int64_t b = base::MonotonicMicros();
  EXPECT_LE(a, b);
}
