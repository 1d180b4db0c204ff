// The containers' layout tags. The widget factory registers each of them.
#include "gui/core/zu_container_tags.h"

#include "gui/core/zu_arc_container.h"
#include "gui/core/zu_box_layout.h"
#include "gui/core/zu_scroll_bar.h"
#include "gui/core/zu_scroll_layout.h"

// Built on the first call and kept until the program ends, so callers may hold on to the reference
// and to the tag pointers, which are string literals.
const std::vector<ZuContainerTag>& GetContainerTags() {
  // The lambdas must stay free of captures: only then do they convert to the plain function
  // pointer in ZuContainerTag.
  static const std::vector<ZuContainerTag> tags = {
      {"HLayout", [](ZuWidget* p) -> ZuWidget* { return new ZuHorizontalLayout(p); }},
      {"VLayout", [](ZuWidget* p) -> ZuWidget* { return new ZuVerticalLayout(p); }},
      {"VScrollLayout", [](ZuWidget* p) -> ZuWidget* { return new ZuScrollVerticalLayout(p); }},
      {"ArcContainer", [](ZuWidget* p) -> ZuWidget* { return new ZuArcWidgetContainer(p); }},
      {"ScrollBar", [](ZuWidget* p) -> ZuWidget* { return new ZuScrollBar(p, ZuRect(), nullptr, false); }},
  };
  return tags;
}
