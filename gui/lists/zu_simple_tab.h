// Simple tabs: SimpleBaseTab ("TabItem"), a tab button drawn from a three-frame skin image or from
// the states of its style class, and ZuSimlpleTab ("Tab", class name "ZuTab"), a row or column of
// them. Pressing a button selects it; the bar repaints, tells an attached tab layout to show the
// matching page and tells its selection observer. SimpleBaseTab is also the base of the drawer menu.
#pragma once
#include <string>

#include "gui/core/zu_widget.h"
#include "gui/lists/zu_tab_interfaces.h"

struct SkinImage;

class SimpleBaseTab : public ZuWidget {
 public:
  // The text given here is kept but never drawn; the drawn text is the widget's tab text.
  SimpleBaseTab(ZuWidget* parent, ZuSimpleTabController* controller, const std::u16string& text);
  ~SimpleBaseTab() override;

  // The drawn text; nothing else changes (no repaint, no relayout, no size change).
  void SetText(const std::u16string& text) { SetTabText(text); }
  std::u16string GetText() const { return GetTabText(); }
  // Loads the three-frame image unless one is loaded, and takes its frame size.
  void SetImage(const std::u16string& name);
  // The same, replacing an image loaded before.
  void ReloadImage(const std::u16string& name);
  void SetSeparatorImage(const std::u16string& name);

  int GetIndex() const { return index_; }
  void SetIndex(int index) { index_ = index; }
  ZuSimpleTabController* GetController() const { return controller_; }
  void SetController(ZuSimpleTabController* controller) { controller_ = controller; }
  int GetHoverState() const { return hover_state_; }
  void SetHoverState(int state) { hover_state_ = state; }
  const std::u16string& GetHref() const { return href_; }
  int GetFontSize() const { return font_size_; }
  SkinImage* GetImage() const { return image_; }
  SkinImage* GetSeparatorImage() const { return separator_image_; }
  SkinImage* GetIconImage() const { return icon_image_; }
  const ZuRect& GetIconPadding() const { return icon_padding_; }
  const std::u16string& GetInitialText() const { return initial_text_; }
  // 0 normal, 1 hover, 2 selected: what the face shows now.
  int PaintState();

  // ---- ZuWidget ----
  int OnLButtonDown(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseMove(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseLeave(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  void SetAttribute(const char* name, const char* value) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  bool IsWindowDragArea() override { return false; }
  void Render(HDC hdc) override;
  std::u16string GetWidgetClass() override { return u"SimpleBaseTab"; }

 protected:
  void PaintImageFace(HDC hdc, int state);
  void PaintStyledFace(HDC hdc, int state);
  void PaintPlainText(HDC hdc, int state);

  int index_ = 0;
  SkinImage* image_ = nullptr;            // the skin cache owns the images
  SkinImage* separator_image_ = nullptr;
  SkinImage* icon_image_ = nullptr;
  ZuSimpleTabController* controller_;
  int hover_state_ = 0;
  ZuRect icon_padding_;                   // x, y, w, h as SetXYWH
  std::u16string href_;
  int font_size_ = 9;
  std::u16string initial_text_;
};

class ZuSimlpleTab : public ZuWidget,
                     public ZuSimpleTabController,
                     public ZuWidgetAnimeDelegate,
                     public Zu_AbstructTab {
 public:
  ZuSimlpleTab(ZuWidget* parent, bool vertical = false, int item_width = 65, int item_height = 50);
  ~ZuSimlpleTab() override;

  // A new button at the next place; the first becomes the selected one silently.
  SimpleBaseTab* AddTab(const std::u16string& text = std::u16string());
  void SetSelectionObserver(ZuSimpleTabSelectionObserver* observer) { selection_observer_ = observer; }
  // 1-based position of the selected tab among the children; 0 when none.
  int GetSelectedNumber() const;
  ZuWidget* GetTabAt(int index) const { return GetChild(index); }
  SimpleBaseTab* GetSelectedTab() const;
  ZuSimpleTabEventListener* GetTabEventListener() const { return tab_event_listener_; }
  bool IsVertical() const { return vertical_; }
  int GetItemWidth() const { return item_width_; }
  int GetItemHeight() const { return item_height_; }

  // ---- ZuSimpleTabController ----
  void SelectTab(SimpleBaseTab* tab, bool notify) override;
  void SetItemSize(int width, int height) override {
    item_width_ = width;
    item_height_ = height;
  }
  bool IsTabSelected(SimpleBaseTab* tab) override;

  // ---- ZuWidgetAnimeDelegate ----
  void WidgetAnimeProgressed(ZuGuiAnimation* animation) override;
  void WidgetAnimeEnded(ZuGuiAnimation* animation) override;

  // ---- Zu_AbstructTab ----
  void SetTabEventListener(ZuSimpleTabEventListener* listener) override { tab_event_listener_ = listener; }

  // ---- ZuWidget ----
  void SetAttribute(const char* name, const char* value) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void SetPos(const ZuRect& rect) override;
  std::u16string GetWidgetClass() override { return u"ZuTab"; }
  bool IsWindowDragArea() override { return false; }

 private:
  bool vertical_;
  int item_width_;
  int item_height_;
  // One of the children; weak, since a child may be removed.
  base::WeakPtr<ZuWidget> selected_tab_;
  ZuSimpleTabSelectionObserver* selection_observer_ = nullptr;
  ZuSimpleTabEventListener* tab_event_listener_ = nullptr;
};
