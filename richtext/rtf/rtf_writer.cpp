/*
 * Turns a range of the edit control's text into RTF and delivers it through the EDITSTREAM
 * callback. A first pass over the format runs collects fonts and colours, because their tables
 * stand before the text that refers to them by number. A second pass walks the paragraph runs and,
 * inside them, the character runs, writing format changes and sending the text through WriteText,
 * WriteChunk and WriteStretch. The Put methods share one output buffer, which Deliver empties, and
 * a flag for the space that may have to follow a keyword. An error stops the passes and makes the
 * result 0.
 */
#include "richtext/rtf/rtf_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "richtext/engine/text_edit.h"
#include "richtext/store/text_range.h"
#include "win/kernel.h"

namespace {

constexpr LONG cchTextChunk = 4096;
constexpr LONG cbOutBuffer = 4096;
// 39 bytes make 78 hex digits, so a full line is 80 characters with its CR LF.
constexpr LONG cbHexPerLine = 39;

// The integral_constant forces the table search to happen at compile time, so the code holds plain
// row numbers and a misspelled keyword stops the build.
#define KW(name) std::integral_constant<LONG, RtfKeywordIndex(name)>::value

// The position in this array is the bit number in dwEffects, so the order must not change: bit 0
// is "b", bit 2 is "ul". WriteCharFormat walks bits 0 to 14 over it.
const LONG kEffectKeywords[] = {
    KW("b"),     KW("i"),    KW("ul"),   KW("strike"), KW("protect"), KW("lnkd"),     KW("scaps"),  KW("caps"),
    KW("v"),     KW("outl"), KW("shad"), KW("embo"),   KW("impr"),    KW("disabled"), KW("revised"),
};
// Indexed by bit number of the paragraph's wEffects, so the order is fixed here too.
const LONG kParaEffectKeywords[] = {
    KW("rtlpar"), KW("keep"), KW("keepn"), KW("pagebb"), KW("noline"), KW("nowidctlpar"), KW("hyphpar"), KW("sbys"),
};
// Indexed by the high nibble of bPitchAndFamily; WriteFontTable uses "fnil" for values of 6 and
// above.
const LONG kFamilyKeywords[] = {KW("fnil"), KW("froman"), KW("fswiss"), KW("fmodern"), KW("fscript"), KW("fdecor")};
// Indexed by the alignment nibble of a tab stop. Entry 0 is a filler, since a left tab needs no
// keyword, and alignment 4 (a bar) is handled apart with "tb".
const LONG kTabAlignKeywords[] = {0, KW("tqc"), KW("tqr"), KW("tqdec")};
const LONG kTabLeaderKeywords[] = {0, KW("tldot"), KW("tlhyph"), KW("tlul"), KW("tlth"), KW("tleq")};

struct SpecialChar {
  WCHAR ch;
  LONG iKeyword;
};
const SpecialChar kSpecialChars[] = {
    {0x2002, KW("enspace")}, {0x2003, KW("emspace")}, {0x2013, KW("endash")},    {0x2014, KW("emdash")},
    {0x2018, KW("lquote")},  {0x2019, KW("rquote")},  {0x201C, KW("ldblquote")}, {0x201D, KW("rdblquote")},
    {0x2022, KW("bullet")},
};

LONG SpecialKeyword(WCHAR ch) {
  // Most text lies outside this range, so the test spares it the search; it must be widened if a
  // character beyond 0x2022 joins the table.
  if (ch < 0x2002 || ch > 0x2022) return -1;
  for (const SpecialChar& sc : kSpecialChars)
    if (sc.ch == ch) return sc.iKeyword;
  return -1;
}

BOOL IsAsciiAlnum(BYTE b) { return (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }
BOOL IsHighSurrogate(WCHAR ch) { return ch >= 0xD800 && ch < 0xDC00; }
BOOL IsLowSurrogate(WCHAR ch) { return ch >= 0xDC00 && ch < 0xE000; }

// Lets callers compute in 64 bits and still write a 32-bit parameter; negating INT32_MIN, for one,
// does not fit in a LONG.
LONG Clamp32(long long v) { return static_cast<LONG>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); }

// Compares exactly, with case, and stops at LF_FACESIZE, so two names that fill their arrays
// without a terminator can still be equal.
BOOL SameFace(const WCHAR* a, const WCHAR* b) {
  for (LONG i = 0; i < LF_FACESIZE; i++) {
    if (a[i] != b[i]) return FALSE;
    if (!a[i]) return TRUE;
  }
  return TRUE;
}

// Walks a run array from a position: the run's format and where it ends.
class RunWalker {
 public:
  RunWalker(CFormatRunArray* prg, LONG cp, LONG cchText) : _prg(prg), _cchText(cchText) {
    // Without runs the walker acts as one run of format -1 that reaches to the end of the text.
    if (!_prg || !_prg->Count()) {
      _i = -1;
      return;
    }
    LONG c = _prg->Count();
    // A position on a boundary belongs to the run that starts there: with a first run of 5
    // characters, cp 5 gives 5 <= 5 and moves on to the second. The last run is not left, even
    // when cp lies beyond it.
    while (_i + 1 < c && (*_prg)[_i]._cch <= cp - _cpStart) {
      _cpStart += (*_prg)[_i]._cch;
      _i++;
    }
  }
  LONG Format() const { return _i < 0 ? -1 : (*_prg)[_i]._iFormat; }
  LONG End() const { return _i < 0 ? _cchText : _cpStart + (*_prg)[_i]._cch; }
  BOOL Next() {  // FALSE at the last run
    if (_i < 0 || _i + 1 >= _prg->Count()) return FALSE;
    _cpStart += (*_prg)[_i]._cch;
    _i++;
    return TRUE;
  }

 private:
  CFormatRunArray* _prg;
  LONG _cchText;
  LONG _i = 0;
  LONG _cpStart = 0;
};

}  // namespace

CRtfWriter::CRtfWriter(CTxtRange* prg, EDITSTREAM* pes, DWORD dwFlags, IRtfObjectSource* pobjects)
    : _ped(prg ? prg->GetPed() : nullptr), _prg(prg), _pes(pes), _dwFlags(dwFlags), _pobjects(pobjects) {
  _cfLast.cbSize = sizeof(CHARFORMAT2W);
  // _cfLast stands for the state a reader has before any character keyword: automatic colours and
  // 240 twips, which is 12 points or "fs24". WriteCharFormat writes only what differs from it.
  _cfLast.dwEffects = CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR;
  _cfLast.yHeight = 240;
  _fWriteObjects = dwFlags != SF_RTFNOOBJS;
  LoadFontSubstitutes();
}

CRtfWriter::~CRtfWriter() {
  // _pchText and _pbOut point into _pbAlloc, so these two blocks are all there is to free.
  QuorFree(_pbAlloc);
  QuorFree(_pbConvert);
}

LONG WriteRtf(CTxtRange* prg, EDITSTREAM* pes, DWORD dwFlags, IRtfObjectSource* pobjects) {
  CRtfWriter writer(prg, pes, dwFlags, pobjects);
  return writer.WriteRtf();
}

// ---- output

BOOL CRtfWriter::Deliver() {
  if (!_cbOut) return TRUE;
  if (_ecError == ecwStreamError) return FALSE;
  LONG cbDone = 0;
  // A missing callback counts as a failure with code 1. Any nonzero result is kept in dwError for
  // the caller, and the stream error makes later output calls return FALSE at once.
  DWORD dw = _pes->pfnCallback ? _pes->pfnCallback(_pes->dwCookie, _pbOut, _cbOut, &cbDone) : 1;
  if (dw) {
    _pes->dwError = dw;
    SetError(ecwStreamError);
    _cbOut = 0;
    return FALSE;
  }
  _cbDelivered += _cbOut;
  _cbOut = 0;
  return TRUE;
}

// Copies bytes without looking at the pending delimiter; callers that may follow a keyword go
// through PutByte or clear the flag themselves.
BOOL CRtfWriter::PutRaw(const char* pb, LONG cb) {
  if (_ecError == ecwStreamError) return FALSE;
  // A block of 4096 bytes or more first empties the buffer, so the order is kept, and then passes
  // through it in pieces.
  if (cb >= cbOutBuffer) {
    if (!Deliver()) return FALSE;
    for (LONG done = 0; done < cb;) {
      LONG n = std::min(cbOutBuffer, cb - done);
      std::memcpy(_pbOut, pb + done, n);
      _cbOut = n;
      if (!Deliver()) return FALSE;
      done += n;
    }
    return TRUE;
  }
  // The buffer is delivered before it would exceed 4095 bytes: with 4000 waiting, 95 more still
  // fit, while 96 cause a delivery first. As cb is below 4096 here, the copy then fits.
  if (_cbOut + cb > cbOutBuffer - 1 && !Deliver()) return FALSE;
  std::memcpy(_pbOut + _cbOut, pb, cb);
  _cbOut += cb;
  return TRUE;
}

BOOL CRtfWriter::PutByte(BYTE b) {
  // After a keyword, a letter or digit would be read as part of it, and a space would be swallowed
  // as its delimiter. One extra space prevents both: "par" followed by the text "a" gives "\par
  // a".
  if (_fNeedDelimiter) {
    _fNeedDelimiter = FALSE;
    if (IsAsciiAlnum(b) || b == ' ') {
      if (!PutRaw(" ", 1)) return FALSE;
    }
  }
  return PutRaw(reinterpret_cast<const char*>(&b), 1);
}

BOOL CRtfWriter::PutString(const char* psz) {
  LONG cb = static_cast<LONG>(std::strlen(psz));
  if (!cb) return TRUE;
  // Only the first byte can touch the keyword before it, so the rest goes out raw. An empty string
  // leaves the delimiter pending.
  if (!PutByte(static_cast<BYTE>(psz[0]))) return FALSE;
  return PutRaw(psz + 1, cb - 1);
}

BOOL CRtfWriter::PutHexEscape(BYTE b) {
  static const char kHex[] = "0123456789abcdef";
  char sz[4] = {'\\', '\'', kHex[b >> 4], kHex[b & 15]};
  // The backslash ends a preceding keyword by itself, so no space is owed. The byte 0xE9 becomes
  // \'e9.
  _fNeedDelimiter = FALSE;
  return PutRaw(sz, 4);
}

BOOL CRtfWriter::PutKeyword(LONG iKeyword) {
  char sz[32];
  std::snprintf(sz, sizeof(sz), "\\%s", RtfKeywordTable[iKeyword].szKeyword);
  BOOL f = PutString(sz);
  // The keyword's own backslash settled any earlier delimiter; the flag is set afterwards because
  // the next byte may now need one.
  _fNeedDelimiter = TRUE;
  return f;
}

BOOL CRtfWriter::PutKeyword(LONG iKeyword, LONG value) {
  char sz[48];
  std::snprintf(sz, sizeof(sz), "\\%s%d", RtfKeywordTable[iKeyword].szKeyword, static_cast<int>(value));
  BOOL f = PutString(sz);
  _fNeedDelimiter = TRUE;
  return f;
}

// Opens a group that the caller has to close with "}".
BOOL CRtfWriter::PutGroupKeyword(LONG iKeyword) {
  char sz[32];
  std::snprintf(sz, sizeof(sz), "{\\%s", RtfKeywordTable[iKeyword].szKeyword);
  BOOL f = PutString(sz);
  _fNeedDelimiter = TRUE;
  return f;
}

// The \* mark tells a reader that does not know the destination to skip the whole group. The
// caller closes it.
BOOL CRtfWriter::PutStarGroupKeyword(LONG iKeyword) {
  char sz[32];
  std::snprintf(sz, sizeof(sz), "{\\*\\%s", RtfKeywordTable[iKeyword].szKeyword);
  BOOL f = PutString(sz);
  _fNeedDelimiter = TRUE;
  return f;
}

BOOL CRtfWriter::PutHexData(const BYTE* pb, LONG cb) {
  static const char kHex[] = "0123456789abcdef";
  // No delimiter is written before the first digit, so callers must end the last keyword first,
  // which they do with a CR LF; otherwise the digits would join the keyword.
  _fNeedDelimiter = FALSE;
  _cbHexLine = 0;
  for (LONG i = 0; i < cb; i++) {
    char sz[2] = {kHex[pb[i] >> 4], kHex[pb[i] & 15]};
    if (!PutRaw(sz, 2)) return FALSE;
    // The last line is ended even when short: 40 bytes give one line of 78 digits and one of 2.
    // With no bytes nothing is written.
    if (++_cbHexLine == cbHexPerLine || i + 1 == cb) {
      if (!PutRaw("\r\n", 2)) return FALSE;
      _cbHexLine = 0;
    }
  }
  return TRUE;
}

// WriteObject passes this writer to ConvertObjectData, and bytes given here land as hex in the
// "objdata" group it has opened. Each call begins a new hex line.
HRESULT CRtfWriter::Put(const BYTE* pb, LONG cb) {
  if (cb < 0 || (cb && !pb)) return E_INVALIDARG;
  return PutHexData(pb, cb) ? S_OK : E_FAIL;
}

BOOL CRtfWriter::PutName(const WCHAR* psz, UINT uCodePage, BOOL fByteWise) {
  LONG cch = 0;
  while (cch < LF_FACESIZE && psz[cch]) cch++;
  // Four bytes for each of at most LF_FACESIZE units.
  char rgb[LF_FACESIZE * 4];
  LONG cb = 0;
  if (fByteWise) {
    for (LONG i = 0; i < cch; i++) rgb[cb++] = static_cast<char>(psz[i] & 0xFF);
  } else if (cch) {
    // A name is not written in UTF-8 by its own code page number but in the system code page,
    // which is also the second try when the first conversion yields nothing. Only when both fail
    // is the name an error.
    UINT cp = IsUtf8CodePage(uCodePage) ? CP_ACP : uCodePage;
    cb = WideCharToMultiByte(cp, 0, psz, cch, rgb, sizeof(rgb), nullptr, nullptr);
    if (cb <= 0) {
      cp = CP_ACP;
      cb = WideCharToMultiByte(cp, 0, psz, cch, rgb, sizeof(rgb), nullptr, nullptr);
    }
    if (cb <= 0) {
      SetError(ecwCantConvertName);
      return FALSE;
    }
    uCodePage = cp;
  }
  if (cb && _fNeedDelimiter && (static_cast<BYTE>(rgb[0]) >= 123 || fByteWise)) {
    _fNeedDelimiter = FALSE;
    if (!PutRaw(" ", 1)) return FALSE;
  }
  for (LONG i = 0; i < cb; i++) {
    BYTE b = static_cast<BYTE>(rgb[i]);
    // Both bytes of a double-byte character are escaped, because the second can equal a backslash
    // or a brace: 0x83 0x5C in code page 932 becomes \'83\'5c.
    if (!fByteWise && i + 1 < cb && !IsUtf8CodePage(uCodePage) && IsDBCSLeadByteEx(uCodePage, b)) {
      if (!PutHexEscape(b) || !PutHexEscape(static_cast<BYTE>(rgb[++i]))) return FALSE;
    } else if (b == '{' || b == '}') {
      char sz[2] = {'\\', static_cast<char>(b)};
      _fNeedDelimiter = FALSE;
      if (!PutRaw(sz, 2)) return FALSE;
    } else if (fByteWise || b < 32 || b == ';' || b == '\\' || b >= 0x80) {
      if (!PutHexEscape(b)) return FALSE;
    } else if (!PutByte(b)) {
      return FALSE;
    }
  }
  return TRUE;
}

// ---- tables

LONG CRtfWriter::FontIndex(const CCharFormat* pcf, BOOL fAdd) {
  // The index found is the number written after "f", so entries must keep their places once used.
  // With fAdd a result of -1 means memory ran out; without it, that the font is not there.
  for (LONG i = 0; i < _fonts.Count(); i++) {
    const CRtfFontEntry& fe = _fonts[i];
    if (fe.bCharSet == pcf->bCharSet && fe.bPitchAndFamily == pcf->bPitchAndFamily &&
        SameFace(fe.szName, pcf->szFaceName))
      return i;
  }
  if (!fAdd) return -1;
  CRtfFontEntry* pfe = _fonts.Add(1);
  if (!pfe) {
    SetError(ecwNoMemory);
    _ped->ReportOutOfMemory();
    return -1;
  }
  pfe->bCharSet = pcf->bCharSet;
  pfe->bPitchAndFamily = pcf->bPitchAndFamily;
  // Stops at LF_FACESIZE - 1 units to leave room for the terminator.
  for (LONG i = 0; i < LF_FACESIZE - 1 && pcf->szFaceName[i]; i++) pfe->szName[i] = pcf->szFaceName[i];
  pfe->fNameIsBytes = pcf->fNarrowFace;
  pfe->wCodePage = static_cast<WORD>(TextCodePageOf(pcf->bCharSet));
  pfe->sNumber = static_cast<SHORT>(_fonts.Count() - 1);
  return _fonts.Count() - 1;
}

BOOL CRtfWriter::AddColor(COLORREF cr) {
  // Each colour is stored once; a repeat succeeds without adding anything.
  if (ColorNumber(cr) > 0) return TRUE;
  COLORREF* pcr = _colors.Add(1);
  if (!pcr) {
    SetError(ecwNoMemory);
    _ped->ReportOutOfMemory();
    return FALSE;
  }
  *pcr = cr;
  return TRUE;
}

// Numbers start at 1 because entry 0 of the written table is the empty, automatic one. 0 therefore
// means both "not found" and "automatic".
LONG CRtfWriter::ColorNumber(COLORREF cr) const {
  for (LONG i = 0; i < _colors.Count(); i++)
    if (_colors[i] == cr) return i + 1;
  return 0;
}

BOOL CRtfWriter::CollectFontsAndColors(LONG cpMin, LONG cpMost) {
  CTextStore* ps = _ped->GetStory();
  LONG cchText = _ped->GetTextLength();
  // An empty range has no runs to visit, so the font of the insertion format alone goes into the
  // table.
  if (cpMin == cpMost) {
    const CCharFormat* pcf = _ped->GetCharFormat(_prg->GetInsertionFormat());
    if (!pcf) {
      SetError(ecwBadFormat);
      return FALSE;
    }
    return FontIndex(pcf, TRUE) >= 0;
  }
  for (RunWalker cf(ps->GetCFRuns(), cpMin, cchText); !Failed();) {
    const CCharFormat* pcf = _ped->GetCharFormat(cf.Format());
    if (!pcf) {
      SetError(ecwBadFormat);
      return FALSE;
    }
    if (FontIndex(pcf, TRUE) < 0) return FALSE;
    if (!(pcf->dwEffects & CFE_AUTOCOLOR) && !AddColor(pcf->crTextColor)) return FALSE;
    if (!(pcf->dwEffects & CFE_AUTOBACKCOLOR) && !AddColor(pcf->crBackColor)) return FALSE;
    // Stops at the run that reaches cpMost, so formats used only after the range stay out of the
    // tables.
    if (cf.End() >= cpMost || !cf.Next()) break;
  }
  for (RunWalker pf(ps->GetPFRuns(), cpMin, cchText); !Failed();) {
    const CParaFormat* ppf = _ped->GetParaFormat(pf.Format());
    if (!ppf) {
      SetError(ecwBadFormat);
      return FALSE;
    }
    // The bullet is drawn in Symbol (character set 2), a font the text itself may not use.
    // FontIndex returns the same entry for later bulleted runs, so _iBulletFont stays the same.
    if (ppf->wNumbering == PFN_BULLET) {
      CCharFormat cfBullet = {};
      cfBullet.cbSize = sizeof(CHARFORMAT2W);
      std::memcpy(cfBullet.szFaceName, u"Symbol", sizeof(u"Symbol"));
      cfBullet.bCharSet = 2;
      _iBulletFont = FontIndex(&cfBullet, TRUE);
      if (_iBulletFont < 0) return FALSE;
    }
    if (pf.End() >= cpMost || !pf.Next()) break;
  }
  return !Failed();
}

BOOL CRtfWriter::WriteFontTable() {
  if (!_fonts.Count()) return TRUE;
  if (!PutGroupKeyword(KW("fonttbl"))) return FALSE;
  for (LONG i = 0; i < _fonts.Count(); i++) {
    const CRtfFontEntry& fe = _fonts[i];
    // The family is the high nibble and the pitch the low one: 0x22 gives "fswiss" and "fprq2". A
    // whole entry looks like {\f0\fswiss\fprq2\fcharset0 Arial;}.
    LONG family = fe.bPitchAndFamily >> 4;
    if (!PutByte('{') || !PutKeyword(KW("f"), i) || !PutKeyword(family < 6 ? kFamilyKeywords[family] : KW("fnil")))
      return FALSE;
    if ((fe.bPitchAndFamily & 0xF) && !PutKeyword(KW("fprq"), fe.bPitchAndFamily & 0xF)) return FALSE;
    UINT cp = fe.wCodePage ? fe.wCodePage : CodePageFromCharSet(fe.bCharSet);
    // Character set 1 is the platform's default set and says nothing about the bytes of the name,
    // so the code page is written in its place.
    if (fe.bCharSet == 1) {
      if (cp && !PutKeyword(KW("cpg"), static_cast<LONG>(cp))) return FALSE;
    } else if (!PutKeyword(KW("fcharset"), fe.bCharSet)) {
      return FALSE;
    }
    const WCHAR* pszName = fe.szName;
    WCHAR szAlias[LF_FACESIZE];
    // With a substitute, the real face goes into a nested "fname" group and the alias becomes the
    // entry's ordinary name.
    if (fe.bCharSet && FontAliasOf(fe.szName, fe.bCharSet, szAlias)) {
      if (!PutStarGroupKeyword(KW("fname")) || !PutName(fe.szName, cp, fe.fNameIsBytes) || !PutString(";}"))
        return FALSE;
      pszName = szAlias;
    }
    if (!PutName(pszName, cp, fe.fNameIsBytes) || !PutString(";}")) return FALSE;
  }
  return PutString("}\r\n");
}

BOOL CRtfWriter::WriteColorTable() {
  if (!_colors.Count()) return TRUE;
  // The lone semicolon is entry 0, the automatic colour, which makes the first collected colour
  // number 1: {\colortbl;\red255\green0\blue0;}.
  if (!PutGroupKeyword(KW("colortbl")) || !PutString(";")) return FALSE;
  for (LONG i = 0; i < _colors.Count(); i++) {
    COLORREF cr = _colors[i];
    if (!PutKeyword(KW("red"), GetRValue(cr)) || !PutKeyword(KW("green"), GetGValue(cr)) ||
        !PutKeyword(KW("blue"), GetBValue(cr)) || !PutString(";"))
      return FALSE;
  }
  return PutString("}\r\n");
}

// ---- formats

BOOL CRtfWriter::WriteBulletText() {
  char sz[64];
  // Plain text of the bullet for readers that do not know "pn": byte 0xB7 is the bullet in Symbol.
  // It relies on CollectFontsAndColors having set _iBulletFont.
  std::snprintf(sz, sizeof(sz), "{\\pntext\\f%d\\'b7\\tab}", static_cast<int>(_iBulletFont));
  return PutString(sz);
}

BOOL CRtfWriter::WriteParaFormat(const CParaFormat* ppf) {
  _fBullet = _fBulletPending = FALSE;
  // "pard" puts the paragraph properties back to their defaults, so below only those that differ
  // from the default are written and nothing has to be switched off.
  if (!PutKeyword(KW("pard"))) return FALSE;
  if (ppf->wNumbering == PFN_BULLET) {
    char sz[96];
    if (!WriteBulletText()) return FALSE;
    std::snprintf(sz, sizeof(sz), "{\\*\\pn\\pnlvlblt\\pnf%d\\pnindent%ld{\\pntxtb\\'b7}}",
                  static_cast<int>(_iBulletFont), static_cast<long>(ppf->dxOffset));
    if (!PutString(sz)) return FALSE;
    _fBullet = TRUE;
  }
  // dxStartIndent places the first line and dxOffset the others relative to it, while RTF counts
  // the first line from the left indent. Start 360 and offset 360 give \fi-360\li720.
  LONG li = Clamp32(static_cast<long long>(ppf->dxStartIndent) + ppf->dxOffset);
  if (ppf->dxOffset && !PutKeyword(KW("fi"), Clamp32(-static_cast<long long>(ppf->dxOffset)))) return FALSE;
  if (li && !PutKeyword(KW("li"), li)) return FALSE;
  if (ppf->dxRightIndent && !PutKeyword(KW("ri"), ppf->dxRightIndent)) return FALSE;
  if (ppf->dySpaceBefore && !PutKeyword(KW("sb"), ppf->dySpaceBefore)) return FALSE;
  if (ppf->dySpaceAfter && !PutKeyword(KW("sa"), ppf->dySpaceAfter)) return FALSE;
  if (ppf->sStyle > 0 && !PutKeyword(KW("s"), ppf->sStyle)) return FALSE;
  if (BYTE rule = ppf->bLineSpacingRule) {
    long long sp = ppf->dyLineSpacing;
    long long sl;
    LONG mult;
    if (rule == 4) {
      // Rule 4 is an exact height, which RTF marks with a negative "sl".
      sl = sp < 0 ? sp : -sp;
      mult = 0;
    } else if (rule == 5) {
      // Rule 5 counts twentieths of a line and "sl" with "slmult1" counts 240ths, hence the 12: 20
      // gives 240 (single) and 30 gives 360 (one and a half).
      sl = sp * 12;
      mult = 1;
    } else if (rule == 3 || sp < 1) {
      sl = sp;
      mult = 0;
    } else if (rule > 5) {
      sl = sp;
      mult = 1;
    } else {
      // Rules 1 and 2 arrive here: one and a half lines give 360, double spacing gives 480.
      sl = rule * 120 + 240;
      mult = 1;
    }
    if (!PutKeyword(KW("sl"), Clamp32(sl)) || !PutKeyword(KW("slmult"), mult)) return FALSE;
  }
  for (LONG bit = 0; bit < 8; bit++) {
    if (!(ppf->wEffects & (1u << bit))) continue;
    // Bit 6 means that hyphenation is off, so its keyword is written as "hyphpar0".
    BOOL f = bit == 6 ? PutKeyword(kParaEffectKeywords[bit], 0) : PutKeyword(kParaEffectKeywords[bit]);
    if (!f) return FALSE;
  }
  switch (ppf->wAlignment) {
    case PFA_RIGHT: if (!PutKeyword(KW("qr"))) return FALSE; break;
    case PFA_CENTER: if (!PutKeyword(KW("qc"))) return FALSE; break;
    case PFA_JUSTIFY: if (!PutKeyword(KW("qj"))) return FALSE; break;
    // Left alignment is what "pard" has already set.
    default: break;
  }
  LONG cTabs = std::clamp<LONG>(ppf->cTabCount, 0, MAX_TAB_STOPS);
  BOOL fOnlyDefault = cTabs == 1 && static_cast<DWORD>(ppf->rgxTabs[0]) > 0xFEFFFFFFu;
  for (LONG i = 0; i < cTabs && !fOnlyDefault; i++) {
    DWORD tab = static_cast<DWORD>(ppf->rgxTabs[i]);
    if (tab > 0xFEFFFFFFu) continue;  // the default-interval entry
    // A tab stop packs its position into the low 24 bits, then four bits of alignment and four of
    // leader. 0x120005A0 is position 1440, alignment 2, leader 1, and is written
    // \tqr\tldot\tx1440.
    LONG pos = static_cast<LONG>(tab & 0xFFFFFF);
    LONG align = (tab >> 24) & 0xF;
    LONG leader = (tab >> 28) & 0xF;
    // Alignment and leader apply to the next position keyword, so they have to come before "tx" or
    // "tb".
    if (align >= 1 && align <= 3 && !PutKeyword(kTabAlignKeywords[align])) return FALSE;
    if (leader >= 1 && leader <= 5 && !PutKeyword(kTabLeaderKeywords[leader])) return FALSE;
    if (!PutKeyword(align == 4 ? KW("tb") : KW("tx"), pos)) return FALSE;
  }
  return TRUE;
}

BOOL CRtfWriter::WriteCharFormat(const CCharFormat* pcf) {
  // Character properties outlive a "pard", so each run is written as its difference from _cfLast.
  // That record must match what the reader has been told, which is why it is replaced only at the
  // end.
  const CCharFormat& last = _cfLast;
  DWORD eff = pcf->dwEffects;
  DWORD effLast = last.dwEffects;
  if (((eff ^ effLast) & CFE_AUTOCOLOR) || pcf->crTextColor != last.crTextColor) {
    if (!PutKeyword(KW("cf"), (eff & CFE_AUTOCOLOR) ? 0 : ColorNumber(pcf->crTextColor))) return FALSE;
  }
  if (((eff ^ effLast) & CFE_AUTOBACKCOLOR) || pcf->crBackColor != last.crBackColor) {
    if (!PutKeyword(KW("highlight"), (eff & CFE_AUTOBACKCOLOR) ? 0 : ColorNumber(pcf->crBackColor))) return FALSE;
  }
  if (pcf->lcid != last.lcid && !PutKeyword(KW("lang"), static_cast<LONG>(pcf->lcid & 0xFFFF))) return FALSE;
  if (pcf->sSpacing != last.sSpacing && !PutKeyword(KW("expndtw"), pcf->sSpacing)) return FALSE;
  if (pcf->sStyle != last.sStyle && pcf->sStyle > 0 && !PutKeyword(KW("cs"), pcf->sStyle)) return FALSE;
  if (pcf->bAnimation != last.bAnimation && !PutKeyword(KW("animtext"), pcf->bAnimation)) return FALSE;
  if (pcf->bRevAuthor != last.bRevAuthor && !PutKeyword(KW("revauth"), pcf->bRevAuthor)) return FALSE;
  // Twips become half-points by dividing by 10, here and for the offset and height below.
  if (pcf->wKerning != last.wKerning && !PutKeyword(KW("kerning"), pcf->wKerning / 10)) return FALSE;
  BOOL fUnderlineWritten = FALSE;
  // A change of underline type leaves the effect bit as it was, so the loop over the bits would
  // miss it. The flag then keeps that loop from writing a plain "ul" over the chosen type.
  if ((eff & CFE_UNDERLINE) && pcf->bUnderlineType <= 4 &&
      (pcf->bUnderlineType != last.bUnderlineType || !(effLast & CFE_UNDERLINE))) {
    static const LONG kUnderline[] = {KW("ul"), KW("ul"), KW("ulw"), KW("uldb"), KW("uld")};
    if (!PutKeyword(kUnderline[pcf->bUnderlineType])) return FALSE;
    fUnderlineWritten = TRUE;
  }
  if ((eff ^ effLast) & (CFE_SUBSCRIPT | CFE_SUPERSCRIPT)) {
    // One keyword covers both bits: superscript wins when both are set, and "nosupersub" ends
    // either. These bits lie above the 15 the loop handles.
    LONG kw = (eff & CFE_SUPERSCRIPT) ? KW("super") : (eff & CFE_SUBSCRIPT) ? KW("sub") : KW("nosupersub");
    if (!PutKeyword(kw)) return FALSE;
  }
  for (LONG bit = 0; bit < 15; bit++) {
    DWORD dw = 1u << bit;
    if (!((eff ^ effLast) & dw)) continue;
    if (dw == CFE_UNDERLINE && fUnderlineWritten) continue;
    // An effect that ends is written with parameter 0, such as "b0".
    BOOL f = (eff & dw) ? PutKeyword(kEffectKeywords[bit]) : PutKeyword(kEffectKeywords[bit], 0);
    if (!f) return FALSE;
  }
  if (pcf->yOffset != last.yOffset) {
    // The sign selects the keyword: 60 twips give "up6", -60 give "dn6", and a return to the
    // baseline gives "up0".
    LONG off = pcf->yOffset / 10;
    if (!(off >= 0 ? PutKeyword(KW("up"), off) : PutKeyword(KW("dn"), -off))) return FALSE;
  }
  if (pcf->bCharSet != last.bCharSet || pcf->bPitchAndFamily != last.bPitchAndFamily ||
      !SameFace(pcf->szFaceName, last.szFaceName)) {
    LONG i = FontIndex(pcf, TRUE);
    if (i < 0 || !PutKeyword(KW("f"), i)) return FALSE;
  }
  // Rounds to the nearest half-point: 240 gives 24 and 225 gives 23. The 5LL moves the sum to 64
  // bits, so a huge height cannot overflow.
  if (pcf->yHeight != last.yHeight && !PutKeyword(KW("fs"), Clamp32((pcf->yHeight + 5LL) / 10))) return FALSE;
  _cfLast = *pcf;
  return TRUE;
}

// ---- text

WCHAR CRtfWriter::CharAt(LONG cp) {
  // Lookahead stops at the end of the range, so a line feed just outside it is not taken as part
  // of a paragraph mark inside.
  if (cp >= _cpMost) return 0;
  CPlainTxtPosition tp(_ped, cp);
  return tp.GetChar();
}

BOOL CRtfWriter::WriteText(LONG cp, LONG cch, const CCharFormat* pcf) {
  while (cch > 0 && !Failed()) {
    LONG n = std::min(cch, cchTextChunk);
    CPlainTxtPosition tp(_ped, cp);
    n = tp.CopyText(n, _pchText);
    // CopyText may return fewer characters than asked for; the loop goes on from what it got and
    // ends when it gets none.
    if (n <= 0) break;
    if (!WriteChunk(cp, _pchText, n, pcf)) return FALSE;
    cp += n;
    cch -= n;
  }
  return !Failed();
}

BOOL CRtfWriter::WriteChunk(LONG cpChunk, const WCHAR* pch, LONG cch, const CCharFormat* pcf) {
  LONG i = 0;
  // Drops the line feed of a CR LF whose CR ended the previous chunk. The count is a member
  // because the next chunk may belong to another character run.
  while (_cchSkip > 0 && i < cch && pch[i] == 10) {
    i++;
    _cchSkip--;
  }
  _cchSkip = 0;
  // The bullet held back after a paragraph mark is written only now that more text follows, so the
  // last mark brings no stray bullet. A new paragraph format clears the flag and writes its own.
  if (_fBulletPending && i < cch) {
    _fBulletPending = FALSE;
    if (!WriteBulletText()) return FALSE;
  }
  // Ordinary characters from iStretch up to i are not written yet. They are collected and flushed
  // together before any character that needs its own treatment, which keeps the order and converts
  // them in one call.
  LONG iStretch = i;
  auto flush = [&](LONG iEnd) { return iEnd <= iStretch || WriteStretch(pch + iStretch, iEnd - iStretch, pcf); };
  // Looks past the chunk's end into the document, so a CR LF split between chunks is still
  // recognised.
  auto at = [&](LONG j) -> WCHAR { return j < cch ? pch[j] : CharAt(cpChunk + j); };
  for (; i < cch; i++) {
    WCHAR ch = pch[i];
    BOOL fBreak = FALSE;
    LONG iKeyword = -1;
    switch (ch) {
      case 9: iKeyword = KW("tab"); break;
      case 11: iKeyword = KW("line"); break;
      case 12: iKeyword = KW("page"); break;
      case 13:
      case 10:
      case '\\':
      case '{':
      case '}':
      case 0xA0:
      case 0xAD:
      case 0xFFFC:
        break;
      default:
        iKeyword = SpecialKeyword(ch);
        if (iKeyword < 0) continue;  // part of a stretch
        break;
    }
    if (!flush(i)) return FALSE;
    iStretch = i + 1;
    if (iKeyword >= 0) {
      if (!PutKeyword(iKeyword)) return FALSE;
      continue;
    }
    switch (ch) {
      case 13:
        if (at(i + 1) == 13 && at(i + 2) == 10) {  // a soft line break
          if (!PutByte(' ')) return FALSE;
          continue;
        }
        // CR LF is one paragraph mark. If the line feed is in this chunk it is stepped over here;
        // if not, _cchSkip leaves it to the next call. A lone CR or a lone LF also ends a
        // paragraph.
        if (at(i + 1) == 10) {
          if (i + 1 < cch) {
            i++;
            iStretch = i + 1;
          } else {
            _cchSkip = 1;
          }
        }
        fBreak = TRUE;
        break;
      case 10:
        fBreak = TRUE;
        break;
      case '\\':
      case '{':
      case '}': {
        char sz[3] = {'\\', static_cast<char>(ch), 0};
        if (!PutString(sz)) return FALSE;
        break;
      }
      case 0xA0:
        if (!PutString("\\~")) return FALSE;
        break;
      case 0xAD:
        if (!PutString("\\-")) return FALSE;
        break;
      case 0xFFFC:
        if (!WriteObject(cpChunk + i)) return FALSE;
        break;
      default:
        break;
    }
    if (fBreak) {
      // The CR LF only breaks the line of the file; RTF readers ignore it.
      if (!PutKeyword(KW("par")) || !PutString("\r\n")) return FALSE;
      // One "pard" can cover several paragraphs with the same format, so the bullet text is
      // repeated here after each mark.
      if (_fBullet) {
        if (i + 1 < cch) {
          if (!WriteBulletText()) return FALSE;
        } else {
          _fBulletPending = TRUE;
        }
      }
    }
  }
  return flush(cch);
}

BOOL CRtfWriter::WriteStretch(const WCHAR* pch, LONG cch, const CCharFormat* pcf) {
  UINT cp = TextCodePageOf(pcf->bCharSet);
  BOOL fLocked = pcf->fLocked != 0;
  // A symbol font reads each byte as the character of that value, so it is written byte by byte.
  BOOL fByteWise = fLocked || pcf->bCharSet == 2;
  BOOL fUtf8 = FALSE;
  BOOL fUsed = FALSE;
  LONG cb = 0;
  BYTE* pb = _pbConvert;
  if (!fByteWise) {
    fUtf8 = IsUtf8CodePage(cp);
    UINT cpConv = fUtf8 ? CP_ACP : cp;
    // A zero byte serves as the default character. Together with fUsed it marks what the code page
    // cannot hold, and a real zero in the text is told apart by the test u != 0.
    static const char kZero[] = {0, 0};
    cb = WideCharToMultiByte(cpConv, 0, pch, cch, reinterpret_cast<char*>(pb), _cbConvert, kZero, &fUsed);
    if (cb <= 0) {
      fByteWise = TRUE;
      fUtf8 = FALSE;
      fUsed = FALSE;
    }
  }
  if (fByteWise) {
    WCHAR chMost = fLocked ? 0x7FFF : 0xFF;
    for (LONG i = 0; i < cch; i++) {
      pb[i] = pch[i] > chMost ? 0 : static_cast<BYTE>(pch[i] & 0xFF);
      if (pch[i] > chMost) fUsed = TRUE;
    }
    cb = cch;
  }
  // k walks the converted bytes while j walks the UTF-16 units. Each turn must work out how many
  // of both one character takes, or everything after it would be paired wrongly.
  LONG k = 0;
  for (LONG j = 0; j < cch;) {
    WCHAR u = pch[j];
    BOOL fPair = j + 1 < cch && IsHighSurrogate(u) && IsLowSurrogate(pch[j + 1]);
    LONG cu = 1, cbChar = 1;
    BOOL fUnrepresentable = FALSE;
    if (fByteWise) {
      fUnrepresentable = fUsed && k < cb && pb[k] == 0 && u != 0;
    } else if (fUtf8) {
      if (fPair) {
        cu = 2;
        cbChar = 4;
      } else {
        // The UTF-8 length follows from the value: 0x20AC takes 3 bytes. A lone surrogate has no
        // valid UTF-8 form and is written with "u".
        cbChar = u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        fUnrepresentable = IsHighSurrogate(u) || IsLowSurrogate(u);
      }
    } else if (fUsed && k < cb && pb[k] == 0 && u != 0) {
      fUnrepresentable = TRUE;
      cu = fPair ? 2 : 1;
    } else if (k < cb && IsFourByteForm(cp, pb + k, cb - k)) {
      // A character code page 936 holds only in GB18030's four-byte form is written as "u", which
      // every reader understands (readers of Windows' 936 know no four-byte forms).
      fUnrepresentable = TRUE;
      cu = fPair ? 2 : 1;
      cbChar = 4;
    } else if (k + 1 < cb && IsDBCSLeadByteEx(cp, pb[k])) {
      cbChar = 2;
    }
    if (k >= cb) fUnrepresentable = TRUE;  // the bytes ran out: keep the characters as they are
    if (fUnrepresentable) {
      // The keyword carries the character; a reader that skips it finds a question mark.
      for (LONG m = 0; m < cu; m++)
        if (!PutKeyword(KW("u"), static_cast<SHORT>(pch[j + m])) || !PutHexEscape(0x3F)) return FALSE;
    } else if (cbChar == 2 && !fUtf8 && !fByteWise) {
      // Escaped as a pair, since the second byte may look like RTF syntax.
      if (!PutHexEscape(pb[k]) || !PutHexEscape(pb[k + 1])) return FALSE;
    } else {
      for (LONG m = 0; m < cbChar && k + m < cb; m++) {
        BYTE b = pb[k + m];
        BOOL f = (fLocked || b >= 0x80 || (b < 32 && b != 9)) ? PutHexEscape(b) : PutByte(b);
        if (!f) return FALSE;
      }
    }
    j += cu;
    k += cbChar;
  }
  return TRUE;
}

// ---- objects

BOOL CRtfWriter::WritePicture(const CRtfPictureInfo& pi) {
  if (!PutGroupKeyword(KW("pict")) || !PutKeyword(KW("wmetafile"), pi.wKindParam)) return FALSE;
  if (pi.xExt && !PutKeyword(KW("picw"), static_cast<SHORT>(pi.xExt))) return FALSE;
  if (pi.yExt && !PutKeyword(KW("pich"), static_cast<SHORT>(pi.yExt))) return FALSE;
  if (pi.wGoalWidth && !PutKeyword(KW("picwgoal"), pi.wGoalWidth)) return FALSE;
  if (pi.wGoalHeight && !PutKeyword(KW("pichgoal"), pi.wGoalHeight)) return FALSE;
  // Ends the last keyword, because PutHexData puts no delimiter before its digits.
  if (!PutString("\r\n")) return FALSE;
  // A size without bits counts as an object error; a size of zero leaves a picture group without
  // data.
  if (pi.cbBits > 0 && (!pi.pbBits || !PutHexData(pi.pbBits, pi.cbBits))) {
    SetError(ecwObjectData);
    return FALSE;
  }
  return PutString("}");
}

BOOL CRtfWriter::WriteObject(LONG cp) {
  if (!_pobjects || !_pobjects->FindObjectAt(cp)) {
    // An object character without an object is written as a character and writing goes on.
    return PutKeyword(KW("u"), static_cast<SHORT>(0xFFFC)) && PutHexEscape(0x3F);
  }
  // From here on each path must reach ReleaseObject.
  _pobjects->SaveObject();
  if (!_fWriteObjects) {
    // With objects switched off, a placeholder keyword and an escaped space keep the object's
    // place in the text.
    BOOL f = PutKeyword(KW("objattph")) && PutHexEscape(0x20);
    _pobjects->ReleaseObject();
    return f;
  }
  CRtfPictureInfo pi = {};
  BOOL fStatic = FALSE, fIcon = FALSE;
  // A failed description is cleared, which leaves no class name and so leads to the plain picture
  // below.
  if (FAILED(_pobjects->DescribeObject(&pi, &fStatic, &fIcon))) std::memset(&pi, 0, sizeof(pi));
  BOOL f;
  if (fStatic || !pi.pszClass || !pi.pszClass[0]) {
    f = WritePicture(pi);
  } else {
    // The finished form is {\object\objemb{\*\objclass ...}\objw..\objh..{\*\objdata
    // ...}{\result{\pict...}}}.
    f = PutGroupKeyword(KW("object")) && PutKeyword(KW("objemb")) && PutStarGroupKeyword(KW("objclass")) &&
        PutName(pi.pszClass, CP_ACP, FALSE) && PutString("}");
    if (f && pi.lWidth) f = PutKeyword(KW("objw"), static_cast<SHORT>(pi.lWidth));
    if (f && pi.lHeight) f = PutKeyword(KW("objh"), static_cast<SHORT>(pi.lHeight));
    if (f) f = PutStarGroupKeyword(KW("objdata")) && PutString("\r\n");
    if (f) {
      if (SUCCEEDED(_pobjects->ConvertObjectData(this, fIcon))) {
        f = PutString("}") && PutGroupKeyword(KW("result")) && WritePicture(pi);
      } else {
        SetError(ecwObjectData);
      }
    }
    if (_ecError != ecwStreamError) {
      // Two groups are open here whether the data was converted ("object" and "result") or not
      // ("object" and "objdata"), so two braces restore the balance and the document can still be
      // closed.
      BOOL fClose = PutString("}") && PutString("}");
      f = f && fClose;
    }
  }
  _pobjects->ReleaseObject();
  return f && !Failed();
}

// ---- writing a range

LONG CRtfWriter::WriteRtf() {
  if (!_prg || !_pes || !_ped) return 0;
  // One block holds the text chunk first, where it is aligned for WCHAR, and the output buffer
  // behind it.
  size_t cbAlloc = sizeof(WCHAR) * cchTextChunk + cbOutBuffer + 1;
  _pbAlloc = static_cast<BYTE*>(QuorAlloc(cbAlloc));
  // Four bytes per unit at most: GB18030's four-byte forms of code page 936 (UTF-8 takes three).
  _cbConvert = 4 * cchTextChunk + 16;
  _pbConvert = static_cast<BYTE*>(QuorAlloc(_cbConvert));
  if (!_pbAlloc || !_pbConvert) {
    _ped->ReportOutOfMemory();
    if (!_pes->dwError) _pes->dwError = static_cast<DWORD>(-ecwNoMemory);
    return 0;
  }
  _pchText = reinterpret_cast<WCHAR*>(_pbAlloc);
  _pbOut = _pbAlloc + sizeof(WCHAR) * cchTextChunk;

  LONG cpMin, cpMost;
  _prg->GetRange(cpMin, cpMost);
  // Read by CharAt, so it must be set before any text is written.
  _cpMost = cpMost;

  // The order matters: collecting fills the tables that the next two calls write. The first
  // failure skips the rest and goes straight to the closing code.
  if (PutByte('{') && PutKeyword(KW("rtf"), 1) && PutKeyword(KW("ansi")) && PutKeyword(KW("deff"), 0) &&
      CollectFontsAndColors(cpMin, cpMost) && WriteFontTable() && WriteColorTable() &&
      (!(_dwFlags & SFW_INFO) || (PutGroupKeyword(KW("info")) && PutString("{\\horzdoc}") && PutString("}\r\n")))) {
    CTextStore* ps = _ped->GetStory();
    LONG cchText = _ped->GetTextLength();
    RunWalker pf(ps->GetPFRuns(), cpMin, cchText);
    RunWalker cf(ps->GetCFRuns(), cpMin, cchText);
    LONG cp = cpMin;
    while (cp < cpMost && !Failed()) {
      const CParaFormat* ppf = _ped->GetParaFormat(pf.Format());
      if (!ppf) {
        SetError(ecwBadFormat);
        break;
      }
      if (!WriteParaFormat(ppf)) break;
      LONG cpParaEnd = std::min(pf.End(), cpMost);
      // A run that ends at or before cp would keep the loop in place forever; taking the rest of
      // the range guarantees progress. The character loop below does the same.
      if (cpParaEnd <= cp) cpParaEnd = cpMost;
      while (cp < cpParaEnd && !Failed()) {
        // Steps over runs that are already used up, including empty ones.
        while (cf.End() <= cp && cf.Next()) {
        }
        const CCharFormat* pcf = _ped->GetCharFormat(cf.Format());
        if (!pcf) {
          SetError(ecwBadFormat);
          break;
        }
        LONG cpEnd = std::min(cf.End(), cpParaEnd);
        if (cpEnd <= cp) cpEnd = cpParaEnd;
        if (!WriteCharFormat(pcf) || !WriteText(cp, cpEnd - cp, pcf)) break;
        cp = cpEnd;
      }
      while (pf.End() <= cp && pf.Next()) {
      }
    }
  }
  // The stream is closed even after an error, unless the stream itself failed.
  if (_ecError != ecwStreamError) {
    _fNeedDelimiter = FALSE;
    if (PutRaw("}\r\n", 3)) {
      // A zero byte ends the stream, and it is counted in the returned length.
      static const char kZero = 0;
      if (PutRaw(&kZero, 1)) Deliver();
    }
  }
  if (_ecError) {
    // A code already stored, such as the callback's own, is kept; otherwise the writer's error
    // goes in negated. The result is 0 even if part of the text was delivered.
    if (!_pes->dwError) _pes->dwError = static_cast<DWORD>(-_ecError);
    return 0;
  }
  return _cbDelivered;
}
