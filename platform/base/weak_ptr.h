// Weak handles: a WeakPtr reads null once its factory is gone or invalidated. A callback bound to a
// WeakPtr receiver does nothing when run after that, so a posted call never reaches a destroyed
// object. Use a factory and its pointers on one thread (the owner's); passing them on is fine.
#pragma once
#include <atomic>
#include <memory>
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace base {

namespace internal {
struct WeakFlag {
  std::atomic<bool> valid{true};
};
}  // namespace internal

template <typename T>
class WeakPtr {
 public:
  WeakPtr() = default;
  WeakPtr(std::nullptr_t) {}
  template <typename U>
  WeakPtr(const WeakPtr<U>& o) : flag_(o.flag_), ptr_(o.ptr_) {}

  T* get() const { return flag_ && flag_->valid.load(std::memory_order_acquire) ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() {
    flag_.reset();
    ptr_ = nullptr;
  }

 private:
  template <typename U>
  friend class WeakPtr;
  template <typename U>
  friend class WeakPtrFactory;
  WeakPtr(std::shared_ptr<internal::WeakFlag> flag, T* ptr) : flag_(std::move(flag)), ptr_(ptr) {}
  std::shared_ptr<internal::WeakFlag> flag_;
  T* ptr_ = nullptr;
};

template <typename T>
class WeakPtrFactory {
 public:
  explicit WeakPtrFactory(T* ptr) : ptr_(ptr) {}
  ~WeakPtrFactory() { InvalidateWeakPtrs(); }
  WeakPtrFactory(const WeakPtrFactory&) = delete;
  WeakPtrFactory& operator=(const WeakPtrFactory&) = delete;

  WeakPtr<T> GetWeakPtr() {
    if (!flag_) flag_ = std::make_shared<internal::WeakFlag>();
    return WeakPtr<T>(flag_, ptr_);
  }
  void InvalidateWeakPtrs() {
    if (flag_) flag_->valid.store(false, std::memory_order_release);
    flag_.reset();
  }
  bool HasWeakPtrs() const { return flag_ && flag_.use_count() > 1; }

 private:
  T* ptr_;
  std::shared_ptr<internal::WeakFlag> flag_;
};

}  // namespace base

VELM_PLATFORM_API_END
