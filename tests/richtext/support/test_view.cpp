/*
 * Lays out text on a fixed grid, so a test can work out positions by multiplying with
 * kTestCharWidth and kTestLineHeight. Measure rebuilds _lines from the store, breaking only at
 * paragraph ends, and drawing, hit testing and line queries read that table, so it must be rebuilt
 * after an edit before they are used. DrawView sizes the view, then RenderLines passes the visible
 * lines to the host's TxDrawText. Between Freeze and the matching Unfreeze, AfterReplace leaves
 * the table alone and the thaw catches up.
 */
#include "richtext/support/test_view.h"

#include <algorithm>

#include "richtext/display/view_factory.h"
#include "richtext/store/rich_text_ptr.h"

namespace {
CDisplay* MakeTestView(CTxtEdit* ped, ViewKind kind) {
  if (kind == ViewKind::kPrinter) return nullptr;
  return new QuorTestView(ped, kind == ViewKind::kMultiLine);
}
}  // namespace

void InstallTestViews() { SetViewFactory(MakeTestView); }

// Measure reads the editor's text, so ped must be able to supply it already. It also guarantees
// one entry in _lines before another method indexes it.
QuorTestView::QuorTestView(CTxtEdit* ped, BOOL fMultiLine) : CDisplay(ped), multiLine(fMultiLine) {
  SetResolution(96, 96);
  Measure();
}

// Line lengths include the paragraph end. In a multi-line view "ab", CR, LF, "c" gives {0, 4} and
// {4, 1}; a single-line view keeps it all as {0, 5}.
void QuorTestView::Measure() {
  _lines.clear();
  CTxtEdit* ped = _ped;
  LONG cch = ped->GetTextLength();
  CPlainTxtPosition tp(ped, 0);
  LONG start = 0;
  for (LONG cp = 0; cp < cch; cp++) {
    WCHAR ch = tp.GetChar();
    tp.MoveBy(1);
    if (multiLine && IsASCIIEOP(ch)) {
      // tp has already moved past ch, so GetChar peeks at the next character. CR LF is consumed as
      // one break, and cp advances along with tp to stay in step.
      if (ch == 13 && cp + 1 < cch && tp.GetChar() == 10) {
        tp.MoveBy(1);
        cp++;
      }
      _lines.push_back({start, cp + 1 - start});
      start = cp + 1;
    }
  }
  // Empty text still gets the line {0, 0}. Text that ends with a paragraph end gets no extra empty
  // line after it.
  if (start < cch || _lines.empty()) _lines.push_back({start, cch - start});
}

// The selection bar takes its width from the left only: a client of 200 by 100 with insets of 2
// and a bar of 8 gives {10, 2, 198, 98}.
RECT QuorTestView::ViewRectFor(const RECT& rcClient) {
  RECT inset;
  _ped->GetViewInsetPixels(this, &inset);
  LONG selBar = _ped->GetSelBarWidthPixels(this);
  return RECT{rcClient.left + inset.left + selBar, rcClient.top + inset.top, rcClient.right - inset.right,
              rcClient.bottom - inset.bottom};
}

void QuorTestView::AfterReplace(LONG, LONG, LONG, LONG, LONG) {
  afterReplaceCalls++;
  // The call is counted even while frozen, but _lines stays stale until the last Unfreeze.
  if (IsFrozen()) return;
  Measure();
  RefreshScrollBar(TRUE, TRUE);
  if (_ped->GetHost()) _ped->GetHost()->TxInvalidateRect(nullptr, FALSE);
}

BOOL QuorTestView::MeasureAllLines(BOOL fRefreshScrollBars) {
  Measure();
  if (fRefreshScrollBars) RefreshScrollBar(TRUE, TRUE);
  return TRUE;
}

void QuorTestView::RenderLines(const RECT& rcView, const RECT& rcClip) {
  IVelmQuor* host = _ped->GetHost();
  if (!host || !_hdcDraw) return;
  for (size_t i = 0; i < _lines.size(); i++) {
    LONG y = rcView.top + static_cast<LONG>(i) * kTestLineHeight - yScroll;
    // Bottom edges are exclusive, so a line that merely touches the clip shares no pixel with it
    // and is skipped.
    if (y + kTestLineHeight <= rcClip.top || y >= rcClip.bottom) continue;
    std::u16string text(static_cast<size_t>(_lines[i].cch), u'\0');
    CPlainTxtPosition tp(_ped, _lines[i].cp);
    text.resize(tp.CopyText(_lines[i].cch, text.data()));
    while (!text.empty() && IsASCIIEOP(text.back())) text.pop_back();
    if (!text.empty())
      host->TxDrawText(FALSE, 0, _hdcDraw, rcView.left - _xScroll, y, ETO_CLIPPED, &rcClip, text.data(),
                       static_cast<UINT>(text.size()), nullptr);
  }
}

void QuorTestView::RefreshScrollBar(BOOL fVertical, BOOL) {
  IVelmQuor* host = _ped->GetHost();
  if (!fVertical || !host) return;
  DWORD bars = 0;
  host->TxGetScrollBars(&bars);
  if (!(bars & WS_VSCROLL)) return;
  BOOL fNeeded = GetContentHeight() > _dyView && _dyView > 0;
  // The host is told to show, hide, enable or disable the bar only when the need changes. The
  // range below is sent each time, because the content height may differ.
  if (fNeeded != vbarShown) {
    vbarShown = fNeeded;
    SetFlags(fNeeded ? DF_VSCROLLSHOWN : 0, fNeeded ? 0 : DF_VSCROLLSHOWN);
    if (bars & ES_DISABLENOSCROLL)
      host->TxEnableScrollBar(SB_VERT, fNeeded ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
    else
      host->TxShowScrollBar(SB_VERT, fNeeded);
  }
  if (fNeeded) host->TxSetScrollRange(SB_VERT, 0, GetContentHeight(), TRUE);
}

LONG QuorTestView::GetContentWidth() {
  LONG w = 0;
  for (const Line& l : _lines) w = std::max(w, l.cch * kTestCharWidth);
  return w;
}

LONG QuorTestView::GetTextLimit(LONG* pcp) {
  if (multiLine && pcp) *pcp = _ped->GetTextLength();
  return 0;
}

LONG QuorTestView::CopyLineText(LONG iLine, WCHAR* pch, LONG cchMax) {
  if (iLine < 0 || iLine >= GetLineCount()) return 0;
  CPlainTxtPosition tp(_ped, _lines[iLine].cp);
  return tp.CopyText(std::min(cchMax, _lines[iLine].cch), pch);
}

// The result goes through pcp, not the return value. A single-line view leaves *pcp untouched, and
// an index out of range gives 0.
LONG QuorTestView::GetLineStart(LONG iLine, LONG* pcp) {
  if (!multiLine) return 0;
  *pcp = iLine > 0 && iLine < GetLineCount() ? _lines[iLine].cp : 0;
  return 0;
}

LONG QuorTestView::LineOfCharCount(LONG cp, LONG* pline) {
  if (multiLine) *pline = LineIndexOfCp(cp, FALSE) + 1;
  return 0;
}

LONG QuorTestView::GetLineCpAndY(LONG iLine, LONG* py) {
  if (iLine < 0 || iLine >= GetLineCount()) return -1;
  if (py) *py = iLine * kTestLineHeight;
  return _lines[iLine].cp;
}

LONG QuorTestView::LineIndexOfCp(LONG cp, BOOL) {
  for (size_t i = 0; i < _lines.size(); i++)
    if (cp < _lines[i].cp + _lines[i].cch) return static_cast<LONG>(i);
  return GetLineCount() - 1;
}

LONG QuorTestView::CpFromPoint(POINT pt, const RECT*, CRchTxtPtr* prtp, CLinePosition*, BOOL) {
  LONG line = std::clamp<LONG>((pt.y - rcView.top + yScroll) / kTestLineHeight, 0, GetLineCount() - 1);
  // Adding half a character width snaps to the nearest character boundary instead of the one on
  // the left.
  LONG col = std::max<LONG>(0, (pt.x - rcView.left + _xScroll + kTestCharWidth / 2) / kTestCharWidth);
  LONG cchText = _lines[line].cch;
  CPlainTxtPosition tp(_ped, _lines[line].cp + cchText);
  // The paragraph end is taken off the length, so a click far to the right of "ab", CR, LF lands
  // at column 2, before the CR.
  while (cchText > 0 && IsASCIIEOP(tp.GetPrevChar())) {
    tp.MoveBy(-1);
    cchText--;
  }
  LONG cp = _lines[line].cp + std::min(col, cchText);
  if (prtp) prtp->SetCp(cp);
  return cp;
}

LONG QuorTestView::LineRectAtY(LONG y, RECT* prc) {
  LONG line = (y + yScroll) / kTestLineHeight;
  if (!multiLine || y < 0 || line >= GetLineCount()) return 0;
  prc->left = 0;
  prc->right = _lines[line].cch * kTestCharWidth;
  prc->top = line * kTestLineHeight - yScroll;
  prc->bottom = prc->top + kTestLineHeight;
  return 1;
}

LONG QuorTestView::PointFromCp(const CRchTxtPtr& rtp, const RECT*, BOOL, POINT* ppt, CLinePosition*, UINT) {
  LONG cp = rtp.GetCp();
  LONG line = LineIndexOfCp(cp, FALSE);
  ppt->x = rcView.left + (cp - _lines[line].cp) * kTestCharWidth - _xScroll;
  ppt->y = rcView.top + line * kTestLineHeight - yScroll;
  return line;
}

BOOL QuorTestView::UpdateAfterChange(CRchTxtPtr&, LONG, LONG) {
  Measure();
  return TRUE;
}

LRESULT QuorTestView::VScrollCommand(WORD code, WORD pos) {
  LONG y = yScroll;
  switch (code) {
    case SB_LINEUP: y -= kTestLineHeight; break;
    case SB_LINEDOWN: y += kTestLineHeight; break;
    case SB_PAGEUP: y -= _dyView; break;
    case SB_PAGEDOWN: y += _dyView; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: y = pos; break;
    case SB_TOP: y = 0; break;
    case SB_BOTTOM: y = GetContentHeight(); break;
    default: return 0;
  }
  // The targets above may lie out of range, and ScrollTo clamps them: with content 300 high in a
  // view of 100, SB_BOTTOM asks for 300 and ends at 200.
  ScrollTo(_xScroll, y, FALSE, FALSE);
  return MAKELONG(1, 0);
}

BOOL QuorTestView::ScrollTo(LONG x, LONG y, BOOL, BOOL) {
  LONG yMax = std::max<LONG>(0, GetContentHeight() - _dyView);
  LONG yNew = std::clamp<LONG>(y, 0, yMax);
  LONG xNew = std::max<LONG>(0, x);
  BOOL fMoved = yNew != yScroll || xNew != _xScroll;
  yScroll = yNew;
  _xScroll = xNew;
  if (fMoved && _ped->GetHost()) _ped->GetHost()->TxInvalidateRect(nullptr, FALSE);
  return fMoved;
}

BOOL QuorTestView::InvalidateCharRange(LONG, LONG, BOOL) {
  if (_ped->GetHost()) _ped->GetHost()->TxInvalidateRect(nullptr, FALSE);
  return TRUE;
}

HRESULT QuorTestView::GetNaturalSize(LONG* pwidth, LONG* pheight) {
  *pwidth = GetContentWidth();
  *pheight = GetContentHeight();
  return S_OK;
}

CDisplay* QuorTestView::Clone() {
  auto* p = new QuorTestView(_ped, multiLine);
  if (!p) return nullptr;
  p->CopyViewState(*this);
  p->rcView = rcView;
  p->yScroll = yScroll;
  return p;
}

HRESULT QuorTestView::DrawView(HDC hdc, const RECT* prcClient, const RECT* prcUpdate, const RECT*) {
  RECT rcClient;
  if (prcClient) {
    rcClient = *prcClient;
  } else if (!_ped->GetHost() || _ped->GetHost()->TxGetClientRect(&rcClient) != S_OK) {
    return E_FAIL;
  }
  RECT rc = ViewRectFor(rcClient);
  BOOL fSameSize = rc.right - rc.left == _dxView && rc.bottom - rc.top == _dyView;
  // An inactive view refuses to draw at another size, before SetViewSize can change its stored
  // size.
  if (!IsActive() && !fSameSize) return S_FALSE;
  SetViewSize(&rcClient);
  RECT clip = rcClient;
  if (prcUpdate) IntersectRect(&clip, prcUpdate, &rcClient);
  if (clip.right <= clip.left || clip.bottom <= clip.top) return S_OK;
  if (_ped->GetHost()) _ped->GetHost()->TxNotify(EN_UPDATE, nullptr);
  _hdcDraw = hdc;
  RenderLines(rcView, clip);
  _hdcDraw = nullptr;
  return S_OK;
}

void QuorTestView::SetViewSize(const RECT* prcClient) {
  if (!prcClient) return;
  rcView = ViewRectFor(*prcClient);
  LONG w = std::max<LONG>(0, rcView.right - rcView.left), h = std::max<LONG>(0, rcView.bottom - rcView.top);
  BOOL fChanged = w != _dxView || h != _dyView;
  _dxView = static_cast<SHORT>(w);
  _dyView = h;
  _dyClient = prcClient->bottom - prcClient->top;
  // The new _dyView must be stored first, because the scroll bar refresh compares the content
  // height with it.
  if (fChanged) MeasureAllLines(TRUE);
}

BOOL QuorTestView::RefreshView() {
  IVelmQuor* host = _ped->GetHost();
  RECT rcClient;
  if (host && host->TxGetClientRect(&rcClient) == S_OK && IsActive()) SetViewSize(&rcClient);
  MeasureAllLines(TRUE);
  if (host) {
    host->TxInvalidateRect(nullptr, FALSE);
    host->TxViewChange(FALSE);
  }
  return TRUE;
}

LRESULT QuorTestView::HScrollCommand(WORD code, WORD pos) {
  LONG x = _xScroll;
  if (code == SB_LINELEFT) x -= kTestCharWidth;
  else if (code == SB_LINERIGHT) x += kTestCharWidth;
  else if (code == SB_THUMBPOSITION || code == SB_THUMBTRACK) x = pos;
  else if (code == SB_LEFT) x = 0;
  ScrollTo(x, yScroll, FALSE, FALSE);
  return 0;
}

HRESULT QuorTestView::QueryHitPoint(HDC, const RECT*, DWORD* pHitResult, LONG, LONG) {
  *pHitResult = TXTHITRESULT_TRANSPARENT;
  return S_OK;
}

LRESULT QuorTestView::RequestResize() {
  if (!(_ped->_dwEventMask & ENM_REQUESTRESIZE) || !_ped->GetHost()) return 0;
  REQRESIZE rr = {};
  // The size requested is that of the content, not of the current view.
  rr.rc = RECT{0, 0, GetContentWidth() + 1, GetScrollHeight()};
  return _ped->GetHost()->TxNotify(EN_REQUESTRESIZE, &rr);
}

// Rounds up to whole lines, with one as the minimum: were the line height 10, 25 would become 30
// and 0 would become 10.
void QuorTestView::FitHeightToLines(LONG* pheight, DWORD) {
  *pheight = std::max<LONG>(1, (*pheight + kTestLineHeight - 1) / kTestLineHeight) * kTestLineHeight;
}

void QuorTestView::Freeze() {
  if (!_pfreeze) _pfreeze = new ViewFreeze;
  freezeCount++;
}

void QuorTestView::Unfreeze() {
  // Freezes nest, so only the outermost Unfreeze remeasures, once for all edits made meanwhile. A
  // call without a matching Freeze does nothing.
  if (freezeCount > 0 && --freezeCount == 0) {
    delete _pfreeze;
    _pfreeze = nullptr;
    updatesAfterThaw++;
    Measure();
    RefreshScrollBar(TRUE, TRUE);
  }
}
