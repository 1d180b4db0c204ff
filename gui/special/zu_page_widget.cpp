// The pager: page buttons, the row of numbered buttons and the whole strip.
#include "gui/special/zu_page_widget.h"

#include <cmath>
#include <cstring>

#include "common/zu_gui_args.h"
#include "common/zu_string_util.h"
#include "gui/controls/zu_label.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/zu_style_sheet.h"
#include "gui/text/zu_number_widget.h"

namespace {

// Draws a page strip and turns clicks on it into page requests. A numbered button's release
// travels through its controller, the row, to the strip, while the labelled buttons reach the
// strip as its listener; both paths end in RaisePageSelect, which leaves the shown page alone. The
// display changes through SetCurrentPage, which refills the row first and then sets the enabled
// states, the input and the widths. Row and strip each keep their own page count, so the strip
// passes a new count down before it shows a page.
constexpr char16_t kPagerFace[] = u"微软雅黑";
constexpr int kGap = 3;
constexpr int kLargestPage = 99999;

// The width of a numbered button by the number of digits of its page; 0 from 100000 on.
int PageButtonWidth(int n) {
  if (n <= 9) return 28;
  if (n <= 99) return 31;
  if (n <= 999) return 34;
  if (n <= 9999) return 37;
  if (n <= kLargestPage) return 43;
  return 0;
}

// Each child stands kGap * i right of the previous one without widening its slot.
ZuRect ChildPadding(int i, int top) { return ZuRect(kGap * i, top, kGap * i, top); }

}  // namespace

// ---- Page button ----

ZuPageButton::ZuPageButton(ZuWidget* parent, ZuPageButtonController* controller)
    : ZuButton(parent), controller_(controller) {
  // Labelled buttons keep this size; a numbered one gets its width from SetPageNumber.
  SetWidth(50);
  SetHeight(23);
}

void ZuPageButton::SetPageNumber(int n) {
  if (n < 1) return;
  // The number is stored before the width is looked up, so page 100000 is still drawn, at whatever
  // width the button had.
  page_number_ = n;
  int width = PageButtonWidth(n);
  if (width == 0) return;
  // Rounds up so that the digits keep their room: 31 at a scale of 1.25 is 38.75 and becomes 39.
  if (IsHighDpi()) width = static_cast<int>(std::ceil(width * GetScaleFactor()));
  SetWidth(width);
  SetHeight(23);
}

ZuPageButton::Face ZuPageButton::CurrentFace() {
  const bool active = mouse_state_ != kNormal;
  // With a controller the button shows its number and ignores the label and the enabled state.
  // Pointer and current page both give the accent border, but only the current page is bold.
  if (controller_) {
    const bool current = controller_->IsCurrentPage(this);
    return Face{current || active ? kAccentColor : kIdleBorderColor, kAccentColor, IntToWString(page_number_),
                current};
  }
  // Tested before the mouse state, so a disabled button shows no hover colours even if the pointer
  // is on it.
  if (!IsEnabled()) return Face{kIdleBorderColor, kIdleBorderColor, label_, false};
  if (active) return Face{border_hover_color_, hover_text_color_, label_, false};
  return Face{kIdleBorderColor, text_color_, label_, false};
}

void ZuPageButton::Render(HDC hdc) {
  const Face face = CurrentFace();
  WidgetPainter painter(this);
  const ZuRect bounds = GetBounds();
  ZuRect frame = bounds;
  frame.Deflate(1, 1, 1, 1);
  painter.DrawRoundRect(hdc, frame, face.border, 2, 0.5, 1);
  painter.DrawText(hdc, face.text, kPagerFace, bounds, face.text_color, 1, 1, true, 9, face.bold, false, true, 3);
}

int ZuPageButton::OnSetCursor(HWND, UINT, WPARAM, LPARAM) {
  if ((controller_ && controller_->IsCurrentPage(this)) || !IsEnabled()) return 0;
  POINT pt{0, 0};
  // GetCursorPos answers in screen coordinates, while HitTest is given client coordinates here as
  // in OnLButtonUp, hence the conversion.
  if (!GetCursorPos(&pt)) return 0;
  ScreenToClient(GetHwnd(), &pt);
  if (!HitTest(pt.x, pt.y)) return 0;
  SetCursor(LoadCursorW(nullptr, IDC_HAND));
  return 1;
}

int ZuPageButton::OnLButtonUp(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  // A release that finds the state already at kHover has no press to complete.
  if (!HitTest(p.x, p.y) || mouse_state_ == kHover) return 0;
  const bool was_pressed = mouse_state_ == kPressed;
  mouse_state_ = kHover;
  SetHovered();
  Invalidate();
  // The state is kHover by now, so the saved flag decides whether this release is a click or
  // merely the pointer arriving with the button held.
  if (!was_pressed) return 0;
  // Any of these may change the strip (a "PageSelect" handler sets the page); the button stays.
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  // Each callback can run application code, so self is checked after each one before another
  // member is read. The controller comes last, after both listener calls and the event.
  if (listener_) listener_->OnClicked(this, 0);
  if (!self) return 0;
  FireClickEvent("BtnClicked");
  if (!self) return 0;
  if (listener_) listener_->OnReleased(this, 0);
  if (!self) return 0;
  if (controller_) controller_->PageChosen(this);
  return 0;
}

// ---- Row of numbered buttons ----

ZuPageWidget::ZuPageWidget(ZuWidget* parent, ZuPageButtonController* outer) : ZuHorizontalLayout(parent), outer_(outer) {
  // Room for pages 1 to 5: five buttons of 28 plus a gap of 3 each make 155, the sum ShowPagesFrom
  // gets for them.
  SetWidth(155);
  SetHeight(33);
  for (int i = 1; i <= 5; ++i) {
    auto* b = new ZuPageButton(this, this);
    b->SetPageNumber(i);
    b->SetPadding(ChildPadding(i, 0));
  }
}

// Gives null for a child that is not a page button; the loops below skip such a child.
ZuPageButton* ZuPageWidget::Button(int i) const { return dynamic_cast<ZuPageButton*>(GetChild(i)); }

void ZuPageWidget::ShowPagesFrom(int first) {
  if (first > total_pages_) return;
  // With 12 pages and first 10 this gives 3: buttons 10, 11 and 12 show, the other two are hidden,
  // and the row becomes 3 * (31 + 3) = 102 wide.
  int count = total_pages_ - first + 1;
  if (count > 5) count = 5;
  int width = 0;
  for (int i = 0; i < GetChildCount(); ++i) {
    ZuPageButton* b = Button(i);
    if (!b) continue;
    if (i < count) {
      b->SetVisible(true);
      b->SetPageNumber(first + i);
      width += b->GetFixedWidth() + kGap;
    } else {
      b->SetVisible(false);
    }
  }
  SetWidth(width);
}

void ZuPageWidget::SetCurrentPage(int page) {
  if (page < 1 || page > total_pages_) return;
  // Groups start at 1 and then at multiples of five: page 4 shows 1 to 5, page 5 shows 5 to 9 and
  // page 12 shows 10 to 14, cut off at the last page.
  ShowPagesFrom(page >= 5 ? page / 5 * 5 : 1);
  current_button_ = nullptr;
  for (int i = 0; i < GetChildCount(); ++i) {
    ZuPageButton* b = Button(i);
    // Hidden buttons keep their old numbers, so the search must stop at the first match. Shown
    // buttons come first and the wanted page is among them.
    if (b && b->GetPageNumber() == page) {
      current_button_ = b;
      break;
    }
  }
  Invalidate();
}

// Only stores the count; the buttons follow at the next SetCurrentPage.
void ZuPageWidget::SetTotalPage(int n) {
  if (n > 0) total_pages_ = n;
}

void ZuPageWidget::PageChosen(ZuPageButton* button) {
  if (outer_) outer_->PageChosen(button);
}

// ---- The strip ----

ZuPageSelectWidget::ZuPageSelectWidget(ZuWidget* parent) : ZuHorizontalLayout(parent) {
  auto labelled = [this](const char16_t* label, bool enabled) {
    // The null controller makes the button draw its label and obey its enabled state; its clicks
    // arrive at OnClicked through the listener.
    auto* b = new ZuPageButton(this, nullptr);
    b->SetLabel(label);
    b->SetEnabled(enabled);
    b->SetListener(this);
    return b;
  };
  first_ = labelled(u"第一页", false);
  previous_ = labelled(u"上一页", false);
  row_ = new ZuPageWidget(this, this);
  next_ = labelled(u"下一页", true);
  label_ = new ZuLableWidget(this);
  label_->SetLineAlign(1);
  label_->SetTextPadding(ZuRect().SetXYWH(6, 0, 6 + 6, 0));
  label_->SetTextColor(0xFF9D9DA1);
  label_->SetWidth(80);
  label_->SetHeight(22);
  input_ = new ZuNumberWidget(this);
  go_ = labelled(u"确定", true);
  // Idle and hovered text share the accent colour, so only the border reacts to the pointer.
  go_->SetBorderHoverColor(ZuPageButton::kAccentColor);
  go_->SetTextColor(ZuPageButton::kAccentColor);
  go_->SetHoverTextColor(ZuPageButton::kAccentColor);
  for (int i = 0; i < GetChildCount(); ++i)
    if (ZuWidget* c = GetChild(i)) c->SetPadding(ChildPadding(i, c == input_ ? 0 : 2));
  // Runs once all children exist, because it writes to the row, the label and the input. The count
  // precedes the page, since SetCurrentPage refuses pages beyond it.
  SetTotalPage(1);
  SetCurrentPage(1);
}

ZuPageSelectWidget::~ZuPageSelectWidget() { page_event_.Clear(); }

void ZuPageSelectWidget::SetTotalPage(int n) {
  if (n < 1) return;
  total_pages_ = n;
  // The row checks pages against its own count, so it must know the new one before SetCurrentPage
  // below.
  row_->SetTotalPage(n);
  label_->SetTextAndRepaint(u"共" + IntToWString(n) + u"页, 到");
  input_->SetMaxNumber(n);
  SetCurrentPage(current_page_);
}

void ZuPageSelectWidget::SetCurrentPage(int page) {
  if (page < 1 || page > total_pages_) return;
  // Comes before UpdateLayout, which adds the row's new width to the strip's.
  row_->SetCurrentPage(page);
  current_page_ = page;
  first_->SetEnabled(page != 1);
  previous_->SetEnabled(page != 1);
  if (page == total_pages_) {
    input_->SetNumber(page);
    next_->SetEnabled(false);
  } else {
    // Proposes the following page: on page 3 of 10 the input holds 4. On the last page it holds
    // that page itself, which RaiseIfOther drops.
    input_->SetNumber(page + 1);
    next_->SetEnabled(true);
  }
  UpdateLayout();
}

void ZuPageSelectWidget::UpdateLayout() {
  int label_width = 0;
  int input_width = 0;
  if (total_pages_ <= 9) {
    label_width = 65;
  } else if (total_pages_ <= 99) {
    label_width = 70;
  } else if (total_pages_ <= 999) {
    label_width = 75;
  } else if (total_pages_ <= 9999) {
    label_width = 80;
    input_width = 58;
  } else if (total_pages_ <= kLargestPage) {
    label_width = 85;
    input_width = 66;
  }
  label_->SetWidth(label_width);
  // Up to 999 pages input_width stays 0 and the input keeps the width it has.
  if (input_width > 0) input_->SetWidth(input_width);
  SetWidth(row_->GetFixedWidth() + 260 + input_->GetFixedWidth() + label_->GetFixedWidth());
  // The strip's own width has changed, so the parent has to place its children again.
  if (ZuWidget* p = GetParent()) p->Relayout();
  Invalidate();
}

void ZuPageSelectWidget::RaiseIfOther(int p) {
  if (p > 0 && p <= total_pages_ && p != current_page_) RaisePageSelect(p);
}

void ZuPageSelectWidget::PageChosen(ZuPageButton* button) {
  if (button) RaiseIfOther(button->GetPageNumber());
}

void ZuPageSelectWidget::OnClicked(ZuButton* button, int) {
  if (!button) return;
  if (button == first_) {
    // Raised without a comparison with the current page. The other buttons go through
    // RaiseIfOther, which drops 0, a page past the last and the current page.
    RaisePageSelect(1);
  } else if (button == previous_) {
    RaiseIfOther(current_page_ - 1);
  } else if (button == next_) {
    RaiseIfOther(current_page_ + 1);
  } else if (button == go_) {
    RaiseIfOther(input_->GetNumber());
  }
}

void ZuPageSelectWidget::RaisePageSelect(int p) {
  const std::string id = WideToNarrow(element_id, 0);
  // The bag lives on the stack, so handlers may use it only during Fire.
  ZuGuiArgs bag(id);
  bag.SetChildString("Value", IntToString(p));
  bag.SetChildString("ElementId", id);
  bag.SetChildString("EventName", "PageSelect");
  page_event_.Fire(this, &bag);
}

void ZuPageSelectWidget::SetAttribute(const char* name, const char* value) {
  ZuHorizontalLayout::SetAttribute(name, value);
  if (!name || !value || std::strcmp(name, "edit_class") != 0) return;
  const std::u16string class_name = NarrowToWide(value, 0);
  SetClassName(class_name);
  if (class_name.empty()) return;
  // The style goes to the number input, although the class name above is set on the strip.
  if (StyleSheet* sheet = GetStyleSheet()) input_->SetClassStyle(sheet->FindClass(class_name));
}

void ZuPageSelectWidget::BindEvent(std::u16string name, ZuGuiEventHandler* handler) {
  ZuHorizontalLayout::BindEvent(name, handler);
  if (name == u"AllEvent" && handler) page_event_.AddHandler(handler);
}

void ZuPageSelectWidget::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuHorizontalLayout::ExecCommand(name, args);
  if (!args) return;
  if (name == u"SetTotalPage" || name == u"SetCurrentPage") {
    const std::string v = args->GetChildString("Value");
    if (v.empty()) return;
    const int n = StringToInt(v);
    if (name == u"SetTotalPage")
      SetTotalPage(n);
    else
      SetCurrentPage(n);
  } else if (name == u"GetCurrentPage") {
    // The answer goes back in the caller's own argument bag.
    args->SetChildString("Value", IntToString(current_page_));
  }
}

namespace {
ZuWidget* NewPageSelect(ZuWidget* parent) { return new ZuPageSelectWidget(parent); }
ZuWidget* NewPageButton(ZuWidget* parent) { return new ZuPageButton(parent, nullptr); }
// Registration happens as a side effect of initializing the constant. The row has no tag of its
// own; the strip creates it.
[[maybe_unused]] const bool kPagerRegistered = RegisterWidgetTag("PageWidget", &NewPageSelect);
[[maybe_unused]] const bool kPageButtonRegistered = RegisterWidgetTag("PageButton", &NewPageButton);
}  // namespace
