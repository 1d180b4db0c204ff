// "ArcContainer": arcs around one circle as the sectors of a ring chart. Each arc takes its share of
// the full turn, the sectors follow each other from a start angle, and every child shares the
// container's area (inset by a margin).
#pragma once
#include <string>

#include "gui/core/zu_widget.h"

// What the container needs of an arc (implemented by ZuArcWidget).
class ZuArcWidgetInterface {
 public:
  // The "angle_percent" attribute; 0 when none was given.
  virtual int GetAnglePercent() = 0;
  // Start angle and sweep, in degrees.
  virtual void SetAngles(double start, double sweep) = 0;
  // Stores the radius and the offsets of the sweep's middle point.
  virtual void SetArcRadius(int radius) = 0;
  virtual void SetText(const std::u16string& text) = 0;
  virtual void EnableLoadingAnime() = 0;
  virtual ~ZuArcWidgetInterface() = default;
};

class ZuArcWidgetContainer : public ZuWidget {
 public:
  explicit ZuArcWidgetContainer(ZuWidget* parent);

  void SetAttribute(const char* name, const char* value) override;
  void SetPos(const ZuRect& rect) override;

  double GetOriginAngle() const { return origin_angle_; }
  int GetElementMargin() const { return element_margin_; }

 private:
  // One pass over the children: every arc gets its sector (the percent from `percent_of`), every
  // child the area. Answers whether some arc had a percent of its own.
  template <typename PercentOf>
  bool PlaceChildren(const ZuRect& area, PercentOf percent_of, bool clear_text);

  double origin_angle_ = 0;
  int element_margin_ = 0;
};
