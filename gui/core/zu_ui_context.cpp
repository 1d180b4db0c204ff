/*
 * Holds the process-wide pointer to the UI message loop and tells whether the calling thread runs
 * it; before registration no thread does.
 */
#include "gui/core/zu_ui_context.h"

#include "base/message_loop.h"
#include "gui/draw/zu_gui_services.h"

PointerHolder* GetUiLoopHolder() {
  static PointerHolder* holder = new PointerHolder();
  return holder;
}

base::MessageLoop* PointerHolder::GetUiLoop() const {
  auto* loop = static_cast<base::MessageLoop*>(Get());
  if (!loop) ShowNoUiLoopMessage();
  return loop;
}

bool IsUiThread() {
  void* ui = GetUiLoopHolder()->Get();
  return ui && base::MessageLoop::current() == ui;
}
