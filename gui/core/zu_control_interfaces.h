// Small interfaces through which the native window reaches controls that are built elsewhere: it
// listens to its maximise check box (itself a ZuCheckBoxInterface, zu_list_interfaces.h), resets the
// dragger widgets, and takes the keyboard focus from editors. The controls implement them; the window
// tests for them with a run-time type test.
#pragma once

class ZuWidget;

// What a check box tells its listener (the native window, for the maximise box).
class ZuCheckBoxListener {
 public:
  // The box was toggled to `checked`.
  virtual void OnCheckBoxChanged(ZuWidget* box, bool checked) = 0;
  // The box was clicked.
  virtual void OnCheckBoxClicked(ZuWidget* box) = 0;
  virtual ~ZuCheckBoxListener() = default;
};

// A dragger widget whose dragging state the window's layout pass clears (ZuDraggerWidget).
class ZuDraggerReset {
 public:
  virtual void ResetDrag() = 0;
  virtual ~ZuDraggerReset() = default;
};

// An editor holding the keyboard focus that the window takes away on a press elsewhere (the rich
// edit and the text element): focus flags cleared, WM_KILLFOCUS to its text services, focus holder
// and caret released, repainted.
class ZuFocusKiller {
 public:
  virtual void KillFocus() = 0;
  virtual ~ZuFocusKiller() = default;
};

// The shadow frame (ZuShadowWidget) around an edit box with "parent_shadow": it shows the box's
// active look through its active mark (ZuWidget::SetActiveMark) and repaints in the box's place.
class ZuShadowFrame {
 public:
  virtual ~ZuShadowFrame() = default;
};
