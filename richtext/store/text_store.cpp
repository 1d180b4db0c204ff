/*
 * Stores the text as an array of gap-buffer blocks and gives a cursor that reads, searches and
 * edits across them. The cursor holds a text position together with a block index and an offset in
 * that block, and an edit has to keep all three, the block's count and the store's total in step.
 * ReplaceText is the full edit path: it records undo data while the old text is still there,
 * overwrites in place, then hands any rest to InsertText or DeleteText. InsertText grows a block
 * or spreads the text over several, and DeleteText removes and merges blocks. Queries that must
 * not move the caller's cursor work on a copy of it. Paragraph code treats CR LF and CR CR LF as
 * single marks.
 */
#include "richtext/store/text_store.h"

#include <algorithm>
#include <cstring>

#include "richtext/engine/text_edit.h"
#include "richtext/base/system_calls.h"
#include "richtext/store/undo.h"

// ---- blocks

BOOL CTextBlock::InitBlock(DWORD cb) {
  // cb counts bytes, so 256 gives room for 128 characters. Any buffer the block already holds must
  // be freed first, because _pch is overwritten.
  _pch = static_cast<WCHAR*>(QuorAlloc(cb));
  _cch = 0;
  _ibGap = 0;
  // A failed allocation leaves a size of zero, so the block does not claim room it lacks.
  _cbBlock = _pch ? cb : 0;
  return _pch != nullptr;
}

// Frees the text but leaves the block in its array; callers that drop the block also call Remove.
void CTextBlock::FreeBlock() {
  QuorFree(_pch);
  _pch = nullptr;
  _cch = 0;
  _ibGap = 0;
  _cbBlock = 0;
}

// Text before the gap sits at the front of the buffer and the rest sits flush with its end; the
// gap is whatever _cch does not use. For 20 bytes, 6 characters and a gap at byte 4, the gap is 8
// bytes long. MoveGap(5) copies 6 bytes from offset 12 to offset 4, and the gap then starts at
// byte 10.
void CTextBlock::MoveGap(LONG ich) {
  DWORD ibNew = 2 * static_cast<DWORD>(ich);
  if (ibNew == _ibGap) return;
  DWORD cbGap = _cbBlock - 2 * static_cast<DWORD>(_cch);
  BYTE* pb = reinterpret_cast<BYTE*>(_pch);
  if (ibNew < _ibGap)
    CArrayBase::MoveBytes(pb + ibNew, _ibGap - ibNew, pb + ibNew + cbGap);
  else
    CArrayBase::MoveBytes(pb + _ibGap + cbGap, ibNew - _ibGap, pb + _ibGap);
  _ibGap = ibNew;
}

// cbNew must be at least 2 * _cch. The text behind the gap has to end at the buffer's end, so it
// moves whenever the size changes.
BOOL CTextBlock::ResizeBlock(DWORD cbNew) {
  DWORD cbAfter = 2 * static_cast<DWORD>(_cch) - _ibGap;
  if (cbNew == _cbBlock) return TRUE;
  // When shrinking, the tail moves down before the reallocation, which would otherwise cut it off.
  // When growing, it can move only afterwards, once the new room exists.
  if (cbNew < _cbBlock) {
    BYTE* pb = reinterpret_cast<BYTE*>(_pch);
    CArrayBase::MoveBytes(pb + _cbBlock - cbAfter, cbAfter, pb + cbNew - cbAfter);
    _cbBlock = cbNew;
    if (void* pv = QuorRealloc(_pch, cbNew)) _pch = static_cast<WCHAR*>(pv);  // a failed shrink is fine
    return TRUE;
  }
  void* pv = QuorRealloc(_pch, cbNew);
  // Nothing in the block has been changed yet, so the caller still has its text after a failure.
  if (!pv) return FALSE;
  BYTE* pb = static_cast<BYTE*>(pv);
  CArrayBase::MoveBytes(pb + _cbBlock - cbAfter, cbAfter, pb + cbNew - cbAfter);
  _pch = static_cast<WCHAR*>(pv);
  _cbBlock = cbNew;
  return TRUE;
}

// ---- store

void CTextStore::FreeTextBlocks() {
  // Buffers are allocated apart from the array, so they are freed before Clear drops the elements
  // that point to them.
  for (LONG i = _rgBlocks.Count(); i-- > 0;) _rgBlocks.Elem(i)->FreeBlock();
  _rgBlocks.Clear();
  _cch = 0;
}

// Gives back one format reference for each run before the run arrays go, then frees the text. The
// pointers are nulled, so a second call passes over both arrays.
void CTextStore::ReleaseTextStore() {
  if (_pCFRuns) {
    if (CCharFormatArray* pc = GetCharFormatCache())
      for (LONG i = 0; i < _pCFRuns->Count(); i++) pc->ReleaseFormat(_pCFRuns->Elem(i)->_iFormat);
    // The array's memory is returned with QuorFree rather than delete, so its destructor has to be
    // called by hand first.
    _pCFRuns->~CFormatRunArray();
    QuorFree(_pCFRuns);
    _pCFRuns = nullptr;
  }
  if (_pPFRuns) {
    if (CParaFormatArray* pc = GetParaFormatCache())
      for (LONG i = 0; i < _pPFRuns->Count(); i++) pc->ReleaseFormat(_pPFRuns->Elem(i)->_iFormat);
    _pPFRuns->~CFormatRunArray();
    QuorFree(_pPFRuns);
    _pPFRuns = nullptr;
  }
  _dwRunEpoch++;
  FreeTextBlocks();
}

// Covers LF, VT, FF, CR and the Unicode line and paragraph separators. It looks at one character,
// so both halves of CR LF qualify; use InsideEOPSequence to tell them apart.
BOOL IsEOP(WCHAR ch) { return (ch >= 10 && ch <= 13) || ch == 0x2028 || ch == 0x2029; }

// The end-of-paragraph characters plus tab and space. A no-break space does not count.
BOOL IsSentenceWhite(WCHAR ch) { return (ch >= 9 && ch <= 13) || ch == ' ' || ch == 0x2028 || ch == 0x2029; }

static BOOL IsSentenceTerminator(WCHAR ch) { return ch == '.' || ch == '!' || ch == '?'; }

// ---- position

CPlainTxtPosition::CPlainTxtPosition(CTxtEdit* ped, LONG cp) : CRunPosition(ped->GetStory()->Blocks()), _ped(ped) {
  // A position outside the text is pulled to the nearer end: 50 in a text of 20 characters becomes
  // 20.
  LONG cch = ped->GetTextLength();
  BindToCp(std::clamp<LONG>(cp, 0, cch));
}

CTextStore* CPlainTxtPosition::GetStory() const { return _ped->GetStory(); }
LONG CPlainTxtPosition::GetTextLength() const { return _ped ? _ped->GetTextLength() : 0; }

// Finds block and offset again from a text position. Needed after blocks have been added, merged
// or removed, since the old index may then name another block. If binding fails, the position
// becomes 0.
void CPlainTxtPosition::BindToCp(LONG cp) {
  if (_ped) _prgRun = _ped->GetStory()->Blocks();
  BindToPosition(cp);
  _cp = IsValid() ? cp : 0;
}

// Returns the signed distance really moved, cut short at either end of the text: from 8 in a text
// of 10, a move of 5 returns 2.
LONG CPlainTxtPosition::MoveBy(LONG cch) {
  if (!IsValid() || !cch) return 0;
  LONG cpTarget = std::clamp(_cp + cch, 0, GetTextLength());
  // A target in the first half of the way back to the start is bound afresh instead of stepped to.
  // From 1000, a move of -600 rebinds and a move of -400 steps.
  if (_cp + cch < _cp / 2) {
    BindToPosition(cpTarget);
  } else {
    AdvanceBy(cpTarget - _cp);
  }
  LONG moved = cpTarget - _cp;
  _cp = cpTarget;
  return moved;
}

// The cursor may rest at the end of a block, so the character can lie in a later one; empty blocks
// are passed over. Zero means the end of the text or an unbound cursor.
WCHAR CPlainTxtPosition::GetChar() const {
  if (!IsValid()) return 0;
  LONG i = _iRun;
  LONG ich = _ich;
  LONG c = _prgRun->Count();
  while (i < c) {
    CTextBlock* pb = BlockAt(i);
    if (ich < pb->_cch) return pb->CharAt(ich);
    i++;
    ich = 0;
  }
  return 0;
}

WCHAR CPlainTxtPosition::GetPrevChar() const {
  if (!IsValid()) return 0;
  if (_ich > 0) return BlockAt(_iRun)->CharAt(_ich - 1);
  for (LONG i = _iRun - 1; i >= 0; i--) {
    CTextBlock* pb = BlockAt(i);
    if (pb->_cch) return pb->CharAt(pb->_cch - 1);
  }
  return 0;
}

// Returns 0 outside the text. Offsets 0 and -1 are read directly; others cost a copy of the
// cursor.
WCHAR CPlainTxtPosition::CharAtOffset(LONG dcp) const {
  LONG cp = _cp + dcp;
  if (cp < 0 || cp >= GetTextLength()) return 0;
  if (dcp == 0) return GetChar();
  if (dcp == -1) return GetPrevChar();
  CPlainTxtPosition tp(*this);
  tp.MoveBy(dcp);
  return tp.GetChar();
}

// Returns the longest unbroken piece starting at the cursor, which ends at the gap or the block's
// end. With 10 characters and the gap after 4, offset 1 yields 3 characters and offset 4 yields 6.
// The pointer leads into the live buffer, so an edit makes it stale.
const WCHAR* CPlainTxtPosition::ContiguousForward(LONG* pcch) const {
  *pcch = 0;
  if (!IsValid()) return nullptr;
  LONG i = _iRun;
  LONG ich = _ich;
  while (i < _prgRun->Count() && ich >= BlockAt(i)->_cch) {
    i++;
    ich = 0;
  }
  if (i >= _prgRun->Count()) return nullptr;
  CTextBlock* pb = BlockAt(i);
  if (2 * static_cast<DWORD>(ich) < pb->_ibGap) {
    *pcch = static_cast<LONG>(pb->_ibGap / 2) - ich;
    return pb->_pch + ich;
  }
  *pcch = pb->_cch - ich;
  return pb->_pch + ich + pb->FreeChars();
}

// Returns the start of the piece that ends at the cursor, so the nearest character is the last
// one, at index *pcch - 1. With the gap after 4, offset 7 yields 3 characters and offset 4 yields
// 4.
const WCHAR* CPlainTxtPosition::ContiguousBackward(LONG* pcch) const {
  *pcch = 0;
  if (!IsValid()) return nullptr;
  LONG i = _iRun;
  LONG ich = _ich;
  while (ich == 0) {
    if (i == 0) return nullptr;
    i--;
    ich = BlockAt(i)->_cch;
  }
  CTextBlock* pb = BlockAt(i);
  LONG ichGap = static_cast<LONG>(pb->_ibGap / 2);
  if (ich <= ichGap) {
    *pcch = ich;
    return pb->_pch;
  }
  *pcch = ich - ichGap;
  return pb->_pch + ichGap + pb->FreeChars();
}

// Copies raw text, marks included, and adds no terminator. The result is less than cch when the
// text ends first.
LONG CPlainTxtPosition::CopyText(LONG cch, WCHAR* pch) const {
  CPlainTxtPosition tp(*this);
  LONG done = 0;
  while (done < cch) {
    LONG cchRun;
    const WCHAR* p = tp.ContiguousForward(&cchRun);
    if (!p || !cchRun) break;
    cchRun = std::min(cchRun, cch - done);
    std::memcpy(pch + done, p, cchRun * sizeof(WCHAR));
    done += cchRun;
    tp.MoveBy(cchRun);
  }
  return done;
}

// Unlike CopyText this moves the cursor, so a further call continues where the last one stopped. A
// negative cpLimit means up to the adjusted length. No terminator is written.
LONG CPlainTxtPosition::CopyPlainText(LONG cchBuf, LONG cpLimit, BOOL fStopAtObjects, WCHAR* pch) {
  SnapToParagraphMarkStart();
  LONG cpMost = _ped->GetAdjustedLength();
  if (cpLimit >= 0) cpMost = std::min(cpMost, cpLimit);
  LONG cch = 0;
  while (_cp < cpMost && cch < cchBuf) {
    WCHAR ch = GetChar();
    if (IsASCIIEOP(ch)) {
      // A mark is not split across buffers. With one place left the loop stops before the mark,
      // and the next call starts with it.
      if (cch + 2 > cchBuf) break;
      // The length tells the kinds apart: CR CR LF, three characters, becomes a space, while any
      // other mark is written as CR LF, even a lone CR.
      if (AdvanceOverParagraphMark() == 3) {
        pch[cch++] = ' ';
      } else {
        pch[cch++] = 13;
        pch[cch++] = 10;
      }
      continue;
    }
    if (ch == 0xFFFC) {
      if (fStopAtObjects) break;
      pch[cch++] = ' ';
      MoveBy(1);
      continue;
    }
    LONG cchRun;
    const WCHAR* p = ContiguousForward(&cchRun);
    cchRun = std::min({cchRun, cpMost - _cp, cchBuf - cch});
    LONG i = 0;
    while (i < cchRun && !IsASCIIEOP(p[i]) && p[i] != 0xFFFC) pch[cch++] = p[i++];
    // The character at the cursor was neither a mark nor an object, so at least one was copied and
    // the loop advances.
    MoveBy(i);
  }
  return cch;
}

// Returns how many characters went in, which can be fewer than cch when memory runs out. The
// cursor ends behind them. No undo is recorded here; ReplaceText does that.
LONG CPlainTxtPosition::InsertText(LONG cch, const WCHAR* pch) {
  if (cch <= 0 || !_ped) return 0;
  CTextStore* pstory = GetStory();
  CTextBlockArray* prg = pstory->Blocks();
  _prgRun = prg;
  if (prg->Count() == 0) {
    CTextBlock* pb = prg->Add(1);
    if (!pb || !pb->InitBlock(cch < cbBlockInitial / 2 ? 2 * cch : cbBlockInitial)) {
      if (pb) prg->Remove(0, 1);
      _ped->ReportOutOfMemory();
      return 0;
    }
    _iRun = 0;
    _ich = 0;
  }
  CTextBlock* pb = Block();
  LONG cchFree = pb->FreeChars();
  if (cch > cchFree) {
    // Growing is chosen when the free room plus what the block may still gain up to cbBlockMost is
    // enough. The new size leaves 256 bytes, or 128 characters, to spare if the limit allows.
    if (cch <= cchFree + (cbBlockMost - static_cast<LONG>(pb->_cbBlock)) / 2) {
      DWORD cbNew = static_cast<DWORD>(std::min(2 * (pb->_cch + cch) + 256, static_cast<LONG>(cbBlockMost)));
      if (!pb->ResizeBlock(cbNew)) {
        _ped->ReportOutOfMemory();
        return 0;
      }
    } else {
      LONG cchDone = 0;
      SplitAndInsert(cch, pch, &cchDone);
      // SplitAndInsert leaves the store's total alone, so the count is added here, also after a
      // partial insertion.
      pstory->_cch += cchDone;
      return cchDone;
    }
  }
  // With the gap at the cursor, the new text is written into its front and no existing text has to
  // move again.
  pb->MoveGap(_ich);
  std::memcpy(reinterpret_cast<BYTE*>(pb->_pch) + pb->_ibGap, pch, cch * sizeof(WCHAR));
  pb->_ibGap += 2 * cch;
  pb->_cch += cch;
  _ich += cch;
  _cp += cch;
  pstory->_cch += cch;
  return cch;
}

// Spreads a large insertion over the two halves of the current block and new middle blocks.
BOOL CPlainTxtPosition::SplitAndInsert(LONG n, const WCHAR* pch, LONG* pcchDone) {
  CTextStore* pstory = GetStory();
  CTextBlockArray* prg = pstory->Blocks();
  *pcchDone = 0;
  LONG iBlock = _iRun;
  CTextBlock* pb = BlockAt(iBlock);
  // c characters stay in the first half and a go to the second. Both halves are first topped up
  // from the new text: if c is 30 below cchSplitTopUp and n is larger, first is 30.
  LONG c = _ich;
  LONG a = pb->_cch - c;
  LONG first = std::min(n, std::max(0, cchSplitTopUp - c));
  LONG last = std::min(n - first, std::max(0, cchSplitTopUp - a));
  // What would not fill a whole middle share is pushed into the halves as far as they have room,
  // which avoids a small extra block.
  LONG r = (n - first - last) % cchMiddleShare;
  if (r > 0) {
    LONG add = std::min(r, std::max(0, cchMiddleShare - first - c));
    first += add;
    r -= add;
    last += std::min(r, std::max(0, cchMiddleShare - last - a));
  }
  LONG m = n - first - last;

  // The second half: the a characters at the end of a new buffer, gap at 0.
  LONG cchSecond = std::min(a + last + cchGapSlack, static_cast<LONG>(cchBlockSplitMost));
  WCHAR* pchSecond = nullptr;
  DWORD cbSecond = 0;
  // While streaming, a large buffer is tried first and the request shrinks step by step to the
  // bare need. The cursor ends in this second half, so the next piece finds room there.
  if (pstory->_fStreaming) {
    DWORD cbNeed = 2 * static_cast<DWORD>(cchSecond);
    for (DWORD cb = cbBlockMost; !pchSecond; cb -= cbStreamStep) {
      // The second test keeps the unsigned size from wrapping below zero at the next subtraction.
      if (cb <= cbNeed || cb < static_cast<DWORD>(cbStreamStep)) cb = cbNeed;
      pchSecond = static_cast<WCHAR*>(QuorAlloc(cb));
      cbSecond = cb;
      if (cb == cbNeed) break;
    }
  } else {
    cbSecond = 2 * static_cast<DWORD>(cchSecond);
    pchSecond = static_cast<WCHAR*>(QuorAlloc(cbSecond));
  }
  // Both the buffer and the array slot are obtained before the current block is touched, so
  // failing here leaves the text as it was.
  if (!pchSecond || !prg->InsertAt(iBlock + 1, 1)) {
    QuorFree(pchSecond);
    _ped->ReportOutOfMemory();
    return FALSE;
  }
  // Inserting into the array may move its elements, so the block pointer is fetched again.
  pb = BlockAt(iBlock);
  pb->MoveGap(c);
  CTextBlock* pb2 = BlockAt(iBlock + 1);
  pb2->_pch = pchSecond;
  pb2->_cbBlock = cbSecond;
  pb2->_cch = a;
  pb2->_ibGap = 0;
  std::memcpy(reinterpret_cast<BYTE*>(pchSecond) + cbSecond - 2 * a,
              reinterpret_cast<BYTE*>(pb->_pch) + pb->_cbBlock - 2 * a, 2 * static_cast<size_t>(a));
  pb->_cch = c;
  DWORD cbFirst = 2 * static_cast<DWORD>(std::min(c + first + cchGapSlack, static_cast<LONG>(cchBlockSplitMost)));
  // Resizing fails only when growing, and then it has moved nothing. The characters just copied
  // out are therefore still in the old buffer, and restoring the count brings them back.
  if (!pb->ResizeBlock(cbFirst)) {
    pb->_cch = c + a;  // the moved text is still behind the gap
    pb2->FreeBlock();
    prg->Remove(iBlock + 1, 1);
    _ped->ReportOutOfMemory();
    return FALSE;
  }
  // The first share goes after the c characters of the first half.
  std::memcpy(reinterpret_cast<BYTE*>(pb->_pch) + pb->_ibGap, pch, 2 * static_cast<size_t>(first));
  pb->_ibGap += 2 * first;
  pb->_cch += first;
  LONG done = first;
  _ich = c + first;
  _cp += first;

  // The middle goes into blocks of about one share each.
  LONG k = m > 0 ? std::max(1, m / cchMiddleShare) : 0;
  LONG left = m;
  for (LONG j = 0; j < k; j++) {
    // Dividing what is left by the blocks still to fill spreads the rounding: 10 characters over 3
    // blocks go in as 3, 3 and 4.
    LONG share = left / (k - j);
    CTextBlock* pbm = prg->InsertAt(iBlock + 1 + j, 1);
    if (!pbm || !pbm->InitBlock(2 * static_cast<DWORD>(share) + 256)) {
      if (pbm) prg->Remove(iBlock + 1 + j, 1);
      _ped->ReportOutOfMemory();
      *pcchDone = done;
      // Text placed so far stays in and is reported through pcchDone; the cursor is bound again
      // behind it.
      BindToCp(_cp);
      return FALSE;
    }
    std::memcpy(pbm->_pch, pch + done, 2 * static_cast<size_t>(share));
    pbm->_cch = share;
    pbm->_ibGap = 2 * share;
    done += share;
    left -= share;
    _cp += share;
    _iRun = iBlock + 1 + j;
    _ich = share;
  }
  // The last share goes at the start of the second half.
  _iRun = iBlock + 1 + k;
  pb2 = BlockAt(_iRun);
  std::memcpy(pb2->_pch, pch + done, 2 * static_cast<size_t>(last));
  pb2->_ibGap = 2 * last;
  pb2->_cch += last;
  done += last;
  _cp += last;
  _ich = last;
  *pcchDone = done;
  return TRUE;
}

// b is the right-hand block of the first pair tried. After a merge the same index names the next
// block, otherwise b moves on, so at most two pairs are tried. The cursor is not bound again here;
// DeleteText does that.
void CPlainTxtPosition::MergeBlocks(LONG b) {
  CTextBlockArray* prg = GetStory()->Blocks();
  if (prg->Count() < 2) return;
  if (b <= 0) b = 1;
  for (int attempt = 0; attempt < 2 && b < prg->Count(); attempt++) {
    CTextBlock* p1 = BlockAt(b - 1);
    CTextBlock* p2 = BlockAt(b);
    DWORD cbNeed = 2 * static_cast<DWORD>(p1->_cch) + 2 * static_cast<DWORD>(p2->_cch) + 256;
    if (cbNeed <= static_cast<DWORD>(cbMergeLimit) && p1->ResizeBlock(cbNeed)) {
      // Moving both gaps to the end makes each text one piece, so a single copy appends the second
      // to the first.
      p1->MoveGap(p1->_cch);
      p2->MoveGap(p2->_cch);
      std::memcpy(reinterpret_cast<BYTE*>(p1->_pch) + p1->_ibGap, p2->_pch, 2 * static_cast<size_t>(p2->_cch));
      p1->_ibGap += 2 * p2->_cch;
      p1->_cch += p2->_cch;
      p2->FreeBlock();
      prg->Remove(b, 1);
    } else {
      b++;
    }
  }
}

// Deletes forward from the cursor, at most to the end of the text. With three blocks of 5 and the
// cursor at 3, deleting 9 takes 2 from the first, the whole second and 2 from the third.
void CPlainTxtPosition::DeleteText(LONG cch) {
  if (!IsValid()) return;
  CTextStore* pstory = GetStory();
  CTextBlockArray* prg = pstory->Blocks();
  cch = std::min(cch, pstory->_cch - _cp);
  if (cch <= 0) return;
  pstory->_cch -= cch;
  CTextBlock* pb = Block();
  pb->MoveGap(_ich);
  LONG take = std::min(cch, pb->_cch - _ich);
  // The gap starts at the cursor, so lowering the count widens it over the deleted characters
  // without moving any text.
  pb->_cch -= take;
  cch -= take;
  LONG i = _iRun + 1;
  while (cch > 0 && i < prg->Count()) {
    CTextBlock* pbi = BlockAt(i);
    if (pbi->_cch <= cch) {
      cch -= pbi->_cch;
      pbi->FreeBlock();
      // i stays put, because removal brings the next block to this index.
      prg->Remove(i, 1);
    } else {
      pbi->MoveGap(0);
      pbi->_cch -= cch;
      cch = 0;
    }
  }
  // Blocks left empty go; neighbours that fit together merge.
  LONG iBlock = _iRun;
  if (BlockAt(iBlock)->_cch == 0) {
    BlockAt(iBlock)->FreeBlock();
    prg->Remove(iBlock, 1);
  }
  if (prg->Count()) MergeBlocks(std::min(iBlock, prg->Count() - 1));
  // The position has not changed, but its block may have been removed or merged, so block and
  // offset are looked up again.
  BindToCp(_cp);
}

// A negative or too large cchOld means everything up to the end of the text. Both anti-event
// chains are taken over: they go into the new undo event or are destroyed here, so the caller must
// not use them afterwards. Returns the number of new characters stored.
LONG CPlainTxtPosition::ReplaceText(IUndoBuilder* publdr, LONG cchOld, LONG cchNew, const WCHAR* pch,
                                    IAntiEvent* paeCF, IAntiEvent* paePF, BOOL fKeepRuns) {
  if (!_ped) return 0;
  LONG cchAfter = GetTextLength() - _cp;
  if (cchOld < 0 || cchOld > cchAfter) cchOld = cchAfter;
  if (cchNew < 0) cchNew = 0;
  if (publdr) {
    IAntiEvent* paeTop = publdr->GetTopAntiEvent();
    SimpleReplaceData data = {_cp, _cp + cchNew, cchOld};
    // The latest undo event may absorb this edit, with 0 meaning it did; then no new event is
    // made. An edit with fKeepRuns is kept out of this, since it needs an event of its own to
    // carry the flag.
    if (!fKeepRuns && paeTop && paeTop->MergeData(MD_SIMPLE_REPLACERANGE, &data) == 0) {
      DestroyAntiEventChain(paeCF);
      DestroyAntiEventChain(paePF);
    } else {
      WCHAR* pSaved = cchOld ? static_cast<WCHAR*>(QuorAlloc(cchOld * sizeof(WCHAR))) : nullptr;
      // The old text must be copied before the loop below starts to overwrite it.
      LONG cSaved = pSaved ? CopyText(cchOld, pSaved) : 0;
      IAntiEvent* pae = NewReplaceRangeAE(_ped, _cp, _cp + cchNew, cSaved, pSaved, paeCF, paePF);
      if (pae) {
        static_cast<CReplaceRangeAE*>(pae)->_fKeepRuns = fKeepRuns;
        publdr->AddAntiEvent(pae);
      } else {
        QuorFree(pSaved);
        DestroyAntiEventChain(paeCF);
        DestroyAntiEventChain(paePF);
      }
    }
  } else {
    DestroyAntiEventChain(paeCF);
    DestroyAntiEventChain(paePF);
  }

  CTextStore* pstory = GetStory();
  LONG cchDone = 0;
  // Drops old characters and puts new ones into the same block while both remain, so a replacement
  // of similar length need not add or remove blocks.
  while (cchOld > 0 && cchNew > 0 && IsValid()) {
    CTextBlock* pb = Block();
    pb->MoveGap(_ich);
    LONG drop = std::min(cchOld, pb->_cch - _ich);
    pb->_cch -= drop;
    pstory->_cch -= drop;
    cchOld -= drop;
    LONG cchFree = pb->FreeChars();
    // Leaves cchGapSlack characters free when there is more room than that, and otherwise uses all
    // of it.
    LONG put = std::min(cchNew, cchFree <= cchGapSlack ? cchFree : cchFree - cchGapSlack);
    std::memcpy(reinterpret_cast<BYTE*>(pb->_pch) + pb->_ibGap, pch, put * sizeof(WCHAR));
    pb->_ibGap += 2 * put;
    pb->_cch += put;
    pstory->_cch += put;
    _ich += put;
    _cp += put;
    pch += put;
    cchNew -= put;
    cchDone += put;
    // Old text still remains, so this block was cleared through to its end and the work goes on at
    // the start of the next one.
    if (cchOld > 0) {
      if (_iRun + 1 >= _prgRun->Count()) break;
      _iRun++;
      _ich = 0;
    }
  }
  if (cchNew > 0)
    cchDone += InsertText(cchNew, pch);
  else if (cchOld > 0)
    DeleteText(cchOld);
  return cchDone;
}

// ---- paragraph marks

BOOL CPlainTxtPosition::InsideEOPSequence() const {
  // True between the characters of one mark. In CR CR LF that holds at offsets 1 and 2 but not 0.
  // Two CRs without an LF are two marks, so the place between them does not count.
  WCHAR ch = GetChar();
  WCHAR chPrev = GetPrevChar();
  if (chPrev != 13) return FALSE;
  if (ch == 10) return TRUE;
  return ch == 13 && CharAtOffset(1) == 10;
}

// Moves 3 over CR CR LF, 2 over CR LF and 1 over anything else, ordinary characters included.
// Returns 0 at the end of the text.
LONG CPlainTxtPosition::AdvanceOverParagraphMark() {
  WCHAR ch = GetChar();
  if (!ch) return 0;
  if (ch == 13) {
    WCHAR ch1 = CharAtOffset(1);
    if (ch1 == 10) return MoveBy(2);
    if (ch1 == 13 && CharAtOffset(2) == 10) return MoveBy(3);
  }
  return MoveBy(1);
}

LONG CPlainTxtPosition::BackUpOverParagraphMark() {
  if (_cp == 0) return 0;
  // Mirrors the forward move: behind CR CR LF it goes back 3, behind CR LF 2, otherwise 1.
  if (GetPrevChar() == 10 && CharAtOffset(-2) == 13) {
    if (CharAtOffset(-3) == 13) return MoveBy(-3);
    return MoveBy(-2);
  }
  return MoveBy(-1);
}

// Returns zero or a negative distance. On the LF of CR CR LF the first step reaches the second CR
// and the next one the first CR, giving -2.
LONG CPlainTxtPosition::SnapToParagraphMarkStart() {
  WCHAR ch = GetChar();
  if (!IsASCIIEOP(ch)) return 0;
  LONG moved = 0;
  if (ch == 10 && GetPrevChar() == 13) {
    moved += MoveBy(-1);
    ch = 13;
  }
  if (ch == 13 && CharAtOffset(1) == 10 && GetPrevChar() == 13) moved += MoveBy(-1);
  return moved;
}

BOOL CPlainTxtPosition::IsAtParagraphMark() const {
  WCHAR ch = GetChar();
  if (ch == 0x2028 || ch == 0x2029) return TRUE;
  return IsASCIIEOP(ch) && !InsideEOPSequence();
}

// At the start of the text there is no previous character, so the result is FALSE there.
BOOL CPlainTxtPosition::IsAfterParagraphMark() const {
  if (InsideEOPSequence()) return FALSE;
  return IsEOP(GetPrevChar());
}

// The sign of cchMax gives the direction and its size limits the scan. Backward finds a paragraph
// start, forward the place behind the next mark. If none is in reach, the cursor returns to its
// start and the result is 0.
LONG CPlainTxtPosition::FindParagraphBoundary(LONG cchMax) {
  LONG cpStart = _cp;
  LONG cchText = GetTextLength();
  if (cchMax < 0) {
    // A cursor already at a paragraph start first backs over the mark before it, or the scan would
    // stop at once. In "ab", CR, "cd", position 3 goes to 0, and position 5 goes to 3.
    if (!SnapToParagraphMarkStart() && IsEOP(GetPrevChar())) BackUpOverParagraphMark();
    LONG left = -cchMax;
    while (left > 0 && _cp > 0) {
      if (IsEOP(GetPrevChar())) {
        if (GetPrevChar() == 13 && GetChar() == 10) MoveBy(1);
        return _cp - cpStart;
      }
      MoveBy(-1);
      left--;
    }
    if (_cp == 0) return _cp - cpStart;
    SetCp(cpStart);
    return 0;
  }
  LONG left = cchMax;
  while (left > 0 && _cp < cchText) {
    if (IsEOP(GetChar())) {
      AdvanceOverParagraphMark();
      return _cp - cpStart;
    }
    MoveBy(1);
    left--;
  }
  // The end of the text counts as a boundary even without a mark.
  if (_cp == cchText) return _cp - cpStart;
  SetCp(cpStart);
  return 0;
}

// ---- sentences

BOOL CPlainTxtPosition::IsAtSentenceStart() const {
  // The text's first position counts whatever is there. Elsewhere white space after a terminator
  // must come before: in "Hi. Bob" position 4 qualifies, while "Hi.Bob" has no second start. A
  // paragraph mark without a terminator starts no sentence.
  if (_cp == 0) return TRUE;
  WCHAR ch = GetChar();
  if (IsSentenceWhite(ch) || IsSentenceTerminator(ch)) return FALSE;
  CPlainTxtPosition tp(*this);
  LONG cWhite = 0;
  while (tp._cp > 0 && IsSentenceWhite(tp.GetPrevChar())) {
    tp.MoveBy(-1);
    cWhite++;
  }
  return cWhite > 0 && IsSentenceTerminator(tp.GetPrevChar());
}

LONG CPlainTxtPosition::FindSentenceBoundary(LONG cSentence) {
  LONG cpStart = _cp;
  LONG cchText = GetTextLength();
  // White space is backed over first, so that the terminator before it is seen again. In "Hi.
  // Bob", position 3 then leads to 4, the next sentence, rather than past it.
  if (cSentence > 0) {
    while (_cp > 0 && IsSentenceWhite(GetChar())) MoveBy(-1);
    LONG found = 0;
    while (_cp < cchText) {
      WCHAR ch = GetChar();
      MoveBy(1);
      // White space must follow, so the point in "3.14" ends nothing.
      if (IsSentenceTerminator(ch) && IsSentenceWhite(GetChar())) {
        while (_cp < cchText && IsSentenceWhite(GetChar())) MoveBy(1);
        if (++found == cSentence) break;
      }
    }
    if (_cp == cpStart) return 0;
    if (_cp < cpStart) {  // backing up over white found nothing ahead
      SetCp(cpStart);
      return 0;
    }
    return _cp - cpStart;
  }
  if (cSentence < 0) {
    LONG found = 0;
    // Steps before testing, so from a sentence start it reaches the previous one, and from inside
    // a sentence its own start. Position 0 qualifies, so too large a count ends there.
    while (_cp > 0) {
      MoveBy(-1);
      if (IsAtSentenceStart() && ++found == -cSentence) break;
    }
    return _cp - cpStart;
  }
  return 0;
}

// ---- find

BOOL CPlainTxtPosition::WordCharNonWord(LONG cp) const {
  CPlainTxtPosition tp(*this);
  tp.SetCp(cp);
  WCHAR ch = tp.GetChar();
  WCHAR buf[2] = {ch, 0};
  // The word-break procedure sorts the character, and any nonzero class counts as outside a word.
  // Without a procedure the answer is FALSE, so whole-word matches then succeed only where both
  // sides are text edges.
  EDITWORDBREAKPROCW pfn = _ped->_pfnWB;
  return pfn && (pfn(buf, 0, 2, WB_CLASSIFY) & WBF_CLASS) != 0;
}

// Returns the start of the match and leaves the cursor behind its end, in both directions. On
// failure it returns -1 and the cursor stays.
LONG CPlainTxtPosition::FindText(LONG cpLimit, DWORD dwFlags, const WCHAR* pch, LONG cch) {
  if (cch <= 0 || !pch || !IsValid()) return -1;
  BOOL fForward = (dwFlags & FR_DOWN) != 0;
  BOOL fCase = (dwFlags & FR_MATCHCASE) != 0;
  BOOL fWord = (dwFlags & FR_WHOLEWORD) != 0;
  LONG cchText = GetTextLength();
  LONG span;
  if (fForward) {
    LONG cpMost = cpLimit < 0 ? cchText : std::min(cpLimit, cchText);
    span = cpMost - _cp;
  } else {
    // A negative limit means the start of the text. A limit beyond the cursor is ignored, and the
    // search also runs back to 0.
    if (cpLimit < 0) cpLimit = 0;
    span = _cp >= cpLimit ? _cp - cpLimit : _cp;
  }
  if (span < cch) return -1;
  auto fold = [fCase](WCHAR ch) { return fCase ? ch : quor::sys::CharLower(ch); };
  WCHAR chFirst = fold(pch[0]);
  LONG cpAdj = _ped->GetAdjustedLength();

  // A match must lie wholly within the span. From 10 with a 3-character pattern and limit 0, a
  // backward search tries starts 7 down to 0.
  LONG cpFirst = fForward ? _cp : _cp - cch;
  LONG cpLast = fForward ? _cp + span - cch : _cp - span;
  LONG step = fForward ? 1 : -1;
  CPlainTxtPosition tp(*this);
  tp.SetCp(cpFirst);
  for (LONG cp = cpFirst; fForward ? cp <= cpLast : cp >= cpLast; cp += step) {
    if (tp._cp != cp) tp.SetCp(cp);
    if (fold(tp.GetChar()) == chFirst) {
      CPlainTxtPosition tq(tp);
      LONG i = 1;
      tq.MoveBy(1);
      for (; i < cch; i++) {
        if (fold(tq.GetChar()) != fold(pch[i])) break;
        tq.MoveBy(1);
      }
      if (i == cch) {
        BOOL fOk = TRUE;
        // The characters on both sides must be outside words. The start of the text and the
        // adjusted length count as word edges.
        if (fWord) {
          if (cp > 0 && !WordCharNonWord(cp - 1)) fOk = FALSE;
          if (fOk && cp + cch < cpAdj && !WordCharNonWord(cp + cch)) fOk = FALSE;
        }
        if (fOk) {
          SetCp(cp + cch);
          return cp;
        }
      }
    }
    tp.MoveBy(step);
  }
  return -1;
}

// A positive cchMax looks from the character at the cursor onward, a negative one from the
// character before it backward. Compare the result with -1, since 0 is a valid position.
LONG CPlainTxtPosition::FindObjectPlaceholder(LONG cchMax) const {
  CPlainTxtPosition tp(*this);
  LONG cchText = GetTextLength();
  if (cchMax > 0) {
    for (LONG n = 0; n < cchMax && tp._cp < cchText; n++) {
      if (tp.GetChar() == 0xFFFC) return tp._cp;
      tp.MoveBy(1);
    }
  } else {
    for (LONG n = 0; n < -cchMax && tp._cp > 0; n++) {
      tp.MoveBy(-1);
      if (tp.GetChar() == 0xFFFC) return tp._cp;
    }
  }
  return -1;
}
