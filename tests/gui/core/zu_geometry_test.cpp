/*
 * Checks the integer arithmetic of the rectangle, size and point types by building values directly
 * and comparing results, with no window involved. Right and bottom edges lie outside a rectangle,
 * so touching ones share nothing. The move and size test carries one rectangle through a chain of
 * changes, so its later numbers depend on the earlier calls.
 */
#include <gtest/gtest.h>

#include "common/zu_geometry.h"

namespace {

TEST(ZuRect, EdgesAreExclusive) {
  ZuRect r(0, 0, 10, 10);
  EXPECT_TRUE(r.Contains(9, 9));
  EXPECT_TRUE(r.Contains(0, 0));
  EXPECT_FALSE(r.Contains(10, 5));
  EXPECT_FALSE(r.Contains(5, 10));
  EXPECT_FALSE(r.Contains(-1, 5));
}

TEST(ZuRect, TouchingRectanglesDoNotIntersect) {
  ZuRect a(0, 0, 10, 10), b(10, 0, 20, 10);
  EXPECT_FALSE(a.Intersects(b));
  EXPECT_EQ(a.Intersect(b), ZuRect(0, 0, 0, 0));
  ZuRect c(5, 5, 15, 15);
  EXPECT_TRUE(a.Intersects(c));
  EXPECT_EQ(a.Intersect(c), ZuRect(5, 5, 10, 10));
}

TEST(ZuRect, UnionSkipsEmptyRectangles) {
  // Zero width alone makes this empty, despite its height of 50, so its far corner must not
  // stretch the union.
  ZuRect far_empty(1000, 1000, 1000, 1050);
  ZuRect small(5, 5, 6, 6);
  EXPECT_EQ(far_empty.Union(small), small);
  EXPECT_EQ(small.Union(far_empty), small);
  EXPECT_EQ(ZuRect(0, 0, 2, 2).Union(ZuRect(5, 1, 7, 9)), ZuRect(0, 0, 7, 9));
}

TEST(ZuRect, EmptyMeansZeroNotNegative) {
  EXPECT_FALSE(ZuRect(10, 0, 5, 5).IsEmpty());
  EXPECT_TRUE(ZuRect(3, 0, 3, 5).IsEmpty());
  EXPECT_TRUE(ZuRect(0, 4, 9, 4).IsEmpty());
  EXPECT_EQ(ZuRect(10, 0, 5, 5).Width(), -5);
}

TEST(ZuRect, FormsAAndBOfFourNumbers) {
  ZuRect a = ZuRect().SetXYWH(1, 2, 3, 4);  // form A
  EXPECT_EQ(a, ZuRect(1, 2, 4, 6));
  EXPECT_EQ(a.Width(), 3);
  EXPECT_EQ(a.Height(), 4);
  ZuRect area(0, 0, 100, 100);
  // The third and fourth numbers are the far insets themselves: right is 100 - 3 = 97, bottom 100
  // - 4 = 96.
  EXPECT_EQ(ZuRect(area).DeflateByPadding(a), ZuRect(1, 2, 97, 96));

  ZuRect b = ZuRect().SetXYWH(1, 2, 1 + 3, 2 + 4);  // form B
  EXPECT_EQ(b, ZuRect(1, 2, 5, 8));
  EXPECT_EQ(b.Width(), 4);
  EXPECT_EQ(b.Height(), 6);
  // Here b's width and height already include the near insets: width 100 - 4 = 96 from left 1
  // gives right 97, the same content as form A.
  ZuRect content = ZuRect().SetXYWH(area.left + b.left, area.top + b.top, area.Width() - b.Width(),
                                    area.Height() - b.Height());
  EXPECT_EQ(content, ZuRect(1, 2, 97, 96));
}

TEST(ZuRect, MovesAndSizes) {
  ZuRect r(7, 7, 9, 9);
  EXPECT_EQ(r.SetOriginAndSize(10, 20, 30, 40), ZuRect(10, 20, 40, 60));
  r.Offset(-10, 5);
  EXPECT_EQ(r, ZuRect(0, 25, 30, 65));
  r.MoveTo(1, 1);
  EXPECT_EQ(r, ZuRect(1, 1, 31, 41));
  r.Deflate(1, 2, 3, 4);
  EXPECT_EQ(r, ZuRect(2, 3, 28, 37));
  EXPECT_EQ(r.SetSize(5, 6), ZuRect(2, 3, 7, 9));
  // Being narrower is enough, although the first rectangle is far taller.
  EXPECT_TRUE(ZuRect(0, 0, 5, 50).IsSmallerThan(ZuRect(0, 0, 6, 1)));
  EXPECT_FALSE(ZuRect(0, 0, 6, 6).IsSmallerThan(ZuRect(0, 0, 6, 6)));
  ZuRect out;
  EXPECT_EQ(r.CopyTo(&out), &out);
  EXPECT_EQ(out, r);
  EXPECT_TRUE(r.TopLeft().Equals(ZuPoint(2, 3)));
}

TEST(ZuSizeAndPoint, ClampAndWrap) {
  ZuSize s(-3, 4);
  EXPECT_EQ(s, ZuSize(0, 4));
  s.SetHeight(-1);
  EXPECT_EQ(s.height, 0);
  // The low word is widened without a sign, so 0xFFFF reads as 65535 and not -1.
  ZuPoint p = ZuPoint::FromLParam(MAKELPARAM(0xFFFF, 12));
  EXPECT_EQ(p.x, 65535);
  EXPECT_EQ(p.y, 12);
  p.Offset(-5, 3);
  EXPECT_TRUE(p.Equals(ZuPoint(65530, 15)));
  EXPECT_TRUE(p.NotEquals(ZuPoint(0, 0)));
}

}  // namespace
