/*
 * Wraps framework services and the widget painter so that a control makes one plain call. Each
 * call asks for the service anew, and a missing factory or registry turns into a null or false
 * answer instead of a failure. The attribute reader at the end writes straight into the calling
 * group's fields.
 */
#include "gui/controls/zu_control_util.h"

// The framework services behind the controls' helpers; the plain value helpers are in
// zu_control_values.cpp.
#include <cstring>

#include "common/zu_gui_args.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_document_registry.h"
#include "gui/core/zu_widget.h"
#include "gui/core/zu_widget_factory.h"

ZuWidget* LoadControlLayout(const std::u16string& name, HWND owner) {
  AbstractWidgetFactory* factory = GetWidgetFactory();
  if (!factory) return nullptr;
  return factory->LoadLayoutDocument(name, owner);
}

bool HasDocumentRegistry() { return GetRemoteDocumentRegistry() != nullptr; }

// True says only that the bag was handed over, not that an observer put an answer in it.
bool CommitToRegistry(ZuGuiArgs* bag) {
  RemoteDocumentRegistry* registry = GetRemoteDocumentRegistry();
  if (!registry || !bag) return false;
  registry->CommitToRemoteDocument(bag);
  return true;
}

ZuGuiArgs* FindRegistryDocument(const std::string& name) {
  RemoteDocumentRegistry* registry = GetRemoteDocumentRegistry();
  return registry ? registry->FindDocument(name) : nullptr;
}

// With a maximum of 100 given, a measured 130 becomes 100 and 70 stays 70; no minimum is applied
// here.
int MeasureCappedTextWidth(ZuWidget* widget, const std::u16string& text, int font_size, bool bold) {
  WidgetPainter painter(widget);
  int w = 0;
  painter.MeasureTextWidth(text, &w, std::u16string(), font_size, bold);
  if (widget->IsMaxWidthGiven() && w > widget->GetMaxWidth()) w = widget->GetMaxWidth();
  return w;
}

// True means the name was recognised: an unknown "layout" word keeps the old direction and still
// answers true.
bool ReadItemGroupAttribute(const char* name, const std::string& v, const ItemGroupAttributes& into) {
  if (std::strcmp(name, "layout") == 0) {
    if (v == "vertical")
      into.horizontal = false;
    else if (v == "horizon")
      into.horizontal = true;
  } else if (std::strcmp(name, "text") == 0) {
    into.title = NarrowToWide(v, 0);
  } else if (std::strcmp(name, "item_space") == 0) {
    into.item_space = StringToInt(v);
  } else if (std::strcmp(name, "item_width") == 0) {
    into.item_width = StringToInt(v);
  } else if (std::strcmp(name, "title_color") == 0) {
    into.title_color = ParseColorValue(v);
  } else if (std::strcmp(name, "text_color") == 0) {
    into.text_color = ParseColorValue(v);
  } else {
    return false;
  }
  return true;
}
