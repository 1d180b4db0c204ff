// Basic Win32 types, handles, result codes and helper macros, with Win32's sizes and values.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

#define WINAPI
#define CALLBACK
#define APIENTRY
#define STDMETHODCALLTYPE
#define STDAPI extern "C" HRESULT
#define IN
#define OUT
#define OPTIONAL
#define CONST const

typedef int32_t BOOL;
// BYTE and BOOLEAN are the same C++ type, so they cannot tell overloads apart; the same holds for
// DWORD, UINT and ULONG.
typedef uint8_t BYTE;
typedef uint8_t BOOLEAN;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef int32_t INT;
// Fixed at 32 bits because a plain long is 64 bits wide on LP64 systems, which would change the
// size of RECT, POINT and other structs built from it.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORD64;
typedef int64_t INT64;
typedef uint64_t UINT64;
typedef float FLOAT;
typedef char CHAR;
typedef unsigned char UCHAR;
// A 16-bit unit even where wchar_t has 32 bits, so wide text needs u"" literals and the wchar_t
// library functions do not accept it.
typedef char16_t WCHAR;
typedef WCHAR TCHAR;
typedef void VOID;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
typedef ptrdiff_t SSIZE_T;
// Message parameters are pointer-sized so that they can carry an address; passing one through
// DWORD or LONG would cut it on a 64-bit build.
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef int32_t HRESULT;
typedef WORD ATOM;
typedef DWORD COLORREF;
typedef DWORD LCID;
typedef WORD LANGID;

typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* PWSTR;
typedef const WCHAR* PCWSTR;
typedef LPWSTR LPTSTR;
typedef LPCWSTR LPCTSTR;
typedef BOOL* LPBOOL;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef LONG* LPLONG;
typedef INT* LPINT;
typedef WORD* LPWORD;

#define TRUE 1
#define FALSE 0

// Handles are opaque pointers to distinct incomplete types, so they do not mix.
#define DECLARE_HANDLE(name) struct name##__; typedef struct name##__* name
// Being void*, this takes any of the typed handles below without a cast, while the way back needs
// one.
typedef void* HANDLE;
typedef HANDLE* PHANDLE;
DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HINSTANCE);
typedef HINSTANCE HMODULE;
DECLARE_HANDLE(HDC);
typedef void* HGDIOBJ;
DECLARE_HANDLE(HBITMAP);
DECLARE_HANDLE(HBRUSH);
DECLARE_HANDLE(HPEN);
DECLARE_HANDLE(HFONT);
DECLARE_HANDLE(HRGN);
DECLARE_HANDLE(HPALETTE);
DECLARE_HANDLE(HKL);
DECLARE_HANDLE(HICON);
typedef HICON HCURSOR;
DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HRSRC);
DECLARE_HANDLE(HKEY);
DECLARE_HANDLE(HIMC);
DECLARE_HANDLE(HMONITOR);
DECLARE_HANDLE(HDROP);
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;

// All bits set, so a test for null alone does not catch it.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))
#define MAX_PATH 260

#define LOBYTE(w) (static_cast<BYTE>(static_cast<DWORD_PTR>(w) & 0xff))
#define HIBYTE(w) (static_cast<BYTE>((static_cast<DWORD_PTR>(w) >> 8) & 0xff))
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xffff))
// Only bits 16 to 31 count, even in a 64-bit argument: HIWORD(0x12345678) is 0x1234, and LOWORD
// gives 0x5678.
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xffff))
#define MAKEWORD(a, b) (static_cast<WORD>((static_cast<BYTE>(a)) | (static_cast<WORD>(static_cast<BYTE>(b)) << 8)))
// The high half is widened to an unsigned DWORD before the shift, so its top bit never shifts into
// the sign of an int. The result is signed: MAKELONG(0, 0x8000) is negative.
#define MAKELONG(a, b) (static_cast<LONG>((static_cast<WORD>(a)) | (static_cast<DWORD>(static_cast<WORD>(b)) << 16)))
// The DWORD step prevents sign extension on 64-bit builds: MAKEWPARAM(0, 0x8000) gives 0x80000000,
// not 0xFFFFFFFF80000000.
#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKELRESULT(l, h) (static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(l, h))))
// The cast to short restores the sign: a packed -5 is 0xFFFB, which LOWORD alone would read as
// 65531. Coordinates can be negative, for example on a monitor left of the primary one.
#define GET_X_LPARAM(lp) (static_cast<int>(static_cast<short>(LOWORD(lp))))
#define GET_Y_LPARAM(lp) (static_cast<int>(static_cast<short>(HIWORD(lp))))
// Red is the lowest byte, so the number reads blue, green, red: RGB(0x11, 0x22, 0x33) is
// 0x00332211. Each argument is cut to 8 bits, so 256 becomes 0.
#define RGB(r, g, b) (static_cast<COLORREF>((static_cast<BYTE>(r)) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
// The WORD cast drops blue first: 0x00332211 becomes 0x2211, and the shift leaves 0x22.
#define GetGValue(rgb) (LOBYTE((static_cast<WORD>(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))

// By Win32 convention right and bottom lie just outside the area, so the width is right - left
// with no 1 added.
typedef struct tagRECT { LONG left, top, right, bottom; } RECT, *PRECT, *LPRECT;
typedef const RECT* LPCRECT;
typedef struct tagPOINT { LONG x, y; } POINT, *PPOINT, *LPPOINT;
typedef struct tagSIZE { LONG cx, cy; } SIZE, *PSIZE, *LPSIZE;
typedef struct tagPOINTS { SHORT x, y; } POINTS;
// Two 32-bit halves give 4-byte alignment, so build the 64-bit value as (high << 32) | low instead
// of casting the pointer.
typedef struct _FILETIME { DWORD dwLowDateTime, dwHighDateTime; } FILETIME, *LPFILETIME;
typedef struct _SYSTEMTIME {
  WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
} SYSTEMTIME, *LPSYSTEMTIME;
// The halves are reached through u, as in v.u.LowPart, and match QuadPart on little-endian
// machines. HighPart is signed and carries the sign: -1 is LowPart 0xFFFFFFFF with HighPart -1.
typedef union _LARGE_INTEGER { struct { DWORD LowPart; LONG HighPart; } u; LONGLONG QuadPart; } LARGE_INTEGER;
typedef union _ULARGE_INTEGER { struct { DWORD LowPart; DWORD HighPart; } u; ULONGLONG QuadPart; } ULARGE_INTEGER;

// HRESULT values.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
// Tests the sign bit alone, so each code with the top bit set is a failure, whatever its facility.
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
// The code must fit in 16 bits, since it is not masked and would spill into the facility.
// MAKE_HRESULT(1, 7, 5) gives 0x80070005.
#define MAKE_HRESULT(sev, fac, code) static_cast<HRESULT>((static_cast<uint32_t>(sev) << 31) | (static_cast<uint32_t>(fac) << 16) | static_cast<uint32_t>(code))
// Zero and values that are already failure codes pass through unchanged, so applying it twice does
// no harm. A positive code gets facility 7 and the failure bit: 5 becomes 0x80070005. The argument
// is evaluated more than once, so it must have no side effects.
#define HRESULT_FROM_WIN32(x) (static_cast<HRESULT>(x) <= 0 ? static_cast<HRESULT>(x) : static_cast<HRESULT>((static_cast<uint32_t>(x) & 0x0000FFFF) | (7u << 16) | 0x80000000u))
#define S_OK static_cast<HRESULT>(0)
// A success code: SUCCEEDED accepts it, while a comparison with S_OK does not.
#define S_FALSE static_cast<HRESULT>(1)
#define E_NOTIMPL static_cast<HRESULT>(0x80004001u)
#define E_NOINTERFACE static_cast<HRESULT>(0x80004002u)
#define E_POINTER static_cast<HRESULT>(0x80004003u)
#define E_ABORT static_cast<HRESULT>(0x80004004u)
#define E_FAIL static_cast<HRESULT>(0x80004005u)
#define E_UNEXPECTED static_cast<HRESULT>(0x8000FFFFu)
// Equal to HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED); E_HANDLE, E_OUTOFMEMORY and E_INVALIDARG
// likewise wrap the Win32 codes 6, 14 and 87.
#define E_ACCESSDENIED static_cast<HRESULT>(0x80070005u)
#define E_HANDLE static_cast<HRESULT>(0x80070006u)
#define E_OUTOFMEMORY static_cast<HRESULT>(0x8007000Eu)
#define E_INVALIDARG static_cast<HRESULT>(0x80070057u)
#define CLASS_E_NOAGGREGATION static_cast<HRESULT>(0x80040110u)
#define CLASS_E_CLASSNOTAVAILABLE static_cast<HRESULT>(0x80040111u)
#define REGDB_E_CLASSNOTREG static_cast<HRESULT>(0x80040154u)
#define DISP_E_MEMBERNOTFOUND static_cast<HRESULT>(0x80020003u)
#define DISP_E_UNKNOWNNAME static_cast<HRESULT>(0x80020006u)
#define DISP_E_TYPEMISMATCH static_cast<HRESULT>(0x80020005u)
#define DISP_E_BADINDEX static_cast<HRESULT>(0x8002000Bu)
#define TYPE_E_ELEMENTNOTFOUND static_cast<HRESULT>(0x8002802Bu)
#define TYPE_E_CANTLOADLIBRARY static_cast<HRESULT>(0x80029C4Au)
#define STG_E_INVALIDFUNCTION static_cast<HRESULT>(0x80030001u)
#define STG_E_MEDIUMFULL static_cast<HRESULT>(0x80030070u)
#define CO_E_RELEASED static_cast<HRESULT>(0x800401FFu)
#define OLE_E_BLANK static_cast<HRESULT>(0x80040007u)
#define OLE_E_NOTRUNNING static_cast<HRESULT>(0x80040005u)
#define DV_E_FORMATETC static_cast<HRESULT>(0x80040064u)
#define DV_E_TYMED static_cast<HRESULT>(0x80040069u)
#define DV_E_DVASPECT static_cast<HRESULT>(0x8004006Bu)
#define DV_E_LINDEX static_cast<HRESULT>(0x80040068u)
#define DATA_S_SAMEFORMATETC static_cast<HRESULT>(0x00040130)
#define CLIPBRD_E_CANT_OPEN static_cast<HRESULT>(0x800401D0u)
#define CLIPBRD_E_BAD_DATA static_cast<HRESULT>(0x800401D3u)
#define DRAGDROP_S_DROP static_cast<HRESULT>(0x00040100)
// Cancelling is a success code too, so SUCCEEDED cannot tell a drop from a cancel; compare the
// value itself. Only the severity bit separates it from DRAGDROP_E_ALREADYREGISTERED.
#define DRAGDROP_S_CANCEL static_cast<HRESULT>(0x00040101)
#define DRAGDROP_S_USEDEFAULTCURSORS static_cast<HRESULT>(0x00040102)
#define DRAGDROP_E_NOTREGISTERED static_cast<HRESULT>(0x80040100u)
#define DRAGDROP_E_ALREADYREGISTERED static_cast<HRESULT>(0x80040101u)
#define DRAGDROP_E_INVALIDHWND static_cast<HRESULT>(0x80040102u)

// Win32 error codes (GetLastError).
#define ERROR_SUCCESS 0L
#define NO_ERROR 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#define ERROR_INVALID_FLAGS 1004L
#define ERROR_CANT_RESOLVE_FILENAME 1921L

// COM basics every module needs.
typedef struct _GUID {
  // The first three fields are integers in machine byte order and Data4 is plain bytes, so on a
  // little-endian machine the memory order differs from the written form.
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
inline bool IsEqualGUID(REFGUID a, REFGUID b) {
  // Data4 is compared over exactly 8 bytes, so a zero byte inside it does not end the comparison.
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::char_traits<char>::compare(reinterpret_cast<const char*>(a.Data4),
                                         reinterpret_cast<const char*>(b.Data4), 8) == 0;
}
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)
inline bool operator==(const GUID& a, const GUID& b) { return IsEqualGUID(a, b); }
inline bool operator!=(const GUID& a, const GUID& b) { return !IsEqualGUID(a, b); }

// Root of the COM interfaces. Lifetime is by reference count: each holder pairs its AddRef with
// one Release and does not touch the pointer afterwards.
struct IUnknown {
  // By the COM contract a successful call hands out a reference that the caller must Release; an
  // unsupported interface gives E_NOINTERFACE and a null *ppvObject.
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;
  // Virtual so that an implementation deleting itself through a base pointer runs the full
  // destructor.
  virtual ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;
// The extern declaration gives this const external linkage; a namespace-scope const would
// otherwise be private to each source file.
extern "C" const IID IID_IUnknown;

extern "C" {
// Read it directly after the failing call, since a later call on the same thread may overwrite it.
DWORD GetLastError();
void SetLastError(DWORD err);
LPVOID CoTaskMemAlloc(SIZE_T cb);
// On failure it returns null and the old block stays valid and owned by the caller, so do not
// overwrite the only pointer to it. A null pv allocates a new block, and a zero size shrinks to
// one byte instead of freeing.
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
void CoTaskMemFree(LPVOID pv);
}

VELM_PLATFORM_API_END
