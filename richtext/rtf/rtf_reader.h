// The RTF reader: one pass over a byte stream with a lexer, the keyword table, a stack of group
// states and a handler per keyword. Inserts text, character and paragraph formats at a range.
#pragma once
#include "richtext/format/formats.h"
#include "richtext/rtf/rtf_links.h"
#include "richtext/rtf/rtf_tables.h"
#include "richtext/store/run_arrays.h"

class CTxtEdit;
class CTxtRange;

// Stream flags of reading (the others belong to the stream operations).
#define SFR_REPLACESELECTION 0x8000

enum RtfError {
  ecNoError = 0,
  ecCantUnicode = 1,
  ecGeneralFailure = 6,
  ecNoMemory = 8,
  ecTableOutOfMemory = 9,
  ecStackOverflow = 12,
  ecStackUnderflow = 13,
  ecBadHex = 14,
  ecUnexpectedEOF = 15,
  ecNoHeader = 16,
  ecCantUnget = 17,
  ecTextMax = 18,
  ecTruncateAtCRLF = 21,
};

enum RtfDestination : BYTE {
  destBody,
  destColorTable,
  destFontTable,
  destFontName,
  destObject,
  destObjectClass,
  destObjectName,
  destObjectData,
  destPicture,
  destField,
  destFieldResult,
  destFieldInstruction,
  destListNumber,
  destListText,
};

// A group's code page that stands for the document's ("ansicpg", else kRtfDefaultAnsiCodePage): the
// text outside the fonts of the font table.
constexpr UINT kRtfDocumentCodePage = 0x10000;

struct CRtfGroupState {
  WORD wLanguage;
  WORD wDefaultTab;
  LONG iCF;  // the range's format when this group opened its nested group (a held reference)
  DWORD dwFlags;
  SHORT sListIndent;
  BYTE bDest;
  UINT uCodePage;  // kRtfDocumentCodePage: the document's ("ansicpg")
  LONG cbUnicodeSkip;  // "uc": the fallback bytes after each "u"
  LONG iFont;  // index into the font table, -1 for none
  BYTE bRed, bGreen, bBlue;
  CRtfGroupState* pChild;
  CRtfGroupState* pParent;
};

class CRtfReader {
 public:
  CRtfReader(CTxtRange* prg, EDITSTREAM* pes, DWORD dwFlags, IRtfReaderLinks* plinks = nullptr);
  ~CRtfReader();
  CRtfReader(const CRtfReader&) = delete;
  CRtfReader& operator=(const CRtfReader&) = delete;

  // Reads the stream and inserts at the range's active end; the number of characters inserted.
  // Errors go to the stream's error field.
  LONG ReadRtf();
  LONG GetError() const { return _ecParseError; }

 private:
  // Lexer
  int GetChar();
  BOOL UngetChar(LONG cch = 1);
  BOOL FillBuffer();
  WORD GetToken();
  WORD ReadKeyword();
  WORD StartTextRun(const BYTE* pb, LONG cb);
  int ReadHexByte();
  void SkipGroup();
  BOOL SetError(LONG ec);

  // Groups
  BOOL PushState();
  BOOL PopState();
  CRtfGroupState* State() const { return _pstateCurrent; }
  BOOL IsSymbolFont() const;
  UINT TextCodePage() const;
  UINT FontCodePage(const CRtfFontEntry& fe) const;

  // Handlers
  void HandleToken();
  void HandleCharFormatToken();
  BOOL HandleParaFormatToken();
  BOOL HandlePictureOrObjectToken();
  void HandleEndOfPara();
  void HandleText();
  void HandleFontTableText(const BYTE* pb, LONG cb);
  void HandleFieldInstruction(const BYTE* pb, LONG cb);
  void SelectFont(LONG number, BOOL fOutsideTable);
  void ResetToPlain();
  void SetCharEffect(DWORD dwEffect, BOOL fOn);

  // Insertion
  void InsertBytes(const BYTE* pb, LONG cb);
  void InsertSingleByte(BYTE b);
  void InsertUnicode(const WCHAR* pch, LONG cch);
  void InsertCore(const WCHAR* pch, LONG cch);
  void ApplyPendingCharFormat();
  void ApplyParaFormatToParagraph();
  void ApplyFinalParagraphMark(LONG iCF);

  // Pictures and objects
  LONG ReadData(BYTE* pb, LONG cb);
  void ReadPicture();
  void ReadObjectData();
  HRESULT MakePresentation(const BYTE* pb, size_t cb, RtfPresentation* ppres);

  CArray<CRtfFontEntry> _fonts;
  CArray<COLORREF> _colors;
  LONG _ecParseError = ecNoError;
  CTxtEdit* _ped;
  CTxtRange* _prg;
  EDITSTREAM* _pes;
  DWORD _dwFlags;
  IRtfReaderLinks* _plinks;

  CCharFormat _CF = {};  // being built; dwMask collects the changes since the last insertion
  CParaFormat _PF = {};

  WORD _token = 0;
  WORD _tokenLast = 0;
  LONG _iParam = 0;
  BOOL _fParam = FALSE;
  char _szParam[16] = {};
  char _szKeyword[36] = {};
  LONG _cchKeyword = 0;
  LONG _cbBinLeft = 0;

  // Input: two bytes of the previous chunk are kept before the new one so the lexer can step back.
  BYTE* _pbBuffer = nullptr;
  BYTE* _pbCur = nullptr;
  BYTE* _pbEnd = nullptr;
  BYTE* _pbMin = nullptr;
  BOOL _fEOF = FALSE;

  // The current text run; a partial character at the run limit waits in the carry.
  BYTE* _pbText = nullptr;
  LONG _cbText = 0;
  BYTE _rgbCarry[4] = {};
  LONG _cbCarry = 0;

  CRtfGroupState* _pstateCurrent = nullptr;
  CRtfGroupState* _pstateDeepest = nullptr;
  LONG _cpParaStart = 0;
  LONG _cpStart = 0;

  LONG _dxCellGap = 0;
  LONG _cCells = 0;
  LONG _rgxCell[MAX_TAB_STOPS] = {};
  LONG _xRowOffset = 0;

  WORD _wReaderFlags = 0;
  LONG _cbSkipLeft = 0;  // fallback bytes of the last "u" still to pass over
  UINT _uDocCodePage = kRtfDefaultAnsiCodePage;
  BOOL _fDocCodePageNamed = FALSE;  // "ansicpg" named the document's code page
  BOOL _fImplicitDefaultFont = FALSE;  // font entry 0 came from the range, not from the font table
  LONG _nDefaultFont = 0;
  WORD _wDefaultLanguage = 0;
  WORD _wDefaultTabWidth = 0;
  BOOL _fSymbolPending = FALSE;
  WORD _wSymbol = 0;

  WCHAR _szListText[16] = {};
  LONG _cchListText = 0;
  BYTE _bTabAlign = 0;
  BYTE _bTabLeader = 0;

  CRtfPictureInfo* _ppict = nullptr;
  WCHAR* _pchConvert = nullptr;
  LONG _cchMax = 0;  // characters that may still be inserted
  LONG* _pcpObjects = nullptr;
  LONG _cObjects = 0;
  LONG _cObjectsAlloc = 0;
  DWORD _dwRangeFlagsSaved = 0;
  BOOL _fLockedNeeded = FALSE;
};

// Reads an RTF stream into the range (see CRtfReader); the stream-in operation's entry point.
LONG ReadRtf(CTxtRange* prg, EDITSTREAM* pes, DWORD dwFlags, IRtfReaderLinks* plinks = nullptr);

// The checks a bitmap's data passes before it is made: sizes 1 to 16384, one plane, 1, 4, 8, 16,
// 24 or 32 bits per pixel, rows and data long enough.
BOOL IsValidRtfBitmap(const CRtfPictureInfo& info, size_t cbData);
