// Task objects for the older posting style: a heap object with Run(), owned by the loop it is posted to
// and deleted after it ran (or when it is dropped unrun).
#pragma once
#include <utility>

#include "base/bind.h"
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace base {

class Task {
 public:
  virtual ~Task() = default;
  virtual void Run() = 0;
};

class ClosureTask : public Task {
 public:
  explicit ClosureTask(Closure c) : closure_(std::move(c)) {}
  void Run() override {
    if (closure_) closure_.Run();
  }

 private:
  Closure closure_;
};

// A member call with copies of its arguments; a counted receiver is referenced while the task lives.
template <class T, class Method, class... Args>
Task* NewRunnableMethod(T* object, Method method, Args&&... args) {
  return new ClosureTask(Bind(method, object, std::forward<Args>(args)...));
}

template <class Function, class... Args>
Task* NewRunnableFunction(Function function, Args&&... args) {
  return new ClosureTask(Bind(function, std::forward<Args>(args)...));
}

}  // namespace base

using base::NewRunnableFunction;
using base::NewRunnableMethod;

VELM_PLATFORM_API_END
