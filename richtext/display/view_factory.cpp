/*
 * Makes views through one replaceable function pointer that starts at the built-in switch, so
 * CreateView reaches whichever factory was installed last.
 */
#include "richtext/display/view_factory.h"

#include "richtext/display/display_ml.h"
#include "richtext/display/display_sl.h"

namespace {
CDisplay* BuiltInViews(CTxtEdit* ped, ViewKind kind) {
  switch (kind) {
    case ViewKind::kMultiLine: return new CDisplayML(ped);
    case ViewKind::kSingleLine: return new CDisplaySL(ped);
    case ViewKind::kPrinter: return new CDisplayPrinter(ped, 0, 0, 0);
  }
  return nullptr;
}
PFNCREATEVIEW g_pfnCreateView = BuiltInViews;
}  // namespace

CDisplay* CreateView(CTxtEdit* ped, ViewKind kind) { return g_pfnCreateView(ped, kind); }

PFNCREATEVIEW SetViewFactory(PFNCREATEVIEW pfn) {
  PFNCREATEVIEW old = g_pfnCreateView;
  // Null is never stored, so CreateView can call the pointer without a check.
  g_pfnCreateView = pfn ? pfn : BuiltInViews;
  return old;
}
