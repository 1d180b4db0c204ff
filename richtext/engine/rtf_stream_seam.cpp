// RTF streams before the RTF reader and writer exist: nothing moves, and the edit stream's error
// field says why. The RTF layer (rtf/) defines RtfStreamIn and RtfStreamOut instead of this file.
#include "richtext/engine/text_streams.h"

LONG RtfStreamIn(CTxtEdit*, CTxtRange*, IUndoBuilder*, LONG, EDITSTREAM* pes) {
  if (pes) pes->dwError = static_cast<DWORD>(E_NOTIMPL);
  return 0;
}

LONG RtfStreamOut(CTxtEdit*, CTxtRange*, LONG, EDITSTREAM* pes) {
  if (pes) pes->dwError = static_cast<DWORD>(E_NOTIMPL);
  return 0;
}
