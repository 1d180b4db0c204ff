// The horizontal and vertical box layouts.
#include "gui/core/zu_box_layout.h"

#include <cstring>
#include <typeinfo>

#include "common/zu_string_util.h"
#include "gui/core/zu_widget_factory.h"

namespace zu_box_layout {

void LoadRemoteDocOnPlacement(ZuWidget* layout) {
  if (!layout->IsResizeLoadRemoteDoc()) return;
  // The flag is cleared before the load, so a placement that happens during the load does not
  // start a second one.
  layout->ClearResizeLoadRemoteDoc();
  if (layout->HasPendingRemoteDoc()) layout->LoadRemoteDocument();
}

}  // namespace zu_box_layout

namespace {

// The resize of the child before a separator while the separator is dragged. The first call of a
// drag only records that child (and its size) as the separator's drag target.
// The space the visible children with a fixed size along the axis take, and how many share the rest.
void MeasureChildren(const ZuWidget* layout, bool horizontal, int* fixed, int* flexible) {
  *fixed = 0;
  *flexible = 0;
  for (ZuWidget* c : layout->children) {
    // Hidden children take no space and no share, the same test the placing loops use; the two
    // must agree or the shares would not fit.
    if (!c || !c->IsVisible()) continue;
    // A fixed size of 0 means flexible. Padding is not part of the sum.
    const int size = horizontal ? c->GetFixedWidth() : c->GetFixedHeight();
    if (size != 0)
      *fixed += size;
    else
      ++*flexible;
  }
}

// The offset counts from the start of the drag, not from the last call, because it is added to the
// saved bounds: with a saved width of 200, offsets of 30 and then 50 give 230 and then 250.
void ResizeBeforeDragger(ZuWidget* layout, ZuWidget* dragger, int offset, bool horizontal) {
  if (!dragger) return;
  if (ZuWidget* target = dragger->GetDragTarget()) {
    if (horizontal) {
      int size = target->GetSavedBounds().Width() + offset;
      if (size < target->GetMinWidth()) size = target->GetMinWidth();
      // The maximum is applied last, so it wins if the two limits contradict each other.
      if (size > target->GetMaxWidth()) size = target->GetMaxWidth();
      target->SetWidth(size);
    } else {
      target->SetHeight(target->GetSavedBounds().Height() + offset);
    }
    // Placing the layout at its own bounds runs the whole distribution again with the new size.
    layout->SetPos(layout->GetBounds());
    layout->Invalidate();
    return;
  }
  const std::vector<ZuWidget*>& list = layout->GetChildren();
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] != dragger) continue;
    // A separator in first place has nothing before it to resize, so no target is recorded.
    if (i == 0) return;
    ZuWidget* before = list[i - 1];
    // These saved bounds are the base that later offsets are added to, so they are taken before
    // the target is set.
    before->SaveBounds();
    dragger->SetDragTarget(before);
    return;
  }
}

}  // namespace

// ---- Vertical ----

ZuVerticalLayout::ZuVerticalLayout(ZuWidget* parent) : ZuWidget(parent) {}

// Measures first, then places from top to bottom. With a height of 300, one fixed child of 60 and
// two flexible ones, the rest is 240 and each flexible child gets 120.
void ZuVerticalLayout::SetPos(const ZuRect& rect) {
  ZuWidget::SetPos(rect);
  zu_box_layout::LoadRemoteDocOnPlacement(this);
  const int W = GetWidth(), H = GetHeight();
  int fixed, flexible;
  MeasureChildren(this, false, &fixed, &flexible);
  const int rest = H - fixed;
  // When the fixed children already fill or exceed the height, the flexible ones get 0 rather than
  // a negative size.
  const int share = (flexible > 0 && rest > 0) ? rest / flexible : 0;
  int y = 0, widest = 0;
  for (ZuWidget* c : children) {
    if (!c || !c->IsVisible()) continue;
    // The padding's left and top move the child, its Width and Height are added to the child's
    // size. With left 5 and Width -10 in a layout 100 wide, the child sits at 5 and is 90 wide.
    const ZuRect p = c->GetPadding();
    const int h = c->GetFixedHeight();
    if (h == 0) {
      // A flexible child spans the layout's width, whatever width it asked for.
      c->SetPos(ZuRect().SetXYWH(p.left, p.top + y, W + p.Width(), p.Height() + share));
      y += share;
    } else {
      // A child marked as fixed in width but with a width of 0 still falls back to the full layout
      // width in the next line.
      const int v = c->IsFixedWidth() ? c->GetFixedWidth() : W;
      const int width = v == 0 ? W + p.Width() : p.Width() + v;
      c->SetPos(ZuRect().SetXYWH(p.left, p.top + y, width, p.Height() + h));
      // The height is read back after SetPos, so a child that settles on another size there moves
      // the ones below it accordingly.
      y += c->GetHeight();
    }
    if (c->GetFixedWidth() > widest) widest = c->GetFixedWidth();
  }
  // The comparison keeps a layout that already has the right width from asking its parent again;
  // without it, each parent relayout that places this layout could trigger the next.
  if (auto_width && GetFixedWidth() != widest) {
    SetWidth(widest);
    if (parent) parent->Relayout();
  }
}

void ZuVerticalLayout::ResizeChildBy(ZuWidget* dragger, int offset) {
  ResizeBeforeDragger(this, dragger, offset, false);
}

// ---- Horizontal ----

ZuHorizontalLayout::ZuHorizontalLayout(ZuWidget* parent) : ZuWidget(parent) {}

// The panel is not in the child list, so it is deleted here. The member is cleared first, so code
// that runs during the deletion finds no panel.
ZuHorizontalLayout::~ZuHorizontalLayout() {
  ZuWidget* panel = edit_panel_;
  edit_panel_ = nullptr;
  delete panel;
}

ZuWidget* ZuHorizontalLayout::LoadEditPanel(const std::u16string& name) { return ZuLoadLayoutDocument(name, GetHwnd()); }

// Same scheme as the vertical layout, along the width: 500 wide with 100 fixed and three flexible
// children gives a share of 133, and 1 pixel is left over.
void ZuHorizontalLayout::SetPos(const ZuRect& rect) {
  ZuWidget::SetPos(rect);
  zu_box_layout::LoadRemoteDocOnPlacement(this);
  const int W = GetWidth(), H = GetHeight();
  int fixed, flexible;
  MeasureChildren(this, true, &fixed, &flexible);
  int share = 0;
  if (flexible > 0) {
    const int rest = W - fixed;
    // The remainder of the division stays empty.
    share = rest > 0 ? rest / flexible : 0;
  }
  int x = 0;
  for (ZuWidget* c : children) {
    if (!c || !c->IsVisible()) continue;
    const ZuRect p = c->GetPadding();
    const int fw = c->GetFixedWidth();
    const int h = c->GetFixedHeight();
    const int w = fw != 0 ? fw : share;
    const int height = h != 0 ? p.Height() + h : H + p.Height();
    c->SetPos(ZuRect().SetXYWH(p.left + x, p.top, p.Width() + w, height));
    // A fixed child advances by the width it really has after SetPos, a flexible one by its share,
    // whatever its padding did to its own width.
    x += fw != 0 ? c->GetWidth() : share;
  }
  content_width_ = x;
  if (auto_width && GetFixedWidth() != content_width_) {
    SetWidth(content_width_);
    if (parent) parent->Relayout();
  }
}

void ZuHorizontalLayout::ResizeChildBy(ZuWidget* dragger, int offset) {
  ResizeBeforeDragger(this, dragger, offset, true);
}

int ZuHorizontalLayout::OnMouseMove(HWND, UINT, WPARAM, LPARAM lp) {
  if (!has_hover_visible) return 0;
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (HitTest(p.x, p.y)) {
    // The element is looked up by name only while none is remembered. The weak pointer reads null
    // once the element is destroyed, and the next move inside looks it up again.
    if (ZuWidget* target = hover_target_.get()) {
      if (!target->IsVisible()) {
        target->SetVisibleQuiet(true);
        Relayout();
      }
    } else if (ZuWidget* found = FindElement(GetHoverVisible())) {
      hover_target_ = found->GetWeakPtr();
      if (!found->IsVisible()) found->SetVisibleQuiet(true);
    }
    Invalidate();
  } else if (ZuWidget* target = hover_target_.get()) {
    target->SetVisibleQuiet(false);
    Invalidate();
  }
  return 0;
}

void ZuHorizontalLayout::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (!name || !value) return;
  if (std::strcmp(name, "edit_widget") == 0) {
    ZuWidget* panel = LoadEditPanel(NarrowToWide(value, 0));
    // A document that cannot be loaded leaves the current panel in place.
    if (!panel) return;
    panel->SetParent(this);
    ZuWidget* old = edit_panel_;
    edit_panel_ = panel;
    // The new panel is stored before the old one goes, so the member does not point at a deleted
    // widget. The comparison covers an overridden LoadEditPanel that returns the current panel.
    if (old != panel) delete old;
  } else if (std::strcmp(name, "edit_element_id") == 0) {
    edit_element_id_ = NarrowToWide(value, 0);
  }
}

void ZuHorizontalLayout::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuWidget::ExecCommand(name, args);
  if (name == u"EditHoverNow") StartEdit(args);
}

// Without a panel no edit starts and the layout is only repainted.
void ZuHorizontalLayout::StartEdit(ZuGuiArgs* args) {
  if (edit_panel_) {
    // SetPos of the layout does not place the panel, so it gets the current size at each start of
    // an edit.
    edit_panel_->SetPos(ZuRect().SetXYWH(0, 0, GetWidth(), GetHeight()));
    editing_ = true;
    ZuWidget* element = edit_panel_->FindElement(edit_element_id_);
    if (auto* edit = dynamic_cast<ZuRichEditWrapperInterface*>(element)) {
      element->SetHovered();
      // Null arguments start the edit with empty text.
      edit->SetText(args ? args->GetChildWString("Value") : std::u16string());
    }
  }
  Invalidate();
}

// Reports the text as "LayoutEditEnd" and then leaves edit mode. If the edit element is not found,
// no event is fired, but the mode still ends.
void ZuHorizontalLayout::EndEdit() {
  ZuWidget* element = edit_panel_ ? edit_panel_->FindElement(edit_element_id_) : nullptr;
  if (auto* edit = dynamic_cast<ZuRichEditWrapperInterface*>(element)) {
    // The text is copied before the event, so it does not depend on what the handler does to the
    // edit.
    const std::u16string text = edit->GetText();
    const std::string id = WideToNarrow(element_id, 0);
    ZuGuiArgs* bag = new ZuGuiArgs(id);
    bag->SetChildString("ElementId", id);
    bag->SetChildString("EventName", "LayoutEditEnd");
    bag->SetChildWString("text", text);
    // A handler may end the edit element's life; hold it weakly across the call.
    base::WeakPtr<ZuWidget> alive = element->GetWeakPtr();
    FireEvent(this, bag);
    Invalidate();
    // The edit pointer is the same object as the element, so the weak pointer answers for both.
    if (alive.get()) edit->CompleteComposition();
    // The bag's own reference is held until here, so it outlives the event call.
    bag->Release();
  }
  editing_ = false;
  GetCaptureWidgetHolder()->ReleaseWidget(nullptr);
}

// During an edit the children are covered, so hits go to the panel alone.
ZuWidget* ZuHorizontalLayout::FindTargetAtPoint(int x, int y) {
  if (!editing_) return ZuWidget::FindTargetAtPoint(x, y);
  return edit_panel_ ? edit_panel_->FindTargetAtPoint(x, y) : this;
}

// The exact type is compared, so a derived class, which may paint differently, does not count as
// plain unless it overrides this.
bool ZuVerticalLayout::PaintsPlainly() { return typeid(*this) == typeid(ZuVerticalLayout); }

bool ZuHorizontalLayout::PaintsPlainly() { return !editing_ && typeid(*this) == typeid(ZuHorizontalLayout); }

void ZuHorizontalLayout::PaintChildren(HDC hdc, const ZuRect& dirty) {
  if (!editing_) {
    ZuWidget::PaintChildren(hdc, dirty);
    return;
  }
  if (edit_panel_) edit_panel_->DoPaint(hdc, dirty);
}

int ZuHorizontalLayout::ForwardMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) {
  if (!editing_) return ZuWidget::ForwardMessage(h, msg, wp, lp, handled);
  ZuHandledFlag local = FALSE;
  // A caller may pass no flag; the local one lets the code below write through the pointer.
  if (!handled) handled = &local;
  if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) {
    const ZuPoint p = ZuPoint::FromLParam(lp);
    if (!HitTest(p.x, p.y)) {
      // A press outside ends the edit and is left to others.
      EndEdit();
      // The flag stays untouched, so the caller can pass the press on.
      return 0;
    }
  }
  // During an edit the panel gets every other message, and it counts as handled even if the panel
  // ignored it. The layout's own children therefore see none.
  if (edit_panel_) edit_panel_->RouteMessage(h, msg, wp, lp, handled);
  *handled = TRUE;
  return *handled;
}

// ---- Layout tags ----

namespace {
ZuWidget* NewHorizontalLayout(ZuWidget* parent) { return new ZuHorizontalLayout(parent); }
ZuWidget* NewVerticalLayout(ZuWidget* parent) { return new ZuVerticalLayout(parent); }
// The initialiser registers the tag as a side effect during static initialisation; the constant
// itself is not read.
[[maybe_unused]] const bool kHLayoutRegistered = RegisterWidgetTag("HLayout", &NewHorizontalLayout);
[[maybe_unused]] const bool kVLayoutRegistered = RegisterWidgetTag("VLayout", &NewVerticalLayout);
}  // namespace
