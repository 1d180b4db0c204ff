// The window handle an application receives for one framework window: commands and event bindings
// on elements found by id, posted tasks, the UI-thread test. ZuWidgetWindowImpl implements it.
#pragma once
#include "common/zu_object.h"
#include "win32.h"

class ZuGuiArgs;

class ZuWidgetWindow {
 public:
  virtual HWND GetHWND() = 0;
  // The argument is not read.
  virtual void Close(int reserved = 0) = 0;
  virtual void Spare1(int) = 0;
  virtual void Spare4(int, int, int, int) = 0;
  // The layer id may be null; ids and the command are zero-terminated wide strings.
  virtual void ExecCmd(const WCHAR* layer_id, const WCHAR* element_id, const WCHAR* command, ZuGuiArgs* args) = 0;
  virtual void AddEventHandler(const WCHAR* layer_id, const WCHAR* element_id, const WCHAR* event,
                               ZuGuiEventHandler* handler) = 0;
  // Takes ownership of the task.
  virtual void PostTask(ZuGuiTask* task) = 0;
  virtual bool IsUiThread() = 0;
  // The argument is not read.
  virtual int ShowMessageBox(int reserved = 0) = 0;
  virtual ~ZuWidgetWindow() = default;
};
