// Cut, copy, paste and drag and drop: the clipboard formats the engine knows, the data object that
// renders a range's text and RTF on demand, its format enumerator, the drag source, the drop target
// with its drop caret, and the per-engine manager that ties them to one engine.
#pragma once
#include "richtext/engine/text_edit.h"
#include "richtext/public/quor_ole.h"

class CTxtRange;
class IUndoBuilder;

// Classes of the format table's entries.
enum : DWORD { CFC_PLAIN = 0x2, CFC_RICH = 0x4, CFC_OBJECT = 0x8 };

// The format table's entries, in the order a paste tries them.
enum {
  kFmtRtf = 0,
  kFmtEmbeddedObject,
  kFmtEmbedSource,
  kFmtObjectDescriptor,
  kFmtLinkSource,
  kFmtMetafilePict,
  kFmtDib,
  kFmtBitmap,
  kFmtRtfNoObjs,
  kFmtUnicodeText,
  kFmtAnsiText,
  kFmtFileName,
  kFmtRtfAsText,
  kFmtTextAndObjects,
  kFmtVelmQuor,
  kClipboardFormatCount
};

struct ClipboardFormatEntry {
  FORMATETC fe;
  DWORD cls;
};
// The table, with the registered formats' ids (filled on first use after the library's load).
const ClipboardFormatEntry* ClipboardFormatTable();

// Paste options.
enum : DWORD {
  PDO_USEFORMAT = 0x1,  // the asked format is taken as it is, without the callback
  PDO_DROP = 0x2,       // a drop rather than a paste
};

// The range's characters with a terminating zero in shareable global memory; null when out of memory.
HGLOBAL RangeToTextHGlobal(CTxtEdit* ped, LONG cpMin, LONG cch);
// The range written as RTF into global memory that ends at the bytes written; null when writing fails.
HGLOBAL RangeToRtfHGlobal(CTxtEdit* ped, LONG cpMin, LONG cch, LONG lStreamFormat);

class CDataTransferObj final : public IDataObject, public ITxNotify, public CQuorAlloc {
 public:
  // A data object over the range (count 1); null when out of memory.
  static CDataTransferObj* Create(CTxtEdit* ped, CTxtRange* prg, LONG lStreamFormat);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++_cRef; }
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) override;
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* pformatetc, STGMEDIUM* pmedium) override;
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* pformatetc) override;
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc) override;
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override;
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override;
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override;

  // Listener: renders what is still missing before a change reaches the range.
  void BeforeReplace(LONG cp, LONG cchDel, LONG cchNew, LONG cpFormatMin, LONG cpFormatMax) override;
  void AfterReplace(LONG, LONG, LONG, LONG, LONG) override {}
  void Detach() override { _ped = nullptr; }

  LONG GetCch() const { return _cch; }
  LONG GetCpMin() const { return _cpMin; }
  LONG GetObjectCount() const { return _cObjs; }
  BOOL IsDetached() const { return _ped == nullptr; }

 private:
  CDataTransferObj(CTxtEdit* ped) : _ped(ped) {}
  ~CDataTransferObj();
  void RenderMissing();
  HGLOBAL Text();
  HGLOBAL Rtf();

  ULONG _cRef = 1;
  LONG _cFormats = 0;
  FORMATETC _formats[5] = {};
  LONG _lStreamFormat = 0;
  CTxtEdit* _ped;
  HGLOBAL _hText = nullptr;
  HGLOBAL _hRtf = nullptr;
  BOOL _fRtfFailed = FALSE;
  LONG _cch = 0;
  LONG _cpMin = 0;
  LONG _cObjs = 0;
};

class CEnumFormatEtc final : public IEnumFORMATETC, public CQuorAlloc {
 public:
  // E_OUTOFMEMORY over no entries.
  static HRESULT Create(const FORMATETC* pfe, ULONG cfe, IEnumFORMATETC** ppenum);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++_cRef; }
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE Next(ULONG celt, FORMATETC* rgelt, ULONG* pceltFetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override;
  HRESULT STDMETHODCALLTYPE Reset() override {
    _iCur = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** ppenum) override { return Create(_prgfe, _cfe, ppenum); }

 private:
  CEnumFormatEtc() = default;
  ~CEnumFormatEtc();
  ULONG _cRef = 1;
  ULONG _iCur = 0;
  ULONG _cfe = 0;
  FORMATETC* _prgfe = nullptr;
};

class CDropSource final : public IDropSource, public CQuorAlloc {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++_cRef; }
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL fEscapePressed, DWORD grfKeyState) override;
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

 private:
  ULONG _cRef = 1;
};

// The one-pixel caret that shows where a drop would insert, drawn over the view with the pixels
// under it kept so that erasing puts them back.
class DropCaret {
 public:
  explicit DropCaret(CTxtEdit* ped) : _ped(ped) {}
  ~DropCaret();
  BOOL Prepare();
  void DrawCaret(LONG cp);
  void HideCaret();
  BOOL IsVisible() const { return _yHeight >= 0; }

 private:
  CTxtEdit* _ped;
  HDC _hdc = nullptr;
  BOOL _fHostDC = FALSE;
  LONG _dypInch = 96;
  LONG _yHeight = -1;
  LONG _yHeightSave = 32;
  LONG _x = 0, _y = 0;
  HDC _hdcSave = nullptr;
  HBITMAP _hbmpSave = nullptr;
  HGDIOBJ _hbmpOld = nullptr;
};

// Drop-target state flags.
enum : DWORD {
  DTS_RIGHTBUTTON = 0x10000000,
  DTS_INSIDEDRAG = 0x20000000,
  DTS_CANPASTE = 0x40000000,
  DTS_CALLBACKACCEPTED = 0x80000000,
};

class CDropTarget final : public IDropTarget, public CQuorAlloc {
 public:
  explicit CDropTarget(CTxtEdit* ped) : _ped(ped) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++_cRef; }
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* pdo, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* pdo, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) override;

  // The engine goes away: every later call answers CO_E_RELEASED.
  void Zombie();
  // A drag of this engine's text is running (StartDrag sets and clears it).
  void SetDragInfo(IUndoBuilder* publdr, LONG cpMin, LONG cpMost) {
    _publdr = publdr;
    _cpMin = cpMin;
    _cpMost = cpMost;
  }
  // Between DragEnter and DragLeave or Drop.
  BOOL InDrag() const { return _fInDrag; }
  LONG GetDropCp() const { return _cpCur; }
  DWORD GetState() const { return _dwFlags; }

 private:
  ~CDropTarget();
  void ComputeDropEffect(DWORD grfKeyState, POINTL pt, DWORD* pdwEffect);
  BOOL ShowRightDragMenu(POINTL pt);
  void EndDrag();

  ULONG _cRef = 1;
  DWORD _dwFlags = 0;
  CTxtEdit* _ped;
  BOOL _fInDrag = FALSE;
  IUndoBuilder* _publdr = nullptr;
  LONG _cpMin = -1, _cpMost = -1;
  LONG _cpSel = 0, _cchSel = 0;
  LONG _cpCur = -1;
  DropCaret* _pcaret = nullptr;
};

class CDataTransferManager : public CQuorAlloc {
 public:
  explicit CDataTransferManager(CTxtEdit* ped) : _ped(ped) {}
  ~CDataTransferManager();

  // 0 cannot, 1 can, 0x80000000 the host's callback takes the data by itself.
  DWORD CanPaste(IDataObject* pdo, CLIPFORMAT cf, DWORD reco);
  HRESULT PasteDataObject(IDataObject* pdo, CTxtRange* prg, CLIPFORMAT cf, REPASTESPECIAL* prps, IUndoBuilder* publdr,
                          DWORD dwFlags);
  HRESULT CopyToClipboard(CTxtRange* prg);
  HRESULT Cut(CTxtRange* prg, IUndoBuilder* publdr);
  HRESULT StartDrag(CTxtRange* prg, IUndoBuilder* publdr);
  HRESULT GetDropTarget(IDropTarget** ppdt);
  CDropTarget* DropTargetIfAny() const { return _pdt; }
  void ReleaseClipboardObject();
  HRESULT InsertObjectFromData(IDataObject* pdo, CTxtRange* prg, REPASTESPECIAL* prps, LONG iFormat,
                               IUndoBuilder* publdr);
  BOOL IsPasteInProgress() const { return _fPasting; }

 private:
  HRESULT PasteText(IDataObject* pdo, LONG iFormat, CTxtRange* prg, IUndoBuilder* publdr);

  CTxtEdit* _ped;
  CDropTarget* _pdt = nullptr;
  CDataTransferObj* _pdoClipboard = nullptr;
  BOOL _fPasting = FALSE;
};
