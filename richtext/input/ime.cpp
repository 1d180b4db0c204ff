/*
 * Drives an input method's composition through the document. The Ime... functions find the object
 * in ped->_pime, and ImeStartComposition or ImeHangeulToHanja creates it when none exists. The
 * start, composition and end handlers raise the object's busy count around the virtual call and
 * then run CheckEnd, the one place a finished composition is torn down during normal use. The
 * objects fetch strings, attributes and cursor through a short-lived ImeContext and edit through
 * the selection. Composition text goes in without undo, and the committed result goes through
 * InsertResult with the caller's undo builder.
 */
#include "richtext/input/ime.h"

#include <algorithm>
#include <cstring>

#include "richtext/base/system_calls.h"
#include "richtext/display/display.h"
#include "richtext/engine/library.h"
#include "richtext/format/font_cache.h"
#include "richtext/input/input_messages.h"
#include "richtext/input/selection.h"
#include "richtext/store/rich_text_ptr.h"

namespace {

constexpr LONG kMaxComposition = 255;

// The host's input context for one call.
class ImeContext {
 public:
  // Holds the host's input context for one scope. Get() is null when there is no host or the host
  // gives no context, so callers test it before calling the input method.
  explicit ImeContext(CTxtEdit* ped) : _phost(ped->GetHost()) {
    if (_phost) _himc = _phost->TxImmGetContext();
  }
  ~ImeContext() {
    if (_himc && _phost) _phost->TxImmReleaseContext(_himc);
  }
  // A copy would release the same context twice.
  ImeContext(const ImeContext&) = delete;
  ImeContext& operator=(const ImeContext&) = delete;
  HIMC Get() const { return _himc; }

 private:
  IVelmQuor* _phost;
  HIMC _himc = nullptr;
};

// Reads a composition string part in UTF-16 units (at most 255, terminated); its length.
LONG ReadString(HIMC himc, DWORD index, WCHAR* buf) {
  // The buffer is terminated before anything can fail, so callers see an empty string on every
  // early return. buf needs kMaxComposition + 1 units.
  buf[0] = 0;
  if (!himc) return 0;
  // The call takes and returns byte counts even for wide text, and reports errors as negative
  // values. A return of 6 means 3 units; zero or less is treated as no text.
  LONG cb = ImmGetCompositionStringW(himc, index, buf, kMaxComposition * sizeof(WCHAR));
  if (cb <= 0) return 0;
  LONG cch = std::min<LONG>(cb / static_cast<LONG>(sizeof(WCHAR)), kMaxComposition);
  buf[cch] = 0;
  return cch;
}

// Sets the pointer and the _fComposition flag together so they cannot disagree. It neither deletes
// the previous object nor releases its format; the caller does that.
void SetImeObject(CTxtEdit* ped, CIme* pime) {
  ped->_pime = pime;
  ped->_fComposition = pime != nullptr;
  ped->_fImeSuppressNotify = FALSE;
}

// Copies the object's flag to the engine. The objects only set their own suppressNotify; the
// change reaches the engine when CheckEnd runs after the handler.
void UpdateSuppress(CTxtEdit* ped) { ped->_fImeSuppressNotify = ped->_pime && ped->_pime->suppressNotify; }

// End check after every composition call.
void CheckEnd(CTxtEdit* ped) {
  CIme* pime = ped->_pime;
  if (!pime) return;
  UpdateSuppress(ped);
  // An end message can arrive while an outer handler is still inside the object. The nested
  // handler then sees busy at 1 and leaves the object alone; the outer one drops it to 0 and
  // deletes it here. Callers must not touch their pime pointer after CheckEnd.
  if (!pime->endRequested || pime->busy) return;
  BOOL fCollapse = pime->collapseAtEnd;
  if (pime->startFormat >= 0)
    if (CCharFormatArray* pc = GetCharFormatCache()) pc->ReleaseFormat(pime->startFormat);
  // The engine forgets the object before it is deleted, so the selection, layout and caret work
  // below runs with no composition active.
  SetImeObject(ped, nullptr);
  delete pime;
  CTxtSelection* psel = ped->GetSelectionIfAny();
  if (psel && fCollapse) psel->SetActiveAndLength(psel->GetCp(), 0);
  if (!ped->IsRich()) {
    // The composition's attribute formats go with it; the text is laid out again.
    ped->_nm.NotifyBeforeReplace(nullptr, -2, 0, 0, -2, -2);
    CTextStore* pstory = ped->GetStory();
    CFormatRunPtr::ReleaseRuns(pstory->CFRunsSlot(), GetCharFormatCache(), &pstory->_dwRunEpoch);
    ped->_nm.NotifyAfterReplace(nullptr, -2, 0, 0, -2, -2);
    // ReleaseRuns has just dropped the story's format runs, so the selection's insertion format is
    // worked out again.
    if (psel) psel->UpdateInsertionFormat();
  }
  if (psel && ped->IsInPlaceActive()) psel->UpdateCaret(FALSE);
}

void SyncKeyboardFont(CTxtEdit* ped) {
  CTxtSelection* psel = ped->GetSelectionIfAny();
  if (!QuorLib().fHaveKeyboard || !psel || !ped->IsRich()) return;
  const CCharFormat* pcf = ped->GetCharFormat(psel->GetInsertionFormat());
  // Only a mismatch between the typing format's code page and the keyboard's triggers the font
  // change; a matching format is left as it is.
  if (pcf && CodePageOfCharSet(pcf->bCharSet) != QuorKeyboardCodePage())
    psel->OnInputLanguageChange(LOWORD(reinterpret_cast<UINT_PTR>(GetKeyboardLayout(0))));
}

}  // namespace

// ---- attribute formats

BOOL ImeAttributeFormat(CTxtEdit* ped, BYTE attr, CHARFORMAT2W* pcf) {
  // The structure is cleared and sized even when FALSE is returned. Only the attributes named in
  // dwMask are meant to change, so clause formatting leaves the face and size of the text alone.
  std::memset(pcf, 0, sizeof(*pcf));
  pcf->cbSize = sizeof(*pcf);
  switch (attr) {
    case ATTR_INPUT:
    case ATTR_TARGET_NOTCONVERTED:
      pcf->dwMask = CFM_UNDERLINETYPE | CFM_UNDERLINE;
      pcf->dwEffects = CFE_UNDERLINE;
      pcf->bUnderlineType = CFU_UNDERLINEDOTTED;
      return TRUE;
    case ATTR_CONVERTED:
      pcf->dwMask = CFM_UNDERLINETYPE | CFM_UNDERLINE;
      pcf->dwEffects = CFE_UNDERLINE;
      pcf->bUnderlineType = CFU_UNDERLINE;
      return TRUE;
    case ATTR_TARGET_CONVERTED: {
      IVelmQuor* phost = ped->GetHost();
      // CFM_UNDERLINE is in the mask while dwEffects stays 0, which switches underlining off for
      // this clause. CFM_BACKCOLOR is also what CIme_Lev3::CompositionString tests to find the
      // highlighted span.
      pcf->dwMask = CFM_COLOR | CFM_BACKCOLOR | CFM_UNDERLINE | CFM_UNDERLINETYPE;
      pcf->crTextColor = phost ? phost->TxGetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_HIGHLIGHTTEXT);
      pcf->crBackColor = phost ? phost->TxGetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_HIGHLIGHT);
      pcf->bUnderlineType = CFU_UNDERLINENONE;
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// ---- level 2

void CIme_Lev2::SetCompositionFont(CTxtEdit* ped) {
  ImeContext imc(ped);
  CTxtSelection* psel = ped->GetSelection();
  CDisplay* pdp = ped->GetDisplay();
  if (!imc.Get() || !psel || !pdp) return;
  const CCharFormat* pcf = ped->GetCharFormat(psel->GetInsertionFormat());
  if (!pcf) return;
  // In a plain-text engine the font is passed on only if its character set fits the keyboard's
  // code page; otherwise the input method keeps the font it has.
  if (!ped->IsRich() && CodePageOfCharSet(pcf->bCharSet) != QuorKeyboardCodePage()) return;
  LONG dypInch = 0;
  MeasureDCOwner owner = MDC_DESCRIPTOR;
  HDC hdc = pdp->GetMeasuringDC(&dypInch, &owner);
  if (!hdc) return;
  if (FontCacheEntry* pfce =
          GetFontCache().GetFont(pcf, hdc, pdp->ZoomNumerator(), pdp->ZoomDenominator(), dypInch ? dypInch : 96)) {
    // The narrow entry point is used, so the wide LOGFONT is copied field by field and the face
    // name converted to the system code page. The copy stands alone, which lets the cached font be
    // released before the call.
    LOGFONTA lfa = {};
    const LOGFONTW& lf = pfce->lf;
    lfa.lfHeight = lf.lfHeight;
    lfa.lfWidth = lf.lfWidth;
    lfa.lfWeight = lf.lfWeight;
    lfa.lfItalic = lf.lfItalic;
    lfa.lfUnderline = lf.lfUnderline;
    lfa.lfStrikeOut = lf.lfStrikeOut;
    lfa.lfCharSet = lf.lfCharSet;
    lfa.lfPitchAndFamily = lf.lfPitchAndFamily;
    WideCharToMultiByte(CP_ACP, 0, lf.lfFaceName, -1, lfa.lfFaceName, LF_FACESIZE, nullptr, nullptr);
    // WideCharToMultiByte leaves no terminator when the converted name does not fit, so the last
    // byte is forced to zero.
    lfa.lfFaceName[LF_FACESIZE - 1] = 0;
    GetFontCache().ReleaseFont(pfce);
    if (QuorLib().fHaveIME) QuorLib().fn.ImmSetCompositionFontA(imc.Get(), &lfa);
  }
  pdp->ReleaseMeasuringDC(hdc, owner);
}

void CIme_Lev2::SetCompositionWindow(CTxtEdit* ped) {
  ImeContext imc(ped);
  CTxtSelection* psel = ped->GetSelection();
  CDisplay* pdp = ped->GetDisplay();
  if (!imc.Get() || !psel || !pdp || !QuorLib().fHaveIME) return;
  POINT pt = psel->CaretPoint();
  RECT rcView;
  pdp->ComputeViewRect(nullptr, &rcView);
  // std::clamp needs its upper bound to be no less than its lower. For an empty view with left 10
  // and right 5, the max makes both bounds 10 and x becomes 10.
  pt.x = std::clamp<LONG>(pt.x, rcView.left, std::max(rcView.left, rcView.right));
  pt.y = std::clamp<LONG>(pt.y, rcView.top, std::max(rcView.top, rcView.bottom));
  COMPOSITIONFORM cf = {};
  cf.dwStyle = CFS_RECT;
  cf.ptCurrentPos = pt;
  cf.rcArea = rcView;
  QuorLib().fn.ImmSetCompositionWindow(imc.Get(), &cf);
}

HRESULT CIme_Lev2::StartComposition(CTxtEdit* ped, IUndoBuilder*) {
  level = 2;
  SetCompositionFont(ped);
  SetCompositionWindow(ped);
  if (CTxtSelection* psel = ped->GetSelection())
    if ((psel->GetSelFlags() & SELF_CARETSHOWN) && (ped->_state & TES_FOCUS)) psel->ShowCaret(FALSE);
  return S_FALSE;
}

BOOL CIme_Lev2::InsertResult(CTxtEdit* ped, IUndoBuilder* publdr) {
  ImeContext imc(ped);
  WCHAR buf[kMaxComposition + 1];
  LONG cch = ReadString(imc.Get(), GCS_RESULTSTR, buf);
  CTxtSelection* psel = ped->GetSelection();
  if (!cch || !psel) return FALSE;
  // The commit is an undo entry of its own, not part of the typing before it.
  if (IUndoMgr* pundo = ped->GetUndoMgr()) pundo->StopGroupTyping();
  if (publdr) publdr->SetNameId(1);
  psel->ReplaceRangeWithMode(cch, buf, publdr, 1);
  // Collapsing to the end puts the caret after the committed text. Level 3 depends on this, since
  // it takes the caret as the start of the next composition.
  psel->SetActiveAndLength(psel->GetCpMost(), 0);
  if (publdr) publdr->StopGroupTyping();
  return TRUE;
}

HRESULT CIme_Lev2::CompositionString(LPARAM flags, CTxtEdit* ped, IUndoBuilder* publdr) {
  // Zero flags pass as well as a result: the selection is deleted, and InsertResult adds nothing
  // if there is no result string. Messages about the composition string alone are ignored, since
  // level 2 does not show it in the text.
  if (flags && !(flags & GCS_RESULTSTR)) return S_FALSE;
  CTxtSelection* psel = ped->GetSelection();
  if (!psel) return S_FALSE;
  // The format is set again after the insertion too, because replacing text can change the
  // insertion format and the next commit should look like the first.
  psel->SetInsertionFormat(startFormat);
  if (psel->GetCch()) psel->ReplaceRangeWithMode(0, nullptr, publdr, 1);
  InsertResult(ped, publdr);
  psel->SetInsertionFormat(startFormat);
  SetCompositionWindow(ped);
  suppressNotify = FALSE;
  return S_OK;
}

void CIme_Lev2::AfterImeChar(CTxtEdit* ped) { SetCompositionWindow(ped); }

HRESULT CIme_Lev2::ImeNotify(DWORD code, LPARAM arg, CTxtEdit* ped) {
  if (code != IMN_OPENCANDIDATE || !QuorLib().fHaveIME) return S_FALSE;
  ImeContext imc(ped);
  if (!imc.Get()) return S_FALSE;
  for (DWORD i = 0; i < 32; i++) {
    // Only the lowest set bit is served, as the loop breaks after it. With arg 6 (bits 1 and 2)
    // just candidate window 1 is reset, and only if it is not already at its default position.
    if (!(arg & (1u << i))) continue;
    CANDIDATEFORM cf = {};
    if (QuorLib().fn.ImmGetCandidateWindow(imc.Get(), i, &cf) && cf.dwStyle != CFS_DEFAULT) {
      cf.dwIndex = i;
      cf.dwStyle = CFS_DEFAULT;
      QuorLib().fn.ImmSetCandidateWindow(imc.Get(), &cf);
    }
    break;
  }
  return S_FALSE;
}

// ---- level 3

HRESULT CIme_Lev3::StartComposition(CTxtEdit* ped, IUndoBuilder* publdr) {
  level = 3;
  CTxtSelection* psel = ped->GetSelection();
  if (!psel) return S_FALSE;
  compStart = psel->GetCpMin();
  compLength = 0;
  ImeContext imc(ped);
  DWORD conversion = 0, sentence = 0;
  if (imc.Get() && QuorLib().fHaveIME) QuorLib().fn.ImmGetConversionStatus(imc.Get(), &conversion, &sentence);
  koreanMode = (conversion & IME_CMODE_NATIVE) && QuorKeyboardCodePage() == 949;
  SetCompositionFont(ped);
  if (psel->GetCch()) {
    psel->ReplaceRangeWithMode(0, nullptr, publdr, 1);
    // Deleting a selection can move its start, so compStart is read again from the collapsed
    // selection.
    compStart = psel->GetCpMin();
  }
  return S_OK;
}

HRESULT CIme_Lev3::CompositionString(LPARAM flags, CTxtEdit* ped, IUndoBuilder* publdr) {
  CTxtSelection* psel = ped->GetSelection();
  if (!psel) return S_FALSE;
  const DWORD autoKeyboard = ped->_state & TES_AUTOKEYBOARD;
  // CheckKeyboardLayout does nothing while this bit is clear, so the format changes below cannot
  // switch the keyboard layout in the middle of a composition. The saved bit is put back at the
  // end, so a new early return in between would lose it.
  ped->_state &= ~TES_AUTOKEYBOARD;
  const LONG cchText = ped->GetTextLength();
  // The position and length are kept between messages, and the text may have shrunk since. With 12
  // units of text, a start of 10 and a length of 5, the length becomes 2.
  compStart = std::clamp<LONG>(compStart, 0, cchText);
  compLength = std::clamp<LONG>(compLength, 0, cchText - compStart);

  // Both blocks run when one message carries a result and a new string, and this one must come
  // first. With compStart 10 and a 2-unit result, the old composition text is removed, the result
  // fills 10 to 12, and the next string starts at 12.
  if (!flags || (flags & GCS_RESULTSTR)) {
    psel->ShowCaret(FALSE);
    BOOL fHighlight = psel->ShowHighlight(FALSE);
    psel->SetActiveAndLength(compStart + compLength, compLength);
    psel->SetInsertionFormat(startFormat);
    // The provisional text was inserted without undo, so it is removed without undo as well;
    // recording the removal would leave undo with text it never saw arrive.
    if (compLength) psel->ReplaceRangeWithMode(0, nullptr, nullptr, 0);
    psel->SetInsertionFormat(startFormat);
    InsertResult(ped, publdr);
    psel->ShowHighlight(fHighlight);
    psel->UpdateCaret(TRUE);
    compStart = psel->GetCpMin();
    compLength = 0;
    cpHiliteMin = cpHiliteMost = -1;
    suppressNotify = FALSE;
  }

  if (flags & (GCS_COMPSTR | GCS_COMPATTR)) {
    ImeContext imc(ped);
    WCHAR buf[kMaxComposition + 1];
    BYTE attrs[kMaxComposition + 1] = {};
    LONG cch = ReadString(imc.Get(), GCS_COMPSTR, buf);
    LONG cursor = cch;
    if (cch && imc.Get()) {
      LONG cb = ImmGetCompositionStringW(imc.Get(), GCS_COMPATTR, attrs, kMaxComposition);
      // Units without an attribute count as plain input. If 5 units come with 3 attributes, the
      // last two are filled in; on a negative error code all five are.
      for (LONG i = std::max<LONG>(0, cb); i < cch; i++) attrs[i] = ATTR_INPUT;
      cursor = std::clamp<LONG>(ImmGetCompositionStringW(imc.Get(), GCS_CURSORPOS, nullptr, 0), 0, cch);
    }
    if (compLength || cch) {
      // compLength is still 0 only for the first string of a composition, so in overtype mode
      // later updates of the same syllable do not delete further characters.
      if (koreanMode && !compLength && cch && (ped->_state & TES_OVERTYPE)) psel->DeleteCharForOvertype(nullptr);
      BOOL fHighlight = psel->ShowHighlight(FALSE);
      // Selects the previous composition string, so the replacement below overwrites it; an empty
      // new string simply deletes it.
      psel->SetActiveAndLength(compStart + compLength, compLength);
      psel->SetInsertionFormat(startFormat);
      if (cch) psel->ReplaceRangeWithMode(cch, buf, nullptr, 0);
      else psel->ReplaceRangeWithMode(0, nullptr, nullptr, 0);
      compLength = cch;
      // Each run of equal attributes takes its attribute's format.
      cpHiliteMin = cpHiliteMost = -1;
      // Example with compStart 10 and attributes 2,2,1,1,1,0: the runs are 10-12, 12-15 and 15-16.
      // The highlight spans 12 to 15 and cpTarget is 12, so a cursor of 2 lands on the target and
      // the caret is hidden.
      LONG cpTarget = -1;
      for (LONG i = 0; i < cch;) {
        LONG j = i + 1;
        while (j < cch && attrs[j] == attrs[i]) j++;
        CHARFORMAT2W cf;
        if (ImeAttributeFormat(ped, attrs[i], &cf)) {
          // A range is given by its active end and a length reaching back from it, so the run
          // 12-15 is passed as 15 and 3.
          CTxtRange rg(ped, compStart + j, j - i);
          rg.SetCharFormat(&cf, 0, nullptr);
          if (cf.dwMask & CFM_BACKCOLOR) {
            if (cpHiliteMin < 0) cpHiliteMin = compStart + i;
            cpHiliteMost = compStart + j;
          }
        }
        if (attrs[i] == ATTR_TARGET_CONVERTED && cpTarget < 0) cpTarget = compStart + i;
        i = j;
      }
      psel->ShowHighlight(fHighlight);
      psel->SetActiveAndLength(compStart + cursor, 0);
      BOOL fOnTarget = cpTarget >= 0 && compStart + cursor >= cpHiliteMin && compStart + cursor <= cpHiliteMost;
      psel->UpdateCaret(TRUE);
      if (fOnTarget) psel->ShowCaret(FALSE);
      if (CCallContext* pcc = ped->GetCallMgr()) pcc->MarkChanged(TRUE);
      // Argument 1 is bit 0, so candidate window 0 is placed again at the caret's new position.
      ImeNotify(IMN_OPENCANDIDATE, 1, ped);
      suppressNotify = cch && !(ped->_state2 & TES2_IMEALWAYSNOTIFY);
    }
    // Long compositions ask the host for a view update now and then.
    DWORD now = GetTickCount();
    // Zero means no update has been timed yet, so a tick count of 0 is stored as 1. The unsigned
    // subtraction stays right when the tick counter wraps.
    if (!firstUpdateTick) firstUpdateTick = now ? now : 1;
    else if (now - firstUpdateTick > 99 && ped->GetHost()) ped->GetHost()->TxViewChange(ped->IsInPlaceActive());
  }
  ped->_state |= autoKeyboard;
  return S_OK;
}

HRESULT CIme_Lev3::ImeNotify(DWORD code, LPARAM arg, CTxtEdit* ped) {
  if ((code != IMN_OPENCANDIDATE && code != IMN_CHANGECANDIDATE) || !QuorLib().fHaveIME) return S_FALSE;
  ImeContext imc(ped);
  CTxtSelection* psel = ped->GetSelection();
  if (!imc.Get() || !psel) return S_FALSE;
  // Index of the lowest set bit: arg 4 gives 2. The search stops at 31, so an arg without bits
  // also gives 31.
  DWORD index = 0;
  while (index < 31 && !(arg & (1u << index))) index++;
  if (code == IMN_OPENCANDIDATE && !koreanMode) {
    CANDIDATEFORM cf = {};
    cf.dwIndex = index;
    cf.dwStyle = CFS_CANDIDATEPOS;
    cf.ptCurrentPos = psel->CaretPoint();
    LONG dyDescent = 0;
    LONG dyCaret = psel->CaretHeight(&dyDescent);
    if (dyCaret > 1) {
      cf.dwStyle = CFS_EXCLUDE;
      // Keeps the candidate list off the line being typed. For a caret at (100, 50) with height
      // 16, the excluded box is 100,50 to 102,68 and the list is asked for at y 68, just below it.
      cf.rcArea = RECT{cf.ptCurrentPos.x, cf.ptCurrentPos.y, cf.ptCurrentPos.x + 2, cf.ptCurrentPos.y + dyCaret + 2};
      cf.ptCurrentPos.y += dyCaret + 2;
    }
    QuorLib().fn.ImmSetCandidateWindow(imc.Get(), &cf);
  } else {
    CANDIDATEFORM cf = {};
    if (QuorLib().fn.ImmGetCandidateWindow(imc.Get(), index, &cf) && cf.dwStyle != CFS_DEFAULT) {
      cf.dwIndex = index;
      cf.dwStyle = CFS_DEFAULT;
      QuorLib().fn.ImmSetCandidateWindow(imc.Get(), &cf);
    }
  }
  return S_FALSE;
}

// ---- protected

HRESULT CIme_Protected::CompositionString(LPARAM flags, CTxtEdit* ped, IUndoBuilder*) {
  if (!flags || (flags & GCS_RESULTSTR)) {
    ImeContext imc(ped);
    WCHAR buf[kMaxComposition + 1];
    ReadString(imc.Get(), GCS_RESULTSTR, buf);  // read and dropped
    return S_OK;
  }
  // Provisional text is never inserted; the input method is asked to finish instead. Its answer
  // may come back before this call returns, which the busy count in the handlers allows for.
  ImeEndComposition(ped, FALSE);
  return S_FALSE;
}

// ---- Hangul to Hanja

HRESULT CIme_HangeulToHanja::StartComposition(CTxtEdit* ped, IUndoBuilder* publdr) {
  CIme_Lev3::StartComposition(ped, publdr);
  // ImeHangeulToHanja has put the caret just after the character. With the character at 5 the base
  // call records 6, so one is taken off and the length set to 1: the character itself becomes the
  // composition text, and the first update or result replaces it.
  compStart = std::max<LONG>(0, compStart - 1);
  compLength = 1;
  CTxtSelection* psel = ped->GetSelection();
  IVelmQuor* phost = ped->GetHost();
  if (!psel || !phost) return S_OK;
  psel->SetActiveAndLength(compStart, 0);
  psel->UpdateCaret(FALSE);
  LONG dyDescent = 0;
  LONG dyCaret = psel->CaretHeight(&dyDescent);
  if (ped->_state & TES_FOCUS) {
    phost->TxShowCaret(FALSE);
    // The caret is made as wide as the character, so it covers the one being converted.
    phost->TxCreateCaret(nullptr, caretWidth, dyCaret);
    POINT pt = psel->CaretPoint();
    phost->TxSetCaretPos(pt.x, pt.y);
    phost->TxShowCaret(TRUE);
  }
  return S_OK;
}

HRESULT CIme_HangeulToHanja::CompositionString(LPARAM flags, CTxtEdit* ped, IUndoBuilder* publdr) {
  HRESULT hr = CIme_Lev3::CompositionString(flags, ped, publdr);
  if (CTxtSelection* psel = ped->GetSelection()) psel->SetInsertionFormat(startFormat);
  return hr;
}

// ---- the messages

HRESULT ImeStartComposition(CTxtEdit* ped, IUndoBuilder* publdr) {
  if (!QuorLib().fHaveIME || ped->_pime) return S_FALSE;
  CTxtSelection* psel = ped->GetSelection();
  if (!psel) return S_FALSE;
  CIme* pime;
  BOOL fPermitted = !ped->IsReadOnly() && EditingPermitted(ped, WM_KEYDOWN, VK_PROCESSKEY, 0);
  if (!fPermitted) {
    pime = new CIme_Protected;
  } else if (QuorLib().fHaveKeyboard) {
    DWORD prop = QuorLib().fn.ImmGetProperty(GetKeyboardLayout(0), IGP_PROPERTY);
    // Level 3 needs an input method that can compose at the caret and has no special interface of
    // its own. All others, and systems without keyboard support, get level 2.
    if ((prop & IME_PROP_SPECIAL_UI) || !(prop & IME_PROP_AT_CARET)) pime = new CIme_Lev2;
    else pime = new CIme_Lev3;
  } else {
    pime = new CIme_Lev2;
  }
  if (!pime) {
    ped->ReportOutOfMemory();
    return S_FALSE;
  }
  // The object owns this format reference; CheckEnd or DestroyInputState gives it back.
  pime->startFormat = psel->AddRefInsertionFormat();
  // Attached before StartComposition runs, so that messages arriving during it find the object.
  SetImeObject(ped, pime);
  pime->busy++;
  HRESULT hr = pime->StartComposition(ped, publdr);
  pime->busy--;
  CheckEnd(ped);
  return hr;
}

HRESULT ImeComposition(CTxtEdit* ped, LPARAM flags, IUndoBuilder* publdr) {
  CIme* pime = ped->_pime;
  if (!pime) {
    SyncKeyboardFont(ped);
    if (!flags || (flags & GCS_RESULTSTR)) {
      // No composition object: the result arrives as typed text through WM_IME_CHAR.
      return S_FALSE;
    }
    return S_FALSE;
  }
  pime->busy++;
  HRESULT hr = pime->CompositionString(flags, ped, publdr);
  pime->busy--;
  CheckEnd(ped);
  return hr;
}

HRESULT ImeEndCompositionMessage(CTxtEdit* ped, IUndoBuilder* publdr) {
  CIme* pime = ped->_pime;
  if (!pime) return S_FALSE;
  pime->endRequested = TRUE;
  pime->busy++;
  // At level 3 this reads the string once more, and if it is now empty, deletes any provisional
  // text still in the document. Level 2 ignores the flag.
  pime->CompositionString(GCS_COMPSTR, ped, publdr);
  pime->busy--;
  CheckEnd(ped);
  return S_FALSE;
}

HRESULT ImeNotifyMessage(CTxtEdit* ped, DWORD code, LPARAM arg) {
  if (!ped->_pime) return S_FALSE;
  return ped->_pime->ImeNotify(code, arg, ped);
}

HRESULT ImeCompositionFull(CTxtEdit* ped) {
  if (ped->_pime && QuorLib().fHaveIME) {
    ImeContext imc(ped);
    if (imc.Get()) {
      COMPOSITIONFORM cf = {};
      cf.dwStyle = CFS_DEFAULT;
      QuorLib().fn.ImmSetCompositionWindow(imc.Get(), &cf);
    }
  }
  return S_FALSE;
}

void ImeAfterChar(CTxtEdit* ped) {
  if (ped->_pime) ped->_pime->AfterImeChar(ped);
}

LRESULT ImeCompMode(CTxtEdit* ped) {
  CIme* pime = ped->_pime;
  if (!pime) return 0;
  // The Hangul-to-Hanja object reports the same mode, as its base class sets level 3. The
  // protected object, at level 4, falls through to 0 as if nothing were open.
  if (pime->level == 3) return 1;
  if (pime->level == 2) {
    DWORD prop = QuorLib().fHaveIME && QuorLib().fHaveKeyboard
                     ? QuorLib().fn.ImmGetProperty(GetKeyboardLayout(0), IGP_PROPERTY)
                     : 0;
    // The order matters: a layout with both properties gets a level 2 object from
    // ImeStartComposition, and here it answers 3, not 4.
    if (prop & IME_PROP_AT_CARET) return 3;
    if (prop & IME_PROP_SPECIAL_UI) return 4;
    return 2;
  }
  return 0;
}

void ImeEndComposition(CTxtEdit* ped, BOOL fCancel) {
  if (!ped->_pime || !QuorLib().fHaveIME) return;
  ImeContext imc(ped);
  if (!imc.Get()) return;
  BOOL fCancelNow = fCancel || (ped->_state & TES_IMECANCELCOMPLETE);
  // Cancelling is also the fallback when the input method refuses to complete, so the composition
  // is not left open by a failed request.
  if (fCancelNow || !QuorLib().fn.ImmNotifyIME(imc.Get(), NI_COMPOSITIONSTR, CPS_COMPLETE, 0))
    QuorLib().fn.ImmNotifyIME(imc.Get(), NI_COMPOSITIONSTR, CPS_CANCEL, 0);
}

HRESULT ImeCancelProcessKey(CTxtEdit* ped) {
  if (!QuorLib().fHaveIME || !ped->HostHas2()) return S_FALSE;
  IVelmQuor2* phost2 = nullptr;
  if (!ped->GetHost() || ped->GetHost()->QueryInterface(IID_IVelmQuor2, reinterpret_cast<void**>(&phost2)) != S_OK ||
      !phost2)
    return S_FALSE;
  HWND hwnd = nullptr;
  phost2->TxGetWindow(&hwnd);
  phost2->Release();
  // The input method replaces the key code with VK_PROCESSKEY; this call recovers the key that was
  // really pressed. TranslateMessage then posts the character message for it, without repeating
  // the key-down.
  UINT vk = hwnd ? QuorLib().fn.ImmGetVirtualKey(hwnd) : 0;
  if (!vk || vk == VK_PROCESSKEY) return S_FALSE;
  MSG msg = {};
  msg.hwnd = hwnd;
  msg.message = WM_KEYDOWN;
  msg.wParam = vk;
  return TranslateMessage(&msg) ? S_OK : S_FALSE;
}

void ImeHangeulToHanja(CTxtEdit* ped, IUndoBuilder* publdr) {
  CTxtSelection* psel = ped->GetSelection();
  if (!QuorLib().fHaveIME || !QuorLib().fHaveKeyboard || !psel || ped->_pime) return;
  LONG cp = psel->GetCpMin();
  CRchTxtPtr rtp(ped, cp);
  WCHAR ch = rtp.GetChar();
  psel->SetActiveAndLength(std::min(cp + 1, ped->GetTextLength()), 0);
  const CCharFormat* pcf = ped->GetCharFormat(psel->GetInsertionFormat());
  BYTE charSet = pcf ? pcf->bCharSet : DEFAULT_CHARSET;
  char bytes[4] = {};
  // A Hangul syllable takes two bytes in code page 949 (U+AC00 becomes B0 A1), while an ASCII
  // letter takes one. The two-byte test therefore rejects plain letters before the input method is
  // asked.
  int cb = WideCharToMultiByte(949, 0, &ch, 1, bytes, sizeof(bytes), nullptr, nullptr);
  BOOL fAccepted = FALSE;
  if ((charSet == HANGEUL_CHARSET || charSet == DEFAULT_CHARSET) && cb == 2) {
    ImeContext imc(ped);
    if (imc.Get())
      fAccepted = QuorLib().fn.ImmEscapeA(GetKeyboardLayout(0), imc.Get(), IME_ESC_HANJA_MODE, bytes) != 0;
    if (fAccepted) {
      LONG width = 0;
      CDisplay* pdp = ped->GetDisplay();
      // rtp still stands at cp, so this measures the character being converted even though the
      // selection has moved past it.
      if (pdp) width = pdp->CharWidthAt(TA_DISPLAY_LEFT, rtp);
      auto* pime = new CIme_HangeulToHanja(width);
      if (pime) {
        pime->startFormat = psel->AddRefInsertionFormat();
        SetImeObject(ped, pime);
        pime->busy++;
        pime->StartComposition(ped, publdr);
        pime->busy--;
        CheckEnd(ped);
        return;
      }
    }
  }
  // Reached when no conversion started: the caret goes back before the character. The beep is for
  // an unsuitable character or character set; a refusal by the input method stays silent.
  psel->SetActiveAndLength(cp, 0);
  if (!(charSet == HANGEUL_CHARSET || charSet == DEFAULT_CHARSET) || cb != 2) ped->Beep();
}

// Engine teardown: releases the format reference and the object as CheckEnd does, but without its
// selection, layout and caret work.
void DestroyInputState(CTxtEdit* ped) {
  if (CIme* pime = ped->_pime) {
    if (pime->startFormat >= 0)
      if (CCharFormatArray* pc = GetCharFormatCache()) pc->ReleaseFormat(pime->startFormat);
    ped->_pime = nullptr;
    ped->_fComposition = FALSE;
    delete pime;
  }
  if (ped->_pan.hbmp) {
    DeleteObject(ped->_pan.hbmp);
    ped->_pan.hbmp = nullptr;
  }
}
