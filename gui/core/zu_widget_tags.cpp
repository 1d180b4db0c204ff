// The layout tag table and its registration. The table is complete from the start; the constructors
// come from the sources of the classes they build.
#include <memory>
#include <unordered_map>

#include "gui/core/zu_widget.h"
#include "gui/core/zu_widget_factory.h"

namespace {

// Every tag a layout may name. Those that construct with the parent alone, those that pass further
// constructor values, and those whose result depends on the parent.
const char* const kTags[] = {
    "VLayout", "HLayout", "TabLayout", "Lable", "CheckBoxGroup", "SubListItem", "IpAddr", "DataTimePicker",
    "TimeChart", "ArcContainer", "Layer", "ContextLayer", "Number", "LineChart", "AxisChart", "PageWidget", "Search",
    "VScrollLayout", "Separator", "WebView", "TimePicker", "Line", "DragWidget", "TimerAotoRequest", "ZuMenuItem",
    "ZuMenuContainer", "ZuHtml", "ZuReaderWidget", "ZuColorSel", "ReaderScrollLayout", "ZuShadowWidget",
    "AvatarWidget", "EditLabel", "DocTab",
    "Widget", "Button", "Link", "Image", "ComboBox", "RadioButtonGroup", "Expander", "RichEdit", "Edit",
    "RichEditRead", "EditRead", "Tab", "DrawerMenu", "ListView", "TreeView", "ListItem", "TreeViewItem", "Slider",
    "Progress", "PageButton", "ScrollBar", "MenuItem", "Icon", "ZuLoading", "ZuCube", "ZuSliderWidget",
    "AvatarSelect", "PageImageOprate",
    "RadioButton", "CheckBox", "TabItem", "DrawerMenuItem", "ListHeader", "HeaderItem", "Arc", "Loading",
};

struct TagTable {
  std::vector<std::string> names;
  std::unordered_map<std::string, ZuWidgetConstructor> constructors;
  TagTable() {
    for (const char* t : kTags) {
      names.emplace_back(t);
      constructors.emplace(t, nullptr);
    }
  }
};

// Made on first use, so registrations from static initialisers of any source find it.
TagTable& Table() {
  static TagTable* table = new TagTable();
  return *table;
}

// The base widget is built here, with the table it belongs to.
ZuWidget* NewPlainWidget(ZuWidget* parent) { return new ZuWidget(parent, ZuRect()); }
[[maybe_unused]] const bool kWidgetRegistered = RegisterWidgetTag("Widget", &NewPlainWidget);

}  // namespace

bool RegisterWidgetTag(const char* tag, ZuWidgetConstructor constructor) {
  if (!tag) return false;
  auto it = Table().constructors.find(tag);
  if (it == Table().constructors.end()) return false;
  it->second = constructor;
  return true;
}

ZuWidgetConstructor GetWidgetTagConstructor(const std::string& tag) {
  auto it = Table().constructors.find(tag);
  return it == Table().constructors.end() ? nullptr : it->second;
}

const std::vector<std::string>& GetWidgetTagNames() { return Table().names; }

std::vector<std::string> GetRegisteredWidgetTags() {
  std::vector<std::string> out;
  for (const std::string& name : Table().names)
    if (GetWidgetTagConstructor(name)) out.push_back(name);
  return out;
}

ScopedWidgetTag::ScopedWidgetTag(const char* tag, ZuWidgetConstructor constructor) : tag_(tag ? tag : "") {
  previous_ = GetWidgetTagConstructor(tag_);
  registered_ = RegisterWidgetTag(tag_.c_str(), constructor);
}

ScopedWidgetTag::~ScopedWidgetTag() {
  if (registered_) RegisterWidgetTag(tag_.c_str(), previous_);
}
