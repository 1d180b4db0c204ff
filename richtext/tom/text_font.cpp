// CTxtFont and CTxtPara: the character and paragraph formats of a range as text-object-model objects.
#include "richtext/tom/text_font.h"

#include <cstring>

#include "richtext/engine/text_edit.h"
#include "richtext/store/text_range.h"
#include "richtext/tom/text_document.h"
#include "win/gdi.h"

// Private ids through which QueryInterface hands out the object itself (no reference).
static const IID IID_CTxtFontSelf = {0x3B0E9A52, 0x7C44, 0x4F0D, {0x8A, 0x27, 0x61, 0x5C, 0x90, 0x1E, 0x33, 0xD4}};
// The two private ids differ in their first field alone, which is enough for a font's From to turn
// down a paragraph object and the other way round.
static const IID IID_CTxtParaSelf = {0x3B0E9A53, 0x7C44, 0x4F0D, {0x8A, 0x27, 0x61, 0x5C, 0x90, 0x1E, 0x33, 0xD4}};

namespace {

// This is a sentinel tested with exact == throughout, so it has to be passed through unchanged. A
// value that has been converted or rounded on the way no longer counts as undefined.
constexpr float kFloatUndefined = tomFloatUndefined;

// The boolean rule: tomUndefined leaves (S_FALSE here means "no change"), tomToggle flips the
// current value, tomTrue / tomFalse set; anything else is refused.
HRESULT BoolValue(LONG value, BOOL fCurrent, BOOL* pfOn) {
  // *pfOn is not written here or on the error path. The SetEffect methods turn this S_FALSE into
  // S_OK, so setting a property to tomUndefined succeeds without touching the text.
  if (value == tomUndefined) return S_FALSE;
  if (value == tomToggle) *pfOn = !fCurrent;
  else if (value == tomTrue) *pfOn = TRUE;
  else if (value == tomFalse) *pfOn = FALSE;
  else return E_INVALIDARG;
  return S_OK;
}

// A twip is a twentieth of a point: a stored height of 240 reads as 12.0, and an offset of -60 as
// -3.0.
float TwipsToPoints(LONG twips) { return static_cast<float>(twips * 0.05); }

// The system font as a format: what a detached font object resets to.
void SystemFontFormat(CCharFormat* pcf) {
  *pcf = CCharFormat{};
  pcf->cbSize = sizeof(CHARFORMAT2W);
  LOGFONTW lf = {};
  HGDIOBJ hfont = GetStockObject(SYSTEM_FONT);
  // If the stock font is missing or can't be described, a height of -13 stands in. GDI reads a
  // negative height as character height rather than cell height.
  if (!hfont || !GetObjectW(hfont, sizeof(lf), &lf)) lf.lfHeight = -13;
  QuorFontData fd = {lf.lfHeight, lf.lfWeight, lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut, lf.lfCharSet,
                     lf.lfPitchAndFamily, lf.lfFaceName, 96};
  InitCharFormatFromFont(pcf, &fd);
}

}  // namespace

// ================================================================ shared by both

CTomFormatShared::~CTomFormatShared() {
  // Gives back the reference taken in Bind. A detached object has no range and nothing to release.
  if (_prg) _prg->Release();
}

// Shared body of both QueryInterface methods. The order of the tests matters: the private id is
// answered first, even when the editor is gone, so From still recognises the object and the later
// Refresh can report CO_E_RELEASED.
HRESULT CTomFormatShared::QueryFor(REFIID riid, void** ppv, REFIID self, void* obj, REFIID iid, IUnknown* itf) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (IsEqualIID(riid, self)) {
    *ppv = obj;
    // No AddRef goes with this pointer. The caller borrows it for as long as it holds its own
    // interface pointer, and must not release it.
    return S_OK;
  }
  if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDispatch) && !IsEqualIID(riid, iid))
    return E_NOINTERFACE;
  // A detached object has no editor to lose and passes. A bound one whose editor is gone hands out
  // no further interfaces, though an unsupported id has already been answered with E_NOINTERFACE.
  if (_prg && !_prg->GetPed()) return CO_E_RELEASED;
  *ppv = itf;
  itf->AddRef();
  return S_OK;
}

// Meant for a newly made object: an earlier range would not be released here. With null the object
// stays detached, and its _fmt is then the format itself rather than a copy read from text.
void CTomFormatShared::Bind(CTxtRange* prg) {
  if (!prg) return;
  _prg = prg;
  prg->AddRef();
}

HRESULT CTomFormatShared::TypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_INVALIDARG;
  *pctinfo = 1;
  return S_OK;
}

HRESULT CTomFormatShared::TypeInfo(UINT iTInfo, ITypeInfo** ppTInfo) {
  if (!ppTInfo) return E_INVALIDARG;
  *ppTInfo = nullptr;
  if (iTInfo > 1) return DISP_E_BADINDEX;
  HRESULT hr = LoadTomTypeInfo();
  return FAILED(hr) ? hr : E_FAIL;
}

HRESULT CTomFormatShared::IDsOfNames() {
  HRESULT hr = LoadTomTypeInfo();
  return FAILED(hr) ? hr : DISP_E_UNKNOWNNAME;
}

HRESULT CTomFormatShared::InvokeMember() const {
  HRESULT hr = LoadTomTypeInfo();
  if (FAILED(hr)) return hr;
  return _prg && !_prg->GetPed() ? CO_E_RELEASED : DISP_E_MEMBERNOTFOUND;
}

// ================================================================ one object template, two formats

namespace {

// These overloads let the template below be written once. The format or record type picks the
// character or the paragraph call at compile time, so a new format kind would need its own
// overload in each group.
void ReadRange(CTxtRange* prg, CCharFormat* p) { prg->GetCharFormat(p); }
void ReadRange(CTxtRange* prg, CParaFormat* p) { prg->GetParaFormat(p); }
HRESULT ApplyRange(CTxtRange* prg, const CHARFORMAT2W* p) { return prg->TomApplyCharFormat(p); }
HRESULT ApplyRange(CTxtRange* prg, const PARAFORMAT2* p) { return prg->TomApplyParaFormat(p); }
HRESULT Merge(CCharFormat* pfmt, const CHARFORMAT2W* p) { return ApplyCharFormatRecord(pfmt, p, FALSE); }
HRESULT Merge(CParaFormat* pfmt, const PARAFORMAT2* p) { return ApplyParaFormatRecord(pfmt, p); }
// The pointer serves overload choice and is never dereferenced, which is why From can pass a null
// one.
const IID& SelfIid(const ITextFont*) { return IID_CTxtFontSelf; }
const IID& SelfIid(const ITextPara*) { return IID_CTxtParaSelf; }
const IID& InterfaceIid(const ITextFont*) { return IID_ITextFont; }
const IID& InterfaceIid(const ITextPara*) { return IID_ITextPara; }

}  // namespace

// Makes either kind of object: with a range it is bound, without one it is detached and starts
// from *pfmt if given. The new object already carries the caller's reference, so GetDuplicate
// hands it out without AddRef and SetDuplicate drops its copy with one Release.
template <class Derived, class Iface, class Stored, class Record>
Derived* CTomFormatObject<Derived, Iface, Stored, Record>::Create(CTxtRange* prg, const Stored* pfmt) {
  auto* p = new Derived();
  if (!p) return nullptr;
  if (pfmt) p->_fmt = *pfmt;
  // Stamped after the copy, because the assignment above also brings over the source's cbSize.
  p->_fmt.cbSize = sizeof(Record);
  p->Bind(prg);
  return p;
}

// Tells this implementation's objects from foreign ones. Null means a null pointer or another
// implementation, and callers then fall back to the public getters or report inequality. The
// result is borrowed and must not be released.
template <class Derived, class Iface, class Stored, class Record>
Derived* CTomFormatObject<Derived, Iface, Stored, Record>::From(IUnknown* punk) {
  void* pv = nullptr;
  if (!punk || punk->QueryInterface(SelfIid(static_cast<Iface*>(nullptr)), &pv) != S_OK) return nullptr;
  return static_cast<Derived*>(pv);
}

template <class Derived, class Iface, class Stored, class Record>
HRESULT CTomFormatObject<Derived, Iface, Stored, Record>::QueryInterface(REFIID riid, void** ppv) {
  Iface* itf = this;
  return QueryFor(riid, ppv, SelfIid(itf), static_cast<Derived*>(this), InterfaceIid(itf), itf);
}

// Every getter starts here. For a bound object _fmt is just a cache of the last read and is read
// again from the range each time; for a detached object it is the real data and stays as it is.
template <class Derived, class Iface, class Stored, class Record>
HRESULT CTomFormatObject<Derived, Iface, Stored, Record>::Refresh() {
  if (!_prg) return S_OK;
  if (!_prg->GetPed()) {
    // An empty mask marks every property undefined, so nothing from the lost editor is later taken
    // for a current value.
    _fmt.dwMask = 0;
    return CO_E_RELEASED;
  }
  // The read goes into a zeroed local, so a field that the range does not fill in comes out as
  // zero instead of keeping its value from the previous read.
  Stored fmt = {};
  fmt.cbSize = sizeof(Record);
  ReadRange(_prg, &fmt);
  _fmt = fmt;
  _fmt.cbSize = sizeof(Record);
  return S_OK;
}

// The setters end here with a record whose dwMask names the fields to change. A bound object
// passes it to the text and leaves _fmt alone, since the next getter reads the range again. A
// detached object merges it into _fmt.
template <class Derived, class Iface, class Stored, class Record>
HRESULT CTomFormatObject<Derived, Iface, Stored, Record>::Change(const Record& rec) {
  if (_prg) {
    if (!_prg->GetPed()) return CO_E_RELEASED;
    return ApplyRange(_prg, &rec);
  }
  Record r = rec;
  r.cbSize = sizeof(Record);
  HRESULT hr = Merge(&_fmt, &r);
  // The new bits are added on exactly S_OK, so a merge that was refused or changed nothing does
  // not make an undefined property look defined.
  if (hr == S_OK) _fmt.dwMask |= rec.dwMask;
  return hr;
}

// Puts this object's format on another range, which must not be null. The refresh comes first so
// that a bound source gives its present format, and its mask travels along, so undefined
// properties are left as they are in the target.
template <class Derived, class Iface, class Stored, class Record>
HRESULT CTomFormatObject<Derived, Iface, Stored, Record>::ApplyTo(CTxtRange* prg) {
  HRESULT hr = Refresh();
  if (hr != S_OK) return hr;
  Record rec = static_cast<const Record&>(_fmt);
  rec.cbSize = sizeof(Record);
  return ApplyRange(prg, &rec);
}

// The template's member bodies are in this source file, so these two instantiations supply the
// definitions that other sources link against.
template class CTomFormatObject<CTxtFont, ITextFont, CCharFormat, CHARFORMAT2W>;
template class CTomFormatObject<CTxtPara, ITextPara, CParaFormat, PARAFORMAT2>;

// ================================================================ CTxtFont

HRESULT CTxtFont::GetEffect(DWORD effect, LONG* pValue) {
  if (!pValue) return E_INVALIDARG;
  HRESULT hr = Refresh();
  // Two cases share this branch. With a lost editor hr is CO_E_RELEASED; with a clear mask bit,
  // meaning the property has no single value, hr is still S_OK and the caller learns of it from
  // tomUndefined.
  if (hr != S_OK || !(_fmt.dwMask & effect)) {
    *pValue = tomUndefined;
    return hr;
  }
  *pValue = (_fmt.dwEffects & effect) ? tomTrue : tomFalse;
  return S_OK;
}

// mask names the bits to be written and effect the one to turn on. Where mask is wider, the other
// bits in it are cleared in the same change, which is how mutually exclusive effects are kept
// apart.
HRESULT CTxtFont::SetEffect(LONG value, DWORD mask, DWORD effect) {
  if (_prg && !_prg->GetPed()) return CO_E_RELEASED;
  BOOL fCurrent = (_fmt.dwEffects & effect) != 0;
  // The cached _fmt won't do for a toggle on a bound object: it may be out of date, and over mixed
  // text it has no single value to flip.
  if (value == tomToggle && _prg) {
    // The current value is the one at the range's lower end (its insertion format when empty).
    LONG cpMin, cpMost;
    _prg->GetRange(cpMin, cpMost);
    // A temporary range is used so that _prg does not move. For a range 5 to 9 it is built with
    // end 6 and length 1, covering the character at 5. For an empty range at 5 it is built with
    // length 0.
    CTxtRange rg(_prg->GetPed(), cpMost > cpMin ? cpMin + 1 : cpMin, cpMost > cpMin ? 1 : 0);
    // An insertion point can carry a format of its own that differs from the neighbouring text, so
    // the empty range is copied whole rather than rebuilt from its position.
    if (cpMost == cpMin) rg.AssignFrom(*_prg);
    CCharFormat cf = {};
    cf.cbSize = sizeof(CHARFORMAT2W);
    rg.GetCharFormat(&cf);
    fCurrent = (cf.dwEffects & effect) != 0;
  }
  BOOL fOn = FALSE;
  HRESULT hr = BoolValue(value, fCurrent, &fOn);
  if (hr == S_FALSE) return S_OK;
  if (hr != S_OK) return hr;
  CHARFORMAT2W rec = {};
  rec.cbSize = sizeof(rec);
  rec.dwMask = mask;
  // Zero effects together with a set mask turn the property off. Leaving the mask bit out would
  // mean no change instead.
  rec.dwEffects = fOn ? effect : 0;
  return Change(rec);
}

HRESULT CTxtFont::GetLong(DWORD mask, LONG field, LONG* pValue) {
  if (!pValue) return E_INVALIDARG;
  HRESULT hr = Refresh();
  if (hr != S_OK || !(_fmt.dwMask & mask)) {
    *pValue = tomUndefined;
    return hr;
  }
  (void)field;
  // The mask doubles as the selector of the field. A mask not listed here yields tomUndefined with
  // S_OK, so a new property needs a case as well as a getter.
  switch (mask) {
    case 0x80000: *pValue = _fmt.sStyle; break;
    case 0x40000: *pValue = _fmt.bAnimation; break;
    case 0x02000000: *pValue = static_cast<LONG>(_fmt.lcid); break;
    case 0x400000: *pValue = _fmt.wWeight; break;
    default: *pValue = tomUndefined; break;
  }
  return S_OK;
}

HRESULT CTxtFont::GetPoints(DWORD mask, LONG, float* pValue) {
  if (!pValue) return E_INVALIDARG;
  HRESULT hr = Refresh();
  if (hr != S_OK || !(_fmt.dwMask & mask)) {
    *pValue = kFloatUndefined;
    return hr;
  }
  LONG twips = 0;
  // The same selection by mask as in GetLong, but for fields kept in twips. An unlisted mask would
  // come out as 0.0, not as undefined.
  switch (mask) {
    case 0x100000: twips = _fmt.wKerning; break;
    case 0x10000000: twips = _fmt.yOffset; break;
    case 0x80000000: twips = _fmt.yHeight; break;
    case 0x200000: twips = _fmt.sSpacing; break;
    default: break;
  }
  *pValue = TwipsToPoints(twips);
  return S_OK;
}

HRESULT CTxtFont::GetColor(DWORD mask, COLORREF cr, LONG* pValue) {
  if (!pValue) return E_INVALIDARG;
  HRESULT hr = Refresh();
  if (hr != S_OK || !(_fmt.dwMask & mask)) {
    *pValue = tomUndefined;
    return hr;
  }
  // The value passed in cr is replaced here. Each colour's mask bit also serves in dwEffects as
  // its automatic flag, and when that flag is set tomAutoColor is returned and the stored colour
  // is ignored.
  cr = mask == 0x40000000 ? _fmt.crTextColor : _fmt.crBackColor;
  *pValue = (_fmt.dwEffects & mask) ? tomAutoColor : static_cast<LONG>(cr);
  return S_OK;
}

HRESULT CTxtFont::SetColor(LONG value, DWORD mask, BOOL fBack) {
  if (value == tomUndefined) return S_OK;
  if (_prg && !_prg->GetPed()) return CO_E_RELEASED;
  CHARFORMAT2W rec = {};
  rec.cbSize = sizeof(rec);
  rec.dwMask = mask;
  // tomAutoColor is itself a negative number, so it has to be recognised before the test that
  // refuses negative values.
  if (value == tomAutoColor) {
    rec.dwEffects = mask;
  } else if (value < 0) {
    return E_INVALIDARG;
  } else if (fBack) {
    rec.crBackColor = static_cast<COLORREF>(value);
  } else {
    rec.crTextColor = static_cast<COLORREF>(value);
  }
  return Change(rec);
}

HRESULT CTxtFont::SetTwips(float value, DWORD mask, LONG CHARFORMAT2W::*field, LONG lo, LONG hi) {
  (void)field;
  if (_prg && !_prg->GetPed()) return CO_E_RELEASED;
  LONG twips;
  // The stored value is not checked against lo and hi, which apply to newly given values.
  if (value == kFloatUndefined) {
    // The stored value stays and is applied again (a bound object's is the one it last read).
    switch (mask) {
      case 0x100000: twips = _fmt.wKerning; break;
      case 0x10000000: twips = _fmt.yOffset; break;
      case 0x80000000: twips = _fmt.yHeight; break;
      default: twips = _fmt.sSpacing; break;
    }
  } else {
    twips = PointsToTwips(value);
    // The limits are in twips, not points, so they are compared after the conversion: 65535 twips
    // is 3276.75 points.
    if (twips < lo || twips > hi) return E_INVALIDARG;
  }
  CHARFORMAT2W rec = {};
  rec.cbSize = sizeof(rec);
  rec.dwMask = mask;
  // The default case stands for character spacing, the one remaining mask that callers pass. A
  // further twips property needs its own case in this switch and in the one above.
  switch (mask) {
    case 0x100000: rec.wKerning = static_cast<WORD>(twips); break;
    case 0x10000000: rec.yOffset = twips; break;
    case 0x80000000: rec.yHeight = twips; break;
    default: rec.sSpacing = static_cast<SHORT>(twips); break;
  }
  return Change(rec);
}

// Returns a detached snapshot that later edits to the text do not reach. The mask is copied too,
// so a property that was mixed in the range stays undefined in the duplicate.
HRESULT CTxtFont::GetDuplicate(ITextFont** ppFont) {
  if (!ppFont) return E_INVALIDARG;
  *ppFont = nullptr;
  HRESULT hr = Refresh();
  if (hr != S_OK) return hr;
  CTxtFont* p = Create(nullptr, &_fmt);
  if (!p) return E_OUTOFMEMORY;
  *ppFont = p;
  return S_OK;
}

HRESULT CTxtFont::SetDuplicate(ITextFont* pFont) {
  if (!pFont) return E_INVALIDARG;
  if (_prg && !_prg->GetPed()) return CO_E_RELEASED;
  if (CTxtFont* pother = From(pFont)) {
    // The other object may be bound to a different range or editor, so it is brought up to date
    // first, and its failure is returned before anything here changes.
    HRESULT hr = pother->Refresh();
    if (hr != S_OK) return hr;
    CHARFORMAT2W rec;
    // Copies just the CHARFORMAT2W part that begins _fmt. The mask comes with it, so properties
    // undefined in the other object are not applied.
    std::memcpy(&rec, &pother->_fmt, sizeof(rec));
    rec.cbSize = sizeof(rec);
    if (!_prg) {
      // A detached copy takes the other's format as it is.
      _fmt = pother->_fmt;
      return S_OK;
    }
    return Change(rec);
  }
  // Another implementation: its properties through its getters into a detached copy, then once.
  CTxtFont* pcopy = Create(nullptr);
  if (!pcopy) return E_OUTOFMEMORY;
  // Clears whatever the new object starts with, so that the copied properties alone end up in the
  // mask and reach the target.
  pcopy->_fmt.dwMask = 0;
  LONG v;
  float f;
  BSTR name = nullptr;
// A getter that fails is skipped and setter results are ignored, so one property the other
// implementation lacks does not stop the rest from being copied.
#define COPY_LONG(Name) if (SUCCEEDED(pFont->Get##Name(&v))) pcopy->Set##Name(v);
// Undefined has to be filtered out here because SetTwips would apply the copy's stored value again
// and set its mask bit, making the property look defined.
#define COPY_FLOAT(Name) if (SUCCEEDED(pFont->Get##Name(&f)) && f != kFloatUndefined) pcopy->Set##Name(f);
  COPY_LONG(Style) COPY_LONG(AllCaps) COPY_LONG(Animation) COPY_LONG(BackColor) COPY_LONG(Bold)
  COPY_LONG(Emboss) COPY_LONG(ForeColor) COPY_LONG(Hidden) COPY_LONG(Imprint) COPY_LONG(Italic)
  COPY_FLOAT(Kerning) COPY_LONG(LanguageID) COPY_LONG(Outline) COPY_FLOAT(Position) COPY_LONG(Protected)
  COPY_LONG(Shadow) COPY_FLOAT(Size) COPY_LONG(SmallCaps) COPY_FLOAT(Spacing) COPY_LONG(StrikeThrough)
  COPY_LONG(Subscript) COPY_LONG(Superscript) COPY_LONG(Underline) COPY_LONG(Weight)
#undef COPY_LONG
#undef COPY_FLOAT
  if (SUCCEEDED(pFont->GetName(&name)) && name) {
    pcopy->SetName(name);
    // GetName passes ownership of the string to its caller, and SetName copies the characters into
    // its record, so the string can be freed at once.
    SysFreeString(name);
  }
  HRESULT hr;
  // The gathered format goes to a bound range in a single Change, not property by property. A
  // detached object takes it over whole, mask included.
  if (_prg) {
    CHARFORMAT2W rec;
    std::memcpy(&rec, &pcopy->_fmt, sizeof(rec));
    rec.cbSize = sizeof(rec);
    hr = Change(rec);
  } else {
    _fmt = pcopy->_fmt;
    hr = S_OK;
  }
  pcopy->Release();
  return hr;
}

// A detached object can always be changed. For a bound one the range decides first, and pB may be
// null when the caller, such as Reset, needs just the return value.
HRESULT CTxtFont::CanChange(LONG* pB) {
  LONG b = tomTrue;
  HRESULT hr = S_OK;
  if (_prg) {
    if (!_prg->GetPed()) {
      if (pB) *pB = tomFalse;
      return CO_E_RELEASED;
    }
    hr = _prg->CanEdit(&b);
    // Without rich text the format can't be changed through this object even where the text itself
    // is editable. S_FALSE marks a refusal that is not an error.
    if (hr == S_OK && !_prg->GetPed()->IsRich()) {
      b = tomFalse;
      hr = S_FALSE;
    }
  }
  if (pB) *pB = b;
  return hr;
}

HRESULT CTxtFont::IsEqual(ITextFont* pFont, LONG* pB) {
  if (pB) *pB = tomFalse;
  CTxtFont* pother = From(pFont);
  // A foreign implementation or a null pointer counts as unequal, not as a failure.
  if (!pother) return S_FALSE;
  HRESULT hr = Refresh();
  if (hr != S_OK) return hr;
  hr = pother->Refresh();
  if (hr != S_OK) return hr;
  // A copy is altered so that leaving out the character set does not change the other object's own
  // format.
  CCharFormat other = pother->_fmt;
  other.bCharSet = _fmt.bCharSet;  // the character set is left out
  // The masks must match too; otherwise a property that is mixed on one side could pass as equal
  // to a definite value on the other.
  BOOL f = CompareCharFormats(&_fmt, &other) && _fmt.dwMask == other.dwMask;
  if (pB) *pB = f ? tomTrue : tomFalse;
  return f ? S_OK : S_FALSE;
}

HRESULT CTxtFont::Reset(LONG Value) {
  // A refusal is handed back unchanged, so resetting a protected or plain-text range returns
  // CanChange's S_FALSE rather than an error code.
  HRESULT hr = CanChange(nullptr);
  if (hr != S_OK) return hr;
  if (Value == tomDefault) {
    if (!_prg) {
      SystemFontFormat(&_fmt);
      return S_OK;
    }
    // Index -1 asks the editor for its default character format, as opposed to one used by a
    // particular run of text.
    const CCharFormat* pdef = _prg->GetPed()->GetCharFormat(-1);
    if (!pdef) return E_FAIL;
    CHARFORMAT2W rec;
    std::memcpy(&rec, pdef, sizeof(rec));
    rec.cbSize = sizeof(rec);
    // Applies every field of the default except the one under bit 0x01000000, whatever mask the
    // default itself carries.
    rec.dwMask = 0xFEFFFFFF;
    return Change(rec);
  }
  // Undefining everything makes sense for a detached object alone, since text always has some
  // format; a bound object gets E_INVALIDARG.
  if (Value == tomUndefined && !_prg) {
    _fmt.dwMask = 0;
    return S_OK;
  }
  return E_INVALIDARG;
}

// ---- properties

HRESULT CTxtFont::GetStyle(LONG* p) { return GetLong(0x80000, 0, p); }
HRESULT CTxtFont::SetStyle(LONG v) {
  if (v == tomUndefined) return S_OK;
  if (v < -32768 || v > 32767) return E_INVALIDARG;
  if (_prg && !_prg->GetPed()) return CO_E_RELEASED;
  CHARFORMAT2W rec = {};
  rec.cbSize = sizeof(rec);
  rec.dwMask = 0x80000;
  rec.sStyle = static_cast<SHORT>(v);
  return Change(rec);
}
HRESULT CTxtFont::GetAllCaps(LONG* p) { return GetEffect(0x80, p); }
// Mask 0xC0 covers both all caps (0x80) and small caps (0x40), so setting either one clears the
// other. SetSmallCaps uses the same mask.
HRESULT CTxtFont::SetAllCaps(LONG v) { return SetEffect(v, 0xC0, 0x80); }
HRESULT CTxtFont::GetAnimation(LONG* p) { return GetLong(0x40000, 0, p); }
HRESULT CTxtFont::SetAnimation(LONG v) {
  if (v == tomUndefined) return S_OK;
  // The unsigned cast turns negative values into huge ones, so this single test admits 0 to 18.
  if (static_cast<DWORD>(v) >= 19) return E_INVALIDARG;
  if (_prg && !_prg->GetPed()) return CO_E_RELEASED;
  CHARFORMAT2W rec = {};
  rec.cbSize = sizeof(rec);
  rec.dwMask = 0x40000;
  rec.bAnimation = static_cast<BYTE>(v);
  return Change(rec);
}
HRESULT CTxtFont::GetBackColor(LONG* p) { return GetColor(0x04000000, 0, p); }
HRESULT CTxtFont::SetBackColor(LONG v) { return SetColor(v, 0x04000000, TRUE); }
HRESULT CTxtFont::GetBold(LONG* p) { return GetEffect(0x1, p); }
HRESULT CTxtFont::SetBold(LONG v) { return SetEffect(v, 0x1, 0x1); }
HRESULT CTxtFont::GetEmboss(LONG* p) { return GetEffect(0x800, p); }
HRESULT CTxtFont::SetEmboss(LONG v) { return SetEffect(v, 0x800, 0x800); }
HRESULT CTxtFont::GetForeColor(LONG* p) { return GetColor(0x40000000, 0, p); }
HRESULT CTxtFont::SetForeColor(LONG v) { return SetColor(v, 0x40000000, FALSE); }
HRESULT CTxtFont::GetHidden(LONG* p) { return GetEffect(0x100, p); }
HRESULT CTxtFont::SetHidden(LONG v) { return SetEffect(v, 0x100, 0x100); }
HRESULT CTxtFont::GetImprint(LONG* p) { return GetEffect(0x1000, p); }
HRESULT CTxtFont::SetImprint(LONG v) { return SetEffect(v, 0x1000, 0x1000); }
HRESULT CTxtFont::GetItalic(LONG* p) { return GetEffect(0x2, p); }
HRESULT CTxtFont::SetItalic(LONG v) { return SetEffect(v, 0x2, 0x2); }
HRESULT CTxtFont::GetKerning(float* p) { return GetPoints(0x100000, 0, p); }
HRESULT CTxtFont::SetKerning(float v) { return SetTwips(v, 0x100000, nullptr, -32768, 65535); }
HRESULT CTxtFont::GetLanguageID(LONG* p) { return GetLong(0x02000000, 0, p); }
HRESULT CTxtFont::SetLanguageID(LONG v) {
  if (_prg && !_prg->GetPed()) return CO_E_RELEASED;
  CHARFORMAT2W rec = {};
  rec.cbSize = sizeof(rec);
  rec.dwMask = 0x02000000;
  // Undefined does not return early here: as in SetTwips, the stored value is applied again.
  rec.lcid = v == tomUndefined ? _fmt.lcid : static_cast<LCID>(v);
  return Change(rec);
}

HRESULT CTxtFont::GetName(BSTR* pbstr) {
  if (!pbstr) return E_INVALIDARG;
  *pbstr = nullptr;
  HRESULT hr = Refresh();
  if (hr != S_OK) return hr;
  *pbstr = SysAllocString((_fmt.dwMask & 0x20000000) ? _fmt.szFaceName : u"");
  // A string is allocated whether or not the name is defined, so null can only mean that memory
  // ran out. The caller frees the result.
  return *pbstr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CTxtFont::SetName(BSTR bstr) {
  UINT cch = bstr ? SysStringLen(bstr) : 0;
  // A length of exactly LF_FACESIZE (32) is accepted and shortened below; 33 is refused. A null or
  // zero-length name is not an error and changes nothing.
  if (cch > LF_FACESIZE) return E_INVALIDARG;
  if (!cch) return S_OK;
  if (_prg && !_prg->GetPed()) return CO_E_RELEASED;
  CHARFORMAT2W rec = {};
  rec.cbSize = sizeof(rec);
  // The mask covers the face name (0x20000000) and the character set (0x08000000). They change
  // together, since the old character set may not suit the new font, and value 1 is
  // DEFAULT_CHARSET.
  rec.dwMask = 0x28000000;
  rec.bCharSet = 1;
  // The face field keeps its terminator: a 32-character name keeps its first 31.
  UINT n = cch < LF_FACESIZE ? cch : LF_FACESIZE - 1;
  // The zeroed record supplies the terminator after the copied characters.
  std::memcpy(rec.szFaceName, bstr, n * sizeof(WCHAR));
  return Change(rec);
}

HRESULT CTxtFont::GetOutline(LONG* p) { return GetEffect(0x200, p); }
HRESULT CTxtFont::SetOutline(LONG v) { return SetEffect(v, 0x200, 0x200); }
HRESULT CTxtFont::GetPosition(float* p) { return GetPoints(0x10000000, 0, p); }
// The limits are the two ends of the LONG range, so the range check in SetTwips refuses nothing
// here.
HRESULT CTxtFont::SetPosition(float v) { return SetTwips(v, 0x10000000, nullptr, LONG(0x80000000), 0x7FFFFFFF); }
HRESULT CTxtFont::GetProtected(LONG* p) { return GetEffect(0x10, p); }
HRESULT CTxtFont::SetProtected(LONG v) { return SetEffect(v, 0x10, 0x10); }
HRESULT CTxtFont::GetShadow(LONG* p) { return GetEffect(0x400, p); }
HRESULT CTxtFont::SetShadow(LONG v) { return SetEffect(v, 0x400, 0x400); }
HRESULT CTxtFont::GetSize(float* p) { return GetPoints(0x80000000, 0, p); }
HRESULT CTxtFont::SetSize(float v) { return SetTwips(v, 0x80000000, nullptr, LONG(0x80000000), 0x7FFFFFFF); }
HRESULT CTxtFont::GetSmallCaps(LONG* p) { return GetEffect(0x40, p); }
HRESULT CTxtFont::SetSmallCaps(LONG v) { return SetEffect(v, 0xC0, 0x40); }
HRESULT CTxtFont::GetSpacing(float* p) { return GetPoints(0x200000, 0, p); }
HRESULT CTxtFont::SetSpacing(float v) { return SetTwips(v, 0x200000, nullptr, -32768, 65535); }
HRESULT CTxtFont::GetStrikeThrough(LONG* p) { return GetEffect(0x8, p); }
HRESULT CTxtFont::SetStrikeThrough(LONG v) { return SetEffect(v, 0x8, 0x8); }
HRESULT CTxtFont::GetSubscript(LONG* p) { return GetEffect(0x10000, p); }
// Mask 0x30000 holds subscript (0x10000) and superscript (0x20000), so turning one on turns the
// other off.
HRESULT CTxtFont::SetSubscript(LONG v) { return SetEffect(v, 0x30000, 0x10000); }
HRESULT CTxtFont::GetSuperscript(LONG* p) { return GetEffect(0x20000, p); }
HRESULT CTxtFont::SetSuperscript(LONG v) { return SetEffect(v, 0x30000, 0x20000); }

HRESULT CTxtFont::GetUnderline(LONG* pValue) {
  if (!pValue) return E_INVALIDARG;
  HRESULT hr = Refresh();
  if (hr != S_OK || !(_fmt.dwMask & 0x4)) {
    *pValue = tomUndefined;
    return hr;
  }
  // Three outcomes: tomNone when the effect is off, the line style when one is stored, and tomTrue
  // when the text is underlined but the style is 0.
  if (!(_fmt.dwEffects & 0x4)) *pValue = tomNone;
  else *pValue = _fmt.bUnderlineType ? static_cast<LONG>(_fmt.bUnderlineType) : static_cast<LONG>(tomTrue);
  return S_OK;
}

HRESULT CTxtFont::SetUnderline(LONG v) {
  // tomTrue, tomToggle and tomUndefined are negative and so can't be confused with the line styles
  // 0 to 15. SetEffect leaves the style in its record at 0, which GetUnderline reads as tomTrue.
  if (v < 0) return SetEffect(v, 0x00800004, 0x4);
  if (v > 15) return E_INVALIDARG;
  if (_prg && !_prg->GetPed()) return CO_E_RELEASED;
  CHARFORMAT2W rec = {};
  rec.cbSize = sizeof(rec);
  rec.dwMask = 0x00800004;
  // A style of 0 removes the underline. A value of 3 sends effect 0x4 together with line style 3,
  // because the effect bit and the style are stored separately.
  rec.dwEffects = v ? 0x4 : 0;
  rec.bUnderlineType = static_cast<BYTE>(v);
  return Change(rec);
}

HRESULT CTxtFont::GetWeight(LONG* p) { return GetLong(0x400000, 0, p); }
HRESULT CTxtFont::SetWeight(LONG v) {
  if (v == tomUndefined) return S_OK;
  if (v < 0 || v >= 901) return E_INVALIDARG;
  if (_prg && !_prg->GetPed()) return CO_E_RELEASED;
  CHARFORMAT2W rec = {};
  rec.cbSize = sizeof(rec);
  rec.dwMask = 0x400000;
  rec.wWeight = static_cast<WORD>(v);
  return Change(rec);
}

// ================================================================ CTxtPara

HRESULT CTxtPara::GetEffect(WORD effect, LONG* pValue) {
  if (!pValue) return E_INVALIDARG;
  HRESULT hr = Refresh();
  // A paragraph effect has its mask bit 16 places above its effect bit: effect 0x40 is governed by
  // mask 0x400000. SetEffect builds its mask by the same rule.
  DWORD mask = static_cast<DWORD>(effect) << 16;
  if (hr != S_OK || !(_fmt.dwMask & mask)) {
    *pValue = tomUndefined;
    return hr;
  }
  *pValue = (_fmt.wEffects & effect) ? tomTrue : tomFalse;
  return S_OK;
}

HRESULT CTxtPara::SetEffect(LONG value, WORD effect) {
  if (_prg && !_prg->GetPed()) return CO_E_RELEASED;
  BOOL fCurrent = (_fmt.wEffects & effect) != 0;
  if (value == tomToggle && _prg) {
    // The toggle goes by the format read for the whole range, unlike the font, which looks at the
    // first character. A detached object needs no read, as its _fmt is already current.
    Refresh();
    fCurrent = (_fmt.wEffects & effect) != 0;
  }
  BOOL fOn = FALSE;
  HRESULT hr = BoolValue(value, fCurrent, &fOn);
  if (hr == S_FALSE) return S_OK;
  if (hr != S_OK) return hr;
  PARAFORMAT2 rec = {};
  rec.cbSize = sizeof(rec);
  rec.dwMask = static_cast<DWORD>(effect) << 16;
  rec.wEffects = fOn ? effect : 0;
  return Change(rec);
}

HRESULT CTxtPara::GetPoints(DWORD mask, LONG, float* pValue) {
  if (!pValue) return E_INVALIDARG;
  HRESULT hr = Refresh();
  // Every bit of the mask is required here, because the left indent (0x5) is computed from two
  // fields and means nothing if either is mixed.
  if (hr != S_OK || (_fmt.dwMask & mask) != mask) {
    *pValue = kFloatUndefined;
    return hr;
  }
  LONG twips = 0;
  switch (mask) {
    // dxStartIndent places the first line, and dxOffset places the later lines relative to it.
    // With start 720 and offset -360, the later lines sit at 360: the first indent is 360 twips
    // (18.0) and the left indent also 18.0.
    case 0x4: twips = -_fmt.dxOffset; break;
    case 0x5: twips = _fmt.dxStartIndent + _fmt.dxOffset; break;
    case 0x2: twips = _fmt.dxRightIndent; break;
    case 0x100: twips = _fmt.dyLineSpacing; break;
    case 0x4000: twips = _fmt.wNumberingTab; break;
    case 0x80: twips = _fmt.dySpaceAfter; break;
    case 0x40: twips = _fmt.dySpaceBefore; break;
    default: break;
  }
  *pValue = TwipsToPoints(twips);
  return S_OK;
}

HRESULT CTxtPara::GetLong(DWORD mask, LONG, LONG* pValue) {
  if (!pValue) return E_INVALIDARG;
  HRESULT hr = Refresh();
  if (hr != S_OK || (_fmt.dwMask & mask) != mask) {
    *pValue = tomUndefined;
    return hr;
  }
  switch (mask) {
    case 0x400: *pValue = _fmt.sStyle; break;
    // One mask bit governs both the spacing rule and the distance. This method returns the rule;
    // GetPoints returns the distance for the same bit.
    case 0x100: *pValue = _fmt.bLineSpacingRule; break;
    case 0x8000: *pValue = _fmt.wNumberingStart; break;
    default: *pValue = tomUndefined; break;
  }
  return S_OK;
}

HRESULT CTxtPara::GetDuplicate(ITextPara** ppPara) {
  if (!ppPara) return E_INVALIDARG;
  *ppPara = nullptr;
  HRESULT hr = Refresh();
  if (hr != S_OK) return hr;
  CTxtPara* p = Create(nullptr, &_fmt);
  if (!p) return E_OUTOFMEMORY;
  *ppPara = p;
  return S_OK;
}

HRESULT CTxtPara::SetDuplicate(ITextPara* pPara) {
  if (!pPara) return E_INVALIDARG;
  if (_prg && !_prg->GetPed()) return CO_E_RELEASED;
  if (CTxtPara* pother = From(pPara)) {
    HRESULT hr = pother->Refresh();
    if (hr != S_OK) return hr;
    if (!_prg) {
      _fmt = pother->_fmt;
      return S_OK;
    }
    // The format is passed as its PARAFORMAT2 part. Its cbSize has already been stamped by Create
    // or Refresh, and its mask limits the change to what is defined in the other object.
    return Change(pother->_fmt);
  }
  CTxtPara* pcopy = Create(nullptr);
  if (!pcopy) return E_OUTOFMEMORY;
  LONG v;
  float f, f2, f3;
#define COPY_LONG(Name) if (SUCCEEDED(pPara->Get##Name(&v))) pcopy->Set##Name(v);
#define COPY_FLOAT(Name) if (SUCCEEDED(pPara->Get##Name(&f)) && f != kFloatUndefined) pcopy->Set##Name(f);
  COPY_LONG(Style) COPY_LONG(Alignment) COPY_LONG(DoNotHyphen) COPY_LONG(KeepTogether) COPY_LONG(KeepWithNext)
  if (SUCCEEDED(pPara->GetFirstIndent(&f)) && SUCCEEDED(pPara->GetLeftIndent(&f2)) &&
      SUCCEEDED(pPara->GetRightIndent(&f3)))
    pcopy->SetIndents(f, f2, f3);
  // Rule and distance are read as a pair, because SetLineSpacing refuses a call in which just one
  // of them is defined.
  if (SUCCEEDED(pPara->GetLineSpacingRule(&v)) && SUCCEEDED(pPara->GetLineSpacing(&f)) && v != tomUndefined &&
      f != kFloatUndefined)
    pcopy->SetLineSpacing(v, f);
  COPY_LONG(NoLineNumber) COPY_LONG(ListAlignment) COPY_LONG(ListLevelIndex) COPY_LONG(ListStart)
  COPY_FLOAT(ListTab) COPY_LONG(ListType) COPY_LONG(PageBreakBefore) COPY_FLOAT(SpaceBefore)
  COPY_FLOAT(SpaceAfter) COPY_LONG(WidowControl)
#undef COPY_LONG
#undef COPY_FLOAT
  pcopy->ClearAllTabs();
  LONG cTabs = 0;
  // Mixed tab stops give tomUndefined, which is negative, so this test skips them along with an
  // empty list.
  if (SUCCEEDED(pPara->GetTabCount(&cTabs)) && cTabs > 0) {
    for (LONG i = 0; i < cTabs && i < MAX_TAB_STOPS; i++) {
      LONG align = 0, leader = 0;
      if (pPara->GetTab(i, &f, &align, &leader) == S_OK) pcopy->AddTab(f, align, leader);
    }
  }
  HRESULT hr;
  if (_prg) {
    hr = Change(pcopy->_fmt);
  } else {
    _fmt = pcopy->_fmt;
    hr = S_OK;
  }
  pcopy->Release();
  return hr;
}

HRESULT CTxtPara::CanChange(LONG* pB) {
  LONG b = tomTrue;
  HRESULT hr = S_OK;
  if (_prg) {
    if (!_prg->GetPed()) {
      if (pB) *pB = tomFalse;
      return CO_E_RELEASED;
    }
    hr = _prg->CanEdit(&b);
    // The same rule as for fonts: paragraph formats can't be changed without rich text, and
    // S_FALSE reports it.
    if (hr == S_OK && !_prg->GetPed()->IsRich()) {
      b = tomFalse;
      hr = S_FALSE;
    }
  }
  if (pB) *pB = b;
  return hr;
}

HRESULT CTxtPara::IsEqual(ITextPara* pPara, LONG* pB) {
  if (pB) *pB = tomFalse;
  CTxtPara* pother = From(pPara);
  if (!pother) return S_FALSE;
  HRESULT hr = Refresh();
  if (hr != S_OK) return hr;
  hr = pother->Refresh();
  if (hr != S_OK) return hr;
  BOOL f = _fmt.dwMask == pother->_fmt.dwMask && CompareParaFormats(&_fmt, &pother->_fmt);
  if (pB) *pB = f ? tomTrue : tomFalse;
  return f ? S_OK : S_FALSE;
}

HRESULT CTxtPara::Reset(LONG Value) {
  HRESULT hr = CanChange(nullptr);
  if (hr != S_OK) return hr;
  if (Value == tomDefault) {
    if (!_prg) {
      _fmt = CParaFormat{};
      InitParaFormat(&_fmt);
      _fmt.cbSize = sizeof(PARAFORMAT2);
      return S_OK;
    }
    const CParaFormat* pdef = _prg->GetPed()->GetParaFormat(-1);
    if (!pdef) return E_FAIL;
    PARAFORMAT2 rec = *pdef;
    rec.cbSize = sizeof(rec);
    // Takes every field of the default except those under bits 0x3F000200.
    rec.dwMask = 0xC0FFFDFF;
    return Change(rec);
  }
  if (Value == tomUndefined && !_prg) {
    _fmt.dwMask = 0;
    return S_OK;
  }
  return E_INVALIDARG;
}

// ---- properties

HRESULT CTxtPara::GetStyle(LONG* p) { return GetLong(0x400, 0, p); }
HRESULT CTxtPara::SetStyle(LONG v) {
  if (v == tomUndefined) return S_OK;
  if (v < -32768 || v > 32767) return E_INVALIDARG;
  if (_prg && !_prg->GetPed()) return CO_E_RELEASED;
  PARAFORMAT2 rec = {};
  rec.cbSize = sizeof(rec);
  rec.dwMask = 0x400;
  rec.sStyle = static_cast<SHORT>(v);
  return Change(rec);
}

HRESULT CTxtPara::GetAlignment(LONG* pValue) {
  if (!pValue) return E_INVALIDARG;
  HRESULT hr = Refresh();
  if (hr != S_OK || !(_fmt.dwMask & 0x8)) {
    *pValue = tomUndefined;
    return hr;
  }
  static const LONG kFromStored[5] = {tomAlignLeft, tomAlignLeft, tomAlignRight, tomAlignCenter, tomAlignJustify};
  // Keeps the table lookup within its five entries: an unknown stored alignment is treated as 0,
  // which reads as left.
  if (_fmt.wAlignment > 4) _fmt.wAlignment = 0;
  *pValue = kFromStored[_fmt.wAlignment];
  return S_OK;
}

HRESULT CTxtPara::SetAlignment(LONG v) {
  if (v == tomUndefined) return S_OK;
  if (static_cast<DWORD>(v) > 3) return E_INVALIDARG;
  if (_prg && !_prg->GetPed()) return CO_E_RELEASED;
  // The object model and the stored format number alignments differently. This table undoes
  // kFromStored: centre is 1 in the object model, is stored as 3, and reads back as centre.
  static const WORD kToStored[4] = {1, 3, 2, 4};
  PARAFORMAT2 rec = {};
  rec.cbSize = sizeof(rec);
  rec.dwMask = 0x8;
  rec.wAlignment = kToStored[v];
  return Change(rec);
}

HRESULT CTxtPara::GetDoNotHyphen(LONG* p) { return GetEffect(0x40, p); }
HRESULT CTxtPara::SetDoNotHyphen(LONG v) { return SetEffect(v, 0x40); }
HRESULT CTxtPara::GetFirstIndent(float* p) { return GetPoints(0x4, 0, p); }
HRESULT CTxtPara::GetKeepTogether(LONG* p) { return GetEffect(0x2, p); }
HRESULT CTxtPara::SetKeepTogether(LONG v) { return SetEffect(v, 0x2); }
HRESULT CTxtPara::GetKeepWithNext(LONG* p) { return GetEffect(0x4, p); }
HRESULT CTxtPara::SetKeepWithNext(LONG v) { return SetEffect(v, 0x4); }
HRESULT CTxtPara::GetLeftIndent(float* p) { return GetPoints(0x5, 0, p); }
HRESULT CTxtPara::GetLineSpacing(float* p) { return GetPoints(0x100, 0, p); }
HRESULT CTxtPara::GetLineSpacingRule(LONG* p) { return GetLong(0x100, 0, p); }

// Alignment, level and list type share the one word wNumberingStyle, and a change replaces the
// whole word. The current word is therefore read first and just the caller's bits are replaced, so
// these setters can be called in any order.
HRESULT CTxtPara::SetNumberingStyle(LONG value, LONG maxValue, WORD bits, int shift) {
  if (value == tomUndefined) return S_OK;
  if (value < 0 || value > maxValue) return E_INVALIDARG;
  if (_prg && !_prg->GetPed()) return CO_E_RELEASED;
  Refresh();
  // An undefined numbering style starts from 0.
  WORD style = (_fmt.dwMask & 0x2000) ? _fmt.wNumberingStyle : 0;
  PARAFORMAT2 rec = {};
  rec.cbSize = sizeof(rec);
  rec.dwMask = 0x2000;
  // With style 0x12, setting level 3 keeps 0x02 and adds 3 << 4 = 0x30, giving 0x32: the alignment
  // of 2 survives.
  rec.wNumberingStyle = static_cast<WORD>((style & ~bits) | ((value << shift) & bits));
  return Change(rec);
}

HRESULT CTxtPara::GetListAlignment(LONG* pValue) {
  if (!pValue) return E_INVALIDARG;
  HRESULT hr = Refresh();
  if (hr != S_OK || !(_fmt.dwMask & 0x2000)) {
    *pValue = tomUndefined;
    return hr;
  }
  *pValue = _fmt.wNumberingStyle & 0x3;
  return S_OK;
}
HRESULT CTxtPara::SetListAlignment(LONG v) { return SetNumberingStyle(v, 2, 0x3, 0); }

HRESULT CTxtPara::GetListLevelIndex(LONG* pValue) {
  if (!pValue) return E_INVALIDARG;
  HRESULT hr = Refresh();
  if (hr != S_OK || !(_fmt.dwMask & 0x2000)) {
    *pValue = tomUndefined;
    return hr;
  }
  *pValue = (_fmt.wNumberingStyle >> 4) & 0xF;
  return S_OK;
}
HRESULT CTxtPara::SetListLevelIndex(LONG v) { return SetNumberingStyle(v, 15, 0xF0, 4); }

HRESULT CTxtPara::GetListStart(LONG* p) { return GetLong(0x8000, 0, p); }
HRESULT CTxtPara::SetListStart(LONG v) {
  if (v == tomUndefined) return S_OK;
  if (v < 0 || v > 65535) return E_INVALIDARG;
  if (_prg && !_prg->GetPed()) return CO_E_RELEASED;
  PARAFORMAT2 rec = {};
  rec.cbSize = sizeof(rec);
  rec.dwMask = 0x8000;
  rec.wNumberingStart = static_cast<WORD>(v);
  return Change(rec);
}

HRESULT CTxtPara::GetListTab(float* p) { return GetPoints(0x4000, 0, p); }
HRESULT CTxtPara::SetListTab(float v) {
  if (v == kFloatUndefined) return S_OK;
  if (_prg && !_prg->GetPed()) return CO_E_RELEASED;
  LONG twips = PointsToTwips(v);
  // More than 65535 twips (3276.75 points) would not fit the WORD that holds the tab.
  if (v < 0 || twips < -32768 || twips > 65535) return E_INVALIDARG;
  PARAFORMAT2 rec = {};
  rec.cbSize = sizeof(rec);
  rec.dwMask = 0x4000;
  rec.wNumberingTab = static_cast<WORD>(twips);
  return Change(rec);
}

HRESULT CTxtPara::GetListType(LONG* pValue) {
  if (!pValue) return E_INVALIDARG;
  HRESULT hr = Refresh();
  // The result is put together from two fields, so both the numbering kind (0x20) and the style
  // (0x2000) must be defined.
  if (hr != S_OK || !(_fmt.dwMask & 0x20) || !(_fmt.dwMask & 0x2000)) {
    *pValue = tomUndefined;
    return hr;
  }
  *pValue = _fmt.wNumbering | (static_cast<LONG>(_fmt.wNumberingStyle & 0xF00) << 8);
  return S_OK;
}

HRESULT CTxtPara::SetListType(LONG v) {
  if (v == tomUndefined) return S_OK;
  if (static_cast<DWORD>(v) > 0xF0000) return E_INVALIDARG;
  if (_prg && !_prg->GetPed()) return CO_E_RELEASED;
  Refresh();
  WORD style = (_fmt.dwMask & 0x2000) ? _fmt.wNumberingStyle : 0;
  PARAFORMAT2 rec = {};
  rec.cbSize = sizeof(rec);
  rec.dwMask = 0x2020;
  rec.wNumbering = static_cast<WORD>(v & 0xFFFF);
  // Bits 16 to 19 of the value are kept in bits 8 to 11 of the style. For 0x20002 the numbering is
  // 2 and the style receives 0x200, while its alignment and level bits stay; GetListType shifts
  // them back.
  rec.wNumberingStyle = static_cast<WORD>((style & ~0xF00) | ((v >> 8) & 0xF00));
  return Change(rec);
}

HRESULT CTxtPara::GetNoLineNumber(LONG* p) { return GetEffect(0x10, p); }
HRESULT CTxtPara::SetNoLineNumber(LONG v) { return SetEffect(v, 0x10); }
HRESULT CTxtPara::GetPageBreakBefore(LONG* p) { return GetEffect(0x8, p); }
HRESULT CTxtPara::SetPageBreakBefore(LONG v) { return SetEffect(v, 0x8); }
HRESULT CTxtPara::GetRightIndent(float* p) { return GetPoints(0x2, 0, p); }
HRESULT CTxtPara::SetRightIndent(float v) { return SetIndents(kFloatUndefined, kFloatUndefined, v); }

HRESULT CTxtPara::SetIndents(float first, float left, float right) {
  if (_prg && !_prg->GetPed()) return CO_E_RELEASED;
  BOOL fFirst = first != kFloatUndefined, fLeft = left != kFloatUndefined, fRight = right != kFloatUndefined;
  // When just one of the two is given, the other has to be worked out from the stored start and
  // offset, so those must be current. With both given, neither stored value affects the result.
  if (fFirst != fLeft && _prg) Refresh();
  PARAFORMAT2 rec = {};
  rec.cbSize = sizeof(rec);
  rec.dxStartIndent = _fmt.dxStartIndent;
  rec.dxOffset = _fmt.dxOffset;
  if (fFirst) {
    LONG t = PointsToTwips(first);
    // Start 720 and offset -360 put the later lines at 360. A first indent of 10 points is 200
    // twips, so the start becomes 720 + 200 - 360 = 560 and the offset -200, and 560 - 200 is
    // still 360.
    if (!fLeft) rec.dxStartIndent += t + rec.dxOffset;  // the other lines stay where they were
    rec.dxOffset = -t;
    rec.dwMask |= 0x1 | 0x4;
  }
  if (fLeft) {
    // This must follow the first-indent step, because it needs the new offset. A left indent of 36
    // points is 720 twips; with offset -360 the start becomes 1080, and the later lines land on
    // 720.
    rec.dxStartIndent = PointsToTwips(left) - rec.dxOffset;
    rec.dwMask |= 0x1;
  }
  if (fRight) {
    rec.dxRightIndent = PointsToTwips(right);
    rec.dwMask |= 0x2;
  }
  // With all three undefined there is nothing to apply, and the text is not touched.
  if (!rec.dwMask) return S_OK;
  return Change(rec);
}

HRESULT CTxtPara::SetLineSpacing(LONG rule, float spacing) {
  BOOL fRuleUndef = rule == tomUndefined, fSpaceUndef = spacing == kFloatUndefined;
  if (fRuleUndef && fSpaceUndef) return S_OK;
  // The rule and the distance depend on each other, so giving just one is an error, whereas giving
  // neither was accepted above as no change.
  if (fRuleUndef || fSpaceUndef || static_cast<DWORD>(rule) > 5 || spacing < 0) return E_INVALIDARG;
  if (_prg && !_prg->GetPed()) return CO_E_RELEASED;
  PARAFORMAT2 rec = {};
  rec.cbSize = sizeof(rec);
  rec.dwMask = 0x100;
  rec.bLineSpacingRule = static_cast<BYTE>(rule);
  rec.dyLineSpacing = static_cast<SHORT>(PointsToTwips(spacing));
  return Change(rec);
}

HRESULT CTxtPara::GetSpaceAfter(float* p) { return GetPoints(0x80, 0, p); }
HRESULT CTxtPara::SetSpaceAfter(float v) {
  // The undefined marker is a negative number, so it has to be tested before negative spacing is
  // refused. SetSpaceBefore keeps the same order.
  if (v == kFloatUndefined) return S_OK;
  if (v < 0) return E_INVALIDARG;
  if (_prg && !_prg->GetPed()) return CO_E_RELEASED;
  PARAFORMAT2 rec = {};
  rec.cbSize = sizeof(rec);
  rec.dwMask = 0x80;
  rec.dySpaceAfter = PointsToTwips(v);
  return Change(rec);
}
HRESULT CTxtPara::GetSpaceBefore(float* p) { return GetPoints(0x40, 0, p); }
HRESULT CTxtPara::SetSpaceBefore(float v) {
  if (v == kFloatUndefined) return S_OK;
  if (v < 0) return E_INVALIDARG;
  if (_prg && !_prg->GetPed()) return CO_E_RELEASED;
  PARAFORMAT2 rec = {};
  rec.cbSize = sizeof(rec);
  rec.dwMask = 0x40;
  rec.dySpaceBefore = PointsToTwips(v);
  return Change(rec);
}
HRESULT CTxtPara::GetWidowControl(LONG* p) { return GetEffect(0x20, p); }
HRESULT CTxtPara::SetWidowControl(LONG v) { return SetEffect(v, 0x20); }

// ---- tab stops

HRESULT CTxtPara::GetTabCount(LONG* pCount) {
  if (!pCount) return E_INVALIDARG;
  HRESULT hr = Refresh();
  if (hr != S_OK || !(_fmt.dwMask & 0x10)) {
    *pCount = tomUndefined;
    return hr;
  }
  LONG c = _fmt.cTabCount;
  // A single entry whose top byte is 0xFF does not count as a tab stop, so such a paragraph
  // reports 0.
  if (c == 1 && static_cast<DWORD>(_fmt.rgxTabs[0]) >= 0xFF000000u) c = 0;
  *pCount = c;
  return S_OK;
}

HRESULT CTxtPara::AddTab(float tbPos, LONG tbAlign, LONG tbLeader) {
  if (_prg && !_prg->GetPed()) return CO_E_RELEASED;
  Refresh();
  // The tab is added to a copy, so if AddTabStop refuses it, the object's own format is unchanged
  // and no edit takes place.
  CParaFormat pf = _fmt;
  HRESULT hr = AddTabStop(&pf, PointsToTwips(tbPos), tbAlign, tbLeader);
  if (hr != S_OK) return hr;
  PARAFORMAT2 rec = pf;
  rec.cbSize = sizeof(rec);
  // The record carries the whole format, but this mask lets just the tab list through, which
  // replaces the previous list as a unit.
  rec.dwMask = 0x10;
  return Change(rec);
}

HRESULT CTxtPara::ClearAllTabs() {
  if (_prg && !_prg->GetPed()) return CO_E_RELEASED;
  PARAFORMAT2 rec = {};
  rec.cbSize = sizeof(rec);
  rec.dwMask = 0x10;
  // A zero count under a set tab mask replaces the list with an empty one.
  rec.cTabCount = 0;
  return Change(rec);
}

HRESULT CTxtPara::DeleteTab(float tbPos) {
  if (_prg && !_prg->GetPed()) return CO_E_RELEASED;
  Refresh();
  // Works as AddTab does: the list is edited in a copy, and the text changes only if the deletion
  // succeeds.
  CParaFormat pf = _fmt;
  HRESULT hr = DeleteTabStop(&pf, PointsToTwips(tbPos));
  if (hr != S_OK) return hr;
  PARAFORMAT2 rec = pf;
  rec.cbSize = sizeof(rec);
  rec.dwMask = 0x10;
  return Change(rec);
}

HRESULT CTxtPara::GetTab(LONG iTab, float* ptbPos, LONG* ptbAlign, LONG* ptbLeader) {
  if (!ptbPos || !ptbAlign || !ptbLeader) return E_INVALIDARG;
  *ptbAlign = *ptbLeader = 0;
  HRESULT hr = Refresh();
  if (hr != S_OK) {
    *ptbPos = kFloatUndefined;
    return hr;
  }
  // Tab stops that are not defined for the range give S_OK with an undefined position, as the
  // other getters do.
  if (!(_fmt.dwMask & 0x10)) {
    *ptbPos = kFloatUndefined;
    return S_OK;
  }
  // *ptbPos is an input as well when iTab is negative, so it is read before a result is written
  // over it. For an index of 0 or more its old content is ignored.
  LONG pos = iTab < 0 ? PointsToTwips(*ptbPos) : 0;
  LONG align = 0, leader = 0;
  hr = GetTabStop(&_fmt, iTab, &pos, &align, &leader);
  // Whatever the reason, a tab that is not found becomes S_FALSE. The caller's position stays as
  // passed in, with alignment and leader at 0; SetDuplicate tests for exactly S_OK and skips such
  // an entry.
  if (hr != S_OK) return S_FALSE;
  *ptbPos = TwipsToPoints(pos);
  *ptbAlign = align;
  *ptbLeader = leader;
  return S_OK;
}
