// The container between a reading layout and its reader widget, as tests, fuzz targets and
// benchmarks build one: lays each child out at its fixed width and the container's own height.
#pragma once

#include "gui/core/zu_widget.h"

class ReaderContainer : public ZuWidget {
 public:
  explicit ReaderContainer(ZuWidget* parent) : ZuWidget(parent) {}
  void SetPos(const ZuRect& rect) override {
    ZuWidget::SetPos(rect);
    for (ZuWidget* c : children)
      if (c) c->SetPos(ZuRect().SetXYWH(0, 0, c->GetFixedWidth(), rect.Height()));
  }
};
