// ZuRichEditWrapper: the edit box of the layout tags "RichEdit", "Edit", "RichEditRead" and "EditRead",
// and the text field the number, search, address and combo inputs embed. A vertical scroll area that
// owns one inner ZuRichEdit and one vertical scroll bar, with a skinned input background (a normal
// and an active look), a placeholder, a context menu, number-only input with a range, a length limit
// with a countdown label, automatic height, password mode, script commands, events and data binding.
//
// One class in two sources: zu_rich_edit_wrapper.cpp (construction, attributes, layout, painting,
// mouse, scroll bar) and zu_rich_edit_wrapper_rules.cpp (typing rules, commands, events, context-menu
// actions, tab moves, data binding).
#pragma once
#include <string>

#include "base/weak_ptr.h"
#include "gui/core/zu_box_layout.h"
#include "gui/core/zu_scroll_area.h"
#include "gui/text/zu_rich_edit.h"
#include "gui/text/zu_text_interfaces.h"

struct SkinImage;
class ZuLableWidget;

class ZuRichEditWrapper : public ZuVerticalScrollArea,
                          public ZuTextHostListener,
                          public ZuEidtTextListener,
                          public ZuTextElementController,
                          public ZuRichEditWrapperInterface {
 public:
  // Files above this size are refused by "LoadFile" (nothing changes).
  static constexpr size_t kMaxLoadFileBytes = 64u * 1024u * 1024u;

  ZuRichEditWrapper(ZuWidget* parent, HWND window, unsigned style, bool multi_line);
  ~ZuRichEditWrapper() override;

  // ---- Public operations ----
  ZuRichEdit* GetRichEdit() const { return rich_edit_; }
  std::u16string GetText() override;
  // Keeps the text as the current text, puts it into the inner edit and takes the focus away from it.
  void SetText(const std::u16string& text) override;
  void SelectAll();
  void SetReadOnly(bool on);
  void SetTextColor(uint32_t color);
  void SetEditListener(ZuEidtTextListener* listener) { outer_listener_ = listener; }
  void SetNumberOnly() { number_mode_ = true; }
  void DisableDefaultBackground() { default_bk_ = false; }
  void DisableInset() { inset_ = false; }
  void SetMaxLength(int n) { max_length_ = n; }
  void SetNumberMax(int n);
  void SetNumberMin(int n);
  // One step up or down, shown clamped into [minimum, maximum]; answers the stepped value before the
  // clamping, -1 without inner edit.
  int IncrementNumber();
  int DecrementNumber();
  void CompleteComposition() override;
  void SetTabTargetAndMove(const std::u16string& id);
  void ShowActiveLook();
  // Runs the tab focus move now (the key handler posts it).
  void MoveFocusToTabTarget();

  // State, for the embedding widgets and tests.
  bool IsNumberMode() const { return number_mode_; }
  bool IsActiveLook() const { return active_look_; }
  bool IsReadOnlyLook() const { return readonly_look_; }
  bool IsDefaultBackground() const { return default_bk_; }
  bool IsAutoHeight() const { return auto_height_; }
  bool IsMultiLine() const { return multi_line_; }
  bool HasPlaceholder() const { return has_placeholder_; }
  const std::u16string& GetPlaceholder() const { return placeholder_; }
  ZuRect GetPlaceholderPadding() const { return placeholder_padding_; }
  // Where the placeholder is drawn (bounds coordinates).
  ZuRect PlaceholderRect();
  bool IsPlaceholderShown();
  int GetNumberMax() const { return number_max_; }
  int GetNumberMin() const { return number_min_; }
  int GetLimit() const { return limit_; }
  int GetMaxLength() const { return max_length_; }
  int GetContentHeight() const { return content_height_; }
  const std::u16string& GetCurrentText() const { return current_text_; }
  const std::string& GetLoadedBytes() const { return loaded_bytes_; }
  SkinImage* BackgroundImage();
  ZuWidget* GetShadowParent() const { return shadow_parent_.get(); }
  ZuLableWidget* GetLimitLabel() const;
  uint32_t GetPlaceholderColor() const { return placeholder_color_; }
  COLORREF GetSelectionColor() const { return sel_color_; }
  COLORREF GetSelectedTextColor() const { return sel_text_color_; }
  bool IsTabDisabled() const { return disable_tab_; }

  // ---- Widget ----
  ZuWidget* FindTargetAtPoint(int x, int y) override;
  int DoPaint(HDC hdc, const ZuRect& dirty) override;
  void PaintChildren(HDC hdc, const ZuRect& dirty) override;
  int ForwardMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) override;
  int OnLButtonDown(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnRButtonUp(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  void SetAttribute(const char* name, const char* value) override;
  void BindEvent(std::u16string name, ZuGuiEventHandler* handler) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void SetPos(const ZuRect& rect) override;
  void BindDocument(const std::string& key, ZuGuiArgs* args) override;
  int FireEvent(ZuObject* sender, ZuGuiArgs* args) override;
  std::u16string GetWidgetClass() override { return u"ZuRichEidt"; }
  void SetTabFocus() override;
  void CommitData(ZuGuiArgs* args) override;
  // The scroll area's range recomputation: here the bar follows the text host's extent.
  void UpdateScrollRange() override;
  void RecomputeScrollBar() { UpdateScrollRange(); }
  void Render(HDC hdc) override;

  // ---- ZuScrollBarListener ----
  void OnScrollPosChanged(int position, ZuWidget* bar) override;

  // ---- ZuTextHostListener ----
  void OnScrollRange(int range) override;
  void OnScrollPos(int position) override;
  void OnScrollBarVisible(bool show) override;

  // ---- ZuEidtTextListener (told by the inner edit) ----
  bool OnChar(const std::u16string& ch) override;
  bool OnKeyDown(int vk, ZuWidget* edit) override;
  void OnTextChanged(ZuWidget* edit, const std::u16string& text) override;
  bool IsImeDisabled() override { return number_mode_; }
  void OnImeComposition(ZuWidget* edit) override;

  // ---- ZuTextElementController ----
  COLORREF GetSysColor(int index) override;

 private:
  // The context menu's button events (bound on the menu's "AllEvent").
  void OnMenuEvent(ZuObject* sender, ZuGuiArgs* args);
  void SetActiveLookOff();
  void UpdateLimitLabel(size_t length);
  // Raises an event on a list: {ElementId, EventName[, Value]} with the box as sender.
  void FireOn(ZuGuiEvent& list, const char* event_name, const std::string* value);
  void ShowLoadedBytes(bool utf8);
  std::u16string ArgText(ZuGuiArgs* args, const char* key);
  void StepNumber(int delta, int* stepped);

  ZuGuiEvent key_event_;
  ZuGuiEvent text_change_event_;
  ZuRichEdit* rich_edit_ = nullptr;  // a child
  SkinImage* editable_bk_ = nullptr;
  SkinImage* readonly_bk_ = nullptr;
  base::WeakPtr<ZuWidget> shadow_parent_;
  bool parent_shadow_ = false;
  bool active_look_ = false;
  bool multi_line_;
  // The height of a line in the box's font: a single-line box keeps its line in its middle.
  int line_height_ = 0;
  bool default_bk_ = false;
  bool number_mode_ = false;
  bool inset_ = true;
  int number_max_ = 999;
  int number_min_ = 0;
  int limit_ = 128;
  int max_length_ = 5;
  std::u16string current_text_;
  std::u16string placeholder_;
  bool has_placeholder_ = false;
  bool readonly_look_ = false;
  bool auto_height_ = false;
  int content_height_ = 0;
  int scroll_bar_width_ = 13;
  bool host_bar_on_ = true;
  bool disable_tab_ = false;
  bool syncing_bar_ = false;  // the bar follows the engine
  uint32_t placeholder_color_ = 0xff383838u;
  COLORREF sel_color_ = 0x00c4c4c4u;
  COLORREF sel_text_color_ = 0x00000000u;
  base::WeakPtr<ZuWidget> limit_label_;
  std::string loaded_bytes_;
  ZuRect placeholder_padding_;
  ZuEidtTextListener* outer_listener_ = nullptr;
  // The context menu tree built from its layout; the box deletes it.
  ZuWidget* context_menu_tree_ = nullptr;
};

// The shadow frame parent of an edit box ("parent_shadow") carries the box's active look.
bool IsShadowFrame(ZuWidget* widget);
