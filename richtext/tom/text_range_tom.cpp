// The range and the selection as the text object model's ITextRange and ITextSelection: argument
// checks, the call context and undo bracket around each change, and how each member maps onto the
// range core and the view.
#include <algorithm>
#include <climits>
#include <cstring>

#include "richtext/display/display.h"
#include "richtext/input/selection.h"
#include "richtext/ole/data_transfer.h"
#include "richtext/ole/object_manager.h"
#include "richtext/ole/ole_object.h"
#include "richtext/store/text_range.h"
#include "richtext/store/undo.h"
#include "richtext/tom/text_document.h"
#include "richtext/tom/text_font.h"
#include "win/kernel.h"

namespace {

// The units a move or an index can count by: MoveByUnits, GetIndex and SetIndex answer E_NOTIMPL
// for the rest. tomWindow is left out although UnitBoundsAt knows it, so Expand, StartOf and EndOf
// take a window while the moves do not.
BOOL IsMoveUnit(LONG unit) {
  switch (unit) {
    case tomCharacter:
    case tomWord:
    case tomSentence:
    case tomParagraph:
    case tomLine:
    case tomStory:
    case tomCharFormat:
    case tomParaFormat:
    case tomObject:
      return TRUE;
    default:
      return FALSE;
  }
}

LONG Sign(LONG n) { return n < 0 ? -1 : (n > 0 ? 1 : 0); }

// An undo builder that pushes when the member ends and stops any typing group first.
struct ChangeBracket {
  explicit ChangeBracket(CTxtEdit* ped) : cc(ped), ub(ped, UB_AUTOCOMMIT) {
    if (IUndoMgr* pundo = ped->GetUndoMgr()) pundo->StopGroupTyping();
  }
  // Declared before the builder, so it is built first and destroyed last: the builder's commit
  // still runs inside the call context. Keep this order.
  CCallContext cc;
  CGenUndoBuilder ub;
};

}  // namespace

// A private id through which QueryInterface hands out the range object itself (no reference):
// the members that compare ranges must know a range of this engine from another implementation.
static const IID IID_CTxtRangeSelf = {0x3B0E9A51, 0x7C44, 0x4F0D, {0x8A, 0x27, 0x61, 0x5C, 0x90, 0x1E, 0x33, 0xD4}};

// Gives a borrowed pointer: the private id adds no reference, so the caller must not release the
// result. Null means no object was passed or another implementation's range, which does not answer
// the private id with S_OK.
CTxtRange* TomRangeFrom(IUnknown* punk) {
  if (!punk) return nullptr;
  void* pv = nullptr;
  if (punk->QueryInterface(IID_CTxtRangeSelf, &pv) != S_OK) return nullptr;
  return static_cast<CTxtRange*>(pv);
}

// ---- identity and dispatch

HRESULT CTxtRange::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  // Answered ahead of the engine test, so a range that has lost its engine can still be recognised
  // by TomRangeFrom.
  if (IsEqualIID(riid, IID_CTxtRangeSelf)) {
    *ppv = this;
    return S_OK;
  }
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_ITextRange) ||
      (IsSelection() && IsEqualIID(riid, IID_ITextSelection))) {
    // Without an engine even IID_IUnknown is refused here, so a client that holds the range gets
    // no further interfaces from it.
    if (!GetPed()) return CO_E_RELEASED;
    *ppv = static_cast<ITextSelection*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG CTxtRange::Release() {
  ULONG c = --_cRef;
  if (!c) delete this;
  return c;
}

HRESULT CTxtRange::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_INVALIDARG;
  *pctinfo = 1;
  return S_OK;
}

HRESULT CTxtRange::GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) {
  if (!ppTInfo) return E_INVALIDARG;
  *ppTInfo = nullptr;
  if (iTInfo > 1) return DISP_E_BADINDEX;
  HRESULT hr = LoadTomTypeInfo();
  return FAILED(hr) ? hr : E_FAIL;
}

HRESULT CTxtRange::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  HRESULT hr = LoadTomTypeInfo();
  return FAILED(hr) ? hr : DISP_E_UNKNOWNNAME;
}

HRESULT CTxtRange::Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  HRESULT hr = LoadTomTypeInfo();
  if (FAILED(hr)) return hr;
  if (!GetPed()) return CO_E_RELEASED;
  return dispIdMember >= 0 && dispIdMember < 0x500 ? E_FAIL : DISP_E_MEMBERNOTFOUND;
}

// ---- shared cores

HRESULT CTxtRange::CheckWritable(UINT msg) {
  // The gate in front of the editing members. `msg` tells the host which kind of edit is meant
  // when it is asked about protected text. After S_OK the callers use GetPed() without testing it
  // again, so the null test has to stay first.
  CTxtEdit* ped = GetPed();
  if (!ped) return CO_E_RELEASED;
  CCallContext cc(ped);  // the host is asked about protected text only inside a call
  if (ped->IsReadOnly()) return E_ACCESSDENIED;
  if (ped->QueryProtected(msg, 0, 0, this)) return E_ACCESSDENIED;
  return S_OK;
}

// The one place where most members commit new ends. It does not clamp, so callers pass positions
// already inside the text, with cpMin not above cpMost; a selection also needs a live engine here.
void CTxtRange::SetRangeEnds(LONG cpMin, LONG cpMost, BOOL fActiveAtEnd) {
  // The signed length tells which end is active. Ends 3 and 8 become (8, 5) when the active end is
  // the last one and (3, -5) when it is the first.
  if (fActiveAtEnd) SetActiveAndLength(cpMost, cpMost - cpMin);
  else SetActiveAndLength(cpMin, cpMin - cpMost);
  // A plain range has nothing on screen. The selection must be flagged, or the display and the
  // change notice would not follow the new ends.
  if (IsSelection()) {
    GetPed()->_state |= TES_UPDATESEL;
    MarkSelChanged();
  }
}

HRESULT CTxtRange::TomApplyCharFormat(const CHARFORMAT2W* pcf) {
  CTxtEdit* ped = GetPed();
  if (!ped) return CO_E_RELEASED;
  // The bracket opens before the writable check, so a refused format change also ends the current
  // typing group.
  ChangeBracket b(ped);
  HRESULT hr = CheckWritable(EM_SETCHARFORMAT);
  if (hr != S_OK) return hr;
  hr = SetCharFormat(pcf, 0, &b.ub);
  // Set whatever SetCharFormat returned, so a change that was only partly made is still followed
  // by a selection update.
  if (IsSelection()) ped->_state |= TES_UPDATESEL;
  return hr;
}

HRESULT CTxtRange::TomApplyParaFormat(const PARAFORMAT2* ppf) {
  CTxtEdit* ped = GetPed();
  if (!ped) return CO_E_RELEASED;
  // Same order of steps as TomApplyCharFormat, with the paragraph message for the host; keep the
  // two in step.
  ChangeBracket b(ped);
  HRESULT hr = CheckWritable(EM_SETPARAFORMAT);
  if (hr != S_OK) return hr;
  hr = SetParaFormat(&b.ub, ppf);
  if (IsSelection()) ped->_state |= TES_UPDATESEL;
  return hr;
}

// Replaces the range's text as one undo step; a length of 0 deletes it. It checks neither the
// engine nor write access, so each caller passes CheckWritable first. The result is the count
// really inserted, which may be less than cch.
LONG CTxtRange::ReplaceRangeText(LONG cch, const WCHAR* pch) {
  ChangeBracket b(GetPed());
  return InsertText(cch, pch, FALSE, &b.ub);
}

// The boundaries of the unit holding cp: [*pcpMin, *pcpMost]. FALSE for units with no boundaries.
static BOOL UnitBoundsAt(CTxtEdit* ped, LONG unit, LONG cp, LONG* pcpMin, LONG* pcpMost) {
  LONG cchText = ped->GetTextLength();
  // A scratch range at cp does the probing, so the caller's range does not move. Both results
  // start at cp, which leaves an empty unit when a case finds nothing.
  CTxtRange rg(ped, cp, 0);
  *pcpMin = *pcpMost = cp;
  switch (unit) {
    // At the end of the text cp + 1 is cut back to the text length, so the unit there is empty.
    case tomCharacter:
      *pcpMost = std::min(cp + 1, cchText);
      return TRUE;
    case tomWord: {
      rg.WordBounds(pcpMin, pcpMost, TRUE);
      // A word unit takes the blanks after it, as word moves do.
      CPlainTxtPosition tp(ped, *pcpMost);
      // Only blanks and tabs (9) are taken, so a paragraph mark ends the loop. If the word in "one
      // two" ends at 3, the blanks at 3 and 4 are added and the unit ends at 5.
      while (*pcpMost < cchText && (tp.GetChar() == ' ' || tp.GetChar() == 9)) {
        tp.MoveBy(1);
        ++*pcpMost;
      }
      return TRUE;
    }
    case tomSentence:
      rg.SentenceBounds(pcpMin, pcpMost);
      return TRUE;
    case tomParagraph:
    // A paragraph format unit is a single paragraph here, even when its neighbours have the same
    // format.
    case tomParaFormat:
      rg.ParagraphBounds(pcpMin, pcpMost);
      return TRUE;
    case tomLine:
      // When no line bounds can be had, the whole paragraph stands in for the line.
      if (!rg.LineBounds(pcpMin, pcpMost)) rg.ParagraphBounds(pcpMin, pcpMost);
      return TRUE;
    case tomStory:
      *pcpMin = 0;
      *pcpMost = cchText;
      return TRUE;
    case tomCharFormat:
      rg.RunBounds(pcpMin, pcpMost);
      return TRUE;
    case tomWindow: {
      CDisplay* pdp = ped->GetDisplay();
      if (!pdp) return FALSE;
      // Starts at the text end, the value that stands if the display reports no other. The clamp
      // further down keeps the window's end from falling before its first character.
      LONG cpAfter = cchText;
      pdp->GetVisibleLineCount(&cpAfter, FALSE);
      *pcpMin = pdp->GetFirstVisibleCp();
      *pcpMost = std::clamp<LONG>(cpAfter, *pcpMin, cchText);
      return TRUE;
    }
    case tomObject: {
      // The object whose placeholder is at cp, else nothing around it.
      CObjectManager* pmgr = ped->GetObjectManagerIfAny();
      // The placeholder takes one character position, so the unit is [cp, cp + 1). Without an
      // object at cp it stays empty.
      if (pmgr && pmgr->GetObjectCount() && pmgr->GetObjectFromCp(cp)) *pcpMost = cp + 1;
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// The core of Expand (iEdge 0, both ends), StartOf (-1) and EndOf (1). It finds the unit [a, b]
// around the start and the unit [c, d] around the last character, then moves the chosen ends out
// to a and d. With fApply FALSE it only reports the new ends and leaves the range alone.
HRESULT CTxtRange::MoveToUnitEdge(LONG unit, LONG fExtend, LONG* pDelta, LONG* pcpMin, LONG* pcpMost, LONG iEdge,
                                  BOOL fApply) {
  if (pDelta) *pDelta = 0;
  CTxtEdit* ped = GetPed();
  if (!ped) return CO_E_RELEASED;
  CCallContext cc(ped);
  LONG cpMin, cpMost;
  GetRange(cpMin, cpMost);
  LONG a, b, c, d;
  // An unknown unit is caught by this first probe, so the second call with the same unit needs no
  // test.
  if (!UnitBoundsAt(ped, unit, cpMin, &a, &b)) return E_NOTIMPL;
  // A range with text in it already lies on character edges. Only an insertion point grows, by one
  // character, and not at the end of the story.
  if (unit == tomCharacter) {
    a = cpMin;
    b = cpMost;
    if (cpMin == cpMost && cpMost < StoryEnd()) b = cpMost + 1;
    c = a;
    d = b;
  } else {
    // cpMost is one past the last character, so the unit is looked up at cpMost - 1. A range that
    // exactly fills the paragraph [0, 5) asks about 4 and keeps its end at 5; asking about 5 would
    // take in the next paragraph.
    LONG cpEnd = cpMost > cpMin ? cpMost - 1 : cpMost;
    UnitBoundsAt(ped, unit, cpEnd, &c, &d);
    // A unit that begins at or after the range's end holds none of its text, so the end stays
    // where it was.
    if (cpMost > cpMin && cpMost <= c) d = cpMost;
  }
  LONG newMin = cpMin, newMost = cpMost;
  if (iEdge <= 0) newMin = a;
  // The maximum keeps the end from moving backwards when the unit stops short of it.
  if (iEdge >= 0) newMost = std::max(d, cpMost);
  // Without extending, the range becomes an insertion point at the edge. Both ends are capped at
  // StoryEnd() first, so the insertion point does not land behind it.
  if (!fExtend) {
    newMost = std::min(newMost, StoryEnd());
    newMin = std::min(newMin, newMost);
    if (iEdge < 0) newMost = newMin;
    else if (iEdge > 0) newMin = newMost;
  }
  if (pcpMin) *pcpMin = newMin;
  if (pcpMost) *pcpMost = newMost;
  if (!fApply) return S_OK;
  if (newMin == cpMin && newMost == cpMost) return S_FALSE;
  // Delta is in characters, not units. For the range [2, 6) in a paragraph [0, 10), StartOf gives
  // -2, EndOf gives 4, and Expand gives 2 + 4 = 6.
  if (pDelta) *pDelta = iEdge < 0 ? newMin - cpMin : (iEdge > 0 ? newMost - cpMost : (cpMin - newMin) + (newMost - cpMost));
  // StartOf leaves the active end at the start. The other two keep the direction the range had, an
  // insertion point counting as active at the end.
  SetRangeEnds(newMin, newMost, iEdge >= 0 ? _cch >= 0 : FALSE);
  return S_OK;
}

// The core of Move (iEnd 0), MoveStart (-1) and MoveEnd (1). The steps are made on the copy `rg`,
// and this range changes only through SetRangeEnds, so a move that goes nowhere leaves it as it
// was. Delta counts units, negative when going backwards.
HRESULT CTxtRange::MoveByUnits(LONG unit, LONG count, LONG* pDelta, LONG iEnd) {
  if (pDelta) *pDelta = 0;
  CTxtEdit* ped = GetPed();
  if (!ped) return CO_E_RELEASED;
  if (!IsMoveUnit(unit)) return E_NOTIMPL;
  if (!count) return S_FALSE;
  CCallContext cc(ped);
  LONG cpMin, cpMost;
  GetRange(cpMin, cpMost);
  const LONG storyEnd = StoryEnd();
  CTxtRange rg(*this);
  LONG counted = 0;
  BOOL fDone = FALSE;
  if (_cch) {
    if (!iEnd) {
      // The range reaches beyond the story end, so a forward move pulls it back to that point.
      // This counts as -1 and uses up the whole count.
      if (count > 0 && cpMost > storyEnd) {
        rg.SetActiveAndLength(storyEnd, 0);
        count = 0;
        counted = -1;
        fDone = TRUE;
      } else {
        LONG a, b;
        LONG edge;
        // Collapsing a range that holds text uses up one unit. It lands on the outer edge of the
        // unit at that side, or on the range's own end for characters. Move by 2 paragraphs from
        // [2, 4) in a paragraph [0, 10) goes to 10, counts 1 and leaves 1 to move.
        if (count < 0) {
          UnitBoundsAt(ped, unit, cpMin, &a, &b);
          edge = unit == tomCharacter ? cpMin : a;
        } else {
          UnitBoundsAt(ped, unit, cpMost - 1, &a, &b);
          edge = unit == tomCharacter ? cpMost : std::max(b, cpMost);
        }
        rg.SetActiveAndLength(edge, 0);
        counted = Sign(count);
        count -= counted;
      }
    } else {
      // The copy is turned so that its active end is the end to be moved; the other end is its
      // anchor.
      if (iEnd < 0) rg.SetActiveAndLength(cpMin, cpMin - cpMost);
      else rg.SetActiveAndLength(cpMost, cpMost - cpMin);
    }
  }
  if (!fDone && count) {
    // Going forward, an insertion point or a start may not pass the story end. MoveEnd is not
    // limited, so a range can take in what lies behind it.
    BOOL fLimited = count > 0 && iEnd <= 0;
    // There is no room left to move. A start whose range ends beyond the story end stops at the
    // story end and keeps its text; otherwise the range becomes an insertion point there.
    if (fLimited && rg.GetCp() >= storyEnd) {
      if (iEnd < 0 && cpMost > storyEnd) {
        SetRangeEnds(storyEnd, cpMost, FALSE);
      } else {
        SetRangeEnds(storyEnd, storyEnd, TRUE);
      }
      BOOL fChanged = GetCpMin() != cpMin || GetCpMost() != cpMost;
      return fChanged ? S_OK : S_FALSE;
    }
    LONG n = count;
    LONG limit = fLimited ? storyEnd - rg.GetCp() : 0;
    rg._dwFlags |= RF_EXTEND;
    // `n` goes in as the wanted count and comes back as the units really moved, which are added to
    // the one a collapse may have used.
    rg.MoveByUnit(unit, &n, limit);
    if (fLimited && rg.GetCp() > storyEnd) rg.SetActiveEnd(storyEnd);
    counted += n;
  }
  if (!counted) return S_FALSE;
  LONG cp = rg.GetCp();
  if (!iEnd) {
    SetRangeEnds(cp, cp, TRUE);
  } else if (iEnd < 0) {
    // An end that passes the other one takes it along: moving the start of [2, 5) to 8 gives an
    // insertion point at 8.
    if (cp > cpMost) SetRangeEnds(cp, cp, TRUE);
    else SetRangeEnds(cp, cpMost, FALSE);
  } else {
    if (cp < cpMin) SetRangeEnds(cp, cp, TRUE);
    else SetRangeEnds(cpMin, cp, TRUE);
  }
  // Compared by position, so S_FALSE also covers units that were counted but left both ends in
  // place; delta is then 0.
  if (GetCpMin() == cpMin && GetCpMost() == cpMost) return S_FALSE;
  if (pDelta) *pDelta = counted;
  return S_OK;
}

// ---- text

HRESULT CTxtRange::GetText(BSTR* pbstr) {
  if (!pbstr) return E_INVALIDARG;
  *pbstr = nullptr;
  CTxtEdit* ped = GetPed();
  if (!ped) return CO_E_RELEASED;
  LONG cpMin, cpMost;
  LONG cch = GetRange(cpMin, cpMost);
  // An empty range gives S_OK with a null BSTR, which by COM convention is an empty string.
  if (!cch) return S_OK;
  // The allocation includes one character more than cch for the terminator, so writing at `got`
  // stays inside it even when all cch characters were copied.
  BSTR b = SysAllocStringLen(nullptr, static_cast<UINT>(cch));
  if (!b) return E_OUTOFMEMORY;
  CPlainTxtPosition tp(ped, cpMin);
  LONG got = tp.CopyText(cch, b);
  b[got] = 0;
  *pbstr = b;
  return S_OK;
}

HRESULT CTxtRange::SetText(BSTR bstr) {
  HRESULT hr = CheckWritable(WM_SETTEXT);
  if (hr != S_OK) return hr;
  CTxtEdit* ped = GetPed();
  CCallContext cc(ped);
  // The length comes from the BSTR itself, so embedded zero characters are inserted as text. A
  // null BSTR has length 0 and deletes the range's text.
  LONG cch = bstr ? static_cast<LONG>(SysStringLen(bstr)) : 0;
  // Taken before the replacement, since the insertion moves the range; the new ends are measured
  // from here to cover exactly the new text.
  LONG cpMin = GetCpMin();
  LONG cchNew = ReplaceRangeText(cch, bstr);
  SetRangeEnds(cpMin, cpMin + cchNew, TRUE);
  // The program may set more text than the limit allows. The limit is then raised to the new
  // length; a negative limit is left alone.
  if (ped->HostHas2() && ped->_cchTextMost >= 0 && ped->GetTextLength() > ped->_cchTextMost)
    ped->_cchTextMost = ped->GetTextLength();
  // S_FALSE tells the caller that not all of its text went in.
  return cchNew < cch ? S_FALSE : S_OK;
}

HRESULT CTxtRange::GetChar(LONG* pch) {
  if (!pch) return E_INVALIDARG;
  *pch = 0;
  CTxtEdit* ped = GetPed();
  if (!ped) return CO_E_RELEASED;
  // Reading the character also makes the start the active end of a plain range: [3, 8) goes from
  // length 5 to -5 with the same ends. The selection is spared, because its active end is where
  // the caret stands.
  if (!IsSelection() && _cch > 0) Flip();
  LONG cpMin = GetCpMin();
  // At the end of the text there is no character, and the caller gets 0 with S_OK.
  if (cpMin < ped->GetTextLength()) {
    CPlainTxtPosition tp(ped, cpMin);
    *pch = tp.GetChar();
  }
  return S_OK;
}

HRESULT CTxtRange::SetChar(LONG ch) {
  HRESULT hr = CheckWritable(WM_CHAR);
  if (hr != S_OK) return hr;
  CTxtEdit* ped = GetPed();
  // A single-line control cannot hold line or paragraph breaks. They are dropped with S_OK, so the
  // caller is not told that nothing changed.
  if (!ped->IsMultiLine()) {
    switch (ch) {
      case 13: case 10: case 11: case 12: case 0x2028: case 0x2029:
        return S_OK;
      default:
        break;
    }
  }
  WCHAR buf[2];
  LONG cch = 1;
  // Code points above 0xFFFF are stored as a surrogate pair. For 0x1F600 the remainder is 0xF600,
  // which gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
  if (ch > 0xFFFF && ch <= 0x10FFFF) {
    buf[0] = static_cast<WCHAR>(0xD800 + ((ch - 0x10000) >> 10));
    buf[1] = static_cast<WCHAR>(0xDC00 + ((ch - 0x10000) & 0x3FF));
    cch = 2;
  } else {
    buf[0] = static_cast<WCHAR>(ch);
  }
  CCallContext cc(ped);
  LONG cpMin = GetCpMin();
  // One position is overwritten, or none at the end of the text, where the character is added. The
  // work is done on a range of its own covering [cpMin, cpMin + cchOld), however long this range
  // is.
  LONG cchOld = cpMin < ped->GetTextLength() ? 1 : 0;
  CTxtRange rg(ped, cpMin + cchOld, cchOld);
  ChangeBracket b(ped);
  LONG got = rg.InsertText(cch, buf, FALSE, &b.ub);
  return got == cch ? S_OK : S_FALSE;
}

HRESULT CTxtRange::GetDuplicate(ITextRange** ppRange) {
  if (!ppRange) return E_INVALIDARG;
  *ppRange = nullptr;
  if (!GetPed()) return CO_E_RELEASED;
  auto* prg = new CTxtRange(*this);
  if (!prg) return E_OUTOFMEMORY;
  *ppRange = prg;
  return S_OK;
}

// Nothing is copied at this point: the result is a range over the same text. The content is read
// only when another range's SetFormattedText calls Copy on it.
HRESULT CTxtRange::GetFormattedText(ITextRange** ppRange) { return GetDuplicate(ppRange); }

HRESULT CTxtRange::SetFormattedText(ITextRange* pRange) {
  if (!pRange) return S_OK;
  HRESULT hr = CheckWritable(WM_PASTE);
  if (hr != S_OK) return hr;
  CCallContext cc(GetPed());
  IUnknown* punk = nullptr;
  VARIANT v;
  VariantInit(&v);
  // A by-reference unknown asks Copy for a data object instead of a clipboard copy, so the user's
  // clipboard keeps its content. It goes through the interface, so the source may be another
  // implementation's range.
  v.vt = VT_UNKNOWN | VT_BYREF;
  v.ppunkVal = &punk;
  hr = pRange->Copy(&v);
  // A Copy that succeeds without delivering an object is turned into E_FAIL, as there is nothing
  // to paste.
  if (FAILED(hr) || !punk) return FAILED(hr) ? hr : E_FAIL;
  VARIANT vData;
  VariantInit(&vData);
  vData.vt = VT_UNKNOWN;
  vData.punkVal = punk;
  LONG cpMin = GetCpMin();
  hr = Paste(&vData, 0);
  // `vData` only borrows the object, so this one release gives back the reference from Copy,
  // whether or not the paste worked.
  punk->Release();
  // The new start is the one saved before the paste. The maximum keeps the range valid should the
  // active end lie before it.
  if (SUCCEEDED(hr)) SetRangeEnds(cpMin, std::max(cpMin, GetCp()), TRUE);
  return hr;
}

// ---- ends

HRESULT CTxtRange::GetStart(LONG* pcpFirst) {
  // The position is written even without an engine; the return value tells the caller that it no
  // longer means anything.
  if (!pcpFirst) return E_INVALIDARG;
  *pcpFirst = GetCpMin();
  return GetPed() ? S_OK : CO_E_RELEASED;
}

HRESULT CTxtRange::GetEnd(LONG* pcpLim) {
  if (!pcpLim) return E_INVALIDARG;
  *pcpLim = GetCpMost();
  return GetPed() ? S_OK : CO_E_RELEASED;
}

HRESULT CTxtRange::SetStart(LONG cpFirst) {
  if (!GetPed()) return CO_E_RELEASED;
  cpFirst = std::clamp<LONG>(cpFirst, 0, GetTextLength());
  // A start beyond the end takes the end along: [2, 5) with 8 becomes (8, 8). With 1 it becomes
  // (5, 1), so the start is the active end afterwards.
  return SetRange(std::max(cpFirst, GetCpMost()), cpFirst);
}

HRESULT CTxtRange::SetEnd(LONG cpLim) {
  if (!GetPed()) return CO_E_RELEASED;
  cpLim = std::clamp<LONG>(cpLim, 0, GetTextLength());
  // The mirror of SetStart: [2, 5) with 1 becomes an insertion point at 1, and with 7 it becomes
  // (2, 7) with the end active.
  return SetRange(std::min(GetCpMin(), cpLim), cpLim);
}

HRESULT CTxtRange::SetRange(LONG cpAnchor, LONG cpActive) {
  CTxtEdit* ped = GetPed();
  if (!ped) return CO_E_RELEASED;
  CCallContext cc(ped);
  LONG cchText = GetTextLength();
  // Positions outside the text are no error; they are pulled to its nearest end.
  cpAnchor = std::clamp<LONG>(cpAnchor, 0, cchText);
  cpActive = std::clamp<LONG>(cpActive, 0, cchText);
  LONG cpOld = GetCp(), cchOld = _cch;
  SetActiveAndLength(cpActive, cpActive - cpAnchor);
  // The signed length is compared too, so swapping the active end over the same text counts as a
  // change and answers S_OK.
  if (GetCp() == cpOld && _cch == cchOld) return S_FALSE;
  if (IsSelection()) {
    ped->_state |= TES_UPDATESEL;
    MarkSelChanged();
  }
  return S_OK;
}

// ---- fonts and paragraphs

HRESULT CTxtRange::GetFont(ITextFont** pFont) {
  if (!pFont) return E_INVALIDARG;
  *pFont = nullptr;
  if (!GetPed()) return CO_E_RELEASED;
  CTxtFont* pf = CTxtFont::Create(this);
  if (!pf) return E_OUTOFMEMORY;
  *pFont = pf;
  return S_OK;
}

HRESULT CTxtRange::SetFont(ITextFont* pFont) {
  if (!pFont) return E_INVALIDARG;
  if (!GetPed()) return CO_E_RELEASED;
  // This implementation's own font is applied directly with its mask. A font of another kind is
  // read through its interface into a temporary font bound to this range, which applies what it is
  // given at once.
  if (CTxtFont* pf = CTxtFont::From(pFont)) return pf->ApplyTo(this);
  CTxtFont* pmine = CTxtFont::Create(this);
  if (!pmine) return E_OUTOFMEMORY;
  HRESULT hr = pmine->SetDuplicate(pFont);
  pmine->Release();
  return hr;
}

HRESULT CTxtRange::GetPara(ITextPara** pPara) {
  if (!pPara) return E_INVALIDARG;
  *pPara = nullptr;
  if (!GetPed()) return CO_E_RELEASED;
  CTxtPara* pp = CTxtPara::Create(this);
  if (!pp) return E_OUTOFMEMORY;
  *pPara = pp;
  return S_OK;
}

HRESULT CTxtRange::SetPara(ITextPara* pPara) {
  if (!pPara) return E_INVALIDARG;
  if (!GetPed()) return CO_E_RELEASED;
  // As in SetFont: own objects are applied directly, others go through a temporary object bound to
  // this range.
  if (CTxtPara* pp = CTxtPara::From(pPara)) return pp->ApplyTo(this);
  CTxtPara* pmine = CTxtPara::Create(this);
  if (!pmine) return E_OUTOFMEMORY;
  HRESULT hr = pmine->SetDuplicate(pPara);
  pmine->Release();
  return hr;
}

// ---- story

HRESULT CTxtRange::GetStoryLength(LONG* pcch) {
  if (!pcch) return E_INVALIDARG;
  *pcch = GetPed() ? GetTextLength() : 0;
  return GetPed() ? S_OK : CO_E_RELEASED;
}

HRESULT CTxtRange::GetStoryType(LONG* pValue) {
  if (!pValue) return E_INVALIDARG;
  *pValue = 0;
  return GetPed() ? S_OK : CO_E_RELEASED;
}

HRESULT CTxtRange::Collapse(LONG bStart) {
  CTxtEdit* ped = GetPed();
  if (!ped) return CO_E_RELEASED;
  if (!_cch) return S_FALSE;
  CCallContext cc(ped);
  LONG cpMin, cpMost;
  GetRange(cpMin, cpMost);
  // Collapsing to the end stops at StoryEnd(): with a story end of 10, the range [4, 11) collapses
  // to 10. The next line keeps a range that starts beyond the story end from being moved back.
  LONG cp = bStart ? cpMin : std::min(cpMost, StoryEnd());
  if (!bStart) cp = std::max(cp, cpMin);
  SetRangeEnds(cp, cp, TRUE);
  return S_OK;
}

HRESULT CTxtRange::Expand(LONG Unit, LONG* pDelta) {
  return MoveToUnitEdge(Unit, TRUE, pDelta, nullptr, nullptr, 0, TRUE);
}

HRESULT CTxtRange::StartOf(LONG Unit, LONG Extend, LONG* pDelta) {
  return MoveToUnitEdge(Unit, Extend, pDelta, nullptr, nullptr, -1, TRUE);
}

HRESULT CTxtRange::EndOf(LONG Unit, LONG Extend, LONG* pDelta) {
  return MoveToUnitEdge(Unit, Extend, pDelta, nullptr, nullptr, 1, TRUE);
}

HRESULT CTxtRange::GetIndex(LONG Unit, LONG* pIndex) {
  if (!pIndex) return E_INVALIDARG;
  *pIndex = 0;
  CTxtEdit* ped = GetPed();
  if (!ped) return CO_E_RELEASED;
  if (!IsMoveUnit(Unit)) return E_NOTIMPL;
  LONG cpMin = GetCpMin();
  // Indexes count from 1, so the first character of the text has index 1.
  if (Unit == tomCharacter) {
    *pIndex = cpMin + 1;
    return S_OK;
  }
  if (Unit == tomStory) {
    *pIndex = 1;
    return S_OK;
  }
  if (Unit == tomObject) return S_FALSE;
  // Units have no stored numbers, so they are counted from the start of the text and the cost
  // grows with the position. With paragraphs starting at 0, 6 and 12 and the range at 8, the step
  // to 6 makes the index 2 and the step to 12 ends the loop.
  CTxtRange rg(ped, 0, 0);
  LONG index = 1;
  for (;;) {
    LONG n = 1;
    LONG cpOld = rg.GetCp();
    rg.MoveByUnit(Unit, &n, 0);
    // The test for no progress ends the loop at the end of the text, where it would otherwise run
    // forever.
    if (n != 1 || rg.GetCp() <= cpOld || rg.GetCp() > cpMin) break;
    index++;
  }
  *pIndex = index;
  return S_OK;
}

HRESULT CTxtRange::SetIndex(LONG Unit, LONG Index, LONG Extend) {
  CTxtEdit* ped = GetPed();
  if (!ped) return CO_E_RELEASED;
  if (!Index) return E_INVALIDARG;
  if (!IsMoveUnit(Unit)) return E_NOTIMPL;
  CCallContext cc(ped);
  // Index 1 is the unit at position 0 and needs no move, so a positive index moves one unit less
  // than its value. A negative index counts back from the end of the text, -1 being one move.
  LONG want = Index > 0 ? Index - 1 : Index;
  CTxtRange rg(ped, Index > 0 ? 0 : GetTextLength(), 0);
  if (Index < 0) rg.SetActiveAndLength(GetTextLength(), 0);
  LONG n = want;
  if (n) rg.MoveByUnit(Unit, &n, 0);
  // An index with no such unit leaves the range untouched, since only the scratch range has moved
  // so far.
  if (n != want || rg.GetCp() >= StoryEnd()) return E_INVALIDARG;
  LONG cp = rg.GetCp();
  SetRangeEnds(cp, cp, TRUE);
  // The range is at the unit's start by now, so expanding it takes in just that unit.
  if (Extend) MoveToUnitEdge(Unit, TRUE, nullptr, nullptr, nullptr, 0, TRUE);
  return S_OK;
}

HRESULT CTxtRange::InStory(ITextRange* pRange, LONG* pb) {
  if (pb) *pb = tomFalse;
  if (!GetPed()) return CO_E_RELEASED;
  CTxtRange* prg = TomRangeFrom(pRange);
  BOOL f = prg && prg->GetPed() == GetPed() && prg->IsSelection() == IsSelection();
  if (pb) *pb = f ? tomTrue : tomFalse;
  return f ? S_OK : S_FALSE;
}

HRESULT CTxtRange::InRange(ITextRange* pRange, LONG* pb) {
  if (pb) *pb = tomFalse;
  if (!GetPed()) return CO_E_RELEASED;
  if (InStory(pRange, nullptr) != S_OK) return S_FALSE;
  // Not null here: InStory answers S_OK only for a range that TomRangeFrom recognises.
  CTxtRange* prg = TomRangeFrom(pRange);
  LONG a = GetCpMin(), b = GetCpMost(), c = prg->GetCpMin(), d = prg->GetCpMost();
  // Equal ends always count, even for two insertion points. Otherwise this range must lie within
  // the other and start before its end: in [3, 5) an insertion point at 3 is inside, one at 5 is
  // not.
  BOOL f = (a == c && b == d) || (c <= a && b <= d && a < d);
  if (pb) *pb = f ? tomTrue : tomFalse;
  return f ? S_OK : S_FALSE;
}

HRESULT CTxtRange::IsEqual(ITextRange* pRange, LONG* pb) {
  if (pb) *pb = tomFalse;
  if (!GetPed()) return CO_E_RELEASED;
  if (InStory(pRange, nullptr) != S_OK) return S_FALSE;
  CTxtRange* prg = TomRangeFrom(pRange);
  // Only the ends count; which of them is active makes no difference.
  BOOL f = GetCpMin() == prg->GetCpMin() && GetCpMost() == prg->GetCpMost();
  if (pb) *pb = f ? tomTrue : tomFalse;
  return f ? S_OK : S_FALSE;
}

HRESULT CTxtRange::Select() {
  CTxtEdit* ped = GetPed();
  if (!ped) return CO_E_RELEASED;
  CCallContext cc(ped);
  CTxtSelection* psel = ped->GetSelection();
  if (!psel) return S_FALSE;
  // The selection's active end is put at the end of the text range, whatever the direction of this
  // range. SetRange also flags the selection for its update.
  psel->SetRange(GetCpMin(), GetCpMost());
  return S_OK;
}

// ---- moves

HRESULT CTxtRange::Move(LONG Unit, LONG Count, LONG* pDelta) { return MoveByUnits(Unit, Count, pDelta, 0); }
HRESULT CTxtRange::MoveStart(LONG Unit, LONG Count, LONG* pDelta) { return MoveByUnits(Unit, Count, pDelta, -1); }
HRESULT CTxtRange::MoveEnd(LONG Unit, LONG Count, LONG* pDelta) { return MoveByUnits(Unit, Count, pDelta, 1); }

namespace {

// A character set of the while/until moves.
struct CharSet {
  enum Kind { kRange, kClass, kList } kind = kClass;
  WCHAR first = 0;
  LONG extra = 0;
  DWORD infoType = CT_CTYPE1;
  WORD mask = 0;
  // Borrowed from the caller's BSTR, not copied, so the set may be used only while the caller's
  // VARIANT is alive.
  const WCHAR* list = nullptr;
  UINT cList = 0;

  BOOL Contains(WCHAR ch) const {
    switch (kind) {
      case kRange:
        return ch >= first && static_cast<LONG>(ch - first) <= extra;
      case kList:
        for (UINT i = 0; i < cList; i++)
          if (list[i] == ch) return TRUE;
        return FALSE;
      case kClass: {
        WORD type = 0;
        if (!GetStringTypeExW(0, infoType, &ch, 1, &type)) return FALSE;
        // CT_CTYPE2 gives one code per character, so it is compared as a whole. The other types
        // give bit flags, of which one match is enough.
        return infoType == CT_CTYPE2 ? type == mask : (type & mask) != 0;
      }
    }
    return FALSE;
  }
};

// Reads the set from a long, a short or a string, each directly or by reference. Other types and a
// null reference give FALSE, which CharSetMove turns into E_INVALIDARG.
BOOL ReadCharSet(const VARIANT* pvar, CharSet* pset) {
  if (!pvar) return FALSE;
  VARTYPE vt = pvar->vt;
  BOOL fRef = (vt & VT_BYREF) != 0;
  vt &= ~VT_BYREF;
  if (fRef && !pvar->byref) return FALSE;
  LONG value;
  if (vt == VT_I4) {
    value = fRef ? *static_cast<const LONG*>(pvar->byref) : pvar->lVal;
  } else if (vt == VT_I2) {
    value = fRef ? *static_cast<const SHORT*>(pvar->byref) : pvar->iVal;
  } else if (vt == VT_BSTR) {
    BSTR b = fRef ? *pvar->pbstrVal : pvar->bstrVal;
    pset->kind = CharSet::kList;
    pset->list = b;
    pset->cList = b ? SysStringLen(b) : 0;
    return TRUE;
  } else {
    return FALSE;
  }
  // A negative number is a run of characters: the low word is the first, the next 15 bits how many
  // follow. 0x80190061 gives 0x61 and 25, which is 'a' to 'z'.
  if (value < 0) {
    pset->kind = CharSet::kRange;
    pset->first = static_cast<WCHAR>(value & 0xFFFF);
    pset->extra = (value >> 16) & 0x7FFF;
  } else {
    pset->kind = CharSet::kClass;
    // The high word picks the kind of character type, 0 meaning CT_CTYPE1, and the low word is the
    // mask. The plain value 1 (C1_UPPER) therefore means upper-case letters.
    DWORD info = static_cast<DWORD>(value) >> 16;
    pset->infoType = info ? info : CT_CTYPE1;
    pset->mask = static_cast<WORD>(value & 0xFFFF);
  }
  return TRUE;
}

}  // namespace

// The core of the six while and until moves. "While" passes characters that are in the set;
// "until" passes those that are not and needs to meet one that is. iEnd has the same meaning as in
// MoveByUnits.
HRESULT CTxtRange::CharSetMove(VARIANT* Cset, LONG count, LONG* pDelta, LONG iEnd, BOOL fUntil) {
  if (pDelta) *pDelta = 0;
  CTxtEdit* ped = GetPed();
  if (!ped) return CO_E_RELEASED;
  CharSet set;
  if (!ReadCharSet(Cset, &set)) return E_INVALIDARG;
  if (!count) return S_FALSE;
  CCallContext cc(ped);
  LONG cpMin, cpMost;
  GetRange(cpMin, cpMost);
  LONG cchText = GetTextLength();
  BOOL fForward = count > 0;
  // tomForward and tomBackward mean no limit; other counts give the greatest number of characters
  // to pass.
  LONG limit = count == tomForward || count == tomBackward ? INT32_MAX : (count < 0 ? -count : count);
  LONG cp;
  // When the whole range moves, it starts from the end that faces the direction, so its own text
  // is not scanned.
  if (!iEnd) cp = fForward ? cpMost : cpMin;
  else cp = iEnd < 0 ? cpMin : cpMost;
  LONG cpStart = cp;
  LONG passed = 0;
  BOOL fFound = FALSE;
  CPlainTxtPosition tp(ped, cp);
  while (passed < limit) {
    if (fForward ? cp >= cchText : cp <= 0) break;
    WCHAR ch = fForward ? tp.GetChar() : tp.GetPrevChar();
    BOOL fIn = set.Contains(ch);
    if (fUntil ? fIn : !fIn) {
      fFound = fUntil;
      break;
    }
    tp.MoveBy(fForward ? 1 : -1);
    cp += fForward ? 1 : -1;
    passed++;
  }
  // An "until" move that meets no such character within the limit does not move: the position goes
  // back to where it began.
  if (fUntil && !fFound) {
    cp = cpStart;
    passed = 0;
  }
  // "Until" counts the character it found but stops next to it. From 0 in "abc,d" until a comma,
  // the position becomes 3 and delta 4.
  LONG delta = fUntil && fFound ? passed + 1 : passed;
  if (!fForward) delta = -delta;
  LONG newMin, newMost;
  if (!iEnd) {
    newMin = newMost = cp;
  } else if (iEnd < 0) {
    newMin = cp;
    newMost = cpMost;
    if (newMin > newMost) newMost = newMin;
  } else {
    newMin = cpMin;
    newMost = cp;
    if (newMost < newMin) newMin = newMost;
  }
  BOOL fChanged = newMin != cpMin || newMost != cpMost;
  if (fChanged) SetRangeEnds(newMin, newMost, iEnd >= 0);
  // A range with text that passes nothing is still collapsed by a whole-range move, so S_OK can
  // come with a delta of 0.
  if (!delta) return fChanged ? S_OK : S_FALSE;
  if (pDelta) *pDelta = delta;
  return S_OK;
}

HRESULT CTxtRange::MoveWhile(VARIANT* Cset, LONG Count, LONG* pDelta) { return CharSetMove(Cset, Count, pDelta, 0, FALSE); }
HRESULT CTxtRange::MoveStartWhile(VARIANT* Cset, LONG Count, LONG* pDelta) {
  return CharSetMove(Cset, Count, pDelta, -1, FALSE);
}
HRESULT CTxtRange::MoveEndWhile(VARIANT* Cset, LONG Count, LONG* pDelta) {
  return CharSetMove(Cset, Count, pDelta, 1, FALSE);
}
HRESULT CTxtRange::MoveUntil(VARIANT* Cset, LONG Count, LONG* pDelta) { return CharSetMove(Cset, Count, pDelta, 0, TRUE); }
HRESULT CTxtRange::MoveStartUntil(VARIANT* Cset, LONG Count, LONG* pDelta) {
  return CharSetMove(Cset, Count, pDelta, -1, TRUE);
}
HRESULT CTxtRange::MoveEndUntil(VARIANT* Cset, LONG Count, LONG* pDelta) {
  return CharSetMove(Cset, Count, pDelta, 1, TRUE);
}

// ---- find

HRESULT CTxtRange::Find(BSTR bstr, LONG count, LONG flags, LONG* pLength, LONG mode) {
  // The core of the three find members: mode 0 puts the range on the match, 1 moves only the start
  // to the match's beginning, 2 moves only the end to the match's end.
  if (pLength) *pLength = 0;
  CTxtEdit* ped = GetPed();
  if (!ped) return CO_E_RELEASED;
  LONG cch = bstr ? static_cast<LONG>(SysStringLen(bstr)) : 0;
  if (!cch) return S_FALSE;
  CCallContext cc(ped);
  LONG cpMin, cpMost;
  LONG cchRange = GetRange(cpMin, cpMost);
  BOOL fForward;
  LONG span;
  // A count of 0 searches within the range itself. For an insertion point, the span is just long
  // enough to test for a match right there.
  if (!count) {
    span = cchRange ? cchRange : cch;
    fForward = mode != 2;
  } else {
    fForward = count > 0;
    span = count == tomForward || count == tomBackward ? (INT32_MAX / 2) : (count < 0 ? -count : count);
  }
  LONG cpStart = mode == 2 ? cpMost : (fForward ? cpMin : cpMost);
  LONG cchText = GetTextLength();
  DWORD fr = (fForward ? FR_DOWN : 0) | (flags & tomMatchWord ? FR_WHOLEWORD : 0) | (flags & tomMatchCase ? FR_MATCHCASE : 0);
  auto search = [&](LONG from) {
    // Summed in 64 bits, because a position plus the nearly unlimited span could overflow a LONG;
    // the limit is then cut to the text.
    LONG limit = fForward ? static_cast<LONG>(std::min<long long>(static_cast<long long>(from) + span, cchText))
                          : static_cast<LONG>(std::max<long long>(static_cast<long long>(from) - span, 0));
    CPlainTxtPosition tp(ped, from);
    return tp.FindText(limit, fr, bstr, cch);
  };
  LONG found = search(cpStart);
  // The range already lies on the match, as it does after an earlier call. Searching again from
  // one character further lets repeated calls step through the matches: from [4, 7) the forward
  // search restarts at 5.
  if (mode == 0 && found >= 0 && found == cpMin && found + cch == cpMost) {
    LONG from = fForward ? cpStart + 1 : cpStart - 1;
    found = from >= 0 && from <= cchText ? search(from) : -1;
  }
  if (found < 0) return S_FALSE;
  if (mode == 0) {
    SetRangeEnds(found, found + cch, TRUE);
  } else if (mode == 1) {
    // A match behind the old end would turn the range around, so both ends go to the match's
    // beginning.
    if (found > cpMost) SetRangeEnds(found, found, TRUE);
    else SetRangeEnds(found, cpMost, _cch >= 0);
  } else {
    LONG end = found + cch;
    if (end < cpMin) SetRangeEnds(end, end, TRUE);
    else SetRangeEnds(cpMin, end, TRUE);
  }
  if (pLength) *pLength = cch;
  return S_OK;
}

HRESULT CTxtRange::FindText(BSTR bstr, LONG cch, LONG Flags, LONG* pLength) { return Find(bstr, cch, Flags, pLength, 0); }
HRESULT CTxtRange::FindTextStart(BSTR bstr, LONG cch, LONG Flags, LONG* pLength) {
  return Find(bstr, cch, Flags, pLength, 1);
}
HRESULT CTxtRange::FindTextEnd(BSTR bstr, LONG cch, LONG Flags, LONG* pLength) {
  return Find(bstr, cch, Flags, pLength, 2);
}

// ---- editing

HRESULT CTxtRange::Delete(LONG Unit, LONG Count, LONG* pDelta) {
  if (pDelta) *pDelta = 0;
  HRESULT hr = CheckWritable(WM_CLEAR);
  if (hr != S_OK) return hr;
  CTxtEdit* ped = GetPed();
  CCallContext cc(ped);
  LONG storyEnd = StoryEnd();
  LONG cpMin, cpMost;
  GetRange(cpMin, cpMost);
  // What lies beyond the story end must not be deleted, so the range is cut back first.
  if (cpMost > storyEnd) SetRangeEnds(std::min(cpMin, storyEnd), storyEnd, _cch >= 0);
  LONG counted = 0;
  if (Count) {
    LONG remaining = Count;
    // The range's own text counts as one unit and the rest is added by extending it. Delete by 3
    // words with text selected counts 1, then moves the end by 2 more. A negative count extends
    // the start backwards.
    if (_cch) {
      counted = Sign(Count);
      remaining -= Sign(Count);
    }
    if (remaining) {
      LONG d = 0;
      hr = MoveByUnits(Unit, remaining, &d, remaining > 0 ? 1 : -1);
      if (hr == E_INVALIDARG || hr == E_NOTIMPL) {
        if (pDelta) *pDelta = 0;
        return hr;
      }
      counted += d;
    }
    GetRange(cpMin, cpMost);
    // The extension may have gone past the story end, and what is cut off is not counted. With the
    // story end at 10 and an insertion point at 9, two characters reach 11; the range becomes [9,
    // 10), delta is 1 and the result S_FALSE.
    if (cpMost > storyEnd) {
      if (Unit == tomCharacter) counted -= cpMost - storyEnd;
      else if (Unit == tomWord) counted -= Sign(counted);
      SetRangeEnds(cpMin, std::max(cpMin, storyEnd), TRUE);
    }
  } else if (_cch) {
    counted = 1;
  }
  // Still nothing in the range, so there is nothing to delete and delta stays 0.
  if (!_cch) return S_FALSE;
  ReplaceRangeText(0, nullptr);
  if (pDelta) *pDelta = counted;
  return (Count ? counted == Count : counted == 1) ? S_OK : S_FALSE;
}

namespace {

// The data object a paste or a can-paste question uses: from the variant, else the clipboard (null).
HRESULT DataObjectOf(VARIANT* pVar, IDataObject** ppdo) {
  *ppdo = nullptr;
  if (!pVar) return S_OK;
  IUnknown* punk = nullptr;
  if (pVar->vt == VT_UNKNOWN) punk = pVar->punkVal;
  else if (pVar->vt == (VT_UNKNOWN | VT_BYREF)) punk = pVar->ppunkVal ? *pVar->ppunkVal : nullptr;
  else return S_OK;
  // A null object in a variant of the right type is an error. Only a missing variant or another
  // type falls back to the clipboard.
  if (!punk) return E_INVALIDARG;
  return punk->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(ppdo));
}

}  // namespace

HRESULT CTxtRange::Copy(VARIANT* pVar) {
  CTxtEdit* ped = GetPed();
  if (!ped) return CO_E_RELEASED;
  CCallContext cc(ped);
  // Only a by-reference unknown receives a data object, and the caller must release it. The
  // caller's pointer is overwritten without a release, so it should be empty on entry. Anything
  // else copies to the clipboard.
  if (pVar && pVar->vt == (VT_UNKNOWN | VT_BYREF)) {
    if (!pVar->ppunkVal) return E_INVALIDARG;
    CDataTransferObj* pdo = CDataTransferObj::Create(ped, this, SF_TEXT | SF_RTF);
    if (!pdo) return E_OUTOFMEMORY;
    *pVar->ppunkVal = static_cast<IDataObject*>(pdo);
    return S_OK;
  }
  CDataTransferManager* pdte = ped->GetDTE();
  return pdte ? pdte->CopyToClipboard(this) : E_OUTOFMEMORY;
}

HRESULT CTxtRange::Cut(VARIANT* pVar) {
  HRESULT hr = CheckWritable(WM_CUT);
  if (hr != S_OK) return hr;
  CCallContext cc(GetPed());
  hr = Copy(pVar);
  // The text is removed only once the copy has succeeded; otherwise a failed copy would lose it.
  if (SUCCEEDED(hr) && _cch) ReplaceRangeText(0, nullptr);
  return hr;
}

HRESULT CTxtRange::Paste(VARIANT* pVar, LONG Format) {
  HRESULT hr = CheckWritable(WM_PASTE);
  if (hr != S_OK) return hr;
  CTxtEdit* ped = GetPed();
  IDataObject* pdo = nullptr;
  // Resolved before the bracket opens, so an unusable argument does not end the typing group.
  hr = DataObjectOf(pVar, &pdo);
  if (FAILED(hr)) return hr;
  ChangeBracket b(ped);
  CDataTransferManager* pdte = ped->GetDTE();
  if (!pdte) {
    if (pdo) pdo->Release();
    return E_OUTOFMEMORY;
  }
  hr = pdte->PasteDataObject(pdo, this, static_cast<CLIPFORMAT>(Format), nullptr, &b.ub, 0);
  if (pdo) pdo->Release();
  if (IsSelection()) ped->_state |= TES_UPDATESEL;
  return hr;
}

HRESULT CTxtRange::CanPaste(VARIANT* pVar, LONG Format, LONG* pb) {
  if (pb) *pb = tomFalse;
  CTxtEdit* ped = GetPed();
  if (!ped) return CO_E_RELEASED;
  CCallContext cc(ped);
  IDataObject* pdo = nullptr;
  // A question gets a plain "no" here, S_FALSE, where Paste would report the error.
  if (FAILED(DataObjectOf(pVar, &pdo))) return S_FALSE;
  CDataTransferManager* pdte = ped->GetDTE();
  // The write check comes last, so the host is asked about protected text only when there is
  // something to paste.
  BOOL f = pdte && pdte->CanPaste(pdo, static_cast<CLIPFORMAT>(Format), RECO_PASTE) && CheckWritable(WM_PASTE) == S_OK;
  if (pdo) pdo->Release();
  if (pb) *pb = f ? tomTrue : tomFalse;
  return f ? S_OK : S_FALSE;
}

HRESULT CTxtRange::CanEdit(LONG* pb) {
  if (pb) *pb = tomFalse;
  if (!GetPed()) return CO_E_RELEASED;
  CCallContext cc(GetPed());
  // Runs the same check as a character format change, so asking may itself call the host about
  // protected text.
  BOOL f = CheckWritable(EM_SETCHARFORMAT) == S_OK;
  if (pb) *pb = f ? tomTrue : tomFalse;
  return f ? S_OK : S_FALSE;
}

HRESULT CTxtRange::ChangeCase(LONG Type) {
  HRESULT hr = CheckWritable(EM_SETCHARFORMAT);
  if (hr != S_OK) return hr;
  CTxtEdit* ped = GetPed();
  ChangeBracket b(ped);
  LONG cpMin, cpMost;
  LONG cch = GetRange(cpMin, cpMost);
  // The pointer starts at cpMin and the length is counted forward from there, so it does not
  // matter which end of the range is active.
  CRchTxtPtr rtp(ped, cpMin);
  return rtp.ChangeCase(cch, Type, &b.ub) ? S_OK : S_FALSE;
}

// ---- points and scrolling

HRESULT CTxtRange::GetPoint(LONG Type, LONG* px, LONG* py) {
  if (!px || !py) return E_INVALIDARG;
  *px = *py = 0;
  CTxtEdit* ped = GetPed();
  if (!ped) return CO_E_RELEASED;
  CDisplay* pdp = ped->GetDisplay();
  if (!ped->IsInPlaceActive() || !pdp) return E_FAIL;
  CCallContext cc(ped);
  // The tomStart bit chooses the end to measure. The low five bits of the same argument are handed
  // on below as text alignment flags.
  CRchTxtPtr rtp(ped, (Type & tomStart) ? GetCpMin() : GetCpMost());
  POINT pt = {0, 0};
  if (pdp->PointFromCp(rtp, nullptr, FALSE, &pt, nullptr, static_cast<UINT>(Type & 0x1F)) < 0) return E_FAIL;
  RECT rcView;
  pdp->ComputeViewRect(nullptr, &rcView);
  // A point outside the view is not reported: the caller gets S_FALSE and the zeros written at the
  // top.
  if (pt.x < rcView.left || pt.x > rcView.right || pt.y < rcView.top || pt.y > rcView.bottom) return S_FALSE;
  if (IVelmQuor* phost = ped->GetHost()) phost->TxClientToScreen(&pt);
  *px = pt.x;
  *py = pt.y;
  return S_OK;
}

HRESULT CTxtRange::SetPoint(LONG x, LONG y, LONG Type, LONG Extend) {
  CTxtEdit* ped = GetPed();
  if (!ped) return CO_E_RELEASED;
  if (Type != tomStart && Type != 0) return E_INVALIDARG;
  CDisplay* pdp = ped->GetDisplay();
  if (!ped->IsInPlaceActive() || !pdp) return OLE_E_NOT_INPLACEACTIVE;
  CCallContext cc(ped);
  POINT pt = {x, y};
  // Callers work in screen coordinates while the display hit-tests in client ones; GetPoint
  // converts the other way.
  if (IVelmQuor* phost = ped->GetHost()) phost->TxScreenToClient(&pt);
  LONG cp = pdp->CpFromPoint(pt, nullptr, nullptr, nullptr, TRUE);
  if (cp < 0) return E_FAIL;
  if (!Extend) {
    SetRangeEnds(cp, cp, TRUE);
  } else {
    LONG other = Type == tomStart ? GetCpMin() : GetCpMost();
    SetActiveAndLength(cp, cp - other);
    // The ends are already in place. This call passes the same ones again so that a selection is
    // flagged for its update.
    SetRangeEnds(GetCpMin(), GetCpMost(), _cch >= 0);
  }
  return S_OK;
}

HRESULT CTxtRange::ScrollIntoView(LONG Value) {
  CTxtEdit* ped = GetPed();
  if (!ped) return CO_E_RELEASED;
  if (Value != tomStart && Value != 0) return E_INVALIDARG;
  CDisplay* pdp = ped->GetDisplay();
  if (!ped->IsInPlaceActive() || !pdp) return E_FAIL;
  CCallContext cc(ped);
  RECT rcView;
  pdp->ComputeViewRect(nullptr, &rcView);
  LONG dxView = rcView.right - rcView.left, dyView = rcView.bottom - rcView.top;
  LONG cpMin, cpMost;
  GetRange(cpMin, cpMost);
  CRchTxtPtr rtpStart(ped, cpMin), rtpEnd(ped, cpMost);
  POINT ptStart = {0, 0}, ptEnd = {0, 0};
  // The top of the first character and the bottom of the last are measured, so that whole lines
  // come into view rather than parts of them.
  if (pdp->PointFromCp(rtpStart, nullptr, FALSE, &ptStart, nullptr, TA_DISPLAY_TOP) < 0 ||
      pdp->PointFromCp(rtpEnd, nullptr, FALSE, &ptEnd, nullptr, TA_DISPLAY_BOTTOM) < 0)
    return E_FAIL;
  // Text coordinates: the client point plus the scroll position, less the view's origin.
  LONG xs = pdp->GetXScroll(), ys = pdp->GetYScroll();
  ptStart.x += xs - rcView.left;
  ptStart.y += ys - rcView.top;
  ptEnd.x += xs - rcView.left;
  ptEnd.y += ys - rcView.top;
  // Puts the start at the top of the view, or the end at its bottom: an end at 500 in a view 200
  // high scrolls to 300.
  LONG y = Value == tomStart ? ptStart.y : ptEnd.y - dyView;
  LONG x;
  BOOL fOneLine = pdp->LineIndexOfCp(cpMin, FALSE) == pdp->LineIndexOfCp(cpMost, TRUE);
  if (fOneLine) {
    // Text that fits is scrolled no further than needed to show its end. In a view 300 wide, text
    // from 350 to 420 gives 120, so 120 to 420 is visible and the start with it.
    if (ptEnd.x - ptStart.x <= dxView) x = std::max<LONG>(0, ptEnd.x - dxView);
    else x = Value == tomStart ? ptStart.x : ptEnd.x - dxView;
  } else {
    LONG xChosen = Value == tomStart ? ptStart.x : ptEnd.x;
    // With several lines the view goes back to the left edge, unless the chosen end lies beyond
    // the first view width.
    if (xChosen <= dxView) x = 0;
    else x = Value == tomStart ? ptStart.x : ptEnd.x - dxView;
  }
  // An end near the top of the text gives a negative y, so both values are held at 0 or more.
  pdp->ScrollTo(std::max<LONG>(0, x), std::max<LONG>(0, y), FALSE, FALSE);
  return S_OK;
}

HRESULT CTxtRange::GetEmbeddedObject(IUnknown** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  CTxtEdit* ped = GetPed();
  if (!ped) return CO_E_RELEASED;
  CObjectManager* pobjmgr = ped->GetObjectManagerIfAny();
  if (!pobjmgr || !pobjmgr->GetObjectCount()) return S_FALSE;
  COleObject* pobj = pobjmgr->GetObjectFromCp(GetCpMin());
  // The object must sit exactly at the range's start; one further inside the range is not
  // reported.
  if (!pobj || pobj->GetCp() != GetCpMin() || !pobj->GetIUnknown()) return S_FALSE;
  *ppv = pobj->GetIUnknown();
  (*ppv)->AddRef();
  return S_OK;
}

// ---- the selection's own members

HRESULT CTxtRange::GetFlags(LONG* pFlags) {
  if (!pFlags) return E_INVALIDARG;
  if (!IsSelection()) return E_NOTIMPL;
  CTxtEdit* ped = GetPed();
  if (!ped) {
    *pFlags = tomSelStartActive | tomSelReplace;
    return CO_E_RELEASED;
  }
  auto* psel = static_cast<CTxtSelection*>(this);
  LONG f = tomSelReplace;
  // An insertion point has length 0 and so counts as having its start active.
  if (_cch <= 0) f |= tomSelStartActive;
  if (psel->GetSelFlags() & SELF_EOLSIDE) f |= tomSelAtEOL;
  if (ped->_state & TES_OVERTYPE) f |= tomSelOvertype;
  if (ped->_state & TES_FOCUS) f |= tomSelActive;
  *pFlags = f;
  return S_OK;
}

HRESULT CTxtRange::SetFlags(LONG Flags) {
  if (!IsSelection()) return E_NOTIMPL;
  CTxtEdit* ped = GetPed();
  if (!ped) return CO_E_RELEASED;
  CCallContext cc(ped);
  auto* psel = static_cast<CTxtSelection*>(this);
  psel->SetEolSide((Flags & tomSelAtEOL) != 0);
  if (Flags & tomSelOvertype) ped->_state |= TES_OVERTYPE; else ped->_state &= ~TES_OVERTYPE;
  BOOL fStartActive = _cch <= 0;
  // An insertion point has no second end to swap, so the flag changes nothing there.
  if (((Flags & tomSelStartActive) != 0) != fStartActive && _cch) {
    Flip();
    ped->_state |= TES_UPDATESEL;
  }
  // The flag can take the focus but not give it up: leaving it out does not remove the focus.
  if ((Flags & tomSelActive) && !(ped->_state & TES_FOCUS) && ped->GetHost()) ped->GetHost()->TxSetFocus();
  return S_OK;
}

HRESULT CTxtRange::GetType(LONG* pType) {
  if (!pType) return E_INVALIDARG;
  if (!IsSelection()) return E_NOTIMPL;
  CTxtEdit* ped = GetPed();
  if (!ped) return CO_E_RELEASED;
  LONG cpMin, cpMost;
  LONG cch = GetRange(cpMin, cpMost);
  if (!cch) *pType = tomSelectionIP;
  else if (cch == 1 && CPlainTxtPosition(ped, cpMin).GetChar() == 0xFFFC) *pType = tomSelectionObject;
  else *pType = tomSelectionNormal;
  return S_OK;
}

// Keys: 0 left, 1 right, 2 up, 3 down, 4 home, 5 end.
HRESULT CTxtRange::SelectionKeyMove(LONG key, LONG unit, LONG count, LONG extend, LONG* pDelta) {
  // Runs the selection's own key handlers, so these members move as the keyboard does. The unit
  // stands in for the Ctrl key or for a page key, and a unit that the key does not know gives
  // E_INVALIDARG.
  if (pDelta) *pDelta = 0;
  if (!IsSelection()) return E_NOTIMPL;
  CTxtEdit* ped = GetPed();
  if (!ped) return CO_E_RELEASED;
  auto* psel = static_cast<CTxtSelection*>(this);
  BOOL fCtrl;
  BOOL fPage = FALSE;
  if (key <= 1) {
    if (unit != tomCharacter && unit != tomWord) return E_INVALIDARG;
    fCtrl = unit == tomWord;
  } else if (key <= 3) {
    if (unit != tomLine && unit != tomParagraph && unit != tomScreen && unit != tomWindow) return E_INVALIDARG;
    fCtrl = unit == tomParagraph || unit == tomWindow;
    fPage = unit == tomScreen || unit == tomWindow;
    // A window move is made once at most, so only the sign of the count matters; 0 counts as
    // forward.
    if (unit == tomWindow) count = count < 0 ? -1 : 1;
  } else {
    if (unit != tomLine && unit != tomStory) return E_INVALIDARG;
    fCtrl = unit == tomStory;
  }
  CCallContext cc(ped);
  // The extend state belongs to the selection and outlives this call, so it is saved here and put
  // back on both ways out.
  BOOL fOldExtend = psel->IsExtending();
  psel->SetExtend(extend != 0);
  if (key >= 4) {
    LONG cpOld = GetCp();
    if (key == 4) psel->KeyHome(fCtrl); else psel->KeyEnd(fCtrl);
    psel->SetExtend(fOldExtend);
    // Home and End report the characters moved, whereas the arrow and page keys report steps.
    LONG d = GetCp() - cpOld;
    if (pDelta) *pDelta = d;
    return d ? S_OK : S_FALSE;
  }
  LONG sign = 1;
  LONG n = count;
  // Opposite keys are numbered in pairs that differ only in the lowest bit: 0 and 1, 2 and 3.
  if (count < 0) {
    // A negative count runs the other direction's key.
    key ^= 1;
    sign = -1;
    // The negative of INT32_MIN does not fit in a LONG, so the largest count is used instead.
    n = count == INT32_MIN ? INT32_MAX : -count;
  }
  LONG steps = 0;
  for (LONG i = 0; i < n; i++) {
    LONG cpOld = GetCp(), cchOld = _cch;
    switch (key) {
      case 0: psel->KeyLeft(fCtrl); break;
      case 1: psel->KeyRight(fCtrl); break;
      case 2: if (fPage) psel->KeyPageUp(fCtrl); else psel->KeyUp(fCtrl); break;
      default: if (fPage) psel->KeyPageDown(fCtrl); else psel->KeyDown(fCtrl); break;
    }
    // The first step may only drop the selection and leave the active end in place, as with [2, 5)
    // active at 5 collapsing to 5. That counts as a step.
    BOOL fMoved = GetCp() != cpOld || (i == 0 && !extend && cchOld && !_cch);
    // Stops at the edge of the text, which also keeps a huge count from looping on without effect.
    if (!fMoved) break;
    steps++;
  }
  psel->SetExtend(fOldExtend);
  if (pDelta) *pDelta = sign * steps;
  return steps ? S_OK : S_FALSE;
}

HRESULT CTxtRange::MoveLeft(LONG Unit, LONG Count, LONG Extend, LONG* pDelta) {
  return SelectionKeyMove(0, Unit, Count, Extend, pDelta);
}
HRESULT CTxtRange::MoveRight(LONG Unit, LONG Count, LONG Extend, LONG* pDelta) {
  return SelectionKeyMove(1, Unit, Count, Extend, pDelta);
}
HRESULT CTxtRange::MoveUp(LONG Unit, LONG Count, LONG Extend, LONG* pDelta) {
  return SelectionKeyMove(2, Unit, Count, Extend, pDelta);
}
HRESULT CTxtRange::MoveDown(LONG Unit, LONG Count, LONG Extend, LONG* pDelta) {
  return SelectionKeyMove(3, Unit, Count, Extend, pDelta);
}
HRESULT CTxtRange::HomeKey(LONG Unit, LONG Extend, LONG* pDelta) { return SelectionKeyMove(4, Unit, 1, Extend, pDelta); }
HRESULT CTxtRange::EndKey(LONG Unit, LONG Extend, LONG* pDelta) { return SelectionKeyMove(5, Unit, 1, Extend, pDelta); }

HRESULT CTxtRange::TypeText(BSTR bstr) {
  if (!IsSelection()) return E_NOTIMPL;
  CTxtEdit* ped = GetPed();
  if (!ped) return CO_E_RELEASED;
  if (!bstr) return E_INVALIDARG;
  CCallContext cc(ped);
  if (ped->IsReadOnly()) {
    ped->Beep();
    return E_ACCESSDENIED;
  }
  // The host is asked about protected text only when it has subscribed to that event.
  if ((ped->_dwEventMask & ENM_PROTECTED) && ped->QueryProtected(WM_CHAR, 0, 0, this)) {
    ped->Beep();
    return E_ACCESSDENIED;
  }
  auto* psel = static_cast<CTxtSelection*>(this);
  CGenUndoBuilder ub(ped, UB_AUTOCOMMIT);
  // Joins the typing group where ChangeBracket would end it, so text from successive calls can be
  // undone together like typed keys.
  ub.StartGroupTyping();
  CDisplay* pdp = ped->GetDisplay();
  // Holds back drawing while the characters go in one by one. The matching Unfreeze comes after
  // the loop, so the loop must be left by `break`, not by `return`.
  if (pdp) pdp->Freeze();
  BOOL fOvertype = (ped->_state & TES_OVERTYPE) != 0;
  UINT cch = SysStringLen(bstr);
  BOOL fAll = TRUE;
  psel->SetExtend(FALSE);
  for (UINT i = 0; i < cch; i++) {
    WCHAR ch = bstr[i];
    BOOL fOk;
    // A surrogate pair is typed as one piece, so that neither half goes in alone. A half without
    // its partner is typed like an ordinary character.
    if (ch >= 0xD800 && ch <= 0xDBFF && i + 1 < cch && bstr[i + 1] >= 0xDC00 && bstr[i + 1] <= 0xDFFF) {
      fOk = psel->TypeChars(bstr + i, 2, fOvertype, &ub);
      i++;
    } else {
      fOk = psel->TypeChar(ch, fOvertype, &ub);
    }
    // Typing stops at the first refusal. What was typed before it stays, and S_FALSE reports the
    // shortfall.
    if (!fOk) {
      fAll = FALSE;
      break;
    }
  }
  if (pdp) pdp->Unfreeze();
  ped->_state |= TES_UPDATESEL;
  return fAll ? S_OK : S_FALSE;
}
