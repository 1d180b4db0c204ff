// The plain-text store: gap-buffer blocks of UTF-16 units, and a character position in them.
#pragma once
#include "richtext/store/run_arrays.h"
#include "richtext/public/rich_records.h"

class CTxtEdit;
class IUndoBuilder;
class IAntiEvent;

// One stretch of characters with one format index (-1: the engine's default format).
struct CFormatRunItem : CTxtRun {
  LONG _iFormat;
};
typedef CArray<CFormatRunItem> CFormatRunArray;

// A gap-buffer block: text before the gap at the buffer start, text after it at the buffer end.
struct CTextBlock : CTxtRun {
  WCHAR* _pch;
  DWORD _ibGap;    // bytes, even
  DWORD _cbBlock;  // bytes

  BOOL InitBlock(DWORD cb);
  void FreeBlock();
  void MoveGap(LONG ich);
  BOOL ResizeBlock(DWORD cbNew);
  LONG FreeChars() const { return static_cast<LONG>(_cbBlock / 2) - _cch; }
  WCHAR CharAt(LONG ich) const {
    return 2 * static_cast<DWORD>(ich) < _ibGap ? _pch[ich] : _pch[ich + FreeChars()];
  }
};
typedef CArray<CTextBlock> CTextBlockArray;

// Size constants of the store (bytes unless said otherwise).
enum : LONG {
  cbBlockInitial = 8192,           // a block created without a size
  cbBlockMost = 0x18000,           // largest grown block
  cchBlockSplitMost = 0xC000,      // largest half of a split block (characters)
  cchGapSlack = 128,               // slack added to grown, split or new blocks (characters)
  cchSplitTopUp = 2944,            // text given to each half of a split first (characters)
  cchMiddleShare = 20352,          // unit of large insertions (characters)
  cbMergeLimit = 8192,             // neighbours merge when both texts plus 256 bytes fit
  cbStreamStep = 6144,             // streaming block sizes step down by this
};

class CTextStore {
 public:
  CTextStore() = default;
  ~CTextStore() { ReleaseTextStore(); }
  CTextStore(const CTextStore&) = delete;
  CTextStore& operator=(const CTextStore&) = delete;

  LONG GetTextLength() const { return _cch; }
  CTextBlockArray* Blocks() { return &_rgBlocks; }
  CFormatRunArray* GetCFRuns() const { return _pCFRuns; }
  CFormatRunArray* GetPFRuns() const { return _pPFRuns; }
  void SetCFRuns(CFormatRunArray* p) { _pCFRuns = p; }
  void SetPFRuns(CFormatRunArray* p) { _pPFRuns = p; }
  CFormatRunArray** CFRunsSlot() { return &_pCFRuns; }
  CFormatRunArray** PFRunsSlot() { return &_pPFRuns; }

  void ReleaseTextStore();  // format references, run arrays and blocks
  void FreeTextBlocks();

  LONG _cch = 0;
  BOOL _fStreaming = FALSE;  // set while text is streamed in
  // Bumped whenever a run array is created or freed, so positions can re-seat themselves.
  DWORD _dwRunEpoch = 0;

 private:
  CTextBlockArray _rgBlocks;
  CFormatRunArray* _pCFRuns = nullptr;
  CFormatRunArray* _pPFRuns = nullptr;
};

BOOL IsEOP(WCHAR ch);  // 10..13, U+2028, U+2029
inline BOOL IsASCIIEOP(WCHAR ch) { return ch >= 10 && ch <= 13; }
BOOL IsSentenceWhite(WCHAR ch);

class CPlainTxtPosition : public CRunPosition {
 public:
  CPlainTxtPosition() : CRunPosition(nullptr) {}
  CPlainTxtPosition(CTxtEdit* ped, LONG cp);
  CPlainTxtPosition(const CPlainTxtPosition&) = default;
  CPlainTxtPosition& operator=(const CPlainTxtPosition&) = default;

  CTxtEdit* GetPed() const { return _ped; }
  LONG GetCp() const { return _cp; }
  LONG GetTextLength() const;
  CTextStore* GetStory() const;
  void Detach() { _ped = nullptr; _prgRun = nullptr; _cp = 0; _iRun = _ich = 0; }

  LONG MoveBy(LONG cch);
  LONG SetCp(LONG cp) { MoveBy(cp - _cp); return _cp; }
  void BindToCp(LONG cp);  // rebuild the block position from a character position
  WCHAR GetChar() const;
  WCHAR GetPrevChar() const;
  const WCHAR* ContiguousForward(LONG* pcch) const;
  const WCHAR* ContiguousBackward(LONG* pcch) const;
  LONG CopyText(LONG cch, WCHAR* pch) const;
  LONG CopyPlainText(LONG cchBuf, LONG cpLimit, BOOL fStopAtObjects, WCHAR* pch);

  LONG InsertText(LONG cch, const WCHAR* pch);
  void DeleteText(LONG cch);
  // fKeepRuns: the format runs were left as they are (a case change); so does the undo.
  LONG ReplaceText(IUndoBuilder* publdr, LONG cchOld, LONG cchNew, const WCHAR* pch, IAntiEvent* paeCF,
                   IAntiEvent* paePF, BOOL fKeepRuns = FALSE);

  LONG AdvanceOverParagraphMark();
  LONG BackUpOverParagraphMark();
  LONG SnapToParagraphMarkStart();
  BOOL IsAtParagraphMark() const;
  BOOL IsAfterParagraphMark() const;
  LONG FindParagraphBoundary(LONG cchMax);
  LONG FindSentenceBoundary(LONG cSentence);
  BOOL IsAtSentenceStart() const;
  LONG FindText(LONG cpLimit, DWORD dwFlags, const WCHAR* pch, LONG cch);
  LONG FindObjectPlaceholder(LONG cchMax) const;
  LONG FindWordBreak(INT code, LONG cpLimit = -1);
  BOOL IsAtWordStart() const;

 private:
  CTextBlock* Block() const { return static_cast<CTextBlock*>(CurrentRun()); }
  CTextBlock* BlockAt(LONG i) const { return static_cast<CTextBlock*>(RunAt(i)); }
  WCHAR CharAtOffset(LONG dcp) const;  // character dcp from the position, 0 outside the text
  BOOL InsideEOPSequence() const;
  void MergeBlocks(LONG iBlock);
  BOOL SplitAndInsert(LONG cch, const WCHAR* pch, LONG* pcchDone);
  BOOL WordCharNonWord(LONG cp) const;

  CTxtEdit* _ped = nullptr;
  LONG _cp = 0;
};
