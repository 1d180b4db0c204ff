// The 3D cube: its geometry comes from its first sized positioning and stays; each cube has its own
// (a second cube is drawn too); a drag turns it.
#include <gtest/gtest.h>

#include "gui/core/zu_widget_factory.h"
#include "gui/special/zu_cube.h"
#include "gui/support/widget_test_host.h"
#include "special_fixtures.h"

namespace {

using special_test::CountColour;

// An arc ball whose left button is held.
class HeldBall : public Zu_ArcBall {
 public:
  ZuMouseButtons ReadMouseButtons() override {
    ZuMouseButtons b;
    b.left_down = true;
    return b;
  }
};

constexpr uint32_t kEdgeRgb = 0x388DDF;

TEST(CubeTest, GeometryFromTheFirstSizedPositioning) {
  velm::testing::ScopedUiLoop loop;
  ZuCube cube(nullptr);
  cube.SetPos(ZuRect());  // no size yet: waits
  EXPECT_FALSE(cube.HasGeometry());
  cube.SetPos(ZuRect().SetXYWH(0, 0, 300, 300));
  ASSERT_TRUE(cube.HasGeometry());
  const float want[8][3] = {{-100, -100, -100}, {100, -100, -100}, {100, 100, -100}, {-100, 100, -100},
                            {-100, -100, 100},  {100, -100, 100},  {100, 100, 100},  {-100, 100, 100}};
  for (int i = 0; i < 8; ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(cube.Vertex(i)[k], want[i][k]) << i << "," << k;
    EXPECT_FLOAT_EQ(cube.Vertex(i)[3], 1.0f);
  }
  const ZuPoint before = cube.ProjectedVertex(6);
  cube.SetPos(ZuRect().SetXYWH(0, 0, 600, 600));  // a later size changes nothing
  EXPECT_FLOAT_EQ(cube.Vertex(6)[0], 100.0f);
  EXPECT_EQ(cube.ProjectedVertex(6), before);
}

TEST(CubeTest, TwoCubesAreBothDrawnAndADragTurnsOne) {
  velm::testing::ScopedUiLoop loop;
  velm::testing::WidgetTestHost host(420, 220);
  host.SetAttribute("bk_color", "255,255,255,255");
  host.SetPos(ZuRect(0, 0, 420, 220));
  ZuWidgetConstructor make = GetWidgetTagConstructor("ZuCube");
  ASSERT_NE(make, nullptr);
  auto* first = dynamic_cast<ZuCube*>(make(&host));
  auto* second = dynamic_cast<ZuCube*>(make(&host));
  ASSERT_TRUE(first && second);
  first->SetPos(ZuRect().SetXYWH(0, 0, 210, 210));
  second->SetPos(ZuRect().SetXYWH(210, 0, 210, 210));
  host.RepaintAll();
  if (const char* dir = std::getenv("VELM_SPECIAL_PNG")) host.SavePng(std::string(dir) + "/cubes.png");
  EXPECT_GT(CountColour(host, ZuRect(0, 0, 210, 220), kEdgeRgb, 8), 200);
  EXPECT_GT(CountColour(host, ZuRect(210, 0, 420, 220), kEdgeRgb, 8), 200);
  // The second cube's corners are its own, not the origin.
  EXPECT_FLOAT_EQ(second->Vertex(0)[0], -70.0f);

  first->projection()->SetArcBallForTesting(new HeldBall());
  const ZuPoint before = first->ProjectedVertex(0);
  host.TakeInvalidations();
  first->OnMouseMove(host.window(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, 100));  // the drag starts
  first->OnMouseMove(host.window(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(130, 110));
  EXPECT_FALSE(host.TakeInvalidations().empty());
  EXPECT_FALSE(first->ProjectedVertex(0) == before);
}

}  // namespace
