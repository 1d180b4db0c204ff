#include "richtext/display/view_factory.h"

namespace {
// The display layer's views join here.
CDisplay* BuiltInViews(CTxtEdit*, ViewKind) { return nullptr; }
PFNCREATEVIEW g_pfnCreateView = BuiltInViews;
}  // namespace

CDisplay* CreateView(CTxtEdit* ped, ViewKind kind) { return g_pfnCreateView(ped, kind); }

PFNCREATEVIEW SetViewFactory(PFNCREATEVIEW pfn) {
  PFNCREATEVIEW old = g_pfnCreateView;
  g_pfnCreateView = pfn ? pfn : BuiltInViews;
  return old;
}
