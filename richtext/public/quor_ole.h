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

// ---- Embedded objects ----

// Object flags kept per object (REOBJECT::dwFlags).
enum : DWORD {
  REO_RESIZABLE = 0x00000001,
  REO_BELOWBASELINE = 0x00000002,
  REO_INVERTEDSELECT = 0x00000004,
  REO_DYNAMICSIZE = 0x00000008,
  REO_BLANK = 0x00000010,
  REO_DONTNEEDPALETTE = 0x00000020,
  REO_GETMETAFILE = 0x00400000,
  REO_LINKAVAILABLE = 0x00800000,
  REO_HILITED = 0x01000000,
  REO_INPLACEACTIVE = 0x02000000,
  REO_OPEN = 0x04000000,
  REO_SELECTED = 0x08000000,
  REO_STATIC = 0x40000000,
  REO_LINK = 0x80000000,
};
// What GetObject returns besides the description's values.
enum : DWORD { REO_GETOBJ_NO_INTERFACES = 0, REO_GETOBJ_POLEOBJ = 1, REO_GETOBJ_PSTG = 2, REO_GETOBJ_POLESITE = 4,
               REO_GETOBJ_ALL_INTERFACES = 7 };
// Positions and indices with a meaning of their own.
constexpr LONG REO_CP_SELECTION = -1;
constexpr LONG REO_IOB_SELECTION = -1;
constexpr LONG REO_IOB_USE_CP = -2;

// The exchange record of an object (cbStruct must be sizeof(REOBJECT), 56 on the 32-bit system).
struct REOBJECT {
  DWORD cbStruct;
  LONG cp;
  CLSID clsid;
  IOleObject* poleobj;
  IStorage* pstg;
  IOleClientSite* polesite;
  SIZEL sizel;  // HIMETRIC; 0 x 0 asks the object
  DWORD dvaspect;
  DWORD dwFlags;
  DWORD dwUser;
};

inline const IID IID_IQuorOle = {0x3A7C5E21, 0x94B0, 0x4F1D, {0x8B, 0x62, 0x17, 0xC4, 0x0E, 0x95, 0xD3, 0x48}};

// The engine's second interface: a host inserts, inspects and manages the embedded objects with it.
class IQuorOle : public IUnknown {
 public:
  virtual HRESULT GetClientSite(IOleClientSite** lplpolesite) = 0;
  virtual LONG GetObjectCount() = 0;
  virtual LONG GetLinkCount() = 0;
  virtual HRESULT GetObject(LONG iob, REOBJECT* lpreobject, DWORD dwFlags) = 0;
  virtual HRESULT InsertObject(REOBJECT* lpreobject) = 0;
  virtual HRESULT ConvertObject(LONG iob, REFCLSID rclsidNew, LPCSTR lpstrUserTypeNew) = 0;
  virtual HRESULT ActivateAs(REFCLSID rclsid, REFCLSID rclsidAs) = 0;
  virtual HRESULT SetHostNames(LPCSTR lpstrContainerApp, LPCSTR lpstrContainerObj) = 0;
  virtual HRESULT SetLinkAvailable(LONG iob, BOOL fAvailable) = 0;
  virtual HRESULT SetDvaspect(LONG iob, DWORD dvaspect) = 0;
  virtual HRESULT HandsOffStorage(LONG iob) = 0;
  virtual HRESULT SaveCompleted(LONG iob, IStorage* lpstg) = 0;
  virtual HRESULT InPlaceDeactivate() = 0;
  virtual HRESULT ContextSensitiveHelp(BOOL fEnterMode) = 0;
  virtual HRESULT GetClipboardData(CHARRANGE* lpchrg, DWORD reco, IDataObject** lplpdataobj) = 0;
  virtual HRESULT ImportDataObject(IDataObject* lpdataobj, CLIPFORMAT cf, HGLOBAL hMetaPict) = 0;
};
