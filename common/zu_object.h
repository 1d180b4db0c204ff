// Reference-counted objects shared by the framework, the reader and the data connector: the object
// root, event handlers, the handler list of one event, and tasks posted to the UI thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class ZuGuiArgs;

// Root of every object that crosses module boundaries. The count starts at 1 (the creator's
// reference); Release() to zero deletes the object through its virtual destructor.
class ZuObject {
 public:
  ZuObject();
  ZuObject(const ZuObject&) = delete;
  ZuObject& operator=(const ZuObject&) = delete;

  // A spare hook; nothing uses it.
  virtual void ObjectHook(void* param);
  // Runs a named command (a widget runs its command vocabulary).
  virtual void ObjectExec(const std::u16string& command, ZuGuiArgs* args);
  // Finds a child object by id; null here.
  virtual ZuObject* ObjectFindChild(const std::u16string& id);
  // Tests the object's id; false here.
  virtual bool ObjectHasId(const std::u16string& id);
  virtual ~ZuObject();

  // Both return the count after the change.
  int32_t AddRef();
  int32_t Release();
  int32_t RefCount() const { return ref_count_.load(std::memory_order_acquire); }

 private:
  std::atomic<int32_t> ref_count_{0};
};

// A callback bound to an event: called with (sender, argument bag).
class ZuGuiEventHandler : public ZuObject {
 public:
  ~ZuGuiEventHandler() override = default;
  virtual void Invoke(ZuObject* sender, ZuGuiArgs* args) = 0;
};

// Binds a member function of B (T itself or a base of T) to a target of class T. The handler neither
// owns nor counts its target.
template <class T, class B = T>
class ZuGuiEventHandlerImpl : public ZuGuiEventHandler {
 public:
  using Method = void (B::*)(ZuObject* sender, ZuGuiArgs* args);
  ZuGuiEventHandlerImpl(T* target, Method method) : method_(method), target_(target) {}
  void Invoke(ZuObject* sender, ZuGuiArgs* args) override {
    if (target_ && method_) (static_cast<B*>(target_)->*method_)(sender, args);
  }
  T* target() const { return target_; }

 private:
  Method method_;
  T* target_;
};

template <class T, class B = T>
ZuGuiEventHandlerImpl<T, B>* MakeZuEventHandler(T* target, void (B::*method)(ZuObject*, ZuGuiArgs*)) {
  return new ZuGuiEventHandlerImpl<T, B>(target, method);
}

// The ordered handler list of one event. Each entry holds one reference of its handler, taken by
// AddHandler and given back, exactly once, by Clear. Whoever creates a handler holds the creation
// reference and releases it once the handler is bound (or when it no longer needs it).
class ZuGuiEvent {
 public:
  ZuGuiEvent() = default;
  ZuGuiEvent(const ZuGuiEvent&) = delete;
  ZuGuiEvent& operator=(const ZuGuiEvent&) = delete;
  // Not virtual: nothing derives from it, and every widget holds two.
  ~ZuGuiEvent();

  void AddHandler(ZuGuiEventHandler* handler);
  // Calls every handler in order (handlers added meanwhile are called in the same pass) and returns
  // the number of handlers in the list afterwards.
  int Fire(ZuObject* sender, ZuGuiArgs* args);
  void Clear();
  size_t Count() const { return handlers_.size(); }
  bool Empty() const { return handlers_.empty(); }

 private:
  std::vector<ZuGuiEventHandler*> handlers_;
};

// A unit of work run on the UI thread; the UI thread deletes it after running it.
class ZuGuiTask : public ZuObject {
 public:
  ~ZuGuiTask() override = default;
  virtual void Run(ZuGuiArgs* args) = 0;
};

template <class T>
class ZuGuiTaskImpl : public ZuGuiTask {
 public:
  using Method = void (T::*)(ZuGuiArgs* args);
  ZuGuiTaskImpl(T* target, Method method) : target_(target), method_(method) {}
  void Run(ZuGuiArgs* args) override {
    if (target_ && method_) (target_->*method_)(args);
  }

 private:
  T* target_;
  Method method_;
};

template <class T>
ZuGuiTaskImpl<T>* MakeZuTask(T* target, void (T::*method)(ZuGuiArgs*)) {
  return new ZuGuiTaskImpl<T>(target, method);
}
