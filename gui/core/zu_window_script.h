// The script context of one framework window: a JavaScript context whose global object "window"
// has the function "excCmd" (runs a widget command through the window handle) and the property
// "onload" (keeps a function the window calls once it is shown).
//
// One script platform serves the whole process: the first window script starts it on the UI thread
// and it is kept to the end, since the engine cannot start twice. Every window has an isolate of its
// own, with its own limits: 64 MB of heap, 2 s of the thread's processor time for one run (time
// spent in the window's commands not counted; 10 s of wall time at most; no blocking Atomics.wait)
// and 64 MB of array buffers (an allocation past it fails in the script). A script that
// reaches the heap limit or runs past its time is stopped and reported like a script error; the
// window goes on, without scripts from then on (so a layout cannot stall its window once for every
// copy of a runaway script it includes). The context and the onload function are kept as persistent
// handles; every entry from C++ opens its own handle scope, enters the context and catches
// exceptions, and leaves the context again.
//
// The engine is large and most windows never run a script, so its code lives in a module of its
// own, libVelmGuiScript.so beside libVelmGui.so (zu_window_script_v8.cpp), loaded with the first
// script context a window makes. Without the module a script does not run and says why.
#pragma once
#include <memory>
#include <string>

class ZuWidgetWindowImpl;
class ZuGuiArgs;

// What the script module hands out (VelmGuiScriptApi); a context is the module's own object.
inline constexpr int kZuScriptModuleVersion = 1;
struct ZuScriptModuleApi {
  int version;
  void* (*create)(ZuWidgetWindowImpl* window);
  void (*destroy)(void* context);
  bool (*execute)(void* context, const std::string& source, const std::string& origin, bool print_result,
                  bool report_errors);
  void (*call_onload)(void* context);
  bool (*has_onload)(void* context);
  void (*detach_window)(void* context);
};

class ZuWindowScript {
 public:
  explicit ZuWindowScript(ZuWidgetWindowImpl* window);
  ~ZuWindowScript();
  ZuWindowScript(const ZuWindowScript&) = delete;
  ZuWindowScript& operator=(const ZuWindowScript&) = delete;

  // Compiles and runs UTF-8 source under the origin name. A result other than undefined is printed
  // ("%s\n") when print_result is set; errors are printed when report_errors is set. False on error.
  bool ExecuteScript(const std::string& source, const std::string& origin, bool print_result, bool report_errors);
  // Calls the stored onload function with the global object as receiver; errors are reported.
  void CallOnload();
  bool HasOnload() const;
  // The window the script's calls reach; null once the window object goes.
  void DetachWindow();

 private:
  const ZuScriptModuleApi* api_ = nullptr;
  void* context_ = nullptr;
};
