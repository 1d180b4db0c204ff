// The radio group ("RadioButtonGroup", ZuRadioButton) and its items ("RadioButton",
// ZuBaseRadioButton). Items paint a frame of "pop_win/radio.png" and a text; the group lays them out
// in a row or a column, keeps at most one selected, raises "RadioSelected" (bound as "RadioSelect")
// and can commit the selection to a bound document.
#pragma once
#include <string>

#include "gui/core/zu_widget.h"

class ZuBaseRadioButton;

class ZuRadioButtonController {
 public:
  virtual void SelectItem(ZuBaseRadioButton* item) = 0;
  virtual bool IsSelected(ZuBaseRadioButton* item) = 0;
  virtual ~ZuRadioButtonController() = default;
};

class ZuBaseRadioButton : public ZuWidget {
 public:
  ZuBaseRadioButton(ZuWidget* parent, ZuRadioButtonController* controller, const std::u16string& text = std::u16string());

  int OnLButtonDown(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseMove(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseLeave(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnLButtonUp(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  void SetAttribute(const char* name, const char* value) override;
  bool IsWindowDragArea() override { return false; }
  void Render(HDC hdc) override;

  void SetText(const std::u16string& text) { text_ = text; }
  std::u16string GetText() const { return text_; }
  void SetTextColor(uint32_t color) { text_color_ = color; }
  uint32_t text_color() const { return text_color_; }
  int position() const { return position_; }
  void set_position(int p) { position_ = p; }
  int mouse_state() const { return mouse_state_; }

 private:
  // Hover or normal by the point; repaints only on a change.
  void TrackPoint(LPARAM lp);

  int position_ = -1;
  int mouse_state_ = 0;
  std::u16string text_;
  uint32_t text_color_ = 0xFF301C00;
  ZuRadioButtonController* controller_;
};

// The shared radio image, fetched once per process (null when it is missing).
SkinImage* GetRadioImage();

class ZuRadioButton : public ZuWidget, public ZuRadioButtonController {
 public:
  ZuRadioButton(ZuWidget* parent, bool horizontal = true);
  ~ZuRadioButton() override;

  void SetAttribute(const char* name, const char* value) override;
  void BindEvent(std::u16string name, ZuGuiEventHandler* handler) override;
  // Only "Select", "Set" and "Get": a group answers no other command.
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void SetPos(const ZuRect& rect) override;
  void BindDocument(const std::string& key, ZuGuiArgs* args) override;
  void OnEnableChanged(bool enabled) override;
  void CommitData(ZuGuiArgs* args) override;
  void Render(HDC hdc) override;

  void SelectItem(ZuBaseRadioButton* item) override;
  bool IsSelected(ZuBaseRadioButton* item) override { return item && item == selected(); }

  // The factory's path for each "RadioButton" element.
  ZuBaseRadioButton* AddRadioButton();
  void SetTitle(const std::u16string& title) { title_ = title; }
  ZuBaseRadioButton* selected() const;
  bool horizontal() const { return horizontal_; }
  int item_space() const { return item_space_; }
  int item_width() const { return item_width_; }
  uint32_t title_color() const { return title_color_; }

 private:
  void FireSelection(ZuBaseRadioButton* item, ZuGuiArgs* bag);
  // "Select"/"Set": the item of that id becomes selected without an event.
  void SelectById(const std::string& id, ZuGuiArgs* args);

  bool horizontal_;
  int item_space_ = 18;
  int item_width_ = 15;
  std::u16string title_;
  ZuGuiEvent selection_event_;
  // One of the children, held weakly: a child removed by a command must not be reached.
  base::WeakPtr<ZuWidget> selected_;
  uint32_t title_color_ = 0xFF301C00;
  uint32_t text_color_ = 0xFF301C00;
};
