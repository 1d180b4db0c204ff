// TxSendMessage: the message table of the text-services object. Every message runs inside a call
// context with a message-scoped undo builder; unlisted messages answer S_FALSE with a result of 0
// so that the host does its default processing.
#include <algorithm>
#include <cstring>
#include <vector>

#include "richtext/display/display.h"
#include "richtext/display/display_ml.h"
#include "richtext/display/view_factory.h"
#include "richtext/engine/library.h"
#include "richtext/engine/message_dispatch.h"
#include "richtext/engine/text_edit.h"
#include "richtext/engine/text_streams.h"
#include "richtext/format/url_detect.h"
#include "richtext/input/ime.h"
#include "richtext/input/input_messages.h"
#include "richtext/input/selection.h"
#include "richtext/ole/data_transfer.h"
#include "richtext/ole/object_manager.h"
#include "richtext/store/rich_text_ptr.h"
#include "richtext/store/undo.h"
#include "richtext/store/word_break.h"

namespace {

constexpr LONG kLimitTextDefault = 65536;

// The text without the final paragraph mark; with fCRLF every paragraph mark as CR LF.
std::u16string TextForRetrieval(CTxtEdit* ped, BOOL fCRLF) {
  // The adjusted length is used throughout, so the final paragraph mark never reaches the caller.
  LONG cchAdj = ped->GetAdjustedLength();
  std::u16string s;
  if (!fCRLF) {
    s.resize(cchAdj);
    CPlainTxtPosition tp(ped, 0);
    // The string shrinks to the number of units that were really copied.
    s.resize(tp.CopyText(cchAdj, s.data()));
    return s;
  }
  // Worst case: every character is a paragraph mark and doubles to CR LF. Three marks get room for
  // 3 * 2 + 2 = 8 units.
  s.resize(static_cast<size_t>(cchAdj) * 2 + 2);
  CPlainTxtPosition tp(ped, 0);
  LONG n = tp.CopyPlainText(static_cast<LONG>(s.size()), cchAdj, FALSE, s.data());
  s.resize(n);
  return s;
}

// Paragraph marks in the text without its final mark: each adds one unit when written as CR LF.
LONG CountParagraphMarks(CTxtEdit* ped) {
  LONG cchAdj = ped->GetAdjustedLength();
  LONG c = 0;
  CPlainTxtPosition tp(ped, 0);
  WCHAR prev = 0;
  for (LONG cp = 0; cp < cchAdj; cp++) {
    WCHAR ch = tp.GetChar();
    if (ch == 13 || ch == 11 || ch == 12 || (ch == 10 && prev != 13)) {
      // A copy looks one unit ahead, so the walking position stays where it is. An LF at or past
      // the adjusted length does not pair with the CR.
      CPlainTxtPosition tn(tp);
      tn.MoveBy(1);
      if (!(ch == 13 && tn.GetCp() < cchAdj && tn.GetChar() == 10)) c++;
    }
    prev = ch;
    tp.MoveBy(1);
  }
  return c;
}

// Decides whether the caller's default-character arguments are dropped: WideCharToMultiByte
// rejects them for UTF-8. The two "current code page" values and 1208 count as UTF-8 here too.
BOOL IsUtf8CodePage(UINT cp) { return cp == CP_ACP || cp == CP_THREAD_ACP || cp == 1208 || cp == CP_UTF8; }

}  // namespace

// Copies the text into the caller's buffer and answers the count without the terminator. Code page
// 1200 cuts the text to the buffer; every other code page converts all of it or answers 0.
LRESULT GetTextEx(CTxtEdit* ped, const GETTEXTEX* pgt, WCHAR* pbuf) {
  if (!pgt || !pbuf) return 0;
  std::u16string text = TextForRetrieval(ped, (pgt->flags & GT_USECRLF) != 0);
  if (pgt->codepage == 1200) {
    // cb counts bytes and one unit is kept for the terminator: 20 bytes give 9 units of text. A
    // buffer under 2 bytes gives -1 and is left untouched.
    LONG cchMax = static_cast<LONG>(pgt->cb / 2) - 1;
    if (cchMax < 0) return 0;
    LONG n = std::min<LONG>(cchMax, static_cast<LONG>(text.size()));
    std::memcpy(pbuf, text.data(), n * sizeof(WCHAR));
    pbuf[n] = 0;
    return n;
  }
  if (!pgt->cb) return 0;
  // 1208 is not a number the conversion call is given; it is passed on as CP_UTF8.
  UINT cp = pgt->codepage == 1208 ? CP_UTF8 : pgt->codepage;
  // The terminator is converted with the text, so a text that does not fit fails as a whole.
  text.push_back(0);
  char* pout = reinterpret_cast<char*>(pbuf);
  int cb = WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), pout, static_cast<int>(pgt->cb),
                               IsUtf8CodePage(cp) ? nullptr : pgt->lpDefaultChar,
                               IsUtf8CodePage(cp) ? nullptr : pgt->lpUsedDefChar);
  // The converted count includes the terminator, which the answer leaves out; a failed conversion
  // gives 0.
  return cb > 0 ? cb - 1 : 0;
}

// Answers a length in characters or bytes without copying text to the caller. Contradictory flag
// pairs are refused first; after that the cheap answers come before the one that needs a real
// conversion.
LRESULT GetTextLengthEx(CTxtEdit* ped, const GETTEXTLENGTHEX* pgtl) {
  if (!pgtl) return E_INVALIDARG;
  DWORD f = pgtl->flags;
  if (((f & GTL_CLOSE) && (f & GTL_PRECISE)) || ((f & GTL_NUMCHARS) && (f & GTL_NUMBYTES))) return E_INVALIDARG;
  LONG cch = ped->GetAdjustedLength();
  // Each counted mark becomes two units, so adding the count gives the CR LF length without
  // building the text.
  if (f & GTL_USECRLF) cch += CountParagraphMarks(ped);
  if ((f & GTL_NUMCHARS) || f == GTL_DEFAULT) return cch;
  // Unless a precise answer is asked for, two bytes per character serve as the estimate. For code
  // page 1200, handled next, the same formula is exact.
  if ((f & GTL_CLOSE) || !(f & GTL_PRECISE)) return 2 * cch;
  if (pgtl->codepage == 1200) return 2 * cch;
  std::u16string text = TextForRetrieval(ped, (f & GTL_USECRLF) != 0);
  // The conversion call treats a source length of 0 as an error, so empty text is answered
  // beforehand.
  if (text.empty()) return 0;
  UINT cp = pgtl->codepage == 1208 ? CP_UTF8 : pgtl->codepage;
  // A null output of size 0 asks only for the byte count. No terminator was added to the text, so
  // none is counted.
  return WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
}

WCHAR ImeCharUnit(WPARAM wparam) {
  // The keyboard code page is UTF-8 here, which has no lead bytes: the platform's input methods
  // send one UTF-16 unit per WM_IME_CHAR, used as it is.
  return static_cast<WCHAR>(wparam & 0xFFFF);
}

// Dispatches directly, without the call context, undo builder and composition handling that
// TxSendMessage adds.
HRESULT CMessageDispatch::Send(CTxtEdit* ped, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plres) {
  CMessageDispatch d(ped);
  return d.Dispatch(msg, wparam, lparam, plres);
}

HRESULT CTxtEdit::TxSendMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plresult) {
  // The call context is declared before the undo builder, so the builder is destroyed first, while
  // the context is still open.
  CCallContext cc(this);
  CGenUndoBuilder undobldr(this, UB_AUTOCOMMIT);
  if (QuorLib().msgMouseWheel && msg == QuorLib().msgMouseWheel) {
    msg = WM_MOUSEWHEEL;
    // The registered wheel message carries its distance in the low word, while WM_MOUSEWHEEL
    // expects it in the high word: 120 (0x78) becomes 0x780000. The low word is left 0, so no
    // Shift or Ctrl state reaches the wheel case.
    wparam = static_cast<WPARAM>((wparam & 0xFFFF) << 16);
  }
  if (IsCompositionActive()) {
    // While an input method composes, some messages end the composition first, undo ends it and
    // does nothing else, and some are dropped.
    switch (msg) {
      case WM_KILLFOCUS:
      case EM_SETSEL:
      case EM_SCROLL:
      case EM_SCROLLCARET:
      case EM_SETREADONLY:
      case WM_HSCROLL:
      case WM_VSCROLL:
      case WM_PASTE:
      case EM_EXSETSEL:
      case EM_PASTESPECIAL:
      case EM_SETPARAFORMAT:
      case EM_STREAMOUT:
        // After the composition has ended, the message leaves this switch and is dispatched as
        // usual.
        ImeEndComposition(this, FALSE);
        break;
      case EM_UNDO:
      case WM_UNDO:
        ImeEndComposition(this, FALSE);
        return S_OK;
      case EM_REPLACESEL:
      case EM_SETWORDBREAKPROC:
      case WM_DROPFILES:
      case WM_CUT:
      case WM_COPY:
      case EM_STREAMIN:
      case EM_REDO:
        return S_OK;
      default:
        break;
    }
  }
  // Handlers write through their result pointer without checking it, so they get a local; the
  // caller's own pointer may be null.
  LRESULT lres = 0;
  CMessageDispatch d(this);
  // Handlers reach the message's undo builder through this member, so it must be set before
  // dispatching.
  d._publdr = &undobldr;
  HRESULT hr = d.Dispatch(msg, wparam, lparam, &lres);
  if (plresult) *plresult = lres;
  return hr;
}

// Guard for messages that need a laid-out view. On FALSE the error is already in *phr and the
// caller returns it; on TRUE the engine has a display, so the handler uses its pointer without a
// further test.
BOOL CMessageDispatch::NeedActive(HRESULT* phr) {
  if (_ped->IsInPlaceActive() && _ped->GetDisplay()) return TRUE;
  *phr = OLE_E_INVALIDRECT;
  return FALSE;
}

// Turns the edit-control conventions for a start and end into a selection. The end is passed first
// and the start second, so the order the caller gave is kept.
void CMessageDispatch::SetSel(LONG cpStart, LONG cpEnd) {
  CTxtSelection* psel = _ped->GetSelection();
  if (!psel) return;
  // An end of -1 means the end of the text: (5, -1) selects from 5 onwards. A negative start
  // counts as 0 here, because this test runs before the one for a start of -1.
  if (cpEnd == -1) {
    if (cpStart < 0) cpStart = 0;
    psel->SetSelection(_ped->GetTextLength(), cpStart);
  } else if (cpStart == -1) {
    LONG cpMin, cpMost;
    psel->GetRange(cpMin, cpMost);
    // A start of -1 collapses the selection: an end below -1 goes to its lower edge, any other end
    // to its upper edge. With 3 to 8 selected, (-1, 0) puts the caret at 8.
    LONG cp = cpEnd < -1 ? cpMin : cpMost;
    psel->SetSelection(cp, cp);
  } else {
    psel->SetSelection(cpEnd, cpStart);
  }
}

// Runs one undo or redo with the display frozen, then refreshes the selection. The method itself
// returns S_OK; whether the action worked is told in *plres. With no stack, or in a read-only
// engine, nothing runs.
HRESULT CMessageDispatch::Undo(BOOL fRedo, LRESULT* plres) {
  CTxtEdit* ped = _ped;
  IUndoMgr* pstack = fRedo ? ped->GetRedoMgr() : ped->GetUndoMgr();
  if (!pstack || ped->IsReadOnly()) {
    *plres = FALSE;
    return S_OK;
  }
  CDisplay* pdp = ped->GetDisplay();
  if (pdp) pdp->Freeze();
  HRESULT hr;
  {
    // The inner block ends the adjuster's life before the display is unfrozen.
    CSelPhaseAdjuster adjuster(ped);
    // The message's own builder holds nothing; left registered it would count as an action in
    // progress, and a redo never runs while one is open.
    auto* pmine = static_cast<CGenUndoBuilder*>(_publdr);
    CCallContext* pcc = ped->GetCallMgr();
    if (pmine && pcc) pcc->UnregisterComponent(pmine);
    hr = pstack->Execute(nullptr);
    // Registered again under the same key, so the call context holds the builder for the rest of
    // the message.
    if (pmine && pcc) pcc->RegisterComponent(pmine, CC_KEY_UNDOBUILDER);
  }
  if (pdp) pdp->Unfreeze();
  // Fetched only after the stack has run, and refreshed once the display is unfrozen.
  if (CTxtSelection* psel = ped->GetSelection()) {
    psel->UpdateInsertionFormat();
    psel->UpdateSelectionView(TRUE);
  }
  *plres = SUCCEEDED(hr);
  return S_OK;
}

// Answers the limit now in force. Zero or a negative number sets the limit to 0; a positive one
// also switches undo on, creating the manager if there is none.
HRESULT CMessageDispatch::SetUndoLimit(LONG n, LRESULT* plres) {
  CTxtEdit* ped = _ped;
  if (n <= 0) {
    ped->SetUndoLimit(0);
    *plres = 0;
    return S_OK;
  }
  ped->_state |= TES_UNDOENABLED;
  if (!ped->GetUndoMgr()) {
    // The limit is stored before the manager is created, so it is already in place during
    // creation. If creation fails the answer is 0.
    ped->_cUndoLimit = n;
    *plres = ped->CreateUndoMgr() ? n : 0;
    return S_OK;
  }
  // SetLimit answers the limit it accepted, which may differ from n; that value goes to the redo
  // stack and the stored limit, so all three agree.
  LONG lim = ped->GetUndoMgr()->SetLimit(n);
  if (ped->GetRedoMgr()) ped->GetRedoMgr()->SetLimit(lim);
  ped->_cUndoLimit = lim;
  *plres = lim;
  return S_OK;
}

// Switches between plain and rich text, single and multi-level undo, and single and multiple code
// pages. The outcome, an HRESULT, is placed in *plres while the method returns S_OK. Text beyond
// the final mark, or anything that can be undone or redone, blocks the change.
HRESULT CMessageDispatch::SetTextMode(DWORD mode, LRESULT* plres) {
  CTxtEdit* ped = _ped;
  if (ped->GetAdjustedLength() || (ped->GetUndoMgr() && ped->GetUndoMgr()->CanExecute()) ||
      (ped->GetRedoMgr() && ped->GetRedoMgr()->CanExecute())) {
    *plres = E_UNEXPECTED;
    return S_OK;
  }
  // Two opposite bits of one pair are refused before anything changes. Leaving out both bits of a
  // pair is allowed and keeps that setting.
  if (((mode & TM_PLAINTEXT) && (mode & TM_RICHTEXT)) ||
      ((mode & TM_SINGLELEVELUNDO) && (mode & TM_MULTILEVELUNDO)) ||
      ((mode & TM_SINGLECODEPAGE) && (mode & TM_MULTICODEPAGE))) {
    *plres = E_INVALIDARG;
    return S_OK;
  }
  HRESULT hr = S_OK;
  // The property is touched only when the requested kind differs from the current one.
  if (((mode & TM_PLAINTEXT) && ped->IsRich()) || ((mode & TM_RICHTEXT) && !ped->IsRich()))
    hr = ped->HandleProperty(0, (mode & TM_RICHTEXT) != 0);
  if (SUCCEEDED(hr) && (mode & TM_SINGLELEVELUNDO)) {
    // Single-level mode needs a manager to act on, so undo is enabled and a stack with a limit of
    // 1 is created when there is none.
    if (!ped->GetUndoMgr()) {
      ped->_cUndoLimit = 1;
      ped->_state |= TES_UNDOENABLED;
      ped->CreateUndoMgr();
    }
    auto* pundo = static_cast<CUndoStack*>(ped->GetUndoMgr());
    hr = pundo ? pundo->EnableSingleLevelMode() : E_OUTOFMEMORY;
  }
  if (SUCCEEDED(hr) && (mode & TM_MULTILEVELUNDO)) {
    auto* pundo = static_cast<CUndoStack*>(ped->GetUndoMgr());
    // An engine already at several levels keeps its stacks and its limit.
    if (pundo && pundo->IsSingleLevel()) {
      // Back to several levels: fresh stacks with the usual limit.
      ped->DestroyUndoStacks();
      ped->_cUndoLimit = 100;
      ped->CreateUndoMgr();
    }
  }
  // The code-page bits are applied even when an earlier step failed; that failure is still
  // reported in *plres.
  if (mode & TM_SINGLECODEPAGE) ped->_state2 |= TES2_SINGLECODEPAGE;
  if (mode & TM_MULTICODEPAGE) ped->_state2 &= ~TES2_SINGLECODEPAGE;
  ped->_state &= ~TES_MODIFIED;
  *plres = hr;
  return S_OK;
}

// Each action passes its own checks before the transfer manager is called. A refused copy, cut or
// paste answers S_OK with a result of 0.
HRESULT CMessageDispatch::Clipboard(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plres) {
  CTxtEdit* ped = _ped;
  *plres = 0;
  CDataTransferManager* pdte = ped->GetDTE();
  if (!pdte) return E_OUTOFMEMORY;
  if (msg == EM_CANPASTE) {
    *plres = pdte->CanPaste(nullptr, static_cast<CLIPFORMAT>(wparam), RECO_PASTE) ? TRUE : FALSE;
    return S_OK;
  }
  CTxtSelection* psel = ped->GetSelection();
  if (!psel) return S_OK;
  HRESULT hr = S_OK;
  switch (msg) {
    case WM_COPY:
      // Text shown as a password never reaches the clipboard; the cut below has the same rule and
      // also needs a writable engine.
      if ((ped->_state & TES_USEPASSWORD) || ped->QueryProtected(WM_COPY, wparam, lparam, psel)) return S_OK;
      *plres = pdte->CopyToClipboard(psel);
      return S_OK;
    case WM_CUT:
      if ((ped->_state & TES_USEPASSWORD) || ped->IsReadOnly() || ped->QueryProtected(WM_CUT, wparam, lparam, psel))
        return S_OK;
      // A cut returns its HRESULT as the message's return value as well as in the result; a paste
      // puts it only in the result.
      hr = pdte->Cut(psel, _publdr);
      *plres = hr;
      return hr;
    default:  // WM_PASTE, EM_PASTESPECIAL
      if (ped->IsReadOnly() || ped->QueryProtected(WM_PASTE, wparam, lparam, psel)) return S_OK;
      // Only EM_PASTESPECIAL carries a format in wparam and options in lparam. For a plain
      // WM_PASTE these parameters are not read, and 0 and null are passed.
      hr = pdte->PasteDataObject(nullptr, psel, msg == EM_PASTESPECIAL ? static_cast<CLIPFORMAT>(wparam) : 0,
                                 msg == EM_PASTESPECIAL ? reinterpret_cast<REPASTESPECIAL*>(lparam) : nullptr,
                                 _publdr, 0);
      psel->UpdateSelectionView(TRUE);
      *plres = hr;
      return S_OK;
  }
}

// Searches from the range's start and answers the found position or -1. Bad arguments are flagged
// separately, so the dispatcher can tell them from a search without a match.
LRESULT CMessageDispatch::Find(UINT msg, DWORD flags, LPARAM lparam, BOOL* pfBadArgs) {
  CTxtEdit* ped = _ped;
  auto* pft = reinterpret_cast<FINDTEXTEXW*>(lparam);
  *pfBadArgs = FALSE;
  const WCHAR* pch = pft ? pft->lpstrText : nullptr;
  // The pattern must hold at least one character and the start must not be negative. An end of -1
  // is let through; anything lower is refused.
  if (!pch || !pch[0] || pft->chrg.cpMin < 0 || pft->chrg.cpMax < -1) {
    *pfBadArgs = TRUE;
    if (pft && msg == EM_FINDTEXTEX) pft->chrgText = CHARRANGE{-1, -1};
    return -1;
  }
  // In this mode the search is made downwards whatever the caller asked for.
  if (ped->Is10Mode()) flags |= FR_DOWN;
  LONG cch = 0;
  while (pch[cch]) cch++;
  HCURSOR hcurOld = nullptr;
  // From 4096 characters on, the wait cursor is shown during the search and the previous cursor is
  // put back afterwards.
  BOOL fWait = ped->GetTextLength() >= 4096;
  if (fWait) hcurOld = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  // A start beyond the text is pulled back to the text's end.
  CPlainTxtPosition tp(ped, std::min(pft->chrg.cpMin, ped->GetTextLength()));
  LONG cpFound = tp.FindText(pft->chrg.cpMax, flags, pch, cch);
  if (fWait) SetCursor(hcurOld);
  if (msg == EM_FINDTEXTEX) {
    if (cpFound < 0) {
      pft->chrgText = CHARRANGE{-1, -1};
    } else {
      // The match is as long as the pattern: 3 characters found at 10 give the range 10 to 13.
      pft->chrgText = CHARRANGE{cpFound, cpFound + cch};
      // Kept as it is: the end of the search range receives the count of lines up to the found
      // position; a view without lines leaves the position itself there.
      LONG lines = cpFound;
      if (CDisplay* pdp = ped->GetDisplay()) pdp->LineOfCharCount(cpFound, &lines);
      pft->chrg.cpMax = lines;
    }
  }
  return cpFound;
}

// Applies a format to the selection, to the whole text or to the default. SCF_SELECTION returns
// from its own branch; SCF_ALL, and a call with neither flag, carry on to change the default
// format and refresh the view.
HRESULT CMessageDispatch::SetCharFormat(DWORD flags, LPARAM lparam, LRESULT* plres) {
  CTxtEdit* ped = _ped;
  auto* pcf = reinterpret_cast<const CHARFORMAT2W*>(lparam);
  *plres = FALSE;
  if (!pcf || !IsCharFormatSize(pcf->cbSize)) return S_OK;
  CHARFORMAT2W rec = {};
  // The size was checked above, so the copy fits the record. Fields that a shorter structure lacks
  // stay zero.
  std::memcpy(&rec, pcf, pcf->cbSize);
  CTxtSelection* psel = ped->GetSelection();
  if (flags & SCF_ALL) {
    if (ped->IsRich()) {
      // The range stands at the end of the text and its count equals the text length, so it covers
      // everything back to 0.
      CTxtRange rg(ped, ped->GetTextLength(), ped->GetTextLength());
      rg.SetCharFormat(&rec, 0x2, _publdr);
    }
    // A selection without characters gets the format too; no undo builder is passed, so this step
    // is kept out of the message's undo.
    if (psel && !psel->GetCch()) psel->SetCharFormat(&rec, 0, nullptr);
  } else if (flags & SCF_SELECTION) {
    if (!psel) return S_OK;
    if (ped->QueryProtected(EM_SETCHARFORMAT, flags, lparam, psel)) return S_OK;
    // SCF_WORD is passed on as flag 1. On failure *plres stays FALSE while the message still
    // answers S_OK.
    if (FAILED(psel->SetCharFormat(&rec, (flags & SCF_WORD) ? 0x1 : 0, _publdr))) return S_OK;
    *plres = TRUE;
    return S_OK;
  }
  if (ped->SetDefaultCharFormat(&rec) != S_OK) return S_OK;
  if (CDisplay* pdp = ped->GetDisplay()) pdp->RefreshView();
  *plres = TRUE;
  return S_OK;
}

// Copies the caller's structure into a zeroed full-size record, as for character formats, and
// applies it to the selection.
HRESULT CMessageDispatch::SetParaFormat(LPARAM lparam, LRESULT* plres) {
  CTxtEdit* ped = _ped;
  auto* ppf = reinterpret_cast<const PARAFORMAT2*>(lparam);
  *plres = FALSE;
  if (!ppf || !IsParaFormatSize(ppf->cbSize)) return S_OK;
  PARAFORMAT2 rec = {};
  std::memcpy(&rec, ppf, ppf->cbSize);
  CTxtSelection* psel = ped->GetSelection();
  if (!psel || ped->QueryProtected(EM_SETPARAFORMAT, 0, lparam, psel)) return S_OK;
  // A plain-text engine leaves the selection's paragraphs as they are and still counts as
  // successful.
  HRESULT hr = ped->IsRich() ? psel->SetParaFormat(_publdr, &rec) : S_OK;
  // With no text apart from the final mark, the default format is changed as well, and its outcome
  // replaces the earlier one.
  if (!ped->GetAdjustedLength()) hr = ped->SetDefaultParaFormat(&rec);
  *plres = SUCCEEDED(hr);
  return S_OK;
}

// Streams text out of or into the selection or the whole text. Without a selection object,
// SFF_SELECTION falls back to the whole text.
HRESULT CMessageDispatch::Stream(UINT msg, DWORD flags, LPARAM lparam, LRESULT* plres) {
  CTxtEdit* ped = _ped;
  auto* pes = reinterpret_cast<EDITSTREAM*>(lparam);
  *plres = 0;
  if (!pes) return S_OK;
  CTxtSelection* psel = ped->GetSelection();
  if (msg == EM_STREAMOUT) {
    if ((flags & SFF_SELECTION) && psel) {
      *plres = StreamOut(flags, pes, ped, psel);
    } else {
      // Streaming out covers the full length, final paragraph mark included; the range used for
      // streaming in stops short of that mark.
      CTxtRange rg(ped, ped->GetTextLength(), ped->GetTextLength());
      *plres = StreamOut(flags, pes, ped, &rg);
    }
    return S_OK;
  }
  CTxtRange rgAll(ped, ped->GetAdjustedLength(), ped->GetAdjustedLength());
  CTxtRange* prg = (flags & SFF_SELECTION) && psel ? static_cast<CTxtRange*>(psel) : &rgAll;
  // Replacing the whole text empties the undo and redo stacks before anything is read, even if the
  // protection check below then refuses the stream.
  if (!(flags & SFF_SELECTION)) ped->ClearUndoStacks();
  if (ped->QueryProtected(EM_STREAMIN, flags, lparam, prg)) {
    ped->Beep();
    return S_OK;
  }
  CDisplay* pdp = ped->GetDisplay();
  // The display stays frozen while the text arrives, so the view is brought up to date once at the
  // end.
  if (pdp) pdp->Freeze();
  *plres = StreamIn(_publdr, ped, prg, flags, pes, FALSE);
  if (pdp) pdp->Unfreeze();
  // With the focus, the selection is marked for an update.
  if (ped->_state & TES_FOCUS) ped->_state |= TES_UPDATESEL;
  return S_OK;
}

// Lays out and draws text for a device through a printer view that is kept between requests. A
// request without a range structure frees the view; a band request draws the page laid out last;
// any other request formats one page and answers the position where the next begins, or -1 when it
// cannot start.
HRESULT CMessageDispatch::FormatRange(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plres) {
  CTxtEdit* ped = _ped;
  if (msg == EM_FORMATRANGE && !lparam) {
    delete ped->_pdpPrinter;
    ped->_pdpPrinter = nullptr;
    *plres = ped->GetTextLength();
    return S_OK;
  }
  if (msg == EM_DISPLAYBAND) {
    // The band of the page the last range-formatting request laid out.
    auto* pprinter = ped->_pdpPrinter ? ped->_pdpPrinter->AsPrinter() : nullptr;
    auto* prc = reinterpret_cast<const RECT*>(lparam);
    *plres = FALSE;
    // A band can be drawn only after a format request has left its DC in the view.
    if (!pprinter || !prc || !pprinter->LastRenderDC()) return S_OK;
    if (pprinter->AttachDC(pprinter->LastRenderDC())) {
      pprinter->RenderPage(*prc);
      *plres = TRUE;
    }
    // Detaches whether or not attaching succeeded, as the format path below also does.
    pprinter->DetachDC();
    return S_OK;
  }
  auto* pfr = reinterpret_cast<const FORMATRANGE*>(lparam);
  *plres = -1;
  if (!ped->_pdpPrinter) {
    ped->_pdpPrinter = CreateView(ped, ViewKind::kPrinter);
    // A view that fails to initialise is deleted and the pointer cleared, so the next request
    // tries again.
    if (ped->_pdpPrinter && ped->_pdpPrinter->Init() != S_OK) {
      delete ped->_pdpPrinter;
      ped->_pdpPrinter = nullptr;
    }
  }
  auto* pprinter = ped->_pdpPrinter ? ped->_pdpPrinter->AsPrinter() : nullptr;
  if (!pprinter || !pfr->hdc) return S_OK;
  // The flags are 3 when wparam asks for drawing and 2 when the page is only measured.
  pprinter->SetFormatRequest(pfr->rc, pfr->rcPage, (wparam ? 1 : 0) | 2);
  // Null is passed when there is no target device or it is the rendering DC itself; only a
  // separate device is handed over for measuring.
  if (!pprinter->SetMeasureDevice(pfr->hdcTarget && pfr->hdcTarget != pfr->hdc ? pfr->hdcTarget : nullptr)) return S_OK;
  if (!pprinter->AttachDC(pfr->hdc)) {
    pprinter->DetachDC();
    return S_OK;
  }
  LONG cpNext = pprinter->FormatPage(pfr->chrg.cpMin, pfr->chrg.cpMax);
  // Drawing needs both the caller's request and a page that was formatted; a negative position
  // means there is nothing to draw.
  if (wparam && cpNext >= 0) {
    // The render rectangle, from twips to the rendering device's pixels.
    LONG dxp = pprinter->GetDxpInch(), dyp = pprinter->GetDypInch();
    // There are 1440 twips in an inch: 720 twips at 300 pixels per inch become 150 pixels.
    RECT band = {MulDiv(pfr->rc.left, dxp, 1440), MulDiv(pfr->rc.top, dyp, 1440), MulDiv(pfr->rc.right, dxp, 1440),
                 MulDiv(pfr->rc.bottom, dyp, 1440)};
    pprinter->RenderPage(band);
  }
  pprinter->DetachDC();
  *plres = cpNext;
  return S_OK;
}

// Routes one message to its handler. The result starts at 0, so cases that only return S_OK answer
// 0. S_FALSE asks the host for its default processing. The display and host pointers are read once
// at the top and either may be null, so cases test them or go through NeedActive first.
HRESULT CMessageDispatch::Dispatch(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plres) {
  CTxtEdit* ped = _ped;
  CDisplay* pdp = ped->GetDisplay();
  IVelmQuor* phost = ped->GetHost();
  *plres = 0;
  HRESULT hr = S_OK;
  // Restarts the draw countdown: the masked bits are cleared and 3 is written from bit 2 upwards,
  // leaving the other state bits alone.
  auto countdown = [ped]() { ped->_state2 = static_cast<WORD>((ped->_state2 & ~TES2_DRAWCOUNTMASK) | (3u << 2)); };
  auto rememberPoint = [ped](LPARAM lp) {
    // The macros sign-extend each half, so points left of or above the window stay negative.
    ped->_xMouse = GET_X_LPARAM(lp);
    ped->_yMouse = GET_Y_LPARAM(lp);
  };
  switch (msg) {
    // ---- window and focus ----
    case WM_SIZE:
      countdown();
      return S_FALSE;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_CONTEXTMENU:
      return HandleInputMessage(ped, msg, wparam, lparam, plres);
    case WM_SETTEXT:
      hr = ped->TxSetText(reinterpret_cast<LPCWSTR>(lparam));
      *plres = SUCCEEDED(hr);
      return hr;
    case WM_GETTEXT: {
      // wparam counts characters including the terminator, and each takes two bytes: 10 gives 20
      // bytes and at most 9 characters of text.
      GETTEXTEX gt = {static_cast<DWORD>(wparam * 2), GT_USECRLF, 1200, nullptr, nullptr};
      *plres = GetTextEx(ped, &gt, reinterpret_cast<WCHAR*>(lparam));
      return S_OK;
    }
    case WM_GETTEXTLENGTH: {
      // Uses the same CR LF rule as WM_GETTEXT, so the answer plus one is the buffer size that
      // message needs for the whole text.
      GETTEXTLENGTHEX gtl = {GTL_USECRLF | GTL_PRECISE | GTL_NUMCHARS, 1200};
      *plres = GetTextLengthEx(ped, &gtl);
      return S_OK;
    }
    case WM_ERASEBKGND:
      *plres = 1;
      return S_OK;
    case WM_SYSCOLORCHANGE:
      if (phost) phost->TxInvalidateRect(nullptr, FALSE);
      return S_OK;
    case WM_MOUSEACTIVATE:
      *plres = MA_ACTIVATE;
      // If the focus is not in a child of the given window, the next left click has to ask the
      // host for the focus first.
      if (!IsChild(reinterpret_cast<HWND>(wparam), GetFocus())) ped->_state |= TES_FOCUSONCLICK;
      return S_OK;
    case WM_SETFONT: {
      LOGFONTW lf = {};
      HFONT hfont = reinterpret_cast<HFONT>(wparam);
      if (!hfont || !GetObjectW(hfont, sizeof(lf), &lf)) {
        *plres = FALSE;
        return S_OK;
      }
      CCharFormat cf = {};
      cf.cbSize = sizeof(CHARFORMAT2W);
      QuorFontData font = {lf.lfHeight,  lf.lfWeight,         lf.lfItalic,   lf.lfUnderline, lf.lfStrikeOut,
                           lf.lfCharSet, lf.lfPitchAndFamily, lf.lfFaceName, QuorLib().yPerInchScreen};
      if (InitCharFormatFromFont(&cf, &font) != S_OK) {
        *plres = FALSE;
        return S_OK;
      }
      // Everything except the colour comes from the font, so the default text colour survives.
      cf.dwMask = CFM_ALL2 & ~CFM_COLOR;
      return SetCharFormat(SCF_DEFAULT, reinterpret_cast<LPARAM>(static_cast<CHARFORMAT2W*>(&cf)), plres);
    }
    case WM_GETFONT:
      return S_OK;
    case WM_INPUTLANGCHANGEREQUEST:
      // An engine held to one code page swallows the request unless wparam is 1. Otherwise the
      // input layer sees it and S_FALSE lets the host carry on with the change.
      if ((ped->_state2 & TES2_SINGLECODEPAGE) && wparam != 1) return S_OK;
      HandleInputMessage(ped, msg, wparam, lparam, plres);
      *plres = 0;
      return S_FALSE;

    // ---- selection ----
    case EM_GETSEL: {
      LONG cpMin = 0, cpMost = 0;
      if (CTxtSelection* psel = ped->GetSelection()) psel->GetRange(cpMin, cpMost);
      // Either output pointer may be null. The packed result has only 16 bits for each end, so an
      // end above 65535 answers -1 and the full values come through the pointers.
      if (wparam) *reinterpret_cast<DWORD*>(wparam) = static_cast<DWORD>(cpMin);
      if (lparam) *reinterpret_cast<DWORD*>(lparam) = static_cast<DWORD>(cpMost);
      *plres = cpMost > 0xFFFF ? -1 : static_cast<LRESULT>(MAKELONG(cpMin, cpMost));
      return S_OK;
    }
    case EM_SETSEL:
      SetSel(static_cast<LONG>(wparam), static_cast<LONG>(lparam));
      return S_OK;
    case EM_SETSEL16:
      // The halves are sign-extended, so 0xFFFF arrives as -1 and keeps its special meaning in
      // SetSel.
      SetSel(static_cast<SHORT>(LOWORD(lparam)), static_cast<SHORT>(HIWORD(lparam)));
      return S_OK;
    case EM_EXGETSEL: {
      auto* pcr = reinterpret_cast<CHARRANGE*>(lparam);
      if (pcr) {
        *pcr = CHARRANGE{0, 0};
        if (CTxtSelection* psel = ped->GetSelection()) psel->GetRange(pcr->cpMin, pcr->cpMax);
      }
      return S_OK;
    }
    case EM_EXSETSEL: {
      auto* pcr = reinterpret_cast<const CHARRANGE*>(lparam);
      if (!pcr) return S_OK;
      SetSel(pcr->cpMin, pcr->cpMax);
      LONG cpMin = 0, cpMost = 0;
      // The end is read back from the selection, so a request ending at -1 answers a real
      // position.
      if (CTxtSelection* psel = ped->GetSelectionIfAny()) psel->GetRange(cpMin, cpMost);
      *plres = cpMost;
      return S_OK;
    }
    case EM_SELECTIONTYPE:
      if (CTxtSelection* psel = ped->GetSelection()) *plres = psel->GetSelectionType(nullptr);
      return S_OK;
    case EM_HIDESELECTION:
      return ped->HandleProperty(5, wparam != 0);
    case EM_SCROLLCARET:
      if (CTxtSelection* psel = ped->GetSelectionIfAny()) psel->UpdateSelectionView(TRUE);
      return S_OK;
    case EM_GETSELTEXT: {
      auto* pbuf = reinterpret_cast<WCHAR*>(lparam);
      CTxtSelection* psel = ped->GetSelection();
      if (!pbuf || !psel) return S_OK;
      LONG cpMin, cpMost;
      // The buffer must hold the selected characters plus a terminator; its size is not passed
      // with the message.
      LONG cch = psel->GetRange(cpMin, cpMost);
      CPlainTxtPosition tp(ped, cpMin);
      LONG n = tp.CopyText(cch, pbuf);
      pbuf[n] = 0;
      *plres = n;
      return S_OK;
    }
    case EM_GETTEXTRANGE: {
      // The buffer is not probed: a non-null one is taken to hold the range and a terminator.
      auto* ptr = reinterpret_cast<TEXTRANGEW*>(lparam);
      if (!ptr || !ptr->lpstrText) return S_OK;
      LONG cpMin = ptr->chrg.cpMin, cpMost = ptr->chrg.cpMax;
      // Only the exact pair 0 and -1 stands for the whole text; other negative, empty or reversed
      // ranges copy nothing.
      if (cpMin == 0 && cpMost == -1) cpMost = ped->GetTextLength();
      if (cpMin < 0 || cpMost <= cpMin) return S_OK;
      // An end past the text is cut back: 5 to 100 in a text of 20 copies 15 characters and a
      // terminator, and answers 15.
      cpMost = std::min(cpMost, ped->GetTextLength());
      if (cpMin >= cpMost) return S_OK;
      CPlainTxtPosition tp(ped, cpMin);
      LONG n = tp.CopyText(cpMost - cpMin, ptr->lpstrText);
      ptr->lpstrText[n] = 0;
      *plres = n;
      return S_OK;
    }

    // ---- text, modification, limits ----
    case EM_GETMODIFY:
      *plres = (ped->_state & TES_MODIFIED) ? -1 : 0;
      return S_OK;
    case EM_SETMODIFY:
      if (wparam) ped->_state |= TES_MODIFIED; else ped->_state &= ~TES_MODIFIED;
      return S_OK;
    // These messages are accepted without any effect and answer 0.
    case EM_SETHANDLE:
    case EM_GETHANDLE:
    case EM_FMTLINES:
    case EM_SETTABSTOPS:
      return S_OK;
    case EM_REPLACESEL: {
      CTxtSelection* psel = ped->GetSelection();
      if (!psel) return S_OK;
      if (ped->QueryProtected(EM_REPLACESEL, wparam, lparam, psel)) return S_OK;
      IUndoBuilder* publdr = _publdr;
      // A replacement that cannot be undone clears both stacks first, because older actions would
      // no longer match the changed text.
      if (!wparam) {
        ped->ClearUndoStacks();
        publdr = nullptr;
      }
      auto* psz = reinterpret_cast<const WCHAR*>(lparam);
      // A null string counts as empty text.
      LONG cch = 0;
      if (psz)
        while (psz[cch]) cch++;
      *plres = psel->InsertText(cch, psz, TRUE, publdr);
      return S_OK;
    }
    case EM_LIMITTEXT:
      // A limit of 0 means the default of 65536. EM_EXLIMITTEXT follows the same rule but reads
      // its limit from lparam.
      ped->_cchTextMost = wparam ? static_cast<LONG>(wparam) : kLimitTextDefault;
      return S_OK;
    case EM_EXLIMITTEXT:
      ped->_cchTextMost = lparam ? static_cast<LONG>(lparam) : kLimitTextDefault;
      return S_OK;
    case EM_GETLIMITTEXT:
      *plres = ped->_cchTextMost;
      return S_OK;
    case EM_GETTEXTEX:
      *plres = GetTextEx(ped, reinterpret_cast<const GETTEXTEX*>(wparam), reinterpret_cast<WCHAR*>(lparam));
      return S_OK;
    case EM_GETTEXTLENGTHEX:
      *plres = GetTextLengthEx(ped, reinterpret_cast<const GETTEXTLENGTHEX*>(wparam));
      return S_OK;
    case EM_FINDTEXT:
    case EM_FINDTEXTEX:
    {
      BOOL fBad = FALSE;
      *plres = Find(msg, static_cast<DWORD>(wparam), lparam, &fBad);
      return fBad ? E_INVALIDARG : S_OK;
    }
    case EM_FINDWORDBREAK: {
      LONG cp = std::clamp<LONG>(static_cast<LONG>(lparam), 0, ped->GetTextLength());
      CPlainTxtPosition tp(ped, cp);
      INT code = static_cast<INT>(wparam);
      LONG r = tp.FindWordBreak(code);
      *plres = (code == WB_ISDELIMITER || code == WB_CLASSIFY) ? r : tp.GetCp();
      return S_OK;
    }
    case EM_SETWORDBREAKPROC:
      // No procedure means the built-in one again.
      ped->_pfnWB = lparam ? reinterpret_cast<EDITWORDBREAKPROCW>(lparam) : DefaultWordBreakProc;
      return S_OK;
    // The built-in procedure is reported as 0, the value that restores it when passed to
    // EM_SETWORDBREAKPROC.
    case EM_GETWORDBREAKPROC:
      *plres = ped->_pfnWB == DefaultWordBreakProc ? 0 : reinterpret_cast<LRESULT>(ped->_pfnWB);
      return S_OK;

    // ---- formats ----
    case EM_GETCHARFORMAT: {
      auto* pcf = reinterpret_cast<CHARFORMAT2W*>(lparam);
      if (!pcf || !IsCharFormatSize(pcf->cbSize)) return S_OK;
      CCharFormat cf = {};
      cf.cbSize = sizeof(CHARFORMAT2W);
      CTxtSelection* psel = (wparam & SCF_SELECTION) ? ped->GetSelection() : nullptr;
      if (psel) {
        // Asked for the selection, the format comes from there; otherwise, or without a selection
        // object, the engine's default is used.
        psel->GetCharFormat(&cf);
      } else if (const CCharFormat* pdef = ped->GetCharFormat(-1)) {
        CopyCharFormatOut(&cf, pdef);
      }
      // The caller's size is saved because the copy overwrites it with the full structure's size.
      // Only that many bytes are written.
      UINT cb = pcf->cbSize;
      std::memcpy(pcf, &cf, cb);
      pcf->cbSize = cb;
      // For the short structure, mask and effect bits belonging to fields it does not have are
      // removed.
      if (cb == sizeof(CHARFORMATW)) {
        pcf->dwMask &= CFM_ALL;
        pcf->dwEffects &= CFM_EFFECTS;
      }
      *plres = pcf->dwMask;
      return S_OK;
    }
    case EM_SETCHARFORMAT:
      return SetCharFormat(static_cast<DWORD>(wparam), lparam, plres);
    case EM_GETPARAFORMAT: {
      auto* ppf = reinterpret_cast<PARAFORMAT2*>(lparam);
      if (!ppf || !IsParaFormatSize(ppf->cbSize)) return S_OK;
      CParaFormat pf = {};
      pf.cbSize = sizeof(PARAFORMAT2);
      if (CTxtSelection* psel = ped->GetSelection())
        psel->GetParaFormat(&pf);
      else if (const CParaFormat* pdef = ped->GetParaFormat(-1))
        CopyParaFormatOut(&pf, pdef);
      // Works like the character format above: keep the size, copy only that much, then trim the
      // mask for the short structure.
      UINT cb = ppf->cbSize;
      std::memcpy(ppf, &pf, cb);
      ppf->cbSize = cb;
      if (cb == sizeof(PARAFORMAT)) ppf->dwMask &= PFM_ALL;
      *plres = ppf->dwMask;
      return S_OK;
    }
    case EM_SETPARAFORMAT:
      return SetParaFormat(lparam, plres);
    case EM_GETEVENTMASK:
      *plres = ped->_dwEventMask;
      return S_OK;
    case EM_SETEVENTMASK:
      *plres = ped->_dwEventMask;
      ped->_dwEventMask = static_cast<DWORD>(lparam);
      // A host that has just asked for resize requests gets one at once, without waiting for the
      // next change.
      if ((ped->_dwEventMask & ENM_REQUESTRESIZE) && pdp) pdp->RequestResize();
      return S_OK;

    // ---- undo ----
    case EM_CANUNDO:
      *plres = ped->GetUndoMgr() ? ped->GetUndoMgr()->CanExecute() : 0;
      return S_OK;
    case EM_CANREDO:
      *plres = ped->GetRedoMgr() ? ped->GetRedoMgr()->CanExecute() : 0;
      return S_OK;
    case EM_UNDO:
    case WM_UNDO:
      return Undo(FALSE, plres);
    case EM_REDO:
      return Undo(TRUE, plres);
    case EM_EMPTYUNDOBUFFER:
      ped->ClearUndoStacks();
      return S_OK;
    case EM_GETUNDONAME:
    case EM_GETREDONAME: {
      IUndoMgr* p = msg == EM_GETUNDONAME ? ped->GetUndoMgr() : ped->GetRedoMgr();
      *plres = p ? p->GetNameId(reinterpret_cast<IAntiEvent*>(wparam)) : 0;
      return S_OK;
    }
    case EM_STOPGROUPTYPING:
      if (IUndoMgr* p = ped->GetUndoMgr()) {
        // With an action given, the typing group is closed only while that action is still on top
        // of the stack; a null wparam closes it regardless.
        if (!wparam || reinterpret_cast<IAntiEvent*>(wparam) == p->PeekTop()) p->StopGroupTyping();
      }
      return S_OK;
    case EM_SETUNDOLIMIT:
      return SetUndoLimit(static_cast<LONG>(wparam), plres);
    case EM_SETTEXTMODE:
      return SetTextMode(static_cast<DWORD>(wparam), plres);
    case EM_GETTEXTMODE: {
      auto* pundo = static_cast<CUndoStack*>(ped->GetUndoMgr());
      *plres = (ped->IsRich() ? TM_RICHTEXT : TM_PLAINTEXT) |
               (pundo && pundo->IsSingleLevel() ? TM_SINGLELEVELUNDO : TM_MULTILEVELUNDO);
      return S_OK;
    }

    // ---- streams ----
    case EM_STREAMIN:
    case EM_STREAMOUT:
      return Stream(msg, static_cast<DWORD>(wparam), lparam, plres);

    // ---- languages ----
    case EM_SETLANGOPTIONS: {
      const QuorLibraryState& L = QuorLib();
      // Options are stored only for the features found at load. The result is 1 when at least one
      // group could be applied.
      if (L.fHaveKeyboard) {
        if (lparam & IMF_AUTOKEYBOARD) ped->_state |= TES_AUTOKEYBOARD; else ped->_state &= ~TES_AUTOKEYBOARD;
        if (lparam & IMF_AUTOFONT) ped->_state |= TES_AUTOFONT; else ped->_state &= ~TES_AUTOFONT;
        if (lparam & IMF_IMEALWAYSSENDNOTIFY) ped->_state2 |= TES2_IMEALWAYSNOTIFY;
        else ped->_state2 &= ~TES2_IMEALWAYSNOTIFY;
        *plres = 1;
      }
      if (L.fHaveIME) {
        if (lparam & IMF_IMECANCELCOMPLETE) ped->_state |= TES_IMECANCELCOMPLETE;
        else ped->_state &= ~TES_IMECANCELCOMPLETE;
        *plres = 1;
      }
      return S_OK;
    }
    case EM_GETLANGOPTIONS: {
      const QuorLibraryState& L = QuorLib();
      LRESULT r = 0;
      // Reports the same bits under the same conditions, so an option that could not be set is
      // never reported.
      if (L.fHaveKeyboard) {
        if (ped->_state & TES_AUTOFONT) r |= IMF_AUTOFONT;
        if (ped->_state & TES_AUTOKEYBOARD) r |= IMF_AUTOKEYBOARD;
        if (ped->_state2 & TES2_IMEALWAYSNOTIFY) r |= IMF_IMEALWAYSSENDNOTIFY;
      }
      if (L.fHaveIME && (ped->_state & TES_IMECANCELCOMPLETE)) r |= IMF_IMECANCELCOMPLETE;
      *plres = r;
      return S_OK;
    }
    case EM_GETAUTOURLDETECT:
      *plres = GetAutoUrlDetect(ped);
      return S_OK;
    case EM_AUTOURLDETECT:
      *plres = SetAutoUrlDetect(ped, wparam);
      return S_OK;

    // ---- layout: the view answers ----
    case EM_SCROLL:
      if (!pdp) return S_OK;
      *plres = pdp->VScrollCommand(static_cast<WORD>(wparam), 0);
      return S_OK;
    case EM_LINESCROLL:
      if (pdp) {
        if (lparam) pdp->ScrollLines(static_cast<LONG>(lparam));
        // Horizontal steps are average character widths of the system font: 3 characters of 7
        // pixels scroll 21 pixels from the current place.
        if (wparam)
          pdp->ScrollTo(pdp->GetXScroll() + static_cast<LONG>(wparam) * QuorLib().sysFontAveCharWidth,
                        pdp->GetYScroll(), FALSE, FALSE);
      }
      *plres = (ped->HostPropertyBits(TXTBIT_MULTILINE) & TXTBIT_MULTILINE) != 0;
      return S_OK;
    case EM_GETLINECOUNT:
      if (!NeedActive(&hr)) return hr;
      // Lines may not be measured to the end yet, so measuring is finished first; otherwise the
      // count would cover only part of the text.
      pdp->EnsureMeasured(ped->GetTextLength(), -1);
      *plres = pdp->GetLineCount();
      return S_OK;
    case EM_LINEINDEX: {
      if (!NeedActive(&hr)) return hr;
      LONG line = static_cast<LONG>(wparam);
      // Line -1 means the line that holds the caret. At a wrap, one position belongs to two lines,
      // and the selection's end-of-line flag settles which is meant.
      if (line == -1) {
        CTxtSelection* psel = ped->GetSelection();
        line = pdp->LineIndexOfCp(psel ? psel->GetCp() : 0, psel && (psel->GetSelFlags() & SELF_EOLSIDE));
      }
      *plres = line >= 0 && pdp->EnsureLineMeasured(line) ? pdp->GetLineCpAndY(line, nullptr) : -1;
      return S_OK;
    }
    case EM_LINELENGTH: {
      if (!NeedActive(&hr)) return hr;
      LONG cp = static_cast<LONG>(wparam);
      // A negative position asks for the unselected characters on the lines that the selection
      // touches.
      if (cp < 0) {
        CTxtSelection* psel = ped->GetSelection();
        *plres = psel ? psel->UnselectedCharsOnLines() : 0;
        return S_OK;
      }
      if (cp > ped->GetTextLength()) return S_OK;
      LONG line = pdp->LineIndexOfCp(cp, FALSE);
      LONG cpStart = pdp->GetLineCpAndY(line, nullptr);
      if (cpStart < 0) return S_OK;
      // The line runs up to the next line's start, or to the end of the text when there is no next
      // line.
      LONG cpNext = pdp->GetLineCpAndY(line + 1, nullptr);
      if (cpNext < 0) cpNext = ped->GetTextLength();
      // Steps back over the line's closing marks but never past its start. A line from 10 whose
      // successor starts at 18, ended by CR LF, has length 6.
      CPlainTxtPosition tp(ped, cpNext);
      while (tp.GetCp() > cpStart && IsASCIIEOP(tp.GetPrevChar())) tp.MoveBy(-1);
      *plres = tp.GetCp() - cpStart;
      return S_OK;
    }
    case EM_GETLINE: {
      if (!NeedActive(&hr)) return hr;
      auto* pbuf = reinterpret_cast<WCHAR*>(lparam);
      if (!pbuf) return S_OK;
      // The first WORD of the buffer holds its capacity on entry and must be read before the text
      // overwrites it.
      LONG cchMax = *reinterpret_cast<WORD*>(pbuf);
      *plres = cchMax ? pdp->CopyLineText(static_cast<LONG>(wparam), pbuf, cchMax) : 0;
      return S_OK;
    }
    case EM_GETFIRSTVISIBLELINE:
      if (!NeedActive(&hr)) return hr;
      *plres = pdp->GetFirstVisibleLine();
      return S_OK;
    case EM_GETTHUMB: {
      LONG pos = 0;
      BOOL fEnabled = FALSE;
      ped->TxGetVScroll(nullptr, nullptr, &pos, nullptr, &fEnabled);
      *plres = fEnabled ? pos : 0;
      return S_OK;
    }
    case EM_POSFROMCHAR: {
      if (!NeedActive(&hr)) return hr;
      LONG cp = static_cast<LONG>(wparam);
      POINT pt = {0, 0};
      // The position is clamped so that a valid text pointer can be built; the unclamped value is
      // then tested, and anything outside the text answers -1.
      CRchTxtPtr rtp(ped, std::clamp<LONG>(cp, 0, ped->GetTextLength()));
      if (cp < 0 || cp > ped->GetTextLength() || pdp->PointFromCp(rtp, nullptr, FALSE, &pt, nullptr, TA_DISPLAY_TOP) < 0)
        *plres = -1;
      else
        *plres = static_cast<LRESULT>(MAKELONG(pt.x, pt.y));
      return S_OK;
    }
    case EM_CHARFROMPOS: {
      // The failure result is -1 here, since 0 would be a valid text position.
      if (!NeedActive(&hr)) {
        *plres = -1;
        return hr;
      }
      auto* ppt = reinterpret_cast<const POINTL*>(lparam);
      if (!ppt) {
        *plres = -1;
        return E_FAIL;
      }
      *plres = pdp->CpFromPoint(POINT{ppt->x, ppt->y}, nullptr, nullptr, nullptr, FALSE);
      return *plres == -1 ? E_FAIL : S_OK;
    }
    case EM_LINEFROMCHAR:
    case EM_EXLINEFROMCHAR: {
      if (!NeedActive(&hr)) return hr;
      LONG cp = static_cast<LONG>(msg == EM_LINEFROMCHAR ? wparam : lparam);
      BOOL fAtEnd = FALSE;
      if (cp < 0) {
        CTxtSelection* psel = ped->GetSelection();
        cp = psel ? psel->GetCp() : 0;
        // A negative position stands for the caret. When characters are selected, or the caret
        // sits at a line's end, the earlier of two adjoining lines is meant.
        fAtEnd = psel && (psel->GetCch() || (psel->GetSelFlags() & SELF_EOLSIDE));
      }
      cp = std::min(cp, ped->GetTextLength());
      LONG line = pdp->LineIndexOfCp(cp, fAtEnd);
      *plres = line < 0 ? 0 : line;
      return S_OK;
    }
    case EM_PRIVATE_LINESTART:
      if (!NeedActive(&hr)) return hr;
      if (lparam) pdp->GetLineStart(static_cast<LONG>(wparam), reinterpret_cast<LONG*>(lparam));
      return S_OK;
    case EM_PRIVATE_TEXTLENGTH:
      if (!NeedActive(&hr)) return hr;
      if (lparam) pdp->GetTextLimit(reinterpret_cast<LONG*>(lparam));
      return S_OK;
    case EM_PRIVATE_SELECTFROMCP:
    case EM_PRIVATE_SELECTTOEND: {
      rememberPoint(lparam);
      countdown();
      CTxtSelection* psel = ped->GetSelection();
      if (!pdp || !psel) return S_OK;
      LONG cpAt = pdp->CpFromPoint(POINT{ped->_xMouse, ped->_yMouse}, nullptr, nullptr, nullptr, FALSE);
      // A point that hits no text counts as the start of the text.
      if (cpAt < 0) cpAt = 0;
      if (msg == EM_PRIVATE_SELECTFROMCP)
        psel->SetSelection(cpAt, static_cast<LONG>(LOWORD(wparam)));
      else
        psel->SetSelection(ped->GetTextLength(), cpAt);
      return S_OK;
    }
    case EM_PRIVATE_LINERECT: {
      rememberPoint(lparam);
      countdown();
      auto* prc = reinterpret_cast<RECT*>(wparam);
      if (pdp && prc) {
        // The point's y counts from the view's top inset.
        RECT inset;
        ped->GetViewInsetPixels(pdp, &inset);
        pdp->LineRectAtY(ped->_yMouse - inset.top, prc);
      }
      return S_OK;
    }
    case WM_HSCROLL:
      // Horizontal scrolling needs an active view and answers an error without one; vertical
      // scrolling, below, needs only a view.
      if (!NeedActive(&hr)) return hr;
      *plres = pdp->HScrollCommand(LOWORD(wparam), HIWORD(wparam));
      return S_OK;
    case WM_VSCROLL:
      if (!pdp) return S_OK;
      *plres = pdp->VScrollCommand(LOWORD(wparam), HIWORD(wparam));
      return S_OK;
    case EM_REQUESTRESIZE:
      if (pdp) pdp->RequestResize();
      return S_OK;
    case EM_SETTARGETDEVICE:
      if (pdp)
        *plres = pdp->SetWrapDevice(reinterpret_cast<HDC>(wparam), std::min<LONG>(static_cast<LONG>(lparam), 0x7FFFFF));
      return S_OK;
    case EM_FORMATRANGE:
    case EM_DISPLAYBAND:
      if (!NeedActive(&hr)) return hr;
      return FormatRange(msg, wparam, lparam, plres);

    // ---- input: the dispatcher's part, then the input layer ----
    case WM_TIMER:
      // The background measuring timer belongs to the view and stops here; other timers go to the
      // input layer. Both paths answer S_FALSE.
      if (wparam == RETID_BGND_RECALC && pdp) {
        pdp->StepBackgroundMeasure();
        return S_FALSE;
      }
      HandleInputMessage(ped, msg, wparam, lparam, plres);
      return S_FALSE;
    case WM_MOUSEMOVE:
      countdown();
      return HandleInputMessage(ped, msg, wparam, lparam, plres);
    case WM_LBUTTONDOWN:
      // Takes the focus that WM_MOUSEACTIVATE noted as missing before the click is handled, then
      // clears the note so it happens once.
      if (ped->_state & TES_FOCUSONCLICK) {
        if (phost) phost->TxSetFocus();
        ped->_state &= ~TES_FOCUSONCLICK;
      }
      return HandleInputMessage(ped, msg, wparam, lparam, plres);
    case WM_NCMBUTTONDOWN:
      return HandleInputMessage(ped, WM_MBUTTONDOWN, wparam, lparam, plres);
    case WM_MOUSEWHEEL:
      // Wheel turns with Shift or Ctrl held are consumed without scrolling.
      if (LOWORD(wparam) & (MK_SHIFT | MK_CONTROL)) return S_OK;
      return HandleInputMessage(ped, msg, wparam, lparam, plres);
    case WM_SYSCHAR:
      // Bit 29 is set while Alt is down. Alt+Backspace is consumed here; every other system
      // character goes to the host.
      if ((lparam & (1 << 29)) && wparam == VK_BACK) return S_OK;
      return S_FALSE;
    case WM_IME_CHAR:
      return HandleInputMessage(ped, msg, ImeCharUnit(wparam), lparam, plres);
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
    case WM_DROPFILES:
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_NOTIFY:
    case WM_IME_COMPOSITIONFULL:
    case WM_CLEAR:
    case EM_GETIMECOMPMODE:
      return HandleInputMessage(ped, msg, wparam, lparam, plres);

    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case EM_PASTESPECIAL:
    case EM_CANPASTE:
      return Clipboard(msg, wparam, lparam, plres);
    case EM_GETOLEINTERFACE: {
      // The engine's IQuorOle with a reference, where there is somewhere to put it.
      auto** ppole = reinterpret_cast<IQuorOle**>(lparam);
      *plres = 1;
      if (!ppole) return S_OK;
      *ppole = QuorOleInterface(ped);
      // The caller receives its own reference and must release it.
      if (*ppole) (*ppole)->AddRef();
      else *plres = 0;  // out of memory
      return S_OK;
    }
    case EM_SETOLECALLBACK: {
      auto* pcb = reinterpret_cast<IQuorOleCallback*>(lparam);
      // Without a callback the object manager is not even requested, so a null pointer fails and
      // leaves an earlier callback in place.
      CObjectManager* pobjmgr = pcb ? ped->GetObjectManager() : nullptr;
      if (!pobjmgr) {
        *plres = 0;
        return E_FAIL;
      }
      pobjmgr->SetRECallback(pcb);
      *plres = 1;
      return S_OK;
    }

    default:
      return S_FALSE;
  }
}
