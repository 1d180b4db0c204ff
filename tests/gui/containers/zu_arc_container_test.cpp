/*
 * Places children in a ZuArcWidgetContainer and checks the sectors and bounds they receive.
 * Children attach by being built with the container as parent, and SetPos then runs the layout
 * that hands each arc its start, sweep and radius. The fixture arcs record these values, so the
 * expectations read them back from the children.
 */
#include <gtest/gtest.h>

#include "container_fixtures.h"
#include "gui/core/zu_arc_container.h"

namespace {

using namespace containers_test;

struct ArcCase {
  const char* name;
  std::vector<int> percents;  // -1: a plain child
  const char* origin;
  std::vector<std::pair<double, double>> sectors;  // start, sweep of each arc in order
  bool texts_cleared;
};

TEST(ArcContainerTest, SectorsFromPercents) {
  // Starts run on without wrapping: from 90 a half circle ends at 270, and the last quarter starts
  // at 360, not 0. Sweeps are cut to whole degrees: 33 percent of 360 is 118.8, giving 118. With
  // no percents, three children take 34, 33 and 33 percent, so the first sweeps 122.
  const ArcCase cases[] = {
      {"50/25/25 from 90", {50, 25, 25}, "90", {{90, 180}, {270, 90}, {360, 90}}, false},
      {"thirds round down", {33, 33, 33}, "0", {{0, 118}, {118, 118}, {236, 118}}, false},
      {"no percents: equal shares, the first takes the rest", {0, 0, 0}, "0", {{0, 122}, {122, 118}, {240, 118}}, true},
      {"plain child counts for a share", {0, 0, -1}, "0", {{0, 122}, {122, 118}}, true},
      {"non-numeric origin reads 0", {50, 50}, "abc", {{0, 180}, {180, 180}}, false},
  };
  for (const ArcCase& c : cases) {
    SCOPED_TRACE(c.name);
    ZuArcWidgetContainer box(nullptr);
    box.SetAttribute("origin_angle", c.origin);
    std::vector<FixtureArc*> arcs;
    std::vector<Probe*> plain;
    for (int p : c.percents) {
      if (p < 0)
        plain.push_back(new Probe(&box));
      else
        arcs.push_back(new FixtureArc(&box, p));
    }
    box.SetPos(ZuRect().SetXYWH(0, 0, 200, 200));
    // The loop indexes sectors by arc, so a count mismatch has to stop here.
    ASSERT_EQ(arcs.size(), c.sectors.size());
    for (size_t i = 0; i < arcs.size(); ++i) {
      EXPECT_EQ(arcs[i]->start, c.sectors[i].first) << i;
      EXPECT_EQ(arcs[i]->sweep, c.sectors[i].second) << i;
      EXPECT_EQ(arcs[i]->radius, 0);
      EXPECT_EQ(arcs[i]->text.empty(), c.texts_cleared);
    }
    for (Probe* p : plain) EXPECT_EQ(p->GetBounds(), ZuRect(0, 0, 200, 200));
  }
}

TEST(ArcContainerTest, MarginInsetsEveryChildAndIsTheRadius) {
  ZuArcWidgetContainer box(nullptr);
  box.SetAttribute("element_margin", "10");
  auto* arc = new FixtureArc(&box, 100);
  auto* plain = new Probe(&box);
  box.SetPos(ZuRect().SetXYWH(5, 5, 200, 200));
  // Bounds are relative to the container, so its own offset of 5 does not show.
  EXPECT_EQ(arc->GetBounds(), ZuRect(10, 10, 190, 190));
  EXPECT_EQ(plain->GetBounds(), ZuRect(10, 10, 190, 190));
  EXPECT_EQ(arc->radius, 10);
  EXPECT_EQ(arc->sweep, 360);
  // Children with percents are placed once; without, twice.
  EXPECT_EQ(plain->placed, 1);
  EXPECT_EQ(box.GetWidgetClass(), u"ZuWidget");
}

TEST(ArcContainerTest, EmptyContainerPlacesNothing) {
  ZuArcWidgetContainer box(nullptr);
  box.SetPos(ZuRect().SetXYWH(0, 0, 100, 100));
  EXPECT_EQ(box.GetBounds(), ZuRect(0, 0, 100, 100));
  auto* plain = new Probe(&box);
  box.SetPos(ZuRect().SetXYWH(0, 0, 100, 100));
  // Only plain children: the equal-share pass runs as well.
  EXPECT_EQ(plain->placed, 2);
}

}  // namespace
