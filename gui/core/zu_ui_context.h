// The UI thread: the holder through which any thread reaches the UI loop, and the UI-thread test.
#pragma once
#include <atomic>

namespace base {
class MessageLoop;
}

class PointerHolder {
 public:
  void Set(void* p) { pointer_.store(p); }
  void* Get() const { return pointer_.load(); }
  // The registered UI loop; without one the user is told ("UI线程没有初始化！") and null returned.
  base::MessageLoop* GetUiLoop() const;

 private:
  std::atomic<void*> pointer_{nullptr};
};

PointerHolder* GetUiLoopHolder();
// The calling thread's loop is the registered UI loop. Any thread.
bool IsUiThread();
