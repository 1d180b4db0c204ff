// The selection's caret and highlight need the laid-out view, the font cache and the renderer; the
// input layer brings them (and replaces this file). Until then the selection only keeps its state:
// what it last showed, and whether caret and highlight are on. No host caret is made.
#include "richtext/input/selection.h"

BOOL CTxtSelection::UpdateSelectionView(BOOL) {
  _cpDrawn = GetCp();
  _cchDrawn = GetCch();
  return TRUE;
}

BOOL CTxtSelection::UpdateCaret(BOOL) { return TRUE; }

BOOL CTxtSelection::ShowCaret(BOOL fShow) { return SetCaretVisible(fShow); }

BOOL CTxtSelection::SetCaretVisible(BOOL fOn) {
  BOOL fOld = (_dwSelFlags & SELF_CARETSHOWN) != 0;
  if (fOn) _dwSelFlags |= SELF_CARETSHOWN; else _dwSelFlags &= ~SELF_CARETSHOWN;
  return fOld;
}

BOOL CTxtSelection::ShowHighlight(BOOL fOn) {
  BOOL fOld = (_dwSelFlags & SELF_HIGHLIGHTSHOWN) != 0;
  if (fOn) _dwSelFlags |= SELF_HIGHLIGHTSHOWN; else _dwSelFlags &= ~SELF_HIGHLIGHTSHOWN;
  return fOld;
}

void CTxtSelection::UpdateHighlight() {
  _cpDrawn = GetCp();
  _cchDrawn = GetCch();
}
