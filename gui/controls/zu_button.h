// ZuButton ("Button"): the push button and the base of every clickable control. It follows the mouse
// through three states (normal, hover, pressed), shows a face cut from a state image or drawn from a
// style class (zu_button_face.cpp), and on a completed click opens its url, tells its listener, runs
// its script calls and raises "BtnClicked". It can take the Tab focus, answer a shortcut key, size
// itself to its text and pop up a layer built from a layout.
#pragma once
#include <cstdint>
#include <string>

#include "gui/core/zu_widget.h"

class AggImage;
class WidgetPainter;
class ZuButton;
struct StyleRecord;

// Told about a button's clicks; every operation gets (button, 0).
class ZuButtonListener {
 public:
  // A click is being performed, before its events.
  virtual void OnClicked(ZuButton* button, int flag) = 0;
  // The left button went down on it.
  virtual void OnPressed(ZuButton*, int) {}
  // After the click events, or when the mouse leaves or moves out.
  virtual void OnReleased(ZuButton*, int) {}
  virtual void OnLostFocus(ZuButton*, int) {}
  virtual ~ZuButtonListener() = default;
};

// Overrides the state a button paints (a tab layout makes its linked buttons look hovered while it
// switches pages).
class ZuButtonDrawerController {
 public:
  virtual bool IsActive() = 0;
  virtual int GetButtonState() = 0;
  virtual ~ZuButtonDrawerController() = default;
};

// Only addresses a browser or mail program opens are handed to the shell.
bool IsOpenableUrl(const std::u16string& url);

class ZuButton : public ZuWidget {
 public:
  enum MouseState { kNormal = 0, kHover = 1, kPressed = 2 };

  ZuButton(ZuWidget* parent, const ZuRect& rect = ZuRect(), const std::u16string& image = std::u16string(),
           const std::u16string& text = std::u16string(), ZuButtonListener* listener = nullptr,
           const std::u16string& icon = std::u16string());
  ~ZuButton() override;

  // ---- ZuWidget ----
  int OnLButtonDown(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseMove(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseLeave(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnLButtonUp(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnKeyDown(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) override;
  void MapRectToFrame(ZuWidget* widget, ZuRect* rect) override;
  void SetAttribute(const char* name, const char* value) override;
  void BindEvent(std::u16string name, ZuGuiEventHandler* handler) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void SetPos(const ZuRect& rect) override;
  int FireEvent(ZuObject* sender, ZuGuiArgs* args) override;
  std::u16string GetWidgetClass() override { return u"ZuButton"; }
  bool IsWindowDragArea() override { return false; }
  void OnHoverLost(ZuWidget* next) override;
  void SetTabFocus() override;
  bool HasTabFocus() override;
  void OnEnableChanged(bool enabled) override;
  void OnLoseFocus() override;
  void ShowClickContextLayer() override;
  void Render(HDC hdc) override;

  // ---- Own operations ----
  virtual void SetText(std::u16string text);
  std::u16string GetText() const { return text_; }
  void SetImage(const std::u16string& name);
  void SetIconImage(const std::u16string& name);
  void SetTextColor(uint32_t color);
  void AutoSize();
  // Url, listener, script calls, "BtnClicked", listener again (Enter and the shortcut run it too).
  void Click();
  void SetDrawerController(ZuButtonDrawerController* controller) { drawer_controller_ = controller; }
  void ResetMouseState() { mouse_state_ = kNormal; }
  void SetListener(ZuButtonListener* listener) { listener_ = listener; }
  ZuButtonListener* listener() const { return listener_; }
  int mouse_state() const { return mouse_state_; }
  // The state the face paints: the drawer controller's while it is active.
  int PaintedState();
  SkinImage* state_image() const { return state_image_; }
  SkinImage* icon_image() const { return icon_image_; }
  int frame_count() const { return frame_count_; }
  int icon_frame_count() const { return icon_frame_count_; }
  bool frame_count_given() const { return frame_count_given_; }
  int font_size() const { return font_size_; }
  bool is_bold() const { return bold_; }
  int alignment() const { return alignment_; }
  const std::u16string& url() const { return url_; }
  const std::string& key_code() const { return key_code_; }
  const std::string& alt_key() const { return alt_key_; }
  bool popup_armed() const { return popup_armed_; }
  bool glow() const { return glow_; }
  bool pressed_glow() const { return pressed_glow_; }
  const ZuRect& icon_offset() const { return icon_offset_; }
  void SetPicture(AggImage* picture) { picture_ = picture; }
  AggImage* picture() const { return picture_; }
  ZuGuiEvent& click_event() { return click_event_; }

 protected:
  // The click sequence of a release in the pressed state.
  void CompleteMouseClick();
  // The script event "clicked", then `Click`, as the mouse, the shortcut keys and the "Click"
  // command work the button; false when the button went away meanwhile.
  bool FireClickedAndClick();
  // Builds the click context layer from a layout; its events are raised again by this button.
  void BuildClickContextLayer(const std::u16string& layout);
  void OpenUrl(const std::u16string& url);
  void SetMouseState(int state, bool repaint);
  // Raises a new bag {ElementId, EventName} on the click event.
  void FireClickEvent(const char* event_name);
  void PaintStyleFace(HDC hdc, const StyleRecord& record, const ZuRect& rect);
  void PaintImageFace(HDC hdc, int state);
  void PaintStyledFace(HDC hdc, int state);
  // The records a styled face paints with in a state (the disabled ones when disabled): the style
  // class's, the icon class's and the icon class's normal record; null where a class is missing.
  struct FaceRecords {
    const StyleRecord* face = nullptr;
    const StyleRecord* icon = nullptr;
    const StyleRecord* icon_normal = nullptr;
  };
  FaceRecords RecordsForState(int state) const;
  // A picture in place of the icon glyph at `dest`, clipped to a circle when `round` (avatars).
  void PaintPicture(HDC hdc, WidgetPainter& painter, AggImage* picture, const ZuRect& dest, int state, bool round);
  // The icon class's glyph in its box within `bounds`.
  void PaintIconGlyph(HDC hdc, WidgetPainter& painter, const ZuRect& bounds, const FaceRecords& records);

  ZuGuiEvent click_event_;
  int mouse_state_ = kNormal;
  SkinImage* state_image_ = nullptr;  // the skin cache owns it
  SkinImage* icon_image_ = nullptr;
  std::u16string text_;
  std::u16string url_;
  std::string key_code_;
  std::string alt_key_;  // "alt_key": Alt with this letter clicks the button (and opens its layer)
  int font_size_ = 9;
  bool fit_icon_box_ = false;
  bool frame_count_given_ = false;
  bool popup_armed_ = true;
  int frame_count_ = 3;
  int icon_frame_count_ = 1;
  bool auto_width_ = false;
  bool pressed_glow_ = true;
  bool bold_ = false;
  bool single_line_ = true;
  bool glow_ = false;
  ZuRect icon_offset_;  // left, top, right, bottom as given
  AggImage* picture_ = nullptr;
  AggImage* large_picture_ = nullptr;
  AggImage* small_picture_ = nullptr;
  ZuButtonListener* listener_ = nullptr;
  int alignment_ = 1;
  ZuButtonDrawerController* drawer_controller_ = nullptr;
};

// Shared by the controls: the colour of a style state for a mouse state (0 normal, 1 over, 2 press).
const StyleRecord* StyleRecordForState(StyleStateSet* style, int state);
