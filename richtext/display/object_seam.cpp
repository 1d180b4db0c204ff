// No object manager yet: no placeholder has an object (object_seam.h). The OLE layer replaces this
// file with the object manager's answers.
#include "richtext/display/object_seam.h"

BOOL QuorTextHasObjects(CTxtEdit*) { return FALSE; }
BOOL QuorObjectExtent(CTxtEdit*, LONG, SIZE*, BOOL*) { return FALSE; }
BOOL QuorDrawObject(CTxtEdit*, LONG, HDC, LONG, LONG, LONG) { return FALSE; }
void QuorObjectsScrolled(CTxtEdit*, LONG, LONG) {}
BOOL QuorInvalidateObject(CTxtEdit*, LONG) { return FALSE; }
