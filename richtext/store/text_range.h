// A stretch of text between an anchor and an active end that follows edits.
#pragma once
#include "richtext/store/rich_text_ptr.h"

class IUndoBuilder;

enum {
  RF_EXTEND = 0x1,          // a move of the active end keeps the anchor
  RF_SELECTION = 0x2,       // this range is the selection
  RF_STARTOUTSIDE = 0x4,    // text inserted exactly at the start stays outside
  RF_FROZENFORMAT = 0x8,    // the insertion format is frozen
};

enum { PROTECT_REFUSE = 0, PROTECT_FREE = 1, PROTECT_PROTECTED = 2 };

class CTxtRange : public CRchTxtPtr, public CQuorAlloc {
 public:
  CTxtRange(CTxtEdit* ped, LONG cp = 0, LONG cch = 0);
  CTxtRange(const CTxtRange& rg);
  ~CTxtRange() override;
  CTxtRange& operator=(const CTxtRange&) = delete;

  // Listener
  void BeforeReplace(LONG cp, LONG cchDel, LONG cchNew, LONG cpMin, LONG cpMax) override;
  void AfterReplace(LONG cp, LONG cchDel, LONG cchNew, LONG cpMin, LONG cpMax) override;
  void Detach() override;
  void MoveToPositionOf(const CRchTxtPtr& rtp) override;

  virtual void AssignFrom(const CTxtRange& rg);
  virtual LONG ReplaceRange(LONG cchNew, const WCHAR* pch, IUndoBuilder* publdr, BOOL fRecordSel);

  LONG GetCch() const { return _cch; }
  LONG GetCpMin() const { return _cch > 0 ? GetCp() - _cch : GetCp(); }
  LONG GetCpMost() const { return _cch > 0 ? GetCp() : GetCp() - _cch; }
  LONG GetRange(LONG& cpMin, LONG& cpMost) const {
    cpMin = GetCpMin();
    cpMost = GetCpMost();
    return cpMost - cpMin;
  }
  DWORD _dwFlags = 0;
  LONG GetInsertionFormat() const { return _iFormat; }

  BOOL SetActiveAndLength(LONG cpActive, LONG cch);
  BOOL Set(LONG cpActive, LONG cch) { return SetActiveAndLength(cpActive, cch); }
  LONG SetActiveEnd(LONG cp);
  LONG MoveActiveEnd(LONG cch);
  LONG AdvanceOverParagraphMark();
  LONG BackUpOverParagraphMark();
  LONG MoveByWordBreak(INT code);
  void UpdateAfterMove(LONG cpOld, LONG cchOld);
  void Flip();

  void ParagraphBounds(LONG* pcpMin, LONG* pcpMost) const;
  void SentenceBounds(LONG* pcpMin, LONG* pcpMost) const;
  void WordBounds(LONG* pcpMin, LONG* pcpMost, BOOL fTrailing) const;
  BOOL LineBounds(LONG* pcpMin, LONG* pcpMost) const;
  BOOL FindObjectsAround(LONG* pcpMin, LONG* pcpMost) const;
  void RunBounds(LONG* pcpMin, LONG* pcpMost) const;

  LONG InsertText(LONG cch, const WCHAR* pch, BOOL fCheckLimit, IUndoBuilder* publdr);
  BOOL ExcludeFinalParagraphMark(BOOL fAlways);
  BOOL CheckTextLimit(LONG cch);

  void GetCharFormat(CCharFormat* pcf, DWORD flags = 0) const;
  HRESULT SetCharFormat(const CHARFORMAT2W* pcf, DWORD flags, IUndoBuilder* publdr);
  void GetParaFormat(CParaFormat* ppf) const;
  HRESULT SetParaFormat(IUndoBuilder* publdr, const PARAFORMAT2* ppf);
  void UpdateInsertionFormat(LONG iFormat = -1);
  void SetInsertionFormat(LONG iFormat);
  LONG AddRefInsertionFormat();
  LONG ProtectionState(LONG dir) const;
  void ExpandToLink();

  LONG MoveByUnit(LONG unit, LONG* pcount, LONG cchLimit);

 private:
  void MarkSelChanged();
  LONG AdjustedLength() const { return GetPed()->GetAdjustedLength(); }
  HRESULT ApplyCharFormat(const CHARFORMAT2W* pcf, DWORD flags, IUndoBuilder* publdr);

  LONG _cch = 0;
  LONG _iFormat = -1;
};
