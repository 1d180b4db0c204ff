// Row templates: choosing and building a row's template, wiring it to the list (events, cells, tree
// parent), copying and binding its data; model documents whose elements become rows.
#include <tinyxml2.h>

#include <memory>

#include "common/zu_string_util.h"
#include "gui/core/zu_scroll_area.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/skin_image.h"
#include "gui/draw/zu_gui_services.h"
#include "gui/lists/zu_list_item.h"
#include "gui/lists/zu_list_view.h"
#include "gui/lists/zu_tree_view_item.h"

// The bag's "list_item_src" is a key into item_template_map_, not a template name itself. A null
// bag, an empty key or a key the map does not hold falls back to item_template_src_.
std::u16string ZuListView::ChooseTemplate(ZuGuiArgs* bag) {
  const std::string key = bag ? bag->GetChildString("list_item_src") : std::string();
  if (!key.empty()) {
    auto it = item_template_map_.find(NarrowToWide(key, 0));
    if (it != item_template_map_.end()) return it->second;
  }
  return item_template_src_;
}

ZuWidget* ZuListView::LoadTemplateRow(const std::u16string& template_name) {
  AbstractWidgetFactory* factory = GetWidgetFactory();
  if (!factory || template_name.empty()) return nullptr;
  ZuWidget* row = factory->LoadLayoutDocument(template_name, GetHwnd());
  HookEvents(row);
  return row;
}

// A key whose child is null, or for which the row has no element with that data source, is passed
// over. skip_tree_keys leaves out the two keys that steer template choice and placement, so they
// do not show up as row text.
void ZuListView::BindKeysIntoRow(ZuWidget* row, ZuGuiArgs* bag, bool skip_tree_keys) {
  if (!row || !bag) return;
  for (const auto& [key, child] : bag->GetChildren()) {
    if (!child) continue;
    if (skip_tree_keys && (key == "list_item_src" || key == "AddAfter")) continue;
    ZuWidget* element = row->FindByDataSource(key);
    if (!element) continue;
    ZuGuiArgs value;
    // The value is rewrapped in the string kind the element reads, wide or narrow, before it is
    // bound.
    if (element->IsUnicode())
      value.SetWString(child->GetWString());
    else
      value.SetString(child->GetString());
    element->BindDocument(key, &value);
  }
}

// Works in three steps: the link to the tree parent, the cell positions, then the data. A null row
// returns at once, which lets BuildRow pass on a failed template load unchecked.
void ZuListView::PrepareRow(ZuWidget* row, ZuGuiArgs* item, ZuWidget* parent_row, bool bind_all) {
  if (!row) return;
  ZuTreeViewItem* tree_row = dynamic_cast<ZuTreeViewItem*>(row);
  if (tree_row && parent_row) tree_row->SetParentItem(dynamic_cast<ZuTreeViewItem*>(parent_row));
  const int row_height = GetRowArea()->GetRowHeight();
  if (!column_widths_.empty()) {
    int x = 0;
    // Cells are looked up by the ids "1", "2" and so on. With widths 100 and 80, cell 1 goes to x
    // = 0 and cell 2 to x = 100. A column without a cell does not advance x, so later cells move
    // left. column_widths_ must hold an entry for each column counted here.
    for (int j = 1; j <= GetColumnCount(); ++j) {
      ZuWidget* cell = row->FindElement(IntToWString(j));
      if (!cell || cell == row) continue;
      if (auto* sub = dynamic_cast<ZuListViewSubItem*>(cell)) sub->SetCellController(this);
      const int w = column_widths_[static_cast<size_t>(j - 1)];
      cell->SetPos(ZuRect().SetXYWH(x, 0, w, row_height));
      x += w;
    }
  } else if (const int n = row->GetChildCount(); n > 0) {
    // Without columns a cell row shares the list's width; a "normal" row keeps its own layout.
    auto* list_row = dynamic_cast<ZuListItemBase*>(row);
    if (list_row && list_row->GetItemType() == ZuListItemBase::kSubItem) {
      // Integer division: a list 100 wide with 3 children gives cells of 33 at x = 0, 33 and 66,
      // and the last pixel stays unused.
      const int w = GetWidth() / n;
      int x = 0;
      for (int j = 1; j <= n; ++j) {
        ZuWidget* cell = row->FindElement(IntToWString(j));
        if (!cell || cell == row) continue;
        cell->SetPos(ZuRect().SetXYWH(x, 0, w, row_height));
        x += w;
      }
    }
  }
  // The item goes into the row's own args as well as into its bound elements; tree code later
  // reads "TREEID" and the selection's data from those args.
  if (item && item->HasChildren()) {
    item->CopyTo(row->GetGuiArgs());
    BindKeysIntoRow(row, item, !bind_all);
  }
}

// Gives a row that is wired and filled but not yet in the row area. The caller must test for null
// and insert it.
ZuWidget* ZuListView::BuildRow(const std::u16string& template_name, ZuGuiArgs* item, ZuWidget* parent_row,
                               bool bind_all) {
  ZuWidget* row = LoadTemplateRow(template_name);
  PrepareRow(row, item, parent_row, bind_all);
  return row;
}

// Takes the full list width and one row height, with no cells laid out and no data bound.
ZuWidget* ZuListView::BuildTrailingRow(const std::u16string& template_name) {
  ZuWidget* row = LoadTemplateRow(template_name);
  if (row) row->SetPos(ZuRect().SetXYWH(0, 0, GetWidth(), GetRowArea()->GetRowHeight()));
  return row;
}

// Without a parent the row goes to the end and is recorded as top-level. With a tree parent it
// joins that parent's children, and with another kind of parent it is just inserted after it.
ZuWidget* ZuListView::CreateRowFromArgs(ZuGuiArgs* bag, ZuWidget* parent_row, bool expanded) {
  if (!GetWidgetFactory()) return nullptr;
  ZuVerticalScrollArea* area = GetRowArea();
  ZuWidget* row = BuildRow(ChooseTemplate(bag), bag, parent_row, false);
  if (!row) return nullptr;
  if (parent_row) {
    ZuTreeViewItem* parent = dynamic_cast<ZuTreeViewItem*>(parent_row);
    // A parent that is no tree row is only the anchor.
    area->AddItem(row, parent ? parent->GetLastDescendant() : parent_row);
    if (parent) {
      // Attached after the insertion, because the anchor had to be the last descendant from before
      // this row. If P has children A and B, the new row lands after B and the subtree stays in
      // one run.
      parent->AttachChild(row);
      if (expanded) {
        parent->SetExpandedFlag(true);
      } else {
        row->SetVisible(false);
        parent->SetExpandedFlag(false);
      }
      parent->ApplyExpand(1);
    }
    return row;
  }
  area->AddItem(row);
  // Only parentless rows reach this point, so child rows stay out of tree_items_. The entries are
  // weak pointers and do not keep a row alive.
  tree_items_.push_back(row->GetWeakPtr());
  if (ZuTreeViewItem* t = dynamic_cast<ZuTreeViewItem*>(row)) {
    t->SetDifferentController(this);
    t->SetExpandCorrector(area->AsExpandCorrector());
  }
  return row;
}

namespace {

// Only the attributes become keys; the element's text and nested elements are not read.
std::unique_ptr<ZuGuiArgs> BagOfElement(const tinyxml2::XMLElement* element) {
  auto bag = std::make_unique<ZuGuiArgs>();
  for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a; a = a->Next())
    bag->SetChildString(a->Name(), Utf8ToAnsi(a->Value()));
  return bag;
}

}  // namespace

ZuWidget* ZuListView::CreateRowFromElement(const tinyxml2::XMLElement* element) {
  if (!element) return nullptr;
  std::unique_ptr<ZuGuiArgs> bag = BagOfElement(element);
  return CreateRowFromArgs(bag.get(), nullptr, true);
}

// Passing true for expanded leaves the child visible and marks a tree parent as expanded.
ZuWidget* ZuListView::CreateChildRowFromElement(ZuWidget* parent_row, const tinyxml2::XMLElement* element) {
  if (!element) return nullptr;
  std::unique_ptr<ZuGuiArgs> bag = BagOfElement(element);
  return CreateRowFromArgs(bag.get(), parent_row, true);
}

// Text that does not parse, or has no root element, adds no rows.
void ZuListView::LoadModelData(const char* data, size_t length) {
  if (!data || length == 0) return;
  // The document ends at its first NUL byte.
  size_t end = 0;
  while (end < length && data[end] != 0) ++end;
  tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  if (doc.Parse(data, end) != tinyxml2::XML_SUCCESS) return;
  const tinyxml2::XMLElement* root = doc.RootElement();
  if (!root) return;
  // Two levels are read: <m><a><b/><c/></a></m> gives a top-level row for a with child rows for b
  // and c. Elements nested below b or c are ignored.
  for (const tinyxml2::XMLElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
    ZuWidget* row = CreateRowFromElement(e);
    for (const tinyxml2::XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement())
      CreateChildRowFromElement(row, c);
  }
}

void ZuListView::LoadModelDocument(const std::u16string& name) {
  const std::string narrow = WideToNarrow(name, 0);
  size_t length = 0;
  uint8_t* data = nullptr;
  if (GetUseResourcePackage()) {
    // Directory and name are joined without a separator, so GetSkinDirectory must end in one. A
    // failed read that gives null or length 0 is stopped at the top of LoadModelData.
    data = GetPackageReader()->ReadEntry((GetSkinDirectory() + "res.dat").c_str(), narrow.c_str(), &length);
  } else {
    // Loose files only below the skin folder.
    if (narrow.empty() || narrow[0] == '/' || narrow.find("..") != std::string::npos) return;
    data = ReadWholeFile((GetSkinDirectory() + narrow).c_str(), "rb", &length);
  }
  // Takes over the buffer and frees it with delete[], so both readers must hand out new[] memory
  // or null. It has to live until LoadModelData returns.
  std::unique_ptr<uint8_t[]> owned(data);
  LoadModelData(reinterpret_cast<const char*>(data), length);
}
