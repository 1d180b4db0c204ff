// What libVelmGui.so offers a program: its entry points (start the framework, make a window from a
// layout, run the UI loop, finish a page picture's write on the way out) and their start-up
// parameters. The application-window interface a program implements is zu_gui_client.h; the
// framework's own settings and services are internal (gui/draw/zu_gui_services.h).
#pragma once
#include <cstdint>

#include "gui/public/velm_gui_export.h"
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

extern "C" {
VELM_GUI_EXPORT void ZuGuiInit(ZuGuiInitParams params);
// The fourth argument is not read.
VELM_GUI_EXPORT void ZuGuiCreateWindow(ZuGuiClient* client, const WCHAR* layout_name, HWND owner, int reserved = 0);
VELM_GUI_EXPORT void ZuGuiRun();
// On the way out, once the UI loop has ended: the page picture an apply of the page options is
// still writing (or still reading from the file chosen) to `path` is finished (written whole and
// given its name) within `within_ms`, or stopped, leaving nothing behind. 1: the file is there
// whole, and `settings` (when given, `settings_size` units with the ending 0) gets the arrangement
// to store with it; 0: it is not (no write for that path was under way, or it could not be finished
// in time). A null or empty path stops every write.
VELM_GUI_EXPORT int ZuGuiFinishPageImageWrite(const WCHAR* path, uint32_t within_ms, WCHAR* settings,
                                              uint32_t settings_size);
}
