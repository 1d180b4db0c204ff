/*
 * Keeps a linked stack of managers whose top, g_top, receives new registrations, and runs
 * callbacks in batches, newest first, on destruction or on demand. One lock guards the stack and
 * the lists; it is released before callbacks run, because they may register more and the mutex is
 * not recursive.
 */
#include "base/at_exit.h"

#include <mutex>
#include <vector>

#include "base/logging.h"

namespace base {
namespace {

std::mutex& Lock() {
  // Never deleted, so it stays usable while other static objects are being destroyed.
  static auto* mu = new std::mutex;
  return *mu;
}
AtExitManager* g_top = nullptr;

}  // namespace

struct AtExitManager::State {
  std::vector<Closure> callbacks;
};

AtExitManager::AtExitManager() : state_(new State) {
  std::lock_guard<std::mutex> lock(Lock());
  next_ = g_top;
  g_top = this;
}

AtExitManager::~AtExitManager() {
  // Run while still registered: a callback may register more, which run too.
  for (;;) {
    std::vector<Closure> batch;
    {
      std::lock_guard<std::mutex> lock(Lock());
      batch.swap(state_->callbacks);
    }
    if (batch.empty()) break;
    // With A then B registered, B runs first; a callback B adds to this manager waits for the next
    // batch, after A.
    for (auto it = batch.rbegin(); it != batch.rend(); ++it) it->Run();
  }
  {
    std::lock_guard<std::mutex> lock(Lock());
    // Usually the newest; if not, unlink it wherever it is.
    AtExitManager** p = &g_top;
    while (*p && *p != this) p = &(*p)->next_;
    if (*p) *p = next_;
  }
  delete state_;
}

void AtExitManager::RegisterCallback(AtExitCallbackType func, void* param) {
  if (!func) return;
  RegisterTask(Closure([func, param] { func(param); }));
}

void AtExitManager::RegisterTask(Closure task) {
  {
    std::lock_guard<std::mutex> lock(Lock());
    if (g_top) {
      g_top->state_->callbacks.push_back(std::move(task));
      return;
    }
  }
  LOG(WARNING) << "AtExitManager: no manager; the callback will not run";
}

void AtExitManager::ProcessCallbacksNow() {
  for (;;) {
    std::vector<Closure> batch;
    {
      std::lock_guard<std::mutex> lock(Lock());
      if (!g_top) return;
      batch.swap(g_top->state_->callbacks);
    }
    if (batch.empty()) return;
    for (auto it = batch.rbegin(); it != batch.rend(); ++it) it->Run();
  }
}

}  // namespace base
