// AtExitManager: callbacks registered while it lives run, last registered first, when it is destroyed
// (or on ProcessCallbacksNow). Lazy singletons register their destruction here. Managers may nest:
// registrations go to the newest live one.
#pragma once
#include "base/callback.h"
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace base {

class AtExitManager {
 public:
  typedef void (*AtExitCallbackType)(void*);

  AtExitManager();
  ~AtExitManager();
  AtExitManager(const AtExitManager&) = delete;
  AtExitManager& operator=(const AtExitManager&) = delete;

  // Any thread. Without a manager the callback is not registered (and a line is logged).
  static void RegisterCallback(AtExitCallbackType func, void* param);
  static void RegisterTask(Closure task);
  // Runs the newest manager's callbacks now (last registered first).
  static void ProcessCallbacksNow();

 private:
  struct State;
  State* state_;
  AtExitManager* next_;
};

// For tests: a manager that takes the registrations made while it lives.
class ShadowingAtExitManager : public AtExitManager {};

}  // namespace base

VELM_PLATFORM_API_END
