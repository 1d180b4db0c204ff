// The contract between VelmQuor and the programs that host it: the export `VelmQuor`, the
// text-services interface a host drives the engine through (`IQuorTextServices`), the host interface
// the engine calls back (`IVelmQuor`, and `IVelmQuor2` for hosts that own a window), their ids, the
// property bits and the notification records. What the text widgets include.
#pragma once
#include "richtext/public/velm_quor_export.h"
#include "richtext/public/rich_records.h"
#include "win32.h"

// Interface ids (values here, so that a host that loads the library by name has them too).
inline const IID IID_IQuorTextServices = {0x5C6B216C, 0x48D5, 0x4203, {0x93, 0x38, 0x95, 0x0D, 0x7F, 0xCE, 0x4C, 0xA5}};
inline const IID IID_IVelmQuor = {0x974B4A06, 0x1F8B, 0x4337, {0xA6, 0x0F, 0xDA, 0x29, 0x3A, 0x9A, 0xD4, 0x11}};
inline const IID IID_IVelmQuor2 = {0x13E670F5, 0x1A5A, 0x11CF, {0xAB, 0xEB, 0x00, 0xAA, 0x00, 0xB6, 0x5E, 0xA1}};

// Results.
#define S_MSG_KEY_IGNORED static_cast<HRESULT>(0x00040201)

// Property bits (TxGetPropertyBits, OnTxPropertyBitsChange).
#define TXTBIT_RICHTEXT 0x00000001
#define TXTBIT_MULTILINE 0x00000002
#define TXTBIT_READONLY 0x00000004
#define TXTBIT_SHOWACCELERATOR 0x00000008
#define TXTBIT_USEPASSWORD 0x00000010
#define TXTBIT_HIDESELECTION 0x00000020
#define TXTBIT_SAVESELECTION 0x00000040
#define TXTBIT_AUTOWORDSEL 0x00000080
#define TXTBIT_VERTICAL 0x00000100
#define TXTBIT_SELBARCHANGE 0x00000200
#define TXTBIT_WORDWRAP 0x00000400
#define TXTBIT_ALLOWBEEP 0x00000800
#define TXTBIT_DISABLEDRAG 0x00001000
#define TXTBIT_VIEWINSETCHANGE 0x00002000
#define TXTBIT_BACKSTYLECHANGE 0x00004000
#define TXTBIT_MAXLENGTHCHANGE 0x00008000
#define TXTBIT_SCROLLBARCHANGE 0x00010000
#define TXTBIT_CHARFORMATCHANGE 0x00020000
#define TXTBIT_PARAFORMATCHANGE 0x00040000
#define TXTBIT_EXTENTCHANGE 0x00080000
#define TXTBIT_CLIENTRECTCHANGE 0x00100000

enum TXTBACKSTYLE { TXTBACK_TRANSPARENT = 0, TXTBACK_OPAQUE = 1 };
enum TXTNATURALSIZE { TXTNS_FITTOCONTENT = 1, TXTNS_ROUNDTOLINE = 2 };
enum TXTHITRESULT { TXTHITRESULT_NOHIT = 0, TXTHITRESULT_TRANSPARENT = 1, TXTHITRESULT_CLOSE = 2, TXTHITRESULT_HIT = 3 };

// ---- Notification records. The header's window and id are the host's to fill in. ----

struct CHANGENOTIFY {
  DWORD dwChangeType;  // CN_ bits
  void* pvCookieData;  // the top undo (or redo) action's cookie
};

struct SELCHANGE {
  NMHDR nmhdr;
  CHARRANGE chrg;
  WORD seltyp;
};

struct MSGFILTER {
  NMHDR nmhdr;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

struct REQRESIZE {
  NMHDR nmhdr;
  RECT rc;
};

struct ENPROTECTED {
  NMHDR nmhdr;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  CHARRANGE chrg;
};

struct ENLINK {
  NMHDR nmhdr;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  CHARRANGE chrg;
};

struct ENDROPFILES {
  NMHDR nmhdr;
  HANDLE hDrop;
  LONG cp;
  BOOL fProtected;
};

struct ENSAVECLIPBOARD {
  NMHDR nmhdr;
  LONG cObjectCount;
  LONG cch;
};

struct ENOLEOPFAILED {
  NMHDR nmhdr;
  LONG iob;
  LONG lOper;
  HRESULT hr;
};

struct OBJECTPOSITIONS {
  NMHDR nmhdr;
  LONG cObjectCount;
  LONG* pcpPositions;
};

// ---- The host interface ----

// What an engine needs from its surroundings. The engine keeps the pointer for its whole life
// without a reference; the host must outlive it.
class IVelmQuor : public IUnknown {
 public:
  virtual HDC TxGetDC() = 0;
  virtual INT TxReleaseDC(HDC hdc) = 0;
  virtual BOOL TxShowScrollBar(INT fnBar, BOOL fShow) = 0;
  virtual BOOL TxEnableScrollBar(INT fuSBFlags, INT fuArrowflags) = 0;
  virtual BOOL TxSetScrollRange(INT fnBar, LONG nMinPos, INT nMaxPos, BOOL fRedraw) = 0;
  virtual BOOL TxSetScrollPos(INT fnBar, INT nPos, BOOL fRedraw) = 0;
  virtual void TxInvalidateRect(LPCRECT prc, BOOL fMode) = 0;
  virtual void TxViewChange(BOOL fUpdate) = 0;
  virtual BOOL TxCreateCaret(HBITMAP hbmp, INT xWidth, INT yHeight) = 0;
  virtual BOOL TxShowCaret(BOOL fShow) = 0;
  virtual BOOL TxSetCaretPos(INT x, INT y) = 0;
  virtual BOOL TxSetTimer(UINT idTimer, UINT uTimeout) = 0;
  virtual void TxKillTimer(UINT idTimer) = 0;
  virtual void TxScrollWindowEx(INT dx, INT dy, LPCRECT lprcScroll, LPCRECT lprcClip, HRGN hrgnUpdate,
                                LPRECT lprcUpdate, UINT fuScroll) = 0;
  virtual void TxSetCapture(BOOL fCapture) = 0;
  virtual void TxSetFocus() = 0;
  virtual void TxSetCursor(HCURSOR hcur, BOOL fText) = 0;
  virtual BOOL TxScreenToClient(LPPOINT lppt) = 0;
  virtual BOOL TxClientToScreen(LPPOINT lppt) = 0;
  virtual HRESULT TxActivate(LONG* plOldState) = 0;
  virtual HRESULT TxDeactivate(LONG lNewState) = 0;
  virtual HRESULT TxGetClientRect(LPRECT prc) = 0;
  virtual HRESULT TxGetViewInset(LPRECT prc) = 0;  // hundredths of a millimetre
  virtual HRESULT TxGetCharFormat(const CHARFORMATW** ppCF) = 0;
  virtual HRESULT TxGetParaFormat(const PARAFORMAT** ppPF) = 0;
  virtual COLORREF TxGetSysColor(int nIndex) = 0;
  virtual HRESULT TxGetBackStyle(TXTBACKSTYLE* pstyle) = 0;
  virtual HRESULT TxGetMaxLength(DWORD* plength) = 0;
  virtual HRESULT TxGetScrollBars(DWORD* pdwScrollBar) = 0;
  virtual HRESULT TxGetPasswordChar(WCHAR* pch) = 0;
  virtual HRESULT TxGetAcceleratorPos(LONG* pcp) = 0;
  virtual HRESULT TxGetExtent(LPSIZEL lpExtent) = 0;
  virtual HRESULT OnTxCharFormatChange(const CHARFORMATW* pcf) = 0;
  virtual HRESULT OnTxParaFormatChange(const PARAFORMAT* ppf) = 0;
  virtual HRESULT TxGetPropertyBits(DWORD dwMask, DWORD* pdwBits) = 0;
  virtual HRESULT TxNotify(DWORD iNotify, void* pv) = 0;
  // One run of text, as ExtTextOutW draws it (ExtTextOutA after WideCharToMultiByte in `codePage`
  // when fNarrow). The engine ignores the answer.
  virtual BOOL TxDrawText(BOOL fNarrow, UINT codePage, HDC hdc, INT x, INT y, UINT options, LPCRECT prcClip,
                          const WCHAR* pch, UINT cch, const INT* pdx) = 0;
  virtual BOOL TxDrawSelectedText(BOOL fNarrow, UINT codePage, HDC hdc, INT x, INT y, UINT options,
                                  LPCRECT prcClip, const WCHAR* pch, UINT cch, const INT* pdx) = 0;
  virtual HIMC TxImmGetContext() = 0;
  virtual void TxImmReleaseContext(HIMC himc) = 0;
  virtual HRESULT TxGetSelectionBarWidth(LONG* lSelBarWidth) = 0;  // hundredths of a millimetre
};

// Hosts that own a window answer this as well.
class IVelmQuor2 : public IVelmQuor {
 public:
  virtual BOOL TxIsDoubleClickPending() = 0;
  virtual HRESULT TxGetWindow(HWND* phwnd) = 0;
  virtual HRESULT TxSetForegroundWindow() = 0;
  virtual HPALETTE TxGetPalette() = 0;
};

// ---- The text-services interface ----

typedef BOOL(CALLBACK* QUORDRAWCONTINUE)(DWORD dwContinue);

class IQuorTextServices : public IUnknown {
 public:
  virtual HRESULT TxSendMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plresult) = 0;
  virtual HRESULT TxDraw(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd, HDC hdcDraw,
                         HDC hicTargetDev, LPCRECTL lprcBounds, LPCRECTL lprcWBounds, LPRECT lprcUpdate,
                         QUORDRAWCONTINUE pfnContinue, DWORD dwContinue, LONG lViewId) = 0;
  virtual HRESULT TxGetHScroll(LONG* plMin, LONG* plMax, LONG* plPos, LONG* plPage, BOOL* pfEnabled) = 0;
  virtual HRESULT TxGetVScroll(LONG* plMin, LONG* plMax, LONG* plPos, LONG* plPage, BOOL* pfEnabled) = 0;
  virtual HRESULT OnTxSetCursor(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd, HDC hdcDraw,
                                HDC hicTargetDev, LPCRECT lprcClient, INT x, INT y) = 0;
  virtual HRESULT TxQueryHitPoint(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd, HDC hdcDraw,
                                  HDC hicTargetDev, LPCRECT lprcClient, INT x, INT y, DWORD* pHitResult) = 0;
  virtual HRESULT OnTxInPlaceActivate(LPCRECT prcClient) = 0;
  virtual HRESULT OnTxInPlaceDeactivate() = 0;
  virtual HRESULT OnTxUIActivate() = 0;
  virtual HRESULT OnTxUIDeactivate() = 0;
  virtual HRESULT TxGetText(BSTR* pbstrText) = 0;
  virtual HRESULT TxSetText(LPCWSTR pszText) = 0;
  virtual HRESULT TxGetCurTargetX(LONG* px) = 0;
  virtual HRESULT TxGetBaseLinePos(LONG* pBaseLinePos) = 0;
  virtual HRESULT TxGetNaturalSize(DWORD dwAspect, HDC hdcDraw, HDC hicTargetDev, DVTARGETDEVICE* ptd,
                                   DWORD dwMode, const SIZEL* psizelExtent, LONG* pwidth, LONG* pheight) = 0;
  virtual HRESULT TxGetDropTarget(IDropTarget** ppDropTarget) = 0;
  virtual HRESULT OnTxPropertyBitsChange(DWORD dwMask, DWORD dwBits) = 0;
  virtual HRESULT TxGetCachedSize(DWORD* pdwWidth, DWORD* pdwHeight) = 0;
};

// The export: builds one engine bound to `host` (which it never references) and hands out its
// identity in *ppUnk, with one reference; ask it for IID_IQuorTextServices. `punkOuter` aggregates.
extern "C" VELM_QUOR_EXPORT HRESULT VelmQuor(IUnknown* punkOuter, IVelmQuor* host, IUnknown** ppUnk);
typedef HRESULT (*PVELMQUOR)(IUnknown* punkOuter, IVelmQuor* host, IUnknown** ppUnk);
