// The input-method adapter of a windowless text widget: one per widget, over the IMM functions of
// the widget's native window. It places the composition and candidate windows at the caret, reads
// the result and composition strings of WM_IME_COMPOSITION, completes, cancels or resets a
// composition, and switches the input method on or off for the window. It keeps no window of its own:
// "creating" the composition window means the window is in composition and follows the caret.
#pragma once
#include <string>

#include "win32.h"
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace velm {

class ImeInput {
 public:
  ImeInput() = default;
  ImeInput(const ImeInput&) = delete;
  ImeInput& operator=(const ImeInput&) = delete;

  // The composition window for `hwnd`: placed at the last caret rectangle; true when the window has
  // an input context.
  bool CreateImeWindow(HWND hwnd);
  void DestroyImeWindow(HWND hwnd);
  bool has_ime_window() const { return window_created_; }

  // WM_IME_SETCONTEXT: the system never shows its own composition window; the message goes to
  // DefWindowProcW with the show bit cleared.
  LRESULT SetImeWindowStyle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  // Moves the composition window to the caret rectangle (client coordinates) and the candidates
  // just below it.
  void UpdateCaretRect(HWND hwnd, const RECT& caret);
  // Places the composition window again at the last caret rectangle.
  void UpdateImeWindow(HWND hwnd);

  // Forgets the composition under way (the input method is not told).
  void ResetComposition(HWND hwnd);
  // Ends the composition under way: its text becomes the result (complete) or is dropped (cancel).
  void CompleteComposition(HWND hwnd);
  void CancelComposition(HWND hwnd);
  // Completes a composition under way and forgets it.
  void CleanupComposition(HWND hwnd);

  // The result string carried by WM_IME_COMPOSITION's lParam; false when it carries none.
  bool GetResult(HWND hwnd, LPARAM lparam, std::u16string* result);
  // The composition string (and its cursor); false when it carries none. A composition read makes
  // the adapter count as composing.
  bool GetComposition(HWND hwnd, LPARAM lparam, std::u16string* composition, int* cursor);

  // The input method on (the window's default context) or off (no context) for the window.
  void EnableIME(HWND hwnd);
  void DisableIME(HWND hwnd);

  bool is_composing() const { return composing_; }
  const RECT& caret_rect() const { return caret_; }

 private:
  void PlaceWindows(HWND hwnd);
  bool window_created_ = false;
  bool composing_ = false;
  bool has_caret_ = false;
  RECT caret_ = {0, 0, 0, 0};
};

}  // namespace velm

VELM_PLATFORM_API_END
