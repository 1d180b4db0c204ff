// Lock (a plain mutex) and its scoped helpers.
#pragma once
#include <mutex>
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace base {

class Lock {
 public:
  Lock() = default;
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  void Acquire() { mu_.lock(); }
  void Release() { mu_.unlock(); }
  // Does not wait; after true the caller holds the lock and must Release() it.
  bool Try() { return mu_.try_lock(); }
  void AssertAcquired() const {}
  std::mutex& native() { return mu_; }

 private:
  std::mutex mu_;
};

class AutoLock {
 public:
  explicit AutoLock(Lock& lock) : lock_(lock) { lock_.Acquire(); }
  ~AutoLock() { lock_.Release(); }
  AutoLock(const AutoLock&) = delete;
  AutoLock& operator=(const AutoLock&) = delete;

 private:
  // Held by reference, so the Lock must outlive this object.
  Lock& lock_;
};

// The reverse of AutoLock: the lock must be held on entry and is held again on exit, but guarded
// state may have changed in between.
class AutoUnlock {
 public:
  explicit AutoUnlock(Lock& lock) : lock_(lock) { lock_.Release(); }
  ~AutoUnlock() { lock_.Acquire(); }
  AutoUnlock(const AutoUnlock&) = delete;
  AutoUnlock& operator=(const AutoUnlock&) = delete;

 private:
  Lock& lock_;
};

}  // namespace base

VELM_PLATFORM_API_END
