// What libVelmGui.so exports: the framework's entry points (ZuGuiInit, ZuGuiCreateWindow, ZuGuiRun)
// and the application-window interface the program implements (ZuGuiClient). The library is built with
// hidden visibility; everything else - widgets, the factory, the window code, and the library's own
// copy of the argument bags - stays inside it. velm_gui.exports beside this header lists what the
// library may export; tests/exports checks it. Tests reach the rest through VelmGuiCore.
#pragma once

#define VELM_GUI_EXPORT __attribute__((visibility("default")))
