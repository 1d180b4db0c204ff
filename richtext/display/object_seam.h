// What the views ask of embedded objects. The object manager of the OLE layer answers these; until
// it exists no object placeholder (U+FFFC) has an object behind it, so a placeholder typed or pasted
// as text measures and draws as an ordinary character.
#pragma once
#include "richtext/engine/text_edit.h"

// Whether the text holds embedded objects at all.
BOOL QuorTextHasObjects(CTxtEdit* ped);
// The extent (himetric) of the object at cp and whether it sits below the baseline; FALSE when no
// object is there.
BOOL QuorObjectExtent(CTxtEdit* ped, LONG cp, SIZE* psizeHimetric, BOOL* pfBelowBaseline);
// Draws the object at cp with its top-left corner at (x, y); FALSE when no object is there.
BOOL QuorDrawObject(CTxtEdit* ped, LONG cp, HDC hdc, LONG x, LONG y, LONG yBaseline);
// The view scrolled by (dx, dy): in-place objects follow.
void QuorObjectsScrolled(CTxtEdit* ped, LONG dx, LONG dy);
// The object at cp alone changed: the object manager redraws it; FALSE when it does not.
BOOL QuorInvalidateObject(CTxtEdit* ped, LONG cp);
