// ZuDropDownWidget: the combo box's pop-up list. A nine-grid panel holding one row area; it opens
// below its combo box (above it when there is no room below), is the window's context layer while
// open, and reports the chosen row and its own closing to the combo box.
#pragma once
#include <memory>
#include <string>

#include "gui/core/zu_list_interfaces.h"
#include "gui/core/zu_widget.h"

class ZuVerticalScrollArea;
class ZuListWorldItem;
struct ListItemInfo;
struct ZuFontRecord;
struct StyleStateSet;
class FontSizeUniqueController;

// The combo box as its list reports to it.
class ZuDropDownWidgetObserver {
 public:
  virtual void OnItemChosen(ZuWidget* row) = 0;
  virtual void DropDownSpare() {}
  virtual void OnListClosed() = 0;
  // Where the list goes relative to the box (x, y) and how much wider and taller it is.
  virtual ZuRect GetListOffset() { return ZuRect(); }
  virtual ~ZuDropDownWidgetObserver() = default;
};

class ZuDropDownWidget : public ZuWidget, public ZuVerticalScrollAreaObserver {
 public:
  explicit ZuDropDownWidget(ZuWidget* parent = nullptr);
  ~ZuDropDownWidget() override;

  std::u16string GetWidgetClass() override { return u"ZuDropDownWidget"; }
  void OnLoseFocus() override;
  // Closes without reporting the closing (the box handles the press that asked for it).
  bool ClosePopup() override;
  int OnMouseWheel(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;

  // ZuVerticalScrollAreaObserver: a row was chosen (null when the selection is cleared).
  void OnSelectedRowChanged(ZuWidget* row) override;

  void SetObserver(ZuDropDownWidgetObserver* observer) { observer_ = observer; }
  void SetItemClass(StyleStateSet* style) { row_style_ = style; }
  StyleStateSet* item_class() const { return row_style_; }
  ZuVerticalScrollArea* GetScrollArea() const { return area_; }
  void AddTextRow(const std::u16string& text, FontSizeUniqueController* user_value);
  void AddFontRow(const ZuFontRecord& font, const std::u16string& sample_text);
  ZuListWorldItem* AddWorldRow(const ListItemInfo& info);
  void RemoveAllRows();
  int RowCount() const;
  // The rows shown when the list opens below or above ("item_count") and below without room
  // ("min_count"); both 6 unless a layout says otherwise.
  void SetItemCount(int count);
  void SetMinCount(int count);
  void SetRowHeight(int height);
  int item_count() const { return item_count_; }
  int min_count() const { return min_count_; }
  int GetListHeight() const;
  int GetMinListHeight() const;
  void Open();
  void Close();

 private:
  bool closing_ = false;
  ZuVerticalScrollArea* area_ = nullptr;  // a child
  StyleStateSet* row_style_ = nullptr;
  ZuDropDownWidgetObserver* observer_ = nullptr;
  int item_count_ = 6;
  int min_count_ = 6;
};
