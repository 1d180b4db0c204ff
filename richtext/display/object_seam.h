// What the views, the input layer and the streams ask of embedded objects. The object manager
// (ole/object_manager.cpp) answers; an object character (U+FFFC) with no object behind it
// measures and draws as an ordinary character.
#pragma once
#include <string>

#include "richtext/engine/text_edit.h"

// What the renderer hands over to draw one object character.
struct QuorObjectDrawArgs {
  HDC hdc = nullptr;
  LONG x = 0;          // left edge of the object's cell
  LONG yTop = 0;       // the line's top
  LONG yBaseline = 0;  // the line's baseline
  LONG yBottom = 0;    // the line's bottom
  COLORREF crBack = 0;
  BOOL fSelShown = FALSE;  // the selection is drawn
  LONG cpSelMin = 0, cpSelMost = 0;
  BOOL fPrinting = FALSE;  // drawing for a target other than the screen
};

// Whether the text holds embedded objects at all.
BOOL QuorTextHasObjects(CTxtEdit* ped);
// The extent (himetric) of the object at cp and whether it sits below the baseline; FALSE when no
// object is there.
BOOL QuorObjectExtent(CTxtEdit* ped, LONG cp, SIZE* psizeHimetric, BOOL* pfBelowBaseline);
// Draws the object at cp in its cell; FALSE when no object is there.
BOOL QuorDrawObject(CTxtEdit* ped, LONG cp, const QuorObjectDrawArgs& args);
// The view scrolled by (dx, dy): in-place objects follow.
void QuorObjectsScrolled(CTxtEdit* ped, LONG dx, LONG dy);
// The object at cp alone changed: the object manager redraws it; FALSE when it does not.
BOOL QuorInvalidateObject(CTxtEdit* ped, LONG cp);
// The object's own text for plain-text output, appended to *pbytes; FALSE when it gives none.
BOOL QuorObjectText(CTxtEdit* ped, LONG cp, std::string* pbytes);
// The sizing cursor over a handle of the selected object, or null.
LPCWSTR QuorObjectHandleCursor(CTxtEdit* ped, POINT pt);
// A button press at the point (client pixels): resizing from a handle, selecting or activating
// an object; TRUE when an object took the press.
BOOL QuorObjectsButtonDown(CTxtEdit* ped, POINT pt, BOOL fDoubleClick);
