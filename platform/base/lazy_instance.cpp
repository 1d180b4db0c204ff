/*
 * Lets one thread claim a zero state by swapping in 1 and build the object, while the others yield
 * until the release store of its address makes the finished object visible to them.
 */
#include "base/lazy_instance.h"

namespace base::internal {

bool NeedsLazyInstance(std::atomic<intptr_t>* state) {
  intptr_t expected = 0;
  if (state->compare_exchange_strong(expected, kLazyInstanceCreating, std::memory_order_acq_rel)) return true;
  // Another thread is creating it: wait until it is stored.
  while (state->load(std::memory_order_acquire) == kLazyInstanceCreating) PlatformThread::YieldCurrentThread();
  return false;
}

void CompleteLazyInstance(std::atomic<intptr_t>* state, intptr_t value, void (*destructor)(void*), void* arg) {
  state->store(value, std::memory_order_release);
  if (destructor) AtExitManager::RegisterCallback(destructor, arg);
}

}  // namespace base::internal
