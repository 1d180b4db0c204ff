// A stretch of text between an anchor and an active end that follows edits.
#pragma once
#include "richtext/public/tom.h"
#include "richtext/store/rich_text_ptr.h"

class IUndoBuilder;

// The values are separate bits, combined in _dwFlags, so test one with & as IsSelection does.
// Comparing the whole word with == fails as soon as a second flag is set.
enum {
  RF_EXTEND = 0x1,          // a move of the active end keeps the anchor
  RF_SELECTION = 0x2,       // this range is the selection
  RF_STARTOUTSIDE = 0x4,    // text inserted exactly at the start stays outside
  RF_FROZENFORMAT = 0x8,    // the insertion format is frozen
};

// These are alternatives, not bits. PROTECT_REFUSE is zero, so a plain truth test puts
// PROTECT_FREE and PROTECT_PROTECTED together; compare with the named value instead.
enum { PROTECT_REFUSE = 0, PROTECT_FREE = 1, PROTECT_PROTECTED = 2 };

// A range is also the text object model's range (and, for the selection, its selection): those
// members live in tom/text_range_tom.cpp. Ranges handed to clients are counted; ranges the engine
// keeps on the stack never are.
class CTxtRange : public CRchTxtPtr, public ITextSelection, public CQuorAlloc {
 public:
  // The defaults give an insertion point at the start of the text: position 0 and length 0.
  CTxtRange(CTxtEdit* ped, LONG cp = 0, LONG cch = 0);
  CTxtRange(const CTxtRange& rg);
  ~CTxtRange() override;
  CTxtRange& operator=(const CTxtRange&) = delete;

  // Listener
  void BeforeReplace(LONG cp, LONG cchDel, LONG cchNew, LONG cpMin, LONG cpMax) override;
  void AfterReplace(LONG cp, LONG cchDel, LONG cchNew, LONG cpMin, LONG cpMax) override;
  void Detach() override;
  void MoveToPositionOf(const CRchTxtPtr& rtp) override;

  // Plain assignment is deleted, so this is the way to load an existing range from another one. It
  // is virtual, so a derived class can replace what happens.
  virtual void AssignFrom(const CTxtRange& rg);
  virtual LONG ReplaceRange(LONG cchNew, const WCHAR* pch, IUndoBuilder* publdr, BOOL fRecordSel);

  // The length is signed. It is positive when the active end is the later end, negative when the
  // active end is the earlier one, and zero for an insertion point. Use GetRange where only the
  // size matters.
  LONG GetCch() const { return _cch; }
  // GetCp() is the active end, so with a positive length the anchor lies before it. Active end 10
  // and length 4 give 6; active end 10 and length -4 give 10.
  LONG GetCpMin() const { return _cch > 0 ? GetCp() - _cch : GetCp(); }
  // Subtracting a negative length adds it: active end 10 and length -4 give 14. With length 0 this
  // equals GetCpMin().
  LONG GetCpMost() const { return _cch > 0 ? GetCp() : GetCp() - _cch; }
  // Returns the unsigned size along with the ordered ends, whichever end is active. Lengths 4 and
  // -4 both return 4.
  LONG GetRange(LONG& cpMin, LONG& cpMost) const {
    cpMin = GetCpMin();
    cpMost = GetCpMost();
    return cpMost - cpMin;
  }
  DWORD _dwFlags = 0;
  // The value is -1 until a format has been set, so check it before using it as an index.
  LONG GetInsertionFormat() const { return _iFormat; }

  // cch carries the direction, as _cch does: the anchor is cpActive - cch. To select 6 to 10 with
  // the active end last pass (10, 4); with it first pass (6, -4).
  BOOL SetActiveAndLength(LONG cpActive, LONG cch);
  // A second name for SetActiveAndLength with the same argument order: active end first, then
  // signed length, not two positions.
  BOOL Set(LONG cpActive, LONG cch) { return SetActiveAndLength(cpActive, cch); }
  LONG SetActiveEnd(LONG cp);
  LONG MoveActiveEnd(LONG cch);
  LONG AdvanceOverParagraphMark();
  LONG BackUpOverParagraphMark();
  LONG MoveByWordBreak(INT code);
  // Takes the position and signed length from before the move, so a caller has to save both before
  // it changes either.
  void UpdateAfterMove(LONG cpOld, LONG cchOld);
  void Flip();

  // This and the bounds methods below are const: they report through the pointers and leave the
  // range where it is. Applying the result takes a separate call such as Set.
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
  // The default of -1 is the same value _iFormat starts with, so it stands for no particular
  // format rather than an index.
  void UpdateInsertionFormat(LONG iFormat = -1);
  void SetInsertionFormat(LONG iFormat);
  LONG AddRefInsertionFormat();
  LONG ProtectionState(LONG dir) const;
  void ExpandToLink();

  LONG MoveByUnit(LONG unit, LONG* pcount, LONG cchLimit);

  using CRchTxtPtr::ChangeCase;
  using CRchTxtPtr::GetChar;

  // ---- text object model (tom/text_range_tom.cpp) ----
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  // The count is a plain increment, not an interlocked one, so references to a range must not be
  // taken on two threads at once.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++_cRef; }
  ULONG STDMETHODCALLTYPE Release() override;
  ULONG RefCount() const { return _cRef; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                          DISPID* rgDispId) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                                   VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;
  HRESULT STDMETHODCALLTYPE GetText(BSTR* pbstr) override;
  HRESULT STDMETHODCALLTYPE SetText(BSTR bstr) override;
  // Shares its name with an inherited method. The using declaration above keeps the CRchTxtPtr
  // version callable, because this override would otherwise hide it.
  HRESULT STDMETHODCALLTYPE GetChar(LONG* pch) override;
  HRESULT STDMETHODCALLTYPE SetChar(LONG ch) override;
  HRESULT STDMETHODCALLTYPE GetDuplicate(ITextRange** ppRange) override;
  HRESULT STDMETHODCALLTYPE GetFormattedText(ITextRange** ppRange) override;
  HRESULT STDMETHODCALLTYPE SetFormattedText(ITextRange* pRange) override;
  HRESULT STDMETHODCALLTYPE GetStart(LONG* pcpFirst) override;
  HRESULT STDMETHODCALLTYPE SetStart(LONG cpFirst) override;
  HRESULT STDMETHODCALLTYPE GetEnd(LONG* pcpLim) override;
  HRESULT STDMETHODCALLTYPE SetEnd(LONG cpLim) override;
  HRESULT STDMETHODCALLTYPE GetFont(ITextFont** pFont) override;
  HRESULT STDMETHODCALLTYPE SetFont(ITextFont* pFont) override;
  HRESULT STDMETHODCALLTYPE GetPara(ITextPara** pPara) override;
  HRESULT STDMETHODCALLTYPE SetPara(ITextPara* pPara) override;
  HRESULT STDMETHODCALLTYPE GetStoryLength(LONG* pcch) override;
  HRESULT STDMETHODCALLTYPE GetStoryType(LONG* pValue) override;
  HRESULT STDMETHODCALLTYPE Collapse(LONG bStart) override;
  HRESULT STDMETHODCALLTYPE Expand(LONG Unit, LONG* pDelta) override;
  HRESULT STDMETHODCALLTYPE GetIndex(LONG Unit, LONG* pIndex) override;
  HRESULT STDMETHODCALLTYPE SetIndex(LONG Unit, LONG Index, LONG Extend) override;
  // Takes two positions, unlike Set, which takes a position and a signed length. Going from one
  // form to the other, the length is cpActive - cpOther: 10 and 6 give 4, 6 and 10 give -4.
  HRESULT STDMETHODCALLTYPE SetRange(LONG cpActive, LONG cpOther) override;
  HRESULT STDMETHODCALLTYPE InRange(ITextRange* pRange, LONG* pb) override;
  HRESULT STDMETHODCALLTYPE InStory(ITextRange* pRange, LONG* pb) override;
  HRESULT STDMETHODCALLTYPE IsEqual(ITextRange* pRange, LONG* pb) override;
  HRESULT STDMETHODCALLTYPE Select() override;
  HRESULT STDMETHODCALLTYPE StartOf(LONG Unit, LONG Extend, LONG* pDelta) override;
  HRESULT STDMETHODCALLTYPE EndOf(LONG Unit, LONG Extend, LONG* pDelta) override;
  HRESULT STDMETHODCALLTYPE Move(LONG Unit, LONG Count, LONG* pDelta) override;
  HRESULT STDMETHODCALLTYPE MoveStart(LONG Unit, LONG Count, LONG* pDelta) override;
  HRESULT STDMETHODCALLTYPE MoveEnd(LONG Unit, LONG Count, LONG* pDelta) override;
  HRESULT STDMETHODCALLTYPE MoveWhile(VARIANT* Cset, LONG Count, LONG* pDelta) override;
  HRESULT STDMETHODCALLTYPE MoveStartWhile(VARIANT* Cset, LONG Count, LONG* pDelta) override;
  HRESULT STDMETHODCALLTYPE MoveEndWhile(VARIANT* Cset, LONG Count, LONG* pDelta) override;
  HRESULT STDMETHODCALLTYPE MoveUntil(VARIANT* Cset, LONG Count, LONG* pDelta) override;
  HRESULT STDMETHODCALLTYPE MoveStartUntil(VARIANT* Cset, LONG Count, LONG* pDelta) override;
  HRESULT STDMETHODCALLTYPE MoveEndUntil(VARIANT* Cset, LONG Count, LONG* pDelta) override;
  HRESULT STDMETHODCALLTYPE FindText(BSTR bstr, LONG cch, LONG Flags, LONG* pLength) override;
  HRESULT STDMETHODCALLTYPE FindTextStart(BSTR bstr, LONG cch, LONG Flags, LONG* pLength) override;
  HRESULT STDMETHODCALLTYPE FindTextEnd(BSTR bstr, LONG cch, LONG Flags, LONG* pLength) override;
  HRESULT STDMETHODCALLTYPE Delete(LONG Unit, LONG Count, LONG* pDelta) override;
  HRESULT STDMETHODCALLTYPE Cut(VARIANT* pVar) override;
  HRESULT STDMETHODCALLTYPE Copy(VARIANT* pVar) override;
  HRESULT STDMETHODCALLTYPE Paste(VARIANT* pVar, LONG Format) override;
  HRESULT STDMETHODCALLTYPE CanPaste(VARIANT* pVar, LONG Format, LONG* pb) override;
  HRESULT STDMETHODCALLTYPE CanEdit(LONG* pb) override;
  // Overloads the inherited ChangeCase, which stays visible only through the using declaration
  // above.
  HRESULT STDMETHODCALLTYPE ChangeCase(LONG Type) override;
  HRESULT STDMETHODCALLTYPE GetPoint(LONG Type, LONG* px, LONG* py) override;
  HRESULT STDMETHODCALLTYPE SetPoint(LONG x, LONG y, LONG Type, LONG Extend) override;
  HRESULT STDMETHODCALLTYPE ScrollIntoView(LONG Value) override;
  HRESULT STDMETHODCALLTYPE GetEmbeddedObject(IUnknown** ppv) override;
  HRESULT STDMETHODCALLTYPE GetFlags(LONG* pFlags) override;
  HRESULT STDMETHODCALLTYPE SetFlags(LONG Flags) override;
  HRESULT STDMETHODCALLTYPE GetType(LONG* pType) override;
  HRESULT STDMETHODCALLTYPE MoveLeft(LONG Unit, LONG Count, LONG Extend, LONG* pDelta) override;
  HRESULT STDMETHODCALLTYPE MoveRight(LONG Unit, LONG Count, LONG Extend, LONG* pDelta) override;
  HRESULT STDMETHODCALLTYPE MoveUp(LONG Unit, LONG Count, LONG Extend, LONG* pDelta) override;
  HRESULT STDMETHODCALLTYPE MoveDown(LONG Unit, LONG Count, LONG Extend, LONG* pDelta) override;
  HRESULT STDMETHODCALLTYPE HomeKey(LONG Unit, LONG Extend, LONG* pDelta) override;
  HRESULT STDMETHODCALLTYPE EndKey(LONG Unit, LONG Extend, LONG* pDelta) override;
  HRESULT STDMETHODCALLTYPE TypeText(BSTR bstr) override;

  // What the font and paragraph objects apply through: a call context, an undo builder and the
  // protected check around the range's own format change.
  HRESULT TomApplyCharFormat(const CHARFORMAT2W* pcf);
  HRESULT TomApplyParaFormat(const PARAFORMAT2* ppf);
  // E_ACCESSDENIED when the range may not be changed (read-only, or protected text the host refuses).
  HRESULT CheckWritable(UINT msg = EM_SETCHARFORMAT);
  BOOL IsSelection() const { return (_dwFlags & RF_SELECTION) != 0; }
  // The story end for moves: the text length less the final paragraph mark.
  LONG StoryEnd() const { return AdjustedLength(); }

 private:
  HRESULT MoveByUnits(LONG unit, LONG count, LONG* pDelta, LONG iEnd);
  HRESULT MoveToUnitEdge(LONG unit, LONG fExtend, LONG* pDelta, LONG* pcpMin, LONG* pcpMost, LONG iEdge,
                         BOOL fApply);
  // Takes the arguments of the MoveWhile and MoveUntil families, plus iEnd and fUntil to tell the
  // variants apart.
  HRESULT CharSetMove(VARIANT* Cset, LONG count, LONG* pDelta, LONG iEnd, BOOL fUntil);
  // Takes the arguments of FindText, FindTextStart and FindTextEnd, plus a mode to tell them
  // apart.
  HRESULT Find(BSTR bstr, LONG count, LONG flags, LONG* pLength, LONG mode);
  HRESULT SelectionKeyMove(LONG key, LONG unit, LONG count, LONG extend, LONG* pDelta);
  LONG ReplaceRangeText(LONG cch, const WCHAR* pch);
  // Takes ordered ends, so the direction has to come separately: fActiveAtEnd decides the sign of
  // the stored length.
  void SetRangeEnds(LONG cpMin, LONG cpMost, BOOL fActiveAtEnd);
  // Starts at 1, so whoever creates a counted range already holds a reference and must not add one
  // for itself.
  ULONG _cRef = 1;

  void MarkSelChanged();
  // Goes through GetPed() without testing it, so call this, and StoryEnd, only while the range is
  // attached to its edit object.
  LONG AdjustedLength() const { return GetPed()->GetAdjustedLength(); }
  HRESULT ApplyCharFormat(const CHARFORMAT2W* pcf, DWORD flags, IUndoBuilder* publdr);

  // Signed distance from the anchor to the active end; the anchor is GetCp() - _cch. Code that
  // moves the active end and wants the anchor to stay must change this by the same amount.
  LONG _cch = 0;
  // Insertion format index, or -1 when none has been set.
  LONG _iFormat = -1;
};
