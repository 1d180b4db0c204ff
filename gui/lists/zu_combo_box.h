// ZuUnEidtComboBox ("ComboBox", class "ZuComboBox"): one current text in an input frame with a drop
// button; a press opens a drop-down list (ZuDropDownWidget) as the window's context layer, and a
// chosen row becomes the text and raises "ComboSelect" (a handler may refuse). Rows come from
// "value", "AddItem"/"Set", the installed fonts ("font"), the world data ("world_data", with a
// "ComboCity" sibling for the cities) and the time-zone file ("time_zone").
#pragma once
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gui/core/zu_widget.h"
#include "gui/lists/zu_drop_down.h"
#include "gui/lists/zu_list_font_world_items.h"
#include "gui/lists/zu_list_item.h"

class ZuUnEidtComboBox;
class ZuRichEditWrapper;

// What widgets that embed a combo box hear of it (the date-time picker, the page-image panel).
class ZuComboBoxObserver {
 public:
  virtual void OnComboSelect(ZuUnEidtComboBox*, ZuWidget* /*row*/) {}
  virtual void ComboSpare() {}
  virtual ~ZuComboBoxObserver() = default;
};

class AbstructZuComboBox {
 public:
  virtual void AddItem(const std::u16string& text) = 0;
  virtual void ClearItems() = 0;
  virtual ~AbstructZuComboBox() = default;
};

class ZuUnEidtComboBox : public ZuWidget,
                         public AbstructZuComboBox,
                         public ZuDropDownWidgetObserver,
                         public FontSizeUniqueController {
 public:
  explicit ZuUnEidtComboBox(ZuWidget* parent, ZuComboBoxObserver* observer = nullptr);
  ~ZuUnEidtComboBox() override;

  // ---- ZuWidget ----
  int OnLButtonDown(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseMove(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  void SetBoundsRect(const ZuRect& rect) override;
  void SetAttribute(const char* name, const char* value) override;
  void BindEvent(std::u16string name, ZuGuiEventHandler* handler) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void SetPos(const ZuRect& rect) override;
  std::u16string GetWidgetClass() override { return u"ZuComboBox"; }
  bool IsWindowDragArea() override { return false; }
  void Render(HDC hdc) override;

  // ---- Own ----
  virtual void PlaceDropButton(const ZuRect& bounds);
  virtual void SetText(const std::u16string& text);
  virtual std::u16string GetText() { return text_; }
  // The single observer told when the user picks an item (replaces the constructor's).
  void SetObserver(ZuComboBoxObserver* observer) { observer_ = observer; }

  // ---- AbstructZuComboBox ----
  void AddItem(const std::u16string& text) override;
  void ClearItems() override;

  // ---- ZuDropDownWidgetObserver ----
  void OnItemChosen(ZuWidget* row) override;
  void OnListClosed() override;
  ZuRect GetListOffset() override { return list_offset_; }

  // ---- FontSizeUniqueController ----
  int GetFontSize() override { return font_size_; }

  ZuDropDownWidget* list();
  ZuDropDownWidget* FindList() const { return list_.get(); }
  const ZuRect& button_rect() const { return button_rect_; }
  const ZuRect& flag_cell() const { return flag_cell_; }
  bool world_mode() const { return world_mode_; }
  int open_state() const { return open_state_; }
  int hover_state() const { return hover_state_; }
  ZuUnEidtComboBox* city_box() const;
  ZuWidget* selected_world_row() const { return selected_world_row_.get(); }
  const std::string& country_code() const { return country_code_; }
  bool link_mode() const { return link_; }
  // The edit box of "can_edit", or null.
  ZuRichEditWrapper* edit_box() const;

 private:
  void ApplyValueList(const std::string& value);
  void AddFontFamilies();
  void AddWorldData();
  void AddTimeZones();
  // The flag cell of a country key: its place in the sprite at the cell size, or (-1, -1).
  ZuRect FlagCellFor(const std::string& key) const;
  // The city box shows the cities of a key (upper case), or hides when there are none.
  void FillCities(const std::string& upper_key);
  void OpenList();
  void CloseList();
  void FireSelect(ZuGuiArgs* bag);
  // "can_edit": an edit box over the text area (a child of the box).
  void CreateEditBox();
  void SetEditText(const std::u16string& text);
  std::u16string GetEditText() const;
  void KillEditFocus();

  SkinImage* frame_image_ = nullptr;
  SkinImage* button_image_ = nullptr;
  SkinImage* flag_sprite_ = nullptr;
  ZuRect button_rect_;
  ZuRect region_inset_;
  ZuRect list_offset_;
  ZuRect flag_cell_;
  int cell_width_ = 0;
  int cell_height_ = 0;
  bool world_mode_ = false;
  int font_size_ = 9;
  ZuGuiEvent selection_event_;
  int hover_state_ = 0;
  int open_state_ = 0;
  base::WeakPtr<ZuWidget> city_box_;
  base::WeakPtr<ZuWidget> selected_world_row_;
  base::WeakPtr<ZuWidget> first_world_row_;
  // The first country is chosen once while no "ComboCity" sibling is known, and again when one is found.
  bool first_chosen_ = false;
  base::WeakPtr<ZuWidget> edit_;  // a child
  std::unique_ptr<ZuDropDownWidget> list_;
  ZuComboBoxObserver* observer_;
  std::u16string text_;
  std::string country_code_;
  uint32_t normal_color_ = 0xFF301C00;
  uint32_t hover_color_ = 0xFF301C00;
  bool link_ = false;
  bool auto_width_ = false;
  int link_align_ = 1;
  int link_line_align_ = 1;
};
