#include "richtext/rtf/rtf_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "richtext/engine/text_edit.h"
#include "richtext/store/text_range.h"
#include "win/gdi.h"
#include "win/kernel.h"

namespace {

// Tokens the lexer makes besides those of the keyword table.
enum : WORD {
  tokenText = 0xFF00,
  tokenStartGroup,
  tokenEndGroup,
  tokenUnknownKeyword,
  tokenStar,
  tokenIgnore,
  tokenEOF,
  tokenData,
};

constexpr LONG cbInputBuffer = 4096;
constexpr LONG cbKeep = 2;
constexpr LONG cbTextRunMost = 512;
constexpr LONG cchConvert = 513;
constexpr LONG cchKeywordMost = 35;
constexpr LONG cchParamMost = 15;
constexpr LONG cchListTextMost = 15;
constexpr LONG cchObjectNameMost = 255;
constexpr COLORREF crAutoMarker = 0xFF676983;  // a colour-table entry that gave no component

// Group-state flags.
enum : DWORD { GF_INTABLE = 0x1, GF_BULLET = 0x2, GF_FNAME = 0x4, GF_LANGSET = 0x8 };
// Reader flags.
enum : WORD {
  RDF_OBJNOTCREATED = 0x1,
  RDF_OBJICON = 0x2,
  RDF_NEEDPICTURE = 0x4,
  RDF_COLORGIVEN = 0x8,
};

LONG Clamp32(long long v) {
  return static_cast<LONG>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

int HexValue(int ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

BOOL IsAsciiLetter(int ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

LONG FaceLength(const WCHAR* psz) {
  LONG n = 0;
  while (n < LF_FACESIZE - 1 && psz[n]) n++;
  return n;
}

}  // namespace

// ---- construction

CRtfReader::CRtfReader(CTxtRange* prg, EDITSTREAM* pes, DWORD dwFlags, IRtfReaderLinks* plinks)
    : _ped(prg ? prg->GetPed() : nullptr), _prg(prg), _pes(pes), _dwFlags(dwFlags), _plinks(plinks) {
  _CF.cbSize = sizeof(CHARFORMAT2W);
  _PF.cbSize = sizeof(PARAFORMAT2);
  LoadFontSubstitutes();
}

CRtfReader::~CRtfReader() {
  CRtfGroupState* pstate = _pstateDeepest;
  while (pstate) {
    CRtfGroupState* pparent = pstate->pParent;
    QuorFree(pstate);
    pstate = pparent;
  }
  if (_ppict) {
    FreePictureInfoNames(_ppict);
    QuorFree(_ppict);
  }
  QuorFree(_pbText);
  QuorFree(_pbBuffer);
  QuorFree(_pchConvert);
  QuorFree(_pcpObjects);
}

BOOL CRtfReader::SetError(LONG ec) {
  if (!_ecParseError) _ecParseError = ec;
  return FALSE;
}

// ---- reading a stream

LONG CRtfReader::ReadRtf() {
  if (!_prg || !_pes || !_ped) return 0;
  CTxtRange* prg = _prg;
  if (prg->GetCch()) prg->SetActiveAndLength(prg->GetCp(), 0);
  _cpStart = prg->GetCp();

  _pbText = static_cast<BYTE*>(QuorAlloc(cbTextRunMost + 8));
  _pbBuffer = static_cast<BYTE*>(QuorAlloc(cbInputBuffer));
  if (!_pbText || !_pbBuffer) {
    SetError(ecNoMemory);
    _ped->ReportOutOfMemory();
  } else {
    _pbCur = _pbEnd = _pbMin = _pbBuffer + cbKeep;
    _dwRangeFlagsSaved = prg->_dwFlags;
    prg->_dwFlags |= RF_FROZENFORMAT;
    _pchConvert = static_cast<WCHAR*>(QuorAlloc(sizeof(WCHAR) * cchConvert));
    if (!_pchConvert) {
      SetError(ecTableOutOfMemory);
      _ped->ReportOutOfMemory();
    }

    DWORD dwLimit = static_cast<DWORD>(_ped->_cchTextMost);
    LONG cchLimit = dwLimit > static_cast<DWORD>(INT_MAX) ? INT_MAX : static_cast<LONG>(dwLimit);
    _cchMax = std::max<LONG>(0, cchLimit - _ped->GetAdjustedLength());

    if (!_ecParseError) {
      // The stream must open with "{" and "rtf".
      GetToken();
      if (_token == tokenStartGroup) HandleToken();
      BOOL fHeader = _token == tokenStartGroup && !_ecParseError;
      if (fHeader) {
        GetToken();
        fHeader = _token == tokenRtf;
        if (fHeader) HandleToken();
        fHeader = fHeader && !_ecParseError;
      }
      if (!fHeader) {
        _ecParseError = ecNoHeader;
      } else {
        // The paragraph being read starts where the insertion point's paragraph starts.
        CPlainTxtPosition tp(_ped, prg->GetCp());
        while (tp.GetCp() > 0 && !IsEOP(tp.GetPrevChar())) tp.MoveBy(-1);
        _cpParaStart = tp.GetCp();
        prg->GetParaFormat(&_PF);
        _PF.cbSize = sizeof(PARAFORMAT2);
        while (!_ecParseError && _pstateCurrent) {
          GetToken();
          if (_token == tokenEOF) break;
          HandleToken();
        }
      }
    }

    // The final paragraph mark takes the formats in force where reading stopped.
    LONG iCF = prg->AddRefInsertionFormat();
    prg->_dwFlags = (prg->_dwFlags & ~RF_FROZENFORMAT) | (_dwRangeFlagsSaved & RF_FROZENFORMAT);
    prg->UpdateInsertionFormat();
    if (_ecParseError != ecNoHeader && !(_dwFlags & SFR_REPLACESELECTION) &&
        prg->GetCp() == _ped->GetAdjustedLength() && prg->GetCp() < _ped->GetTextLength())
      ApplyFinalParagraphMark(iCF);
    if (CCharFormatArray* pc = GetCharFormatCache()) pc->ReleaseFormat(iCF);
  }

  if (_pstateCurrent) {
    if (!_ecParseError) _ecParseError = ecStackOverflow;
    for (CRtfGroupState* p = _pstateCurrent->pParent; p; p = p->pParent) {
      if (CCharFormatArray* pc = GetCharFormatCache()) pc->ReleaseFormat(p->iCF);
      p->iCF = -1;
    }
    _pstateCurrent = nullptr;
  }
  if (_cObjects && _plinks && (_plinks->GetEventMask() & ENM_OBJECTPOSITIONS))
    _plinks->NotifyObjectPositions(_cObjects, _pcpObjects);

  switch (_ecParseError) {
    case ecNoError:
    case ecTruncateAtCRLF:
      break;
    case ecUnexpectedEOF:
      _pes->dwError = static_cast<DWORD>(0x80070026);
      break;
    case ecTextMax:
      _pes->dwError = static_cast<DWORD>(0x80030070);
      break;
    default:
      if (!_pes->dwError) _pes->dwError = static_cast<DWORD>(-_ecParseError);
      break;
  }
  return prg->GetCp() - _cpStart;
}

LONG ReadRtf(CTxtRange* prg, EDITSTREAM* pes, DWORD dwFlags, IRtfReaderLinks* plinks) {
  CRtfReader reader(prg, pes, dwFlags, plinks);
  return reader.ReadRtf();
}

BOOL CRtfReader::IsSymbolFont() const {
  const CRtfGroupState* pstate = State();
  return pstate && pstate->iFont >= 0 && pstate->iFont < _fonts.Count() && _fonts[pstate->iFont].bCharSet == 2;
}

// A font's code page, unless "cpg" named one. Character set 0 is the Western one: its bytes are
// code page 1252 (whatever "ansicpg" says: a document in code page 936 writes the accented letters
// of its Latin fonts in 1252). A font that names no character set (1, the default one) is in the
// document's code page: the one "ansicpg" names, else the system's (UTF-8 here, in which the writer
// writes such fonts' text without naming a code page).
UINT CRtfReader::FontCodePage(const CRtfFontEntry& fe) const {
  if (fe.wCodePage) return fe.wCodePage;
  if (fe.bCharSet == 0) return kRtfDefaultAnsiCodePage;
  if (fe.bCharSet == 1) return _fDocCodePageNamed ? _uDocCodePage : CP_ACP;
  return 0;
}

UINT CRtfReader::TextCodePage() const {
  const CRtfGroupState* pstate = State();
  if (!pstate) return _uDocCodePage;
  return pstate->uCodePage == kRtfDocumentCodePage ? _uDocCodePage : pstate->uCodePage;
}

// ---- lexer

BOOL CRtfReader::FillBuffer() {
  if (_fEOF || !_pbBuffer) return FALSE;
  // Keep the last two bytes before the new chunk so that the lexer can step back over a refill.
  LONG cbHave = static_cast<LONG>(_pbEnd - _pbMin);
  LONG cbKeepNow = std::min<LONG>(cbKeep, cbHave);
  std::memmove(_pbBuffer + cbKeep - cbKeepNow, _pbEnd - cbKeepNow, cbKeepNow);
  _pbMin = _pbBuffer + cbKeep - cbKeepNow;
  LONG cbRead = 0;
  DWORD dw = _pes->pfnCallback ? _pes->pfnCallback(_pes->dwCookie, _pbBuffer + cbKeep, cbInputBuffer - cbKeep, &cbRead)
                               : 1;
  if (dw) {
    _pes->dwError = dw;
    SetError(ecGeneralFailure);
    _fEOF = TRUE;
    _pbCur = _pbEnd = _pbBuffer + cbKeep;
    return FALSE;
  }
  cbRead = std::clamp<LONG>(cbRead, 0, cbInputBuffer - cbKeep);
  _pbCur = _pbBuffer + cbKeep;
  _pbEnd = _pbCur + cbRead;
  if (!cbRead) {
    _fEOF = TRUE;
    return FALSE;
  }
  return TRUE;
}

int CRtfReader::GetChar() {
  if (_pbCur >= _pbEnd && !FillBuffer()) return -1;
  return *_pbCur++;
}

BOOL CRtfReader::UngetChar(LONG cch) {
  if (_pbCur - cch < _pbMin) return SetError(ecCantUnget);
  _pbCur -= cch;
  return TRUE;
}

int CRtfReader::ReadHexByte() {
  int value = 0;
  for (int i = 0; i < 2;) {
    int ch = GetChar();
    if (ch == -1) {
      SetError(ecUnexpectedEOF);
      return -1;
    }
    if (ch == 13 || ch == 10) continue;
    int h = HexValue(ch);
    if (h < 0) {
      UngetChar();
      SetError(ecBadHex);
      return -1;
    }
    value = value * 16 + h;
    i++;
  }
  return value;
}

WORD CRtfReader::ReadKeyword() {
  // The first letter has been read (and stepped back over).
  _cchKeyword = 0;
  LONG cchLetters = 0;
  int ch = GetChar();
  while (ch != -1 && IsAsciiLetter(ch)) {
    if (cchLetters < cchKeywordMost) _szKeyword[cchLetters] = static_cast<char>(ch);
    cchLetters++;  // longer keywords are read to their end and not found
    ch = GetChar();
  }
  _cchKeyword = std::min(cchLetters, cchKeywordMost);
  _szKeyword[_cchKeyword] = 0;
  LONG cchParam = 0;
  BOOL fNegative = FALSE;
  long long value = 0;
  if (ch == '-') {
    fNegative = TRUE;
    _fParam = TRUE;
    _szParam[cchParam++] = '-';
    ch = GetChar();
  }
  while (ch != -1 && ch >= '0' && ch <= '9') {
    _fParam = TRUE;
    if (cchParam < cchParamMost) _szParam[cchParam++] = static_cast<char>(ch);
    if (value <= INT_MAX) value = value * 10 + (ch - '0');  // clamped below, never wrapped
    ch = GetChar();
  }
  _szParam[cchParam] = 0;
  _iParam = Clamp32(fNegative ? -value : value);
  if (ch != -1 && ch != ' ') UngetChar();
  LONG i = cchLetters > cchKeywordMost ? -1 : LookupRtfKeyword(_szKeyword, _cchKeyword);
  return i < 0 ? static_cast<WORD>(tokenUnknownKeyword) : RtfKeywordTable[i].token;
}

WORD CRtfReader::StartTextRun(const BYTE* pb, LONG cb) {
  LONG n = 0;
  std::memcpy(_pbText, _rgbCarry, _cbCarry);
  n = _cbCarry;
  _cbCarry = 0;
  for (LONG i = 0; i < cb; i++) _pbText[n++] = pb[i];
  while (n < cbTextRunMost) {
    int ch = GetChar();
    if (ch == -1) break;
    if (ch == '{' || ch == '}' || ch == 0) {
      UngetChar();
      break;
    }
    if (ch == 13 || ch == 10) continue;
    if (ch == '\\') {
      int ch2 = GetChar();
      if (ch2 == -1) {
        UngetChar();  // the backslash ends the stream: the next token reports it
        break;
      }
      if (ch2 == '\'') {
        int b = ReadHexByte();
        if (b < 0) break;
        _pbText[n++] = static_cast<BYTE>(b);
      } else if (ch2 == '\\' || ch2 == '{' || ch2 == '}') {
        _pbText[n++] = static_cast<BYTE>(ch2);
      } else {
        UngetChar(2);
        break;
      }
      continue;
    }
    _pbText[n++] = static_cast<BYTE>(ch);
  }
  if (n >= cbTextRunMost && State()) {
    // A run never ends inside a character: its unfinished tail waits for the next run.
    UINT cp = TextCodePage();
    if (!IsSymbolFont()) {
      LONG cbWhole = CompleteCharacterPrefix(cp, _pbText, n);
      if (cbWhole > 0 && n - cbWhole <= 4) {
        _cbCarry = n - cbWhole;
        std::memcpy(_rgbCarry, _pbText + cbWhole, _cbCarry);
        n = cbWhole;
      }
    }
  }
  _cbText = n;
  return tokenText;
}

WORD CRtfReader::GetToken() {
  _tokenLast = _token;
  _fParam = FALSE;
  _iParam = 0;
  _szParam[0] = 0;
  if (_cbCarry) return _token = StartTextRun(nullptr, 0);
  for (;;) {
    int ch = GetChar();
    if (ch == -1) {
      if (_pstateCurrent) SetError(ecUnexpectedEOF);
      return _token = tokenEOF;
    }
    switch (ch) {
      case '{':
        return _token = tokenStartGroup;
      case '}':
        return _token = tokenEndGroup;
      case 13:
      case 10:
        continue;
      case 0:
        return _token = tokenEOF;  // a zero byte ends the stream
      case '\\': {
        int ch2 = GetChar();
        if (ch2 == -1) {
          SetError(ecUnexpectedEOF);
          return _token = tokenEOF;
        }
        if (IsAsciiLetter(ch2)) {
          UngetChar();
          return _token = ReadKeyword();
        }
        BYTE b;
        switch (ch2) {
          case '\'': {
            int v = ReadHexByte();
            if (v < 0) return _token = tokenEOF;
            b = static_cast<BYTE>(v);
            break;
          }
          case '*':
            return _token = tokenStar;
          case ':':
          case '|':
            return _token = tokenIgnore;
          case '-':
            // The optional hyphen and the no-break space are those characters in every font (the
            // writer writes them so): their lone bytes are no characters in UTF-8 and other pages.
            return _token = 0x00AD;
          case '~':
            return _token = 0x00A0;
          case '_':
            b = 0x2D;
            break;
          default:  // "{", "}", "\", CR, LF and any other character stand for themselves
            b = static_cast<BYTE>(ch2);
            break;
        }
        return _token = StartTextRun(&b, 1);
      }
      default:
        if (_pstateCurrent &&
            (_pstateCurrent->bDest == destPicture || _pstateCurrent->bDest == destObjectData)) {
          UngetChar();
          return _token = tokenData;
        }
        {
          BYTE b = static_cast<BYTE>(ch);
          return _token = StartTextRun(&b, 1);
        }
    }
  }
}

void CRtfReader::SkipGroup() {
  LONG depth = 1;
  while (depth > 0) {
    int ch = GetChar();
    if (ch == -1) {
      SetError(ecUnexpectedEOF);
      return;
    }
    if (ch == '\\') {
      if (GetChar() == -1) {
        SetError(ecUnexpectedEOF);
        return;
      }
    } else if (ch == '{') {
      depth++;
    } else if (ch == '}') {
      depth--;
    }
  }
  PopState();
}

// ---- groups

BOOL CRtfReader::PushState() {
  CRtfGroupState* pcur = _pstateCurrent;
  if (pcur) {
    ApplyPendingCharFormat();
    pcur->iCF = _prg->AddRefInsertionFormat();
  }
  CRtfGroupState* pnext = pcur ? pcur->pChild : _pstateDeepest;
  if (!pcur) {  // the outermost group reuses the first record ever made
    while (pnext && pnext->pParent) pnext = pnext->pParent;
  }
  if (!pnext) {
    pnext = static_cast<CRtfGroupState*>(QuorAlloc(sizeof(CRtfGroupState)));
    if (!pnext) {
      if (pcur) {
        if (CCharFormatArray* pc = GetCharFormatCache()) pc->ReleaseFormat(pcur->iCF);
        pcur->iCF = -1;
      }
      _ped->ReportOutOfMemory();
      return SetError(ecStackOverflow);
    }
    pnext->pParent = pcur;
    if (pcur) pcur->pChild = pnext;
    _pstateDeepest = pnext;
  }
  CRtfGroupState* pparent = pnext->pParent;
  CRtfGroupState* pchild = pnext->pChild;
  if (pcur) {
    *pnext = *pcur;
  } else {
    std::memset(pnext, 0, sizeof(*pnext));
    pnext->iFont = -1;
    pnext->bDest = destBody;
    pnext->uCodePage = kRtfDocumentCodePage;
    pnext->cbUnicodeSkip = 1;
  }
  pnext->iCF = -1;
  pnext->pParent = pparent;
  pnext->pChild = pchild;
  _pstateCurrent = pnext;
  return TRUE;
}

BOOL CRtfReader::PopState() {
  CRtfGroupState* pclosing = _pstateCurrent;
  if (!pclosing) return SetError(ecStackUnderflow);
  if (pclosing->bDest == destField && _fSymbolPending) {
    _fSymbolPending = FALSE;
    BYTE rgb[2] = {static_cast<BYTE>(_wSymbol & 0xFF), static_cast<BYTE>(_wSymbol >> 8)};
    LONG cb = rgb[0] ? (rgb[1] ? 2 : 1) : 0;
    InsertBytes(rgb, cb);
  }
  CRtfGroupState* pparent = pclosing->pParent;
  _pstateCurrent = pparent;
  // What the closed group changed without inserting text goes with it.
  _CF.dwMask = 0;
  _fLockedNeeded = FALSE;
  if (!pparent) return TRUE;
  if (pclosing->bDest == destListNumber) {
    pparent->sListIndent = pclosing->sListIndent;
    pparent->dwFlags = (pparent->dwFlags & ~GF_BULLET) | (pclosing->dwFlags & GF_BULLET);
  }
  if (pclosing->bDest == destObject) _wReaderFlags &= ~RDF_NEEDPICTURE;
  _prg->SetInsertionFormat(pparent->iCF);
  if (CCharFormatArray* pc = GetCharFormatCache()) pc->ReleaseFormat(pparent->iCF);
  pparent->iCF = -1;
  if (pclosing->bDest == destFontTable && pparent->bDest != destFontTable) ResetToPlain();
  return TRUE;
}

// ---- handlers

void CRtfReader::HandleToken() {
  WORD token = _token;
  if (_cbSkipLeft > 0) {
    // The fallback of a "u": a brace ends it, a text run gives up its first bytes (HandleText),
    // and any other keyword or control symbol counts as one skipped character.
    switch (token) {
      case tokenStartGroup:
      case tokenEndGroup:
      case tokenEOF:
      case tokenData:
        _cbSkipLeft = 0;
        break;
      case tokenText:
        break;
      default:
        _cbSkipLeft--;
        return;
    }
  }
  CRtfGroupState* pstate = State();
  switch (token) {
    case tokenStartGroup:
      PushState();
      return;
    case tokenEndGroup:
      PopState();
      return;
    case tokenText:
      HandleText();
      return;
    case tokenStar:
    case tokenIgnore:
    case tokenNoEffect:
      return;
    case tokenUnknownKeyword:
      if (_tokenLast == tokenStar) SkipGroup();
      return;
    case tokenData:
      if (pstate && pstate->bDest == destPicture) ReadPicture();
      else if (pstate && pstate->bDest == destObjectData) ReadObjectData();
      return;
    default:
      break;
  }
  if (!pstate) return;
  if (token < tokenFirstAction) {
    if (token == 9 || token == 12) {
      InsertSingleByte(static_cast<BYTE>(token));
    } else {
      WCHAR ch = token;
      InsertUnicode(&ch, 1);
    }
    return;
  }
  switch (token) {
    case tokenSkipDestination:
    case tokenInfo:
    case tokenStyleSheet:
    case tokenListTextAfter:
    case tokenListTextBefore:
    case tokenMacPicture:
    case tokenPmMetafile:
      SkipGroup();
      return;

    // Document
    case tokenRtf:
      pstate->bDest = destBody;
      if (!_fonts.Count()) {
        CRtfFontEntry* pfe = _fonts.Add(1);
        if (!pfe) {
          _ped->ReportOutOfMemory();
          SetError(ecTableOutOfMemory);
          return;
        }
        CCharFormat cf = {};
        cf.cbSize = sizeof(CHARFORMAT2W);
        _prg->GetCharFormat(&cf);
        pfe->sNumber = static_cast<SHORT>(_nDefaultFont);
        std::memcpy(pfe->szName, cf.szFaceName, sizeof(WCHAR) * FaceLength(cf.szFaceName));
        pfe->bCharSet = cf.bCharSet;
        pfe->bPitchAndFamily = cf.bPitchAndFamily;
        pfe->fNameIsBytes = cf.fNarrowFace;
        _fImplicitDefaultFont = TRUE;
      }
      pstate->iFont = 0;
      pstate->uCodePage = _fImplicitDefaultFont ? kRtfDocumentCodePage : FontCodePage(_fonts[0]);
      return;
    case tokenDefaultFont:
      if (_iParam >= 0) {
        _nDefaultFont = _iParam;
        if (_fonts.Count()) _fonts[0].sNumber = static_cast<SHORT>(_iParam);
      }
      return;
    case tokenDefaultLanguage:
      _wDefaultLanguage = static_cast<WORD>(_iParam);
      if (!pstate->wLanguage) pstate->wLanguage = _wDefaultLanguage;
      return;
    case tokenDefaultTab:
      _wDefaultTabWidth = static_cast<WORD>(_iParam);
      if (!pstate->wDefaultTab) pstate->wDefaultTab = _wDefaultTabWidth;
      return;
    case tokenPlain:
      ResetToPlain();
      return;

    // Font table
    case tokenFontTable:
      pstate->bDest = destFontTable;
      pstate->iFont = -1;
      return;
    case tokenFont:
      if (pstate->bDest == destFontTable) {
        LONG i;
        if (_iParam == _nDefaultFont && _fonts.Count()) {
          i = 0;
        } else {
          if (!_fonts.Add(1)) {
            _ped->ReportOutOfMemory();
            SetError(ecTableOutOfMemory);
            return;
          }
          i = _fonts.Count() - 1;
        }
        if (i == 0) _fImplicitDefaultFont = FALSE;
        CRtfFontEntry& fe = _fonts[i];
        std::memset(&fe, 0, sizeof(fe));
        fe.sNumber = static_cast<SHORT>(_iParam);
        fe.wCodePage = static_cast<WORD>(pstate->uCodePage == kRtfDocumentCodePage ? 0 : pstate->uCodePage);
        fe.bCharSet = 1;
        pstate->iFont = i;
      } else {
        SelectFont(_iParam, TRUE);
      }
      return;
    case tokenFamilyNil:
    case tokenFamilyRoman:
    case tokenFamilySwiss:
    case tokenFamilyModern:
    case tokenFamilyScript:
    case tokenFamilyDecor:
    case tokenFamilyTech:
    case tokenFamilyBidi:
      if (pstate->iFont >= 0 && pstate->iFont < _fonts.Count()) {
        static const WORD kFamilies[] = {tokenFamilyNil,    tokenFamilyRoman, tokenFamilySwiss, tokenFamilyModern,
                                         tokenFamilyScript, tokenFamilyDecor, tokenFamilyTech,  tokenFamilyBidi};
        BYTE family = 0;
        for (BYTE f = 0; f < 8; f++)
          if (kFamilies[f] == token) family = f;
        CRtfFontEntry& fe = _fonts[pstate->iFont];
        fe.bPitchAndFamily = static_cast<BYTE>((family << 4) | (fe.bPitchAndFamily & 0xF));
      }
      return;
    case tokenCharSet:
      if (pstate->iFont >= 0 && pstate->iFont < _fonts.Count()) {
        CRtfFontEntry& fe = _fonts[pstate->iFont];
        fe.bCharSet = static_cast<BYTE>(_iParam);
        fe.wCodePage = static_cast<WORD>(CodePageFromCharSet(fe.bCharSet));
      }
      return;
    case tokenPitch:
      if (pstate->iFont >= 0 && pstate->iFont < _fonts.Count()) {
        CRtfFontEntry& fe = _fonts[pstate->iFont];
        fe.bPitchAndFamily = static_cast<BYTE>((fe.bPitchAndFamily & 0xF0) | (_iParam & 0xF));
      }
      return;
    case tokenCodePage:
      if (pstate->iFont >= 0 && pstate->iFont < _fonts.Count()) {
        CRtfFontEntry& fe = _fonts[pstate->iFont];
        fe.wCodePage = static_cast<WORD>(_iParam);
        pstate->uCodePage = fe.wCodePage;
        fe.bCharSet = CharSetFromCodePage(fe.wCodePage);
      }
      return;
    case tokenFontName:
      pstate->bDest = destFontName;
      return;

    // Colour table
    case tokenColorTable:
      pstate->bDest = destColorTable;
      _wReaderFlags &= ~RDF_COLORGIVEN;
      return;
    case tokenRed:
      pstate->bRed = static_cast<BYTE>(_iParam);
      _wReaderFlags |= RDF_COLORGIVEN;
      return;
    case tokenGreen:
      pstate->bGreen = static_cast<BYTE>(_iParam);
      _wReaderFlags |= RDF_COLORGIVEN;
      return;
    case tokenBlue:
      pstate->bBlue = static_cast<BYTE>(_iParam);
      _wReaderFlags |= RDF_COLORGIVEN;
      return;

    // Paragraph ends, tables, lists
    case tokenParagraph:
    case tokenLineBreak:
    case tokenRow:
      HandleEndOfPara();
      return;
    case tokenCell:
      InsertSingleByte(9);
      return;
    case tokenRowDefault:
      _cCells = 0;
      _dxCellGap = 0;
      _xRowOffset = 0;
      return;
    case tokenCellGap:
      _dxCellGap = _iParam;
      return;
    case tokenRowLeft:
      if (_iParam < 0) _xRowOffset = Clamp32(-static_cast<long long>(_iParam));
      return;
    case tokenCellx:
      if (_cCells < MAX_TAB_STOPS) {
        long long x = static_cast<long long>(_xRowOffset) + _dxCellGap + _iParam;
        _rgxCell[_cCells++] = static_cast<LONG>(std::clamp<long long>(x, 0, 0xFFFFFF));
      }
      return;
    case tokenInTable:
      _PF.cTabCount = static_cast<SHORT>(_cCells);
      for (LONG i = 0; i < MAX_TAB_STOPS; i++) _PF.rgxTabs[i] = i < _cCells ? _rgxCell[i] : 0;
      pstate->dwFlags |= GF_INTABLE;
      return;
    case tokenListNumber:
      pstate->bDest = destListNumber;
      pstate->dwFlags &= ~GF_BULLET;
      return;
    case tokenListIndent:
      if (pstate->bDest == destListNumber) pstate->sListIndent = static_cast<SHORT>(_iParam);
      return;
    case tokenListBullet:
      if (pstate->bDest == destListNumber) {
        _PF.wNumbering = PFN_BULLET;
        pstate->dwFlags |= GF_BULLET;
      }
      return;
    case tokenListText:
      if (_cchListText) SkipGroup();
      else pstate->bDest = destListText;
      return;

    // Unicode and fields
    case tokenUnicode: {
      WCHAR ch = static_cast<WCHAR>(_iParam & 0xFFFF);
      InsertUnicode(&ch, 1);
      _cbSkipLeft = pstate->cbUnicodeSkip;
      return;
    }
    case tokenUnicodeSkip:
      // Scoped like a character property: the group's closing brace restores the outer count.
      pstate->cbUnicodeSkip = std::clamp<LONG>(_iParam, 0, 0xFFFF);
      return;
    case tokenAnsiCodePage:
      // A code page this platform cannot convert (or UTF-16, no byte code page) leaves the default.
      if (_iParam > 0 && _iParam <= 0xFFFF && _iParam != 1200 && _iParam != 1201 &&
          IsValidCodePage(static_cast<UINT>(_iParam))) {
        _uDocCodePage = static_cast<UINT>(_iParam);
        _fDocCodePageNamed = TRUE;
      }
      return;
    case tokenField:
      pstate->bDest = destField;
      return;
    case tokenFieldResult:
      pstate->bDest = destFieldResult;
      return;
    case tokenFieldInstruction:
      pstate->bDest = destFieldInstruction;
      return;

    case tokenObjectPlaceholder:
      if (_plinks && (_plinks->GetEventMask() & ENM_OBJECTPOSITIONS)) {
        if (_cObjects == _cObjectsAlloc) {
          auto* p = static_cast<LONG*>(QuorRealloc(_pcpObjects, sizeof(LONG) * (_cObjectsAlloc + 8)));
          if (!p) return;  // a placeholder list that cannot grow is not an error
          _pcpObjects = p;
          _cObjectsAlloc += 8;
        }
        _pcpObjects[_cObjects++] = _prg->GetCp();
      }
      return;
    case tokenBin:
      _cbBinLeft = std::max<LONG>(0, _iParam);
      if (pstate->bDest == destPicture) ReadPicture();
      else if (pstate->bDest == destObjectData) ReadObjectData();
      return;
    default:
      break;
  }
  if (HandleParaFormatToken()) return;
  if (HandlePictureOrObjectToken()) return;
  HandleCharFormatToken();
}

void CRtfReader::SetCharEffect(DWORD dwEffect, BOOL fOn) {
  _CF.dwMask |= dwEffect;
  if (fOn) _CF.dwEffects |= dwEffect;
  else _CF.dwEffects &= ~dwEffect;
}

void CRtfReader::HandleCharFormatToken() {
  BOOL fOn = !_fParam || _iParam != 0;
  CRtfGroupState* pstate = State();
  switch (_token) {
    case tokenBold: SetCharEffect(CFE_BOLD, fOn); return;
    case tokenItalic: SetCharEffect(CFE_ITALIC, fOn); return;
    case tokenStrike:
    case tokenDeleted: SetCharEffect(CFE_STRIKEOUT, fOn); return;
    case tokenProtect: SetCharEffect(CFE_PROTECTED, fOn); return;
    case tokenLink: SetCharEffect(CFE_LINK, fOn); return;
    case tokenSmallCaps: SetCharEffect(CFE_SMALLCAPS, fOn); return;
    case tokenAllCaps: SetCharEffect(CFE_ALLCAPS, fOn); return;
    case tokenHidden: SetCharEffect(CFE_HIDDEN, fOn); return;
    case tokenOutline: SetCharEffect(CFE_OUTLINE, fOn); return;
    case tokenShadow: SetCharEffect(CFE_SHADOW, fOn); return;
    case tokenEmboss: SetCharEffect(CFE_EMBOSS, fOn); return;
    case tokenImprint: SetCharEffect(CFE_IMPRINT, fOn); return;
    case tokenDisabled: SetCharEffect(CFE_DISABLED, fOn); return;
    case tokenRevised: SetCharEffect(CFE_REVISED, fOn); return;
    case tokenUnderline:
    case tokenUnderlineWord:
    case tokenUnderlineDouble:
    case tokenUnderlineDotted:
      _CF.dwMask |= CFM_UNDERLINETYPE;
      _CF.bUnderlineType = _token == tokenUnderlineWord     ? 2
                           : _token == tokenUnderlineDouble ? 3
                           : _token == tokenUnderlineDotted ? 4
                                                            : CFU_UNDERLINE;
      SetCharEffect(CFE_UNDERLINE, fOn);
      return;
    case tokenUnderlineNone:
      SetCharEffect(CFE_UNDERLINE, FALSE);
      return;
    case tokenDown:
    case tokenUp: {
      long long n = _fParam ? _iParam : 6;
      _CF.dwMask |= CFM_OFFSET;
      _CF.yOffset = Clamp32(_token == tokenDown ? -10 * n : 10 * n);
      return;
    }
    case tokenSubscript:
    case tokenSuperscript:
    case tokenNoSuperSub:
      _CF.dwMask |= CFM_SUBSCRIPT;
      _CF.dwEffects &= ~(CFE_SUBSCRIPT | CFE_SUPERSCRIPT);
      if (_token == tokenSubscript) _CF.dwEffects |= CFE_SUBSCRIPT;
      if (_token == tokenSuperscript) _CF.dwEffects |= CFE_SUPERSCRIPT;
      return;
    case tokenFontSize:
      _CF.dwMask |= CFM_SIZE;
      _CF.yHeight = Clamp32(10LL * _iParam);
      return;
    case tokenColor:
    case tokenHighlight: {
      if (_iParam < 0 || _iParam >= _colors.Count()) return;
      COLORREF cr = _colors[_iParam];
      DWORD dwAuto = _token == tokenColor ? CFE_AUTOCOLOR : CFE_AUTOBACKCOLOR;
      _CF.dwMask |= _token == tokenColor ? CFM_COLOR : CFM_BACKCOLOR;
      if (_token == tokenColor) _CF.crTextColor = cr;
      else _CF.crBackColor = cr;
      if (cr == crAutoMarker) _CF.dwEffects |= dwAuto;
      else _CF.dwEffects &= ~dwAuto;
      return;
    }
    case tokenAnimText:
      _CF.dwMask |= CFM_ANIMATION;
      _CF.bAnimation = static_cast<BYTE>(_iParam);
      return;
    case tokenSpacing:
      _CF.dwMask |= CFM_SPACING;
      _CF.sSpacing = static_cast<SHORT>(_iParam);
      return;
    case tokenKerning:
      _CF.dwMask |= CFM_KERNING;
      _CF.wKerning = static_cast<WORD>(10LL * _iParam);
      return;
    case tokenLanguage:
      _CF.dwMask |= CFM_LCID;
      _CF.lcid = static_cast<LCID>(_iParam);
      pstate->wLanguage = static_cast<WORD>(_iParam);
      pstate->dwFlags |= GF_LANGSET;
      return;
    case tokenCharStyle:
      _CF.dwMask |= CFM_STYLE;
      _CF.sStyle = static_cast<SHORT>(_iParam);
      return;
    case tokenRevisionAuthor:
      _CF.dwMask |= CFM_REVAUTHOR;
      _CF.bRevAuthor = static_cast<BYTE>(_iParam);
      return;
    default:
      return;
  }
}

BOOL CRtfReader::HandleParaFormatToken() {
  CRtfGroupState* pstate = State();
  switch (_token) {
    case tokenParagraphDefault:
    case tokenSection:
    case tokenSectionDefault:
      InitParaFormat(&_PF);
      pstate->dwFlags &= ~(GF_INTABLE | GF_BULLET);
      pstate->sListIndent = 0;
      _bTabAlign = _bTabLeader = 0;
      return TRUE;
    case tokenFirstIndent:
      _PF.dxStartIndent = Clamp32(static_cast<long long>(_PF.dxStartIndent) + _iParam + _PF.dxOffset);
      _PF.dxOffset = Clamp32(-static_cast<long long>(_iParam));
      return TRUE;
    case tokenLeftIndent:
      _PF.dxStartIndent = Clamp32(static_cast<long long>(_iParam) - _PF.dxOffset);
      return TRUE;
    case tokenRightIndent:
      _PF.dxRightIndent = _iParam;
      return TRUE;
    case tokenAlignLeft: _PF.wAlignment = PFA_LEFT; return TRUE;
    case tokenAlignRight: _PF.wAlignment = PFA_RIGHT; return TRUE;
    case tokenCenter: _PF.wAlignment = PFA_CENTER; return TRUE;
    case tokenJustify: _PF.wAlignment = PFA_JUSTIFY; return TRUE;
    case tokenSpaceBefore:
      _PF.dySpaceBefore = _iParam;
      return TRUE;
    case tokenSpaceAfter:
      _PF.dySpaceAfter = _iParam;
      return TRUE;
    case tokenLineSpacing: {
      long long n = _iParam;
      _PF.dyLineSpacing = Clamp32(n < 0 ? -n : n);
      _PF.bLineSpacingRule = (n == 0 || n == 1000) ? 0 : n < 0 ? 4 : 3;
      return TRUE;
    }
    case tokenLineSpacingMultiple:
      if (_iParam) {
        _PF.bLineSpacingRule = 5;
        _PF.dyLineSpacing /= 12;
      }
      return TRUE;
    case tokenParaStyle:
      _PF.sStyle = static_cast<SHORT>(_iParam);
      return TRUE;
    case tokenLeftToRightPara:
      _PF.wEffects &= ~0x1;
      return TRUE;
    case tokenRightToLeftPara: _PF.wEffects |= 0x1; return TRUE;
    case tokenKeep: _PF.wEffects |= 0x2; return TRUE;
    case tokenKeepNext: _PF.wEffects |= 0x4; return TRUE;
    case tokenPageBreakBefore: _PF.wEffects |= 0x8; return TRUE;
    case tokenNoLineNumbers: _PF.wEffects |= 0x10; return TRUE;
    case tokenNoWidowControl: _PF.wEffects |= 0x20; return TRUE;
    case tokenHyphenate: _PF.wEffects |= 0x40; return TRUE;
    case tokenSideBySide: _PF.wEffects |= 0x80; return TRUE;
    case tokenTabCenter: _bTabAlign = 1; return TRUE;
    case tokenTabRight: _bTabAlign = 2; return TRUE;
    case tokenTabDecimal: _bTabAlign = 3; return TRUE;
    case tokenTabLeaderDots: _bTabLeader = 1; return TRUE;
    case tokenTabLeaderHyphens: _bTabLeader = 2; return TRUE;
    case tokenTabLeaderUnderline: _bTabLeader = 3; return TRUE;
    case tokenTabLeaderThick: _bTabLeader = 4; return TRUE;
    case tokenTabLeaderEqual: _bTabLeader = 5; return TRUE;
    case tokenTabBar:
      _bTabAlign = 4;
      [[fallthrough]];
    case tokenTabPosition:
      AddTabStop(&_PF, _iParam, _bTabAlign, _bTabLeader);  // a stop it refuses is dropped
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL CRtfReader::HandlePictureOrObjectToken() {
  CRtfGroupState* pstate = State();
  switch (_token) {
    case tokenPicture:
    case tokenObject: {
      if (!_ppict) {
        _ppict = static_cast<CRtfPictureInfo*>(QuorAlloc(sizeof(CRtfPictureInfo)));
        if (!_ppict) {
          _ped->ReportOutOfMemory();
          SetError(ecTableOutOfMemory);
          return TRUE;
        }
      }
      FreePictureInfoNames(_ppict);
      InitPictureInfo(_ppict);
      if (_token == tokenPicture) {
        pstate->bDest = destPicture;
      } else {
        pstate->bDest = destObject;
        _wReaderFlags |= RDF_OBJNOTCREATED;
        _wReaderFlags &= ~(RDF_OBJICON | RDF_NEEDPICTURE);
      }
      return TRUE;
    }
    case tokenObjectClass:
      pstate->bDest = destObjectClass;
      return TRUE;
    case tokenObjectName:
      pstate->bDest = destObjectName;
      return TRUE;
    case tokenObjectData:
      if (_ppict && _ppict->wKind == RTFOBJ_RESULTONLY) SkipGroup();
      else pstate->bDest = destObjectData;
      return TRUE;
    case tokenResult:
      if (_ppict && _ppict->wKind == RTFOBJ_RESULTONLY) {
        pstate->bDest = destBody;
      } else if (_wReaderFlags & (RDF_OBJNOTCREATED | RDF_NEEDPICTURE)) {
        pstate->bDest = destBody;  // the result picture stands in for the object
      } else {
        SkipGroup();
      }
      return TRUE;
    default:
      break;
  }
  if (!_ppict) {
    switch (_token) {
      case tokenPictureBitmap: case tokenPictureMetafile: case tokenPictureDib: case tokenObjectEmbedded:
      case tokenObjectLink: case tokenObjectAutoLink: case tokenObjectIconEmbedded: case tokenObjectPublished:
      case tokenObjectSubscribed: case tokenWidth: case tokenHeight: case tokenScaleX: case tokenScaleY:
      case tokenCropLeft: case tokenCropTop: case tokenCropBottom: case tokenCropRight:
      case tokenPictureGoalWidth: case tokenPictureGoalHeight: case tokenBitsPerPixel: case tokenPlanes:
      case tokenWidthBytes: case tokenObjectSetSize:
        return TRUE;
      default:
        return FALSE;
    }
  }
  CRtfPictureInfo& pi = *_ppict;
  switch (_token) {
    case tokenPictureBitmap: pi.wKind = RTFPIC_BITMAP; pi.wKindParam = static_cast<WORD>(_iParam); return TRUE;
    case tokenPictureMetafile: pi.wKind = RTFPIC_METAFILE; pi.wKindParam = static_cast<WORD>(_iParam); return TRUE;
    case tokenPictureDib: pi.wKind = RTFPIC_DIB; pi.wKindParam = static_cast<WORD>(_iParam); return TRUE;
    case tokenObjectEmbedded: pi.wKind = RTFOBJ_EMBEDDED; return TRUE;
    case tokenObjectLink: pi.wKind = RTFOBJ_LINK; return TRUE;
    case tokenObjectAutoLink: pi.wKind = RTFOBJ_AUTOLINK; return TRUE;
    case tokenObjectIconEmbedded:
    case tokenObjectPublished:
    case tokenObjectSubscribed: pi.wKind = RTFOBJ_RESULTONLY; return TRUE;
    case tokenWidth: pi.lWidth = _iParam; return TRUE;
    case tokenHeight: pi.lHeight = _iParam; return TRUE;
    case tokenScaleX: pi.lScaleX = _iParam; return TRUE;
    case tokenScaleY: pi.lScaleY = _iParam; return TRUE;
    case tokenCropLeft: pi.lCropLeft = _iParam; return TRUE;
    case tokenCropTop: pi.lCropTop = _iParam; return TRUE;
    case tokenCropBottom: pi.lCropBottom = _iParam; return TRUE;
    case tokenCropRight: pi.lCropRight = _iParam; return TRUE;
    case tokenPictureGoalWidth: pi.wGoalWidth = static_cast<WORD>(_iParam); return TRUE;
    case tokenPictureGoalHeight: pi.wGoalHeight = static_cast<WORD>(_iParam); return TRUE;
    case tokenBitsPerPixel: pi.wBitsPerPixel = static_cast<WORD>(_iParam); return TRUE;
    case tokenPlanes: pi.wPlanes = static_cast<WORD>(_iParam); return TRUE;
    case tokenWidthBytes: pi.wWidthBytes = static_cast<WORD>(_iParam); return TRUE;
    case tokenObjectSetSize: pi.fSetSize = TRUE; return TRUE;
    default:
      return FALSE;
  }
}

void CRtfReader::ResetToPlain() {
  CRtfGroupState* pstate = State();
  std::memset(&_CF, 0, sizeof(_CF));
  _CF.cbSize = sizeof(CHARFORMAT2W);
  _CF.dwMask = CFM_ALL2 & ~0x01000000u;
  _CF.dwEffects = CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR;
  _CF.yHeight = 240;
  _CF.lcid = _wDefaultLanguage;
  _CF.bUnderlineType = CFU_UNDERLINE;
  if (pstate) {
    SelectFont(_nDefaultFont, pstate->bDest != destFontTable && pstate->bDest != destFontName);
    pstate->dwFlags &= ~GF_LANGSET;
    pstate->wLanguage = _wDefaultLanguage;
  }
}

void CRtfReader::SelectFont(LONG number, BOOL fOutsideTable) {
  LONG cFonts = _fonts.Count();
  if (!cFonts || !State()) return;
  LONG i = 0;
  for (LONG j = 0; j < cFonts; j++)
    if (_fonts[j].sNumber == number) {
      i = j;
      break;
    }
  const CRtfFontEntry& fe = _fonts[i];
  std::memset(_CF.szFaceName, 0, sizeof(_CF.szFaceName));
  std::memcpy(_CF.szFaceName, fe.szName, sizeof(WCHAR) * FaceLength(fe.szName));
  _CF.fNarrowFace = static_cast<BYTE>(fe.fNameIsBytes ? 1 : 0);
  if (fOutsideTable) {
    _CF.bCharSet = fe.bCharSet;
    _CF.bPitchAndFamily = fe.bPitchAndFamily;
    _CF.dwMask |= CFM_FACE | CFM_CHARSET;
  }
  // Text outside the fonts of the table is in the document's code page.
  State()->uCodePage = i == 0 && _fImplicitDefaultFont ? kRtfDocumentCodePage : FontCodePage(fe);
  State()->iFont = i;
}

void CRtfReader::HandleEndOfPara() {
  CRtfGroupState* pstate = State();
  if ((pstate->dwFlags & GF_INTABLE) && _token != tokenRow) {
    InsertSingleByte(' ');
    return;
  }
  if (pstate->dwFlags & GF_INTABLE) {
    _PF.wAlignment = PFA_LEFT;
    _PF.wNumbering = 0;
  }
  if (!_ped->IsMultiLine()) {
    ApplyParaFormatToParagraph();
    SetError(ecTruncateAtCRLF);
    return;
  }
  WCHAR rgch[2];
  LONG cch;
  if (_ped->Is10Mode()) {
    rgch[0] = 13;
    rgch[1] = 10;
    cch = 2;
  } else {
    rgch[0] = _token == tokenLineBreak ? 11 : 13;
    cch = 1;
  }
  LONG cpBefore = _prg->GetCp();
  InsertUnicode(rgch, cch);
  if (_prg->GetCp() > cpBefore) {
    ApplyParaFormatToParagraph();
    _cpParaStart = _prg->GetCp();
  }
}

void CRtfReader::ApplyParaFormatToParagraph() {
  if (!_ped->IsRich()) return;
  CParaFormat pf = _PF;
  pf.cbSize = sizeof(PARAFORMAT2);
  pf.dwMask = PFM_ALL2;
  if (pf.wNumbering && pf.dxOffset < State()->sListIndent) pf.dxOffset = State()->sListIndent;
  if (pf.wAlignment < PFA_LEFT || pf.wAlignment > PFA_JUSTIFY) pf.wAlignment = PFA_LEFT;
  LONG cp = _prg->GetCp();
  CTxtRange rg(_ped, cp, cp - std::min(_cpParaStart, cp));
  rg.SetParaFormat(nullptr, &pf);
}

void CRtfReader::ApplyFinalParagraphMark(LONG iCF) {
  if (!_ped->IsRich()) return;
  LONG cp = _prg->GetCp();
  LONG cchMark = _ped->GetTextLength() - cp;
  const CCharFormat* pcf = _ped->GetCharFormat(iCF);
  CTxtRange rg(_ped, cp + cchMark, cchMark);
  if (pcf) {
    CCharFormat cf = *pcf;
    cf.cbSize = sizeof(CHARFORMAT2W);
    cf.dwMask = CFM_ALL2;
    rg.SetCharFormat(&cf, 0, nullptr);
  }
  CParaFormat pf = _PF;
  pf.cbSize = sizeof(PARAFORMAT2);
  pf.dwMask = PFM_ALL2;
  if (pf.wAlignment < PFA_LEFT || pf.wAlignment > PFA_JUSTIFY) pf.wAlignment = PFA_LEFT;
  rg.SetParaFormat(nullptr, &pf);
}

// ---- text

void CRtfReader::HandleText() {
  CRtfGroupState* pstate = State();
  if (!pstate) return;
  const BYTE* pb = _pbText;
  LONG cb = _cbText;
  if (_cbSkipLeft > 0) {
    // The fallback bytes of the last "u" stand for the character it inserted.
    LONG cbSkip = std::min(_cbSkipLeft, cb);
    _cbSkipLeft -= cbSkip;
    pb += cbSkip;
    cb -= cbSkip;
    if (cb <= 0) return;
  }
  switch (pstate->bDest) {
    case destColorTable: {
      COLORREF cr = crAutoMarker;
      if (_wReaderFlags & RDF_COLORGIVEN) cr = RGB(pstate->bRed, pstate->bGreen, pstate->bBlue);
      if (COLORREF* pcr = _colors.Add(1)) {
        *pcr = cr;
      } else {
        _ped->ReportOutOfMemory();
        SetError(ecTableOutOfMemory);
      }
      pstate->bRed = pstate->bGreen = pstate->bBlue = 0;
      _wReaderFlags &= ~RDF_COLORGIVEN;
      return;
    }
    case destFontTable:
    case destFontName:
      HandleFontTableText(pb, cb);
      return;
    case destObjectClass:
    case destObjectName: {
      if (!_ppict || !_pchConvert) return;
      WCHAR*& psz = pstate->bDest == destObjectClass ? _ppict->pszClass : _ppict->pszName;
      LONG cchOld = psz ? lstrlenW(psz) : 0;
      LONG cch = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(pb), cb, _pchConvert, cchConvert);
      cch = std::min(cch, cchObjectNameMost - cchOld);
      if (cch <= 0) return;
      auto* p = static_cast<WCHAR*>(QuorRealloc(psz, sizeof(WCHAR) * (cchOld + cch + 1)));
      if (!p) {
        _ped->ReportOutOfMemory();
        SetError(ecTableOutOfMemory);
        return;
      }
      std::memcpy(p + cchOld, _pchConvert, sizeof(WCHAR) * cch);
      p[cchOld + cch] = 0;
      psz = p;
      return;
    }
    case destFieldInstruction:
      HandleFieldInstruction(pb, cb);
      return;
    case destPicture:
    case destObjectData:
      return;
    case destFieldResult:
      if (_fSymbolPending) return;
      break;
    default:
      break;
  }
  InsertBytes(pb, cb);
}

void CRtfReader::InsertBytes(const BYTE* pb, LONG cb) {
  CRtfGroupState* pstate = State();
  if (!pstate || !_pchConvert) return;
  if (cb <= 0) {
    SetError(ecCantUnicode);
    return;
  }
  LONG cch = 0;
  if (!IsSymbolFont()) {
    cch = MultiByteToWideChar(TextCodePage(), 0, reinterpret_cast<const char*>(pb), cb, _pchConvert, cchConvert);
    if (cch <= 0) _fLockedNeeded = TRUE;  // taken byte for byte
  }
  if (cch <= 0) {
    cch = std::min(cb, cchConvert);
    for (LONG i = 0; i < cch; i++) _pchConvert[i] = pb[i];
  }
  InsertUnicode(_pchConvert, cch);
}

void CRtfReader::InsertSingleByte(BYTE b) {
  if (b >= 10 && b <= 13 && !_ped->IsMultiLine()) {
    SetError(ecTruncateAtCRLF);
    return;
  }
  CRtfGroupState* pstate = State();
  switch (pstate->bDest) {
    case destBody:
    case destObject:
    case destField:
    case destFieldResult:
    case destListNumber:
    case destListText:
      if (pstate->bDest == destFieldResult && _fSymbolPending) return;
      InsertBytes(&b, 1);
      return;
    default:
      return;  // characters from keywords go nowhere else
  }
}

void CRtfReader::InsertUnicode(const WCHAR* pch, LONG cch) {
  CRtfGroupState* pstate = State();
  if (!pstate || cch <= 0) return;
  switch (pstate->bDest) {
    case destListText: {
      LONG n = std::min(cch, cchListTextMost - _cchListText);
      if (n > 0) {
        std::memcpy(_szListText + _cchListText, pch, sizeof(WCHAR) * n);
        _cchListText += n;
      }
      return;
    }
    case destBody:
    case destObject:
    case destField:
    case destListNumber:
      break;
    case destFieldResult:
      if (_fSymbolPending) return;
      break;
    default:
      return;
  }
  if (_cchListText) {
    LONG cchList = _cchListText;
    WCHAR szList[cchListTextMost + 1];
    std::memcpy(szList, _szListText, sizeof(WCHAR) * cchList);
    _cchListText = 0;
    if (!(pstate->dwFlags & GF_BULLET)) {  // a bullet is drawn by the engine itself
      ApplyPendingCharFormat();
      InsertCore(szList, cchList);
      if (_ecParseError) return;
    }
  }
  ApplyPendingCharFormat();
  if (!_ped->IsMultiLine()) {
    for (LONG i = 0; i < cch; i++)
      if (pch[i] >= 10 && pch[i] <= 13) {
        InsertCore(pch, i);
        SetError(ecTruncateAtCRLF);
        return;
      }
  }
  InsertCore(pch, cch);
}

void CRtfReader::InsertCore(const WCHAR* pch, LONG cch) {
  if (cch <= 0) return;
  if (_cchMax < cch) {
    cch = _cchMax;
    SetError(ecTextMax);
    if (CCallContext* pcc = _ped->GetCallMgr()) pcc->MarkMaxText();
    if (!cch) return;
  }
  LONG iFormat = _prg->GetInsertionFormat();
  LONG cchDone = _prg->ReplaceRange(cch, pch, nullptr, FALSE);
  if (_prg->GetInsertionFormat() != iFormat) _prg->SetInsertionFormat(iFormat);
  if (cchDone < cch) SetError(ecGeneralFailure);
  _cchMax -= cchDone;
}

void CRtfReader::ApplyPendingCharFormat() {
  LONG iOld = _prg->GetInsertionFormat();
  const CCharFormat* pbase = _ped->GetCharFormat(iOld);
  if (!pbase) return;
  if (!_CF.dwMask && !_fLockedNeeded && !pbase->fLocked) return;
  CCharFormat cf = *pbase;
  cf.cbSize = sizeof(CHARFORMAT2W);
  if (_CF.dwMask) {
    CHARFORMAT2W cf2;
    std::memcpy(&cf2, &_CF, sizeof(cf2));
    ApplyCharFormatRecord(&cf, &cf2, FALSE);
    cf.fNarrowFace = (_CF.dwMask & CFM_FACE) ? _CF.fNarrowFace : pbase->fNarrowFace;
  }
  cf.fLocked = static_cast<BYTE>(_fLockedNeeded ? 1 : 0);
  cf.bHash = HashCharFormat(&cf);
  _CF.dwMask = 0;
  _fLockedNeeded = FALSE;
  if (CompareCharFormats(&cf, pbase)) return;
  LONG iNew;
  if (GetCharFormatCache()->CacheFormat(&cf, &iNew) != S_OK) {
    _ped->ReportOutOfMemory();
    SetError(ecTableOutOfMemory);
    return;
  }
  _prg->SetInsertionFormat(iNew);
  GetCharFormatCache()->ReleaseFormat(iNew);
}

// ---- font table and fields

void CRtfReader::HandleFontTableText(const BYTE* pb, LONG cb) {
  CRtfGroupState* pstate = State();
  BOOL fFromName = pstate->bDest == destFontName;
  CRtfGroupState* pfontGroup = fFromName ? pstate->pParent : pstate;
  if (!pfontGroup || pfontGroup->bDest != destFontTable) return;  // "fname" names only a font-table entry
  if (!fFromName && (pstate->dwFlags & GF_FNAME)) return;  // "fname" gave the name
  LONG iFont = pstate->iFont;
  if (iFont < 0 || iFont >= _fonts.Count()) return;
  LONG cbName = 0;
  while (cbName < cb && pb[cbName] != ';') cbName++;
  CRtfFontEntry& fe = _fonts[iFont];
  LONG cchOld = FaceLength(fe.szName);
  LONG cchRoom = LF_FACESIZE - 1 - cchOld;
  if (cbName > 0 && cchRoom > 0 && _pchConvert) {
    LONG cch = MultiByteToWideChar(FontCodePage(fe), 0, reinterpret_cast<const char*>(pb), cbName, _pchConvert,
                                   cchConvert);
    if (cch <= 0) {
      cch = std::min(cbName, cchConvert);
      for (LONG i = 0; i < cch; i++) _pchConvert[i] = pb[i];
      fe.fNameIsBytes = TRUE;
    }
    cch = std::min(cch, cchRoom);
    std::memcpy(fe.szName + cchOld, _pchConvert, sizeof(WCHAR) * cch);
    fe.szName[cchOld + cch] = 0;
  }
  if (fFromName) pfontGroup->dwFlags |= GF_FNAME;
  if (iFont == 0) SelectFont(_nDefaultFont, FALSE);
  if (fe.bCharSet != 0 && fFromName) {
    WCHAR szAlias[LF_FACESIZE];
    if (!FontAliasOf(fe.szName, fe.bCharSet, szAlias)) {
      // No alias: the text that follows names the font.
      std::memset(fe.szName, 0, sizeof(fe.szName));
      pfontGroup->dwFlags &= ~GF_FNAME;
    }
  } else {
    WCHAR szFace[LF_FACESIZE];
    BYTE bCharSet = fe.bCharSet;
    if (FontRealFaceOf(fe.szName, fe.bCharSet, szFace, &bCharSet)) {
      std::memset(fe.szName, 0, sizeof(fe.szName));
      std::memcpy(fe.szName, szFace, sizeof(WCHAR) * FaceLength(szFace));
      fe.bCharSet = bCharSet;
    }
  }
}

void CRtfReader::HandleFieldInstruction(const BYTE* pb, LONG cb) {
  static const char kSymbol[] = "SYMBOL";
  if (cb < 6 || std::memcmp(pb, kSymbol, 6)) return;
  LONG i = 6;
  while (i < cb && pb[i] == ' ') i++;
  DWORD value = 0;
  if (i + 1 < cb && pb[i] == '0' && (pb[i + 1] == 'x' || pb[i + 1] == 'X')) {
    for (i += 2; i < cb && pb[i] != ' '; i++) {
      int h = HexValue(pb[i]);
      if (h < 0) {
        SetError(ecBadHex);
        return;
      }
      value = ((value << 4) | static_cast<DWORD>(h)) & 0xFFFF;
    }
  } else {
    for (; i < cb && pb[i] != ' '; i++) {
      if (pb[i] < '0' || pb[i] > '9') {
        SetError(ecBadHex);
        return;
      }
      value = (value * 10 + (pb[i] - '0')) & 0xFFFF;
    }
  }
  _wSymbol = static_cast<WORD>(value);
  _fSymbolPending = TRUE;
}

// ---- pictures and objects

LONG CRtfReader::ReadData(BYTE* pb, LONG cb) {
  LONG n = 0;
  if (_cbBinLeft > 0) {
    while (n < cb && _cbBinLeft > 0) {
      if (_pbCur >= _pbEnd && !FillBuffer()) {
        SetError(ecUnexpectedEOF);
        _cbBinLeft = 0;
        break;
      }
      LONG take = std::min<LONG>({cb - n, _cbBinLeft, static_cast<LONG>(_pbEnd - _pbCur)});
      std::memcpy(pb + n, _pbCur, take);
      _pbCur += take;
      n += take;
      _cbBinLeft -= take;
    }
    return n;
  }
  while (n < cb) {
    int hi = -1, lo = -1;
    while (hi < 0) {
      int ch = GetChar();
      if (ch == -1) return n;
      if (ch == 13 || ch == 10) continue;
      hi = HexValue(ch);
      if (hi < 0) {
        UngetChar();
        return n;
      }
    }
    while (lo < 0) {
      int ch = GetChar();
      if (ch == -1) return n;
      if (ch == 13 || ch == 10) continue;
      lo = HexValue(ch);
      if (lo < 0) {
        UngetChar();
        return n;
      }
    }
    pb[n++] = static_cast<BYTE>(hi * 16 + lo);
  }
  return n;
}

BOOL IsValidRtfBitmap(const CRtfPictureInfo& info, size_t cbData) {
  if (info.lWidth < 1 || info.lWidth > 16384 || info.lHeight < 1 || info.lHeight > 16384) return FALSE;
  if (info.wPlanes != 1) return FALSE;
  switch (info.wBitsPerPixel) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return FALSE;
  }
  size_t cbRowNeeded = (static_cast<size_t>(info.lWidth) * info.wBitsPerPixel + 7) / 8;
  if (info.wWidthBytes < cbRowNeeded) return FALSE;
  return cbData >= static_cast<size_t>(info.wWidthBytes) * static_cast<size_t>(info.lHeight);
}

HRESULT CRtfReader::MakePresentation(const BYTE* pb, size_t cb, RtfPresentation* ppres) {
  const CRtfPictureInfo& pi = *_ppict;
  std::memset(ppres, 0, sizeof(*ppres));
  long long cx = static_cast<long long>(pi.wGoalWidth) * 127 / 72 * pi.lScaleX / 100;
  long long cy = static_cast<long long>(pi.wGoalHeight) * 127 / 72 * pi.lScaleY / 100;
  ppres->sizel.cx = Clamp32(cx);
  ppres->sizel.cy = Clamp32(cy);
  switch (pi.wKind) {
    case RTFPIC_BITMAP: {
      if (!IsValidRtfBitmap(pi, cb)) return E_FAIL;
      // Bitmap rows are padded to 16 bits; the stream's rows may be longer.
      size_t cbRow = (static_cast<size_t>(pi.lWidth) * pi.wBitsPerPixel + 15) / 16 * 2;
      const BYTE* pbBits = pb;
      BYTE* pbPacked = nullptr;
      if (cbRow != pi.wWidthBytes) {
        pbPacked = static_cast<BYTE*>(QuorAlloc(cbRow * static_cast<size_t>(pi.lHeight)));
        if (!pbPacked) return E_OUTOFMEMORY;
        size_t cbCopy = std::min<size_t>(cbRow, pi.wWidthBytes);
        for (LONG y = 0; y < pi.lHeight; y++)
          std::memcpy(pbPacked + cbRow * y, pb + static_cast<size_t>(pi.wWidthBytes) * y, cbCopy);
        pbBits = pbPacked;
      }
      ppres->hbm = CreateBitmap(pi.lWidth, pi.lHeight, pi.wPlanes, pi.wBitsPerPixel, pbBits);
      QuorFree(pbPacked);
      if (!ppres->hbm) return E_FAIL;
      ppres->cf = 2;
      return S_OK;
    }
    case RTFPIC_DIB: {
      if (!cb) return E_FAIL;
      ppres->hglobal = GlobalAlloc(GMEM_MOVEABLE, cb);
      if (!ppres->hglobal) return E_OUTOFMEMORY;
      void* pv = GlobalLock(ppres->hglobal);
      if (pv) std::memcpy(pv, pb, cb);
      GlobalUnlock(ppres->hglobal);
      ppres->cf = 8;
      return S_OK;
    }
    default:
      return E_FAIL;  // metafile pictures cannot be made here
  }
}

void CRtfReader::ReadPicture() {
  BOOL fKeep = _ppict && _plinks && _plinks->HasOleCallback();
  IStorage* pstg = nullptr;
  if (fKeep && FAILED(_plinks->GetNewStorage(&pstg))) {
    fKeep = FALSE;
    pstg = nullptr;
  }
  // A transfer buffer of 16 KB, smaller by 1 KB at each failed allocation down to 1 KB.
  LONG cbTransfer = 16 * 1024;
  BYTE* pbTransfer = nullptr;
  while (cbTransfer >= 1024 && !(pbTransfer = static_cast<BYTE*>(QuorAlloc(cbTransfer)))) cbTransfer -= 1024;
  BYTE* pbData = nullptr;
  size_t cbData = 0, cbAlloc = 0;
  if (!pbTransfer) {
    _ped->ReportOutOfMemory();
    SetError(ecTableOutOfMemory);
  } else {
    for (;;) {
      LONG n = ReadData(pbTransfer, cbTransfer);
      if (n <= 0) break;
      if (!fKeep) continue;  // read to its end and left out
      if (cbData + n > cbAlloc) {
        size_t cbNew = std::max(cbAlloc * 2, cbData + n);
        auto* p = static_cast<BYTE*>(QuorRealloc(pbData, cbNew));
        if (!p) {
          fKeep = FALSE;
          continue;
        }
        pbData = p;
        cbAlloc = cbNew;
      }
      std::memcpy(pbData + cbData, pbTransfer, n);
      cbData += n;
    }
  }
  QuorFree(pbTransfer);
  if (fKeep && cbData && !_ecParseError) {
    RtfPresentation pres;
    if (SUCCEEDED(MakePresentation(pbData, cbData, &pres))) {
      if (FAILED(_plinks->InsertStaticObject(_prg, pstg, *_ppict, &pres))) {
        if (pres.hbm) DeleteObject(pres.hbm);
        if (pres.hglobal) GlobalFree(pres.hglobal);
      }
    }
  }
  QuorFree(pbData);
  if (pstg) pstg->Release();
  _wReaderFlags &= ~(RDF_NEEDPICTURE | RDF_OBJICON);
  if (!_ecParseError) SkipGroup();
}

void CRtfReader::ReadObjectData() {
  // Objects are never loaded from a document: that would start the programs the document names.
  // The data is read to its end and dropped; the object stays not created, so its result picture
  // stands in for it.
  BYTE rgb[1024];
  while (ReadData(rgb, sizeof(rgb)) > 0) {
  }
  if (!_ecParseError) SkipGroup();
}
