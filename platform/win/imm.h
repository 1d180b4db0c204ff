// Input methods: one input context per window over the backend's text-input and pre-edit events.
// The window gets WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION (GCS_COMPSTR while composing,
// GCS_RESULTSTR on commit), WM_IME_ENDCOMPOSITION, WM_IME_NOTIFY, and WM_IME_CHAR / WM_CHAR from the
// default handling. The desktop's input method draws nothing of its own here: the pre-edit text is
// the window's to draw at the caret (IME_PROP_AT_CARET), candidates are the desktop's.
#pragma once
#include "win/types.h"

#include <string>
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN


#define WM_IME_STARTCOMPOSITION 0x010D
#define WM_IME_ENDCOMPOSITION 0x010E
#define WM_IME_COMPOSITION 0x010F
#define WM_IME_KEYLAST 0x010F
#define WM_IME_SETCONTEXT 0x0281
#define WM_IME_NOTIFY 0x0282
#define WM_IME_CONTROL 0x0283
#define WM_IME_COMPOSITIONFULL 0x0284
#define WM_IME_SELECT 0x0285
#define WM_IME_CHAR 0x0286
#define WM_IME_REQUEST 0x0288
#define WM_IME_KEYDOWN 0x0290
#define WM_IME_KEYUP 0x0291
#define WM_INPUTLANGCHANGE 0x0051
#ifndef VK_PROCESSKEY
#define VK_PROCESSKEY 0xE5
#endif

// Composition string parts.
#define GCS_COMPREADSTR 0x0001
#define GCS_COMPREADATTR 0x0002
#define GCS_COMPREADCLAUSE 0x0004
#define GCS_COMPSTR 0x0008
#define GCS_COMPATTR 0x0010
#define GCS_COMPCLAUSE 0x0020
#define GCS_CURSORPOS 0x0080
#define GCS_DELTASTART 0x0100
#define GCS_RESULTREADSTR 0x0200
#define GCS_RESULTREADCLAUSE 0x0400
#define GCS_RESULTSTR 0x0800
#define GCS_RESULTCLAUSE 0x1000
#define CS_INSERTCHAR 0x2000
#define CS_NOMOVECARET 0x4000
#define IMM_ERROR_NODATA (-1)
#define IMM_ERROR_GENERAL (-2)

#define ATTR_INPUT 0x00
#define ATTR_TARGET_CONVERTED 0x01
#define ATTR_CONVERTED 0x02
#define ATTR_TARGET_NOTCONVERTED 0x03

// Composition and candidate window styles.
#define CFS_DEFAULT 0x0000
#define CFS_RECT 0x0001
#define CFS_POINT 0x0002
#define CFS_FORCE_POSITION 0x0020
#define CFS_CANDIDATEPOS 0x0040
#define CFS_EXCLUDE 0x0080

// ImmNotifyIME
#define NI_OPENCANDIDATE 0x0010
#define NI_CLOSECANDIDATE 0x0011
#define NI_SELECTCANDIDATESTR 0x0012
#define NI_CHANGECANDIDATELIST 0x0013
#define NI_COMPOSITIONSTR 0x0015
#define CPS_COMPLETE 0x0001
#define CPS_CONVERT 0x0002
#define CPS_REVERT 0x0003
#define CPS_CANCEL 0x0004

// WM_IME_NOTIFY
#define IMN_CLOSESTATUSWINDOW 0x0001
#define IMN_OPENSTATUSWINDOW 0x0002
#define IMN_CHANGECANDIDATE 0x0003
#define IMN_CLOSECANDIDATE 0x0004
#define IMN_OPENCANDIDATE 0x0005
#define IMN_SETCONVERSIONMODE 0x0006
#define IMN_SETSENTENCEMODE 0x0007
#define IMN_SETOPENSTATUS 0x0008
#define IMN_SETCANDIDATEPOS 0x0009
#define IMN_SETCOMPOSITIONFONT 0x000A
#define IMN_SETCOMPOSITIONWINDOW 0x000B
#define IMN_SETSTATUSWINDOWPOS 0x000C
#define IMN_GUIDELINE 0x000D
#define IMN_PRIVATE 0x000E

// ImmGetProperty
#define IGP_GETIMEVERSION (static_cast<DWORD>(-4))
#define IGP_PROPERTY 0x00000004
#define IGP_CONVERSION 0x00000008
#define IGP_SENTENCE 0x0000000c
#define IGP_UI 0x00000010
#define IGP_SETCOMPSTR 0x00000014
#define IGP_SELECT 0x00000018
#define IME_PROP_AT_CARET 0x00010000
#define IME_PROP_SPECIAL_UI 0x00020000
#define IME_PROP_CANDLIST_START_FROM_1 0x00040000
#define IME_PROP_UNICODE 0x00080000
#define IME_PROP_COMPLETE_ON_UNSELECT 0x00100000

// Conversion modes (none of them is offered: the desktop's input method has its own).
#define IME_CMODE_ALPHANUMERIC 0x0000
#define IME_CMODE_NATIVE 0x0001
#define IME_CMODE_KATAKANA 0x0002
#define IME_CMODE_FULLSHAPE 0x0008
#define IME_SMODE_NONE 0x0000

// ImmEscape
#define IME_ESC_QUERY_SUPPORT 0x0003
#define IME_ESC_HANJA_MODE 0x1008

// ImmAssociateContextEx
#define IACE_CHILDREN 0x0001
#define IACE_DEFAULT 0x0010
#define IACE_IGNORENOCONTEXT 0x0020

// WM_IME_SETCONTEXT lParam
#define ISC_SHOWUICOMPOSITIONWINDOW 0x80000000u
#define ISC_SHOWUIALLCANDIDATEWINDOW 0x0000000Fu

typedef struct tagCOMPOSITIONFORM {
  DWORD dwStyle;
  POINT ptCurrentPos;
  RECT rcArea;
} COMPOSITIONFORM, *LPCOMPOSITIONFORM;

typedef struct tagCANDIDATEFORM {
  DWORD dwIndex;
  DWORD dwStyle;
  POINT ptCurrentPos;
  RECT rcArea;
} CANDIDATEFORM, *LPCANDIDATEFORM;

struct tagLOGFONTA;
struct tagLOGFONTW;

extern "C" {
HIMC ImmGetContext(HWND hWnd);
BOOL ImmReleaseContext(HWND hWnd, HIMC hIMC);
HIMC ImmCreateContext();
BOOL ImmDestroyContext(HIMC hIMC);
// Gives the window another context (null: input methods off for it); answers the previous one.
HIMC ImmAssociateContext(HWND hWnd, HIMC hIMC);
BOOL ImmAssociateContextEx(HWND hWnd, HIMC hIMC, DWORD dwFlags);
// Bytes copied (or needed, when dwBufLen is 0); GCS_CURSORPOS answers the cursor position itself.
LONG ImmGetCompositionStringW(HIMC hIMC, DWORD dwIndex, LPVOID lpBuf, DWORD dwBufLen);
LONG ImmGetCompositionStringA(HIMC hIMC, DWORD dwIndex, LPVOID lpBuf, DWORD dwBufLen);
BOOL ImmSetCompositionWindow(HIMC hIMC, LPCOMPOSITIONFORM lpCompForm);
BOOL ImmGetCompositionWindow(HIMC hIMC, LPCOMPOSITIONFORM lpCompForm);
BOOL ImmSetCandidateWindow(HIMC hIMC, LPCANDIDATEFORM lpCandidate);
BOOL ImmGetCandidateWindow(HIMC hIMC, DWORD dwIndex, LPCANDIDATEFORM lpCandidate);
BOOL ImmSetCompositionFontA(HIMC hIMC, struct tagLOGFONTA* lplf);
BOOL ImmSetCompositionFontW(HIMC hIMC, struct tagLOGFONTW* lplf);
BOOL ImmNotifyIME(HIMC hIMC, DWORD dwAction, DWORD dwIndex, DWORD dwValue);
BOOL ImmGetOpenStatus(HIMC hIMC);
BOOL ImmSetOpenStatus(HIMC hIMC, BOOL fOpen);
BOOL ImmGetConversionStatus(HIMC hIMC, LPDWORD lpfdwConversion, LPDWORD lpfdwSentence);
BOOL ImmSetConversionStatus(HIMC hIMC, DWORD fdwConversion, DWORD fdwSentence);
DWORD ImmGetProperty(HKL hKL, DWORD fdwIndex);
BOOL ImmIsIME(HKL hKL);
UINT ImmGetVirtualKey(HWND hWnd);
LRESULT ImmEscapeA(HKL hKL, HIMC hIMC, UINT uEscape, LPVOID lpData);
LRESULT ImmEscapeW(HKL hKL, HIMC hIMC, UINT uEscape, LPVOID lpData);
}

namespace velm {

// What the display backend does for the input-method layer.
class ImeBackend {
 public:
  virtual ~ImeBackend() = default;
  // Where the pre-edit and candidates should appear, in the window's client coordinates.
  virtual void SetInputRect(HWND hwnd, const RECT& rect) = 0;
  // Drop the desktop's pending composition (after a completed or cancelled one).
  virtual void ResetComposition(HWND hwnd) = 0;
  // The desktop's input method on or off for the window (its context is open, or closed / removed).
  // Typed characters keep reaching the window either way, as plain WM_CHAR input when off.
  virtual void EnableTextInput(HWND hwnd, bool on) = 0;
};
// Not owned; nullptr removes it.
void SetImeBackend(ImeBackend* backend);

// Events from the backend, for the window that has the keyboard focus. A pre-edit text (empty when
// the desktop's input method dropped it) with the cursor position in UTF-16 units; a committed text.
// Both answer false when the window has no open input context (the caller then delivers committed
// text as plain WM_CHAR input).
bool ImeOnPreedit(HWND hwnd, const std::u16string& text, int cursor);
bool ImeOnCommit(HWND hwnd, const std::u16string& text);
// Whether a composition is under way for the window (its committed text then goes to ImeOnCommit).
bool ImeIsComposing(HWND hwnd);

// Drops the window's contexts (the window area calls this when a window is destroyed).
void ImeForgetWindow(HWND hwnd);

// The default handling of WM_IME_* messages, for DefWindowProcW: WM_IME_COMPOSITION with a result
// sends WM_IME_CHAR per UTF-16 unit, WM_IME_CHAR sends WM_CHAR. True when the message is an IME
// message (its result is in *result).
bool ImeDefWindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result);

}  // namespace velm

VELM_PLATFORM_API_END
