// The script context of one framework window: a JavaScript context whose global object "window"
// has the function "excCmd" (runs a widget command through the window handle) and the property
// "onload" (keeps a function the window calls once it is shown).
//
// One script engine (platform and isolate) serves the whole process: the first window object makes
// it on the UI thread and it is kept to the end, since the engine cannot start twice. A context and
// the onload function are kept as persistent handles; every entry from C++ opens its own handle
// scope, enters the context and catches exceptions, and leaves the context again.
//
// The engine's code is compiled apart (zu_window_script_v8.cpp) so that nothing else includes it.
#pragma once
#include <memory>
#include <string>

class ZuWidgetWindowImpl;
class ZuGuiArgs;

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

  struct State;

 private:
  std::unique_ptr<State> state_;
};
