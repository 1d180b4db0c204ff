// ZuTextElement: the text of a reader page. It shows, selects and optionally edits text through the
// engine (a TextElementHost); its controller (the book-reading widget) draws every run, sets colours
// and zoom. It relays mouse, key and input-method messages to the engine, keeps the keyboard focus
// through the framework's focus manager, and wraps the engine's text messages. No layout tag.
#pragma once
#include <string>

#include "gui/text/zu_text_base.h"

class ZuTextElement : public ZuTextBase {
 public:
  ZuTextElement(ZuWidget* parent, HWND window, int left, int top, int right, int bottom, uint32_t style, int flag,
                ZuTextElementController* controller);
  ~ZuTextElement() override;

  // The creation steps (the constructor runs them): plain text for ES_AUTOHSCROLL, the host,
  // transparent, language options, in-place activation, font height 13.
  void Initialise(HWND window, const ZuRect& frame, uint32_t style);

  // ---- Text ----
  int GetLineCount();
  // At most 2048 units of the line.
  std::u16string GetLine(int index);
  // The selection runs between the character under the point and `anchor` (forward), or is extended
  // from its own anchor to the character under the point.
  void SelectToPoint(int x, int y, bool forward, int anchor);
  // Finds `text` after (forward) or before the selection and selects it; false leaves everything as
  // it was. `position` is -1 at the start of a forward search and, on a hit, the end of the range
  // searched (the text length forward, 0 backward).
  bool FindText(int lines, int* position, const std::u16string& text, bool forward);

  // ---- Appearance ----
  void SetFont(const std::u16string& face, int points, bool bold, bool underline, bool italic);
  void SetPasswordMode();

  // ---- Focus ----
  void SetFocus() override;
  void KillFocus() override;

  // ---- Widget ----
  int OnMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* result) override;
  int DoPaint(HDC hdc, const ZuRect& dirty) override;
  void OnHoverLost(ZuWidget* next) override;

 protected:
  // A press on the text: the element takes the focus, its listener hears of the press, and the
  // engine has it (and reports the line's rectangle).
  bool OnRelayedPress(WPARAM wp, LPARAM lp, bool* press_sent) override;
  void OnRelayedMouseMove(WPARAM wp, LPARAM lp) override { SendTextMessage(WM_MOUSEMOVE, wp, lp); }
  // Backspace and the left and right arrows.
  bool TellsListenerOfKey(WPARAM key) const override { return key == VK_BACK || key == VK_LEFT || key == VK_RIGHT; }
  // A password's keys go through the input method's checks: it is turned off for the window when it
  // would take the key.
  void SendInputToEngine(UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* result) override;
};
