// ZuCheckBox ("CheckBox"): a two-state box with an optional half-checked state, drawn as a classic
// box from a six-frame (or nine-frame) image with a label, or, with a style class, as a sliding
// switch whose knob glides over 300 ms. A completed click toggles it, tells the listener, raises
// "CheckBoxChanged" (a handler may refuse), commits to a bound document and runs "on_true" or
// "on_false". ZuExpander ("Expander") toggles as soon as the button goes down.
#pragma once
#include <memory>
#include <string>

#include "gui/controls/zu_button.h"
#include "gui/core/zu_control_interfaces.h"
#include "gui/core/zu_list_interfaces.h"

class PixelBuffer;
class Zu_AbstractAnime;

class ZuCheckBox : public ZuButton, public ZuCheckBoxInterface {
 public:
  ZuCheckBox(ZuWidget* parent, ZuCheckBoxListener* listener = nullptr, const ZuRect& rect = ZuRect(),
             const std::u16string& text = std::u16string());
  ~ZuCheckBox() override;

  // ---- ZuWidget / ZuButton ----
  int OnLButtonUp(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  void Invalidate() override;
  void SetAttribute(const char* name, const char* value) override;
  void BindEvent(std::u16string name, ZuGuiEventHandler* handler) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void BindDocument(const std::string& key, ZuGuiArgs* args) override;
  std::u16string GetWidgetClass() override { return u"ZuCheckBox"; }
  // The script command "CommitData": a failed commit keeps the state and runs "commit_error".
  void CommitData(ZuGuiArgs* args) override;
  void SetText(std::u16string text) override;
  void Render(HDC hdc) override;
  void AnimationEnded(ZuGuiAnimation* animation) override;
  void AnimationProgressed(ZuGuiAnimation* animation) override;

  // ---- State ----
  bool IsChecked() override { return checked_; }
  // State, repaint, listener; no event, no commit.
  void SetCheck(bool checked) override;
  void SetCheckNoNotify(bool checked) override;
  // Only a change: the state and the event; no listener, no repaint.
  void SetCheckFireEvent(bool checked);
  void SetHalfCheck();
  bool IsHalfChecked() const { return half_checked_; }
  void SetTextColor(uint32_t color) { text_color_ = color; }
  uint32_t text_color() const { return text_color_; }
  void SetListener(ZuCheckBoxListener* listener) { check_listener_ = listener; }
  ZuCheckBoxListener* check_listener() const { return check_listener_; }
  std::u16string GetTrueText() const { return true_text_; }
  std::u16string GetFalseText() const { return false_text_; }
  std::u16string GetLabel() const { return label_; }
  void SetCheckImage(const std::u16string& name);
  bool IsSlideRunning();
  Zu_AbstractAnime* slide() const { return slide_.get(); }
  PixelBuffer* knob_shadow() const { return knob_shadow_.get(); }
  ZuGuiEvent& change_event() { return change_event_; }

 protected:
  // Expanders leave "data_source" and "value" out of their bag.
  virtual bool IsExpanderBag() const { return false; }
  // Builds the change bag of the current state; the caller fires it.
  void FillChangeBag(ZuGuiArgs* bag);
  // Fires the change event with a bag of the current state; answers whether a handler refused.
  bool FireChange();
  void NotifyListener();
  // A bound box writes its state to its document. False when the commit was not confirmed (the
  // caller decides what follows); true when it was, or when nothing was to be committed.
  bool CommitState(bool* attempted);
  void StartSlide();
  void PaintClassic(HDC hdc);
  void PaintSwitch(HDC hdc);

  ZuCheckBoxListener* check_listener_ = nullptr;
  ZuGuiEvent change_event_;
  std::unique_ptr<PixelBuffer> knob_shadow_;
  uint32_t text_color_ = 0xFF301C00;
  std::u16string label_;
  std::u16string true_text_;
  std::u16string false_text_;
  ZuRect true_padding_;   // left, top, right, bottom as given
  ZuRect false_padding_;
  std::unique_ptr<Zu_AbstractAnime> slide_;
  bool checked_ = false;
  bool half_look_ = false;
  bool switch_look_ = true;
  bool half_checked_ = false;
  bool assign_visible_ = false;
  int track_thickness_ = 12;
};

class ZuExpander : public ZuCheckBox {
 public:
  ZuExpander(ZuWidget* parent, ZuCheckBoxListener* listener = nullptr);
  int OnLButtonDown(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnLButtonUp(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;

 protected:
  bool IsExpanderBag() const override { return true; }
};
