/*
 * Keeps one text with its style values and draws it inside padded bounds. Attributes, commands,
 * non-empty bound values and a linked check box all lead to SetText, which may hide the label, fit
 * its size and have the parent lay out again. Attributes act in the order they are read, so a
 * width is measured with the font size and weight known at that moment. Painting runs from Render
 * to PaintText, where a class style overrides the colour passed in.
 */
#include "gui/controls/zu_label.h"

#include <cstring>

#include "gui/controls/zu_check_box.h"
#include "gui/controls/zu_control_util.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/zu_style_sheet.h"

ZuLableWidget::ZuLableWidget(ZuWidget* parent) : ZuWidget(parent) {}

void ZuLableWidget::SetText(const std::u16string& text) {
  text_ = text;
  // This only hides: a later non-empty text does not show the label by itself, though the narrow
  // branch of BindDocument does.
  if (auto_hide_ && text_.empty()) SetVisible(false);
  // An empty text skips the fitting, so the label keeps its last width and the parent is not laid
  // out again.
  if (auto_width_ && !text_.empty()) {
    WidgetPainter painter(this);
    int w = 0, h = 0;
    painter.MeasureTextSize(text_, &w, &h, std::u16string(), font_size_, bold_);
    int width = w;
    // min_width counts only when a maximum is given. With 40 and 100, a measured 130 becomes 100,
    // 20 becomes 40 and 70 stays.
    if (max_width_given) {
      if (w > max_width)
        width = max_width;
      else if (w < min_width)
        width = min_width;
    }
    SetWidth(width);
    if (auto_height_) SetHeight(h);
    // A new width can move the siblings, so the parent has to lay out again and not just repaint.
    if (parent) {
      parent->Relayout();
      parent->Invalidate();
    }
  }
  Invalidate();
}

void ZuLableWidget::SetTextAndRepaint(std::u16string text) {
  SetText(text);
  Invalidate();
}

// Labels without extras share one static empty string, so the returned reference stays valid and
// reading allocates nothing.
const std::u16string& ZuLableWidget::format() const {
  static const std::u16string kNone;
  return extras_ ? extras_->format : kNone;
}

const std::u16string& ZuLableWidget::default_text() const {
  static const std::u16string kNone;
  return extras_ ? extras_->default_text : kNone;
}

// Creates the extras on first use; only "format" and "deftext" come through here, so other labels
// carry just a null pointer.
ZuLableWidget::Extras& ZuLableWidget::extras() {
  if (!extras_) extras_ = std::make_unique<Extras>();
  return *extras_;
}

// With the format "%d items", 5 reads "5 items"; with no format, or one such as "%s", it reads
// "5".
void ZuLableWidget::SetNumberText(int n) { SetText(FormatNumberText(format(), n)); }

void ZuLableWidget::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (!name || !value) return;
  const std::string v = value;
  if (std::strcmp(name, "text_color") == 0) {
    text_color_ = ParseColorValue(v);
  } else if (std::strcmp(name, "text_hover_color") == 0) {
    hover_color_ = ParseColorValue(v);
  } else if (std::strcmp(name, "text") == 0) {
    SetText(NarrowToWide(v, 0));
  } else if (std::strcmp(name, "deftext") == 0) {
    extras().default_text = NarrowToWide(v, 0);
  } else if (std::strcmp(name, "align") == 0) {
    ParseAlign(v, &alignment_);
  } else if (std::strcmp(name, "line_align") == 0) {
    ParseAlign(v, &line_align_);
  } else if (std::strcmp(name, "trimming") == 0) {
    static const char* const kNames[] = {"None", "Character", "Word", "EllipsisCharacter", "EllipsisWord",
                                         "EllipsisPath"};
    // The position in the table is the number handed to the painter, so the order of the names
    // matters. An unknown name keeps the old value.
    for (int i = 0; i < 6; ++i)
      if (v == kNames[i]) trimming_ = i;
  } else if (std::strcmp(name, "font_size") == 0) {
    int size = StrToInt32(value);
    // A size of 8 becomes 9 unless IsFontYahei answers true.
    if (!IsFontYahei() && size < 9) size = 9;
    font_size_ = size;
    if (auto_width_ && !text_.empty()) {
      SetWidth(MeasureCappedTextWidth(this, text_, font_size_, bold_));
      if (parent) {
        parent->Relayout();
        parent->Invalidate();
      }
    }
  } else if (std::strcmp(name, "auto_trim_height") == 0) {
    // Also turns on height_wrap_, after which "trim" no longer decides about single lines and the
    // blurred shadow is not drawn.
    wrap_limit_ = StringToInt(v);
    height_wrap_ = true;
  } else if (std::strcmp(name, "bold") == 0) {
    ApplyBoolValue(&bold_, value);
  } else if (std::strcmp(name, "auto_visible") == 0) {
    if (v == "true") {
      // Hides at once, even when a text has already been set.
      auto_hide_ = true;
      SetVisible(false);
    } else if (v == "false") {
      auto_hide_ = false;
    }
  } else if (std::strcmp(name, "shadow_text") == 0) {
    ApplyBoolValue(&shadow_, value);
  } else if (std::strcmp(name, "italic") == 0) {
    ApplyBoolValue(&italic_, value);
  } else if (std::strcmp(name, "autoh") == 0) {
    ApplyBoolValue(&auto_height_, value);
  } else if (std::strcmp(name, "arrow_tip") == 0) {
    ApplyBoolValue(&arrow_tip_, value);
  } else if (std::strcmp(name, "content_tip") == 0) {
    ApplyBoolValue(&content_tip_, value);
  } else if (std::strcmp(name, "anti_alias") == 0) {
    if (IsFontYahei()) ApplyBoolValue(&anti_alias_, value);
  } else if (std::strcmp(name, "trim") == 0) {
    ApplyBoolValue(&single_line_, value);
  } else if (std::strcmp(name, "LinkSiblingId") == 0) {
    // The check box must already exist under the same parent, because a failed lookup is not
    // repeated.
    LinkCheckBox(NarrowToWide(v, 0));
  } else if (std::strcmp(name, "auto") == 0) {
    if (v == "true") {
      auto_width_ = true;
      // Covers a "text" read before "auto"; a text that comes later is measured in SetText.
      if (!text_.empty()) SetWidth(MeasureCappedTextWidth(this, text_, font_size_, bold_));
    } else if (v == "false") {
      auto_width_ = false;
    }
  } else if (std::strcmp(name, "format") == 0) {
    extras().format = NarrowToWide(v, 0);
  } else if (std::strcmp(name, "arrow_h") == 0) {
    arrow_height_ = StringToInt(v);
  } else if (std::strcmp(name, "arrow_w") == 0) {
    arrow_width_ = StringToInt(v);
  } else if (std::strcmp(name, "arrow_offset") == 0) {
    arrow_offset_ = StringToInt(v);
  }
}

void ZuLableWidget::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuWidget::ExecCommand(name, args);
  if (!args) return;
  if (name == u"SetText") {
    SetText(NarrowToWide(args->GetChildString("Text"), 0));
  } else if (name == u"Set") {
    SetText(IsUnicode() ? args->GetChildWString("Value") : NarrowToWide(args->GetChildString("Value"), 0));
    if (content_tip_) SetTooltip(text_);
  } else if (name == u"SetFormatValue") {
    SetNumberText(StringToInt(args->GetChildString("Value")));
  } else if (name == u"Get") {
    // The answer goes into the caller's own bag, under the same "Value" name that "Set" reads.
    if (IsUnicode())
      args->SetChildWString("Value", text_);
    else
      args->SetChildString("Value", WideToNarrow(text_, 0));
  }
}

void ZuLableWidget::BindDocument(const std::string&, ZuGuiArgs* args) {
  if (!args) return;
  std::u16string v;
  if (IsUnicode()) {
    v = args->GetWString();
    if (auto_hide_ && v.empty()) SetVisible(false);
  } else {
    v = NarrowToWide(args->GetString(), 0);
    if (auto_hide_) SetVisible(!v.empty());
  }
  if (v.empty()) {
    // Stored directly and not through SetText, so the default text neither changes the width nor
    // meets the rule that hides empty labels.
    text_ = default_text();
    return;
  }
  SetText(v);
  if (content_tip_) SetTooltip(text_);
}

void ZuLableWidget::LinkCheckBox(const std::u16string& id) {
  if (!parent) return;
  auto* box = dynamic_cast<ZuCheckBox*>(parent->FindElement(id));
  if (!box) return;
  // From here on the box reports its changes to OnCheckBoxChanged; the text is also set at once,
  // so that the label matches the box before the first change.
  box->SetListener(this);
  SetText(box->IsChecked() ? box->GetTrueText() : box->GetFalseText());
}

void ZuLableWidget::OnCheckBoxChanged(ZuWidget* widget, bool checked) {
  auto* box = dynamic_cast<ZuCheckBox*>(widget);
  if (!box) return;
  // Uses the state passed with the notice and does not ask the box for it.
  SetText(checked ? box->GetTrueText() : box->GetFalseText());
}

bool ZuLableWidget::PaintsSingleLine() {
  // With a limit of 24, a label 20 high is drawn on one line and one 40 high may wrap.
  if (height_wrap_) return GetBounds().Height() <= wrap_limit_;
  return single_line_;
}

void ZuLableWidget::Render(HDC hdc) {
  // A label with arrow_tip_ skips the base painting, since PaintText draws the callout as its
  // background.
  if (!arrow_tip_) ZuWidget::Render(hdc);
  PaintText(hdc, text_color_);
}

void ZuLableWidget::PaintText(HDC hdc, uint32_t color) {
  if (text_.empty()) return;
  WidgetPainter painter(this);
  const ZuRect b = GetBounds();
  const ZuRect& p = text_padding;
  // The padding's right and bottom are added to the edges, so negative values move them inwards.
  // Bounds from 0 to 100 with left 4 and right -4 give a start of 4, a width of 100 - 8 = 92 and
  // an end at 96.
  const ZuRect r = ZuRect().SetXYWH(b.left + p.left, b.top + p.top, b.Width() + p.Width(), b.Height() + p.Height());
  const bool single = PaintsSingleLine();
  auto draw = [&](uint32_t c) {
    painter.DrawText(hdc, text_, kControlFace, r, c, alignment_, line_align_, single, font_size_, bold_, false,
                     anti_alias_, trimming_, italic_);
  };
  // The style's normal text colour replaces the colour argument, a derived label's hover colour
  // included, and the early return leaves out the shadow. The callout fills the whole bounds, not
  // the padded rectangle, and has to come before the text.
  if (class_style) {
    const StyleRecord& n = class_style->normal();
    if (arrow_tip_)
      painter.DrawCallout(hdc, arrow_offset_, arrow_width_, arrow_height_, b, n.bk_color, n.border_color, n.radius,
                          n.round_offset, 1);
    draw(n.text_color);
    return;
  }
  // Drawn first so that the sharp text lies on top of its blurred copy.
  if (!height_wrap_ && shadow_)
    painter.DrawBlurredText(hdc, text_, kControlFace, r, shadow_color, alignment_, line_align_, single, font_size_,
                            bold_, false, anti_alias_, trimming_, italic_);
  draw(color);
}

namespace {
ZuWidget* NewLabel(ZuWidget* parent) { return new ZuLableWidget(parent); }
[[maybe_unused]] const bool kRegistered = RegisterWidgetTag("Lable", &NewLabel);
}  // namespace
