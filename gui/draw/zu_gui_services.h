// The framework's start-up settings, as ZuGuiInit stored them, and the process-wide services every
// part of the library reads: the executable's and the skin's folders, the screen scale, the library's
// cursors, the clipboard text, and the library's own module. Internal to the library.
#pragma once
#include <string>

#include "gui/public/zu_gui_init.h"
#include "win32.h"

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
