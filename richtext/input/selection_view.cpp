// The selection's caret and highlight come with the input layer (and replace this file). Until then
// the selection keeps its state and repaints what its highlight changed: the view redraws the
// stretches that gained or lost the highlight. No host caret is made.
#include <algorithm>

#include "richtext/input/selection.h"

BOOL CTxtSelection::UpdateSelectionView(BOOL) {
  CTxtEdit* ped = GetPed();
  if (ped->IsInPlaceActive() && !ped->IsStreaming()) {
    UpdateHighlight();
  } else {
    _cpDrawn = GetCp();
    _cchDrawn = GetCch();
  }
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
  LONG cpOldMin, cpOldMost, cpNewMin, cpNewMost;
  GetDrawnBounds(&cpOldMin, &cpOldMost);
  GetRange(cpNewMin, cpNewMost);
  _cpDrawn = GetCp();
  _cchDrawn = GetCch();
  if (!(_dwSelFlags & SELF_HIGHLIGHTSHOWN) || !GetPed()->IsInPlaceActive() || !_pdp) return;
  auto invalidate = [this](LONG a, LONG b) {
    if (b > a) _pdp->InvalidateCharRange(a, b - a, FALSE);
  };
  if (cpOldMin == cpOldMost) {
    invalidate(cpNewMin, cpNewMost);
  } else if (cpNewMin == cpNewMost || cpNewMin >= cpOldMost || cpOldMin >= cpNewMost) {
    invalidate(cpOldMin, cpOldMost);
    invalidate(cpNewMin, cpNewMost);
  } else {
    // Only what gained or lost the highlight.
    invalidate(std::min(cpOldMin, cpNewMin), std::max(cpOldMin, cpNewMin));
    invalidate(std::min(cpOldMost, cpNewMost), std::max(cpOldMost, cpNewMost));
  }
}
