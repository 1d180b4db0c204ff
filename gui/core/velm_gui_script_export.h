// What libVelmGuiScript.so exports: its one entry, VelmGuiScriptApi, which the framework looks up by
// name when a window runs its first script. velm_gui_script.exports beside this header lists it.
#pragma once

#define VELM_GUI_SCRIPT_EXPORT __attribute__((visibility("default")))
