// The list view: its children, attributes, placement, the column model, sorting, the directory
// tree's root and the commit of a deletion to a bound document.
#include "gui/lists/zu_list_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/zu_string_util.h"
#include "gui/core/zu_box_layout.h"
#include "gui/core/zu_document_registry.h"
#include "gui/core/zu_scroll_area.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/lists/zu_list_item.h"
#include "gui/lists/zu_tree_view_item.h"

namespace {

// Stands in for the volume label of a fixed drive that has none; kCdDrive does the same for an
// optical drive.
constexpr char kLocalDisk[] = "本地磁盘";
constexpr char kCdDrive[] = "驱动器";

// On a high-DPI display the scaled size is rounded up, so a fraction adds a whole pixel: 25 at a
// factor of 1.25 is 31.25 and gives 32. Otherwise the parsed number is used as it is.
int ScaledValue(const std::string& value) {
  const int n = StringToInt(value);
  if (!ZuWidget::IsHighDpi()) return n;
  return static_cast<int>(std::ceil(n * ZuWidget::GetScaleFactor()));
}

// Shared by all lists of the process. The loaded flag is kept apart from the vector, so a machine
// that yields no usable drive is not queried again on every call.
std::vector<ZuListView::Drive>* g_drives = nullptr;
bool g_drives_loaded = false;

}  // namespace

ZuListView::ZuListView(ZuWidget* parent, bool tree_view) : ZuWidget(parent), is_tree_view_(tree_view) {}

ZuListView::~ZuListView() {
  // The rows go first, while the list they report to is whole; the menu leaves with the list.
  if (row_area_) {
    // The area is detached from the list first, so that deleting the rows below cannot call back
    // into a list that is being torn down.
    row_area_->SetAreaObserver(nullptr);
    row_area_->SetItemController(nullptr);
  }
  if (search_area_) {
    search_area_->SetSearchAreaObserver(nullptr);
    search_area_->SetItemController(nullptr);
  }
  // This deletes the header, both areas and the editor, which are children; the plain pointers to
  // them are therefore cleared right after it.
  DeleteChildren();
  row_area_ = search_area_ = nullptr;
  header_ = nullptr;
  editor_widget_ = nullptr;
  list_view_event_.Clear();
}

// ---- Children ----

ZuListViewHeader* ZuListView::GetHeader() {
  // The flag comes from the "header" attribute, so that attribute has to be applied before
  // anything asks for the header.
  if (!has_header_) return nullptr;
  if (!header_) {
    header_ = new ZuListViewHeader(this);
    header_->SetHeaderObserver(this);
  }
  return header_;
}

ZuVerticalScrollArea* ZuListView::GetRowArea() {
  if (!row_area_) {
    // The area starts with an empty rectangle and gets its real place from SetPos of the list.
    // Attributes may therefore create and configure it before any layout has run.
    row_area_ = new ZuVerticalScrollArea(this, ZuRect(), 20, false);
    row_area_->SetAreaObserver(this);
    row_area_->SetTreeMode(is_tree_view_);
    row_area_->SetItemController(this);
    row_area_->SetSourceArea(row_area_);
  }
  return row_area_;
}

ZuVerticalScrollArea* ZuListView::GetSearchArea() {
  if (!has_search_area_) return nullptr;
  if (!search_area_) {
    search_area_ = new ZuVerticalScrollArea(this, ZuRect(), 20, false);
    search_area_->SetSearchAreaObserver(this);
    search_area_->SetItemController(this);
    // Made by the first search of a list that is already laid out: it takes its place at once, or
    // its rows would have no room until the next layout.
    const int h = HeaderHeight();
    search_area_->SetPos(ZuRect().SetXYWH(0, h, GetWidth(), std::max(0, GetHeight() - h)));
  }
  return search_area_;
}

// Entries whose row has been deleted are skipped but stay in tree_items_, so the result can be
// shorter than that vector and positions in the two need not agree.
std::vector<ZuWidget*> ZuListView::GetTreeItems() const {
  std::vector<ZuWidget*> out;
  out.reserve(tree_items_.size());
  for (const auto& w : tree_items_)
    if (ZuWidget* row = w.get()) out.push_back(row);
  return out;
}

// A running search counts even when it has found no rows, so commands do not fall back to the row
// area just because the result is empty.
bool ZuListView::IsSearchAreaInUse() {
  return search_area_ && (search_area_->HasItems() || search_area_->IsSearchActive());
}

// ---- Attributes ----

void ZuListView::HookEvents(ZuWidget* widget) {
  if (!widget) return;
  auto* relay = MakeZuEventHandler<ZuWidget>(this, &ZuWidget::RelayEvent);
  widget->BindEvent(u"AllEvent", relay);
  // Gives up the reference held here once the relay is bound; the relay must not be used through
  // this pointer afterwards.
  relay->Release();
}

// Gives null for an empty layout name, a missing factory or a failed load. The callers test for
// that before they replace anything, so a bad layout leaves the former widget in place.
ZuWidget* ZuListView::BuildHookedLayout(const std::string& layout) {
  AbstractWidgetFactory* factory = GetWidgetFactory();
  if (!factory || layout.empty()) return nullptr;
  ZuWidget* w = factory->LoadLayoutDocument(NarrowToWide(layout, 0), GetHwnd());
  HookEvents(w);
  return w;
}

// Attributes take effect one by one as they arrive, so their order matters where one reads what
// another has set. A null value is handled as an empty string.
void ZuListView::SetAttribute(const char* name_c, const char* value_c) {
  ZuWidget::SetAttribute(name_c, value_c);
  if (!name_c) return;
  const std::string name = name_c;
  const std::string value = value_c ? value_c : "";
  // Text other than "true" or "false" leaves the field as it was.
  auto flag = [&](bool* field) {
    if (value == "true")
      *field = true;
    else if (value == "false")
      *field = false;
  };
  if (name == "row_height") {
    GetRowArea()->SetRowHeight(ScaledValue(value));
  } else if (name == "select_height") {
    GetRowArea()->SetSelectHeight(ScaledValue(value));
  } else if (name == "scroll_width") {
    GetRowArea()->SetScrollBarWidth(ScaledValue(value));
  } else if (name == "various_height") {
    GetRowArea()->EnableVariousHeight();
  } else if (name == "multi_height") {
    GetRowArea()->EnableMultiHeight();
  } else if (name == "empty_count") {
    GetRowArea()->SetNumberOrEmptyCount(StringToInt(value));
  } else if (name == "always_show_level") {
    GetRowArea()->SetAlwaysShowLevel(StringToInt(value));
  } else if (name == "tab_column") {
    const int n = StringToInt(value);
    if (n > 0) GetRowArea()->SetTabColumns(n);
  } else if (name == "tab_item_padding") {
    int32_t n[4];
    ParseFourInts(value, n);
    GetRowArea()->SetTabItemPadding(ZuRect().SetXYWH(n[0], n[1], n[2], n[3]));
  } else if (name == "hscroll") {
    if (value == "true") {
      GetRowArea()->EnableHScroll();
      GetRowArea()->GetHScrollBar();
    } else if (value == "false") {
      GetRowArea()->DisableHScroll();
    }
  } else if (name == "scroll_channel") {
    GetRowArea()->GetVScrollBar()->SetChannelImage(NarrowToWide(value, 0));
  } else if (name == "scroll_thumb") {
    GetRowArea()->GetVScrollBar()->SetThumbImage(NarrowToWide(value, 0));
  } else if (name == "scrooll") {
    if (value == "white") {
      GetRowArea()->GetVScrollBar()->SetWhiteThumb();
      if (ZuScrollBar* h = GetRowArea()->GetHScrollBar()) h->SetWhiteThumb();
    }
  } else if (name == "sub_widget_not_sel") {
    if (value == "true")
      GetRowArea()->SetSubWidgetNotSel(true);
    else if (value == "false")
      GetRowArea()->SetSubWidgetNotSel(false);
  } else if (name == "header") {
    flag(&has_header_);
  } else if (name == "can_sort") {
    flag(&can_sort_);
  } else if (name == "find_area") {
    flag(&has_search_area_);
  } else if (name == "search_link_id") {
    // The box is looked up once, from the root, so it must already be in the widget tree. Finding
    // it also switches the search area on, without "find_area"; if it is not found, nothing
    // changes.
    ZuWidget* root = GetRoot();
    auto* box = dynamic_cast<ZuSearchWidgetInterface*>(root ? root->FindElement(NarrowToWide(value, 0)) : nullptr);
    if (box) {
      box->SetSearchListener(this);
      has_search_area_ = true;
    }
  } else if (name == "list_item_src") {
    item_template_src_ = NarrowToWide(value, 0);
  } else if (name == "item_src_list") {
    // Parsed into a map of its own and then merged: a second "item_src_list" overrides equal keys
    // and keeps the other templates.
    std::map<std::u16string, std::u16string> map;
    ParseBraceMapWide(value, &map);
    for (const auto& [k, v] : map) item_template_map_[k] = v;
  } else if (name == "model") {
    if (!value.empty()) LoadModelDocument(NarrowToWide(value, 0));
  } else if (name == "check_box_id") {
    check_box_id_ = NarrowToWide(value, 0);
  } else if (name == "check_depth") {
    const int n = StringToInt(value);
    if (n > 0) {
      check_depth_set_ = true;
      check_depth_ = n;
    }
  } else if (name == "menubtn") {
    menu_button_id_ = value;
    has_menu_button_ = true;
  } else if (name == "prop_view_src") {
    prop_view_src_ = NarrowToWide(value, 0);
  } else if (name == "empty_src") {
    if (ZuWidget* w = BuildHookedLayout(value)) GetRowArea()->SetEmptyWidget(w);
  } else if (name == "context_menu_src") {
    if (ZuWidget* w = BuildHookedLayout(value)) {
      // The list owns the menu and the area gets only a bare pointer to it, so the widget has to
      // be replaced in both places together.
      context_menu_.reset(w);
      GetRowArea()->SetContextMenu(w);
    }
  } else if (name == "hover_item") {
    if (ZuWidget* w = BuildHookedLayout(value)) GetRowArea()->SetHoverItemWidget(w);
  } else if (name == "select_item") {
    if (ZuWidget* w = BuildHookedLayout(value)) GetRowArea()->SetSelectItemWidget(w);
  } else if (name == "tree_view_type") {
    if (!is_tree_view_) return;
    if (value == "type_dir") {
      tree_view_type_ = 1;
      // The drive rows are added at once, so whatever they are built from has to be set before
      // this attribute.
      LoadDirectoryRoot();
    } else if (value == "type_custom") {
      tree_view_type_ = 0;
    }
  } else if (name == "edit_element_id") {
    edit_element_id_ = NarrowToWide(value, 0);
    // An empty id turns editing off, and GetEditorWidget then answers null even if an editor has
    // been built.
    edit_enabled_ = !edit_element_id_.empty();
  } else if (name == "new_edit_src") {
    ZuWidget* w = BuildHookedLayout(value);
    if (!w) return;
    if (editor_widget_) DestroyChild(editor_widget_);
    w->SetParent(this);
    AddChild(w);
    editor_widget_ = w;
    // The box is looked up only here, with the id known now, so "edit_element_id" has to come
    // before "new_edit_src". The result is null when the element is missing or is no rich edit.
    edit_box_ = dynamic_cast<ZuRichEditWrapperInterface*>(w->FindElement(edit_element_id_));
  }
}

// ---- Directory tree root ----

const std::vector<ZuListView::Drive>& ZuListView::GetDrives() {
  if (!g_drives) g_drives = new std::vector<Drive>();
  if (g_drives_loaded) return *g_drives;
  // Set before the query, so a failed query is not repeated by later calls either.
  g_drives_loaded = true;
  // Called without a buffer, the function answers the room it needs; the extra character allocated
  // below keeps a zero at the end of the buffer.
  const DWORD needed = GetLogicalDriveStringsW(0, nullptr);
  std::u16string buffer(needed + 1, 0);
  if (GetLogicalDriveStringsW(needed, buffer.data()) == 0) return *g_drives;
  size_t start = 0;
  while (start < buffer.size() && buffer[start] != 0) {
    const size_t end = buffer.find(char16_t(0), start);
    const std::u16string root = buffer.substr(start, end - start);
    start = end + 1;
    const UINT type = GetDriveTypeW(root.c_str());
    if (type != DRIVE_FIXED && type != DRIVE_CDROM) continue;
    WCHAR label[MAX_PATH + 1] = {0};
    // Fails, for example, for an optical drive without a disc; such a drive is left out of the
    // tree, and the list of drives is not refreshed when a disc is inserted later.
    if (!GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0)) {
      std::printf("\nGet Volume Information Error:%d", static_cast<int>(GetLastError()));
      continue;
    }
    Drive d;
    d.root = WideToNarrow(root, 0);
    d.name = label[0] ? WideToNarrow(label, 0) : (type == DRIVE_FIXED ? kLocalDisk : kCdDrive);
    g_drives->push_back(d);
  }
  return *g_drives;
}

#ifdef VELM_TEST_HOOKS
// Empties the vector but keeps the object, so a reference got earlier from GetDrives stays valid
// and sees the newly loaded drives.
void ZuListView::ResetDrivesForTesting() {
  if (g_drives) g_drives->clear();
  g_drives_loaded = false;
}
#endif

void ZuListView::LoadDirectoryRoot() {
  const std::vector<Drive>& drives = GetDrives();
  if (drives.empty()) return;
  ZuGuiArgs bag;
  for (const Drive& d : drives) {
    auto* item = new ZuGuiArgs();
    item->SetChildString("IS_DIR", "true");
    item->SetChildString("DIR_STR", d.root);
    item->SetChildString("DIR_NAME", d.root + d.name);
    bag.AddItem(item);
  }
  // The null parent makes the drives top-level rows.
  AddListItems(u"AddItem", &bag, nullptr, true);
}

// ---- Placement and columns ----

int ZuListView::HeaderHeight() {
  if (!header_) return 0;
  return header_->GetFixedHeight() != 0 ? header_->GetFixedHeight() : header_->GetHeight();
}

void ZuListView::UpdateContentWidth() {
  if (!header_) return;
  column_widths_ = header_->GetColumnWidths();
  // The area is told the excess over the list's width, not the full width. Columns of 200, 300 and
  // 400 in a list 700 wide give 200, and the header is widened to 900. Columns totalling 500 give
  // -200, and the header keeps its width.
  const int overflow = GetTotalColumnWidth() - GetWidth();
  GetRowArea()->SetContentWidth(overflow);
  if (overflow > 0) header_->SetWidth(GetWidth() + overflow);
}

void ZuListView::SetPos(const ZuRect& rect) {
  // The base call comes first, because the width and height read below are those it stores.
  ZuWidget::SetPos(rect);
  const int h = HeaderHeight();
  const int w = GetWidth();
  ZuVerticalScrollArea* area = GetRowArea();
  if (header_) {
    // While scrolled sideways the header is made longer by the offset, so that it still reaches
    // the right edge: a list 700 wide scrolled by 50 gets a header of 750.
    const int extra = area->HasHScroll() ? area->GetScrollX() : 0;
    header_->SetPos(ZuRect().SetXYWH(0, 0, w + extra, h));
  }
  if (search_area_) search_area_->SetPos(ZuRect().SetXYWH(0, h, w, GetHeight() - h));
  UpdateContentWidth();
  // Placed last, after the column widths have been read again, so that any cell layout this sets
  // off uses the new widths.
  area->SetPos(ZuRect().SetXYWH(0, h, w, GetHeight() - h));
}

void ZuListView::OnColumnsResized() {
  if (header_) column_widths_ = header_->GetColumnWidths();
  // Unlike UpdateContentWidth, this leaves the content width alone unless horizontal scrolling is
  // on, and it does not create a row area.
  if (header_ && row_area_ && row_area_->HasHScroll()) {
    const int overflow = GetTotalColumnWidth() - GetWidth();
    row_area_->SetContentWidth(overflow);
    if (overflow > 0) header_->SetWidth(GetWidth() + overflow);
  }
  Invalidate();
}

// Columns count from 1, while the vector counts from 0; a column outside the range gives -1.
int ZuListView::GetColumnWidth(int column) {
  if (column < 1 || column > GetColumnCount()) return -1;
  return column_widths_[static_cast<size_t>(column - 1)];
}

int ZuListView::GetTotalColumnWidth() {
  int total = 0;
  for (int w : column_widths_) total += w;
  return total;
}

int ZuListView::GetTreeItemCount() { return static_cast<int>(GetTreeItems().size()); }

// Adds up the top-level rows only. With an area row height of 30 and three rows, one of which has
// its own height of 50, the total is 30 + 50 + 30 = 110.
int ZuListView::GetTotalTreeRowHeight() {
  // A row without a height of its own is as tall as the area's rows.
  const int r = row_area_ ? row_area_->GetRowHeight() : 0;
  int total = 0;
  for (ZuWidget* row : GetTreeItems()) {
    auto* t = dynamic_cast<ZuTreeViewItem*>(row);
    total += t && t->HasItemHeight() ? t->GetItemHeight() : r;
  }
  return total;
}

bool ZuListView::IsColumnWidth(int column, int width) {
  // A column the list does not have counts as matching, so a caller sees no difference to correct.
  // Before any widths are read from a header, that holds for every column.
  if (column < 1 || column > GetColumnCount()) return true;
  return column_widths_[static_cast<size_t>(column - 1)] == width;
}

bool ZuListView::IsRowAreaMissing(int, const ZuRect&) { return row_area_ == nullptr; }

void ZuListView::LayoutCellsOf(ZuWidget* row, int first_column_indent) {
  if (!row) return;
  int x = 0;
  for (int j = 1; j <= GetColumnCount(); ++j) {
    ZuWidget* cell = row->FindElement(IntToWString(j));
    // The row itself can carry a number as its id; without the second test it would be resized as
    // if it were one of its own cells.
    if (!cell || cell == row) continue;
    int width = column_widths_[static_cast<size_t>(j - 1)];
    // Only the first cell gives up room for the indent, so the later ones stay under their
    // headers. With widths 100 and 80 and an indent of 20, cell 1 is 80 wide and cell 2 starts at
    // 80 within a row that is itself shifted by 20.
    if (j == 1) width -= first_column_indent;
    cell->SetPos(ZuRect().SetXYWH(x, 0, width, row->GetHeight()));
    x += width;
  }
}

void ZuListView::RelayoutRowCells(ZuWidget* row) {
  // Tree rows need their indent, which is not known here; RelayoutCells places their cells.
  if (is_tree_view_) return;
  LayoutCellsOf(row, 0);
}

void ZuListView::RelayoutCells(ZuWidget* cell) {
  // The row is the cell's nearest row ancestor.
  ZuWidget* row = cell ? cell->GetParent() : nullptr;
  while (row && !dynamic_cast<BaseListItem*>(row)) row = row->GetParent();
  if (!row) return;
  auto* tree_row = dynamic_cast<ZuTreeViewItem*>(row);
  LayoutCellsOf(row, tree_row ? tree_row->GetIndent() : 0);
}

int ZuListView::GetScrollY() { return row_area_ && row_area_->HasHScroll() ? row_area_->GetScrollY() : 0; }

int ZuListView::GetScrollX() { return row_area_ && row_area_->HasHScroll() ? row_area_->GetScrollX() : 0; }

// ---- Sorting ----

void ZuListView::SortByColumn(bool ascending, int column, const std::string& key) {
  if (!can_sort_) return;
  ZuVerticalScrollArea* area = GetRowArea();
  // The order has to be stored first, since SortItems takes no arguments and works from what the
  // area holds.
  area->SetSortOrder(ascending, column, key);
  area->SortItems();
}

// ---- Events bound from outside ----

void ZuListView::BindEvent(std::u16string name, ZuGuiEventHandler* handler) {
  if (!handler) return;
  // Both names lead to the same event; other names are ignored and are not passed on to the base
  // class.
  if (name == u"ListViewEvent" || name == u"AllEvent") list_view_event_.AddHandler(handler);
}

// ---- Commit of a deletion ----

void ZuListView::CommitData(ZuGuiArgs* args) {
  if (!args || args->GetChildString("Value") != "DeleteSel") return;
  ZuWidget* row = row_area_ ? row_area_->GetSelectedItem() : nullptr;
  if (!row && search_area_) row = search_area_->GetSelectedItem();
  if (!row || !GetDocumentBoundFlag()) return;
  ZuGuiArgs commit;
  commit.SetChildString("document", GetBoundDocument());
  commit.SetChildString("data_key", GetBoundDataKey());
  commit.SetChildString("data_source", GetBoundDataSource());
  commit.SetChildString("data_type", "list");
  commit.SetChildString("command", "delete");
  commit.SetChild("Value", row->GetGuiArgs()->Clone());
  RemoteDocumentRegistry* registry = GetRemoteDocumentRegistry();
  if (!registry) return;
  // The row's data, copied now: handlers may remove the row.
  std::unique_ptr<ZuGuiArgs> data(row->GetGuiArgs()->Clone());
  // Handlers run by the commit or by the command below may delete the list, so the weak pointer is
  // tested before members are used again.
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  registry->CommitToRemoteDocument(&commit);
  if (!self.get()) return;
  // The registry answers in the same bag it was given; anything but "true" counts as a failure,
  // and the document and the row are left as they are.
  if (commit.GetChildString("succeed") != "true") {
    FireScriptEvent(u"commit_error");
    return;
  }
  // Looked up only after the commit, so no pointer into the document is held while the commit may
  // change it.
  ZuGuiArgs* doc = registry->FindDocument(GetBoundDocument());
  const std::string key = GetBoundDataKey();
  ZuGuiArgs* node = doc && !key.empty() ? doc->GetChild(key) : nullptr;
  node = node ? node->GetChild(GetBoundDataSource()) : nullptr;
  if (node && node->HasItems()) {
    for (int i = 0; i < node->ItemCount(); ++i) {
      ZuGuiArgs* item = node->GetItem(i);
      if (!item) continue;
      bool same = true;
      // An item matches when it has the same value for every key of the row; extra keys of the
      // item do not matter. A row with id 7 and name a matches an item with id 7, name a and size
      // 3, but not one with id 8.
      for (const auto& [k, v] : data->GetChildren())
        if (item->GetChildString(k) != (v ? v->GetString() : std::string())) same = false;
      if (!same) continue;
      // Only the first match is removed, so of several equal items the others stay. The loop must
      // end here, because the indexes have shifted and the command may run handlers.
      node->RemoveItemAt(i);
      ZuGuiArgs empty;
      ExecCommand(u"RemoveSelectDelay", &empty);
      break;
    }
  }
  // Also raised when no local item matched, since the commit itself has succeeded.
  if (self.get()) FireScriptEvent(u"commit_succeed");
}

namespace {

ZuWidget* NewListView(ZuWidget* parent) { return new ZuListView(parent, false); }
ZuWidget* NewTreeView(ZuWidget* parent) { return new ZuListView(parent, true); }
// The header of the enclosing list, built only when the list has one.
ZuWidget* ListHeaderOf(ZuWidget* parent) {
  // Hands out the header the list already owns instead of making a second one. Outside a list, or
  // while the "header" attribute is not set, the tag gives no widget.
  auto* list = dynamic_cast<ZuListView*>(parent);
  return list ? list->GetHeader() : nullptr;
}

// The tags are registered while static objects are initialised, before any layout is loaded; the
// constants exist only to make these calls run.
[[maybe_unused]] const bool kListViewRegistered = RegisterWidgetTag("ListView", &NewListView);
[[maybe_unused]] const bool kTreeViewRegistered = RegisterWidgetTag("TreeView", &NewTreeView);
[[maybe_unused]] const bool kListHeaderRegistered = RegisterWidgetTag("ListHeader", &ListHeaderOf);

}  // namespace
