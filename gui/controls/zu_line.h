// ZuLineWidget ("Line"): a solid or dashed line along the top or the left edge of its bounds, in the
// widget's background colour.
#pragma once
#include "gui/core/zu_widget.h"

class ZuLineWidget : public ZuWidget {
 public:
  explicit ZuLineWidget(ZuWidget* parent);
  void SetAttribute(const char* name, const char* value) override;
  void Render(HDC hdc) override;

  bool dashed() const { return dashed_; }
  bool horizontal() const { return horizontal_; }
  int line_width() const { return line_width_; }

 private:
  bool dashed_ = false;
  bool horizontal_ = true;
  int line_width_ = 1;
};
