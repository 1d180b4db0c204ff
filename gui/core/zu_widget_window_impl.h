// ZuWidgetWindowImpl: the window handle an application gets for one framework window. It runs widget
// commands and binds event handlers on elements found by id, from any thread (other threads' calls
// are copied and posted to the UI loop), posts tasks, shows the message box, and carries the
// window's script context.
#pragma once
#include <memory>
#include <string>

#include "base/weak_ptr.h"
#include "gui/public/zu_widget_window.h"

class ZuWidget;
class ZuWindowScript;

// Binding a window into a posted task neither keeps it alive nor counts: posted calls hold it by a
// weak handle instead.
class ZuWidgetMakeCount {
 public:
  void AddRef() const {}
  void Release() const {}
};

class ZuWidgetWindowImpl : public ZuWidgetWindow, public ZuWidgetMakeCount {
 public:
  // Made on the UI thread by the native root; the first one also starts the script engine.
  explicit ZuWidgetWindowImpl(ZuWidget* root);
  ~ZuWidgetWindowImpl() override;

  HWND GetHWND() override;
  void Close(int reserved = 0) override;
  void Spare1(int) override {}
  void Spare4(int, int, int, int) override {}
  void ExecCmd(const WCHAR* layer_id, const WCHAR* element_id, const WCHAR* command, ZuGuiArgs* args) override;
  void AddEventHandler(const WCHAR* layer_id, const WCHAR* element_id, const WCHAR* event,
                       ZuGuiEventHandler* handler) override;
  void PostTask(ZuGuiTask* task) override;
  bool IsUiThread() override;
  int ShowMessageBox(int reserved = 0) override;

  // The queued halves of the calls from other threads (they repost themselves off the UI thread).
  virtual void ExecCmdQueued(std::u16string layer_id, std::u16string element_id, std::u16string command,
                             std::shared_ptr<ZuGuiArgs> copy);
  virtual void AddEventHandlerQueued(std::u16string layer_id, std::u16string element_id, std::u16string event,
                                     std::shared_ptr<ZuGuiEventHandler> handler);

  // Script text (UTF-8) run in this window's context; false on a compile or run error.
  bool ExecuteScript(const std::string& source, const std::string& origin, bool print_result, bool report_errors);
  // Calls the function stored through "window.onload", if any; its errors are reported.
  void CallOnload();
  bool HasOnload() const;

  ZuWidget* root() const { return root_; }
  void ClearRoot() { root_ = nullptr; }
  // The weak handle posted calls hold (made on the UI thread; copies may go to any thread).
  base::WeakPtr<ZuWidgetWindowImpl> weak() const { return weak_; }

 private:
  ZuWidget* FindTarget(const std::u16string* layer_id, const std::u16string& element_id);

  ZuWidget* root_;
  std::unique_ptr<ZuWindowScript> script_;
  base::WeakPtrFactory<ZuWidgetWindowImpl> weak_factory_{this};
  base::WeakPtr<ZuWidgetWindowImpl> weak_;
};

// Runs a posted task with an empty bag and deletes it.
void RunPostedGuiTask(ZuWidgetWindowImpl* window, ZuGuiTask* task);
