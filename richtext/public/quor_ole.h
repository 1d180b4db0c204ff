// The engine's OLE contract with its host: the callback a host gives with EM_SETOLECALLBACK (new
// storages for objects, which data a paste or drop takes, what a copy or drag offers, the drop
// effect and the context menu) and the paste-special record.
#pragma once
#include "richtext/public/rich_records.h"
#include "win/com.h"

// What kind of transfer a callback is asked about.
enum : DWORD { RECO_PASTE = 0, RECO_DROP = 1, RECO_COPY = 2, RECO_CUT = 3, RECO_DRAG = 4 };

// EM_PASTESPECIAL's record: the aspect to show a pasted object in (with an icon metafile for 4).
struct REPASTESPECIAL {
  DWORD dwAspect;
  DWORD_PTR dwParam;
};

inline const IID IID_IQuorOleCallback = {0x6E3F0B52, 0x2C1D, 0x4B7A, {0x9E, 0x41, 0x5D, 0x0C, 0x73, 0xA8, 0x16, 0x2F}};

class IQuorOleCallback : public IUnknown {
 public:
  virtual HRESULT GetNewStorage(IStorage** ppstg) = 0;
  virtual HRESULT GetInPlaceContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc,
                                    OLEINPLACEFRAMEINFO* pFrameInfo) = 0;
  virtual HRESULT ShowContainerUI(BOOL fShow) = 0;
  virtual HRESULT QueryInsertObject(CLSID* pclsid, IStorage* pstg, LONG cp) = 0;
  virtual HRESULT DeleteObject(IOleObject* poleobj) = 0;
  // Which format a paste or drop takes (*pcf may be changed); fReally is FALSE for a can-paste test.
  virtual HRESULT QueryAcceptData(IDataObject* pdataobj, CLIPFORMAT* pcf, DWORD reco, BOOL fReally,
                                  HGLOBAL hMetaPict) = 0;
  virtual HRESULT ContextSensitiveHelp(BOOL fEnterMode) = 0;
  // The data a copy, cut or drag of the range offers; E_NOTIMPL lets the engine make its own.
  virtual HRESULT GetClipboardData(CHARRANGE* pchrg, DWORD reco, IDataObject** ppdataobj) = 0;
  virtual HRESULT GetDragDropEffect(BOOL fDrag, DWORD grfKeyState, DWORD* pdwEffect) = 0;
  virtual HRESULT GetContextMenu(WORD seltype, IOleObject* poleobj, CHARRANGE* pchrg, HMENU* phmenu) = 0;
};
