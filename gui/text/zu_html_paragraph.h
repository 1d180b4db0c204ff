// ZuHtmlParagraph ("ZuHtml"): a plain text shown as a stack of one-line ZuEditElement children, with a
// rubber-band selection across lines. Breaking and hit tests use CharWidthTable, the process-wide
// widths of every UTF-16 unit in the interface font ("微软雅黑", 10 points), not the text engine.
#pragma once
#include <string>
#include <vector>

#include "gui/core/zu_rect_select.h"
#include "gui/core/zu_widget.h"

class CharWidthTable {
 public:
  // Null when the measuring DC or the font cannot be made.
  static CharWidthTable* Get();

  int GetCharWidth(char16_t unit) const { return widths_[unit]; }
  // ASCII units up to 0x7E by their own width, every other unit as one CJK character.
  int GetTextWidth(const std::u16string& text) const;
  static bool IsAsciiChar(char16_t unit) { return unit < 0x80; }
  static bool IsNewline(char16_t unit) { return unit == 10; }
  int GetAverageCharWidth() const;
  int GetLineHeight() const;
  int GetFontSize() const { return font_size_; }
  int GetCjkWidth() const { return cjk_width_; }
  int GetSpaceWidth() const { return space_width_; }

 private:
  CharWidthTable() = default;
  bool Build();

  std::vector<int> widths_;
  int cjk_width_ = 0;
  int space_width_ = 0;
  int font_size_ = 0;
  HDC display_dc_ = nullptr;
  HDC measure_dc_ = nullptr;
};

// The width table of the process, made on first use (null when it could not be made).
CharWidthTable* GetCharWidthTable();

class ZuEditElement;

// What a line asks of its paragraph.
class ZuEditElementController {
 public:
  virtual void OnElementPressed(ZuEditElement* element) = 0;
  virtual bool IsAnchor(ZuEditElement* element) = 0;
  // The anchor's line index, -1 without an anchor.
  virtual int GetAnchorLine() = 0;
  virtual ~ZuEditElementController() = default;
};

// One line of a paragraph. Its text keeps a closing newline, which is not drawn.
class ZuEditElement : public ZuWidget {
 public:
  static constexpr uint32_t kSelectionColor = 0xFFFD9732u;

  ZuEditElement(ZuWidget* parent, const ZuRect& rect, const std::u16string& text, ZuEditElementController* controller,
                int line);

  // The offset (from the element's left) of the character edge nearest a root-client point; the
  // character index of that edge goes to `index`.
  int HitTestChar(const ZuPoint& point, int* index);
  // Follows the rubber band with the cursor at `point`.
  void UpdateSelection(const ZuPoint& point);
  void ClearSelection();

  const std::u16string& text() const { return text_; }
  int line() const { return line_; }
  int start_index() const { return start_index_; }
  int end_index() const { return end_index_; }
  int start_pixel() const { return start_pixel_; }
  int current_pixel() const { return current_pixel_; }
  bool has_selection() const { return has_selection_; }
  bool whole_line() const { return whole_line_; }
  bool pressed() const { return pressed_; }

  void Render(HDC hdc) override;
  int OnLButtonDown(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseMove(HWND, UINT, WPARAM, LPARAM) override { return 0; }
  int OnLButtonUp(HWND, UINT, WPARAM, LPARAM) override { return 0; }
  int OnSetCursor(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  // The text without its closing newline.
  std::u16string Shown() const;

  int start_pixel_ = 0;
  int current_pixel_ = 0;
  int start_index_ = 0;
  int end_index_ = 0;
  bool pressed_ = false;
  bool has_selection_ = false;
  bool whole_line_ = false;
  std::u16string text_;
  int line_;
  ZuEditElementController* controller_;
};

class ZuHtmlParagraph : public ZuWidget, public SelectWidgetObserver, public ZuEditElementController {
 public:
  explicit ZuHtmlParagraph(ZuWidget* parent);
  ~ZuHtmlParagraph() override;

  // Replaces the lines with those of `text` broken to the paragraph's width.
  void LayoutText(const std::u16string& text);
  ZuEditElement* GetLine(int i) const;
  int GetLineCount() const { return GetChildCount(); }
  ZuEditElement* GetAnchor() const;
  // The process's rubber band (null until a paragraph was pressed).
  static RectSelectWidget* GetSelector();

  // ---- Widget ----
  void SetAttribute(const char* name, const char* value) override;
  void SetPos(const ZuRect& rect) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  int ForwardMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) override;
  void Render(HDC) override {}
  int OnMouseMove(HWND, UINT, WPARAM, LPARAM) override { return 0; }
  int OnLButtonUp(HWND, UINT, WPARAM, LPARAM) override { return 0; }

  // ---- ZuEditElementController ----
  void OnElementPressed(ZuEditElement* element) override;
  bool IsAnchor(ZuEditElement* element) override { return element && element == GetAnchor(); }
  int GetAnchorLine() override;

  // ---- SelectWidgetObserver ----
  void OnSelectChanged(ZuRect rect) override;
  void OnSelectEnded(ZuRect rect) override;

 private:
  std::u16string text_;
  bool laid_out_ = false;
  base::WeakPtr<ZuWidget> anchor_;
};
