// Regions and the pure RECT helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32.h"
#include "platform/win/gdi_internal.h"

namespace {

// Renders a region as rows of '#' and '.' over [0, w) x [0, h), for readable expectations.
std::string Raster(HRGN rgn, int w, int h) {
  // Each row gives w characters and a newline, so a 6 by 3 raster is a 21-character string.
  std::string s;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) s += PtInRegion(rgn, x, y) ? '#' : '.';
    s += '\n';
  }
  return s;
}

// Frees a region when the scope ends, even after a failed assertion. The handle must not be
// deleted by hand as well, and copying the struct would delete it twice.
struct RgnDeleter {
  HRGN h;
  ~RgnDeleter() { DeleteObject(h); }
};

// In the XOR row 1, a covers columns 0 to 3 and b covers 2 to 5. The shared 2 and 3 drop out,
// which leaves "##..##". AND keeps a single 2 by 1 rectangle, hence SIMPLEREGION.
TEST(GdiRegion, CombineModes) {
  // a = [0,4) x [0,2), b = [2,6) x [1,3)
  struct Case {
    int mode;
    int complexity;
    const char* raster;
  } cases[] = {
      {RGN_AND, SIMPLEREGION, "......\n..##..\n......\n"},
      {RGN_OR, COMPLEXREGION, "####..\n######\n..####\n"},
      {RGN_XOR, COMPLEXREGION, "####..\n##..##\n..####\n"},
      {RGN_DIFF, COMPLEXREGION, "####..\n##....\n......\n"},
      {RGN_COPY, SIMPLEREGION, "####..\n####..\n......\n"},
  };
  for (const Case& c : cases) {
    // CombineRgn writes into an existing region and does not create one, so d starts as an empty
    // placeholder.
    HRGN a = CreateRectRgn(0, 0, 4, 2), b = CreateRectRgn(2, 1, 6, 3), d = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(d, a, b, c.mode), c.complexity) << c.mode;
    EXPECT_EQ(Raster(d, 6, 3), c.raster) << c.mode;
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(d);
  }
}

TEST(GdiRegion, CombineIntoOperandAndNormalisedBands) {
  HRGN a = CreateRectRgn(0, 0, 2, 2), b = CreateRectRgn(2, 0, 4, 2);
  // Combining into a changes what the region holds but not its handle, so da still frees the right
  // object.
  RgnDeleter da{a}, db{b};
  // Touching rectangles merge into one simple region; the destination may be an operand.
  EXPECT_EQ(CombineRgn(a, a, b, RGN_OR), SIMPLEREGION);
  RECT box;
  EXPECT_EQ(GetRgnBox(a, &box), SIMPLEREGION);
  EXPECT_TRUE(box.left == 0 && box.top == 0 && box.right == 4 && box.bottom == 2);
  // c is built in one step with the merged extents. EqualRgn therefore shows that the result of
  // the union does not depend on how it was put together.
  HRGN c = CreateRectRgn(0, 0, 4, 2);
  RgnDeleter dc{c};
  EXPECT_TRUE(EqualRgn(a, c));
  // Removing everything leaves a null region with an empty box.
  EXPECT_EQ(CombineRgn(a, a, c, RGN_DIFF), NULLREGION);
  EXPECT_EQ(GetRgnBox(a, &box), NULLREGION);
  EXPECT_EQ(box.right - box.left, 0);
}

TEST(GdiRegion, RoundRectCornersAreCut) {
  // The last two arguments are the full width and height of the corner ellipse, so the corner
  // radius is 4. In row 0 the pixel centre is 3.5 above the arc's centre, the arc starts at x = 4
  // - sqrt(16 - 12.25), about 2.06, and two pixels are cut.
  HRGN r = CreateRoundRectRgn(0, 0, 10, 8, 8, 8);
  RgnDeleter d{r};
  EXPECT_EQ(Raster(r, 10, 8),
            "..######..\n"
            ".########.\n"
            "##########\n"
            "##########\n"
            "##########\n"
            "##########\n"
            ".########.\n"
            "..######..\n");
  RECT box;
  EXPECT_EQ(GetRgnBox(r, &box), COMPLEXREGION);
  // The middle rows reach both sides, so cutting the corners leaves the bounding box at its full
  // size.
  EXPECT_TRUE(box.left == 0 && box.top == 0 && box.right == 10 && box.bottom == 8);
  // Radius 0 is a plain rectangle; an ellipse larger than the box is clamped to it.
  HRGN plain = CreateRoundRectRgn(0, 0, 5, 5, 0, 0);
  RgnDeleter dp{plain};
  HRGN rect = CreateRectRgn(0, 0, 5, 5);
  RgnDeleter dr{rect};
  EXPECT_TRUE(EqualRgn(plain, rect));
  // Clamped to 4 by 4, the ellipse is a circle of radius 2 about (2, 2). The centre of pixel (0,
  // 0) lies about 2.12 away and falls outside.
  HRGN big = CreateRoundRectRgn(0, 0, 4, 4, 100, 100);
  RgnDeleter db{big};
  EXPECT_FALSE(PtInRegion(big, 0, 0));
  EXPECT_TRUE(PtInRegion(big, 2, 2));
}

TEST(GdiRegion, QueriesAndOffsets) {
  HRGN r = CreateRectRgn(10, 10, 20, 20);
  RgnDeleter d{r};
  EXPECT_TRUE(PtInRegion(r, 10, 10));
  EXPECT_FALSE(PtInRegion(r, 20, 15));  // right edge excluded
  // in overlaps the region from 15 to 20 on both axes. out begins at x = 20, the excluded right
  // edge, so they share no pixel.
  RECT in{15, 15, 30, 30}, out{20, 0, 30, 30};
  EXPECT_TRUE(RectInRegion(r, &in));
  EXPECT_FALSE(RectInRegion(r, &out));
  // The x range 10..20 moves to 0..10 and the y range 10..20 to 15..25.
  EXPECT_EQ(OffsetRgn(r, -10, 5), SIMPLEREGION);
  RECT box;
  GetRgnBox(r, &box);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 15);
  EXPECT_EQ(box.right, 10);
  EXPECT_EQ(box.bottom, 25);
  EXPECT_TRUE(SetRectRgn(r, 5, 5, 1, 1));  // inverted corners are normalised
  GetRgnBox(r, &box);
  EXPECT_EQ(box.left, 1);
  EXPECT_EQ(box.bottom, 5);
  HRGN ind = CreateRectRgnIndirect(&in);
  RgnDeleter di{ind};
  EXPECT_TRUE(PtInRegion(ind, 29, 29));
}

TEST(GdiRegion, BadHandlesFail) {
  HRGN bogus = reinterpret_cast<HRGN>(static_cast<uintptr_t>(0xDEAD0));
  HRGN r = CreateRectRgn(0, 0, 1, 1);
  HBRUSH brush = CreateSolidBrush(0);
  RECT box;
  // Clears the thread's last error, so that the code read below must come from the failed
  // CombineRgn.
  SetLastError(0);
  EXPECT_EQ(CombineRgn(r, bogus, r, RGN_OR), RGN_ERROR);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(CombineRgn(r, r, nullptr, RGN_AND), RGN_ERROR);
  EXPECT_EQ(CombineRgn(r, r, r, 99), RGN_ERROR);
  // A brush is not a region.
  EXPECT_EQ(CombineRgn(r, r, reinterpret_cast<HRGN>(brush), RGN_OR), RGN_ERROR);
  EXPECT_EQ(OffsetRgn(bogus, 1, 1), RGN_ERROR);
  EXPECT_EQ(GetRgnBox(bogus, &box), RGN_ERROR);
  EXPECT_FALSE(PtInRegion(bogus, 0, 0));
  EXPECT_FALSE(RectInRegion(nullptr, &box));
  EXPECT_FALSE(SetRectRgn(bogus, 0, 0, 1, 1));
  EXPECT_FALSE(EqualRgn(r, bogus));
  // A deleted region's handle is dead.
  EXPECT_TRUE(DeleteObject(r));
  // No object is created between the delete and these calls, so the old handle value cannot have
  // been given to a new one.
  EXPECT_EQ(OffsetRgn(r, 1, 1), RGN_ERROR);
  EXPECT_FALSE(DeleteObject(r));
  DeleteObject(brush);
}

TEST(GdiRect, Helpers) {
  RECT a, b, r;
  SetRect(&a, 0, 0, 10, 10);
  SetRect(&b, 5, 5, 15, 15);
  EXPECT_TRUE(IntersectRect(&r, &a, &b));
  EXPECT_TRUE(r.left == 5 && r.top == 5 && r.right == 10 && r.bottom == 10);
  // b now starts at x = 10, where a ends, so there is no common area and r must come back empty.
  SetRect(&b, 10, 0, 20, 10);  // touching only
  EXPECT_FALSE(IntersectRect(&r, &a, &b));
  EXPECT_TRUE(IsRectEmpty(&r));
  EXPECT_TRUE(UnionRect(&r, &a, &b));
  EXPECT_TRUE(r.left == 0 && r.right == 20);
  RECT empty;
  SetRectEmpty(&empty);
  // An empty rectangle adds nothing to a union. Otherwise its zero corner would stretch results
  // that lie away from the origin.
  EXPECT_TRUE(UnionRect(&r, &empty, &a));
  EXPECT_TRUE(EqualRect(&r, &a));
  EXPECT_FALSE(UnionRect(&r, &empty, &empty));

  // SubtractRect: only a full-width or full-height cut shrinks the rectangle.
  struct Case {
    RECT sub;
    RECT want;
    BOOL ok;
  } cases[] = {
      {{0, 0, 10, 4}, {0, 4, 10, 10}, TRUE},
      {{-5, 6, 15, 20}, {0, 0, 10, 6}, TRUE},
      {{0, -1, 3, 11}, {3, 0, 10, 10}, TRUE},
      {{2, 2, 4, 4}, {0, 0, 10, 10}, TRUE},
      {{-1, -1, 11, 11}, {0, 0, 0, 0}, FALSE},
  };
  // A cut of {0,0,10,4} spans the width of a, so the top moves down to 4. {2,2,4,4} would leave a
  // hole, which one RECT cannot describe, so a comes back whole.
  for (const Case& c : cases) {
    EXPECT_EQ(SubtractRect(&r, &a, &c.sub), c.ok);
    EXPECT_TRUE(EqualRect(&r, &c.want)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }

  r = a;
  // A positive amount grows both sides and a negative one shrinks them: x becomes 0 - 2 to 10 + 2,
  // y becomes 0 + 3 to 10 - 3.
  InflateRect(&r, 2, -3);
  EXPECT_TRUE(r.left == -2 && r.top == 3 && r.right == 12 && r.bottom == 7);
  OffsetRect(&r, 2, 1);
  EXPECT_TRUE(r.left == 0 && r.top == 4);
  EXPECT_TRUE(PtInRect(&a, POINT{0, 0}));
  EXPECT_FALSE(PtInRect(&a, POINT{10, 5}));
  CopyRect(&r, &b);
  EXPECT_TRUE(EqualRect(&r, &b));
  // Null pointers fail instead of crashing.
  EXPECT_FALSE(SetRect(nullptr, 0, 0, 1, 1));
  EXPECT_FALSE(IntersectRect(&r, nullptr, &a));
  EXPECT_FALSE(PtInRect(nullptr, POINT{0, 0}));
  EXPECT_TRUE(IsRectEmpty(nullptr));
  EXPECT_FALSE(EqualRect(nullptr, &a));
}

}  // namespace
