// The list view's painting and message routing, the end of an in-place edit, and the event hub that
// every event raised inside the list passes: tree expansion and directory listing, overlay rows,
// context-menu entries and the menu button.
#include <algorithm>

#include "base/file_name_conversions.h"
#include "common/zu_string_util.h"
#include "gui/core/zu_box_layout.h"
#include "gui/draw/zu_gui_services.h"
#include "gui/lists/zu_list_item.h"
#include "gui/lists/zu_list_view.h"
#include "gui/lists/zu_scroll_area_items.h"
#include "gui/lists/zu_tree_view_item.h"
#include "win/file_name_display.h"

// ---- Painting ----

int ZuListView::DoPaint(HDC hdc, const ZuRect& dirty) {
  if (!IsVisible()) return 0;
  // Without horizontal scrolling the base class paints as usual. With it, drawing is clipped to
  // the list's frame so that content moved or reaching sideways does not spill over its
  // neighbours; SaveDC and RestoreDC keep that clip from affecting later painting.
  if (!row_area_ || !row_area_->HasHScroll()) return ZuWidget::DoPaint(hdc, dirty);
  const ZuRect clip = GetFrameRect().Intersect(dirty);
  const int saved = SaveDC(hdc);
  IntersectClipRect(hdc, clip.left, clip.top, clip.right, clip.bottom);
  ZuWidget::Render(hdc);
  PaintChildren(hdc, clip);
  RestoreDC(hdc, saved);
  return 0;
}

void ZuListView::PaintChildren(HDC hdc, const ZuRect& dirty) {
  if (header_) header_->DoPaint(hdc, dirty);
  // Only one of the two areas is drawn, by the same choice that message routing and hit testing
  // make. These must agree, or clicks would land on rows that are not visible.
  ZuVerticalScrollArea* area = IsSearchAreaInUse() ? search_area_ : row_area_;
  if (area) area->DoPaint(hdc, dirty);
  // The editor covers the rows while an edit runs.
  if (edit_enabled_ && editing_ && editor_widget_) editor_widget_->DoPaint(hdc, dirty);
}

// ---- Messages ----

int ZuListView::ForwardMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) {
  ZuHandledFlag local = FALSE;
  if (!handled) handled = &local;
  // Any child may destroy the list while it handles a message. After each such call the weak
  // pointer is tested before members are read, and only the handled flag is returned if the list
  // is gone.
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  if (header_) header_->RouteMessage(h, msg, wp, lp, handled);
  if (!self.get()) return *handled;
  // While an edit runs, the rows receive no messages at all: the editor gets them, after the
  // header.
  if (edit_enabled_ && editing_) {
    if (!editor_widget_) return *handled;
    if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) {
      const ZuPoint p = ZuPoint::FromLParam(lp);
      // A press outside the list or the editor ends the edit and is not passed on, so that click
      // does not also select a row.
      if (!HitTest(p.x, p.y) || !editor_widget_->HitTest(p.x, p.y)) {
        EndEdit();
        return *handled;
      }
    }
    editor_widget_->RouteMessage(h, msg, wp, lp, handled);
    // Enter keeps what was typed and Escape gives the old label back; either ends the edit as a
    // click elsewhere does, and the box gives up the keyboard.
    if (self.get() && editing_ && msg == WM_KEYDOWN && (wp == VK_RETURN || wp == VK_ESCAPE) && edit_box_ &&
        EditorHasKeys()) {
      // An unfinished input-method composition is completed first, so its characters are part of
      // the text read next. EndEdit takes its text from the box, so after Escape it writes the old
      // label back and still reports EditEnd.
      edit_box_->CompleteComposition();
      edit_box_->SetText(wp == VK_ESCAPE ? edit_original_ : edit_box_->GetText());
      EndEdit();
    }
    return *handled;
  }
  ZuVerticalScrollArea* area = IsSearchAreaInUse() ? search_area_ : row_area_;
  if (area) area->RouteMessage(h, msg, wp, lp, handled);
  return *handled;
}

ZuWidget* ZuListView::ShownChildAt(int x, int y) {
  if (header_ && header_->IsVisible() && header_->HitTest(x, y)) return header_;
  // During an edit the rows cannot be hit. A point beside the editor yields null, which the two
  // callers below turn into the list itself.
  if (edit_enabled_ && editing_) return editor_widget_ && editor_widget_->HitTest(x, y) ? editor_widget_ : nullptr;
  ZuVerticalScrollArea* area = IsSearchAreaInUse() ? search_area_ : row_area_;
  return area && area->IsVisible() && area->HitTest(x, y) ? area : nullptr;
}

ZuWidget* ZuListView::FindWidgetAtPoint(int x, int y, int flag) {
  if (!enabled || InputLayer()) return ZuWidget::FindWidgetAtPoint(x, y, flag);
  ZuWidget* child = ShownChildAt(x, y);
  return child ? child->FindWidgetAtPoint(x, y, flag) : this;
}

ZuWidget* ZuListView::FindTargetAtPoint(int x, int y) {
  if (!enabled || InputLayer()) return ZuWidget::FindTargetAtPoint(x, y);
  ZuWidget* child = ShownChildAt(x, y);
  return child ? child->FindTargetAtPoint(x, y) : this;
}

// ---- In-place edit ----

bool ZuListView::EditorHasKeys() const {
  // Focus usually lies on a widget inside the editor, so the parents are walked up from the
  // focused one. Without focus the answer is false.
  for (ZuWidget* w = GetFocusManager()->GetWidget(); w; w = w->GetParent())
    if (w == editor_widget_) return true;
  return false;
}

void ZuListView::EndEdit() {
  // The flag is cleared before anything else, so painting or messages set off by the steps below
  // already treat the edit as over.
  editing_ = false;
  const std::u16string text = edit_box_ ? edit_box_->GetText() : std::u16string();
  ZuGuiArgs map;
  map.SetChildString("ElementId", WideToNarrow(element_id, 0));
  map.SetChildString("EventName", "EditEnd");
  map.SetChildString("type", edit_type_);
  map.SetChildStrings("text", WideToNarrow(text, 0), text);
  // The row was recorded when the edit started. If there is none, nothing is written and no
  // EditEnd is sent.
  ZuWidget* row = row_area_ ? row_area_->GetEditItem() : nullptr;
  if (!row) return;
  if (ZuWidget* target = row->FindByDataSource(WideToNarrow(edit_element_id_, 0))) {
    ZuGuiArgs set;
    if (target->IsUnicode())
      set.SetChildWString("Value", text);
    else
      set.SetChildString("Value", WideToNarrow(text, 0));
    // The element takes the new text before the event is fired, so listeners already find it in
    // the row.
    target->ExecCommand(u"Set", &set);
  }
  for (const auto& [key, child] : row->GetGuiArgs()->GetChildren())
    if (child) map.SetChildStrings(key, child->GetString(), child->GetWString());
  // FireEvent runs outside handlers that may delete the list, hence the test before repainting.
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  FireEvent(this, &map);
  if (self.get()) Invalidate();
}

// ---- Event hub ----

void ZuListView::OnBeforeMenuShow(ZuWidget* row) {
  auto* item = dynamic_cast<ZuListItemBase*>(row);
  if (!item) return;
  ZuGuiArgs map;
  // The row's data goes in first, and the event's own two entries are written after it.
  item->CopyDataTo(&map);
  map.SetChildString("ElementId", WideToNarrow(element_id, 0));
  map.SetChildString("EventName", "BeforeMenuShow");
  list_view_event_.Fire(this, &map);
}

void ZuListView::ListFolder(ZuTreeViewItem* row, const std::string& folder) {
  // "DIR_STR" holds the name's own bytes (UTF-8 or not), so a folder lists itself and not a
  // look-alike; "DIR_NAME" is the text shown.
  std::string pattern = folder;
  if (pattern.empty() || pattern.back() != '/') pattern.push_back('/');
  const std::string base = pattern;
  pattern += "*.*";
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW(base::FileNameToWide(pattern).c_str(), &data);
  // A folder that cannot be opened adds no children, and neither does an empty one. As the row
  // then still has none, opening it again lists it again.
  if (find == INVALID_HANDLE_VALUE) return;
  ZuGuiArgs bag;
  do {
    std::string name;
    // "." and ".." would list the folder again, and again: they are no children of it.
    if (!base::WideToFileName(data.cFileName, &name) || name.empty() || name == "." || name == "..") continue;
    const bool is_dir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A folder carries its full path, because expanding it later uses DIR_STR as the place to
    // list. A file keeps its bare name: under "/home/u/", "docs" becomes "/home/u/docs" and
    // "a.txt" stays "a.txt".
    const std::string path = is_dir ? base + name : name;
    auto* item = new ZuGuiArgs();
    item->SetChildString("IS_DIR", is_dir ? "true" : "false");
    item->SetChildString("DIR_STR", path);
    item->SetChildString("DIR_NAME", WideToNarrow(velm::FileNameForDisplay(base::FileNameToWide(path)), 0));
    bag.AddItem(item);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  if (bag.HasItems()) AddListItems(u"AddItem", &bag, row, true);
}

void ZuListView::HandleExpander(ZuObject* sender, ZuGuiArgs* args, bool* stop) {
  auto* row = dynamic_cast<ZuTreeViewItem*>(sender);
  const bool open = args->GetChildString("Value") == "true";
  // A tree of type 1 fills itself from the file system. Setting stop holds the event back when an
  // already filled folder is opened again; a collapse and a first listing still reach the
  // listeners.
  if (is_tree_view_ && tree_view_type_ == 1) {
    if (!open) {
      if (row) row->Collapse();
      Invalidate();
      return;
    }
    if (row && row->HasChildren()) {
      // A folder lists itself once; afterwards it only opens.
      row->Expand();
      Invalidate();
      *stop = true;
      return;
    }
    ListFolder(row, args->GetChildString("DIR_STR"));
    return;
  }
  if (open) {
    // Other trees load on demand: opening a row without children marks the event with
    // TreeNeedLoadData, so a listener can supply them. The state is read before Expand, and the
    // mark returns on each opening until the row has children.
    const bool had_children = row && row->HasChildren();
    if (row) row->Expand();
    if (!had_children)
      args->SetChildString("TreeNeedLoadData", "true");
    else
      Invalidate();
  } else {
    if (row) row->Collapse();
    Invalidate();
  }
}

void ZuListView::AddOverlayRowData(ZuGuiArgs* args) {
  ZuVerticalScrollArea* area = search_area_ && search_area_->HasItems() ? search_area_ : row_area_;
  if (!area) return;
  const std::string container = args->GetChildString("ContainerId");
  auto copy_hovered = [&]() {
    if (ZuListItemBase* hovered = GetHoverListItem(area)) hovered->CopyDataTo(args);
  };
  // Hover and selection overlays are separate widgets, not parts of a row. When ContainerId names
  // one of them, the hovered row's data is added so the listener knows which row was meant.
  ZuWidget* hover = area->GetHoverItemWidget();
  if (hover && WideToNarrow(hover->GetElementId(), 0) == container) copy_hovered();
  ZuWidget* select = area->GetSelectItemWidget();
  if (select && WideToNarrow(select->GetElementId(), 0) == container) copy_hovered();
}

void ZuListView::HandleMenuClicked(ZuGuiArgs* args) {
  ZuListItemBase* row = GetSelectedListItem(row_area_);
  const std::string menu = args->GetChildString("MenuId");
  auto copy_text = [&](const std::u16string& text) {
    if (text.empty()) return;
    if (!CopyTextToClipboard(GetHwnd(), text.c_str()))
      MessageBoxW(GetHwnd(), u"写入剪切板时发生错误！", u"错误提示", MB_ICONERROR);
  };
  if (row && menu == "COPY") {
    copy_text(row->GetCopyText());
  } else if (row && menu == "COPY_AS_FORMAT") {
    copy_text(row->GetFormattedText());
  } else if (row && menu == "PROP") {
    const std::u16string text = row->GetFormattedText();
    ZuWidget* root = GetRoot();
    // The layer is read before the popup command and, if there was none, again afterwards, because
    // only then can the new one be found. Its "list_prop" element receives the row's formatted
    // text.
    ZuWidget* before = root ? root->GetLayer() : nullptr;
    if (root) {
      ZuGuiArgs popup;
      popup.SetChildString("document", WideToNarrow(prop_view_src_, 0));
      popup.SetChildString("command", "create");
      (before ? before : root)->ExecCommand(u"popup_layer", &popup);
    }
    ZuWidget* layer = before ? before : (root ? root->GetLayer() : nullptr);
    if (auto* edit = dynamic_cast<ZuRichEditWrapperInterface*>(layer ? layer->FindElement(u"list_prop") : nullptr))
      edit->SetText(text);
  }
  // The data must be copied before DELETE removes the row; the event sent on afterwards still
  // tells listeners which row it was.
  if (row) row->CopyDataTo(args);
  if (row && menu == "DELETE") {
    // A tree row leaves with its descendants and is forgotten by the tree, as the tree commands do.
    if (is_tree_view_)
      RemoveTreeRow(row);
    else
      row_area_->RemoveItem(row);
    if (row_area_) row_area_->CloseContextMenu();
  }
}

int ZuListView::FireEvent(ZuObject* sender, ZuGuiArgs* args) {
  if (!args) return 0;
  // Steps run in a fixed order: the expander, the overlay row's data, the menu entries, the menu
  // button, then the listeners. Each may add to the same bag, and the pointer is tested wherever a
  // step could have ended the list.
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  args->SetChildString("ListView", WideToNarrow(element_id, 0));
  const std::string event = args->GetChildString("EventName");
  if (event == "CheckBoxChanged" && args->GetChildString("ElementId") == "EXPANDER") {
    bool stop = false;
    HandleExpander(sender, args, &stop);
    if (stop || !self.get()) return 0;
  }
  AddOverlayRowData(args);
  if (event == "MenuClicked" && row_area_) {
    HandleMenuClicked(args);
    if (!self.get()) return 0;
  }
  if (has_menu_button_ && event == "BtnClicked" && args->GetChildString("ElementId") == menu_button_id_ && row_area_) {
    // The button's click is turned into BeforeMenuShow, sent in the list's name. Listeners run
    // before the menu opens and can still change its entries; the click itself is not passed on.
    args->SetChildString("ElementId", WideToNarrow(element_id, 0));
    args->SetChildString("EventName", "BeforeMenuShow");
    list_view_event_.Fire(this, args);
    if (self.get() && row_area_) row_area_->ShowContextMenu();
    return 0;
  }
  return list_view_event_.Fire(sender, args);
}
