// The text object model's font and paragraph objects: bound to a range (reading gives the range's
// current format, writing applies at once) or detached duplicates that collect changes until a
// range's SetFont / SetPara or another object's SetDuplicate applies them.
#pragma once
#include "richtext/format/formats.h"
#include "richtext/public/tom.h"

class CTxtRange;

#define TXTFONT_BOOL_PROP(Name)                                  \
  HRESULT STDMETHODCALLTYPE Get##Name(LONG* pValue) override;    \
  HRESULT STDMETHODCALLTYPE Set##Name(LONG Value) override;
#define TXTFONT_FLOAT_PROP(Name)                                 \
  HRESULT STDMETHODCALLTYPE Get##Name(float* pValue) override;   \
  HRESULT STDMETHODCALLTYPE Set##Name(float Value) override;

// What the font and paragraph objects share: the reference count, the range they are bound to
// (one reference on it) and the dispatch members, which answer the type library's load error.
class CTomFormatShared {
 protected:
  ~CTomFormatShared();
  // Binds a new object to `prg` (one reference on it); null leaves it detached.
  void Bind(CTxtRange* prg);
  // QueryInterface for IUnknown, IDispatch and `iid` (handing out `itf`), and the private `self` id
  // (handing out `obj`, no reference).
  HRESULT QueryFor(REFIID riid, void** ppv, REFIID self, void* obj, REFIID iid, IUnknown* itf);
  static HRESULT TypeInfoCount(UINT* pctinfo);
  static HRESULT TypeInfo(UINT iTInfo, ITypeInfo** ppTInfo);
  static HRESULT IDsOfNames();
  HRESULT InvokeMember() const;

  ULONG _cRef = 1;
  CTxtRange* _prg = nullptr;
};

// `Stored` is the object's own format record, `Record` the interface record a range reads and applies.
template <class Derived, class Iface, class Stored, class Record>
class CTomFormatObject : public Iface, public CQuorAlloc, protected CTomFormatShared {
 public:
  // Bound to the range when given (one reference on it), else detached with the format given.
  static Derived* Create(CTxtRange* prg, const Stored* pfmt = nullptr);
  // This implementation's object behind an interface, or null.
  static Derived* From(IUnknown* punk);
  // Applies the object's format with its mask to the range.
  HRESULT ApplyTo(CTxtRange* prg);
  const Stored& Format() const { return _fmt; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++_cRef; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG c = --_cRef;
    if (!c) delete static_cast<Derived*>(this);
    return c;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override { return TypeInfoCount(pctinfo); }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) override {
    return TypeInfo(iTInfo, ppTInfo);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return IDsOfNames(); }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return InvokeMember();
  }

 protected:
  // Reads the bound range's format into the record; CO_E_RELEASED when the range lost its engine.
  HRESULT Refresh();
  // Applies a change (bound) or collects it (detached).
  HRESULT Change(const Record& rec);

  Stored _fmt = {};
};

class CTxtFont final : public CTomFormatObject<CTxtFont, ITextFont, CCharFormat, CHARFORMAT2W> {
 public:
  HRESULT STDMETHODCALLTYPE GetDuplicate(ITextFont** ppFont) override;
  HRESULT STDMETHODCALLTYPE SetDuplicate(ITextFont* pFont) override;
  HRESULT STDMETHODCALLTYPE CanChange(LONG* pB) override;
  HRESULT STDMETHODCALLTYPE IsEqual(ITextFont* pFont, LONG* pB) override;
  HRESULT STDMETHODCALLTYPE Reset(LONG Value) override;
  TXTFONT_BOOL_PROP(Style)
  TXTFONT_BOOL_PROP(AllCaps)
  TXTFONT_BOOL_PROP(Animation)
  TXTFONT_BOOL_PROP(BackColor)
  TXTFONT_BOOL_PROP(Bold)
  TXTFONT_BOOL_PROP(Emboss)
  TXTFONT_BOOL_PROP(ForeColor)
  TXTFONT_BOOL_PROP(Hidden)
  TXTFONT_BOOL_PROP(Imprint)
  TXTFONT_BOOL_PROP(Italic)
  TXTFONT_FLOAT_PROP(Kerning)
  TXTFONT_BOOL_PROP(LanguageID)
  HRESULT STDMETHODCALLTYPE GetName(BSTR* pbstr) override;
  HRESULT STDMETHODCALLTYPE SetName(BSTR bstr) override;
  TXTFONT_BOOL_PROP(Outline)
  TXTFONT_FLOAT_PROP(Position)
  TXTFONT_BOOL_PROP(Protected)
  TXTFONT_BOOL_PROP(Shadow)
  TXTFONT_FLOAT_PROP(Size)
  TXTFONT_BOOL_PROP(SmallCaps)
  TXTFONT_FLOAT_PROP(Spacing)
  TXTFONT_BOOL_PROP(StrikeThrough)
  TXTFONT_BOOL_PROP(Subscript)
  TXTFONT_BOOL_PROP(Superscript)
  TXTFONT_BOOL_PROP(Underline)
  TXTFONT_BOOL_PROP(Weight)

 private:
  friend class CTomFormatObject<CTxtFont, ITextFont, CCharFormat, CHARFORMAT2W>;
  CTxtFont() = default;
  ~CTxtFont() = default;
  HRESULT GetEffect(DWORD effect, LONG* pValue);
  HRESULT SetEffect(LONG value, DWORD mask, DWORD effect);
  HRESULT GetLong(DWORD mask, LONG field, LONG* pValue);
  HRESULT GetPoints(DWORD mask, LONG twips, float* pValue);
  HRESULT GetColor(DWORD mask, COLORREF cr, LONG* pValue);
  HRESULT SetColor(LONG value, DWORD mask, BOOL fBack);
  HRESULT SetTwips(float value, DWORD mask, LONG CHARFORMAT2W::*field, LONG lo, LONG hi);
};

class CTxtPara final : public CTomFormatObject<CTxtPara, ITextPara, CParaFormat, PARAFORMAT2> {
 public:
  HRESULT STDMETHODCALLTYPE GetDuplicate(ITextPara** ppPara) override;
  HRESULT STDMETHODCALLTYPE SetDuplicate(ITextPara* pPara) override;
  HRESULT STDMETHODCALLTYPE CanChange(LONG* pB) override;
  HRESULT STDMETHODCALLTYPE IsEqual(ITextPara* pPara, LONG* pB) override;
  HRESULT STDMETHODCALLTYPE Reset(LONG Value) override;
  TXTFONT_BOOL_PROP(Style)
  TXTFONT_BOOL_PROP(Alignment)
  TXTFONT_BOOL_PROP(DoNotHyphen)
  HRESULT STDMETHODCALLTYPE GetFirstIndent(float* pValue) override;
  TXTFONT_BOOL_PROP(KeepTogether)
  TXTFONT_BOOL_PROP(KeepWithNext)
  HRESULT STDMETHODCALLTYPE GetLeftIndent(float* pValue) override;
  HRESULT STDMETHODCALLTYPE GetLineSpacing(float* pValue) override;
  HRESULT STDMETHODCALLTYPE GetLineSpacingRule(LONG* pValue) override;
  TXTFONT_BOOL_PROP(ListAlignment)
  TXTFONT_BOOL_PROP(ListLevelIndex)
  TXTFONT_BOOL_PROP(ListStart)
  TXTFONT_FLOAT_PROP(ListTab)
  TXTFONT_BOOL_PROP(ListType)
  TXTFONT_BOOL_PROP(NoLineNumber)
  TXTFONT_BOOL_PROP(PageBreakBefore)
  TXTFONT_FLOAT_PROP(RightIndent)
  HRESULT STDMETHODCALLTYPE SetIndents(float StartIndent, float LeftIndent, float RightIndent) override;
  HRESULT STDMETHODCALLTYPE SetLineSpacing(LONG LineSpacingRule, float LineSpacing) override;
  TXTFONT_FLOAT_PROP(SpaceAfter)
  TXTFONT_FLOAT_PROP(SpaceBefore)
  TXTFONT_BOOL_PROP(WidowControl)
  HRESULT STDMETHODCALLTYPE GetTabCount(LONG* pCount) override;
  HRESULT STDMETHODCALLTYPE AddTab(float tbPos, LONG tbAlign, LONG tbLeader) override;
  HRESULT STDMETHODCALLTYPE ClearAllTabs() override;
  HRESULT STDMETHODCALLTYPE DeleteTab(float tbPos) override;
  HRESULT STDMETHODCALLTYPE GetTab(LONG iTab, float* ptbPos, LONG* ptbAlign, LONG* ptbLeader) override;

 private:
  friend class CTomFormatObject<CTxtPara, ITextPara, CParaFormat, PARAFORMAT2>;
  CTxtPara() = default;
  ~CTxtPara() = default;
  HRESULT GetEffect(WORD effect, LONG* pValue);
  HRESULT SetEffect(LONG value, WORD effect);
  HRESULT GetPoints(DWORD mask, LONG twips, float* pValue);
  HRESULT GetLong(DWORD mask, LONG field, LONG* pValue);
  HRESULT SetNumberingStyle(LONG value, LONG maxValue, WORD bits, int shift);
};
#undef TXTFONT_BOOL_PROP
#undef TXTFONT_FLOAT_PROP
