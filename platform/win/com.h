// COM and OLE: strings, variants, memory streams, data objects, the OLE clipboard, in-process drag
// and drop, and the interfaces of embedded objects. Embedding and linking other programs' objects,
// metafiles, compound storages and type libraries do not exist here: those calls answer failure.
#pragma once
#include "win/types.h"
#include "velm_platform_export.h"

// The region opened here is closed by VELM_PLATFORM_API_END at the bottom; a new declaration goes
// between the two so that it is treated like its neighbours.
VELM_PLATFORM_API_BEGIN

// ---- Basic types ----------------------------------------------------------------------------------
typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
// BSTR and LPOLESTR are the same type to the compiler, so a plain string passed where a BSTR is
// wanted compiles without a word. SysStringLen would then take whatever bytes precede the text for
// its length, and SysFreeString would free a block that was not made for it.
typedef OLECHAR* BSTR;
typedef WORD CLIPFORMAT;
typedef CLIPFORMAT* LPCLIPFORMAT;
// Signed, because the reserved member ids lie at and below zero: DISPID_VALUE is 0, DISPID_UNKNOWN
// is -1 and DISPID_PROPERTYPUT is -3.
typedef LONG DISPID;
typedef DWORD DROPEFFECT;
typedef short VARIANT_BOOL;
typedef WORD VARTYPE;
typedef LONG SCODE;
typedef const GUID* LPCGUID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;
typedef struct _POINTL { LONG x, y; } POINTL, *PPOINTL;
typedef struct _RECTL { LONG left, top, right, bottom; } RECTL, *PRECTL, *LPRECTL;
// RECTL and RECT are separate types even where their fields agree, so their pointers do not
// convert. IViewObject::Draw takes this one, while OleDraw takes an LPCRECT.
typedef const RECTL* LPCRECTL;
typedef struct tagSIZEL { LONG cx, cy; } SIZEL, *PSIZEL, *LPSIZEL;
// A list of names ended by a null pointer; no count travels with it.
typedef OLECHAR** SNB;

// True has all bits set, so it is -1 and not 1. A BOOL of 1 stored as it stands compares unequal
// to VARIANT_TRUE; convert with a choice between the two macros, and test by comparing with
// VARIANT_FALSE.
#define VARIANT_TRUE (static_cast<VARIANT_BOOL>(-1))
#define VARIANT_FALSE (static_cast<VARIANT_BOOL>(0))

// These handles let STGMEDIUM, METAFILEPICT and OLEINPLACEFRAMEINFO keep their usual fields; the
// two metafile handles have nothing behind them here.
DECLARE_HANDLE(HMETAFILE);
DECLARE_HANDLE(HENHMETAFILE);
DECLARE_HANDLE(HACCEL);

// ---- More result codes ----------------------------------------------------------------------------
#define STG_E_FILENOTFOUND static_cast<HRESULT>(0x80030002u)
// A result code packs a failure bit on top, a facility in the middle and a code in the low 16
// bits. 0x80030005 is failure, facility 3 (storage), code 5, the Win32 number for access denied.
// Callers compare whole values, so the numbers must stay as they are.
#define STG_E_ACCESSDENIED static_cast<HRESULT>(0x80030005u)
#define STG_E_INSUFFICIENTMEMORY static_cast<HRESULT>(0x80030008u)
#define STG_E_INVALIDPOINTER static_cast<HRESULT>(0x80030009u)
#define STG_E_INVALIDPARAMETER static_cast<HRESULT>(0x80030057u)
#define STG_E_READFAULT static_cast<HRESULT>(0x8003001Eu)
#define STG_E_WRITEFAULT static_cast<HRESULT>(0x8003001Du)
#define STG_E_INVALIDHEADER static_cast<HRESULT>(0x800300FBu)
#define OLE_E_ADVISENOTSUPPORTED static_cast<HRESULT>(0x80040003u)
#define OLE_E_NOCONNECTION static_cast<HRESULT>(0x80040004u)
#define OLE_E_INVALIDRECT static_cast<HRESULT>(0x8004000Du)
#define OLE_E_NOT_INPLACEACTIVE static_cast<HRESULT>(0x80040010u)
#define OLE_E_STATIC static_cast<HRESULT>(0x8004000Bu)
#define OLE_E_CLASSDIFF static_cast<HRESULT>(0x80040011u)
#define OLE_E_NOSTORAGE static_cast<HRESULT>(0x80040012u)
#define OLE_E_CANT_BINDTOSOURCE static_cast<HRESULT>(0x8004000Au)
#define OLE_E_WRONGCOMPOBJ static_cast<HRESULT>(0x8004000Eu)
// The top bit is clear, so this is a success that is not S_OK: SUCCEEDED accepts it, while a
// comparison with S_OK does not.
#define OLE_S_USEREG static_cast<HRESULT>(0x00040000)
#define OLEOBJ_E_NOVERBS static_cast<HRESULT>(0x80040180u)
#define OLEOBJ_E_INVALIDVERB static_cast<HRESULT>(0x80040181u)
// Differs from OLEOBJ_E_NOVERBS (0x80040180) in the top bit alone, and not from
// OLEOBJ_E_INVALIDVERB, which ends in 181. Turning the S code into an error by setting that bit
// would therefore report the wrong failure.
#define OLEOBJ_S_INVALIDVERB static_cast<HRESULT>(0x00040180)
#define VIEW_E_DRAW static_cast<HRESULT>(0x80040140u)
#define CACHE_E_NOCACHE_UPDATED static_cast<HRESULT>(0x80040170u)
#define CO_E_CLASSSTRING static_cast<HRESULT>(0x800401F3u)
#define CO_E_NOTINITIALIZED static_cast<HRESULT>(0x800401F0u)
#define CO_E_NOT_SUPPORTED static_cast<HRESULT>(0x80004021u)
#define CONVERT10_E_OLESTREAM_PUT static_cast<HRESULT>(0x800401C1u)
#define CONVERT10_E_OLESTREAM_GET static_cast<HRESULT>(0x800401C0u)
#define CONVERT10_E_STG_NO_STD_STREAM static_cast<HRESULT>(0x800401C5u)
#define CLIPBRD_E_CANT_EMPTY static_cast<HRESULT>(0x800401D1u)
#define CLIPBRD_E_CANT_SET static_cast<HRESULT>(0x800401D2u)
#define CLIPBRD_E_CANT_CLOSE static_cast<HRESULT>(0x800401D4u)
// Type library and dispatch errors share facility 2, so the facility alone does not tell a TYPE_E
// code from a DISP_E one.
#define TYPE_E_LIBNOTREGISTERED static_cast<HRESULT>(0x8002801Du)
#define TYPE_E_INVALIDSTATE static_cast<HRESULT>(0x80028029u)
#define DISP_E_EXCEPTION static_cast<HRESULT>(0x80020009u)
#define DISP_E_BADPARAMCOUNT static_cast<HRESULT>(0x8002000Eu)
#define DISP_E_PARAMNOTFOUND static_cast<HRESULT>(0x80020004u)
#define DISP_E_UNKNOWNINTERFACE static_cast<HRESULT>(0x80020001u)
#define DISP_E_OVERFLOW static_cast<HRESULT>(0x8002000Au)

// ---- BSTR -------------------------------------------------------------------------------------------
// A BSTR points at its text; a 32-bit byte length sits just before it and a zero unit after it.
// Text may hold embedded zeros; the length, not the terminator, is the string's size.
extern "C" {
// Measures the text up to its first zero unit, so text with embedded zeros has to go through
// SysAllocStringLen, which takes a count. What either returns is freed with SysFreeString, not
// with another allocator's call.
BSTR SysAllocString(const OLECHAR* psz);
BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
// Counts bytes, not units, and copies them without converting the characters. The length may be
// odd: with two-byte units, 5 bytes give a SysStringByteLen of 5 and a SysStringLen of 2.
BSTR SysAllocStringByteLen(LPCSTR psz, UINT len);
// Takes the address of the BSTR because the string may move to another block. Other copies of the
// old pointer must be taken as dead after the call.
INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
void SysFreeString(BSTR bstrString);
// Units here, bytes in SysStringByteLen: with two-byte units "abc" gives 3 and 6. Neither counts
// the zero unit at the end.
UINT SysStringLen(BSTR pbstr);
UINT SysStringByteLen(BSTR bstr);
}

// ---- VARIANT ----------------------------------------------------------------------------------------
enum VARENUM {
  // These numbers are the ones the COM standard gives, hence jumps such as 5 to 8. They pass
  // between separately built modules in the vt field, so they must not be renumbered to close the
  // gaps.
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  // The value is in scode. A VT_ERROR holding DISP_E_PARAMNOTFOUND is also how a caller of Invoke
  // marks an optional argument as left out.
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  // A flag added to one of the types above, not a type of its own. VT_BYREF | VT_I4 is 0x4003 and
  // selects plVal instead of lVal, so code that switches on vt has to handle the flag before it
  // compares the rest.
  VT_BYREF = 0x4000,
};

// Declared ahead because the two need each other: VARIANT holds an IDispatch pointer, and
// IDispatch::Invoke takes a VARIANT.
struct IDispatch;
typedef struct tagVARIANT {
  // Says which union member is live. Set it together with the value: VariantClear goes by it, so
  // VT_BSTR over a number would make it free a pointer that was never allocated.
  VARTYPE vt;
  // With the tag these make four 16-bit words, 8 bytes, so the union begins at offset 8, where its
  // 64-bit members and pointers are aligned. Removing them would break the layout other modules
  // expect.
  WORD wReserved1, wReserved2, wReserved3;
  union {
    // The members overlay each other from the same address. Writing a narrow one leaves the
    // remaining bytes as they were, so setting lVal and then reading llVal picks up a stale upper
    // half.
    LONGLONG llVal;
    ULONGLONG ullVal;
    LONG lVal;
    ULONG ulVal;
    SHORT iVal;
    USHORT uiVal;
    BYTE bVal;
    CHAR cVal;
    INT intVal;
    UINT uintVal;
    FLOAT fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    // Owned by the variant when vt is VT_BSTR, so it has to be a real BSTR; a pointer to a literal
    // would reach SysFreeString on VariantClear.
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    // This and the pointer members below are for variants with VT_BYREF set. They point at storage
    // that belongs to someone else, which must outlive the variant and is not freed with it.
    LONG* plVal;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    struct tagVARIANT* pvarVal;
    PVOID byref;
  };
} VARIANT, VARIANTARG, *LPVARIANT, *LPVARIANTARG;

extern "C" {
// Meant for raw memory: it sets VT_EMPTY without looking at what was there. On a variant that
// already holds a BSTR or an interface it would leak it, and VariantClear on raw memory would free
// garbage, so the first use needs this call and later ones need VariantClear.
void VariantInit(VARIANTARG* pvarg);
// Frees what the variant owns (BSTR, interface reference) and leaves it VT_EMPTY.
HRESULT VariantClear(VARIANTARG* pvarg);
// The destination's old content is released first, so it must have been initialised. The copy owns
// its own BSTR or its own interface reference, and each of the two variants then needs its own
// VariantClear.
HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
// Conversions between the integer types, VT_BOOL and VT_BSTR (decimal text).
HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, WORD wFlags, VARTYPE vt);
}

// ---- IDispatch and type information -----------------------------------------------------------------
struct ITypeInfo;
// ITypeInfo and ITypeLib are only named in this header. Pointers to them can be passed on, but no
// method can be called through them.
struct ITypeLib;
typedef struct tagDISPPARAMS {
  // Arguments lie in reverse order, the last one first. For a call f(a, b, c) cArgs is 3,
  // rgvarg[2] is a and rgvarg[0] is c. Reading from index 0 upwards swaps the parameters without
  // any error.
  VARIANTARG* rgvarg;
  // Ids for the first cNamedArgs entries of rgvarg; those entries are counted in cArgs as well. A
  // property put passes its new value as one named argument with the id DISPID_PROPERTYPUT.
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
} DISPPARAMS;
// Filled by the callee when Invoke answers DISP_E_EXCEPTION. The three strings then belong to the
// caller, who frees each with SysFreeString.
typedef struct tagEXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  PVOID pvReserved;
  // When set, the strings may not have been filled yet, and the caller runs this with the same
  // structure before reading them. It must be zeroed beforehand, or a stray value would be called.
  HRESULT(STDMETHODCALLTYPE* pfnDeferredFillIn)(struct tagEXCEPINFO*);
  SCODE scode;
} EXCEPINFO;
// Bits for the wFlags of Invoke. A caller whose syntax cannot tell a method from a property read
// passes both, 0x1 | 0x2 = 0x3, so an implementation tests bits instead of comparing for equality.
#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8
#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE 0
#define DISPID_PROPERTYPUT (-3)

// As in the other interfaces of this header, the order of the methods is the order of the virtual
// table, after the three of IUnknown. Moving or inserting one would make callers built against the
// old order reach the wrong method.
struct IDispatch : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
  // The first name is the member and any further ones are its parameter names, so rgDispId needs
  // room for cNames ids. The first id is what Invoke then takes as dispIdMember.
  virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                                  DISPID* rgDispId) = 0;
  // pVarResult may be null when the caller wants no result, so an implementation checks it before
  // writing. puArgErr is an index into rgvarg, and so counts in the reversed order.
  virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                           DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                           UINT* puArgErr) = 0;
};

extern "C" {
// No type libraries exist here: both answer TYPE_E_CANTLOADLIBRARY and a null library.
HRESULT LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, ITypeLib** pptlib);
HRESULT LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib);
}

// ---- Streams ----------------------------------------------------------------------------------------
typedef struct tagSTATSTG {
  // Allocated for the caller of Stat, who frees it with CoTaskMemFree. Passing STATFLAG_NONAME
  // avoids the allocation when just the size is wanted.
  LPOLESTR pwcsName;
  DWORD type;
  ULARGE_INTEGER cbSize;
  FILETIME mtime, ctime, atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
} STATSTG;
enum STGTY { STGTY_STORAGE = 1, STGTY_STREAM = 2, STGTY_LOCKBYTES = 3, STGTY_PROPERTY = 4 };
// Values for the dwOrigin of IStream::Seek, with the same numbers as SEEK_SET, SEEK_CUR and
// SEEK_END.
enum STREAM_SEEK { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };
enum STATFLAG { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1, STATFLAG_NOOPEN = 2 };
// Access is a small number in the low bits, not a set of flags: reading is 0, and READWRITE is 2,
// not READ | WRITE. A test such as mode & STGM_READ gives 0 for every mode; mask the low bits out
// and compare them.
#define STGM_READ 0x00000000L
#define STGM_WRITE 0x00000001L
#define STGM_READWRITE 0x00000002L
// The sharing mode is likewise one value of its own hex digit, so one of these is chosen and they
// are not combined with each other.
#define STGM_SHARE_EXCLUSIVE 0x00000010L
#define STGM_SHARE_DENY_WRITE 0x00000020L
#define STGM_SHARE_DENY_NONE 0x00000040L
#define STGM_CREATE 0x00001000L
#define STGM_TRANSACTED 0x00010000L
#define STGM_DELETEONRELEASE 0x04000000L
// Zero, so it documents a choice and sets nothing: direct mode is the absence of STGM_TRANSACTED.
#define STGM_DIRECT 0x00000000L

struct ISequentialStream : public IUnknown {
  // A success code does not mean that cb bytes came. Near the end of the stream fewer are
  // delivered, so the caller goes by pcbRead: asking for 100 with 30 left gives 30.
  virtual HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
  virtual HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
};
struct IStream : public ISequentialStream {
  // The move is signed and the resulting position unsigned. A move of 0 from STREAM_SEEK_CUR
  // leaves the position alone and reports it.
  virtual HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) = 0;
  // Copies from this stream's current position to the current position of pstm and moves both on,
  // so copying a whole stream needs a Seek to its start first.
  virtual HRESULT STDMETHODCALLTYPE CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                           ULARGE_INTEGER* pcbWritten) = 0;
  virtual HRESULT STDMETHODCALLTYPE Commit(DWORD grfCommitFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE Revert() = 0;
  virtual HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
  // The clone shares the bytes but has a position of its own, so reading through one does not
  // disturb the other.
  virtual HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) = 0;
};
typedef IStream* LPSTREAM;

// Compound storages are declared for the signatures that pass them; none can be made here.
struct IEnumSTATSTG;
struct IStorage : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateStream(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1,
                                                 DWORD reserved2, IStream** ppstm) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenStream(const OLECHAR* pwcsName, void* reserved1, DWORD grfMode,
                                               DWORD reserved2, IStream** ppstm) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateStorage(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1,
                                                  DWORD reserved2, IStorage** ppstg) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode,
                                                SNB snbExclude, DWORD reserved, IStorage** ppstg) = 0;
  virtual HRESULT STDMETHODCALLTYPE CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude,
                                           IStorage* pstgDest) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveElementTo(const OLECHAR* pwcsName, IStorage* pstgDest,
                                                  const OLECHAR* pwcsNewName, DWORD grfFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE Commit(DWORD grfCommitFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE Revert() = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3,
                                                 IEnumSTATSTG** ppenum) = 0;
  virtual HRESULT STDMETHODCALLTYPE DestroyElement(const OLECHAR* pwcsName) = 0;
  virtual HRESULT STDMETHODCALLTYPE RenameElement(const OLECHAR* pwcsOldName, const OLECHAR* pwcsNewName) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetElementTimes(const OLECHAR* pwcsName, const FILETIME* pctime,
                                                    const FILETIME* patime, const FILETIME* pmtime) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetClass(REFCLSID clsid) = 0;
  // Just the bits in grfMask change: the new state is (old & ~mask) | (bits & mask). Old 0x5 with
  // bits 0x2 and mask 0x3 gives 0x6.
  virtual HRESULT STDMETHODCALLTYPE SetStateBits(DWORD grfStateBits, DWORD grfMask) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
};
typedef IStorage* LPSTORAGE;
struct ILockBytes;
typedef ILockBytes* LPLOCKBYTES;

// The OLE 1 stream an object is converted into for rich text; never produced here.
typedef struct _OLESTREAM* LPOLESTREAM;

extern "C" {
// A stream over a global memory block: with hGlobal null a new movable block is made. The block
// grows as the stream is written; fDeleteOnRelease frees it with the last stream reference.
HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm);
// Hands out the handle without giving it up: the stream goes on using the block. The block can be
// larger than what was written, so the data's length comes from the stream's Stat and not from the
// size of the block.
HRESULT GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal);
HRESULT CreateILockBytesOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPLOCKBYTES* pplkbyt);
// The calls from here to the end of this group make or take a storage, and none can exist here. A
// caller needs a working path for their failure and must not count on the object they would have
// given.
HRESULT StgCreateDocfile(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved, IStorage** ppstgOpen);
HRESULT StgCreateDocfileOnILockBytes(ILockBytes* plkbyt, DWORD grfMode, DWORD reserved, IStorage** ppstgOpen);
HRESULT StgOpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude,
                       DWORD reserved, IStorage** ppstgOpen);
HRESULT ReadClassStg(LPSTORAGE pStg, CLSID* pclsid);
HRESULT WriteClassStg(LPSTORAGE pStg, REFCLSID rclsid);
HRESULT SetConvertStg(LPSTORAGE pStg, BOOL fConvert);
HRESULT WriteFmtUserTypeStg(LPSTORAGE pstg, CLIPFORMAT cf, LPOLESTR lpszUserType);
HRESULT ReadFmtUserTypeStg(LPSTORAGE pstg, CLIPFORMAT* pcf, LPOLESTR* lplpszUserType);
HRESULT OleConvertIStorageToOLESTREAM(LPSTORAGE pstg, LPOLESTREAM lpolestream);
// The tagged name is used because STGMEDIUM is defined further down. The tag has to stay the same
// in both places, or this would quietly declare another type.
HRESULT OleConvertIStorageToOLESTREAMEx(LPSTORAGE pstg, CLIPFORMAT cfFormat, LONG lWidth, LONG lHeight,
                                        DWORD dwSize, struct tagSTGMEDIUM* pmedium, LPOLESTREAM lpolestm);
HRESULT OleConvertOLESTREAMToIStorage(LPOLESTREAM lpolestream, LPSTORAGE pstg, const struct tagDVTARGETDEVICE* ptd);
}

// ---- Data transfer ----------------------------------------------------------------------------------
typedef struct tagDVTARGETDEVICE {
  // Size in bytes of the whole block, names and driver data included. The structure has no fixed
  // length, so a copy is made by tdSize; sizeof would cut it off.
  DWORD tdSize;
  // Offsets from the start of the structure, not from tdData; 0 says that the item is absent.
  WORD tdDriverNameOffset, tdDeviceNameOffset, tdPortNameOffset, tdExtDevmodeOffset;
  // Stands for the first byte of the data that follows; the real length comes from tdSize.
  BYTE tdData[1];
} DVTARGETDEVICE;

// Single bits, so that IViewObject::SetAdvise can take several at once (CONTENT | ICON is 5). A
// FORMATETC names one.
enum DVASPECT { DVASPECT_CONTENT = 1, DVASPECT_THUMBNAIL = 2, DVASPECT_ICON = 4, DVASPECT_DOCPRINT = 8 };
// In a FORMATETC these combine into the media a caller can take, as in HGLOBAL | ISTREAM = 5. In a
// STGMEDIUM exactly one names what was given, so an offer is tested with & and a result by
// equality.
enum TYMED {
  TYMED_HGLOBAL = 1,
  TYMED_FILE = 2,
  TYMED_ISTREAM = 4,
  TYMED_ISTORAGE = 8,
  TYMED_GDI = 16,
  TYMED_MFPICT = 32,
  TYMED_ENHMF = 64,
  TYMED_NULL = 0,
};
enum DATADIR { DATADIR_GET = 1, DATADIR_SET = 2 };
enum ADVF { ADVF_NODATA = 1, ADVF_PRIMEFIRST = 2, ADVF_ONLYONCE = 4, ADVF_DATAONSTOP = 64 };

typedef struct tagFORMATETC {
  CLIPFORMAT cfFormat;
  // Null when the data does not depend on a device. Copying a FORMATETC copies this pointer and
  // not the block behind it, so whoever keeps a copy has to settle who frees it.
  DVTARGETDEVICE* ptd;
  DWORD dwAspect;
  // -1 asks for all of the data and is the usual value. A zeroed FORMATETC holds 0 instead, so
  // this field is set by hand.
  LONG lindex;
  DWORD tymed;
} FORMATETC, *LPFORMATETC;

// The tymed field selects the live union member, as vt does in VARIANT, and ReleaseStgMedium goes
// by it. With TYMED_NULL there is no medium in the union.
typedef struct tagSTGMEDIUM {
  DWORD tymed;
  union {
    HBITMAP hBitmap;
    HMETAFILE hMetaFilePict;  // an HGLOBAL holding a METAFILEPICT
    HENHMETAFILE hEnhMetaFile;
    HGLOBAL hGlobal;
    LPOLESTR lpszFileName;
    IStream* pstm;
    IStorage* pstg;
  };
  // Null when the receiver owns the medium. Otherwise the provider keeps it and waits for this
  // reference to be released, so the receiver must not free the handle directly; ReleaseStgMedium
  // covers both cases.
  IUnknown* pUnkForRelease;
} STGMEDIUM, *LPSTGMEDIUM;

typedef struct tagMETAFILEPICT {
  LONG mm;
  LONG xExt;
  LONG yExt;
  HMETAFILE hMF;
} METAFILEPICT, *LPMETAFILEPICT;

// Next may give fewer than celt entries and then answers S_FALSE, which SUCCEEDED accepts, so a
// loop tests for S_OK or uses pceltFetched. That pointer may be null only when one entry is asked
// for.
struct IEnumFORMATETC : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG celt, FORMATETC* rgelt, ULONG* pceltFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG celt) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** ppenum) = 0;
};
typedef IEnumFORMATETC* LPENUMFORMATETC;

struct IMoniker;
// The methods return nothing: they are notices, and the receiver has no way to refuse one or to
// report a failure.
struct IAdviseSink : public IUnknown {
  virtual void STDMETHODCALLTYPE OnDataChange(FORMATETC* pFormatetc, STGMEDIUM* pStgmed) = 0;
  virtual void STDMETHODCALLTYPE OnViewChange(DWORD dwAspect, LONG lindex) = 0;
  virtual void STDMETHODCALLTYPE OnRename(IMoniker* pmk) = 0;
  virtual void STDMETHODCALLTYPE OnSave() = 0;
  virtual void STDMETHODCALLTYPE OnClose() = 0;
};
typedef IAdviseSink* LPADVISESINK;

typedef struct tagSTATDATA {
  FORMATETC formatetc;
  DWORD advf;
  IAdviseSink* pAdvSink;
  DWORD dwConnection;
} STATDATA;
struct IEnumSTATDATA : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG celt, STATDATA* rgelt, ULONG* pceltFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG celt) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumSTATDATA** ppenum) = 0;
};

struct IDataObject : public IUnknown {
  // The medium is filled for the caller, who ends with ReleaseStgMedium. In GetDataHere the caller
  // supplies the medium and the object writes into it.
  virtual HRESULT STDMETHODCALLTYPE GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* pformatetc, STGMEDIUM* pmedium) = 0;
  // Asks whether GetData would succeed without producing the data, which makes it the cheap test
  // while a drag passes over a target.
  virtual HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* pformatetc) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* pformatectIn, FORMATETC* pformatetcOut) = 0;
  // With fRelease true a successful call passes the medium to the object, and the caller must no
  // longer free it. With false, or after a failure, it stays with the caller.
  virtual HRESULT STDMETHODCALLTYPE SetData(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc) = 0;
  // The number written to pdwConnection is the handle for DUnadvise. The object holds a reference
  // to the sink until then, so a forgotten DUnadvise keeps the sink alive.
  virtual HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink,
                                            DWORD* pdwConnection) = 0;
  virtual HRESULT STDMETHODCALLTYPE DUnadvise(DWORD dwConnection) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** ppenumAdvise) = 0;
};
typedef IDataObject* LPDATAOBJECT;

extern "C" {
// Frees the medium by its type (global block, stream or storage reference, file name), or releases
// pUnkForRelease instead when it is set.
void ReleaseStgMedium(LPSTGMEDIUM pmedium);
// Copies a global block (CF_METAFILEPICT data cannot exist here, so metafile formats answer null).
HANDLE OleDuplicateData(HANDLE hSrc, CLIPFORMAT cfFormat, UINT uiFlags);
// An enumerator over a copy of the given formats.
HRESULT SHCreateStdEnumFmtEtc(UINT cfmt, const FORMATETC* afmt, IEnumFORMATETC** ppenumFormatEtc);
}

// ---- Drag and drop ----------------------------------------------------------------------------------
#define DROPEFFECT_NONE 0
#define DROPEFFECT_COPY 1
#define DROPEFFECT_MOVE 2
#define DROPEFFECT_LINK 4
// Comes on top of another effect, as a bit: copying while scrolling is 0x80000001, which is not
// equal to DROPEFFECT_COPY. Mask this bit off before comparing effects.
#define DROPEFFECT_SCROLL 0x80000000u

struct IDropSource : public IUnknown {
  // The answer steers the drag: S_OK goes on, DRAGDROP_S_DROP drops and DRAGDROP_S_CANCEL ends it.
  // All three are success codes, so SUCCEEDED cannot tell them apart.
  virtual HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL fEscapePressed, DWORD grfKeyState) = 0;
  virtual HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD dwEffect) = 0;
};
// A visit begins with DragEnter, goes on with DragOver and ends in either DragLeave or Drop, not
// both. State taken on entering, such as a reference to the data object, must be let go in both
// endings. DragOver is not given the object, so a target that needs it there keeps it from
// DragEnter.
struct IDropTarget : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt,
                                              DWORD* pdwEffect) = 0;
  virtual HRESULT STDMETHODCALLTYPE DragOver(DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) = 0;
  virtual HRESULT STDMETHODCALLTYPE DragLeave() = 0;
  // pdwEffect carries the allowed effects in and the chosen one out. It reaches the source, which
  // may delete its data after a move, so a refused drop has to write DROPEFFECT_NONE. The point is
  // in screen coordinates.
  virtual HRESULT STDMETHODCALLTYPE Drop(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) = 0;
};
typedef IDropSource* LPDROPSOURCE;
typedef IDropTarget* LPDROPTARGET;

// ---- Embedded objects -------------------------------------------------------------------------------
struct IOleObject;
struct IOleContainer;
struct IOleInPlaceActiveObject;
struct IEnumOLEVERB;
struct IBindCtx;
typedef struct tagOLEVERB {
  LONG lVerb;
  LPOLESTR lpszVerbName;
  DWORD fuFlags;
  DWORD grfAttribs;
} OLEVERB, *LPOLEVERB;
// Names the message structure without its definition, so this header does not depend on the one
// that has it.
typedef struct tagMSG* LPMSG;

enum OLERENDER { OLERENDER_NONE = 0, OLERENDER_DRAW = 1, OLERENDER_FORMAT = 2, OLERENDER_ASIS = 3 };
enum OLEGETMONIKER { OLEGETMONIKER_ONLYIFTHERE = 1, OLEGETMONIKER_FORCEASSIGN = 2 };
enum OLEWHICHMK { OLEWHICHMK_CONTAINER = 1, OLEWHICHMK_OBJREL = 2, OLEWHICHMK_OBJFULL = 3 };
enum OLECLOSE { OLECLOSE_SAVEIFDIRTY = 0, OLECLOSE_NOSAVE = 1, OLECLOSE_PROMPTSAVE = 2 };
enum USERCLASSTYPE { USERCLASSTYPE_FULL = 1, USERCLASSTYPE_SHORT = 2, USERCLASSTYPE_APPNAME = 3 };
// There is no value 2, so this is not a bit set and not a gapless range to loop over.
enum OLEUPDATE { OLEUPDATE_ALWAYS = 1, OLEUPDATE_ONCALL = 3 };
enum OLEMISC {
  OLEMISC_RECOMPOSEONRESIZE = 0x1,
  OLEMISC_ONLYICONIC = 0x2,
  OLEMISC_INSERTNOTREPLACE = 0x4,
  OLEMISC_STATIC = 0x8,
  OLEMISC_CANTLINKINSIDE = 0x10,
  OLEMISC_CANLINKBYOLE1 = 0x20,
  OLEMISC_ISLINKOBJECT = 0x40,
  OLEMISC_INSIDEOUT = 0x80,
  OLEMISC_ACTIVATEWHENVISIBLE = 0x100,
  OLEMISC_RENDERINGISDEVICEINDEPENDENT = 0x200,
};
// Zero and the negative numbers have these common meanings for DoVerb; positive numbers are left
// to the object's own verbs.
#define OLEIVERB_PRIMARY 0L
#define OLEIVERB_SHOW (-1L)
#define OLEIVERB_OPEN (-2L)
#define OLEIVERB_HIDE (-3L)
#define OLEIVERB_UIACTIVATE (-4L)
#define OLEIVERB_INPLACEACTIVATE (-5L)
#define OLEIVERB_DISCARDUNDOSTATE (-6L)

// The container's half of an embedding: the object calls it to be saved, shown or laid out again.
// IOleObject is the other half, and SetClientSite joins the two.
struct IOleClientSite : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SaveObject() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMoniker(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** ppContainer) = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowObject() = 0;
  virtual HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL fShow) = 0;
  virtual HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() = 0;
};
typedef IOleClientSite* LPOLECLIENTSITE;

struct IOleObject : public IUnknown {
  // The object and its site usually hold references to each other. Counting alone does not end
  // such a cycle, so a container calls Close and then passes a null site before it releases the
  // object.
  virtual HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* pClientSite) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** ppClientSite) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR szContainerApp, LPCOLESTR szContainerObj) = 0;
  virtual HRESULT STDMETHODCALLTYPE Close(DWORD dwSaveOption) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetMoniker(DWORD dwWhichMoniker, IMoniker* pmk) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMoniker(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) = 0;
  virtual HRESULT STDMETHODCALLTYPE InitFromData(IDataObject* pDataObject, BOOL fCreation, DWORD dwReserved) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD dwReserved, IDataObject** ppDataObject) = 0;
  virtual HRESULT STDMETHODCALLTYPE DoVerb(LONG iVerb, LPMSG lpmsg, IOleClientSite* pActiveSite, LONG lindex,
                                           HWND hwndParent, LPCRECT lprcPosRect) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB** ppEnumOleVerb) = 0;
  virtual HRESULT STDMETHODCALLTYPE Update() = 0;
  virtual HRESULT STDMETHODCALLTYPE IsUpToDate() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* pClsid) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetUserType(DWORD dwFormOfType, LPOLESTR* pszUserType) = 0;
  // Sizes are in hundredths of a millimetre, not pixels: one inch is 2540. At 96 pixels to the
  // inch, 2540 corresponds to 96 pixels.
  virtual HRESULT STDMETHODCALLTYPE SetExtent(DWORD dwDrawAspect, SIZEL* psizel) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetExtent(DWORD dwDrawAspect, SIZEL* psizel) = 0;
  virtual HRESULT STDMETHODCALLTYPE Advise(IAdviseSink* pAdvSink, DWORD* pdwConnection) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwConnection) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA** ppenumAdvise) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD dwAspect, DWORD* pdwStatus) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetColorScheme(struct tagLOGPALETTE* pLogpal) = 0;
};
typedef IOleObject* LPOLEOBJECT;

struct IOleWindow : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetWindow(HWND* phwnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL fEnterMode) = 0;
};
struct IOleInPlaceObject : public IOleWindow {
  virtual HRESULT STDMETHODCALLTYPE InPlaceDeactivate() = 0;
  virtual HRESULT STDMETHODCALLTYPE UIDeactivate() = 0;
  // The first rectangle places the whole object and the second limits what may be seen of it. Both
  // are in client coordinates of the parent window, so a partly scrolled object keeps its full
  // position and gets a smaller clip.
  virtual HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT lprcPosRect, LPCRECT lprcClipRect) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReactivateAndUndo() = 0;
};
// Has the shape of a rectangle, but each field is a thickness on that side and not a coordinate.
// {0, 24, 0, 0} asks for 24 pixels along the top; right minus left means nothing here.
typedef RECT BORDERWIDTHS;
typedef LPRECT LPBORDERWIDTHS;
typedef LPCRECT LPCBORDERWIDTHS;
struct IOleInPlaceUIWindow : public IOleWindow {
  virtual HRESULT STDMETHODCALLTYPE GetBorder(LPRECT lprectBorder) = 0;
  virtual HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS pborderwidths) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS pborderwidths) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject* pActiveObject, LPCOLESTR pszObjName) = 0;
};
// Counts of menus in six groups of a shared menu bar. The container fills entries 0, 2 and 4 and
// the object 1, 3 and 5, so each side must leave the other's entries alone.
typedef struct tagOleMenuGroupWidths { LONG width[6]; } OLEMENUGROUPWIDTHS, *LPOLEMENUGROUPWIDTHS;
typedef HANDLE HOLEMENU;
struct IOleInPlaceFrame : public IOleInPlaceUIWindow {
  virtual HRESULT STDMETHODCALLTYPE InsertMenus(HMENU hmenuShared, LPOLEMENUGROUPWIDTHS lpMenuWidths) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetMenu(HMENU hmenuShared, HOLEMENU holemenu, HWND hwndActiveObject) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU hmenuShared) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR pszStatusText) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnableModeless(BOOL fEnable) = 0;
  virtual HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG lpmsg, WORD wID) = 0;
};
typedef struct tagOIFI {
  // Size of the structure, set before it is passed to GetWindowContext so that the site knows
  // which layout it is filling.
  UINT cb;
  BOOL fMDIApp;
  HWND hwndFrame;
  HACCEL haccel;
  UINT cAccelEntries;
} OLEINPLACEFRAMEINFO, *LPOLEINPLACEFRAMEINFO;
// Activation runs through CanInPlaceActivate, OnInPlaceActivate, GetWindowContext and
// OnUIActivate; leaving goes back through OnUIDeactivate and then OnInPlaceDeactivate. A site that
// sets up state in one of these undoes it in its counterpart.
struct IOleInPlaceSite : public IOleWindow {
  virtual HRESULT STDMETHODCALLTYPE CanInPlaceActivate() = 0;
  virtual HRESULT STDMETHODCALLTYPE OnInPlaceActivate() = 0;
  virtual HRESULT STDMETHODCALLTYPE OnUIActivate() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc,
                                                     LPRECT lprcPosRect, LPRECT lprcClipRect,
                                                     LPOLEINPLACEFRAMEINFO lpFrameInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE Scroll(SIZE scrollExtant) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL fUndoable) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() = 0;
  virtual HRESULT STDMETHODCALLTYPE DiscardUndoState() = 0;
  virtual HRESULT STDMETHODCALLTYPE DeactivateAndUndo() = 0;
  virtual HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT lprcPosRect) = 0;
};

struct IViewObject : public IUnknown {
  // pfnContinue may be null. Otherwise a long drawing calls it from time to time with dwContinue
  // and stops when it answers FALSE.
  virtual HRESULT STDMETHODCALLTYPE Draw(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd,
                                         HDC hdcTargetDev, HDC hdcDraw, LPCRECTL lprcBounds, LPCRECTL lprcWBounds,
                                         BOOL(STDMETHODCALLTYPE* pfnContinue)(ULONG_PTR dwContinue),
                                         ULONG_PTR dwContinue) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetColorSet(DWORD dwDrawAspect, LONG lindex, void* pvAspect,
                                                DVTARGETDEVICE* ptd, HDC hicTargetDev,
                                                struct tagLOGPALETTE** ppColorSet) = 0;
  // The number given back in pdwFreeze is what Unfreeze takes; without it the picture cannot be
  // released again.
  virtual HRESULT STDMETHODCALLTYPE Freeze(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DWORD* pdwFreeze) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unfreeze(DWORD dwFreeze) = 0;
  // Holds one sink: a second call replaces the first, and a null sink ends the notices. This
  // differs from IOleObject::Advise, which hands out a number for each connection.
  virtual HRESULT STDMETHODCALLTYPE SetAdvise(DWORD aspects, DWORD advf, IAdviseSink* pAdvSink) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAdvise(DWORD* pAspects, DWORD* pAdvf, IAdviseSink** ppAdvSink) = 0;
};
struct IViewObject2 : public IViewObject {
  virtual HRESULT STDMETHODCALLTYPE GetExtent(DWORD dwDrawAspect, LONG lindex, DVTARGETDEVICE* ptd,
                                              LPSIZEL lpsizel) = 0;
};
struct IOleCache : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Cache(FORMATETC* pformatetc, DWORD advf, DWORD* pdwConnection) = 0;
  virtual HRESULT STDMETHODCALLTYPE Uncache(DWORD dwConnection) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumCache(IEnumSTATDATA** ppenumSTATDATA) = 0;
  virtual HRESULT STDMETHODCALLTYPE InitCache(IDataObject* pDataObject) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetData(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease) = 0;
};
struct IOleLink : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetUpdateOptions(DWORD dwUpdateOpt) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetUpdateOptions(DWORD* pdwUpdateOpt) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSourceMoniker(IMoniker* pmk, REFCLSID rclsid) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSourceMoniker(IMoniker** ppmk) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSourceDisplayName(LPCOLESTR pszStatusText) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSourceDisplayName(LPOLESTR* ppszDisplayName) = 0;
  virtual HRESULT STDMETHODCALLTYPE BindToSource(DWORD bindflags, IBindCtx* pbc) = 0;
  virtual HRESULT STDMETHODCALLTYPE BindIfRunning() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBoundSource(IUnknown** ppunk) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnbindSource() = 0;
  virtual HRESULT STDMETHODCALLTYPE Update(IBindCtx* pbc) = 0;
};
struct IPersist : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClassID) = 0;
};
struct IPersistStorage : public IPersist {
  // S_OK means changed and S_FALSE means unchanged. Both count as success, so the answer is
  // compared with S_OK and not passed to SUCCEEDED.
  virtual HRESULT STDMETHODCALLTYPE IsDirty() = 0;
  virtual HRESULT STDMETHODCALLTYPE InitNew(IStorage* pStg) = 0;
  virtual HRESULT STDMETHODCALLTYPE Load(IStorage* pStg) = 0;
  // After Save the object must not write to its storage until SaveCompleted is called, which also
  // names the storage to use from then on. HandsOffStorage goes further and makes it drop the
  // storage it holds.
  virtual HRESULT STDMETHODCALLTYPE Save(IStorage* pStgSave, BOOL fSameAsLoad) = 0;
  virtual HRESULT STDMETHODCALLTYPE SaveCompleted(IStorage* pStgNew) = 0;
  virtual HRESULT STDMETHODCALLTYPE HandsOffStorage() = 0;
};
typedef IPersistStorage* LPPERSISTSTORAGE;

// Interface ids, for QueryInterface.
extern "C" {
extern const IID IID_IClassFactory;
extern const IID IID_IDispatch;
extern const IID IID_ISequentialStream;
extern const IID IID_IStream;
extern const IID IID_IStorage;
extern const IID IID_IDataObject;
extern const IID IID_IEnumFORMATETC;
extern const IID IID_IAdviseSink;
extern const IID IID_IDropSource;
extern const IID IID_IDropTarget;
extern const IID IID_IOleObject;
extern const IID IID_IOleClientSite;
extern const IID IID_IOleWindow;
extern const IID IID_IOleInPlaceObject;
extern const IID IID_IOleInPlaceSite;
extern const IID IID_IOleInPlaceUIWindow;
extern const IID IID_IOleInPlaceFrame;
extern const IID IID_IViewObject;
extern const IID IID_IViewObject2;
extern const IID IID_IOleCache;
extern const IID IID_IOleLink;
extern const IID IID_IPersist;
extern const IID IID_IPersistStorage;
extern const GUID GUID_NULL;
// Both names are the same object as GUID_NULL, so a null class id and a null interface id compare
// equal.
#define CLSID_NULL GUID_NULL
#define IID_NULL GUID_NULL
}

// ---- COM and OLE start-up and objects -------------------------------------------------------------
#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
// Works out to 0x1 | 0x4 | 0x10 = 0x15. CLSCTX_ALL adds the handler bit, 0x2, and is 0x17.
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define COINIT_APARTMENTTHREADED 0x2
// Zero, so it cannot be found with &; it is the absence of COINIT_APARTMENTTHREADED.
#define COINIT_MULTITHREADED 0x0

extern "C" {
// Start-up succeeds and does nothing: there is no apartment or server to set up.
HRESULT CoInitialize(LPVOID pvReserved);
HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
void CoUninitialize();
HRESULT OleInitialize(LPVOID pvReserved);
void OleUninitialize();
// No classes are registered: REGDB_E_CLASSNOTREG and a null object.
HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);
HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in both directions.
HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
// Allocates the text for the caller, who frees it with CoTaskMemFree. StringFromGUID2 writes the
// same text into the caller's own buffer instead.
HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
// cchMax counts characters with the ending zero: 32 digits, 4 dashes and 2 braces are 38, so the
// buffer needs 39. The answer is a count, with 0 for a buffer that is too small, and not an
// HRESULT.
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
HRESULT CoTreatAsClass(REFCLSID clsidOld, REFCLSID clsidNew);
HRESULT CoDisconnectObject(LPUNKNOWN pUnk, DWORD dwReserved);

// Objects of other programs: none can be created, linked, loaded, run or drawn here.
HRESULT OleCreateFromData(LPDATAOBJECT pSrcDataObj, REFIID riid, DWORD renderopt, LPFORMATETC pFormatEtc,
                          LPOLECLIENTSITE pClientSite, LPSTORAGE pStg, LPVOID* ppvObj);
HRESULT OleCreateLinkFromData(LPDATAOBJECT pSrcDataObj, REFIID riid, DWORD renderopt, LPFORMATETC pFormatEtc,
                              LPOLECLIENTSITE pClientSite, LPSTORAGE pStg, LPVOID* ppvObj);
HRESULT OleCreateStaticFromData(LPDATAOBJECT pSrcDataObj, REFIID iid, DWORD renderopt, LPFORMATETC pFormatEtc,
                                LPOLECLIENTSITE pClientSite, LPSTORAGE pStg, LPVOID* ppvObj);
HRESULT OleCreateLinkToFile(LPCOLESTR lpszFileName, REFIID riid, DWORD renderopt, LPFORMATETC lpFormatEtc,
                            LPOLECLIENTSITE pClientSite, LPSTORAGE pStg, LPVOID* ppvObj);
HRESULT OleQueryCreateFromData(LPDATAOBJECT pSrcDataObject);
HRESULT OleQueryLinkFromData(LPDATAOBJECT pSrcDataObject);
HRESULT OleLoad(LPSTORAGE pStg, REFIID riid, LPOLECLIENTSITE pClientSite, LPVOID* ppvObj);
HRESULT OleSave(LPPERSISTSTORAGE pPS, LPSTORAGE pStg, BOOL fSameAsLoad);
HRESULT OleRun(LPUNKNOWN pUnknown);
// Answers a BOOL, unlike its neighbours. Zero means no here but S_OK there, so SUCCEEDED must not
// be applied to it.
BOOL OleIsRunning(LPOLEOBJECT pObject);
HRESULT OleDraw(LPUNKNOWN pUnknown, DWORD dwAspect, HDC hdcDraw, LPCRECT lprcBounds);
HRESULT OleSetContainedObject(LPUNKNOWN pUnknown, BOOL fContained);
HRESULT OleLockRunning(LPUNKNOWN pUnknown, BOOL fLock, BOOL fLastUnlockCloses);
}

// ---- OLE clipboard and drag and drop --------------------------------------------------------------
extern "C" {
HRESULT OleSetClipboard(LPDATAOBJECT pDataObj);
HRESULT OleGetClipboard(LPDATAOBJECT* ppDataObj);
HRESULT OleFlushClipboard();
// S_OK for yes and S_FALSE for no, so this too is compared with S_OK.
HRESULT OleIsCurrentClipboard(LPDATAOBJECT pDataObj);
// The registration holds a reference to the target until RevokeDragDrop, which is called before
// the window is destroyed so that the target is let go.
HRESULT RegisterDragDrop(HWND hwnd, LPDROPTARGET pDropTarget);
HRESULT RevokeDragDrop(HWND hwnd);
// Returns once the drag is over. A drop and a cancel are both success codes, DRAGDROP_S_DROP and
// DRAGDROP_S_CANCEL, so the source checks for the first, and for a move in pdwEffect, before it
// deletes what it gave away.
HRESULT DoDragDrop(LPDATAOBJECT pDataObj, LPDROPSOURCE pDropSource, DWORD dwOKEffects, LPDWORD pdwEffect);
}

VELM_PLATFORM_API_END
