// USER: window classes, windows, the per-thread message queue, timers.
#pragma once
#include "win/types.h"
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

// --- Messages ---
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_GETMINMAXINFO 0x0024
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NEXTDLGCTL 0x0028
#define WM_NOTIFY 0x004E
#define WM_INPUTLANGCHANGEREQUEST 0x0050
#define WM_CONTEXTMENU 0x007B
#define WM_STYLECHANGING 0x007C
#define WM_STYLECHANGED 0x007D
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_DEADCHAR 0x0103
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_KEYLAST 0x0109
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSEWHEEL 0x020A
#define WM_MOUSELAST 0x020E
#define WM_CAPTURECHANGED 0x0215
#define WM_DROPFILES 0x0233
#define WM_MOUSEHOVER 0x02A1
#define WM_MOUSELEAVE 0x02A3
#define WM_USER 0x0400
#define WM_APP 0x8000

// --- Dialog codes (WM_GETDLGCODE) and the dialog manager's messages ---
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_WANTCHARS 0x0080
#define DM_GETDEFID (WM_USER + 0)
#define DC_HASDEFID 0x534B

// --- Window styles ---
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_APPWINDOW 0x00040000L
#define WS_EX_LAYERED 0x00080000
#define WS_EX_NOACTIVATE 0x08000000L

// --- Class styles ---
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_GLOBALCLASS 0x4000
#define CS_DROPSHADOW 0x00020000

// --- Window longs ---
#define GWL_WNDPROC (-4)
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWL_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWL_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
#define GWL_USERDATA (-21)

// --- Special window handles ---
#define HWND_MESSAGE (reinterpret_cast<HWND>(static_cast<intptr_t>(-3)))
#define HWND_BROADCAST (reinterpret_cast<HWND>(static_cast<intptr_t>(0xffff)))
#define HWND_TOP (reinterpret_cast<HWND>(static_cast<intptr_t>(0)))
#define HWND_BOTTOM (reinterpret_cast<HWND>(static_cast<intptr_t>(1)))
#define HWND_TOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-2)))

#define CW_USEDEFAULT (static_cast<int>(0x80000000))
#define MAKEINTATOM(i) (reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(r) ((reinterpret_cast<ULONG_PTR>(r) >> 16) == 0)

// --- Queue ---
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002
#define USER_TIMER_MINIMUM 0x0000000A
#define USER_TIMER_MAXIMUM 0x7FFFFFFF

// --- Errors of this area ---
#define ERROR_INVALID_INDEX 1413L
#define ERROR_TLW_WITH_WSCHILD 1406L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_CLASS_HAS_WINDOWS 1412L
#define ERROR_INVALID_THREAD_ID 1444L
#define ERROR_MESSAGE_SYNC_ONLY 1159L

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// Win32 passes the window, WM_TIMER, the timer id and the current tick time, in that order.
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

typedef struct tagMSG {
  // Null for a message posted to a thread instead of a window; DispatchMessageW has no procedure
  // to call for it, so the loop must handle it itself.
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  // Milliseconds in 32 bits, which wrap after about 49.7 days.
  DWORD time;
  // The cursor in screen coordinates when the message was posted, unlike the client coordinates
  // that most mouse messages carry in lParam.
  POINT pt;
} MSG, *PMSG, *LPMSG;

typedef struct tagWNDCLASSW {
  UINT style;
  // Called for every window of the class, so state of a single window belongs in GWLP_USERDATA,
  // the extra bytes or a property.
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  // Extra bytes for each window, reached with non-negative indexes in GetWindowLongPtrW; the
  // negative indexes are the GWL and GWLP constants.
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  // Either a string or an atom made with MAKEINTATOM, so test IS_INTRESOURCE before reading it as
  // text.
  LPCWSTR lpszClassName;
} WNDCLASSW, *LPWNDCLASSW;

// Differs from WNDCLASSW only in the two string types. Registering through it also decides which
// creation record the window procedure receives.
typedef struct tagWNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
} WNDCLASSA, *LPWNDCLASSA;

// The leading cbSize shifts the later fields, so a pointer to this cannot be cast to WNDCLASSW.
typedef struct tagWNDCLASSEXW {
  // Win32 callers set this to sizeof(WNDCLASSEXW) before the call; it tells the callee which
  // layout it was given.
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
} WNDCLASSEXW, *LPWNDCLASSEXW;

// Arrives in the lParam of WM_NCCREATE and WM_CREATE. The fields run in the reverse order of the
// CreateWindowExW parameters, so height comes before width and y before x; take care with
// positional initialisers.
typedef struct tagCREATESTRUCTW {
  // The last argument of CreateWindowExW, unchanged. Window procedures commonly store it in
  // GWLP_USERDATA during WM_NCCREATE, so that later messages can find their object.
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  // For a child window Win32 uses this slot for the control id instead of a menu.
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  // Signed, so a style with WS_POPUP (0x80000000) is negative here; test bits with a mask, not by
  // comparing size.
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTW, *LPCREATESTRUCTW;

// Narrow creation record: what a class registered with RegisterClassA receives with WM_NCCREATE and
// WM_CREATE (names in UTF-8).
typedef struct tagCREATESTRUCTA {
  // The field order must stay the same as in CREATESTRUCTW; only the two name pointers differ in
  // type.
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTA, *LPCREATESTRUCTA;

// Header of every WM_NOTIFY record.
typedef struct tagNMHDR {
  // Larger notification records start with this header, so a handler reads code first and only
  // then casts lParam to the full record.
  HWND hwndFrom;
  // Pointer-sized because some controls put a window handle here instead of a small number.
  UINT_PTR idFrom;
  // Unsigned, although the common controls define their codes as negative numbers; compare after a
  // cast to UINT.
  UINT code;
} NMHDR, *LPNMHDR;

// Comes in the lParam of WM_STYLECHANGING and WM_STYLECHANGED, with GWL_STYLE or GWL_EXSTYLE in
// wParam. During WM_STYLECHANGING the procedure may edit styleNew to alter the result.
typedef struct tagSTYLESTRUCT {
  DWORD styleOld;
  DWORD styleNew;
} STYLESTRUCT, *LPSTYLESTRUCT;

extern "C" {

// Classes.
ATOM RegisterClassW(const WNDCLASSW* wc);
ATOM RegisterClassA(const WNDCLASSA* wc);
ATOM RegisterClassExW(const WNDCLASSEXW* wc);
// Win32 refuses this while windows of the class still exist, so destroy them first.
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE instance);
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR class_name, LPWNDCLASSEXW wc);
int GetClassNameW(HWND hwnd, LPWSTR buffer, int max_count);
// The same name yields the same number throughout a session, but the number is known only at run
// time, so it cannot be a case label.
UINT RegisterWindowMessageW(LPCWSTR name);
UINT RegisterWindowMessageA(LPCSTR name);

// Windows.
HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// Names in UTF-8. A class registered with RegisterClassA gets a CREATESTRUCTA with either function.
HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// In Win32 only the thread that created the window may destroy it. Children go with it, and
// WM_NCDESTROY is the last message a window gets, which makes it the place to free attached state.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
HWND GetParent(HWND hwnd);
// The return value is the thread id; the process id comes through the pointer, which may be null
// in Win32.
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD process_id);
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
// Returns the previous value, and 0 can be either that value or a failure. To tell them apart,
// call SetLastError(0) first and check GetLastError afterwards.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
// Returns 32 bits, which would cut a pointer on a 64-bit build; use GetWindowLongPtrW for
// procedures, user data and handles.
LONG GetWindowLongW(HWND hwnd, int index);
LONG SetWindowLongW(HWND hwnd, int index, LONG value);
LONG GetWindowLongA(HWND hwnd, int index);
LONG SetWindowLongA(HWND hwnd, int index, LONG value);
BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data);
HANDLE GetPropW(HWND hwnd, LPCWSTR name);
// Hands back the stored value and drops the entry; whatever the value points to remains the
// caller's to free.
HANDLE RemovePropW(HWND hwnd, LPCWSTR name);
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
// max_count includes the terminating null, while GetWindowTextLengthW leaves it out: text of 5
// units needs a buffer of 6.
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int max_count);
int GetWindowTextLengthW(HWND hwnd);
// Use this to pass messages on to a procedure that was replaced with GWLP_WNDPROC, because Win32
// does not promise that the saved value is directly callable.
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

// Message queue.
BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filter_min, UINT filter_max);
// Does not wait: FALSE means nothing matched. Without PM_REMOVE the message stays queued and the
// next call finds it again. Two zero filters let all messages through.
BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove);
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove);
// Returns before the message is handled, so lParam must not point to the caller's stack; allocated
// data passes to the receiver only if this succeeds.
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
BOOL PostThreadMessageW(DWORD thread_id, UINT msg, WPARAM wparam, LPARAM lparam);
// Waits for the procedure's result. For a window of the calling thread it is a direct call that
// bypasses the queue, so the procedure can be re-entered.
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT DispatchMessageW(const MSG* msg);
// Belongs before DispatchMessageW in the loop: it posts WM_CHAR for a key press and leaves the key
// message itself unchanged.
BOOL TranslateMessage(const MSG* msg);
// Returns at once; the loop ends when GetMessageW meets WM_QUIT and returns 0, with the exit code
// in wParam.
void PostQuitMessage(int exit_code);
BOOL WaitMessage();
// Wraps like MSG.time, so measure intervals by unsigned subtraction: 0x00000005 - 0xFFFFFFFB is
// 10.
DWORD GetMessageTime();

// Timers.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc);
// Win32 does not remove WM_TIMER messages that are already queued, so a handler may still see one
// after this call.
BOOL KillTimer(HWND hwnd, UINT_PTR id);

}  // extern "C"

#include "win/user_display.h"

VELM_PLATFORM_API_END
