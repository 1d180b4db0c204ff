// What the library holds from its load to its unload: the system metrics read once, the cursors,
// the registered wheel message, the window-class atoms, the clipboard formats and the optional
// functions. `QuorProcessAttach` and `QuorProcessDetach` are the load and unload steps: the shared
// library runs them from its load constructor and unload destructor, a program that links the
// engine statically (the unit tests) from its test environment.
#pragma once
#include "win32.h"

// The optional functions the engine calls when they are available. They bind directly to the
// platform's functions (no library is loaded by name).
struct QuorOptionalFunctions {
  // Input method (the first row).
  LONG (*ImmGetCompositionStringA)(HIMC, DWORD, LPVOID, DWORD);
  HIMC (*ImmGetContext)(HWND);
  BOOL (*ImmSetCompositionFontA)(HIMC, struct tagLOGFONTA*);
  BOOL (*ImmSetCompositionWindow)(HIMC, LPCOMPOSITIONFORM);
  BOOL (*ImmReleaseContext)(HWND, HIMC);
  DWORD (*ImmGetProperty)(HKL, DWORD);
  BOOL (*ImmGetCandidateWindow)(HIMC, DWORD, LPCANDIDATEFORM);
  BOOL (*ImmSetCandidateWindow)(HIMC, LPCANDIDATEFORM);
  BOOL (*ImmNotifyIME)(HIMC, DWORD, DWORD, DWORD);
  HIMC (*ImmAssociateContext)(HWND, HIMC);
  UINT (*ImmGetVirtualKey)(HWND);
  BOOL (*ImmSetOpenStatus)(HIMC, BOOL);
  BOOL (*ImmGetConversionStatus)(HIMC, LPDWORD, LPDWORD);
  LRESULT (*ImmEscapeA)(HKL, HIMC, UINT, LPVOID);
  // Keyboard layouts (the second row): bound by the input layer once the platform has them.
  void* GetKeyboardLayout;
  void* GetKeyboardLayoutList;
  void* TranslateCharsetInfo;
  // The input-method style library: never available here.
  void* styleFunctions[9];
};

struct QuorLibraryState {
  HINSTANCE hinst = nullptr;
  BOOL fAttached = FALSE;
  BOOL fAttachFailed = FALSE;  // the load steps failed: the export refuses to make engines
  BOOL fOleInitialized = FALSE;
  // System metrics, read at load and again when the windowed host sees WM_NCCALCSIZE.
  COLORREF crWindowText = 0;
  LONG cxBorder = 0, cyBorder = 0;
  LONG cxHScroll = 0, cxVScroll = 0, cyHScroll = 0, cyVScroll = 0;
  LONG cxDoubleClk = 0, cyDoubleClk = 0;
  UINT doubleClickTime = 0;
  LONG xPerInchScreen = 96, yPerInchScreen = 96;
  BOOL fPaletteDevice = FALSE;
  LONG dxSelBar = 0;  // 8 device pixels in hundredths of a millimetre
  LONG sysFontAveCharWidth = 0, sysFontHeight = 0;
  // Cursors, loaded by the first engine that initialises.
  BOOL fCursorsLoaded = FALSE;
  HCURSOR hcurArrow = nullptr, hcurIBeam = nullptr, hcurSelBar = nullptr;
  UINT msgMouseWheel = 0;  // "MSWHEEL_ROLLMSG"
  DWORD platformId = 0, majorVersion = 0;
  int borderColorIndex = COLOR_WINDOWFRAME;
  ATOM atomWide = 0, atomNarrow = 0;
  // Clipboard formats registered by name.
  UINT cfRTF = 0, cfRTFAsText = 0, cfVelmQuor = 0, cfObjectDescriptor = 0, cfEmbeddedObject = 0,
       cfEmbedSource = 0, cfLinkSource = 0, cfRTFNoObjs = 0, cfTextAndObjects = 0, cfFileName = 0;
  QuorOptionalFunctions fn{};
  BOOL fHaveIME = FALSE, fHaveKeyboard = FALSE, fHaveIMEStyles = FALSE;
};

QuorLibraryState& QuorLib();

// The selection-bar cursor (resource 104 of the engine's module).
constexpr WORD kSelBarCursorId = 104;

// The load steps, in order; FALSE refuses the load. `hinst` is the engine's module.
BOOL QuorProcessAttach(HINSTANCE hinst);
// The unload steps.
void QuorProcessDetach();
// Reads the system metrics and the system font size.
void ReadSystemMetrics();
// Fills the optional-function table and its availability flags.
void BindOptionalFunctions();
// Loads the three cursors once per process.
void LoadEngineCursors();
// The module the engine's code lives in (the shared library, or the program that links it).
HINSTANCE QuorModuleHandle();
