// The text object model: the document, range, selection, font and paragraph interfaces a scripting
// client uses, with their constants. Our own declarations, member order as the interfaces publish it.
#pragma once
#include "richtext/public/rich_records.h"
#include "win/com.h"

// Interface ids as the text object model publishes them.
inline const IID IID_ITextDocument = {0x8CC497C0, 0xA1DF, 0x11CE, {0x80, 0x98, 0x00, 0xAA, 0x00, 0x47, 0xBE, 0x5D}};
inline const IID IID_ITextSelection = {0x8CC497C1, 0xA1DF, 0x11CE, {0x80, 0x98, 0x00, 0xAA, 0x00, 0x47, 0xBE, 0x5D}};
inline const IID IID_ITextRange = {0x8CC497C2, 0xA1DF, 0x11CE, {0x80, 0x98, 0x00, 0xAA, 0x00, 0x47, 0xBE, 0x5D}};
inline const IID IID_ITextFont = {0x8CC497C3, 0xA1DF, 0x11CE, {0x80, 0x98, 0x00, 0xAA, 0x00, 0x47, 0xBE, 0x5D}};
inline const IID IID_ITextPara = {0x8CC497C4, 0xA1DF, 0x11CE, {0x80, 0x98, 0x00, 0xAA, 0x00, 0x47, 0xBE, 0x5D}};
// The type library of the interfaces (none is installed here).
inline const GUID LIBID_tom = {0x8CC497C9, 0xA1DF, 0x11CE, {0x80, 0x98, 0x00, 0xAA, 0x00, 0x47, 0xBE, 0x5D}};

enum : LONG {
  tomFalse = 0,
  tomTrue = -1,
  tomUndefined = -9999999,
  tomToggle = -9999998,
  tomAutoColor = -9999997,
  tomDefault = -9999996,
  tomForward = 0x3FFFFFFF,
  tomBackward = -0x3FFFFFFF,
  tomMove = 0,
  tomExtend = 1,
  tomNone = 0,
  tomSingle = 1,
  tomWords = 2,
  tomDouble = 3,
  tomDotted = 4,
  tomLineSpaceSingle = 0,
  tomLineSpace1pt5 = 1,
  tomLineSpaceDouble = 2,
  tomLineSpaceAtLeast = 3,
  tomLineSpaceExactly = 4,
  tomLineSpaceMultiple = 5,
  tomAlignLeft = 0,
  tomAlignCenter = 1,
  tomAlignRight = 2,
  tomAlignJustify = 3,
  tomAlignDecimal = 3,
  tomAlignBar = 4,
  tomSpaces = 0,
  tomDots = 1,
  tomDashes = 2,
  tomLines = 3,
  tomScreen = 7,
  tomWindow = 11,
  tomStart = 0x20,
  tomMatchWord = 2,
  tomMatchCase = 4,
  tomSelStartActive = 1,
  tomSelAtEOL = 2,
  tomSelOvertype = 4,
  tomSelActive = 8,
  tomSelReplace = 16,
  tomSelectionIP = 1,
  tomSelectionNormal = 2,
  tomSelectionObject = 3,
  tomRTF = 1,
  tomText = 2,
  tomHTML = 3,
  tomWordDocument = 4,
  tomCreateNew = 0x10,
  tomCreateAlways = 0x20,
  tomOpenExisting = 0x30,
  tomOpenAlways = 0x40,
  tomTruncateExisting = 0x50,
  tomReadOnly = 0x100,
  tomShareDenyRead = 0x200,
  tomShareDenyWrite = 0x400,
  tomPasteFile = 0x1000,
};
constexpr float tomFloatUndefined = -9999999.0f;

struct ITextRange;
struct ITextSelection;
struct ITextFont;
struct ITextPara;

struct ITextDocument : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE GetName(BSTR* pName) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSelection(ITextSelection** ppSel) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStoryCount(LONG* pCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStoryRanges(IUnknown** ppStories) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSaved(LONG* pValue) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSaved(LONG Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDefaultTabStop(float* pValue) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDefaultTabStop(float Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE New() = 0;
  virtual HRESULT STDMETHODCALLTYPE Open(VARIANT* pVar, LONG Flags, LONG CodePage) = 0;
  virtual HRESULT STDMETHODCALLTYPE Save(VARIANT* pVar, LONG Flags, LONG CodePage) = 0;
  virtual HRESULT STDMETHODCALLTYPE Freeze(LONG* pCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unfreeze(LONG* pCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE BeginEditCollection() = 0;
  virtual HRESULT STDMETHODCALLTYPE EndEditCollection() = 0;
  virtual HRESULT STDMETHODCALLTYPE Undo(LONG Count, LONG* prop) = 0;
  virtual HRESULT STDMETHODCALLTYPE Redo(LONG Count, LONG* prop) = 0;
  virtual HRESULT STDMETHODCALLTYPE Range(LONG cp1, LONG cp2, ITextRange** ppRange) = 0;
  virtual HRESULT STDMETHODCALLTYPE RangeFromPoint(LONG x, LONG y, ITextRange** ppRange) = 0;
};

struct ITextRange : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE GetText(BSTR* pbstr) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetText(BSTR bstr) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetChar(LONG* pch) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetChar(LONG ch) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDuplicate(ITextRange** ppRange) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFormattedText(ITextRange** ppRange) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetFormattedText(ITextRange* pRange) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStart(LONG* pcpFirst) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetStart(LONG cpFirst) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetEnd(LONG* pcpLim) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetEnd(LONG cpLim) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFont(ITextFont** pFont) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetFont(ITextFont* pFont) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPara(ITextPara** pPara) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPara(ITextPara* pPara) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStoryLength(LONG* pcch) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStoryType(LONG* pValue) = 0;
  virtual HRESULT STDMETHODCALLTYPE Collapse(LONG bStart) = 0;
  virtual HRESULT STDMETHODCALLTYPE Expand(LONG Unit, LONG* pDelta) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIndex(LONG Unit, LONG* pIndex) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetIndex(LONG Unit, LONG Index, LONG Extend) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetRange(LONG cpActive, LONG cpOther) = 0;
  virtual HRESULT STDMETHODCALLTYPE InRange(ITextRange* pRange, LONG* pb) = 0;
  virtual HRESULT STDMETHODCALLTYPE InStory(ITextRange* pRange, LONG* pb) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsEqual(ITextRange* pRange, LONG* pb) = 0;
  virtual HRESULT STDMETHODCALLTYPE Select() = 0;
  virtual HRESULT STDMETHODCALLTYPE StartOf(LONG Unit, LONG Extend, LONG* pDelta) = 0;
  virtual HRESULT STDMETHODCALLTYPE EndOf(LONG Unit, LONG Extend, LONG* pDelta) = 0;
  virtual HRESULT STDMETHODCALLTYPE Move(LONG Unit, LONG Count, LONG* pDelta) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveStart(LONG Unit, LONG Count, LONG* pDelta) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveEnd(LONG Unit, LONG Count, LONG* pDelta) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveWhile(VARIANT* Cset, LONG Count, LONG* pDelta) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveStartWhile(VARIANT* Cset, LONG Count, LONG* pDelta) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveEndWhile(VARIANT* Cset, LONG Count, LONG* pDelta) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveUntil(VARIANT* Cset, LONG Count, LONG* pDelta) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveStartUntil(VARIANT* Cset, LONG Count, LONG* pDelta) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveEndUntil(VARIANT* Cset, LONG Count, LONG* pDelta) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindText(BSTR bstr, LONG cch, LONG Flags, LONG* pLength) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindTextStart(BSTR bstr, LONG cch, LONG Flags, LONG* pLength) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindTextEnd(BSTR bstr, LONG cch, LONG Flags, LONG* pLength) = 0;
  virtual HRESULT STDMETHODCALLTYPE Delete(LONG Unit, LONG Count, LONG* pDelta) = 0;
  virtual HRESULT STDMETHODCALLTYPE Cut(VARIANT* pVar) = 0;
  virtual HRESULT STDMETHODCALLTYPE Copy(VARIANT* pVar) = 0;
  virtual HRESULT STDMETHODCALLTYPE Paste(VARIANT* pVar, LONG Format) = 0;
  virtual HRESULT STDMETHODCALLTYPE CanPaste(VARIANT* pVar, LONG Format, LONG* pb) = 0;
  virtual HRESULT STDMETHODCALLTYPE CanEdit(LONG* pb) = 0;
  virtual HRESULT STDMETHODCALLTYPE ChangeCase(LONG Type) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPoint(LONG Type, LONG* px, LONG* py) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPoint(LONG x, LONG y, LONG Type, LONG Extend) = 0;
  virtual HRESULT STDMETHODCALLTYPE ScrollIntoView(LONG Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetEmbeddedObject(IUnknown** ppv) = 0;
};

struct ITextSelection : public ITextRange {
  virtual HRESULT STDMETHODCALLTYPE GetFlags(LONG* pFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetFlags(LONG Flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetType(LONG* pType) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveLeft(LONG Unit, LONG Count, LONG Extend, LONG* pDelta) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveRight(LONG Unit, LONG Count, LONG Extend, LONG* pDelta) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveUp(LONG Unit, LONG Count, LONG Extend, LONG* pDelta) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveDown(LONG Unit, LONG Count, LONG Extend, LONG* pDelta) = 0;
  virtual HRESULT STDMETHODCALLTYPE HomeKey(LONG Unit, LONG Extend, LONG* pDelta) = 0;
  virtual HRESULT STDMETHODCALLTYPE EndKey(LONG Unit, LONG Extend, LONG* pDelta) = 0;
  virtual HRESULT STDMETHODCALLTYPE TypeText(BSTR bstr) = 0;
};

#define TOM_BOOL_PROP(Name)                                             \
  virtual HRESULT STDMETHODCALLTYPE Get##Name(LONG* pValue) = 0;        \
  virtual HRESULT STDMETHODCALLTYPE Set##Name(LONG Value) = 0;
#define TOM_FLOAT_PROP(Name)                                            \
  virtual HRESULT STDMETHODCALLTYPE Get##Name(float* pValue) = 0;       \
  virtual HRESULT STDMETHODCALLTYPE Set##Name(float Value) = 0;

struct ITextFont : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE GetDuplicate(ITextFont** ppFont) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDuplicate(ITextFont* pFont) = 0;
  virtual HRESULT STDMETHODCALLTYPE CanChange(LONG* pB) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsEqual(ITextFont* pFont, LONG* pB) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset(LONG Value) = 0;
  TOM_BOOL_PROP(Style)
  TOM_BOOL_PROP(AllCaps)
  TOM_BOOL_PROP(Animation)
  TOM_BOOL_PROP(BackColor)
  TOM_BOOL_PROP(Bold)
  TOM_BOOL_PROP(Emboss)
  TOM_BOOL_PROP(ForeColor)
  TOM_BOOL_PROP(Hidden)
  TOM_BOOL_PROP(Imprint)
  TOM_BOOL_PROP(Italic)
  TOM_FLOAT_PROP(Kerning)
  TOM_BOOL_PROP(LanguageID)
  virtual HRESULT STDMETHODCALLTYPE GetName(BSTR* pbstr) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetName(BSTR bstr) = 0;
  TOM_BOOL_PROP(Outline)
  TOM_FLOAT_PROP(Position)
  TOM_BOOL_PROP(Protected)
  TOM_BOOL_PROP(Shadow)
  TOM_FLOAT_PROP(Size)
  TOM_BOOL_PROP(SmallCaps)
  TOM_FLOAT_PROP(Spacing)
  TOM_BOOL_PROP(StrikeThrough)
  TOM_BOOL_PROP(Subscript)
  TOM_BOOL_PROP(Superscript)
  TOM_BOOL_PROP(Underline)
  TOM_BOOL_PROP(Weight)
};

struct ITextPara : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE GetDuplicate(ITextPara** ppPara) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDuplicate(ITextPara* pPara) = 0;
  virtual HRESULT STDMETHODCALLTYPE CanChange(LONG* pB) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsEqual(ITextPara* pPara, LONG* pB) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset(LONG Value) = 0;
  TOM_BOOL_PROP(Style)
  TOM_BOOL_PROP(Alignment)
  TOM_BOOL_PROP(DoNotHyphen)
  virtual HRESULT STDMETHODCALLTYPE GetFirstIndent(float* pValue) = 0;
  TOM_BOOL_PROP(KeepTogether)
  TOM_BOOL_PROP(KeepWithNext)
  virtual HRESULT STDMETHODCALLTYPE GetLeftIndent(float* pValue) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLineSpacing(float* pValue) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLineSpacingRule(LONG* pValue) = 0;
  TOM_BOOL_PROP(ListAlignment)
  TOM_BOOL_PROP(ListLevelIndex)
  TOM_BOOL_PROP(ListStart)
  TOM_FLOAT_PROP(ListTab)
  TOM_BOOL_PROP(ListType)
  TOM_BOOL_PROP(NoLineNumber)
  TOM_BOOL_PROP(PageBreakBefore)
  TOM_FLOAT_PROP(RightIndent)
  virtual HRESULT STDMETHODCALLTYPE SetIndents(float StartIndent, float LeftIndent, float RightIndent) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetLineSpacing(LONG LineSpacingRule, float LineSpacing) = 0;
  TOM_FLOAT_PROP(SpaceAfter)
  TOM_FLOAT_PROP(SpaceBefore)
  TOM_BOOL_PROP(WidowControl)
  virtual HRESULT STDMETHODCALLTYPE GetTabCount(LONG* pCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddTab(float tbPos, LONG tbAlign, LONG tbLeader) = 0;
  virtual HRESULT STDMETHODCALLTYPE ClearAllTabs() = 0;
  virtual HRESULT STDMETHODCALLTYPE DeleteTab(float tbPos) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTab(LONG iTab, float* ptbPos, LONG* ptbAlign, LONG* ptbLeader) = 0;
};
#undef TOM_BOOL_PROP
#undef TOM_FLOAT_PROP
