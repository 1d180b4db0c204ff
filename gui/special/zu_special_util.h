// Small helpers shared by the special widgets.
#pragma once
#include "gui/core/zu_widget.h"

namespace zu_special {

// The widget and all its ancestors are visible and the tree's window (or tab page) is shown: what
// the periodic widgets ask before each step.
inline bool IsShownNow(ZuWidget* widget) {
  for (ZuWidget* w = widget; w; w = w->GetParent())
    if (!w->IsVisible()) return false;
  return widget && widget->IsShownOnScreen();
}

}  // namespace zu_special
