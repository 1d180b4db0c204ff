// The framework's exported entry points, its start-up settings and the process-wide services of the
// UI context: UI-thread test, UI-loop holder, screen scale, cursors, skin directory, clipboard.
#pragma once
#include <cstdint>
#include <string>

#include "gui/core/velm_gui_export.h"
#include "win32.h"

class ZuGuiClient;

// Passed by value from the application; every deliverable is built against this declaration.
struct ZuGuiInitParams {
  uint8_t use_package = 0;        // 1: resources from the package file, 0: from the skin folder
  uint8_t load_private_font = 0;  // 1: load the private font file on old systems
  uint8_t dpi_aware = 0;          // 1: declare the process DPI-aware (not stored)
  const WCHAR* package_name = nullptr;
  const WCHAR* second_name = nullptr;
  const WCHAR* third_name = nullptr;
};

struct GuiSettings {
  uint8_t use_package = 0;
  uint8_t load_private_font = 0;
  uint8_t has_package_name = 0;
  uint8_t has_second_name = 0;
  uint8_t has_third_name = 0;
  std::u16string package_name;
  std::u16string second_name;
  std::u16string third_name;
  void Assign(const ZuGuiInitParams& params);
};

extern "C" {
VELM_GUI_EXPORT void ZuGuiInit(ZuGuiInitParams params);
// The fourth argument is not read.
VELM_GUI_EXPORT void ZuGuiCreateWindow(ZuGuiClient* client, const WCHAR* layout_name, HWND owner, int reserved = 0);
VELM_GUI_EXPORT void ZuGuiRun();
}

void StoreGuiSettings(const ZuGuiInitParams& params);
GuiSettings* GetGuiSettings();
bool GetUseResourcePackage();
bool GetLoadPrivateFont();
// The configured package name, or "res.dat".
std::u16string GetPackageName();

// The executable's folder with a trailing '/', plus "skin/" when resources come from the folder.
std::string GetSkinDirectory();
// The executable's folder with a trailing '/'.
std::u16string GetModuleDirectoryW();

class ScreenScale {
 public:
  void Compute();
  // Always false: no size, text or image of the framework is scaled.
  bool IsHighDpi() const { return false; }
  bool high_dpi() const { return high_dpi_; }
  double factor() const { return factor_; }
  // Tests compute from a given resolution.
  void ComputeFromDpi(int logical_pixels_per_inch);

 private:
  bool high_dpi_ = false;
  double factor_ = 1.0;
};
ScreenScale* GetDpiScale();

// The library's cursors (resources 109, 110, 113), each loaded once; null when the library does not
// lie beside the executable (callers then use the system sizing cursors).
HCURSOR LoadSizeWECursor();
HCURSOR LoadSizeNSCursor();
HCURSOR LoadDragCursor();
// Puts the text on the clipboard as CF_TEXT in the ANSI code page.
bool CopyTextToClipboard(HWND owner, const WCHAR* text);
// Tells the user that no UI loop exists.
void ShowNoUiLoopMessage();

// The framework library's module, looked up as "VelmGui.dll" in the executable's folder (null when
// the library does not lie there). A program that carries the framework in itself (tests and
// benchmarks link VelmGuiCore) is its own framework module: its resources are embedded there.
HMODULE GetFrameworkModule();
// True when the framework's code is part of the program rather than of libVelmGui.so.
bool IsFrameworkInProgram();
