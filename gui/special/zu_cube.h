// ZuCube ("ZuCube"): the twelve edges of a cube in perspective, turned with the mouse through the
// projection object's arc ball.
#pragma once
#include "gui/core/zu_widget.h"
#include "gui/draw/zu_gl_math.h"

class ZuCube : public ZuWidget {
 public:
  // The flag is what the factory passes; the cube does not use it.
  ZuCube(ZuWidget* parent, int flag = 1);

  int OnMouseMove(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  void SetPos(const ZuRect& rect) override;
  void Render(HDC hdc) override;
  std::u16string GetWidgetClass() override { return u"ZuCube"; }
  // The off-screen layer under the wireframe; it holds nothing to show, so it draws nothing.
  virtual void RenderLayer() {}

  // Corner i in model space (x, y, z, 1).
  const float* Vertex(int i) const { return vertices_[i]; }
  bool HasGeometry() const { return geometry_set_; }
  ZuGlMath* projection() { return &projection_; }
  // Corner i projected to root-client coordinates, as the edges are drawn.
  ZuPoint ProjectedVertex(int i);

 private:
  ZuGlMath projection_;
  float vertices_[8][4] = {};
  // Each cube sets its geometry up at its first positioning with a size.
  bool geometry_set_ = false;
};
