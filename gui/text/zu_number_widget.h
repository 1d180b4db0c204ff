// ZuNumberWidget ("Number"): the spin box. A one-line edit box in number mode with an up and a down
// button at its right edge; a click steps the number by one within its range, a held button repeats
// the step every 100 ms from the fourth tick on. Every change raises "NumberChanged", the script event
// "textchange" and tells the optional ZuNumberWidgetListener. It binds its number to a document.
#pragma once
#include <string>

#include "base/timer.h"
#include "gui/controls/zu_button.h"
#include "gui/text/zu_rich_edit_wrapper.h"
#include "gui/text/zu_text_interfaces.h"

class ZuNumberWidget : public ZuWidget, public ZuButtonListener, public ZuEidtTextListener {
 public:
  static constexpr int kRepeatMs = 100;
  // Answered by "Get" and "uiCommitData" without a field.
  static constexpr const char* kControlError = "控件发生错误";

  explicit ZuNumberWidget(ZuWidget* parent);
  ~ZuNumberWidget() override;

  // Shows the bound document's stored value again.
  virtual void ReloadDocData();

  void SetListener(ZuNumberWidgetListener* listener) { listener_ = listener; }
  void SetMaxNumber(int n);
  void SetNumber(int n);
  int GetNumber();
  void SetText(const std::u16string& text);
  void SetAlternateButtonImages();

  ZuRichEditWrapper* GetEdit() const { return edit_; }
  ZuButton* GetUpButton() const { return up_; }
  ZuButton* GetDownButton() const { return down_; }
  bool IsRepeating() const { return repeat_timer_.IsRunning(); }

  // ---- Widget ----
  void SetAttribute(const char* name, const char* value) override;
  void BindEvent(std::u16string name, ZuGuiEventHandler* handler) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void SetPos(const ZuRect& rect) override;
  void BindDocument(const std::string& key, ZuGuiArgs* args) override;
  void SetTabFocus() override;
  void OnEnableChanged(bool enabled) override;
  void CommitData(ZuGuiArgs* args) override;

  // ---- ZuButtonListener ----
  void OnClicked(ZuButton* button, int flag) override;
  void OnPressed(ZuButton* button, int flag) override;
  void OnReleased(ZuButton* button, int flag) override;

  // ---- ZuEidtTextListener (told by the edit box) ----
  bool OnChar(const std::u16string&) override { return true; }
  bool OnKeyDown(int vk, ZuWidget* edit) override;
  void OnTextChanged(ZuWidget* edit, const std::u16string& text) override;

 private:
  void OnRepeatTick();
  // "textchange", "NumberChanged" with the text, and the listener.
  void AnnounceChange(const std::u16string& text);
  void DropFieldFocus();

  base::RepeatingTimer repeat_timer_;
  int tick_count_ = 0;
  ZuRichEditWrapper* edit_ = nullptr;  // a child
  ZuButton* up_ = nullptr;             // a child
  ZuButton* down_ = nullptr;           // a child
  bool up_held_ = false;
  bool down_held_ = false;
  ZuGuiEvent number_changed_;
  ZuNumberWidgetListener* listener_ = nullptr;
};
