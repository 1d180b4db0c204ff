/*
 * Paints a clickable text and turns a completed click into a fixed sequence: script event, click
 * handlers, opening the address, on-click calls, context layer. The mouse state inherited from the
 * button ties input to painting: OnLButtonUp reads it to recognise a click, OnSetCursor resets it
 * when the pointer has left, and Render picks colour, weight and underline by it. Text that
 * arrives through SetText also resizes the link when automatic width is on.
 */
#include "gui/controls/zu_link.h"

#include <cstring>

#include "base/logging.h"
#include "gui/controls/zu_control_util.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/zu_style_sheet.h"

ZuLinkWidget::ZuLinkWidget(ZuWidget* parent, const ZuRect& rect, const std::u16string& text, bool underline, bool bold,
                           uint32_t normal_color, uint32_t hover_color)
    : ZuButton(parent),
      link_text_(text),
      underline_(underline),
      link_bold_(bold),
      normal_color_(normal_color),
      hover_color_(hover_color) {
  if (!rect.IsEmpty()) SetBoundsRect(rect);
}

void ZuLinkWidget::SetText(std::u16string text) {
  link_text_ = std::move(text);
  // Measured with link_bold_, the weight used while hovered, so the bold form is allowed for. A
  // text measuring 60 gives a width of 70. The parent lays out again because siblings may depend
  // on this width; an empty text keeps the last width.
  if (link_auto_width_ && !link_text_.empty()) {
    WidgetPainter painter(this);
    int w = 0;
    painter.MeasureTextWidth(link_text_, &w, std::u16string(), font_size_, link_bold_);
    SetWidth(w + 10);
    if (parent) {
      parent->Relayout();
      parent->Invalidate();
    }
  }
}

int ZuLinkWidget::OnLButtonUp(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  // A release in the hover state is no click, and one in the normal state only starts hovering.
  // Other states, such as kPressed, go on as a click.
  if (!HitTest(p.x, p.y) || mouse_state_ == kHover) return 0;
  if (mouse_state_ == kNormal) {
    mouse_state_ = kHover;
    Invalidate();
    return 0;
  }
  // The script, the handlers and the calls below may delete the link, so the weak pointer is
  // tested after each of them before a member is touched again.
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  mouse_state_ = kHover;
  Invalidate();
  const std::string id = WideToNarrow(element_id, 0);
  ZuGuiArgs bag(id);
  bag.SetChildString("ElementId", id);
  bag.SetChildString("EventName", "LinkClicked");
  FireScriptEvent(u"clicked");
  if (!self) return 0;
  click_event_.Fire(this, &bag);
  if (!self) return 0;
  if (!link_url_.empty()) {
    // ShellExecuteW starts whatever it is given, programs and files included, so an address that
    // fails the test is only logged, without its text.
    if (IsOpenableUrl(link_url_))
      ShellExecuteW(nullptr, u"open", link_url_.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    else
      LOG(WARNING) << "link url skipped, not an http, https or mailto address";
  }
  RunOnClickCalls();
  if (!self) return 0;
  // The flag flips after each click that gets this far, so unless other code changes it the layer
  // opens on every second click.
  if (popup_armed_) ShowClickContextLayer();
  if (!self) return 0;
  popup_armed_ = !popup_armed_;
  return 0;
}

int ZuLinkWidget::OnSetCursor(HWND, UINT, WPARAM, LPARAM) {
  POINT pt{0, 0};
  GetCursorPos(&pt);
  // GetCursorPos answers in screen coordinates, while HitTest expects those of the window.
  ScreenToClient(GetHwnd(), &pt);
  if (HitTest(pt.x, pt.y)) {
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    return 1;
  }
  if (mouse_state_ != kNormal) {
    mouse_state_ = kNormal;
    Invalidate();
    ClearHovered();
  }
  return 0;
}

void ZuLinkWidget::SetAttribute(const char* name, const char* value) {
  // This goes straight to ZuWidget, so an attribute that ZuButton alone handles must be listed
  // below to work on a link.
  ZuWidget::SetAttribute(name, value);
  if (!name || !value) return;
  const std::string v = value;
  if (std::strcmp(name, "normal_color") == 0) {
    normal_color_ = ParseColorValue(v);
  } else if (std::strcmp(name, "hover_color") == 0) {
    hover_color_ = ParseColorValue(v);
  } else if (std::strcmp(name, "text") == 0) {
    SetText(NarrowToWide(v, 0));
  } else if (std::strcmp(name, "url") == 0) {
    link_url_ = NarrowToWide(v, 0);
  } else if (std::strcmp(name, "format") == 0) {
    format_ = NarrowToWide(v, 0);
  } else if (std::strcmp(name, "under_line") == 0) {
    ApplyBoolValue(&underline_, value);
  } else if (std::strcmp(name, "trim") == 0) {
    ApplyBoolValue(&link_single_line_, value);
  } else if (std::strcmp(name, "align") == 0) {
    ParseAlign(v, &link_align_);
  } else if (std::strcmp(name, "line_align") == 0) {
    ParseAlign(v, &link_line_align_);
  } else if (std::strcmp(name, "auto") == 0) {
    // Only the exact words "true" and "false" count. Measuring here covers a layout that gives
    // "text" before "auto"; in the reverse order SetText does it.
    if (v == "true") {
      link_auto_width_ = true;
      if (!link_text_.empty()) {
        WidgetPainter painter(this);
        int w = 0;
        painter.MeasureTextWidth(link_text_, &w, std::u16string(), font_size_, link_bold_);
        SetWidth(w + 10);
      }
    } else if (v == "false") {
      link_auto_width_ = false;
    }
  } else if (std::strcmp(name, "click_context_layer") == 0) {
    BuildClickContextLayer(NarrowToWide(v, 0));
  }
}

void ZuLinkWidget::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuWidget::ExecCommand(name, args);
  if (!args) return;
  if (name == u"Set") {
    SetText(IsUnicode() ? args->GetChildWString("Value") : NarrowToWide(args->GetChildString("Value"), 0));
  } else if (name == u"Get") {
    args->SetChildString("Value", WideToNarrow(link_text_, 0));
  } else if (name == u"SetFormatValue") {
    SetText(FormatNumberText(format_, StringToInt(args->GetChildString("Value"))));
  } else if (name == u"SetUrl") {
    link_url_ = NarrowToWide(args->GetChildString("Value"), 0);
  }
}

void ZuLinkWidget::BindDocument(const std::string&, ZuGuiArgs* args) {
  if (!args) return;
  if (IsUnicode()) {
    const std::u16string v = args->GetWString();
    // An empty wide value keeps the text shown now. The tooltip repeats the whole text, which
    // helps when the painted one is trimmed.
    if (v.empty()) return;
    SetText(v);
    SetTooltip(link_text_);
    return;
  }
  link_text_ = NarrowToWide(args->GetString(), 0);
}

void ZuLinkWidget::Render(HDC hdc) {
  ZuWidget::Render(hdc);
  if (link_text_.empty()) return;
  WidgetPainter painter(this);
  const bool active = mouse_state_ != kNormal;
  uint32_t color;
  bool single = false;
  int trimming = 3;
  // A style class replaces both of the link's own colours, and only with a class does "trim" take
  // effect: single line with trimming 5 instead of 3. Bold and underline are applied just while
  // active, so an idle link is plain even with both flags set.
  if (class_style) {
    color = active ? class_style->onmouseover().text_color : class_style->normal().text_color;
    single = link_single_line_;
    trimming = single ? 5 : 3;
  } else {
    color = active ? hover_color_ : normal_color_;
  }
  painter.DrawText(hdc, link_text_, kControlFace, GetBounds(), color, link_align_, link_line_align_, single, 9,
                   active && link_bold_, active && underline_, false, trimming, false);
}

namespace {
ZuWidget* NewLink(ZuWidget* parent) { return new ZuLinkWidget(parent); }
[[maybe_unused]] const bool kRegistered = RegisterWidgetTag("Link", &NewLink);
}  // namespace
