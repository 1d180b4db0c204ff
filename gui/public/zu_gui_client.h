// The application-window interface the framework calls, and the window handle it hands out.
#pragma once
#include "gui/public/velm_gui_export.h"
#include "win32.h"

class ZuWidgetWindow;

class VELM_GUI_EXPORT ZuGuiClient {
 public:
  virtual ~ZuGuiClient() = default;
  // The window exists and is about to be shown; both are null when creation failed.
  virtual void OnCreated(HWND hwnd, ZuWidgetWindow* window) = 0;
  // A pop-up layout with this root element id was created in the window.
  virtual void OnDocumentCreated(const WCHAR* id) = 0;
  virtual const WCHAR* GetLayoutName() = 0;
  // Creates the window of GetLayoutName(); the second value is not read.
  virtual void Create(HWND owner, int reserved = 0);
};
