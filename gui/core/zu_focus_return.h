// What the native window reaches an editor built elsewhere through to give it back the keyboard
// focus (the rich edit and the text element, through their base): the window's deactivation took it
// (ZuFocusKiller), and the window activated again gives it back, as every desktop gives the
// keyboard back to the control that had it when its window lost it. The window tests for it with a
// run-time type test.
#pragma once

class ZuFocusReturn {
 public:
  // Takes the focus again as the editor's own focus taking does.
  virtual void RestoreFocus() = 0;
  virtual ~ZuFocusReturn() = default;
};
