// The UI thread: the holder through which any thread reaches the UI loop, and the UI-thread test.
#pragma once
#include <atomic>

namespace base {
class MessageLoop;
}
class ZuWidget;

class PointerHolder {
 public:
  // Stores without telling anyone.
  void Set(void* p) { pointer_.store(p); }
  void* Get() const { return pointer_.load(); }
  // Widget holders. SetWidget: a different widget replaces the held one, which is told OnHoverLost
  // (null). ReleaseWidget: the held widget is told OnHoverLost (next) and the holder cleared.
  void SetWidget(ZuWidget* widget);
  void ReleaseWidget(ZuWidget* next = nullptr);
  ZuWidget* GetWidget() const { return static_cast<ZuWidget*>(Get()); }
  bool Holds(const ZuWidget* widget) const { return widget && Get() == widget; }
  // Drops the widget without notice when it is the held one.
  void ClearWidget(const ZuWidget* widget) {
    void* expected = const_cast<ZuWidget*>(widget);
    if (widget) pointer_.compare_exchange_strong(expected, nullptr);
  }
  // The registered UI loop; without one the user is told ("UI线程没有初始化！") and null returned.
  base::MessageLoop* GetUiLoop() const;

 private:
  std::atomic<void*> pointer_{nullptr};
};

PointerHolder* GetUiLoopHolder();

// What ZuGuiInit starts once the UI context exists, for a layer above this one: the text layer
// loads the rich-text engine meanwhile (text_host.cpp registers it from a static initialiser).
// A later registration replaces the earlier one.
using ZuGuiPreload = void (*)();
void SetGuiInitPreload(ZuGuiPreload preload);
// The calling thread's loop is the registered UI loop. Any thread.
bool IsUiThread();
