// One embedded object in the text: its client site, in-place site and advise sink, and what the
// engine keeps about it (position, size, aspect, flags). The object stands in the text as U+FFFC.
#pragma once
#include "richtext/display/object_seam.h"
#include "richtext/engine/text_edit.h"
#include "richtext/public/quor_ole.h"

#include <string>

class IAntiEvent;

// What the renderer hands over to draw one object character (display/object_seam.h).
using QuorObjectDraw = QuorObjectDrawArgs;

class COleObject : public IOleClientSite, public IOleInPlaceSite, public IAdviseSink, public ITxNotify, public CQuorAlloc {
 public:
  // A new site bound to the engine (registered for its changes), count 1; null without memory.
  static COleObject* Create(CTxtEdit* ped);

  // ---- IUnknown ----
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // ---- IOleClientSite ----
  HRESULT STDMETHODCALLTYPE SaveObject() override;
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** ppmk) override;
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** ppContainer) override;
  HRESULT STDMETHODCALLTYPE ShowObject() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL fShow) override;
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

  // ---- IOleWindow / IOleInPlaceSite ----
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* phwnd) override;
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL fEnterMode) override;
  HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override;
  HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override;
  HRESULT STDMETHODCALLTYPE OnUIActivate() override;
  HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc, LPRECT prcPos,
                                             LPRECT prcClip, LPOLEINPLACEFRAMEINFO pFrameInfo) override;
  HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL fUndoable) override;
  HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override;
  HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override;
  HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT prcPos) override;

  // ---- IAdviseSink ----
  void STDMETHODCALLTYPE OnDataChange(FORMATETC*, STGMEDIUM*) override;
  void STDMETHODCALLTYPE OnViewChange(DWORD dwAspect, LONG lindex) override;
  void STDMETHODCALLTYPE OnRename(IMoniker*) override {}
  void STDMETHODCALLTYPE OnSave() override;
  void STDMETHODCALLTYPE OnClose() override;

  // ---- ITxNotify ----
  void BeforeReplace(LONG cp, LONG cchDel, LONG cchNew, LONG cpFormatMin, LONG cpFormatMax) override;
  void AfterReplace(LONG, LONG, LONG, LONG, LONG) override {}
  void Detach() override;

  // ---- the engine's side ----
  // Takes the object and its description; E_INVALIDARG without an object.
  HRESULT InitFromREOBJECT(LONG cp, const REOBJECT* preobj);
  // Fills a description; the interfaces asked for come with a reference.
  HRESULT FillREOBJECT(REOBJECT* preobj, DWORD dwFlags);
  // Asks the object for its size (2000 x 2000 HIMETRIC when it has none) and recomputes the rectangle.
  void FetchObjectExtents();
  // Tells the object its size; fRun runs it first when it is not running.
  HRESULT SetExtent(BOOL fRun);
  // Applies a new size (undoable) and tells the object.
  void Resize(SIZEL sizelNew, BOOL fUndo);
  void Draw(const QuorObjectDraw& d);
  // The sizing cursor for a point on a handle of the selected object, or 0.
  LPCWSTR CheckForHandleHit(POINT pt);
  // Resizes with the mouse from a handle; TRUE when the size changed.
  BOOL TrackResize(POINT pt);
  // Closes the object (without saving), stops the advice and releases it and its storage.
  void Close(DWORD dwSave);
  void DisconnectObject();
  // Deleted with undo: kept by the undo record, out of the manager.
  void MarkDeleted(BOOL fDeleted) { _fDeleted = fDeleted; }
  BOOL IsDeleted() const { return _fDeleted; }
  HRESULT ActivateObj(UINT msg, WPARAM wparam, LPARAM lparam);
  HRESULT DeActivateObj();
  void SetDvaspect(DWORD dvaspect);
  void SetHostNames(LPCOLESTR pszApp, LPCOLESTR pszDoc);
  HRESULT HandsOffStorage();
  HRESULT SaveCompleted(IStorage* pstg);
  HRESULT ConvertTo(REFCLSID rclsid, LPCSTR pszUserType);
  HRESULT ReloadAs();  // loads the object again from its storage (ActivateAs)
  void SetSelected(BOOL fSelected);
  void InvalidateObject();  // redraws the object's character
  // The object's text for plain-text output (ANSI text of its data), appended to *pbytes.
  BOOL GetText(std::string* pbytes);

  LONG GetCp() const { return _cp; }
  void SetCp(LONG cp) { _cp = cp; _fPosValid = TRUE; }
  DWORD GetFlags() const { return _dwFlags; }
  void SetFlags(DWORD dw) { _dwFlags = dw; }
  DWORD GetDvaspect() const { return _dvaspect; }
  SIZEL GetSize() const { return _sizel; }
  const RECT& GetRect() const { return _rcPos; }
  void SetRect(const RECT& rc) { _rcPos = rc; }
  void OffsetRect(LONG dx, LONG dy);
  IUnknown* GetIUnknown() const { return _punkobj; }
  IStorage* GetStorage() const { return _pstg; }
  BOOL IsInPlaceActive() const { return _fInPlaceActive; }
  BOOL IsPosValid() const { return _fPosValid; }
  BOOL IsLink() const { return (_dwFlags & REO_LINK) != 0; }
  CTxtEdit* GetPed() const { return _ped; }
  void SetInserting(BOOL f) { _fInserting = f; }

 private:
  explicit COleObject(CTxtEdit* ped);
  ~COleObject();
  // Counts a call in progress; FALSE (and the caller answers CO_E_RELEASED) when detached.
  class CallGuard;
  BOOL IsReleased() const { return _fDetached || _fClosing || !_ped; }
  void ComputeRectFromSize();
  LONG DxpInch() const;
  LONG DypInch() const;
  void DrawFrame(HDC hdc, const RECT& rc);
  BOOL HostHas2() const;
  class CObjectManager* Manager() const;

  ULONG _cRef = 1;
  ULONG _cCalls = 0;
  BOOL _fClosing = FALSE, _fDetached = FALSE;
  CTxtEdit* _ped;
  IUnknown* _punkobj = nullptr;
  IStorage* _pstg = nullptr;
  RECT _rcPos = {};
  SIZEL _sizel = {};
  LONG _cp = 0;
  DWORD _dwConn = 0;
  // Stored together in the "RichEditFlags" stream, 12 bytes.
  DWORD _dwFlags = 0, _dwUser = 0, _dvaspect = DVASPECT_CONTENT;
  LONG _dxyFrame = 1;
  BOOL _fInPlaceActive = FALSE;
  BOOL _fDeleted = FALSE;
  BOOL _fDeactivateSetsExtent = FALSE;
  BOOL _fSetExtentAtOnce = FALSE;
  BOOL _fDrawnExtentDiffers = FALSE;
  BOOL _fPosValid = FALSE;
  BOOL _fExtentPending = FALSE;
  BOOL _fResizing = FALSE;
  BOOL _fInserting = FALSE;
  friend class CObjectManager;
};

// Undo of an object's deletion: holds the object until the text comes back.
class CReplaceObjectAE;
// Undo of a resize: the size before it.
class CResizeObjectAE;
IAntiEvent* NewReplaceObjectAE(COleObject* pobj);
IAntiEvent* NewResizeObjectAE(COleObject* pobj, SIZEL sizelOld);
