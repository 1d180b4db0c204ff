// The engine's embedded objects: the manager that keeps them sorted by position, holds the host's
// object callback and the in-place-active and selected objects, and the engine's IQuorOle.
#pragma once
#include "richtext/engine/text_edit.h"
#include "richtext/ole/ole_object.h"
#include "richtext/public/quor_ole.h"
#include "richtext/store/run_arrays.h"

class IUndoBuilder;

// The engine's IQuorOle: a part of the engine (its references are the engine's).
class CQuorOle : public IQuorOle {
 public:
  explicit CQuorOle(CTxtEdit* ped) : _ped(ped) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT GetClientSite(IOleClientSite** lplpolesite) override;
  LONG GetObjectCount() override;
  LONG GetLinkCount() override;
  HRESULT GetObject(LONG iob, REOBJECT* lpreobject, DWORD dwFlags) override;
  HRESULT InsertObject(REOBJECT* lpreobject) override;
  HRESULT ConvertObject(LONG iob, REFCLSID rclsidNew, LPCSTR lpstrUserTypeNew) override;
  HRESULT ActivateAs(REFCLSID rclsid, REFCLSID rclsidAs) override;
  HRESULT SetHostNames(LPCSTR lpstrContainerApp, LPCSTR lpstrContainerObj) override;
  HRESULT SetLinkAvailable(LONG iob, BOOL fAvailable) override;
  HRESULT SetDvaspect(LONG iob, DWORD dvaspect) override;
  HRESULT HandsOffStorage(LONG iob) override;
  HRESULT SaveCompleted(LONG iob, IStorage* lpstg) override;
  HRESULT InPlaceDeactivate() override;
  HRESULT ContextSensitiveHelp(BOOL fEnterMode) override;
  HRESULT GetClipboardData(CHARRANGE* lpchrg, DWORD reco, IDataObject** lplpdataobj) override;
  HRESULT ImportDataObject(IDataObject* lpdataobj, CLIPFORMAT cf, HGLOBAL hMetaPict) override;

 private:
  CTxtEdit* _ped;
};

class CObjectManager : public CQuorAlloc {
 public:
  explicit CObjectManager(CTxtEdit* ped);
  ~CObjectManager();
  CObjectManager(const CObjectManager&) = delete;
  CObjectManager& operator=(const CObjectManager&) = delete;

  IQuorOleCallback* GetRECallback() const { return _precall; }
  // Takes a reference to the new callback and releases the old one.
  void SetRECallback(IQuorOleCallback* precall);
  LONG GetObjectCount() const { return _objects.Count(); }
  LONG GetLinkCount() const;
  // Objects whose characters lie in [cpMin, cpMost).
  LONG CountObjectsInRange(LONG cpMin, LONG cpMost) const;
  COleObject* GetObjectFromIndex(LONG i) const { return i >= 0 && i < _objects.Count() ? _objects[i] : nullptr; }
  // The object at cp, or null; *piob gets its index (or where it would go).
  COleObject* GetObjectFromCp(LONG cp, LONG* piob = nullptr);
  LONG FindIndexForCp(LONG cp) const;
  // The first object at or after cp, or null.
  COleObject* GetFirstObjectInRange(LONG cpMin, LONG cpMost);
  // The callback's QueryInsertObject (S_OK without a callback).
  HRESULT QueryInsert(const REOBJECT* preobj);
  // Asks the callback (fAsk), initialises the object from the description and adds it (one reference).
  HRESULT InsertObject(LONG cp, const REOBJECT* preobj, COleObject* pobj, BOOL fAsk = TRUE);
  // Puts an object back (undo of its deletion).
  HRESULT RestoreObject(COleObject* pobj);
  // The characters [cp, cp + cch) are replaced: their objects leave (kept by undo records when
  // there is a builder, closed otherwise).
  void ReplaceRange(LONG cp, LONG cch, IUndoBuilder* publdr);
  COleObject* GetInPlaceActiveObject() const { return _pipo; }
  void SetInPlaceActiveObject(COleObject* pobj) { _pipo = pobj; }
  COleObject* GetSelectedObject() const { return _pobjSelect; }
  void SetSelectedObject(COleObject* pobj);
  // Makes the object at the position (the selection's single object) the selected one.
  void SyncSelectedObject(LONG cpMin, LONG cpMost);
  // Double click: activates the object under the point; TRUE when one was hit.
  BOOL ActivateAtPoint(POINT pt);
  // Single click: 0 no object, 1 an active object deactivated, 2 inside a longer selection, 3
  // already selected, 4 selected now.
  LONG ClickAtPoint(POINT pt);
  // The object whose rectangle holds the point, or null.
  COleObject* ObjectAtPoint(POINT pt);
  HRESULT InPlaceDeactivate();
  void SetHostNames(LPCOLESTR pszApp, LPCOLESTR pszDoc);
  LPCOLESTR GetAppName() const { return _pszApp; }
  LPCOLESTR GetDocName() const { return _pszDoc; }
  BOOL GetHelpMode() const { return (_dwFlags & 0x2) != 0; }
  void SetHelpMode(BOOL f) { _dwFlags = f ? (_dwFlags | 0x2) : (_dwFlags & ~0x2u); }
  void SetShowUIPending(BOOL f) { _dwFlags = f ? (_dwFlags | 0x1) : (_dwFlags & ~0x1u); }
  BOOL IsShowUIPending() const { return (_dwFlags & 0x1) != 0; }
  void ScrollObjects(LONG dx, LONG dy);
  CQuorOle* GetQuorOle() { return &_quorole; }
  // Closes and releases every object (the engine goes).
  void CloseAll();

 private:
  CTxtEdit* _ped;
  CArray<COleObject*> _objects;
  LONG _iLast = 0;  // cached index for sequential lookups
  IQuorOleCallback* _precall = nullptr;
  COleObject* _pipo = nullptr;
  COleObject* _pobjSelect = nullptr;
  WCHAR* _pszApp = nullptr;
  WCHAR* _pszDoc = nullptr;
  DWORD _dwFlags = 0;
  CQuorOle _quorole;
};

// The engine's IQuorOle (null when out of memory), for its QueryInterface.
IQuorOle* QuorOleInterface(CTxtEdit* ped);
