// The engine object: the text-services object a host drives (`CTxtEdit`), its identity, the call
// context that brackets every entry into it and sends the collected notifications when the outermost
// call ends, and the list of change listeners. The text store, formats and undo stacks it owns are
// in store/ and format/.
#pragma once
#include "richtext/format/formats.h"
#include "richtext/public/rich_records.h"
#include "richtext/public/text_services.h"
#include "richtext/public/tom.h"
#include "richtext/store/text_store.h"

class IUndoMgr;
class CTxtEdit;
class CDisplay;
class CTxtSelection;
class CTxtRange;
class CDetectURL;
class CIme;
class CObjectManager;
class CDataTransferManager;
class IQuorOleCallback;
struct DocumentFileState;

// Middle-button panning: the origin mark and the state of the pan (input/smooth_scroll.h).
struct PanState {
  WORD flags = 0;     // 0x1 the origin mark is drawn, 0x2 panning, 0x4 the last wheel message started a smooth scroll
  WORD idBitmap = 0;  // the bitmap loaded (0 = none)
  HBITMAP hbmp = nullptr;
  LONG xOrigin = 0, yOrigin = 0;
};

// Listener for text and format changes.
class ITxNotify {
 public:
  virtual void BeforeReplace(LONG cp, LONG cchDel, LONG cchNew, LONG cpFormatMin, LONG cpFormatMax) = 0;
  virtual void AfterReplace(LONG cp, LONG cchDel, LONG cchNew, LONG cpFormatMin, LONG cpFormatMax) = 0;
  virtual void Detach() = 0;
  ITxNotify* _pnext = nullptr;

 protected:
  ~ITxNotify() = default;
};

class CNotifySinkList {
 public:
  void Add(ITxNotify* p);
  void Remove(ITxNotify* p);
  void NotifyBeforeReplace(ITxNotify* pFrom, LONG cp, LONG cchDel, LONG cchNew, LONG cpMin, LONG cpMax);
  void NotifyAfterReplace(ITxNotify* pFrom, LONG cp, LONG cchDel, LONG cchNew, LONG cpMin, LONG cpMax);
  void NotifyDetach();
  ITxNotify* Head() const { return _phead; }

 private:
  ITxNotify* _phead = nullptr;
};

// A component registered with a call context; told when the host re-enters the engine.
class IReEntrantComponent {
 public:
  virtual void OnReEnter() = 0;
  LONG _key = 0;
  IReEntrantComponent* _pnextComponent = nullptr;

 protected:
  ~IReEntrantComponent() = default;
};

enum {
  CC_KEY_UNDOBUILDER = 1,
  CC_KEY_REDOBUILDER = 2,
  CC_KEY_UNDOGUARD = 3,
  CC_KEY_SELPHASE = 4,
};

enum {
  CCF_TEXTCHANGED = 0x01,
  CCF_CHANGEPENDING = 0x02,
  CCF_NEWUNDO = 0x04,
  CCF_NEWREDO = 0x08,
  CCF_MAXTEXT = 0x10,
  CCF_SELCHANGED = 0x20,
  CCF_OUTOFMEMORY = 0x40,
  CCF_PROTECTEDQUERY = 0x80,
};

// Lives on the stack of every entry point. The outermost one updates the selection, sends the
// deferred notifications and destroys an engine whose last reference went while it was on the stack.
class CCallContext {
 public:
  explicit CCallContext(CTxtEdit* ped);
  ~CCallContext();
  CCallContext(const CCallContext&) = delete;
  CCallContext& operator=(const CCallContext&) = delete;

  CCallContext* Outermost();
  void MarkChanged(BOOL fText);
  void ClearChanged() { Outermost()->_flags &= ~(CCF_TEXTCHANGED | CCF_CHANGEPENDING); }
  void MarkNewUndo() { Outermost()->_flags |= CCF_NEWUNDO; }
  void MarkNewRedo() { Outermost()->_flags |= CCF_NEWREDO; }
  void MarkMaxText() { Outermost()->_flags |= CCF_MAXTEXT; }
  void MarkSelChanged() { Outermost()->_flags |= CCF_SELCHANGED; }
  void MarkOutOfMemory() { Outermost()->_flags |= CCF_OUTOFMEMORY; }
  void SetProtectedQuery(BOOL f) {
    if (f) Outermost()->_flags |= CCF_PROTECTEDQUERY; else Outermost()->_flags &= ~CCF_PROTECTEDQUERY;
  }
  BOOL InProtectedQuery() { return (Outermost()->_flags & CCF_PROTECTEDQUERY) != 0; }
  BOOL IsChanged() { return (Outermost()->_flags & CCF_CHANGEPENDING) != 0; }
  DWORD GetFlags() { return Outermost()->_flags; }

  void RegisterComponent(IReEntrantComponent* pcomp, LONG key);
  void UnregisterComponent(IReEntrantComponent* pcomp);
  IReEntrantComponent* FindComponent(LONG key);

 private:
  void SendDeferredNotifications();

  CTxtEdit* _ped;
  CCallContext* _pouter;
  IReEntrantComponent* _pcomponents = nullptr;
  DWORD _flags = 0;
};

// Engine state bits (`state`).
enum : DWORD {
  TES_RICHTEXT = 1u << 0,
  TES_CAPTURE = 1u << 1,
  TES_READONLY = 1u << 2,
  TES_INPLACEACTIVE = 1u << 3,
  TES_USEPASSWORD = 1u << 4,
  TES_HIDESELECTION = 1u << 5,
  TES_OVERTYPE = 1u << 6,
  TES_FOCUS = 1u << 7,
  TES_FOCUSONCLICK = 1u << 8,
  TES_MOUSESELECTING = 1u << 9,
  TES_TRANSPARENT = 1u << 10,
  TES_ALLOWBEEP = 1u << 11,
  TES_DISABLEDRAG = 1u << 12,
  TES_MODIFIED = 1u << 14,
  TES_SCROLLOWED = 1u << 15,
  TES_STREAMING = 1u << 16,
  TES_MAYDRAG = 1u << 17,
  TES_10MODE = 1u << 19,
  TES_UNDOENABLED = 1u << 20,
  TES_AUTOFONT = 1u << 21,
  TES_AUTOKEYBOARD = 1u << 22,
  TES_AUTOSCROLLTIMER = 1u << 23,
  TES_PANNING = 1u << 24,
  TES_SAVED = 1u << 26,
  TES_HOSTHAS2 = 1u << 27,
  TES_IMECANCELCOMPLETE = 1u << 28,
  TES_KANAMODE = 1u << 29,
  TES_PASTDRAGTHRESHOLD = 1u << 30,
  TES_UPDATESEL = 1u << 31,
};

// Secondary state bits (`state2`).
enum : WORD {
  TES2_DESTROYING = 1u << 0,
  TES2_IMEALWAYSNOTIFY = 1u << 1,
  TES2_DRAWCOUNTMASK = 3u << 2,  // further draws after which embedded objects are repositioned
  TES2_SINGLECODEPAGE = 1u << 4,
};

// The property bits the engine asks for at initialisation, and those it keeps in `state`.
constexpr DWORD kInitPropertyMask = 0x193F;
constexpr DWORD kKeptPropertyBits = 0x1935;

// The beeps of every engine so far (tests count them).
LONG QuorBeepCount();

class CTxtEdit : public IQuorTextServices, public ITextDocument, public CQuorAlloc {
 public:
  // A text core without a host (the text store's own tests and benchmark).
  CTxtEdit();
  // An engine bound to a host, as the export makes it; `punkOuter` aggregates it.
  CTxtEdit(IUnknown* punkOuter, IVelmQuor* phost);
  ~CTxtEdit() override;
  CTxtEdit(const CTxtEdit&) = delete;
  CTxtEdit& operator=(const CTxtEdit&) = delete;

  // Host-bound initialisation, in the order the export needs it; TRUE on success.
  BOOL Init();
  // Text core without a host: the engine's own default formats and, in rich text, the final mark.
  BOOL InitWithoutHost(BOOL fRich, BOOL fMultiLine = TRUE);

  // ---- IUnknown of the bases: forwarded to the controlling unknown ----
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // ---- IQuorTextServices (engine/text_services.cpp, engine/message_dispatch.cpp) ----
  HRESULT TxSendMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plresult) override;
  HRESULT TxDraw(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd, HDC hdcDraw,
                 HDC hicTargetDev, LPCRECTL lprcBounds, LPCRECTL lprcWBounds, LPRECT lprcUpdate,
                 QUORDRAWCONTINUE pfnContinue, DWORD dwContinue, LONG lViewId) override;
  HRESULT TxGetHScroll(LONG* plMin, LONG* plMax, LONG* plPos, LONG* plPage, BOOL* pfEnabled) override;
  HRESULT TxGetVScroll(LONG* plMin, LONG* plMax, LONG* plPos, LONG* plPage, BOOL* pfEnabled) override;
  HRESULT OnTxSetCursor(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd, HDC hdcDraw,
                        HDC hicTargetDev, LPCRECT lprcClient, INT x, INT y) override;
  HRESULT TxQueryHitPoint(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd, HDC hdcDraw,
                          HDC hicTargetDev, LPCRECT lprcClient, INT x, INT y, DWORD* pHitResult) override;
  HRESULT OnTxInPlaceActivate(LPCRECT prcClient) override;
  HRESULT OnTxInPlaceDeactivate() override;
  HRESULT OnTxUIActivate() override { return S_OK; }
  HRESULT OnTxUIDeactivate() override { return S_OK; }
  HRESULT TxGetText(BSTR* pbstrText) override;
  HRESULT TxSetText(LPCWSTR pszText) override;
  HRESULT TxGetCurTargetX(LONG* px) override;
  HRESULT TxGetBaseLinePos(LONG*) override { return E_NOTIMPL; }
  HRESULT TxGetNaturalSize(DWORD dwAspect, HDC hdcDraw, HDC hicTargetDev, DVTARGETDEVICE* ptd, DWORD dwMode,
                           const SIZEL* psizelExtent, LONG* pwidth, LONG* pheight) override;
  HRESULT TxGetDropTarget(IDropTarget** ppDropTarget) override;
  HRESULT OnTxPropertyBitsChange(DWORD dwMask, DWORD dwBits) override;
  HRESULT TxGetCachedSize(DWORD* pdwWidth, DWORD* pdwHeight) override;

  // ---- ITextDocument (tom/text_document.cpp) ----
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                          DISPID* rgDispId) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                                   VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;
  HRESULT STDMETHODCALLTYPE GetName(BSTR* pName) override;
  HRESULT STDMETHODCALLTYPE GetSelection(ITextSelection** ppSel) override;
  HRESULT STDMETHODCALLTYPE GetStoryCount(LONG* pCount) override;
  HRESULT STDMETHODCALLTYPE GetStoryRanges(IUnknown** ppStories) override;
  HRESULT STDMETHODCALLTYPE GetSaved(LONG* pValue) override;
  HRESULT STDMETHODCALLTYPE SetSaved(LONG Value) override;
  HRESULT STDMETHODCALLTYPE GetDefaultTabStop(float* pValue) override;
  HRESULT STDMETHODCALLTYPE SetDefaultTabStop(float Value) override;
  HRESULT STDMETHODCALLTYPE New() override;
  HRESULT STDMETHODCALLTYPE Open(VARIANT* pVar, LONG Flags, LONG CodePage) override;
  HRESULT STDMETHODCALLTYPE Save(VARIANT* pVar, LONG Flags, LONG CodePage) override;
  HRESULT STDMETHODCALLTYPE Freeze(LONG* pCount) override;
  HRESULT STDMETHODCALLTYPE Unfreeze(LONG* pCount) override;
  HRESULT STDMETHODCALLTYPE BeginEditCollection() override;
  HRESULT STDMETHODCALLTYPE EndEditCollection() override;
  HRESULT STDMETHODCALLTYPE Undo(LONG Count, LONG* prop) override;
  HRESULT STDMETHODCALLTYPE Redo(LONG Count, LONG* prop) override;
  HRESULT STDMETHODCALLTYPE Range(LONG cp1, LONG cp2, ITextRange** ppRange) override;
  HRESULT STDMETHODCALLTYPE RangeFromPoint(LONG x, LONG y, ITextRange** ppRange) override;
  // The document's file state, made on first need (null when out of memory).
  DocumentFileState* GetDocInfo();
  // Frees the file name, closes the file and clears its flags; saves it first when asked.
  void CloseDocumentFile(BOOL fSave);
  // The document's default tab interval in twips (0 when it sets none).
  LONG GetDefaultTab() const;

  // ---- the engine's own identity ----
  IUnknown* GetIdentity() { return &_unk; }
  ULONG GetRefCount() const { return _unk._cRef; }

  // ---- text and formats ----
  CTextStore* GetStory() { return &_story; }
  LONG GetTextLength() const { return _story._cch; }
  // The character count without the final paragraph mark.
  LONG GetAdjustedLength();
  BOOL IsRich() const { return (_state & TES_RICHTEXT) != 0; }
  BOOL Is10Mode() const { return (_state & TES_10MODE) != 0; }
  BOOL IsMultiLine() const { return _fMultiLine; }
  BOOL IsReadOnly() const { return (_state & TES_READONLY) != 0; }
  BOOL IsInPlaceActive() const { return (_state & TES_INPLACEACTIVE) != 0; }
  BOOL IsCompositionActive() const { return _fComposition; }
  BOOL IsStreaming() const { return (_state & TES_STREAMING) != 0; }
  BOOL HostHas2() const { return (_state & TES_HOSTHAS2) != 0; }

  // Formats of runs: -1 is the engine's default.
  const CCharFormat* GetCharFormat(LONG iCF);
  const CParaFormat* GetParaFormat(LONG iPF);
  LONG GetDefaultCharFormat() const { return _iCFDefault; }
  LONG GetDefaultParaFormat() const { return _iPFDefault; }
  // Replaces the default character format by the default merged with the record.
  HRESULT SetDefaultCharFormat(const CHARFORMAT2W* pcf);
  HRESULT SetDefaultParaFormat(const PARAFORMAT2* ppf);

  // ---- undo ----
  IUndoMgr* GetUndoMgr() const { return _pundo; }
  IUndoMgr* GetRedoMgr() const { return _predo; }
  IUndoMgr* CreateUndoMgr();
  IUndoMgr* CreateRedoMgr();
  void DestroyUndoStacks();
  void ClearUndoStacks();  // empties both, keeping them
  HRESULT SetUndoLimit(LONG cLimit);

  // ---- call context ----
  CCallContext* GetCallMgr() const { return _callContext; }
  void ReportOutOfMemory() { if (_callContext) _callContext->MarkOutOfMemory(); }
  void MarkChanged(BOOL fText);

  // ---- host, view and selection ----
  IVelmQuor* GetHost() const { return _phost; }
  CDisplay* GetDisplay() const { return _pdp; }
  // The selection, made on first use over the current display; null when that fails.
  CTxtSelection* GetSelection();
  CTxtSelection* GetSelectionIfAny() const { return _psel; }
  // The host's property bits under a mask (0 when it fails).
  DWORD HostPropertyBits(DWORD dwMask);
  // The host's view inset converted to the display's pixels (all zero when the host fails).
  void GetViewInsetPixels(CDisplay* pdp, RECT* prc);
  // The selection bar width in pixels at the display's resolution.
  LONG GetSelBarWidthPixels(CDisplay* pdp);
  // The stretch the selection last highlighted while in place active or shown; else (0, 0).
  void GetSelectionBounds(LONG* pcpMin, LONG* pcpMost);
  void Beep();
  // Whether an edit of the range is refused: text that refuses edits outright, or protected text
  // the host refuses through EN_PROTECTED (asked only with ENM_PROTECTED, never nested).
  BOOL QueryProtected(UINT msg, WPARAM wparam, LPARAM lparam, CTxtRange* prg);
  // First-version compatibility: the final mark becomes CR LF; undo becomes single-level.
  HRESULT Enter10Mode();

  // ---- objects, clipboard and drag and drop (ole/) ----
  // Made on first use; null when out of memory.
  CObjectManager* GetObjectManager();
  CObjectManager* GetObjectManagerIfAny() const { return _pobjmgr; }
  // The host's object callback (EM_SETOLECALLBACK), or null.
  IQuorOleCallback* GetRECallback() const;
  CDataTransferManager* GetDTE();
  CDataTransferManager* GetDTEIfAny() const { return _pdte; }

  // Timers the engine asks its host for; the last Release kills them in this order.
  static constexpr UINT kTimersAtRelease[5] = {432, 434, 431, 433, 435};

  CNotifySinkList _nm;
  CCallContext* _callContext = nullptr;
  EDITWORDBREAKPROCW _pfnWB;
  DWORD _state = 0;
  WORD _state2 = 0;
  SHORT _cpAccelerator = -1;
  DWORD _dwEventMask = 0;
  LONG _xMouse = 0, _yMouse = 0;
  DWORD _mouseKeys = 0;
  LONG _cchTextMost = 32767;  // -1 (anything above 0x7FFFFFFF) is unlimited
  BOOL _fMultiLine = TRUE;
  BOOL _fComposition = FALSE;  // an input-method composition object exists
  BOOL _fImeSuppressNotify = FALSE;  // it shows composition text: no EN_CHANGE / EN_SELCHANGE
  LONG _cUndoLimit = 100;
  UINT _docCodePage = 0;  // the document code page of the streams; 0 = the system code page
  BOOL _fOwnWindowHost = FALSE;  // the host is the library's own windowed host
  CDetectURL* _pdetecturl = nullptr;  // automatic URL detection while on
  CIme* _pime = nullptr;  // the composition object while an input-method composition runs (input/ime.h)
  PanState _pan;

 private:
  friend class CCallContext;
  friend class CTxtWinHost;
  // Identity of the object: QueryInterface, AddRef and Release of the engine itself.
  class CUnknown : public IUnknown {
   public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    CTxtEdit* _ped = nullptr;
    ULONG _cRef = 1;
  };

  HRESULT HandleProperty(LONG iBit, BOOL fOn);
  HRESULT SetMultiLine(BOOL fMultiLine);
  HRESULT SetRichText(BOOL fRich);
  HRESULT InsertFinalMark();

  CDisplay* _pdp = nullptr;
  CDisplay* _pdpPrinter = nullptr;
  IVelmQuor* _phost = nullptr;
  IUnknown* _punkOuter = nullptr;  // the controlling unknown
  CUnknown _unk;
  CTextStore _story;
  CTxtSelection* _psel = nullptr;
  IUndoMgr* _pundo = nullptr;
  IUndoMgr* _predo = nullptr;
  LONG _iCFDefault = -1;
  LONG _iPFDefault = -1;
  CObjectManager* _pobjmgr = nullptr;
  CDataTransferManager* _pdte = nullptr;
  DocumentFileState* _pDocInfo = nullptr;

  // Message handlers (engine/message_dispatch.cpp).
  friend class CMessageDispatch;
};
