// The arc container.
#include "gui/core/zu_arc_container.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "common/zu_string_util.h"
#include "gui/core/zu_widget_factory.h"

ZuArcWidgetContainer::ZuArcWidgetContainer(ZuWidget* parent) : ZuWidget(parent, ZuRect()) {}

// The base class sees every attribute first. Both values here are only stored, so a change shows
// at the next SetPos.
void ZuArcWidgetContainer::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (!name || !value) return;
  if (std::strcmp(name, "origin_angle") == 0)
    origin_angle_ = static_cast<double>(StringToInt(value));
  else if (std::strcmp(name, "element_margin") == 0)
    element_margin_ = StringToInt(value);
}

template <typename PercentOf>
bool ZuArcWidgetContainer::PlaceChildren(const ZuRect& area, PercentOf percent_of, bool clear_text) {
  double angle = origin_angle_;
  bool any_percent = false;
  // Sweeps are whole degrees, rounded down before they add up.
  std::vector<ZuWidget*> list = children;
  // The loop runs over a copy of the child list, so a call below that adds or removes children
  // cannot upset the iteration.
  for (size_t i = 0; i < list.size(); ++i) {
    ZuWidget* c = list[i];
    if (!c) continue;
    if (auto* arc = dynamic_cast<ZuArcWidgetInterface*>(c)) {
      // The index is the position in the whole list, nulls and other widgets included, which
      // matches the count SetPos divides by.
      const int p = percent_of(arc, static_cast<int>(i));
      if (p != 0) any_percent = true;
      // 33 percent is 118.8 degrees and becomes 118, so the next arc starts 118 degrees further
      // on.
      const double sweep = std::floor(static_cast<double>(p) * 360.0 / 100.0);
      arc->SetAngles(angle, sweep);
      // Comes after SetAngles because the radius call also stores offsets that depend on the
      // sweep.
      arc->SetArcRadius(element_margin_);
      if (clear_text) arc->SetText(std::u16string());
      angle += sweep;
    }
    c->SetPos(area);
  }
  return any_percent;
}

void ZuArcWidgetContainer::SetPos(const ZuRect& rect) {
  ZuWidget::SetPos(rect);
  ZuRect area = ZuRect().SetXYWH(0, 0, GetWidth(), GetHeight());
  area.Deflate(element_margin_, element_margin_, element_margin_, element_margin_);
  const bool any = PlaceChildren(
      area, [](ZuArcWidgetInterface* arc, int) { return arc->GetAnglePercent(); }, false);
  // The empty check also keeps the division below from dividing by zero.
  if (any || children.empty()) return;
  // No arc has a share of its own: every child counts for an equal share, the first takes the rest.
  const int n = static_cast<int>(children.size());
  // With three children the share is 33 and the rest 1: the first arc gets 34 percent (122
  // degrees), the others 118 each.
  const int share = 100 / n;
  const int rest = 100 - n * share;
  PlaceChildren(
      area, [share, rest](ZuArcWidgetInterface*, int i) { return i == 0 ? share + rest : share; }, true);
}

namespace {
ZuWidget* NewArcWidgetContainer(ZuWidget* parent) { return new ZuArcWidgetContainer(parent); }
[[maybe_unused]] const bool kRegistered = RegisterWidgetTag("ArcContainer", &NewArcWidgetContainer);
}  // namespace
