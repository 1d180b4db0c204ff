// ZuRichEdit: the editable field inside the edit box (and through it inside the number, search,
// address and combo-box inputs). It edits through the engine by way of a CZuTxtWinHost, paints its
// own blinking caret with the framework's caret manager, shows a password as dots, and drives the
// input method through the platform kit's adapter. Its class name is "ZuRichEidt". No layout tag.
#pragma once
#include <string>

#include "base/timer.h"
#include "gui/core/zu_caret_mgr.h"
#include "gui/text/zu_text_base.h"
#include "win/ime_input.h"

class ZuRichEdit : public ZuTextBase, public ZuCaretPasswordOwner {
 public:
  static constexpr int kImeTimerMs = 200;

  ZuRichEdit(ZuWidget* parent, HWND window, int left, int top, int right, int bottom, uint32_t style, int flag);
  ~ZuRichEdit() override;

  // The creation steps (the constructor runs them), with the dual-font language option.
  void Initialise(HWND window, const ZuRect& frame, uint32_t style);

  // ---- Text ----
  void MoveCaretToEnd();
  void MoveCaretToStart();
  // A password never reaches the clipboard: cut and copy do nothing in password mode.
  void Copy();
  void Cut();
  void Paste();
  bool HasSelection();

  // ---- Appearance ----
  void SetFont(const std::u16string& face, int points, bool bold, bool underline, bool italic);
  void SetPasswordMode();
  bool IsPasswordMode() override { return password_; }
  int GetCaretHeight() const { return caret_height_; }

  // ---- Focus and input ----
  // The focus manager holds this widget.
  bool IsFocused();
  void SetFocus() override;
  void KillFocus() override;
  void CompleteComposition();
  void ReleaseCaptureHolder();
  bool IsImeTimerRunning() const { return ime_timer_.IsRunning(); }
  velm::ImeInput* GetImeInput() { return &ime_; }

  // ---- Widget ----
  int OnMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* result) override;
  int DoPaint(HDC hdc, const ZuRect& dirty) override;
  void PaintClipped(HDC hdc) override;
  std::u16string GetWidgetClass() override { return u"ZuRichEidt"; }
  void OnHoverLost(ZuWidget* next) override;
  void OnHostCaretPos(int x, int y) override;
  void OnHostCaretHeight(int height) override { caret_height_ = height; }

 protected:
  void Draw(HDC hdc, const ZuRect& rect) override;
  // A press inside the field: the caret goes to a password's dot cell under the cursor, or the engine
  // has the press; the field takes the focus.
  bool OnRelayedPress(WPARAM wp, LPARAM lp, bool* press_sent) override;
  // Hovering takes the capture holder; a password's text is not selected by dragging.
  void OnRelayedMouseMove(WPARAM wp, LPARAM lp) override;
  bool TellsListenerOfKey(WPARAM) const override { return true; }
  // A password's characters go to the engine without its answer; the default handling takes over
  // where the engine leaves one.
  void SendInputToEngine(UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* result) override;

 private:
  void SetCaretOwner();
  void DrawCaret(HDC hdc);
  void DrawPassword(HDC hdc);
  void UpdateImeTimer();
  void OnImeTimer();
  void EnableImeFor(bool ime_off);
  // The IME part of a message; true when the message ends there (with `*ret` as its answer).
  bool HandleImeMessage(UINT msg, WPARAM wp, LPARAM lp, bool ime_off, ZuHandledFlag* result, int* ret);

  int caret_height_ = 0;
  velm::ImeInput ime_;
  bool ime_open_ = false;
  bool ime_result_received_ = false;
  RECT ime_caret_rect_ = {0, 0, 0, 0};
  base::RepeatingTimer ime_timer_;
};
