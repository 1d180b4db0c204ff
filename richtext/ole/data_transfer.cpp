// Cut, copy, paste and drag and drop. The data object renders text and RTF the first time they
// are asked for, or just before the engine changes the text they come from, so the clipboard keeps
// what was copied. Pastes take the first format of the table the data has and the engine can use.
#include "richtext/ole/data_transfer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "richtext/display/display.h"
#include "richtext/engine/library.h"
#include "richtext/engine/text_streams.h"
#include "richtext/input/selection.h"
#include "richtext/ole/object_manager.h"
#include "richtext/store/text_range.h"
#include "richtext/store/undo.h"

namespace {

// Leaves the target device null and takes the whole content (index -1), so a FORMATETC made here
// owns no memory and can be copied byte for byte, as CEnumFormatEtc::Create does.
FORMATETC MakeFormat(CLIPFORMAT cf, DWORD tymed) { return FORMATETC{cf, nullptr, DVASPECT_CONTENT, -1, tymed}; }

// GetData hands out copies made here and keeps the cached block, because the receiver frees what
// it gets. Each failure path undoes the locks already taken and frees the new block, so the result
// is a complete copy or null.
HGLOBAL CopyGlobal(HGLOBAL h) {
  if (!h) return nullptr;
  SIZE_T cb = GlobalSize(h);
  HGLOBAL hNew = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, cb);
  if (!hNew) return nullptr;
  void* pDst = GlobalLock(hNew);
  void* pSrc = GlobalLock(h);
  if (!pDst || !pSrc) {
    if (pSrc) GlobalUnlock(h);
    if (pDst) GlobalUnlock(hNew);
    GlobalFree(hNew);
    return nullptr;
  }
  std::memcpy(pDst, pSrc, cb);
  GlobalUnlock(h);
  GlobalUnlock(hNew);
  return hNew;
}

// The zero test matters because a format id that was not registered would be zero too, and a zero
// request would then match it.
BOOL IsRtfFormat(CLIPFORMAT cf) {
  const QuorLibraryState& L = QuorLib();
  return cf && (cf == L.cfRTF || cf == L.cfRTFAsText || cf == L.cfRTFNoObjs);
}

// Whether the host let go of the engine while a paste asked its callback or the data (a read from
// another program may wait, and the host's window handles its messages meanwhile): the paste ends
// there, with nothing pasted.
bool LetGo(const CTxtEdit* ped) { return ped->GetRefCount() == 0; }

}  // namespace

const ClipboardFormatEntry* ClipboardFormatTable() {
  static ClipboardFormatEntry table[kClipboardFormatCount];
  const QuorLibraryState& L = QuorLib();
  // Filled again when the registered ids change (they are made at the library's load).
  static UINT cfRtfSeen = static_cast<UINT>(-1);
  // Only cfRTF is compared; a change in it refills the whole table. The starting value of -1
  // cannot equal a clipboard format id, so the first call fills the table as well.
  if (cfRtfSeen != L.cfRTF) {
    cfRtfSeen = L.cfRTF;
    // Entries are placed by their kFmt index, not by the order of these calls. The index is the
    // preference: PasteDataObject walks the table upwards and pastes from the first entry that
    // works.
    auto set = [](LONG i, UINT cf, DWORD tymed, DWORD cls) {
      table[i] = ClipboardFormatEntry{MakeFormat(static_cast<CLIPFORMAT>(cf), tymed), cls};
    };
    set(kFmtRtf, L.cfRTF, TYMED_HGLOBAL, CFC_RICH);
    set(kFmtEmbeddedObject, L.cfEmbeddedObject, TYMED_ISTORAGE, CFC_OBJECT);
    set(kFmtEmbedSource, L.cfEmbedSource, TYMED_ISTORAGE, CFC_OBJECT);
    set(kFmtObjectDescriptor, L.cfObjectDescriptor, TYMED_HGLOBAL, 0);
    set(kFmtLinkSource, L.cfLinkSource, TYMED_HGLOBAL, CFC_OBJECT);
    set(kFmtMetafilePict, 3, TYMED_MFPICT, CFC_OBJECT);
    set(kFmtDib, 8, TYMED_HGLOBAL, CFC_OBJECT);
    set(kFmtBitmap, CF_BITMAP, TYMED_GDI, CFC_OBJECT);
    set(kFmtRtfNoObjs, L.cfRTFNoObjs, TYMED_HGLOBAL, CFC_RICH);
    set(kFmtUnicodeText, CF_UNICODETEXT, TYMED_HGLOBAL, CFC_PLAIN);
    set(kFmtAnsiText, CF_TEXT, TYMED_HGLOBAL, CFC_PLAIN);
    set(kFmtFileName, L.cfFileName, TYMED_HGLOBAL, CFC_OBJECT);
    set(kFmtRtfAsText, L.cfRTFAsText, TYMED_HGLOBAL, CFC_PLAIN);
    set(kFmtTextAndObjects, L.cfTextAndObjects, TYMED_ISTORAGE, CFC_RICH);
    set(kFmtVelmQuor, L.cfVelmQuor, TYMED_ISTORAGE, CFC_RICH);
  }
  // Callers share this one static table, so they copy an entry's FORMATETC before passing its
  // address to a data object.
  return table;
}

// Returns a zero-terminated UTF-16 block that the caller must free, or null. The extra character
// is for the terminator: 10 characters take 22 bytes.
HGLOBAL RangeToTextHGlobal(CTxtEdit* ped, LONG cpMin, LONG cch) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, static_cast<SIZE_T>(cch + 1) * sizeof(WCHAR));
  if (!h) return nullptr;
  auto* pch = static_cast<WCHAR*>(GlobalLock(h));
  if (!pch) {
    GlobalFree(h);
    return nullptr;
  }
  CPlainTxtPosition tp(ped, cpMin);
  LONG n = tp.CopyText(cch, pch);
  // CopyText tells how many characters it really wrote, so the terminator goes after those and not
  // at a fixed cch.
  pch[n] = 0;
  GlobalUnlock(h);
  return h;
}

// Streams the range through the RTF writer into a growing global block and trims it to the bytes
// used. The caller owns the result; null means that the writer produced nothing or reported an
// error.
HGLOBAL RangeToRtfHGlobal(CTxtEdit* ped, LONG cpMin, LONG cch, LONG lStreamFormat) {
  GlobalWriteCookie cookie = {};
  // Only a first guess at the size: 50 characters start with 200 bytes.
  cookie.cbSize = 2 * cch + 100;
  cookie.hglobal = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(cookie.cbSize));
  if (!cookie.hglobal) return nullptr;
  // A range is given by its end and a length reaching back from it, so cpMin 10 with 5 characters
  // becomes (15, 5).
  CTxtRange rg(ped, cpMin + cch, cch);
  EDITSTREAM es = {reinterpret_cast<DWORD_PTR>(&cookie), 0, GlobalWriteStream};
  // SF_TEXT is taken out and SF_RTF put in, so the caller's combined SF_TEXT | SF_RTF selects the
  // RTF writer alone while its other flags pass through.
  LONG cb = RtfStreamOut(ped, &rg, (lStreamFormat & ~SF_TEXT) | SF_RTF, &es);
  if (!cb || es.dwError) {
    GlobalFree(cookie.hglobal);
    return nullptr;
  }
  // The handle is read from the cookie, which the stream callback works on. If trimming fails the
  // old block is still valid, merely larger than needed, and is returned instead.
  HGLOBAL h = GlobalReAlloc(cookie.hglobal, static_cast<SIZE_T>(cookie.cbUsed), GMEM_MOVEABLE);
  return h ? h : cookie.hglobal;
}

// ---- the data object

CDataTransferObj* CDataTransferObj::Create(CTxtEdit* ped, CTxtRange* prg, LONG lStreamFormat) {
  auto* pdo = new CDataTransferObj(ped);
  if (!pdo) return nullptr;
  LONG cpMin, cpMost;
  // Only positions are recorded here. The text itself is read by Text() and Rtf() when someone
  // asks or when BeforeReplace forces it.
  pdo->_cch = prg->GetRange(cpMin, cpMost);
  pdo->_cpMin = cpMin;
  pdo->_lStreamFormat = lStreamFormat;
  // Registration with the engine's notifications is what makes BeforeReplace arrive. Without it
  // the recorded positions would go stale at the first edit. The destructor removes it again.
  ped->_nm.Add(pdo);
  if (CObjectManager* pobjmgr = ped->GetObjectManagerIfAny()) pdo->_cObjs = pobjmgr->CountObjectsInRange(cpMin, cpMost);
  const QuorLibraryState& L = QuorLib();
  // The order of the calls below is the order in which EnumFormatEtc lists the formats, with RTF
  // ahead of plain text for a rich control.
  auto add = [pdo](UINT cf) { pdo->_formats[pdo->_cFormats++] = MakeFormat(static_cast<CLIPFORMAT>(cf), TYMED_HGLOBAL); };
  // A lone object offers its own formats; objects of this process cannot be saved into a compound
  // file here, so such a range is offered as text and RTF like any other.
  if (ped->IsRich()) {
    add(L.cfRTF);
    add(L.cfRTFNoObjs);
    add(L.cfRTFAsText);
  }
  add(CF_TEXT);
  add(CF_UNICODETEXT);
  return pdo;
}

CDataTransferObj::~CDataTransferObj() {
  // Unregisters only while the engine is still attached; the notification list belongs to the
  // engine.
  if (_ped) _ped->_nm.Remove(this);
  if (_hText) GlobalFree(_hText);
  if (_hRtf) GlobalFree(_hRtf);
}

HRESULT CDataTransferObj::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
    *ppv = static_cast<IDataObject*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG CDataTransferObj::Release() {
  ULONG c = --_cRef;
  if (!c) delete this;
  return c;
}

// Renders once and caches. The block stays owned by this object, so callers copy it and must not
// free it.
HGLOBAL CDataTransferObj::Text() {
  if (!_hText && _ped) _hText = RangeToTextHGlobal(_ped, _cpMin, _cch);
  return _hText;
}

// A failed rendering is remembered in _fRtfFailed and not tried again, since a later attempt could
// read text that has changed since the copy.
HGLOBAL CDataTransferObj::Rtf() {
  if (!_hRtf && !_fRtfFailed && _ped && _ped->IsRich()) {
    _hRtf = RangeToRtfHGlobal(_ped, _cpMin, _cch, _lStreamFormat);
    _fRtfFailed = _hRtf == nullptr;
  }
  return _hRtf;
}

// Fills both caches while the source text is still in place. The wait cursor appears only when the
// range holds objects or more than 16384 characters.
void CDataTransferObj::RenderMissing() {
  BOOL fWait = _cObjs > 0 || _cch > 16384;
  HCURSOR hcurOld = fWait ? SetCursor(LoadCursorW(nullptr, IDC_WAIT)) : nullptr;
  Text();
  Rtf();
  if (fWait) SetCursor(hcurOld);
}

// Runs before the text changes. With a range from 10 to 20, an edit at 20 is ignored, and
// replacing 2 characters at 3 by 5 moves _cpMin to 13. An edit that touches the range renders it
// now, while the copied text can still be read.
void CDataTransferObj::BeforeReplace(LONG cp, LONG cchDel, LONG cchNew, LONG, LONG) {
  if (!_ped) return;
  // A negative cp gives no usable position, so it skips both shortcuts and goes straight to
  // rendering.
  if (cp >= 0) {
    if (cp >= _cpMin + _cch) return;  // wholly after the range
    if (cp + cchDel <= _cpMin) {      // wholly before it
      _cpMin += cchNew - cchDel;
      return;
    }
  }
  RenderMissing();
}

// Renders on demand and gives the caller its own copy, in global memory only. CF_TEXT is converted
// from the cached UTF-16 block on each request, so just two renderings are ever cached.
HRESULT CDataTransferObj::GetData(FORMATETC* pfe, STGMEDIUM* pmedium) {
  if (!_ped) return CO_E_RELEASED;
  if (!pfe || !pmedium) return E_INVALIDARG;
  CLIPFORMAT cf = pfe->cfFormat;
  const QuorLibraryState& L = QuorLib();
  if ((cf == L.cfEmbeddedObject || cf == L.cfEmbedSource) && (pfe->tymed & TYMED_ISTORAGE))
    return DV_E_FORMATETC;  // no object was saved with this data
  if (!cf || !(pfe->tymed & TYMED_HGLOBAL)) return DV_E_FORMATETC;
  HGLOBAL h = nullptr;
  if (cf == CF_UNICODETEXT) {
    if (!Text()) return E_OUTOFMEMORY;
    h = CopyGlobal(_hText);
  } else if (cf == CF_TEXT) {
    if (!Text()) return E_OUTOFMEMORY;
    auto* pch = static_cast<const WCHAR*>(GlobalLock(_hText));
    if (!pch) return E_OUTOFMEMORY;
    // A length of -1 makes the count include the terminator, so the converted block is
    // zero-terminated: "abc" gives 4 bytes in a single-byte code page.
    int cb = WideCharToMultiByte(CP_ACP, 0, pch, -1, nullptr, 0, nullptr, nullptr);
    h = cb > 0 ? GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, static_cast<SIZE_T>(cb)) : nullptr;
    if (h) {
      auto* pb = static_cast<char*>(GlobalLock(h));
      if (pb) {
        WideCharToMultiByte(CP_ACP, 0, pch, -1, pb, cb, nullptr, nullptr);
        GlobalUnlock(h);
      }
    }
    GlobalUnlock(_hText);
  } else if (IsRtfFormat(cf) && _ped->IsRich()) {
    if (!Rtf()) return E_OUTOFMEMORY;
    h = CopyGlobal(_hRtf);
  } else {
    return DV_E_FORMATETC;
  }
  if (!h) return E_OUTOFMEMORY;
  pmedium->tymed = TYMED_HGLOBAL;
  pmedium->hGlobal = h;
  // A null release object passes ownership of the block to the caller, whose ReleaseStgMedium then
  // frees it. That is why the cached handle itself must not be placed here.
  pmedium->pUnkForRelease = nullptr;
  return S_OK;
}

HRESULT CDataTransferObj::GetDataHere(FORMATETC*, STGMEDIUM*) {
  if (!_ped) return CO_E_RELEASED;
  return E_NOTIMPL;
}

HRESULT CDataTransferObj::QueryGetData(FORMATETC* pfe) {
  if (!_ped) return CO_E_RELEASED;
  if (!pfe) return E_INVALIDARG;
  // A format matches when its id is equal and at least one requested medium is offered. Aspect and
  // index are not compared.
  for (LONG i = 0; i < _cFormats; i++)
    if (_formats[i].cfFormat == pfe->cfFormat && (_formats[i].tymed & pfe->tymed)) return S_OK;
  return DV_E_FORMATETC;
}

HRESULT CDataTransferObj::EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC** ppenum) {
  if (!_ped) return CO_E_RELEASED;
  if (!ppenum) return E_INVALIDARG;
  *ppenum = nullptr;
  // In 1.0 mode both directions list the same formats. Otherwise a request for the set direction
  // succeeds with a null enumerator, so callers must test the pointer too.
  if (dwDirection == DATADIR_GET || _ped->Is10Mode())
    return CEnumFormatEtc::Create(_formats, static_cast<ULONG>(_cFormats), ppenum);
  return S_OK;
}

HRESULT CDataTransferObj::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) {
  return _ped ? OLE_E_ADVISENOTSUPPORTED : CO_E_RELEASED;
}
HRESULT CDataTransferObj::DUnadvise(DWORD) { return _ped ? OLE_E_ADVISENOTSUPPORTED : CO_E_RELEASED; }
HRESULT CDataTransferObj::EnumDAdvise(IEnumSTATDATA**) { return _ped ? OLE_E_ADVISENOTSUPPORTED : CO_E_RELEASED; }

// ---- the format enumerator

HRESULT CEnumFormatEtc::Create(const FORMATETC* pfe, ULONG cfe, IEnumFORMATETC** ppenum) {
  if (!ppenum) return E_INVALIDARG;
  *ppenum = nullptr;
  // An empty list is reported like a failed allocation, so an enumerator made here has at least
  // one entry.
  if (!cfe || !pfe) return E_OUTOFMEMORY;
  auto* p = new CEnumFormatEtc();
  if (!p) return E_OUTOFMEMORY;
  // The list is copied, so the enumerator stays usable after the data object it came from is gone.
  p->_prgfe = static_cast<FORMATETC*>(QuorAlloc(sizeof(FORMATETC) * cfe));
  if (!p->_prgfe) {
    delete p;
    return E_OUTOFMEMORY;
  }
  std::memcpy(p->_prgfe, pfe, sizeof(FORMATETC) * cfe);
  p->_cfe = cfe;
  *ppenum = p;
  return S_OK;
}

CEnumFormatEtc::~CEnumFormatEtc() { QuorFree(_prgfe); }

HRESULT CEnumFormatEtc::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IEnumFORMATETC)) {
    *ppv = static_cast<IEnumFORMATETC*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG CEnumFormatEtc::Release() {
  ULONG c = --_cRef;
  if (!c) delete this;
  return c;
}

HRESULT CEnumFormatEtc::Next(ULONG celt, FORMATETC* rgelt, ULONG* pceltFetched) {
  // Following the COM enumerator contract, the fetched count may be left out only when exactly one
  // element is asked for.
  if (!pceltFetched && celt != 1) return E_INVALIDARG;
  if (celt && !rgelt) return E_INVALIDARG;
  // Next and Skip keep _iCur at or below _cfe, so this unsigned subtraction does not wrap. With 5
  // formats and _iCur at 3, a request for 4 copies 2 and returns S_FALSE.
  ULONG n = std::min(celt, _cfe - _iCur);
  if (n) std::memcpy(rgelt, _prgfe + _iCur, sizeof(FORMATETC) * n);
  _iCur += n;
  if (pceltFetched) *pceltFetched = n;
  return n < celt ? S_FALSE : S_OK;
}

HRESULT CEnumFormatEtc::Skip(ULONG celt) {
  // Comparing with what remains, instead of adding first, keeps a huge celt from overflowing.
  // Skipping too far parks the position at the end.
  if (celt > _cfe - _iCur) {
    _iCur = _cfe;
    return S_FALSE;
  }
  _iCur += celt;
  return S_OK;
}

// ---- the drag source

HRESULT CDropSource::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropSource)) {
    *ppv = static_cast<IDropSource*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG CDropSource::Release() {
  ULONG c = --_cRef;
  if (!c) delete this;
  return c;
}

// Escape wins over the buttons. The drop happens once neither the left nor the right button is
// down, so the same source serves drags with either button.
HRESULT CDropSource::QueryContinueDrag(BOOL fEscapePressed, DWORD grfKeyState) {
  if (fEscapePressed) return DRAGDROP_S_CANCEL;
  if (!(grfKeyState & (MK_LBUTTON | MK_RBUTTON))) return DRAGDROP_S_DROP;
  return S_OK;
}

// ---- the drop caret

DropCaret::~DropCaret() {
  // Must come first: erasing the caret copies the saved pixels back and needs both device contexts
  // and the bitmap.
  HideCaret();
  if (_hdcSave) {
    // A bitmap cannot be deleted while it is selected into a device context, so the original one
    // goes back in before the context and then the bitmap are deleted.
    if (_hbmpOld) SelectObject(_hdcSave, _hbmpOld);
    DeleteDC(_hdcSave);
  }
  if (_hbmpSave) DeleteObject(_hbmpSave);
  // Only a context taken from the host is given back to it; one that came from the display is not
  // released here.
  if (_hdc && _fHostDC && _ped && _ped->GetHost()) _ped->GetHost()->TxReleaseDC(_hdc);
}

// Gets a screen context, from the display first and else from the host, and builds the
// one-pixel-wide bitmap that keeps what the caret covers. After FALSE the object must be deleted,
// and the destructor copes with whatever was already created.
BOOL DropCaret::Prepare() {
  CDisplay* pdp = _ped->GetDisplay();
  _hdc = pdp ? pdp->GetDC() : nullptr;
  if (!_hdc && _ped->GetHost()) {
    _hdc = _ped->GetHost()->TxGetDC();
    _fHostDC = _hdc != nullptr;
  }
  if (!_hdc) return FALSE;
  _dypInch = GetDeviceCaps(_hdc, LOGPIXELSY);
  if (_dypInch <= 0) _dypInch = 96;
  _hdcSave = CreateCompatibleDC(_hdc);
  if (!_hdcSave) return FALSE;
  _hbmpSave = CreateCompatibleBitmap(_hdc, 1, _yHeightSave);
  if (!_hbmpSave) return FALSE;
  _hbmpOld = SelectObject(_hdcSave, _hbmpSave);
  return TRUE;
}

// Puts the saved column of pixels back. A negative _yHeight means that no caret is on the screen,
// which makes repeated calls harmless.
void DropCaret::HideCaret() {
  if (_yHeight < 0 || !_hdc || !_hdcSave) {
    _yHeight = -1;
    return;
  }
  BitBlt(_hdc, _x, _y, 1, _yHeight, _hdcSave, 0, 0, SRCCOPY);
  _yHeight = -1;
}

void DropCaret::DrawCaret(LONG cp) {
  CDisplay* pdp = _ped->GetDisplay();
  if (!pdp || !_hdc || !_hdcSave || cp < 0) return;
  CRchTxtPtr rtp(_ped, cp);
  POINT pt = {0, 0};
  // The old caret is erased only after the new position is known; if the position cannot be found,
  // the old caret stays. Later early returns leave no caret at all.
  if (pdp->PointFromCp(rtp, nullptr, FALSE, &pt, nullptr, TA_DISPLAY_TOP) < 0) return;
  HideCaret();
  CTxtRange rg(_ped, cp, 0);
  CCharFormat cf;
  rg.GetCharFormat(&cf);
  // Converts the character height from twips (1440 to the inch) to pixels, rounding by adding half
  // the divisor. At 96 dots per inch, 200 twips give (19200 + 720) / 1440 = 13.
  LONG yHeight = (_dypInch * cf.yHeight + 720) / 1440;
  if (yHeight <= 0) return;
  RECT rcView = {0, 0, 0, 0};
  if (_ped->GetHost()) _ped->GetHost()->TxGetClientRect(&rcView);
  if (pt.x < rcView.left || pt.x >= rcView.right || pt.y < rcView.top || pt.y >= rcView.bottom) return;
  if (yHeight > _yHeightSave) {
    HBITMAP hbmp = CreateCompatibleBitmap(_hdc, 1, yHeight);
    if (!hbmp) return;
    // Selecting the taller bitmap frees the old one from the context, so it can be deleted. If the
    // allocation above fails, the smaller bitmap stays in use and no caret is drawn.
    SelectObject(_hdcSave, hbmp);
    DeleteObject(_hbmpSave);
    _hbmpSave = hbmp;
    _yHeightSave = yHeight;
  }
  _x = pt.x;
  _y = pt.y;
  // The background must be saved before the line is drawn, or HideCaret would put the caret itself
  // back. LineTo leaves out its end point, so the line covers exactly the yHeight pixels saved
  // here.
  BitBlt(_hdcSave, 0, 0, 1, yHeight, _hdc, _x, _y, SRCCOPY);
  HPEN hpen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ hpenOld = SelectObject(_hdc, hpen);
  MoveToEx(_hdc, _x, _y, nullptr);
  LineTo(_hdc, _x, _y + yHeight);
  SelectObject(_hdc, hpenOld);
  DeleteObject(hpen);
  _yHeight = yHeight;
}

// ---- the drop target

CDropTarget::~CDropTarget() { delete _pcaret; }

HRESULT CDropTarget::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
    *ppv = static_cast<IDropTarget*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG CDropTarget::Release() {
  ULONG c = --_cRef;
  if (!c) delete this;
  return c;
}

// Cuts the link to the engine while OLE may still hold references. The object lives on until its
// last Release, and the drop target calls answer CO_E_RELEASED once _ped is null.
void CDropTarget::Zombie() {
  delete _pcaret;
  _pcaret = nullptr;
  _ped = nullptr;
  _fInDrag = FALSE;
}

// Deleting the caret also erases it from the screen, through its destructor.
void CDropTarget::EndDrag() {
  _dwFlags = 0;
  _fInDrag = FALSE;
  delete _pcaret;
  _pcaret = nullptr;
}

HRESULT CDropTarget::DragEnter(IDataObject* pdo, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) {
  if (!_ped) return CO_E_RELEASED;
  if (!pdwEffect) return E_INVALIDARG;
  CCallContext cc(_ped);
  // No position yet, so that the DragOver call below treats the first valid position as a change.
  _cpCur = -1;
  CDataTransferManager* pdte = _ped->GetDTE();
  // CanPaste asks the host's callback first and then the format table. Zero refuses the whole
  // drag, and later drag messages start from cleared flags.
  DWORD can = pdte ? pdte->CanPaste(pdo, 0, RECO_DROP) : 0;
  if (!can) {
    EndDrag();
    *pdwEffect = DROPEFFECT_NONE;
    return S_FALSE;
  }
  _dwFlags = can & static_cast<DWORD>(DTS_CALLBACKACCEPTED);
  delete _pcaret;
  _pcaret = new (std::nothrow) DropCaret(_ped);
  // The caret is only a visual aid: if it cannot be set up the drag goes on without one, so each
  // use tests _pcaret.
  if (_pcaret && !_pcaret->Prepare()) {
    delete _pcaret;
    _pcaret = nullptr;
  }
  if (CTxtSelection* psel = _ped->GetSelection()) {
    // DragLeave puts this selection back if the drag leaves without a drop.
    _cpSel = psel->GetCp();
    _cchSel = psel->GetCch();
  }
  _dwFlags |= DTS_CANPASTE;
  _fInDrag = TRUE;
  HRESULT hr = DragOver(grfKeyState, pt, pdwEffect);
  if (hr != S_OK) EndDrag();
  return hr;
}

HRESULT CDropTarget::DragOver(DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) {
  if (!_ped) return CO_E_RELEASED;
  if (!pdwEffect) return E_INVALIDARG;
  CCallContext cc(_ped);
  LONG cpOld = _cpCur;
  if (grfKeyState & MK_RBUTTON) _dwFlags |= DTS_RIGHTBUTTON;
  else _dwFlags &= ~DTS_RIGHTBUTTON;
  ComputeDropEffect(grfKeyState, pt, pdwEffect);
  // ComputeDropEffect has hidden the caret and may have redrawn it already. This draws it when it
  // is still missing, as after a scroll, or when the position moved. The scroll bit is masked out
  // because alone it does not mean that a drop is possible.
  if ((*pdwEffect & ~DROPEFFECT_SCROLL) != DROPEFFECT_NONE && _pcaret && (cpOld != _cpCur || !_pcaret->IsVisible()))
    _pcaret->DrawCaret(_cpCur);
  return S_OK;
}

HRESULT CDropTarget::DragLeave() {
  if (!_ped) return CO_E_RELEASED;
  CCallContext cc(_ped);
  if (_pcaret) _pcaret->HideCaret();
  if (CTxtSelection* psel = _ped->GetSelection()) {
    psel->Set(_cpSel, _cchSel);
    psel->UpdateSelectionView(FALSE);
  }
  EndDrag();
  _cpCur = -1;
  return S_OK;
}

// Works out _cpCur, the inside-drag flag, scrolling and the effect for one mouse position.
// DragOver and Drop both call it, so the drop follows the same rules as the feedback shown before
// it. On entry *pdwEffect holds the effects the source allows.
void CDropTarget::ComputeDropEffect(DWORD grfKeyState, POINTL ptl, DWORD* pdwEffect) {
  CTxtEdit* ped = _ped;
  CDisplay* pdp = ped->GetDisplay();
  IVelmQuor* phost = ped->GetHost();
  POINT pt = {ptl.x, ptl.y};
  if (phost) phost->TxScreenToClient(&pt);
  _cpCur = pdp ? pdp->CpFromPoint(pt, nullptr, nullptr, nullptr, FALSE) : -1;
  _dwFlags &= ~DTS_INSIDEDRAG;
  // Both comparisons are strict: for a dragged range from 5 to 9, positions 6 to 8 are inside,
  // while a drop at 5 or 9 is at the edge and not refused by this test. With the -1, -1 set when
  // no drag of our own runs, nothing is inside.
  if (_cpCur > _cpMin && _cpCur < _cpMost) _dwFlags |= DTS_INSIDEDRAG;

  // Read from the profile once per process; 11 is used when there is no setting.
  static const LONG inset = static_cast<LONG>(GetProfileIntA("windows", "ScrollInset", 11));
  // The caret has to go before the view scrolls, since the saved pixels belong to the old contents
  // at that place.
  if (_pcaret) _pcaret->HideCaret();
  BOOL fScrolled = pdp ? pdp->AutoScrollOnDragOver(inset, inset, pt.x, pt.y) : FALSE;
  if (_pcaret && !fScrolled && !(_dwFlags & DTS_INSIDEDRAG) && _cpCur >= 0) _pcaret->DrawCaret(_cpCur);

  DWORD effect = *pdwEffect & ~DROPEFFECT_SCROLL;
  if (ped->IsRich() && _cpCur >= 0) {
    CTxtRange rg(ped, _cpCur, 0);
    if (ped->QueryProtected(WM_MOUSEMOVE, 0, 0, &rg)) effect = DROPEFFECT_NONE;
  }
  BOOL fRules = TRUE;
  if (IQuorOleCallback* pcb = ped->GetRECallback()) {
    pcb->GetDragDropEffect(FALSE, grfKeyState, &effect);
    DWORD bits = effect & (DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
    // True only when more than one effect bit is left. Copy with move is 3, and 3 & 2 is not zero,
    // so the key rules below decide. A single bit or none is the callback's final answer and they
    // are skipped.
    fRules = bits && (bits & (bits - 1));
  }
  if (fRules) {
    BOOL fCtrl = (grfKeyState & MK_CONTROL) != 0, fShift = (grfKeyState & MK_SHIFT) != 0;
    BOOL fAlt = (grfKeyState & 0x20) != 0;
    if (!(_dwFlags & DTS_CALLBACKACCEPTED) && (!(_dwFlags & DTS_CANPASTE) || ped->IsReadOnly())) {
      effect = DROPEFFECT_NONE;
      // Drop tests for a position of at least 0, so clearing it here makes sure that a refused
      // drop inserts nothing.
      _cpCur = -1;
    } else if (_dwFlags & DTS_INSIDEDRAG) {
      effect = DROPEFFECT_NONE;
    } else if (!(_dwFlags & DTS_CANPASTE)) {
      effect = DROPEFFECT_NONE;
    } else if (fCtrl && fShift) {
      // Ctrl with Shift would ask for a link, which is not offered. Without Ctrl a move is
      // preferred and copy is the fallback; Ctrl alone asks for a copy. With copy and move
      // allowed, no key gives move and Ctrl gives copy.
      effect = DROPEFFECT_NONE;
    } else if (!fCtrl && (effect & DROPEFFECT_MOVE)) {
      effect = DROPEFFECT_MOVE;
    } else if (!fCtrl) {
      effect = (effect & DROPEFFECT_COPY) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    } else if (!(fAlt && fShift) && (effect & DROPEFFECT_COPY)) {
      effect = DROPEFFECT_COPY;
    } else {
      effect = DROPEFFECT_NONE;
    }
  }
  // Added last, after the rules have replaced the effect, so scrolling is reported even where
  // dropping is refused.
  if (fScrolled) effect |= DROPEFFECT_SCROLL;
  *pdwEffect = effect;
}

// The platform has no pop-up menus to track, so a right-button drop always goes on as a plain drop,
// as it does when the host gives no menu.
BOOL CDropTarget::ShowRightDragMenu(POINTL) { return FALSE; }

HRESULT CDropTarget::Drop(IDataObject* pdo, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) {
  if (!_ped) return CO_E_RELEASED;
  if (!pdwEffect) return E_INVALIDARG;
  CTxtEdit* ped = _ped;
  CCallContext cc(ped);
  CGenUndoBuilder undobldr(ped, UB_AUTOCOMMIT);
  // Computed afresh, because the keys and the mouse position at the drop may differ from those of
  // the last DragOver.
  ComputeDropEffect(grfKeyState, pt, pdwEffect);
  if (_pcaret) _pcaret->HideCaret();
  HRESULT hr = S_OK;
  if (_dwFlags & DTS_INSIDEDRAG) {
    *pdwEffect = DROPEFFECT_NONE;
  } else if ((*pdwEffect & (DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK)) &&
             (!(_dwFlags & DTS_RIGHTBUTTON) || !ShowRightDragMenu(pt)) && _cpCur >= 0) {
    CTxtSelection* psel = ped->GetSelection();
    BOOL fFromHere = _publdr != nullptr;
    // When the drag began in this engine, StartDrag has passed its undo builder through
    // SetDragInfo. Using it puts the insertion here and the removal of the source text there into
    // one undo step.
    IUndoBuilder* publdr = fFromHere ? _publdr : &undobldr;
    if (psel) {
      psel->Set(_cpCur, 0);
      LONG cchBefore = ped->GetTextLength();
      LONG cpStart = _cpCur;
      if (!ped->QueryProtected(WM_PASTE, 0, 0, psel)) {
        publdr->StopGroupTyping();
        CDataTransferManager* pdte = ped->GetDTE();
        hr = pdte ? pdte->PasteDataObject(pdo, psel, 0, nullptr, publdr, PDO_DROP) : E_OUTOFMEMORY;
      } else {
        hr = E_ACCESSDENIED;
      }
      RecordSelection(publdr, ped, psel->GetCp(), psel->GetCch(), psel->GetCp(), psel->GetCch(), 2);
      if (!fFromHere) {
        undobldr.SetNameId(UID_DRAGDROP);
        undobldr.StopGroupTyping();
        if (SUCCEEDED(hr) && ped->HostHas2()) static_cast<IVelmQuor2*>(ped->GetHost())->TxSetForegroundWindow();
      } else if (SUCCEEDED(hr)) {
        // The dropped text becomes the selection.
        LONG cchNew = ped->GetTextLength() - cchBefore;
        // The inserted length is the growth of the text. If 4 characters were dropped at 10, this
        // sets the end at 14 with a length of 4, selecting 10 to 14.
        psel->Set(cpStart + cchNew, cchNew);
      }
      psel->UpdateSelectionView(FALSE);
      // A move that added no text is reported as a failure, so that it does not pass for a
      // finished move after which the source would delete its text.
      if ((*pdwEffect & DROPEFFECT_MOVE) && ped->GetTextLength() == cchBefore && SUCCEEDED(hr)) hr = E_FAIL;
    }
  }
  EndDrag();
  _cpCur = -1;
  return hr;
}

// ---- the manager

CDataTransferManager::~CDataTransferManager() {
  // Done while the engine can still render, because keeping the clipboard contents may ask our
  // data object for its formats.
  ReleaseClipboardObject();
  if (_pdt) {
    // OLE may hold its own reference to the drop target, so it is detached before the manager's
    // reference is dropped.
    _pdt->Zombie();
    _pdt->Release();
  }
}

// Created at the first request and kept for the manager's lifetime. The caller gets a reference of
// its own; with a null ppdt the call only makes sure that the target exists, which is how
// StartDrag uses it.
HRESULT CDataTransferManager::GetDropTarget(IDropTarget** ppdt) {
  if (!_pdt) {
    _pdt = new CDropTarget(_ped);
    if (!_pdt) return E_OUTOFMEMORY;
  }
  if (ppdt) {
    *ppdt = _pdt;
    _pdt->AddRef();
  }
  return S_OK;
}

// Returns 0 for no, 1 when a table format can be pasted, and 0x80000000 when the callback will
// handle the data itself. That last answer comes before the read-only test, so it holds for a
// read-only control too.
DWORD CDataTransferManager::CanPaste(IDataObject* pdo, CLIPFORMAT cf, DWORD reco) {
  IQuorOleCallback* pcb = _ped->GetRECallback();
  IDataObject* pdoClip = nullptr;
  // The clipboard object is fetched only for the callback's sake. Without a callback pdo stays
  // null and the loop below asks the clipboard directly for each format.
  if (!pdo && pcb && OleGetClipboard(&pdoClip) == S_OK) pdo = pdoClip;
  DWORD result = 0;
  BOOL fDone = FALSE;
  if (pcb && pdo) {
    CLIPFORMAT cfAsked = cf;
    HRESULT hr = pcb->QueryAcceptData(pdo, &cfAsked, reco, FALSE, nullptr);
    if (FAILED(hr) && hr != E_NOTIMPL) {
      // A callback failure means refusal, except E_NOTIMPL, which leaves the decision to the
      // table.
      fDone = TRUE;
    } else if (SUCCEEDED(hr) && hr != S_OK && hr != DATA_S_SAMEFORMATETC) {
      result = 0x80000000;
      fDone = TRUE;
    } else if (cf && cfAsked != cf) {
      // The caller asked for one format and the callback wants another, so the answer for the
      // asked one is no.
      fDone = TRUE;
    }
  }
  if (!fDone && !_ped->IsReadOnly()) {
    const ClipboardFormatEntry* table = ClipboardFormatTable();
    for (LONG i = kClipboardFormatCount - 1; i >= 0 && !result; i--) {
      FORMATETC fe = table[i].fe;
      if (cf && fe.cfFormat != cf) continue;
      if (!_ped->IsRich() && !(table[i].cls & CFC_PLAIN)) continue;
      // Objects need storage from the callback, so object formats do not count without one.
      if (!pcb && (table[i].cls & CFC_OBJECT)) continue;
      if (pdo ? pdo->QueryGetData(&fe) == S_OK : IsClipboardFormatAvailable(fe.cfFormat)) result = 1;
    }
  }
  if (pdoClip) pdoClip->Release();
  return result;
}

// Pastes one text or RTF entry. S_FALSE tells PasteDataObject to try the next entry because this
// one gave no usable data; other results end the search.
HRESULT CDataTransferManager::PasteText(IDataObject* pdo, LONG iFormat, CTxtRange* prg, IUndoBuilder* publdr) {
  const ClipboardFormatEntry* table = ClipboardFormatTable();
  FORMATETC fe = table[iFormat].fe;
  STGMEDIUM med = {};
  HRESULT hr = pdo->GetData(&fe, &med);
  if (LetGo(_ped)) {
    if (hr == S_OK) ReleaseStgMedium(&med);
    return CO_E_RELEASED;
  }
  if (hr != S_OK) return S_FALSE;  // the next entry is tried
  if (med.tymed != TYMED_HGLOBAL || !med.hGlobal) {
    ReleaseStgMedium(&med);
    return S_FALSE;
  }
  const void* pv = GlobalLock(med.hGlobal);
  if (!pv) {
    ReleaseStgMedium(&med);
    return E_OUTOFMEMORY;
  }
  SIZE_T cb = GlobalSize(med.hGlobal);
  if (iFormat == kFmtRtf || iFormat == kFmtRtfNoObjs) {
    // Data offered as RTF that does not begin with the RTF header is inserted as plain text in the
    // ANSI code page.
    if (cb < 5 || std::memcmp(pv, "{\\rtf", 5) != 0) iFormat = kFmtAnsiText;
  }
  prg->ExcludeFinalParagraphMark(FALSE);
  hr = S_OK;
  if (iFormat == kFmtRtf || iFormat == kFmtRtfNoObjs) {
    // The cookie counts in a signed LONG, hence the cap on the block size.
    MemoryReadCookie cookie = {static_cast<const BYTE*>(pv), static_cast<LONG>(std::min<SIZE_T>(cb, 0x7FFFFFFF))};
    // The writer ends its output with a zero byte; it is not part of the document.
    while (cookie.cbLeft > 0 && !cookie.pb[cookie.cbLeft - 1]) cookie.cbLeft--;
    EDITSTREAM es = {reinterpret_cast<DWORD_PTR>(&cookie), 0, MemoryReadStream};
    StreamIn(publdr, _ped, prg, SF_RTF | SFF_SELECTION, &es, TRUE);
    hr = static_cast<HRESULT>(es.dwError);
  } else {
    std::u16string text;
    if (iFormat == kFmtUnicodeText) {
      const auto* pch = static_cast<const WCHAR*>(pv);
      // The block may lack a terminator, or be larger than the text since GlobalSize can round up.
      // The scan therefore stops at the first zero or at the end of the block, whichever comes
      // first.
      size_t n = cb / sizeof(WCHAR);
      size_t len = 0;
      while (len < n && pch[len]) len++;
      text.assign(pch, len);
    } else {
      // RTF offered as text also comes this way, so its markup is inserted literally.
      const auto* pb = static_cast<const char*>(pv);
      int len = 0;
      while (static_cast<SIZE_T>(len) < cb && pb[len]) len++;
      if (len) {
        int cch = MultiByteToWideChar(CP_ACP, 0, pb, len, nullptr, 0);
        text.resize(static_cast<size_t>(std::max(cch, 0)));
        if (cch > 0) MultiByteToWideChar(CP_ACP, 0, pb, len, text.data(), cch);
      }
    }
    LONG cchIns = prg->InsertText(static_cast<LONG>(text.size()), text.data(), TRUE, publdr);
    if (cchIns > 0) {
      LONG cp = prg->GetCp();
      CPlainTxtPosition tp(_ped, cp);
      // A break at the very end of the document is left alone. Otherwise the distance backed up
      // gives the break's length: pasting two letters and a one-character break at 10 ends at 13,
      // the position backs up to 12, and one character is deleted.
      if (cp > 0 && tp.IsAfterParagraphMark() && cp < _ped->GetTextLength()) {
        // A trailing break of the pasted text goes.
        tp.BackUpOverParagraphMark();
        prg->Set(cp, cp - tp.GetCp());
        prg->ReplaceRange(0, nullptr, publdr, FALSE);
      }
    }
  }
  GlobalUnlock(med.hGlobal);
  ReleaseStgMedium(&med);
  return hr;
}

HRESULT CDataTransferManager::PasteDataObject(IDataObject* pdo, CTxtRange* prg, CLIPFORMAT cf,
                                              REPASTESPECIAL* prps, IUndoBuilder* publdr, DWORD dwFlags) {
  IDataObject* pdoClip = nullptr;
  if (!pdo) {
    HRESULT hr = OleGetClipboard(&pdoClip);
    if (FAILED(hr)) return hr;
    pdo = pdoClip;
  }
  // Clears the pasting flag on each way out and releases the data object only if it was fetched
  // from the clipboard here; one passed in stays the caller's.
  struct Cleanup {
    IDataObject* p;
    BOOL* pf;
    ~Cleanup() {
      *pf = FALSE;
      if (p) p->Release();
    }
  } cleanup{pdoClip, &_fPasting};
  _fPasting = TRUE;
  IQuorOleCallback* pcb = _ped->GetRECallback();
  // PDO_USEFORMAT skips the callback, so the caller's format is taken as it stands.
  if (!(dwFlags & PDO_USEFORMAT) && pcb) {
    CLIPFORMAT cfCallback = cf;
    HGLOBAL hMeta = prps && prps->dwAspect == static_cast<DWORD>(DVASPECT_ICON) ? reinterpret_cast<HGLOBAL>(prps->dwParam) : nullptr;
    HRESULT hr = pcb->QueryAcceptData(pdo, &cfCallback, (dwFlags & PDO_DROP) ? RECO_DROP : RECO_PASTE, TRUE, hMeta);
    if (LetGo(_ped)) return CO_E_RELEASED;
    if (hr == DATA_S_SAMEFORMATETC) hr = S_OK;
    // A result other than S_OK and E_NOTIMPL ends the paste and becomes its result. It comes
    // before the read-only test below, so a callback can deal with the data even then.
    if (hr != S_OK && hr != E_NOTIMPL) return hr;
    if (cf && cfCallback && cf != cfCallback) return DV_E_FORMATETC;
    // With no format asked for, the callback may narrow the search to one. If it leaves zero, the
    // whole table is tried.
    if (!cf) cf = cfCallback;
  }
  if (_ped->IsReadOnly()) return E_ACCESSDENIED;
  CDisplay* pdp = _ped->GetDisplay();
  // From here to Unfreeze the code must leave the loop with break, not return, or the display
  // would stay frozen.
  if (pdp) pdp->Freeze();
  if (publdr) {
    publdr->SetNameId(UID_PASTE);
    publdr->StopGroupTyping();
  }
  // The result when no table entry fits the data, the requested format and the kind of control.
  HRESULT hr = DV_E_FORMATETC;
  const ClipboardFormatEntry* table = ClipboardFormatTable();
  for (LONG i = 0; i < kClipboardFormatCount; i++) {
    FORMATETC fe = table[i].fe;
    if (cf && fe.cfFormat != cf) continue;
    if (!_ped->IsRich() && !(table[i].cls & CFC_PLAIN)) continue;
    const HRESULT has = pdo->QueryGetData(&fe);
    if (LetGo(_ped)) {
      hr = CO_E_RELEASED;
      break;
    }
    if (has != S_OK) continue;
    if (i == kFmtObjectDescriptor) continue;  // nothing is pasted from it
    if (i == kFmtRtf || i == kFmtRtfNoObjs || i == kFmtUnicodeText || i == kFmtAnsiText || i == kFmtRtfAsText) {
      HRESULT hrText = PasteText(pdo, i, prg, publdr);
      // The data promised the format but did not deliver it, so a less preferred one gets its
      // chance.
      if (hrText == S_FALSE) continue;
      hr = hrText;
      break;
    }
    hr = InsertObjectFromData(pdo, prg, prps, i, publdr);
    break;
  }
  if (pdp) pdp->Unfreeze();
  return hr;
}

// Asks the callback for storage and tries to create an object in it. The storage is released on
// both outcomes, and S_OK is not among the results.
HRESULT CDataTransferManager::InsertObjectFromData(IDataObject* pdo, CTxtRange*, REPASTESPECIAL* prps, LONG iFormat,
                                                   IUndoBuilder*) {
  IQuorOleCallback* pcb = _ped->GetRECallback();
  if (!pcb) return E_NOINTERFACE;
  IStorage* pstg = nullptr;
  HRESULT hr = pcb->GetNewStorage(&pstg);
  if (FAILED(hr) || !pstg) return FAILED(hr) ? hr : E_FAIL;
  DWORD aspect = DVASPECT_CONTENT;
  BOOL fStatic = iFormat == kFmtMetafilePict || iFormat == kFmtDib || iFormat == kFmtBitmap;
  // Pictures keep the content aspect, a file name becomes an icon, and the rest follow the
  // paste-special request when there is one.
  if (!fStatic) aspect = iFormat == kFmtFileName ? static_cast<DWORD>(DVASPECT_ICON) : prps ? prps->dwAspect : static_cast<DWORD>(DVASPECT_CONTENT);
  FORMATETC fe = MakeFormat(0, TYMED_NULL);
  fe.dwAspect = aspect;
  void* pv = nullptr;
  // Objects come from other programs' servers, which do not exist here: creation fails and the
  // failure is the paste's result.
  if (fStatic) hr = OleCreateStaticFromData(pdo, IID_IOleObject, OLERENDER_DRAW, &fe, nullptr, pstg, &pv);
  else if (iFormat == kFmtLinkSource) hr = OleCreateLinkFromData(pdo, IID_IOleObject, OLERENDER_DRAW, &fe, nullptr, pstg, &pv);
  else hr = OleCreateFromData(pdo, IID_IOleObject, OLERENDER_DRAW, &fe, nullptr, pstg, &pv);
  if (SUCCEEDED(hr) && pv) {
    static_cast<IUnknown*>(pv)->Release();
    // Even a created object is let go and reported as not implemented, since nothing here inserts
    // it into the text.
    hr = E_NOTIMPL;
  }
  pstg->Release();
  return hr;
}

// The callback may supply its own data object; otherwise one is made for the range. An empty range
// without callback data succeeds and leaves the clipboard as it was.
HRESULT CDataTransferManager::CopyToClipboard(CTxtRange* prg) {
  IDataObject* pdo = nullptr;
  LONG cpMin, cpMost;
  LONG cch = prg->GetRange(cpMin, cpMost);
  if (IQuorOleCallback* pcb = _ped->GetRECallback()) {
    CHARRANGE chrg = {cpMin, cpMost};
    if (FAILED(pcb->GetClipboardData(&chrg, RECO_COPY, &pdo))) pdo = nullptr;
  }
  CDataTransferObj* pdtoNew = nullptr;
  if (!pdo) {
    if (!cch) return S_OK;
    pdtoNew = CDataTransferObj::Create(_ped, prg, SF_TEXT | SF_RTF);
    if (!pdtoNew) return E_OUTOFMEMORY;
    pdo = pdtoNew;
  }
  // OLE takes its own reference on success, so the one held here is then either stored in
  // _pdoClipboard or released.
  HRESULT hr = OleSetClipboard(pdo);
  if (FAILED(hr)) {
    pdo->Release();
    return hr;
  }
  if (_pdoClipboard) _pdoClipboard->Release();
  _pdoClipboard = pdtoNew;  // a callback's own data is the callback's to keep
  if (!pdtoNew) pdo->Release();
  return S_OK;
}

HRESULT CDataTransferManager::Cut(CTxtRange* prg, IUndoBuilder* publdr) {
  // Done before the copy, so that the copied text and the deleted text are the same range.
  prg->ExcludeFinalParagraphMark(FALSE);
  HRESULT hr = CopyToClipboard(prg);
  if (publdr) {
    publdr->SetNameId(UID_CUT);
    publdr->StopGroupTyping();
  }
  // The text is deleted only once it is on the clipboard; a failed copy leaves the document
  // unchanged.
  if (SUCCEEDED(hr) && prg->GetCch()) prg->ReplaceRange(0, nullptr, publdr, TRUE);
  return hr;
}

void CDataTransferManager::ReleaseClipboardObject() {
  if (!_pdoClipboard) return;
  CDataTransferObj* pdo = _pdoClipboard;
  // Cleared before the host is called, so a nested call finds nothing left to release.
  _pdoClipboard = nullptr;
  if (OleIsCurrentClipboard(pdo) == S_OK) {
    ENSAVECLIPBOARD ens = {};
    ens.cObjectCount = pdo->GetObjectCount();
    ens.cch = pdo->GetCch();
    // The host decides whether the data outlives the engine. S_OK, also assumed when there is no
    // host, makes OLE render the formats for good; another answer empties the clipboard. Both are
    // done only if our object is still the current one.
    HRESULT hr = _ped->GetHost() ? _ped->GetHost()->TxNotify(EN_SAVECLIPBOARD, &ens) : S_OK;
    if (hr != S_OK) OleSetClipboard(nullptr);
    else OleFlushClipboard();
  }
  pdo->Release();
}

// Runs a whole drag, from the data object to the final notification. DoDragDrop returns only when
// the drag is over, and when the drop lands in this same engine CDropTarget::Drop runs inside that
// call.
HRESULT CDataTransferManager::StartDrag(CTxtRange* prg, IUndoBuilder* publdr) {
  HRESULT hr = GetDropTarget(nullptr);
  if (FAILED(hr)) return hr;
  IQuorOleCallback* pcb = _ped->GetRECallback();
  IDataObject* pdo = nullptr;
  if (pcb) {
    LONG cpMin, cpMost;
    prg->GetRange(cpMin, cpMost);
    CHARRANGE chrg = {cpMin, cpMost};
    if (FAILED(pcb->GetClipboardData(&chrg, RECO_DRAG, &pdo))) pdo = nullptr;
  }
  if (!pdo) {
    prg->ExcludeFinalParagraphMark(FALSE);
    pdo = CDataTransferObj::Create(_ped, prg, SF_TEXT | SF_RTF);
    if (!pdo) return E_OUTOFMEMORY;
  }
  LONG cpMin, cpMost;
  prg->GetRange(cpMin, cpMost);
  // A range of its own for the source text, because a drop in this engine moves the selection,
  // which prg may be.
  CTxtRange rgSource(_ped, cpMost, cpMost - cpMin);
  auto* psource = new CDropSource();
  if (!psource) {
    pdo->Release();
    return E_OUTOFMEMORY;
  }
  // Gives the drop target the undo builder and the dragged range: it uses the first to join the
  // undo step and the second to refuse drops inside the range. Both ways on clear this again,
  // since the builder is the caller's.
  _pdt->SetDragInfo(publdr, cpMin, cpMost);
  DWORD okEffects = DROPEFFECT_COPY;
  // A read-only control cannot lose its text, so only copying is offered.
  if (!_ped->IsReadOnly()) okEffects |= DROPEFFECT_MOVE;
  BOOL fDrag = TRUE;
  if (pcb) {
    HRESULT hrCb = pcb->GetDragDropEffect(TRUE, 0, &okEffects);
    // A callback failure cancels the drag, but E_NOTIMPL leaves the default effects in force.
    if (FAILED(hrCb) && hrCb != E_NOTIMPL) fDrag = FALSE;
  }
  DWORD effect = DROPEFFECT_NONE;
  hr = S_OK;
  if (fDrag) {
    LONG cchBefore = _ped->GetTextLength();
    hr = DoDragDrop(pdo, psource, okEffects, &effect);
    _pdt->SetDragInfo(nullptr, -1, -1);
    if (hr == DRAGDROP_S_DROP) {
      CTxtSelection* psel = _ped->GetSelection();
      // The second half of a move: the target has already inserted the text, and the source range
      // is removed now. A cancelled drag gives another result than DRAGDROP_S_DROP and does not
      // get here.
      if ((effect & DROPEFFECT_MOVE) && rgSource.GetCch()) {
        if (psel && publdr) RecordSelection(publdr, _ped, psel->GetCp(), psel->GetCch(), psel->GetCp(), psel->GetCch(), 2);
        rgSource.ReplaceRange(0, nullptr, publdr, FALSE);
        if (CDisplay* pdp = _ped->GetDisplay()) pdp->UpdateSelectionCaret(FALSE);
        if (psel) psel->ShowCaret(TRUE);
      } else if ((effect & DROPEFFECT_COPY) && _ped->GetTextLength() != cchBefore && psel && publdr) {
        RecordSelection(publdr, _ped, psel->GetCp(), psel->GetCch(), psel->GetCp(), psel->GetCch(), 2);
      }
    }
    // DoDragDrop reports both drop and cancel by success codes of their own, which are folded into
    // S_OK for the caller.
    if (SUCCEEDED(hr)) hr = S_OK;
  } else {
    _pdt->SetDragInfo(nullptr, -1, -1);
  }
  pdo->Release();
  psource->Release();
  if (publdr) {
    publdr->SetNameId(UID_DRAGDROP);
    publdr->StopGroupTyping();
  }
  // Sent after the drag whatever its outcome, even if the callback refused to start it, provided
  // the host asked for this event.
  if ((_ped->_dwEventMask & ENM_DRAGDROPDONE) && _ped->GetHost()) {
    NMHDR nm = {};
    _ped->GetHost()->TxNotify(EN_DRAGDROPDONE, &nm);
  }
  return hr;
}
