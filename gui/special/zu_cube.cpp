// The 3D cube: geometry at the first sized positioning, the projected wireframe, mouse turning.
#include "gui/special/zu_cube.h"

#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_factory.h"

namespace {
// Edges as pairs of corners, in drawing order.
constexpr int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 5},
                               {2, 6}, {3, 7}, {4, 5}, {5, 6}, {6, 7}, {7, 4}};
constexpr uint32_t kEdgeColor = 0xFFDF8D38;
}  // namespace

ZuCube::ZuCube(ZuWidget* parent, int) : ZuWidget(parent) {}

// geometry_set_ makes the setup below a one-time step: a later SetPos with a size moves the widget
// but keeps the viewport, the corners and the turn the mouse has given the cube.
void ZuCube::SetPos(const ZuRect& rect) {
  ZuWidget::SetPos(rect);
  if (geometry_set_) return;
  const int W = GetWidth(), H = GetHeight();
  // A cube placed without a size waits for a real one: a zero size has no viewport.
  if (W <= 0 || H <= 0) return;
  // Half the edge length, from the width alone and in whole pixels: a width of 100 gives 33, so
  // the corners run from -33 to 33 on each axis.
  const float s = static_cast<float>(W / 3);
  const float near_corner[4] = {-s, -s, -s, 1.0f};
  const float far_corner[4] = {s, s, s, 1.0f};
  projection_.SetViewport(ZuSize(W, H), near_corner, far_corner);
  projection_.Rotate(180.0f, -155.0f, 0.0f, 1);
  const float corners[8][3] = {{-s, -s, -s}, {s, -s, -s}, {s, s, -s}, {-s, s, -s},
                               {-s, -s, s},  {s, -s, s},  {s, s, s},  {-s, s, s}};
  for (int i = 0; i < 8; ++i) {
    for (int k = 0; k < 3; ++k) vertices_[i][k] = corners[i][k];
    vertices_[i][3] = 1.0f;
  }
  geometry_set_ = true;
}

// The 40-pixel inset must stay equal to the one in Render, or the reported corners drift away from
// the drawn edges.
ZuPoint ZuCube::ProjectedVertex(int i) {
  float x = 0, y = 0;
  projection_.ProjectPoint(vertices_[i][0], vertices_[i][1], vertices_[i][2], &x, &y);
  const ZuRect frame = GetFrameRect();
  return ZuPoint(frame.left + 40 + static_cast<int>(x), frame.top + 40 + static_cast<int>(y));
}

void ZuCube::Render(HDC hdc) {
  RenderLayer();
  WidgetPainter painter(this);
  const ZuRect b = GetBounds();
  // The inset goes into the painter's origin here, so the points below stay plain projection
  // results.
  painter.OffsetOrigin(b.left + 40, b.top + 40);
  // Corners are projected once into this table, since three edges share each corner.
  ZuPoint points[8];
  for (int i = 0; i < 8; ++i) {
    float x = 0, y = 0;
    projection_.ProjectPoint(vertices_[i][0], vertices_[i][1], vertices_[i][2], &x, &y);
    points[i] = ZuPoint(static_cast<int>(x), static_cast<int>(y));
  }
  for (const auto& e : kEdges) painter.DrawLine(hdc, points[e[0]], points[e[1]], 5, kEdgeColor, true);
}

int ZuCube::OnMouseMove(HWND, UINT, WPARAM, LPARAM lp) {
  ZuDragInfo drag;
  drag.rect = GetFrameRect();
  drag.point = ZuPoint::FromLParam(lp);
  // A repaint is asked for only when the projection reports that the drag turned it.
  if (projection_.DragRotate(&drag)) Invalidate();
  return 0;
}

namespace {
ZuWidget* NewCube(ZuWidget* parent) { return new ZuCube(parent, 1); }
// The initializer runs before main, so the tag is registered without an explicit call.
[[maybe_unused]] const bool kRegistered = RegisterWidgetTag("ZuCube", &NewCube);
}  // namespace
