/*
 * Builds and tears down the process-wide state that engines read. Metrics, handles and flags live
 * in one static record reached through QuorLib. Attach fills it step by step and sets the attached
 * flag near its end; the exported creation function refuses to make an engine while that flag is
 * clear. Detach releases the shared tables and clears the flag again. The cursors load separately,
 * on demand, and the selection-bar one needs the module handle that attach stores.
 */
#include "richtext/engine/library.h"

#include <dlfcn.h>

#include "richtext/engine/text_edit.h"
#include "richtext/format/font_cache.h"
#include "richtext/format/formats.h"
#include "richtext/host/win_host.h"
#include "richtext/input/selection.h"
#include "richtext/rtf/rtf_tables.h"
#include "richtext/store/word_break.h"

// The function-local static is built on the first call, so the load constructor can use it
// whatever the order of other static initialisers.
QuorLibraryState& QuorLib() {
  static QuorLibraryState s;
  return s;
}

HINSTANCE QuorModuleHandle() {
  Dl_info info{};
  // Looks up the module that contains this function's own address and uses its load base as the
  // handle; if the lookup fails, the program's main module stands in.
  if (dladdr(reinterpret_cast<void*>(&QuorModuleHandle), &info) && info.dli_fbase)
    return static_cast<HINSTANCE>(info.dli_fbase);
  return GetModuleHandleW(nullptr);
}

void ReadSystemMetrics() {
  QuorLibraryState& L = QuorLib();
  L.crWindowText = GetSysColor(COLOR_WINDOWTEXT);
  L.cxBorder = GetSystemMetrics(SM_CXBORDER);
  L.cyBorder = GetSystemMetrics(SM_CYBORDER);
  L.cxHScroll = GetSystemMetrics(SM_CXHSCROLL);
  L.cxVScroll = GetSystemMetrics(SM_CXVSCROLL);
  L.cyHScroll = GetSystemMetrics(SM_CYHSCROLL);
  L.cyVScroll = GetSystemMetrics(SM_CYVSCROLL);
  L.cxDoubleClk = GetSystemMetrics(SM_CXDOUBLECLK);
  L.cyDoubleClk = GetSystemMetrics(SM_CYDOUBLECLK);
  L.doubleClickTime = GetDoubleClickTime();
  HDC hdc = GetDC(nullptr);
  if (hdc) {
    L.xPerInchScreen = GetDeviceCaps(hdc, LOGPIXELSX);
    L.yPerInchScreen = GetDeviceCaps(hdc, LOGPIXELSY);
    L.fPaletteDevice = GetDeviceCaps(hdc, SIZEPALETTE) == 256;
    HGDIOBJ old = SelectObject(hdc, GetStockObject(SYSTEM_FONT));
    TEXTMETRICW tm = {};
    if (GetTextMetricsW(hdc, &tm)) {
      L.sysFontAveCharWidth = tm.tmAveCharWidth;
      L.sysFontHeight = tm.tmHeight;
    }
    // The stock font must leave the DC before the DC is released.
    if (old) SelectObject(hdc, old);
    ReleaseDC(nullptr, hdc);
  }
  // Without a screen DC the resolution becomes 96, which also keeps the divisor below above zero.
  if (L.xPerInchScreen <= 0) L.xPerInchScreen = 96;
  if (L.yPerInchScreen <= 0) L.yPerInchScreen = 96;
  // At 96 pixels per inch this is 8 * 2540 / 96, rounded to 212.
  L.dxSelBar = MulDiv(8, 2540, L.xPerInchScreen);
}

void BindOptionalFunctions() {
  QuorLibraryState& L = QuorLib();
  QuorOptionalFunctions& f = L.fn;
  // Input method: the platform's own functions.
  f.ImmGetCompositionStringA = &::ImmGetCompositionStringA;
  f.ImmGetContext = &::ImmGetContext;
  f.ImmSetCompositionFontA = &::ImmSetCompositionFontA;
  f.ImmSetCompositionWindow = &::ImmSetCompositionWindow;
  f.ImmReleaseContext = &::ImmReleaseContext;
  f.ImmGetProperty = &::ImmGetProperty;
  f.ImmGetCandidateWindow = &::ImmGetCandidateWindow;
  f.ImmSetCandidateWindow = &::ImmSetCandidateWindow;
  f.ImmNotifyIME = &::ImmNotifyIME;
  f.ImmAssociateContext = &::ImmAssociateContext;
  f.ImmGetVirtualKey = &::ImmGetVirtualKey;
  f.ImmSetOpenStatus = &::ImmSetOpenStatus;
  f.ImmGetConversionStatus = &::ImmGetConversionStatus;
  f.ImmEscapeA = &::ImmEscapeA;
  L.fHaveIME = TRUE;
  // Keyboard layouts.
  f.GetKeyboardLayout = reinterpret_cast<void*>(&::GetKeyboardLayout);
  f.GetKeyboardLayoutList = reinterpret_cast<void*>(&::GetKeyboardLayoutList);
  f.TranslateCharsetInfo = reinterpret_cast<void*>(&::TranslateCharsetInfo);
  L.fHaveKeyboard = f.GetKeyboardLayout && f.GetKeyboardLayoutList && f.TranslateCharsetInfo;
  // The input-method style library does not exist here.
  L.fHaveIMEStyles = FALSE;
}

void LoadEngineCursors() {
  QuorLibraryState& L = QuorLib();
  // Check and load happen under one lock, so engines initialising on two threads cannot both load
  // the cursors.
  std::lock_guard<std::recursive_mutex> lock(QuorGlobalLock());
  if (L.fCursorsLoaded) return;
  L.hcurArrow = LoadCursorW(nullptr, IDC_ARROW);
  L.hcurIBeam = LoadCursorW(nullptr, IDC_IBEAM);
  L.hcurSelBar = LoadCursorW(L.hinst, MAKEINTRESOURCEW(kSelBarCursorId));
  L.fCursorsLoaded = TRUE;
}

namespace {
void RegisterClipboardFormats() {
  QuorLibraryState& L = QuorLib();
  L.cfRTF = RegisterClipboardFormatA("Rich Text Format");
  L.cfRTFAsText = RegisterClipboardFormatA("RTF As Text");
  L.cfVelmQuor = RegisterClipboardFormatA("VELMQUOR");
  L.cfObjectDescriptor = RegisterClipboardFormatA("Object Descriptor");
  L.cfEmbeddedObject = RegisterClipboardFormatA("Embedded Object");
  L.cfEmbedSource = RegisterClipboardFormatA("Embed Source");
  L.cfLinkSource = RegisterClipboardFormatA("Link Source");
  L.cfRTFNoObjs = RegisterClipboardFormatA("Rich Text Format Without Objects");
  L.cfTextAndObjects = RegisterClipboardFormatA("RichEdit Text and Objects");
  L.cfFileName = RegisterClipboardFormatA("FileName");
}
}  // namespace

BOOL QuorProcessAttach(HINSTANCE hinst) {
  QuorLibraryState& L = QuorLib();
  // 1. The critical section of the shared tables lives as long as the process.
  QuorGlobalLock();
  // 2. OLE.
  if (FAILED(OleInitialize(nullptr))) return FALSE;
  // Detach calls OleUninitialize only when this is set, which keeps the two OLE calls balanced.
  L.fOleInitialized = TRUE;
  // 3. Every wide function exists on this platform: there is no narrow function layer to select.
  // 4. System metrics.
  ReadSystemMetrics();
  // 5. Clipboard formats.
  RegisterClipboardFormats();
  // 6. The shared format caches (their failure does not stop the load).
  CreateFormatCaches();
  // 7. Optional functions.
  BindOptionalFunctions();
  // 8. Word-break tables.
  if (!BuildWordBreakTables()) {
    // The module handle is not stored yet at this point, so detach skips the window classes, which
    // are registered only later.
    QuorProcessDetach();
    return FALSE;
  }
  // 9. The wheel message, the module, the system version and the border colour.
  L.msgMouseWheel = RegisterWindowMessageA("MSWHEEL_ROLLMSG");
  L.hinst = hinst;
  OSVERSIONINFOA vi = {};
  vi.dwOSVersionInfoSize = sizeof(vi);
  if (GetVersionExA(&vi)) {
    L.platformId = vi.dwPlatformId;
    L.majorVersion = vi.dwMajorVersion;
  }
  // If the version query failed, majorVersion is still 0 and the plain window-frame colour is
  // chosen.
  L.borderColorIndex = L.majorVersion >= 4 ? COLOR_3DDKSHADOW : COLOR_WINDOWFRAME;
  // 10. The window classes; the result does not matter.
  RegisterWindowClasses();
  L.fAttached = TRUE;
  return TRUE;
}

void QuorProcessDetach() {
  QuorLibraryState& L = QuorLib();
  GetFontCache().FreeAll();
  ReleaseCharsetFormats();
  DestroyFormatCaches();
  // The text object model's type information is released here once that model exists.
  FreeWordBreakTables();
  FreeFontSubstitutes();
  if (L.fOleInitialized) OleUninitialize();
  L.fOleInitialized = FALSE;
  if (L.hinst) UnregisterWindowClasses();
  // Cleared together with the flags below, so a second detach skips OLE and the window classes.
  L.hinst = nullptr;
  L.fCursorsLoaded = FALSE;
  L.fAttached = FALSE;
}

extern "C" HRESULT VelmQuor(IUnknown* punkOuter, IVelmQuor* host, IUnknown** ppUnk) {
  if (!ppUnk) return E_INVALIDARG;
  *ppUnk = nullptr;
  if (!QuorLib().fAttached) return E_FAIL;
  auto* ped = new CTxtEdit(punkOuter, host);
  if (!ped) return E_OUTOFMEMORY;
  // An engine whose initialisation fails is deleted here, and the caller's pointer stays null.
  if (!ped->Init()) {
    delete ped;
    return E_FAIL;
  }
  *ppUnk = ped->GetIdentity();
  return S_OK;
}
