// The parts of the display base the engine relies on before the views exist: linking into the
// change listeners, the destructor, and the small state operations declared in display.h.
#include "richtext/display/display.h"

CDisplay::~CDisplay() {
  if (_ped) {
    _ped->_nm.Remove(this);
    if ((_scrollFlags & 1) && _ped->GetHost()) {
      AlignFirstLine();
      _ped->GetHost()->TxKillTimer(RETID_SMOOTHSCROLL);
      _scrollFlags &= ~1;
    }
  }
  delete _pfreeze;
}

HRESULT CDisplay::Init() {
  _ped->_nm.Add(this);
  return S_OK;
}

BOOL CDisplay::HScrollEnabled() {
  DWORD bars = 0;
  if (!(_dwFlags & DF_HSCROLLABLE) || !_ped->GetHost() || _ped->GetHost()->TxGetScrollBars(&bars) != S_OK) return FALSE;
  return (bars & WS_HSCROLL) != 0;
}

void CDisplay::CopyViewState(const CDisplay& from) {
  _dxView = from._dxView;
  _dyView = from._dyView;
  _dyClient = from._dyClient;
  _dxpInch = from._dxpInch;
  _dypInch = from._dypInch;
  SetActiveFlag(from.IsActive());
}

void CDisplay::StopBackgroundMeasure() {
  if (!(_dwFlags & DF_BACKGROUNDMEASURE)) return;
  if (_ped->GetHost()) _ped->GetHost()->TxKillTimer(RETID_BGND_RECALC);
  SetFlags(0, DF_BACKGROUNDMEASURE | DF_INBACKGROUNDSTEP);
}
