// ZuLableWidget ("Lable", class "Text"): one text, single-line with trimming or wrapping, in its own
// size, weight, alignment and colour or in a style class's colours; optionally with a blurred shadow,
// a callout frame, automatic size, hiding when empty, a default text for empty bound values, a number
// format, and a link to a sibling check box whose true or false text it mirrors.
#pragma once
#include <memory>
#include <string>

#include "gui/core/zu_control_interfaces.h"
#include "gui/core/zu_widget.h"

class ZuLableWidget : public ZuWidget, public ZuCheckBoxListener {
 public:
  explicit ZuLableWidget(ZuWidget* parent);

  void SetAttribute(const char* name, const char* value) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void BindDocument(const std::string& key, ZuGuiArgs* args) override;
  std::u16string GetWidgetClass() override { return u"Text"; }
  void Render(HDC hdc) override;

  // ZuCheckBoxListener: the linked box changed; the label shows its true or false text.
  void OnCheckBoxChanged(ZuWidget* box, bool checked) override;
  void OnCheckBoxClicked(ZuWidget*) override {}

  void SetText(const std::u16string& text);
  void SetTextAndRepaint(std::u16string text);
  std::u16string GetText() const { return text_; }
  void SetTextColor(uint32_t color) { text_color_ = color; }
  uint32_t text_color() const { return text_color_; }
  uint32_t hover_color() const { return hover_color_; }
  void SetLineAlign(int align) { line_align_ = align; }
  // The format applied to n (the bare number unless the format holds one integer conversion).
  void SetNumberText(int n);
  void PaintText(HDC hdc, uint32_t color);

  int font_size() const { return font_size_; }
  bool single_line() const { return single_line_; }
  int alignment() const { return alignment_; }
  int line_alignment() const { return line_align_; }
  int trimming() const { return trimming_; }
  const std::u16string& format() const;
  const std::u16string& default_text() const;
  // The single-line argument the painter gets at the current height.
  bool PaintsSingleLine();

 protected:
  void LinkCheckBox(const std::u16string& id);

  // Rarely given texts, made on first write: a list row holds many labels that use neither.
  struct Extras {
    std::u16string format;
    std::u16string default_text;
  };
  Extras& extras();

  std::u16string text_;
  std::unique_ptr<Extras> extras_;
  bool bold_ = false;
  bool anti_alias_ = false;
  bool single_line_ = true;
  bool auto_height_ = false;
  bool italic_ = false;
  int font_size_ = 9;
  bool auto_width_ = false;
  bool content_tip_ = false;
  bool height_wrap_ = false;
  bool arrow_tip_ = false;
  bool shadow_ = false;
  bool auto_hide_ = false;
  int wrap_limit_ = -1;
  int arrow_offset_ = 8;
  int arrow_height_ = 5;
  int arrow_width_ = 10;
  uint32_t text_color_ = 0xFF301C00;
  uint32_t hover_color_ = 0xFF301C00;
  int alignment_ = 0;
  int line_align_ = 0;
  int trimming_ = 3;
};
